#pragma once
// The compiled animator controller: layers, state machines, states with their transitions
// and blend trees, entry and exit selector nodes, parameters and their default values. The
// whole tree lives in one blob allocator (the controller's ChainedBlockAllocator) and is
// released as a whole; no record holds a plain pointer: every reference is a self-relative
// OffsetPtr, so records never move once built. An array is a u32 count immediately followed
// by an OffsetPtr to its first element; arrays of records hold one OffsetPtr per element.
// Built once (on the loading thread), then only read, by several animators at once.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Serialization/Files/BlobWrite.h"
#include "Runtime/Serialization/Files/OffsetPtrArray.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Parameter types of a ValueConstant's m_Type.
enum ControllerParameterType
{
    kParameterFloat = 1,
    kParameterInt = 3,
    kParameterBool = 4,
    kParameterTrigger = 9
};

enum ConditionMode
{
    kConditionModeIf = 1,
    kConditionModeIfNot = 2,
    kConditionModeGreater = 3,
    kConditionModeLess = 4,
    kConditionModeExitTime = 5, // never passes a parameter test
    kConditionModeEquals = 6,
    kConditionModeNotEqual = 7
};

enum TransitionInterruptionSource
{
    kInterruptionSourceNone = 0,
    kInterruptionSourceSource = 1,
    kInterruptionSourceDestination = 2,
    kInterruptionSourceSourceThenDestination = 3,
    kInterruptionSourceDestinationThenSource = 4
};

// Any value other than additive behaves as override.
enum LayerBlendingMode
{
    kLayerBlendingModeOverride = 0,
    kLayerBlendingModeAdditive = 1
};

enum BlendTreeType
{
    kBlendTreeSimple1D = 0,
    kBlendTreeSimpleDirectional2D = 1,
    kBlendTreeFreeformDirectional2D = 2,
    kBlendTreeFreeformCartesian2D = 3,
    kBlendTreeDirect = 4
};

// Destinations of transitions: -1 is none (tested first), below 30000 a state index, from
// 30000 on the selector node at (value - 30000).
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;
constexpr uint32_t kSelectorStateEncoding = 30000;
inline bool IsStateDestination(uint32_t destination)
{
    return destination != kNoDestination && destination < kSelectorStateEncoding;
}
inline bool IsSelectorDestination(uint32_t destination)
{
    return destination != kNoDestination && destination >= kSelectorStateEncoding;
}
inline uint32_t SelectorIndexOf(uint32_t destination)
{
    return destination - kSelectorStateEncoding;
}

// Construction inside a blob: raw memory from the allocator with the record's defaults, or
// null when the allocator has none.
template <class T> T* NewBlobRecord(OffsetPtrArrayAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    return new (memory) T();
}

// A new record set into slot `index` of a blob array of record pointers, for code that fills a
// constant record by record: the record, or null when the allocator has none.
template <class PointerArray>
auto* NewBlobRecordIn(OffsetPtrArrayAllocator& allocator, PointerArray& array, uint32_t index)
{
    using T = std::remove_reference_t<decltype(*array.Get()[0].Get())>;
    T* made = NewBlobRecord<T>(allocator);
    array.Get()[index].Set(made);
    return made;
}

// The count first, then zeroed storage for it; a count of 0, or storage that could not be
// had, leaves a null pointer (the count keeps the requested value).
template <class T>
void AllocateBlobArray(uint32_t& count, OffsetPtr<T>& data, uint32_t requested,
                       OffsetPtrArrayAllocator& allocator)
{
    count = requested;
    void* storage = requested != 0 ? allocator.Allocate(size_t(requested) * sizeof(T), alignof(T)) : nullptr;
    if (storage != nullptr)
        std::memset(storage, 0, size_t(requested) * sizeof(T));
    data.Set(static_cast<T*>(storage));
}

// Element i of an array of records (the array's i-th offset pointer resolved).
template <class T> T& BlobRecordAt(const OffsetPtr<OffsetPtr<T>>& data, uint32_t index)
{
    return *data.Get()[index].Get();
}

