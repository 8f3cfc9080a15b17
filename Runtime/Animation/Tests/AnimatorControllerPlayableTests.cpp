// The controller playable over real controller assets: its sub-graph, the per-frame step
// (layer weights, consumed triggers, first-evaluation marks), rebuilds and swaps, the
// parameter result codes and their messages, layers, state queries and GotoState requests.

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Tests/PlayableTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using playtest::PlayableWorld;
using playtest::TestClip;

// Each value is a parameter ID, stored in the value table and passed to the setters and getters.
// The note beside each gives its type and its slot in the default array of that type; triggers and
// bools share one array, so Jump, Other and Grounded take slots 0, 1 and 2 there while Speed has
// slot 0 among the floats.
enum Parameter : uint32_t
{
    kSpeed = 21,   // float 0
    kJump = 22,    // trigger, bool 0
    kOther = 23,   // trigger, bool 1
    kGrounded = 24 // bool, bool 2
};

void EnsurePlayableControllerClasses()
{
    // Registration runs once per process, however many tests ask for it. The controller class has
    // to be registered before InitializeAllClasses, which sets up what is registered by then.
    static bool done = false;
    if (done)
        return;
    done = true;
    animtest::EnsureAnimationClasses();
    classtest::RegisterAbsent<AnimatorController>();
    Object::InitializeAllClasses();
}

AnimatorController* NewPlayableController(const char* name)
{
    // The class must be registered before PRODUCE can make an instance. The caller owns the result
    // and ends it with DestroyPlayableController.
    EnsurePlayableControllerClasses();
    auto* controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
        AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    controller->SetName(name);
    return controller;
}

void DestroyPlayableController(AnimatorController* controller)
{
    // The cleanup runs while the object is still whole; destroying it comes second.
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
}

// A controller constant in the controller's allocator: layer 0 owns state machine 0 (states
// 100.., 200.., 300..); with `layers` 2 a second layer owns state machine 1 (states 110..),
// given `synced` that layer uses motion set 1 of machine 1 instead of motion set 0. The four
// parameters above with Speed's default 0.25.
struct ControllerSet
{
    // Declared before the two builders because their initialisers take the controller's allocator,
    // and members are initialised in order of declaration.
    AnimatorController* controller;
    ControllerConstant* constant = nullptr;
    // This builder supplies the controller constant itself; from the second one just the state
    // machine is used, and just when there are two layers.
    TreeBuilder first;
    TreeBuilder second;

