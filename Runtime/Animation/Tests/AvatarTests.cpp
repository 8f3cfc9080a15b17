// The avatar asset: its stored form with the path table, refused constants, the consistency
// repair, the queries over a human rig, parameters, and the users' kDidModifyAvatar.

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Runs an Avatar through storing and reading back, refusal of damaged constants, queries and edits
// on a rig, and messages to its users. Most tests build a rig with HumanConstant in a block
// allocator, hand it to an avatar from here through SetAvatarConstant, and then write, read or
// query it. NewAvatar registers the needed classes first, so it comes before any other use of an
// avatar. g_AvatarChanges is shared state, so the test that counts messages resets it.
Avatar* NewAvatar(const char* name = "avatar")
{
    animtest::EnsureAnimationClasses();
    classtest::EnsureRegistered<Avatar>();
    auto* avatar = static_cast<Avatar*>(
        Object::AllocateAndAssignInstanceID(Avatar::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    avatar->SetName(name);
    return avatar;
}

// Cleanup comes first because it still tells the users that the avatar is going, which needs a
// whole object.
void DestroyAvatar(Avatar* avatar)
{
    avatar->MainThreadCleanup();
    Object::DestroySingleObject(avatar);
}

// Builds a skeleton in which each node hangs from the one before it: ids {0, 10, 20} get parents
// -1, 0 and 1, so the first is the root.
Skeleton* Chain(std::initializer_list<uint32_t> ids, uint32_t axes, ChainedBlockAllocator& allocator)
{
    Skeleton* skeleton = CreateSkeleton(uint32_t(ids.size()), axes, allocator);
    uint32_t i = 0;
    for (uint32_t id : ids)
    {
        skeleton->m_Node.Get()[i].m_ParentId = int32_t(i) - 1;
        // The index moves on here, so the parent has to be written before the identifier.
        skeleton->m_ID.Get()[i++] = id;
    }
    return skeleton;
}

// A human rig: avatar nodes 0 (root), 1 (hips), 2 (left foot); human nodes 0 (root), 1 (hips,
// axes 0), 2 (left foot, axes 1 of length 0.1); a left hand whose thumb proximal is node 2.
AvatarConstant* HumanConstant(ChainedBlockAllocator& allocator)
{
    Skeleton* avatar = Chain({0, 10, 20}, 0, allocator);
    // Built in place in the allocator's memory, so nothing deletes it on its own. Bones not
    // assigned below keep their defaults and count as absent.
    Human* human = new (allocator.Allocate(sizeof(Human), alignof(Human))) Human();
    // The same identifiers as the avatar skeleton, so human node n corresponds to avatar node n.
    // The two axes entries limit valid axes ids to 0 and 1.
    Skeleton* humanSkeleton = Chain({0, 10, 20}, 2, allocator);
    humanSkeleton->m_Node.Get()[1].m_AxesId = 0;
    humanSkeleton->m_Node.Get()[2].m_AxesId = 1;
    humanSkeleton->m_AxesArray.Get()[1].m_Length = 0.1f;
    // A sign of -1 on x lets the limit query tell the foot from a bone without a node, which
    // answers 1.
    humanSkeleton->m_AxesArray.Get()[1].m_Sgn = float4(-1, 1, 1, 1);
    human->m_Skeleton.Set(humanSkeleton);
    human->m_SkeletonPose.Set(CreateSkeletonPose(*humanSkeleton, allocator));
    human->m_HumanBoneIndex[kHips] = 1;
    human->m_HumanBoneIndex[kLeftFoot] = 2;
    Hand* left = new (allocator.Allocate(sizeof(Hand), alignof(Hand))) Hand();
    left->m_HandBoneIndex[0] = 2;
    human->m_LeftHand.Set(left);
    human->m_HasLeftHand = true;
    human->m_Scale = 1.7f;
    SkeletonPose* pose = CreateSkeletonPose(*avatar, allocator);
    // The -1 stands for no root motion bone, which the query test checks.
    return CreateAvatarConstant(avatar, pose, pose, human, nullptr, -1, xform(), allocator);
}

int g_AvatarChanges = 0;
void CountAvatarChange(void*, int, MessageData&)
{
    ++g_AvatarChanges;
}
} // namespace

TEST(AvatarAsset, StoredFormRoundTripsAndARepeatedPathKeyKeepsItsFirstPath)
{
    ChainedBlockAllocator allocator(8192);
    Avatar* source = NewAvatar("rig");
    EXPECT_FALSE(source->IsValid());
    IDToNameMap tos;
    EXPECT_EQ(AddTransformPath(tos, "Body/Pelvis"), CRC32OfString("Body/Pelvis"));
    // Key 5 is a small made-up key, not the hash of its text, and is easy to repeat in the altered
    // stream below.
    tos[5] = "first";
    source->SetAvatarConstant(HumanConstant(allocator), tos);
    ASSERT_TRUE(source->IsValid());
    EXPECT_GT(source->GetAvatarSize(), sizeof(AvatarConstant));
    const std::vector<uint8_t> bytes = animtest::WriteStreamed(*source);

    Avatar* read = NewAvatar("other");
    ASSERT_TRUE(animtest::ReadStreamed(*read, bytes));
    EXPECT_STREQ(read->GetName(), "rig");
    ASSERT_TRUE(read->IsHuman());
    EXPECT_EQ(read->HumanBoneToSkeletonIndex(kLeftFoot), 2);
    EXPECT_EQ(read->StringFromID(CRC32OfString("Body/Pelvis")), "Body/Pelvis");
    // Writing the read avatar again has to give the same bytes, which covers the fields that
    // aren't queried here.
    EXPECT_EQ(animtest::WriteStreamed(*read), bytes);

    // The path table is the stream's tail: count, then key, string and padding per entry.
    // Stored twice under key 5, the first path stays.
    std::vector<uint8_t> twice;
    // Appends the low byte first, so 5 becomes 05 00 00 00.
    const auto put32 = [&twice](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            twice.push_back(uint8_t(v >> (8 * i)));
    };
    const auto putEntry = [&](uint32_t key, const std::string& text)
    {
        put32(key);
        put32(uint32_t(text.size()));
        twice.insert(twice.end(), text.begin(), text.end());
        // Padding is measured on the whole buffer, which works because everything before an entry
        // is already a multiple of 4. "first" gets three zero bytes and "second" two.
        while (twice.size() % 4 != 0)
            twice.push_back(0);
    };
    // The original table takes 40 bytes: 4 for the count, 16 for key 5 (key, length, "first"
    // padded to 8) and 20 for "Body/Pelvis" (key, length, 11 characters padded to 12). Changing
    // either path above changes this sum.
    const size_t tosStart = bytes.size() - (4 + 12 + 8 + 4 + 12);
    twice.assign(bytes.begin(), bytes.begin() + tosStart);
    put32(2);
    putEntry(5, "first");
    putEntry(5, "second");
    Avatar* repeated = NewAvatar("repeated");
    ASSERT_TRUE(animtest::ReadStreamed(*repeated, twice));
    EXPECT_EQ(repeated->StringFromID(5), "first");
    // The second entry is dropped altogether, not kept under another key.
    EXPECT_EQ(repeated->GetTOS().size(), 1u);
    DestroyAvatar(repeated);
    DestroyAvatar(read);
    DestroyAvatar(source);
}

TEST(AvatarAsset, BrokenStoredConstantsAreRefusedWithAnError)
{
    struct Case
    {
        const char* what;
        void (*breakIt)(AvatarConstant&);
    };
    // Each case damages one index. Both skeletons have 3 nodes, so 3 is the first bad node index,
    // and with two axes 2 is the first bad axes id.
    const Case cases[] = {
        {"parent", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node.Get()[1].m_ParentId = 7; }},
        {"axes", [](AvatarConstant& c) { c.m_Human->m_Skeleton->m_Node.Get()[1].m_AxesId = 2; }},
        {"bone", [](AvatarConstant& c) { c.m_Human->m_HumanBoneIndex[3] = 3; }},
        {"hand", [](AvatarConstant& c) { c.m_Human->m_LeftHand->m_HandBoneIndex[4] = 9; }},
        {"index", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray.Get()[0] = 3; }},
        {"root motion", [](AvatarConstant& c) { c.m_RootMotionBoneIndex = 3; }},
    };
    for (const Case& c : cases)
    {
        // A new rig for each case keeps one case's damage out of the next.
        ChainedBlockAllocator allocator(8192);
        AvatarConstant* constant = HumanConstant(allocator);
        c.breakIt(*constant);
        Avatar* source = NewAvatar("broken");
        source->SetAvatarConstant(constant, IDToNameMap());
        const std::vector<uint8_t> bytes = animtest::WriteStreamed(*source);
        Avatar* read = NewAvatar("read");
        // Cleared just before reading, so the message found below must come from this read.
        logcapture::Lines().clear();
        animtest::ReadStreamed(*read, bytes);
        EXPECT_FALSE(read->IsValid()) << c.what;
        // The message says 'broken' although the reader was created as "read": the name in the
        // stream has replaced it by then.
        EXPECT_TRUE(logcapture::Has("The avatar 'broken' holds a broken constant")) << c.what;
        DestroyAvatar(read);
        DestroyAvatar(source);
    }
}

