// The particle renderer over a recording dynamic geometry buffer: chunking, the quad
// generators' corners, sorting, the descendant walk and the stored settings.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace particletest;

namespace
{
// Feeds hand-made particles to the renderer's drawing functions and decodes the bytes that a
// recording buffer captured. FillParticles or a test writes records straight into the store,
// RenderParticles or DrawBatches turns them into chunks, and VertexAt reads a chunk back through
// this struct, which mirrors the quad modes' vertex. The mesh mode has a layout that depends on
// the bound channels, so its test reads the bytes itself. The cameras keep the identity view,
// looking down -z, so expected positions can be worked out by hand.
struct Vertex
{
    Vector3f position;
    Vector3f normal;
    uint32_t color;
    float uv[2];
    float tangent[4];
};
// 12 + 12 + 4 + 8 + 16 bytes. Any padding would shift the fields that VertexAt copies.
static_assert(sizeof(Vertex) == 52);

// The index counts vertices, not particles: particle n of a chunk starts at 4 * n. It must be
// below the chunk's vertexCount.
Vertex VertexAt(const RecordingVBO::Chunk& chunk, size_t index)
{
    Vertex v;
    std::memcpy(&v, chunk.bytes.data() + index * 52, sizeof(v));
    return v;
}

// Appends to the store without emission or simulation. Particle i lies at x = i, ten units in
// front of the camera, so a vertex's x tells which particle it came from.
void FillParticles(ParticleSystem& system, size_t count, float size = 1.0f)
{
    ParticleBuffer& ps = system.GetParticles();
    for (size_t i = 0; i < count; ++i)
    {
        ScriptParticle record = {};
        record.position = Vector3f(float(i), 0.0f, -10.0f);
        record.size = size;
        record.color = ColorRGBA32(10, 20, 30, 255);
        // Remaining lifetime equal to the start lifetime means a particle of age zero.
        record.lifetime = record.startLifetime = 1.0f;
        ps.AddParticle(record);
    }
}

ParticleRenderCamera OrthographicCamera()
{
    ParticleRenderCamera camera;
    camera.orthographic = true;
    // With a far plane this high, the size limit stays well above the sizes used here and the
    // quads keep their full size.
    camera.farPlaneLength = 1000.0f;
    return camera;
}

void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    // The tolerance absorbs rounding from the rotation and matrix arithmetic.
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}
} // namespace

TEST(ParticleRenderer, ChunksHoldAtMost5333Particles)
{
    EnsureClasses();
    const ChannelAssigns channels;
    // One particle, a full chunk, one more than a full chunk, and one more than two full chunks:
    // 1, 1, 2 and 3 chunks.
    for (size_t count : {size_t(1), size_t(5333), size_t(5334), size_t(10667)})
    {
        ParticleSystem* system = NewSystem();
        FillParticles(*system, count);
        RecordingVBO vbo;
        ParticleRendererSettings settings;
        const int chunks = ParticleSystemRenderer::RenderParticles(*system, settings, channels, vbo, nullptr,
                                                                   OrthographicCamera(), count);
        // Division rounded up: 5333 gives 10665 / 5333 = 1 and 5334 gives 10666 / 5333 = 2.
        const int expected = int((count + 5332) / 5333);
        EXPECT_EQ(chunks, expected) << count;
        ASSERT_EQ(vbo.chunks.size(), size_t(expected));
        size_t drawn = 0;
        for (const RecordingVBO::Chunk& chunk : vbo.chunks)
        {
            EXPECT_EQ(chunk.stride, 52u);
            // Quads are drawn straight from their vertices, four apiece, without indices.
            EXPECT_EQ(chunk.indexCount, 0u);
            EXPECT_EQ(chunk.topology, kPrimitiveQuads);
            EXPECT_LE(chunk.vertexCount, 4u * 5333u);
            // The count given back on release must match what was reserved, as every particle of
            // the chunk writes its four vertices.
            EXPECT_EQ(chunk.released, chunk.vertexCount);
            EXPECT_TRUE(chunk.drawn);
            drawn += chunk.vertexCount / 4;
        }
        EXPECT_EQ(drawn, count);
        Object::DestroySingleObject(system);
    }

    // A chunk that cannot be had ends the drawing for this frame.
    ParticleSystem* system = NewSystem();
    FillParticles(*system, 6000);
    RecordingVBO failing;
    // 6000 particles need chunks of 5333 and 667. The second is refused, so the answer is 1: the
    // count covers chunks drawn, not chunks wanted.
    failing.failAfter = 1;
    EXPECT_EQ(ParticleSystemRenderer::RenderParticles(*system, ParticleRendererSettings(), channels, failing,
                                                      nullptr, OrthographicCamera(), 6000),
              1);
    Object::DestroySingleObject(system);
}

