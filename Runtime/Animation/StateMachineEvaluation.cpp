/*
 * Runs one evaluation of a state machine: it times the current state, starts or advances a
 * transition, and sets up the playable graph to match. EvaluateStateMachine bundles its arguments
 * in a Step that the helpers share. Each motion set has a mixer whose port 0 is for the current
 * state and port 1 for the next; a state's own mixer holds one input per clip node. Memory carries
 * times, indices and flags to the following call, including a pending mixer swap that must run
 * before the ports are read. A GotoStateRequest brings outside requests and also carries a started
 * transition's offset to the timing code.
 */
#include "Runtime/Animation/StateMachineEvaluation.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Animation/StateMachineMessenger.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
enum
{
    // The three values share 24, the part for move and IK, and differ in the lowest bits: 1 for
    // enter, 2 for exit, 4 for update.
    kFlagsFirstEvaluation = 25, // enter, move, IK
    kFlagsExit = 26,            // exit, move, IK
    kFlagsUpdate = 28           // update, move, IK
};

template <class T> const T* RecordOf(const OffsetPtr<OffsetPtr<T>>& data, uint32_t count, uint32_t index)
{
    if (data.IsNull() || index >= count)
        return nullptr;
    return data.Get()[index].Get();
}

// One call of EvaluateStateMachine.
struct Step
{
    const StateMachineConstant& C;
    const StateMachineInput& I;
    StateMachineOutput& O;
    StateMachineMemory& M;
    StateMachineWorkspace& W;
    float scaledDelta = 0.0f;
    float lastOvershoot = 0.0f;
    bool evaluatedAny = false;

    uint32_t MotionSetCount() const { return std::min(C.m_MotionSetCount, M.m_MotionSetCount); }
    const StateConstant* State(int32_t index) const
    {
        return index < 0 ? nullptr
                         : RecordOf(C.m_StateConstantArray, C.m_StateConstantCount, uint32_t(index));
    }
    AnimationMixerPlayable* MotionSetMixer(uint32_t m) const
    {
        AnimationMixerPlayable** mixers = MotionSetMixersOf(O);
        return mixers != nullptr && m < C.m_MotionSetCount ? mixers[m] : nullptr;
    }
    // The state mixer of port 0 (current) or 1 (next), null when missing or not a mixer.
    AnimationMixerPlayable* StateMixer(uint32_t m, int32_t port) const
    {
        AnimationMixerPlayable* mixer = MotionSetMixer(m);
        return mixer != nullptr ? AnimationNodeAs<AnimationMixerPlayable>(mixer->GetAnimationInput(port))
                                : nullptr;
    }
    bool MessengerInvalid() const { return I.m_Messenger != nullptr && !I.m_Messenger->IsValid(); }
    BlobAllocator& Allocator() const { return *I.m_Allocator; }
};

const ValueConstant* FindParameter(const ValueArrayConstant* parameters, uint32_t id)
{
    if (parameters == nullptr || id == 0)
        return nullptr;
    const int32_t index = FindParameterIndex(parameters, id);
    return index >= 0 ? &parameters->m_ValueArray.Get()[index] : nullptr;
}

bool ReadFloatParameter(const ValueArrayConstant* parameters, const ValueArray* values, uint32_t id,
                        float& out)
{
    // On failure `out` stays untouched, so a caller can load it with the authored value first and
    // let the parameter replace it, as the cycle offset does.
    const ValueConstant* p = FindParameter(parameters, id);
    if (p == nullptr || values == nullptr || p->m_Index >= values->m_FloatCount ||
        values->m_FloatValues.IsNull())
        return false;
    out = values->m_FloatValues.Get()[p->m_Index];
    return true;
}

bool ReadBoolParameter(const ValueArrayConstant* parameters, const ValueArray* values, uint32_t id, bool& out)
{
    const ValueConstant* p = FindParameter(parameters, id);
    if (p == nullptr || values == nullptr || p->m_Index >= values->m_BoolCount ||
        values->m_BoolValues.IsNull())
        return false;
    out = values->m_BoolValues.Get()[p->m_Index];
    return true;
}

// Marks the triggers a taken transition used instead of clearing them, so they still read as set
// for the rest of this evaluation. Only If conditions count; a trigger tested by IfNot is not
// marked. The marks are indexed like the bool values, so the array needs m_BoolCount entries.
void ConsumeTriggers(const Step& s, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count)
{
    if (s.W.m_TriggerResetMarks == nullptr)
        return;
    for (uint32_t c = 0; c < count; ++c)
    {
        const ConditionConstant* condition = RecordOf(conditions, count, c);
        if (condition == nullptr || condition->m_ConditionMode != kConditionModeIf)
            continue;
        const ValueConstant* p = FindParameter(s.W.m_Values, condition->m_EventID);
        if (p != nullptr && p->m_Type == kValueTrigger && s.I.m_Values != nullptr &&
            p->m_Index < s.I.m_Values->m_BoolCount)
            s.W.m_TriggerResetMarks[p->m_Index] = 1;
    }
}

// An empty list holds, so a selector can have an unconditional transition; EvaluateTransition
// differs, as an empty list without an exit time never passes there. A null record fails the list.
bool ConditionsHold(const Step& s, const OffsetPtr<OffsetPtr<ConditionConstant>>& conditions, uint32_t count)
{
    for (uint32_t c = 0; c < count; ++c)
    {
        const ConditionConstant* condition = RecordOf(conditions, count, c);
        if (condition == nullptr || !EvaluateCondition(*condition, s.W.m_Values, s.I.m_Values))
            return false;
    }
    return true;
}

void ReleaseAndDestroy(const Step& s, AnimationPlayable* node)
{
    if (node == nullptr)
        return;
    ReleaseGraph(node);
    node->DestroySubtree(s.Allocator());
}

// Empties the port and frees what it held.
void ClearPort(const Step& s, AnimationMixerPlayable* mixer, int32_t port)
{
    if (port >= mixer->GetInputCount())
        return;
    Playable* held = mixer->GetInputPort(port).playable;
    if (held == nullptr)
        return;
    AnimationPlayable* node = mixer->GetAnimationInput(port);
    DisconnectAnimation(mixer, port);
    ReleaseAndDestroy(s, node);
}

