// The canvas: defaults, the registry's root list order and the records a canvas collects
// from its hierarchy (nested canvases, markers, absolute depths, destroyed canvases).

#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRegistry.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Canvases are checked alone for their defaults, in a registry for the order of roots, and in a
// small hierarchy for what they collect and draw. The hierarchy fixture nests one canvas in
// another; a derived fixture adds a mesh and a material so that batches can form. Data runs from a
// renderer to a record, from records to batches and from batches to queued intermediate renderers,
// so a test must run the earlier stage before it reads the next. The global registry and the
// global renderer queue are shared between tests, which is why some tests check, clear or unlist
// entries there.
TEST(CanvasTest, NewCanvasIsWorldSpaceWithDefaultScales)
{
    Canvas* canvas = uitest::Produce<Canvas>();
    EXPECT_EQ(canvas->GetOwnRenderMode(), kCanvasWorldSpace);
    EXPECT_EQ(canvas->GetEffectiveRenderMode(), kCanvasWorldSpace);
    EXPECT_EQ(canvas->GetScaleFactor(), 1.0f);
    EXPECT_EQ(canvas->GetReferencePixelsPerUnit(), 100.0f);
    EXPECT_EQ(canvas->GetPlaneDistance(), 100.0f);
    EXPECT_TRUE(canvas->GetEnabled());
    EXPECT_TRUE(canvas->GetReceivesEvents());
    EXPECT_TRUE(canvas->IsRootCanvas());
    Object::DestroySingleObject(canvas);
}

TEST(CanvasTest, OverlayRootsAreInsertedBySortingOrder)
{
    struct Case
    {
        const char* name;
        int mode;
        int16_t order;
    };
    // Inserted in this order; the expected list order is given by `expected`.
    const Case cases[] = {
        {"five", kCanvasScreenSpaceOverlay, 5},
        {"minus three", kCanvasScreenSpaceOverlay, -3},
        {"second five goes after the first", kCanvasScreenSpaceOverlay, 5},
        {"world space is appended", kCanvasWorldSpace, -100},
        {"zero goes before the fives", kCanvasScreenSpaceOverlay, 0},
    };
    // The list grows as [0], [1,0], [1,0,2], [1,0,2,3], [1,4,0,2,3]: an overlay goes before the
    // first overlay of higher order and after equal ones, while the world-space canvas goes to the
    // end in spite of its order of -100.
    const int expected[] = {1, 4, 0, 2, 3};
    // A local registry starts empty, so the positions checked below do not depend on canvases that
    // other tests listed in the global one.
    CanvasRegistry registry;
    std::vector<Canvas*> canvases;
    for (const Case& c : cases)
    {
        Canvas* canvas = uitest::Produce<Canvas>();
        canvas->SetOwnRenderModeInternal(c.mode);
        // Mode and order are set before the canvas is added, because its place in the list is
        // chosen from them on insertion.
        canvas->SetSortingOrder(c.order);
        registry.AddRootCanvas(canvas);
        canvases.push_back(canvas);
    }
    ASSERT_EQ(registry.GetRootCanvases().size(), canvases.size());
    for (size_t i = 0; i < canvases.size(); ++i)
    {
        SCOPED_TRACE(cases[expected[i]].name);
        EXPECT_EQ(registry.GetRootCanvases()[i], canvases[static_cast<size_t>(expected[i])]);
        // The render order of a listed canvas is its index in the root list.
        EXPECT_EQ(registry.GetRenderOrder(canvases[static_cast<size_t>(expected[i])]), static_cast<int>(i));
    }
    // Removal only unlists the canvas; the object stays alive and is destroyed with the others
    // below.
    registry.RemoveRootCanvas(canvases[0]);
    // A canvas that is not listed gets the list size as its order: four remain, so 4, one past the
    // last valid index. Other tests here use this value to tell whether a canvas is listed.
    EXPECT_EQ(registry.GetRenderOrder(canvases[0]), static_cast<int>(canvases.size() - 1));
    for (Canvas* canvas : canvases)
        Object::DestroySingleObject(canvas);
}