    ControllerSet(uint32_t layers, bool synced = false, const char* name = "controller")
        : controller(NewPlayableController(name)), first(2, &controller->GetConstantAllocator()),
          second(2, &controller->GetConstantAllocator())
    {
        ChainedBlockAllocator& allocator = controller->GetConstantAllocator();
        constant = first.constant;
        // Machine 1 gets IDs of its own (110, 210 and 310 for its state 0), so that a lookup shows
        // which machine answered. Setting the transition counts to 0 takes away the builders'
        // transitions; a test adds the ones it needs with AddTransition.
        for (uint32_t s = 0; s < 2; ++s)
        {
            second.State(s).m_NameID = 110 + s;
            second.State(s).m_PathID = 210 + s;
            second.State(s).m_FullPathID = 310 + s;
            first.State(s).m_TransitionConstantCount = 0;
            second.State(s).m_TransitionConstantCount = 0;
        }
        if (layers == 2)
        {
            // The layer record is fetched before the array is allocated anew with two entries,
            // since the allocation replaces the array that leads to it. It is then put back as
            // entry 0.
            LayerConstant* layer0 = &BlobRecordAt(constant->m_LayerArray, 0);
            AllocateBlobArray(constant->m_LayerCount, constant->m_LayerArray, 2, allocator);
            constant->m_LayerArray.Get()[0].Set(layer0);
            LayerConstant& layer1 = first.AddRecord(constant->m_LayerArray, 1);
            // The layer starts at weight 0, so it adds nothing until a test raises the weight.
            layer1.m_StateMachineIndex = 1;
            layer1.m_DefaultWeight = 0.0f;
            layer1.m_Binding = CRC32OfString("Upper");
            if (synced)
            {
                // The layer reads motion set 1, so machine 1 has to count two sets for the index
                // to be in range. Using a set other than 0 is what makes the playable treat the
                // layer as synchronised.
                layer1.m_StateMachineMotionSetIndex = 1;
                second.Machine().m_MotionSetCount = 2;
            }
            // The same order as for the layers: keep the record, replace the array, then store
            // both machines at the indices the layers name.
            StateMachineConstant* machine0 = &first.Machine();
            AllocateBlobArray(constant->m_StateMachineCount, constant->m_StateMachineArray, 2, allocator);
            constant->m_StateMachineArray.Get()[0].Set(machine0);
            constant->m_StateMachineArray.Get()[1].Set(&second.Machine());
        }
        // Set after the arrays are final, so it reaches layer 0 with one layer or two. A layer is
        // found by the hash of its name.
        BlobRecordAt(constant->m_LayerArray, 0).m_Binding = CRC32OfString("Base Layer");

        ValueArrayConstant* values = NewBlobRecord<ValueArrayConstant>(allocator);
        AllocateBlobArray(values->m_ValueArraySize, values->m_ValueArray, 4, allocator);
        // The last number of each entry is the slot in the default array of the entry's type.
        const ValueConstant entries[4] = {{kSpeed, 0, kValueFloat, 0},
                                          {kJump, 0, kValueTrigger, 0},
                                          {kOther, 0, kValueTrigger, 1},
                                          {kGrounded, 0, kValueBool, 2}};
        for (uint32_t i = 0; i < 4; ++i)
            values->m_ValueArray.Get()[i] = entries[i];
        constant->m_Values.Set(values);
        ValueArray* defaults = NewBlobRecord<ValueArray>(allocator);
        // Three bools cover the two triggers and Grounded, as slots 0 to 2 demand; a smaller array
        // would leave Grounded's slot 2 out of range.
        AllocateBlobArray(defaults->m_BoolCount, defaults->m_BoolValues, 3, allocator);
        AllocateBlobArray(defaults->m_FloatCount, defaults->m_FloatValues, 1, allocator);
        defaults->m_FloatValues.Get()[0] = 0.25f;
        constant->m_DefaultValues.Set(defaults);
        // Handed over last, when layers, values and defaults are all in place.
        controller->SetController(constant, 0);
        // The table turns hashes and IDs back into names. It has no entry for "Upper", yet that
        // layer can still be found by name, because the lookup hashes the name it is given.
        controller->GetTOS() = {{kSpeed, "Speed"}, {CRC32OfString("Base Layer"), "Base Layer"}};
    }
    ~ControllerSet() { DestroyPlayableController(controller); }

    // Gives a state of machine 0 exactly one transition; a second call for the same state replaces
    // the first. The destination is a state index, not an ID: 1 leads to the state with full path
    // ID 301. The returned record stays open to changes by the caller.
    TransitionConstant& AddTransition(uint32_t state, uint32_t destination, std::vector<ConditionConstant> conditions)
    {
        StateConstant& s = first.State(state);
        AllocateBlobArray(s.m_TransitionConstantCount, s.m_TransitionConstantArray, 1, first.allocator);
        TransitionConstant& t = first.AddRecord(s.m_TransitionConstantArray, 0);
        t.m_DestinationState = destination;
        // An empty list gives a condition count of 0 and the loop below does nothing.
        AllocateBlobArray(t.m_ConditionConstantCount, t.m_ConditionConstantArray, uint32_t(conditions.size()),
                          first.allocator);
        for (uint32_t i = 0; i < conditions.size(); ++i)
            first.AddRecord(t.m_ConditionConstantArray, i) = conditions[i];
        return t;
    }
};

// The threshold matters to comparing modes such as "greater"; trigger and bool conditions leave it
// at 0.
ConditionConstant Condition(uint32_t mode, uint32_t parameter, float threshold = 0.0f)
{
    ConditionConstant condition;
    condition.m_ConditionMode = mode;
    condition.m_EventID = parameter;
    condition.m_EventThreshold = threshold;
    return condition;
}

// The engine makes controller playables in its animators' allocators.
struct PlayableHolder
{
    // The heap is declared first, so it exists before the node made in it and outlives the node's
    // destruction.
    HeapBlobAllocator heap{kMemAnimation};
    AnimatorControllerPlayable* playable = CreateAnimationNode<AnimatorControllerPlayable>(heap);
    ~PlayableHolder()
    {
        // The controller is let go while the node still exists; only then is the node, with what
        // hangs below it, returned to the heap it came from.
        playable->SetController(nullptr);
        playable->DestroySubtree(heap);
    }
    AnimatorControllerPlayable* operator->() { return playable; }
};

