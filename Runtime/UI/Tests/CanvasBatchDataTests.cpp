// Draw entries, depths and batches: which records give entries, the depth each entry gets
// from what it overlaps, the order they are drawn in, and how batches and sub-batches split.

#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Shaders/Tests/MaterialTestSupport.h"
#include "Runtime/UI/CanvasBatchData.h"
#include "Runtime/UI/CanvasGeometryFill.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Two loaded materials, a mesh whose shared data the records point at, and records built
// from rectangles of root canvas space.
class CanvasBatchTest : public ::testing::Test
{
protected:
    // The fixture keeps one reference of its own on the mesh data and each record holds another,
    // so TearDown releases the records first and its own last.
    void SetUp() override { meshData = mesh->AcquireSharedMeshData(); }
    void TearDown() override
    {
        for (UIRenderRecord& record : records)
            record.ReleaseMeshData();
        meshData->Release();
    }

    // A flat quad record over (x0, y0)-(x1, y1) of the material and texture.
    UIRenderRecord& AddRecord(float x0, float y0, float x1, float y1, int32_t material, TextureID texture,
                              uint32_t vertices = 4, uint32_t indices = 6)
    {
        UIRenderRecord record;
        record.materials[0] = material;
        record.subMeshes[0].vertexCount = vertices;
        record.subMeshes[0].indexCount = indices;
        record.materialCount = 1;
        record.textureID = texture;
        // Each record gives one reference back through ReleaseMeshData, so one has to be taken for
        // it here.
        meshData->AddRef();
        record.meshData = meshData;
        record.recordIndex = int(records.size());
        record.canvasBounds = MinMaxAABB(Vector3f(x0, y0, 0.0f), Vector3f(x1, y1, 0.0f));
        // The last two components hold the opposite edges negated: (10, 20)-(30, 40) gives a
        // minimum of {10, 20, -30, -40} and a maximum of {30, 40, -10, -20}.
        const float rectMin[4] = {x0, y0, -x1, -y1};
        const float rectMax[4] = {x1, y1, -x0, -y0};
        std::copy(rectMin, rectMin + 4, record.rectMin);
        std::copy(rectMax, rectMax + 4, record.rectMax);
        records.push_back(record);
        return records.back();
    }

    // Builds entries in record order without sorting. The visible ones take a reference on the
    // mesh data, which the test has to give back with ReleaseEntries.
    std::vector<UIDrawEntry> Entries()
    {
        std::vector<UIDrawEntry> entries;
        for (const UIRenderRecord& record : records)
        {
            UIDrawEntry entry = MakeDrawEntry(record, 0);
            entry.position = int(entries.size());
            entries.push_back(entry);
        }
        return entries;
    }

    // Depths in the order of the entries, so a case can list its expected depths next to its
    // rectangles.
    static std::vector<int> Depths(const std::vector<UIDrawEntry>& entries)
    {
        std::vector<int> depths;
        for (const UIDepthKey& key : ComputeDrawEntryDepths(entries.data(), int(entries.size())))
            depths.push_back(key.depth);
        return depths;
    }

    static void ReleaseEntries(std::vector<UIDrawEntry>& entries)
    {
        for (UIDrawEntry& entry : entries)
            if (entry.meshData != nullptr)
                entry.meshData->Release();
    }

    // Two separate materials, so entries of one can never share a batch with entries of the other.
    materialtest::MaterialHolder imageMaterial;
    materialtest::MaterialHolder textMaterial;
    meshtest::ScopedMesh mesh;
    SharedMeshGeometry* meshData = nullptr;
    std::vector<UIRenderRecord> records;
};

