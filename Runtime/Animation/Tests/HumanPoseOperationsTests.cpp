// Whole human-pose operations: masks, copies, blends, mirroring, folding of absent bones.

#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"

#include <gtest/gtest.h>

using namespace evaltest;

namespace
{
// A pose with distinct values everywhere.
HumanPose Distinct()
{
    // Parts not set below keep the defaults of HumanPose, so the tests can rely only on the fields
    // written here.
    HumanPose pose;
    pose.m_RootX.t = float4(1.0f, 2.0f, 3.0f, 0.0f);
    // The rotations are unit length, which lets tests compare blended results with normalised
    // expectations.
    pose.m_RootX.q = FastNormalize(float4(0.1f, 0.3f, -0.2f, 0.9f));
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
    {
        pose.m_GoalArray[g].m_X.t = float4(float(g) + 0.5f, -1.0f, 0.25f, 0.0f);
        pose.m_GoalArray[g].m_X.q = FastNormalize(float4(0.2f * float(g), 0.1f, 0.4f, 0.8f));
        // A weight of 0.5 differs from the 0 of a default pose, so a test can tell a kept weight
        // from a blended or reset one.
        pose.m_GoalArray[g].m_WeightT = 0.5f;
    }
    // Starting at m + 1 keeps muscle 0 away from zero, so a cleared muscle never looks like a kept
    // one. Muscle 10, for example, holds 0.11.
    for (uint32_t m = 0; m < kHumanDoFCapacity; ++m)
        pose.m_DoFArray[m] = 0.01f * float(m + 1);
    for (uint32_t m = 0; m < kHandDoFCapacity; ++m)
    {
        // The hands get opposite signs and different sizes, so swapping them by mistake shows up.
        pose.m_LeftHandPose.m_DoFArray[m] = -0.02f * float(m + 1);
        pose.m_RightHandPose.m_DoFArray[m] = 0.03f * float(m + 1);
    }
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        pose.m_TDoFArray[k] = float4(0.1f * float(k + 1), 0.2f, 0.3f, 0.0f);
    pose.m_LookAtWeight = float4(1.0f, 0.0f, 0.0f, 0.0f);
    return pose;
}

// Compares body muscles, finger muscles and translations bit for bit, with no tolerance, so it
// suits only operations that copy or negate. Root, goals and look-at are not compared.
void ExpectSameMuscles(const HumanPose& a, const HumanPose& b)
{
    for (uint32_t m = 0; m < kHumanDoFCapacity; ++m)
        EXPECT_EQ(a.m_DoFArray[m], b.m_DoFArray[m]) << "muscle " << m;
    for (uint32_t m = 0; m < kHandDoFCapacity; ++m)
    {
        EXPECT_EQ(a.m_LeftHandPose.m_DoFArray[m], b.m_LeftHandPose.m_DoFArray[m]);
        EXPECT_EQ(a.m_RightHandPose.m_DoFArray[m], b.m_RightHandPose.m_DoFArray[m]);
    }
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        EXPECT_TRUE(a.m_TDoFArray[k] == b.m_TDoFArray[k]) << "translation " << k;
}
} // namespace

TEST(HumanPoseOperations, MaskBits)
{
    HumanPoseMask mask;
    SetFullMask(mask);
    // The mask has 66 bits, 0 to 65. Two words hold 64 of them, which leaves bits 64 and 65 as the
    // low two of word2.
    EXPECT_EQ(0x3u, mask.word2);
    EXPECT_TRUE(MaskHasLeftFootGoal(mask) && MaskHasRightFootGoal(mask));
    EXPECT_FALSE(MaskBit(mask, 66));
    HumanPoseMask partial;
    SetMaskBit(partial, 54, true);
    // Bit 54 falls in the second word: 54 - 32 = 22.
    EXPECT_EQ(1u << 22, partial.word1);
    EXPECT_TRUE(MaskHasRightFootGoal(partial));
    EXPECT_FALSE(MaskHasLeftFootGoal(partial));
}

TEST(HumanPoseOperations, ZeroAccumulateFinish)
{
    const HumanPose src = Distinct();
    HumanPose acc = Distinct();
    HumanPoseZero(acc);
    // Zeroing clears the rotation to all zeros, not to identity, so that it adds nothing to the
    // weighted sum that follows.
    ExpectNear4(float4(0, 0, 0, 0), acc.m_RootX.q, 0.0f);
    EXPECT_EQ(0.5f, acc.m_GoalArray[0].m_WeightT) << "weights are kept";
    HumanPoseAccumulate(acc, src, 0.25f);
    HumanPoseFinishBlend(acc, 0.25f);
    // Finishing fills the missing weight, 1 - 0.25 = 0.75, with the identity rotation and then
    // normalises. Muscles get no such filling: below, muscle 10 is just 0.25 * 0.11 = 0.0275.
    ExpectNear4(FastNormalize(src.m_RootX.q * 0.25f + float4(0, 0, 0, 0.75f)), acc.m_RootX.q, 1e-6f);
    ExpectNear4(FastNormalize(src.m_GoalArray[2].m_X.q * 0.25f + float4(0, 0, 0, 0.75f)),
                acc.m_GoalArray[2].m_X.q, 1e-6f);
    EXPECT_FLOAT_EQ(0.25f * src.m_DoFArray[10], acc.m_DoFArray[10]);
    EXPECT_FLOAT_EQ(0.25f * src.m_RightHandPose.m_DoFArray[3], acc.m_RightHandPose.m_DoFArray[3]);

    // A source rotation opposite to the sum adds the aligned rotation.
    HumanPose opposite = src;
    // q and -q are the same rotation. Added without aligning the signs, they would partly cancel
    // to 0.5 q instead of reaching 1.5 q.
    opposite.m_RootX.q = -src.m_RootX.q;
    HumanPose sum = src;
    HumanPoseAccumulate(sum, opposite, 0.5f);
    ExpectNear4(src.m_RootX.q * 1.5f, sum.m_RootX.q, 1e-6f);
}

