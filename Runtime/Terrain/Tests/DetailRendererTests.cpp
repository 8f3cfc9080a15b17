// The detail renderer: the window of patches around the camera, the per-mode patch caches
// with and without collection, and the per-draw waving-grass values.

#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/Tests/DetailTestSupport.h"
#include "Runtime/Terrain/Tests/TerrainShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using terraintest::FillLayer;
using terraintest::QuadPrototype;

// The reach is worked out per axis as ceil(patches * distance / size) + 1. In the first row 64 *
// 80 / 512 = 10, giving 11; at distance 0.01 the 0.00125 rounds up to 1, giving 2. The oblong row
// has 8 * 30 / 64 = 3.75 along x, giving 5, but 8 * 30 / 256 = 0.94 along z, giving 2.
TEST(DetailRendererReach, TheDistanceReachesPatchesOnEachSide)
{
    struct Case
    {
        const char* name;
        int patches;
        Vector3f size;
        float distance;
        int rx, rz;
    } cases[] = {
        {"512 units, 64 patches, 80", 64, Vector3f(512, 50, 512), 80.0f, 11, 11},
        {"a short distance still reaches one neighbour", 64, Vector3f(512, 50, 512), 0.01f, 2, 2},
        {"oblong terrain", 8, Vector3f(64, 10, 256), 30.0f, 5, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int rx = 0, rz = 0;
        DetailRenderer::ComputeReach(c.patches, c.size, c.distance, rx, rz);
        EXPECT_EQ(rx, c.rx);
        EXPECT_EQ(rz, c.rz);
    }
}

// Holds one terrain, one camera and one renderer per test. SetUp builds them in dependency order
// and TearDown takes them apart explicitly, because the member order alone does not express it.
class DetailRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        // The shaders must be registered before the renderer is made below: its constructor looks
        // them up and logs an error when they are missing.
        shaders = std::make_unique<terraintest::TerrainTestShaders>();
        const std::string properties =
            "_MainTex (\"Base\", 2D) = \"white\" {} _Cutoff (\"Cutoff\", Float) = 0.5";
        for (const char* name : {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                 "Hidden/TerrainEngine/Details/Vertexlit",
                                 "Hidden/TerrainEngine/Details/WavingDoublePass", "Diffuse"})
            shaders->Add(terraintest::TerrainTestShaderSource(name, properties, ""));
        // A 64 x 64 terrain with 8 x 8 patches of 8 samples: one grass and one lit quad
        // prototype, both in every sample.
        data = objects.Data(64, 8);
        DetailDatabase& details = data->GetDetailDatabase();
        Texture2D* texture = objects.Texture(4, ColorRGBA32(0, 255, 0, 255));
        // The position in this list is the prototype index the two FillLayer calls use: 0 is
        // grass, 1 is lit.
        details.SetDetailPrototypes(
            {QuadPrototype(texture, kDetailMeshGrass), QuadPrototype(texture, kDetailMeshLit)});
        FillLayer(details, 0, 0, 64, 64, 0, 1);
        FillLayer(details, 0, 0, 64, 64, 1, 1);
        camera = camtest::NewSceneCamera(eye);
        // Looking straight down from above the terrain.
        const float half = 0.25f * 3.14159265f;
        // A quaternion takes half the rotation angle, so a quarter of pi here turns the camera 90
        // degrees about x.
        eye->QueryComponentTransform()->SetRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
        renderer = std::make_unique<DetailRenderer>(PPtr<TerrainData>(data), Vector3f(0, 0, 0));
        // Cleared last, so a test sees only the lines logged after set-up.
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        // The queue is emptied while the renderer that filled it still exists; the camera itself
        // goes with its object two steps later.
        camera->ClearIntermediateRenderers();
        renderer.reset();
        gotest::DestroyWithComponents(eye);
        shaders.reset();
    }
    // Draws one frame from the position. The queue is cleared first, so it holds only what this
    // call adds; the patch caches live in the renderer and carry over between calls.
    void RenderFrom(const Vector3f& position, bool collect, float distance = 30.0f)
    {
        camera->ClearIntermediateRenderers();
        eye->QueryComponentTransform()->SetPosition(position);
        renderer->Render(*camera, distance, 3, 1.0f, collect);
    }
    static std::vector<uint8_t> Bytes(const Mesh& mesh)
    {
        return std::vector<uint8_t>(mesh.GetVertexDataPointer(),
                                    mesh.GetVertexDataPointer() + mesh.GetVertexDataSize());
    }

    std::unique_ptr<terraintest::TerrainTestShaders> shaders;
    // Owns the terrain data and the texture. Its destructor runs after TearDown, so the renderer
    // is gone before the terrain data it draws.
    terraintest::DetailTestObjects objects;
    TerrainData* data = nullptr;
    Zelva::GameObject* eye = nullptr;
    Camera* camera = nullptr;
    std::unique_ptr<DetailRenderer> renderer;
};