// An array of records as a transfer sees it: a "vector" of "OffsetPtr" nodes, each holding
// its record as "data". Reading takes the pointer storage and one default record per element
// from the blob allocator (the transfer's user data); writing first gives every null element
// a default record, so a stream always holds complete records.
template <class T> class BlobRecordArrayTransfer
{
public:
    typedef BlobPointee<T> value_type;
    BlobRecordArrayTransfer(OffsetPtr<OffsetPtr<T>>& data, uint32_t& count, void* allocator)
        : m_Data(data), m_Count(count), m_Allocator(static_cast<OffsetPtrArrayAllocator*>(allocator))
    {
        for (uint32_t i = 0; i < m_Count && !m_Data.IsNull(); ++i)
        {
            OffsetPtr<T>& element = m_Data.Get()[i];
            if (element.IsNull() && m_Allocator != nullptr)
                element.Set(NewBlobRecord<T>(*m_Allocator));
            m_Slots.push_back({element.Get()});
        }
    }
    size_t size() const { return m_Slots.size(); }
    void resize(size_t count)
    {
        m_Slots.clear();
        if (m_Allocator == nullptr || count > UINT32_MAX)
        {
            m_Count = 0;
            m_Data.Set(nullptr);
            m_Slots.resize(count, value_type{nullptr});
            return;
        }
        AllocateBlobArray(m_Count, m_Data, static_cast<uint32_t>(count), *m_Allocator);
        for (size_t i = 0; i < count; ++i)
        {
            T* record = m_Data.IsNull() ? nullptr : NewBlobRecord<T>(*m_Allocator);
            if (record != nullptr)
                m_Data.Get()[i].Set(record);
            m_Slots.push_back({record});
        }
    }
    value_type* data() { return m_Slots.data(); }
    value_type* begin() { return m_Slots.data(); }
    value_type* end() { return m_Slots.data() + m_Slots.size(); }

private:
    OffsetPtr<OffsetPtr<T>>& m_Data;
    uint32_t& m_Count;
    OffsetPtrArrayAllocator* m_Allocator;
    std::vector<value_type> m_Slots;
};

template <typename T> struct ContainerTraits<BlobRecordArrayTransfer<T>>
{
    typedef BlobPointee<T> value_type;
    static void Resize(BlobRecordArrayTransfer<T>& container, size_t count, MemLabelId)
    {
        container.resize(count);
    }
    static BlobPointee<T>* Data(BlobRecordArrayTransfer<T>& container) { return container.data(); }
};
template <typename T>
struct SerializeTraits<BlobRecordArrayTransfer<T>> : SerializeTraitsForSequence<BlobRecordArrayTransfer<T>>
{
};

#define ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, data, count, name)                                        \
    do                                                                                                       \
    {                                                                                                        \
        BlobRecordArrayTransfer<std::remove_reference_t<decltype(*(data).Get()->Get())>> records##__LINE__(  \
            (data), (count), (transfer).GetUserData());                                                      \
        (transfer).Transfer(records##__LINE__, (name));                                                      \
    } while (0)

// Whether the data being read holds a field of this name under the current node: always for
// the streamed back ends, whose layout is fixed; the tolerant reader looks in the stored type
// tree.
template <class TransferFunction> bool StoredFieldExists(TransferFunction& transfer, const char* name)
{
    if constexpr (requires { transfer.GetActiveOldTypeTreeIterator(); })
    {
        for (auto child = transfer.GetActiveOldTypeTreeIterator().Children(); !child.IsNull();
             child = child.Next())
            if (std::strcmp(child.Name(), name) == 0)
                return true;
        return false;
    }
    else
        return true;
}

// A single record of the tree: a null pointer first gets a default record from the blob
// allocator (the transfer's user data), when reading and when writing, and the record is linked
// into the tree. The tolerant reader makes the record only when the stored data has its node,
// so an older layout without it leaves the pointer null; `always` makes it regardless (the
// parameter table, which every reader and writer completes).
template <class T, class TransferFunction>
void TransferControllerPointee(OffsetPtr<T>& pointer, const char* name, TransferFunction& transfer,
                               bool always = false)
{
    if (transfer.IsReadingBackwardsCompatible() && !StoredFieldExists(transfer, name))
    {
        if (always && pointer.IsNull())
            if (auto* allocator = static_cast<OffsetPtrArrayAllocator*>(transfer.GetUserData()))
                pointer.Set(NewBlobRecord<T>(*allocator));
        return;
    }
    if (pointer.IsNull())
        if (auto* allocator = static_cast<OffsetPtrArrayAllocator*>(transfer.GetUserData()))
            pointer.Set(NewBlobRecord<T>(*allocator));
    TransferBlobPointee(pointer, name, transfer);
}

struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(word0, "word0");
        transfer.Transfer(word1, "word1");
        transfer.Transfer(word2, "word2");
    }
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PathHash, "m_PathHash");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

