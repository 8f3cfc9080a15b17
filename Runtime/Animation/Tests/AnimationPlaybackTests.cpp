// Playback of the legacy Animation component: play and stop, the queue and its clones, the
// messages for clips and states that cannot play, the stored form, culling and the network
// state provider.

#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/SafeBinaryRead.h"

#include <gtest/gtest.h>

#include <cstring>

using legacytest::AnimatedRoot;

// UpdateAnimation takes the moment to advance to, not a step: 0.25 and then 0.5 leave the state at
// 0.5, not 0.75. The clip moves x from 0 to 2 in one second, so x is 0.5 at the first update. Play
// on a running state must not disturb that count, while Stop rewinds it.
TEST(AnimationPlayback, PlayKeepsTheTimeOfAPlayingStateAndStartsAStoppedOneFromZero)
{
    AnimatedRoot scene({legacytest::PositionClip("Walk", {{0.0f, 0.0f}, {1.0f, 2.0f}}, "", 2)});
    Animation& animation = *scene.animation;
    EXPECT_TRUE(animation.Play("Walk", Animation::kStopSameLayer));
    animation.UpdateAnimation(0.25);
    EXPECT_FLOAT_EQ(0.5f, scene.X());
    animation.Play("Walk", Animation::kStopSameLayer);
    animation.UpdateAnimation(0.5);
    EXPECT_DOUBLE_EQ(0.5, scene.State("Walk").GetTime()) << "a second Play keeps the time";
    animation.Stop();
    animation.Play("Walk", Animation::kStopSameLayer);
    EXPECT_DOUBLE_EQ(0.0, scene.State("Walk").GetTime()) << "stopping rewound it";
    EXPECT_TRUE(scene.State("Walk").GetEnabled());
}

TEST(AnimationPlayback, AStoppedOnceStateIsSampledOnceMoreAtItsLastTime)
{
    AnimatedRoot scene({legacytest::PositionClip("Once", {{0.0f, 0.0f}, {1.0f, 2.0f}}, "", 1)});
    Animation& animation = *scene.animation;
    animation.Play("Once", Animation::kStopSameLayer);
    animation.UpdateAnimation(0.5);
    EXPECT_FLOAT_EQ(1.0f, scene.X());
    // The step from 0.5 to 1.2 jumps over the end at 1.0. Without one more sample x would stay at
    // 1.0 from the update before; a sample at the rewound time would give 0.
    animation.UpdateAnimation(1.2);
    AnimationState& state = scene.State("Once");
    EXPECT_FALSE(state.GetEnabled()) << "it stopped in the update that passed the end";
    EXPECT_DOUBLE_EQ(0.0, state.GetTime());
    EXPECT_FLOAT_EQ(2.0f, scene.X()) << "the final sample at the end of the clip";
    EXPECT_FLOAT_EQ(0.0f, state.GetWeight()) << "faded out at the stop; restored after the final sample";
}

// The queue entry waits until the time left in the running state is no more than the entry's own
// fade length. Run lasts 2 s and the fade 0.5 s, so the switch is due at 1.5. The clone exists
// from the call on, which makes three states out of two clips.
TEST(AnimationPlayback, AQueuedCrossFadeStartsWhenItsFadeLengthRemains)
{
    AnimatedRoot scene({legacytest::PositionClip("Run", {{0.0f, 0.0f}, {2.0f, 2.0f}}, "", 1),
                        legacytest::ConstantClip("Jump", 7.0f)});
    Animation& animation = *scene.animation;
    animation.Play("Run", Animation::kStopSameLayer);
    AnimationState* clone = animation.CrossFadeQueued("Jump", 0.5f, Animation::kCompleteOthers, 0);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ("Jump - Queued Clone", clone->GetName());
    EXPECT_EQ("Jump", clone->GetParentName());
    EXPECT_EQ(3, animation.GetStateCount());
    animation.UpdateAnimation(1.4);
    EXPECT_FALSE(clone->GetEnabled()) << "0.6 s remain";
    EXPECT_EQ(1u, animation.GetQueueSize());
    // 2.0 - 1.5 leaves exactly the fade length, so the comparison has to include equality. These
    // times have exact binary forms, so rounding does not blur the border.
    animation.UpdateAnimation(1.5);
    EXPECT_TRUE(clone->GetEnabled()) << "0.5 s remain: the cross-fade starts";
    EXPECT_EQ(0u, animation.GetQueueSize());
    EXPECT_TRUE(animation.IsPlaying("Jump")) << "an enabled clone counts for its parent";

    // Stopped while enabled, the clone is destroyed by the next update.
    clone->Stop();
    // Stop does not delete the clone itself, so the count is unchanged here. After the next update
    // the pointer must not be used any more, hence the lookup by name below.
    EXPECT_EQ(3, animation.GetStateCount());
    animation.UpdateAnimation(1.6);
    EXPECT_EQ(2, animation.GetStateCount());
    EXPECT_EQ(nullptr, animation.GetState("Jump - Queued Clone"));
}

