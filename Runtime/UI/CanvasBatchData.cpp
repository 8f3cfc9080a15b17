/*
 * Turns a canvas's render records into draw batches on worker jobs. ScheduleBatchBuild finishes
 * the previous build, sizes the buffers and chains the jobs: records become visible entries,
 * entries get depths and are sorted, and sorted entries become batches, sub-batches and geometry
 * spans. When a device and buffers exist, a geometry job waiting on the batch fence is given the
 * entry list with those spans. The batch and sub-batch arrays are shared with the running jobs, so
 * Finish has to come before they are changed. An entry's position must equal its index in the list
 * from the combine step until sorting is done.
 */
#include "Runtime/UI/CanvasBatchData.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/CanvasGeometryFill.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
// Each record owns this many slots in the entry array, so it must not be less than
// kUIRecordMaxMaterials, or a record would write into its neighbour's slots.
const int kEntriesPerRecord = 5;
const unsigned kMinRecordsPerJob = 1024;
const unsigned kMaxRecordRanges = 16;

// One build in flight: the record ranges, each range's visible entries, and what the batch
// job needs at the end.
struct BatchBuildJob
{
    // Stays null when ConvertAndSortRecords runs the steps directly, as only the batch job uses
    // it.
    CanvasBatchData* batchData = nullptr;
    UIEntryList* list = nullptr;
    const UIRenderRecord* records = nullptr;
    JobRange ranges[kMaxRecordRanges];
    unsigned rangeCount = 0;
    // Counts are kept per range so that parallel conversion jobs never write to a shared counter;
    // the combine step adds them up.
    int rangeVisible[kMaxRecordRanges] = {};
    int rangeVertices[kMaxRecordRanges] = {};
    int rangeIndices[kMaxRecordRanges] = {};
    ColorRGBA32 tint;
    // No geometry job follows: the batch job frees the list itself.
    bool freeListAtEnd = true;
};

// Writes only to the area of its own range, which is why the ranges can run in parallel without
// locks. A range that starts at record 1024 writes from entry 1024 * 5 = 5120 on, packing its
// visible entries to the front.
void ConvertRecordsJob(void* userData, unsigned index)
{
    BatchBuildJob& job = *static_cast<BatchBuildJob*>(userData);
    const JobRange& range = job.ranges[index];
    UIDrawEntry* out = job.list->entries.data() + size_t(range.startIndex) * kEntriesPerRecord;
    int visible = 0;
    int vertices = 0;
    int indices = 0;
    for (uint32_t r = range.startIndex; r < range.startIndex + range.rangeSize; ++r)
    {
        const UIRenderRecord& record = job.records[r];
        // At least one slot is tried, so that a marker record without materials still gives its
        // entry. An ordinary record without materials gets an empty submesh there and is dropped
        // as invisible.
        const int slots = std::max(1, std::min(record.materialCount, int(kUIRecordMaxMaterials)));
        for (int slot = 0; slot < slots; ++slot)
        {
            UIDrawEntry entry = MakeDrawEntry(record, slot);
            if (!entry.visible)
                continue;
            // Only counts within this range; CombineDrawEntriesJob renumbers once the ranges are
            // joined.
            entry.position = visible;
            vertices += int(entry.subMesh.vertexCount);
            indices += int(entry.subMesh.indexCount);
            out[visible++] = entry;
        }
    }
    job.rangeVisible[index] = visible;
    job.rangeVertices[index] = vertices;
    job.rangeIndices[index] = indices;
}

// Closes the gaps between the ranges. If range 0 covers 1024 records and has 900 visible entries,
// the entries of range 1 move from index 5120 down to 900.
void CombineDrawEntriesJob(void* userData)
{
    BatchBuildJob& job = *static_cast<BatchBuildJob*>(userData);
    UIEntryList& list = *job.list;
    int count = 0;
    for (unsigned i = 0; i < job.rangeCount; ++i)
    {
        const UIDrawEntry* from = list.entries.data() + size_t(job.ranges[i].startIndex) * kEntriesPerRecord;
        // Ranges move down only: the combined list never overtakes a later range's area.
        std::move(from, from + job.rangeVisible[i], list.entries.data() + count);
        count += job.rangeVisible[i];
        list.vertexTotal += job.rangeVertices[i];
        list.indexTotal += job.rangeIndices[i];
    }
    // Set before renumbering: from here on position is the index into entries, which PlaceEntry
    // and SortDrawEntries rely on to look entries up.
    list.entryCount = count;
    list.entries.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        list.entries[size_t(i)].position = i;
}

