// The human rig set-up for the avatar builder: defaults, record and hand creation, the folding
// of absent bones' masses, the scratch allocator, and the pose operations the builder uses.

#include "Runtime/Animation/AnimationLinearAllocator.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/HumanSetup.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/XformMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Checks the building of human, hand and collider records on small hand-made skeletons, along with
// the pose and allocator routines that go with it. The simpler tests use a plain parent chain and
// set the few fields they need. The later ones read their results out of HumanRig, whose
// constructor maps a table of bones and then folds masses, sets up axes and sets up colliders, in
// that order, because the axes depend on the masses and the colliders on the axes. Skeletons and
// poses come from a linear allocator owned by the test or the rig, so the raw pointers to them
// last no longer than it does.
bool IsAlignedTo(const void* pointer, uintptr_t alignment)
{
    return reinterpret_cast<uintptr_t>(pointer) % alignment == 0;
}

// Builds a skeleton without axes in which each node hangs from the one before it. A count of 3
// gives parents -1, 0, 1 and identifiers 100, 101, 102. The identifiers differ from the node
// numbers, so a lookup that mixes the two up shows.
Skeleton* SetupChain(uint32_t count, OffsetPtrArrayAllocator& allocator)
{
    Skeleton* skeleton = CreateSkeleton(count, 0, allocator);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The cast comes before the subtraction, so node 0 gets a signed -1, which marks a root.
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
    // The two counts differ, so handles and colliders swapped by mistake would fail the checks
    // below.
    Human* human = CreateHuman(skeleton, pose, 2, 3, allocator);
    ASSERT_NE(human, nullptr);
    EXPECT_TRUE(IsAlignedTo(human, 16));
    EXPECT_EQ(human->m_Skeleton.Get(), skeleton);
    EXPECT_EQ(human->m_SkeletonPose.Get(), pose);
    ASSERT_EQ(human->m_HandlesCount, 2u);
    ASSERT_EQ(human->m_ColliderCount, 3u);
    EXPECT_TRUE(IsAlignedTo(human->m_Handles.Get(), 16));
    EXPECT_TRUE(IsAlignedTo(human->m_ColliderArray.Get(), 16));
    // The last element of each array is read, not the first, to show that the defaults reach the
    // whole array.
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
    // The record keeps masses as fractions of the 82.5 total, so they add up to 1 within float
    // rounding. The hips, 12 units, hold about 0.145.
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
    // Each field is moved off its default first, otherwise a reset that skipped it would still
    // pass.
    human->m_HumanBoneIndex[kSpine] = 4;
    human->m_HumanBoneMass[kSpine] = 9.0f;
    human->m_HasLeftHand = true;
    human->m_Scale = 3.0f;
    human->m_RootX.t = float4(1, 2, 3, 0);
    HumanSetDefaults(*human);
    // The reset also drops the references and sets the handle count to 0, so count and array
    // agree. A caller that wants to keep the skeleton or the arrays has to set them again
    // afterwards.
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
        // Masses stay in the units of the 82.5 total here and are divided only when compared. With
        // no toes mapped, a foot of 0.8 takes on the 0.2 of its toes and becomes 1.0.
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
        // No HumanSetDefaults call is made, so this test relies on a newly constructed record
        // already holding the default masses.
        Human human;
        // Folding asks only whether an index is negative, so any number from 0 up would do for a
        // mapped bone; b + 1 is simply a distinct one.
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
            // Folding moves mass and never loses it: the sum stays 1, and a bone without a node
            // ends with exactly 0. A mass left on such a bone would be missing from the centre of
            // mass, which counts mapped bones only.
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
    // The spine is mapped before the hips, yet the hips get collider 0: the numbering does not
    // depend on the order of these assignments. The unmapped chest keeps -1 and uses up no number.
    human->m_HumanBoneIndex[kSpine] = 2;
    human->m_HumanBoneIndex[kHips] = 1;
    HumanSetupColliders(*human, *pose);
    EXPECT_EQ(human->m_ColliderIndex[kHips], 0);
    EXPECT_EQ(human->m_ColliderIndex[kSpine], 1);
    EXPECT_EQ(human->m_ColliderIndex[kChest], -1);
}