TEST(ParticleRenderer, QuadCornersOfEachMode)
{
    EnsureClasses();
    ParticleSystem* system = NewSystem();
    ScriptParticle record = {};
    // A size of 2 puts the corners one unit from the centre, at whole coordinates.
    record.size = 2.0f;
    record.color = ColorRGBA32(1, 2, 3, 4);
    record.lifetime = record.startLifetime = 1.0f;
    system->GetParticles().AddParticle(record);
    const ChannelAssigns channels;

    // Horizontal: a square turned by 45 degrees whose diagonal is the size.
    ParticleRendererSettings horizontal;
    horizontal.renderMode = kParticleRenderHorizontal;
    RecordingVBO vbo;
    ParticleSystemRenderer::RenderParticles(*system, horizontal, channels, vbo, nullptr, OrthographicCamera(),
                                            1);
    ASSERT_EQ(vbo.chunks.size(), 1u);
    // The diagonal of 2 reaches 1 either way along x and z, and y stays 0 because the quad lies
    // flat.
    const Vector3f expected[4] = {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0),
                                  Vector3f(0, 0, -1)};
    for (int c = 0; c < 4; ++c)
        ExpectNear(VertexAt(vbo.chunks[0], size_t(c)).position, expected[c]);
    EXPECT_EQ(VertexAt(vbo.chunks[0], 0).color, ColorRGBA32(1, 2, 3, 4).GetUInt32());

    // Camera-facing, identity view: top-left, top-right, bottom-right, bottom-left with the
    // texture corners (0, 1), (1, 1), (1, 0), (0, 0).
    ParticleRendererSettings billboard;
    RecordingVBO facing;
    ParticleSystemRenderer::RenderParticles(*system, billboard, channels, facing, nullptr,
                                            OrthographicCamera(), 1);
    const Vector3f square[4] = {Vector3f(-1, 1, 0), Vector3f(1, 1, 0), Vector3f(1, -1, 0),
                                Vector3f(-1, -1, 0)};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int c = 0; c < 4; ++c)
    {
        const Vertex v = VertexAt(facing.chunks[0], size_t(c));
        ExpectNear(v.position, square[c]);
        EXPECT_EQ(v.uv[0], uv[c][0]);
        EXPECT_EQ(v.uv[1], uv[c][1]);
        // This component is the blend towards the next texture sheet frame, which is zero without
        // a sheet.
        EXPECT_EQ(v.tangent[2], 0.0f);
    }

    // A quarter turn moves the corners a quarter turn.
    system->GetParticles().rotation[0] = 1.5707964f;
    RecordingVBO turned;
    ParticleSystemRenderer::RenderParticles(*system, billboard, channels, turned, nullptr,
                                            OrthographicCamera(), 1);
    ExpectNear(VertexAt(turned.chunks[0], 0).position, square[1]);
    // Reset so that the stretched and size limit cases below start from an unturned particle.
    system->GetParticles().rotation[0] = 0.0f;

    // Stretched along a velocity of 1 along +x with length scale 2: from the particle back to x = -4.
    system->GetParticles().velocity[0] = Vector3f(1, 0, 0);
    system->GetParticles().position[0] = Vector3f(0, 0, -10);
    ParticleRendererSettings stretched;
    // The length is size 2 times length scale 2 = 4. The default velocity scale of 0 adds nothing
    // for speed, so the velocity just gives the direction.
    stretched.renderMode = kParticleRenderStretched;
    RecordingVBO stretch;
    ParticleSystemRenderer::RenderParticles(*system, stretched, channels, stretch, nullptr,
                                            OrthographicCamera(), 1);
    const Vertex head = VertexAt(stretch.chunks[0], 0), tail = VertexAt(stretch.chunks[0], 1);
    EXPECT_NEAR(head.position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(tail.position.x, -4.0f, 1e-4f);
    // Half the width of 2. The sign is left out because it depends on which side of the velocity
    // the first corner is put.
    EXPECT_NEAR(std::fabs(head.position.y), 1.0f, 1e-4f);

    // Perspective size limit: far away a particle is limited, behind the camera it is not.
    ParticleRenderCamera perspective;
    // The limit per unit of depth is 0.5 * 10 / 100 = 0.05. At depth 10 that is 0.5, so the size
    // of 2 is cut to 0.5.
    perspective.farPlaneLength = 10.0f;
    perspective.farClip = 100.0f;
    ParticleRendererSettings limited;
    limited.renderMode = kParticleRenderHorizontal;
    limited.maxParticleSize = 0.5f; // 0.05 x depth
    system->GetParticles().position[0] = Vector3f(0, 0, -10);
    RecordingVBO far;
    ParticleSystemRenderer::RenderParticles(*system, limited, channels, far, nullptr, perspective, 1);
    EXPECT_NEAR(VertexAt(far.chunks[0], 0).position.x, -0.25f, 1e-5f); // half of 0.5
    // Behind the camera the full size of 2 is kept, so the first corner is back at -1.
    system->GetParticles().position[0] = Vector3f(0, 0, 10);
    RecordingVBO behind;
    ParticleSystemRenderer::RenderParticles(*system, limited, channels, behind, nullptr, perspective, 1);
    EXPECT_NEAR(VertexAt(behind.chunks[0], 0).position.x, -1.0f, 1e-5f);
    Object::DestroySingleObject(system);
}