void SortDrawEntriesJob(void* userData)
{
    SortDrawEntries(*static_cast<BatchBuildJob*>(userData)->list);
}

// Last user of the job struct, so it deletes it. The list outlives it when a geometry job follows.
void BuildBatchesJob(void* userData)
{
    BatchBuildJob* job = static_cast<BatchBuildJob*>(userData);
    job->batchData->BuildBatches(*job->list, job->tint);
    // Assigning a new vector gives the memory back, which clear() would not. The spans stay in the
    // list.
    job->list->sortedEntries = std::vector<UIDrawEntry>();
    if (job->freeListAtEnd)
        ReleaseEntryList(job->list);
    delete job;
}

// Cell coordinate of a rectangle lane; NaN and huge values are held to the int range.
int32_t CellOf(float value)
{
    // With the cell size of 120, a value of 250 falls in cell 2 and -10 in cell -1.
    const float cell = std::floor(value / UIDepthGrid::kCellSize);
    // Only NaN differs from itself. It must be caught before the cast, which is undefined for NaN
    // and for values out of range.
    if (!(cell == cell))
        return 0;
    // Half the int range leaves room for the negation and the - 1 in CellRange.
    if (cell <= float(INT_MIN / 2))
        return INT_MIN / 2;
    if (cell >= float(INT_MAX / 2))
        return INT_MAX / 2;
    return int32_t(cell);
}

// The name is made on the first call and kept. ScheduleBatchBuild makes that first call before any
// job can.
const ShaderLab::FastPropertyName& MainTexName()
{
    static const ShaderLab::FastPropertyName s_Name("_MainTex");
    return s_Name;
}
const ShaderLab::FastPropertyName& TextureSampleAddName()
{
    static const ShaderLab::FastPropertyName s_Name("_TextureSampleAdd");
    return s_Name;
}
const ShaderLab::FastPropertyName& UseClipRectName()
{
    static const ShaderLab::FastPropertyName s_Name("_UseClipRect");
    return s_Name;
}
const ShaderLab::FastPropertyName& ClipRectName()
{
    static const ShaderLab::FastPropertyName s_Name("_ClipRect");
    return s_Name;
}
} // namespace

// --- Entries ---

UIDrawEntry MakeDrawEntry(const UIRenderRecord& record, int slot)
{
    // Runs on worker threads and builds the entry for one material slot. The caller has to look at
    // visible, since an entry that would draw nothing is still returned.
    UIDrawEntry entry;
    entry.marker = record.nestedCanvasMarker;
    const bool hasSlot = slot < record.materialCount;
    entry.materialID = hasSlot ? record.materials[slot] : 0;
    entry.subMesh = hasSlot ? record.subMeshes[slot] : SubMesh();
    if (!hasSlot)
    {
        entry.subMesh.topology = kPrimitiveTriangles;
        entry.subMesh.firstByte = entry.subMesh.indexCount = 0;
        entry.subMesh.firstVertex = entry.subMesh.vertexCount = 0;
    }
    entry.textureID = record.textureID;
    entry.meshData = record.meshData;
    entry.alphaOnly = record.textureIsAlphaOnly;
    entry.position = record.recordIndex;
    entry.matrix = record.matrix;
    std::copy(record.rectMin, record.rectMin + 4, entry.rectMin);
    std::copy(record.rectMax, record.rectMax + 4, entry.rectMax);
    entry.canvasBounds = record.canvasBounds;
    entry.color = record.color;
    entry.groupAlpha = record.groupAlpha;
    entry.hasClipping = record.hasRectClipping;
    std::copy(record.clipRect, record.clipRect + 4, entry.clipRect);
    entry.flat = record.flat;
    entry.culled = record.culled;
    entry.visible = true;
    // A marker leaves before the visibility test, because it has no mesh and would fail it, yet it
    // must keep its place in the draw order.
    if (entry.marker)
    {
        entry.meshData = nullptr;
        return entry;
    }
    // rectMax = (maxX, maxY, -minX, -minY): not empty when max x > min x and max y > min y.
    const bool rectNotEmpty = entry.rectMax[0] > -entry.rectMax[2] && entry.rectMax[1] > -entry.rectMax[3];
    // All comparisons are written so that a NaN in the rectangle or an alpha makes the entry
    // invisible. The material is looked up by ID with the thread-safe call, as this is not the
    // main thread.
    entry.visible = rectNotEmpty && entry.meshData != nullptr && entry.subMesh.vertexCount > 0 &&
                    entry.subMesh.indexCount > 0 && !entry.culled && entry.groupAlpha > 0.0f &&
                    entry.color.a > 0.0f && Object::IDToPointerThreadSafe(entry.materialID) != nullptr;
    // One reference is taken per visible entry, so a record with two visible materials takes two.
    // An invisible entry drops the pointer, so it never carries a mesh it holds no reference to.
    if (entry.visible)
        entry.meshData->AddRef();
    else
        entry.meshData = nullptr;
    return entry;
}

