/*
 * Composes and inverts transforms and converts rotations, using hardware reciprocal estimates and
 * short polynomials in place of exact square roots, sines and arcsines in most steps. Transforms
 * apply scale first, then rotation, then translation. Quaternion products inside the transform
 * functions end in FastNormalize, so rounding error in the length does not build up along a chain.
 * The decompositions go through half-angle tangents: HalfTan makes them from angles, the ToQuat
 * functions normalise them with w = 1, and QuatOverW recovers them for the way back. QuatRotate
 * and QuatToEuler do not normalise, so they need unit quaternions.
 */
#include "Runtime/Animation/XformMath.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace
{
constexpr float kLargestFloat = 3.4028235e38f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvTwoPi = 0.15915494f;

// sin(2πt) for t in [−0.25, 0.25].
inline float SinPolynomial(float t)
{
    const float t2 = t * t;
    // At the end of the range, t = 0.25 gives 0.25 × (6.28319 − 2.58020 + 0.29701) = 1. Outside
    // the range the polynomial leaves the sine, so callers fold their argument first.
    return t * (6.2831855f - 41.283184f * t2 + 76.03546f * t2 * t2);
}

// The nearest integer, ties to even (the default rounding mode): adding and taking away
// 1.5 × 2^23 rounds any |v| below 2^22 in one step, without a library call.
inline float Nearest(float v)
{
    // Float arithmetic in SSE registers, never reassociated (no fast-math): the sum rounds.
    if (std::fabs(v) < 4194304.0f)
        return (v + 12582912.0f) - 12582912.0f;
    // Reached for |v| of 2^22 and more, where the sum above could leave the range in which floats
    // are spaced exactly 1 apart, and for NaN, which fails the comparison.
    return std::nearbyint(v);
}

inline bool SignBit(float v)
{
    return std::signbit(v);
}

inline float4 Normalize3Lanes(float x, float y, float z, float w)
{
    return FastNormalize(float4(x, y, z, w));
}
} // namespace

float RsqrtEstimate(float value)
{
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(value)));
}

float RcpEstimate(float value)
{
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(value)));
}

float4 FastNormalize(const float4& v)
{
    const float d = Dot4(v, v);
    // A zero vector has an infinite estimate; the cap makes r × d come out as 0 instead of NaN.
    const float r = std::min(0.9999998f * RsqrtEstimate(d), kLargestFloat);
    // Multiplied in this order so that a zero vector stays zero (0 × the largest float).
    return ((v * (3.0000002f - r * d * r)) * 0.5f) * r;
}

float4 Reciprocal(const float4& v)
{
    auto lane = [](float value)
    {
        // For a zero lane the estimate is infinite, and the clamp keeps value × r0 at 0 instead of
        // NaN. The step below then doubles the largest float, so the lane ends as an infinity with
        // the sign of the zero.
        const float r0 = std::min(std::max(0.9999996f * RcpEstimate(value), -kLargestFloat), kLargestFloat);
        return (2.0f - value * r0) * r0;
    };
    return float4(lane(v.x), lane(v.y), lane(v.z), lane(v.w));
}

