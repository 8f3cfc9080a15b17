// Combining motion outputs: signed rotation sums, the missing weight going to identity, the
// parts selected by the flags and the mask, layer blends and the per-frame deltas.

#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/MotionOutputMixing.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"

#include <gtest/gtest.h>

using namespace evaltest;

namespace
{
// Checks how motion outputs combine: the tests build them with Filled or by hand, run them through
// the mixing calls and compare parts with numbers worked out beforehand. A weighted sum takes
// three steps in order: clear, accumulate once per input, then normalize with the total weight and
// the same flags and mask. Blending and copying change an output in place and need no such steps.
// This rotation has four unequal nonzero components, so a swapped or dropped one shows.
const float4 kTurn = FastNormalize(float4(0.2f, 0.5f, -0.1f, 0.8f));

HumanPoseMask FullMask()
{
    HumanPoseMask mask;
    SetFullMask(mask);
    return mask;
}

// Every part of a motion output set to something recognisable.
MotionOutput Filled(float v, const float4& q)
{
    MotionOutput m;
    m.deltaTime = 0.5f;
    m.velocity = float4(4.0f * v, 0.0f, 0.0f, 0.0f);
    m.angularVelocity = float4(0.0f, v, 0.0f, 0.0f);
    for (xform* x : {&m.motionX, &m.motionStartX, &m.motionStopX, &m.prevRootX, &m.prevLeftFootX,
                     &m.prevRightFootX, &m.targetX})
    {
        x->t = float4(v, 2.0f * v, 0.0f, 0.0f);
        x->q = q;
    }
    // Differs from the other transforms and does not follow v, so a later 9 shows that a call left
    // this member alone.
    m.prevMotionX.t = float4(9.0f, 9.0f, 9.0f, 0.0f);
    // Stays 1 even for v = 0, so a 0 read after a sum comes from the clearing step and not from
    // the starting value.
    m.gravityWeight = 1.0f;
    m.pivotFactor = v;
    m.leftFootSpeedT = v;
    // The four feet speeds are different multiples of v, so mixing up two of them gives a wrong
    // number.
    m.leftFootSpeedQ = 2.0f * v;
    m.rightFootSpeedT = 3.0f * v;
    m.rightFootSpeedQ = 4.0f * v;
    return m;
}
} // namespace

TEST(MotionOutputMixing, OppositeRotationSignsAddUp)
{
    MotionOutput sum;
    ClearMotionOutputForAccumulation(sum);
    const HumanPoseMask mask = FullMask();
    AccumulateMotionOutput(sum, Filled(1.0f, kTurn), 0.5f, true, true, mask);
    // q and -q are the same rotation, yet a plain weighted sum would give 0.5 q - 0.5 q = 0. The
    // accumulation has to bring the second input to the sign of the running sum, which leaves
    // kTurn.
    AccumulateMotionOutput(sum, Filled(1.0f, -kTurn), 0.5f, true, true, mask);
    NormalizeMotionOutput(sum, true, true, mask, 1.0f);
    for (const xform* x : {&sum.motionX, &sum.motionStartX, &sum.motionStopX, &sum.prevRootX, &sum.targetX,
                           &sum.prevLeftFootX, &sum.prevRightFootX})
        ExpectNear4(kTurn, x->q);
}