// The negated test makes a NaN lane count as different. Near equality does not carry over from
// pair to pair, so BuildSubBatch compares with its first entry and not with the previous one.
bool ClipRectsNearlyEqual(const float a[4], const float b[4])
{
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-6f))
            return false;
    return true;
}

// Tells whether the later entry needs a higher depth than an earlier one it overlaps. Not
// symmetric: flat and marker are read from the later entry only, since entries that fail them are
// never stored in the grid.
bool DrawEntriesBreakBatch(const UIDrawEntry& earlier, const UIDrawEntry& later)
{
    if (&earlier == &later)
        return false;
    if (!later.flat || later.marker || earlier.materialID != later.materialID ||
        earlier.hasClipping != later.hasClipping || earlier.textureID != later.textureID ||
        earlier.alphaOnly != later.alphaOnly)
        return true;
    // The rectangles matter only when both entries clip; the flags are known to be equal here.
    return later.hasClipping && !ClipRectsNearlyEqual(earlier.clipRect, later.clipRect);
}

// --- Depths ---

void UIDepthGrid::Reset(int base)
{
    m_Cells.clear();
    m_Base = base;
}

// Computed in 64 bits: with cells held to half the int range, each side can reach about 2^31 and
// the product about 2^62.
bool UIDepthGrid::CoversTooManyCells(const UIDrawEntry& entry)
{
    int32_t firstX, firstY, lastX, lastY;
    CellRange(entry, firstX, firstY, lastX, lastY);
    return (int64_t(lastX) - firstX + 1) * (int64_t(lastY) - firstY + 1) > kMaxCellsPerEntry;
}

void UIDepthGrid::CellRange(const UIDrawEntry& entry, int32_t& firstX, int32_t& firstY, int32_t& lastX,
                            int32_t& lastY)
{
    // rectMin = (minX, minY, -maxX, -maxY): the last cell is ceil(max / 120) - 1.
    firstX = CellOf(entry.rectMin[0]);
    firstY = CellOf(entry.rectMin[1]);
    // For x from 0 to 240, rectMin[2] is -240, its cell is -2 and the last cell is 1, so a
    // rectangle ending on a cell edge does not take the next cell. The max keeps at least one cell
    // for an empty or inverted extent.
    lastX = std::max(firstX, -CellOf(entry.rectMin[2]) - 1);
    lastY = std::max(firstY, -CellOf(entry.rectMin[3]) - 1);
}

