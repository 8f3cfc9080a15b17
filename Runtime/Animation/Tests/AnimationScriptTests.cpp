// The clip's script calls, curves bound to script fields, and events calling script methods,
// over the started runtime with the test scripts of Scripts/AnimationProbe.cs.

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Called from the script side with a managed curve. When no native record stands behind the object
// nothing is added; otherwise the curve spans 0 to 2 s, the range the clip test reads back.
void FillCurve(MonoObject* curve)
{
    if (auto* native = static_cast<AnimationCurve*>(GetStructuredRecord(curve)))
    {
        native->AddKey(KeyframeFloat(0.0f, 1.0f));
        native->AddKey(KeyframeFloat(2.0f, 3.0f));
    }
}

// Gives each test a started runtime, an active Root with an active Child, and the probe class
// through which the scripts are driven. Tests put receivers on the child with AddScript, act
// through the native functions and then read what the scripts recorded with TakeLog, or what the
// runtime logged with Logged.
class AnimationScriptTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        animtest::EnsureAnimationClasses();
        monotest::ScriptingFixture::SetUp();
        monotest::EnsureScriptClasses();
        // The binding table and the internal call are registered with the runtime and not with a
        // fixture object, so one registration serves all the tests of this fixture.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterBindingTable(GetAnimationClipBindingTable());
            gMonoFunctions.mono_add_internal_call("AnimationProbe::FillCurve",
                                                  reinterpret_cast<const void*>(&FillCurve));
        }
        // The script class registers its enabled-flag binding when the interface exists at its
        // class initialisation, as in the player; the shared class table of the tests
        // initialised it earlier, and a test of the module's clean-up makes the registry anew.
        if (GetCurveBindingRegistry()->GetHandler(24) == nullptr)
            MonoBehaviour::InitializeClass();
        probe = ScriptClass("AnimationProbe");
        ASSERT_NE(nullptr, probe);
        root = gotest::NewSceneObject("Root");
        child = gotest::NewSceneObject("Child", root);
        root->Activate();
        child->Activate();
        monotest::LoggedEntries().clear();
    }
    void TearDown() override
    {
        // The tree goes first: its behaviours still refer to the script objects that the loop
        // destroys afterwards.
        gotest::DestroyTree(root);
        for (Object* object : m_Scripts)
            Object::DestroySingleObject(object);
    }
    // The script must be initialised and awake before a behaviour uses it, and the behaviour sits
    // on its game object before it receives the script. The script is kept in m_Scripts for
    // TearDown; the behaviour goes with the tree.
    MonoBehaviour* AddScript(Zelva::GameObject* go, const char* className)
    {
        MonoScript* script = monotest::NewObject<MonoScript>();
        script->Init("", className, "", "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kDidLoadFromDisk);
        m_Scripts.push_back(script);
        MonoBehaviour* behaviour = monotest::NewObject<MonoBehaviour>();
        go->AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(script));
        return behaviour;
    }
    // Reading also empties the script's record, so each case of a loop sees just the entries of
    // its own event.
    std::string TakeLog() { return monotest::CallForString(probe, "TakeLog", {}); }
    // Counts entries and not occurrences: a message that holds the text twice adds one.
    int Logged(const std::string& text)
    {
        int count = 0;
        for (const monotest::LoggedEntry& entry : monotest::LoggedEntries())
            count += entry.message.find(text) != std::string::npos;
        return count;
    }

    MonoClass* probe = nullptr;
    Zelva::GameObject* root = nullptr;
    Zelva::GameObject* child = nullptr;
    std::vector<Object*> m_Scripts;
};
} // namespace

TEST_F(AnimationScriptTest, ClipCallsReachTheClip)
{
    AnimationClip* clip = animtest::NewClip(true, "Scripted");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(clip);
    ASSERT_NE(nullptr, wrapper);
    const std::string answer = monotest::CallForString(probe, "Edit", {wrapper});
    // After SetCurve: keys 0 to 2 s; the bounds' extents; after ClearCurves the empty range.
    EXPECT_EQ("2 0 2 True False 24 Loop 1 | 1 0 1 True False 24 Loop", answer);
    // These checks read the native clip, which shows that the script's edits reached it and did
    // not stop at the wrapper.
    EXPECT_FLOAT_EQ(24.0f, clip->GetSampleRate());
    EXPECT_EQ(Vector3f(1, 2, 3), clip->GetBounds().m_Center);
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    // Changed on the native side this time; the script sees it as the fourth field going from True
    // to False.
    clip->SetLegacy(false);
    EXPECT_EQ("1 0 1 False False 24 Loop", monotest::CallForString(probe, "Describe", {wrapper}));
    animtest::DestroyClip(clip);
}