TEST(HumanPoseOperations, OverrideAndAdditiveBlends)
{
    const HumanPose src = Distinct();
    HumanPoseMask full;
    SetFullMask(full);
    HumanPose dst;
    HumanPoseOverrideBlend(dst, src, 1.0f, full);
    ExpectSameMuscles(src, dst);
    EXPECT_TRUE(dst.m_RootX.q == src.m_RootX.q) << "copied without renormalising";
    EXPECT_EQ(0.0f, dst.m_GoalArray[0].m_WeightT) << "weights are not blended";

    HumanPose untouched;
    // At weight 0 the destination keeps its own values even under a full mask.
    HumanPoseOverrideBlend(untouched, src, 0.0f, full);
    EXPECT_EQ(0.0f, untouched.m_DoFArray[5]);

    // Half way, only the root and muscle 3 (bits 0 and 4).
    HumanPoseMask some;
    // Bit 0 selects the root and muscle m sits at bit m + 1, so muscle 4 (bit 5) must stay at
    // zero.
    SetMaskBit(some, 0, true);
    SetMaskBit(some, 4, true);
    HumanPose half;
    HumanPoseOverrideBlend(half, src, 0.5f, some);
    EXPECT_FLOAT_EQ(0.5f * src.m_DoFArray[3], half.m_DoFArray[3]);
    EXPECT_EQ(0.0f, half.m_DoFArray[4]);
    ExpectNear4(src.m_RootX.t * 0.5f, half.m_RootX.t);
    ExpectNear4(QuatLerp(QuatIdentity(), src.m_RootX.q, 0.5f), half.m_RootX.q, 1e-6f);

    HumanPose added = src;
    HumanPoseAdditiveBlend(added, src, 0.5f, full);
    EXPECT_FLOAT_EQ(1.5f * src.m_DoFArray[7], added.m_DoFArray[7]);
    // The additive root is scaled by its weight first: translation halved, rotation reduced by
    // halving x, y and z while w stays, then normalised. It is applied on the right of the
    // existing root, so its translation is turned by that root's rotation.
    xform weighted;
    weighted.t = src.m_RootX.t * 0.5f;
    weighted.q = FastNormalize(
        float4(0.5f * src.m_RootX.q.x, 0.5f * src.m_RootX.q.y, 0.5f * src.m_RootX.q.z, src.m_RootX.q.w));
    ExpectNear4(XformMul(src.m_RootX, weighted).t, added.m_RootX.t);
}

TEST(HumanPoseOperations, MaskedCopyAndApplyMask)
{
    const HumanPose src = Distinct();
    HumanPose dst = Distinct();
    HumanPoseMask empty;
    // The destination starts with non-zero values, which proves that unselected parts are reset
    // rather than left alone. The root rotation resets to identity, while goal weights and look-at
    // weight are outside the mask's reach.
    HumanPoseMaskedCopy(dst, src, empty);
    EXPECT_EQ(0.0f, dst.m_DoFArray[0]);
    EXPECT_EQ(0.0f, dst.m_LeftHandPose.m_DoFArray[0]);
    ExpectNear4(float4(0, 0, 0, 1), dst.m_RootX.q, 0.0f);
    EXPECT_EQ(0.5f, dst.m_GoalArray[1].m_WeightT);
    EXPECT_EQ(1.0f, dst.m_LookAtWeight.x);

    // Bits above 65 are ignored: such a mask behaves as the mask without them.
    HumanPoseMask high = empty;
    // Sets bits 66 to 95 and leaves the two valid bits of word2 clear.
    high.word2 = 0xFFFFFFFCu;
    HumanPose a = Distinct(), b = Distinct();
    HumanPoseMaskedCopy(a, src, high);
    HumanPoseMaskedCopy(b, src, empty);
    ExpectSameMuscles(a, b);
    HumanPoseApplyMask(a, high);
    EXPECT_EQ(0.0f, a.m_TDoFArray[6].x);

    HumanPoseMask hands;
    SetMaskBit(hands, kMaskLeftHandBit, true);
    SetMaskBit(hands, kMaskFirstTDoFBit + 2, true);
    HumanPose c = Distinct();
    HumanPoseApplyMask(c, hands);
    EXPECT_EQ(src.m_LeftHandPose.m_DoFArray[4], c.m_LeftHandPose.m_DoFArray[4]);
    EXPECT_EQ(0.0f, c.m_RightHandPose.m_DoFArray[4]);
    EXPECT_TRUE(c.m_TDoFArray[2] == src.m_TDoFArray[2]);
    EXPECT_EQ(0.0f, c.m_DoFArray[1]);
}

