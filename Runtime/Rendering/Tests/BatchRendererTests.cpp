/*
 * Drives the batch renderer, the fade comparison and the functions that write per-object shader
 * constants, and checks the calls and values that come out. A recording device keeps the matrices
 * and property blocks it is handed, while recording renderers write their draws as strings into
 * one shared log, so a test can compare both order and grouping. The fixture installs the device
 * and supplies three vertex bindings. Objects enter through Add, which queues or draws them; Flush
 * or the end of the batcher's scope draws what is still queued, and DrawNow bypasses the queue.
 * Constants are read back from the device's builtin values and the applied blocks.
 */
#include "Runtime/Rendering/BatchRenderer.h"

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The name tables exist from shader start-up on; a test elsewhere may have freed them.
void EnsureBatchTestNameTables()
{
    if (!IsPropertyNameTableInitialized())
        InitializePropertyNameTable(nullptr);
    // One known name serves as the probe for the whole builtin table. The slot itself is not
    // needed here, hence the null output pointer.
    if (!FindBuiltinVectorParam("zelva_SHC", nullptr))
        InitializeBuiltinParamNames();
    InitializeShaderKeywords();
}

// Records the world matrices it receives and the property blocks applied to it.
class BatchTestDevice : public GfxDevice
{
public:
    // Nothing is forwarded to the base class, so the length of this list is exactly the number of
    // matrices set since the device was made.
    void SetWorldMatrix(const Matrix4x4f& matrix) override { worldMatrices.push_back(matrix); }
    void SetMaterialProperties(const MaterialPropertyRecords& records) override
    {
        // The batch renderer applies property blocks only.
        const MaterialPropertyBlock& block = static_cast<const MaterialPropertyBlock&>(records);
        // The count is logged for each applied block, but the vector below only for blocks that
        // hold zelva_SHC. The two lists can therefore differ in length and their indices need not
        // correspond.
        appliedBlockSizes.push_back(block.GetPropertyCount());
        if (const float* shc = block.FindVector(ShaderLab::FastPropertyName("zelva_SHC")))
            appliedSHC.push_back(Vector4f(shc[0], shc[1], shc[2], shc[3]));
    }

    std::vector<Matrix4x4f> worldMatrices;
    std::vector<size_t> appliedBlockSizes;
    std::vector<Vector4f> appliedSHC;
};

// A renderer that writes its draws into a shared log: "name:subset" for Render,
// "multi:count:dynamic:first subset" for RenderMultiple.
class BatchTestRenderer : public BaseRenderer
{
public:
    // The log is kept by reference and shared by the renderers of a test, which is what makes the
    // order of draws between different renderers visible. It must outlive them.
    BatchTestRenderer(std::vector<std::string>& log, const char* name, RendererType type, bool batchable)
        : BaseRenderer(type), m_Log(log), m_Name(name), m_Batchable(batchable)
    {
    }
    void Render(int subsetIndex, const ChannelAssigns&) override
    {
        m_Log.push_back(m_Name + ":" + std::to_string(subsetIndex));
    }
    bool AllowsBatching() const override { return m_Batchable; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns&) override
    {
        std::string entry =
            m_Name + ":multi:" + std::to_string(data.count) + ":" + (data.dynamicBatching ? "dyn" : "plain");
        // The subsets are appended in instance order. Subsets 0, 1 and 2 of renderer "a" with
        // dynamic batching give "a:multi:3:dyn:0:1:2".
        for (size_t i = 0; i < data.count; ++i)
            entry += ":" + std::to_string(data.instances[i].subsetIndex);
        m_Log.push_back(entry);
        // Copies the instances so that a test can look at matrices and transform types after the
        // call has returned. Each call replaces the previous copy.
        lastInstances.assign(data.instances, data.instances + data.count);
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override {}

    std::vector<BatchInstance> lastInstances;

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
    bool m_Batchable;
};

// Makes the test device current for the test's duration and restores the previous one.
class BatchRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables come first because the tests build FastPropertyName objects and look up
        // builtin parameters by name.
        EnsureBatchTestNameTables();
        m_Previous = SetGfxDevice(&device);
        // Two bindings carry vertex positions and one does not. The tests tell the first two apart
        // to force a binding change, and use the third for a pass that cannot batch.
        withPositions.Bind(kShaderChannelVertex, 0);
        withPositions.Bind(kShaderChannelNormal, 2);
        otherWithPositions.Bind(kShaderChannelVertex, 0);
        withoutPositions.Bind(kShaderChannelNormal, 2);
    }
    void TearDown() override { SetGfxDevice(m_Previous); }

    static TransformInfo TranslatedBy(float x, uint32_t type = kNoScaleType)
    {
        TransformInfo info;
        info.worldMatrix.SetIdentity();
        // The translation's x sits in row 0, column 3. The tests read the same element back to
        // recognise which object a matrix came from.
        info.worldMatrix.Get(0, 3) = x;
        info.transformType = type;
        return info;
    }

    // As a fixture member the device lives until after TearDown has put the previous one back, so
    // the current device never points at a destroyed object.
    BatchTestDevice device;
    std::vector<std::string> log;
    ChannelAssigns withPositions;
    ChannelAssigns otherWithPositions;
    ChannelAssigns withoutPositions;

