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

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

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

struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

struct SkeletonMask
{
    uint32_t m_DataCount = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionModeIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;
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
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
};

struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
};

struct Blend1dDataConstant
{
    uint32_t m_ChildThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;
};

struct MotionNeighborList
{
    uint32_t m_NeighborCount = 0;
    OffsetPtr<uint32_t> m_NeighborArray;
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
};

struct BlendDirectDataConstant
{
    uint32_t m_ChildBlendEventIDCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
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
};

struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
};

// Only in states of the oldest data, converted while reading.
struct LeafInfoConstant
{
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;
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
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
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
