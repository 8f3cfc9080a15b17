#pragma once
// The run-time records of a bound animator controller, derived from its ControllerConstant:
// the ControllerMemory (per-state-machine memory, layer weights, parameter values), the
// ControllerInput (speed and per-layer go-to-state requests), the ControllerWorkspace (scratch
// of the state machine evaluation), the per-state-machine records (memory, output, workspace
// with its blend-tree records), runtime-built state and state machine constants, and the
// animation-set records that bind a controller's clips. Everything is made and freed through
// one BlobAllocator; arrays inside the memory are self-relative OffsetPtr fields after their
// count, so a memory copied into one block by WriteControllerMemoryBlob is used in place and
// freed with a single free. Records belong to one controller playable; constants are shared
// and only read.

#include "Runtime/Animation/BlendTree.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ValueArrayOperations.h"
#include "Runtime/Serialization/Files/BlobWrite.h"

#include <cstdint>

class AnimationClip;
class Object;
template <class T> class PPtr;

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    int32_t m_CurrentStateIndex = 0;
    int32_t m_NextStateIndex = 0;
    int32_t m_ExitStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1; // -1 also marks an any-state transition
    int32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_PendingMixerSwap = false; // not written by the blob writer

    static constexpr size_t kBlobAlignment = alignof(OffsetPtr<float>);
    static size_t BlobSize(size_t) { return sizeof(StateMachineMemory); }
    void Transfer(BlobWrite& transfer);
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    uint32_t m_FirstEval = 0; // 0 never stepped, 1 first step taken, 2 after the first evaluating pass
    bool m_InPlayback = false;

    static constexpr size_t kBlobAlignment = alignof(OffsetPtr<float>);
    static size_t BlobSize(size_t) { return sizeof(ControllerMemory); }
    void Transfer(BlobWrite& transfer);
};

struct GotoStateRequest
{
    int32_t m_StateID = 0; // 0 none
    float m_NormalizedStartTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_StartTimeSeconds = 0.0f;
    bool m_FixedDuration = false;
};

struct ControllerInput
{
    float m_SpeedMultiplier = 1.0f;
    GotoStateRequest* m_GotoStateRequests = nullptr; // one per layer, null without layers
};

struct StateMachineOutput
{
    bool m_IKOnFeet = false;
    uint32_t m_CurrentStateMessage = 128; // 128: no message pending
    uint32_t m_NextStateMessage = 128;
    void* m_MotionSetMixers = nullptr; // filled by the controller
    bool m_Interrupted = false;
};

// One input, output and scratch record per motion set.
struct BlendTreeWorkspaceSet
{
    uint32_t m_Count = 0;
    BlendTreeInput** m_Inputs = nullptr;
    BlendTreeOutput** m_Outputs = nullptr;
    BlendTreeWorkspace** m_Workspaces = nullptr;
};

struct StateMachineWorkspace
{
    BlendTreeWorkspaceSet* m_BlendTrees = nullptr;
    const ValueArrayConstant* m_Values = nullptr; // filled by the controller's state pass
    uint8_t* m_TriggerResetMarks = nullptr;
};

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspaces = nullptr;
    StateMachineOutput** m_StateMachineOutputs = nullptr;
    uint8_t* m_TriggerResetMarks = nullptr; // one per bool or trigger parameter, null when none
    uint32_t m_StateMachineCount = 0;
    float* m_MotionSetTimingWeights = nullptr;
    bool m_IKOnFeet = false;
};

ControllerInput* CreateControllerInput(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerInput(ControllerInput* input, BlobAllocator& allocator);
// Layer weights from m_DefaultWeight, parameters from m_DefaultValues, each state machine in
// its m_DefaultState. Null when memory cannot be had.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, BlobAllocator& allocator);
// Frees a memory built as separate allocations (a memory copied into one block is freed with
// one Free of the block).
void DestroyControllerMemory(ControllerMemory* memory, BlobAllocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, BlobAllocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, BlobAllocator& allocator);

// The memory laid out as one block (16-byte aligned storage) for the running process; the
// block holds the same values and reads as a ControllerMemory at its start.
void WriteControllerMemoryBlob(ControllerMemory& memory, BlobWrite::container& block);
// A copy of the memory in one allocation from the allocator; null when it cannot be had.
ControllerMemory* CopyControllerMemoryToBlock(ControllerMemory& memory, BlobAllocator& allocator);

// The old field names of stored controller constants (m_HumanLayerCount, m_HumanLayerArray)
// and states (m_ID for m_PathID).
void RegisterControllerConstantNameConversions();

// The largest node count of the blend trees the machine's states use in any motion set.
uint32_t MaxBlendTreeNodeCount(const StateMachineConstant& machine);
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& machine, BlobAllocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, BlobAllocator& allocator);
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& machine, uint32_t maxNodes,
                                             BlobAllocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, BlobAllocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& machine, uint32_t maxNodes,
                                                   BlobAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, BlobAllocator& allocator);
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t nodeCapacity,
                                                   uint32_t leafCapacity, BlobAllocator& allocator);
