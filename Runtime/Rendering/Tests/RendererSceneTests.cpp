// Renderer scene: adding and removing nodes (dynamic, static slots, invalid handles, while
// locked), bounds refresh, the occlusion order and the visibility notifications across frames.

#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Rendering/Tests/SceneTestDoubles.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Follows renderers through a scene by their handle, which is the index shared by the scene's
// nodes, bounds and visibility values. Removing a dynamic node moves the last one into its place,
// while removal under a lock or during a visibility callback waits for FlushPendingRemovals.
// SeeNodes plays the part of a cull, and EndFrameVisibility, called at the start of a frame, sends
// the notices for nodes that went unseen. The occlusion source is a global hook that reads two
// file-level vectors, so the fixture takes it out after each test. Boxes at different x positions
// show whose bounds a node holds.
AABB SceneTestBoxAt(float x)
{
    return AABB(Vector3f(x, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
}

// The occlusion source of the rebuild test: renderer array entries and their handles.
std::vector<BaseRenderer*> s_SceneTestPvsRenderers;
// Runs parallel to the renderer list and must have the same length, because the count is taken
// from the renderers alone. A missing renderer has handle -1.
std::vector<int> s_SceneTestPvsHandles;

// Lends out pointers into the two vectors, so they must be filled before a rebuild asks for them
// and not be resized while the scene reads them.
bool SceneTestOcclusionSource(RendererSceneOcclusionSource& out)
{
    out.data = scenetest::FakeOcclusionData();
    out.renderers = s_SceneTestPvsRenderers.data();
    out.sceneHandles = s_SceneTestPvsHandles.data();
    out.count = static_cast<int>(s_SceneTestPvsRenderers.size());
    return true;
}

class RendererSceneTest : public ::testing::Test
{
protected:
    // Log lines are kept across tests, and a message left by an earlier one could satisfy a check
    // here.
    void SetUp() override { logcapture::Lines().clear(); }
    void TearDown() override { SetRendererSceneOcclusionSource(nullptr); }

    // Marks the given dynamic nodes seen by one cull.
    static void SeeNodes(RendererScene& scene, std::vector<int> dynamicIndices)
    {
        // List 0 is for static nodes and stays empty; list 1 holds the dynamic ones. Its indices
        // count from the first dynamic node and equal the handles only while the scene has no
        // static nodes.
        IndexList lists[kCullListCount];
        lists[1].indices = dynamicIndices.data();
        lists[1].size = static_cast<int>(dynamicIndices.size());
        RendererCullData data[kCullListCount];
        data[0].nodes = scene.GetNodes();
        data[1].nodes = scene.FirstDynamicNode();
        scene.MarkVisible(lists, data);
    }
};
} // namespace

TEST_F(RendererSceneTest, AddTakesLayerAndWorldBoxAndReturnsConsecutiveHandles)
{
    RendererScene scene;
    scenetest::BoxRenderer a(3, SceneTestBoxAt(1)), b(7, SceneTestBoxAt(2));
    EXPECT_EQ(scene.AddRenderer(&a), 0);
    EXPECT_EQ(scene.AddRenderer(&b), 1);
    ASSERT_EQ(scene.GetNodeCount(), 2);
    EXPECT_EQ(scene.GetNodes()[1].renderer, &b);
    EXPECT_EQ(scene.GetNodes()[1].layer, 7);
    EXPECT_EQ(scene.GetNodes()[1].occlusionIndex, -1);
    EXPECT_EQ(scene.GetBounds()[1], SceneTestBoxAt(2));
    // Adding a node does not count as seeing it.
    EXPECT_EQ(scene.GetVisibility(1), 0);
    // No occlusion data: every node is dynamic.
    EXPECT_EQ(scene.StaticNodeCount(), 0);
    EXPECT_EQ(scene.FirstDynamicNode(), scene.GetNodes());
}

TEST_F(RendererSceneTest, HandleOutsideTheNodesLogsAndRemovesNothing)
{
    RendererScene scene;
    scenetest::BoxRenderer a(0, SceneTestBoxAt(0)), b(0, SceneTestBoxAt(0)), c(0, SceneTestBoxAt(0));
    scene.AddRenderer(&a);
    scene.AddRenderer(&b);
    scene.AddRenderer(&c);
    // 5 lies well past the end, 3 is the first index after the last node, and -1 is what a refused
    // add returns.
    for (int handle : {5, 3, -1})
    {
        logcapture::Lines().clear();
        EXPECT_EQ(scene.RemoveRenderer(handle), nullptr) << handle;
        EXPECT_TRUE(logcapture::Has("Invalid SceneHandle")) << handle;
        EXPECT_EQ(scene.GetNodeCount(), 3);
    }
}

// Three nodes at handles 0, 1 and 2: removing handle 0 brings c from 2 to 0 with its box,
// visibility and pending refresh, while b stays at 1.
TEST_F(RendererSceneTest, RemovingADynamicNodeMovesTheLastIntoItsSlot)
{
    RendererScene scene;
    scenetest::ComponentBoxRenderer* a = scenetest::NewComponentBoxRenderer(SceneTestBoxAt(0));
    scenetest::ComponentBoxRenderer* b = scenetest::NewComponentBoxRenderer(SceneTestBoxAt(1));
    scenetest::ComponentBoxRenderer* c = scenetest::NewComponentBoxRenderer(SceneTestBoxAt(2));
    for (Renderer* renderer : {a, b, c})
        renderer->NotifySceneHandleChange(scene.AddRenderer(renderer)); // as the component's AddToScene
    SeeNodes(scene, {2}); // c visible: its slot takes visibility 1
    c->worldBox = SceneTestBoxAt(9);
    c->BoundsChanged();
    // The refresh is queued under handle 2. The scene keeps the old box at x = 2 until
    // UpdateDirtyBounds, although the renderer already reports x = 9.
    scene.SetDirty(2);

    EXPECT_EQ(scene.RemoveRenderer(0), a);
    ASSERT_EQ(scene.GetNodeCount(), 2);
    EXPECT_EQ(scene.GetNodes()[0].renderer, c);
    // The move copies the stored box as it is; the new one is not read until the update below.
    EXPECT_EQ(scene.GetBounds()[0], SceneTestBoxAt(2));
    EXPECT_EQ(scene.GetVisibility(0), 1);
    EXPECT_EQ(c->GetSceneHandle(), 0);
    EXPECT_EQ(b->GetSceneHandle(), 1);
    // The moved node's pending refresh follows it to its new handle.
    scene.UpdateDirtyBounds();
    EXPECT_EQ(scene.GetBounds()[0], SceneTestBoxAt(9));
    EXPECT_FALSE(scene.GetNodes()[0].boundsDirty);

    // Removing the last node tells nobody.
    EXPECT_EQ(scene.RemoveRenderer(1), b);
    EXPECT_EQ(scene.GetNodeCount(), 1);
    // The removed renderer is not told either: it still holds handle 1, which no longer names a
    // node.
    EXPECT_EQ(b->GetSceneHandle(), 1);
    EXPECT_EQ(c->GetSceneHandle(), 0);
    for (Renderer* renderer : {a, b, c})
        Object::DestroySingleObject(renderer);
}

TEST_F(RendererSceneTest, WhileLockedAddIsRefusedAndRemovalWaitsForTheFlush)
{
    RendererScene scene;
    scenetest::BoxRenderer a(0, SceneTestBoxAt(0)), b(0, SceneTestBoxAt(1)), c(0, SceneTestBoxAt(2));
    scene.AddRenderer(&a);
    scene.AddRenderer(&b);
    scene.AddRenderer(&c);
    scene.Lock();
    scenetest::BoxRenderer late(0, SceneTestBoxAt(3));
    // A refused add returns -1, not a handle, so a caller has to check the result before storing
    // it.
    EXPECT_EQ(scene.AddRenderer(&late), -1);
    // The renderer is returned at once even though its node stays in place, marked, until the
    // flush.
    EXPECT_EQ(scene.RemoveRenderer(0), &a);
    EXPECT_EQ(scene.RemoveRenderer(2), &c);
    EXPECT_EQ(scene.RemoveRenderer(2), &c); // asked twice
    scene.Unlock();
    // Unlocking does not remove anything by itself: all three nodes are still there.
    EXPECT_EQ(scene.GetNodeCount(), 3);
    EXPECT_TRUE(scene.GetNodes()[0].pendingRemoval);

    // Handles 0 and 2 both wait, and taking out one can move the other. Whatever the order, b must
    // end up alone at node 0 without a removal mark, and the repeated request for c must not cost
    // a second node.
    scene.FlushPendingRemovals();
    ASSERT_EQ(scene.GetNodeCount(), 1);
    EXPECT_EQ(scene.GetNodes()[0].renderer, &b);
    EXPECT_FALSE(scene.GetNodes()[0].pendingRemoval);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 0);
}

