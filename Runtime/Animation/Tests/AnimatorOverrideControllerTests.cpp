// The override controller: pairs matched by base clip name, the three clip lists, answers
// delegated to the base (also through an override of an override), the clip binding set it
// builds and drops, change messages to its users, loops of bases, and its stored form.

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Tests/AnimatorBindingTestSupport.h"
#include "Runtime/Animation/Tests/ControllerTestSupport.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Drives an override controller set over a base whose clip list holds two clips with the same
// name, then compares the clip lists, pairs, bindings and stored bytes that come out. The fixture
// builds the clips, the base and the override in that order, then hooks a component into the
// override's user list. From then on a change message sent to those users adds one to a shared
// counter. Tests set the counter back to zero before the step they measure, because setting a clip
// or a base may already have counted. Clips are compared by instance ID, so an empty reference
// shows up as 0.
int g_Changes = 0;
// Counts deliveries, not distinct changes: a component reached through two user lists adds two for
// one change.
void CountChange(void*, int, MessageData&)
{
    ++g_Changes;
}

std::vector<int32_t> IDs(const dynamic_array<PPtr<AnimationClip>>& clips)
{
    // The order and any duplicates are kept, so a test can check which slot holds which clip.
    std::vector<int32_t> ids;
    for (const PPtr<AnimationClip>& clip : clips)
        ids.push_back(clip.GetInstanceID());
    return ids;
}

class OverrideControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animtest::EnsureAnimationClasses();
        classtest::RegisterAbsent<AnimatorController, AnimatorOverrideController>();
        Object::InitializeAllClasses();
        // The unary plus turns the captureless lambda into a plain function pointer.
        gotest::RegisterMessageHandlersWith(+[]
                                            {
                                                AnimatorController::InitializeClass();
                                                AnimatorOverrideController::InitializeClass();
                                                Zelva::GameObject::RegisterMessageHandler(
                                                    gotest::kTestComponentA, kDidModifyAnimatorController,
                                                    &CountChange, 0);
                                            });

        // walk and sprint each bind one transform, on different paths (1 and 2), so the binding
        // test can tell which of them was used.
        walk = bindingtest::NewBoundClip(
            "walk", {bindingtest::TransformBinding(1, kTransformChannelPosition)}, 3, {});
        run = animtest::NewClip(false, "run");
        // A second clip named "walk" lets the tests tell a match by name from a match by clip.
        walkAgain = animtest::NewClip(false, "walk");
        sprint = bindingtest::NewBoundClip(
            "sprint", {bindingtest::TransformBinding(2, kTransformChannelPosition)}, 3, {});
        base = NewObject<AnimatorController>();
        tree = new TreeBuilder(1, &base->GetConstantAllocator());
        base->SetController(tree->constant, 0);
        base->GetTOS() = {{300u, "Base Layer.Idle"}};
        // The order matters: tests read slot 0 as walk, slot 1 as run and slot 2 as the second
        // "walk".
        for (AnimationClip* clip : {walk, run, walkAgain})
            base->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
        override = NewObject<AnimatorOverrideController>();
        override->SetController(PPtr<RuntimeAnimatorController>(base));

        animator = gotest::NewComponent(gotest::kTestComponentA, "animator");
        animatorUsers = new UserList(animator);
        // This links the component to the override, not to the base, so a change of the base is
        // counted only when the override passes it on.
        override->GetUserList().AddUser(*animatorUsers);
        // The counter is a global that outlives a single test, so it starts again here, after the
        // setup steps that could have counted.
        g_Changes = 0;
    }
    void TearDown() override
    {
        // The user list goes first, while both the override it is linked to and the component it
        // was built on still exist.
        delete animatorUsers;
        Destroy(override);
        Destroy(base);
        delete tree;
        // The clips go after both controllers that refer to them.
        for (AnimationClip* clip : {walk, run, walkAgain, sprint})
            animtest::DestroyClip(clip);
        Object::DestroySingleObject(animator);
    }

    template <class T> T* NewObject()
    {
        // The instance ID must be assigned before the object is wrapped in a PPtr, since the
        // references here are compared through that ID.
        return static_cast<T*>(
            Object::AllocateAndAssignInstanceID(T::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    }
    template <class T> void Destroy(T* object)
    {
        object->MainThreadCleanup();
        Object::DestroySingleObject(object);
    }

    AnimationClip *walk = nullptr, *run = nullptr, *walkAgain = nullptr, *sprint = nullptr;
    AnimatorController* base = nullptr;
    TreeBuilder* tree = nullptr;
    AnimatorOverrideController* override = nullptr;
    gotest::TestComponent* animator = nullptr;
    UserList* animatorUsers = nullptr;
};
} // namespace