// Stop with a name also reaches the clones made from that state. Their fate depends on whether
// they played: one still waiting loses its queue entry and stays as a disabled state, one that was
// enabled is removed by the next update, so the count goes from 4 to 3.
TEST(AnimationPlayback, StopByNameStopsTheClonesAndDropsTheirQueueEntries)
{
    AnimatedRoot scene({legacytest::PositionClip("Loop", {{0.0f, 0.0f}, {1.0f, 1.0f}}, "", 2),
                        legacytest::ConstantClip("Wave", 1.0f)});
    Animation& animation = *scene.animation;
    animation.Play("Loop", Animation::kStopSameLayer);
    AnimationState* waiting = animation.PlayQueued("Wave", Animation::kCompleteOthers, 0);
    ASSERT_NE(nullptr, waiting);
    animation.UpdateAnimation(5.0);
    EXPECT_FALSE(waiting->GetEnabled()) << "a looping state never plays out";
    EXPECT_EQ(1u, animation.GetQueueSize());

    animation.Stop("Wave");
    EXPECT_EQ(0u, animation.GetQueueSize());
    animation.UpdateAnimation(5.1);
    EXPECT_EQ(3, animation.GetStateCount()) << "the waiting clone stays, disabled";
    EXPECT_EQ(waiting, animation.GetState("Wave - Queued Clone"));

    AnimationState* playing = animation.PlayQueued("Wave", Animation::kPlayNow, 0);
    ASSERT_NE(nullptr, playing);
    EXPECT_TRUE(playing->GetEnabled());
    EXPECT_EQ(4, animation.GetStateCount());
    animation.Stop("Wave");
    animation.UpdateAnimation(5.2);
    EXPECT_EQ(3, animation.GetStateCount()) << "the clone that played is destroyed";
}

TEST(AnimationPlayback, PlayQueuedWhenNothingPlaysStartsAtTheNextUpdate)
{
    AnimatedRoot scene({legacytest::ConstantClip("Idle", 3.0f)});
    AnimationState* clone = scene.animation->PlayQueued("Idle", Animation::kCompleteOthers, 0);
    ASSERT_NE(nullptr, clone);
    scene.animation->UpdateAnimation(0.1);
    EXPECT_TRUE(clone->GetEnabled());
    EXPECT_FLOAT_EQ(3.0f, scene.X());
}

