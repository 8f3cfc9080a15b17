// The state machine step over a small controller: states A (x = 0), B (x = 4) and C (x = 8),
// each a one-clip blend tree of a 1 s clip, driving a motion-set mixer that is evaluated after
// every step. The harness prints, per frame, the state, the transition time, the mixer weights
// and x; the tests check exit times, transitions and their message flags, interruptions,
// triggers, GotoState requests, selector loops and an evaluation that a message invalidates.

#include "Runtime/Animation/StateMachineEvaluation.h"
#include "Runtime/Animation/StateMachineMessenger.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Tests/PlayableTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
using playtest::PlayableWorld;
using playtest::TestClip;

// The values are identifiers, which conditions look up. The bool slot in each note is a separate
// number, used by `Machine::Bool` and the reset marks; triggers share the bool array and so take
// slots 1 and 2 after kGo.
enum Parameter : uint32_t
{
    kGo = 11,      // bool 0
    kTrigger = 12, // trigger, bool 1
    kOther = 13,   // trigger, bool 2
    kCount = 14    // int 0
};

// A test first adds its transitions, then calls Start, which sizes the runtime records from the
// finished constant, then sets parameters through Bool and calls Step. Memory, output and
// workspace stay null until Start. As the clips hold constant values, x shows the blend directly:
// 1.6 between A and B means 0.4 of B.
struct Machine
{
    PlayableWorld world{{0.0f}};
    TestClip a{"A", 1.0f}, b{"B", 1.0f}, c{"C", 1.0f};
    TreeBuilder tree{3};
    evaltest::ValueTable parameters{{{kGo, 0, kValueBool, 0},
                                     {kTrigger, 0, kValueTrigger, 1},
                                     {kOther, 0, kValueTrigger, 2},
                                     {kCount, 0, kValueInt, 0}}};
    HeapBlobAllocator heap{kMemAnimation};
    ValueArray* values = nullptr;
    StateMachineMemory* memory = nullptr;
    StateMachineOutput* output = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    // One mark per bool slot. A step that consumes a trigger sets its mark, and the harness itself
    // clears neither the mark nor the trigger.
    uint8_t resetMarks[3] = {0, 0, 0};
    AnimationMixerPlayable* root = nullptr;
    AnimationMixerPlayable* mixers[1] = {nullptr};
    GotoStateRequest request;
    StateMachineInput input;
    EvaluationOutput* evaluated = nullptr;
    int frame = 0;
    std::string log;

    Machine()
    {
        a.Constant(0.0f);
        b.Constant(4.0f);
        c.Constant(8.0f);
        world.BindClips({&a, &b, &c}, {0, 0, 0});
        for (uint32_t s = 0; s < 3; ++s)
        {
            tree.Node(s).m_ClipID = s;
            tree.Node(s).m_Duration = 1.0f;
            tree.State(s).m_TransitionConstantCount = 0; // each test adds what it needs
        }
        values = CreateValueArray(parameters.constant, heap);
        evaluated = world.NewOutput();
        root = CreateAnimationNode<AnimationMixerPlayable>(heap);
        // The mixer that the state machine fills is also the root that Step evaluates, so during a
        // transition its ports 0 and 1 can be read as the outgoing and the incoming side.
        mixers[0] = root;
    }
    ~Machine()
    {
        // The members are still alive in this body, so `heap` and `world` can take back what they
        // gave out. The playables go first, then the evaluation output and the records that Start
        // made.
        ReleaseGraph(root);
        root->DestroySubtree(heap);
        world.Free(evaluated);
        DestroyStateMachineWorkspace(workspace, heap);
        DestroyStateMachineOutput(output, heap);
        DestroyStateMachineMemory(memory, heap);
        DestroyValueArray(values, heap);
    }
    StateMachineConstant& C() { return tree.Machine(); }