TEST_F(DetailRendererTest, CollectionDropsPatchesThatLeaveTheWindowAndRebuildsThemIdentically)
{
    // Distance 30 reaches ceil(8 * 30 / 64) + 1 = 5 patches: from patch 1 the window is 0..6.
    RenderFrom(Vector3f(4, 20, 4), true);
    // The streamed front() is evaluated only when the check fails, so it is not called on an empty
    // list.
    EXPECT_TRUE(logcapture::Lines().empty()) << logcapture::Lines().front();
    // A reference to the live cache, so the later checks through it see what each following Render
    // changed.
    const DetailRenderer::PatchCache& grass = renderer->GetCache(kDetailMeshGrass);
    // The window 1 - 5 to 1 + 5 is cut at the terrain edge to 0..6, which is 7 x 7 patches.
    EXPECT_EQ(grass.size(), 49u);
    ASSERT_EQ(grass.count(0), 1u);
    Mesh* before = grass.at(0).mesh;
    ASSERT_NE(before, nullptr);
    // The id and a copy of the bytes are taken now because the next render destroys this mesh, and
    // the pointer must not be used after that.
    const int id = before->GetInstanceID();
    const std::vector<uint8_t> bytes = Bytes(*before);
    EXPECT_GT(camera->GetIntermediateRenderers().GetRendererCount(), 0);

    // From patch 8 the window is 3..7: patch (0, 0) leaves and its meshes go this frame.
    RenderFrom(Vector3f(60, 20, 60), true);
    EXPECT_EQ(grass.count(0), 0u);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Patches 3..7 on both axes, 5 x 5. The upper end, 8 + 5, is cut to the last patch, 7.
    EXPECT_EQ(grass.size(), 25u);

    RenderFrom(Vector3f(4, 20, 4), true);
    ASSERT_EQ(grass.count(0), 1u);
    ASSERT_NE(grass.at(0).mesh, nullptr);
    EXPECT_EQ(Bytes(*grass.at(0).mesh), bytes);
}

// With collection off the cache covers the whole 8 x 8 terrain, not just the 49 patches in the
// window, and moving the camera only changes which entries are marked visible.
TEST_F(DetailRendererTest, WithoutCollectionEveryPatchIsBuiltAndKept)
{
    RenderFrom(Vector3f(4, 20, 4), false);
    for (DetailRenderMode mode : {kDetailMeshLit, kDetailMeshGrass})
        EXPECT_EQ(renderer->GetCache(mode).size(), 64u);
    // Billboard patches are built too but hold nothing of that mode.
    ASSERT_EQ(renderer->GetCache(kDetailBillboard).size(), 64u);
    EXPECT_TRUE(renderer->GetCache(kDetailBillboard).at(0).empty);
    RenderFrom(Vector3f(60, 20, 60), false);
    EXPECT_EQ(renderer->GetCache(kDetailMeshGrass).size(), 64u);
    // Far patches are kept but not drawn.
    EXPECT_FALSE(renderer->GetCache(kDetailMeshGrass).at(0).visible);
    // Key 63 is the last patch, (7, 7), inside the window 3..7 that leaves out key 0.
    EXPECT_TRUE(renderer->GetCache(kDetailMeshGrass).at(63).visible);
    // The frame count goes up once per Render, and this test made two.
    EXPECT_EQ(renderer->GetFrame(), 2);
}

