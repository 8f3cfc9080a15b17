// The human rig set-up for the avatar builder: defaults, record and hand creation, the folding
// of absent bones' masses, the scratch allocator, and the pose operations the builder uses.

#include "Runtime/Animation/AnimationLinearAllocator.h"
#include "Runtime/Animation/HumanSetup.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/XformMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
bool IsAlignedTo(const void* pointer, uintptr_t alignment)
{
    return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

Skeleton* SetupChain(uint32_t count, OffsetPtrArrayAllocator& allocator)
{
    Skeleton* skeleton = CreateSkeleton(count, 0, allocator);
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton->m_Node.Get()[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_ID.Get()[i] = 100 + i;
    }
    return skeleton;
}
} // namespace

TEST(HumanSetup, CreateHumanStartsAtTheDefaultsWithItsArrays)
{
    AnimationLinearAllocator allocator(1024, kMemAnimation);
    Skeleton* skeleton = SetupChain(2, allocator);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
    Human* human = CreateHuman(skeleton, pose, 2, 3, allocator);
    ASSERT_NE(human, nullptr);
    EXPECT_TRUE(IsAlignedTo(human, 16));
    EXPECT_EQ(human->m_Skeleton.Get(), skeleton);
    EXPECT_EQ(human->m_SkeletonPose.Get(), pose);
    ASSERT_EQ(human->m_HandlesCount, 2u);
    ASSERT_EQ(human->m_ColliderCount, 3u);
    EXPECT_TRUE(IsAlignedTo(human->m_Handles.Get(), 16));
    EXPECT_TRUE(IsAlignedTo(human->m_ColliderArray.Get(), 16));
    EXPECT_EQ(human->m_Handles.Get()[1].m_ID, 0xFFFFFFFFu);
    EXPECT_EQ(human->m_ColliderArray.Get()[2].m_Type, 1u);
    EXPECT_EQ(human->m_ColliderArray.Get()[2].m_X.q.w, 1.0f);
    EXPECT_TRUE(human->m_LeftHand.IsNull());
    EXPECT_TRUE(human->m_RightHand.IsNull());
    EXPECT_FALSE(human->m_HasLeftHand || human->m_HasRightHand || human->m_HasTDoF);
    EXPECT_EQ(human->m_Scale, 1.0f);
    EXPECT_EQ(human->m_ArmTwist, 0.5f);
    EXPECT_EQ(human->m_LegStretch, 0.05f);
    EXPECT_EQ(human->m_FeetSpacing, 0.0f);
    float sum = 0.0f;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        EXPECT_EQ(human->m_HumanBoneIndex[b], -1);
        EXPECT_EQ(human->m_ColliderIndex[b], -1);
        sum += human->m_HumanBoneMass[b];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(human->m_HumanBoneMass[kHips], 12.0f / 82.5f);
    EXPECT_EQ(human->m_HumanBoneMass[kLeftEye], 0.0f);

    // No handles or colliders: empty references.
    Human* bare = CreateHuman(skeleton, pose, 0, 0, allocator);
    EXPECT_TRUE(bare->m_Handles.IsNull());
    EXPECT_TRUE(bare->m_ColliderArray.IsNull());
}

TEST(HumanSetup, SetDefaultsClearsAUsedRecord)
{
    AnimationLinearAllocator allocator(1024, kMemAnimation);
    Human* human = CreateHuman(SetupChain(1, allocator), nullptr, 1, 1, allocator);
    human->m_HumanBoneIndex[kSpine] = 4;
    human->m_HumanBoneMass[kSpine] = 9.0f;
    human->m_HasLeftHand = true;
    human->m_Scale = 3.0f;
    human->m_RootX.t = float4(1, 2, 3, 0);
    HumanSetDefaults(*human);
    EXPECT_TRUE(human->m_Skeleton.IsNull());
    EXPECT_TRUE(human->m_Handles.IsNull());
    EXPECT_EQ(human->m_HandlesCount, 0u);
    EXPECT_EQ(human->m_HumanBoneIndex[kSpine], -1);
    EXPECT_FLOAT_EQ(human->m_HumanBoneMass[kSpine], 2.5f / 82.5f);
    EXPECT_FALSE(human->m_HasLeftHand);
    EXPECT_EQ(human->m_Scale, 1.0f);
    EXPECT_EQ(human->m_RootX.t, float4(0, 0, 0, 0));
}