TEST(ParticleRenderer, SortModesOrderTheStore)
{
    EnsureClasses();
    ParticleSystem* system = NewSystem();
    ParticleBuffer& ps = system->GetParticles();
    // Out of order on purpose: with the identity view, -5 is the furthest and -1 the nearest.
    const float depths[3] = {-1.0f, -5.0f, -3.0f};
    for (float z : depths)
    {
        ScriptParticle record = {};
        record.position = Vector3f(0, 0, z);
        record.size = 1.0f;
        record.startLifetime = 4.0f;
        // Depths -1, -5 and -3 leave lifetimes of 3.5, 1.5 and 2.5 out of 4, that is, ages of 0.5,
        // 2.5 and 1.5.
        record.lifetime = 4.0f + z * 0.5f; // older the further
        ps.AddParticle(record);
    }
    ParticleRendererSettings settings;
    settings.sortMode = kParticleSortByDistance;
    RecordingVBO vbo;
    ParticleSystemRenderer::RenderParticles(*system, settings, ChannelAssigns(), vbo, nullptr,
                                            OrthographicCamera(), 3);
    // Rendering reorders the store itself, not just the vertices, with the furthest first so that
    // nearer particles are drawn over it.
    EXPECT_EQ(ps.position[0].z, -5.0f);
    EXPECT_EQ(ps.position[1].z, -3.0f);
    EXPECT_EQ(ps.position[2].z, -1.0f);
    EXPECT_NEAR(VertexAt(vbo.chunks[0], 0).position.z, -5.0f, 1e-5f);

    // Age grows with distance here, so the store is already in this order and must stay as it is.
    // The oldest-last sort below then has to reverse it. The colour, size and frame arrays are
    // optional and null, as nothing is drawn.
    SortParticles(Matrix4x4f::identity, ps, kParticleSortYoungestLast, nullptr, nullptr, nullptr);
    EXPECT_EQ(ps.position[0].z, -5.0f); // oldest first, youngest last
    EXPECT_EQ(ps.position[2].z, -1.0f);
    SortParticles(Matrix4x4f::identity, ps, kParticleSortOldestLast, nullptr, nullptr, nullptr);
    EXPECT_EQ(ps.position[0].z, -1.0f);
    EXPECT_EQ(ps.position[2].z, -5.0f);
    Object::DestroySingleObject(system);
}