TEST_F(OverrideControllerTest, PairsMatchTheFirstBaseClipOfTheNameAndAClearedOverrideKeepsItsPair)
{
    override->SetClip(walkAgain, sprint); // matched by name: the first "walk"
    ASSERT_EQ(1u, override->GetClipPairs().size());
    // The caller passed the second "walk", yet the pair stores the first one, because the name
    // picks the earliest base clip.
    EXPECT_EQ(walk->GetInstanceID(), override->GetClipPairs()[0].m_OriginalClip.GetInstanceID());
    EXPECT_EQ(1, g_Changes);
    // The pair replaces slot 0 alone. Slot 2 has the same name but is another clip, so it stays as
    // it was.
    EXPECT_EQ(
        (std::vector<int32_t>{sprint->GetInstanceID(), run->GetInstanceID(), walkAgain->GetInstanceID()}),
        IDs(override->GetAnimationClips()));
    EXPECT_EQ(sprint, override->GetClipByName("walk", true));
    // run has no pair, so the base clip comes back even with the flag false.
    EXPECT_EQ(run, override->GetClipByName("run", false));
    EXPECT_EQ(nullptr, override->GetClipByName("jump", true));
    override->SetClipByName("jump", sprint); // no base clip of that name: nothing
    EXPECT_EQ(1, g_Changes);

    override->SetClip(walk, nullptr);
    ASSERT_EQ(1u, override->GetClipPairs().size());
    // The pair survives with an empty override, which reads as ID 0, and the effective list falls
    // back to walk.
    EXPECT_EQ(0, override->GetOverrideClips()[0].GetInstanceID());
    EXPECT_EQ(walk->GetInstanceID(), override->GetAnimationClips()[0].GetInstanceID());
    EXPECT_EQ(walk, override->GetClip(walk, true));
    // With the flag false the cleared pair answers null; with true, as just above, it answers the
    // original clip.
    EXPECT_EQ(nullptr, override->GetClip(walk, false));
    EXPECT_EQ(IDs(base->GetAnimationClips()), IDs(override->GetOriginalClips()));
}

TEST_F(OverrideControllerTest, TheBaseAnswersAndTheSameBaseAgainSendsNothing)
{
    EXPECT_EQ(tree->constant, override->GetAsset());
    EXPECT_EQ("Base Layer.Idle", override->StringFromID(300u));
    // Assigning the base it already has is no change, so the counter stays at 0.
    override->SetController(PPtr<RuntimeAnimatorController>(base));
    EXPECT_EQ(0, g_Changes);
    override->SetController(PPtr<RuntimeAnimatorController>());
    EXPECT_EQ(1, g_Changes);
    EXPECT_EQ(nullptr, override->GetAsset());
    // Without a base an unknown name is an empty string, while the asset is a null pointer.
    EXPECT_EQ("", override->StringFromID(300u));
    EXPECT_TRUE(override->GetAnimationClips().empty());
}

TEST_F(OverrideControllerTest, TheBindingsFollowTheEffectiveClipsAndAreDroppedOnChange)
{
    override->SetClip(walk, sprint);
    // Setting the clip has just counted one change; the checks below need to start from zero.
    g_Changes = 0;
    AnimationSetBindings* set = override->GetAnimationSetBindings();
    ASSERT_NE(nullptr, set);
    // A second request with nothing changed between returns the same set instead of building
    // another.
    EXPECT_EQ(set, override->GetAnimationSetBindings());
    // The overriding clip's binding (path 2) is bound, the replaced one (path 1) is not.
    ASSERT_EQ(1u, set->m_TransformBindingCount);
    EXPECT_EQ(2u, set->m_TransformBindings[0].m_Path);
    // Slot 0 belongs to walk in the base, and it now plays the muscle clip of sprint.
    EXPECT_EQ(sprint->GetMuscleClip(), set->m_AnimationSet->m_ClipConstant[0].m_Clip);

    // A change of a played clip, or of the base, drops the set and tells the users.
    sprint->GetUserList().SendMessage(kDidModifyMotion);
    EXPECT_EQ(1, g_Changes);
    // The set is requested again between the two messages, so the second message also meets a
    // built set.
    ASSERT_NE(nullptr, override->GetAnimationSetBindings());
    base->GetUserList().SendMessage(kDidModifyAnimatorController);
    EXPECT_EQ(2, g_Changes);

    // Without a base the request builds nothing but keeps the pairs: the base assigned later
    // plays with the override.
    override->SetController(PPtr<RuntimeAnimatorController>());
    EXPECT_EQ(nullptr, override->GetAnimationSetBindings());
    ASSERT_EQ(1u, override->GetClipPairs().size());
    EXPECT_EQ(sprint->GetInstanceID(), override->GetClipPairs()[0].m_OverrideClip.GetInstanceID());
    override->SetController(PPtr<RuntimeAnimatorController>(base));
    set = override->GetAnimationSetBindings();
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(1u, set->m_TransformBindingCount);
    EXPECT_EQ(2u, set->m_TransformBindings[0].m_Path) << "the overriding clip's binding";
    EXPECT_EQ(sprint->GetMuscleClip(), set->m_AnimationSet->m_ClipConstant[0].m_Clip);
    EXPECT_EQ(sprint->GetInstanceID(), override->GetAnimationClips()[0].GetInstanceID());
}