TEST_F(DetailRendererTest, TheLitModeGetsNoWave)
{
    // Set before the draw, since Render fills the property blocks checked below.
    data->GetDetailDatabase().m_WavingGrassAmount = 0.5f;
    data->GetDetailDatabase().m_WavingGrassSpeed = 0.5f;
    RenderFrom(Vector3f(32, 20, 32), true);
    ShaderLab::FastPropertyName wave;
    wave.Init("_WaveAndDistance");
    const IntermediateRenderers& queue = camera->GetIntermediateRenderers();
    int seen[kDetailRenderModeCount] = {0, 0, 0};
    for (int i = 0; i < queue.GetRendererCount(); ++i)
    {
        // The cast is unchecked and relies on the queue holding only IntermediateRenderer objects.
        const auto* queued = static_cast<const IntermediateRenderer*>(queue.GetSceneNodes()[i].renderer);
        const int material = queued->GetMaterial(0).GetInstanceID();
        int mode = -1;
        // A queued renderer does not name its mode, so the mode is found by matching its material
        // to the renderer's material for each mode.
        for (int m = 0; m < kDetailRenderModeCount; ++m)
            if (renderer->GetMaterial(DetailRenderMode(m))->GetInstanceID() == material)
                mode = m;
        ASSERT_NE(mode, -1);
        ++seen[mode];
        EXPECT_EQ(queued->GetLayer(), 3);
        const MaterialPropertyBlock& block = queued->GetPropertyBlock();
        const float* values = nullptr;
        // The block lists properties by name index, and each offset points into one shared float
        // buffer. The pointer stays null if the wave property was never set.
        for (const MaterialPropertyBlock::Property* p = block.GetPropertiesBegin();
             p != block.GetPropertiesEnd(); ++p)
            if (p->name.index == wave.index)
                values = block.GetBufferBegin() + p->offset;
        ASSERT_NE(values, nullptr);
        EXPECT_FLOAT_EQ(values[1], 0.2f);
        EXPECT_FLOAT_EQ(values[2], mode == kDetailMeshLit ? 0.0f : 3.0f);
        // The square of the draw distance: 30 * 30.
        EXPECT_FLOAT_EQ(values[3], 900.0f);
    }
    EXPECT_GT(seen[kDetailMeshLit], 0);
    // Both prototypes fill every sample, so each drawn patch queues as many lit renderers as grass
    // ones.
    EXPECT_EQ(seen[kDetailMeshLit], seen[kDetailMeshGrass]);
    EXPECT_EQ(seen[kDetailBillboard], 0);
}

TEST_F(DetailRendererTest, MissingDetailShadersFallBackToDiffuseWithOneError)
{
    // Released first because the assignment would otherwise build the new set while the old one,
    // with the detail shaders, was still registered.
    shaders.reset();
    shaders = std::make_unique<terraintest::TerrainTestShaders>();
    Shader* diffuse = shaders->Add(terraintest::TerrainTestShaderSource("Diffuse", "", ""));
    logcapture::Lines().clear();
    // A second renderer is needed because the fixture's own was constructed while the detail
    // shaders were present.
    DetailRenderer other(PPtr<TerrainData>(data), Vector3f(0, 0, 0));
    // Comparing the whole list also proves there is a single message rather than one per mode.
    EXPECT_EQ(logcapture::Lines(),
              (std::vector<std::string>{"Unable to find shaders used for the terrain engine. "
                                        "Please include Nature/Terrain/Diffuse shader in "
                                        "Graphics settings."}));
    for (int m = 0; m < kDetailRenderModeCount; ++m)
        EXPECT_EQ(other.GetMaterial(DetailRenderMode(m))->GetShaderPPtr().GetInstanceID(),
                  diffuse->GetInstanceID());
}
} // namespace
