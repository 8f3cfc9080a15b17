// Bone mapping onto an optimised animator's skeleton and the animator job fence, through the
// module's interface and the animator accessors; the interface's removal at clean-up.

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorSkeletonMapping.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonFormat.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Foundation/Interfaces/IAnimation.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
// Runs the animation interface against a fake animator and checks the return value, the output
// indices and the captured log. The fixture builds a three-bone skeleton and installs accessor
// lambdas that answer from one shared fake, so the object handed to the interface only has to be
// some Object. A test changes the fake or removes the accessors, then calls the interface. Set-up
// has to install the accessors before any such call, and clean-up puts the earlier ones back
// before the fake goes away. The last test works without the fixture and takes the interface
// itself down and up again.
std::string Mismatch(const std::string& avatarName)
{
    return "The input bones do not match the skeleton of the Avatar(" + avatarName +
           ").\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the "
           "attached SkinnedMeshRenderer.";
}

// The animator the accessors answer for: any object stands in for it.
struct FakeAnimator
{
    bool hasTransformHierarchy = false;
    const AvatarConstant* constant = nullptr;
    Avatar* avatar = nullptr;
    JobFence fence;
    int bindCalls = 0;
};
// The accessor lambdas capture nothing and reach the fake through this pointer. It is set only
// between SetUp and TearDown, so calling one of them outside that span would dereference null.
FakeAnimator* s_Fake = nullptr;

AnimatorSkeletonAccess FakeAccess()
{
    AnimatorSkeletonAccess access;
    access.hasTransformHierarchy = [](Object&) { return s_Fake->hasTransformHierarchy; };
    access.setHasTransformHierarchy = [](Object&, bool has) { s_Fake->hasTransformHierarchy = has; };
    access.boundAvatarConstant = [](Object&) -> const AvatarConstant*
    {
        // Counted before the answer, so a call that gets a null constant counts too.
        ++s_Fake->bindCalls;
        return s_Fake->constant;
    };
    access.avatar = [](Object&) { return s_Fake->avatar; };
    access.jobFence = [](Object&) { return &s_Fake->fence; };
    return access;
}

class SkeletonMappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animtest::EnsureAnimationClasses();
        classtest::EnsureRegistered<Avatar>();
        avatar = static_cast<Avatar*>(
            Object::AllocateAndAssignInstanceID(Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        avatar->SetName("Hero");
        constant = NewBlobRecord<AvatarConstant>(allocator);
        skeleton = CreateSkeleton(3, 0, allocator);
        // A bone's position here is the index the mapping must answer: hash 0 gives 0, 7 gives 1
        // and 11 gives 2.
        const uint32_t ids[3] = {0, 7, 11};
        for (int i = 0; i < 3; ++i)
            skeleton->m_ID.Get()[i] = ids[i];
        constant->m_AvatarSkeleton.Set(skeleton);
        fake.constant = constant;
        fake.avatar = avatar;
        s_Fake = &fake;
        // The access is kept by value (the installed one is the layer's own copy).
        if (const AnimatorSkeletonAccess* installed = GetAnimatorSkeletonAccess())
            m_PreviousAccess = *installed;
        const AnimatorSkeletonAccess access = FakeAccess();
        SetAnimatorSkeletonAccess(&access);
        // Drops whatever set-up logged, so that the tests count only lines from their own calls.
        log.Clear();
    }
    void TearDown() override
    {
        // The real animator's access, installed by another test of the process, comes back.
        SetAnimatorSkeletonAccess(m_PreviousAccess ? &*m_PreviousAccess : nullptr);
        // The fake's accessors are already replaced at this point, so none of them is still
        // installed when the pointer becomes null.
        s_Fake = nullptr;
        // The node and ID arrays are reached through the skeleton, so they have to be freed before
        // it.
        allocator.Free(skeleton->m_Node.Get());
        allocator.Free(skeleton->m_ID.Get());
        allocator.Free(skeleton);
        allocator.Free(constant);
        avatar->MainThreadCleanup();
        Object::DestroySingleObject(avatar);
    }
    // The mismatch errors logged since SetUp.
    std::vector<logcapture::Entry> Mismatches() const
    {
        std::vector<logcapture::Entry> found;
        for (const logcapture::Entry& entry : log.Entries())
            if (entry.message.find("The input bones do not match") != std::string::npos)
                found.push_back(entry);
        return found;
    }

    evaltest::CountingAllocator allocator;
    AvatarConstant* constant = nullptr;
    Skeleton* skeleton = nullptr;
    Avatar* avatar = nullptr;
    FakeAnimator fake;
    // Empty when no accessors were installed before the test; TearDown then installs null again.
    std::optional<AnimatorSkeletonAccess> m_PreviousAccess;
    logcapture::ScopedCapture log;
};

TEST_F(SkeletonMappingTest, AMissingBoneStopsTheMappingWithOneErrorAgainstTheAvatar)
{
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(nullptr, animation);
    // Hash 7 maps to index 1, 9 is not in the skeleton and gives -1, and the mapping stops there
    // although 11 would be found.
    const uint32_t hashes[3] = {7, 9, 11};
    // The filler 100 is neither a valid index of this skeleton nor -1, so an entry left alone can
    // be told from a written one.
    int16_t output[3] = {100, 100, 100};
    EXPECT_FALSE(animation->MapBonesToSkeletonIndices(*avatar, hashes, 3, output));
    EXPECT_EQ(1, output[0]);
    EXPECT_EQ(-1, output[1]);
    EXPECT_EQ(100, output[2]) << "entries after the missing bone are not written";
    const std::vector<logcapture::Entry> errors = Mismatches();
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(Mismatch("Hero"), errors[0].message);
    EXPECT_EQ(kLogModeError, errors[0].mode);
    EXPECT_EQ(avatar->GetInstanceID(), errors[0].instanceID);
}