    // AllocateBlobArray replaces the list, so the old pointers are gathered before it and set
    // again after it. Just the array of pointers is new: the records stay where they are, and a
    // reference returned by an earlier call still names its transition.
    TransitionConstant& AddTransition(OffsetPtr<OffsetPtr<TransitionConstant>>& list, uint32_t& count,
                                      uint32_t destination, std::vector<ConditionConstant> conditions)
    {
        // Grows the list by one, keeping the records already there.
        std::vector<TransitionConstant*> kept;
        for (uint32_t i = 0; i < count; ++i)
            kept.push_back(list.Get()[i].Get());
        AllocateBlobArray(count, list, uint32_t(kept.size() + 1), tree.allocator);
        for (uint32_t i = 0; i < kept.size(); ++i)
            list.Get()[i].Set(kept[i]);
        // The new record takes the last slot. `destination` is a state index, or
        // kSelectorStateEncoding plus a selector index.
        TransitionConstant& t = tree.AddRecord(list, uint32_t(kept.size()));
        t.m_DestinationState = destination;
        t.m_InterruptionSource = kInterruptionSourceNone;
        AllocateBlobArray(t.m_ConditionConstantCount, t.m_ConditionConstantArray, uint32_t(conditions.size()),
                          tree.allocator);
        // The conditions have to hold together for the transition to pass. An empty list makes
        // sense with an exit time; without one, such a transition never passes.
        for (uint32_t i = 0; i < conditions.size(); ++i)
            tree.AddRecord(t.m_ConditionConstantArray, i) = conditions[i];
        return t;
    }
    TransitionConstant& From(uint32_t state, uint32_t destination, std::vector<ConditionConstant> conditions)
    {
        StateConstant& s = tree.State(state);
        return AddTransition(s.m_TransitionConstantArray, s.m_TransitionConstantCount, destination,
                             conditions);
    }
    TransitionConstant& FromAnyState(uint32_t destination, std::vector<ConditionConstant> conditions)
    {
        return AddTransition(C().m_AnyStateTransitionConstantArray, C().m_AnyStateTransitionConstantCount,
                             destination, conditions);
    }

    // Records made once the constant is complete.
    void Start()
    {
        memory = CreateStateMachineMemory(C(), heap);
        const uint32_t nodes = MaxBlendTreeNodeCount(C());
        output = CreateStateMachineOutput(C(), nodes, heap);
        workspace = CreateStateMachineWorkspace(C(), nodes, heap);
        ASSERT_TRUE(memory && output && workspace);
        output->m_MotionSetMixers = mixers;
        // The description of the parameters goes in through the workspace and their current values
        // through the input. A condition needs both, the first to find the parameter by identifier
        // and the second to read it.
        workspace->m_Values = &parameters.constant;
        workspace->m_TriggerResetMarks = resetMarks;
        input.m_AnimationSet = world.set;
        input.m_Values = values;
        // The input holds the address, so a test changes `request` in place between steps.
        input.m_GotoStateRequest = &request;
        input.m_Allocator = &heap;
    }

    bool& Bool(uint32_t index) { return values->m_BoolValues.Get()[index]; }

    // One step and one evaluation of the graph; answers x.
    float Step(float deltaTime = 0.1f)
    {
        input.m_DeltaTime = deltaTime;
        // The first step passes 1 and later ones 2. The counter goes up after this, so the printed
        // frames start at 1.
        input.m_FirstEval = frame == 0 ? 1 : 2;
        ++frame;
        // The step has to come first: it sets up the mixers and weights that the evaluation then
        // reads, so x belongs to the state printed with it.
        EvaluateStateMachine(C(), input, *output, *memory, *workspace);
        const float x = world.EvaluateRoot(*root, *evaluated, 0, deltaTime);
        char line[160];
        std::snprintf(line, sizeof(line),
                      "frame %d: state %d next %d transition %.2f weights (%.2f, %.2f) x %.2f\n", frame,
                      memory->m_CurrentStateIndex, memory->m_NextStateIndex, memory->m_TransitionTime,
                      Weight(0), Weight(1), x);
        log += line;
        std::fputs(line, stdout);
        return x;
    }
    // 0 for a port that holds nothing.
    float Weight(int32_t port) const
    {
        return root->GetAnimationInput(port) != nullptr ? root->GetInputWeight(port) : 0.0f;
    }
    // The clip playable of the state mixer in a port of the motion-set mixer.
    AnimationClipPlayable* ClipIn(int32_t port) const
    {
        AnimationPlayable* stateMixer = root->GetAnimationInput(port);
        return stateMixer != nullptr ? dynamic_cast<AnimationClipPlayable*>(stateMixer->GetAnimationInput(0))
                                     : nullptr;
    }
};

ConditionConstant If(uint32_t parameter)
{
    ConditionConstant condition;
    condition.m_ConditionMode = kConditionModeIf;
    condition.m_EventID = parameter;
    return condition;
}

