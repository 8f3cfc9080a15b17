// The render loop's lists: which material slots of the visible renderers become render
// objects, in which list, with which shader and sub-shader and which sort values, and the
// loop's built-in texture slots.

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include "Runtime/Rendering/Tests/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Puts test renderers, materials and shaders through PrepareRenderLoop and reads back the opaque
// and transparent lists, then hands filled-in entries straight to the pass comparisons. The
// fixture holds the device, the view and the cull results: a test adds visible records, calls
// Prepare and inspects the loop taken from the view. Records hold raw renderer pointers and
// renderers hold material instance IDs, so the objects behind them have to live until the lists
// have been checked. The built-in texture test replaces the global pass hooks and restores them at
// its end. The sort tests need no fixture, as they build their render objects directly.
#define RENDER_LOOP_TEST_PASS                                                                                \
    "Pass { Program \"vp\" { SubProgram \"null \" { \"v\" } } Program \"fp\" { SubProgram \"null \" { "      \
    "\"f\" } } }"

namespace
{
void EnsureRenderLoopTestClasses()
{
    pipetest::EnsureShaderAndMaterialClasses();
}

template <class T> using RenderLoopHeld = pipetest::Held<T>;

template <class T> RenderLoopHeld<T> RenderLoopProduce()
{
    return pipetest::ProduceHeld<T>();
}

// Wraps the given SubShader blocks in a complete shader source. The shaders built here share one
// name, so the tests tell them apart by pointer. The holder has to outlive the materials and cull
// results that point at the shader.
RenderLoopHeld<Shader> RenderLoopShader(const std::string& body)
{
    RenderLoopHeld<Shader> shader = RenderLoopProduce<Shader>();
    // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not
    // compile in a function that returns the holder. The body is printed to show which source
    // failed.
    EXPECT_TRUE(shader->ReplaceSource("Shader \"Test/RenderLoop\" { " + body + " }")) << body;
    return shader;
}

// The default of -1 leaves the queue to the shader. Zero is a real queue number, so it can't be
// used to mean "not set".
RenderLoopHeld<Zelva::Material> RenderLoopMaterial(Shader& shader, int customQueue = -1)
{
    RenderLoopHeld<Zelva::Material> material = RenderLoopProduce<Zelva::Material>();
    material->SetShader(&shader);
    material->SetCustomRenderQueue(customQueue);
    return material;
}

// A renderer with fixed material slots and sort values.
class RenderLoopTestRenderer : public BaseRenderer
{
public:
    RenderLoopTestRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    // The index is not checked, so it must lie between 0 and GetMaterialCount() - 1. The ID is
    // turned back into a material pointer on each call, and the renderer itself does not keep the
    // material alive.
    PPtr<Material> GetMaterial(int index) const override
    {
        return PPtr<Material>::FromInstanceID(materials[static_cast<size_t>(index)]);
    }
    // The offset of 10 keeps the subset apart from the slot number: slot 1 gives subset 11, so a
    // list that stored one in place of the other would fail the test.
    int GetSubsetIndex(int materialIndex) const override { return materialIndex + 10; }
    float GetSortingFudge() const override { return fudge; }
    // Empty because AddVisible writes the world box and the transform type straight into the
    // visible record.
    void UpdateTransformInfo() override {}
    // Sets the base class's mode directly. The renderer can still be put among the visible
    // records, which lets a test check that it adds no object to the lists.
    void SetShadowsOnly() { m_ShadowCastingMode = kShadowCastingShadowsOnly; }