private:
    GfxDevice* m_Previous = nullptr;
};

// Each case feeds a list of objects through a fresh batcher and compares the whole log, so an
// extra, missing or reordered draw fails. A run of one comes out as a plain "name:subset" entry, a
// longer run as one "multi" entry made by the first object's renderer.
TEST_F(BatchRendererTest, QueuesRunsOfOneBindingAndTypeAndDrawsTheRestAtOnce)
{
    BatchTestRenderer meshA(log, "a", kRendererMesh, true);
    BatchTestRenderer meshB(log, "b", kRendererMesh, true);
    BatchTestRenderer skinned(log, "s", kRendererSkinnedMesh, true);
    BatchTestRenderer solo(log, "n", kRendererMesh, false);

    struct Step
    {
        BatchTestRenderer* renderer;
        int subset;
        const ChannelAssigns* binding;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    // In the second case "a" and "b" are queued, then the non-batching "n" forces them out as
    // "a:multi:2:dyn:0:1" before drawing itself as "n:7". The last "a" starts a new queue and,
    // being alone when flushed, appears as "a:3".
    const Case cases[] = {
        {"one run of three batchable objects is one call",
         {{&meshA, 0, &withPositions}, {&meshB, 1, &withPositions}, {&meshA, 2, &withPositions}},
         {"a:multi:3:dyn:0:1:2"}},
        {"a renderer that does not batch ends the queue and is drawn at once",
         {{&meshA, 0, &withPositions},
          {&meshB, 1, &withPositions},
          {&solo, 7, &withPositions},
          {&meshA, 3, &withPositions}},
         {"a:multi:2:dyn:0:1", "n:7", "a:3"}},
        {"same binding, different renderer types: two calls",
         {{&meshA, 0, &withPositions}, {&skinned, 1, &withPositions}},
         {"a:0", "s:1"}},
        {"a pass without vertex positions never batches",
         {{&meshA, 0, &withoutPositions}, {&meshB, 1, &withoutPositions}},
         {"a:0", "b:1"}},
        {"a binding change flushes the queue",
         {{&meshA, 0, &withPositions}, {&meshB, 1, &withPositions}, {&meshB, 2, &otherWithPositions}},
         {"a:multi:2:dyn:0:1", "b:2"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        {
            // The inner scope ends the batcher before the log is compared, so anything its
            // destructor drew would show up as well.
            BatchRenderer batch(device);
            const TransformInfo transform = TranslatedBy(1.0f);
            for (const Step& step : c.steps)
                batch.Add(step.renderer, transform, step.subset, step.binding);
            batch.Flush();
            EXPECT_EQ(batch.GetQueuedCount(), 0u) << c.what;
        }
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST_F(BatchRendererTest, DynamicBatchingSwitchesStillHandTheQueueOverInOneCall)
{
    BatchTestRenderer mesh(log, "m", kRendererMesh, true);
    const TransformInfo transform = TranslatedBy(0.0f);

    // The batcher's own switch decides (the loops set it from the render's record, which holds
    // the project's switch); either way the queue goes over in one call.
    BatchRenderer batch(device);
    batch.SetDynamicBatchingAllowed(false);
    batch.Add(&mesh, transform, 0, &withPositions);
    batch.Add(&mesh, transform, 1, &withPositions);
    batch.Add(&mesh, transform, 2, &withPositions);
    batch.Flush();
    // The switch is changed while the queue is empty, so each of the two runs is drawn entirely
    // under one setting: "plain" for the first three objects, "dyn" for the next two.
    batch.SetDynamicBatchingAllowed(true);
    batch.Add(&mesh, transform, 0, &withPositions);
    batch.Add(&mesh, transform, 1, &withPositions);
    batch.Flush();

    EXPECT_EQ(log, (std::vector<std::string>{"m:multi:3:plain:0:1:2", "m:multi:2:dyn:0:1"}));
}

TEST_F(BatchRendererTest, ObjectMatricesReachTheDeviceAndTheQueuedInstances)
{
    BatchTestRenderer mesh(log, "m", kRendererMesh, true);
    BatchTestRenderer solo(log, "n", kRendererMesh, false);
    BatchRenderer batch(device);

    // A renderer that refuses batching is drawn inside Add, so its matrix is on the device before
    // any Flush.
    batch.Add(&solo, TranslatedBy(5.0f), 0, &withPositions);
    ASSERT_EQ(device.worldMatrices.size(), 1u);
    EXPECT_EQ(device.worldMatrices[0].Get(0, 3), 5.0f);

    batch.Add(&mesh, TranslatedBy(2.0f, kOddNegativeScaleType), 0, &withPositions);
    batch.Add(&mesh, TranslatedBy(3.0f), 1, &withPositions);
    EXPECT_EQ(device.worldMatrices.size(), 1u) << "queued objects set no matrix until drawn";
    batch.Flush();
    ASSERT_EQ(mesh.lastInstances.size(), 2u);
    EXPECT_EQ(mesh.lastInstances[0].worldMatrix.Get(0, 3), 2.0f);
    // The transform type has to travel with the instance, since objects of different scale types
    // may share one call, as these two do.
    EXPECT_EQ(mesh.lastInstances[0].transformType, uint32_t(kOddNegativeScaleType));
    EXPECT_EQ(mesh.lastInstances[0].renderer, &mesh);
    EXPECT_EQ(mesh.lastInstances[1].worldMatrix.Get(0, 3), 3.0f);

    // The multi-instance draw above set no device matrix, because its matrices went along in the
    // instances. A lone object goes through Render, which takes no matrix, so the device must get
    // it first; this makes the count 2.
    batch.Add(&mesh, TranslatedBy(4.0f), 3, &withPositions);
    batch.Flush();
    ASSERT_EQ(device.worldMatrices.size(), 2u) << "a single queued object is drawn with its own matrix";
    EXPECT_EQ(device.worldMatrices[1].Get(0, 3), 4.0f);

    batch.DrawNow(&mesh, TranslatedBy(6.0f), 4, &withPositions);
    ASSERT_EQ(device.worldMatrices.size(), 3u);
    EXPECT_EQ(device.worldMatrices[2].Get(0, 3), 6.0f);
    EXPECT_EQ(log.back(), "m:4");
}

TEST_F(BatchRendererTest, APassEndingWithoutAFlushStillDrawsItsQueue)
{
    BatchTestRenderer mesh(log, "m", kRendererMesh, true);
    {
        // No Flush is called here. The log is empty while the batcher lives and holds the draw
        // once the scope closes, so the destructor does the flushing. The renderer must therefore
        // be declared before the batcher, as it is in these tests.
        BatchRenderer batch(device);
        batch.Add(&mesh, TranslatedBy(0.0f), 0, &withPositions);
        batch.Add(&mesh, TranslatedBy(0.0f), 1, &withPositions);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"m:multi:2:dyn:0:1"}));
}

TEST_F(BatchRendererTest, QueueStartsWith128SlotsAndKeepsEveryObjectPastThem)
{
    BatchTestRenderer mesh(log, "m", kRendererMesh, true);
    BatchRenderer batch(device);
    EXPECT_GE(batch.GetQueueCapacity(), 128u);
    EXPECT_TRUE(batch.GetPendingProperties().IsEmpty());
    EXPECT_EQ(batch.GetPendingProperties().GetHash(), MaterialPropertyBlock::s_ZeroHash);
    const TransformInfo transform = TranslatedBy(0.0f);
    // The subset doubles as a serial number. With 300 objects the queue has to grow past 128, and
    // the check at the end shows that none is lost, repeated or moved by the growth.
    for (int i = 0; i < 300; ++i)
        batch.Add(&mesh, transform, i, &withPositions);
    EXPECT_EQ(batch.GetQueuedCount(), 300u);
    batch.Flush();
    ASSERT_EQ(mesh.lastInstances.size(), 300u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(mesh.lastInstances[i].subsetIndex, i);
}

TEST_F(BatchRendererTest, PendingPropertiesAreAppliedOnceBeforeTheNextDrawAndEmptied)
{
    BatchTestRenderer mesh(log, "m", kRendererMesh, true);
    BatchRenderer batch(device);
    batch.Add(&mesh, TranslatedBy(0.0f), 0, &withPositions);
    EXPECT_TRUE(device.appliedBlockSizes.empty()) << "an empty block is not applied";

    batch.GetPendingProperties().AddPropertyFloat(ShaderLab::FastPropertyName("_BatchTestValue"), 2.0f);
    // The hash is computed after the property is added. The DrawNow step further down leaves this
    // call out, and the block is applied there too.
    batch.GetPendingProperties().ComputeHash();
    batch.Add(&mesh, TranslatedBy(0.0f), 1, &withPositions);
    // The block reaches the device during Add, not at the flush, while the first object is still
    // queued. Whoever changes properties that queued objects depend on must flush beforehand, as
    // ObjectSHState does.
    EXPECT_EQ(device.appliedBlockSizes, (std::vector<size_t>{1}));
    EXPECT_TRUE(batch.GetPendingProperties().IsEmpty());
    EXPECT_EQ(batch.GetPendingProperties().GetHash(), MaterialPropertyBlock::s_ZeroHash);

    batch.GetPendingProperties().AddPropertyFloat(ShaderLab::FastPropertyName("_BatchTestValue"), 3.0f);
    batch.DrawNow(&mesh, TranslatedBy(0.0f), 2, &withPositions);
    EXPECT_EQ(device.appliedBlockSizes, (std::vector<size_t>{1, 1}));
    // Both added objects are still waiting at this point and are drawn when the batcher goes out
    // of scope.
    EXPECT_EQ(batch.GetQueuedCount(), 2u) << "drawing now leaves the queue alone";
}

TEST(BatchFadeTest, FadeValuesMatchWithinOneSixteenthOrOneMillionthWhenNegative)
{
    struct Case
    {
        float a, b;
        bool match;
    };
    // For positive values 0.50 and 0.53 differ by 0.03, less than 1/16 = 0.0625, and match; 0.57
    // is 0.07 away and does not. Negative values need near equality. Zero against 0.01 and 0.9999
    // against 1 must not match although they are closer than a sixteenth.
    const Case cases[] = {
        {0.50f, 0.53f, true}, {0.50f, 0.57f, false},  {-0.5f, -0.5000005f, true}, {0.0f, -0.0f, true},
        {0.0f, 0.01f, false}, {-0.5f, -0.53f, false}, {0.5f, -0.5f, false},       {-0.01f, 0.0f, false},
        {1.0f, 1.0f, true},   {0.9999f, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FadeValuesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
        // The arguments are swapped because the result must not depend on which object came first.
        EXPECT_EQ(FadeValuesMatch(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
}

TEST(BatchFadeTest, LODFadeConstantAndKeywordsFollowTheFadeSign)
{
    EnsureBatchTestNameTables();
    int slot = -1;
    // An assertion rather than an expectation, since the slot is used as an index below and would
    // still be -1 after a failed lookup.
    ASSERT_TRUE(FindBuiltinVectorParam("zelva_LODFade", &slot));
    struct Case
    {
        float fade;
        Vector4f expected;
        bool crossfade, percentage;
    };
    // The second component is the fade's size in sixteenths, rounded down and capped at 15: 0.26 x
    // 16 = 4.16 gives 4/16, and 1.0 gives 15/16. A positive fade selects the crossfade keyword, a
    // negative one the percentage keyword, zero neither.
    const Case cases[] = {
        {1.0f, Vector4f(1.0f, 15.0f / 16.0f, 0, 0), true, false},
        {0.5f, Vector4f(0.5f, 0.5f, 0, 0), true, false},
        {-0.26f, Vector4f(0.26f, 4.0f / 16.0f, 0, 0), false, true},
        {0.0f, Vector4f(0, 0, 0, 0), false, false},
    };
    GfxDevice device;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        ShaderKeywordSet keywords;
        // Both fade keywords start enabled so that a row expecting one off proves it was cleared,
        // not merely left unset. Keyword 3 stands for unrelated state.
        keywords.Enable(kShaderKeywordLodFadePercentage);
        keywords.Enable(kShaderKeywordLodFadeCrossfadeBit);
        keywords.Enable(3);
        SetLODFadeConstants(device, keywords, c.fade);
        const Vector4f& v = device.GetBuiltinParamValues().GetVectorParam(slot);
        EXPECT_EQ(v.x, c.expected.x) << c.fade;
        EXPECT_EQ(v.y, c.expected.y) << c.fade;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.w, 0.0f);
        EXPECT_EQ(keywords.IsEnabled(kShaderKeywordLodFadeCrossfadeBit), c.crossfade) << c.fade;
        EXPECT_EQ(keywords.IsEnabled(kShaderKeywordLodFadePercentage), c.percentage) << c.fade;
        EXPECT_TRUE(keywords.IsEnabled(3)) << "other keywords are kept";
    }
    EXPECT_EQ(GetShaderKeywordName(kShaderKeywordLodFadePercentage), "LOD_FADE_PERCENTAGE");
    EXPECT_EQ(GetShaderKeywordName(kShaderKeywordLodFadeCrossfadeBit), "LOD_FADE_CROSSFADE");
}

TEST(BatchConstantsTest, SlotsMatchTheBuiltinNamesAndHandednessSetsOnlyW)
{
    EnsureBatchTestNameTables();
    const std::pair<const char*, int> slots[] = {
        {"zelva_WorldTransformParams", kShaderVecWorldTransformParams},
        {"zelva_SHAr", kShaderVecSHAr},
        {"zelva_SHAg", kShaderVecSHAg},
        {"zelva_SHAb", kShaderVecSHAb},
        {"zelva_SHBr", kShaderVecSHBr},
        {"zelva_SHBg", kShaderVecSHBg},
        {"zelva_SHBb", kShaderVecSHBb},
        {"zelva_SHC", kShaderVecSHC},
    };
    for (const auto& [name, expected] : slots)
    {
        // Reset for each name, so a failed lookup cannot pass with the slot of the name before it.
        int slot = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &slot)) << name;
        EXPECT_EQ(slot, expected) << name;
    }

    GfxDevice device;
    Vector4f& params = device.GetBuiltinParamValues().GetWritableVectorParam(kShaderVecWorldTransformParams);
    // The values are all different, and w is neither 1 nor -1, so a write to w and an accidental
    // write to x, y or z would both be seen. The reference stays bound to the device's storage, so
    // later reads need no new lookup.
    params = Vector4f(0.5f, 0.25f, 0.125f, 7.0f);
    SetHandednessConstant(device, true);
    EXPECT_EQ(params.w, -1.0f);
    SetHandednessConstant(device, false);
    EXPECT_EQ(params.w, 1.0f);
    EXPECT_EQ(params.x, 0.5f);
    EXPECT_EQ(params.y, 0.25f);
    EXPECT_EQ(params.z, 0.125f);
}

TEST(BatchConstantsTest, SphericalHarmonicsConstantsTakeTheirCoefficients)
{
    float sh[kSHCoefficientCount];
    // Gives 1, -1, 3, -2, 5, -3, 7, -4, 9 and so on: no two coefficients are equal, so a mixed-up
    // index fails. They are whole numbers, which makes exact comparison valid.
    for (int i = 0; i < kSHCoefficientCount; ++i)
        sh[i] = float(i + 1) * (i % 2 == 0 ? 1.0f : -0.5f);
    const SHConstants constants = ComputeSHConstants(sh);
    for (int channel = 0; channel < 3; ++channel)
    {
        // The input holds nine coefficients per channel, channel after channel. Values 0-2 and 3-5
        // of the result have one vector per channel. For channel 0 they are (-2, -1, 3, 1 - 7 =
        // -6) and (5, -3, 3 x 7 = 21, -4).
        const float* c = sh + channel * 9;
        const Vector4f& a = constants.values[channel];
        const Vector4f& b = constants.values[3 + channel];
        EXPECT_EQ(a.x, c[3]);
        EXPECT_EQ(a.y, c[1]);
        EXPECT_EQ(a.z, c[2]);
        EXPECT_EQ(a.w, c[0] - c[6]);
        EXPECT_EQ(b.x, c[4]);
        EXPECT_EQ(b.y, c[5]);
        EXPECT_EQ(b.z, 3.0f * c[6]);
        EXPECT_EQ(b.w, c[7]);
    }
    // The last vector is shared by the three channels: it gathers the ninth coefficient of each,
    // here 9, -9 and 27, with w fixed at 1.
    const Vector4f& shc = constants.values[6];
    EXPECT_EQ(shc.x, sh[8]);
    EXPECT_EQ(shc.y, sh[17]);
    EXPECT_EQ(shc.z, sh[26]);
    EXPECT_EQ(shc.w, 1.0f);
}

TEST_F(BatchRendererTest, ObjectSHStateFlushesTheQueueBeforeBindingNewConstants)
{
    BatchTestRenderer mesh(log, "m", kRendererMesh, true);
    BatchRenderer batch(device);
    batch.Add(&mesh, TranslatedBy(0.0f), 0, &withPositions);
    batch.Add(&mesh, TranslatedBy(0.0f), 1, &withPositions);

    ObjectSHState state;
    // Init binds the set for all-zero coefficients. It writes the device's builtin values at once
    // and also leaves seven records in the batcher's pending block for the next draw.
    state.Init(batch);
    EXPECT_EQ(log, (std::vector<std::string>{"m:multi:2:dyn:0:1"}))
        << "queued objects drawn with the old constants";
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    EXPECT_EQ(params.GetVectorParam(kShaderVecSHC).w, 1.0f);
    EXPECT_EQ(params.GetVectorParam(kShaderVecSHAr).x, 0.0f);
    EXPECT_EQ(batch.GetPendingProperties().GetPropertyCount(), 7u);

    float sh[kSHCoefficientCount] = {};
    sh[8] = 0.25f;
    sh[17] = 0.5f;
    sh[26] = 0.75f;
    sh[3] = 2.0f;
    // This Add hands the pending block to the device and leaves its object queued, so the Set that
    // follows has something to flush: "m:2" must be logged under the zero set.
    batch.Add(&mesh, TranslatedBy(0.0f), 2, &withPositions);
    ASSERT_EQ(device.appliedBlockSizes, (std::vector<size_t>{7})) << "the zero set reaches the device first";
    state.Set(sh);
    EXPECT_EQ(log.back(), "m:2");
    EXPECT_EQ(params.GetVectorParam(kShaderVecSHAr).x, 2.0f);
    const Vector4f& shc = params.GetVectorParam(kShaderVecSHC);
    EXPECT_EQ(shc.x, 0.25f);
    EXPECT_EQ(shc.y, 0.5f);
    EXPECT_EQ(shc.z, 0.75f);
    EXPECT_EQ(shc.w, 1.0f);
    EXPECT_EQ(std::memcmp(state.GetBound(), sh, sizeof(sh)), 0);
    // The earlier block was emptied when it was applied, so the count is seven again and not
    // fourteen.
    EXPECT_EQ(batch.GetPendingProperties().GetPropertyCount(), 7u) << "one record per constant";

    batch.Add(&mesh, TranslatedBy(0.0f), 3, &withPositions);
    // Entry 0 is the zero set applied with subset 2, entry 1 the new set applied by the Add just
    // above.
    ASSERT_EQ(device.appliedSHC.size(), 2u);
    EXPECT_EQ(device.appliedSHC[1].x, 0.25f);
    EXPECT_EQ(device.appliedSHC[1].z, 0.75f);
}
} // namespace