// An entry starts at depth 0, shares the depth of what it overlaps if both can go into one batch,
// and otherwise goes one above it. In the second case the text overlaps the first image and gets
// 1; the last image starts at 120, clear of the first one's end at 100, but meets the text and
// gets 2.
TEST_F(CanvasBatchTest, DepthsFollowWhatEachElementOverlaps)
{
    const int32_t image = imageMaterial->GetInstanceID();
    const int32_t text = textMaterial->GetInstanceID();
    struct Rect
    {
        float x0, y0, x1, y1;
        int32_t material;
        TextureID texture;
        bool flat;
    };
    struct Case
    {
        const char* name;
        std::vector<Rect> rects;
        std::vector<int> depths;
    };
    // In the case across cells, the first rectangle spans columns 0 to 4 of 120 units and the
    // second begins in column 3, since 450 / 120 = 3.75, so they meet in columns 3 and 4. In the
    // case of equal depths, the third rectangle covers x 20 to 60 and overlaps both the image and
    // the text that starts at 41.
    const Case cases[] = {
        {"disjoint images share depth 0",
         {{0, 0, 100, 100, image, 1, true}, {300, 0, 400, 100, image, 1, true}},
         {0, 0}},
        {"image, text over it, image over the text",
         {{0, 0, 100, 100, image, 1, true},
          {50, 50, 150, 150, text, 2, true},
          {120, 120, 200, 200, image, 1, true}},
         {0, 1, 2}},
        // Touching edges are no overlap, even with another texture.
        {"rects touching along an edge",
         {{0, 0, 100, 100, image, 1, true}, {100, 0, 200, 100, image, 2, true}},
         {0, 0}},
        {"overlap with the same state shares the depth",
         {{0, 0, 100, 100, image, 1, true}, {50, 50, 150, 150, image, 1, true}},
         {0, 0}},
        {"overlap with another texture goes above",
         {{0, 0, 100, 100, image, 1, true}, {50, 50, 150, 150, image, 2, true}},
         {0, 1}},
        // Rects spanning several 120-unit cells still meet in a shared cell.
        {"overlap found across cells",
         {{0, 0, 500, 30, image, 1, true}, {450, 0, 700, 250, image, 2, true}},
         {0, 1}},
        // In one cell, the first of two equally deep entries below can share the new entry's
        // batch, the second cannot: the new entry still goes above the second, or it could be
        // drawn under it.
        {"level with one it cannot share goes above",
         {{0, 0, 40, 40, image, 1, true}, {41, 0, 80, 40, text, 2, true}, {20, 0, 60, 40, image, 1, true}},
         {0, 0, 1}},
        // Too many cells to visit: placed like a rotated element, above everything.
        {"absurdly large element",
         {{0, 0, 100, 100, image, 1, true},
          {0, 0, 1e9f, 1e9f, image, 1, true},
          {0, 0, 10, 10, image, 1, true}},
         {0, 1, 2}},
        // A rotated element goes above everything before it; what follows starts a new layer.
        {"rotated element starts a new layer",
         {{0, 0, 100, 100, image, 1, true},
          {500, 500, 600, 600, image, 1, false},
          {900, 900, 950, 950, image, 1, true}},
         {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all cases of this test, so the previous case's references go
        // back before its records are dropped.
        for (UIRenderRecord& record : records)
            record.ReleaseMeshData();
        records.clear();
        // The flag is set through the returned reference at once, before the next record can move
        // the storage.
        for (const Rect& r : c.rects)
            AddRecord(r.x0, r.y0, r.x1, r.y1, r.material, r.texture).flat = r.flat;
        std::vector<UIDrawEntry> entries = Entries();
        EXPECT_EQ(Depths(entries), c.depths);
        ReleaseEntries(entries);
    }
}

// Each case spoils one property of a record that would otherwise draw, so a failure points at a
// single condition. The marker case is also culled, which shows that the marker is decided before
// the culling test.
TEST_F(CanvasBatchTest, OnlyDrawableRecordsGiveEntries)
{
    const int32_t image = imageMaterial->GetInstanceID();
    struct Case
    {
        const char* name;
        void (*change)(UIRenderRecord&);
        bool visible;
    };
    // The empty rectangle comes from the negated components: -rectMax[2] is the left edge, so the
    // right edge is moved onto it and the width becomes 0.
    const Case cases[] = {
        {"plain quad", [](UIRenderRecord&) {}, true},
        {"no vertices", [](UIRenderRecord& r) { r.subMeshes[0].vertexCount = 0; }, false},
        {"no indices", [](UIRenderRecord& r) { r.subMeshes[0].indexCount = 0; }, false},
        {"culled", [](UIRenderRecord& r) { r.culled = true; }, false},
        {"transparent colour", [](UIRenderRecord& r) { r.color.a = 0.0f; }, false},
        {"transparent group", [](UIRenderRecord& r) { r.groupAlpha = 0.0f; }, false},
        {"material not in memory", [](UIRenderRecord& r) { r.materials[0] = 0x7FFFFFF0; }, false},
        {"empty rect", [](UIRenderRecord& r) { r.rectMax[0] = -r.rectMax[2]; }, false},
        {"no mesh", [](UIRenderRecord& r) { r.ReleaseMeshData(); }, false},
        {"nested-canvas marker always draws",
         [](UIRenderRecord& r)
         {
             r.nestedCanvasMarker = true;
             r.culled = true;
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIRenderRecord& record = AddRecord(0, 0, 10, 10, image, 1);
        c.change(record);
        // Counted after the change, because the case without mesh releases the record's own
        // reference there.
        const int before = meshData->GetRefCount();
        UIDrawEntry entry = MakeDrawEntry(record, 0);
        EXPECT_EQ(entry.visible, c.visible);
        // A visible entry holds its own reference on the mesh data; a marker holds none.
        const bool holds = c.visible && !record.nestedCanvasMarker;
        EXPECT_EQ(entry.meshData != nullptr, holds);
        EXPECT_EQ(meshData->GetRefCount(), before + (holds ? 1 : 0));
        if (entry.meshData != nullptr)
            entry.meshData->Release();
    }
}

// Both images have the same state, but joining them would put the text under or over both. The
// depths 0, 1 and 2 keep the three entries apart, which costs three batches.
TEST_F(CanvasBatchTest, SortedEntriesKeepTheTextBetweenTheImages)
{
    const int32_t image = imageMaterial->GetInstanceID();
    const int32_t text = textMaterial->GetInstanceID();
    AddRecord(0, 0, 100, 100, image, 1);
    AddRecord(50, 50, 150, 150, text, 2);
    AddRecord(120, 120, 200, 200, image, 1);
    UIEntryList list;
    ConvertAndSortRecords(list, records.data(), int(records.size()));
    ASSERT_EQ(list.sortedEntries.size(), 3u);
    EXPECT_EQ(list.sortedEntries[0].materialID, image);
    EXPECT_EQ(list.sortedEntries[1].materialID, text);
    EXPECT_EQ(list.sortedEntries[2].materialID, image);
    // Three quads of 4 vertices and 6 indices each.
    EXPECT_EQ(list.vertexTotal, 12);
    EXPECT_EQ(list.indexTotal, 18);

    CanvasBatchData batches;
    batches.BuildBatches(list, ColorRGBA32(255, 255, 255, 255));
    ASSERT_EQ(batches.GetBatches().size(), 3u);
    EXPECT_EQ(batches.GetUsedSubBatches(), 3);
    // The last image's sub-batch starts after the other two quads.
    const DrawBuffersRange& last = batches.GetSubBatches()[2].range;
    // Two quads of 4 vertices come before it. Their 12 indices take 2 bytes each, which makes 24
    // bytes.
    EXPECT_EQ(last.baseVertex, 8u);
    EXPECT_EQ(last.firstIndexByte, 24u);
    EXPECT_EQ(last.vertexCount, 4u);
    EXPECT_EQ(last.indexCount, 6u);
    EXPECT_EQ(batches.GetGeometryBounds().GetMax().x, 200.0f);
    // The list is moved to the heap because the release function takes a pointer; this hands back
    // the mesh references that the sorted entries hold.
    ReleaseEntryList(new UIEntryList(std::move(list)));
}

// Goes through the scheduling path that Canvas::UpdateBatches uses. Two images with equal state
// and no overlap share depth 0, so their vertices (4 + 4) and indices (6 + 6) end in one range.
TEST_F(CanvasBatchTest, DisjointImagesEndInOneSubBatch)
{
    const int32_t image = imageMaterial->GetInstanceID();
    AddRecord(0, 0, 100, 100, image, 1);
    AddRecord(300, 0, 400, 100, image, 1);
    // Taken after the records have their own references, so any difference later can only come
    // from the build.
    const int references = meshData->GetRefCount();
    CanvasBatchData batches;
    // No job queue and no device here: the build runs at once and frees its list itself.
    batches.ScheduleBatchBuild(int(records.size()), records.data(), 1.0f, 8, 12);
    batches.Finish();
    ASSERT_EQ(batches.GetBatches().size(), 1u);
    EXPECT_EQ(batches.GetBatches()[0].materialID, image);
    EXPECT_EQ(batches.GetBatches()[0].subBatchCount, 1);
    EXPECT_EQ(batches.GetSubBatches()[0].range.vertexCount, 8u);
    EXPECT_EQ(batches.GetSubBatches()[0].range.indexCount, 12u);
    // The entries' references are given back once the build is done.
    EXPECT_EQ(meshData->GetRefCount(), references);

    // The same call that a canvas with alpha 0 makes: the totals are still 8 and 12, but with 0
    // records the batches of the earlier build must disappear.
    batches.ScheduleBatchBuild(0, records.data(), 0.0f, 8, 12);
    batches.Finish();
    EXPECT_TRUE(batches.GetBatches().empty());
}

// A split makes a new sub-batch and not a new batch, since the state stays the same. 40000 + 25535
// = 65535 still fits, while one vertex more reaches 65536 and starts the second sub-batch.
TEST_F(CanvasBatchTest, SubBatchesSplitWhereTheVertexSumWouldPass65535)
{
    const int32_t image = imageMaterial->GetInstanceID();
    struct Case
    {
        const char* name;
        std::vector<uint32_t> vertices;
        std::vector<uint32_t> subBatchVertices;
    };
    const Case cases[] = {
        {"exactly 65535 fit", {40000, 25535}, {65535}},
        {"one more splits", {40000, 25536}, {40000, 25536}},
        // An element too large for any sub-batch gets one of its own.
        {"oversized element alone", {10, 70000, 10}, {10, 70000, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIEntryList list;
        // The entries are made by hand without mesh data, so there are no references to release
        // afterwards.
        for (uint32_t count : c.vertices)
        {
            UIDrawEntry entry;
            entry.materialID = image;
            entry.textureID = 1;
            entry.subMesh.vertexCount = count;
            entry.subMesh.indexCount = 6;
            entry.position = int(list.sortedEntries.size());
            list.sortedEntries.push_back(entry);
        }
        CanvasBatchData batches;
        batches.BuildBatches(list, ColorRGBA32(255, 255, 255, 255));
        ASSERT_EQ(batches.GetBatches().size(), 1u);
        ASSERT_EQ(batches.GetBatches()[0].subBatchCount, int(c.subBatchVertices.size()));
        // Sub-batches lie one after the other in the vertex buffer, so each base is the sum of the
        // counts before it: 0, 10 and 70010 in the oversized case.
        uint32_t base = 0;
        for (size_t i = 0; i < c.subBatchVertices.size(); ++i)
        {
            EXPECT_EQ(batches.GetSubBatches()[i].range.vertexCount, c.subBatchVertices[i]);
            EXPECT_EQ(batches.GetSubBatches()[i].range.baseVertex, base);
            base += c.subBatchVertices[i];
        }
        // Spans go by element and not by sub-batch, so joining elements must not lower their
        // number.
        EXPECT_EQ(list.spans.size(), c.vertices.size());
    }
}

// The group alpha acts on alpha alone: red stays 1 * 0.5, while alpha is 128/255 * 0.5 * 0.5,
// about 0.1255.
TEST_F(CanvasBatchTest, SpanColourIsTintTimesColourAndGroupAlpha)
{
    UIEntryList list;
    UIDrawEntry entry;
    entry.materialID = imageMaterial->GetInstanceID();
    entry.subMesh.vertexCount = 4;
    entry.subMesh.indexCount = 6;
    entry.color = ColorRGBAf(0.5f, 1.0f, 1.0f, 0.5f);
    entry.groupAlpha = 0.5f;
    list.sortedEntries.push_back(entry);
    CanvasBatchData batches;
    // A canvas alpha of 0.5 is the tint byte 128.
    batches.BuildBatches(list, ColorRGBA32(255, 255, 255, 128));
    ASSERT_EQ(list.spans.size(), 1u);
    const ColorRGBAf& c = list.spans[0].colorMultiplier;
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 1.0f);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f * 0.25f);
}

// The IDs 7 and 3 are just compared and never looked up, so no material or texture has to exist.
// Each case changes one field of a copy of the base entry.
TEST(CanvasBatchEntriesTest, BatchBreaksOnAnyDifferenceOfState)
{
    UIDrawEntry base;
    base.materialID = 7;
    base.textureID = 3;
    struct Case
    {
        const char* name;
        void (*change)(UIDrawEntry&);
        bool breaks;
    };
    const Case cases[] = {
        {"same state", [](UIDrawEntry&) {}, false},
        {"material", [](UIDrawEntry& e) { e.materialID = 8; }, true},
        {"texture", [](UIDrawEntry& e) { e.textureID = 4; }, true},
        {"alpha-only texture", [](UIDrawEntry& e) { e.alphaOnly = true; }, true},
        {"clip flag", [](UIDrawEntry& e) { e.hasClipping = true; }, true},
        {"not flat", [](UIDrawEntry& e) { e.flat = false; }, true},
        {"marker", [](UIDrawEntry& e) { e.marker = true; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIDrawEntry later = base;
        c.change(later);
        EXPECT_EQ(DrawEntriesBreakBatch(base, later), c.breaks);
    }
    EXPECT_FALSE(DrawEntriesBreakBatch(base, base));

    // Clip rectangles are compared with a tolerance: a difference of 5e-7 keeps the batch
    // together, 1e-5 breaks it. Both entries have the clip flag set, so the flag itself cannot
    // cause the break.
    UIDrawEntry clipped = base;
    clipped.hasClipping = true;
    UIDrawEntry nearby = clipped;
    nearby.clipRect[0] = 5e-7f;
    EXPECT_FALSE(DrawEntriesBreakBatch(clipped, nearby));
    nearby.clipRect[0] = 1e-5f;
    EXPECT_TRUE(DrawEntriesBreakBatch(clipped, nearby));
}
} // namespace