float4 QuatMul(const float4& a, const float4& b)
{
    return float4(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

float4 QuatRotate(const float4& q, const float4& v)
{
    const float4 axis(q.x, q.y, q.z, 0.0f);
    const float4 vector(v.x, v.y, v.z, 0.0f);
    const float4 c1 = Cross3(axis, vector);
    const float4 c2 = Cross3(axis, c1);
    // Both cross products and the vector have 0 in lane w, so adding the result to a translation
    // leaves that translation's own w lane unchanged.
    return vector + c1 * (2.0f * q.w) + c2 * 2.0f;
}

float4 QuatLerp(const float4& a, const float4& b, float w)
{
    // q and −q are the same rotation, so flipping b blends along the shorter arc. The sign bit is
    // tested rather than < 0, so a dot product of −0 flips as well.
    const float4 flipped = SignBit(Dot4(a, b)) ? -b : b;
    return FastNormalize(a + (flipped - a) * w);
}

float4 QuatArc(const float4& from, const float4& to)
{
    const float4 c = Cross3(from, to);
    const float lengths = std::sqrt(Dot3(from, from)) * std::sqrt(Dot3(to, to));
    // With θ between the vectors, the parts are proportional to sin θ and 1 + cos θ, which is the
    // half-angle quaternion times 2 cos(θ/2). From +X to +Y this gives (0, 0, 1, 1), 90° about Z
    // once normalised. Exactly opposite vectors give all zeros.
    return float4(c.x, c.y, c.z, lengths + Dot3(from, to));
}

float4 QuatYawTwist(const float4& q)
{
    // The image of +Y under q. The arc c tilts it back upright, so c ⊗ q leaves +Y in place and is
    // a pure turn about it; the x and z dropped at the end are only rounding residue. If q turns
    // +Y onto −Y, as (1, 0, 0, 0) does, the arc is zero and so is the result.
    const float4 up(2.0f * (q.x * q.y - q.w * q.z), 2.0f * (q.w * q.w + q.y * q.y) - 1.0f,
                    2.0f * (q.w * q.x + q.y * q.z), 0.0f);
    const float4 c = QuatArc(up, float4(0.0f, 1.0f, 0.0f, 0.0f));
    const float4 p = QuatMul(c, q);
    return FastNormalize(float4(0.0f, p.y, 0.0f, p.w));
}

float4 YRotation(float degrees)
{
    // For 90° the half-angle tangent is 1, and normalising (0, 1, 0, 1) gives about (0, 0.7071, 0,
    // 0.7071).
    const float4 t = HalfTan(float4(0.0f, degrees * 0.01745329238474369f, 0.0f, 0.0f));
    return HalfTanToQuat(float4(0.0f, t.y, 0.0f, 0.0f));
}

float4 QuatExp(const float4& v)
{
    // The length takes in all four lanes, so v.w has to be 0, as QuatLog leaves it; otherwise the
    // angle is too large.
    const float a = std::sqrt(Dot4(v, v));
    if (a == 0.0f)
        return QuatIdentity();
    // Half the angle, expressed in turns as SinTurns and CosTurns expect: a = π gives f = 0.25, so
    // s = 1 and c = 0.
    const float f = a * 0.5f * kInvTwoPi;
    const float s = SinTurns(f);
    const float c = CosTurns(f);
    return float4(v.x * s / a, v.y * s / a, v.z * s / a, c);
}

float4 QuatLog(const float4& q)
{
    const float4 n = FastNormalize(q);
    const float e = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Without a vector part there is no axis, and the division below would be 0 ÷ 0.
    if (e == 0.0f)
        return float4(0.0f, 0.0f, 0.0f, 0.0f);
    const float angle = 2.0f * FastAsin(e);
    const float k = angle / e;
    return float4(n.x * k, n.y * k, n.z * k, 0.0f);
}

float4 QuatOverW(const float4& q)
{
    // Half a turn has w = 0 and an infinite half-angle tangent; the substitute keeps the quotient
    // finite, so x = 1 becomes about 1000000.
    const float w = q.w == 0.0f ? 0.000001f : q.w;
    return float4(q.x / w, q.y / w, q.z / w, 0.0f);
}

float SinTurns(float u)
{
    const float shifted = u - 0.25f;
    // The distance to the nearest integer lies in [0, 0.5], so the polynomial's argument stays in
    // [−0.25, 0.25]. For u = 0.75, shifted is 0.5, which rounds to 0, and the argument 0.25 − 0.5
    // = −0.25 gives −1.
    return SinPolynomial(0.25f - std::fabs(shifted - Nearest(shifted)));
}

float CosTurns(float u)
{
    return SinPolynomial(0.25f - std::fabs(u - Nearest(u)));
}

float4 HalfTan(const float4& x)
{
    // All four lanes at once, in the order of operations of the scalar rule, so every lane is
    // bit-identical to it.
    const __m128 signMask = _mm_set1_ps(-0.0f);
    // The aligned load here and the aligned store at the end need float4 to sit on a 16-byte
    // boundary; an unaligned address faults.
    const __m128 value = _mm_load_ps(&x.x);
    const __m128 sign = _mm_and_ps(value, signMask);
    __m128 u = _mm_add_ps(_mm_andnot_ps(signMask, value), _mm_set1_ps(kPi));
    // Whole turns toward zero; quotients of 2^31 and more are whole already.
    const __m128 quotient = _mm_div_ps(u, _mm_set1_ps(kTwoPi));
    const __m128 small = _mm_cmplt_ps(quotient, _mm_set1_ps(2147483648.0f));
    // The integer conversion is valid only below 2^31, so the mask takes the converted value for
    // small quotients and the untouched quotient for the rest.
    const __m128 whole = _mm_or_ps(_mm_and_ps(small, _mm_cvtepi32_ps(_mm_cvttps_epi32(quotient))),
                                   _mm_andnot_ps(small, quotient));
    u = _mm_sub_ps(_mm_sub_ps(u, _mm_mul_ps(whole, _mm_set1_ps(kTwoPi))), _mm_set1_ps(kPi));
    u = _mm_or_ps(_mm_andnot_ps(signMask, u), sign);
    // The limit is just under π/2, so the cosine used as divisor stays above zero and the tangent
    // tops out near a million.
    const __m128 h = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_set1_ps(0.5f), u), _mm_set1_ps(-1.5707954f)),
                                _mm_set1_ps(1.5707954f));
    const __m128 f = _mm_mul_ps(h, _mm_set1_ps(kInvTwoPi));
    // |f| ≤ 0.25, so the nearest integer is had by adding and taking away 1.5 × 2^23.
    const __m128 magic = _mm_set1_ps(12582912.0f);
    auto nearest = [magic](__m128 v) { return _mm_sub_ps(_mm_add_ps(v, magic), magic); };
    auto polynomial = [](__m128 t)
    {
        const __m128 t2 = _mm_mul_ps(t, t);
        // The coefficients and the order of operations mirror SinPolynomial; changing one without
        // the other breaks the bit-for-bit match.
        const __m128 inner =
            _mm_add_ps(_mm_sub_ps(_mm_set1_ps(6.2831855f), _mm_mul_ps(_mm_set1_ps(41.283184f), t2)),
                       _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(76.03546f), t2), t2));
        return _mm_mul_ps(t, inner);
    };
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 shifted = _mm_sub_ps(f, quarter);
    const __m128 sine =
        polynomial(_mm_sub_ps(quarter, _mm_andnot_ps(signMask, _mm_sub_ps(shifted, nearest(shifted)))));
    const __m128 cosine = polynomial(_mm_sub_ps(quarter, _mm_andnot_ps(signMask, _mm_sub_ps(f, nearest(f)))));
    float4 result;
    _mm_store_ps(&result.x, _mm_div_ps(sine, cosine));
    return result;
}

