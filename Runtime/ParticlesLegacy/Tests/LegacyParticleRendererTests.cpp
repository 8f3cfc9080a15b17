// The legacy particle renderer: sorting back to front, the texture sheet's frames and the frame
// of a particle's age, the size limit by depth, the stretched and flat quads, and its bounds.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/ParticlesLegacy/ParticleEmitters.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"

#include "Runtime/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

struct Vertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
};

class LegacyRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        legacytest::EnsureLegacyClasses();
        m_Object = gotest::NewSceneObject("effect");
        m_Emitter = Add<EllipsoidParticleEmitter>();
        m_Renderer = Add<ParticleRenderer>();
        m_Object->Activate();
        m_Emitter->SetEmit(false);
        // A perspective camera at the origin looking down -z (the view matrix is identity):
        // far 100, far plane 100 high.
        m_View.view = Matrix4x4f::identity;
        m_View.farClip = 100.0f;
        m_View.farPlaneLength = 100.0f;
    }
    void TearDown() override { gotest::DestroyTree(m_Object); }
    template <class T> T* Add()
    {
        T* component =
            static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        m_Object->AddComponentInternal(component);
        return component;
    }
    void Particle(const Vector3f& position, float size = 1.0f, float energy = 1.0f, float startEnergy = 1.0f,
                  const Vector3f& velocity = Vector3f(0.0f, 0.0f, 0.0f), float rotationDegrees = 0.0f)
    {
        m_Emitter->EmitParticle(position, velocity, size, startEnergy, ColorRGBA32(10, 20, 30, 40),
                                rotationDegrees, 0.0f);
        m_Emitter->GetParticles().back().energy = energy;
    }
    // Draws into a recording buffer; the vertices of the one chunk.
    std::vector<Vertex> Draw()
    {
        particletest::RecordingVBO vbo;
        ChannelAssigns channels;
        m_Renderer->RenderParticles(*m_Emitter, m_View, vbo, channels, nullptr, nullptr);
        std::vector<Vertex> out;
        if (vbo.chunks.empty())
            return out;
        EXPECT_EQ(vbo.chunks[0].stride, 36u);
        EXPECT_EQ(vbo.chunks[0].topology, kPrimitiveQuads);
        EXPECT_TRUE(vbo.chunks[0].drawn);
        out.resize(vbo.chunks[0].released);
        std::memcpy(out.data(), vbo.chunks[0].bytes.data(), out.size() * sizeof(Vertex));
        return out;
    }
    Zelva::GameObject* m_Object = nullptr;
    EllipsoidParticleEmitter* m_Emitter = nullptr;
    ParticleRenderer* m_Renderer = nullptr;
    LegacyParticleView m_View;
};
} // namespace