TEST(MotionOutputMixing, OneInputAtAQuarterWeight)
{
    MotionOutput sum = Filled(7.0f, kTurn);
    ClearMotionOutputForAccumulation(sum);
    EXPECT_EQ(0.5f, sum.deltaTime) << "deltaTime is left alone";
    EXPECT_EQ(9.0f, sum.prevMotionX.t.x) << "prevMotionX is left alone";
    // The cleared rotation is zero rather than identity, so it adds nothing to the sum; identity
    // enters at normalization, for the weight that is missing.
    EXPECT_EQ(0.0f, sum.motionX.q.w);
    EXPECT_EQ(0.0f, sum.leftFootSpeedT);

    const HumanPoseMask mask = FullMask();
    AccumulateMotionOutput(sum, Filled(1.0f, kTurn), 0.25f, true, true, mask);
    NormalizeMotionOutput(sum, true, true, mask, 0.25f);
    // Velocities keep their weight: 4 * 0.25 = 1 here, and 1 * 0.25 for the angular one.
    ExpectNear4(float4(1.0f, 0.0f, 0.0f, 0.0f), sum.velocity);
    ExpectNear4(float4(0.0f, 0.25f, 0.0f, 0.0f), sum.angularVelocity);
    // These two scalars are divided by the total weight, so 0.25 / 0.25 gives 1 again.
    EXPECT_NEAR(1.0f, sum.gravityWeight, 1e-6f);
    EXPECT_NEAR(1.0f, sum.pivotFactor, 1e-6f);
    // Positions are not divided back: a total weight below 1 scales them toward zero.
    ExpectNear4(float4(0.25f, 0.5f, 0.0f, 0.0f), sum.motionX.t);
    // The missing 0.75 of weight counts as identity: the weighted rotation plus (0, 0, 0, 0.75),
    // then normalized.
    const float4 quarter = FastNormalize(kTurn * 0.25f + float4(0.0f, 0.0f, 0.0f, 0.75f));
    ExpectNear4(quarter, sum.motionX.q);
    ExpectNear4(quarter, sum.prevRightFootX.q);
    EXPECT_EQ(3.0f, sum.rightFootSpeedT) << "feet speeds keep the larger value";
}

