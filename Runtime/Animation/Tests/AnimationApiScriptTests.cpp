// The animation script API over the started runtime, driven from Scripts/AnimationApiProbe.cs:
// the human description read from script values, the human tables, the curve edits, the
// legacy animation and state calls, clip events and the avatar queries.

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanDescriptionConversion.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace
{
// ProbeConvert is called from script with the managed value alone, so the class it needs is kept
// here. SetUp fills it before a test can call the probe.
MonoClass* s_DescriptionClass = nullptr;

// The native description as one line: bones, skeleton, then the seven settings and the flag.
MonoString* ProbeConvert(const void* managed)
{
    HumanDescription native;
    // Replacing what was there is part of the conversion.
    native.m_HumanBones.resize(3);
    native.m_SkeletonBones.resize(4);
    // The lists start with 3 and 4 entries, while the tests expect 2 and 1, or 0 and 0. Entries
    // that were appended or left over would show in the printed counts.
    ConvertHumanDescription(managed, s_DescriptionClass, native);
    std::ostringstream out;
    out << "bones " << native.m_HumanBones.size();
    // One component is printed from each limit vector, each time a different axis (min x, max z,
    // centre y), so swapped vectors or axes change the text.
    for (const HumanBone& bone : native.m_HumanBones)
        out << " " << bone.m_TransformName << "=" << bone.m_HumanBoneName << " modified "
            << bone.m_Limit.m_Modified << " " << bone.m_Limit.m_Min.x << " " << bone.m_Limit.m_Max.z << " "
            << bone.m_Limit.m_Center.y << " " << bone.m_Limit.m_AxisLength;
    out << " | skeleton " << native.m_SkeletonBones.size();
    // The cast makes the flag print as a number even where its type is a character-sized integer.
    for (const SkeletonBone& bone : native.m_SkeletonBones)
        out << " " << bone.m_Name << " " << bone.m_Position.x << " " << bone.m_Position.z << " "
            << bone.m_Rotation.z << " " << bone.m_Rotation.w << " " << bone.m_Scale.y << " "
            << int(bone.m_Apply);
    // The root name stands in quotes so that an empty one can still be seen in the expected text.
    out << " | " << native.m_ArmTwist << " " << native.m_ForeArmTwist << " " << native.m_UpperLegTwist << " "
        << native.m_LegTwist << " " << native.m_ArmStretch << " " << native.m_LegStretch << " "
        << native.m_FeetSpacing << " " << native.m_HasTDoF << " root '" << native.m_RootMotionTransformName
        << "'";
    return scripting_string_new(out.str());
}

// Starts the script runtime for each test and finds the probe class. The tests call probe methods
// that return one line of text, and then look at the native objects for what the text can't show.
class AnimationApiScriptTest : public monotest::ScriptingFixture
{
protected:
    // The order matters. The native classes and their factories are registered before the
    // scripting fixture starts, and the probe class is looked up only after the script classes are
    // loaded and the native calls are bound.
    void SetUp() override
    {
        legacytest::EnsureLegacyAnimationClasses();
        classtest::EnsureRegistered<Avatar>();
        classtest::EnsureRegistered<AnimatorController, AnimatorOverrideController>();
        classtest::FillFactories<AnimatorOverrideController>();
        // The builds make their avatars through the class factory.
        classtest::FillFactories<Avatar>();
        // State wrappers are released on the main thread only.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        monotest::ScriptingFixture::SetUp();
        monotest::EnsureScriptClasses();
        // SetUp runs before every test, but the binding tables are registered once per process, so
        // the flag is static.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterBindingTable(GetAnimationClipBindingTable());
            RegisterBindingTable(GetAnimationCurveBindingTable());
            RegisterBindingTable(GetLegacyAnimationBindingTable());
            RegisterBindingTable(GetAvatarBindingTable());
            RegisterBindingTable(GetAnimatorOverrideControllerBindingTable());
            gMonoFunctions.mono_add_internal_call("AnimationApiProbe::Convert",
                                                  reinterpret_cast<const void*>(&ProbeConvert));
        }
        s_DescriptionClass = EngineClass("HumanDescription");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // classes without checking them again.
        ASSERT_NE(nullptr, s_DescriptionClass);
        probe = ScriptClass("AnimationApiProbe");
        ASSERT_NE(nullptr, probe);
        // Cleared last, so that messages logged during the start-up are not counted by Logged.
        monotest::LoggedEntries().clear();
    }
    // Runs a probe method and returns its text. The arguments are the managed wrappers in the
    // order the script method takes them.
    std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return monotest::CallForString(probe, method, std::move(arguments));
    }
    // Counts the log entries that contain the text. An entry holding it twice still counts as one,
    // so a result of 1 means one message.
    int Logged(const std::string& text)
    {
        int count = 0;
        for (const monotest::LoggedEntry& entry : monotest::LoggedEntries())
            count += entry.message.find(text) != std::string::npos;
        return count;
    }

    MonoClass* probe = nullptr;
};
} // namespace