TEST_F(LegacyRendererTest, SortedBillboardsGoBackToFrontAndTheEmitterKeepsTheOrder)
{
    m_Renderer->SetRenderMode(kLegacyRenderSortedBillboard);
    for (float z : {-1.0f, -5.0f, -3.0f})
        Particle(Vector3f(0.0f, 0.0f, z), 0.1f);
    const std::vector<Vertex> quads = Draw();
    ASSERT_EQ(quads.size(), 12u);
    const LegacyParticleArray& particles = m_Emitter->GetParticles();
    EXPECT_EQ(particles[0].position.z, -5.0f);
    EXPECT_EQ(particles[1].position.z, -3.0f);
    EXPECT_EQ(particles[2].position.z, -1.0f);
    // A camera-facing square at the particle's depth, normal out of the screen.
    EXPECT_NEAR(quads[0].position.x, -0.05f, 1e-6f);
    EXPECT_NEAR(quads[0].position.y, 0.05f, 1e-6f);
    EXPECT_EQ(quads[0].position.z, -5.0f);
    EXPECT_EQ(quads[2].position.x, 0.05f);
    EXPECT_EQ(quads[0].normal, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(quads[0].color, ColorRGBA32(10, 20, 30, 40));
}

TEST_F(LegacyRendererTest, TheTextureSheetGivesFramesByAge)
{
    m_Renderer->SetUVAnimationXTile(4);
    m_Renderer->SetUVAnimationYTile(2);
    const dynamic_array<Rectf>& frames = m_Renderer->GetUVFrames();
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[0].x, 0.0f);
    EXPECT_EQ(frames[0].y, 0.5f);
    EXPECT_EQ(frames[0].width, 0.25f);
    EXPECT_EQ(frames[0].height, 0.5f);
    EXPECT_EQ(frames[5].x, 0.25f);
    EXPECT_EQ(frames[5].y, 0.0f);
    // 40 % of its life left: frame trunc(0.6 x 8) = 4, the first of the lower row.
    Particle(Vector3f(0.0f, 0.0f, -5.0f), 0.1f, 0.4f, 1.0f);
    std::vector<Vertex> quads = Draw();
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0].uv[0], 0.0f);
    EXPECT_EQ(quads[0].uv[1], 0.5f) << "the top of frame 4";
    EXPECT_EQ(quads[1].uv[0], 0.25f);
    EXPECT_EQ(quads[2].uv[1], 0.0f);
    // One tile: the whole texture.
    m_Renderer->SetUVAnimationXTile(1);
    m_Renderer->SetUVAnimationYTile(1);
    EXPECT_TRUE(m_Renderer->GetUVFrames().empty());
    quads = Draw();
    EXPECT_EQ(quads[1].uv[0], 1.0f);
    EXPECT_EQ(quads[1].uv[1], 1.0f);
    EXPECT_EQ(quads[3].uv[0], 0.0f);
    EXPECT_EQ(quads[3].uv[1], 0.0f);
}

TEST_F(LegacyRendererTest, SizesAreLimitedByDepthAndStretchedQuadsFollowTheVelocity)
{
    // Size 2 at depth -10: min(2, 10 x 100 x 0.25 / 100) = 2.5 keeps 2; at max 0.05, 0.5.
    Particle(Vector3f(0.0f, 0.0f, -10.0f), 2.0f);
    std::vector<Vertex> quads = Draw();
    EXPECT_NEAR(quads[1].position.x - quads[0].position.x, 2.0f, 1e-5f);
    m_Renderer->SetMaxParticleSize(0.05f);
    quads = Draw();
    EXPECT_NEAR(quads[1].position.x - quads[0].position.x, 0.5f, 1e-5f);

    // Stretched forward along +x at speed 1, length scale 2: head at the particle, tail two
    // sizes ahead; a particle without velocity gives a quad of zero area.
    m_Renderer->SetMaxParticleSize(0.25f);
    m_Renderer->SetRenderMode(kLegacyRenderStretchedForward);
    m_Emitter->ClearParticles();
    Particle(Vector3f(0.0f, 0.0f, -10.0f), 0.5f, 1.0f, 1.0f, Vector3f(1.0f, 0.0f, 0.0f));
    Particle(Vector3f(0.0f, 0.0f, -10.0f), 0.5f);
    quads = Draw();
    ASSERT_EQ(quads.size(), 8u);
    EXPECT_NEAR(quads[1].position.x - quads[0].position.x, 1.0f, 1e-5f) << "tail = head + v x 2 x size";
    EXPECT_NEAR(quads[0].position.y - quads[3].position.y, 0.5f, 1e-5f) << "as wide as the particle";
    EXPECT_EQ(quads[4].position.x, quads[5].position.x) << "no velocity: head and tail coincide";
}