    std::vector<int32_t> materials;
    float fudge = 0.0f;
};

class RenderLoopListTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureRenderLoopTestClasses(); }

    // A visible record of the renderer with its bounds centred at `centre`.
    void AddVisible(RenderLoopTestRenderer& renderer, const Vector3f& centre, uint32_t transformType = 0)
    {
        // The record keeps a plain pointer to the renderer, which must outlive the Prepare call.
        // The box reaches 0.5 to either side of the centre, and the distance tests count from that
        // centre.
        VisibleRendererRecord record;
        record.renderer = &renderer;
        record.transformInfo.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        record.transformInfo.transformType = transformType;
        // Render objects point back into this vector, so add the records before calling Prepare: a
        // later push_back may move them and leave those pointers dangling.
        m_Results.visibleRecords.push_back(record);
    }
    // A second call has to start the lists afresh and not append: the tests that prepare twice
    // with the same records expect one object per drawn slot again.
    RenderLoop& Prepare()
    {
        RenderLoop& loop = m_View.GetRenderLoop();
        PrepareRenderLoop(loop, m_Results, nullptr, false);
        return loop;
    }

    // Declared first, so it is constructed before the view and the cull results and destroyed
    // after them.
    shaderlabtest::ShaderLabRecordingDevice m_Device{kGfxRendererNull};
    // At the origin, looking down +z.
    pipetest::TestView m_View;
    CullResults m_Results;
};

// Each case puts one renderer with one material through the loop and expects a single object in
// one list and nothing in the other.
TEST_F(RenderLoopListTest, TheQueueChoosesTheListAndAboveTwoThousandFiveHundredIsTransparent)
{
    RenderLoopHeld<Shader> opaque = RenderLoopShader("SubShader { " RENDER_LOOP_TEST_PASS " }");
    RenderLoopHeld<Shader> transparent =
        RenderLoopShader("SubShader { Tags { \"Queue\" = \"Transparent\" } " RENDER_LOOP_TEST_PASS " }");
    struct Case
    {
        const char* what;
        Shader* shader;
        int customQueue;
        int expectedQueue;
        bool transparentList;
    };
    // The first two rows sit on either side of the limit: 2501 is transparent, 2500 still opaque.
    // In the third row a custom queue of 0 overrides a shader whose own queue is 3000, so the
    // object lands in the opaque list. The last two rows pass -1 and get the shader's queue, 2000
    // or 3000.
    const Case cases[] = {
        {"custom 2501 on an opaque shader", opaque.get(), 2501, 2501, true},
        {"custom 2500 stays opaque", opaque.get(), 2500, 2500, false},
        {"custom 0 is a queue", transparent.get(), 0, 0, false},
        {"shader queue of an opaque shader", opaque.get(), -1, 2000, false},
        {"shader queue of a transparent shader", transparent.get(), -1, 3000, true},
    };
    for (const Case& c : cases)
    {
        RenderLoopHeld<Zelva::Material> material = RenderLoopMaterial(*c.shader, c.customQueue);
        RenderLoopTestRenderer renderer;
        renderer.materials = {material->GetInstanceID()};
        // The record from the previous case points at a renderer that was destroyed at the end of
        // its iteration, so it must go before the loop is prepared again.
        m_Results.visibleRecords.clear();
        AddVisible(renderer, Vector3f(0.0f, 0.0f, 5.0f));
        RenderLoop& loop = Prepare();
        const RenderObjectDataContainer& list =
            c.transparentList ? loop.transparentObjects : loop.opaqueObjects;
        const RenderObjectDataContainer& other =
            c.transparentList ? loop.opaqueObjects : loop.transparentObjects;
        // ASSERT, because the checks below read list[0] and an empty list would be indexed out of
        // range.
        ASSERT_EQ(1u, list.size()) << c.what;
        EXPECT_TRUE(other.empty()) << c.what;
        EXPECT_EQ(c.expectedQueue, list[0].queue) << c.what;
        EXPECT_EQ(material.get(), list[0].material) << c.what;
        EXPECT_EQ(c.shader, list[0].shader) << c.what;
        // With no replacement shader set, the object carries this marker and not a sub-shader
        // index.
        EXPECT_EQ(kRenderObjectNoSubShader, list[0].GetSubShaderIndex()) << c.what;
    }
}