TEST(HumanSetup, CreateHandHasNoBones)
{
    AnimationLinearAllocator allocator(256, kMemAnimation);
    Hand* hand = CreateHand(allocator);
    ASSERT_NE(hand, nullptr);
    for (int k = 0; k < kHumanFingerBoneCount; ++k)
        EXPECT_EQ(hand->m_HandBoneIndex[k], -1) << k;
}

TEST(HumanSetup, FoldMissingBoneMassesMovesAbsentOptionalBonesOntoTheirParents)
{
    struct Case
    {
        const char* name;
        std::vector<int> present;                // optional bones mapped (required ones always are)
        float spine, chest, leftFoot, rightFoot; // expected, in default mass units
    };
    const Case cases[] = {
        {"every optional bone absent: all onto the spine", {}, 2.5f + 24 + 1 + 0.5f + 0.5f, 0, 1.0f, 1.0f},
        {"chest present keeps neck and shoulders", {kChest}, 2.5f, 24 + 1 + 0.5f + 0.5f, 1.0f, 1.0f},
        {"all present: nothing moves",
         {kChest, kNeck, kLeftShoulder, kRightShoulder, kLeftToes, kRightToes},
         2.5f,
         24,
         0.8f,
         0.8f},
        // The neck folds onto the chest first, and the chest, absent, carries it on to the spine.
        {"neck absent, chest absent, shoulders present",
         {kLeftShoulder, kRightShoulder, kLeftToes},
         2.5f + 24 + 1,
         0,
         0.8f,
         1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Human human;
        for (int b = 0; b < kHumanBodyBoneCount; ++b)
            human.m_HumanBoneIndex[b] = IsRequiredBodyBone(uint32_t(b)) ? b + 1 : -1;
        for (int b : c.present)
            human.m_HumanBoneIndex[b] = b + 1;
        FoldMissingBoneMasses(human);
        EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kSpine], c.spine / 82.5f);
        EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kChest], c.chest / 82.5f);
        EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kLeftFoot], c.leftFoot / 82.5f);
        EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kRightFoot], c.rightFoot / 82.5f);
        float sum = 0.0f;
        for (int b = 0; b < kHumanBodyBoneCount; ++b)
        {
            sum += human.m_HumanBoneMass[b];
            if (human.m_HumanBoneIndex[b] < 0)
                EXPECT_EQ(human.m_HumanBoneMass[b], 0.0f) << BodyBoneName(b);
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
    }
}

TEST(HumanSetup, CollidersAreNumberedOverTheMappedBodyBones)
{
    AnimationLinearAllocator allocator(1024, kMemAnimation);
    Skeleton* skeleton = SetupChain(3, allocator);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
    Human* human = CreateHuman(skeleton, pose, 0, 2, allocator);
    human->m_HumanBoneIndex[kSpine] = 2;
    human->m_HumanBoneIndex[kHips] = 1;
    HumanSetupColliders(*human, *pose);
    EXPECT_EQ(human->m_ColliderIndex[kHips], 0);
    EXPECT_EQ(human->m_ColliderIndex[kSpine], 1);
    EXPECT_EQ(human->m_ColliderIndex[kChest], -1);
}