TEST_F(RendererSceneTest, DirtyBoundsAreReadOnceBeforeTheNextCull)
{
    RendererScene scene;
    scenetest::BoxRenderer a(0, SceneTestBoxAt(0));
    scene.AddRenderer(&a);
    a.worldBox = SceneTestBoxAt(5);
    a.SetBoundsDirty();
    scene.SetDirty(0);
    // Marking the same node twice must still lead to a single refresh, which the update counter
    // below shows.
    scene.SetDirty(0);
    EXPECT_TRUE(scene.GetNodes()[0].boundsDirty);
    EXPECT_EQ(scene.GetBounds()[0], SceneTestBoxAt(0));
    // Taken as a baseline, so updates that happened before this point don't matter.
    const int updatesBefore = a.transformUpdates;
    scene.UpdateDirtyBounds();
    EXPECT_EQ(scene.GetBounds()[0], SceneTestBoxAt(5));
    EXPECT_FALSE(scene.GetNodes()[0].boundsDirty);
    EXPECT_EQ(a.transformUpdates, updatesBefore + 1);
    // The first update emptied the queue, so this one must not touch the renderer.
    scene.UpdateDirtyBounds();
    EXPECT_EQ(a.transformUpdates, updatesBefore + 1);
}

TEST_F(RendererSceneTest, VisibleInTwoFramesNotifiesOnceAndInvisibleInTheFirstUnseenFrame)
{
    RendererScene scene;
    scenetest::BoxRenderer a(0, SceneTestBoxAt(0)), b(0, SceneTestBoxAt(1));
    scene.AddRenderer(&a);
    scene.AddRenderer(&b);

    // Frame 1: a seen by two cameras.
    scene.EndFrameVisibility();
    SeeNodes(scene, {0});
    SeeNodes(scene, {0});
    EXPECT_EQ(a.becameVisible, 1);
    EXPECT_TRUE(a.IsVisibleInScene());
    // Frame 2: seen again.
    scene.EndFrameVisibility();
    SeeNodes(scene, {0});
    EXPECT_EQ(a.becameVisible, 1);
    EXPECT_EQ(a.becameInvisible, 0);
    // Frame 3: unseen; the notification comes at the start of frame 4.
    scene.EndFrameVisibility();
    EXPECT_EQ(a.becameInvisible, 0);
    // The node was seen in frame 2 and not in frame 3, so just the last-frame mark is left. It
    // counts as unseen once the next frame starts with that mark alone.
    EXPECT_EQ(scene.GetVisibility(0), kSceneNodeVisibleLastFrame);
    scene.EndFrameVisibility();
    EXPECT_EQ(a.becameInvisible, 1);
    EXPECT_FALSE(a.IsVisibleInScene());
    EXPECT_EQ(scene.GetVisibility(0), 0);
    scene.EndFrameVisibility();
    EXPECT_EQ(a.becameInvisible, 1);
    // b was added but not seen, so it gets neither notice: without a frame in view there is
    // nothing to become invisible from.
    EXPECT_EQ(b.becameVisible + b.becameInvisible, 0);
}