TEST(ParticleRenderer, DrawsDescendantsWithoutTheirOwnRendererAndKeepsBounds)
{
    EnsureClasses();
    Zelva::GameObject* root = nullptr;
    ParticleSystem* parent = NewSceneSystem("parent", &root);
    Zelva::GameObject* childObject = gotest::NewSceneObject("child", root);
    ParticleSystem* child = NewSystem(childObject);
    Zelva::GameObject* ownObject = gotest::NewSceneObject("own", root);
    ParticleSystem* own = NewSystem(ownObject);
    auto* ownRenderer = static_cast<ParticleSystemRenderer*>(
        Object::Produce(ParticleSystemRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ownObject->AddComponentInternal(ownRenderer);
    FillParticles(*parent, 2);
    FillParticles(*child, 3);
    FillParticles(*own, 7);
    // 2 of the parent and 3 of the child. The 7 of the third system belong to its own renderer.
    EXPECT_EQ(ParticleSystemRenderer::CountRenderedParticles(*parent), 5u);
    // Having a renderer excludes a system as a descendant, not as the starting point of the walk.
    EXPECT_EQ(ParticleSystemRenderer::CountRenderedParticles(*own), 7u);

    RecordingVBO vbo;
    ParticleSystemRenderer::RenderParticles(*parent, ParticleRendererSettings(), ChannelAssigns(), vbo,
                                            nullptr, OrthographicCamera(), 5);
    ASSERT_EQ(vbo.chunks.size(), 1u);
    // Both systems share one chunk: (2 + 3) * 4 vertices.
    EXPECT_EQ(vbo.chunks[0].vertexCount, 20u);

    // The renderer's bounds are combined from those of the systems, so each drawn system computes
    // its own first.
    parent->ComputeBounds();
    child->ComputeBounds();
    MinMaxAABB box;
    ParticleSystemRenderer::CalculateRendererBounds(*parent, box, true);
    EXPECT_LE(box.GetMin().x, 0.0f);
    // The parent's particles end at x = 1, so reaching 2 shows that the child was included.
    EXPECT_GE(box.GetMax().x, 2.0f);

    // Stored settings: out-of-range values are brought back on load.
    ownRenderer->GetSettings().maxParticleSize = -1.0f;
    ownRenderer->GetSettings().normalDirection = 1.5f;
    ownRenderer->CheckConsistency();
    // The nearest valid value is taken: -1 rises to 0, and a normal direction of 1.5 falls to 1.
    EXPECT_EQ(ownRenderer->GetSettings().maxParticleSize, 0.0f);
    EXPECT_EQ(ownRenderer->GetSettings().normalDirection, 1.0f);
    gotest::DestroyTree(root);
}

TEST(ParticleRenderer, MeshModeCopiesTheCachedMeshPerParticle)
{
    TestDevice device;
    Mesh* mesh = NewTriangleMesh(ColorRGBA32(255, 128, 0, 255));
    auto* renderer = static_cast<ParticleSystemRenderer*>(
        Object::Produce(ParticleSystemRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // An empty first slot: the second slot's mesh becomes the only one.
    renderer->meshes[1] = PPtr<Mesh>(mesh);
    // The cache is built from the mesh references and closes gaps, so cached slot numbers can
    // differ from those in meshes.
    renderer->RefreshMeshCache();
    ASSERT_EQ(renderer->GetCachedMesh(0), mesh);
    EXPECT_EQ(renderer->GetCachedMesh(1), nullptr);
    EXPECT_EQ(renderer->GetMeshIndices(0).size(), 3u);

    ParticleSystem* system = NewSystem();
    for (float x : {0.0f, 5.0f})
    {
        ScriptParticle record = {};
        record.position = Vector3f(x, 0, 0);
        record.size = x == 0.0f ? 1.0f : 2.0f;
        record.color = ColorRGBA32(255, 255, 255, 255);
        record.lifetime = record.startLifetime = 1.0f;
        system->GetParticles().AddParticle(record);
    }
    // In mesh mode the bound channels decide the vertex layout: position 12, normal 12 and colour
    // 4 bytes make a stride of 28.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelNormal, 1);
    channels.Bind(kShaderChannelColor, 2);
    ParticleRendererSettings settings;
    settings.renderMode = kParticleRenderMesh;
    RecordingVBO vbo;
    // This offset has to reach the device's world matrix and not the vertices, whose y stays 0 in
    // the checks below.
    system->GetState().localToWorld.SetTranslate(Vector3f(0, 3, 0));
    EXPECT_EQ(ParticleSystemRenderer::RenderParticles(*system, settings, channels, vbo, nullptr,
                                                      OrthographicCamera(), 2, renderer, &device),
              1);
    EXPECT_EQ(device.world.GetPosition(), Vector3f(0, 3, 0)); // written in the particles' space
    ASSERT_EQ(vbo.chunks.size(), 1u);
    const RecordingVBO::Chunk& chunk = vbo.chunks[0];
    EXPECT_EQ(chunk.topology, kPrimitiveTriangles);
    // Two copies of a mesh with three vertices and three indices.
    EXPECT_EQ(chunk.vertexCount, 6u);
    EXPECT_EQ(chunk.indexCount, 6u);
    ASSERT_EQ(chunk.stride, 28u); // position, normal, colour
    auto position = [&](size_t v)
    {
        Vector3f p;
        std::memcpy(&p, chunk.bytes.data() + v * 28, 12);
        return p;
    };
    ExpectNear(position(1), Vector3f(1, 0, 0));
    // Vertex 4 is vertex 1 of the second copy: 5 + 2 * 1 = 7.
    ExpectNear(position(4), Vector3f(7, 0, 0)); // the second particle, twice the size
    ColorRGBA32 color;
    // The colour follows the position and normal, at byte 24 of the first vertex.
    std::memcpy(&color, chunk.bytes.data() + 24, 4);
    EXPECT_EQ(color, ColorRGBA32(255, 128, 0, 255)); // white particles keep the vertex colour
    // The test never sets this flag; drawing in mesh mode turns it on in the store.
    EXPECT_TRUE(system->GetParticles().hasAxisOfRotation);

    // Without a cached mesh the mesh mode draws nothing.
    renderer->OnMeshDeleted(mesh);
    RecordingVBO none;
    EXPECT_EQ(ParticleSystemRenderer::RenderParticles(*system, settings, channels, none, nullptr,
                                                      OrthographicCamera(), 2, renderer),
              0);
    Object::DestroySingleObject(system);
    Object::DestroySingleObject(renderer);
    Object::DestroySingleObject(mesh);
}

TEST(ParticleRenderer, BatchedRenderersShareChunksUpTo5333Particles)
{
    EnsureClasses();
    std::vector<Zelva::GameObject*> objects;
    std::vector<BatchInstance> batch;
    // Chosen to cover joining, overflowing and splitting. The last entry of 10 would fit beside
    // the 667 left from the 6000, but a split entry shares its chunks with no other.
    for (size_t count : {size_t(2000), size_t(2000), size_t(2000), size_t(6000), size_t(10)})
    {
        Zelva::GameObject* go = gotest::NewSceneObject("batched");
        ParticleSystem* system = NewSystem(go);
        auto* renderer = static_cast<ParticleSystemRenderer*>(Object::Produce(
            ParticleSystemRenderer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // The batch entry names just the renderer, so the particles are found through the game
        // object both components sit on.
        go->AddComponentInternal(renderer);
        FillParticles(*system, count);
        BatchInstance instance;
        instance.renderer = renderer;
        batch.push_back(instance);
        objects.push_back(go);
    }
    RecordingVBO vbo;
    const int draws = ParticleSystemRenderer::DrawBatches(batch.data(), batch.size(), ChannelAssigns(), vbo,
                                                          nullptr, OrthographicCamera(), nullptr);
    // 2000 + 2000 together, 2000 alone (6000 would not fit), 6000 alone in two chunks, 10.
    ASSERT_EQ(vbo.chunks.size(), 5u);
    EXPECT_EQ(vbo.chunks[0].vertexCount, 4u * 4000u);
    EXPECT_EQ(vbo.chunks[1].vertexCount, 4u * 2000u);
    EXPECT_EQ(vbo.chunks[2].vertexCount, 4u * 5333u);
    EXPECT_EQ(vbo.chunks[3].vertexCount, 4u * 667u);
    EXPECT_EQ(vbo.chunks[4].vertexCount, 4u * 10u);
    // That this equals the number of entries is a coincidence: two entries were merged and one was
    // split.
    EXPECT_EQ(draws, 5);
    // The second entry's quads follow the first's in the shared chunk.
    EXPECT_NEAR(VertexAt(vbo.chunks[0], 4 * 2000).position.x, -0.5f, 1e-4f);
    for (Zelva::GameObject* go : objects)
        gotest::DestroyWithComponents(go);
}

TEST(ParticleRenderer, TextureSheetFramesAndBlend)
{
    EnsureClasses();
    UVModule check;
    check.cycles = 2.7f;
    check.tilesY = 4;
    check.rowIndex = 7;
    check.CheckConsistency();
    // Cycles are whole numbers of at least 1: 2.7 drops to 2, and 0.5 further down becomes 1.
    EXPECT_EQ(check.cycles, 2.0f);
    // Rows count from 0, so the last of 4 is 3.
    EXPECT_EQ(check.rowIndex, 3);
    check.cycles = 0.5f;
    check.CheckConsistency();
    EXPECT_EQ(check.cycles, 1.0f);

    ParticleSystem* system = NewSystem();
    FillParticles(*system, 1);
    UVModule& uv = system->GetUVModule();
    uv.enabled = true;
    uv.tilesX = uv.tilesY = 4;
    // The curve gives a fraction of the whole sheet: 0.99 * 16 = 15.84, which is frame 15 and a
    // blend of 0.84.
    uv.frameOverTime.SetScalar(0.99f);
    RecordingVBO vbo;
    ParticleSystemRenderer::RenderParticles(*system, ParticleRendererSettings(), ChannelAssigns(), vbo,
                                            nullptr, OrthographicCamera(), 1);
    ASSERT_EQ(vbo.chunks.size(), 1u);
    // 0.99 x 16 frames: frame 15 (the last, bottom right), blend 0.84 towards frame 16 below the sheet.
    const Vertex topLeft = VertexAt(vbo.chunks[0], 0), bottomRight = VertexAt(vbo.chunks[0], 2);
    // Frame 15 is column 3 of row 3, counted from the top: u starts at 3 / 4 and v runs from 1 - 3
    // / 4 = 0.25 down to 0.
    EXPECT_NEAR(topLeft.uv[0], 0.75f, 1e-6f);
    EXPECT_NEAR(topLeft.uv[1], 0.25f, 1e-6f);
    EXPECT_NEAR(bottomRight.uv[1], 0.0f, 1e-6f);
    EXPECT_NEAR(topLeft.tangent[2], 0.84f, 1e-4f);
    // The tangent also carries the next frame's texture coordinates. Frame 16 would be row 4, so
    // its v runs from 1 - 4 / 4 = 0 down to -0.25, without wrapping to the first frame.
    EXPECT_NEAR(topLeft.tangent[1], 0.0f, 1e-6f);
    EXPECT_NEAR(bottomRight.tangent[1], -0.25f, 1e-6f);
    Object::DestroySingleObject(system);
}