TEST(HumanSetup, SetupAxesTakesTheRootFromTheHipsAndTheLocalRestPose)
{
    AnimationLinearAllocator allocator(1024, kMemAnimation);
    Skeleton* skeleton = SetupChain(3, allocator);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, allocator);
    global->m_X.Get()[1].t = float4(0, 1, 0, 0);
    global->m_X.Get()[2].t = float4(0, 1.5f, 0.25f, 0);
    Human* human = CreateHuman(skeleton, local, 0, 0, allocator);
    human->m_HumanBoneIndex[kHips] = 1;
    HumanSetupAxes(*human, *global);
    EXPECT_EQ(human->m_RootX.t, float4(0, 1, 0, 0));
    EXPECT_EQ(human->m_Scale, 1.0f);
    EXPECT_EQ(local->m_X.Get()[1].t, float4(0, 1, 0, 0));
    EXPECT_NEAR(local->m_X.Get()[2].t.y, 0.5f, 1e-6f);
    EXPECT_NEAR(local->m_X.Get()[2].t.z, 0.25f, 1e-6f);
}

TEST(SkeletonPoseOperations, LocalUndoesGlobalAndCopyByIDMatchesIdentifiers)
{
    AnimationLinearAllocator allocator(1024, kMemAnimation);
    Skeleton* skeleton = SetupChain(3, allocator);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
    local->m_X.Get()[0].t = float4(1, 0, 0, 0);
    local->m_X.Get()[1].t = float4(0, 2, 0, 0);
    local->m_X.Get()[1].q = FastNormalize(float4(0, 0.3826834f, 0, 0.9238795f));
    local->m_X.Get()[2].t = float4(0, 0, 3, 0);
    local->m_X.Get()[2].s = float4(2, 2, 2, 1);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    SkeletonPose* back = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPoseComputeLocal(*skeleton, *global, *back);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const xform& a = local->m_X.Get()[i];
        const xform& b = back->m_X.Get()[i];
        for (int lane = 0; lane < 3; ++lane)
        {
            EXPECT_NEAR((&a.t.x)[lane], (&b.t.x)[lane], 1e-5f);
            EXPECT_NEAR((&a.s.x)[lane], (&b.s.x)[lane], 1e-5f);
        }
        EXPECT_NEAR(std::fabs(Dot4(a.q, b.q)), 1.0f, 1e-5f);
    }

    // Destination identifiers 102, 999, 100: nodes 0 and 2 receive source nodes 2 and 0.
    Skeleton* other = SetupChain(3, allocator);
    other->m_ID.Get()[0] = 102;
    other->m_ID.Get()[1] = 999;
    other->m_ID.Get()[2] = 100;
    SkeletonPose* copy = CreateSkeletonPose(*other, allocator);
    copy->m_X.Get()[1].t = float4(7, 7, 7, 0);
    SkeletonPoseCopyByID(*skeleton, *local, *other, *copy);
    EXPECT_EQ(copy->m_X.Get()[0].t, float4(0, 0, 3, 0));
    EXPECT_EQ(copy->m_X.Get()[1].t, float4(7, 7, 7, 0));
    EXPECT_EQ(copy->m_X.Get()[2].t, float4(1, 0, 0, 0));
}

TEST(AnimationLinearAllocator, BumpsInsideBlocksAndGivesALargeRequestItsOwnBlock)
{
    AnimationLinearAllocator allocator(256, kMemAnimation);
    void* a = allocator.Allocate(10, 4);
    void* b = allocator.Allocate(20, 16);
    EXPECT_TRUE(IsAlignedTo(b, 16));
    EXPECT_GE(static_cast<char*>(b), static_cast<char*>(a) + 10);
    EXPECT_EQ(allocator.GetBlockCount(), 1);
    void* big = allocator.Allocate(1000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(IsAlignedTo(big, 16));
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_GE(allocator.GetCurrentCapacity(), 1000u);
    // The whole request is usable.
    std::memset(big, 0xAB, 1000);
    void* after = allocator.Allocate(300, 4);
    EXPECT_NE(after, nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 3);
    allocator.Release();
    EXPECT_EQ(allocator.GetBlockCount(), 0);
    EXPECT_NE(allocator.Allocate(8, 8), nullptr);
}
