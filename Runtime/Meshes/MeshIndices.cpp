// The index side of mesh editing: setting one sub-mesh's indices and topology inside the
// gap-free chain of sub-mesh slices, resizing the sub-mesh list, and reading indices and
// triangles back (strips and quads converted to triangle lists).

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Utilities/TriangleStrips.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>

namespace
{
bool HasTriangles(GfxPrimitiveType topology)
{
    return topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStrip ||
           topology == kPrimitiveQuads;
}

uint32_t ReadIndex(const void* indices, size_t i, bool sixteen)
{
    return sixteen ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
}
} // namespace

bool Mesh::SetIndices(const uint32_t* indices, size_t count, size_t subMesh, GfxPrimitiveType topology)
{
    return SetIndicesComplex(indices, count, subMesh, topology, 0);
}

bool Mesh::SetIndices(const uint16_t* indices, size_t count, size_t subMesh, GfxPrimitiveType topology)
{
    return SetIndicesComplex(indices, count, subMesh, topology, kIndices16Bit);
}

bool Mesh::SetIndicesComplex(const void* indices, size_t count, size_t subMesh, GfxPrimitiveType topology,
                             int flags)
{
    UnshareMeshData();
    const bool resizeOnly = (flags & kIndicesResizeOnly) != 0;
    if (indices == nullptr && count != 0 && !resizeOnly)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject(
            "Failed setting triangles. The number of supplied triangle indices must be a multiple "
            "of 3.",
            GetInstanceID());
        return false;
    }
    if (topology < kPrimitiveTriangles || topology > kPrimitivePoints)
    {
        ErrorStringObject("Failed setting triangles. Unknown topology.", GetInstanceID());
        return false;
    }
    const uint32_t vertexCount = GetVertexCount();
    if (!resizeOnly)
    {
        const bool sixteen = (flags & kIndices16Bit) != 0;
        for (size_t i = 0; i < count; ++i)
            if (ReadIndex(indices, i, sixteen) >= vertexCount)
            {
                ErrorStringObject(
                    Format("Failed setting triangles. Some indices are referencing out of bounds "
                           "vertices. IndexCount: %d, VertexCount: %d",
                           int(count), int(vertexCount))
                        .c_str(),
                    GetInstanceID());
                return false;
            }
    }

    SetIndexData(subMesh, count, indices, topology, flags);
    SubMesh& sub = GetSubMeshes()[subMesh];
    if ((flags & kIndicesWholeMeshRange) != 0)
    {
        sub.firstVertex = 0;
        sub.vertexCount = vertexCount;
        sub.localAABB = m_LocalAABB;
    }
    else
    {
        UpdateSubMeshVertexRange(subMesh);
        if ((flags & kIndicesDontRecalculateBounds) == 0)
            RecalculateSubmeshBounds(subMesh);
    }
    m_Flags |= kIndexDataDirty;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesAABB.clear();
    NotifyObjectUsers(kDidModifyMesh);
    return true;
}

void Mesh::SetIndexData(size_t subMesh, size_t count, const void* indices, GfxPrimitiveType topology,
                        int flags)
{
    dynamic_array<uint8_t>& buffer = GetIndexBuffer();
    dynamic_array<SubMesh>& subMeshes = GetSubMeshes();
    SubMesh& sub = subMeshes[subMesh];
    // The slice is clipped to the buffer, whatever the stored ranges said.
    const size_t first = std::min<size_t>(sub.firstByte & ~1u, buffer.size());
    const size_t oldBytes = std::min<size_t>(size_t(sub.indexCount) * 2, buffer.size() - first);
    const size_t newBytes = count * 2;
    if (newBytes > oldBytes)
    {
        const size_t grow = newBytes - oldBytes;
        const size_t tail = buffer.size() - (first + oldBytes);
        buffer.resize_initialized(buffer.size() + grow, 0);
        std::memmove(buffer.data() + first + newBytes, buffer.data() + first + oldBytes, tail);
        std::memset(buffer.data() + first + oldBytes, 0, grow);
    }
    else if (newBytes < oldBytes)
    {
        const size_t shrink = oldBytes - newBytes;
        std::memmove(buffer.data() + first, buffer.data() + first + shrink, buffer.size() - first - shrink);
        buffer.resize_uninitialized(buffer.size() - shrink);
    }
    sub.firstByte = uint32_t(first);
    sub.indexCount = uint32_t(count);
    sub.topology = topology;
    for (size_t i = subMesh + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + 2 * subMeshes[i - 1].indexCount;
    if ((flags & kIndicesResizeOnly) != 0 || indices == nullptr)
        return;
    uint16_t* out = reinterpret_cast<uint16_t*>(buffer.data() + first);
    const bool sixteen = (flags & kIndices16Bit) != 0;
    for (size_t i = 0; i < count; ++i)
        out[i] = uint16_t(ReadIndex(indices, i, sixteen));
}

void Mesh::UpdateSubMeshVertexRange(size_t subMesh)
{
    UnshareMeshData();
    SubMesh& sub = GetSubMeshes()[subMesh];
    const size_t indexCount = GetTotalIndexCount();
    const size_t first = sub.firstByte / 2;
    if (sub.indexCount == 0 || first >= indexCount)
    {
        sub.firstVertex = 0;
        sub.vertexCount = 0;
        return;
    }
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(GetIndexBuffer().data()) + first;
    const size_t count = std::min<size_t>(sub.indexCount, indexCount - first);
    uint16_t lowest = 0xFFFF, highest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        lowest = std::min(lowest, indices[i]);
        highest = std::max(highest, indices[i]);
    }
    sub.firstVertex = lowest;
    sub.vertexCount = uint32_t(highest) - lowest + 1;
}

