/*
 * Combines MotionOutput records field by field, either as a running weighted sum or as a blend of
 * two records. A weighted mix clears the accumulator, adds each source and normalises once at the
 * end, with the same flags and mask as the additions and the total of their weights. One helper
 * turns flags and mask into a set of booleans, so adding, normalising, blending and copying agree
 * on the fields they touch. The last functions convert between velocities and one step's movement
 * through deltaTime.
 */
#include "Runtime/Animation/MotionOutputMixing.h"

#include "Runtime/Animation/HumanPoseOperations.h"

#include <algorithm>
#include <cmath>

namespace
{
// Which parts of a MotionOutput one operation touches.
struct MotionParts
{
    bool shared;    // velocity, angular velocity, gravity weight
    bool frames;    // motionX, motionStartX, motionStopX
    bool human;     // pivot factor, feet speeds
    bool root;      // prevRootX, targetX
    bool leftFoot;  // prevLeftFootX
    bool rightFoot; // prevRightFootX
};

// Setting frames also sets shared, which is why the callers can test frames inside their shared
// branch. With motion off, human on and mask bit 0 clear, both shared and root are false, yet the
// pivot factor and feet speeds still take part, since the human flag alone decides those.
MotionParts PartsOf(bool motion, bool human, const HumanPoseMask& mask)
{
    MotionParts p;
    p.root = human && MaskBit(mask, kMaskRootBit);
    p.shared = motion || p.root;
    p.frames = motion;
    p.human = human;
    p.leftFoot = human && MaskBit(mask, uint32_t(kMaskFirstGoalBit) + kLeftFootGoal);
    p.rightFoot = human && MaskBit(mask, uint32_t(kMaskFirstGoalBit) + kRightFootGoal);
    return p;
}

// a += q × w, q taken on the side of a (a dot product with its sign bit set flips it, -0
// included).
void SignedQuatAdd(float4& a, const float4& q, float w)
{
    // q and -q are the same rotation, so adding opposite signs would cancel instead of average.
    // With a = (0, 0, 0, 0.5), q = (0, 0, 0, -1) and w = 0.5, p is (0, 0, 0, -0.5); the dot
    // product is negative, p flips and the sum reaches 1 rather than 0.
    float4 p = q * w;
    if (std::signbit(Dot4(q, a)))
        p = -p;
    a = a + p;
}

// Scale is not summed: it keeps the 1 that ClearMotionOutputForAccumulation wrote.
void AccumulateFrame(xform& a, const xform& s, float w)
{
    a.t = a.t + s.t * w;
    SignedQuatAdd(a.q, s.q, w);
}

// The missing weight f goes to the identity rotation.
void NormalizeRotation(xform& x, float f)
{
    // With weights totalling 0.6, f is 0.4 and pulls the result toward no rotation. With no input
    // at all, the zero quaternion plus f = 1 gives the identity, so there is a length to normalise
    // by.
    x.q = FastNormalize(x.q + float4(0.0f, 0.0f, 0.0f, f));
}

float Toward(float t, float s, float w)
{
    return t + (s - t) * w;
}

float4 Toward(const float4& t, const float4& s, float w)
{
    return t + (s - t) * w;
}

// Takes no weight: a source mixed in at 0.01 can still raise a speed to its full value.
void LargerFeetSpeeds(MotionOutput& t, const MotionOutput& s)
{
    t.leftFootSpeedT = std::max(t.leftFootSpeedT, s.leftFootSpeedT);
    t.leftFootSpeedQ = std::max(t.leftFootSpeedQ, s.leftFootSpeedQ);
    t.rightFootSpeedT = std::max(t.rightFootSpeedT, s.rightFootSpeedT);
    t.rightFootSpeedQ = std::max(t.rightFootSpeedQ, s.rightFootSpeedQ);
}

// Lets the three root-motion frames be handled in a loop; i must be 0 to 2.
xform* Frames(MotionOutput& m, int i)
{
    xform* frames[3] = {&m.motionX, &m.motionStartX, &m.motionStopX};
    return frames[i];
}

// The cast only reuses the overload above; the result is const again, so the source is not
// written.
const xform* Frames(const MotionOutput& m, int i)
{
    return Frames(const_cast<MotionOutput&>(m), i);
}
} // namespace