namespace
{
// A T-pose rig facing +z, every body bone and the left index finger mapped, all global
// rotations identity. Node 0 is the root.
struct HumanRigNode
{
    int bone; // body bone, or 100 + finger bone of the left hand, or -1 for the root
    int parent;
    // Position in the global pose, not an offset from the parent. The left lower arm at x -0.45
    // lies 0.25 from its upper arm at -0.2.
    float x, y, z;
};
// The row number is the node number, and the parent column refers to rows, so a row inserted in
// the middle shifts the parents after it. Parents stand before their children. The body bones
// follow their own numbering, which puts body bone b at node b + 1; the spine, bone 7, is node 8,
// and one test reads that node directly.
const HumanRigNode kHumanRig[] = {
    {-1, -1, 0, 0, 0},
    {kHips, 0, 0, 1.0f, 0},
    {kLeftUpperLeg, 1, -0.1f, 0.95f, 0},
    {kRightUpperLeg, 1, 0.1f, 0.95f, 0},
    {kLeftLowerLeg, 2, -0.1f, 0.5f, 0},
    {kRightLowerLeg, 3, 0.1f, 0.5f, 0},
    {kLeftFoot, 4, -0.1f, 0.1f, 0},
    {kRightFoot, 5, 0.1f, 0.1f, 0},
    {kSpine, 1, 0, 1.1f, 0},
    {kChest, 8, 0, 1.3f, 0},
    {kNeck, 9, 0, 1.5f, 0},
    {kHead, 10, 0, 1.6f, 0},
    {kLeftShoulder, 9, -0.05f, 1.45f, 0},
    {kRightShoulder, 9, 0.05f, 1.45f, 0},
    {kLeftUpperArm, 12, -0.2f, 1.45f, 0},
    {kRightUpperArm, 13, 0.2f, 1.45f, 0},
    {kLeftLowerArm, 14, -0.45f, 1.45f, 0},
    {kRightLowerArm, 15, 0.45f, 1.45f, 0},
    {kLeftHand, 16, -0.7f, 1.45f, 0},
    {kRightHand, 17, 0.7f, 1.45f, 0},
    {kLeftToes, 6, -0.1f, 0.02f, 0.1f},
    {kRightToes, 7, 0.1f, 0.02f, 0.1f},
    {kLeftEye, 11, -0.03f, 1.65f, 0.08f},
    {kRightEye, 11, 0.03f, 1.65f, 0.08f},
    {kJaw, 11, 0, 1.58f, 0.05f},
    {100 + 3, 18, -0.78f, 1.45f, 0}, // index proximal, intermediate, distal
    {100 + 4, 25, -0.82f, 1.45f, 0},
    {100 + 5, 26, -0.85f, 1.45f, 0},
    {100 + 6, 18, -0.78f, 1.45f, 0.02f}, // a middle finger with its proximal phalange only
};
constexpr uint32_t kHumanRigCount = sizeof(kHumanRig) / sizeof(kHumanRig[0]);

// A fully set-up character for one test. It owns the allocator behind its pointers, so references
// taken from NodeAxes or ColliderOf must not outlive the rig.
struct HumanRig
{
    AnimationLinearAllocator allocator{16384, kMemAnimation};
    Skeleton* skeleton = nullptr;
    SkeletonPose* global = nullptr;
    Human* human = nullptr;
    Hand* hand = nullptr;