// Two slots of one renderer become two objects that differ in slot and subset but share the
// distance, depth, mirroring and record. A shadows-only renderer beside it checks that being
// visible is not enough to be listed.
TEST_F(RenderLoopListTest, EachMaterialSlotIsAnObjectWithTheRendererSortValues)
{
    RenderLoopHeld<Shader> shader = RenderLoopShader("SubShader { " RENDER_LOOP_TEST_PASS " }");
    RenderLoopHeld<Zelva::Material> first = RenderLoopMaterial(*shader);
    RenderLoopHeld<Zelva::Material> second = RenderLoopMaterial(*shader);
    RenderLoopTestRenderer renderer;
    renderer.materials = {first->GetInstanceID(), second->GetInstanceID()};
    renderer.fudge = 1.5f;
    RenderLoopTestRenderer shadowsOnly;
    shadowsOnly.materials = {first->GetInstanceID()};
    shadowsOnly.SetShadowsOnly();
    // Mirrored (odd negative scale), 3 in front and 4 to the side of the camera at the origin.
    AddVisible(renderer, Vector3f(4.0f, 0.0f, 3.0f), 4);
    AddVisible(shadowsOnly, Vector3f(0.0f, 0.0f, 3.0f));

    RenderLoop& loop = Prepare();
    // Three slots are visible, but the shadows-only renderer adds none, so two objects remain and
    // both come from record 0.
    ASSERT_EQ(2u, loop.opaqueObjects.size());
    for (int i = 0; i < 2; ++i)
    {
        const RenderObjectData& data = loop.opaqueObjects[static_cast<size_t>(i)];
        EXPECT_EQ(i, data.materialIndex);
        EXPECT_EQ(10 + i, data.subsetIndex);
        EXPECT_TRUE(data.GetOddNegativeScale());
        // Perspective: minus the squared distance, less the renderer's fudge.
        EXPECT_FLOAT_EQ(-25.0f - 1.5f, data.distanceKey);
        // The depth is measured along the view axis alone: the 4 units to the side and the fudge
        // of 1.5 leave it at 3, while the distance key is -(16 + 9) - 1.5 = -26.5.
        EXPECT_FLOAT_EQ(3.0f, data.viewDepth);
        EXPECT_EQ(&m_Results.visibleRecords[0], data.record);
        // AddVisible sets no lightmap, and the object then carries all bits set, not zero.
        EXPECT_EQ(0xFFFFFFFFu, data.lightmapIndices);
    }

    // Transparency sort mode 2 measures along the view axis even for a perspective camera.
    m_View.transparencySortMode = CameraView::kTransparencySortOrthographic;
    RenderLoop& axis = Prepare();
    ASSERT_EQ(2u, axis.opaqueObjects.size());
    // The sideways 4 no longer counts and nothing is squared: depth 3 and fudge 1.5 give -4.5,
    // where the first pass gave -26.5.
    EXPECT_FLOAT_EQ(-3.0f - 1.5f, axis.opaqueObjects[0].distanceKey);
}