TEST_F(AnimationScriptTest, ScriptFieldsBindByKind)
{
    MonoBehaviour* behaviour = AddScript(child, "AnimatedScript");
    ASSERT_NE(nullptr, behaviour->GetInstance());
    GenericBinding binding;
    binding.path = 1;
    binding.classID = 114;
    binding.script = behaviour->GetScript().GetInstanceID();
    Transform& target = *child->QueryComponentTransform();

    // A script field is addressed by the CRC-32 of its name, together with the instance ID of the
    // script set above.
    binding.attribute = CRC32OfString("speed");
    BoundProperty speed;
    // The return value tells how the field was bound: 100002 for the float, 100001 for the flag, 4
    // for the object reference and -1 when the curve does not fit.
    ASSERT_EQ(100002, BindFloatCurve(binding, target, speed));
    EXPECT_TRUE(SetBoundFloat(speed, 3.0f));
    EXPECT_FLOAT_EQ(3.0f, GetBoundFloat(speed));

    binding.attribute = CRC32OfString("flag");
    BoundProperty flag;
    ASSERT_EQ(100001, BindFloatCurve(binding, target, flag));
    // A small negative value reads back as exactly 1: the flag keeps just on or off, and anything
    // this far from zero counts as on.
    SetBoundFloat(flag, -0.002f);
    EXPECT_FLOAT_EQ(1.0f, GetBoundFloat(flag));

    // A float curve on the object-reference field does not bind and leaves a cleared bound.
    binding.attribute = CRC32OfString("target");
    BoundProperty asFloat;
    // Filled in beforehand, so that the zero expected after the failed binding shows a real reset.
    asFloat.kind = 5;
    EXPECT_EQ(-1, BindFloatCurve(binding, target, asFloat));
    EXPECT_EQ(0, asFloat.kind);
    EXPECT_EQ(nullptr, asFloat.location);
    EXPECT_EQ(nullptr, asFloat.target);
    // An object-reference curve binds it with the referenced class (Transform).
    binding.isPPtrCurve = 1;
    BoundProperty reference;
    ASSERT_EQ(4, BindObjectReferenceCurve(binding, target, reference));
    EXPECT_TRUE(SetBoundObjectReference(reference, root->QueryComponentTransform()->GetInstanceID()));
    EXPECT_EQ(root->QueryComponentTransform()->GetInstanceID(), GetBoundObjectReference(reference));
    EXPECT_EQ("Root", monotest::CallForString(probe, "TargetName", {behaviour->GetInstance()}));
    // The field already holds this transform, so the same call that returned true above returns
    // false now.
    EXPECT_FALSE(SetBoundObjectReference(reference, root->QueryComponentTransform()->GetInstanceID()));

    // The enabled flag through the script component's custom binding.
    GenericBinding enabled;
    enabled.path = 1;
    enabled.classID = 114;
    // This binding has no attribute; the custom type picks the handler, the same number that SetUp
    // looks up in the registry.
    enabled.customType = 24;
    enabled.script = binding.script;
    BoundProperty enabledBound;
    ASSERT_EQ(100001, BindFloatCurve(enabled, target, enabledBound));
    SetBoundFloat(enabledBound, 0.0f);
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_FLOAT_EQ(0.0f, GetBoundFloat(enabledBound));

    // After a reload the script tables are built again on the next binding.
    ASSERT_NE(nullptr, GetCurveBindingRegistry());
    EXPECT_GE(GetCurveBindingRegistry()->GetScriptTableCount(), 1u);
    // Sends the reload callback without reloading anything, which is enough to empty the script
    // tables. The binding after it has to fill them again.
    GlobalCallbacks::Get().didReloadMonoDomain.Invoke();
    EXPECT_EQ(0u, GetCurveBindingRegistry()->GetScriptTableCount());
    binding.isPPtrCurve = 0;
    binding.attribute = CRC32OfString("speed");
    EXPECT_EQ(100002, BindFloatCurve(binding, target, speed));
}

