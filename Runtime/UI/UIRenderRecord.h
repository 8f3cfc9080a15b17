#pragma once
// What a canvas keeps per UI element: one render record per canvas renderer (and a second
// one for a renderer's pop draw), the slots that link a renderer to its records, and the
// render data that owns both lists. Records hold one reference on their mesh data from the
// mesh update until the record is cleared, detached or replaced. Main thread only; the
// canvas's worker jobs read the records only after the frame's queued updates ran.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

class CanvasRenderData;

// Where a renderer's record lives; the unattached value is (null, -1, -1, -1).
struct UIRecordSlot
{
    CanvasRenderData* renderData = nullptr;
    int recordIndex = -1;
    // Position of this slot's address in the render data's slot list.
    int slotIndex = -1;
    // Numbered by the canvas when it collects its hierarchy.
    int absoluteDepth = -1;

    bool IsAttached() const { return renderData != nullptr; }
    void Reset()
    {
        renderData = nullptr;
        recordIndex = -1;
        slotIndex = -1;
        absoluteDepth = -1;
    }
};

enum
{
    kUIRecordMaxMaterials = 5
};

struct alignas(16) UIRenderRecord
{
    int32_t materials[kUIRecordMaxMaterials] = {0, 0, 0, 0, 0};
    SubMesh subMeshes[kUIRecordMaxMaterials];
    // min(material count, sub-mesh count, 5)
    int materialCount = 0;
    TextureID textureID = 0;
    // One reference held by the record, or null.
    SharedMeshGeometry* meshData = nullptr;
    int recordIndex = 0;
    // Renderer local-to-world, pre-multiplied by the root canvas's world-to-local matrix.
    Matrix4x4f matrix = Matrix4x4f::identity;
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    // (minX, minY, -maxX, -maxY) and (maxX, maxY, -minX, -minY): two rectangles overlap when
    // every lane of one's minimum is below the other's maximum, one four-wide comparison.
    alignas(16) float rectMin[4] = {kInfinity, kInfinity, kInfinity, kInfinity};
    alignas(16) float rectMax[4] = {-kInfinity, -kInfinity, -kInfinity, -kInfinity};
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float groupAlpha = 1.0f;
    float clipRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool textureIsAlphaOnly = false;
    bool hasRectClipping = false;
    // The record stands for a nested canvas, at the place of its first renderer.
    bool nestedCanvasMarker = false;
    // The canvas-space z extent lies within 0.001 of 0.
    bool flat = true;
    bool culled = false;

    static constexpr float kInfinity = __builtin_huge_valf();

    // Drops the record's mesh data reference.
    void ReleaseMeshData()
    {
        if (meshData != nullptr)
            meshData->Release();
        meshData = nullptr;
    }
};

class CanvasRenderData
{
public:
    enum Flags : uint16_t
    {
        // Batches and geometry must be rebuilt.
        kCanvasGeometryDirty = 2,
        // The record list must be collected again from the hierarchy.
        kCanvasRecollect = 4
    };

    CanvasRenderData() = default;
    CanvasRenderData(const CanvasRenderData&) = delete;
    CanvasRenderData& operator=(const CanvasRenderData&) = delete;
    ~CanvasRenderData() { Release(); }

    // Points the slot at a new record with the default values and appends the slot's address
    // to the slot list; the slot's absolute depth is kept. Marks geometry and recollect.
    void AddRecord(UIRecordSlot& slot);
    // When the slot is attached: releases its record's mesh data, nulls its slot list entry
    // and resets the slot. Marks geometry and recollect in every case.
    void DetachSlot(UIRecordSlot& slot);
    // Resets every slot that points here, releases every record's mesh data, empties both
    // lists and zeroes both totals.
    void ClearRecords();
    // ClearRecords, then both lists give their memory back (the canvas leaves its manager).
    void Release();

    void SetFlags(uint16_t flags) { m_Flags = static_cast<uint16_t>(m_Flags | flags); }
    void ClearFlags(uint16_t flags) { m_Flags = static_cast<uint16_t>(m_Flags & ~flags); }
    bool HasFlags(uint16_t flags) const { return (m_Flags & flags) != 0; }
    uint16_t GetFlags() const { return m_Flags; }

    Matrix4x4f& GetRootMatrix() { return m_RootMatrix; }
    const Matrix4x4f& GetRootMatrix() const { return m_RootMatrix; }
    void SetRootMatrix(const Matrix4x4f& matrix) { m_RootMatrix = matrix; }

    dynamic_array<UIRecordSlot*>& GetSlots() { return m_Slots; }
    const dynamic_array<UIRecordSlot*>& GetSlots() const { return m_Slots; }
    dynamic_array<UIRenderRecord>& GetRecords() { return m_Records; }
    const dynamic_array<UIRenderRecord>& GetRecords() const { return m_Records; }
    UIRenderRecord& GetRecord(const UIRecordSlot& slot)
    {
        return m_Records[static_cast<size_t>(slot.recordIndex)];
    }

    int GetVertexTotal() const { return m_VertexTotal; }
    int GetIndexTotal() const { return m_IndexTotal; }
    void AddToTotals(int vertices, int indices)
    {
        m_VertexTotal += vertices;
        m_IndexTotal += indices;
    }

private:
    Matrix4x4f m_RootMatrix = Matrix4x4f::identity;
    // An entry is null after its slot was detached.
    dynamic_array<UIRecordSlot*> m_Slots{kMemDynamicArray};
    dynamic_array<UIRenderRecord> m_Records{kMemDynamicArray};
    int m_VertexTotal = 0;
    int m_IndexTotal = 0;
    uint16_t m_Flags = 0;
};