struct SkeletonMask
{
    uint32_t m_DataCount = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
    static const char* GetTypeString() { return "SkeletonMask"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_Data, m_DataCount, "m_Data");
    }
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionModeIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;
    static const char* GetTypeString() { return "ConditionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(m_EventID, "m_EventID");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
    }
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = kInterruptionSourceNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_ConditionConstantArray, m_ConditionConstantCount,
                                         "m_ConditionConstantArray");
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_UserID, "m_UserID");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
        transfer.Transfer(m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
        transfer.Align();
        transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_ConditionConstantArray, m_ConditionConstantCount,
                                         "m_ConditionConstantArray");
    }
};

struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_TransitionConstantArray, m_TransitionConstantCount,
                                         "m_TransitionConstantArray");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_IsEntry, "m_IsEntry");
        transfer.Align();
    }
};

struct Blend1dDataConstant
{
    uint32_t m_ChildThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;
    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildThresholdArray, m_ChildThresholdCount,
                                  "m_ChildThresholdArray");
    }
};

struct MotionNeighborList
{
    uint32_t m_NeighborCount = 0;
    OffsetPtr<uint32_t> m_NeighborArray;
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_NeighborArray, m_NeighborCount, "m_NeighborArray");
    }
};

struct Blend2dDataConstant
{
    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;
    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildPositionArray, m_ChildPositionCount,
                                  "m_ChildPositionArray");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildMagnitudeArray, m_ChildMagnitudeCount,
                                  "m_ChildMagnitudeArray");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildPairVectorArray, m_ChildPairVectorCount,
                                  "m_ChildPairVectorArray");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildPairAvgMagInvArray, m_ChildPairAvgMagInvCount,
                                  "m_ChildPairAvgMagInvArray");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildNeighborListArray, m_ChildNeighborListCount,
                                  "m_ChildNeighborListArray");
    }
};

struct BlendDirectDataConstant
{
    uint32_t m_ChildBlendEventIDCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildBlendEventIDArray, m_ChildBlendEventIDCount,
                                  "m_ChildBlendEventIDArray");
        transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
        transfer.Align();
    }
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlendTreeSimple1D;
    uint32_t m_BlendEventID = 0xFFFFFFFFu;
    uint32_t m_BlendEventYID = 0xFFFFFFFFu;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = 0xFFFFFFFFu;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlendType, "m_BlendType");
        transfer.Transfer(m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ChildIndices, m_ChildCount, "m_ChildIndices");
        TransferControllerPointee(m_Blend1dData, "m_Blend1dData", transfer);
        TransferControllerPointee(m_Blend2dData, "m_Blend2dData", transfer);
        TransferControllerPointee(m_BlendDirectData, "m_BlendDirectData", transfer);
        transfer.Transfer(m_ClipID, "m_ClipID");
        transfer.Transfer(m_Duration, "m_Duration");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        // Version 1 kept the thresholds in the node itself.
        if (transfer.IsOldVersion(1))
        {
            if (m_Blend1dData.IsNull())
                if (auto* allocator = static_cast<OffsetPtrArrayAllocator*>(transfer.GetUserData()))
                    m_Blend1dData.Set(NewBlobRecord<Blend1dDataConstant>(*allocator));
            if (Blend1dDataConstant* data = m_Blend1dData.Get())
                ZELVA_TRANSFER_BLOB_ARRAY(transfer, data->m_ChildThresholdArray, data->m_ChildThresholdCount,
                                          "m_ChildThresholdArray");
        }
    }
};

struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_NodeArray, m_NodeCount, "m_NodeArray");
    }
};

// Only in states of the oldest data, converted while reading.
struct LeafInfoConstant
{
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_IDArray, m_IDCount, "m_IDArray");
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }
};