TEST_F(RendererSceneTest, ARendererRemovedFromItsBecameVisibleCallbackGoesAtTheFlush)
{
    class RemovingRenderer : public scenetest::BoxRenderer
    {
    public:
        RemovingRenderer(RendererScene& owner) : BoxRenderer(0, SceneTestBoxAt(0)), scene(owner) {}
        void RendererBecameVisible() override
        {
            BoxRenderer::RendererBecameVisible();
            // Runs in the middle of MarkVisible. Handle 0 is right because the test adds this
            // renderer first.
            removed = scene.RemoveRenderer(0);
        }
        RendererScene& scene;
        BaseRenderer* removed = nullptr;
    };
    RendererScene scene;
    RemovingRenderer a(scene);
    scenetest::BoxRenderer b(0, SceneTestBoxAt(1));
    scene.AddRenderer(&a);
    scene.AddRenderer(&b);
    SeeNodes(scene, {0, 1});
    EXPECT_EQ(a.removed, &a);
    // The node must stay while the cull list is still being walked. Removing it at once would move
    // b into slot 0, and the list's next index, 1, would lie past the end.
    EXPECT_EQ(scene.GetNodeCount(), 2);
    EXPECT_EQ(b.becameVisible, 1);
    scene.FlushPendingRemovals();
    ASSERT_EQ(scene.GetNodeCount(), 1);
    EXPECT_EQ(scene.GetNodes()[0].renderer, &b);
}

