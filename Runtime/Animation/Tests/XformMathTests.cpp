// The evaluation core's quaternion and xform operations.

#include "Runtime/Animation/Tests/EvaluationTestSupport.h"
#include "Runtime/Animation/XformMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace evaltest;

namespace
{
float4 AxisAngle(float x, float y, float z, float degrees)
{
    const float h = degrees * 3.14159265f / 360.0f;
    return float4(x * std::sin(h), y * std::sin(h), z * std::sin(h), std::cos(h));
}

xform Sample()
{
    xform x;
    x.t = float4(1.0f, -2.0f, 3.0f, 0.0f);
    x.q = AxisAngle(0.6f, 0.8f, 0.0f, 70.0f);
    x.s = float4(2.0f, 2.0f, 2.0f, 1.0f);
    return x;
}
} // namespace

TEST(XformMath, NormalisationAndReciprocal)
{
    ExpectNear4(float4(0, 0, 0, 0), FastNormalize(float4(0, 0, 0, 0)), 0.0f);
    ExpectNear4(float4(0.6f, 0.0f, 0.0f, 0.8f), FastNormalize(float4(3, 0, 0, 4)), 1e-6f);
    ExpectNear4(float4(0.5f, -4.0f, 0.125f, 1.0f), Reciprocal(float4(2.0f, -0.25f, 8.0f, 1.0f)), 1e-5f);
}

TEST(XformMath, Rotations)
{
    ExpectNear4(float4(0.0f, 0.7071f, 0.0f, 0.7071f), YRotation(90.0f));
    ExpectNear4(AxisAngle(0, 1, 0, -30.0f), YRotation(-30.0f));
    const float4 a = AxisAngle(0.0f, 0.6f, 0.8f, 50.0f);
    ExpectNear4(a, QuatLerp(a, -a, 0.5f), 1e-5f);
    ExpectNear4(float4(0, 0, 0, 1), QuatExp(float4(0, 0, 0, 0)), 0.0f);
    ExpectNear4(float4(0, 0, 0, 0), QuatLog(float4(0, 0, 0, 1)), 0.0f);
    // There and back keeps the axis exactly; the angle comes back within the asin polynomial's
    // accuracy, whose slope at 0 is 0.988 (so small angles return up to 1.2 % short).
    for (const float4& v : {float4(0.3f, -0.2f, 0.1f, 0.0f), float4(0.0f, 2.5f, 0.0f, 0.0f),
                            float4(-1.0f, 1.0f, 1.0f, 0.0f), float4(0.0f, 0.0f, 0.01f, 0.0f)})
    {
        const float4 back = QuatLog(QuatExp(v));
        const float length = std::sqrt(Dot4(v, v));
        const float backLength = std::sqrt(Dot4(back, back));
        EXPECT_NEAR(1.0f, backLength / length, 0.013f) << v.x << " " << v.y << " " << v.z;
        ExpectNear4(v * (1.0f / length), back * (1.0f / backLength), 1e-5f);
        EXPECT_EQ(0.0f, back.w);
    }
    // The yaw twist of 30° about +Y after any turn about +X is the 30° turn.
    const float4 twisted = QuatMul(YRotation(30.0f), AxisAngle(1, 0, 0, 40.0f));
    ExpectNear4(YRotation(30.0f), QuatYawTwist(twisted));
    // A half turn about x has no twist.
    ExpectNear4(float4(0, 0, 0, 0), QuatYawTwist(float4(1, 0, 0, 0)), 1e-6f);
    ExpectNear4(float4(0.5f, 1.0f, 1.5f, 0.0f), QuatOverW(float4(0.25f, 0.5f, 0.75f, 0.5f)));
    EXPECT_FLOAT_EQ(1000000.0f, QuatOverW(float4(1, 0, 0, 0)).x);
    // The gimbal cases of the Euler decomposition: d = x z − y w = ∓0.5 gives y = ±π/2.
    const float4 e = QuatToEuler(AxisAngle(0, 1, 0, 90.0f));
    EXPECT_NEAR(1.5707964f, e.y, 1e-6f);
    EXPECT_EQ(0.0f, e.z);
    EXPECT_NEAR(-1.5707964f, QuatToEuler(AxisAngle(0, 1, 0, -90.0f)).y, 1e-6f);
    EXPECT_EQ(0.0f, e.z);
}

TEST(XformMath, Xforms)
{
    const xform x = Sample();
    xform other;
    other.t = float4(0.5f, 0.25f, -1.0f, 0.0f);
    other.q = AxisAngle(0, 0, 1, 25.0f);
    // a⁻¹ ∘ (a ∘ b) = b, and (a ∘ b) ∘ b⁻¹ = a.
    const xform ab = XformMul(x, other);
    const xform back = XformInvMul(x, ab);
    ExpectNear4(other.t, back.t);
    ExpectNear4(other.q, back.q);
    const xform again = XformMulInv(ab, other);
    ExpectNear4(x.t, again.t, 1e-3f);
    ExpectNear4(x.q, again.q);
    ExpectNear4(x.s, again.s, 1e-3f);
    ExpectNear4(other.t, InvTransformPoint(x, XformMulVec(x, other.t)));

    const xform none = XformWeight(x, float4(0, 0, 0, 0));
    ExpectNear4(float4(0, 0, 0, 0), none.t, 0.0f);
    ExpectNear4(float4(0, 0, 0, 1), none.q, 1e-6f);
    const xform mirrored = XformMirror(XformMirror(x));
    ExpectNear4(x.t, mirrored.t, 0.0f);
    ExpectNear4(x.q, mirrored.q, 0.0f);
    const xform half = XformLerp(xform(), other, 0.5f);
    ExpectNear4(other.t * 0.5f, half.t);
    ExpectNear4(AxisAngle(0, 0, 1, 12.5f), half.q);

    // Powers compose: three steps of 10° and one unit forward.
    xform step;
    step.t = float4(1, 0, 0, 0);
    step.q = YRotation(10.0f);
    ExpectNear4(YRotation(30.0f), XformPow(step, 3).q);
    ExpectNear4(float4(0, 0, 0, 1), XformPow(step, 0).q, 0.0f);
    ExpectNear4(step.t, XformPow(step, 1).t, 0.0f);
}