// Finds the lowest depth at which the entry can be drawn over everything it overlaps, then stores
// it for later entries. Entries have to be placed in draw order, and entries must be the array
// that the stored positions index.
int UIDepthGrid::PlaceEntry(const UIDrawEntry& entry, const UIDrawEntry* entries)
{
    int32_t firstX, firstY, lastX, lastY;
    CellRange(entry, firstX, firstY, lastX, lastY);
    int local = 0;
    std::vector<std::vector<Stored>*> visited;
    for (int32_t x = firstX; x <= lastX; ++x)
        for (int32_t y = firstY; y <= lastY; ++y)
        {
            std::vector<Stored>& cell = m_Cells[{x, y}];
            // The pointer is kept while later lookups may add cells, so m_Cells has to be a map
            // whose elements stay put on insertion.
            visited.push_back(&cell);
            // Every overlapping entry counts: its depth, + 1 when the new entry cannot share
            // its batch. Taking only the first of the deepest could leave the new entry level
            // with a deepest one it cannot share, which may then draw over it.
            for (const Stored& stored : cell)
            {
                // Even with the + 1 this entry could not raise the result, so the overlap test is
                // spared.
                if (stored.key.depth + 1 <= local)
                    continue;
                // Lanes 2 and 3 hold negated values, so four "less than" tests cover both axes.
                // The tests are strict: a stored rectangle ending at x = 100 and a new one
                // starting there give -100 < -100, which is false, so touching is no overlap.
                const bool overlaps =
                    stored.rectMin[0] < entry.rectMax[0] && stored.rectMin[1] < entry.rectMax[1] &&
                    stored.rectMin[2] < entry.rectMax[2] && stored.rectMin[3] < entry.rectMax[3];
                if (!overlaps)
                    continue;
                const UIDrawEntry& under = entries[stored.key.position];
                // Over an entry of depth 3 the new one gets 3 when both can share a batch,
                // otherwise 4.
                local = std::max(local, stored.key.depth + (DrawEntriesBreakBatch(under, entry) ? 1 : 0));
            }
        }
    Stored stored;
    stored.key = {entry.position, local, entry.materialID, uint32_t(entry.textureID)};
    std::copy(entry.rectMin, entry.rectMin + 4, stored.rectMin);
    std::copy(entry.rectMax, entry.rectMax + 4, stored.rectMax);
    // Stored only after the search, so an entry never meets itself. One that spans several cells
    // is in each of them and may be tested more than once, which does not change a maximum.
    for (std::vector<Stored>* cell : visited)
        cell->push_back(stored);
    // Stored keys hold the depth without the base, so comparisons inside the grid stay local.
    return m_Base + local;
}

namespace
{
// Rotated elements and markers go above everything before them; so does a flat element so
// large that its cells could not be visited in reasonable time (absurd world-space sizes).
bool PlacedOnGrid(const UIDrawEntry& entry)
{
    return entry.flat && !entry.marker && !UIDepthGrid::CoversTooManyCells(entry);
}
} // namespace

// Gives one key per entry, in input order. For flat, marker, flat the depths are 0, 1 and 2: the
// marker goes above the largest depth so far, and the grid starts again above the marker.
std::vector<UIDepthKey> ComputeDrawEntryDepths(const UIDrawEntry* entries, int count)
{
    std::vector<UIDepthKey> keys(size_t(std::max(count, 0)));
    UIDepthGrid grid;
    grid.Reset(0);
    int largest = 0;
    int i = 0;
    while (i < count)
    {
        const UIDrawEntry& entry = entries[i];
        if (PlacedOnGrid(entry))
        {
            const int depth = grid.PlaceEntry(entry, entries);
            keys[size_t(i)] = {entry.position, depth, entry.materialID, uint32_t(entry.textureID)};
            largest = std::max(largest, depth);
            ++i;
            continue;
        }
        // A run of entries off the grid: each goes above everything before it.
        while (i < count && !PlacedOnGrid(entries[i]))
        {
            ++largest;
            keys[size_t(i)] = {entries[i].position, largest, entries[i].materialID,
                               uint32_t(entries[i].textureID)};
            ++i;
        }
        if (i < count)
        {
            // Since everything placed later lies above all that came before, the old cells can be
            // forgotten.
            ++largest;
            grid.Reset(largest);
        }
    }
    return keys;
}