float4 DoubleAtan(const float4& t)
{
    return float4(2.0f * std::atan(t.x), 2.0f * std::atan(t.y), 2.0f * std::atan(t.z), 2.0f * std::atan(t.w));
}

float FastAtan2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    // The ratio is kept in [0, 1], where the polynomial holds. The floor on the divisor makes (0,
    // 0) return 0 instead of NaN.
    const float r = std::min(ax, ay) / std::max(std::max(ax, ay), 1.1754944e-38f);
    float p = r * (0.97056276f - 0.18951416f * r * r);
    // The two reflections must run in this order, octant first and then the left half-plane. For y
    // = 2, x = −1: r = 0.5 gives p ≈ 0.462, then 1.109, then 2.032, close to the exact 2.034.
    if (ax < ay)
        p = 1.5707964f - p;
    if (x < 0.0f)
        p = 3.1415927f - p;
    return std::copysign(p, y);
}

float FastAsin(float v)
{
    const float a = std::fabs(v);
    // Needs |v| ≤ 1, since a larger value puts a negative number under the root and yields NaN.
    const float r = 1.57046f - std::sqrt(1.0f - a) * (1.57046f - 0.202755f * a + 0.0472596f * a * a);
    return std::copysign(r, v);
}

float4 HalfTanToQuat(const float4& t)
{
    return Normalize3Lanes(t.x, t.y, t.z, 1.0f);
}

