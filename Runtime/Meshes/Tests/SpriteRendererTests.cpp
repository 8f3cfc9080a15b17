/*
 * Draws sprite renderers and checks how runs are split into batches, how colour is converted, and
 * which bounds and transforms result. The fixture builds sprites with a chosen index count, and
 * DrawRun puts them through a recording device that replaces the current one for the length of the
 * call. The device notes what each batch announced and what was then added, so both totals can be
 * compared. Other tests call the renderer directly or attach it to a game object when a transform
 * is needed. Global hooks that would affect later tests, such as the device and the colour space
 * query, are put back after use.
 */
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Meshes/Tests/SpriteTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UI/RectTransform.h"

#include <cstring>

namespace
{
// Records the dynamic batches it is asked for: the index total announced at the start and
// the sprites and indices added.
class BatchRecordingDevice : public NullGfxDevice
{
public:
    struct Batch
    {
        // Kept apart from the indices actually added, because the total is promised before the
        // first sprite arrives and RunsAreCutAt2048Indices checks that the two agree.
        size_t announcedIndices = 0;
        int sprites = 0;
        int indices = 0;
        uint32_t color = 0;
        VertexDeclaration* declaration = nullptr;
    };
    std::vector<Batch> batches;
    int fences = 0;

    void BeginDynamicBatching(const ChannelAssigns&, uint32_t, size_t, size_t maxIndices, GfxPrimitiveType,
                              VertexDeclaration* declaration) override
    {
        // Opens a new record that the sprites that follow are added to, so a batch must begin
        // before its first sprite.
        Batch batch;
        batch.announcedIndices = maxIndices;
        batch.declaration = declaration;
        batches.push_back(batch);
    }
    void DynamicBatchSprite(const Matrix4x4f*, const DynamicBatchSpriteData& sprite) override
    {
        ++batches.back().sprites;
        batches.back().indices += sprite.indexCount;
        // Holds the colour of the last sprite added to the batch, not one per sprite.
        batches.back().color = sprite.color;
    }
    void EndDynamicBatching(TransformType) override {}
    // One for the process: the vertex formats keep the declarations they were given.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout&) override
    {
        static VertexDeclaration shared;
        return &shared;
    }
    // InsertCPUFence counts up and returns the new number; GetNextCPUFence tells that number in
    // advance without counting. After two inserts the next fence is 3 and stays 3 until it is
    // inserted. The final count equals the number of inserts, which DrawRun compares with the
    // number of batches.
    uint32_t InsertCPUFence() override { return uint32_t(++fences); }
    uint32_t GetNextCPUFence() override { return uint32_t(fences + 1); }
};

// Installed as the colour space query by LinearColourSpaceConvertsColourButNotAlpha to switch the
// conversion on.
int AnswerLinear()
{
    return 1;
}

class SpriteRendererFixture : public spritetest::SpriteFixture
{
protected:
    SpriteRendererFixture()
    {
        // Done in the constructor so that it comes before the first renderer any test creates.
        spritetest::UseRealFactory<SpriteRenderer>();
        m_Texture = NewTexture(64, 64);
    }
    // A sprite whose mesh has `indexCount` indices over three vertices.
    Sprite* SpriteWithIndices(int indexCount)
    {
        Sprite* sprite = NewSprite(m_Texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
        const Vector2f points[3] = {Vector2f(0, 0), Vector2f(64, 0), Vector2f(0, 64)};
        // The indices repeat 0, 1, 2, so the index count can grow to 3000 while the vertex count
        // stays at three. Batch sizes in these tests therefore depend on indices alone.
        std::vector<uint16_t> indices(static_cast<size_t>(indexCount));
        for (int i = 0; i < indexCount; ++i)
            indices[i] = uint16_t(i % 3);
        EXPECT_TRUE(sprite->OverrideGeometry(points, 3, indices.data(), indexCount));
        return sprite;
    }
    // The renderer belongs to no game object. A null sprite is allowed and gives a renderer with
    // nothing to draw.
    SpriteRenderer* NewRenderer(Sprite* sprite)
    {
        SpriteRenderer* renderer = spritetest::NewObjectOf<SpriteRenderer>();
        m_Objects.push_back(renderer);
        renderer->SetSprite(PPtr<Sprite>(sprite));
        return renderer;
    }
    // Batches drawn by RenderMultiple over renderers with these index counts.
    std::vector<BatchRecordingDevice::Batch> DrawRun(const std::vector<int>& indexCounts)
    {
        std::vector<BatchInstance> instances;
        for (int count : indexCounts)
        {
            BatchInstance instance;
            instance.renderer = NewRenderer(SpriteWithIndices(count));
            instances.push_back(instance);
        }
        RenderMultipleMeshData data;
        // The data points into the vector, so instances must be complete by now and stay unchanged
        // until RenderMultiple returns.
        data.instances = instances.data();
        data.count = instances.size();
        data.dynamicBatching = true;
        BatchRecordingDevice device;
        // The recording device is a local object, so the previous device has to be set again
        // before this function returns.
        GfxDevice* previous = SetGfxDevice(&device);
        // The process-wide format cache keeps what earlier tests' devices declared (the null
        // device declares nothing): this device's declarations are asked for afresh, and
        // forgotten again when it goes.
        GetMeshVertexFormatCache().ForgetVertexDeclarations();
        ChannelAssigns channels;
        // The call is made on the first renderer, but it draws the whole run listed in data. The
        // list of index counts must therefore not be empty.
        static_cast<SpriteRenderer*>(instances[0].renderer)->RenderMultiple(data, channels);
        // Each batch is drawn with the declaration of the sprite layout it writes.
        const uint32_t mask = CalculateSpriteChannelMask(channels);
        VertexDeclaration* expected = ChannelsVertexFormat(mask).GetVertexDeclaration(mask);
        EXPECT_NE(expected, nullptr);
        for (const BatchRecordingDevice::Batch& batch : device.batches)
            EXPECT_EQ(batch.declaration, expected);
        GetMeshVertexFormatCache().ForgetVertexDeclarations();
        SetGfxDevice(previous);
        // One fence is expected per batch, not per sprite.
        EXPECT_EQ(int(device.batches.size()), device.fences);
        return device.batches;
    }

    Texture2D* m_Texture;
};
} // namespace

TEST_F(SpriteRendererFixture, RunsAreCutAt2048Indices)
{
    struct Case
    {
        std::vector<int> indexCounts;
        std::vector<int> batchIndices;
    };
    // In the first row three sprites make 1800 indices and a fourth would make 2400, so it starts
    // a new batch. A sprite that is over the limit by itself, such as the one with 3000, is still
    // drawn, in a batch of its own. In the fourth row 2043 + 3 = 2046 still fits.
    const Case cases[] = {
        {{600, 600, 600, 600}, {1800, 600}},
        {{6, 3000, 6}, {6, 3000, 6}}, // the large one alone between the two small ones
        {{2046, 3}, {2046, 3}},       // 2049 would pass the limit
        {{2043, 3}, {2046}},
        {{3, 3, 3}, {9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        const std::vector<BatchRecordingDevice::Batch> batches = DrawRun(c.indexCounts);
        ASSERT_EQ(c.batchIndices.size(), batches.size()) << c.indexCounts.size();
        for (size_t i = 0; i < batches.size(); ++i)
        {
            EXPECT_EQ(size_t(c.batchIndices[i]), batches[i].announcedIndices);
            EXPECT_EQ(c.batchIndices[i], batches[i].indices);
        }
    }
}

TEST_F(SpriteRendererFixture, BatchedSpritesRecordAFenceAndTheirColour)
{
    SpriteRenderer* renderer = NewRenderer(SpriteWithIndices(3));
    renderer->SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    BatchInstance instance;
    instance.renderer = renderer;
    // A run of a single instance is enough to leave a fence pending on its sprite.
    RenderMultipleMeshData data;
    data.instances = &instance;
    data.count = 1;
    ChannelAssigns channels;
    renderer->RenderMultiple(data, channels);
    EXPECT_TRUE(renderer->GetSprite()->IsFencePending());

    // The colour lands in every vertex the sprite writer produces.
    const BatchVertexLayout layout = BuildBatchVertexLayout(CalculateSpriteChannelMask(channels));
    std::vector<uint8_t> out(layout.stride * 3);
    const SpriteRenderData& rd = renderer->GetSprite()->GetRenderData();
    WriteSpriteVerticesIntoBatch(out.data(), layout, Matrix4x4f(),
                                 reinterpret_cast<const float*>(rd.vertices.data()), 3,
                                 ConvertSpriteColor(renderer->GetColor()));
    for (int v = 0; v < 3; ++v)
    {
        // The colour of vertex v starts at v times the stride plus the colour channel's offset.
        // Byte 0 is red, byte 1 green and byte 3 alpha.
        const uint8_t* color = out.data() + v * layout.stride + layout.offsets[kShaderChannelColor];
        EXPECT_EQ(255, color[0]);
        EXPECT_EQ(0, color[1]);
        EXPECT_EQ(255, color[3]);
    }
}

TEST_F(SpriteRendererFixture, LinearColourSpaceConvertsColourButNotAlpha)
{
    SetActiveColorSpaceQuery(&AnswerLinear);
    const uint32_t packed = ConvertSpriteColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // The query is global, so it is cleared before the checks; later tests would otherwise convert
    // colours as well.
    SetActiveColorSpaceQuery(nullptr);
    uint8_t bytes[4];
    std::memcpy(bytes, &packed, 4);
    // Gamma 0.5 is about 0.214 in linear space, and 0.214 x 255 rounds to 55. Alpha is only
    // scaled: 0.5 x 255 = 127.5 rounds to 128.
    EXPECT_EQ(55, bytes[0]);
    EXPECT_EQ(55, bytes[1]);
    EXPECT_EQ(55, bytes[2]);
    EXPECT_EQ(128, bytes[3]);
}

TEST_F(SpriteRendererFixture, ExtraMaterialWarnsAndTheFirstSubsetStillDraws)
{
    SpriteRenderer* renderer = NewRenderer(SpriteWithIndices(3));
    ChannelAssigns channels;
    // Messages accumulate across calls, so the log is emptied before each step to count only what
    // that step wrote.
    objtest::LoggedMessages().clear();
    renderer->Render(1, channels);
    EXPECT_EQ(
        1, gotest::CountLogged("has more than 1 material attached to its SpriteRenderer. Use Debug Inspector "
                               "to reset the SpriteRenderer's material list."));
    objtest::LoggedMessages().clear();
    renderer->Render(0, channels);
    EXPECT_TRUE(objtest::LoggedMessages().empty());

    int indexCount = 0, vertexCount = 0;
    EXPECT_TRUE(renderer->GetGeometrySize(indexCount, vertexCount));
    EXPECT_EQ(3, indexCount);
    // Without a sprite nothing is drawn and nothing is logged.
    SpriteRenderer* empty = NewRenderer(nullptr);
    // The false result is how a caller learns that there is no geometry; the two counts are not
    // looked at again here.
    EXPECT_FALSE(empty->GetGeometrySize(indexCount, vertexCount));
    empty->Render(0, channels);
    EXPECT_TRUE(objtest::LoggedMessages().empty());
}

TEST_F(SpriteRendererFixture, ChannelMaskAndBounds)
{
    ChannelAssigns channels;
    // The base mask is 13 = 1 + 4 + 8 with nothing bound. The two bindings below, one of them with
    // -1, add 2 and 128 and bring it to 143.
    EXPECT_EQ(13u, CalculateSpriteChannelMask(channels));
    channels.Bind(kShaderChannelNormal, 1);
    channels.Bind(kShaderChannelTangent, -1);
    EXPECT_EQ(13u | 2u | 128u, CalculateSpriteChannelMask(channels));

    Sprite* sprite = NewSprite(m_Texture, Rectf(0, 0, 64, 32), Vector2f(0.0f, 0.0f));
    SpriteRenderer* renderer = NewRenderer(sprite);
    renderer->UpdateLocalAABB();
    // The sprite is 64 pixels wide, 0.64 units at 100 pixels per unit. Its pivot is at the left
    // edge, so the centre lies at 0.32.
    EXPECT_FLOAT_EQ(0.32f, renderer->GetTransformInfoDoNotUpdate().localAABB.GetCenter().x);
    SpriteRenderer* empty = NewRenderer(nullptr);
    empty->UpdateLocalAABB();
    EXPECT_EQ(0.0f, empty->GetTransformInfoDoNotUpdate().localAABB.GetExtent().x);
}

TEST_F(SpriteRendererFixture, MirroredTransformIsReportedAsNonUniformScale)
{
    Zelva::GameObject* owner = gotest::NewSceneObject("sprite");
    // Created without NewRenderer because this renderer is attached to a game object and goes with
    // it in DestroyWithComponents.
    SpriteRenderer* renderer = spritetest::NewObjectOf<SpriteRenderer>();
    owner->AddComponentInternal(renderer);
    owner->QueryComponentTransform()->SetLocalScaleWithoutNotification(Vector3f(-1.0f, 1.0f, 1.0f));
    // The scale was set without notification, so the renderer has to be marked dirty by hand
    // before UpdateTransformInfo.
    renderer->SetTransformDirty();
    renderer->UpdateTransformInfo();
    EXPECT_EQ(uint32_t(kNonUniformScaleType), renderer->GetTransformInfoDoNotUpdate().transformType);
    // The mirroring must survive in the matrix: the first diagonal entry is -1, not its absolute
    // value.
    EXPECT_FLOAT_EQ(-1.0f, renderer->GetTransformInfoDoNotUpdate().worldMatrix.Get(0, 0));
    gotest::DestroyWithComponents(owner);
}

// A rect transform's SmartReset takes its size in units and its pivot from the sprite of its
// game object's sprite renderer.
TEST_F(SpriteRendererFixture, ARectTransformSizesItselfFromTheSpriteRenderersSprite)
{
    // Must come before SmartReset, which takes its size from the sprite only through this hook.
    InstallRectTransformSpriteSizing();
    struct Case
    {
        const char* name;
        bool withRenderer;
        bool withSprite;
        Vector2f sizeDelta;
        Vector2f pivot;
    };
    // The last two rows differ on purpose: a renderer with no sprite still yields a size of 1 x 1
    // unit, whereas without a renderer the 100 x 100 left by Reset stays.
    const Case cases[] = {
        // 64 x 32 pixels at 100 pixels per unit, its origin a quarter in from the left.
        {"sprite", true, true, Vector2f(0.64f, 0.32f), Vector2f(0.25f, 0.5f)},
        {"renderer without sprite", true, false, Vector2f(1.0f, 1.0f), Vector2f(0.5f, 0.5f)},
        {"no renderer: the reset's values", false, false, Vector2f(100.0f, 100.0f), Vector2f(0.5f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zelva::GameObject* owner = gotest::NewGameObject("rect");
        RectTransform* rect = gotest::NewTransformOf<RectTransform>(owner);
        if (c.withRenderer)
        {
            SpriteRenderer* renderer = spritetest::NewObjectOf<SpriteRenderer>();
            renderer->Reset();
            if (c.withSprite)
                renderer->SetSprite(
                    PPtr<Sprite>(NewSprite(m_Texture, Rectf(0, 0, 64, 32), Vector2f(0.25f, 0.5f))));
            owner->AddComponentInternal(renderer);
        }
        // Reset comes first to give known starting values, and SmartReset then replaces them where
        // a sprite renderer is present.
        rect->Reset();
        rect->SmartReset();
        EXPECT_NEAR(rect->GetSizeDelta().x, c.sizeDelta.x, 1e-6f);
        EXPECT_NEAR(rect->GetSizeDelta().y, c.sizeDelta.y, 1e-6f);
        EXPECT_NEAR(rect->GetPivot().x, c.pivot.x, 1e-6f);
        EXPECT_NEAR(rect->GetPivot().y, c.pivot.y, 1e-6f);
        gotest::DestroyWithComponents(owner);
    }
}