TEST_F(LegacyRendererTest, FlatQuadsTakeTheRotatedFormFromTheFirstRotatedParticleOn)
{
    m_Renderer->SetRenderMode(kLegacyRenderHorizontal);
    m_View.orthographic = true; // a size limit of 100 x 0.25, no depth term
    Particle(Vector3f(0.0f, -1.0f, -5.0f), 1.0f);
    Particle(Vector3f(0.0f, -1.0f, -5.0f), 1.0f, 1.0f, 1.0f, Vector3f(0.0f, 0.0f, 0.0f), 90.0f);
    Particle(Vector3f(0.0f, -1.0f, -5.0f), 1.0f);
    const std::vector<Vertex> quads = Draw();
    ASSERT_EQ(quads.size(), 12u);
    // The first quad lies in the xz plane: corner 0 at (-0.5, -1, -5 + 0.5).
    EXPECT_NEAR(quads[0].position.x, -0.5f, 1e-5f);
    EXPECT_NEAR(quads[0].position.z, -4.5f, 1e-5f);
    // The third, of rotation 0 after a rotated one, takes the rotated form with angle 0: the
    // same corners as the first.
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_NEAR(quads[8 + size_t(j)].position.x, quads[size_t(j)].position.x, 1e-5f);
        EXPECT_NEAR(quads[8 + size_t(j)].position.z, quads[size_t(j)].position.z, 1e-5f);
    }
    // The turned one has its corners a quarter turn on: corner 0 where corner 3 was.
    EXPECT_NEAR(quads[4].position.x, quads[3].position.x, 1e-5f);
    EXPECT_NEAR(quads[4].position.z, quads[3].position.z, 1e-5f);
    EXPECT_NEAR(quads[4].position.z, -5.5f, 1e-5f);
}

TEST_F(LegacyRendererTest, BoundsComeFromTheEmitterPaddedByTheLargestSize)
{
    Particle(Vector3f(1.0f, 2.0f, 3.0f), 1.0f);
    m_Emitter->GetInfo().maxParticleSize = 2.0f;
    m_Renderer->SetBoundsDirty();
    m_Renderer->UpdateTransformInfo();
    const AABB& world = m_Renderer->GetTransformInfo().worldAABB;
    EXPECT_EQ(world.GetCenter(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(world.GetExtent().x, 2.0f * 0.70710677f, 1e-5f);
    m_Renderer->UpdateRenderer();
    EXPECT_TRUE(m_Renderer->GetVisible()) << "visible with particles";
}

TEST_F(LegacyRendererTest, BackwardStretchEmitterSpaceAndSwappedColours)
{
    // Stretched backwards: the tail trails the particle by v x (length scale x size / speed),
    // the quad widened across the view ray to the particle's size.
    m_Renderer->SetRenderMode(kLegacyRenderStretched);
    Particle(Vector3f(0.0f, 0.0f, -10.0f), 0.5f, 1.0f, 1.0f, Vector3f(1.0f, 0.0f, 0.0f));
    std::vector<Vertex> quads = Draw();
    ASSERT_EQ(quads.size(), 4u);
    const Vector3f expected[4] = {Vector3f(0.0f, -0.25f, -10.0f), Vector3f(-1.0f, -0.25f, -10.0f),
                                  Vector3f(-1.0f, 0.25f, -10.0f), Vector3f(0.0f, 0.25f, -10.0f)};
    for (int j = 0; j < 4; ++j)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(quads[size_t(j)].position[axis], expected[j][axis], 1e-5f) << j << " " << axis;
    // Its bounds reach the tail.
    m_Renderer->SetBoundsDirty();
    m_Renderer->UpdateTransformInfo();
    const AABB& world = m_Renderer->GetTransformInfo().worldAABB;
    EXPECT_NEAR(world.GetMin().x, -1.0f - m_Emitter->GetInfo().maxParticleSize * 0.70710677f, 1e-5f);

    // Emitter space: the particles move with the emitter's transform; a device that wants red
    // and blue exchanged gets them so.
    m_Renderer->SetRenderMode(kLegacyRenderBillboard);
    m_Emitter->SetUseWorldSpace(false);
    m_Emitter->GetInfo().useWorldSpace = false;
    m_Object->QueryComponentTransform()->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    m_View.swizzleColors = true;
    quads = Draw();
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_NEAR(quads[0].position.x, 5.0f - 0.25f, 1e-5f);
    EXPECT_EQ(quads[0].position.z, -10.0f);
    EXPECT_EQ(quads[0].color, ColorRGBA32(30, 20, 10, 40));
}
