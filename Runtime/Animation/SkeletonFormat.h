#pragma once
// The rig records of the avatar: a Skeleton (node tree, one identifier per node, the joint
// axes of the human nodes) and a SkeletonPose (one xform per node), in their stored form
// (every transfer back end) and their blob form (BlobWrite, running-process layout). The
// records are plain data living in a blob allocator (a reader's user data); an element a
// reader allocates starts at its default (Node (-1, -1), default Axes, identity xform, zero
// identifier) before its stored fields are read, so fields missing from a stored tree keep it.

#include "Runtime/Animation/ChainedBlockAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Serialization/Files/BlobWrite.h"
#include "Runtime/Serialization/Files/OffsetPtrArray.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

template <> struct SerializeTraits<Limit>
{
    typedef Limit value_type;
    static const char* GetTypeString() { return "Limit"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 32;
    template <class TransferFunction> static void Transfer(Limit& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Min, "m_Min");
        transfer.Transfer(data.m_Max, "m_Max");
    }
};

template <> struct SerializeTraits<Axes>
{
    typedef Axes value_type;
    static const char* GetTypeString() { return "Axes"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 88;
    template <class TransferFunction> static void Transfer(Axes& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_PreQ, "m_PreQ");
        transfer.Transfer(data.m_PostQ, "m_PostQ");
        transfer.Transfer(data.m_Sgn, "m_Sgn");
        transfer.Transfer(data.m_Limit, "m_Limit");
        transfer.Transfer(data.m_Length, "m_Length");
        transfer.Transfer(data.m_Type, "m_Type");
    }
};

// The stored default of an Axes element: identity frames, the empty range, length 1, type 3.
inline Axes DefaultStoredAxes()
{
    return NoAxes();
}

struct SkeletonNode
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;
    static const char* GetTypeString() { return "Node"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentId, "m_ParentId");
        transfer.Transfer(m_AxesId, "m_AxesId");
    }
};

// The element a reader allocates before reading it.
template <class T> inline T DefaultRigElement()
{
    return T();
}
template <> inline Axes DefaultRigElement<Axes>()
{
    return DefaultStoredAxes();
}

// A blob array whose freshly allocated elements hold their defaults.
template <class T> class RigArrayTransfer : public OffsetPtrArrayTransfer<T>
{
public:
    using OffsetPtrArrayTransfer<T>::OffsetPtrArrayTransfer;
    void resize(size_t count)
    {
        OffsetPtrArrayTransfer<T>::resize(count);
        T* elements = this->storage();
        if (elements == nullptr)
            return;
        for (size_t i = 0; i < count; ++i)
            new (elements + i) T(DefaultRigElement<T>());
    }
};

template <typename T> struct ContainerTraits<RigArrayTransfer<T>>
{
    typedef T value_type;
    static void Resize(RigArrayTransfer<T>& container, size_t count, MemLabelId) { container.resize(count); }
    static T* Data(RigArrayTransfer<T>& container) { return container.storage(); }
};

template <typename T>
struct SerializeTraits<RigArrayTransfer<T>> : SerializeTraitsForSequence<RigArrayTransfer<T>>
{
};

// A blob allocator that a reader marks when the data it read must be refused as a whole.
class RigReadAllocator : public ChainedBlockAllocator
{
public:
    using ChainedBlockAllocator::ChainedBlockAllocator;
    void MarkRefused() { m_Refused = true; }
    bool Refused() const { return m_Refused; }
    void ClearRefused() { m_Refused = false; }

private:
    bool m_Refused = false;
};

namespace rigformat
{
// Offset fields start on their own width in the running layout; the blob writer places
// fields at 4 bytes, so the gap after a 4-byte count is written as padding.
inline void AlignOffsetField(BlobWrite& transfer)
{
    while (transfer.GetActiveOffset() % transfer.PointerSize() != 0)
    {
        uint8_t zero = 0;
        transfer.Transfer(zero, "pad");
    }
}

template <class T, class TransferFunction>
void TransferRigArray(TransferFunction& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name)
{
    RigArrayTransfer<T> array(data, count, transfer.GetUserData());
    transfer.Transfer(array, name);
}

template <class T> constexpr size_t RigElementAlignment()
{
    return alignof(T) > 4 ? 16 : 4;
}

// The blob form of one array field: the offset to `count` elements placed after the record.
template <class T> void TransferRigArrayField(BlobWrite& transfer, OffsetPtr<T>& data, uint32_t count)
{
    AlignOffsetField(transfer);
    transfer.TransferOffsetPtrArray(data, count, RigElementAlignment<T>());
}

// Logs a stored skeleton whose node and identifier arrays differ in length, and marks a reading
// RigReadAllocator (the reader's user data) as holding refused data.
void ReportSkeletonCountMismatch(uint32_t nodeCount, uint32_t idCount, void* userData);
} // namespace rigformat

struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonNode> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    static const char* GetTypeString() { return "Skeleton"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            transfer.Transfer(m_Count, "m_Count");
            rigformat::TransferRigArrayField(transfer, m_Node, m_Count);
            rigformat::TransferRigArrayField(transfer, m_ID, m_Count);
            transfer.Transfer(m_AxesCount, "m_AxesCount");
            rigformat::TransferRigArrayField(transfer, m_AxesArray, m_AxesCount);
        }
        else
        {
            rigformat::TransferRigArray(transfer, m_Node, m_Count, "m_Node");
            // Both arrays share m_Count in memory; the identifiers are read with their own
            // stored count, and a skeleton whose two counts differ keeps the shorter one, so
            // neither array is indexed past what was stored.
            uint32_t idCount = m_Count;
            rigformat::TransferRigArray(transfer, m_ID, idCount, "m_ID");
            if (transfer.IsReading() && idCount != m_Count)
            {
                rigformat::ReportSkeletonCountMismatch(m_Count, idCount, transfer.GetUserData());
                m_Count = idCount < m_Count ? idCount : m_Count;
                if (m_Count == 0)
                {
                    m_Node.Set(nullptr);
                    m_ID.Set(nullptr);
                }
            }
            rigformat::TransferRigArray(transfer, m_AxesArray, m_AxesCount, "m_AxesArray");
        }
    }
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    static const char* GetTypeString() { return "SkeletonPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            transfer.Transfer(m_Count, "m_Count");
            rigformat::TransferRigArrayField(transfer, m_X, m_Count);
        }
        else
            rigformat::TransferRigArray(transfer, m_X, m_Count, "m_X");
    }
};

// The operations over the records, with storage from `allocator` (null when it has none).
// A skeleton of `count` nodes (-1, -1), zero identifiers and `axesCount` default axes.
Skeleton* CreateSkeleton(uint32_t count, uint32_t axesCount, OffsetPtrArrayAllocator& allocator);
// One identity transform per node of `skeleton`.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, OffsetPtrArrayAllocator& allocator);
Skeleton* CopySkeleton(const Skeleton& source, OffsetPtrArrayAllocator& allocator);
SkeletonPose* CopySkeletonPose(const SkeletonPose& source, OffsetPtrArrayAllocator& allocator);
// The first node whose identifier is `id`, -1 when none.
int FindIndexInOffsetPtrArray(const Skeleton& skeleton, uint32_t id);
inline int FindSkeletonNodeIndex(const Skeleton& skeleton, uint32_t id)
{
    return FindIndexInOffsetPtrArray(skeleton, id);
}
// global[i] = global[parent] ∘ local[i] in node order (a node without parent keeps its local);
// the poses hold the skeleton's node count.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
