// The mesh's bounds and the caches derived from its skin: the largest bone index, the 2- and
// 1-bone layouts and the per-bone boxes in bone space.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>

namespace
{
// The flag says whether a point was ever added. Without one the result is a zero box at the
// origin, so no centre or extent is taken from a box that never held a point.
AABB BoxOf(const MinMaxAABB& box, bool any)
{
    if (!any)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    return AABB(box.GetCenter(), box.GetExtent());
}

// Scratch arrays below this size live on the stack.
const size_t kBoneBoundsStackBytes = 2000;
} // namespace

// Grows one box over every base position and every blend shape position, each offset added alone
// to its base vertex: a vertex at x = 1 with an offset of 3 stretches the box to x = 4. Nobody is
// notified here; the public callers do that once all boxes are written.
void Mesh::RecalculateBoundsInternal()
{
    MinMaxAABB box;
    const uint32_t vertexCount = GetVertexCount();
    const StrideIterator<Vector3f> begin = GetVertexBegin();
    if (begin.GetPointer() != nullptr)
    {
        for (StrideIterator<Vector3f> it = begin, end = GetVertexEnd(); it != end; ++it)
            box.Encapsulate(*it);
        // A record that names a vertex at or past the count is skipped, because begin[] would read
        // beyond the positions.
        for (const BlendShapeVertex& record : m_BlendShapeData.vertices)
            if (record.index < vertexCount)
                box.Encapsulate(begin[record.index] + record.vertex);
    }
    m_LocalAABB = BoxOf(box, vertexCount != 0 && begin.GetPointer() != nullptr);
    for (size_t i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubmeshBoundsInternal(i);
}

// Only vertices that the sub-mesh's indices refer to count here, and blend shape offsets are left
// out, so this box can be smaller than the mesh's share of them.
void Mesh::RecalculateSubmeshBoundsInternal(size_t index)
{
    if (index >= GetSubMeshCount())
        return;
    SubMesh& sub = GetSubMeshes()[index];
    MinMaxAABB box;
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    const uint32_t vertexCount = GetVertexCount();
    const size_t indexCount = GetTotalIndexCount();
    // Indices are 16-bit, so a first byte of 12 means index 6.
    const size_t first = sub.firstByte / 2;
    bool any = false;
    if (positions.GetPointer() != nullptr && first <= indexCount)
    {
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(GetIndexBuffer().data()) + first;
        // A range that runs past the buffer is clipped: with 10 indices, a start of 6 and a count
        // of 9, only 4 are read. The test of the start above keeps this subtraction from wrapping.
        const size_t count = std::min<size_t>(sub.indexCount, indexCount - first);
        for (size_t k = 0; k < count; ++k)
            if (indices[k] < vertexCount)
            {
                box.Encapsulate(positions[indices[k]]);
                any = true;
            }
    }
    sub.localAABB = BoxOf(box, any);
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(kIntermediateUserBoundsChanged);
}

// An index out of range changes no box, yet both notifications are still sent.
void Mesh::RecalculateSubmeshBounds(size_t index)
{
    RecalculateSubmeshBoundsInternal(index);
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(kIntermediateUserBoundsChanged);
}

// Replaces the whole-mesh box only. The sub-mesh boxes keep their values, and a later
// RecalculateBounds overwrites what was set here.
void Mesh::SetBounds(const AABB& box)
{
    m_LocalAABB = box;
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(kIntermediateUserBoundsChanged);
}

void Mesh::SetBounds(size_t index, const AABB& box)
{
    // Must come before the sub-mesh record is looked up and written. The whole-mesh overload
    // writes a member of this object alone and makes no such call.
    UnshareMeshData();
    if (index < GetSubMeshCount())
        GetSubMeshes()[index].localAABB = box;
    NotifyObjectUsers(kDidModifyBounds);
    NotifyIntermediateUsers(kIntermediateUserBoundsChanged);
}

// m_MaxBoneIndex caches the scan: -1 means not scanned yet, -2 means a negative index was found,
// and anything else is the largest index. With a largest index of 5, a count of 6 passes and a
// count of 5 fails, without another scan.
bool Mesh::VerifyBoneIndices(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex != -1)
        return m_MaxBoneIndex < boneCount;
    // Stored before the loop so that the early return on a negative index leaves the failure
    // cached.
    m_MaxBoneIndex = -2;
    // Starting from 0 lets an empty skin pass for any count of at least one bone.
    int32_t largest = 0;
    for (const BoneInfluence& influence : GetSkin())
        for (int k = 0; k < 4; ++k)
        {
            if (influence.boneIndex[k] < 0)
                return false;
            largest = std::max(largest, influence.boneIndex[k]);
        }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}