TEST(CanvasTest, SortingKeepsModesApartAndOrdersWithinThem)
{
    CanvasRegistry registry;
    std::vector<Canvas*> canvases;
    auto make = [&](int mode, int16_t order, float distance)
    {
        Canvas* canvas = uitest::Produce<Canvas>();
        canvas->SetOwnRenderModeInternal(mode);
        canvas->SetSortingOrder(order);
        canvas->SetPlaneDistance(distance);
        registry.AddRootCanvas(canvas);
        canvases.push_back(canvas);
        return canvas;
    };
    // Without a camera a screen-space camera canvas counts as overlay, so use world space for
    // the second mode.
    Canvas* worldA = make(kCanvasWorldSpace, 0, 1.0f);
    // Order 9 is created before order 1, so creation order alone would fail the comparison below.
    Canvas* overlayLate = make(kCanvasScreenSpaceOverlay, 9, 100.0f);
    Canvas* worldB = make(kCanvasWorldSpace, 0, 2.0f);
    Canvas* overlayEarly = make(kCanvasScreenSpaceOverlay, 1, 100.0f);
    registry.SortRootCanvases();
    const std::vector<Canvas*>& list = registry.GetRootCanvases();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_LT(registry.GetRenderOrder(overlayEarly), registry.GetRenderOrder(overlayLate));
    // World-space canvases keep no order among themselves but stay together.
    EXPECT_EQ(std::abs(registry.GetRenderOrder(worldA) - registry.GetRenderOrder(worldB)), 1);
    for (Canvas* canvas : canvases)
        Object::DestroySingleObject(canvas);
}

// root (canvas) ─ a (renderer) ─ nested (canvas) ─ b (renderer)
//                                               └ c (renderer)
//               └ d (renderer, after the nested canvas)
class CanvasHierarchyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Opened before the first scene object is made; as a member it closes only after TearDown
        // has destroyed them.
        transforms = std::make_unique<gotest::TransformFactoryScope>();
        // The order matters: registration begins, the two classes are initialised, and the message
        // handlers are set up last, once what the classes register is known.
        gotest::BeginMessageRegistration();
        CanvasRenderer::InitializeClass();
        Canvas::InitializeClass();
        Zelva::GameObject::InitializeMessageHandlers();
        root = gotest::NewSceneObject("root");
        rootCanvas = uitest::Produce<Canvas>();
        root->AddComponentInternal(rootCanvas);
        a = AddElement("a", root);
        nestedGo = gotest::NewSceneObject("nested", root);
        nestedCanvas = uitest::Produce<Canvas>();
        nestedGo->AddComponentInternal(nestedCanvas);
        b = AddElement("b", nestedGo);
        c = AddElement("c", nestedGo);
        d = AddElement("d", root);
        // Activation waits until the whole tree is linked and goes from parents to children, so a
        // component that looks for its canvas while being activated finds the final hierarchy.
        for (Zelva::GameObject* go : {root, nestedGo})
            go->SetSelfActive(true);
        for (CanvasRenderer* renderer : {a, b, c, d})
            renderer->GetGameObject().SetSelfActive(true);
        // Links the nested canvas to the root canvas and enters it in the root's list of nested
        // canvases, which the tests below rely on.
        nestedCanvas->UpdateParent();
    }
    // A test that destroys one of the canvases itself must set the member to null, or it would be
    // destroyed a second time here.
    void TearDown() override
    {
        // Canvases first, as a scene tear-down may do; the renderers must not reach them after.
        for (Canvas* canvas : {nestedCanvas, rootCanvas})
            if (canvas != nullptr)
                DetachAndDestroy(canvas);
        gotest::DestroyTree(root);
    }
    // Takes the component off its game object and destroys it.
    static void DetachAndDestroy(Zelva::Component* component)
    {
        // The entry is taken out of the container first, so that destroying the tree later does
        // not come upon a component that is already gone.
        Zelva::GameObject::Container& list = component->GetGameObject().GetComponentContainerInternal();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].component == component)
            {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        // The link back is cleared as well, so the component is destroyed without belonging to a
        // game object.
        component->SetGameObjectInternal(nullptr);
        Object::DestroySingleObject(component);
    }
    // Returns only the renderer: SetUp reaches the game object through it, and the object is
    // destroyed with the tree under root.
    CanvasRenderer* AddElement(const char* name, Zelva::GameObject* father)
    {
        Zelva::GameObject* go = gotest::NewSceneObject(name, father);
        CanvasRenderer* renderer = uitest::Produce<CanvasRenderer>();
        go->AddComponentInternal(renderer);
        return renderer;
    }

    std::unique_ptr<gotest::TransformFactoryScope> transforms;
    Zelva::GameObject* root = nullptr;
    Zelva::GameObject* nestedGo = nullptr;
    Canvas* rootCanvas = nullptr;
    Canvas* nestedCanvas = nullptr;
    CanvasRenderer* a = nullptr;
    CanvasRenderer* b = nullptr;
    CanvasRenderer* c = nullptr;
    CanvasRenderer* d = nullptr;
};

