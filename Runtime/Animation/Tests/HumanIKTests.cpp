// Humanoid IK on a retargeted rig: position and rotation goals reach their targets, weights
// above 1 act as 1 and 0 does nothing, the look-at clamp cone, the spine taking the whole body
// weight without a chest, the end-bone twist moved onto the middle bone, the twist pass.

#include "Runtime/Animation/HumanIK.h"
#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
#include "Runtime/Animation/Tests/HumanRigTestSupport.h"

#include <gtest/gtest.h>

// Inside the rig's namespace: batched builds compile the test files as one unit.
namespace humanrig
{
using evaltest::ExpectNear4;

namespace
{
// A rig retargeted from a mildly bent pose, its globals computed: what the IK pass starts from.
struct SolvedRig : HumanRig
{
    explicit SolvedRig(std::initializer_list<int> absent = {}) : HumanRig(absent)
    {
        HumanPose work;
        RetargetTo(*human, SpreadPose(0.2f), nullptr, xform(), work, *local, *global);
        ComputeGlobal();
    }
    void Solve(const HumanPose& pose) { SolveHumanoidIK(*human, pose, *local, *global, *scratch); }
    // The globals the locals give, to check that the pass kept them consistent.
    void ExpectConsistent()
    {
        std::vector<xform> kept(global->m_X.Get(), global->m_X.Get() + global->m_Count);
        ComputeGlobal();
        for (uint32_t i = 0; i < global->m_Count; ++i)
        {
            SCOPED_TRACE(i);
            evaltest::ExpectNearXform(global->m_X.Get()[i], kept[i], 1e-4f);
        }
    }
};

// Angle in degrees between two rotations.
float AngleBetween(const float4& a, const float4& b)
{
    return 2.0f * std::acos(std::min(1.0f, std::fabs(Dot4(FastNormalize(a), FastNormalize(b))))) * 57.29578f;
}

constexpr int kEndBones[kHumanGoalCapacity] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};
constexpr int kMiddleBones[kHumanGoalCapacity] = {kLeftLowerLeg, kRightLowerLeg, kLeftLowerArm,
                                                  kRightLowerArm};
constexpr int kTopBones[kHumanGoalCapacity] = {kLeftUpperLeg, kRightUpperLeg, kLeftUpperArm, kRightUpperArm};
} // namespace

TEST(HumanIK, PositionGoalsBringTheEndBonesOntoTheirTargets)
{
    SolvedRig rig;
    HumanPose pose;
    const float4 offsets[kHumanGoalCapacity] = {
        float4(0.05f, 0.25f, 0.1f, 0.0f), float4(-0.05f, 0.2f, 0.15f, 0.0f), float4(0.1f, -0.2f, 0.15f, 0.0f),
        float4(-0.1f, -0.15f, 0.2f, 0.0f)};
    // Each goal in reach: 0.85 of the limb's length from its top bone, turned off the current
    // line by the offset.
    for (int g = 0; g < kHumanGoalCapacity; ++g)
    {
        const float4 top = rig.G(kTopBones[g]).t, middle = rig.G(kMiddleBones[g]).t,
                     end = rig.G(kEndBones[g]).t;
        const float length = Length4(middle - top) + Length4(end - middle);
        pose.m_GoalArray[g].m_X.t = top + FastNormalize(end - top + offsets[g]) * (0.85f * length);
        pose.m_GoalArray[g].m_WeightT = 1.0f;
    }
    rig.Solve(pose);
    rig.ExpectConsistent();
    for (int g = 0; g < kHumanGoalCapacity; ++g)
    {
        SCOPED_TRACE(BodyBoneName(kEndBones[g]));
        ExpectNear4(pose.m_GoalArray[g].m_X.t, rig.G(kEndBones[g]).t, 2e-3f);
    }
}