void InitMotionOutput(MotionOutput& output)
{
    output.deltaTime = 0.0f;
    output.velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    output.angularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (xform* x : {&output.motionX, &output.motionStartX, &output.motionStopX, &output.prevRootX,
                     &output.prevLeftFootX, &output.prevRightFootX, &output.targetX})
        *x = xform();
    output.gravityWeight = 0.0f;
    output.pivotFactor = 0.0f;
}

void ClearMotionOutputForAccumulation(MotionOutput& output)
{
    output.velocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    output.angularVelocity = float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (xform* x : {&output.motionX, &output.motionStartX, &output.motionStopX, &output.prevRootX,
                     &output.prevLeftFootX, &output.prevRightFootX, &output.targetX})
    {
        x->t = float4(0.0f, 0.0f, 0.0f, 0.0f);
        // All zero rather than the identity, because an identity start would act as an extra input
        // of weight 1 in the sum.
        x->q = float4(0.0f, 0.0f, 0.0f, 0.0f);
        x->s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    }
    output.gravityWeight = 0.0f;
    output.pivotFactor = 0.0f;
    output.leftFootSpeedT = output.leftFootSpeedQ = 0.0f;
    output.rightFootSpeedT = output.rightFootSpeedQ = 0.0f;
}

void AccumulateMotionOutput(MotionOutput& a, const MotionOutput& s, float w, bool motion, bool human,
                            const HumanPoseMask& mask)
{
    const MotionParts p = PartsOf(motion, human, mask);
    if (p.shared)
    {
        a.velocity = a.velocity + s.velocity * w;
        a.angularVelocity = a.angularVelocity + s.angularVelocity * w;
        a.gravityWeight += s.gravityWeight * w;
        if (p.frames)
            for (int i = 0; i < 3; ++i)
                AccumulateFrame(*Frames(a, i), *Frames(s, i), w);
    }
    if (!p.human)
        return;
    if (p.root)
    {
        AccumulateFrame(a.prevRootX, s.prevRootX, w);
        AccumulateFrame(a.targetX, s.targetX, w);
    }
    if (p.leftFoot)
        AccumulateFrame(a.prevLeftFootX, s.prevLeftFootX, w);
    if (p.rightFoot)
        AccumulateFrame(a.prevRightFootX, s.prevRightFootX, w);
    a.pivotFactor += s.pivotFactor * w;
    LargerFeetSpeeds(a, s);
}

void NormalizeMotionOutput(MotionOutput& a, bool motion, bool human, const HumanPoseMask& mask,
                           float weightSum)
{
    const MotionParts p = PartsOf(motion, human, mask);
    // Gravity weight and pivot factor become averages over the weight present, while velocities
    // and positions stay plain weighted sums. For one input at weight 0.5, a gravity weight of 1
    // is summed to 0.5 and restored to 1, but a velocity of 2 stays at 1. A zero total skips the
    // division.
    if (p.shared && weightSum > 0.0f)
        a.gravityWeight = a.gravityWeight / weightSum;
    // Clamped so that weights totalling more than 1 add no negative identity part.
    const float f = std::min(std::max(1.0f - weightSum, 0.0f), 1.0f);
    if (p.frames)
        for (int i = 0; i < 3; ++i)
            NormalizeRotation(*Frames(a, i), f);
    if (p.root)
    {
        NormalizeRotation(a.prevRootX, f);
        NormalizeRotation(a.targetX, f);
    }
    if (p.leftFoot)
        NormalizeRotation(a.prevLeftFootX, f);
    if (p.rightFoot)
        NormalizeRotation(a.prevRightFootX, f);
    if (p.human && weightSum > 0.0f)
        a.pivotFactor = a.pivotFactor / weightSum;
}