TEST(AvatarAsset, QueriesParametersLimitsAndConsistency)
{
    ChainedBlockAllocator allocator(8192);
    Avatar* avatar = NewAvatar();
    EXPECT_EQ(avatar->GetHumanScale(), 1.0f);
    // Without a constant the queries still answer, with neutral values: scale 1 and no bone.
    EXPECT_EQ(avatar->HumanBoneToSkeletonIndex(0), -1);
    avatar->SetParameter(0, 0.9f); // no constant: nothing happens
    avatar->SetAvatarConstant(HumanConstant(allocator), IDToNameMap());
    EXPECT_TRUE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotionBone());
    EXPECT_FLOAT_EQ(avatar->GetHumanScale(), 1.7f);
    EXPECT_FLOAT_EQ(avatar->GetLeftFootBottomHeight(), 0.1f);
    EXPECT_EQ(avatar->GetRightFootBottomHeight(), 0.0f);
    // Bone numbers run through the body first, then the left hand, then the right: 24 body bones
    // and 15 per hand put the left hand at 24, the right at 39 and the end at 54.
    EXPECT_EQ(avatar->HumanBoneToSkeletonIndex(24), 2) << "left thumb proximal";
    EXPECT_EQ(avatar->HumanBoneToSkeletonIndex(39), -1) << "no right hand";
    EXPECT_EQ(avatar->HumanBoneToSkeletonIndex(54), -1);
    EXPECT_EQ(avatar->GetAxisLength(40), 0.0f) << "finger of the missing hand";
    EXPECT_FALSE(avatar->HasCollider(0));
    EXPECT_EQ(avatar->GetLimitSign(kLeftFoot).x, -1.0f);
    EXPECT_EQ(avatar->GetLimitSign(kHead).x, 1.0f);
    EXPECT_EQ(avatar->GetPreRotation(kHead).w, 1.0f);
    // The head has no node here, so the roll is the neutral one and not the vector passed in.
    const float4 none = avatar->GetZYRoll(kHead, float4(0.5f, 0.5f, 0.5f, 0));
    EXPECT_EQ(none.w, 1.0f);

    // Parameters 0..6 land in the human; 7 changes nothing.
    const Human& human = *avatar->GetAsset()->m_Human;
    // Copied values, while human refers to the live constant, so a stray write would show up as a
    // difference.
    const std::vector<float> before = {human.m_ArmTwist,   human.m_ForeArmTwist, human.m_UpperLegTwist,
                                       human.m_LegTwist,   human.m_ArmStretch,   human.m_LegStretch,
                                       human.m_FeetSpacing};
    // 7 and -1 lie just outside the range on either side.
    avatar->SetParameter(7, 9.0f);
    avatar->SetParameter(-1, 9.0f);
    EXPECT_EQ(
        (std::vector<float>{human.m_ArmTwist, human.m_ForeArmTwist, human.m_UpperLegTwist, human.m_LegTwist,
                            human.m_ArmStretch, human.m_LegStretch, human.m_FeetSpacing}),
        before);
    // The numbers follow the order of the list above: 0 is the arm twist, 1 the forearm twist and
    // 6 the feet spacing.
    avatar->SetParameter(6, 0.25f);
    EXPECT_EQ(human.m_FeetSpacing, 0.25f);
    avatar->SetParameter(1, 0.75f);
    EXPECT_EQ(human.m_ForeArmTwist, 0.75f);

    // Muscle 23 "Left Foot Up-Down" is on the foot's z axis.
    EXPECT_EQ(avatar->SetMuscleMinMax(23, -30.0f, 60.0f), 0);
    // The left foot is human node 2, whose axes id is 1.
    const Axes& foot = avatar->GetAsset()->m_Human->m_Skeleton->m_AxesArray.Get()[1];
    // Limits are given in degrees and kept in radians: -30 becomes about -0.524 and 60 about
    // 1.047.
    EXPECT_NEAR(foot.m_Limit.m_Min.z, -30.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(foot.m_Limit.m_Max.z, 60.0f * 0.017453292f, 1e-6f);
    EXPECT_EQ(foot.m_Limit.m_Min.x, 1.0f) << "other axes untouched";
    EXPECT_EQ(avatar->SetMuscleMinMax(0, -10.0f, 10.0f), -1) << "spine has no node";

    // A human index array that lost its entries is rebuilt by identifier.
    AvatarConstant& constant = const_cast<AvatarConstant&>(*avatar->GetAsset());
    constant.m_HumanSkeletonIndexCount = 0;
    constant.m_HumanSkeletonIndexArray.Set(nullptr);
    avatar->CheckConsistency();
    // An assertion, since the next line reads the array and would go through a null pointer if it
    // hadn't been rebuilt.
    ASSERT_EQ(constant.m_HumanSkeletonIndexCount, 3u);
    // Human node 2 has identifier 20, which the avatar skeleton also holds at node 2.
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray.Get()[2], 2);
    DestroyAvatar(avatar);
}

