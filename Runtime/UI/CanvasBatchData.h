#pragma once
// How a canvas turns its render records into draw calls. Each build converts the records
// into draw entries (one per material slot of a visible element), gives every entry a depth
// (an element only has to come after the earlier elements it overlaps, and only gets a new
// depth when it cannot share a draw call with the topmost of those), sorts the entries by
// depth, material, texture and position, and groups them into batches (one material) and
// sub-batches (one texture and clip state, at most 65535 vertices, drawn with one base
// vertex so 16-bit indices suffice). All geometry of a canvas lives in one vertex buffer and
// one index buffer that the geometry job fills (CanvasGeometryFill.h).
//
// Threads: a build runs as a chain of worker jobs (convert ranges in parallel, combine, sort,
// build batches) behind the batch fence. The main thread touches batches, sub-batches and
// buffers only after waiting for that fence and finishing the geometry job (Finish).

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/UI/UIRenderRecord.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class IndexBuffer;
class MaterialPropertyBlock;
class VertexBuffer;
class VertexDeclaration;

// One draw call's worth of one material slot of an element.
struct UIDrawEntry
{
    int32_t materialID = 0;
    TextureID textureID = 0;
    // One reference held while the entry is visible, then handed to its geometry span.
    SharedMeshGeometry* meshData = nullptr;
    SubMesh subMesh;
    int position = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    // The record's (minX, minY, -maxX, -maxY) and (maxX, maxY, -minX, -minY).
    alignas(16) float rectMin[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    alignas(16) float rectMax[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    MinMaxAABB canvasBounds;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float groupAlpha = 1.0f;
    float clipRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool alphaOnly = false;
    bool hasClipping = false;
    bool marker = false;
    bool flat = true;
    bool culled = false;
    bool visible = false;
};

struct UIDepthKey
{
    int32_t position;
    int32_t depth;
    int32_t materialID;
    uint32_t textureID;
};

// The entries placed so far on the current flat layer, by 120-unit cells of root canvas
// space: a new entry only looks at the entries stored in the cells its rectangle covers.
class UIDepthGrid
{
public:
    static constexpr float kCellSize = 120.0f;
    // A flat entry covering more cells is treated like a rotated one (above everything).
    static constexpr int64_t kMaxCellsPerEntry = 65536;

    static bool CoversTooManyCells(const UIDrawEntry& entry);

    // Empties the grid; later depths count from `base`.
    void Reset(int base);
    // The depth of the flat entry: base + the largest, over the stored entries it overlaps,
    // of their depth (+ 1 when it cannot share that one's batch); base alone when it
    // overlaps nothing.
    // `entries` is the list the stored positions index.
    int PlaceEntry(const UIDrawEntry& entry, const UIDrawEntry* entries);

private:
    static void CellRange(const UIDrawEntry& entry, int32_t& firstX, int32_t& firstY, int32_t& lastX,
                          int32_t& lastY);
    struct Stored
    {
        UIDepthKey key;
        float rectMin[4];
        float rectMax[4];
    };
    std::map<std::pair<int32_t, int32_t>, std::vector<Stored>> m_Cells;
    int m_Base = 0;
};

// What the geometry job copies for one entry of a sub-batch (or a placeholder for a nested
// canvas's batch, which holds no mesh).
struct UIGeometrySpan
{
    SharedMeshGeometry* meshData = nullptr;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    ColorRGBAf colorMultiplier{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t subBatchBaseVertex = 0;
    bool holdsMesh = false;
};

// One build's entries, made by the record jobs and freed by the geometry job (or by the
// batch job when no geometry job runs).
struct UIEntryList
{
    int vertexTotal = 0;
    int indexTotal = 0;
    int entryCount = 0;
    std::vector<UIDrawEntry> entries;
    std::vector<UIDrawEntry> sortedEntries;
    std::vector<UIGeometrySpan> spans;
};

struct CanvasBatch
{
    bool nestedCanvasMarker = false;
    int32_t materialID = 0;
    int firstSubBatch = 0;
    int subBatchCount = 0;
};

struct CanvasSubBatch
{
    // Made the first time the element is used and kept from build to build.
    MaterialPropertyBlock* properties = nullptr;
    DrawBuffersRange range;
};

class CanvasBatchData
{
public:
    static constexpr uint32_t kVertexChannelMask = 159;
    static constexpr uint32_t kMaxSubBatchVertices = 0xFFFF;

    CanvasBatchData() = default;
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;
    ~CanvasBatchData() { Release(); }

    // Starts a build of `recordCount` records (0: no batches at all) for a canvas of the
    // given cumulative alpha; vertex and index totals size the buffers and the geometry job.
    void ScheduleBatchBuild(int recordCount, const UIRenderRecord* records, float alpha, int vertexTotal,
                            int indexTotal);
    // Creates the buffers (and the vertex layout, once) and grows them to the totals.
    void EnsureBuffers(int vertexTotal, int indexTotal);
    // Waits for the build in flight and finishes its geometry job: afterwards batches,
    // sub-batches, bounds and buffers are complete.
    void Finish();
    // Finish, then gives back every property block, both buffers and both arrays; the next
    // build makes them again.
    void Release();

    const dynamic_array<CanvasBatch>& GetBatches() const { return m_Batches; }
    const dynamic_array<CanvasSubBatch>& GetSubBatches() const { return m_SubBatches; }
    int GetUsedSubBatches() const { return m_UsedSubBatches; }
    const MinMaxAABB& GetGeometryBounds() const { return m_GeometryBounds; }
    VertexBuffer* GetVertexBuffer() const { return m_VertexBuffer; }
    IndexBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
    VertexDeclaration* GetVertexDeclaration() const { return m_VertexDeclaration; }
    int GetVertexStride() const { return m_VertexStride; }
    bool IsBuildInFlight() const { return m_BatchFence.HasOutstandingWork() || m_GeometryHandle != 0; }

    // Walks sorted entries into batches, sub-batches and spans (the batch job's body, also
    // called directly by tests); `tint` is the canvas alpha as bytes (255, 255, 255, A).
    void BuildBatches(UIEntryList& list, const ColorRGBA32& tint);

private:
    int BuildBatch(UIEntryList& list, size_t first, const ColorRGBAf& tint);
    int BuildSubBatch(UIEntryList& list, size_t first, const ColorRGBAf& tint);

    dynamic_array<CanvasBatch> m_Batches{kMemDynamicArray};
    dynamic_array<CanvasSubBatch> m_SubBatches{kMemDynamicArray};
    int m_UsedSubBatches = 0;
    MinMaxAABB m_GeometryBounds;
    VertexBuffer* m_VertexBuffer = nullptr;
    IndexBuffer* m_IndexBuffer = nullptr;
    int m_VertexStride = 0;
    VertexDeclaration* m_VertexDeclaration = nullptr;
    JobFence m_BatchFence;
    GeometryJobFence m_GeometryHandle = 0;
    // Builder state of the batch walk.
    int m_BuilderVertexTotal = 0;
    int m_BuilderIndexTotal = 0;
};

// The entry of a record's material slot (slot 0 also stands for a record without
// materials); a visible entry takes one reference on the mesh data.
UIDrawEntry MakeDrawEntry(const UIRenderRecord& record, int slot);
bool ClipRectsNearlyEqual(const float a[4], const float b[4]);
// Whether `later` cannot share a draw call with `earlier`.
bool DrawEntriesBreakBatch(const UIDrawEntry& earlier, const UIDrawEntry& later);
// One key per entry, in list order, with each entry's depth.
std::vector<UIDepthKey> ComputeDrawEntryDepths(const UIDrawEntry* entries, int count);
// Sorts `list.entries` into `list.sortedEntries` by depth, material, texture, position.
void SortDrawEntries(UIEntryList& list);
// The record jobs run one after another on the calling thread: convert, combine, sort.
void ConvertAndSortRecords(UIEntryList& list, const UIRenderRecord* records, int recordCount);
