// The canvas renderer: its dirty bits and queueing, the records it keeps up to date through
// the canvas registry, geometry counts and the render data's slot bookkeeping.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRegistry.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Gives the mesh one sub-mesh per (vertex count, index count) pair.
void SetSubMeshCounts(Mesh& mesh, std::initializer_list<std::pair<uint32_t, uint32_t>> counts)
{
    // Only the counts are set; the mesh gets no vertices or indices, which is enough where just
    // counts and bounds are read.
    dynamic_array<SubMesh>& subMeshes = mesh.GetSubMeshes();
    subMeshes.clear();
    for (const auto& [vertices, indices] : counts)
    {
        SubMesh subMesh;
        subMesh.vertexCount = vertices;
        subMesh.indexCount = indices;
        subMeshes.push_back(subMesh);
    }
}

class CanvasRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        transforms = std::make_unique<gotest::TransformFactoryScope>();
        go = gotest::NewSceneObject("element");
        renderer = uitest::Produce<CanvasRenderer>();
        go->AddComponentInternal(renderer);
        go->SetSelfActive(true);
    }
    void TearDown() override
    {
        renderer->MainThreadCleanup();
        // Clearing writes to the slots that still point here, and those live in the renderer, so
        // it has to come before the game object and its renderer are destroyed.
        canvas->GetRenderData().ClearRecords();
        GetCanvasRegistry().ForgetCanvas(canvas);
        gotest::DestroyWithComponents(go);
        Object::DestroySingleObject(canvas);
    }
    // Attaches the renderer and applies the attach's updates.
    void AttachAndSync()
    {
        // The main slot comes first; a pop instruction takes a second attach with true, which
        // fills the pop slot.
        renderer->AttachToCanvas(canvas, false);
        if (renderer->HasPopInstruction())
            renderer->AttachToCanvas(canvas, true);
        GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    }
    // Needs an attached main slot, since a detached one has index -1. Fetch the record again after
    // ClearRecords rather than keeping the reference.
    const UIRenderRecord& MainRecord() { return canvas->GetRenderData().GetRecord(renderer->GetMainSlot()); }

    std::unique_ptr<gotest::TransformFactoryScope> transforms;
    Zelva::GameObject* go = nullptr;
    CanvasRenderer* renderer = nullptr;
    Canvas* canvas = uitest::Produce<Canvas>();
};

TEST_F(CanvasRendererTest, RecordMaterialCountIsTheSmallestOfMaterialsSubMeshesAndFive)
{
    struct Case
    {
        const char* name;
        int materials;
        int subMeshes;
        int expected;
    };
    // The count is min(materials, sub-meshes, 5): min(3, 2, 5) = 2, min(7, 7, 5) = 5.
    const Case cases[] = {
        {"three materials, two sub-meshes", 3, 2, 2},
        {"seven of each, capped", 7, 7, 5},
        {"one material, four sub-meshes", 1, 4, 1},
        {"no materials", 0, 3, 0},
    };
    meshtest::ScopedMesh mesh;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<SubMesh>& subMeshes = mesh->GetSubMeshes();
        subMeshes.clear();
        for (int i = 0; i < c.subMeshes; ++i)
            subMeshes.push_back(SubMesh());
        renderer->SetMesh(mesh.mesh);
        renderer->SetMaterialCount(c.materials);
        AttachAndSync();
        EXPECT_EQ(MainRecord().materialCount, c.expected);
        // Detaches the slot, so the next row's attach starts without the old record.
        canvas->GetRenderData().ClearRecords();
    }
}

TEST_F(CanvasRendererTest, GeometryCountsFollowCullAndPopInstruction)
{
    meshtest::ScopedMesh mesh;
    SetSubMeshCounts(*mesh, {{4, 6}, {8, 12}});
    renderer->SetMesh(mesh.mesh);
    AttachAndSync();
    // Sums over the sub-meshes: 4 + 8 = 12 vertices and 6 + 12 = 18 indices.
    EXPECT_EQ(renderer->GetVertexCount(), 12);
    EXPECT_EQ(renderer->GetIndexCount(), 18);
    EXPECT_EQ(canvas->GetRenderData().GetVertexTotal(), 12);

    // Culling takes the renderer's share out of the canvas totals at the next sync, while its
    // record stays in place and carries the culled flag.
    renderer->SetCull(true);
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    EXPECT_EQ(renderer->GetVertexCount(), 0);
    EXPECT_EQ(renderer->GetIndexCount(), 0);
    EXPECT_EQ(canvas->GetRenderData().GetVertexTotal(), 0);
    EXPECT_EQ(canvas->GetRenderData().GetIndexTotal(), 0);
    EXPECT_TRUE(MainRecord().culled);

    // Collecting again clears the records; a pop instruction doubles the share.
    renderer->SetCull(false);
    renderer->SetHasPopInstruction(true);
    canvas->GetRenderData().ClearRecords();
    // With the pop instruction set this attaches twice, and the whole mesh counts for each: 2 x 12
    // = 24 and 2 x 18 = 36. ClearRecords has zeroed the totals, so nothing older is added on top.
    AttachAndSync();
    EXPECT_EQ(renderer->GetVertexCount(), 24);
    EXPECT_EQ(renderer->GetIndexCount(), 36);
    EXPECT_EQ(canvas->GetRenderData().GetVertexTotal(), 24);
    EXPECT_EQ(canvas->GetRenderData().GetIndexTotal(), 36);
    EXPECT_TRUE(renderer->GetPopSlot().IsAttached());
}

