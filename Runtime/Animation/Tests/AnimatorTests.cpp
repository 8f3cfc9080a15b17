// The Animator component: its stored form (the old animate-physics flag, modes outside their
// ranges), its phases, the refused base-less override controller, and culling over the
// renderers of its hierarchy.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Puts Animator components through loading, phase selection, controller changes and culling, and
// checks the result through their accessors. Each test registers the classes first, directly or by
// way of the helper that makes an animator, because objects are produced only after that. An
// animator without a scene object is destroyed by its test, while one added to a scene object goes
// with that object's tree. Controllers belong to the test and are destroyed after the animator
// that uses them.
void EnsureAnimatorClasses()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so the registration runs once per process however many tests ask
    // for it.
    done = true;
    legacytest::EnsureLegacyAnimationClasses();
    RegisterAnimatorClass();
    classtest::RegisterAbsent<AnimatorOverrideController>();
    Object::InitializeAllClasses();
    Animator::InitializeClass();
}

// The new animator belongs to no scene object. The caller either ends it with DestroyAnimator or
// adds it to a scene object, whose destruction then takes it along.
Animator* NewAnimator()
{
    EnsureAnimatorClasses();
    return static_cast<Animator*>(
        Object::AllocateAndAssignInstanceID(Animator::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
}

// For animators that were never added to a scene object; one in a tree is destroyed by DestroyTree
// and must not come here as well.
void DestroyAnimator(Animator* animator)
{
    animator->MainThreadCleanup();
    Object::DestroySingleObject(animator);
}

// The animator's stored fields of a given version (2 still has the animate-physics flag).
struct StoredAnimator
{
    int version = 3;
    int32_t cullingMode = 0;
    int32_t updateMode = 0;
    bool applyRootMotion = false;
    bool linearVelocityBlending = false;
    bool animatePhysics = false;
    bool hasTransformHierarchy = true;
    bool allowConstantClipSamplingOptimization = true;
    static const char* GetTypeString() { return "Animator"; }
    // The same function describes the type tree and writes the bytes, so the two agree for
    // whichever version is set. Field names and order have to match what the animator reads.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(updateMode, "m_UpdateMode");
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(linearVelocityBlending, "m_LinearVelocityBlending");
        // Version 2 data has this additional bool and version 3 has none, so both the layout and
        // the bytes depend on the version.
        if (version <= 2)
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        // The number of bools before this point differs between versions; aligning starts the next
        // field on a boundary in both.
        transfer.Align();
        transfer.Transfer(hasTransformHierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(allowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

// Reads the stored fields into a new animator with the tolerant reader.
Animator* ReadStored(StoredAnimator stored)
{
    TypeTree tree;
    {
        // Records only the layout, not the values. The inner scope ends the proxy before the tree
        // is used for reading.
        ProxyTransfer proxy(tree, 0, nullptr, 0);
        proxy.Transfer(stored, "Base");
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    streamtest::WriteStreamed(stored, bytes);
    Animator* animator = NewAnimator();
    // An EXPECT, because the fatal ASSERT form cannot be used in a function that returns a value.
    // After a failed read the caller still gets an animator to destroy.
    EXPECT_TRUE(animtest::ReadTolerant(*animator, tree, std::vector<uint8_t>(bytes.begin(), bytes.end())));
    return animator;
}

TEST(Animator, StoredVersionTwoTurnsTheAnimatePhysicsFlagIntoTheUpdateMode)
{
    // The first four fields are what gets stored, the last two what the animator must report after
    // reading.
    struct Case
    {
        int version;
        bool animatePhysics;
        int32_t storedUpdateMode;
        int32_t storedCullingMode;
        int32_t updateMode;
        int32_t cullingMode;
    };
    // In version 2 the flag alone decides: stored mode 0 with the flag gives 1, and stored mode 2
    // without it gives 0. In version 3 the stored 7 and 9 are out of range and become 0 and 1, so
    // the two fallbacks differ.
    const Case cases[] = {
        {2, true, 0, 2, 1, 2},   // the flag wins over the stored mode
        {2, false, 2, 0, 0, 0},  // no flag: normal
        {3, false, 2, 1, 2, 1},  // current form keeps its modes
        {3, false, 7, 9, 0, 1},  // outside their ranges: normal, and cull transform updates
        {3, false, -1, -3, 0, 1},
    };
    for (const Case& c : cases)
    {
        // The row number comes from pointer subtraction, which works because c refers into the
        // array itself.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        StoredAnimator stored;
        stored.version = c.version;
        stored.animatePhysics = c.animatePhysics;
        stored.updateMode = c.storedUpdateMode;
        stored.cullingMode = c.storedCullingMode;
        // Differs from the field's default and is stored after both modes, so it also shows that
        // reading stayed in step past them.
        stored.applyRootMotion = true;
        Animator* animator = ReadStored(stored);
        EXPECT_EQ(c.updateMode, animator->GetUpdateMode()) << c.version << " " << c.storedUpdateMode;
        EXPECT_EQ(c.cullingMode, animator->GetCullingMode()) << c.version << " " << c.storedCullingMode;
        EXPECT_TRUE(animator->GetApplyRootMotion());
        DestroyAnimator(animator);
    }
}

TEST(Animator, TheUpdateModeChoosesThePhasesAndTheTimeMode)
{
    Animator* animator = NewAnimator();
    struct Case
    {
        int32_t mode;
        int32_t prepare;
        int32_t evaluate;
        int32_t time;
    };
    // Modes 0 and 2 share phases 3 and 4 and differ only in the time mode, 1 against 2. Mode 1
    // keeps time mode 1 but moves to phases 0 and 1.
    for (const Case& c : {Case{0, 3, 4, 1}, Case{1, 0, 1, 1}, Case{2, 3, 4, 2}})
    {
        animator->SetUpdateMode(c.mode);
        std::vector<PhaseCallbackRequest> requests;
        animator->CollectPhaseCallbacks(requests);
        // Fatal on a mismatch, because both entries are indexed below. The order is checked as
        // well: preparing comes before evaluating.
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ(&Animator::PrepareAnimatorsPass, requests[0].callback);
        EXPECT_EQ(c.prepare, requests[0].phase) << c.mode;
        EXPECT_EQ(&Animator::EvaluateAnimatorsPass, requests[1].callback);
        EXPECT_EQ(c.evaluate, requests[1].phase) << c.mode;
        EXPECT_EQ(c.time, animator->GetTimeUpdateMode()) << c.mode;
    }
    DestroyAnimator(animator);
}

TEST(Animator, AnOverrideControllerWithoutBaseIsRefusedAndTheOldOneKept)
{
    Animator* animator = NewAnimator();
    auto* base = static_cast<RuntimeAnimatorController*>(Object::AllocateAndAssignInstanceID(
        AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    base->SetName("Base");
    animator->SetRuntimeAnimatorController(base);
    ASSERT_EQ(base, animator->GetRuntimeAnimatorController());

    // It is never given a controller to override, which is the condition for the refusal.
    auto* orphan = static_cast<AnimatorOverrideController*>(Object::AllocateAndAssignInstanceID(
        AnimatorOverrideController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    orphan->SetName("Orphan");
    std::vector<std::string> lines;
    {
        // The capture covers only the refused call, and the lines are copied out before it ends.
        logcapture::ScopedCapture log;
        animator->SetRuntimeAnimatorController(orphan);
        EXPECT_EQ(std::vector<int32_t>{1}, log.Modes()) << "an error";
        lines = log.Lines();
    }
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("Could not set Runtime Animator Controller. The controller Orphan is an AnimatorOverrideController "
              "with no AnimatorController to override.",
              lines[0]);
    EXPECT_EQ(base, animator->GetRuntimeAnimatorController());

    // The animator still refers to the base controller, so it goes first.
    DestroyAnimator(animator);
    orphan->MainThreadCleanup();
    Object::DestroySingleObject(orphan);
    base->MainThreadCleanup();
    Object::DestroySingleObject(base);
}

TEST(Animator, CullingWithoutRenderersLeavesItInvisibleAndModeZeroShowsItAtOnce)
{
    EnsureAnimatorClasses();
    Zelva::GameObject* root = gotest::NewSceneObject("Animated");
    root->Activate();
    Animator* animator = NewAnimator();
    root->AddComponentInternal(animator);
    animator->SetCullingMode(Animator::kCullCompletely);
    animator->Rebind();
    // The scene object has no renderers, so nothing in its hierarchy can make the animator visible
    // under this culling mode.
    EXPECT_FALSE(animator->IsVisible());
    EXPECT_TRUE(animator->IsInitialized()) << "a default avatar constant without avatar";
    EXPECT_FALSE(animator->IsBound()) << "no controller: nothing to bind";
    // No rebind or update follows: setting the mode must change the visibility by itself.
    animator->SetCullingMode(Animator::kCullAlwaysAnimate);
    EXPECT_TRUE(animator->IsVisible());
    gotest::DestroyTree(root);
}
// Override controllers over one base swap without a rebind: the state, its time and the
// parameters stay. A controller with another constant starts again from the defaults.
TEST(Animator, OverridesOfOneBaseKeepTheStateAndItsTimeAndAnotherConstantStartsOver)
{
    EnsureAnimatorClasses();
    auto newController = [](const char* name)
    {
        auto* c = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
            AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        c->SetName(name);
        return c;
    };
    AnimatorController* base = newController("Base");
    // The constant is built with the allocator of the controller that will hold it, not with one
    // local to the test.
    TreeBuilder tree(2, &base->GetConstantAllocator());
    // Gives both states a length, looping and normal speed, so the updates below can move the time
    // on.
    for (uint32_t s = 0; s < 2; ++s)
    {
        tree.Node(s).m_Duration = 1.0f;
        tree.State(s).m_Loop = true;
        tree.State(s).m_Speed = 1.0f;
    }
    base->SetController(tree.constant, 0);
    AnimatorController* other = newController("Other");
    // A second constant from the same builder, also with two states. The start-over checked below
    // therefore comes from the change of constant, not from a smaller state machine.
    TreeBuilder otherTree(2, &other->GetConstantAllocator());
    other->SetController(otherTree.constant, 0);
    auto* first = static_cast<AnimatorOverrideController*>(Object::AllocateAndAssignInstanceID(
        AnimatorOverrideController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    first->SetController(PPtr<RuntimeAnimatorController>(base));
    auto* second = static_cast<AnimatorOverrideController*>(Object::AllocateAndAssignInstanceID(
        AnimatorOverrideController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    second->SetController(PPtr<RuntimeAnimatorController>(base));

    Zelva::GameObject* root = gotest::NewSceneObject("Animated");
    root->Activate();
    Animator* animator = NewAnimator();
    root->AddComponentInternal(animator);
    animator->SetRuntimeAnimatorController(first);
    ASSERT_TRUE(animator->IsBound());
    AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(nullptr, playable);
    // State 301 at 0.4 is neither the default state 300 nor time 0, so a restart cannot pass for a
    // kept state.
    playable->Play(0, 301, 0.4f);
    animator->UpdateAnimator(0.1f);
    animator->UpdateAnimator(0.1f);
    AnimatorStateInfo before;
    ASSERT_TRUE(playable->GetCurrentAnimatorStateInfo(0, before));
    ASSERT_EQ(301, before.m_FullPathID);
    // The time must have moved past the 0.4 it was started with, so the comparison below covers
    // time gained by updates too.
    ASSERT_GT(before.m_NormalizedTime, 0.4f);
    // The address serves as evidence: a rebuilt controller memory would show as a different
    // pointer.
    ControllerMemory* memory = playable->GetControllerMemory();

    // Goes from the first override to the second and then to the base itself, so both kinds of
    // swap are covered.
    for (RuntimeAnimatorController* next :
         {static_cast<RuntimeAnimatorController*>(second), static_cast<RuntimeAnimatorController*>(base)})
    {
        SCOPED_TRACE(next->GetName());
        animator->SetRuntimeAnimatorController(next);
        EXPECT_EQ(next, animator->GetRuntimeAnimatorController());
        EXPECT_EQ(playable, animator->GetControllerPlayable());
        EXPECT_EQ(memory, playable->GetControllerMemory()) << "swapped, not rebuilt";
        AnimatorStateInfo after;
        ASSERT_TRUE(playable->GetCurrentAnimatorStateInfo(0, after));
        EXPECT_EQ(before.m_FullPathID, after.m_FullPathID);
        // Exact equality is right here, as no update runs between the two readings.
        EXPECT_EQ(before.m_NormalizedTime, after.m_NormalizedTime);
    }

    animator->SetRuntimeAnimatorController(other);
    AnimatorStateInfo fresh;
    // The playable is asked for again, because the earlier pointer need not outlive a change to
    // another constant.
    ASSERT_NE(nullptr, animator->GetControllerPlayable());
    ASSERT_TRUE(animator->GetControllerPlayable()->GetCurrentAnimatorStateInfo(0, fresh));
    EXPECT_EQ(300, fresh.m_FullPathID) << "the other constant's default state";
    EXPECT_EQ(0.0f, fresh.m_NormalizedTime);

    gotest::DestroyTree(root);
    // The animator is gone by now. The overrides go before the base they point to.
    for (RuntimeAnimatorController* c :
         {static_cast<RuntimeAnimatorController*>(first), static_cast<RuntimeAnimatorController*>(second),
          static_cast<RuntimeAnimatorController*>(base), static_cast<RuntimeAnimatorController*>(other)})
    {
        c->MainThreadCleanup();
        Object::DestroySingleObject(c);
    }
}

TEST(Animator, TheSameControllerKeepsItsBindingAndAnotherRootPlayableDropsIt)
{
    EnsureAnimatorClasses();
    auto* controller = static_cast<AnimatorController*>(Object::AllocateAndAssignInstanceID(
        AnimatorController::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    TreeBuilder tree(2, &controller->GetConstantAllocator());
    controller->SetController(tree.constant, 0);
    Zelva::GameObject* root = gotest::NewSceneObject("Animated");
    root->Activate();
    Animator* animator = NewAnimator();
    root->AddComponentInternal(animator);
    animator->SetRuntimeAnimatorController(controller);
    AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(nullptr, playable);
    ASSERT_TRUE(animator->IsBound());
    EXPECT_EQ(playable, animator->GetRootPlayable());
    // Kept to tell a rebind from a call that changes nothing, as setting the same controller again
    // must leave this memory in place.
    ControllerMemory* memory = playable->GetControllerMemory();
    ASSERT_NE(nullptr, memory);

    animator->SetRuntimeAnimatorController(controller);
    EXPECT_EQ(memory, playable->GetControllerMemory()) << "no rebind for the same controller";

    // The player data now plays another graph: the animator lets its controller go.
    HeapBlobAllocator heap{kMemAnimation};
    // This node belongs to the test, not to the animator, and is destroyed by hand below.
    AnimationMixerPlayable* other = CreateAnimationNode<AnimationMixerPlayable>(heap);
    DirectorPlayerData data;
    data.Advance(0.1f);
    // Pairs the animator with a root other than its own controller playable, which is what makes
    // it drop the controller.
    const PlayerOutputEntry entry = {&data, animator, 0, other, 0, 0};
    Animator::UpdateAnimators(&entry, 1, true, false, false);
    EXPECT_EQ(nullptr, animator->GetRuntimeAnimatorController());
    EXPECT_EQ(nullptr, animator->GetControllerPlayable());
    EXPECT_EQ(other, animator->GetRootPlayable());

    // The animator still has the mixer as its root playable, so the tree goes first, then the
    // mixer while its heap is in scope, and the controller last.
    gotest::DestroyTree(root);
    other->DestroySubtree(heap);
    controller->MainThreadCleanup();
    Object::DestroySingleObject(controller);
}
} // namespace