void BlendMotionOutput(MotionOutput& t, const MotionOutput& s, float x, bool motion, bool human,
                       const HumanPoseMask& mask)
{
    // Copying gives the source's exact values and stops weights above 1 from overshooting. It also
    // replaces the feet speeds, where the blend below would keep the larger ones.
    if (x >= 1.0f)
    {
        CopyMotionOutput(t, s, motion, human, mask);
        return;
    }
    if (!motion && !human)
        return;
    const MotionParts p = PartsOf(motion, human, mask);
    if (p.shared)
    {
        t.velocity = Toward(t.velocity, s.velocity, x);
        t.angularVelocity = Toward(t.angularVelocity, s.angularVelocity, x);
        t.gravityWeight = Toward(t.gravityWeight, s.gravityWeight, x);
        if (p.frames)
            for (int i = 0; i < 3; ++i)
            {
                xform& tf = *Frames(t, i);
                const xform& sf = *Frames(s, i);
                tf.t = Toward(tf.t, sf.t, x);
                // Unlike the weighted sum, a blend moves the scale of these frames too.
                tf.s = Toward(tf.s, sf.s, x);
                tf.q = QuatLerp(tf.q, sf.q, x);
            }
    }
    if (!p.human)
        return;
    if (p.root)
    {
        t.prevRootX = XformLerp(t.prevRootX, s.prevRootX, x);
        t.targetX = XformLerp(t.targetX, s.targetX, x);
    }
    if (p.leftFoot)
        t.prevLeftFootX = XformLerp(t.prevLeftFootX, s.prevLeftFootX, x);
    if (p.rightFoot)
        t.prevRightFootX = XformLerp(t.prevRightFootX, s.prevRightFootX, x);
    t.pivotFactor = Toward(t.pivotFactor, s.pivotFactor, x);
    LargerFeetSpeeds(t, s);
}

void CopyMotionOutput(MotionOutput& t, const MotionOutput& s, bool motion, bool human,
                      const HumanPoseMask& mask)
{
    const MotionParts p = PartsOf(motion, human, mask);
    if (p.shared)
    {
        t.velocity = s.velocity;
        t.angularVelocity = s.angularVelocity;
        t.gravityWeight = s.gravityWeight;
        if (p.frames)
        {
            t.motionX = s.motionX;
            t.motionStartX = s.motionStartX;
            t.motionStopX = s.motionStopX;
        }
    }
    if (!p.human)
        return;
    if (p.root)
    {
        t.prevRootX = s.prevRootX;
        t.targetX = s.targetX;
    }
    if (p.leftFoot)
        t.prevLeftFootX = s.prevLeftFootX;
    if (p.rightFoot)
        t.prevRightFootX = s.prevRightFootX;
    t.pivotFactor = s.pivotFactor;
    t.leftFootSpeedT = s.leftFootSpeedT;
    t.leftFootSpeedQ = s.leftFootSpeedQ;
    t.rightFootSpeedT = s.rightFootSpeedT;
    t.rightFootSpeedQ = s.rightFootSpeedQ;
}

float4 GetMotionDeltaPosition(const MotionOutput& output)
{
    return output.velocity * output.deltaTime;
}

float4 GetMotionDeltaRotation(const MotionOutput& output)
{
    // The angular velocity is a quaternion logarithm per unit of time, as SetMotionVelocities
    // stores it, so it is scaled by the time step first and then turned back into a rotation.
    return QuatExp(output.angularVelocity * output.deltaTime);
}

xform GetMotionDeltaX(const MotionOutput& output)
{
    xform x;
    x.t = GetMotionDeltaPosition(output);
    x.q = GetMotionDeltaRotation(output);
    return x;
}

void SetMotionVelocity(MotionOutput& output, const float4& displacement)
{
    // Only the linear velocity is replaced. A displacement of 0.1 over a deltaTime of 0.05 gives
    // 2, and GetMotionDeltaPosition then returns 0.1 again.
    output.velocity = output.deltaTime == 0.0f ? float4(0.0f, 0.0f, 0.0f, 0.0f)
                                               : displacement / float4(output.deltaTime, output.deltaTime,
                                                                       output.deltaTime, output.deltaTime);
}