float4 ZYRollToQuat(const float4& t)
{
    // The product (0, y, z, 1) ⊗ (x, 0, 0, 1) written out: the roll about X acts first, then the
    // swing. RollZYToQuat multiplies the same factors in the opposite order, which flips the signs
    // of the cross terms.
    return Normalize3Lanes(t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f);
}

float4 RollZYToQuat(const float4& t)
{
    return Normalize3Lanes(t.x, t.y - t.x * t.z, t.z + t.x * t.y, 1.0f);
}

float4 QuatToZYRoll(const float4& q)
{
    const float4 h = QuatOverW(q);
    // Solves the two equations of ZYRollToQuat for y and z, whose determinant is 1 + x². Tangents
    // (1, 2, 3) become (1, 5, 1) there, and here (5 − 1) ÷ 2 = 2 and (1 + 5) ÷ 2 = 3 bring them
    // back.
    const float d = 1.0f + h.x * h.x;
    return float4(h.x, (h.y - h.x * h.z) / d, (h.z + h.x * h.y) / d, 0.0f);
}

float4 QuatToRollZY(const float4& q)
{
    const float4 h = QuatOverW(q);
    const float d = 1.0f + h.x * h.x;
    return float4(h.x, (h.y + h.x * h.z) / d, (h.z - h.x * h.y) / d, 0.0f);
}

float4 EulerToQuat(const float4& e)
{
    const float fx = 0.5f * e.x * kInvTwoPi;
    const float fy = 0.5f * e.y * kInvTwoPi;
    const float fz = 0.5f * e.z * kInvTwoPi;
    const float sx = SinTurns(fx), cx = CosTurns(fx);
    const float sy = SinTurns(fy), cy = CosTurns(fy);
    const float sz = SinTurns(fz), cz = CosTurns(fz);
    // Equals Z ⊗ Y ⊗ X, so the turn about X is applied first. QuatToEuler relies on the same
    // order.
    return float4(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                  cx * cy * cz + sx * sy * sz);
}

float4 QuatToEuler(const float4& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // −2d is the sine of the Y angle. Near ±90° the X and Z turns share one axis, so the two
    // branches below put the whole turn into X and set Z to 0. They also keep the argument of
    // FastAsin inside ±1.
    const float d = x * z - y * w;
    if (d >= 0.49999899f)
        return float4(FastAtan2(x * w - y * z, -(x * z + y * w)), -1.5707964f, 0.0f, 0.0f);
    if (d <= -0.49999899f)
        return float4(FastAtan2(x * y - w * z, w * w + y * y - 0.5f), 1.5707964f, 0.0f, 0.0f);
    return float4(FastAtan2(x * w + y * z, w * w + z * z - 0.5f), FastAsin(-2.0f * d),
                  FastAtan2(x * y + w * z, w * w + x * x - 0.5f), 0.0f);
}

xform XformMul(const xform& a, const xform& b)
{
    xform r;
    r.t = a.t + QuatRotate(a.q, a.s * b.t);
    r.q = FastNormalize(QuatMul(a.q, b.q));
    r.s = a.s * b.s;
    return r;
}