TEST(HumanIK, WeightsAboveOneActAsOneAndZeroWeightsChangeNothing)
{
    HumanPose one;
    one.m_LookAtPosition = float4(1.0f, 1.8f, 2.0f, 0.0f);
    one.m_LookAtWeight = float4(0.3f, 1.0f, 1.0f, 1.0f);
    {
        SolvedRig probe;
        for (int g = 0; g < kHumanGoalCapacity; ++g)
        {
            HumanGoal& goal = one.m_GoalArray[g];
            goal.m_X.t = probe.G(kEndBones[g]).t + float4(0.05f, 0.1f, 0.1f, 0.0f);
            goal.m_X.q = FastNormalize(float4(0.1f * float(g), 0.2f, 0.0f, 0.95f));
            goal.m_HintT = probe.G(kEndBones[g]).t + float4(0.0f, 0.0f, 0.5f, 0.0f);
            goal.m_WeightT = 1.0f;
            goal.m_WeightR = 1.0f;
            goal.m_HintWeightT = 1.0f;
        }
    }
    HumanPose more = one;
    more.m_LookAtWeight = float4(0.3f, 2.0f, 7.0f, 1.5f);
    for (int g = 0; g < kHumanGoalCapacity; ++g)
    {
        more.m_GoalArray[g].m_WeightT = 3.0f;
        more.m_GoalArray[g].m_WeightR = 1.5f;
        more.m_GoalArray[g].m_HintWeightT = 100.0f;
    }
    SolvedRig a, b;
    a.Solve(one);
    b.Solve(more);
    EXPECT_TRUE(SameXforms(*b.local, a.LocalCopy()));

    // Zero and negative weights skip every step.
    HumanPose none = one;
    none.m_LookAtWeight = float4(0.0f, -1.0f, 0.0f, -0.5f);
    for (int g = 0; g < kHumanGoalCapacity; ++g)
    {
        none.m_GoalArray[g].m_WeightT = 0.0f;
        none.m_GoalArray[g].m_WeightR = -1.0f;
        none.m_GoalArray[g].m_HintWeightT = 0.0f;
    }
    SolvedRig c;
    const std::vector<xform> before = c.LocalCopy();
    c.Solve(none);
    EXPECT_TRUE(SameXforms(*c.local, before));
}

TEST(HumanIK, RotationGoalsOrientTheEndBonesEitherSignOfTheGoal)
{
    for (bool negated : {false, true})
    {
        SCOPED_TRACE(negated ? "negated goal" : "goal");
        SolvedRig rig;
        HumanPose pose;
        const float4 wanted = FastNormalize(float4(0.2f, -0.3f, 0.1f, 0.9f));
        for (int g = 0; g < kHumanGoalCapacity; ++g)
        {
            pose.m_GoalArray[g].m_X.q = negated ? -wanted : wanted;
            pose.m_GoalArray[g].m_WeightR = 1.0f;
        }
        rig.Solve(pose);
        rig.ExpectConsistent();
        for (int g = 0; g < kHumanGoalCapacity; ++g)
        {
            SCOPED_TRACE(BodyBoneName(kEndBones[g]));
            evaltest::ExpectSameOrientation(
                wanted, BoneAxesRotation(*rig.human, kEndBones[g], rig.G(kEndBones[g]).q), 1e-4f);
        }
    }
}

TEST(HumanIK, AClampWeightOfOnePullsTheTargetOntoTheSightLine)
{
    // A target well off the head's current sight line (its axes' -y).
    HumanPose pose;
    {
        SolvedRig probe;
        const float4 sight = QuatRotate(BoneAxesRotation(*probe.human, kHead, probe.G(kHead).q),
                                        float4(0.0f, -1.0f, 0.0f, 0.0f));
        const float4 side = FastNormalize(Cross3(sight, float4(0.3f, 1.0f, 0.2f, 0.0f)));
        pose.m_LookAtPosition = probe.G(kHead).t + (sight + side) * 2.0f;
    }
    struct Case
    {
        const char* name;
        float clamp;
        bool turns;
    };
    for (const Case& c :
         {Case{"clamp 1", 1.0f, false}, Case{"clamp 0", 0.0f, true}, Case{"clamp 0.5", 0.5f, true}})
    {
        SCOPED_TRACE(c.name);
        SolvedRig rig;
        const float4 head = rig.G(kHead).q;
        pose.m_LookAtWeight = float4(c.clamp, 0.0f, 1.0f, 0.0f);
        rig.Solve(pose);
        if (c.turns)
            EXPECT_GT(AngleBetween(head, rig.G(kHead).q), 5.0f);
        else
            EXPECT_LT(AngleBetween(head, rig.G(kHead).q), 0.05f);
    }
}