    // A bone listed as absent loses only its entry in the human's bone index. Its node stays in
    // the skeleton with its position, and its children keep it as their parent.
    explicit HumanRig(std::initializer_list<int> absentBones = {})
    {
        // One axes record for each node but the root: 29 nodes, 28 records.
        skeleton = CreateSkeleton(kHumanRigCount, kHumanRigCount - 1, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        // This pose is handed over without any positions; HumanSetupAxes fills it from the global
        // pose.
        SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
        human = CreateHuman(skeleton, local, 0, kHumanBodyBoneCount, allocator);
        hand = CreateHand(allocator);
        human->m_LeftHand.Set(hand);
        human->m_HasLeftHand = true;
        for (uint32_t n = 0; n < kHumanRigCount; ++n)
        {
            skeleton->m_Node.Get()[n].m_ParentId = kHumanRig[n].parent;
            // Node 0 gets -1, which means no axes; node 25 gets record 24.
            skeleton->m_Node.Get()[n].m_AxesId = int32_t(n) - 1;
            skeleton->m_ID.Get()[n] = 1000 + n;
            global->m_X.Get()[n].t = float4(kHumanRig[n].x, kHumanRig[n].y, kHumanRig[n].z, 0.0f);
            const int bone = kHumanRig[n].bone;
            // Body bone numbers stay below 24, so the offset of 100 keeps the two kinds apart. The
            // row marked 103 becomes finger bone 3 of the left hand, at node 25.
            if (bone >= 100)
                hand->m_HandBoneIndex[bone - 100] = int32_t(n);
            else if (bone >= 0 &&
                     std::find(absentBones.begin(), absentBones.end(), bone) == absentBones.end())
                human->m_HumanBoneIndex[bone] = int32_t(n);
        }
        // The masses are folded before the axes are set up, because that step stores the rest
        // centre of mass, which is weighted by them. The colliders come after the axes, because
        // some of their sizes are taken from the bone lengths stored there.
        FoldMissingBoneMasses(*human);
        HumanSetupAxes(*human, *global);
        HumanSetupColliders(*human, *global);
        HandSetupAxes(*hand, *global, *skeleton, true);
    }
    const Axes& NodeAxes(int32_t node) const { return *SkeletonNodeAxes(*skeleton, node); }
    // The bone must be mapped: an unmapped one has collider index -1, which would read in front of
    // the array.
    const HumanCollider& ColliderOf(int bone) const
    {
        return human->m_ColliderArray.Get()[human->m_ColliderIndex[bone]];
    }
};

// The frame's x axis in the global pose (every global rotation of the rig is identity).
float4 HumanRigXAxis(const Axes& axes)
{
    // The post-rotation turns the axes' frame into the node's own frame. With identity global
    // rotations that is also the global frame, so no further rotation is needed.
    return QuatRotate(axes.m_PostQ, float4(1.0f, 0.0f, 0.0f, 0.0f));
}
} // namespace

TEST(HumanSetup, SetupAxesStoresTheRestCentreOfMassAndBodyRotation)
{
    HumanRig rig;
    const Human& human = *rig.human;
    // The scale is the height of the rest centre of mass, copied rather than computed twice, so
    // the comparison is exact. The range below is loose because the value depends on the whole
    // mass table.
    EXPECT_EQ(human.m_Scale, human.m_RootX.t.y);
    EXPECT_GT(human.m_Scale, 0.9f);
    EXPECT_LT(human.m_Scale, 1.4f);
    // A T-pose facing +z: up is +y and right +x, so the body frame has no rotation.
    EXPECT_NEAR(std::fabs(human.m_RootX.q.w), 1.0f, 1e-5f);
    EXPECT_EQ(human.m_RootX.s, float4(1, 1, 1, 1));
    // The local rest pose is recomputed: the spine sits 0.1 above the hips.
    EXPECT_NEAR(human.m_SkeletonPose->m_X.Get()[8].t.y, 0.1f, 1e-6f);
}

TEST(HumanSetup, CenterOfMassIsTheMassWeightedMeanOfTheMappedBoneCentres)
{
    // Only the head and the jaw mapped: their centres are their own positions.
    AnimationLinearAllocator allocator(4096, kMemAnimation);
    Skeleton* skeleton = CreateSkeleton(3, 0, allocator);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, allocator);
    Human* human = CreateHuman(skeleton, global, 0, 0, allocator);
    global->m_X.Get()[1].t = float4(0, 2, 0, 0);
    global->m_X.Get()[2].t = float4(0, 1, 1, 0);
    human->m_HumanBoneIndex[kHead] = 1;
    human->m_HumanBoneIndex[kJaw] = 2;
    // Only these two bones are mapped, so their masses add up to less than 1. The expected mean
    // therefore divides by mh + mj; a plain weighted sum would come out too small.
    const float mh = human->m_HumanBoneMass[kHead], mj = human->m_HumanBoneMass[kJaw];
    const float4 c = HumanCenterOfMass(*human, *global);
    EXPECT_NEAR(c.y, (2 * mh + 1 * mj) / (mh + mj), 1e-6f);
    EXPECT_NEAR(c.z, mj / (mh + mj), 1e-6f);
}