// The values follow the order in which ProbeConvert prints them. For b_Spine that is modified 1,
// minimum x -10, maximum z 30, centre y 1 and axis length 0.25. The skeleton entry is position x 1
// and z 3, rotation z 0.6 and w 0.8, scale y 2 and the flag 1.
TEST_F(AnimationApiScriptTest, HumanDescriptionIsReadByFieldName)
{
    // Only "use the defaults" 1 keeps the default limits: the struct's default 0 is modified.
    EXPECT_EQ("bones 2 b_Hips=Hips modified 0 -1 0 0 0 b_Spine=Spine modified 1 -10 30 1 0.25"
              " | skeleton 1 b_Hips 1 3 0.6 0.8 2 1"
              " | 0.1 0.2 0.3 0.4 0.5 0.6 0.7 1 root ''",
              Call("ConvertFull"));
    // A null and an empty array both give empty lists, replacing what the description held.
    EXPECT_EQ("bones 0 | skeleton 0 | 0 0 0 0 0 0 0 0 root ''", Call("ConvertEmpty"));
}

TEST_F(AnimationApiScriptTest, HumanTablesAnswerSafelyOutsideTheirRanges)
{
    // All answers come back as one string, whose sections show which group of calls changed when
    // the comparison fails.
    EXPECT_EQ("54 54 Hips 92 92 | parent -1 -1 -1 1 | required False False True 15 | muscle -1 -1 -1 -1 1"
              " | limits 0 0",
              Call("TraitTables"));
}

TEST_F(AnimationApiScriptTest, CurveEditsCheckTheirIndicesAndKeepTheKeysSorted)
{
    // Adding a key at a time already taken answers -1 and leaves the 3 keys and the value 10
    // alone. The added Keyframe then gets index 3 as the fourth key, so after RemoveKey(0) 3 keys
    // remain and the first lies at 1. An index outside the keys raises an exception that names the
    // call.
    EXPECT_EQ("wrap 8 8 2 4 8 | empty keys 0 | sorted 0 1 2 | AddKey at 1: -1 keys 3 value 10"
              " | AddKey(Keyframe) 3 slopes 4 5 | Evaluate(0.5) 5"
              " | MoveKey(-1) IndexOutOfRangeException \"MoveKey\""
              " | SmoothTangents(count) IndexOutOfRangeException \"SmoothTangents\""
              " | GetKey(count) IndexOutOfRangeException \"GetKey\""
              " | RemoveKey(-1) IndexOutOfRangeException \"RemoveKey\""
              " | after RemoveKey(0) 3 first 1 | null keys 0 | made 2 first 0",
              Call("CurveEdges"));
}