TEST_F(CanvasHierarchyTest, NestedRenderersStayWithTheirCanvasBehindOneMarker)
{
    ASSERT_EQ(nestedCanvas->GetParentCanvas(), rootCanvas);
    ASSERT_EQ(rootCanvas->GetNestedCanvases().size(), 1u);
    rootCanvas->CollectRecords();
    nestedCanvas->CollectRecords();

    const dynamic_array<UIRenderRecord>& records = rootCanvas->GetRenderData().GetRecords();
    // The root holds a at 0, the marker at 1 and d at 2. The elements b and c are missing here
    // because their nearest canvas is the nested one; the marker alone stands for both.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(records[0].nestedCanvasMarker);
    EXPECT_TRUE(records[1].nestedCanvasMarker);
    EXPECT_EQ(records[1].recordIndex, 1);
    EXPECT_FALSE(records[2].nestedCanvasMarker);
    EXPECT_EQ(a->GetMainSlot().renderData, &rootCanvas->GetRenderData());
    EXPECT_EQ(d->GetMainSlot().renderData, &rootCanvas->GetRenderData());
    EXPECT_EQ(b->GetMainSlot().renderData, &nestedCanvas->GetRenderData());
    EXPECT_EQ(c->GetMainSlot().renderData, &nestedCanvas->GetRenderData());
    EXPECT_EQ(nestedCanvas->GetNestedOrder(), 0.0f);
    // Collecting clears the request to recollect, so the flag shows whether the records are still
    // due.
    EXPECT_FALSE(rootCanvas->GetRenderData().HasFlags(CanvasRenderData::kCanvasRecollect));

    // Depths run through the nested canvas at its marker's place: a, b, c, d.
    rootCanvas->CollectRecords();
    // The first pass over the root ran before the nested canvas had collected. This second pass
    // finds b and c in place, so the count can run through them.
    EXPECT_EQ(a->GetAbsoluteDepth(), 0);
    EXPECT_EQ(b->GetAbsoluteDepth(), 1);
    EXPECT_EQ(c->GetAbsoluteDepth(), 2);
    EXPECT_EQ(d->GetAbsoluteDepth(), 3);
    // The relative depth is the place among the root's own records, where the marker takes one
    // position: a 0, marker 1, d 2. The absolute depth of 3 counts b and c instead of the marker.
    EXPECT_EQ(d->GetRelativeDepth(), 2);
}

TEST_F(CanvasHierarchyTest, NestedCanvasUnderADisabledCanvasBecomesARoot)
{
    rootCanvas->SetEnabled(false);
    // The nested canvas looks for its parent again here; a disabled canvas does not qualify, so it
    // leaves the root's nested list and joins the registry.
    nestedCanvas->UpdateParent();
    EXPECT_TRUE(nestedCanvas->IsRootCanvas());
    EXPECT_TRUE(rootCanvas->GetNestedCanvases().empty());
    // An order below the list size means that the canvas is listed, since an unlisted one gets the
    // size itself.
    EXPECT_LT(GetCanvasRegistry().GetRenderOrder(nestedCanvas),
              static_cast<int>(GetCanvasRegistry().GetRootCanvases().size()));
}

