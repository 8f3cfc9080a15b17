// Legacy animation states: wrapping, advancing, fades and mixing transforms, and the clip
// events fired while a state advances (over the started runtime with the test scripts of
// Scripts/AnimationProbe.cs), including handlers that change the state or its component.

#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <functional>

using legacytest::AnimatedRoot;

TEST(AnimationStateWrap, TimesWrapByMode)
{
    struct Case
    {
        const char* name;
        float time;
        int mode;
        float expected;
    };
    const Case cases[] = {
        {"inside the range", 0.4f, 2, 0.4f},
        {"loop past the end", 2.25f, 2, 0.25f},
        {"loop before the start", -0.25f, 2, 0.75f},
        {"once clamps at the end", 3.0f, 1, 1.0f},
        {"clamp forever clamps at the start", -1.0f, 8, 0.0f},
        {"ping-pong on the way back", 1.25f, 4, 0.75f},
        {"ping-pong on the second way out", 2.25f, 4, 0.25f},
        {"default leaves it", 1.5f, 0, 1.5f},
        {"an unknown mode leaves it", 1.5f, 3, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.expected, AnimationState::WrapTime(c.time, 0.0f, 1.0f, c.mode), 1e-6f);
    }
}

TEST(AnimationStateAdvance, LoopWrapsAndUnknownModesAdvanceUnwrapped)
{
    AnimatedRoot scene({legacytest::ConstantClip("Clip", 1.0f)});
    AnimationState& state = scene.State("Clip");
    state.SetWrapMode(2);
    state.SetEnabled(true);
    state.SetTime(0.9f);
    // A step of 0.2 from 0.9 reaches 1.1. GetTime keeps that running total, while GetWrappedTime
    // gives the 0.1 inside the clip.
    state.UpdateAnimationState(0.2, *scene.animation);
    EXPECT_NEAR(0.1f, state.GetWrappedTime(), 1e-5f);
    EXPECT_NEAR(1.1, state.GetTime(), 1e-5);

    logcapture::Lines();
    logcapture::Lines().clear();
    state.SetWrapMode(3);
    state.SetTime(0.9f);
    // The argument is a moment and the last update was at 0.2, so the step is again 0.2 and the
    // time again 1.1.
    state.UpdateAnimationState(0.4, *scene.animation);
    EXPECT_TRUE(logcapture::Has("Unknown wrapMode"));
    EXPECT_NEAR(1.1f, state.GetWrappedTime(), 1e-5f) << "the candidate time, not wrapped";
}

TEST(AnimationStateFade, FadesEndAtTheirTargetAndTheFasterFadeStays)
{
    AnimatedRoot scene({legacytest::ConstantClip("Clip", 1.0f)});
    AnimationState& state = scene.State("Clip");
    state.SetWrapMode(2);
    state.SetEnabled(true);

    // A fade length at or below 0.001 completes within one update.
    state.SetWeightTarget(1.0f, 0.001f, false);
    EXPECT_FALSE(state.UpdateAnimationState(0.001, *scene.animation));
    EXPECT_FLOAT_EQ(1.0f, state.GetWeight());
    EXPECT_FALSE(state.HasFlag(AnimationState::kFading));

    // A second fade to the same target keeps the faster speed.
    state.SetWeightTarget(0.0f, 0.5f, false);
    const float fast = state.GetFadeSpeed();
    // From weight 1 the first fade runs at -1 / 0.5 = -2 per second; this one would run at -0.5
    // and is ignored, so a repeated request cannot slow down a fade under way.
    state.SetWeightTarget(0.0f, 2.0f, false);
    EXPECT_FLOAT_EQ(fast, state.GetFadeSpeed());
    state.SetWeightTarget(0.5f, 2.0f, false);
    EXPECT_FLOAT_EQ(-0.25f, state.GetFadeSpeed()) << "another target takes its own speed";

    // Stopping when faded out.
    state.SetWeightTarget(0.0f, 0.5f, true);
    EXPECT_FALSE(state.UpdateAnimationState(0.201, *scene.animation));
    // At 0.201 the fade has run for 0.2 s of its 0.5 and the weight is 0.6. Another 0.5 s would
    // take it below zero, so it has to be held at 0, and the true result reports that the state
    // stopped.
    EXPECT_TRUE(state.UpdateAnimationState(0.701, *scene.animation));
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_FLOAT_EQ(0.0f, state.GetWeight());
}