xform XformMulNoScale(const xform& a, const xform& b)
{
    xform r;
    r.t = a.t + QuatRotate(a.q, b.t);
    // r.s is not written, so it keeps the value xform's default construction gives it; the other
    // NoScale function and XformWeight do the same.
    r.q = FastNormalize(QuatMul(a.q, b.q));
    return r;
}

xform XformInvMul(const xform& a, const xform& b)
{
    xform r;
    // Undoes a's steps in reverse: translation, rotation, then scale. The division covers lane w
    // too, where the rotated vector is 0, so a.s must be non-zero in all four lanes or that lane
    // becomes NaN.
    r.t = QuatRotate(QuatConj(a.q), b.t - a.t) / a.s;
    r.q = FastNormalize(QuatMul(QuatConj(a.q), b.q));
    r.s = b.s / a.s;
    return r;
}

xform XformInvMulNoScale(const xform& a, const xform& b)
{
    xform r;
    r.t = QuatRotate(QuatConj(a.q), b.t - a.t);
    r.q = FastNormalize(QuatMul(QuatConj(a.q), b.q));
    return r;
}

xform XformMulInv(const xform& a, const xform& b)
{
    const float4 r = Reciprocal(b.s);
    // The translation of b's inverse, which is then carried through a as in XformMul.
    const float4 u = QuatRotate(QuatConj(b.q), -b.t) * r;
    xform x;
    x.t = a.t + QuatRotate(a.q, a.s * u);
    x.q = FastNormalize(QuatMul(a.q, QuatConj(b.q)));
    x.s = a.s * r;
    return x;
}

float4 XformMulVec(const xform& a, const float4& v)
{
    return a.t + QuatRotate(a.q, a.s * v);
}

float4 XformInvMulVec(const xform& a, const float4& p)
{
    // a.s is not undone here. For a scaled a, InvTransformPoint is the one that reverses
    // XformMulVec.
    return QuatRotate(QuatConj(a.q), p - a.t);
}

float4 InvTransformPoint(const xform& a, const float4& p)
{
    return QuatRotate(QuatConj(a.q), p - a.t) / a.s;
}

xform XformLerp(const xform& a, const xform& b, float w)
{
    xform r;
    r.t = a.t + (b.t - a.t) * w;
    r.q = QuatLerp(a.q, b.q, w);
    r.s = a.s + (b.s - a.s) * w;
    return r;
}

xform XformWeight(const xform& x, const float4& v)
{
    xform r;
    r.t = x.t * v;
    // With w kept, it is the tangent of the half angle that scales, not the angle: 90° about Y at
    // weight 0.5 goes from tangent 1 to 0.5, which is about 53°, not 45°.
    r.q = FastNormalize(float4(x.q.x * v.x, x.q.y * v.y, x.q.z * v.z, x.q.w));
    return r;
}

xform XformMirror(const xform& x)
{
    xform r;
    r.t = float4(-x.t.x, x.t.y, x.t.z, x.t.w);
    // A reflection in x keeps the turn about X and reverses those about Y and Z. Mirroring twice
    // gives the input back.
    r.q = float4(x.q.x, -x.q.y, -x.q.z, x.q.w);
    r.s = x.s;
    return r;
}

xform XformPow(const xform& x, int n)
{
    // By squaring: a clip carried over many whole loops at once costs log n compositions.
    xform result;
    xform power = x;
    bool first = true;
    for (unsigned remaining = n > 0 ? unsigned(n) : 0u; remaining != 0; remaining >>= 1)
    {
        if ((remaining & 1u) != 0)
        {
            // For n = 5 (binary 101) the result takes x, then x⁴. The first factor is copied
            // instead of composed with an identity, so n = 1 returns x without a renormalisation
            // that could change its last bits.
            result = first ? power : XformMul(result, power);
            first = false;
        }
        // Skipped after the top bit, when the next square would go unused.
        if (remaining > 1)
            power = XformMul(power, power);
    }
    return result;
}