// One step as an animator runs it after time has passed (the first step marks the first
// evaluation, as the animator's prepare pass does).
void Step(PlayableHolder& p, float deltaTime = 0.1f)
{
    // An unbound playable has no memory, so there is nothing to mark. The mark moves from 0 to 1
    // here and a later value is left alone.
    ControllerMemory* memory = p->GetControllerMemory();
    if (memory != nullptr && memory->m_FirstEval == 0)
        memory->m_FirstEval = 1;
    p->UpdateController(deltaTime);
}

std::vector<std::string> CapturedSince(size_t start)
{
    // Returns a copy, so lines logged afterwards don't change it. The start is the line count the
    // caller noted before the calls under test.
    const std::vector<std::string>& lines = logcapture::Lines();
    return std::vector<std::string>(lines.begin() + long(start), lines.end());
}

// A graph's passes tell its nodes apart by their family and kinds: for every node class, engine
// or script-made, each cast answers what the run-time type would.
TEST(AnimatorControllerPlayable, NodesAreToldApartAsTheirRunTimeTypeWould)
{
    PlayableHolder controller;
    AnimationPlayable plain;
    // The typed null chooses the constructor that takes a script object; a bare nullptr would not
    // say which overload is meant.
    AnimationPlayable scriptPlain(static_cast<MonoObject*>(nullptr));
    AnimationClipPlayable clip;
    AnimationClipPlayable scriptClip(static_cast<MonoObject*>(nullptr));
    AnimationMixerPlayable mixer;
    AnimationMixerPlayable scriptMixer(static_cast<MonoObject*>(nullptr));
    AnimationLayerMixerPlayable layers;
    PoseSnapshotPlayable snapshot;
    Playable other;
    struct Case
    {
        const char* name;
        Playable* node;
    };
    const Case cases[] = {{"controller", controller.playable},
                          {"animation", &plain},
                          {"script animation", &scriptPlain},
                          {"clip", &clip},
                          {"script clip", &scriptClip},
                          {"mixer", &mixer},
                          {"script mixer", &scriptMixer},
                          {"layer mixer", &layers},
                          {"snapshot", &snapshot},
                          {"another family", &other},
                          {"null", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The language's own dynamic_cast gives the expected answer. Comparing pointers covers
        // base classes, unrelated classes and the null row with the same line, with no table of
        // expected results to keep up to date.
        EXPECT_EQ(AnimationNodeAs<AnimationPlayable>(c.node), dynamic_cast<AnimationPlayable*>(c.node));
        EXPECT_EQ(AnimationNodeAs<AnimationClipPlayable>(c.node),
                  dynamic_cast<AnimationClipPlayable*>(c.node));
        EXPECT_EQ(AnimationNodeAs<AnimationMixerPlayable>(c.node),
                  dynamic_cast<AnimationMixerPlayable*>(c.node));
        EXPECT_EQ(AnimationNodeAs<AnimationLayerMixerPlayable>(c.node),
                  dynamic_cast<AnimationLayerMixerPlayable*>(c.node));
        EXPECT_EQ(AnimationNodeAs<PoseSnapshotPlayable>(c.node), dynamic_cast<PoseSnapshotPlayable*>(c.node));
        EXPECT_EQ(AnimationNodeAs<AnimatorControllerPlayable>(c.node),
                  dynamic_cast<AnimatorControllerPlayable*>(c.node));
    }
    // The marker is compared with null directly, as a dynamic_cast would have to read an object
    // through the pointer.
    EXPECT_EQ(AnimationNodeAs<AnimationPlayable>(Playable::kPlayerMarker), nullptr);
}

// Without a controller each call has a neutral answer: layer 0 weighs 1, other layers 0, and
// parameter calls return 8, the "not initialised" bit.
TEST(AnimatorControllerPlayable, UnboundPlayableAnswersNotInitialisedWithoutMessages)
{
    PlayableHolder p;
    const size_t start = logcapture::Lines().size();
    EXPECT_EQ(0, p->GetLayerCount());
    EXPECT_EQ(-1, p->GetLayerIndex("Base Layer"));
    EXPECT_EQ(1.0f, p->GetLayerWeight(0));
    EXPECT_EQ(0.0f, p->GetLayerWeight(1));
    // The outputs start at values other than zero, so the zeros checked below prove that a refused
    // getter still writes its result.
    float f = 7.0f;
    bool b = true;
    int32_t i = 7;
    EXPECT_EQ(8, p->SetFloat(kSpeed, 1.0f));
    EXPECT_EQ(8, p->SetInteger(kSpeed, 1));
    EXPECT_EQ(8, p->SetBool(kJump, true));
    EXPECT_EQ(8, p->SetTrigger(kJump));
    EXPECT_EQ(8, p->ResetTrigger(kJump));
    EXPECT_EQ(8, p->GetFloat(kSpeed, &f));
    EXPECT_EQ(8, p->GetBool(kJump, &b));
    EXPECT_EQ(8, p->GetInteger(kJump, &i));
    EXPECT_EQ(0.0f, f);
    EXPECT_FALSE(b);
    EXPECT_EQ(0, i);
    AnimatorStateInfo info;
    EXPECT_FALSE(p->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_FALSE(p->IsInTransition(0));
    // A state request with no state machine to take it is dropped without a message.
    p->Play(0, 100, 0.0f);
    EXPECT_TRUE(p->GetParameters().empty());
    EXPECT_EQ(0, p->GetInputCount());
    // The parameter calls only return their code; turning a code into log lines is left to
    // ReportParameterError.
    EXPECT_TRUE(CapturedSince(start).empty());
}

TEST(AnimatorControllerPlayable, AControllerRefusedAtLoadLeavesThePlayableUnbound)
{
    // A transition to a state that does not exist breaks the constant's index rules.
    ControllerSet set(1);
    // The machine has two states, so destination 7 is out of range.
    set.AddTransition(0, 7, {});
    // The load step checks the constant and refuses it, after which the controller offers no asset
    // to play.
    set.controller->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(nullptr, set.controller->GetAsset());
    PlayableHolder p;
    p->SetController(set.controller);
    EXPECT_EQ(nullptr, p->GetControllerMemory());
    EXPECT_EQ(0, p->GetInputCount());
    EXPECT_EQ(0, p->GetLayerCount());
    EXPECT_EQ(8, p->SetFloat(kSpeed, 1.0f));
    FrameData data = playtest::Frame(1, 0.0, 0.1);
    // Frame 1 is not recorded: the last frame ID stays at the largest int32_t, where a bound
    // playable would answer 1.
    p->PrepareFrame(&data, nullptr);
    EXPECT_EQ(2147483647, p->GetLastFrameId());
}

TEST(AnimatorControllerPlayable, ParameterErrorsAreReportedBitByBitInOrder)
{
    PlayableHolder p;
    {
        logcapture::ScopedCapture log;
        // 30 is 2 + 4 + 8 + 16, that is wrong type, missing, not initialised and driven by a
        // curve. The messages follow from the lowest bit to the highest.
        p->ReportParameterError(30, "x");
        EXPECT_EQ((std::vector<int32_t>{512, 512, 512, 512}), log.Modes());
        EXPECT_EQ((std::vector<std::string>{
                      "Parameter type 'x' does not match.", "Parameter 'x' does not exist.",
                      "Animator has not been initialized.", "Parameter 'x' is controlled by a curve."}),
                  log.Lines());
    }
    const size_t start = logcapture::Lines().size();
    // Given an ID instead of a name, the message shows the number as a hash.
    p->ReportParameterError(4, 123);
    EXPECT_EQ(std::vector<std::string>{"Parameter 'Hash 123' does not exist."}, CapturedSince(start));
}

TEST(AnimatorControllerPlayable, TwoLayersBuildALayerMixerOfTwoInputMixers)
{
    ControllerSet set(2);
    PlayableHolder p;
    // Builds the sub-graph: the playable's single input is the layer mixer, which has one motion
    // set mixer per layer.
    p->SetController(set.controller);
    ASSERT_EQ(1, p->GetInputCount());
    AnimationLayerMixerPlayable* layers = p->GetLayerMixer();
    ASSERT_NE(nullptr, layers);
    ASSERT_EQ(2, layers->GetInputCount());
    for (int32_t l = 0; l < 2; ++l)
    {
        // The input comes back as a general animation node, so the cast checks its class before
        // the mixer's own inputs are read.
        auto* mixer = dynamic_cast<AnimationMixerPlayable*>(layers->GetAnimationInput(l));
        ASSERT_NE(nullptr, mixer) << l;
        EXPECT_EQ(mixer, p->GetMotionSetMixer(uint32_t(l), 0));
        ASSERT_EQ(2, mixer->GetInputCount());
        EXPECT_EQ(1.0f, mixer->GetInputWeight(0));
        EXPECT_EQ(1.0f, mixer->GetInputWeight(1));
        // No animation set has been given yet, so the inputs have their weights but no clips.
        EXPECT_EQ(nullptr, mixer->GetAnimationInput(0));
    }
    EXPECT_EQ(2, p->GetLayerCount());
    EXPECT_EQ(1, p->GetLayerIndex("Upper"));
    EXPECT_EQ("Base Layer", p->GetLayerName(0));
    EXPECT_EQ(set.controller, p->GetPlayedAsset());

    // Setting the same controller again keeps everything.
    ControllerMemory* memory = p->GetControllerMemory();
    // A rebuild would make new memory and new nodes; the unchanged pointers show that none took
    // place.
    p->SetController(set.controller);
    EXPECT_EQ(memory, p->GetControllerMemory());
    EXPECT_EQ(layers, p->GetLayerMixer());
}

TEST(AnimatorControllerPlayable, LayerZeroBlendsFullyAndNegativeWeightsLeaveTheMixer)
{
    ControllerSet set(2);
    PlayableHolder p;
    p->SetController(set.controller);
    // The weight 0 is stored and read back as set, but the mixer receives 1, since the base layer
    // has nothing below it to blend with.
    p->SetLayerWeight(0, 0.0f);
    p->SetLayerWeight(1, 0.5f);
    Step(p);
    AnimationLayerMixerPlayable* layers = p->GetLayerMixer();
    EXPECT_EQ(0.0f, p->GetLayerWeight(0));
    EXPECT_EQ(1.0f, layers->GetInputWeight(0));
    EXPECT_FLOAT_EQ(0.5f, layers->GetInputWeight(1));

    // A negative weight is stored too, while the step passes nothing on, so the mixer keeps the
    // 0.5 of the step before.
    p->SetLayerWeight(1, -2.0f);
    Step(p);
    EXPECT_EQ(-2.0f, p->GetLayerWeight(1));
    EXPECT_FLOAT_EQ(0.5f, layers->GetInputWeight(1));

    // The count is noted once, so the last check sees the messages of the setter and both getters
    // together.
    const size_t start = logcapture::Lines().size();
    p->SetLayerWeight(2, 1.0f);
    EXPECT_EQ(std::vector<std::string>{"Invalid Layer Index '2'"}, CapturedSince(start));
    // Reading a missing layer is refused the same way: the neutral weight and the message.
    EXPECT_EQ(0.0f, p->GetLayerWeight(2));
    EXPECT_EQ("", p->GetLayerName(-1));
    EXPECT_EQ((std::vector<std::string>{"Invalid Layer Index '2'", "Invalid Layer Index '2'",
                                        "Invalid Layer Index '-1'"}),
              CapturedSince(start));
}

TEST(AnimatorControllerPlayable, ParameterCodesByTypeAndCurve)
{
    ControllerSet set(1);
    PlayableHolder p;
    p->SetController(set.controller);
    float f = 0.0f;
    EXPECT_EQ(1, p->GetFloat(kSpeed, &f));
    EXPECT_EQ(0.25f, f) << "the constant's default";

    struct Case
    {
        const char* what;
        int32_t result;
        int32_t expected;
    };
    // The calls run in the order of the rows while the table is being built. The answers are 1 for
    // success, 2 for a wrong type and 4 for a missing parameter; bools and triggers accept each
    // other's setters.
    const Case cases[] = {
        {"float on float", p->SetFloat(kSpeed, 2.0f), 1},
        {"int on float", p->SetInteger(kSpeed, 3), 2},
        {"bool on float", p->SetBool(kSpeed, true), 2},
        {"trigger on bool", p->SetTrigger(kGrounded), 1},
        {"bool on trigger", p->SetBool(kOther, true), 1},
        {"missing", p->SetFloat(999, 1.0f), 4},
        {"curve query", p->IsParameterControlledByCurve(kSpeed), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.result) << c.what;
    // Still 2, so the refused integer 3 and the refused bool changed nothing.
    EXPECT_EQ(1, p->GetFloat(kSpeed, &f));
    EXPECT_EQ(2.0f, f);
    bool b = false;
    EXPECT_EQ(1, p->GetBool(kGrounded, &b));
    EXPECT_TRUE(b) << "SetTrigger on a bool parameter";

    // A curve drives Speed: the setter answers 16 and keeps the value.
    HeapBlobAllocator heap{kMemAnimation};
    AnimationSet* animationSet = CreateAnimationSet(0, 1, 4, heap);
    ASSERT_NE(nullptr, animationSet);
    // Maps parameter 0, which is Speed, to animated value 0. The other three hold -1, meaning that
    // no curve drives them.
    for (uint32_t i = 0; i < 4; ++i)
        animationSet->m_ParameterMap[i] = i == 0 ? 0 : -1;
    p->SetAnimationSet(animationSet);
    EXPECT_EQ(16, p->SetFloat(kSpeed, 5.0f));
    EXPECT_EQ(16, p->IsParameterControlledByCurve(kSpeed));
    // Reading stays allowed while a curve is in charge; the 5 just refused has not replaced the 2.
    EXPECT_EQ(1, p->GetFloat(kSpeed, &f));
    EXPECT_EQ(2.0f, f);

    // The evaluation copies the animated value into the parameter.
    evaltest::ValueTable animatedTable{{{1000, 0, kValueFloat, 0}}};
    // The animated value's ID is 1000, not Speed's 21: the parameter map, not a matching ID,
    // connects the two.
    ValueArray* animated = CreateValueArray(animatedTable.constant, heap);
    animated->m_FloatValues.Get()[0] = 9.5f;
    EvaluationOutput output;
    output.m_Values = animated;
    p->Evaluate(EvaluationInput(), EvaluationParams(), output);
    EXPECT_EQ(1, p->GetFloat(kSpeed, &f));
    EXPECT_EQ(9.5f, f);
    // The playable holds a plain pointer to the set, so it is detached before the set is
    // destroyed.
    p->SetAnimationSet(nullptr);
    DestroyValueArray(animated, heap);
    DestroyAnimationSet(animationSet, heap);

    // The list describes the constant: it gives the default 0.25 although Speed now reads 9.5.
    const std::vector<AnimatorControllerParameter> parameters = p->GetParameters();
    ASSERT_EQ(4u, parameters.size());
    EXPECT_EQ("Speed", parameters[0].m_Name);
    EXPECT_EQ(0.25f, parameters[0].m_DefaultFloat);
    EXPECT_EQ(int32_t(kValueTrigger), parameters[1].m_Type);
}

TEST(AnimatorControllerPlayable, ATriggerIsClearedOnlyWhenATakenTransitionConsumedIt)
{
    ControllerSet set(1);
    // The transition reads Jump alone, which leaves Other as the trigger that must survive.
    set.AddTransition(0, 1, {Condition(kConditionModeIf, kJump)});
    PlayableHolder p;
    p->SetController(set.controller);
    p->SetTrigger(kOther);
    Step(p);
    bool jump = true, other = false;
    p->GetBool(kJump, &jump);
    p->GetBool(kOther, &other);
    EXPECT_FALSE(jump);
    EXPECT_TRUE(other) << "no transition reads it";

    // This time the condition holds. The step takes the transition and clears Jump, the trigger it
    // used, while Other stays set from before.
    p->SetTrigger(kJump);
    Step(p);
    p->GetBool(kJump, &jump);
    p->GetBool(kOther, &other);
    EXPECT_FALSE(jump) << "consumed by the transition to state 1";
    EXPECT_TRUE(other);
    AnimatorStateInfo info;
    ASSERT_TRUE(p->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(301, info.m_FullPathID);
    EXPECT_FALSE(p->IsInTransition(0)) << "a transition of duration 0";
}

TEST(AnimatorControllerPlayable, PrepareFrameStepsTheStateMachinesAndPlaysTheClips)
{
    PlayableWorld world{{0.0f}};
    TestClip idle{"Idle", 1.0f}, move{"Move", 1.0f};
    // Idle holds 0 and Move climbs from 0 to 2 in one second, so the evaluated value tells which
    // clip plays and how far it is.
    idle.Constant(0.0f);
    move.Ramp(0.0f, 2.0f);
    world.BindClips({&idle, &move}, {0, 0});
    ControllerSet set(1);
    // Each clip ID is a position in the list bound above, so state 0 plays Idle and state 1 plays
    // Move.
    set.first.Node(0).m_ClipID = 0;
    set.first.Node(1).m_ClipID = 1;
    set.first.Node(0).m_Duration = 1.0f;
    set.first.Node(1).m_Duration = 1.0f;
    set.first.State(1).m_Loop = true;
    // Speed's default 0.25 is below 0.5, so the first frame stays in state 0 until the test sets
    // Speed to 1.
    set.AddTransition(0, 1, {Condition(kConditionModeGreater, kSpeed, 0.5f)});
    PlayableHolder p;
    p->SetController(set.controller);
    p->SetAnimationSet(world.set);
    EvaluationOutput* output = world.NewOutput();

    double time = 0.0;
    float x = -1.0f;
    // Runs one whole frame in the order it needs: preparing steps the machines and sets up the
    // mixers, evaluation reads the result, and the first-evaluation mark moves on last. Each call
    // covers 0.1 seconds and starts where the previous one ended.
    auto frame = [&](int32_t id)
    {
        FrameData data = playtest::Frame(id, time, time + 0.1);
        time += 0.1;
        p->PrepareFrame(&data, nullptr);
        x = world.EvaluateRoot(*p.playable, *output, 0, 0.1f);
        p->AdvanceFirstEvaluation();
    };
    frame(1);
    // After a complete frame the mark has reached 2, so later frames no longer count as the first.
    EXPECT_EQ(2u, p->GetControllerMemory()->m_FirstEval);
    EXPECT_EQ(1, p->GetLastFrameId());
    AnimatorStateInfo info;
    ASSERT_TRUE(p->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(300, info.m_FullPathID);
    EXPECT_NEAR(0.0f, x, 1e-5f);

    EXPECT_EQ(1, p->SetFloat(kSpeed, 1.0f));
    for (int32_t id = 2; id <= 5; ++id)
        frame(id);
    ASSERT_TRUE(p->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(301, info.m_FullPathID);
    EXPECT_EQ(1, info.m_Loop);
    // The normalised time counts whole loops as well, so its fraction is the place within the
    // clip: 0.3 gives 2 * 0.3 = 0.6. Comparing with the reported time spares the test from
    // assuming in which frame the new state's clock began.
    const float fraction = info.m_NormalizedTime - std::floor(info.m_NormalizedTime);
    EXPECT_NEAR(2.0f * fraction, x, 1e-4f);
    EXPECT_GT(x, 0.0f);

    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    ASSERT_TRUE(p->GetAnimatorClipInfo(0, true, clips));
    // The transition is over, so Move stands alone with full weight and Idle is gone from the
    // list.
    ASSERT_EQ(1u, clips.size());
    EXPECT_EQ(move.clip->GetInstanceID(), clips[0].m_ClipInstanceID);
    EXPECT_FLOAT_EQ(1.0f, clips[0].m_Weight);

    p->SetAnimationSet(nullptr);
    world.Free(output);
}

TEST(AnimatorControllerPlayable, ANewConstantRebuildsFromDefaultsAndASwapKeepsTheState)
{
    ControllerSet set(1);
    set.AddTransition(0, 1, {Condition(kConditionModeIf, kJump)});
    PlayableHolder p;
    p->SetController(set.controller);
    // Moves the state and Speed away from their defaults, so that keeping them and resetting them
    // can be told apart below.
    p->SetTrigger(kJump);
    p->SetFloat(kSpeed, 3.0f);
    Step(p);
    AnimatorStateInfo info;
    ASSERT_TRUE(p->GetCurrentAnimatorStateInfo(0, info));
    ASSERT_EQ(301, info.m_FullPathID);

    // Another controller over the same tree: the state, time and parameters stay.
    AnimatorController* twin = NewPlayableController("twin");
    // The twin borrows the constant, whose memory belongs to the first controller's allocator.
    twin->SetController(set.constant, 0);
    ControllerMemory* memory = p->GetControllerMemory();
    p->SwapController(twin);
    // The same memory block is kept, which is why the state and the parameters survive the swap.
    EXPECT_EQ(memory, p->GetControllerMemory());
    ASSERT_TRUE(p->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(301, info.m_FullPathID);
    float f = 0.0f;
    p->GetFloat(kSpeed, &f);
    EXPECT_EQ(3.0f, f);
    // Swapped back before the twin is destroyed, so the playable is not left with a dead
    // controller. The twin also gives up the borrowed constant first.
    p->SwapController(set.controller);
    twin->SetController(nullptr, 0);
    DestroyPlayableController(twin);

    // The controller answers a new constant: the next frame starts from its defaults.
    ControllerSet other(1, false, "other");
    // The playable isn't told of the change; it notices the different constant when it prepares
    // the next frame.
    set.controller->SetController(other.constant, 0);
    // The frame covers no time, so what is read afterwards is the starting state and not the
    // result of a step.
    FrameData data = playtest::Frame(7, 0.0, 0.0);
    p->PrepareFrame(&data, nullptr);
    EXPECT_EQ(other.constant, p->GetConstant());
    ASSERT_TRUE(p->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(300, info.m_FullPathID);
    p->GetFloat(kSpeed, &f);
    EXPECT_EQ(0.25f, f);
    // The other set is declared later and destroyed first, and its constant goes with it, so this
    // controller gets its own constant back before that.
    set.controller->SetController(set.constant, 0);
}

TEST(AnimatorControllerPlayable, GotoStateRequestsAndTheirMessages)
{
    ControllerSet set(2, true);
    PlayableHolder p;
    p->SetController(set.controller);
    // The flag in this memory tells whether a state request is waiting on layer 0; the checks
    // below follow it from refused to pending to taken.
    StateMachineMemory* memory0 = p->GetLayerStateMachineMemory(0);
    ASSERT_NE(nullptr, memory0);

    // State 310 lives only on the synchronised layer's machine.
    size_t start = logcapture::Lines().size();
    // Layer -1 asks for a search by state ID. It doesn't settle on the synchronised layer, so the
    // search fails and the -1 is then reported as an invalid layer, which gives two messages.
    p->Play(-1, 310, 0.5f);
    EXPECT_EQ((std::vector<std::string>{"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}),
              CapturedSince(start));
    EXPECT_FALSE(memory0->m_ActiveGotoState);
    EXPECT_FALSE(p->GetLayerStateMachineMemory(1)->m_ActiveGotoState);

    start = logcapture::Lines().size();
    // Naming the synchronised layer outright is refused with a message of its own, as that layer
    // has no say over its state.
    p->Play(1, 310, 0.5f);
    EXPECT_EQ(std::vector<std::string>{"Calling Animator.GotoState on Synchronize layer"}, CapturedSince(start));

    // CrossFade to the current state without a time: nothing.
    p->CrossFade(0, 100, kGotoNoTime, 0.2f, 0.0f);
    EXPECT_FALSE(memory0->m_ActiveGotoState);

    // The fixed form, overwritten by the normalized one in the same frame.
    p->CrossFadeInFixedTime(-1, 201, 0.75f, 0.3f, 0.0f);
    p->CrossFade(0, 101, 0.25f, 0.1f, 0.0f);
    EXPECT_TRUE(memory0->m_ActiveGotoState);
    // The request is replaced as a whole: the ID is kept as given, and the 0.75 seconds and the
    // fixed duration of the first call leave no trace beside the new 0.25 and 0.1.
    const GotoStateRequest& request = p->GetControllerInput()->m_GotoStateRequests[0];
    EXPECT_EQ(101, request.m_StateID);
    EXPECT_EQ(0.25f, request.m_NormalizedStartTime);
    EXPECT_EQ(0.1f, request.m_TransitionDuration);
    EXPECT_EQ(0.0f, request.m_StartTimeSeconds);
    EXPECT_FALSE(request.m_FixedDuration);
    EXPECT_TRUE(p->HasState(0, 201));
    // 310 belongs to machine 1, which layer 0 does not use.
    EXPECT_FALSE(p->HasState(0, 310));

    Step(p);
    AnimatorStateInfo info;
    // One step may or may not finish the short cross-fade. During the fade state 1 is the next
    // state, afterwards the current one, so the matching query is chosen.
    ASSERT_TRUE(p->IsInTransition(0) ? p->GetNextAnimatorStateInfo(0, info) : p->GetCurrentAnimatorStateInfo(0, info));
    EXPECT_EQ(301, info.m_FullPathID);
    EXPECT_FALSE(memory0->m_ActiveGotoState) << "taken by the step";
}
} // namespace