TEST(StateMachineEvaluation, TransitionOnABoolBlendsOverItsDurationWithItsMessages)
{
    Machine m;
    m.From(0, 1, {If(kGo)}).m_TransitionDuration = 0.25f;
    m.Start();
    m.Bool(0) = true;

    // The frame that starts the transition shows it at 0. After that each 0.1 s adds 0.1 / 0.25 =
    // 0.4, giving 0.4 and 0.8; the fourth frame would reach 1.2 and is held at 1. x is 4 times B's
    // weight.
    const float weights[4][2] = {{1.0f, 0.0f}, {0.6f, 0.4f}, {0.2f, 0.8f}, {0.0f, 1.0f}};
    const float xs[4] = {0.0f, 1.6f, 3.2f, 4.0f};
    for (int f = 0; f < 4; ++f)
    {
        SCOPED_TRACE(f);
        const float x = m.Step();
        EXPECT_NEAR(weights[f][0], m.Weight(0), 1e-5f);
        EXPECT_NEAR(weights[f][1], m.Weight(1), 1e-5f);
        EXPECT_NEAR(xs[f], x, 1e-5f);
        // B's clip carries 25 in the frame where the transition starts and 28 in the later ones,
        // the completing frame included.
        const int32_t expected = f == 0 ? 25 : 28;
        ASSERT_NE(nullptr, m.ClipIn(1));
        EXPECT_EQ(expected, m.ClipIn(1)->m_MessageFlags) << "B's clip";
    }
    // A can still be read from port 0 because the swap is left to the next step: the transition is
    // over, yet both mixers are connected for this frame.
    EXPECT_EQ(26, m.ClipIn(0)->m_MessageFlags) << "A's clip at completion";
    EXPECT_EQ(1, m.memory->m_CurrentStateIndex);
    EXPECT_FALSE(m.memory->m_InTransition);
    EXPECT_TRUE(m.memory->m_PendingMixerSwap);

    // The next step moves B's mixer to input 0 and frees A's.
    EXPECT_NEAR(4.0f, m.Step(), 1e-5f);
    EXPECT_EQ(m.b.clip, m.ClipIn(0)->m_Clip);
    EXPECT_FALSE(m.memory->m_PendingMixerSwap);
}

TEST(StateMachineEvaluation, ZeroDurationCompletesInItsFrame)
{
    Machine m;
    m.From(0, 1, {If(kGo)}).m_TransitionDuration = 0.0f;
    m.Start();
    m.Bool(0) = true;
    // One step both starts and completes the transition, so x is B's 4 at once, with no frame
    // shown at A's 0.
    EXPECT_NEAR(4.0f, m.Step(), 1e-5f);
    EXPECT_EQ(1, m.memory->m_CurrentStateIndex);
    EXPECT_FALSE(m.memory->m_InTransition);
}