TEST(MotionOutputMixing, FlagsAndMaskSelectTheParts)
{
    struct Case
    {
        const char* name;
        bool motion, human, rootBit, leftBit;
        // What each case should write: `shared` needs motion, or human with the root bit; `frames`
        // needs motion; `root` and `leftFoot` need human and their own bit; `humanScalars` needs
        // human alone.
        bool shared, frames, root, leftFoot, humanScalars;
    };
    const Case cases[] = {
        {"motion only", true, false, false, false, true, true, false, false, false},
        {"human with the root", false, true, true, false, true, false, true, false, true},
        {"human without the root", false, true, false, true, false, false, false, true, true},
        {"neither", false, false, true, true, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Just two bits are set below; the right foot check relies on a default mask having that
        // foot's bit clear.
        HumanPoseMask mask;
        SetMaskBit(mask, kMaskRootBit, c.rootBit);
        SetMaskBit(mask, uint32_t(kMaskFirstGoalBit) + kLeftFootGoal, c.leftBit);
        const MotionOutput source = Filled(1.0f, kTurn);
        const MotionOutput before = Filled(0.0f, QuatIdentity());

        MotionOutput sum = before;
        ClearMotionOutputForAccumulation(sum);
        AccumulateMotionOutput(sum, source, 1.0f, c.motion, c.human, mask);
        NormalizeMotionOutput(sum, c.motion, c.human, mask, 1.0f);
        EXPECT_EQ(c.shared ? 4.0f : 0.0f, sum.velocity.x);
        EXPECT_EQ(c.shared ? 1.0f : 0.0f, sum.gravityWeight);
        EXPECT_EQ(c.frames ? 1.0f : 0.0f, sum.motionStopX.t.x);
        EXPECT_EQ(c.root ? 1.0f : 0.0f, sum.targetX.t.x);
        EXPECT_EQ(c.leftFoot ? 1.0f : 0.0f, sum.prevLeftFootX.t.x);
        EXPECT_EQ(0.0f, sum.prevRightFootX.t.x) << "bit 54 is clear";
        EXPECT_EQ(c.humanScalars ? 1.0f : 0.0f, sum.pivotFactor);

        MotionOutput blended = before;
        // Starting from zeros, weight 0.5 halves what is selected (velocity 4 to 2, position 1 to
        // 0.5), but the foot speed is the larger of 0 and 3, not 1.5.
        BlendMotionOutput(blended, source, 0.5f, c.motion, c.human, mask);
        EXPECT_EQ(c.shared ? 2.0f : 0.0f, blended.velocity.x);
        EXPECT_EQ(c.frames ? 0.5f : 0.0f, blended.motionX.t.x);
        EXPECT_EQ(c.root ? 0.5f : 0.0f, blended.prevRootX.t.x);
        EXPECT_EQ(c.leftFoot ? 0.5f : 0.0f, blended.prevLeftFootX.t.x);
        EXPECT_EQ(c.humanScalars ? 3.0f : 0.0f, blended.rightFootSpeedT);

        MotionOutput copied = before;
        CopyMotionOutput(copied, source, c.motion, c.human, mask);
        EXPECT_EQ(c.shared ? 4.0f : 0.0f, copied.velocity.x);
        EXPECT_EQ(c.frames ? 1.0f : 0.0f, copied.motionStartX.t.x);
        EXPECT_EQ(c.root ? 1.0f : 0.0f, copied.targetX.t.x);
        EXPECT_EQ(c.humanScalars ? 4.0f : 0.0f, copied.rightFootSpeedQ);
    }
}

TEST(MotionOutputMixing, LayerBlends)
{
    const HumanPoseMask mask = FullMask();
    MotionOutput below = Filled(2.0f, QuatIdentity());
    below.deltaTime = 0.25f;
    MotionOutput layer = Filled(1.0f, kTurn);
    // Raised above the 2 in `below`, while rightFootSpeedQ is 4 against 8, so the larger value is
    // on the layer's side once and on the lower side once.
    layer.leftFootSpeedT = 5.0f;

    MotionOutput half = below;
    BlendMotionOutput(half, layer, 0.5f, true, true, mask);
    EXPECT_FLOAT_EQ(6.0f, half.velocity.x);
    EXPECT_FLOAT_EQ(1.5f, half.motionX.t.x);
    ExpectNear4(QuatLerp(QuatIdentity(), kTurn, 0.5f), half.motionX.q);
    EXPECT_FLOAT_EQ(1.5f, half.pivotFactor);
    EXPECT_EQ(5.0f, half.leftFootSpeedT) << "the larger of the two, not the mean";
    EXPECT_EQ(8.0f, half.rightFootSpeedQ);
    EXPECT_EQ(0.25f, half.deltaTime);

    MotionOutput full = below;
    BlendMotionOutput(full, layer, 1.0f, true, true, mask);
    EXPECT_EQ(4.0f, full.velocity.x);
    // The zero tolerance asks for an exact copy at weight 1, not a blend that comes close.
    ExpectNear4(kTurn, full.targetX.q, 0.0f);
    EXPECT_EQ(4.0f, full.rightFootSpeedQ) << "weight 1 copies, speeds included";
    EXPECT_EQ(0.25f, full.deltaTime) << "deltaTime is not copied";

    // Unlike clearing for a sum, initializing resets deltaTime and sets rotations to identity
    // instead of zero.
    MotionOutput init = layer;
    InitMotionOutput(init);
    EXPECT_EQ(0.0f, init.deltaTime);
    EXPECT_EQ(0.0f, init.velocity.x);
    ExpectNear4(QuatIdentity(), init.prevRightFootX.q, 0.0f);
    EXPECT_EQ(0.0f, init.pivotFactor);
    EXPECT_EQ(5.0f, init.leftFootSpeedT) << "feet speeds are left alone";
    EXPECT_EQ(9.0f, init.prevMotionX.t.x);
}

TEST(MotionOutputMixing, FrameDeltas)
{
    MotionOutput m;
    m.deltaTime = 0.5f;
    m.velocity = float4(2.0f, 0.0f, -4.0f, 0.0f);
    m.angularVelocity = float4(0.0f, 1.0f, 0.0f, 0.0f);
    ExpectNear4(float4(1.0f, 0.0f, -2.0f, 0.0f), GetMotionDeltaPosition(m));
    const xform d = GetMotionDeltaX(m);
    // A turn of 1 rad/s over 0.5 s is 0.5 rad, and the quaternion holds the half angle, 0.25.
    ExpectNear4(float4(0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f)), d.q, 1e-3f);
    ExpectNear4(float4(1.0f, 1.0f, 1.0f, 1.0f), d.s, 0.0f);

    SetMotionVelocity(m, float4(1.0f, 2.0f, 3.0f, 0.0f));
    // The delta is divided by the frame time: 1 / 0.5 = 2.
    ExpectNear4(float4(2.0f, 4.0f, 6.0f, 0.0f), m.velocity);
    // With no elapsed time there is nothing to divide by: the velocity becomes zero, and the
    // rotation delta is identity although angularVelocity is still 1 about y.
    m.deltaTime = 0.0f;
    SetMotionVelocity(m, float4(1.0f, 2.0f, 3.0f, 0.0f));
    ExpectNear4(float4(0.0f, 0.0f, 0.0f, 0.0f), m.velocity, 0.0f);
    ExpectNear4(QuatIdentity(), GetMotionDeltaRotation(m), 0.0f);
}
