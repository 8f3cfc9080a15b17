// Retargeting a muscle pose onto a human skeleton: the body frame lands on the pose's root, the
// limb pose and the pose passed twice agree, goals move into the avatar's space (feet from sole
// to ankle), the bone centres' table and its fallbacks, translation degrees of freedom.

#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
#include "Runtime/Animation/Tests/HumanRigTestSupport.h"

#include <gtest/gtest.h>

// Inside the rig's namespace: batched builds compile the test files as one unit.
namespace humanrig
{
using evaltest::ExpectNear4;

// The defining property: after retargeting, the skeleton's centre of mass and body rotation
// are the pose's root (scaled by the rig's scale, then placed by rootX), whatever the muscles.
TEST(HumanRetarget, TheBodyFrameOfTheResultIsThePoseRoot)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> absent;
        float scale;
    };
    const Case cases[] = {
        {"full rig", {}, 1.0f},
        {"scaled rig", {}, 1.5f},
        {"no chest, neck or shoulders", {kChest, kNeck, kLeftShoulder, kRightShoulder}, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanRig rig(c.absent);
        rig.human->m_Scale = c.scale;
        const HumanPose pose = SpreadPose();
        xform rootX;
        rootX.t = float4(1.0f, 0.0f, 2.0f, 0.0f);
        rootX.q = FastNormalize(float4(0.0f, 0.0f, 0.2f, 0.98f));
        HumanPose work;
        RetargetTo(*rig.human, pose, nullptr, rootX, work, *rig.local, *rig.global);
        rig.ComputeGlobal();

        xform expectedRoot = pose.m_RootX;
        expectedRoot.t = expectedRoot.t * float4(c.scale, c.scale, c.scale, c.scale);
        expectedRoot = XformMul(rootX, expectedRoot);
        evaltest::ExpectNearXform(expectedRoot, work.m_RootX, 1e-5f);
        evaltest::ExpectNearXform(expectedRoot, rig.local->m_X.Get()[0], 0.0f);
        ExpectNear4(expectedRoot.t, HumanCenterOfMass(*rig.human, *rig.global), 2e-4f);
        evaltest::ExpectSameOrientation(expectedRoot.q, HumanBodyRotation(*rig.human, *rig.global), 2e-4f);
        // The muscles did reach the skeleton: the lower legs are no longer at rest.
        EXPECT_GT(std::fabs(Dot4(rig.L(kLeftLowerLeg).q, QuatIdentity()) - 1.0f), 1e-4f);
    }
}

// Without a limb pose the goals and the final muscles come from the pose itself. The rig
// lacks Chest so that the folding of missing muscles runs on both paths.
TEST(HumanRetarget, NoLimbPoseGivesTheResultOfPassingThePoseTwice)
{
    HumanRig rig({kChest, kLeftEye});
    rig.human->m_HasTDoF = true;
    HumanPose pose = SpreadPose();
    pose.m_GoalArray[kLeftFootGoal].m_X.t = float4(0.1f, 0.2f, 0.3f, 0.0f);
    pose.m_GoalArray[kRightHandGoal].m_X.q = FastNormalize(float4(0.3f, 0.0f, 0.1f, 0.9f));

    HumanPose workAlone, workTwice;
    RetargetTo(*rig.human, pose, nullptr, xform(), workAlone, *rig.local, *rig.global);
    const std::vector<xform> alone = rig.LocalCopy();
    RetargetTo(*rig.human, pose, &pose, xform(), workTwice, *rig.local, *rig.global);
    EXPECT_TRUE(SameXforms(*rig.local, alone));
    for (int g = 0; g < kHumanGoalCapacity; ++g)
    {
        SCOPED_TRACE(g);
        evaltest::ExpectNearXform(workAlone.m_GoalArray[g].m_X, workTwice.m_GoalArray[g].m_X, 0.0f);
    }
    for (int m = 0; m < kHumanDoFCapacity; ++m)
        EXPECT_EQ(workAlone.m_DoFArray[m], workTwice.m_DoFArray[m]) << "muscle " << m;
}

// A limb pose supplies the goals and the limb muscles while the base pose keeps the body where
// its own muscles place it.
TEST(HumanRetarget, ALimbPoseMovesTheLimbsButNotTheBody)
{
    HumanRig rig;
    const HumanPose base = SpreadPose(0.1f);
    HumanPose limbs = SpreadPose(0.6f);
    limbs.m_GoalArray[kLeftHandGoal].m_X.t = float4(0.5f, 1.0f, 0.0f, 0.0f);
    HumanPose work;
    RetargetTo(*rig.human, base, nullptr, xform(), work, *rig.local, *rig.global);
    const xform baseHips = rig.L(kHips);
    const float4 baseKnee = rig.L(kLeftLowerLeg).q;
    RetargetTo(*rig.human, base, &limbs, xform(), work, *rig.local, *rig.global);
    evaltest::ExpectNearXform(baseHips, rig.L(kHips), 0.0f);
    EXPECT_LT(std::fabs(Dot4(baseKnee, rig.L(kLeftLowerLeg).q)), 0.99999f);
    ExpectNear4(float4(0.5f, 1.0f, 0.0f, 0.0f), work.m_GoalArray[kLeftHandGoal].m_X.t, 0.0f);
    for (int m = 0; m < kHumanDoFCapacity; ++m)
        EXPECT_EQ(limbs.m_DoFArray[m], work.m_DoFArray[m]) << "muscle " << m;
}