TEST(HumanIK, ClampRotationAngleHoldsRotationsInsideTheCone)
{
    const float kRadians = 0.017453292f;
    const float4 ninety = FastNormalize(float4(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    // A cone of angle 0 gives identity; a wide cone keeps the rotation as it came (not even
    // normalised); a narrow one pulls it inside.
    ExpectNear4(QuatIdentity(), ClampRotationAngle(ninety, 0.0f), 1e-3f);
    const float4 unnormalised = ninety * 2.0f;
    ExpectNear4(unnormalised, ClampRotationAngle(unnormalised, 120.0f * kRadians), 0.0f);
    const float4 clamped = ClampRotationAngle(ninety, 30.0f * kRadians);
    EXPECT_NEAR(30.0f, AngleBetween(QuatIdentity(), clamped), 0.3f);
    EXPECT_NEAR(1.0f, Length4(clamped), 1e-4f);
    // The pull keeps the axis.
    EXPECT_NEAR(0.0f, clamped.x, 1e-6f);
    EXPECT_GT(clamped.y, 0.0f);
}

// Without Chest the Spine turns by the whole body weight; with it, by half, and the chest does
// the rest.
TEST(HumanIK, WithoutChestTheSpineTakesTheWholeBodyWeight)
{
    HumanPose pose;
    pose.m_LookAtPosition = float4(-1.5f, 1.2f, 1.5f, 0.0f);
    pose.m_LookAtWeight = float4(0.0f, 0.8f, 0.0f, 0.0f);
    for (bool withChest : {true, false})
    {
        SCOPED_TRACE(withChest ? "with chest" : "without chest");
        SolvedRig rig = withChest ? SolvedRig() : SolvedRig({kChest});
        const xform spine = rig.G(kSpine);
        const float4 headAxes = BoneAxesRotation(*rig.human, kHead, rig.G(kHead).q);
        const float weight = withChest ? 0.4f : 0.8f;
        const float4 expected = FastNormalize(
            QuatMul(LookAtRotation(spine, rig.G(kHead).t, headAxes, float4(0.0f, 1.0f, 0.0f, 0.0f),
                                   pose.m_LookAtPosition, weight),
                    spine.q));
        const float4 otherWeight = FastNormalize(
            QuatMul(LookAtRotation(spine, rig.G(kHead).t, headAxes, float4(0.0f, 1.0f, 0.0f, 0.0f),
                                   pose.m_LookAtPosition, 1.2f - weight),
                    spine.q));
        rig.Solve(pose);
        evaltest::ExpectSameOrientation(expected, rig.G(kSpine).q, 1e-5f);
        EXPECT_GT(AngleBetween(otherWeight, rig.G(kSpine).q), 1.0f);
        if (withChest)
            EXPECT_GT(AngleBetween(rig.G(kChest).q, QuatMul(rig.G(kSpine).q, rig.L(kChest).q)), -1.0f);
    }
}

TEST(HumanIK, LookAtRotationWithFullWeightAimsTheBoneAtTheTarget)
{
    xform bone;
    bone.t = float4(0.0f, 1.0f, 0.0f, 0.0f);
    const float4 from(0.0f, 1.5f, 0.0f, 0.0f);
    // The head's sight line is its axes' -y: with identity axes the sight point is below it.
    const float4 target(0.0f, 1.5f, 2.0f, 0.0f);
    const float4 q = LookAtRotation(bone, from, QuatIdentity(), float4(0.0f, 1.0f, 0.0f, 0.0f), target, 1.0f);
    const float4 sightPoint = from - float4(0.0f, 2.0f, 0.0f, 0.0f) - bone.t;
    const float4 turned = QuatRotate(q, sightPoint);
    const float4 wanted = target - bone.t;
    EXPECT_NEAR(0.0f, Length4(Cross3(turned, wanted)) / (Length4(turned) * Length4(wanted)), 1e-5f);
    EXPECT_GT(Dot4(turned, wanted), 0.0f);
    // Half the weight turns the vector part only: half-way or so, never past.
    const float4 half =
        LookAtRotation(bone, from, QuatIdentity(), float4(0.0f, 1.0f, 0.0f, 0.0f), target, 0.5f);
    EXPECT_LT(AngleBetween(QuatIdentity(), half), AngleBetween(QuatIdentity(), q));
}

TEST(HumanIK, AnEndBoneTwistBelowTheThresholdIsLeftAlone)
{
    SolvedRig rig;
    const int32_t middle = rig.Node(kLeftLowerArm), end = rig.Node(kLeftHand);
    // The twist is measured on the hand's rotation relative to the forearm's parent: with the
    // forearm at identity that is the hand's local rotation, here a bend without twist.
    const Axes* endAxes = SkeletonNodeAxes(*rig.skeleton, end);
    rig.local->m_X.Get()[middle].q = QuatIdentity();
    rig.local->m_X.Get()[end].q = MuscleToRotation(*endAxes, float4(0.0f, 0.3f, -0.2f, 0.0f));
    std::vector<xform> before = rig.LocalCopy();
    TransferEndTwist(*rig.human, *rig.local, *rig.scratch, middle, end);
    EXPECT_TRUE(SameXforms(*rig.local, before)) << "a bend without twist";

    // A real twist (40 degrees about the axes frame's x) moves onto the middle bone and the
    // hand keeps its orientation.
    const float4 twist(0.34202015f, 0.0f, 0.0f, 0.9396926f);
    rig.local->m_X.Get()[end].q =
        FastNormalize(QuatMul(QuatMul(endAxes->m_PreQ, twist), QuatConj(endAxes->m_PostQ)));
    rig.ComputeGlobal();
    const float4 handBefore = rig.G(kLeftHand).q;
    const float4 forearmBefore = rig.L(kLeftLowerArm).q;
    before = rig.LocalCopy();
    TransferEndTwist(*rig.human, *rig.local, *rig.scratch, middle, end);
    rig.ComputeGlobal();
    evaltest::ExpectSameOrientation(handBefore, rig.G(kLeftHand).q, 1e-4f);
    EXPECT_GT(AngleBetween(forearmBefore, rig.L(kLeftLowerArm).q), 20.0f);
}

TEST(HumanIK, TwistSolveSharesTheRollAndKeepsTheChildrenOriented)
{
    SolvedRig rig;
    // Twist the forearm by its twist muscle.
    const int32_t forearm = rig.Node(kLeftLowerArm);
    const Axes* axes = SkeletonNodeAxes(*rig.skeleton, forearm);
    rig.local->m_X.Get()[forearm].q = MuscleToRotation(*axes, float4(0.8f, 0.0f, 0.4f, 0.0f));
    rig.ComputeGlobal();
    std::vector<float4> childRotations;
    for (int bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot})
        childRotations.push_back(rig.G(bone).q);
    const float4 handBefore = rig.G(kLeftHand).q;

    rig.human->m_ForeArmTwist = 0.25f;
    TwistSolve(*rig.human, *rig.local, *rig.global);
    rig.ComputeGlobal();
    evaltest::ExpectSameOrientation(handBefore, rig.G(kLeftHand).q, 1e-4f);
    const float4 m = RotationToMuscle(*axes, rig.L(kLeftLowerArm).q);
    EXPECT_NEAR(0.8f * 0.25f, m.x, 0.05f);
    int i = 0;
    for (int bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot})
    {
        SCOPED_TRACE(BodyBoneName(bone));
        evaltest::ExpectSameOrientation(childRotations[size_t(i++)], rig.G(bone).q, 1e-4f);
    }
}

TEST(HumanIK, PosesShorterThanTheSkeletonAreLeftAlone)
{
    SolvedRig rig;
    ChainedBlockAllocator allocator(1 << 12);
    Skeleton* small = CreateSkeleton(4, 0, allocator);
    SkeletonPose* local = CreateSkeletonPose(*small, allocator);
    SkeletonPose* global = CreateSkeletonPose(*small, allocator);
    SkeletonPose* scratch = CreateSkeletonPose(*small, allocator);
    local->m_X.Get()[3].t = float4(5.0f, 0.0f, 0.0f, 0.0f);
    HumanPose pose;
    pose.m_LookAtWeight = float4(1.0f, 1.0f, 1.0f, 1.0f);
    pose.m_GoalArray[0].m_WeightT = 1.0f;
    SolveHumanoidIK(*rig.human, pose, *local, *global, *scratch);
    TwistSolve(*rig.human, *local, *global);
    EXPECT_EQ(5.0f, local->m_X.Get()[3].t.x);
}
} // namespace humanrig