// The slots cover three ways to meet the tag: a value from the material's own shader, no value at
// all, and a value set on the material over an untagged shader.
TEST_F(RenderLoopListTest, AReplacementShaderDrawsOnlyTheSlotsItsTagMatches)
{
    RenderLoopHeld<Shader> opaque =
        RenderLoopShader("SubShader { Tags { \"RenderType\" = \"Opaque\" } " RENDER_LOOP_TEST_PASS " }");
    RenderLoopHeld<Shader> untagged = RenderLoopShader("SubShader { " RENDER_LOOP_TEST_PASS " }");
    // Sub-shader 0 answers to "Opaque" and names no queue, which gives 2000. Sub-shader 1 answers
    // to "Transparent" and asks for queue 3000, so the matched sub-shader also decides the list.
    RenderLoopHeld<Shader> replacement =
        RenderLoopShader("SubShader { Tags { \"RenderType\" = \"Opaque\" } " RENDER_LOOP_TEST_PASS
                         " } SubShader { Tags { \"RenderType\" = \"Transparent\" \"Queue\" = \"Transparent\" "
                         "} " RENDER_LOOP_TEST_PASS " }");
    // Checked first, so that a shader the test device can't run is told apart from a wrong tag
    // match below.
    ASSERT_TRUE(replacement->IsSupported());
    RenderLoopHeld<Zelva::Material> tagged = RenderLoopMaterial(*opaque);
    RenderLoopHeld<Zelva::Material> plain = RenderLoopMaterial(*untagged);
    RenderLoopHeld<Zelva::Material> overridden = RenderLoopMaterial(*untagged);
    overridden->SetOverrideTag("RenderType", "Transparent");
    RenderLoopTestRenderer renderer;
    renderer.materials = {tagged->GetInstanceID(), plain->GetInstanceID(), overridden->GetInstanceID()};
    AddVisible(renderer, Vector3f(0.0f, 0.0f, 5.0f));

    m_Results.replacementShader = replacement.get();
    m_Results.replacementTag = GetShaderTagID("RenderType");
    RenderLoop& loop = Prepare();
    EXPECT_TRUE(loop.hasReplacementShader);
    // The tagged slot draws with the replacement's "Opaque" sub-shader at the replacement's
    // queue; the untagged slot is left out; the override picks the "Transparent" sub-shader
    // and that sub-shader's queue.
    ASSERT_EQ(1u, loop.opaqueObjects.size());
    EXPECT_EQ(0, loop.opaqueObjects[0].materialIndex);
    EXPECT_EQ(0, loop.opaqueObjects[0].GetSubShaderIndex());
    EXPECT_EQ(2000, loop.opaqueObjects[0].queue);
    EXPECT_EQ(replacement.get(), loop.opaqueObjects[0].shader);
    ASSERT_EQ(1u, loop.transparentObjects.size());
    // Slot 1 was left out, yet the third material keeps index 2: objects carry the renderer's slot
    // number, not their place among the drawn slots.
    EXPECT_EQ(2, loop.transparentObjects[0].materialIndex);
    EXPECT_EQ(1, loop.transparentObjects[0].GetSubShaderIndex());
    EXPECT_EQ(3000, loop.transparentObjects[0].queue);

    // Without a tag every slot draws with sub-shader 0 of the replacement.
    m_Results.replacementTag = -1;
    RenderLoop& all = Prepare();
    // Sub-shader 0 sits at queue 2000, so the overridden slot moves over from the transparent list
    // and the untagged slot comes back: three opaque objects, none transparent.
    EXPECT_EQ(0u, all.transparentObjects.size());
    ASSERT_EQ(3u, all.opaqueObjects.size());
    for (const RenderObjectData& data : all.opaqueObjects)
        EXPECT_EQ(0, data.GetSubShaderIndex());
}

// The hooks in the test below are lambdas without captures, so what they read and write has to
// have static storage.
RenderTexture* s_RenderLoopActiveTexture = nullptr;
std::vector<RenderTexture*> s_RenderLoopReleased;