void ConnectToPort(AnimationMixerPlayable* mixer, AnimationPlayable* node, int32_t port)
{
    // Each call with -1 appends an empty input, which is what ends the loop: for port 1 on a mixer
    // without inputs, two are added and the second is filled.
    while (mixer->GetInputCount() <= port)
        Playable::Connect(nullptr, mixer, 0, -1);
    ConnectAnimation(node, mixer, 0, port);
}

// Gives `flags` to the weighted clips of the current or next state's mixer and None to the rest.
// The weights tested are those the blend trees left at their last evaluation.
void SetStateMessageFlags(const Step& s, int32_t flags, bool next)
{
    const int32_t port = next ? 1 : 0;
    for (uint32_t m = 0; m < s.MotionSetCount(); ++m)
    {
        AnimationMixerPlayable* mixer = s.MotionSetMixer(m);
        if (mixer == nullptr || mixer->GetInputCount() <= port)
            break;
        AnimationPlayable* stateMixer = mixer->GetAnimationInput(port);
        if (stateMixer == nullptr)
            continue;
        for (int32_t i = 0; i < stateMixer->GetInputCount(); ++i)
            if (AnimationPlayable* clip = stateMixer->GetAnimationInput(i))
                clip->SetMessageFlags(stateMixer->GetInputPort(i).weight > 0.0f ? flags
                                                                                : int32_t(kStateMessageNone));
    }
}

// Moves each next-state mixer from port 1 to port 0, destroying what port 0 held. The node itself
// moves, so its clips keep their times. Port 1 is left empty, which AdvanceTransition takes as a
// sign that mixers have to be built.
void SwapStateMixers(const Step& s)
{
    for (uint32_t m = 0; m < s.MotionSetCount(); ++m)
    {
        AnimationMixerPlayable* mixer = s.MotionSetMixer(m);
        if (mixer == nullptr || mixer->GetInputCount() <= 1)
            continue;
        ClearPort(s, mixer, 0);
        if (AnimationPlayable* next = mixer->GetAnimationInput(1))
        {
            DisconnectAnimation(mixer, 1);
            ConnectAnimation(next, mixer, 0, 0);
        }
    }
    s.M.m_PendingMixerSwap = false;
}

AnimationClip* ClipOfEntry(const Step& s, uint32_t clipIndex)
{
    const AnimationSet* set = s.I.m_AnimationSet;
    if (set == nullptr || set->m_ClipConstant == nullptr || clipIndex >= set->m_ClipCount)
        return nullptr;
    AnimationClip* clip = set->m_ClipConstant[clipIndex].m_AnimationClip;
    if (clip == nullptr || s.I.m_ClipOverrides == nullptr)
        return clip;
    // Overrides are matched by the instance ID of the clip they replace, and the first match
    // decides. A replacement that does not resolve to an AnimationClip leaves the original in use.
    const int32_t id = clip->GetInstanceID();
    for (const auto& pair : *s.I.m_ClipOverrides)
        if (pair.first.GetInstanceID() == id)
        {
            if (auto* replacement =
                    dynamic_cast<AnimationClip*>(Object::IDToPointer(pair.second.GetInstanceID())))
                return replacement;
            break;
        }
    return clip;
}

AnimationMixerPlayable* BuildStateMixer(const Step& s, const StateConstant& state, uint32_t m)
{
    AnimationMixerPlayable* mixer = CreateAnimationNode<AnimationMixerPlayable>(s.Allocator());
    if (mixer == nullptr)
        return nullptr;
    const BlendTreeConstant* tree = GetStateBlendTree(state, m);
    for (uint32_t n = 0; tree != nullptr && !tree->m_NodeArray.IsNull() && n < tree->m_NodeCount; ++n)
    {
        // Nodes without a clip index take no port. For the nodes blend, clip, clip with a missing
        // asset, clip, the ports are 0, 1 and 2, and leaf ordinal 2 reaches the last one.
        const BlendTreeNodeConstant* node = tree->m_NodeArray.Get()[n].Get();
        if (node == nullptr || node->m_ClipID == 0xFFFFFFFFu)
            continue;
        // Every clip node gets a port, also one whose clip is missing: the blend tree's leaves
        // name their port by their place among the clip nodes.
        AnimationClipPlayable* clip = CreateAnimationNode<AnimationClipPlayable>(s.Allocator());
        // Stopping keeps the ports already made in line with the leaf ordinals; skipping just this
        // node would shift all later ones down by one.
        if (clip == nullptr)
            break;
        clip->m_Clip = ClipOfEntry(s, node->m_ClipID);
        clip->SetPlayState(kPlayStatePaused);
        ConnectAnimation(clip, mixer, 0, -1);
    }
    return mixer;
}

void BuildStateMixers(const Step& s, int32_t stateIndex, bool next)
{
    const StateConstant* state = s.State(stateIndex);
    if (state == nullptr)
        return;
    const int32_t port = next ? 1 : 0;
    for (uint32_t m = 0; m < s.MotionSetCount(); ++m)
    {
        AnimationMixerPlayable* mixer = s.MotionSetMixer(m);
        if (mixer == nullptr)
            continue;
        // The new mixer is made before the port is cleared, so when creation fails the port keeps
        // what it held.
        AnimationMixerPlayable* stateMixer = BuildStateMixer(s, *state, m);
        if (stateMixer == nullptr)
            continue;
        ClearPort(s, mixer, port);
        ConnectToPort(mixer, stateMixer, port);
    }
}