TEST(HumanPoseOperations, AddSubtractAndWeight)
{
    const HumanPose a = Distinct();
    HumanPose b = Distinct();
    // Source and destination are the same object, so the operation must tolerate aliasing.
    HumanPoseWeight(b, b, 0.5f); // in place
    EXPECT_FLOAT_EQ(0.5f * a.m_DoFArray[2], b.m_DoFArray[2]);
    ExpectNear4(a.m_RootX.t * 0.5f, b.m_RootX.t);
    HumanPose sum, back;
    HumanPoseAdd(sum, a, b);
    // Subtracting the first operand of the sum gives back the second; the tolerances cover
    // rounding.
    HumanPoseSub(back, sum, a);
    EXPECT_NEAR(b.m_DoFArray[9], back.m_DoFArray[9], 1e-6f);
    ExpectNear4(b.m_RootX.t, back.m_RootX.t);
    ExpectNear4(b.m_RootX.q, back.m_RootX.q);
}

TEST(HumanPoseOperations, MirrorTwiceRestores)
{
    const HumanPose src = Distinct();
    HumanPose once = src;
    HumanPoseMirror(once);
    // Mirroring negates some unpaired muscles, such as 1, and keeps others, such as 0.
    EXPECT_EQ(-src.m_DoFArray[1], once.m_DoFArray[1]);
    EXPECT_EQ(src.m_DoFArray[0], once.m_DoFArray[0]);
    // Paired muscles trade places without a sign change. The offset between sides differs: 8 for
    // this leg pair, 9 for the arm pair 34 and 43.
    EXPECT_EQ(src.m_DoFArray[26], once.m_DoFArray[18]) << "legs exchanged";
    EXPECT_EQ(src.m_DoFArray[43], once.m_DoFArray[34]) << "arms exchanged";
    EXPECT_EQ(src.m_RightHandPose.m_DoFArray[0], once.m_LeftHandPose.m_DoFArray[0]);
    // Translations and goals swap sides and also negate x: entry 4 holds 0.5, so entry 3 becomes
    // -0.5.
    EXPECT_EQ(-src.m_TDoFArray[4].x, once.m_TDoFArray[3].x);
    EXPECT_EQ(-src.m_GoalArray[1].m_X.t.x, once.m_GoalArray[0].m_X.t.x);
    EXPECT_EQ(-src.m_RootX.t.x, once.m_RootX.t.x);
    HumanPose twice = once;
    HumanPoseMirror(twice);
    ExpectSameMuscles(src, twice);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
    {
        const float4& q = twice.m_GoalArray[g].m_X.q;
        // The absolute dot product accepts both q and -q, since mirroring twice may return either.
        EXPECT_NEAR(1.0f, std::fabs(Dot4(q, src.m_GoalArray[g].m_X.q)), 1e-5f)
            << "goal " << g << " up to sign";
    }
}

TEST(HumanPoseOperations, FoldMissingBoneMuscles)
{
    int32_t bones[kHumanBodyBoneCount];
    // Any non-negative index counts as present, so with every bone mapped folding must change
    // nothing.
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        bones[b] = b;
    const HumanPose src = Distinct();
    HumanPose all = src;
    FoldMissingBoneMuscles(bones, all);
    ExpectSameMuscles(src, all);

    // An index of -1 marks a bone as absent.
    bones[kLeftShoulder] = -1;
    bones[kNeck] = -1;
    HumanPose folded = src;
    FoldMissingBoneMuscles(bones, folded);
    // Muscles of the absent shoulder move on, scaled, to 36 and 37: 0.37 + 0.15 * 0.35 = 0.4225.
    // The sources are then cleared, so their bend is not counted twice.
    EXPECT_FLOAT_EQ(src.m_DoFArray[36] + 0.15f * src.m_DoFArray[34], folded.m_DoFArray[36]);
    EXPECT_FLOAT_EQ(src.m_DoFArray[37] + 0.28125f * src.m_DoFArray[35], folded.m_DoFArray[37]);
    EXPECT_EQ(0.0f, folded.m_DoFArray[34]);
    EXPECT_EQ(0.0f, folded.m_DoFArray[35]);
    // The neck's muscle 6 is added unscaled: 0.10 + 0.07 = 0.17.
    EXPECT_FLOAT_EQ(src.m_DoFArray[9] + src.m_DoFArray[6], folded.m_DoFArray[9]);
    EXPECT_EQ(src.m_DoFArray[43], folded.m_DoFArray[43]) << "the right shoulder is present";
}