TEST_F(RenderLoopListTest, BuiltinSlotOneReadsTheActiveTargetAndReleaseEmptiesEverySlot)
{
    // The hooks are global and would stay in force for later tests. The checks up to the restore
    // are EXPECTs, which carry on after a failure; an ASSERT would return early and skip the
    // restore.
    const RenderLoopPasses saved = GetRenderLoopPasses();
    RenderLoopPasses passes;
    passes.getActiveRenderTexture = []() { return s_RenderLoopActiveTexture; };
    passes.releaseTempTexture = [](RenderTexture* texture) { s_RenderLoopReleased.push_back(texture); };
    SetRenderLoopPasses(passes);
    s_RenderLoopReleased.clear();

    // Only the addresses matter: the array gives three distinct non-null pointers, and the hooks
    // pass them on or record them without reading through them.
    int storage[3];
    RenderTexture* const a = reinterpret_cast<RenderTexture*>(&storage[0]);
    RenderTexture* const b = reinterpret_cast<RenderTexture*>(&storage[1]);
    RenderTexture* const active = reinterpret_cast<RenderTexture*>(&storage[2]);
    s_RenderLoopActiveTexture = active;
    RenderLoop& loop = m_View.GetRenderLoop();
    SetBuiltinTexture(loop, 1, a);
    SetBuiltinTexture(loop, 4, b);
    SetBuiltinTexture(loop, kBuiltinRenderTextureCount, a); // outside the slots: ignored
    // Slot 1 was given a, but reading it asks the active-texture hook. The stored pointer is not
    // lost, as the release below still returns a.
    EXPECT_EQ(active, GetBuiltinTexture(loop, 1));
    EXPECT_EQ(b, GetBuiltinTexture(loop, 4));
    EXPECT_EQ(nullptr, GetBuiltinTexture(loop, 2));
    EXPECT_EQ(nullptr, GetBuiltinTexture(loop, -1));

    ReleaseBuiltinTextures(loop);
    // Slots are released in rising order, 1 and then 4. The active texture is not among them, and
    // a appears once, so the write past the last slot stored nothing.
    EXPECT_EQ((std::vector<RenderTexture*>{a, b}), s_RenderLoopReleased);
    EXPECT_EQ(nullptr, GetBuiltinTexture(loop, 4));
    // The pointer leads into this function's local array, so it is cleared before that array goes
    // out of scope.
    s_RenderLoopActiveTexture = nullptr;
    SetRenderLoopPasses(saved);
}
} // namespace