TEST(AnimationPlayback, MessagesForClipsAndStatesThatCannotPlay)
{
    logcapture::Lines();
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // reach the component, clips and root through the scene.
        bool (*run)(AnimatedRoot& scene);
        // For a missing state Play is expected to return true all the same, so the log line is the
        // sign that nothing was played. The mixing case returns a constant, and its message alone
        // decides.
        bool result;
        const char* message;
    };
    const Case cases[] = {
        {"a state that does not exist",
         [](AnimatedRoot& scene) { return scene.animation->Play("Missing", 0); }, true,
         "The animation state Missing could not be played because it couldn't be found!\nPlease attach an "
         "animation clip with the name 'Missing' or call this function only for existing animations."},
        {"a default clip outside the list",
         [](AnimatedRoot& scene)
         {
             // The default is set to the second clip before the list is cut down to the first.
             // That leaves a default clip that exists but is not in the list.
             scene.animation->SetClip(scene.clips[1]);
             scene.animation->SetClips({PPtr<AnimationClip>(scene.clips[0])});
             return scene.animation->PlayDefaultAnimation(0);
         },
         false, "Default clip could not be found in attached animations list."},
        {"removing a mixing transform never added",
         [](AnimatedRoot& scene)
         {
             scene.State("Legacy").RemoveMixingTransform(*scene.root->QueryComponentTransform());
             return true;
         },
         true,
         "RemoveMixingTransform couldn't find transform 'Root' in a list of mixing transforms. You can only "
         "remove transforms that have been added through AddMixingTransform"},
        {"a clip that is not legacy gets no state",
         [](AnimatedRoot& scene) { return scene.animation->GetState("Muscle") == nullptr; }, true,
         "The AnimationClip 'Muscle' used by the Animation component 'Root' must be marked as Legacy."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* muscle = animtest::NewClip(false, "Muscle");
        AnimatedRoot scene({legacytest::ConstantClip("Legacy", 1.0f), muscle});
        // Cleared after the scene is built, so a message counts only if the case's own call wrote
        // it. For the last case this means that Muscle is refused during GetState, not while the
        // scene is set up.
        logcapture::Lines().clear();
        EXPECT_EQ(c.result, c.run(scene));
        EXPECT_TRUE(logcapture::Has(c.message));
    }
}

// The name passed to AddClip decides what is stored. If it equals the clip's name, the list refers
// to that very clip; if it differs, the list gets a separate clip with the new name and the same
// curves.
TEST(AnimationPlayback, AddClipAddsTheClipItselfOrACopyUnderAnotherName)
{
    AnimationClip* clip = legacytest::PositionClip("Swim", {{0.0f, 0.0f}, {1.0f, 2.0f}});
    AnimatedRoot scene({});
    scene.clips.push_back(clip);
    scene.animation->AddClip(*clip, "Swim");
    ASSERT_EQ(1u, scene.animation->GetClips().size());
    EXPECT_EQ(clip, static_cast<AnimationClip*>(scene.animation->GetClips()[0]));
    scene.animation->AddClip(*clip, "Dive");
    ASSERT_EQ(2u, scene.animation->GetClips().size());
    AnimationClip* copy = scene.animation->GetClips()[1];
    ASSERT_NE(clip, copy);
    EXPECT_STREQ("Dive", copy->GetName());
    EXPECT_EQ(1u, copy->GetPositionCurves().size());
    EXPECT_EQ(2, scene.animation->GetStateCount());
    scene.animation->RemoveClip("Dive");
    EXPECT_EQ(1, scene.animation->GetStateCount());
    // RemoveClip took away the state but left the clip object alive. The copy is not in the
    // scene's own clip list, so the test destroys it here.
    animtest::DestroyClip(copy);
}

namespace
{
// The component's bytes in the streamed form and its type tree, for the tolerant reader.
struct StoredAnimation
{
    TypeTree tree;
    std::vector<uint8_t> bytes;
    explicit StoredAnimation(Animation& animation)
    {
        animtest::BuildTree(animation, tree);
        bytes = animtest::WriteStreamed(animation);
    }
    // Changes the field's name in the tree and leaves the bytes as they are, which makes today's
    // data look like data written under another name. A failed assertion here returns from Rename
    // but not from the calling test.
    void Rename(const char* from, const char* to)
    {
        TypeTreeIterator node = animtest::Child(tree.Root(), from);
        ASSERT_FALSE(node.IsNull()) << from;
        tree.GetNodes()[node.GetNodeIndex()].m_NameStrOffset = tree.InternString(to);
    }
};
} // namespace