TEST(HumanSetup, HeadAimsAtTheNextBonePresentBelowIt)
{
    // The head's aim bone and factor give its length: |aim - head| × |factor|.
    struct Case
    {
        const char* name;
        std::initializer_list<int> absent;
        // With the head at height 1.6, the neck at 1.5 gives 0.1, the chest at 1.3 gives 0.3 × 0.5
        // = 0.15, and the spine at 1.1 gives 0.5 × 0.25 = 0.125. The three lengths differ, so each
        // case shows which bone was picked.
        float length;
    };
    const Case cases[] = {
        {"neck", {}, 0.1f * 1.0f},
        {"no neck: the chest, -0.5", {kNeck}, 0.3f * 0.5f},
        {"no neck nor chest: the spine, -0.25", {kNeck, kChest}, 0.5f * 0.25f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The set-up runs in the constructor, so each set of absent bones needs a rig of its own.
        HumanRig rig(c.absent);
        const Axes& head = rig.NodeAxes(rig.human->m_HumanBoneIndex[kHead]);
        EXPECT_NEAR(head.m_Length, c.length, 1e-5f);
    }
}

TEST(HumanSetup, BodyBonesAimAlongTheirSegments)
{
    HumanRig rig;
    auto axesOf = [&](int bone) { return rig.NodeAxes(rig.human->m_HumanBoneIndex[bone]); };
    // The upper arm aims at the lower arm (factor 1); the hand continues from the lower arm
    // (factor -0.5); the foot has no aim and takes its height as its length.
    EXPECT_NEAR(axesOf(kLeftUpperArm).m_Length, 0.25f, 1e-5f);
    // The lower arm runs from x -0.45 to the hand at -0.7, so the hand's length is half of 0.25,
    // or 0.125. The sign of the factor gives the direction, not the length.
    EXPECT_NEAR(axesOf(kLeftHand).m_Length, 0.25f * 0.5f, 1e-5f);
    EXPECT_NEAR(axesOf(kRightFoot).m_Length, 0.1f, 1e-5f);
    // The eye lies about 0.099 from the head, outside the tolerance, so 0.1 is not that distance.
    EXPECT_NEAR(axesOf(kLeftEye).m_Length, 0.1f, 1e-5f);
    // The x axis runs along the bone only where the table names axis 0 as the main one; for
    // another main axis the direction is not checked.
    if (BodyBoneDefaults(kLeftUpperArm).mainAxis == 0)
    {
        const float4 x = HumanRigXAxis(axesOf(kLeftUpperArm));
        EXPECT_NEAR(x.x, -1.0f, 1e-4f);
    }
}

TEST(HumanSetup, FingerPhalangesAimAtTheNextOneAndTheLastAimsBack)
{
    HumanRig rig;
    const Hand& hand = *rig.hand;
    const Axes& proximal = rig.NodeAxes(hand.m_HandBoneIndex[3]);
    const Axes& distal = rig.NodeAxes(hand.m_HandBoneIndex[5]);
    // Finger bone 6 is the middle finger's proximal phalange, whose next two phalanges stay at -1.
    // With nothing to aim at, its length falls back to 1.
    const Axes& lone = rig.NodeAxes(hand.m_HandBoneIndex[6]);
    EXPECT_NEAR(proximal.m_Length, 0.04f, 1e-5f);
    // The distal phalange continues the line from the intermediate one, 0.75 of its length.
    EXPECT_NEAR(distal.m_Length, 0.03f * 0.75f, 1e-5f);
    // The distal phalange is measured against the one before it, yet its x axis still has to point
    // outwards to the fingertip, along -x on the left hand.
    if (FingerBoneDefaults(5).mainAxis == 0)
        EXPECT_NEAR(HumanRigXAxis(distal).x, -1.0f, 1e-4f);
    // A finger with its proximal phalange only has no aim bone.
    EXPECT_NEAR(lone.m_Length, 1.0f, 1e-6f);
}

TEST(HumanSetup, CollidersFollowTheBoneTable)
{
    HumanRig rig({kJaw});
    const Human& human = *rig.human;
    EXPECT_EQ(human.m_ColliderIndex[kJaw], -1);
    EXPECT_EQ(human.m_ColliderIndex[kHips], 0);
    // The jaw has the highest body bone number, so leaving it out makes no gap in the numbering:
    // each lower bone has a collider index equal to its bone number.
    EXPECT_EQ(human.m_ColliderIndex[kRightEye], kRightEye);
    struct Case
    {
        const char* name;
        int bone;
        uint32_t type, motionY;
        float minX, maxX, maxY, maxZ;
    };
    // The lower arms mirror each other: the left one's x range is -130 to 0 and the right one's 0
    // to 130, with the other limits equal. Rows of type 0 have every limit at 0.
    const Case cases[] = {
        {"left lower arm", kLeftLowerArm, 4, 1, -130, 0, 5, 20},
        {"right lower arm", kRightLowerArm, 4, 1, 0, 130, 5, 20},
        {"upper leg", kLeftUpperLeg, 4, 2, -70, 10, 45, 60},
        {"head", kHead, 2, 2, -5, 8, 20, 10},
        {"eye", kLeftEye, 0, 0, 0, 0, 0, 0},
        {"toes", kRightToes, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HumanCollider& collider = rig.ColliderOf(c.bone);
        EXPECT_EQ(collider.m_Type, c.type);
        EXPECT_EQ(collider.m_YMotionType, c.motionY);
        EXPECT_EQ(collider.m_MinLimitX, c.minX);
        EXPECT_EQ(collider.m_MaxLimitX, c.maxX);
        EXPECT_EQ(collider.m_MaxLimitY, c.maxY);
        EXPECT_EQ(collider.m_MaxLimitZ, c.maxZ);
    }
    // Sizes: the hips from their length and the hip width (0.2), the head from the shoulder
    // width (0.4) with its offset along the bone from its own length; the eye keeps y and z 1.
    const float hipsLength = HumanBoneAxes(human, kHips).m_Length;
    const HumanCollider& hips = rig.ColliderOf(kHips);
    EXPECT_NEAR(hips.m_X.s.x, hipsLength, 1e-6f);
    // The hip width is the distance between the upper legs, at x -0.1 and 0.1.
    EXPECT_NEAR(hips.m_X.s.y, 0.2f, 1e-5f);
    EXPECT_NEAR(hips.m_X.s.z, 0.3f, 1e-5f);
    const HumanCollider& head = rig.ColliderOf(kHead);
    EXPECT_NEAR(head.m_X.t.x, 0.5f * HumanBoneAxes(human, kHead).m_Length, 1e-6f);
    // The shoulder width is taken between the upper arms at x -0.2 and 0.2, not between the
    // shoulder bones, which are only 0.1 apart. That gives 0.12 × 0.4 = 0.048 here and 0.6 × 0.4 =
    // 0.24 for the size.
    EXPECT_NEAR(head.m_X.t.y, 0.12f * 0.4f, 1e-5f);
    EXPECT_NEAR(head.m_X.s.x, 0.6f * 0.4f, 1e-5f);
    const HumanCollider& eye = rig.ColliderOf(kLeftEye);
    EXPECT_EQ(eye.m_X.s.y, 1.0f);
    EXPECT_EQ(eye.m_X.s.z, 1.0f);
    // An unmapped bone answers the no-axes record.
    EXPECT_EQ(HumanBoneAxes(human, kJaw).m_Type, NoAxes().m_Type);
}

TEST(SkeletonPoseOperations, LocalUndoesGlobalAndCopyByIDMatchesIdentifiers)
{
    AnimationLinearAllocator allocator(1024, kMemAnimation);
    Skeleton* skeleton = SetupChain(3, allocator);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, allocator);
    local->m_X.Get()[0].t = float4(1, 0, 0, 0);
    local->m_X.Get()[1].t = float4(0, 2, 0, 0);
    // A turn of 45 degrees about y, as sin 22.5° is 0.3827 and cos 22.5° is 0.9239. It sits in the
    // middle of the chain, so node 2 comes back right only if its parent's rotation is undone.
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
        // Only x, y and z are compared; the fourth lane of a translation or scale is left out.
        for (int lane = 0; lane < 3; ++lane)
        {
            EXPECT_NEAR((&a.t.x)[lane], (&b.t.x)[lane], 1e-5f);
            EXPECT_NEAR((&a.s.x)[lane], (&b.s.x)[lane], 1e-5f);
        }
        // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
        EXPECT_NEAR(std::fabs(Dot4(a.q, b.q)), 1.0f, 1e-5f);
    }

    // Destination identifiers 102, 999, 100: nodes 0 and 2 receive source nodes 2 and 0.
    Skeleton* other = SetupChain(3, allocator);
    other->m_ID.Get()[0] = 102;
    other->m_ID.Get()[1] = 999;
    other->m_ID.Get()[2] = 100;
    SkeletonPose* copy = CreateSkeletonPose(*other, allocator);
    // Identifier 999 has no match in the source, so this marker value must survive the copy.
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
    // The 16-byte alignment may leave a gap after the first request: if that one starts on a
    // multiple of 16, it ends at 10 and this one starts at 16.
    void* b = allocator.Allocate(20, 16);
    EXPECT_TRUE(IsAlignedTo(b, 16));
    EXPECT_GE(static_cast<char*>(b), static_cast<char*>(a) + 10);
    EXPECT_EQ(allocator.GetBlockCount(), 1);
    // 1000 bytes cannot fit a 256-byte block, so a block is made to the size of the request, with
    // room for its alignment.
    void* big = allocator.Allocate(1000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(IsAlignedTo(big, 16));
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_GE(allocator.GetCurrentCapacity(), 1000u);
    // The whole request is usable.
    std::memset(big, 0xAB, 1000);
    // 300 is also above the block size and needs a third block.
    void* after = allocator.Allocate(300, 4);
    EXPECT_NE(after, nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 3);
    // Release gives back every block, so the pointers above are dead from here on. The allocator
    // itself stays usable, and the next request opens a new block.
    allocator.Release();
    EXPECT_EQ(allocator.GetBlockCount(), 0);
    EXPECT_NE(allocator.Allocate(8, 8), nullptr);
}