void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, BlobAllocator& allocator);

// Releases the one array after the record's leading count, then the record.
void DestroyOneArrayBlob(StateMachineMemory* record, BlobAllocator& allocator);

// Runtime-built constants for a one-state controller (arrays are OffsetPtr arrays as in loaded
// blobs); released with the matching Destroy.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount,
                                   float speed, uint32_t speedParamID, bool ikOnFeet, bool writeDefaultValues,
                                   bool mirror, uint32_t mirrorParamID, float cycleOffset,
                                   uint32_t cycleOffsetParamID, BlendTreeConstant* const* blendTrees,
                                   uint32_t motionSetCount, uint32_t nameID, uint32_t pathID,
                                   uint32_t fullPathID, uint32_t tagID, bool loop, BlobAllocator& allocator);
void DestroyStateConstant(StateConstant* state, BlobAllocator& allocator);
StateMachineConstant*
CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                           TransitionConstant* const* anyStateTransitions, uint32_t anyStateTransitionCount,
                           SelectorStateConstant* const* selectorStates, uint32_t selectorStateCount,
                           uint32_t motionSetCount, BlobAllocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* machine, BlobAllocator& allocator);
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex,
                                   BlobAllocator& allocator);
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers,
                                             uint32_t stateMachineCount,
                                             StateMachineConstant* const* stateMachines,
                                             ValueArrayConstant* values, ValueArray* defaultValues,
                                             BlobAllocator& allocator);
// Frees the two pointer arrays and the root (the records they name belong to the caller).
void DestroyBuiltControllerConstant(ControllerConstant* constant, BlobAllocator& allocator);

// The transition under way, or null: from the any-state list when the source is -1.
const TransitionConstant* GetActiveTransitionConstant(const StateMachineConstant& machine,
                                                      const StateMachineMemory& memory);
bool IsAnyStateTransition(const StateMachineMemory& memory);
// Null when the state has no blend tree for the motion set.
const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet);

// The clips bound to a controller. Each clip entry: the clip's muscle constant (null without
// one), its curve count, five binding arrays by value kind, one more word.
struct AnimationSetClip
{
    const ClipMuscleConstant* m_Clip = nullptr;
    uint32_t m_TotalUsedOptimizedCurveCount = 0;
    int32_t* m_Bindings[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    uint32_t m_Extra = 0;
    AnimationClip* m_AnimationClip = nullptr; // the clip the muscle constant belongs to, not owned
    // The clip's object-reference curve targets (its "pptrCurveMapping"), owned by the clip.
    const PPtr<Object>* m_PPtrCurveMapping = nullptr;
    uint32_t m_PPtrCurveMappingCount = 0;
};

struct AnimationSet
{
    uint32_t m_LayerCount = 0;
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_ClipConstant = nullptr;
    uint32_t m_ParameterCount = 0;
    int32_t* m_ParameterMap = nullptr; // -1: the parameter is not driven by a curve
    void* m_OwnedRecord = nullptr;
    ValueArrayMask** m_LayerMasks = nullptr;
    int32_t m_First = -1;
    int32_t m_Second = -1;
    bool m_Flag = false;
};

struct AnimationSetMemory
{
    uint32_t m_ClipCount = 0;
    ClipMemory** m_ClipMemory = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
};

AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount,
                                 BlobAllocator& allocator);
void DestroyAnimationSet(AnimationSet* set, BlobAllocator& allocator);
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useStoredCurveCounts,
                                             BlobAllocator& allocator);
void DestroyAnimationSetMemory(AnimationSetMemory* memory, BlobAllocator& allocator);