// The foot goals hold the sole: the goal moves to the ankle by the foot's axes length along the
// goal's own -x, times its x scale; the hand goals are only scaled and placed.
TEST(HumanRetarget, FootGoalsMoveFromTheSoleToTheAnkle)
{
    HumanRig rig;
    rig.human->m_Scale = 2.0f;
    const float leftLength = FootBottomHeight(*rig.human, true);
    const float rightLength = FootBottomHeight(*rig.human, false);
    // The rig set-up gives a foot the length of its height above the ground.
    EXPECT_NEAR(0.08f, leftLength, 1e-6f);
    EXPECT_FLOAT_EQ(leftLength, rightLength);
    EXPECT_FLOAT_EQ(leftLength, SkeletonNodeAxes(*rig.skeleton, rig.Node(kLeftFoot))->m_Length);

    HumanPose pose;
    const float4 turn = FastNormalize(float4(0.0f, 0.0f, 0.38f, 0.92f));
    for (int g = 0; g < kHumanGoalCapacity; ++g)
    {
        pose.m_GoalArray[g].m_X.t = float4(0.1f * float(g + 1), 0.2f, -0.1f, 0.0f);
        pose.m_GoalArray[g].m_X.q = turn;
        pose.m_GoalArray[g].m_X.s = float4(3.0f, 1.0f, 1.0f, 1.0f);
    }
    HumanPose work;
    RetargetTo(*rig.human, pose, nullptr, xform(), work, *rig.local, *rig.global);
    for (int g = 0; g < kHumanGoalCapacity; ++g)
    {
        SCOPED_TRACE(g);
        float4 expected = pose.m_GoalArray[g].m_X.t * float4(2.0f, 2.0f, 2.0f, 2.0f);
        if (g == kLeftFootGoal || g == kRightFootGoal)
            expected = expected + QuatRotate(turn, float4(-leftLength * 3.0f, 0.0f, 0.0f, 0.0f));
        ExpectNear4(expected, work.m_GoalArray[g].m_X.t, 1e-6f);
    }
}

TEST(HumanRetarget, BoneCentresFollowTheTableAndItsFallbacks)
{
    HumanRig full;
    HumanRig bare({kChest, kNeck, kLeftShoulder, kRightShoulder});
    for (HumanRig* rig : {&full, &bare})
    {
        // A global pose holding each bone at its rest position plus a bone-specific offset, so
        // that every term of the table shows.
        for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
            if (rig->Node(bone) >= 0)
                rig->global->m_X.Get()[rig->Node(bone)].t =
                    RestPosition(bone) + float4(0.01f * float(bone), 0.0f, 0.002f * float(bone * bone), 0.0f);
    }
    auto pos = [](HumanRig& rig, int bone) { return rig.G(bone).t; };
    auto centre = [](HumanRig& rig, int bone) { return HumanBoneCentre(*rig.human, *rig.global, bone); };

    ExpectNear4((pos(full, kLeftHand) + pos(full, kLeftUpperArm)) * 0.5f, centre(full, kLeftLowerArm), 0.0f);
    ExpectNear4((pos(full, kRightHand) + pos(full, kRightLowerArm)) * 0.5f, centre(full, kRightLowerArm),
                0.0f);
    ExpectNear4((pos(full, kSpine) + pos(full, kChest)) * 0.5f, centre(full, kSpine), 0.0f);
    ExpectNear4(
        (pos(full, kChest) + pos(full, kNeck) + pos(full, kLeftShoulder) + pos(full, kRightShoulder)) * 0.25f,
        centre(full, kChest), 0.0f);
    ExpectNear4((pos(full, kLeftUpperLeg) + pos(full, kRightUpperLeg) + pos(full, kSpine)) * 0.33333334f,
                centre(full, kHips), 0.0f);
    ExpectNear4(pos(full, kLeftToes), centre(full, kLeftToes), 0.0f);
    ExpectNear4((pos(bare, kLeftUpperArm) + pos(bare, kRightUpperArm)) * 0.45f + pos(bare, kSpine) * 0.1f,
                centre(bare, kSpine), 0.0f);

    // Chest present but no neck: the arm-based fallback.
    HumanRig noNeck({kNeck});
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        if (noNeck.Node(bone) >= 0)
            noNeck.global->m_X.Get()[noNeck.Node(bone)].t = RestPosition(bone);
    ExpectNear4((pos(noNeck, kLeftUpperArm) + pos(noNeck, kChest) + pos(noNeck, kRightUpperArm)) *
                    0.33333334f,
                centre(noNeck, kChest), 0.0f);
}