TEST_F(CanvasRendererTest, OutOfRangeMaterialIndexLogsAndChangesNothing)
{
    renderer->SetMaterialCount(2);
    AttachAndSync();
    const uint16_t bitsBefore = renderer->GetDirtyBits();
    logcapture::Lines().clear();

    // With two materials 0 and 1 are valid, so 2 is the first index past the end. The setter logs
    // and leaves the dirty bits and the count alone.
    renderer->SetMaterial(PPtr<Zelva::Material>::FromInstanceID(1234), 2);
    EXPECT_TRUE(logcapture::Has("Failed setting material. Index is out of bounds."));
    EXPECT_EQ(renderer->GetDirtyBits(), bitsBefore);
    EXPECT_EQ(renderer->GetMaterialCount(), 2);
    EXPECT_TRUE(renderer->GetMaterial(2).IsNull());
    EXPECT_TRUE(renderer->GetMaterial(0).IsNull());

    logcapture::Lines().clear();
    // No pop material count was set, so even index 0 is out of range.
    renderer->SetPopMaterial(PPtr<Zelva::Material>(), 0);
    EXPECT_TRUE(logcapture::Has("Failed setting material. Index is out of bounds."));
}

TEST_F(CanvasRendererTest, SettingTheSameColourStillQueues)
{
    AttachAndSync();
    const ColorRGBAf color(0.5f, 0.25f, 1.0f, 1.0f);
    renderer->SetColor(color);
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    // Makes sure that the queueing seen below comes from the second, equal SetColor: the colour
    // setter queues without comparing, unlike the clipping and texture setters.
    ASSERT_FALSE(GetCanvasRegistry().IsQueued(canvas, renderer));
    renderer->SetColor(color);
    EXPECT_TRUE(GetCanvasRegistry().IsQueued(canvas, renderer));
    EXPECT_EQ(renderer->GetDirtyBits(), kUIDirtyColor | kUIDirtyMarksGeometry);
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    EXPECT_EQ(MainRecord().color.b, 1.0f);
    EXPECT_EQ(MainRecord().color.g, 0.25f);
}

TEST_F(CanvasRendererTest, InactiveChangesWaitUnlessClearAsksOtherwise)
{
    AttachAndSync();
    go->SetSelfActive(false);
    renderer->SetColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    // Applying the queue passes over an inactive renderer: the bits stay set and the record still
    // has its earlier red of 1, not the 0 just set.
    EXPECT_EQ(renderer->GetDirtyBits(), kUIDirtyColor | kUIDirtyMarksGeometry);
    EXPECT_EQ(MainRecord().color.r, 1.0f);

    // Clear's updates apply even while inactive.
    renderer->Clear();
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    EXPECT_EQ(renderer->GetDirtyBits(), 0);
    // The pending black never reaches the record: after Clear and the sync red is 1, not 0.
    EXPECT_EQ(MainRecord().color.r, 1.0f);
    EXPECT_EQ(MainRecord().color.a, 1.0f);

    // Once active again, pending changes are applied.
    renderer->SetColor(ColorRGBAf(0.0f, 0.5f, 0.0f, 1.0f));
    // Clear's exception does not last; this later change waits like the first one made while
    // inactive.
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    EXPECT_NE(renderer->GetDirtyBits(), 0);
    go->SetSelfActive(true);
    // The test queues the renderer itself and does not count on activation to do it.
    GetCanvasRegistry().QueueRendererUpdate(canvas, renderer);
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    EXPECT_EQ(renderer->GetDirtyBits(), 0);
    EXPECT_EQ(MainRecord().color.g, 0.5f);
}