TEST_F(AnimationApiScriptTest, LegacyCallsReachTheComponentAndItsStates)
{
    // The clip lasts 2 s, so plain and normalised values differ: time 1 is 0.5 of the length, and
    // a normalised speed of 2 is a speed of 4.
    legacytest::AnimatedRoot rig({legacytest::PositionClip("Walk", {{0.0f, 0.0f}, {2.0f, 4.0f}})});
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(rig.animation);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ("count 1 | at -1 ZelvaException \"Animation State out of bounds!\""
              " | at count ZelvaException \"Animation State out of bounds!\""
              " | at 0 Walk same True missing True | bounds 0 0 | culling 1 0 False 1 True"
              " | time 1 normalized 0.5 | speed 4 normalized 2 | play missing True"
              " | layer 3 name Renamed found True",
              Call("Legacy", {wrapper}));
    // Playing a missing state leaves one message in the log besides the answer returned to the
    // script.
    EXPECT_EQ(1, Logged("The animation state Nope could not be played"));
    // The layer change waits in the state until a sample moves it to the component.
    AnimationState& state = *rig.animation->GetStateAt(0);
    // Checked before the sample, while the change is still recorded on the state alone.
    EXPECT_NE(0u, state.GetDirtyMask() & AnimationState::kDirtySort);
    EXPECT_EQ("sampled", Call("Sample", {wrapper}));
    // The whole mask must be zero, so nothing else the script calls marked on the state is left
    // waiting either.
    EXPECT_EQ(0u, state.GetDirtyMask());
    EXPECT_NE(0u, rig.animation->GetDirtyFlags() & Animation::kResortStates);
    // The normalised speed wrote both speed words directly.
    EXPECT_FLOAT_EQ(4.0f, state.GetSpeed());
    EXPECT_FLOAT_EQ(4.0f, state.GetEffectiveSpeed());
}

TEST_F(AnimationApiScriptTest, StateWrapperOutlivingItsStateAnswersGetRef)
{
    legacytest::AnimatedRoot rig({legacytest::PositionClip("Walk", {{0.0f, 0.0f}, {1.0f, 1.0f}})});
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(rig.animation);
    // Called for its side effect, so the text is ignored: afterwards the script holds a state
    // wrapper, which HeldWeight reads.
    Call("Legacy", {wrapper});
    // The control case: while the state lives, the held wrapper answers without an exception.
    EXPECT_EQ("none", Call("HeldWeight"));
    // Removing the clip destroys its state; the script still holds the wrapper.
    rig.animation->RemoveClip(*rig.clips[0]);
    // The wrapper must notice that its native state is gone and raise a managed exception instead
    // of reading the destroyed state.
    EXPECT_EQ("NullReferenceException \"GetRef\"", Call("HeldWeight"));
}

TEST_F(AnimationApiScriptTest, MixingTransformsTestTheTransformFirstAndLogUnknownOnes)
{
    legacytest::AnimatedRoot rig({legacytest::ConstantClip("Hold", 1.0f)});
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(rig.animation);
    // This is the transform of the animated root itself, which is why the message below names
    // 'Root'.
    MonoObject* transform = Scripting::ScriptingWrapperFor(rig.root->QueryComponentTransform());
    EXPECT_EQ("null transform NullReferenceException \"\"", Call("Mixing", {wrapper, transform}));
    EXPECT_EQ(1, Logged("RemoveMixingTransform couldn't find transform 'Root'"));
    // Changed mixing transforms alter which curves a state may drive, so the state must be marked
    // for its bindings to be rebuilt.
    EXPECT_NE(0u, rig.animation->GetStateAt(0)->GetDirtyMask() & AnimationState::kDirtyBindings);
}

TEST_F(AnimationApiScriptTest, EventsConvertBothWaysAndANullElementChangesNothing)
{
    AnimationClip* clip = animtest::NewClip(true, "Evented");
    Zelva::GameObject* target = gotest::NewSceneObject("Target");
    // Each event reads back as time, function name, integer, string and object reference, followed
    // by three flags. The event at time 1 thus gives Early, 7, s and no object. The rejected array
    // leaves the clip with the 0 events it had before, even though the null is only its element 3.
    const std::string answer = monotest::CallForString(
        probe, "Events", {Scripting::ScriptingWrapperFor(clip), Scripting::ScriptingWrapperFor(target)});
    // Sorted by time; the reference reads back by its object; no firing state or animator.
    EXPECT_EQ("null element NullReferenceException \"Element 3 is null\" kept 0"
              " | 3 0::0::null:True:False:False 1:Early:7:s:null:True:False:False"
              " 2:Late:0::Target:True:False:False",
              answer);
    // The native list is checked as well, so the text can't merely echo what the script itself
    // still holds.
    ASSERT_EQ(3u, clip->GetEvents().size());
    // Index 2 is the latest event, because the clip keeps the events sorted by time.
    EXPECT_EQ(target->GetInstanceID(), clip->GetEvents()[2].objectReferenceParameter.GetInstanceID());
    gotest::DestroyTree(target);
    animtest::DestroyClip(clip);
}