// The blend trees' weights and clip settings; answers the state's duration.
float EvaluateStateBlendTrees(const Step& s, const StateConstant& state, bool next)
{
    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        ReadBoolParameter(s.W.m_Values, s.I.m_Values, state.m_MirrorParamID, mirror);
    float cycleOffset = state.m_CycleOffset;
    if (state.m_CycleOffsetParamID != 0)
        ReadFloatParameter(s.W.m_Values, s.I.m_Values, state.m_CycleOffsetParamID, cycleOffset);
    cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);

    // The blend trees read clip lengths through a table of muscle clips: on the stack for the
    // usual controller, from the allocator (for this call) for a larger one.
    const ClipMuscleConstant* localTable[256];
    const ClipMuscleConstant** table = localTable;
    uint32_t clipCount = 0;
    if (const AnimationSet* set = s.I.m_AnimationSet; set != nullptr && set->m_ClipConstant != nullptr)
    {
        clipCount = set->m_ClipCount;
        if (clipCount > 256)
            table = static_cast<const ClipMuscleConstant**>(
                s.Allocator().Allocate(sizeof(const ClipMuscleConstant*) * clipCount, alignof(void*)));
        if (table == nullptr)
            clipCount = 0;
        for (uint32_t c = 0; c < clipCount; ++c)
            table[c] = set->m_ClipConstant[c].m_Clip;
    }
    BlendTreeClipTable clips;
    clips.clips = clipCount != 0 ? table : nullptr;
    clips.count = clipCount;

    const uint32_t motionSets = s.MotionSetCount();
    const BlendTreeWorkspaceSet* set = s.W.m_BlendTrees;
    // One motion set per synchronised layer: the blend trees of the first 64 are evaluated.
    float durations[64];
    bool hasTree[64];
    const uint32_t counted = std::min<uint32_t>(motionSets, 64);
    for (uint32_t m = 0; m < counted; ++m)
    {
        durations[m] = 0.0f;
        hasTree[m] = false;
        const BlendTreeConstant* tree = GetStateBlendTree(state, m);
        if (tree == nullptr || set == nullptr || m >= set->m_Count)
            continue;
        BlendTreeInput* in = set->m_Inputs[m];
        BlendTreeOutput* out = set->m_Outputs[m];
        BlendTreeWorkspace* work = set->m_Workspaces[m];
        if (in == nullptr || out == nullptr || work == nullptr)
            continue;
        hasTree[m] = true;
        AnimationMixerPlayable* stateMixer = s.StateMixer(m, next ? 1 : 0);
        // The leaf list ends at the first -1 and may name fewer clips than last time, so all
        // weights are cleared first; a clip that dropped out would otherwise keep its old weight.
        if (stateMixer != nullptr)
            for (int32_t i = 0; i < stateMixer->GetInputCount(); ++i)
                stateMixer->SetInputWeight(i, 0.0f);
        in->m_Values = s.W.m_Values;
        in->m_ValueArray = s.I.m_Values;
        EvaluateBlendTree(*tree, *in, *out, *work, clips);
        durations[m] = out->duration;
        for (uint32_t l = 0; stateMixer != nullptr && l < out->leafCapacity; ++l)
        {
            const BlendTreeLeaf& leaf = out->leaves[l];
            if (leaf.clipIndex == -1)
                break;
            stateMixer->SetInputWeight(leaf.leafOrdinal, leaf.weight);
            auto* clip =
                AnimationNodeAs<AnimationClipPlayable>(stateMixer->GetAnimationInput(leaf.leafOrdinal));
            if (clip == nullptr)
                continue;
            // The sign of the authored speed is kept here, in the direction; EvaluateStateTiming
            // works with its absolute value.
            clip->m_Direction = leaf.timeScale * state.m_Speed;
            // Inequality acts as exclusive or: a mirrored leaf in a mirrored state plays
            // unmirrored.
            clip->m_Mirror = leaf.mirror != mirror;
            // A mirrored state is shifted by half a cycle: leaf offset 0.1 and state offset 0.2
            // give 0.8 instead of 0.3. The leaf's own mirror flag adds nothing here.
            clip->m_CycleOffset = leaf.cycleOffset + cycleOffset + (mirror ? 0.5f : 0.0f);
            clip->m_StateInfo.m_NameID = int32_t(state.m_NameID);
            clip->m_StateInfo.m_PathID = int32_t(state.m_PathID);
            clip->m_StateInfo.m_FullPathID = int32_t(state.m_FullPathID);
            clip->m_StateInfo.m_TagID = int32_t(state.m_TagID);
            clip->m_StateInfo.m_Loop = state.m_Loop ? 1 : 0;
        }
    }
    float duration = 0.0f;
    for (uint32_t m = 0; m < counted; ++m)
    {
        if (!hasTree[m])
            continue;
        const float timing = s.I.m_MotionSetTimingWeights != nullptr ? s.I.m_MotionSetTimingWeights[m]
                                                                     : (m == 0 ? 1.0f : 0.0f);
        // Each set's duration counts by its timing weight times what the higher sets with a tree
        // leave over. Weights {1, 0.25} and durations {2, 4} give 1 × 2 × 0.75 + 0.25 × 4 = 2.5.
        // Without a weight table the result is set 0's duration alone.
        float product = 1.0f;
        for (uint32_t k = counted; k-- > m + 1;)
            if (hasTree[k])
                product *=
                    1.0f - (s.I.m_MotionSetTimingWeights != nullptr ? s.I.m_MotionSetTimingWeights[k] : 0.0f);
        duration += timing * durations[m] * product;
    }
    if (table != localTable)
        ReleaseBlob(table, s.Allocator());
    return duration;
}