TEST(StateMachineEvaluation, ExitTimeTransitionStartsWhenTheTimeCrossesIt)
{
    struct Case
    {
        const char* name;
        float speed;
        bool fires;
    };
    const Case cases[] = {{"speed 1", 1.0f, true}, {"speed 0 never moves", 0.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Machine m;
        m.tree.State(0).m_Speed = c.speed;
        TransitionConstant& t = m.From(0, 1, {});
        t.m_HasExitTime = true;
        // The clip lasts 1 s, so at speed 1 the steps end at 0.1, 0.2 and so on. Frame 4 goes from
        // 0.4 to 0.5 and crosses 0.45, which lies half a step from either end, so rounding cannot
        // move it to another frame.
        t.m_ExitTime = 0.45f;
        // Long enough that the transition is still running at the end of the step that starts it,
        // which is what the loop looks for.
        t.m_TransitionDuration = 1.0f;
        m.Start();
        int startedAt = -1;
        for (int f = 0; f < 10 && startedAt < 0; ++f)
        {
            m.Step();
            if (m.memory->m_InTransition)
                startedAt = f;
        }
        EXPECT_EQ(c.fires ? 4 : -1, startedAt);
        if (!c.fires)
        {
            // At speed 0 the state never gets to its end, so its duration is infinite, and its
            // time has to stay at 0 and not turn into NaN.
            EXPECT_TRUE(std::isinf(m.memory->m_CurrentStateDuration));
            EXPECT_FLOAT_EQ(0.0f, m.memory->m_CurrentStatePreviousTime);
        }
    }
}

TEST(StateMachineEvaluation, ExitTimesAcrossALoopAndPastOne)
{
    TransitionConstant t;
    t.m_HasExitTime = true;
    struct Case
    {
        float exitTime, previous, now;
        bool passed;
        float overshoot;
    };
    // An exit time below 1 is met once in each loop: 0.95 leaves 1.1 - 0.95 = 0.15 over, and 0.05
    // is met at 1.05 and leaves 0.05. The step from 0.9 to 1.1 misses 0.75, which comes round
    // again at 1.75. An exit time of 2.5 is met at 2.5 alone, so crossing 3.5 does not count.
    const Case cases[] = {
        {0.95f, 0.9f, 1.1f, true, 0.15f},  {0.05f, 0.9f, 1.1f, true, 0.05f},
        {0.75f, 0.9f, 1.1f, false, 0.0f},  {2.5f, 2.3f, 2.45f, false, 0.0f},
        {2.5f, 2.45f, 2.55f, true, 0.05f}, {2.5f, 2.55f, 2.65f, false, 0.0f},
        {2.5f, 3.45f, 3.55f, false, 0.0f}, // past 1 only the absolute time counts
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.exitTime << " from " << c.previous << " to " << c.now);
        t.m_ExitTime = c.exitTime;
        const TransitionResult r = EvaluateTransition(t, c.previous, c.now, nullptr, nullptr);
        EXPECT_EQ(c.passed, r.passed);
        EXPECT_NEAR(c.overshoot, r.overshoot, 1e-5f);
    }
    t.m_HasExitTime = false;
    EXPECT_FALSE(EvaluateTransition(t, 0.0f, 1.0f, nullptr, nullptr).passed)
        << "no exit time and no conditions never passes";
}