TEST(AnimationStateFade, ADefaultStateFadesOutBeforeItsEnd)
{
    AnimatedRoot scene({legacytest::PositionClip("Clip", {{0.0f, 0.0f}, {1.0f, 1.0f}})});
    AnimationState& state = scene.State("Clip");
    state.SetEnabled(true);
    state.SetWeightImmediate(1.0f, false);
    // The clip lasts 1 s, so the fade is due from 1 - 0.3 = 0.7 on. The updates at 0.6 and 0.8 lie
    // on either side of that point.
    state.SetFadeOutLength(0.3f);
    EXPECT_FALSE(state.UpdateAnimationState(0.6, *scene.animation));
    EXPECT_FLOAT_EQ(1.0f, state.GetWeight());
    EXPECT_FALSE(state.UpdateAnimationState(0.8, *scene.animation));
    EXPECT_TRUE(state.HasFlag(AnimationState::kFadeOutStarted));
    EXPECT_LT(state.GetWeight(), 1.0f);
    bool stopped = false;
    // The bound at 1.5 turns a state that does not stop into a failed check instead of an endless
    // loop.
    for (double t = 0.9; t < 1.5 && !stopped; t += 0.1)
        stopped = state.UpdateAnimationState(t, *scene.animation);
    EXPECT_TRUE(stopped);
    EXPECT_FLOAT_EQ(0.0f, state.GetWeight());
}

TEST(AnimationStateMixing, TheFirstRecursiveFlagStays)
{
    AnimatedRoot scene({legacytest::ConstantClip("Clip", 1.0f)});
    Zelva::GameObject* arm = gotest::NewSceneObject("Arm", scene.root);
    Zelva::GameObject* hand = gotest::NewSceneObject("Hand", arm);
    AnimationState& state = scene.State("Clip");
    EXPECT_TRUE(state.ShouldMixTransform(*hand->QueryComponentTransform())) << "an empty set mixes all";
    state.AddMixingTransform(*arm->QueryComponentTransform(), true);
    // Adding the same transform again without recursion must not narrow the first entry. The hand
    // was not added itself, so it is mixed only because the arm still counts with its children.
    state.AddMixingTransform(*arm->QueryComponentTransform(), false);
    EXPECT_TRUE(state.ShouldMixTransform(*hand->QueryComponentTransform()));
    EXPECT_FALSE(state.ShouldMixTransform(*scene.root->QueryComponentTransform()));
    // Taking out the last entry leaves an empty set, which again means every transform and not
    // none.
    state.RemoveMixingTransform(*arm->QueryComponentTransform());
    EXPECT_TRUE(state.ShouldMixTransform(*scene.root->QueryComponentTransform()));
}

namespace
{
// A plain function registered with the runtime cannot capture anything, so the test's handler is
// kept here, where both LegacyHook and the fixture can reach it.
std::function<void(int)>& Hook()
{
    static std::function<void(int)> hook;
    return hook;
}

void LegacyHook(int code)
{
    // Calling an empty std::function throws, so an event without a handler has to be let through
    // here.
    if (Hook())
        Hook()(code);
}

// Runs real clip events through script methods into a C++ handler. A test calls MakeScene, sets
// Hook and then updates the component, so the handler runs in the middle of the update and can
// change what is being updated.
class LegacyEventTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        legacytest::EnsureLegacyAnimationClasses();
        monotest::ScriptingFixture::SetUp();
        monotest::EnsureScriptClasses();
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            gMonoFunctions.mono_add_internal_call("AnimationProbe::LegacyHook",
                                                  reinterpret_cast<const void*>(&LegacyHook));
        }
        probe = ScriptClass("AnimationProbe");
        ASSERT_NE(nullptr, probe);
        Hook() = nullptr;
    }
    void TearDown() override
    {
        // The handler refers to the test and its locals, so it is dropped first. The scene goes
        // next, because its behaviours use the scripts destroyed after it.
        Hook() = nullptr;
        scene.reset();
        for (Object* object : m_Scripts)
            Object::DestroySingleObject(object);
    }
    // A scene whose clip "Clip" (range [0, 1], wrap mode given) carries the events: a code of
    // 0 or more calls Hook(code), a negative one WithInt(-code).
    void MakeScene(int wrapMode, std::vector<std::pair<float, int>> events)
    {
        AnimationClip* clip = legacytest::ConstantClip("Clip", 1.0f);
        clip->SetWrapMode(wrapMode);
        AnimationEventList list;
        for (const auto& [time, code] : events)
        {
            AnimationEvent event;
            event.time = time;
            // One number selects both method and argument: 3 calls Hook with 3, and -7 calls
            // WithInt with 7, which the log shows as "int 7;".
            event.functionName = code >= 0 ? "Hook" : "WithInt";
            event.intParameter = code >= 0 ? code : -code;
            list.push_back(event);
        }
        clip->SetEvents(list);
        scene = std::make_unique<AnimatedRoot>(
            std::vector<AnimationClip*>{clip, legacytest::ConstantClip("Other", 2.0f)});
        AddScript(scene->root, "EventReceiver");
        AddScript(scene->root, "LegacyEventHook");
        scene->animation->Play("Clip", Animation::kStopSameLayer);
        // Throws away whatever the scripts have recorded so far, so a test reads just its own
        // events.
        TakeLog();
    }
    void AddScript(Zelva::GameObject* go, const char* className)
    {
        MonoScript* script = monotest::NewObject<MonoScript>();
        script->Init("", className, "", "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kDidLoadFromDisk);
        m_Scripts.push_back(script);
        MonoBehaviour* behaviour = monotest::NewObject<MonoBehaviour>();
        go->AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(script));
    }
    std::string TakeLog() { return monotest::CallForString(probe, "TakeLog", {}); }
    // Looked up anew on each call rather than kept, since a handler may remove or replace the
    // state.
    AnimationState& State() { return scene->State("Clip"); }

    MonoClass* probe = nullptr;
    std::unique_ptr<AnimatedRoot> scene;
    std::vector<Object*> m_Scripts;
};
} // namespace