TEST_F(CanvasHierarchyTest, ADestroyedCanvasIsForgottenByItsRenderers)
{
    rootCanvas->CollectRecords();
    ASSERT_EQ(a->GetCanvas(), rootCanvas);
    // The cleanup alone already cuts the renderers' links, while the canvas object still exists;
    // destroying it afterwards must leave them cut.
    rootCanvas->MainThreadCleanup();
    EXPECT_EQ(a->GetCanvas(), nullptr);
    DetachAndDestroy(rootCanvas);
    // Keeps TearDown from destroying this canvas again.
    rootCanvas = nullptr;
    EXPECT_EQ(a->GetCanvas(), nullptr);
    EXPECT_EQ(d->GetCanvas(), nullptr);
    EXPECT_FALSE(a->GetMainSlot().IsAttached());
    // Changes after the canvas went away queue nowhere and touch nothing.
    a->SetColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    a->SetHasPopInstruction(true);
    a->SyncRecords();
    // The changes stay marked: with no record attached, SyncRecords has nowhere to write them and
    // so does not clear the bits.
    EXPECT_NE(a->GetDirtyBits(), 0);
}
} // namespace

#include "Runtime/Shaders/Tests/MaterialTestSupport.h"

namespace
{
namespace
{
// The cast holds because the handler is registered for the class ID that the listener below is
// created with. The entry starts with the component's tag, so the listener writes
// "listener:heard".
void RecordHierarchyChanged(void* receiver, int, MessageData&)
{
    gotest::Journal().push_back(static_cast<gotest::TestComponent*>(receiver)->Tag() + ":heard");
}
} // namespace

// A component beside a canvas (a script, in a game) hears "OnCanvasHierarchyChanged" as often
// before it wakes when the canvas comes from a load (whose consistency check mends data and
// sends nothing) as when it comes from a clone: once, as the canvas joins its manager.
TEST(CanvasTest, ALoadedCanvasSendsNoMoreMessagesBeforeAwakeThanAClone)
{
    gotest::TransformFactoryScope transforms;
    gotest::BeginMessageRegistration();
    Canvas::InitializeClass();
    // Registered after registration begins and before the handlers are initialised, in the same
    // order as in the hierarchy fixture.
    Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kCanvasHierarchyChanged,
                                              &RecordHierarchyChanged, 0);
    Zelva::GameObject::InitializeMessageHandlers();
    struct Case
    {
        const char* name;
        bool loaded;
    };
    for (const Case& c : {Case{"loaded", true}, Case{"cloned", false}})
    {
        SCOPED_TRACE(c.name);
        // Linked as a load or a clone leaves them: nothing has woken yet.
        Zelva::GameObject* go = gotest::NewGameObject("canvas");
        RectTransform* rect = static_cast<RectTransform*>(Object::AllocateAndAssignInstanceID(
            RectTransform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        rect->Reset();
        Canvas* canvas = uitest::Produce<Canvas>();
        canvas->Reset();
        gotest::TestComponent* listener = new gotest::TestComponent(gotest::kTestComponentA, "listener");
        Object::AllocateAndAssignInstanceID(listener);
        for (Zelva::Component* component : std::initializer_list<Zelva::Component*>{rect, canvas, listener})
            Zelva::GameObject::AddComponentInternal(*go, *component);
        go->SetActiveBitInternal(true);
        // The components were linked by hand, so the object's set of supported messages is marked
        // stale; otherwise the listener could be left out when a message is sent.
        go->SetSupportedMessagesDirty();

        AwakeFromLoadQueue queue(kMemTempAlloc);
        for (Object* object : std::initializer_list<Object*>{go, rect, canvas, listener})
            queue.Add(*object);
        // Cleared right before waking, so entries written while the objects were being built do
        // not count.
        gotest::Journal().clear();
        if (c.loaded)
            queue.PersistentManagerAwakeFromLoad();
        else
            queue.AwakeAll(kInstantiateOrCreateFromCodeAwakeFromLoad, false);

        const std::vector<std::string>& journal = gotest::Journal();
        // rfind with position 0 tests for a prefix, so the listener's awake line is found whatever
        // text follows "listener:awake".
        const auto awake =
            std::find_if(journal.begin(), journal.end(),
                         [](const std::string& line) { return line.rfind("listener:awake", 0) == 0; });
        // Without an awake line the range below would cover the whole journal and the count would
        // no longer mean "before awake".
        ASSERT_NE(awake, journal.end());
        // The range stops short of the awake line: "listener:heard" followed by the awake line
        // counts as 1, and messages heard after waking are left out.
        EXPECT_EQ(std::count(journal.begin(), awake, std::string("listener:heard")), 1);
        go->Deactivate(Zelva::kNormalDeactivate);
        gotest::DestroyWithComponents(go);
    }
}

TEST(CanvasTest, DefaultCanvasMaterialsAreOneKeptObject)
{
    materialtest::EnsureMaterialClasses();
    Zelva::Material* material = Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(material, nullptr);
    // Both getters and a repeated call return one pointer, so a change made through it shows on
    // every canvas that uses the default. The test does not destroy it for the same reason.
    EXPECT_EQ(Canvas::GetDefaultCanvasTextMaterial(), material);
    EXPECT_EQ(Canvas::GetDefaultCanvasMaterial(), material);
    EXPECT_STREQ(material->GetName(), "Default UI Material");
    EXPECT_EQ(material->GetHideFlags(), 61);
}
} // namespace

#include "Runtime/UI/UIModule.h"

namespace
{
TEST_F(CanvasHierarchyTest, FrameHookCollectsListedCanvasesAndAppliesQueuedChanges)
{
    // An order equal to the list size means not listed. The check keeps the canvas from being
    // entered twice, whether or not activation has listed it already.
    if (GetCanvasRegistry().GetRenderOrder(rootCanvas) ==
        static_cast<int>(GetCanvasRegistry().GetRootCanvases().size()))
        GetCanvasRegistry().AddRootCanvas(rootCanvas);
    // Asks for a collection by hand, so the result does not depend on which flags SetUp happened
    // to leave.
    rootCanvas->GetRenderData().SetFlags(CanvasRenderData::kCanvasRecollect);
    nestedCanvas->GetRenderData().SetFlags(CanvasRenderData::kCanvasRecollect);
    UpdateCanvasBatches();
    ASSERT_TRUE(a->GetMainSlot().IsAttached());
    ASSERT_TRUE(b->GetMainSlot().IsAttached());
    // Zero bits show that the same call also applied the queued changes after attaching the
    // renderers, not just collected them.
    EXPECT_EQ(a->GetDirtyBits(), 0);
    EXPECT_EQ(b->GetDirtyBits(), 0);

    b->SetColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    UpdateCanvasBatches();
    // The new colour must land in the nested canvas's record, as b belongs to it; the root is the
    // only canvas this test lists itself.
    EXPECT_EQ(nestedCanvas->GetRenderData().GetRecord(b->GetMainSlot()).color.r, 0.0f);
    // A colour change is written into the existing record, so it does not ask for the hierarchy to
    // be collected again.
    EXPECT_FALSE(rootCanvas->GetRenderData().HasFlags(CanvasRenderData::kCanvasRecollect));
    // Unlisted before TearDown destroys it, since the global registry stays for later tests.
    GetCanvasRegistry().RemoveRootCanvas(rootCanvas);
}
} // namespace

namespace
{
TEST_F(CanvasHierarchyTest, ACanvasMoveReachesItsOwnRenderersAsABoundsUpdate)
{
    rootCanvas->CollectRecords();
    nestedCanvas->CollectRecords();
    // Applies what attaching queued, so the bits compared below come from the move alone.
    for (Canvas* canvas : {rootCanvas, nestedCanvas})
        GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    ASSERT_EQ(a->GetDirtyBits(), 0);

    // The canvas must hear of the move before its renderers do, because that is what marks the
    // coming notification as a move of the whole canvas.
    rootCanvas->OnTransformChanged(kPositionChanged);
    // The notification the canvas passes down: its own renderers update bounds and matrix
    // only; a renderer below the nested canvas was not told and takes the full update.
    for (CanvasRenderer* renderer : {a, d, b})
        renderer->OnTransformChanged(kPositionChanged | kChangedByAncestor);
    EXPECT_EQ(a->GetDirtyBits(), kUIDirtyWorldBounds | kUIDirtyTransform | kUIDirtyClipping);
    EXPECT_EQ(d->GetDirtyBits(), kUIDirtyWorldBounds | kUIDirtyTransform | kUIDirtyClipping);
    // The extra bit asks for the geometry to be rebuilt. The renderer b gets it because its canvas
    // is the nested one, whose OnTransformChanged was not called.
    EXPECT_EQ(b->GetDirtyBits(),
              kUIDirtyWorldBounds | kUIDirtyTransform | kUIDirtyClipping | kUIDirtyMarksGeometry);

    // The pending mark is used once.
    GetCanvasRegistry().ApplyQueuedUpdates(rootCanvas);
    // The bits are cleared and the canvas has not moved again, so the same notification now puts a
    // on the full path, as it did b.
    a->OnTransformChanged(kPositionChanged | kChangedByAncestor);
    EXPECT_EQ(a->GetDirtyBits(),
              kUIDirtyWorldBounds | kUIDirtyTransform | kUIDirtyClipping | kUIDirtyMarksGeometry);
}
} // namespace

#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/UI/CanvasGroup.h"

namespace
{
// Every renderer draws a unit quad with one shared material.
class CanvasBatchingHierarchyTest : public CanvasHierarchyTest
{
protected:
    void SetUp() override
    {
        // The base SetUp comes first, as it creates the canvases and renderers used below.
        CanvasHierarchyTest::SetUp();
        const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // Two triangles, 0-1-2 and 0-2-3, share the diagonal, so a quad needs four vertices. The
        // vertex count in the batch test builds on this.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        quad->SetVertices(corners, 4);
        quad->SetIndices(indices, 6, 0, kPrimitiveTriangles);
        for (CanvasRenderer* renderer : {a, b, c, d})
        {
            renderer->SetMesh(quad.mesh);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Zelva::Material>::FromInstanceID(material->GetInstanceID()), 0);
        }
        rootCanvas->GetRenderData().SetFlags(CanvasRenderData::kCanvasRecollect);
        nestedCanvas->GetRenderData().SetFlags(CanvasRenderData::kCanvasRecollect);
    }
    void TearDown() override
    {
        // The queue is emptied before the canvases behind its entries are destroyed.
        GetGlobalIntermediateRenderers().Clear();
        // The renderers let go of the shared mesh while they still exist; the base TearDown
        // destroys them, and the mesh itself goes with the fixture.
        for (CanvasRenderer* renderer : {a, b, c, d})
            renderer->SetMesh(nullptr);
        CanvasHierarchyTest::TearDown();
    }
    // The distance sort priorities of the queued canvas renderers, in queue order.
    static std::vector<int> QueuedPriorities()
    {
        std::vector<int> priorities;
        IntermediateRenderers& queue = GetGlobalIntermediateRenderers();
        for (int i = 0; i < queue.GetRendererCount(); ++i)
            priorities.push_back(queue.GetSceneNodes()[i].renderer->GetDistanceSortPriority());
        return priorities;
    }