TEST(StateMachineEvaluation, InterruptionSourceDecidesWhetherAnyStateTransitionsInterrupt)
{
    struct Case
    {
        const char* name;
        int32_t source;
        bool interrupted;
    };
    const Case cases[] = {{"none", kInterruptionSourceNone, false},
                          {"source", kInterruptionSourceSource, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Machine m;
        TransitionConstant& toB = m.From(0, 1, {If(kGo)});
        // With 1 s to run, A to B stands at 0.1 after the second step, so there is still a
        // transition to interrupt when the trigger is set.
        toB.m_TransitionDuration = 1.0f;
        toB.m_InterruptionSource = c.source;
        m.FromAnyState(2, {If(kTrigger)}).m_TransitionDuration = 1.0f;
        m.Start();
        m.Bool(0) = true;
        m.Step();
        m.Step();
        ASSERT_EQ(1, m.memory->m_NextStateIndex);
        m.Bool(1) = true;
        m.Step();
        EXPECT_EQ(c.interrupted ? 2 : 1, m.memory->m_NextStateIndex);
        EXPECT_EQ(c.interrupted, m.output->m_Interrupted);
        EXPECT_EQ(c.interrupted, m.memory->m_InInterruptedTransition);
        // An interruption puts a snapshot of the pose in port 0 where A's mixer was; without one
        // the mixer stays.
        EXPECT_EQ(c.interrupted,
                  dynamic_cast<PoseSnapshotPlayable*>(m.root->GetAnimationInput(0)) != nullptr);
        EXPECT_EQ(c.interrupted ? 1 : 0, m.resetMarks[1]) << "the trigger is consumed only when it fires";
    }
}

// While A blends to B, B is the destination, and its own transitions are candidates only under the
// sources that include the destination. With "source" alone B's condition is met, but the blend to
// B goes on.
TEST(StateMachineEvaluation, NextStateTransitionsInterruptOnlyWhenTheDestinationMay)
{
    struct Case
    {
        const char* name;
        int32_t source;
        bool interrupted;
    };
    const Case cases[] = {{"source", kInterruptionSourceSource, false},
                          {"destination", kInterruptionSourceDestination, true},
                          {"destination then source", kInterruptionSourceDestinationThenSource, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Machine m;
        TransitionConstant& toB = m.From(0, 1, {If(kGo)});
        toB.m_TransitionDuration = 1.0f;
        toB.m_InterruptionSource = c.source;
        m.From(1, 2, {If(kTrigger)}).m_TransitionDuration = 1.0f; // B's own way on to C
        m.Start();
        m.Bool(0) = true;
        m.Step();
        m.Bool(1) = true;
        m.Step();
        EXPECT_EQ(c.interrupted ? 2 : 1, m.memory->m_NextStateIndex);
        EXPECT_EQ(c.interrupted ? 1 : 0, m.memory->m_TransitionSourceStateIndex) << "B's list, or still A's";
        EXPECT_EQ(c.interrupted, m.output->m_Interrupted);
    }
}

TEST(StateMachineEvaluation, GotoStateWithZeroDurationCompletesInItsFrame)
{
    Machine m;
    m.Start();
    m.Step();
    // The flag makes the step look at the request, which names a state by identifier, here that of
    // its full path. One step has already run, so the request acts on a machine settled in A.
    m.memory->m_ActiveGotoState = true;
    m.request.m_StateID = int32_t(m.tree.State(1).m_FullPathID);
    m.request.m_TransitionDuration = 0.0f;
    EXPECT_NEAR(4.0f, m.Step(), 1e-5f);
    EXPECT_EQ(1, m.memory->m_CurrentStateIndex);
    EXPECT_FALSE(m.memory->m_InTransition);
    EXPECT_FALSE(m.memory->m_InDynamicTransition);
}

TEST(StateMachineEvaluation, TriggerIsClearedOnlyByItsOwnTransition)
{
    Machine m;
    // The first transition needs the trigger and a bool that stays clear; the second fires.
    m.From(0, 1, {If(kTrigger), If(kGo)});
    m.From(0, 2, {If(kOther)});
    m.Start();
    // Both triggers are set while kGo stays false. The first transition fails although kTrigger is
    // met, so marks can be set only once a whole transition passes: slot 1 stays 0 and slot 2
    // becomes 1.
    m.Bool(1) = true;
    m.Bool(2) = true;
    m.Step();
    EXPECT_EQ(2, m.memory->m_NextStateIndex);
    EXPECT_EQ(0, m.resetMarks[1]);
    EXPECT_EQ(1, m.resetMarks[2]);
}

TEST(StateMachineEvaluation, SelfTransitionNeedsItsFlag)
{
    for (bool canToSelf : {false, true})
    {
        SCOPED_TRACE(canToSelf);
        Machine m;
        TransitionConstant& self = m.From(0, 0, {If(kGo)});
        // A transition whose destination is the current state is passed over unless this flag is
        // set, even with its condition met.
        self.m_CanTransitionToSelf = canToSelf;
        self.m_TransitionDuration = 1.0f;
        m.Start();
        m.Bool(0) = true;
        m.Step();
        EXPECT_EQ(canToSelf, m.memory->m_InTransition);
    }
}

TEST(StateMachineEvaluation, GotoStateStartsOnlyForAStateItNames)
{
    Machine m;
    m.Start();
    m.Step();
    m.memory->m_ActiveGotoState = true;
    m.request.m_StateID = 12345;
    m.request.m_TransitionDuration = 0.5f;
    m.Step();
    EXPECT_FALSE(m.memory->m_InTransition) << "an ID matching no state changes nothing";
    EXPECT_EQ(0, m.memory->m_CurrentStateIndex);
    EXPECT_EQ(1, m.root->GetInputCount());

    // The flag set above is not set again, so the request that matched nothing must have left it
    // on. This time the state goes by its name's identifier and not its full path's; both are
    // accepted.
    m.request.m_StateID = int32_t(m.tree.State(2).m_NameID);
    m.Step();
    EXPECT_TRUE(m.memory->m_InTransition);
    EXPECT_TRUE(m.memory->m_InDynamicTransition);
    EXPECT_EQ(2, m.memory->m_NextStateIndex);
    EXPECT_EQ(m.c.clip, m.ClipIn(1)->m_Clip);
    // Six steps cover 0.6 s, past the 0.5 asked for, so the blend is over whichever way the
    // additions round.
    for (int f = 0; f < 6; ++f)
        m.Step();
    EXPECT_EQ(2, m.memory->m_CurrentStateIndex);
    EXPECT_NEAR(8.0f, m.Step(), 1e-5f);
}

TEST(StateMachineEvaluation, SelectorLoopResolvesToStateZero)
{
    Machine m;
    StateMachineConstant& machine = m.C();
    AllocateBlobArray(machine.m_SelectorStateConstantCount, machine.m_SelectorStateConstantArray, 2,
                      m.tree.allocator);
    for (uint32_t i = 0; i < 2; ++i)
    {
        SelectorStateConstant& selector = m.tree.AddRecord(machine.m_SelectorStateConstantArray, i);
        selector.m_IsEntry = i == 0;
        AllocateBlobArray(selector.m_TransitionConstantCount, selector.m_TransitionConstantArray, 1,
                          m.tree.allocator);
        // Each passes on to the other, with no condition to stop it.
        m.tree.AddRecord(selector.m_TransitionConstantArray, 0).m_Destination =
            kSelectorStateEncoding + (1 - i);
    }
    m.Start();
    // A bit set beforehand shows that 2 and 4, picked up on the way through the entry selector and
    // the other one, are added to the value and do not replace it.
    m.memory->m_TransitionType = 1;
    // The walk goes from selector 0 to 1 and back to 0, so it has to be cut off; the answer is
    // then state 0.
    EXPECT_EQ(0, ResolveSelectorState(machine, m.input, *m.memory, *m.workspace, kSelectorStateEncoding));
    EXPECT_EQ(1 | 2 | 4, m.memory->m_TransitionType);

    // A selector leading to a state answers it.
    m.tree.AddRecord(BlobRecordAt(machine.m_SelectorStateConstantArray, 1).m_TransitionConstantArray, 0)
        .m_Destination = 2;
    EXPECT_EQ(2, ResolveSelectorState(machine, m.input, *m.memory, *m.workspace, kSelectorStateEncoding));
    // No destination at all also falls back on state 0.
    EXPECT_EQ(0, ResolveSelectorState(machine, m.input, *m.memory, *m.workspace, kNoDestination));
}

// A host whose behaviour tears the animator down as soon as a message is delivered.
class TearingDownHost : public StateMachineBehaviourHost
{
public:
    // True until GetBehaviourVectorDescription clears the flag, which imitates a host torn down
    // while a message is being delivered. That method is const, hence the mutable members.
    bool IsInitialized() const override { return initialized; }
    bool HasBehaviours() const override { return true; }
    const dynamic_array<int32_t>& GetBehaviourInstances() const override { return instances; }
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override
    {
        ++messages;
        initialized = false;
        return nullptr;
    }
    mutable bool initialized = true;
    mutable int messages = 0;
    dynamic_array<int32_t> instances{kMemTempAlloc};
};

TEST(StateMachineEvaluation, MessageThatInvalidatesTheAnimatorEndsThePass)
{
    Machine m;
    // A → entry selector → B: passing the selector sends "OnStateMachineEnter".
    AllocateBlobArray(m.C().m_SelectorStateConstantCount, m.C().m_SelectorStateConstantArray, 1,
                      m.tree.allocator);
    SelectorStateConstant& entry = m.tree.AddRecord(m.C().m_SelectorStateConstantArray, 0);
    entry.m_IsEntry = true;
    AllocateBlobArray(entry.m_TransitionConstantCount, entry.m_TransitionConstantArray, 1, m.tree.allocator);
    m.tree.AddRecord(entry.m_TransitionConstantArray, 0).m_Destination = 1;
    m.From(0, kSelectorStateEncoding, {If(kGo)}).m_TransitionDuration = 0.5f;
    TearingDownHost host;
    StateMachineMessenger messenger(&host);
    m.Start();
    m.input.m_Messenger = &messenger;
    // With kGo still clear this step takes no transition, so the check after it shows that having
    // a messenger does not by itself abort a pass.
    m.Step();
    EXPECT_FALSE(IsEvaluationAborted(m.input));

    m.Bool(0) = true;
    m.Step();
    EXPECT_EQ(1, host.messages);
    EXPECT_TRUE(IsEvaluationAborted(m.input));
    // The message goes out while the destination is being resolved, before the transition is
    // stored, so the abort leaves the memory without a transition and the root with A's mixer
    // alone.
    EXPECT_EQ(-1, m.memory->m_TransitionIndex) << "the transition was not recorded";
    EXPECT_EQ(1, m.root->GetInputCount()) << "no mixer was built for the next state";
}

TEST(StateMachineEvaluation, MachineWithoutStatesClearsItsAutoWeights)
{
    Machine m;
    m.Start();
    // Set to 1 so that the clearing can be seen. The state count is dropped only after Start, so
    // the memory was made for the full machine and has its weight array.
    m.memory->m_MotionSetAutoWeightArray.Get()[0] = 1.0f;
    m.C().m_StateConstantCount = 0;
    m.Step();
    EXPECT_FLOAT_EQ(0.0f, m.memory->m_MotionSetAutoWeightArray.Get()[0]);
    // The three states still exist in the constant, so their count is put back before `m` is torn
    // down.
    m.C().m_StateConstantCount = 3;
}

TEST(StateMachineConditions, ModesAgainstParameterTypes)
{
    // Each parameter is slot 0 of the array for its own type, so the slot alone does not tell them
    // apart; a condition finds its parameter by identifier.
    evaltest::ValueTable table{{{1, 0, kValueBool, 0}, {2, 0, kValueFloat, 0}, {3, 0, kValueInt, 0}}};
    HeapBlobAllocator heap{kMemAnimation};
    ValueArray* values = CreateValueArray(table.constant, heap);
    values->m_BoolValues.Get()[0] = true;
    values->m_FloatValues.Get()[0] = 0.5f;
    values->m_IntValues.Get()[0] = 3;
    struct Case
    {
        uint32_t mode, parameter;
        float threshold;
        bool expected;
    };
    // The threshold is a float for an int parameter too and is compared by value: 3 equals 3.0. A
    // mode that does not suit the type, such as If on a float, answers false, and so does the
    // exit-time mode.
    const Case cases[] = {
        {kConditionModeIf, 1, 0, true},
        {kConditionModeIfNot, 1, 0, false},
        {kConditionModeGreater, 2, 0.25f, true},
        {kConditionModeLess, 2, 0.25f, false},
        {kConditionModeGreater, 3, 2.0f, true},
        {kConditionModeEquals, 3, 3.0f, true},
        {kConditionModeNotEqual, 3, 3.0f, false},
        {kConditionModeEquals, 2, 0.5f, false}, // floats never equal
        {kConditionModeIf, 2, 0, false},
        {kConditionModeExitTime, 1, 0, false},
        {kConditionModeIf, 99, 0, false}, // no such parameter
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " parameter " << c.parameter);
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = c.parameter;
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(c.expected, EvaluateCondition(condition, &table.constant, values));
    }
    DestroyValueArray(values, heap);
}
} // namespace

