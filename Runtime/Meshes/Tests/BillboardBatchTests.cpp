/*
 * Drives billboard batching from asset to draw call without a GPU and reads the resulting vertex
 * and index bytes back from memory. Assets get entries in the batch manager, a camera pass puts
 * them into batches and gives renderers their shared material, and drawing then fills a recording
 * buffer. The device, the scene hooks, the manager and the renderer map are global, so the fixture
 * installs or cleans them up around each test. Tests that draw create renderers first, then run
 * the camera pass, then draw.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/Tests/SpriteTestSupport.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A dynamic geometry buffer in plain memory that records every chunk it draws.
class RecordingVBO : public DynamicVBO
{
public:
    struct Draw
    {
        uint32_t stride = 0;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };
    std::vector<Draw> draws;

    // Sizes the working buffers for the most the caller may write and hands out pointers into
    // them. The pointers hold until the next GetChunk refills the vectors.
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType,
                  DynamicVBOChunkHandle& handle) override
    {
        m_Stride = stride;
        m_Vertices.assign(size_t(stride) * vertexCount, 0);
        m_Indices.assign(indexCount, 0);
        handle.vbPtr = m_Vertices.data();
        handle.ibPtr = m_Indices.data();
        return true;
    }
    // Trims the buffers to the counts really written, so the sizes the tests check are those of
    // the geometry and not of the request.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t vertices, uint32_t indices) override
    {
        m_Vertices.resize(size_t(m_Stride) * vertices);
        m_Indices.resize(indices);
    }
    // Copies the buffers as they stand, so a chunk has to be released, and thereby trimmed, before
    // it is drawn.
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, uint32_t,
                   uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        draws.push_back(Draw{m_Stride, m_Vertices, m_Indices});
    }
    void FreeChunk(DynamicVBOChunkHandle& handle) override { handle = DynamicVBOChunkHandle(); }

private:
    uint32_t m_Stride = 0;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

class BillboardDevice : public NullGfxDevice
{
public:
    // Null until the device is first asked for its dynamic buffer, which is why Draws() asks for
    // it before reading the recordings.
    RecordingVBO* vbo = nullptr;
    DynamicVBO* CreateDynamicVBO() override { return vbo = new RecordingVBO(); }
};

// Counts up across the tests without a reset, so a renderer added to the scene gets a node number
// not handed out before.
int s_SceneNodes = 0;

class BillboardBatchFixture : public spritetest::SpriteFixture
{
protected:
    BillboardBatchFixture()
    {
        static bool classes = false;
        if (!classes)
        {
            classes = true;
            spritetest::UseRealFactory<BillboardAsset>();
            spritetest::UseRealFactory<BillboardRenderer>();
            classtest::EnsureClasses<Zelva::Material>();
        }
        m_Previous = SetGfxDevice(&m_Device);
        m_Material = NewMaterialObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Objects.push_back(m_Material);
        RendererSceneHooks hooks;
        hooks.addRenderer = [](BaseRenderer*) { return s_SceneNodes++; };
        hooks.removeRenderer = [](int) {};
        SetRendererSceneHooks(hooks);
    }
    ~BillboardBatchFixture() override
    {
        // Renderers leave the scene while the hooks, the batch manager and the renderer map are
        // still in place. The device is swapped back at the end, before the member m_Device is
        // destroyed.
        for (BillboardRenderer* renderer : m_Renderers)
        {
            renderer->RemoveFromScene();
            gotest::DestroyWithComponents(renderer->GetGameObjectPtr());
        }
        CleanupBillboardRendererMap();
        CleanupBillboardBatchManager();
        SetRendererSceneHooks(RendererSceneHooks());
        SetGfxDevice(m_Previous);
    }
    // An asset with `images` images and an outline of `vertices` points (one triangle, or
    // two for a quad).
    BillboardAsset* NewAsset(int images, int vertices = 4)
    {
        BillboardAsset* asset = spritetest::NewObjectOf<BillboardAsset>();
        m_Objects.push_back(asset);
        asset->Reset();
        asset->SetWidth(2.0f);
        asset->SetBottom(1.0f);
        asset->SetHeight(4.0f);
        std::vector<Vector4f> coords(size_t(images), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
        asset->SetImages(coords, std::vector<uint8_t>(size_t(images), 0));
        std::vector<Vector2f> points(size_t(vertices), Vector2f(0.5f, 1.0f));
        // Outside the quad case the triangle reaches to the last point, so a large outline also
        // produces its largest index: 19999 for 20,000 points.
        std::vector<uint16_t> indices = vertices == 4 ? std::vector<uint16_t>{0, 1, 2, 2, 1, 3}
                                                      : std::vector<uint16_t>{0, 1, uint16_t(vertices - 1)};
        asset->SetGeometry(points, indices);
        asset->SetMaterial(PPtr<Zelva::Material>(m_Material));
        return asset;
    }
    // A renderer in the scene showing the asset, its batch material handed out by a camera.
    BillboardRenderer* NewRenderer(BillboardAsset* asset)
    {
        Zelva::GameObject* owner = gotest::NewSceneObject("tree");
        BillboardRenderer* renderer = spritetest::NewObjectOf<BillboardRenderer>();
        owner->AddComponentInternal(renderer);
        renderer->SetBillboard(PPtr<BillboardAsset>(asset));
        renderer->AddToScene();
        m_Renderers.push_back(renderer);
        return renderer;
    }
    // One camera pass: the manager settles batches and their materials first, then the renderer
    // map is refreshed. Renderers report no material before this, so a test that expects a draw
    // calls it after creating its renderers.
    void CameraRender()
    {
        GetBillboardBatchManager().OnCameraPreRender(Matrix4x4f());
        RefreshBillboardRendererMap();
    }
    std::vector<RecordingVBO::Draw>& Draws()
    {
        GetGfxDevice().GetDynamicVBO();
        return m_Device.vbo->draws;
    }
    // Draws each renderer once, the i-th moved i units along x so its vertices can be recognised.
    // The first renderer takes the call for the whole run, so at least one must exist.
    void DrawAll(bool batching)
    {
        std::vector<BatchInstance> instances;
        for (size_t i = 0; i < m_Renderers.size(); ++i)
        {
            BatchInstance instance;
            instance.worldMatrix.SetTranslate(Vector3f(float(i), 0.0f, 0.0f));
            instance.renderer = m_Renderers[i];
            instances.push_back(instance);
        }
        RenderMultipleMeshData data;
        // The run data points into the instances vector, which has to live until RenderMultiple
        // returns.
        data.instances = instances.data();
        data.count = instances.size();
        data.dynamicBatching = batching;
        m_Renderers[0]->RenderMultiple(data, ChannelAssigns());
    }

    BillboardDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    Zelva::Material* m_Material = nullptr;
    std::vector<BillboardRenderer*> m_Renderers;
};

TEST_F(BillboardBatchFixture, AssetsShareBatchesUpToFourAssetsAndThirtyTwoImages)
{
    BillboardBatchManager& manager = GetBillboardBatchManager();
    // Five 8-image assets with one material: four share a batch, the fifth opens another.
    std::vector<int> eight;
    // Four assets of 8 images reach both limits together: 4 assets and 4 * 8 = 32 images.
    for (int i = 0; i < 5; ++i)
        eight.push_back(manager.AddBillboard(NewAsset(8)->GetInstanceID()));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager.GetEntry(eight[size_t(i)])->batch, manager.GetEntry(eight[0])->batch);
    EXPECT_NE(manager.GetEntry(eight[4])->batch, manager.GetEntry(eight[0])->batch);
    EXPECT_EQ(manager.GetBatchCount(), 2u);

    // 20 and 13 images (33 > 32) never share one; 20 joins the fifth 8-image asset.
    const int twenty = manager.AddBillboard(NewAsset(20)->GetInstanceID());
    // The second batch now holds 8 + 20 = 28 images; 13 more would make 41, so this asset needs
    // another batch.
    const int thirteen = manager.AddBillboard(NewAsset(13)->GetInstanceID());
    EXPECT_NE(manager.GetEntry(twenty)->batch, manager.GetEntry(thirteen)->batch);
    EXPECT_EQ(manager.GetEntry(twenty)->batch, manager.GetEntry(eight[4])->batch);

    // Adding the same asset again takes a reference on its entry.
    EXPECT_EQ(manager.AddBillboard(manager.GetEntry(twenty)->asset), twenty);
    EXPECT_EQ(manager.GetEntry(twenty)->references, 2);
    // Instance id 0 names no asset, so the result is -1 instead of an entry index.
    EXPECT_EQ(manager.AddBillboard(0), -1);
}

TEST_F(BillboardBatchFixture, AnAssetWithoutAMaterialJoinsABatchOnceItHasOne)
{
    BillboardBatchManager& manager = GetBillboardBatchManager();
    BillboardAsset* asset = NewAsset(4);
    asset->SetMaterial(PPtr<Zelva::Material>());
    const int index = manager.AddBillboard(asset->GetInstanceID());
    // A negative batch means the entry exists but has not joined one.
    EXPECT_LT(manager.GetEntry(index)->batch, 0);
    EXPECT_EQ(manager.GetTerrainMaterial(index), nullptr);
    manager.OnCameraPreRender(Matrix4x4f());
    EXPECT_LT(manager.GetEntry(index)->batch, 0) << "still no material";

    asset->SetMaterial(PPtr<Zelva::Material>(m_Material));
    // The asset is not registered again; the camera pass looks at its material anew and finds it a
    // batch.
    manager.OnCameraPreRender(Matrix4x4f());
    EXPECT_GE(manager.GetEntry(index)->batch, 0);
    EXPECT_EQ(manager.GetEntry(index)->data.material, m_Material->GetInstanceID());
    EXPECT_NE(manager.GetTerrainMaterial(index), nullptr);
}

TEST_F(BillboardBatchFixture, TooManyImagesAreLoggedAndNotDrawn)
{
    BillboardRenderer* renderer = NewRenderer(NewAsset(33));
    // The message comes from setting up the renderer, ahead of any camera pass, and is logged
    // once.
    EXPECT_EQ(gotest::CountLogged("Tree has too many billboard images (max 32)."), 1);
    CameraRender();
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
    renderer->Render(0, ChannelAssigns());
    EXPECT_TRUE(Draws().empty());

    // An asset without a material is never batched either.
    BillboardAsset* bare = NewAsset(4);
    bare->SetMaterial(PPtr<Zelva::Material>());
    BillboardRenderer* plain = NewRenderer(bare);
    CameraRender();
    EXPECT_EQ(plain->GetMaterialCount(), 0);
}

TEST_F(BillboardBatchFixture, BatchMaterialCarriesEveryTreesConstants)
{
    BillboardAsset* first = NewAsset(2);
    BillboardAsset* second = NewAsset(3);
    std::vector<Vector4f> coords = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12)};
    second->SetImages(coords, {0, 1, 0});
    // Creation order decides the slots: the first tree takes slot 0 with images 0 and 1, the
    // second slot 1 with images 2 to 4. The second tree's middle image, flagged as rotated, is
    // thus _ImageTexCoords3.
    BillboardRenderer* a = NewRenderer(first);
    BillboardRenderer* b = NewRenderer(second);
    EXPECT_EQ(a->GetMaterialCount(), 0); // until a camera hands the material out
    CameraRender();
    ASSERT_EQ(a->GetMaterialCount(), 1);
    EXPECT_EQ(a->GetBatchMaterial(), b->GetBatchMaterial());
    const auto& colors = a->GetBatchMaterial()->GetSavedProperties().m_Colors;
    // at() throws for a missing name, so an absent constant fails the test instead of reading as
    // zero.
    auto color = [&](const char* name) { return colors.at(ShaderLab::FastPropertyName(name)); };
    // Red holds the image count, blue the index of the tree's first image.
    EXPECT_EQ(color("_TreeInfo1").r, 3.0f);
    EXPECT_EQ(color("_TreeInfo1").b, 2.0f); // its images start after the first tree's two
    EXPECT_EQ(color("_TreeSize0").g, 4.0f);
    // The rotated image has its third and fourth components negated.
    EXPECT_EQ(color("_ImageTexCoords3").b, -7.0f);
    EXPECT_EQ(color("_ImageTexCoords3").a, -8.0f);
    EXPECT_EQ(color("_ImageTexCoords4").b, 11.0f);
    EXPECT_EQ(a->GetBatchMaterial()->GetHideFlags(), 61);
}

// A script's property block for one asset: the asset's constants in tree slot 0 with its
// images from 0, the camera's billboard vectors, and a hash of what it holds; whatever the
// block held before is gone.
TEST_F(BillboardBatchFixture, MaterialPropertiesOfOneAssetAndTheCamera)
{
    BillboardAsset* asset = NewAsset(3);
    std::vector<Vector4f> coords = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12)};
    asset->SetImages(coords, {0, 1, 0});
    MaterialPropertyBlock block;
    block.AddPropertyFloat(ShaderLab::FastPropertyName("_Stale"), 9.0f);
    // The call is static and takes the asset's id directly, so the asset need not be registered
    // with the manager.
    BillboardBatchManager::MakeMaterialProperties(block, Matrix4x4f(), asset->GetInstanceID());
    EXPECT_EQ(block.FindFloat(ShaderLab::FastPropertyName("_Stale")), nullptr)
        << "the block is cleared first";
    const float* info = block.FindVector(ShaderLab::FastPropertyName("_TreeInfo0"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info[0], 3.0f);
    EXPECT_EQ(info[2], 0.0f) << "images from 0";
    EXPECT_EQ(block.FindVector(ShaderLab::FastPropertyName("_TreeInfo1")), nullptr) << "slot 0 only";
    const float* rotated = block.FindVector(ShaderLab::FastPropertyName("_ImageTexCoords1"));
    ASSERT_NE(rotated, nullptr);
    EXPECT_EQ(rotated[2], -7.0f);
    EXPECT_NE(block.FindVector(ShaderLab::FastPropertyName("_ImageTexCoords2")), nullptr);
    EXPECT_EQ(block.FindVector(ShaderLab::FastPropertyName("_ImageTexCoords3")), nullptr);
    const float* tangent = block.FindVector(ShaderLab::FastPropertyName("_BillboardTangent"));
    ASSERT_NE(tangent, nullptr);
    EXPECT_EQ(tangent[0], -1.0f) << "the identity camera's tangent";
    ASSERT_NE(block.FindFloat(ShaderLab::FastPropertyName("_CameraXZAngle")), nullptr);
    const uint32_t hash = block.GetHash();
    EXPECT_NE(hash, 0u);

    // An asset that does not resolve: the camera's vectors only.
    BillboardBatchManager::MakeMaterialProperties(block, Matrix4x4f(), 0);
    // Tangent, normal and angle are what remains; the asset constants of the first call are
    // cleared, and the hash changes with the content.
    EXPECT_EQ(block.GetPropertyCount(), 3u);
    EXPECT_NE(block.GetHash(), hash);
}

TEST_F(BillboardBatchFixture, RunsBatchIntoOneDrawAndSingleDrawsWithoutTheFlag)
{
    for (int i = 0; i < 3; ++i)
        NewRenderer(NewAsset(4));
    CameraRender();
    DrawAll(true);
    ASSERT_EQ(Draws().size(), 1u);
    const RecordingVBO::Draw& draw = Draws()[0];
    EXPECT_EQ(draw.stride, 40u);
    // Three quads give 3 * 4 = 12 vertices of 40 bytes and 3 * 6 = 18 indices.
    ASSERT_EQ(draw.vertices.size(), 12u * 40u);
    ASSERT_EQ(draw.indices.size(), 18u);
    EXPECT_EQ(draw.indices[6], 4); // second instance's indices follow its base vertex
    // Last index: 3 in its own outline plus the base of the third instance, 2 * 4 = 8.
    EXPECT_EQ(draw.indices[17], 11);
    // Vertex 4 belongs to the second instance: its position, its tree slot in the colour's
    // fourth byte, the outline vertex and the width scale.
    float x;
    // Vertex 4 starts at byte 160. Within a vertex the position takes bytes 0 to 11, the colour 12
    // to 15, u starts at 16 and the width scale at 24.
    std::memcpy(&x, &draw.vertices[4 * 40], 4);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(draw.vertices[4 * 40 + 15], 1);
    float u, widthScale;
    std::memcpy(&u, &draw.vertices[4 * 40 + 16], 4);
    std::memcpy(&widthScale, &draw.vertices[4 * 40 + 24], 4);
    EXPECT_EQ(u, 0.5f);
    EXPECT_EQ(widthScale, 1.0f);

    // The recorder keeps adding to the same list, so the batched draw is dropped before the single
    // ones are counted.
    Draws().clear();
    DrawAll(false);
    EXPECT_EQ(Draws().size(), 3u);
}

TEST_F(BillboardBatchFixture, RunIsFlushedBeforeItPassesTheVertexLimit)
{
    // Four trees of 20,000 outline vertices: 60,000 in the first draw, then the fourth alone,
    // so no 16-bit index of a draw wraps.
    for (int i = 0; i < 4; ++i)
        NewRenderer(NewAsset(1, 20000));
    // Three trees reach index 40000 + 19999 = 59999. The fourth would start at 60000 and reach
    // 79999, past the 16-bit limit of 65535.
    CameraRender();
    DrawAll(true);
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].vertices.size() / 40, 60000u);
    EXPECT_EQ(Draws()[1].vertices.size() / 40, 20000u);
    for (const RecordingVBO::Draw& draw : Draws())
        for (uint16_t index : draw.indices)
            EXPECT_LT(size_t(index), draw.vertices.size() / 40);
}

TEST_F(BillboardBatchFixture, ReleasedEntryStaysUntilTheNextCameraAndMovesWithSetBillboard)
{
    BillboardAsset* first = NewAsset(4);
    BillboardAsset* second = NewAsset(4);
    BillboardRenderer* renderer = NewRenderer(first);
    BillboardBatchManager& manager = GetBillboardBatchManager();
    const int index = renderer->GetBillboardIndex();
    // Takes a reference on the new asset's entry and gives up the one on the old, whose entry
    // keeps its slot; that is why the new index differs.
    renderer->SetBillboard(PPtr<BillboardAsset>(second));
    EXPECT_EQ(manager.GetEntry(index)->references, 0);
    EXPECT_EQ(manager.GetEntry(index)->asset, first->GetInstanceID()); // kept until a camera
    EXPECT_NE(renderer->GetBillboardIndex(), index);
    CameraRender();
    // The camera pass frees the entry that has no references left; asset 0 marks the slot as
    // empty.
    EXPECT_EQ(manager.GetEntry(index)->asset, 0);
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
}

TEST_F(BillboardBatchFixture, FaceCameraSettingRebuildsTheBatchMaterialWithTheKeyword)
{
    classtest::EnsureClasses<QualitySettings>();
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    ASSERT_NE(quality->GetCurrentMutable(), nullptr);
    // Switched off explicitly so that the later switch is a real change, whatever the default.
    quality->GetCurrentMutable()->billboardsFaceCameraPosition = false;
    StoreManagerInContext(ManagerContext::kQualitySettings, quality);

    BillboardRenderer* renderer = NewRenderer(NewAsset(4));
    CameraRender();
    ASSERT_NE(renderer->GetBatchMaterial(), nullptr);
    EXPECT_FALSE(renderer->GetBatchMaterial()->IsKeywordEnabled("BILLBOARD_FACE_CAMERA_POS"));
    quality->GetCurrentMutable()->billboardsFaceCameraPosition = true;
    // The changed setting is noticed in the camera pass. The material is fetched anew after each
    // pass because a rebuild may replace it.
    CameraRender();
    EXPECT_TRUE(renderer->GetBatchMaterial()->IsKeywordEnabled("BILLBOARD_FACE_CAMERA_POS"));
    quality->GetCurrentMutable()->billboardsFaceCameraPosition = false;
    CameraRender();
    EXPECT_FALSE(renderer->GetBatchMaterial()->IsKeywordEnabled("BILLBOARD_FACE_CAMERA_POS"));

    // Unregistered first, so the context does not keep a pointer to a destroyed object.
    StoreManagerInContext(ManagerContext::kQualitySettings, nullptr);
    Object::DestroySingleObject(quality);
}

TEST(BillboardCamera, TangentNormalAndAngle)
{
    // Camera looking straight down: its forward is parallel to up, the first column is the
    // tangent.
    Matrix4x4f down;
    down.SetTRS(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(1.5707964f, 0, 0)), Vector3f(1, 1, 1));
    MaterialPropertyBlock block;
    SetCameraBillboardProperties(down, block);
    ASSERT_EQ(block.GetPropertyCount(), 3u);
    // The three properties lie one after another in the buffer: four floats of tangent, four of
    // normal, then the angle at float 8.
    const float* values = block.GetBufferBegin();
    // A turn about x leaves the x axis where it was, so the first column is still (1, 0, 0).
    EXPECT_NEAR(values[0], 1.0f, 1e-5f);
    EXPECT_NEAR(values[2], 0.0f, 1e-5f);
    // Identity camera: tangent (-1, 0, 0), angle atan2(1, 0) = pi/2.
    MaterialPropertyBlock level;
    SetCameraBillboardProperties(Matrix4x4f(), level);
    EXPECT_EQ(level.GetBufferBegin()[0], -1.0f);
    EXPECT_NEAR(level.GetBufferBegin()[8], 1.5707964f, 1e-6f);
}
} // namespace