struct StateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;
    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_TransitionConstantArray, m_TransitionConstantCount,
                                         "m_TransitionConstantArray");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_BlendTreeConstantIndexArray, m_BlendTreeConstantIndexCount,
                                  "m_BlendTreeConstantIndexArray");
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_BlendTreeConstantArray, m_BlendTreeConstantCount,
                                         "m_BlendTreeConstantArray");
        transfer.Transfer(m_NameID, "m_NameID");
        transfer.Transfer(m_PathID, "m_PathID");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_TagID, "m_TagID");
        transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        // Version 1 had no cycle offset of its own.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_CycleOffset = 0.0f;
        transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(m_Loop, "m_Loop");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        if (transfer.IsVersionSmallerOrEqual(2))
            ConvertLeafInfo(transfer);
    }

    // Data of version 2 and older names clips in blend nodes by clip ID: the leaf infos map
    // each ID to a clip index. Every match is applied in order, so the last one wins.
    template <class TransferFunction> void ConvertLeafInfo(TransferFunction& transfer)
    {
        uint32_t leafCount = 0;
        OffsetPtr<LeafInfoConstant> leaves;
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, leaves, leafCount, "m_LeafInfoArray");
        if (leaves.IsNull() || m_BlendTreeConstantArray.IsNull())
            return;
        for (uint32_t t = 0; t < m_BlendTreeConstantCount; ++t)
        {
            const BlendTreeConstant* tree = m_BlendTreeConstantArray.Get()[t].Get();
            for (uint32_t n = 0; tree != nullptr && !tree->m_NodeArray.IsNull() && n < tree->m_NodeCount; ++n)
            {
                BlendTreeNodeConstant* node = tree->m_NodeArray.Get()[n].Get();
                if (node == nullptr)
                    continue;
                const uint32_t id = node->m_ClipID;
                for (uint32_t d = 0; d < leafCount; ++d)
                {
                    const LeafInfoConstant& leaf = leaves.Get()[d];
                    for (uint32_t k = 0; !leaf.m_IDArray.IsNull() && k < leaf.m_IDCount; ++k)
                        if (leaf.m_IDArray.Get()[k] == id)
                            node->m_ClipID = leaf.m_IndexOffset + k;
                }
            }
        }
    }
};

struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_StateConstantArray, m_StateConstantCount,
                                         "m_StateConstantArray");
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_AnyStateTransitionConstantArray,
                                         m_AnyStateTransitionConstantCount,
                                         "m_AnyStateTransitionConstantArray");
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_SelectorStateConstantArray, m_SelectorStateConstantCount,
                                         "m_SelectorStateConstantArray");
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
    }
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = kLayerBlendingModeOverride;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
    static const char* GetTypeString() { return "LayerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        TransferControllerPointee(m_SkeletonMask, "m_SkeletonMask", transfer);
        transfer.Transfer(m_Binding, "m_Binding");
        transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        transfer.Align();
    }
};

// Parameter values: the defaults here, the live values in a controller's memory.
struct ValueArray
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float4> m_ScaleValues;
    static const char* GetTypeString() { return "ValueArray"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_BoolValues, m_BoolCount, "m_BoolValues");
        transfer.Align();
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_IntValues, m_IntCount, "m_IntValues");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_FloatValues, m_FloatCount, "m_FloatValues");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_PositionValues, m_PositionCount, "m_PositionValues");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_QuaternionValues, m_QuaternionCount, "m_QuaternionValues");
        ZELVA_TRANSFER_BLOB_ARRAY(transfer, m_ScaleValues, m_ScaleCount, "m_ScaleValues");
    }
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_LayerArray, m_LayerCount, "m_LayerArray");
        ZELVA_TRANSFER_BLOB_RECORD_ARRAY(transfer, m_StateMachineArray, m_StateMachineCount,
                                         "m_StateMachineArray");
        TransferControllerPointee(m_Values, "m_Values", transfer, true);
        TransferControllerPointee(m_DefaultValues, "m_DefaultValues", transfer);
    }
};

// The first state whose full path, path or name ID (tested in that order) is the ID; -1
// when none is.
int32_t FindStateIndex(const StateMachineConstant& stateMachine, uint32_t id);

// The parameter's position in the value table, -1 when the ID is absent (0 is no parameter).
int32_t FindParameterIndex(const ValueArrayConstant* values, uint32_t id);

// Checks what the evaluation takes for granted: layer and motion-set indices, the motion
// set entries of every state, destinations, child indices and per-child array lengths, clip
// indices below clipCount, and default values sized as the parameter table implies. On the
// first breach answers false with its description in `problem`.
bool CheckControllerConstant(const ControllerConstant& constant, uint32_t clipCount, std::string* problem);

// The names of the ID hashes a tree uses. Stored as a "map" of ("first": "unsigned int",
// "second": "string") pairs: writers emit the entries in ascending key order (each string
// followed by an align, as every string is); readers clear the map and insert each entry, the
// first of equal keys kept. Stored data without the field leaves the map as it was.
typedef std::map<uint32_t, std::string> IDToNameMap;
template <class TransferFunction>
void TransferIDToNameMap(IDToNameMap& map, TransferFunction& transfer, const char* name = "m_TOS")
{
    std::vector<std::pair<uint32_t, std::string>> entries;
    if (!transfer.IsReading())
        entries.assign(map.begin(), map.end());
    transfer.TransferWithTypeString(entries, name, "map");
    if (!transfer.IsReading())
        return;
    if (transfer.IsReadingBackwardsCompatible() && !transfer.DidReadLastProperty())
        return;
    map.clear();
    for (auto& entry : entries)
        map.emplace(entry.first, std::move(entry.second));
}