    materialtest::MaterialHolder material;
    meshtest::ScopedMesh quad;
};

TEST_F(CanvasBatchingHierarchyTest, NestedCanvasIsEmittedAtItsMarker)
{
    // One update of the root also covers the nested canvas, which is why the test only calls
    // Finish on the nested one. Finish comes before batches are read.
    rootCanvas->UpdateBatches();
    rootCanvas->GetBatchData().Finish();
    // a, the marker of the nested canvas, d: the marker goes above a and d above the marker.
    const dynamic_array<CanvasBatch>& own = rootCanvas->GetBatchData().GetBatches();
    // All four quads share one mesh and one material, yet a and d do not merge: the marker lies
    // between them, and merging across it would draw d below the nested canvas.
    ASSERT_EQ(own.size(), 3u);
    EXPECT_FALSE(own[0].nestedCanvasMarker);
    EXPECT_TRUE(own[1].nestedCanvasMarker);
    EXPECT_FALSE(own[2].nestedCanvasMarker);
    // b and c overlap with the same state: one batch, one sub-batch of two quads.
    nestedCanvas->GetBatchData().Finish();
    const dynamic_array<CanvasBatch>& inner = nestedCanvas->GetBatchData().GetBatches();
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].subBatchCount, 1);
    // Two quads of four vertices each make 8.
    EXPECT_EQ(nestedCanvas->GetBatchData().GetSubBatches()[0].range.vertexCount, 8u);

    // Emptied first, so that index 1 in the queue is sure to be the nested canvas's batch.
    GetGlobalIntermediateRenderers().Clear();
    uint16_t counter = 0;
    rootCanvas->EmitBatchRenderers(nullptr, counter, false);
    // The counter is passed by reference and goes up by one for each renderer queued: a gets 1,
    // the nested batch 2 and d 3. The marker queues nothing itself; the nested batch takes its
    // place.
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(QueuedPriorities(), (std::vector<int>{1, 2, 3}));
    auto* nestedBatch = static_cast<CanvasBatchIntermediateRenderer*>(
        GetGlobalIntermediateRenderers().GetSceneNodes()[1].renderer);
    EXPECT_EQ(nestedBatch->GetSubBatchCount(), 1u);
    EXPECT_EQ(nestedBatch->GetGlobalLayeringData(), PackCanvasSortingValue(0, 0));
}