TEST_F(AnimationApiScriptTest, ClipsAndAvatarsMadeFromScripts)
{
    EXPECT_EQ("legacy False rate 24 events 0", Call("NewClip"));
    // A human build without a game object returns an avatar without a rig and logs why.
    EXPECT_EQ("True False False", Call("HumanBuildWithoutObject"));
    // The log was emptied in SetUp, so this also shows that the clip made above did not add such a
    // message.
    EXPECT_EQ(1, Logged("AvatarBuilder ''"));
    // An avatar without a rig answers the neutral values; a null avatar raises.
    auto* avatar = static_cast<Avatar*>(
        Object::AllocateAndAssignInstanceID(Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    ASSERT_NE(nullptr, avatar);
    EXPECT_EQ("False False | 0 1 1 1 1 1 1 1 | null NullReferenceException \"\"",
              Call("AvatarQueries", {Scripting::ScriptingWrapperFor(avatar)}));
    // The test made this avatar itself and must take it down itself: first the main-thread
    // cleanup, then the destruction.
    avatar->MainThreadCleanup();
    Object::DestroySingleObject(avatar);
}

TEST_F(AnimationApiScriptTest, ControllerClipsListEveryReferenceWithNullForAMissingOne)
{
    auto* controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
        AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    AnimationClip* walk = animtest::NewClip(false, "Walk");
    AnimationClip* gone = animtest::NewClip(false, "Gone");
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(walk));
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(gone));
    // Destroyed after it was added, so the controller keeps a reference that no longer leads to an
    // object. The script array must keep its length of 2 and show null in that place.
    animtest::DestroyClip(gone);
    EXPECT_EQ("2 Walk null", Call("ControllerClips", {Scripting::ScriptingWrapperFor(controller)}));
    controller->GetAnimationClips().clear();
    // With no references left the script gets an array of length 0.
    EXPECT_EQ("0", Call("ControllerClips", {Scripting::ScriptingWrapperFor(controller)}));
    animtest::DestroyClip(walk);
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
}

TEST_F(AnimationApiScriptTest, OverrideControllerCallsReplaceBaseClipsByName)
{
    auto* base = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
        AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    AnimationClip* walk = animtest::NewClip(false, "Walk");
    AnimationClip* run = animtest::NewClip(false, "Run");
    AnimationClip* limp = animtest::NewClip(false, "Limp");
    base->GetAnimationClips().push_back(PPtr<AnimationClip>(walk));
    base->GetAnimationClips().push_back(PPtr<AnimationClip>(run));
    // The word override is special only after a member function's declarator, so it can serve as a
    // variable name here.
    auto* override = static_cast<AnimatorOverrideController*>(Object::AllocateAndAssignInstanceID(
        AnimatorOverrideController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));

    // The override list answers the base clip where nothing replaces it.
    EXPECT_EQ("base null empty 0 0 | base Walk Run | Walk Limp Limp | Run Run Run | pairs Walk:Limp Run:Run"
              " | missing null | new base null pairs 0",
              Call("Overrides", {Scripting::ScriptingWrapperFor(override), Scripting::ScriptingWrapperFor(base),
                                 Scripting::ScriptingWrapperFor(limp), Scripting::ScriptingWrapperFor(run)}));
    // The script sees one pair for each base clip, Walk:Limp and Run:Run, but the controller
    // stores only the pair that was really replaced.
    ASSERT_EQ(1u, override->GetClipPairs().size());
    EXPECT_EQ(limp->GetInstanceID(), override->GetClipPairs()[0].m_OverrideClip.GetInstanceID());
    EXPECT_EQ("Walk null", Call("ClearWalk", {Scripting::ScriptingWrapperFor(override)}));
    // Clearing a replacement keeps the stored pair and sets its override reference to 0. Walk then
    // answers with the base clip again.
    EXPECT_EQ(0, override->GetClipPairs()[0].m_OverrideClip.GetInstanceID());

    // The override controller refers to the base controller and the clips, so it is taken down
    // before them.
    override->MainThreadCleanup();
    Object::DestroySingleObject(override);
    for (AnimationClip* clip : {walk, run, limp})
        animtest::DestroyClip(clip);
    base->MainThreadCleanup();
    Object::DestroySingleObject(base);
}