TEST(AnimationStoredForm, OldNamesVersionsAndCullingTypesReadAsToday)
{
    AnimatedRoot scene({});
    Animation& source = *scene.animation;
    source.SetAnimatePhysics(true);
    source.SetWrapMode(2);

    {
        SCOPED_TRACE("the old name of animate physics");
        StoredAnimation stored(source);
        stored.Rename("m_AnimatePhysics", "m_PlayFixedFrameRate");
        // The stored game object reference names the source's: the test keeps its own.
        Zelva::GameObject* holder = gotest::NewSceneObject("Read");
        Animation* read = legacytest::AddAnimation(holder);
        ASSERT_TRUE(animtest::ReadTolerant(*read, stored.tree, stored.bytes));
        EXPECT_TRUE(read->GetAnimatePhysics());
        EXPECT_EQ(2, read->GetWrapMode());
        gotest::DestroyTree(holder);
    }
    for (bool onlyIfVisible : {true, false})
    {
        SCOPED_TRACE(onlyIfVisible ? "version 2, only if visible" : "version 2, always");
        // Version 2 stored a flag instead of the culling type: the animate-physics byte stands
        // in for it here.
        source.SetAnimatePhysics(onlyIfVisible);
        StoredAnimation stored(source);
        animtest::SetVersion(stored.tree, stored.tree.Root(), 2);
        stored.Rename("m_AnimatePhysics", "m_AnimateOnlyIfVisible");
        // Hides the present culling field from the reader, so the result has to come from the old
        // flag.
        stored.Rename("m_CullingType", "m_Unused");
        // The stored game object reference names the source's: the test keeps its own.
        Zelva::GameObject* holder = gotest::NewSceneObject("Read");
        Animation* read = legacytest::AddAnimation(holder);
        // Starts from the opposite of the expected value: 0 where 1 is expected and 1 where 0 is.
        // A reader that left the field alone would otherwise pass by luck.
        read->SetCullingType(onlyIfVisible ? 0 : 1);
        ASSERT_TRUE(animtest::ReadTolerant(*read, stored.tree, stored.bytes));
        EXPECT_EQ(onlyIfVisible ? 1 : 0, read->GetCullingType());
        gotest::DestroyTree(holder);
    }
    // Here the stream keeps today's layout and only the number is replaced, so it goes through
    // ReadStreamed rather than the tolerant reader. Both 2 and 3 must come out as 1.
    for (int32_t stored : {2, 3})
    {
        SCOPED_TRACE(stored);
        std::vector<uint8_t> bytes = animtest::WriteStreamed(source);
        // The culling type is the last field.
        std::memcpy(bytes.data() + bytes.size() - 4, &stored, 4);
        // The stored game object reference names the source's: the test keeps its own.
        Zelva::GameObject* holder = gotest::NewSceneObject("Read");
        Animation* read = legacytest::AddAnimation(holder);
        ASSERT_TRUE(animtest::ReadStreamed(*read, bytes));
        EXPECT_EQ(1, read->GetCullingType());
        gotest::DestroyTree(holder);
    }
}

namespace
{
// Walks a ring whose head is not an element: it starts after the head and ends on coming back to
// it, so an empty ring, where the head follows itself, gives false. Elements are compared by
// address.
bool Lists(ListElement* list, const ListElement& node)
{
    for (ListElement* element = list->GetNext(); element != list; element = element->GetNext())
        if (element == &node)
            return true;
    return false;
}
} // namespace

// Culling by renderers with no renderer below the component counts as not visible, and the
// component then stays out of the update list even while a state plays. Changing the culling type
// or the physics setting must move its list node at once, with no update in between.
TEST(AnimationCulling, CullingByRenderersWithoutRenderersNeverUpdates)
{
    AnimatedRoot scene({legacytest::PositionClip("Walk", {{0.0f, 0.0f}, {1.0f, 2.0f}}, "", 2)});
    Animation& animation = *scene.animation;
    animation.SetEnabled(true);
    animation.SetCullingType(Animation::kCullingBasedOnRenderers);
    animation.Play("Walk", Animation::kStopSameLayer);
    EXPECT_FALSE(animation.IsVisible());
    EXPECT_FALSE(animation.GetListNode().IsInList());
    animation.SetCullingType(Animation::kCullingAlwaysAnimate);
    EXPECT_TRUE(animation.GetListNode().IsInList()) << "always animating joins the frame list";
    EXPECT_TRUE(Lists(GetAnimationUpdateList(false), animation.GetListNode()));
    animation.SetAnimatePhysics(true);
    EXPECT_TRUE(Lists(GetAnimationUpdateList(true), animation.GetListNode()))
        << "moved to the fixed-step list";
    EXPECT_FALSE(Lists(GetAnimationUpdateList(false), animation.GetListNode()));
}