TEST_F(CanvasBatchingHierarchyTest, CanvasAlphaZeroBuildsNoBatchesSoNestedCanvasesAreNotDrawn)
{
    CanvasGroup* group = uitest::Produce<CanvasGroup>();
    root->AddComponentInternal(group);
    // The alpha is set on the group at the root and reaches both canvases, although the nested one
    // has no group of its own.
    group->SetAlpha(0.0f);
    EXPECT_EQ(rootCanvas->GetCumulativeAlpha(), 0.0f);
    EXPECT_EQ(nestedCanvas->GetCumulativeAlpha(), 0.0f);
    rootCanvas->UpdateBatches();
    rootCanvas->GetBatchData().Finish();
    // No batches also means no marker, and a nested canvas is emitted from its marker. That is why
    // nothing at all is queued below.
    EXPECT_TRUE(rootCanvas->GetBatchData().GetBatches().empty());
    GetGlobalIntermediateRenderers().Clear();
    uint16_t counter = 0;
    rootCanvas->EmitBatchRenderers(nullptr, counter, false);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetRendererCount(), 0);
}
TEST_F(CanvasBatchingHierarchyTest, DeviceResetMakesEveryCanvasRebuildOnTheNextFrame)
{
    rootCanvas->UpdateBatches();
    rootCanvas->GetBatchData().Finish();
    ASSERT_FALSE(rootCanvas->GetBatchData().GetBatches().empty());
    // Both flags must be clear beforehand, or finding them set after the reset would prove
    // nothing.
    for (Canvas* canvas : {rootCanvas, nestedCanvas})
        EXPECT_FALSE(canvas->GetRenderData().HasFlags(CanvasRenderData::kCanvasGeometryDirty));
    OnCanvasDeviceReset();
    for (Canvas* canvas : {rootCanvas, nestedCanvas})
    {
        // The old batches are dropped at once, not at the next update, so nothing built before the
        // reset can be emitted in between.
        EXPECT_TRUE(canvas->GetBatchData().GetBatches().empty());
        EXPECT_TRUE(canvas->GetRenderData().HasFlags(CanvasRenderData::kCanvasGeometryDirty));
        EXPECT_TRUE(canvas->GetRenderData().HasFlags(CanvasRenderData::kCanvasRecollect));
    }
    rootCanvas->UpdateBatches();
    rootCanvas->GetBatchData().Finish();
    // The rebuild gives the same three batches as before: a, the marker and d.
    EXPECT_EQ(rootCanvas->GetBatchData().GetBatches().size(), 3u);
}
} // namespace