// Advances one state's normalised time by a step and hands times and state info to its clips. The
// blend trees run first, because the duration they give turns seconds into normalised time.
void EvaluateStateTiming(Step& s, int32_t stateIndex, bool next, bool gotoThisFrame)
{
    const StateConstant* state = s.State(stateIndex);
    if (state == nullptr)
        return;
    float& slot = next ? s.M.m_NextStatePreviousTime : s.M.m_CurrentStatePreviousTime;
    float& durationSlot = next ? s.M.m_NextStateDuration : s.M.m_CurrentStateDuration;
    float& speedSlot = next ? s.M.m_NextStateSpeedModifier : s.M.m_CurrentStateSpeedModifier;

    float d = EvaluateStateBlendTrees(s, *state, next);
    // A duration of 0, as from a state without a blend tree, would divide by zero below; such a
    // state counts as lasting 1.
    if (d == 0.0f)
        d = 1.0f;
    float p = 1.0f;
    if (state->m_SpeedParamID != 0 &&
        !ReadFloatParameter(s.W.m_Values, s.I.m_Values, state->m_SpeedParamID, p))
        p = 1.0f;
    speedSlot = p;
    // The authored speed loses its sign, while the parameter and the multiplier keep theirs, so a
    // negative parameter moves the normalised time backward. With d = 2, speed -1, p = 2 and
    // multiplier 1, h is 2, the state lasts 1 and a delta time of 0.1 moves t by 0.1.
    const float h = static_cast<float>(std::fabs(state->m_Speed) * p * s.I.m_SpeedMultiplier);
    durationSlot = h == 0.0f ? std::numeric_limits<float>::infinity() : d / std::fabs(h);
    const float delta = static_cast<float>(s.I.m_DeltaTime * h / d);

    GotoStateRequest* request = s.I.m_GotoStateRequest;
    float t;
    // State ID 0 names no target: the request only sets where the state being timed starts. A
    // start of 0.1 seconds in a state lasting 2, with offset 0.25, gives t = 0.05 + 0.25 = 0.3.
    // Clearing m_ActiveGotoState hands the start to one state only.
    if (request != nullptr && s.M.m_ActiveGotoState && request->m_StateID == 0)
    {
        t = request->m_StartTimeSeconds / durationSlot + request->m_NormalizedStartTime;
        slot = t - delta;
        s.M.m_ActiveGotoState = false;
        request->m_StartTimeSeconds = 0.0f;
    }
    else if (request != nullptr && gotoThisFrame)
    {
        // StartRequestedTransition has left the requested start in m_NextStatePreviousTime; the
        // part in seconds can only be added now that the state's duration is known.
        t = request->m_StartTimeSeconds / durationSlot + s.M.m_NextStatePreviousTime;
        slot = t - delta;
        request->m_StartTimeSeconds = 0.0f;
    }
    else
        t = slot + delta;

    const int32_t port = next ? 1 : 0;
    const int32_t playingFlags = s.I.m_FirstEval == 1 ? kFlagsFirstEvaluation : kFlagsUpdate;
    for (uint32_t m = 0; m < s.MotionSetCount(); ++m)
    {
        if (GetStateBlendTree(*state, m) == nullptr)
            continue;
        AnimationMixerPlayable* stateMixer = s.StateMixer(m, port);
        if (stateMixer == nullptr)
            continue;
        for (int32_t i = 0; i < stateMixer->GetInputCount(); ++i)
        {
            auto* clip = AnimationNodeAs<AnimationClipPlayable>(stateMixer->GetAnimationInput(i));
            if (clip == nullptr || clip->m_Clip == nullptr)
                continue;
            // None is tested as a bit and means nothing has been assigned yet. Flags set earlier
            // in this evaluation therefore survive, and a weighted clip still without any gets the
            // playing flags.
            if ((clip->m_MessageFlags & kStateMessageNone) != 0 && stateMixer->GetInputPort(i).weight > 0.0f)
                clip->m_MessageFlags = playingFlags;
            // Scaling the normalised time by the clip's own length keeps clips of different
            // lengths in phase: at t = 0.5 a clip of 1 second stands at 0.5 and one of 2 seconds
            // at 1.
            const float length = clip->GetClipLength();
            clip->m_Time = t * length;
            clip->m_PreviousTime = slot * length;
            clip->m_StateMemory = &s.M;
            clip->m_WriteDefaults = state->m_WriteDefaultValues;
            clip->m_StateInfo.m_NormalizedTime = t;
            clip->m_StateInfo.m_Length = durationSlot;
            clip->m_StateInfo.m_Speed = state->m_Speed;
            clip->m_StateInfo.m_SpeedMultiplier = p;
        }
        // A state without clips that does not write defaults gets a snapshot input. The mixer then
        // has an input, so later evaluations do not add another.
        if (stateMixer->GetInputCount() == 0 && !state->m_WriteDefaultValues)
            if (auto* snapshot = CreateAnimationNode<PoseSnapshotPlayable>(s.Allocator()))
            {
                snapshot->m_CaptureRequested = true;
                ConnectAnimation(snapshot, stateMixer, 0, -1);
            }
    }
    uint32_t& flags = next ? s.O.m_NextStateMessage : s.O.m_CurrentStateMessage;
    if ((flags & kStateMessageNone) != 0)
        flags = uint32_t(playingFlags);
    // Stored last, since the clips' previous time above still needs the old value.
    slot = t;
}

// The exit-time test of a transition with an exit time.
bool ExitTimeCrossed(float exitTime, float previous, float now, float& overshoot)
{
    overshoot = 0.0f;
    // An exit time above 1 is a single moment of the whole run, not one in each loop: with 2.5, a
    // step from 2.4 to 2.6 passes with overshoot 0.1.
    if (exitTime > 1.0f)
    {
        if (exitTime > previous && now >= exitTime)
        {
            overshoot = now - exitTime;
            return true;
        }
        return false;
    }
    // At or below 1 the exit time recurs in each loop, so only fractions are compared. The step is
    // open at its start and closed at its end, so a moment reached exactly is not met again by the
    // step that follows.
    const float fp = previous - std::trunc(previous);
    const float fn = now - std::trunc(now);
    const bool wrapped = fp > fn;
    // A step over a loop's end is tested from the new loop's side and from the old one's. From 0.9
    // to 1.1 the bounds become -0.1 and 1.1: exit time 0.05 passes the first test with overshoot
    // 0.05, and 0.95 passes the second with overshoot 0.15.
    const float lower = wrapped ? fp - 1.0f : fp;
    const float upper = wrapped ? fn + 1.0f : fn;
    if (exitTime > lower && fn >= exitTime)
    {
        overshoot = fn - exitTime;
        return true;
    }
    if (exitTime > fp && upper >= exitTime)
    {
        overshoot = upper - exitTime;
        return true;
    }
    return false;
}