// An interruption blends from the pose being shown: half way from A (x = 0) to B (x = 4), the
// snapshot holds x = 2, and the transition to C (x = 8) starts from there.
TEST(StateMachineEvaluation, AnInterruptedTransitionBlendsFromThePoseShown)
{
    Machine m;
    TransitionConstant& toB = m.From(0, 1, {If(kGo)});
    toB.m_TransitionDuration = 1.0f;
    toB.m_InterruptionSource = kInterruptionSourceSource;
    m.FromAnyState(2, {If(kTrigger)}).m_TransitionDuration = 1.0f;
    m.Start();
    m.Step();
    m.Bool(0) = true;
    float shown = 0.0f;
    // The first of these steps starts the transition at 0 and the other five bring it to 0.5, so x
    // ends near 2. The bounds below leave some room but exclude both A's 0 and B's 4.
    for (int i = 0; i < 6; ++i)
        shown = m.Step();
    ASSERT_EQ(1, m.memory->m_NextStateIndex);
    ASSERT_GT(shown, 1.0f);
    ASSERT_LT(shown, 3.5f);
    // With kGo cleared, the trigger is the one condition left that can fire.
    m.Bool(0) = false;
    m.Bool(1) = true;
    const float interrupted = m.Step();
    ASSERT_TRUE(m.memory->m_InInterruptedTransition);
    ASSERT_EQ(2, m.memory->m_NextStateIndex);
    const float w = m.memory->m_TransitionTime;
    // w is the new transition's own time, so the check does not depend on how far the interrupting
    // step got. With shown = 2 and w = 0.1 it expects 0.9 × 2 + 0.1 × 8 = 2.6, where a blend from
    // A would give 0.8.
    EXPECT_NEAR((1.0f - w) * shown + w * 8.0f, interrupted, 1e-3f) << "from the shown x " << shown;
    // It goes on from the same snapshot while the transition runs.
    const float later = m.Step();
    const float w2 = m.memory->m_TransitionTime;
    EXPECT_NEAR((1.0f - w2) * shown + w2 * 8.0f, later, 1e-3f);
}