void SortDrawEntries(UIEntryList& list)
{
    std::vector<UIDepthKey> keys = ComputeDrawEntryDepths(list.entries.data(), int(list.entries.size()));
    std::sort(keys.begin(), keys.end(),
              [](const UIDepthKey& a, const UIDepthKey& b)
              {
                  // Depth comes first to keep overlaps right. Entries of equal depth either do not
                  // overlap or can share a batch, so grouping them by material and texture is free
                  // to reorder them.
                  if (a.depth != b.depth)
                      return a.depth < b.depth;
                  if (a.materialID != b.materialID)
                      return a.materialID < b.materialID;
                  if (a.textureID != b.textureID)
                      return a.textureID < b.textureID;
                  // Positions are unique, so the order is total and the result does not depend on
                  // std::sort being unstable. Overlapping entries of one batch also keep their
                  // draw order this way.
                  return a.position < b.position;
              });
    list.sortedEntries.clear();
    list.sortedEntries.reserve(keys.size());
    for (const UIDepthKey& key : keys)
        list.sortedEntries.push_back(list.entries[size_t(key.position)]);
    list.entries = std::vector<UIDrawEntry>();
}

// Runs the same conversion, combining and sorting on the calling thread, range after range, and
// stops before batches are made. The visible entries left in sortedEntries still carry their mesh
// references.
void ConvertAndSortRecords(UIEntryList& list, const UIRenderRecord* records, int recordCount)
{
    BatchBuildJob job;
    job.list = &list;
    job.records = records;
    list.entries.resize(size_t(recordCount) * kEntriesPerRecord);
    job.rangeCount = ConfigureBlockRangesWithMinCount(job.ranges, unsigned(recordCount), kMinRecordsPerJob);
    for (unsigned i = 0; i < job.rangeCount; ++i)
        ConvertRecordsJob(&job, i);
    CombineDrawEntriesJob(&job);
    SortDrawEntries(list);
}

// --- Batches ---

void CanvasBatchData::BuildBatches(UIEntryList& list, const ColorRGBA32& tint)
{
    // The list gets one span per sorted entry, markers included. The batch array and the sub-batch
    // count are not reset here; ScheduleBatchBuild does that before the job starts.
    list.spans.clear();
    list.spans.reserve(list.sortedEntries.size());
    m_BuilderVertexTotal = 0;
    m_BuilderIndexTotal = 0;
    m_GeometryBounds = MinMaxAABB();
    const ColorRGBAf tintFloat = ToColorRGBAf(tint);
    size_t p = 0;
    // BuildBatch consumes at least one entry per call, so the loop ends.
    while (p < list.sortedEntries.size())
        p += size_t(BuildBatch(list, p, tintFloat));
}

// Makes one batch from a run of entries with the same material and returns how many entries it
// used. A marker is a batch alone, with an empty span to keep spans in step with entries.
int CanvasBatchData::BuildBatch(UIEntryList& list, size_t first, const ColorRGBAf& tint)
{
    m_Batches.push_back(CanvasBatch());
    const UIDrawEntry& head = list.sortedEntries[first];
    if (head.marker)
    {
        m_Batches.back().nestedCanvasMarker = true;
        list.spans.push_back(UIGeometrySpan());
        return 1;
    }
    const int32_t material = head.materialID;
    const int firstSubBatch = m_UsedSubBatches;
    int subBatches = 0;
    size_t next = first;
    // Three entries of one material with textures A, A and B give one batch with two sub-batches.
    do
    {
        next += size_t(BuildSubBatch(list, next, tint));
        ++subBatches;
    } while (next < list.sortedEntries.size() && !list.sortedEntries[next].marker &&
             list.sortedEntries[next].materialID == material);
    CanvasBatch& batch = m_Batches.back();
    batch.materialID = material;
    batch.firstSubBatch = firstSubBatch;
    batch.subBatchCount = subBatches;
    return int(next - first);
}