TEST_F(CanvasRendererTest, FlatFollowsTheCanvasSpaceDepth)
{
    struct Case
    {
        const char* name;
        float zExtent;
        bool flat;
    };
    const Case cases[] = {
        {"in the plane", 0.0f, true},
        {"within the tolerance", 0.001f, true},
        {"beyond the tolerance", 0.01f, false},
    };
    meshtest::ScopedMesh mesh;
    SetSubMeshCounts(*mesh, {{4, 6}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Centre 5 and extent 5 give bounds from 0 to 10 in x and y.
        mesh->SetLocalAABB(AABB(Vector3f(5.0f, 5.0f, 0.0f), Vector3f(5.0f, 5.0f, c.zExtent)));
        renderer->SetMesh(mesh.mesh);
        AttachAndSync();
        const UIRenderRecord& record = MainRecord();
        EXPECT_EQ(record.flat, c.flat);
        EXPECT_FLOAT_EQ(record.rectMin[0], 0.0f);
        // The later elements hold the opposite corner negated: -10 comes from the maximum 10 and,
        // in rectMax, -0 from the minimum 0.
        EXPECT_FLOAT_EQ(record.rectMin[2], -10.0f);
        EXPECT_FLOAT_EQ(record.rectMax[1], 10.0f);
        EXPECT_FLOAT_EQ(record.rectMax[3], -0.0f);
        canvas->GetRenderData().ClearRecords();
    }
}

TEST_F(CanvasRendererTest, RecordsHoldMeshReferencesUntilDropped)
{
    meshtest::ScopedMesh mesh;
    SetSubMeshCounts(*mesh, {{4, 6}});
    // Later counts are relative to this one; the renderer and its record each add one reference.
    const int base = mesh->GetSharedMeshData().GetRefCount();
    renderer->SetMesh(mesh.mesh);
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), base + 1);
    AttachAndSync();
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), base + 2);
    // Replacing the mesh releases the record's reference at the next sync.
    renderer->SetMesh(nullptr);
    // The renderer's own reference goes at once; the record's stays until the queue is applied, so
    // the record still holds the old mesh data meanwhile.
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), base + 1);
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), base);

    // The renderer is still attached, so setting a mesh queues it and no new attach is needed.
    renderer->SetMesh(mesh.mesh);
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), base + 2);
    // The cast is needed because the getter gives a const slot and detaching changes it. Only the
    // record's reference is dropped; the renderer keeps its own, hence base + 1.
    canvas->GetRenderData().DetachSlot(const_cast<UIRecordSlot&>(renderer->GetMainSlot()));
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), base + 1);
    EXPECT_FALSE(renderer->GetMainSlot().IsAttached());
    EXPECT_EQ(renderer->GetRelativeDepth(), -1);
    EXPECT_TRUE(canvas->GetRenderData().HasFlags(CanvasRenderData::kCanvasRecollect));
}

TEST(CanvasRenderDataTest, ClearRecordsResetsEverySlotThatPointsHere)
{
    CanvasRenderData data;
    UIRecordSlot a;
    UIRecordSlot b;
    // Set before the slot is added, to show that AddRecord keeps the depth.
    a.absoluteDepth = 7;
    data.AddRecord(a);
    data.AddRecord(b);
    EXPECT_EQ(a.recordIndex, 0);
    EXPECT_EQ(b.recordIndex, 1);
    EXPECT_EQ(b.slotIndex, 1);
    EXPECT_EQ(a.absoluteDepth, 7);
    EXPECT_TRUE(data.HasFlags(CanvasRenderData::kCanvasGeometryDirty));
    data.AddToTotals(10, 20);
    // Detaching leaves a null entry in the slot list, so ClearRecords has to step over it to reach
    // b.
    data.DetachSlot(a);
    EXPECT_EQ(data.GetSlots()[0], nullptr);
    data.ClearRecords();
    EXPECT_FALSE(b.IsAttached());
    EXPECT_EQ(b.recordIndex, -1);
    EXPECT_EQ(b.absoluteDepth, -1);
    EXPECT_TRUE(data.GetRecords().empty());
    EXPECT_EQ(data.GetVertexTotal(), 0);
    EXPECT_EQ(data.GetIndexTotal(), 0);
}

TEST_F(CanvasRendererTest, QueueingIsByCanvasAndIgnoresNull)
{
    CanvasRegistry registry;
    registry.QueueRendererUpdate(nullptr, renderer);
    EXPECT_FALSE(registry.IsQueued(nullptr, renderer));
    registry.QueueRendererUpdate(canvas, renderer);
    registry.QueueRendererUpdate(canvas, renderer);
    EXPECT_TRUE(registry.IsQueued(canvas, renderer));
    // One removal is enough after two queue calls: repeated queueing is not counted.
    registry.DequeueRenderer(canvas, renderer);
    EXPECT_FALSE(registry.IsQueued(canvas, renderer));
}

TEST_F(CanvasRendererTest, ClippingAndTextureOnlyQueueOnChange)
{
    AttachAndSync();
    const float rect[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    renderer->EnableRectClipping(rect);
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    EXPECT_TRUE(MainRecord().hasRectClipping);
    EXPECT_EQ(MainRecord().clipRect[3], 4.0f);
    renderer->EnableRectClipping(rect);
    EXPECT_EQ(renderer->GetDirtyBits(), 0);
    renderer->DisableRectClipping();
    EXPECT_EQ(renderer->GetDirtyBits(), kUIDirtyClipping | kUIDirtyMarksGeometry);
    GetCanvasRegistry().ApplyQueuedUpdates(canvas);
    // Clipping is already off and the test has set no texture, so neither call changes a value and
    // no bit is set.
    renderer->DisableRectClipping();
    renderer->SetTexture(nullptr);
    EXPECT_EQ(renderer->GetDirtyBits(), 0);
    EXPECT_FALSE(MainRecord().hasRectClipping);
}
} // namespace