// Records are matched to states by index: record 0 belongs to Walk and record 1 to Idle. Muscle is
// not legacy, so it gets no state and takes up no index.
TEST(AnimationNetwork, StatesAsTheNetworkViewsExchangeThem)
{
    legacytest::EnsureLegacyAnimationClasses();
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(nullptr, provider);
    AnimationClip* muscle = animtest::NewClip(false, "Muscle");
    AnimatedRoot scene({legacytest::PositionClip("Walk", {{0.0f, 0.0f}, {1.0f, 2.0f}}, "", 2),
                        legacytest::ConstantClip("Idle", 1.0f), muscle});
    Animation& animation = *scene.animation;
    EXPECT_EQ(2, provider->GetNetworkAnimationStateCount(animation)) << "built first: the legacy clips";

    animation.Play("Walk", Animation::kStopSameLayer);
    // Puts the clock at 5.25 before the state is stopped. If enabling kept that base, the later
    // update at 0.0 would be a step of -5.25 s and pull the time away from 0.5.
    animation.UpdateAnimation(5.25);
    animation.Stop();
    std::vector<AnimationStateForNetwork> records(2);
    records[0].enabled = true;
    records[0].weight = 0.75f;
    records[0].time = 0.5f;
    provider->SetNetworkAnimationState(animation, records.data(), 2);
    AnimationState& walk = *animation.GetStateAt(0);
    EXPECT_TRUE(walk.GetEnabled());
    EXPECT_FLOAT_EQ(0.75f, walk.GetWeight());
    EXPECT_FLOAT_EQ(0.5f, walk.GetWrappedTime());
    // Enabling restarted the time base from now (0 without a time manager): no jump back.
    animation.UpdateAnimation(0.0);
    EXPECT_DOUBLE_EQ(0.5, walk.GetTime());

    std::vector<AnimationStateForNetwork> read(2);
    provider->GetNetworkAnimationState(animation, read.data(), 2);
    EXPECT_TRUE(read[0].enabled);
    EXPECT_FLOAT_EQ(0.75f, read[0].weight);
    EXPECT_FLOAT_EQ(0.5f, read[0].time);
    EXPECT_FALSE(read[1].enabled);
}

TEST(AnimationPlayback, ASynchronisedLayerRunsItsStatesAtOneNormalisedSpeed)
{
    // A 1 s and a 2 s loop at equal weights: both advance by the mean of their normalised
    // speeds (0.75 of their length per second) and keep the same normalised time.
    AnimatedRoot scene({legacytest::PositionClip("Short", {{0.0f, 0.0f}, {1.0f, 1.0f}}, "", 2),
                        legacytest::PositionClip("Long", {{0.0f, 0.0f}, {2.0f, 1.0f}}, "", 2)});
    Animation& animation = *scene.animation;
    // Naming the layer twice has no further effect: the speeds expected below are those of a layer
    // synchronised once.
    animation.SyncLayer(0);
    animation.SyncLayer(0);
    animation.Blend("Short", 1.0f, 0.0f);
    animation.Blend("Long", 1.0f, 0.0f);
    // The first update completes the weight fades (both states advance freely to 0.1).
    animation.UpdateAnimation(0.1);
    // Then: normalised times 0.1 and 0.05 meet at 0.075, and 0.4 s pass at 0.75 per second.
    animation.UpdateAnimation(0.5);
    AnimationState& shortState = scene.State("Short");
    AnimationState& longState = scene.State("Long");
    // The normalised speeds are 1 / 1 = 1 and 1 / 2 = 0.5, with a mean of 0.75. Multiplied by the
    // lengths of 1 s and 2 s this gives the effective speeds 0.75 and 1.5.
    EXPECT_FLOAT_EQ(0.75f, shortState.GetEffectiveSpeed());
    EXPECT_FLOAT_EQ(1.5f, longState.GetEffectiveSpeed());
    EXPECT_FLOAT_EQ(1.0f, shortState.GetSpeed()) << "the user speed stays";
    // Both states end at the normalised time 0.075 + 0.4 * 0.75 = 0.375, which is 0.375 s in the
    // short clip and 0.75 s in the long one.
    EXPECT_NEAR(0.075 + 0.3, shortState.GetTime(), 1e-5);
    EXPECT_NEAR(0.15 + 0.6, longState.GetTime(), 1e-5);
}