TEST_F(LegacyEventTest, ALoopFiresUpToTheEndThenFromTheStartOncePerUpdate)
{
    struct Case
    {
        const char* name;
        double advance;
        float wrapped;
    };
    const Case cases[] = {
        {"one wrap", 0.2, 0.1f},
        // Whole extra loops fire nothing more.
        {"two and a half loops", 2.5, 0.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // From 0.9 an advance of 0.2 passes 0.95 and 1.0, wraps, and passes 0.0 and 0.05, so both
        // ends of the range count. An advance of 2.5 ends at 0.4, and the event at 0.5 stays
        // silent although it was passed in the whole loops between.
        MakeScene(2, {{0.0f, -10}, {0.05f, -11}, {0.5f, -12}, {0.95f, -13}, {1.0f, -14}});
        State().SetTime(0.9f);
        scene->animation->UpdateAnimation(c.advance);
        EXPECT_EQ("int 13;int 14;int 10;int 11;", TakeLog());
        EXPECT_NEAR(c.wrapped, State().GetWrappedTime(), 1e-5f);
        scene.reset();
    }
}

TEST_F(LegacyEventTest, AHandlerSettingTheSpeedToZeroParksTheStateAtItsEvent)
{
    MakeScene(2, {{0.2f, 1}, {0.4f, -5}});
    Hook() = [this](int) { State().SetSpeed(0.0f); };
    scene->animation->UpdateAnimation(0.3);
    EXPECT_EQ("hook 1;", TakeLog());
    EXPECT_TRUE(State().HasFlag(AnimationState::kParkedAtEvent));
    // The update aimed at 0.3, but the state stays at the time of the event that stopped it.
    EXPECT_FLOAT_EQ(0.2f, State().GetWrappedTime());
    scene->animation->UpdateAnimation(0.6);
    EXPECT_EQ("", TakeLog()) << "parked";
    Hook() = nullptr;
    State().SetSpeed(1.0f);
    // Only the 0.3 s since the parked update count: 0.2 + 0.3 = 0.5. That passes the event at 0.4,
    // and the one at 0.2 does not fire again.
    scene->animation->UpdateAnimation(0.9);
    EXPECT_EQ("int 5;", TakeLog()) << "resumed with the next event";
    EXPECT_NEAR(0.5f, State().GetWrappedTime(), 1e-5f);
}

TEST_F(LegacyEventTest, AHandlerSettingTheTimeEndsTheEventsOfThatUpdate)
{
    MakeScene(2, {{0.2f, 2}, {0.3f, -6}});
    // The update itself would end at 0.5 and pass the event at 0.3. Once the handler moves the
    // time, the rest of that walk no longer applies.
    Hook() = [this](int) { State().SetTime(0.6f); };
    scene->animation->UpdateAnimation(0.5);
    EXPECT_EQ("hook 2;", TakeLog());
    EXPECT_FLOAT_EQ(0.6f, State().GetWrappedTime()) << "the handler's time stays";
}

TEST_F(LegacyEventTest, HandlersMayChangeTheStatesAndTheComponent)
{
    struct Case
    {
        const char* name;
        std::function<void(AnimatedRoot&)> action;
        int stateCount;
    };
    // Two states exist before the event, Clip and Other. Removing or replacing clips leaves one,
    // the queued clone makes three, and the other actions leave the number alone.
    const Case cases[] = {
        {"removing the firing state's clip", [](AnimatedRoot& s) { s.animation->RemoveClip("Clip"); }, 1},
        {"replacing every clip",
         [](AnimatedRoot& s) { s.animation->SetClips({PPtr<AnimationClip>(s.clips[1])}); }, 1},
        {"queueing a clone",
         [](AnimatedRoot& s) { s.animation->PlayQueued("Other", Animation::kPlayNow, 0); }, 3},
        {"stopping everything", [](AnimatedRoot& s) { s.animation->Stop(); }, 2},
        {"disabling the component", [](AnimatedRoot& s) { s.animation->SetEnabled(false); }, 2},
        {"adding another Animation", [](AnimatedRoot& s) { legacytest::AddAnimation(s.root); }, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScene(2, {{0.2f, 3}, {0.3f, -7}});
        Hook() = [&](int) { c.action(*scene); };
        scene->animation->UpdateAnimation(0.5);
        // The event at 0.2 lies behind, so the handler does not run again. This update shows that
        // the component still works after the change.
        scene->animation->UpdateAnimation(0.6);
        EXPECT_EQ(c.stateCount, scene->animation->GetStateCount());
        TakeLog();
        Hook() = nullptr;
        scene.reset();
    }
}

// Both events lie inside the step from 0 to 0.5 and would fire in a looping clip, so the empty log
// comes from the mode.
TEST_F(LegacyEventTest, AnUnknownWrapModeLogsAndFiresNothing)
{
    MakeScene(3, {{0.1f, -1}, {0.2f, -2}});
    logcapture::Lines();
    logcapture::Lines().clear();
    scene->animation->UpdateAnimation(0.5);
    EXPECT_EQ("", TakeLog());
    EXPECT_TRUE(logcapture::Has("Unknown wrapMode"));
    EXPECT_NEAR(0.5f, State().GetWrappedTime(), 1e-6f) << "the time advances unwrapped";
}

// An event handler that destroys the component at once: its own component goes when the
// update is done (the update's later events still fire); another component, not updating, is
// refused as any immediate destruction inside an event is.
TEST_F(LegacyEventTest, DestroyingTheComponentFromItsOwnEventWaitsForTheEndOfTheUpdate)
{
    struct Case
    {
        const char* name;
        bool own;
    };
    const Case cases[] = {{"its own component", true}, {"another component", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScene(2, {{0.2f, 3}, {0.3f, -7}});
        Zelva::GameObject* other = gotest::NewSceneObject("Other");
        other->Activate();
        Animation* otherAnimation = legacytest::AddAnimation(other);
        Animation* target = c.own ? scene->animation : otherAnimation;
        // Taken beforehand, because the pointer must not be used once the component is gone.
        const int id = target->GetInstanceID();
        Hook() = [&](int) { Zelva::DestroyObjectHighLevel(target); };
        logcapture::Lines().clear();
        // The handler runs at 0.2 and the event at 0.3 follows it in the same update. The
        // component therefore has to outlive the handler that destroys it, and the log is the same
        // in both cases.
        scene->animation->UpdateAnimation(0.5);
        Hook() = nullptr;
        EXPECT_EQ("hook 3;int 7;", TakeLog()) << "the update ran to its end";
        if (c.own)
        {
            EXPECT_EQ(nullptr, Object::IDToPointer(id)) << "destroyed after the update";
            EXPECT_EQ(nullptr, scene->root->QueryComponent<Animation>());
            EXPECT_FALSE(logcapture::Has("Destroying components immediately is not permitted"));
        }
        else
        {
            EXPECT_EQ(otherAnimation, Object::IDToPointer(id)) << "refused";
            EXPECT_TRUE(logcapture::Has("Destroying components immediately is not permitted"));
            // After the refusal the updating component must still be there and able to take
            // another update.
            scene->animation->UpdateAnimation(0.6);
            EXPECT_NE(nullptr, Object::IDToPointer(scene->animation->GetInstanceID()));
        }
        gotest::DestroyTree(other);
        scene.reset();
    }
}
