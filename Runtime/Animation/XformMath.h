#pragma once
// The numeric primitives of the animation evaluation core: 4-lane float4 arithmetic,
// quaternions (x, y, z, w; Hamilton product), xforms (t, q, s) and the fast trigonometry every
// humanoid and root-motion step shares, so that all of them agree to the last bit.
// Normalisation and reciprocals take the processor's estimate and refine it with one Newton
// step; a zero vector normalises to zero. Angles are in radians unless a name says degrees.
// Pure functions of their arguments: any thread.

#include "Runtime/Animation/ClipMuscleConstant.h"

#include <cmath>
#include <cstdint>

// Lane-wise arithmetic.
inline float4 operator+(const float4& a, const float4& b)
{
    return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline float4 operator-(const float4& a, const float4& b)
{
    return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline float4 operator-(const float4& a)
{
    return float4(-a.x, -a.y, -a.z, -a.w);
}
inline float4 operator*(const float4& a, const float4& b)
{
    return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}
inline float4 operator*(const float4& a, float s)
{
    return float4(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline float4 operator*(float s, const float4& a)
{
    return float4(s * a.x, s * a.y, s * a.z, s * a.w);
}
inline float4 operator/(const float4& a, const float4& b)
{
    return float4(a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w);
}
inline bool operator==(const float4& a, const float4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline float Dot4(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float Dot3(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float4 Cross3(const float4& a, const float4& b)
{
    return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
// The length over all four lanes.
inline float Length4(const float4& v)
{
    return std::sqrt(Dot4(v, v));
}

// The processor's reciprocal square root estimate (about 12 bits).
float RsqrtEstimate(float value);
// The processor's reciprocal estimate (about 12 bits).
float RcpEstimate(float value);

// v normalised over its four lanes: estimate, one Newton step; zero gives zero.
float4 FastNormalize(const float4& v);
// 1 ÷ v per lane: the estimate scaled by 0.9999996, held to ±3.4028235e38, one Newton step.
float4 Reciprocal(const float4& v);

inline float4 QuatIdentity()
{
    return float4(0.0f, 0.0f, 0.0f, 1.0f);
}
inline float4 QuatConj(const float4& q)
{
    return float4(-q.x, -q.y, -q.z, q.w);
}
// The Hamilton product a ⊗ b.
float4 QuatMul(const float4& a, const float4& b);
// v rotated by q: v + 2w(q × v) + 2 q × (q × v) over x, y, z (w lane 0).
float4 QuatRotate(const float4& q, const float4& v);
// a + (b' − a) w normalised, b' = b flipped when dot(a, b) has its sign bit set.
float4 QuatLerp(const float4& a, const float4& b, float w);
// The rotation carrying `from` onto `to`, not normalised.
float4 QuatArc(const float4& from, const float4& to);
// The twist of q about +Y.
float4 QuatYawTwist(const float4& q);
// The rotation by `degrees` about +Y.
float4 YRotation(float degrees);
// Rotation of a rotation vector (axis × angle) and back; the angle of QuatLog is in [0, π].
float4 QuatExp(const float4& v);
float4 QuatLog(const float4& q);
// (x ÷ w, y ÷ w, z ÷ w, 0), w replaced by 0.000001 when it is exactly 0.
float4 QuatOverW(const float4& q);

// Fast trigonometry: sin and cos of 2π × turns by the turn-fraction polynomial.
float SinTurns(float turns);
float CosTurns(float turns);
// tan(x ÷ 2) per lane, the angle wrapped into [−π, π) and the half angle held below π ÷ 2.
float4 HalfTan(const float4& x);
// 2 atan(t) per lane (the standard arctangent).
float4 DoubleAtan(const float4& t);
// atan2 and asin of the evaluation core (polynomial approximations).
float FastAtan2(float y, float x);
float FastAsin(float v);

// Rotation decompositions of half-angle tangents (Axes types: 1 ZY roll, 2 roll ZY, 3 Euler).
float4 HalfTanToQuat(const float4& t);
float4 ZYRollToQuat(const float4& t);
float4 RollZYToQuat(const float4& t);
float4 QuatToZYRoll(const float4& q);
float4 QuatToRollZY(const float4& q);
float4 EulerToQuat(const float4& e);
float4 QuatToEuler(const float4& q);

// xform composition: a ∘ b is b expressed in a's frame.
xform XformMul(const xform& a, const xform& b);
xform XformMulNoScale(const xform& a, const xform& b);
xform XformInvMul(const xform& a, const xform& b);
xform XformInvMulNoScale(const xform& a, const xform& b);
xform XformMulInv(const xform& a, const xform& b);
float4 XformMulVec(const xform& a, const float4& v);
float4 XformInvMulVec(const xform& a, const float4& p);
float4 InvTransformPoint(const xform& a, const float4& p);
xform XformLerp(const xform& a, const xform& b, float w);
// x moved toward identity by the weight v (rotation vector part scaled, w kept).
xform XformWeight(const xform& x, const float4& v);
// The mirror image in the plane x = 0.
xform XformMirror(const xform& x);
// x composed with itself n times (identity for n ≤ 0).
xform XformPow(const xform& x, int n);