namespace
{
// A child "Body" of the game object with a mesh renderer, which culling by renderers watches.
MeshRenderer* AddRendererBelow(Zelva::GameObject& root)
{
    classtest::EnsureRegistered<MeshRenderer>();
    Zelva::GameObject* body = gotest::NewSceneObject("Body", &root);
    auto* renderer = static_cast<MeshRenderer*>(
        Object::AllocateAndAssignInstanceID(MeshRenderer::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    body->AddComponentInternal(renderer);
    return renderer;
}
} // namespace

// Visibility changes are simulated by sending the renderer's events by hand. The component has to
// react inside the event: it has joined or left the update list by the time InvokeEvent returns.
TEST(AnimationCulling, ARendererBecomingVisibleBringsTheComponentBackAndItsDestructionCullsItAgain)
{
    AnimatedRoot scene({legacytest::PositionClip("Walk", {{0.0f, 0.0f}, {1.0f, 2.0f}}, "", 2)});
    MeshRenderer* renderer = AddRendererBelow(*scene.root);
    Animation& animation = *scene.animation;
    animation.SetCullingType(3);
    EXPECT_EQ(Animation::kCullingBasedOnRenderers, animation.GetCullingType()) << "3 culls by renderers";
    animation.Play("Walk", Animation::kStopSameLayer);
    EXPECT_FALSE(animation.GetListNode().IsInList()) << "no renderer is visible";

    renderer->InvokeEvent(Renderer::kRendererBecameVisibleEvent);
    EXPECT_TRUE(animation.IsVisible());
    EXPECT_TRUE(Lists(GetAnimationUpdateList(false), animation.GetListNode()));

    // The event only announces the destruction. The component must drop the renderer on the
    // announcement, and with none left to watch it is culled like a component that had no
    // renderers to begin with.
    renderer->InvokeEvent(kWillDestroyEvent);
    EXPECT_FALSE(animation.IsVisible()) << "no renderer is left";
    EXPECT_FALSE(animation.GetListNode().IsInList());
}

// The clean-up of a destroyed component runs on the main thread, its destructor later on the
// batch deletion thread: a renderer the component watches (one moved out of its hierarchy lives
// on) must be let go of in the clean-up, or its events reach the destroyed component.
TEST(AnimationCulling, TheMainThreadCleanupLetsGoOfTheWatchedRenderers)
{
    AnimatedRoot scene({legacytest::PositionClip("Walk", {{0.0f, 0.0f}, {1.0f, 2.0f}}, "", 2)});
    MeshRenderer* renderer = AddRendererBelow(*scene.root);
    Animation& animation = *scene.animation;
    animation.SetCullingType(Animation::kCullingBasedOnRenderers);
    animation.Play("Walk", Animation::kStopSameLayer);
    // The component has to start out hidden, or the false expected at the end would not show
    // whether the event got through.
    ASSERT_FALSE(animation.IsVisible());

    // Only the clean-up is called and not the destructor, so the component can still be asked
    // afterwards whether the renderer's event changed it.
    animation.MainThreadCleanup();
    renderer->InvokeEvent(Renderer::kRendererBecameVisibleEvent);
    EXPECT_FALSE(animation.IsVisible()) << "the renderer's event still reached the component";
    EXPECT_FALSE(animation.GetListNode().IsInList()) << "the component went back into the update list";
}