// Tests the first `evaluated` transitions in stored order and starts the first that passes, so the
// order is the priority. Starting only records the transition in memory, output and request;
// AdvanceTransition builds the mixers and moves the time.
bool EvaluateTransitionList(Step& s, const OffsetPtr<OffsetPtr<TransitionConstant>>& list, uint32_t listCount,
                            uint32_t evaluated, float now, float previous, int32_t source)
{
    for (uint32_t t = 0; t < evaluated; ++t)
    {
        const TransitionConstant* transition = RecordOf(list, listCount, t);
        if (transition == nullptr)
            continue;
        const TransitionResult result =
            EvaluateTransition(*transition, previous, now, s.W.m_Values, s.I.m_Values);
        s.lastOvershoot = result.overshoot;
        s.evaluatedAny = true;
        if (!result.passed)
            continue;
        if (!transition->m_CanTransitionToSelf && !s.M.m_InTransition &&
            transition->m_DestinationState == uint32_t(s.M.m_CurrentStateIndex))
            continue;
        ConsumeTriggers(s, transition->m_ConditionConstantArray, transition->m_ConditionConstantCount);
        // Read before m_InTransition is set in the next line; the other way round, each transition
        // would count as an interruption.
        s.M.m_InInterruptedTransition = s.M.m_InTransition;
        s.M.m_InTransition = true;
        // Set before the resolve, which adds 2 or 4 for the selectors it passes: a transition
        // through an entry selector ends up as 3.
        s.M.m_TransitionType = 1;
        s.M.m_NextStateIndex = ResolveSelectorState(s.C, s.I, s.M, s.W, transition->m_DestinationState);
        if (s.MessengerInvalid())
            return false;
        s.M.m_TransitionIndex = int32_t(t);
        s.M.m_TransitionSourceStateIndex = source;
        s.M.m_TransitionDuration = transition->m_TransitionDuration;
        s.M.m_TransitionOffset = transition->m_TransitionOffset;
        s.M.m_TransitionTime = 0.0f;
        s.M.m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : now;
        s.M.m_ActiveGotoState = true;
        s.M.m_FixedTransition = transition->m_HasFixedDuration;
        if (GotoStateRequest* request = s.I.m_GotoStateRequest)
        {
            request->m_StateID = 0;
            request->m_NormalizedStartTime = transition->m_TransitionOffset;
            // The current state's duration turns the normalised overshoot into seconds: 0.05 of a
            // state lasting 2 is 0.1. An infinite duration is kept out, as infinity times 0 is not
            // a number.
            request->m_StartTimeSeconds =
                std::isinf(s.M.m_CurrentStateDuration) ? 0.0f : result.overshoot * s.M.m_CurrentStateDuration;
        }
        s.O.m_NextStateMessage = kFlagsFirstEvaluation;
        return true;
    }
    return false;
}

// Input 0 of every motion set becomes a snapshot of what it showed.
void SnapshotCurrentStates(const Step& s)
{
    for (uint32_t m = 0; m < s.MotionSetCount(); ++m)
    {
        AnimationMixerPlayable* mixer = s.MotionSetMixer(m);
        if (mixer == nullptr)
            continue;
        ClearPort(s, mixer, 0);
        if (auto* snapshot = CreateAnimationNode<PoseSnapshotPlayable>(s.Allocator()))
        {
            ConnectToPort(mixer, snapshot, 0);
            snapshot->m_CaptureRequested = true;
        }
    }
}

int32_t CountWeighted(const AnimationMixerPlayable* mixer)
{
    int32_t count = 0;
    for (int32_t i = 0; mixer != nullptr && i < mixer->GetInputCount(); ++i)
        count += mixer->GetInputPort(i).playable != nullptr && mixer->GetInputPort(i).weight != 0.0f;
    return count;
}
// Starts the transition a pending GotoState request asks for; true when it started.
bool StartRequestedTransition(Step& s)
{
    const StateMachineConstant& constant = s.C;
    const StateMachineInput& input = s.I;
    StateMachineMemory& memory = s.M;
    StateMachineOutput& output = s.O;
    GotoStateRequest* request = input.m_GotoStateRequest;
    if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID != 0)
    {
        const int32_t target = FindStateIndex(constant, uint32_t(request->m_StateID));
        if (target >= 0)
        {
            const bool inTransition = memory.m_InTransition;
            // The index and source of -1 say that no stored transition is behind this one.
            // m_InDynamicTransition marks it instead and holds off the transition passes until it
            // completes.
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = target;
            memory.m_TransitionDuration = request->m_TransitionDuration;
            memory.m_TransitionOffset = request->m_NormalizedStartTime;
            memory.m_TransitionTime = request->m_TransitionTime;
            memory.m_FixedTransition = request->m_FixedDuration;
            // Includes the part of the transition the request counts as already run;
            // EvaluateStateTiming takes this as the base of the start time.
            memory.m_NextStatePreviousTime = request->m_NormalizedStartTime + request->m_TransitionTime;
            memory.m_InInterruptedTransition = inTransition;
            output.m_Interrupted = inTransition;
            output.m_NextStateMessage = kFlagsFirstEvaluation;
            return true;
        }
    }
    return false;
}