void Mesh::SetSubMeshCount(size_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<SubMesh>& subMeshes = GetSubMeshes();
    if (count == 0)
    {
        GetIndexBuffer().clear_dealloc();
        subMeshes.clear();
        return;
    }
    if (count < subMeshes.size())
    {
        GetIndexBuffer().resize_uninitialized(
            std::min<size_t>(subMeshes[count].firstByte, GetIndexBuffer().size()));
        subMeshes.resize_uninitialized(count);
        return;
    }
    if (count == subMeshes.size())
        return;
    SubMesh appended;
    appended.firstByte = uint32_t(GetIndexBuffer().size());
    subMeshes.resize_initialized(count, appended);
    if (recalculateBounds)
        RecalculateBounds();
}

Mesh::AppendTrianglesReturnCode Mesh::AppendTriangles(std::vector<uint32_t>& out, size_t subMesh,
                                                      const dynamic_array<SubMesh>& subMeshes,
                                                      const SharedMeshGeometry& shared)
{
    if (subMesh >= subMeshes.size())
        return kAppendTrianglesSubmeshOutOfRange;
    const SubMesh& sub = subMeshes[subMesh];
    if (!HasTriangles(sub.topology))
        return kAppendTrianglesNoTriangles;
    const size_t indexCount = shared.m_IndexBuffer.size() / 2;
    const size_t first = sub.firstByte / 2;
    if (first >= indexCount)
        return kAppendTrianglesSuccess;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(shared.m_IndexBuffer.data()) + first;
    const size_t count = std::min<size_t>(sub.indexCount, indexCount - first);
    if (sub.topology == kPrimitiveTriangles)
        out.insert(out.end(), indices, indices + count);
    else if (sub.topology == kPrimitiveTriangleStrip)
    {
        std::vector<uint32_t> triangles;
        Destripify(indices, int(count), triangles);
        out.insert(out.end(), triangles.begin(), triangles.end());
    }
    else
        for (size_t q = 0; q + 3 < count; q += 4)
            out.insert(out.end(), {indices[q], indices[q + 1], indices[q + 2], indices[q], indices[q + 2],
                                   indices[q + 3]});
    return kAppendTrianglesSuccess;
}

bool Mesh::AppendTriangles(std::vector<uint32_t>& out, size_t subMesh) const
{
    const AppendTrianglesReturnCode code = AppendTriangles(out, subMesh, GetSubMeshes(), *m_SharedData);
    if (code == kAppendTrianglesSubmeshOutOfRange)
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
    else if (code == kAppendTrianglesNoTriangles)
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
    return code == kAppendTrianglesSuccess;
}

void Mesh::GetTriangles(std::vector<uint32_t>& out, size_t subMesh) const
{
    out.clear();
    AppendTriangles(out, subMesh);
}

void Mesh::GetTriangles(std::vector<uint32_t>& out) const
{
    out.clear();
    for (size_t i = 0; i < GetSubMeshCount(); ++i)
        AppendTriangles(out, i);
}

void Mesh::GetIndices(std::vector<uint32_t>& out, size_t subMesh) const
{
    out.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& sub = GetSubMeshes()[subMesh];
    const size_t indexCount = GetTotalIndexCount();
    const size_t first = sub.firstByte / 2;
    if (first >= indexCount)
        return;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(GetIndexBuffer().data()) + first;
    out.assign(indices, indices + std::min<size_t>(sub.indexCount, indexCount - first));
}

bool Mesh::ExtractTriangle(uint32_t triangle, uint32_t* out) const
{
    std::vector<uint32_t> triangles;
    GetTriangles(triangles);
    if (triangles.size() < 3 * size_t(triangle) + 3)
        return false;
    std::memcpy(out, triangles.data() + 3 * size_t(triangle), 3 * sizeof(uint32_t));
    return true;
}