TEST_F(SkeletonMappingTest, EveryBoneFoundMapsInOrder)
{
    // Out of order and with 11 twice: a repeated hash gets the same index each time, and hash 0 is
    // an ordinary bone, not a marker for none.
    const uint32_t hashes[4] = {11, 0, 7, 11};
    int16_t output[4] = {};
    EXPECT_TRUE(GetIAnimation()->MapBonesToSkeletonIndices(*avatar, hashes, 4, output));
    EXPECT_EQ((std::vector<int16_t>{2, 0, 1, 2}), std::vector<int16_t>(output, output + 4));
    EXPECT_TRUE(GetIAnimation()->MapBonesToSkeletonIndices(*avatar, nullptr, 0, nullptr)) << "no bones";
    EXPECT_TRUE(Mismatches().empty());
    EXPECT_EQ(2, fake.bindCalls) << "the animator is asked for its bound constant on every call";
}

TEST_F(SkeletonMappingTest, WithoutAvatarTheErrorNamesNull)
{
    // Only the accessor's answer becomes null; the object passed in stays valid. The constant is
    // still there, so the lookup runs and fails on hash 9, and the error carries instance ID 0.
    fake.avatar = nullptr;
    const uint32_t hash = 9;
    int16_t output = 5;
    EXPECT_FALSE(GetIAnimation()->MapBonesToSkeletonIndices(*avatar, &hash, 1, &output));
    EXPECT_EQ(-1, output);
    const std::vector<logcapture::Entry> errors = Mismatches();
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(Mismatch("NULL"), errors[0].message);
    EXPECT_EQ(0, errors[0].instanceID);
}

// An animator that keeps its transforms, one without an avatar constant, one whose constant
// has no skeleton and a program without animator accessors: false, nothing written, no word.
TEST_F(SkeletonMappingTest, NoMappingAnswersFalseSilently)
{
    struct Case
    {
        const char* name;
        bool hasTransformHierarchy;
        bool withConstant;
        bool withSkeleton;
        bool withAccess;
    };
    // Each row breaks exactly one condition. With all of them met, hash 9 would write to the
    // output and log an error, so the silence comes from the broken condition.
    const Case cases[] = {
        {"transform hierarchy", true, true, true, true},
        {"no avatar constant", false, false, true, true},
        {"no skeleton", false, true, false, true},
        {"no accessors", false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fake.hasTransformHierarchy = c.hasTransformHierarchy;
        fake.constant = c.withConstant ? constant : nullptr;
        if (!c.withSkeleton)
            constant->m_AvatarSkeleton.Set(nullptr);
        const AnimatorSkeletonAccess access = FakeAccess();
        SetAnimatorSkeletonAccess(c.withAccess ? &access : nullptr);
        // The count would otherwise carry over from one row to the next.
        fake.bindCalls = 0;
        const uint32_t hashes[3] = {7, 9, 11};
        int16_t output[3] = {100, 100, 100};
        EXPECT_FALSE(GetIAnimation()->MapBonesToSkeletonIndices(*avatar, hashes, 3, output));
        EXPECT_EQ((std::vector<int16_t>{100, 100, 100}), std::vector<int16_t>(output, output + 3));
        if (c.hasTransformHierarchy)
            EXPECT_EQ(0, fake.bindCalls) << "the bones are not looked at";
        // Puts the skeleton back for the next row, since the constant is shared by all of them.
        constant->m_AvatarSkeleton.Set(skeleton);
    }
    EXPECT_TRUE(Mismatches().empty());
}

TEST_F(SkeletonMappingTest, TheJobFenceIsTheAnimators)
{
    // The addresses are compared: callers get the animator's own fence, not a copy.
    EXPECT_EQ(&fake.fence, GetIAnimation()->GetAnimatorJobFence(*avatar));
    SetAnimatorSkeletonAccess(nullptr);
    EXPECT_EQ(nullptr, GetIAnimation()->GetAnimatorJobFence(*avatar));
}

// Only its address matters to the test below, as a non-null function that clean-up has to clear.
void NoSkinMatrices(void*) {}

TEST(AnimationModuleCleanupTest, CleanupRemovesTheInterfaceAndTheSkinMatrixTask)
{
    animtest::EnsureAnimationClasses();
    ASSERT_NE(nullptr, GetIAnimation());
    // Clean-up clears this process-wide function, so the earlier value is kept here and restored
    // at the end.
    const CalculateSkinMatricesFunc previous = GetCalculateSkinMatricesFunction();
    SetCalculateSkinMatricesFunction(&NoSkinMatrices);
    CleanupAnimationModuleInterface();
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(nullptr, GetCalculateSkinMatricesFunction());
    // The interface is shared by the whole process, so it has to be back before other tests ask
    // for it.
    InitializeAnimationModuleInterface();
    EXPECT_NE(nullptr, GetIAnimation()) << "a new initialisation installs a new interface";
    SetCalculateSkinMatricesFunction(previous);
}
} // namespace
