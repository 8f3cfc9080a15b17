#pragma once
// The per-frame step of one state machine of a controller: advances the current state's time
// (and the next state's during a transition), decides whether a transition starts (exit
// times, parameter conditions, entry and exit selector nodes, pending GotoState requests), how
// far the running one has progressed, and keeps the state machine's playable sub-graph in step:
// per motion set a two-input mixer (input 0 the current state, input 1 the next) fed by state
// mixers of one clip playable per clip of the state's blend tree. It writes mixer weights, the
// clip playables' times and identities, the motion sets' auto weights and the behaviour message
// flags; sampling and blending happen later, when the graph is evaluated.
//
// One controller instance owns every record; the step runs on the thread updating it and takes
// no lock. Playables are made only when a state is entered or a transition interrupted, through
// the input's allocator. A messenger that turns invalid during a message ends the step at once.

#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

#include <cstdint>

class AnimationMixerPlayable;
class StateMachineMessenger;

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    const AnimationClipOverridePairs* m_ClipOverrides = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
    float m_SpeedMultiplier = 1.0f;
    ValueArray* m_Values = nullptr;
    const float* m_MotionSetTimingWeights = nullptr; // null: motion set 0 alone sets the timing
    GotoStateRequest* m_GotoStateRequest = nullptr;
    int32_t m_FirstEval = 0; // 0 no time has passed, 1 first evaluation with time, 2 later
    StateMachineMessenger* m_Messenger = nullptr;
    int32_t m_LayerIndex = 0;
    BlobAllocator* m_Allocator = nullptr;
};

// StateMachineOutput::m_MotionSetMixers names an array of this many mixers (one per motion set,
// owned by the controller playable; a null entry skips its motion set).
inline AnimationMixerPlayable** MotionSetMixersOf(const StateMachineOutput& output)
{
    return static_cast<AnimationMixerPlayable**>(output.m_MotionSetMixers);
}

void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace);
// True when the input's messenger exists and no longer lets evaluation go on.
bool IsEvaluationAborted(const StateMachineInput& input);

// Whether a transition's exit time and conditions pass between two normalized times, and by
// how much the exit time was overshot.
struct TransitionResult
{
    bool passed = false;
    float overshoot = 0.0f;
};
TransitionResult EvaluateTransition(const TransitionConstant& transition, float previousTime, float time,
                                    const ValueArrayConstant* parameters, const ValueArray* values);
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
                       const ValueArray* values);
// The state a destination names, following selector nodes (each passed ORs 2 or 4 into the
// memory's transition type). At most as many selector nodes as the machine has are followed:
// a stored loop of selectors resolves to state 0, as do -1, a node without a passing transition
// and a messenger that turns invalid.
int32_t ResolveSelectorState(const StateMachineConstant& constant, const StateMachineInput& input,
                             StateMachineMemory& memory, StateMachineWorkspace& workspace,
                             uint32_t destination);