TEST(AvatarAsset, LoadingReplacingAndUnloadingTellTheUsers)
{
    // Called for its side effect: the classes are registered before the handlers are.
    NewAvatar("setup");
    gotest::RegisterMessageHandlersWith(+[]
                                        {
                                            Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA,
                                                                                      kDidModifyAvatar,
                                                                                      &CountAvatarChange, 0);
                                        });
    g_AvatarChanges = 0;

    ChainedBlockAllocator allocator(8192);
    Avatar* avatar = NewAvatar();
    gotest::TestComponent* animator = gotest::NewComponent(gotest::kTestComponentA, "animator");
    UserList animatorUsers(animator);
    // Linked before the constant is set, so that the first replacement already reaches the
    // animator.
    avatar->GetUserList().AddUser(animatorUsers);
    avatar->SetAvatarConstant(HumanConstant(allocator), IDToNameMap());
    EXPECT_EQ(g_AvatarChanges, 1);
    avatar->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(g_AvatarChanges, 2);
    // Cleanup and destruction are separate here, unlike in DestroyAvatar, so the count can be
    // checked between them.
    avatar->MainThreadCleanup();
    EXPECT_EQ(g_AvatarChanges, 3);
    Object::DestroySingleObject(avatar);
}

TEST(AvatarBuilderHelpers, PathsChainsAndNames)
{
    ChainedBlockAllocator allocator(4096);
    IDToNameMap tos;
    const uint32_t a = AddTransformPath(tos, "Body");
    EXPECT_EQ(AddTransformPath(tos, ""), 0u);
    EXPECT_EQ(AddTransformPath(tos, "Body"), a);
    // The empty path takes an entry of its own, while adding "Body" again doesn't.
    EXPECT_EQ(tos.size(), 2u);

    Skeleton* chain = Chain({0, 1, 2, 3}, 0, allocator);
    std::vector<bool> bits;
    // Marks from node 3 up through the parents to node 1, both ends included, and sizes the empty
    // vector to the node count. The root lies above the end and stays unmarked.
    MarkNodeChain(*chain, bits, 3, 1);
    EXPECT_EQ(bits, (std::vector<bool>{false, true, true, true}));
    std::vector<bool> self;
    MarkNodeChain(*chain, self, 2, 2);
    EXPECT_EQ(self, (std::vector<bool>{false, false, true, false}));

    EXPECT_TRUE(ContainsName({"Hips", "Spine"}, "Spine"));
    // The whole name has to match; a prefix isn't enough.
    EXPECT_FALSE(ContainsName({"Hips", "Spine"}, "Spin"));
    EXPECT_EQ(BodyBoneCount(), 24);
    EXPECT_EQ(HandBoneCount(), 15);
}