// An event that an Animator fires hands the script the firing state and clip; a clip that no
// longer exists reads as none.
TEST_F(AnimationScriptTest, EventsCarryTheAnimatorsStateAndClip)
{
    AddScript(child, "EventReceiver");
    Zelva::Component& target = *child->QueryComponentTransform();
    AnimationClip* clip = animtest::NewClip(false, "Fired");
    const int32_t liveID = clip->GetInstanceID();
    AnimatorStateInfo state;
    state.m_FullPathID = 1234;
    state.m_NormalizedTime = 0.5f;
    AnimatorClipInfo live;
    live.m_ClipInstanceID = liveID;
    live.m_Weight = 0.75f;
    AnimatorClipInfo dead;
    // The info carries an instance ID and not a pointer, so a clip that is gone shows up only when
    // the ID is looked up. The script then gets 0 for the clip but still the weight of 1.
    dead.m_ClipInstanceID = 0x7ffffff0;
    dead.m_Weight = 1.0f;
    struct Case
    {
        const char* name;
        const AnimatorStateInfo* state;
        const AnimatorClipInfo* clip;
        std::string log;
    };
    const Case cases[] = {
        {"not from an Animator", nullptr, nullptr, "infos False 0 0 0 0;"},
        {"a live clip", &state, &live, "infos True 1234 0.5 " + std::to_string(liveID) + " 0.75;"},
        {"a clip that is gone", &state, &dead, "infos True 1234 0.5 0 1;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationEvent event;
        event.functionName = "WithInfos";
        EXPECT_TRUE(FireEventOnTarget(event, target, nullptr, c.state, c.clip));
        EXPECT_EQ(c.log, TakeLog());
    }
    animtest::DestroyClip(clip);
}

// Both receivers sit on the same game object and each event is offered to both. Failures stay
// local: a method with a wrong signature or one that throws must not keep the event from the next
// component.
TEST_F(AnimationScriptTest, EventsCallMethodsByTheirParameter)
{
    AddScript(child, "EventReceiver");
    AddScript(child, "SecondReceiver");
    Zelva::Component& target = *child->QueryComponentTransform();
    struct Case
    {
        const char* name;
        const char* method;
        const char* log;
        bool failure;
    };
    const Case cases[] = {
        {"no parameter", "NoArgument", "none;", false},
        {"float", "WithFloat", "float tenths 25;", false},
        {"int", "WithInt", "int 7;", false},
        {"string", "WithString", "string left;", false},
        {"enumeration", "WithMood", "mood Angry;", false},
        {"engine object", "WithTransform", "transform Root;", false},
        {"the event", "WithEvent", "event WithEvent 1 left;", false},
        // The first component's two parameters fail with the message; the second is called.
        {"two parameters", "Twice", "second twice;", true},
        // A throwing method does not stop the next component.
        {"throwing", "Throws", "second throws;", false},
        {"nobody has it", "Missing", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        monotest::LoggedEntries().clear();
        AnimationEvent event;
        event.functionName = c.method;
        // The enumeration is filled from the same integer, where 1 reads as Angry, so only WithInt
        // gets 7. The conversion to std::string makes this a comparison of text and not of
        // pointers.
        event.intParameter = std::string(c.method) == "WithInt" ? 7 : 1;
        event.stringParameter = "left";
        event.floatParameter = 2.5f;
        event.objectReferenceParameter = PPtr<Object>(root->QueryComponentTransform());
        // True is expected even for the method nobody has, so the result does not say that a
        // method ran. False comes back below for the inactive game object.
        EXPECT_TRUE(FireEventOnTarget(event, target, nullptr, nullptr, nullptr));
        EXPECT_EQ(c.log, TakeLog());
        const std::string failure =
            std::string("Failed to call AnimationEvent ") + c.method +
            " of class EventReceiver.\nThe function must have either 0 or 1 parameters "
            "and the parameter can only be: string, float, int, enum, Object and "
            "AnimationEvent.";
        EXPECT_EQ(c.failure ? 1 : 0, Logged(failure));
        // The event must not keep a sender after the call.
        EXPECT_EQ(nullptr, event.stateSender);
    }
    // An inactive game object calls nothing.
    child->Deactivate(Zelva::kNormalDeactivate);
    AnimationEvent event;
    event.functionName = "NoArgument";
    EXPECT_FALSE(FireEventOnTarget(event, target, nullptr, nullptr, nullptr));
    EXPECT_EQ("", TakeLog());
}
