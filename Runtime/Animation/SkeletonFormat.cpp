/*
 * Builds, copies and searches skeletons and poses that live in a caller's blob allocator, and
 * turns local poses into global ones. The creating and copying functions go through two helpers,
 * one for the record and one for its arrays, and nothing here frees what they allocate. An array's
 * count is set only once its elements exist, so a failed allocation shows as a count of 0 in a
 * record that is still returned. Callers therefore check both the pointer and the count.
 */
#include "Runtime/Animation/SkeletonFormat.h"

#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/XformMath.h"
#include "Runtime/Foundation/Log/LogAssert.h"

#include <cstdio>
#include <cstring>

namespace
{
template <class T> T* NewRigRecord(OffsetPtrArrayAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    return new (memory) T();
}

// `requested` default elements; storage that cannot be had leaves the array empty (count 0).
template <class T>
T* NewRigArray(uint32_t& count, OffsetPtr<T>& data, uint32_t requested, OffsetPtrArrayAllocator& allocator)
{
    count = 0;
    data.Set(nullptr);
    if (requested == 0)
        return nullptr;
    // Node and identifier arrays are aligned to 4 bytes; element types that need more than 4 get
    // 16.
    void* storage = allocator.Allocate(size_t(requested) * sizeof(T), rigformat::RigElementAlignment<T>());
    if (storage == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(storage);
    for (uint32_t i = 0; i < requested; ++i)
        new (elements + i) T(DefaultRigElement<T>());
    data.Set(elements);
    count = requested;
    return elements;
}
} // namespace

namespace rigformat
{
void ReportSkeletonCountMismatch(uint32_t nodeCount, uint32_t idCount, void* userData)
{
    // The pointer is cast back from void without a check, so userData must have been stored as an
    // OffsetPtrArrayAllocator pointer or be null. An allocator of another kind, or null, only gets
    // the log line.
    auto* allocator = static_cast<OffsetPtrArrayAllocator*>(userData);
    if (auto* reader = dynamic_cast<RigReadAllocator*>(allocator))
        reader->MarkRefused();
    char message[160];
    std::snprintf(message, sizeof(message),
                  "Skeleton has %u nodes but %u node identifiers; keeping the shorter count", nodeCount,
                  idCount);
    ErrorString(message);
}
} // namespace rigformat

Skeleton* CreateSkeleton(uint32_t count, uint32_t axesCount, OffsetPtrArrayAllocator& allocator)
{
    Skeleton* skeleton = NewRigRecord<Skeleton>(allocator);
    if (skeleton == nullptr)
        return nullptr;
    uint32_t idCount = 0;
    NewRigArray(skeleton->m_Count, skeleton->m_Node, count, allocator);
    // Sized from the count the nodes really got: if the node array failed, both counts are 0 and
    // agree. A mismatch means the identifiers failed, and the nodes are then dropped too because
    // both arrays share m_Count.
    NewRigArray(idCount, skeleton->m_ID, skeleton->m_Count, allocator);
    if (idCount != skeleton->m_Count)
    {
        skeleton->m_Count = 0;
        skeleton->m_Node.Set(nullptr);
        skeleton->m_ID.Set(nullptr);
    }
    NewRigArray(skeleton->m_AxesCount, skeleton->m_AxesArray, axesCount, allocator);
    return skeleton;
}

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, OffsetPtrArrayAllocator& allocator)
{
    SkeletonPose* pose = NewRigRecord<SkeletonPose>(allocator);
    if (pose != nullptr)
        NewRigArray(pose->m_Count, pose->m_X, skeleton.m_Count, allocator);
    return pose;
}

Skeleton* CopySkeleton(const Skeleton& source, OffsetPtrArrayAllocator& allocator)
{
    Skeleton* copy = CreateSkeleton(source.m_Count, source.m_AxesCount, allocator);
    // Storage that could not be had leaves the copy empty rather than half-filled.
    if (copy != nullptr && !SkeletonCopy(source, *copy))
    {
        // Only the counts are reset and the array offsets stay set, so the counts decide what may
        // be read.
        copy->m_Count = 0;
        copy->m_AxesCount = 0;
    }
    return copy;
}

SkeletonPose* CopySkeletonPose(const SkeletonPose& source, OffsetPtrArrayAllocator& allocator)
{
    SkeletonPose* copy = NewRigRecord<SkeletonPose>(allocator);
    if (copy == nullptr)
        return nullptr;
    xform* x = NewRigArray(copy->m_Count, copy->m_X, source.m_Count, allocator);
    // When the array could not be had, m_Count is 0 and the null x is not touched.
    for (uint32_t i = 0; i < copy->m_Count; ++i)
        x[i] = source.m_X.Get()[i];
    return copy;
}

int FindIndexInOffsetPtrArray(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    for (uint32_t i = 0; ids != nullptr && i < skeleton.m_Count; ++i)
        if (ids[i] == id)
            return int(i);
    return -1;
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    uint32_t count = skeleton.m_Count;
    count = local.m_Count < count ? local.m_Count : count;
    count = global.m_Count < count ? global.m_Count : count;
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* in = local.m_X.Get();
    xform* out = global.m_X.Get();
    // One forward pass is enough because out[parent] is finished before its child is reached. With
    // parents -1, 0, 1 the third node becomes (in[0] * in[1]) * in[2].
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        // A parent must precede its child; any other link is treated as a root.
        out[i] = parent >= 0 && uint32_t(parent) < i ? XformMul(out[parent], in[i]) : in[i];
    }
}