// The transition passes (any state, current state, next state, in the order the running
// transition's interruption source gives): sets startedInPasses when one of them started a
// transition. False when the messenger turned invalid, which aborts the evaluation.
bool RunTransitionPasses(Step& s, const TransitionConstant* running, bool wasInTransition,
                         float previousCurrentTime, bool& startedInPasses)
{
    const StateMachineConstant& constant = s.C;
    StateMachineMemory& memory = s.M;
    StateMachineOutput& output = s.O;
    enum Pass
    {
        kAnyState,
        kCurrentState,
        kNextState
    };
    Pass passes[3];
    int passCount = 0;
    const int32_t source = memory.m_TransitionSourceStateIndex;
    // Where the running transition came from: 0 for the any-state list or no transition, 1 for the
    // current state, 2 for another state, as after an interruption out of the next state.
    const int k = running == nullptr ? 0 : source == -1 ? 0 : source == memory.m_CurrentStateIndex ? 1 : 2;
    const int32_t interruption = running != nullptr ? running->m_InterruptionSource : 1;
    switch (running == nullptr ? 1 : interruption)
    {
    case kInterruptionSourceSource:
        passes[passCount++] = kAnyState;
        passes[passCount++] = kCurrentState;
        break;
    case kInterruptionSourceDestination:
        passes[passCount++] = kAnyState;
        passes[passCount++] = kNextState;
        break;
    case kInterruptionSourceSourceThenDestination:
        passes[passCount++] = kAnyState;
        passes[passCount++] = kCurrentState;
        passes[passCount++] = kNextState;
        break;
    case kInterruptionSourceDestinationThenSource:
        passes[passCount++] = kAnyState;
        passes[passCount++] = kNextState;
        passes[passCount++] = kCurrentState;
        break;
    default:
        break; // none interrupts the running transition, not even an any-state one
    }
    uint32_t limit = 0xFFFFFFFFu;
    // Ordered interruption narrows which transitions may cut in. `limit` is the position of the
    // last pass allowed; an `l` of -1 becomes the largest unsigned value and sets no limit.
    if (wasInTransition && running != nullptr && running->m_OrderedInterruption)
    {
        int32_t l = -1;
        if (k == 0)
            l = 0;
        else
            switch (interruption)
            {
            case kInterruptionSourceSource:
                l = k == 1 ? 1 : -1;
                break;
            case kInterruptionSourceDestination:
                l = k == 2 ? 1 : -1;
                break;
            case kInterruptionSourceSourceThenDestination:
                l = k == 1 ? 1 : 2;
                break;
            case kInterruptionSourceDestinationThenSource:
                l = k == 2 ? 1 : 2;
                break;
            default:
                break;
            }
        limit = uint32_t(l);
    }
    const StateConstant* current = s.State(memory.m_CurrentStateIndex);
    const StateConstant* next = s.State(memory.m_NextStateIndex);
    for (int p = 0; p < passCount; ++p)
    {
        if (uint32_t(p) > limit)
            break;
        const OffsetPtr<OffsetPtr<TransitionConstant>>* list = nullptr;
        uint32_t count = 0;
        // EvaluateStateTiming has already moved the current state on, so this is the time of this
        // evaluation and previousCurrentTime the one before. During an interrupted transition the
        // current state is not timed, both are equal and no exit time is crossed.
        float now = memory.m_CurrentStatePreviousTime;
        float previous = previousCurrentTime;
        int32_t sourceIndex = -1;
        if (passes[p] == kAnyState)
        {
            list = &constant.m_AnyStateTransitionConstantArray;
            count = constant.m_AnyStateTransitionConstantCount;
        }
        else if (passes[p] == kCurrentState && current != nullptr)
        {
            list = &current->m_TransitionConstantArray;
            count = current->m_TransitionConstantCount;
            sourceIndex = memory.m_CurrentStateIndex;
        }
        else if (passes[p] == kNextState && next != nullptr && memory.m_InTransition)
        {
            list = &next->m_TransitionConstantArray;
            count = next->m_TransitionConstantCount;
            // The next state is timed later, in AdvanceTransition, so its stored time is still the
            // last evaluation's; the earlier end is worked back from it.
            now = memory.m_NextStatePreviousTime;
            previous = now - s.scaledDelta / memory.m_NextStateDuration;
            sourceIndex = memory.m_NextStateIndex;
        }
        if (list == nullptr)
            continue;
        uint32_t evaluated = count;
        // In the limiting pass only entries ahead of the running transition are tested: for index
        // 2 out of the current state, entries 0 and 1. When k is 2 the whole list stays open. A
        // negative index is taken as 0, which leaves nothing to test.
        if (uint32_t(p) == limit && k != 2)
            evaluated = std::min(count, uint32_t(std::max(memory.m_TransitionIndex, 0)));
        const bool passStarted =
            EvaluateTransitionList(s, *list, count, evaluated, now, previous, sourceIndex);
        if (s.MessengerInvalid())
            return false;
        if (passStarted)
        {
            startedInPasses = true;
            if (wasInTransition)
            {
                output.m_Interrupted = true;
                SnapshotCurrentStates(s);
            }
        }
        if (passStarted || memory.m_InDynamicTransition)
            break;
    }
    return true;
}

// Advances the running transition (its next state's mixers built when it just started) and
// the next state's time; answers the transition's weight, clamped to [0, 1].
float AdvanceTransition(Step& s, const TransitionConstant* running, bool started, bool startedInPasses)
{
    StateMachineMemory& memory = s.M;
    StateMachineOutput& output = s.O;
    AnimationMixerPlayable* mixer0 = s.MotionSetMixer(0);
    // Port 1 is empty after a swap or a fresh start. A transition that cuts into another replaces
    // the mixers port 1 held.
    if (started || mixer0 == nullptr || mixer0->GetInputCount() < 2 ||
        mixer0->GetInputPort(1).playable == nullptr)
    {
        BuildStateMixers(s, memory.m_NextStateIndex, true);
        SetStateMessageFlags(s, kFlagsFirstEvaluation, true);
    }
    // A fixed duration is in seconds, any other in parts of the current state's duration. With
    // duration 0.25, a current state lasting 2 and a step of 0.1, the transition time grows by 0.1
    // / 0.25 = 0.4 when fixed and by 0.05 / 0.25 = 0.2 when not.
    const bool fixed = memory.m_FixedTransition || (running != nullptr && running->m_HasFixedDuration);
    float increment = 0.0f;
    // A transition the passes have just started advances by its overshoot, not by the whole step.
    if (!startedInPasses)
    {
        const float divisor =
            fixed ? 1.0f : (memory.m_CurrentStateDuration == 0.0f ? 1.0f : memory.m_CurrentStateDuration);
        increment = s.scaledDelta / divisor;
    }
    // Turns a normalised overshoot into seconds for a fixed transition; an infinite duration is
    // replaced by 1.
    const float factor =
        fixed && std::isfinite(memory.m_CurrentStateDuration) ? memory.m_CurrentStateDuration : 1.0f;
    const float carried = s.evaluatedAny ? s.lastOvershoot : 0.0f;
    // A duration of 0 cannot be divided by; adding 1 completes the transition in this same
    // evaluation.
    if (memory.m_TransitionDuration == 0.0f)
        memory.m_TransitionTime += 1.0f;
    else
        memory.m_TransitionTime += (factor * carried + increment) / memory.m_TransitionDuration;

    // Comes after the mixers are built, since it writes into the clips of port 1, and before
    // WeighMotionSets, which counts the weights it sets.
    EvaluateStateTiming(s, memory.m_NextStateIndex, true, memory.m_InDynamicTransition && started);
    if (const StateConstant* next = s.State(memory.m_NextStateIndex))
        output.m_IKOnFeet = output.m_IKOnFeet || next->m_IKOnFeet;
    return std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);
}

