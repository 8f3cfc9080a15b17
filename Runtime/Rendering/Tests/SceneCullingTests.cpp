// Scene culling: the node test (mask, pending removal, LOD), the layer distances, frustum
// culling of the lists in ranges on the job queue, the occlusion path with its fallback, and
// the culling-output and per-type callbacks.

#include "Runtime/Rendering/Tests/SceneTestDoubles.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Nodes with boxes along x; inside the [-10, 10] frustum below x = 10.
struct CullingTestList
{
    // The list owns these renderers and deletes them in its destructor, so it must not be copied.
    // The three vectors run in parallel: index i means the same object in each of them, and the
    // visible lists hold such indices.
    std::vector<scenetest::BoxRenderer*> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;

    ~CullingTestList()
    {
        for (auto* r : renderers)
            delete r;
    }
    // Takes the centre on the x axis; the half size is 0.5, so a box at 9.8 reaches from 9.3 to
    // 10.3. The returned index is the one to expect in a visible list.
    int Add(float x, int layer = 0)
    {
        const AABB box(Vector3f(x, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        renderers.push_back(new scenetest::BoxRenderer(layer, box));
        SceneNode node;
        node.renderer = renderers.back();
        node.layer = layer;
        nodes.push_back(node);
        bounds.push_back(box);
        return static_cast<int>(nodes.size()) - 1;
    }
    // Hands out pointers into the vectors. They become stale when a further Add makes a vector
    // grow, so all nodes have to be added before culling, and the list must outlive the use of the
    // results' parameters.
    RendererCullData Data() const
    {
        RendererCullData data;
        data.nodes = nodes.data();
        data.bounds = bounds.data();
        data.count = static_cast<int>(nodes.size());
        return data;
    }
};

// Copies the used part of an index list into a vector, which compares and prints easily. The order
// is kept, so comparisons check the order of the indices too.
std::vector<int> CullingTestVisible(const CullResults& results, int list)
{
    const IndexList& visible = results.visible[list];
    return std::vector<int>(visible.indices, visible.indices + visible.size);
}

// Culls the lists (index = list number) with the box frustum, without occlusion.
void CullingTestRun(CullResults& results, const std::vector<const CullingTestList*>& lists)
{
    // The planes and lists go into the parameters before the queries are scheduled and the culling
    // runs, since both read them. A culling mask or filter set by the test beforehand is not
    // touched here.
    scenetest::SetBoxFrustum(results.parameters);
    for (int i = 0; i < kCullListCount; ++i)
    {
        // Lists that the test leaves out or passes as null become empty ones, so a stale entry
        // from earlier parameters cannot take part.
        results.parameters.renderers[i] = (i < static_cast<int>(lists.size()) && lists[i] != nullptr)
                                              ? lists[i]->Data()
                                              : RendererCullData();
        // The occlusion tests call PrepareOcclusion before this helper. If that left a query
        // buffer, the visible list of the statics is not allocated here; the other lists always
        // are.
        if (results.occlusionQueryBuffer == nullptr || i != kCullListStatic)
            AllocateVisibleList(results, i, results.parameters.renderers[i].count);
    }
    ScheduleOcclusionQueries(results);
    RunSceneCulling(results, nullptr, nullptr);
}

// Calls and renderers are counted separately, so one call with three renderers can be told from
// three calls with one each.
int s_CullingTestTypeCalls = 0;
unsigned s_CullingTestTypeCount = 0;
void CullingTestMeshCallback(BaseRenderer**, unsigned count, const Camera*)
{
    ++s_CullingTestTypeCalls;
    s_CullingTestTypeCount += count;
}

int s_CullingTestAfterCullSize = -1;
// Stores the size of visible list 1, the list that the filter test fills. The start value of -1
// set by that test would show that the callback never ran.
void CullingTestAfterCull(const IndexList* visible, const RendererCullData*)
{
    s_CullingTestAfterCullSize = visible[1].size;
}

// Compacts the indices in place. The write position never gets ahead of the read position, so no
// entry is overwritten before it is read: {0, 1, 2, 3, 4} becomes {0, 2, 4} with size 3.
void CullingTestKeepEven(const SceneNode*, const AABB*, IndexList& list, void*)
{
    int kept = 0;
    for (int i = 0; i < list.size; ++i)
        if (list.indices[i] % 2 == 0)
            list.indices[kept++] = list.indices[i];
    list.size = kept;
}
} // namespace

// Checks the test that needs no geometry. The renderer serves merely as a non-null pointer, so its
// empty box has no influence.
TEST(SceneCulling, NodeTestCases)
{
    scenetest::BoxRenderer renderer(0, AABB());
    // One mask per LOD group, with bit n set while level n is selected: group 0 has nothing
    // selected, group 1 has level 1, group 2 has levels 1 and 2.
    const std::uint8_t selected[3] = {0, 1u << 1, (1u << 1) | (1u << 2)};
    LODDataRecord lod;
    lod.selectedMasks = selected;
    lod.count = 3;

    struct Case
    {
        const char* what;
        // Bit n of the mask admits layer n. 0xFFFFFFFE lacks just bit 0 and hides layer 0;
        // 0x80000000 has just bit 31.
        std::uint32_t mask;
        int layer;
        bool hasRenderer;
        bool pendingRemoval;
        // A value of 0 means that the node belongs to no LOD group and is not tested for one.
        // Otherwise it must share a bit with the selected mask of its group: level 2 is 4, and 4 &
        // 2 is 0 in group 1 while 4 & 6 is 4 in group 2.
        int lodMask;
        int lodGroup;
        bool visible;
    };
    const Case cases[] = {
        {"all layers", 0xFFFFFFFFu, 0, true, false, 0, 0, true},
        {"mask without bit 0 hides layer 0", 0xFFFFFFFEu, 0, true, false, 0, 0, false},
        {"mask without bit 0 keeps layer 1", 0xFFFFFFFEu, 1, true, false, 0, 0, true},
        {"layer 31", 0x80000000u, 31, true, false, 0, 0, true},
        {"empty slot", 0xFFFFFFFFu, 0, false, false, 0, 0, false},
        {"pending removal", 0xFFFFFFFFu, 0, true, true, 0, 0, false},
        {"LOD 2 while 1 is selected", 0xFFFFFFFFu, 0, true, false, 1 << 2, 1, false},
        {"LOD 2 while 1 and 2 are selected", 0xFFFFFFFFu, 0, true, false, 1 << 2, 2, true},
        {"LOD 1 while 1 is selected", 0xFFFFFFFFu, 0, true, false, 1 << 1, 1, true},
        {"LOD bits above 7 do not count", 0xFFFFFFFFu, 0, true, false, 1 << 9, 2, false},
        {"LOD group outside the record", 0xFFFFFFFFu, 0, true, false, 1 << 1, 3, false},
    };
    for (const Case& c : cases)
    {
        SceneCullingParameters parameters;
        parameters.cullingMask = c.mask;
        parameters.lodData = &lod;
        parameters.lodDataCount = 1;
        SceneNode node;
        node.renderer = c.hasRenderer ? &renderer : nullptr;
        node.layer = c.layer;
        node.pendingRemoval = c.pendingRemoval;
        node.lodMask = c.lodMask;
        node.lodGroupIndex = static_cast<std::uint16_t>(c.lodGroup);
        EXPECT_EQ(SceneNodePassesNodeTest(parameters, node), c.visible) << c.what;
    }
}

// Calls the distance test alone, without the frustum test. That is why a box at x = 100 passes
// when no mode is set, although it lies far outside the planes.
TEST(SceneCulling, LayerDistanceCases)
{
    struct Case
    {
        const char* what;
        int mode;
        float distance;
        float x;
        bool visible;
    };
    // The far plane looks down -x from x = 10: the planar layer plane is (-1, 0, 0, distance).
    const Case cases[] = {
        {"no mode", kLayerCullNone, 1.0f, 100.0f, true},
        {"spherical 0 is unlimited", kLayerCullSpherical, 0.0f, 1.0e6f, true},
        {"spherical inside", kLayerCullSpherical, 5.0f, 4.0f, true},
        {"spherical on the radius", kLayerCullSpherical, 5.0f, 5.0f, true},
        {"spherical outside", kLayerCullSpherical, 5.0f, 5.5f, false},
        {"planar in front", kLayerCullPlanar, 5.0f, 4.0f, true},
        {"planar behind", kLayerCullPlanar, 5.0f, 7.0f, false},
    };
    for (const Case& c : cases)
    {
        CullingParameters parameters;
        scenetest::SetBoxFrustum(parameters);
        // Has to come after SetBoxFrustum, which fills in all six planes and would overwrite this
        // one.
        parameters.planes[kCullingFarPlane] = Plane(-1, 0, 0, 10);
        parameters.layerCullMode = c.mode;
        // The distances are kept per layer, so the entry has to match the layer 3 given to the
        // node below.
        parameters.layerCullDistances[3] = c.distance;
        SceneNode node;
        node.layer = 3;
        const AABB box(Vector3f(c.x, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(SceneNodePassesLayerDistance(parameters, node, box), c.visible) << c.what;
    }
}

TEST(SceneCulling, FrustumCullsEveryListAndPendingRemovalIsNeverVisible)
{
    CullingTestList dynamicList, frameList;
    dynamicList.Add(0.0f);  // inside
    dynamicList.Add(20.0f); // outside
    dynamicList.Add(9.8f);  // straddles the plane x = 10
    dynamicList.Add(1.0f);  // inside but pending removal
    // This box lies inside the frustum, so the flag alone is the reason for its absence from the
    // result.
    dynamicList.nodes[3].pendingRemoval = true;
    frameList.Add(-30.0f);
    frameList.Add(-2.0f);

    CullResults results;
    // The null in first place leaves list 0 empty; the dynamic list becomes number 1 and the frame
    // list number 2.
    CullingTestRun(results, {nullptr, &dynamicList, &frameList});
    EXPECT_TRUE(results.culled);
    EXPECT_EQ(CullingTestVisible(results, 1), (std::vector<int>{0, 2}));
    EXPECT_EQ(CullingTestVisible(results, 2), (std::vector<int>{1}));
    // The records follow the lists in order and, within a list, the visible indices: dynamic 0,
    // dynamic 2, then frame 1. The assertion guards the accesses by index below.
    ASSERT_EQ(results.visibleRecords.size(), 3u);
    EXPECT_EQ(results.visibleRecords[0].renderer, dynamicList.renderers[0]);
    EXPECT_EQ(results.visibleRecords[2].renderer, frameList.renderers[1]);
    // The records carry the placement, brought up to date.
    EXPECT_EQ(results.visibleRecords[2].transformInfo.worldAABB, frameList.bounds[1]);
}

// Culls the same nodes on the job queue and in a single call and compares the two results, order
// included. The results of the ranges therefore have to be joined in the order of the nodes,
// whichever job ends first.
TEST(SceneCulling, ThousandNodesInRangesOnTheJobQueueGiveTheIndicesOfOneRange)
{
    CreateJobQueue(3);
    CullingTestList list;
    // Spreads the boxes over the whole numbers from -20 to 20 in scrambled order, for example 17
    // for i = 1 and 13 for i = 2. Visible and hidden nodes are thus mixed throughout, and the
    // layers 0 to 2 take turns.
    for (int i = 0; i < 1000; ++i)
        list.Add(static_cast<float>((i * 37) % 41) - 20.0f, i % 3);
    for (int i = 0; i < 1000; i += 7)
        list.nodes[i].pendingRemoval = true;

    CullResults results;
    results.parameters.cullingMask = ~(1u << 2);
    CullingTestRun(results, {nullptr, &list});
    const std::vector<int> ranged = CullingTestVisible(results, 1);

    // Room for all 1000 indices, since the call writes without knowing how many will pass; the
    // vector is cut to the returned count afterwards. The call uses the planes and the mask that
    // the first run left in the parameters.
    std::vector<int> single(1000);
    const int count = CullNodeRangeWithFrustum(results.parameters, list.Data(), 0, 1000, single.data());
    single.resize(static_cast<size_t>(count));
    DestroyJobQueue();

    // Guards against a comparison that proves nothing because both results are empty or complete.
    // About half the positions, two thirds of the layers and six sevenths of the flags pass,
    // roughly 290 nodes.
    EXPECT_GT(count, 100);
    EXPECT_LT(count, 1000);
    EXPECT_EQ(ranged, single);
}

// Makes the query report failure and expects the statics to be culled by the frustum, with and
// without workers.
TEST(SceneCulling, FailingOcclusionQueryFrustumCullsTheStaticList)
{
    // Without workers one query job runs; with three workers six, each with its own buffer.
    for (unsigned workers : {0u, 3u})
    {
        if (workers > 0)
            CreateJobQueue(workers);
        scenetest::OcclusionDouble umbra;
        umbra.staticToArray = {0, 1, 2};
        // Differs on purpose from the frustum's answer. A result of {2} would mean that the merged
        // list was used in spite of the failure; the fallback gives {0, 2}, because the box at 50
        // lies outside.
        umbra.mergedStatic = {2};
        umbra.failQueries = true;
        CullingTestList staticList;
        staticList.Add(0.0f);
        staticList.Add(50.0f);
        staticList.Add(3.0f);
        {
            // The inner scope destroys the results while the double is still installed, so their
            // query buffers are released through it and can be counted right after.
            CullResults results;
            PrepareOcclusion(results, scenetest::FakeOcclusionData(), nullptr);
            EXPECT_TRUE(results.useOcclusion);
            CullingTestRun(results, {&staticList});
            // The flag was true before the run. Culling itself has to turn it off when a query
            // fails.
            EXPECT_FALSE(results.useOcclusion) << workers;
            EXPECT_EQ(CullingTestVisible(results, 0), (std::vector<int>{0, 2})) << workers;
        }
        EXPECT_EQ(umbra.buffersCreated, workers > 0 ? 6 : 1);
        EXPECT_EQ(umbra.buffersReleased, umbra.buffersCreated);
        if (workers > 0)
            DestroyJobQueue();
    }
}

TEST(SceneCulling, SucceedingOcclusionQueryUsesTheMergedStaticsAndTheDynamicTest)
{
    scenetest::OcclusionDouble umbra;
    umbra.staticToArray = {0, 1, 2};
    umbra.mergedStatic = {1, 2}; // 1 lies outside the frustum: occlusion decides, not the frustum
    // Both dynamic boxes lie inside the frustum, so it is the occlusion test that removes index 0.
    umbra.occludedDynamic = {0};
    CullingTestList staticList, dynamicList;
    staticList.Add(0.0f);
    staticList.Add(50.0f);
    staticList.Add(3.0f, 4);
    dynamicList.Add(0.0f);
    dynamicList.Add(1.0f);

    CullResults results;
    results.parameters.cullingMask = ~(1u << 4); // hides static 2 after the merge
    PrepareOcclusion(results, scenetest::FakeOcclusionData(), nullptr);
    CullingTestRun(results, {&staticList, &dynamicList});
    EXPECT_TRUE(results.useOcclusion);
    // The merge gives {1, 2}. Static 2 is on layer 4, which the mask excludes, so 1 remains even
    // though its box at 50 is outside the frustum.
    EXPECT_EQ(CullingTestVisible(results, 0), (std::vector<int>{1}));
    EXPECT_EQ(CullingTestVisible(results, 1), (std::vector<int>{1}));
}

// Checks the order of the steps after culling: the custom filter comes first, and the callbacks
// and the will-render list see what it leaves.
TEST(SceneCulling, CustomFilterCallbacksAndWillRenderList)
{
    CullingTestList list;
    for (int i = 0; i < 5; ++i)
        list.Add(static_cast<float>(i));
    // Nodes 2 and 3 both ask for the message, but the filter drops the odd index, so only renderer
    // 2 may end up in the list.
    list.nodes[2].wantsWillRenderMessage = true;
    list.nodes[3].wantsWillRenderMessage = true;

    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.rendererCulled[kRendererMesh].Register(&CullingTestMeshCallback);
    callbacks.afterCull.Register(&CullingTestAfterCull);
    s_CullingTestTypeCalls = 0;
    s_CullingTestTypeCount = 0;
    s_CullingTestAfterCullSize = -1;

    CullResults results;
    results.parameters.customFilter = &CullingTestKeepEven;
    CullingTestRun(results, {nullptr, &list});
    // The callbacks are global, so they are taken out right after the run. Further down, a failing
    // assertion would leave the function early and keep them registered for later tests.
    callbacks.rendererCulled[kRendererMesh].Unregister(&CullingTestMeshCallback);
    callbacks.afterCull.Unregister(&CullingTestAfterCull);

    EXPECT_EQ(CullingTestVisible(results, 1), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(s_CullingTestAfterCullSize, 3);
    EXPECT_EQ(s_CullingTestTypeCalls, 1);
    EXPECT_EQ(s_CullingTestTypeCount, 3u);
    ASSERT_EQ(results.willRenderRenderers.size(), 1u);
    EXPECT_EQ(results.willRenderRenderers[0], list.renderers[2]);
}

// Uses the real renderer scene instead of hand-made lists, so the lists, the records and the
// notification of the renderers are tested together.
TEST(SceneCulling, CullingTheSceneMarksItsRenderersVisibleThroughTheCullingOutput)
{
    RendererScene& scene = GetRendererScene();
    scenetest::BoxRenderer inside(0, AABB(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    scenetest::BoxRenderer outside(0, AABB(Vector3f(40.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    scene.AddRenderer(&inside);
    scene.AddRenderer(&outside);
    {
        CullResults results;
        scenetest::SetBoxFrustum(results.parameters);
        PrepareOcclusion(results, scene.GetOcclusionData(), scene.GetOcclusionBuffer());
        PrepareRendererLists(results, RendererCullData());
        RunSceneCulling(results, nullptr, nullptr);
        // Index 0 is the renderer added first. The other one spans 39 to 41 on the x axis and lies
        // outside the box frustum.
        EXPECT_EQ(CullingTestVisible(results, kCullListDynamic), (std::vector<int>{0}));
    }
    EXPECT_EQ(inside.becameVisible, 1);
    EXPECT_EQ(outside.becameVisible, 0);
    // The scene was given pointers to two renderers on the stack, so it is destroyed while they
    // still exist.
    DestroyRendererScene();
}