// The 4-bone layout is the stored skin itself; the 2- and 1-bone layouts are built on first
// request and kept in the shared block. They count as current when their length matches the skin,
// so a change that keeps the length needs ClearSkinCache to take effect.
const void* Mesh::GetSkinInfluence(int bonesPerVertex)
{
    const dynamic_array<BoneInfluence, 16>& skin = GetSkin();
    if (skin.empty())
        return nullptr;
    SharedMeshGeometry& shared = *m_SharedData;
    switch (bonesPerVertex)
    {
    case 4:
        return skin.data();
    case 2:
        if (shared.m_Skin2.size() != skin.size())
        {
            shared.m_Skin2.resize_uninitialized(skin.size());
            for (size_t v = 0; v < skin.size(); ++v)
            {
                const BoneInfluence& in = skin[v];
                // The two kept weights are rescaled to sum to 1: 0.5 and 0.3 become 0.625 and
                // 0.375.
                const float sum = in.weight[0] + in.weight[1];
                BoneInfluence2& out = shared.m_Skin2[v];
                // Two zero weights give the first bone the whole vertex rather than NaN.
                out.weight[0] = sum != 0.0f ? in.weight[0] / sum : 1.0f;
                out.weight[1] = sum != 0.0f ? in.weight[1] / sum : 0.0f;
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return shared.m_Skin2.data();
    case 1:
        if (shared.m_Skin1.size() != skin.size())
        {
            shared.m_Skin1.resize_uninitialized(skin.size());
            // The first influence is taken as it stands; no search is made for the heaviest one.
            for (size_t v = 0; v < skin.size(); ++v)
                shared.m_Skin1[v] = skin[v].boneIndex[0];
        }
        return shared.m_Skin1.data();
    default:
        return nullptr;
    }
}

const dynamic_array<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    const size_t boneCount = GetBindposeCount();
    // A length equal to the bone count marks the boxes as already built, even if they were left
    // empty below for lack of positions or a matching skin.
    if (m_CachedBonesAABB.size() == boneCount)
        return m_CachedBonesAABB;
    // This check is what allows the loops below to index boxes and bind poses by bone without
    // testing each index.
    if (!VerifyBoneIndices(int(boneCount)))
    {
        ErrorStringObject("Bone influences index is not within the number of bones.", GetInstanceID());
        m_CachedBonesAABB.clear();
        return m_CachedBonesAABB;
    }
    m_CachedBonesAABB.resize_initialized(boneCount, MinMaxAABB());
    const dynamic_array<BoneInfluence, 16>& skin = GetSkin();
    const dynamic_array<Matrix4x4f>& bindposes = GetBindpose();
    const StrideIterator<Vector3f> positions = GetVertexBegin();
    const uint32_t vertexCount = GetVertexCount();
    if (positions.GetPointer() == nullptr || skin.size() != vertexCount)
        return m_CachedBonesAABB;

    const dynamic_array<BlendShapeVertex>& shapeVertices = m_BlendShapeData.vertices;
    if (shapeVertices.empty())
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            for (int k = 0; k < 4; ++k)
                if (skin[v].weight[k] > 0.0f)
                {
                    const int32_t bone = skin[v].boneIndex[k];
                    // The bind pose takes the position from mesh space into the bone's own space,
                    // where the box stays valid however the bone moves.
                    m_CachedBonesAABB[bone].Encapsulate(bindposes[bone].MultiplyPoint3(positions[v]));
                }
        return m_CachedBonesAABB;
    }

    // With blend shapes each vertex is a small box around its position and every frame's
    // offset; the bone boxes take its two opposite corners.
    const size_t bytes = size_t(vertexCount) * sizeof(Vector3f);
    // Room for two arrays, each under the limit: with 12-byte vectors, 166 vertices need 1992
    // bytes apiece and fit, while 167 need 2004 and go to the heap.
    alignas(16) uint8_t stackScratch[2 * kBoneBoundsStackBytes];
    dynamic_array<Vector3f> heapScratch(kMemTempAlloc);
    Vector3f* lo;
    if (bytes < kBoneBoundsStackBytes)
        lo = reinterpret_cast<Vector3f*>(stackScratch);
    else
    {
        heapScratch.resize_uninitialized(size_t(vertexCount) * 2);
        lo = heapScratch.data();
    }
    Vector3f* hi = lo + vertexCount;
    for (uint32_t v = 0; v < vertexCount; ++v)
        lo[v] = hi[v] = positions[v];
    for (const BlendShapeVertex& record : shapeVertices)
        if (record.index < vertexCount)
        {
            const Vector3f p = positions[record.index] + record.vertex;
            lo[record.index] = Min(lo[record.index], p);
            hi[record.index] = Max(hi[record.index], p);
        }
    for (uint32_t v = 0; v < vertexCount; ++v)
        for (int k = 0; k < 4; ++k)
            if (skin[v].weight[k] > 0.0f)
            {
                const int32_t bone = skin[v].boneIndex[k];
                m_CachedBonesAABB[bone].Encapsulate(bindposes[bone].MultiplyPoint3(lo[v]));
                m_CachedBonesAABB[bone].Encapsulate(bindposes[bone].MultiplyPoint3(hi[v]));
            }
    return m_CachedBonesAABB;
}

// Run this whenever the skin changes. It resets each derived copy to the state its getter reads as
// not built, including the device's skin buffers.
void Mesh::ClearSkinCache()
{
    m_CachedBonesAABB.clear();
    SharedMeshGeometry& shared = *m_SharedData;
    shared.m_Skin2.clear_dealloc();
    shared.m_Skin1.clear_dealloc();
    m_MaxBoneIndex = -1;
    MeshGpuBuffers::InvalidateGpuSkinSourceBuffers(*this);
}