namespace
{
enum RenderSortListKind
{
    kSortForwardOpaque,
    kSortForwardTransparent,
    kSortVertexOpaque,
    kSortVertexTransparent,
    kSortDeferred,
    kSortLegacyDeferred
};

// Gives the comparisons one signature so that a table can drive them. The deferred ones take
// render objects and not entries, so the first-pass flag, pass index and object index of an entry
// have no effect there; the last argument tells the two deferred orders apart.
bool RenderSortTestLess(RenderSortListKind kind, const RenderPassSortEntry& a, const RenderPassSortEntry& b,
                        bool useBucket)
{
    switch (kind)
    {
    case kSortForwardOpaque:
        return ForwardOpaquePassLess(a, b, useBucket);
    case kSortForwardTransparent:
        return ForwardTransparentPassLess(a, b, useBucket);
    case kSortVertexOpaque:
        return VertexLitOpaquePassLess(a, b, useBucket);
    case kSortVertexTransparent:
        return VertexLitTransparentPassLess(a, b, useBucket);
    case kSortDeferred:
        return DeferredObjectLess(*a.object, *b.object, useBucket, false);
    case kSortLegacyDeferred:
        return DeferredObjectLess(*a.object, *b.object, useBucket, true);
    }
    // No listed kind gets here, but an enum variable can hold other values, and the function must
    // not run off its end without a result.
    return false;
}

// Both sides of a case start from these equal defaults, so what decides the order is just the
// fields that the case changes.
struct RenderSortSide
{
    int16_t queue = 2000;
    // Keys fall with distance, so the nearer object has the larger key: -1 is nearer than -4, and
    // -4 nearer than -9.
    float distanceKey = -4.0f;
    uint16_t distanceSortPriority = 0;
    uint16_t materialIndex = 0;
    bool firstPass = false;
    uint32_t lightmapIndices = 0;
    int32_t staticBatchIndex = 0;
    int passIndex = 0;
};

// Many cases give the expected loser an advantage in a weaker key. The order then holds only if
// the stronger key is asked first, which a pair differing in one field could not show.
TEST(RenderLoopSort, EachListOrdersByItsKeysInTurn)
{
    struct Case
    {
        const char* what;
        RenderSortListKind kind;
        bool useBucket;
        RenderSortSide first; // expected to sort first
        RenderSortSide second;
    };
    RenderSortSide base;
    // Changes a fresh copy of the captured base, so one case can't leak its settings into the
    // next.
    auto with = [base](auto change)
    {
        RenderSortSide side = base;
        change(side);
        return side;
    };
    const Case cases[] = {
        {"opaque: nearer first", kSortForwardOpaque, false,
         with([](RenderSortSide& s) { s.distanceKey = -1.0f; }),
         with([](RenderSortSide& s) { s.distanceKey = -9.0f; })},
        {"opaque: the queue beats the distance", kSortForwardOpaque, false,
         with([](RenderSortSide& s) { s.distanceKey = -9.0f; }),
         with(
             [](RenderSortSide& s)
             {
                 s.queue = 2001;
                 // The second side is nearer, -1 against -9, and would win on distance. Queue 2000
                 // comes before 2001, so the distance is not asked.
                 s.distanceKey = -1.0f;
             })},
        {"opaque: first pass before the others", kSortForwardOpaque, false,
         with(
             [](RenderSortSide& s)
             {
                 s.firstPass = true;
                 // Lightmap 5 would sort behind the other side's 0, so this side can win only if
                 // the first-pass flag is compared earlier.
                 s.lightmapIndices = 5;
             }),
         base},
        {"opaque: static batches descending", kSortForwardOpaque, false,
         with([](RenderSortSide& s) { s.staticBatchIndex = 3; }), base},
        {"opaque: pass index before distance", kSortForwardOpaque, false,
         with([](RenderSortSide& s) { s.distanceKey = -9.0f; }),
         with(
             [](RenderSortSide& s)
             {
                 s.passIndex = 1;
                 s.distanceKey = -1.0f;
             })},
        {"opaque with buckets: the bucket beats the lightmap", kSortForwardOpaque, true,
         with(
             [](RenderSortSide& s)
             {
                 s.distanceKey = 1.0f; // positive keys have the smaller top bits
                 // Lightmap 9 loses to 0 when lightmaps are compared, so the win has to come from
                 // the bucket. As float bits, 1.0 is 0x3F800000 and -1.0 is 0xBF800000, which
                 // differ in the sign bit at the top.
                 s.lightmapIndices = 9;
             }),
         with([](RenderSortSide& s) { s.distanceKey = -1.0f; })},
        {"opaque without buckets: the lightmap decides", kSortForwardOpaque, false,
         with([](RenderSortSide& s) { s.distanceKey = -1.0f; }),
         with(
             [](RenderSortSide& s)
             {
                 s.distanceKey = 1.0f;
                 // The same two sides as in the case before, in the opposite order: with buckets
                 // off, lightmap 0 goes ahead of 9 although its distance key is smaller.
                 s.lightmapIndices = 9;
             })},
        {"transparent: farther first", kSortForwardTransparent, false,
         with([](RenderSortSide& s) { s.distanceKey = -9.0f; }),
         with([](RenderSortSide& s) { s.distanceKey = -1.0f; })},
        {"transparent, same distance: sort priority", kSortForwardTransparent, false, base,
         with(
             [](RenderSortSide& s)
             {
                 s.distanceSortPriority = 1;
                 // Being a first pass would put this side ahead in a tie, so the priority, where 0
                 // goes before 1, must be compared before it. The next case does the same for the
                 // material slot.
                 s.firstPass = true;
             })},
        {"transparent, same distance and priority: material slot", kSortForwardTransparent, false, base,
         with(
             [](RenderSortSide& s)
             {
                 s.materialIndex = 1;
                 s.firstPass = true;
             })},
        {"transparent, then the first pass", kSortForwardTransparent, false,
         with([](RenderSortSide& s) { s.firstPass = true; }), base},
        {"vertex-lit opaque: only the baked lightmap half counts", kSortVertexOpaque, false,
         with(
             [](RenderSortSide& s)
             {
                 // Both low halves are 1, so the lightmaps tie and batch 1 goes before batch 2.
                 // Comparing all 32 bits would put the other side first, as 0x0001 in the high
                 // half is below 0x0007.
                 s.lightmapIndices = 0x00070001u;
                 s.staticBatchIndex = 1;
             }),
         with(
             [](RenderSortSide& s)
             {
                 s.lightmapIndices = 0x00010001u;
                 s.staticBatchIndex = 2;
             })},
        {"vertex-lit opaque: static batches ascending", kSortVertexOpaque, false, base,
         with([](RenderSortSide& s) { s.staticBatchIndex = 3; })},
        {"vertex-lit transparent: farther first", kSortVertexTransparent, false,
         with([](RenderSortSide& s) { s.distanceKey = -9.0f; }),
         with([](RenderSortSide& s) { s.distanceKey = -1.0f; })},
        {"deferred: nearer first", kSortDeferred, false,
         with([](RenderSortSide& s) { s.distanceKey = -1.0f; }),
         with([](RenderSortSide& s) { s.distanceKey = -9.0f; })},
        {"legacy deferred: higher sort priority first", kSortLegacyDeferred, false,
         with([](RenderSortSide& s) { s.distanceSortPriority = 2; }), base},
    };
    for (const Case& c : cases)
    {
        RenderObjectData objects[2];
        const RenderSortSide* sides[2] = {&c.first, &c.second};
        RenderPassSortEntry entries[2];
        for (int i = 0; i < 2; ++i)
        {
            objects[i].queue = sides[i]->queue;
            objects[i].distanceKey = sides[i]->distanceKey;
            objects[i].distanceSortPriority = sides[i]->distanceSortPriority;
            objects[i].materialIndex = sides[i]->materialIndex;
            objects[i].lightmapIndices = sides[i]->lightmapIndices;
            objects[i].staticBatchIndex = sides[i]->staticBatchIndex;
            // The entry only points at its object, so the array must stay in place while the
            // comparison runs. Queue, distance, priority, slot, lightmap and batch are read from
            // the object; the pass fields belong to the entry.
            entries[i].object = &objects[i];
            entries[i].firstPass = sides[i]->firstPass;
            entries[i].passIndex = sides[i]->passIndex;
            // The later object index: a tie would put the other first.
            entries[i].objectIndex = 1 - i;
        }
        EXPECT_TRUE(RenderSortTestLess(c.kind, entries[0], entries[1], c.useBucket)) << c.what;
        // Asking in the opposite direction catches a comparison that answers true both ways, which
        // would break the strict ordering that sorting relies on.
        EXPECT_FALSE(RenderSortTestLess(c.kind, entries[1], entries[0], c.useBucket)) << c.what;
    }
}

TEST(RenderLoopSort, TheVertexLitSortOrdersALongListAsItsComparison)
{
    std::vector<RenderObjectData> objects(200);
    // The entries point into the objects vector, so it must not grow after this. Sorting reorders
    // the entries and leaves the objects where they are.
    std::vector<RenderPassSortEntry> entries(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        // Spreads the items over queues 2000 to 2002 and 50 distances. Item 4 gets 28 % 3 = 1, so
        // queue 2001, then 148 % 50 = 48, so key -48, and it is a first pass. Items 1 and 151
        // agree in all of these and differ in their object index.
        objects[i].queue = static_cast<int16_t>(2000 + (i * 7) % 3);
        objects[i].distanceKey = -static_cast<float>((i * 37) % 50);
        entries[i].object = &objects[i];
        entries[i].objectIndex = static_cast<int>(i);
        entries[i].firstPass = (i % 4) == 0;
    }
    // The two flags have to select the order that the loop below checks, the opaque comparison
    // without buckets.
    SortVertexLitPasses(entries.data(), entries.size(), true, false);
    for (size_t i = 1; i < entries.size(); ++i)
        ASSERT_FALSE(VertexLitOpaquePassLess(entries[i], entries[i - 1], false)) << i;
    // Items whose number divides by 12, such as 0, have both queue 2000 and the first-pass flag,
    // so one of them must lead.
    EXPECT_EQ(2000, entries.front().object->queue);
    EXPECT_TRUE(entries.front().firstPass);
}
} // namespace