// Weighs each motion set's current and next state mixers by the transition's weight w: a side
// with nothing weighted gives the other all of it.
void WeighMotionSets(Step& s, float* autoWeights, float w)
{
    StateMachineMemory& memory = s.M;
    for (uint32_t m = 0; m < s.MotionSetCount(); ++m)
    {
        AnimationMixerPlayable* mixer = s.MotionSetMixer(m);
        if (mixer == nullptr)
            continue;
        const int32_t c = CountWeighted(s.StateMixer(m, 0));
        const int32_t n = CountWeighted(s.StateMixer(m, 1));
        // The set had nothing playing, so it fades in through its auto weight with the next state
        // at full: at w = 0.25 the ports are 0 and 1 and the auto weight 0.25. An interrupted
        // transition is excluded because its port 0 holds a snapshot, which counts as 0 although
        // there is a pose to blend from.
        if (!memory.m_InInterruptedTransition && c == 0 && n > 0)
        {
            if (autoWeights != nullptr)
                autoWeights[m] = w;
            mixer->SetInputWeight(0, 0.0f);
            mixer->SetInputWeight(1, 1.0f);
        }
        else if (n == 0 && (memory.m_InInterruptedTransition || c > 0))
        {
            // The reverse case: the next state has no weighted clip for this set, so the current
            // side stays full and the set fades out.
            if (autoWeights != nullptr)
                autoWeights[m] = 1.0f - w;
            mixer->SetInputWeight(0, 1.0f);
            mixer->SetInputWeight(1, 0.0f);
        }
        else
        {
            // With something on both ports, a snapshot included, they cross-fade: 0.75 and 0.25 at
            // w = 0.25. The auto weight keeps the value it got before the transition was handled.
            mixer->SetInputWeight(0, 1.0f - w);
            mixer->SetInputWeight(1, w);
        }
    }
}

// Ends a finished transition: its next state becomes the current one. The mixers swap at the
// start of the next evaluation.
void CompleteTransition(Step& s)
{
    StateMachineMemory& memory = s.M;
    StateMachineOutput& output = s.O;
    memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
    memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
    output.m_CurrentStateMessage = kFlagsExit;
    // Port 0 still holds the state being left, so the exit flags reach its clips. Swapping now
    // would destroy them, which is why the swap is only marked as pending.
    SetStateMessageFlags(s, kFlagsExit, false);
    memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_CurrentStateDuration = memory.m_NextStateDuration;
    memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionOffset = 0.0f;
    memory.m_TransitionIndex = -1;
    memory.m_TransitionSourceStateIndex = -1;
    memory.m_InInterruptedTransition = false;
    memory.m_InTransition = false;
    memory.m_InDynamicTransition = false;
    memory.m_CurrentStateIndex = memory.m_NextStateIndex;
    memory.m_PendingMixerSwap = true;
}
} // namespace

// Tests one condition against the parameter values. A parameter that is missing, has no value
// behind its index or has a type the mode does not take gives false, for IfNot and NotEqual as
// well.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters,
                       const ValueArray* values)
{
    const ValueConstant* p = FindParameter(parameters, condition.m_EventID);
    if (p == nullptr || values == nullptr)
        return false;
    const uint32_t type = p->m_Type;
    const uint32_t index = p->m_Index;
    const bool isBool = type == kValueBool || type == kValueTrigger;
    const bool isFloat = type == kValueFloat;
    const bool isInt = type == kValueInt;
    if (isBool && (index >= values->m_BoolCount || values->m_BoolValues.IsNull()))
        return false;
    if (isFloat && (index >= values->m_FloatCount || values->m_FloatValues.IsNull()))
        return false;
    if (isInt && (index >= values->m_IntCount || values->m_IntValues.IsNull()))
        return false;
    const float threshold = condition.m_EventThreshold;
    switch (condition.m_ConditionMode)
    {
    case kConditionModeIf:
        return isBool && values->m_BoolValues.Get()[index];
    case kConditionModeIfNot:
        return isBool && !values->m_BoolValues.Get()[index];
    case kConditionModeGreater:
        if (isFloat)
            return values->m_FloatValues.Get()[index] > threshold;
        return isInt && float(values->m_IntValues.Get()[index]) > threshold;
    case kConditionModeLess:
        if (isFloat)
            return values->m_FloatValues.Get()[index] < threshold;
        return isInt && float(values->m_IntValues.Get()[index]) < threshold;
    case kConditionModeEquals:
        // Integers are compared as floats, which are exact up to 16777216 (2^24); 16777217 would
        // equal a threshold of 16777216. Float parameters fail Equals and NotEqual alike.
        return isInt && float(values->m_IntValues.Get()[index]) == threshold;
    case kConditionModeNotEqual:
        return isInt && float(values->m_IntValues.Get()[index]) != threshold;
    default:
        return false;
    }
}

// Passes when all conditions hold and the exit time, if there is one, was crossed in this step.
// Without an exit time at least one condition is needed.
TransitionResult EvaluateTransition(const TransitionConstant& transition, float previousTime, float time,
                                    const ValueArrayConstant* parameters, const ValueArray* values)
{
    TransitionResult result;
    result.passed = transition.m_ConditionConstantCount != 0;
    if (transition.m_HasExitTime)
        result.passed = ExitTimeCrossed(transition.m_ExitTime, previousTime, time, result.overshoot);
    for (uint32_t c = 0; result.passed && c < transition.m_ConditionConstantCount; ++c)
    {
        const ConditionConstant* condition =
            RecordOf(transition.m_ConditionConstantArray, transition.m_ConditionConstantCount, c);
        if (condition == nullptr || !EvaluateCondition(*condition, parameters, values))
            result.passed = false;
    }
    return result;
}