TEST_F(OverrideControllerTest, AnOverrideOfAnOverridePlaysTheInnermostControllerWithItsOwnPairs)
{
    override->SetClip(walk, sprint);
    auto* outer = NewObject<AnimatorOverrideController>();
    outer->SetController(PPtr<RuntimeAnimatorController>(override));
    // The search passes through both overrides, outer to inner, and ends at the plain controller.
    EXPECT_EQ(base, AnimatorOverrideController::FindBaseController(outer));
    EXPECT_EQ(tree->constant, outer->GetAsset());
    // Its direct base lists sprint where walk was: that is the name it overrides.
    outer->SetClipByName("sprint", run);
    // Slot 0 goes through two replacements: walk becomes sprint in the inner override, then sprint
    // becomes run in the outer one.
    EXPECT_EQ(run->GetInstanceID(), outer->GetAnimationClips()[0].GetInstanceID());
    // The second "walk" of the base is the only one its direct base still lists.
    outer->SetClipByName("walk", run);
    ASSERT_EQ(2u, outer->GetClipPairs().size());
    EXPECT_EQ(walkAgain->GetInstanceID(), outer->GetClipPairs()[1].m_OriginalClip.GetInstanceID());
    // A change of the inner override reaches the outer one's users through its link.
    UserList outerUsers(animator);
    outer->GetUserList().AddUser(outerUsers);
    g_Changes = 0;
    override->SetClip(walk, nullptr);
    EXPECT_EQ(2, g_Changes); // the inner's users and the outer's
    // The fixture's teardown does not know this object, so the test destroys it itself.
    Destroy(outer);
}

TEST_F(OverrideControllerTest, ALoopOfOverridesActsAsAMissingBase)
{
    auto* other = NewObject<AnimatorOverrideController>();
    other->SetController(PPtr<RuntimeAnimatorController>(override));
    // This closes the loop: each of the two overrides now has the other as its base.
    override->SetController(PPtr<RuntimeAnimatorController>(other));
    g_Changes = 0;
    EXPECT_EQ(nullptr, AnimatorOverrideController::FindBaseController(override));
    EXPECT_EQ(nullptr, override->GetAsset());
    EXPECT_EQ("", other->StringFromID(300u));
    EXPECT_TRUE(override->GetAnimationClips().empty());
    EXPECT_TRUE(override->GetStateMachineBehaviours().empty());
    EXPECT_EQ(nullptr, other->GetAnimationSetBindings());
    // A change goes round the loop once and ends.
    override->NotifyChanged();
    EXPECT_EQ(1, g_Changes);
    // Putting the real base back breaks the loop before the other override is destroyed, so the
    // fixture's override no longer refers to it.
    override->SetController(PPtr<RuntimeAnimatorController>(base));
    Destroy(other);
}

TEST_F(OverrideControllerTest, TheStoredFormKeepsTheBaseAndThePairs)
{
    override->SetClip(walk, sprint);
    // A pair with an empty override is stored as well, so the copy must come back with two pairs
    // and not one.
    override->SetClip(run, nullptr);
    const std::vector<uint8_t> bytes = animtest::WriteStreamed(*override);
    auto* copy = NewObject<AnimatorOverrideController>();
    ASSERT_TRUE(animtest::ReadStreamed(*copy, bytes));
    EXPECT_EQ(base->GetInstanceID(), copy->GetController().GetInstanceID());
    ASSERT_EQ(2u, copy->GetClipPairs().size());
    EXPECT_EQ(sprint->GetInstanceID(), copy->GetClipPairs()[0].m_OverrideClip.GetInstanceID());
    EXPECT_EQ(run->GetInstanceID(), copy->GetClipPairs()[1].m_OriginalClip.GetInstanceID());
    EXPECT_EQ(0, copy->GetClipPairs()[1].m_OverrideClip.GetInstanceID());
    // Loading links it to the base: a base change reaches it.
    copy->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(&base->GetUserList(), copy->GetUserLink().GetList());
    // Writing the loaded copy gives the same bytes, so the round trip loses nothing that is
    // stored.
    EXPECT_EQ(bytes, animtest::WriteStreamed(*copy));
    Destroy(copy);

    TypeTree tree;
    animtest::BuildTree(*override, tree);
    TypeTreeIterator clips = animtest::Child(tree.Root(), "m_Clips");
    ASSERT_FALSE(clips.IsNull());
    EXPECT_STREQ("vector", clips.Type());
    EXPECT_FALSE(animtest::Child(tree.Root(), "m_Controller").IsNull());
}

TEST_F(OverrideControllerTest, AClipWithoutARuntimeConstantHasNoDurationAndDoesNotLoop)
{
    // run was made without a muscle clip, so these getters have no constant to read and answer
    // zero or false.
    EXPECT_EQ(0.0f, run->GetAverageDuration());
    EXPECT_EQ(0.0f, run->GetAverageAngularSpeed());
    EXPECT_FALSE(run->IsLooping());
    EXPECT_EQ(221, override->GetClassID());
}