TEST_F(RendererSceneTest, OcclusionOrderPutsStaticObjectsFirstAndStaticSlotsStayOnRemoval)
{
    scenetest::OcclusionDouble umbra;
    RendererScene scene;
    scenetest::BoxRenderer d0(0, SceneTestBoxAt(0)), s1(0, SceneTestBoxAt(1)), d2(0, SceneTestBoxAt(2)),
        s3(0, SceneTestBoxAt(3));
    scene.AddRenderer(&d0);
    scene.AddRenderer(&s1);
    scene.AddRenderer(&d2);
    scene.AddRenderer(&s3);
    // Renderer array: [s3, missing, s1]; static objects 0, 1, 2 are entries 0, 2, 1.
    s_SceneTestPvsRenderers = {&s3, nullptr, &s1};
    s_SceneTestPvsHandles = {3, -1, 1};
    // Static object i takes its renderer from array entry staticToArray[i]: object 0 is s3, object
    // 1 is s1 through entry 2, and object 2 is the missing entry 1.
    umbra.staticToArray = {0, 2, 1};
    SetRendererSceneOcclusionSource(&SceneTestOcclusionSource);

    // This marks the order as stale, and the next call rebuilds it. Old handles don't survive: s3
    // goes from 3 to 0, while s1 happens to keep 1.
    scene.SetOcclusionDirty();
    scene.RebuildOcclusionIfDirty();
    EXPECT_FALSE(scene.IsOcclusionDirty());
    ASSERT_EQ(scene.StaticNodeCount(), 3);
    ASSERT_EQ(scene.GetNodeCount(), 5); // one placeholder for the missing entry
    EXPECT_EQ(scene.GetNodes()[0].renderer, &s3);
    EXPECT_EQ(scene.GetNodes()[1].renderer, &s1);
    EXPECT_EQ(scene.GetNodes()[2].renderer, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scene.GetNodes()[i].occlusionIndex, i);
    EXPECT_EQ(scene.GetBounds()[0], SceneTestBoxAt(3));
    EXPECT_NE(scene.GetOcclusionBuffer(), nullptr);
    // The three static slots come first and d0 and d2 follow them, which makes five nodes.
    EXPECT_EQ(scene.DynamicNodeCount(), 2);

    // A static slot stays; the node count does not change.
    EXPECT_EQ(scene.RemoveRenderer(1), &s1);
    EXPECT_EQ(scene.GetNodeCount(), 5);
    EXPECT_EQ(scene.GetNodes()[1].renderer, nullptr);
    EXPECT_EQ(scene.GetVisibility(1), 0);

    // Without the data again, empty slots and placeholders go and all nodes are dynamic.
    SetRendererSceneOcclusionSource(nullptr);
    scene.SetOcclusionDirty();
    // The static count reads 0 right after the marking, with no call to RebuildOcclusionIfDirty in
    // between.
    EXPECT_EQ(scene.StaticNodeCount(), 0);
    // Of the five nodes, the placeholder and the slot emptied by removing s1 are gone, which
    // leaves s3, d0 and d2.
    ASSERT_EQ(scene.GetNodeCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE(scene.GetNodes()[i].renderer, nullptr);
        EXPECT_EQ(scene.GetNodes()[i].occlusionIndex, -1);
    }
}

TEST_F(RendererSceneTest, FrameRenderersAreClearedAtTheEndOfTheFrame)
{
    RendererScene scene;
    MeshIntermediateRenderer* a = new MeshIntermediateRenderer();
    Matrix4x4f at;
    at.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    a->Initialize(at, nullptr, SceneTestBoxAt(0), PPtr<Material>(), 0, kShadowCastingOn, true, 0);
    scene.GetIntermediateRenderers().Add(a);
    EXPECT_EQ(scene.GetFrameRendererCount(), 1);
    EXPECT_EQ(scene.GetFrameRendererNodes()[0].renderer, a);
    // The local box sits at the origin and the matrix moves it by 3, so the stored bounds are in
    // world space.
    EXPECT_FLOAT_EQ(scene.GetFrameRendererBounds()[0].GetCenter().x, 3.0f);
    scene.ClearFrameRenderers();
    EXPECT_EQ(scene.GetFrameRendererCount(), 0);
    // Frame renderers are kept apart from the scene's nodes, so they take no handle and don't add
    // to the node count.
    EXPECT_EQ(scene.GetNodeCount(), 0);
}