TEST(HumanRetarget, CentreOfMassSkipsAbsentBonesAndIsTheOriginWithoutMass)
{
    HumanRig rig({kLeftToes, kRightToes, kLeftEye, kRightEye});
    SkeletonPoseComputeGlobal(*rig.skeleton, *rig.rest, *rig.global);
    float4 sum;
    float mass = 0.0f;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        if (rig.Node(bone) >= 0)
        {
            sum = sum + HumanBoneCentre(*rig.human, *rig.global, bone) * rig.human->m_HumanBoneMass[bone];
            mass += rig.human->m_HumanBoneMass[bone];
        }
    ExpectNear4(sum * (1.0f / mass), HumanCenterOfMass(*rig.human, *rig.global), 1e-6f);

    for (float& m : rig.human->m_HumanBoneMass)
        m = 0.0f;
    ExpectNear4(float4(), HumanCenterOfMass(*rig.human, *rig.global), 0.0f);
}

TEST(HumanRetarget, TranslationDegreesOfFreedomActOnlyWhenTheRigHasThem)
{
    HumanRig rig;
    HumanPose moved = SpreadPose();
    HumanPose still = moved;
    for (int k = 0; k < kHumanTDoFCapacity; ++k)
        still.m_TDoFArray[k] = float4();
    HumanPose work;

    RetargetTo(*rig.human, still, nullptr, xform(), work, *rig.local, *rig.global);
    const std::vector<xform> reference = rig.LocalCopy();
    RetargetTo(*rig.human, moved, nullptr, xform(), work, *rig.local, *rig.global);
    EXPECT_TRUE(SameXforms(*rig.local, reference)) << "translations without TDoF";

    rig.human->m_HasTDoF = true;
    RetargetTo(*rig.human, moved, nullptr, xform(), work, *rig.local, *rig.global);
    for (uint32_t k = 0; k < kHumanTDoFCount; ++k)
    {
        const int bone = TDoFBone(k);
        SCOPED_TRACE(BodyBoneName(bone));
        const float4 delta = rig.L(bone).t - reference[size_t(rig.Node(bone))].t;
        // The offset is the translation rotated into the measuring bone's axes: same length.
        EXPECT_NEAR(Length4(delta), Length4(moved.m_TDoFArray[k]), 1e-4f);
    }
}

TEST(HumanRetarget, DefaultHintsSitAtTheElbowsAndBehindTheKnees)
{
    HumanRig rig;
    rig.human->m_Scale = 2.0f;
    SkeletonPoseComputeGlobal(*rig.skeleton, *rig.rest, *rig.global);
    ExpectNear4(rig.G(kLeftLowerArm).t, DefaultGoalHint(*rig.human, *rig.global, kLeftHandGoal), 0.0f);
    ExpectNear4(rig.G(kRightLowerArm).t, DefaultGoalHint(*rig.human, *rig.global, kRightHandGoal), 0.0f);
    for (int goal : {kLeftFootGoal, kRightFootGoal})
    {
        SCOPED_TRACE(goal);
        const int foot = goal == kLeftFootGoal ? kLeftFoot : kRightFoot;
        const int knee = goal == kLeftFootGoal ? kLeftLowerLeg : kRightLowerLeg;
        const float4 a = BoneAxesRotation(*rig.human, foot, rig.G(foot).q);
        const float4 y = QuatRotate(a, float4(0.0f, 1.0f, 0.0f, 0.0f));
        ExpectNear4(rig.G(knee).t - y * 0.5f, DefaultGoalHint(*rig.human, *rig.global, goal), 1e-5f);
    }
}

TEST(HumanRetarget, AxesRotationRoundTripsAndPosesTooSmallAreLeftAlone)
{
    HumanRig rig;
    const float4 q = FastNormalize(float4(0.1f, 0.2f, 0.3f, 0.9f));
    evaltest::ExpectSameOrientation(
        q, BoneRotationFromAxes(*rig.human, kLeftHand, BoneAxesRotation(*rig.human, kLeftHand, q)), 1e-5f);

    // A pose shorter than the skeleton (a broken caller) is not written past its end.
    ChainedBlockAllocator allocator(1 << 12);
    Skeleton* small = CreateSkeleton(3, 0, allocator);
    SkeletonPose* local = CreateSkeletonPose(*small, allocator);
    SkeletonPose* global = CreateSkeletonPose(*small, allocator);
    local->m_X.Get()[1].t = float4(7.0f, 0.0f, 0.0f, 0.0f);
    HumanPose work;
    RetargetTo(*rig.human, SpreadPose(), nullptr, xform(), work, *local, *global);
    EXPECT_EQ(7.0f, local->m_X.Get()[1].t.x);
}
} // namespace humanrig