// Follows a destination through selectors until it is a plain state index, sending a message and
// marking triggers on the way. State 0 is the answer when no state is reached or the messenger
// turns invalid.
int32_t ResolveSelectorState(const StateMachineConstant& constant, const StateMachineInput& input,
                             StateMachineMemory& memory, StateMachineWorkspace& workspace,
                             uint32_t destination)
{
    StateMachineOutput unusedOutput;
    Step s{constant, input, unusedOutput, memory, workspace};
    // A stored loop of selectors would go round for ever: each node may be passed once.
    for (uint32_t passed = 0;; ++passed)
    {
        if (s.MessengerInvalid() || destination == kNoDestination)
            return 0;
        if (destination < kSelectorStateEncoding)
            return destination < constant.m_StateConstantCount ? int32_t(destination) : 0;
        // With two selectors pointing at each other, the third round ends here with state 0.
        if (passed >= constant.m_SelectorStateConstantCount)
            return 0;
        const SelectorStateConstant* selector =
            RecordOf(constant.m_SelectorStateConstantArray, constant.m_SelectorStateConstantCount,
                     SelectorIndexOf(destination));
        if (selector == nullptr)
            return 0;
        // Added to the type already there, 2 for an entry selector and 4 for another, so a path
        // through both kinds keeps both bits.
        memory.m_TransitionType |= selector->m_IsEntry ? 2 : 4;
        if (input.m_Messenger != nullptr)
        {
            input.m_Messenger->SendStateMachineMessage(selector->m_FullPathID, input.m_LayerIndex,
                                                       selector->m_IsEntry ? kStateMachineMessageEnter
                                                                           : kStateMachineMessageExit);
            if (!input.m_Messenger->IsValid())
                return 0;
        }
        const SelectorTransitionConstant* chosen = nullptr;
        for (uint32_t t = 0; t < selector->m_TransitionConstantCount; ++t)
        {
            const SelectorTransitionConstant* transition =
                RecordOf(selector->m_TransitionConstantArray, selector->m_TransitionConstantCount, t);
            if (transition != nullptr &&
                ConditionsHold(s, transition->m_ConditionConstantArray, transition->m_ConditionConstantCount))
            {
                chosen = transition;
                break;
            }
        }
        if (chosen == nullptr)
            return 0;
        ConsumeTriggers(s, chosen->m_ConditionConstantArray, chosen->m_ConditionConstantCount);
        destination = chosen->m_Destination;
    }
}

bool IsEvaluationAborted(const StateMachineInput& input)
{
    return input.m_Messenger != nullptr && !input.m_Messenger->IsValid();
}

// The order carries the logic: messages are reset before anything sets them, the current state is
// timed before its transitions are tested, and the next state's clips have their weights before
// the motion sets are weighed. A messenger that turns invalid during the passes ends the call at
// once.
void EvaluateStateMachine(const StateMachineConstant& constant, const StateMachineInput& input,
                          StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineWorkspace& workspace)
{
    Step s{constant, input, output, memory, workspace};
    output.m_Interrupted = false;
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    if (constant.m_StateConstantCount == 0 || input.m_Allocator == nullptr)
    {
        for (uint32_t m = 0; autoWeights != nullptr && m < s.MotionSetCount(); ++m)
            autoWeights[m] = 0.0f;
        return;
    }
    if (s.State(memory.m_CurrentStateIndex) == nullptr)
        memory.m_CurrentStateIndex = 0;
    const bool wasInTransition = memory.m_InTransition;

    // 2-5: messages reset, the mixers in place.
    output.m_CurrentStateMessage = kStateMessageNone;
    output.m_NextStateMessage = kStateMessageNone;
    SetStateMessageFlags(s, kStateMessageNone, false);
    SetStateMessageFlags(s, kStateMessageNone, true);
    s.scaledDelta = static_cast<float>(input.m_SpeedMultiplier * input.m_DeltaTime);
    // Has to run before the ports are read: m_CurrentStateIndex already names the new state while
    // port 0 still holds the old one.
    if (memory.m_PendingMixerSwap)
        SwapStateMixers(s);
    AnimationMixerPlayable* mixer0 = s.MotionSetMixer(0);
    if (mixer0 == nullptr || mixer0->GetInputCount() == 0 || mixer0->GetInputPort(0).playable == nullptr)
        BuildStateMixers(s, memory.m_CurrentStateIndex, false);
    for (uint32_t m = 0; m < s.MotionSetCount(); ++m)
        if (AnimationMixerPlayable* mixer = s.MotionSetMixer(m))
            mixer->SetInputWeight(0, 1.0f);

    // 6-8: the current state's time.
    const float previousCurrentTime = memory.m_CurrentStatePreviousTime;
    // While an interrupted transition runs, the current side is a snapshot, which has no time to
    // advance.
    if (!memory.m_InInterruptedTransition)
        EvaluateStateTiming(s, memory.m_CurrentStateIndex, false, false);
    if (const StateConstant* current = s.State(memory.m_CurrentStateIndex))
        output.m_IKOnFeet = current->m_IKOnFeet;
    // With m_FirstEval 0 only the current state's time and clips are brought up to date; requests
    // and transitions wait.
    if (input.m_FirstEval == 0)
        return;
    for (uint32_t m = 0; autoWeights != nullptr && m < s.MotionSetCount(); ++m)
        autoWeights[m] =
            memory.m_InInterruptedTransition ? 1.0f : (CountWeighted(s.StateMixer(m, 0)) > 0 ? 1.0f : 0.0f);

    // 9: a pending GotoState request.
    const bool gotoStarted = StartRequestedTransition(s);
    bool started = gotoStarted;

    // 10: the transition passes.
    const TransitionConstant* running = GetActiveTransitionConstant(constant, memory);
    bool startedInPasses = false;
    // A requested transition, whether started now or still running, is not interrupted by stored
    // transitions.
    if (!memory.m_InDynamicTransition && !gotoStarted)
    {
        if (!RunTransitionPasses(s, running, wasInTransition, previousCurrentTime, startedInPasses))
            return;
        started = started || startedInPasses;
    }

    // 11-14: the running transition.
    if (!memory.m_InTransition)
        return;
    const float w = AdvanceTransition(s, running, started, startedInPasses);

    // 15: the weights of each motion set.
    WeighMotionSets(s, autoWeights, w);

    // 16: completion; the mixers swap at the start of the next evaluation.
    if (memory.m_TransitionTime >= 1.0f)
        CompleteTransition(s);
}