int CanvasBatchData::BuildSubBatch(UIEntryList& list, size_t first, const ColorRGBAf& tint)
{
    // Sub-batches are reused from build to build with their property blocks, and the array grows
    // only when all are taken. It must grow before the reference below is taken, because growing
    // may move the elements.
    if (size_t(m_UsedSubBatches) == m_SubBatches.size())
    {
        CanvasSubBatch fresh;
        fresh.properties = new MaterialPropertyBlock();
        m_SubBatches.push_back(fresh);
    }
    CanvasSubBatch& sub = m_SubBatches[size_t(m_UsedSubBatches++)];
    const UIDrawEntry& q = list.sortedEntries[first];
    MaterialPropertyBlock& block = *sub.properties;
    // An element without a texture of its own draws its vertex colours: it names the built-in
    // white texture, which the pass multiplies in, where an empty name would bind nothing.
    TextureID texture = q.textureID;
    if (texture == 0)
        if (Texture2D* white = GetWhiteTexture())
            texture = white->GetTextureID();
    // All four properties are set every time, as a reused block still holds the values of an
    // earlier build.
    block.ReplacePropertyTexture(MainTexName(), kTexDim2D, texture);
    block.ReplacePropertyVector(TextureSampleAddName(), q.alphaOnly ? Vector4f(1.0f, 1.0f, 1.0f, 0.0f)
                                                                    : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    block.ReplacePropertyFloat(UseClipRectName(), q.hasClipping ? 1.0f : 0.0f);
    // The record's rectangle is x, y, width, height, while the shader gets two corners: (10, 20,
    // 100, 50) becomes (10, 20, 110, 70).
    block.ReplacePropertyVector(
        ClipRectName(),
        Vector4f(q.clipRect[0], q.clipRect[1], q.clipRect[0] + q.clipRect[2], q.clipRect[1] + q.clipRect[3]));
    sub.range = DrawBuffersRange();
    sub.range.topology = kPrimitiveTriangles;
    // Indices take two bytes each, so a sub-batch that starts after 300 indices begins at byte
    // 600.
    sub.range.firstIndexByte = uint32_t(m_BuilderIndexTotal) * 2u;
    sub.range.baseVertex = uint32_t(m_BuilderVertexTotal);
    sub.range.firstVertex = 0;
    const uint32_t baseVertex = sub.range.baseVertex;
    uint32_t vertexSum = 0;
    size_t added = 0;
    for (size_t i = first; i < list.sortedEntries.size(); ++i)
    {
        const UIDrawEntry& entry = list.sortedEntries[i];
        // Depth is not compared: entries are already in draw order, so a run may continue across
        // depths.
        if (i != first &&
            (entry.marker || entry.materialID != q.materialID || entry.hasClipping != q.hasClipping ||
             entry.textureID != q.textureID || entry.alphaOnly != q.alphaOnly ||
             (q.hasClipping && !ClipRectsNearlyEqual(entry.clipRect, q.clipRect))))
            break;
        // An entry too large for any sub-batch still gets one of its own.
        if (added > 0 && vertexSum + entry.subMesh.vertexCount > kMaxSubBatchVertices)
            break;
        UIGeometrySpan span;
        span.meshData = entry.meshData;
        span.firstVertex = entry.subMesh.firstVertex;
        span.vertexCount = entry.subMesh.vertexCount;
        span.firstIndexByte = entry.subMesh.firstByte;
        span.indexCount = entry.subMesh.indexCount;
        span.matrix = entry.matrix;
        const ColorRGBAf tintBack = ToColorRGBAf(ToColorRGBA32(tint));
        // The canvas alpha arrives in the tint: with a tint alpha of 1, a colour alpha of 0.8 and
        // a group alpha of 0.5 the vertices are multiplied by 0.4.
        span.colorMultiplier =
            ColorRGBAf(tintBack.r * entry.color.r, tintBack.g * entry.color.g, tintBack.b * entry.color.b,
                       tintBack.a * entry.color.a * entry.groupAlpha);
        span.subBatchBaseVertex = baseVertex;
        span.holdsMesh = entry.meshData != nullptr;
        list.spans.push_back(span);
        // These totals run on across all sub-batches, so the order of the spans is also their
        // order in the vertex and index buffers.
        m_BuilderVertexTotal += int(span.vertexCount);
        m_BuilderIndexTotal += int(span.indexCount);
        if (entry.canvasBounds.IsValid())
        {
            m_GeometryBounds.Encapsulate(entry.canvasBounds.GetMin());
            m_GeometryBounds.Encapsulate(entry.canvasBounds.GetMax());
        }
        vertexSum += entry.subMesh.vertexCount;
        ++added;
    }
    // Counts are the growth since the start of this sub-batch: with a first byte of 600 and a
    // total of 450 indices, 450 - 300 = 150.
    sub.range.vertexCount = uint32_t(m_BuilderVertexTotal) - baseVertex;
    sub.range.indexCount = uint32_t(m_BuilderIndexTotal) - sub.range.firstIndexByte / 2u;
    return int(added);
}

// --- Life cycle ---

void CanvasBatchData::EnsureBuffers(int vertexTotal, int indexTotal)
{
    // Without a device the buffers stay null, and ScheduleBatchBuild then leaves out the geometry
    // job.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_VertexDeclaration == nullptr)
    {
        ChannelInfo channels[kShaderChannelCount] = {};
        m_VertexStride = int(BuildDefaultChannelInfo(kVertexChannelMask, kVertexChannelsDefault, channels));
        if (MeshVertexFormat* format =
                GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(kVertexChannelMask))
            m_VertexDeclaration = format->GetVertexDeclaration(kVertexChannelMask, nullptr);
    }
    const size_t vertexBytes = size_t(std::max(vertexTotal, 0)) * sizeof(CanvasVertex);
    // A buffer whose contents were lost is replaced by a new one, which the size check below then
    // fills out to the needed size.
    if (m_VertexBuffer != nullptr && m_VertexBuffer->IsContentsLost())
    {
        device.DeleteVertexBuffer(m_VertexBuffer);
        m_VertexBuffer = nullptr;
    }
    if (m_VertexBuffer == nullptr)
        m_VertexBuffer = device.CreateVertexBuffer();
    // Resized only when too small, so the buffer never shrinks between builds. The null data
    // reserves space; the geometry job writes the vertices.
    if (m_VertexBuffer != nullptr && m_VertexBuffer->GetBufferSize() < vertexBytes)
        device.UpdateVertexBuffer(m_VertexBuffer, kGfxBufferModeDynamic, kGfxBufferModeDynamic,
                                  int(vertexBytes), nullptr, 0);
    const size_t indexBytes = size_t(std::max(indexTotal, 0)) * 2u;
    if (m_IndexBuffer != nullptr && m_IndexBuffer->IsContentsLost())
    {
        device.DeleteIndexBuffer(m_IndexBuffer);
        m_IndexBuffer = nullptr;
    }
    if (m_IndexBuffer == nullptr)
        m_IndexBuffer = device.CreateIndexBuffer();
    if (m_IndexBuffer != nullptr && m_IndexBuffer->GetBufferSize() < indexBytes)
        device.UpdateIndexBuffer(m_IndexBuffer, kGfxBufferModeDynamic, kGfxBufferModeDynamic, int(indexBytes),
                                 nullptr, 0);
}

void CanvasBatchData::ScheduleBatchBuild(int recordCount, const UIRenderRecord* records, float alpha,
                                         int vertexTotal, int indexTotal)
{
    // The jobs of the previous build write to the arrays cleared below, so they have to end first.
    Finish();
    m_Batches.clear();
    m_UsedSubBatches = 0;
    m_GeometryBounds = MinMaxAABB();
    EnsureBuffers(vertexTotal, indexTotal);
    // Returning here leaves an empty batch list and no job in flight, so a canvas without records
    // draws nothing.
    if (recordCount <= 0 || records == nullptr)
        return;
    // The property names are interned here, on the main thread, not by the batch job.
    MainTexName();
    TextureSampleAddName();
    UseClipRectName();
    ClipRectName();

    BatchBuildJob* job = new BatchBuildJob;
    job->batchData = this;
    // Only the pointer is kept: the records must stay in place and unchanged until the conversion
    // has run.
    job->records = records;
    job->list = new UIEntryList;
    // Sized for the worst case up front, because the parallel ranges write by index and the vector
    // must not grow under them.
    job->list->entries.resize(size_t(recordCount) * kEntriesPerRecord);
    job->tint = ColorRGBA32(255, 255, 255, NormalizedFloatToByte(alpha));
    job->rangeCount = ConfigureBlockRangesWithMinCount(job->ranges, unsigned(recordCount), kMinRecordsPerJob);
    const bool geometryJob = vertexTotal > 0 && indexTotal > 0 && IsGfxDevice() &&
                             m_VertexBuffer != nullptr && m_IndexBuffer != nullptr;
    // Decides who frees the list, and has to be set before the jobs are scheduled, as the batch
    // job reads it.
    job->freeListAtEnd = !geometryJob;
    // Copied out now: once the chain is scheduled, the batch job may already have deleted the job
    // struct.
    UIEntryList* list = job->list;

    JobFence converted;
    ScheduleJobForEachFence(converted, &ConvertRecordsJob, job, job->rangeCount, &CombineDrawEntriesJob);
    JobFence sorted;
    ScheduleJobFenceDepends(sorted, &SortDrawEntriesJob, job, converted);
    // Only this last fence is kept in the object. It depends on the sort, which depends on the
    // conversion, so waiting for it covers the whole chain.
    ScheduleJobFenceDepends(m_BatchFence, &BuildBatchesJob, job, sorted);

    if (!geometryJob)
        return;
    GfxDevice& device = GetGfxDevice();
    m_GeometryHandle = device.GetGeometryJobTasks().GetFences().Allocate();
    CanvasGeometryJobData* geometry = new CanvasGeometryJobData;
    geometry->mappedVertexCount = uint32_t(vertexTotal);
    geometry->mappedIndexCount = uint32_t(indexTotal);
    geometry->list = list;
    geometry->linear = GetActiveColorSpace() == 1;
    geometry->swizzled = Mesh::GetDeviceVertexSupport().swizzleColors;
    GeometryJobInstruction instruction;
    instruction.fence = m_GeometryHandle;
    instruction.data = geometry;
    // The spans exist only after the batch job, so the geometry job must wait for it.
    instruction.dependsOn = m_BatchFence;
    instruction.vertexBuffer = m_VertexBuffer;
    instruction.vertexOffset = 0;
    instruction.vertexSize = uint32_t(vertexTotal) * uint32_t(sizeof(CanvasVertex));
    instruction.indexBuffer = m_IndexBuffer;
    instruction.firstIndex = 0;
    instruction.indexCount = uint32_t(indexTotal);
    device.ScheduleGeometryJobs(&FillCanvasGeometryJob, &instruction, 1);
}

// Waits for the batch job and then ends the geometry job. The handle is zeroed so that a second
// call does not end the same job twice, and it is dropped even when the device is gone.
void CanvasBatchData::Finish()
{
    SyncFence(m_BatchFence);
    if (m_GeometryHandle != 0)
    {
        if (IsGfxDevice())
            GetGfxDevice().EndGeometryJob(m_GeometryHandle);
        m_GeometryHandle = 0;
    }
}

void CanvasBatchData::Release()
{
    // Jobs still running would use the property blocks and buffers freed below.
    Finish();
    for (CanvasSubBatch& sub : m_SubBatches)
    {
        // The sub-batches hold these blocks as raw pointers, so clearing the array alone would
        // leak them.
        delete sub.properties;
        sub.properties = nullptr;
    }
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.DeleteVertexBuffer(m_VertexBuffer);
        device.DeleteIndexBuffer(m_IndexBuffer);
    }
    m_VertexBuffer = nullptr;
    m_IndexBuffer = nullptr;
    m_Batches.clear_dealloc();
    m_SubBatches.clear_dealloc();
    m_UsedSubBatches = 0;
    // Only forgotten, not deleted, as it was obtained through the shared format cache. Null makes
    // EnsureBuffers fetch it again if the object is used after this.
    m_VertexDeclaration = nullptr;
    m_GeometryBounds = MinMaxAABB();
}
