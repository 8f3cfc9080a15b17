/*
 * Evaluates particle settings that are a scalar, a curve or a random blend, and finds the ranges
 * of curves and of their first and second integrals over normalized time 0 to 1. Build turns a
 * curve into cubic pieces with the scalar multiplied in; Integrate or DoubleIntegrate then
 * rewrites the coefficients in place, and the matching integral evaluators and range functions
 * rely on that having happened exactly once. MinMaxCurve keeps unintegrated pieces for Evaluate
 * and hands copies to the range code. The remaining functions blend packed colours, normalize
 * ranges and choose matrices between local and world space.
 */
#include "Runtime/ParticleSystem/MinMaxCurve.h"

#include "Runtime/Foundation/Math/Matrix4x4.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The coefficients run from the cubic term down to the constant, and their variable is the time
// since the segment's left key, not the curve time.
typedef AnimationCurve::Cache CurveSegment;

void SetDefaultKeys(AnimationCurve& curve, float value)
{
    KeyframeFloat keys[2] = {KeyframeFloat(0.0f, value), KeyframeFloat(1.0f, value)};
    curve.Assign(keys, keys + 2);
    curve.SetPreInfinityInternal(kCurveWrapClamp);
    curve.SetPostInfinityInternal(kCurveWrapClamp);
}

// Stands for the whole curve in the random-between-scalars mode, where each bound is a single
// number; a curve without keys counts as 0.
float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

float EvaluateCurve(const AnimationCurve& curve, float t)
{
    return curve.GetKeyCount() > 0 ? curve.Evaluate(t) : 0.0f;
}

// Solves b x^2 + c x + d = 0; answers the root count (0..2).
int SolveQuadratic(float b, float c, float d, float tolerance, float roots[2])
{
    // A tiny b would make the division by b below blow up, so the equation is treated as linear;
    // if c is tiny too, no root is reported, even when d is 0.
    if (std::fabs(b) < tolerance)
    {
        if (std::fabs(c) > 0.00001f)
        {
            roots[0] = -d / c;
            return 1;
        }
        return 0;
    }
    const float discriminant = c * c - 4.0f * b * d;
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    // A discriminant of exactly 0 gives the same root twice, which is harmless to callers that
    // only widen a range.
    roots[0] = (root - c) * (0.5f / b);
    roots[1] = (-root - c) * (0.5f / b);
    return 2;
}

// Real roots of a x^3 + b x^2 + c x + d (up to three).
int SolveCubic(float a, float b, float c, float d, float roots[3])
{
    // The tolerance for a is larger than the one passed on below, so the quadratic left after
    // dividing out a root keeps its leading term and is not mistaken for a linear one.
    if (std::fabs(a) < 0.0001f)
        return SolveQuadratic(b, c, d, 0.00001f, roots);
    const float r = CubicRealRoot(b / a, c / a, d / a);
    roots[0] = r;
    // Dividing the cubic by (x - r) leaves this quadratic. For x^3 - 6x^2 + 11x - 6, r is 3 and
    // the rest is x^2 - 3x + 2, with roots 2 and 1.
    return 1 + SolveQuadratic(a, r * a + b, r * b + c + r * r * a, 0.00001f, roots + 1);
}

void Extend(float value, float& minimum, float& maximum)
{
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
}

// Widens the range by the exact extremes of each cubic segment, which lie at its ends or where its
// slope is zero. A curve without keys leaves the range untouched, which GetScalarRange uses to
// detect that case.
void ExtendByCurve(const AnimationCurve& curve, float& minimum, float& maximum)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    Extend(curve.GetKey(0).value, minimum, maximum);
    for (int i = 0; i + 1 < n; ++i)
    {
        CurveSegment segment;
        curve.CalculateCacheData(segment, i, i + 1, 0.0f);
        const float a = segment.coeff[0], b = segment.coeff[1], c = segment.coeff[2], d = segment.coeff[3];
        const float start = curve.GetKey(i).time, end = curve.GetKey(i + 1).time;
        auto value = [&](float x) { return ((a * x + b) * x + c) * x + d; };
        float roots[2];
        int count = 0;
        // The slope is 3a x^2 + 2b x + c; without a cubic term it is linear and has at most one
        // zero. With b = -4, c = 4 and d = 0 the zero is at 0.5, where the value peaks at 1
        // although the segment starts at 0.
        if (std::fabs(3.0f * a) < 0.00001f)
        {
            if (std::fabs(2.0f * b) > 0.00001f)
                roots[count++] = -c / (2.0f * b);
        }
        else
        {
            const float discriminant = 4.0f * b * b - 12.0f * a * c;
            if (discriminant >= 0.0f)
            {
                const float root = std::sqrt(discriminant);
                roots[count++] = (-2.0f * b + root) / (6.0f * a);
                roots[count++] = (-2.0f * b - root) / (6.0f * a);
            }
        }
        // Roots are relative to the segment's start, and those outside the segment belong to a
        // part of the cubic that the curve never follows.
        for (int k = 0; k < count; ++k)
            if (roots[k] >= 0.0f && start + roots[k] < end)
                Extend(value(roots[k]), minimum, maximum);
        Extend(value(end - start), minimum, maximum);
    }
}
} // namespace

float CubicRealRoot(float a, float b, float c)
{
    // Depressed cubic t^3 + p t + q with x = t - a/3.
    const double A = a, B = b, C = c;
    // Double precision limits the cancellation between these terms, which would otherwise shift
    // the root noticeably.
    const double p = B - A * A / 3.0;
    const double q = 2.0 * A * A * A / 27.0 - A * B / 3.0 + C;
    const double discriminant = q * q / 4.0 + p * p * p / 27.0;
    double t;
    if (discriminant >= 0.0)
    {
        const double s = std::sqrt(discriminant);
        t = std::cbrt(-q / 2.0 + s) + std::cbrt(-q / 2.0 - s);
    }
    else
    {
        // Three real roots: the trigonometric form gives the first.
        const double r = std::sqrt(-p / 3.0);
        // A negative discriminant implies a negative p, so r is real and not zero. The clamp
        // catches rounding that would push the argument just past 1 and make acos return NaN.
        const double phi = std::acos(std::clamp(-q / (2.0 * r * r * r), -1.0, 1.0));
        // phi / 3 lies between 0 and pi / 3, so this is the largest of the three roots.
        t = 2.0 * r * std::cos(phi / 3.0);
    }
    return static_cast<float>(t - A / 3.0);
}

// Fills both cubics from at most three keys. A refused curve returns before the reset, so the
// previous coefficients survive; a single key is accepted at any time, because it means a
// constant.
bool TwoSegmentCubic::Build(const AnimationCurve& curve, float scalar)
{
    const int n = curve.GetKeyCount();
    if (n > 3)
        return false;
    if (n >= 2 &&
        (std::fabs(curve.GetKey(0).time) > 0.0001f || std::fabs(curve.GetKey(n - 1).time - 1.0f) > 0.0001f))
        return false;
    *this = TwoSegmentCubic();
    if (n == 0)
        return true;
    if (n == 1)
    {
        d0 = d1 = curve.GetKey(0).value * scalar;
        return true;
    }
    float* segments[2][4] = {{&a0, &b0, &c0, &d0}, {&a1, &b1, &c1, &d1}};
    float starts[2] = {0.0f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        if (i + 1 < n)
        {
            CurveSegment segment;
            curve.CalculateCacheData(segment, i, i + 1, 0.0f);
            for (int k = 0; k < 4; ++k)
                *segments[i][k] = segment.coeff[k];
            starts[i] = curve.GetKey(i).time;
        }
        else
        {
            // With two keys there is no second segment, so the first is repeated and the split put
            // at 1; times up to 1 then use only the first cubic.
            for (int k = 0; k < 4; ++k)
                *segments[i][k] = *segments[i - 1][k];
            starts[i] = 1.0f;
        }
    }
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k)
            *segments[i][k] *= scalar;
    // With three keys this is the middle key's time, where evaluation switches cubics and restarts
    // the local time at 0.
    split = starts[1];
    return true;
}

// Divides each coefficient by its new power, so x^3 becomes x^4 / 4. The constant needs no
// division, and the missing factor x is supplied by EvaluateIntegral. A second call would divide
// again.
void TwoSegmentCubic::Integrate()
{
    a0 /= 4.0f, b0 /= 3.0f, c0 /= 2.0f;
    a1 /= 4.0f, b1 /= 3.0f, c1 /= 2.0f;
}

void TwoSegmentCubic::DoubleIntegrate()
{
    const float s = split;
    // The first integral at the split must be taken while the coefficients are still those of the
    // curve; the second integral grows at this rate throughout the second segment.
    integralOffset = (((a0 / 4.0f * s + b0 / 3.0f) * s + c0 / 2.0f) * s + d0) * s;
    // Integrating x^3 twice gives x^5 / 20, x^2 gives x^4 / 12, x gives x^3 / 6 and a constant
    // gives x^2 / 2.
    a0 /= 20.0f, b0 /= 12.0f, c0 /= 6.0f, d0 /= 2.0f;
    a1 /= 20.0f, b1 /= 12.0f, c1 /= 6.0f, d1 /= 2.0f;
}

float TwoSegmentCubic::EvaluateIntegral(float t) const
{
    // Splits t into the time spent in each segment. Before the split x1 is 0 and its terms vanish;
    // after it x0 stays at the split, so the first segment contributes its full area.
    const float x0 = std::min(t, split), x1 = std::max(t - split, 0.0f);
    return (((a1 * x1 + b1) * x1 + c1) * x1 + d1) * x1 + (((a0 * x0 + b0) * x0 + c0) * x0 + d0) * x0;
}

float TwoSegmentCubic::EvaluateDoubleIntegral(float t) const
{
    const float x0 = std::min(t, split), x1 = std::max(t - split, 0.0f);
    return (((a1 * x1 + b1) * x1 + c1) * x1 + d1) * x1 * x1 +
           (((a0 * x0 + b0) * x0 + c0) * x0 + d0) * x0 * x0 + integralOffset * x1;
}

// Call after Integrate. The integral can turn only where the curve itself crosses zero, so those
// times and the segment ends are tested; the range starts at 0 because the integral is 0 at time
// 0.
void TwoSegmentCubic::GetIntegralRange(float& minimum, float& maximum) const
{
    minimum = maximum = 0.0f;
    const float segments[2][4] = {{a0, b0, c0, d0}, {a1, b1, c1, d1}};
    const float starts[2] = {0.0f, split};
    const float ends[2] = {split, 1.0f};
    for (int s = 0; s < 2; ++s)
    {
        float roots[3];
        // Multiplying by 4, 3 and 2 undoes the divisions of Integrate and gives back the curve's
        // own coefficients.
        const int count = SolveCubic(4.0f * segments[s][0], 3.0f * segments[s][1], 2.0f * segments[s][2],
                                     segments[s][3], roots);
        for (int k = 0; k < count; ++k)
        {
            const float t = starts[s] + roots[k];
            if (roots[k] >= 0.0f && t <= ends[s])
                Extend(EvaluateIntegral(t), minimum, maximum);
        }
        Extend(EvaluateIntegral(ends[s]), minimum, maximum);
    }
}

void TwoSegmentCubic::GetDoubleIntegralRange(float& minimum, float& maximum) const
{
    minimum = maximum = 0.0f;
    float t = 0.0f;
    // Samples twenty steps of 0.05 instead of solving for the extremes, so the range is an
    // approximation: a peak between two samples is not seen at its full height.
    for (int i = 0; i < 20; ++i)
    {
        t += 0.05f;
        Extend(EvaluateDoubleIntegral(t), minimum, maximum);
    }
}

bool SegmentedCubic::Fits(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    // A curve that starts after 0 or ends before 1 needs an extra constant piece on that side.
    // Nine keys from 0 to 1 make eight pieces and fit; eight keys from 0.1 to 0.9 make nine and do
    // not.
    const int segments =
        (n - 1) + (curve.GetKey(0).time != 0.0f ? 1 : 0) + (curve.GetKey(n - 1).time != 1.0f ? 1 : 0);
    return segments <= kMaxSegments;
}

void SegmentedCubic::Build(const AnimationCurve& curve, float scale)
{
    *this = SegmentedCubic();
    count = 1;
    // The last end lies slightly past 1, so that a time that rounding has lifted just above 1
    // still finds a segment.
    endTime[0] = 1.01f;
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    // A curve with too many pieces is reduced to its first key's value here, so ask Fits
    // beforehand when the shape matters.
    if (n == 1 || !Fits(curve))
    {
        coeff[0][3] = curve.GetKey(0).value * scale;
        return;
    }
    count = 0;
    auto constant = [this](float value, float end)
    {
        coeff[count][0] = coeff[count][1] = coeff[count][2] = 0.0f;
        coeff[count][3] = value;
        endTime[count++] = end;
    };
    // Holds the first key's value from time 0 up to that key.
    if (curve.GetKey(0).time != 0.0f)
        constant(curve.GetKey(0).value, curve.GetKey(0).time);
    for (int i = 0; i + 1 < n; ++i)
    {
        CurveSegment segment;
        curve.CalculateCacheData(segment, i, i + 1, 0.0f);
        for (int k = 0; k < 4; ++k)
            coeff[count][k] = segment.coeff[k];
        endTime[count++] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(n - 1).time != 1.0f)
        constant(curve.GetKey(n - 1).value, 1.01f);
    endTime[count - 1] = 1.01f;
    for (int s = 0; s < count; ++s)
        for (int k = 0; k < 4; ++k)
            coeff[s][k] *= scale;
}

namespace
{
// Integral of one piece from its start to x, for coefficients that have not yet been divided.
float SegmentIntegral(const float c[4], float x)
{
    return (((c[0] / 4.0f * x + c[1] / 3.0f) * x + c[2] / 2.0f) * x + c[3]) * x;
}
} // namespace

void SegmentedCubic::Integrate()
{
    firstOffset[0] = 0.0f;
    // Each offset is the area of all earlier pieces. This loop needs the curve's own coefficients,
    // so it must run before the divisions below.
    for (int k = 1; k < count; ++k)
        firstOffset[k] =
            firstOffset[k - 1] + SegmentIntegral(coeff[k - 1], endTime[k - 1] - StartTime(k - 1));
    for (int k = 0; k < count; ++k)
        coeff[k][0] /= 4.0f, coeff[k][1] /= 3.0f, coeff[k][2] /= 2.0f;
}

void SegmentedCubic::DoubleIntegrate()
{
    firstOffset[0] = 0.0f;
    for (int k = 1; k < count; ++k)
        firstOffset[k] =
            firstOffset[k - 1] + SegmentIntegral(coeff[k - 1], endTime[k - 1] - StartTime(k - 1));
    for (int k = 0; k < count; ++k)
        coeff[k][0] /= 20.0f, coeff[k][1] /= 12.0f, coeff[k][2] /= 6.0f, coeff[k][3] /= 2.0f;
    secondOffset[0] = 0.0f;
    // Runs after the divisions, since it uses the twice-integrated form. Each step adds the
    // earlier piece's own second integral plus the first integral it started with, multiplied by
    // its length.
    for (int k = 1; k < count; ++k)
    {
        const float* c = coeff[k - 1];
        const float x = std::max(endTime[k - 1] - StartTime(k - 1), 0.0f);
        secondOffset[k] = secondOffset[k - 1] + (((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x * x +
                          firstOffset[k - 1] * x;
    }
}

float SegmentedCubic::EvaluateIntegral(float t) const
{
    // The first piece whose end is not before t contains it, so a time on a boundary belongs to
    // the earlier piece; the offsets make both sides agree there.
    for (int k = 0; k < count; ++k)
        if (endTime[k] >= t)
        {
            const float* c = coeff[k];
            const float x = t - StartTime(k);
            return firstOffset[k] + (((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x;
        }
    return 1.0f;
}

float SegmentedCubic::EvaluateDoubleIntegral(float t) const
{
    for (int k = 0; k < count; ++k)
        if (endTime[k] >= t)
        {
            const float* c = coeff[k];
            const float x = t - StartTime(k);
            return secondOffset[k] + firstOffset[k] * x + (((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x * x;
        }
    return 1.0f;
}

void SegmentedCubic::GetIntegralRange(float& minimum, float& maximum) const
{
    minimum = maximum = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        const float* c = coeff[k];
        const float start = StartTime(k);
        // The last piece nominally ends at 1.01; the cut at 1 keeps that margin out of the range.
        const float end = std::min(endTime[k], 1.0f);
        float roots[3];
        const int n = SolveCubic(4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3], roots);
        for (int r = 0; r < n; ++r)
            if (roots[r] >= 0.0f && start + roots[r] <= end)
                Extend(EvaluateIntegral(start + roots[r]), minimum, maximum);
        Extend(EvaluateIntegral(end), minimum, maximum);
    }
}

void SegmentedCubic::GetDoubleIntegralRange(float& minimum, float& maximum) const
{
    minimum = maximum = 0.0f;
    float t = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        t += 0.05f;
        Extend(EvaluateDoubleIntegral(t), minimum, maximum);
    }
}

// The polynomials are built at once, but isOptimized stays false, so curve modes go through
// EvaluateSlow until the flag is set, as Transfer does on reading.
MinMaxCurve::MinMaxCurve() : maxCurve(kMemParticles), minCurve(kMemParticles)
{
    SetDefaultKeys(maxCurve, 1.0f);
    SetDefaultKeys(minCurve, 0.0f);
    BuildPolynomials(1.0f);
}

// r blends from the minimum at 0 to the maximum at 1. Between scalars, with scalar 10, first keys
// 0.2 and 1 and r = 0.25, the result is 0.75 * 2 + 0.25 * 10 = 4.
float MinMaxCurve::Evaluate(float t, float r) const
{
    if (minMaxState == kCurveModeScalar)
        return scalar;
    if (minMaxState == kCurveModeRandomBetweenScalars)
        return (1.0f - r) * (scalar * FirstKeyValue(minCurve)) + r * (scalar * FirstKeyValue(maxCurve));
    if (!isOptimized)
        return EvaluateSlow(t, r);
    // The scalar is already inside the polynomials. In single-curve mode both are built from
    // maxCurve, so r has no effect.
    return (1.0f - r) * minPolynomial.Evaluate(t) + r * maxPolynomial.Evaluate(t);
}

float MinMaxCurve::EvaluateSlow(float t, float r) const
{
    const float v = scalar * EvaluateCurve(maxCurve, t);
    if (minMaxState == kCurveModeRandomBetweenCurves)
        return (1.0f - r) * (scalar * EvaluateCurve(minCurve, t)) + r * v;
    return v;
}

// The result depends on the keys and on minMaxState, so changing either calls for a rebuild.
// newScalar is only baked into the coefficients; the scalar member is not updated here.
bool MinMaxCurve::BuildPolynomials(float newScalar)
{
    if (!maxPolynomial.Build(maxCurve, newScalar))
        return false;
    return minPolynomial.Build(UsesMinCurve() ? minCurve : maxCurve, newScalar);
}

void MinMaxCurve::SetScalar(float value)
{
    scalar = value;
    // The result can be ignored because scaling does not change whether the keys fit the two-cubic
    // form.
    BuildPolynomials(value);
}

bool MinMaxCurve::FitsSegmented() const
{
    return SegmentedCubic::Fits(maxCurve) && (!UsesMinCurve() || SegmentedCubic::Fits(minCurve));
}

void MinMaxCurve::GetScalarRange(float& minimum, float& maximum) const
{
    // The inverted infinities let the first value set both bounds, and they remain inverted if
    // neither curve has a key.
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    ExtendByCurve(maxCurve, low, high);
    if (UsesMinCurve())
        ExtendByCurve(minCurve, low, high);
    // Curves without keys evaluate to 0.
    if (low > high)
        low = high = 0.0f;
    minimum = low * scalar;
    maximum = high * scalar;
}

namespace
{
// The range of the integral form chosen by Form (TwoSegmentCubic or SegmentedCubic) of both
// curves of the pair: the smaller minimum and the larger maximum.
template <bool kDouble, class Form> void PairRange(Form forms[2], float& minimum, float& maximum)
{
    float lows[2], highs[2];
    for (int i = 0; i < 2; ++i)
    {
        // Integrating overwrites the forms, so the caller must pass copies that it no longer
        // needs.
        if (kDouble)
        {
            forms[i].DoubleIntegrate();
            forms[i].GetDoubleIntegralRange(lows[i], highs[i]);
        }
        else
        {
            forms[i].Integrate();
            forms[i].GetIntegralRange(lows[i], highs[i]);
        }
    }
    minimum = std::min(lows[0], lows[1]);
    maximum = std::max(highs[0], highs[1]);
}
} // namespace

template <bool kDouble> void MinMaxCurve::GetIntegralRangeOf(float& minimum, float& maximum) const
{
    if (isOptimized)
    {
        TwoSegmentCubic forms[2] = {maxPolynomial, minPolynomial};
        PairRange<kDouble>(forms, minimum, maximum);
        return;
    }
    // Without the two-cubic form the pieces are built from the curves on each call, which makes
    // this the slower path.
    SegmentedCubic forms[2];
    forms[0].Build(maxCurve, scalar);
    forms[1].Build(UsesMinCurve() ? minCurve : maxCurve, scalar);
    PairRange<kDouble>(forms, minimum, maximum);
}

void MinMaxCurve::GetIntegralRange(float& minimum, float& maximum) const
{
    GetIntegralRangeOf<false>(minimum, maximum);
}

void MinMaxCurve::GetDoubleIntegralRange(float& minimum, float& maximum) const
{
    GetIntegralRangeOf<true>(minimum, maximum);
}

ColorRGBA32 BlendColors(ColorRGBA32 minimum, ColorRGBA32 maximum, uint32_t f)
{
    const uint32_t lo = minimum.GetUInt32(), hi = maximum.GetUInt32();
    // Red and blue in the low and high half of one word; green and alpha after a shift by 8.
    const uint32_t rbMin = lo & 0x00FF00FFu, rbMax = hi & 0x00FF00FFu;
    const uint32_t gaMin = (lo >> 8) & 0x00FF00FFu, gaMax = (hi >> 8) & 0x00FF00FFu;
    auto lane = [f](uint32_t a, uint32_t b)
    {
        uint32_t result = 0;
        for (int shift = 0; shift <= 16; shift += 16)
        {
            // Signed values are needed because the difference is negative when the maximum channel
            // is the smaller one: from 200 to 100 with f = 128 the step is -12800 / 256 = -50,
            // giving 150.
            const int32_t x = int32_t((a >> shift) & 0xFF), y = int32_t((b >> shift) & 0xFF);
            // Dividing by 256 means that f = 255 stops just short of the maximum: from 0 to 255 it
            // gives 254.
            const int32_t v = x + ((y - x) * int32_t(f)) / 256;
            result |= (uint32_t(v) & 0xFFu) << shift;
        }
        return result;
    };
    return ColorRGBA32(lane(rbMin, rbMax) | (lane(gaMin, gaMax) << 8));
}

MinMaxGradient::MinMaxGradient() = default;

ColorRGBA32 MinMaxGradient::Evaluate(float t, uint32_t f) const
{
    switch (minMaxState)
    {
    case kGradientModeGradient:
        return maxGradient.Evaluate(t);
    case kGradientModeRandomBetweenColors:
        return BlendColors(minColor, maxColor, f);
    case kGradientModeRandomBetweenGradients:
        return BlendColors(minGradient.Evaluate(t), maxGradient.Evaluate(t), f);
    default:
        return maxColor;
    }
}

void RangeToScaleOffset(float minimum, float maximum, float& scale, float& offset)
{
    scale = 1.0f / (maximum - minimum);
    offset = -minimum * scale;
}

bool SelectModuleSpaceMatrix(Matrix4x4f& out, bool simulateInWorld, bool moduleInWorld,
                             const Matrix4x4f& localToWorld)
{
    if (simulateInWorld == moduleInWorld)
    {
        // The output is set even when no conversion is needed, so a caller may apply it without
        // checking the result.
        out.SetIdentity();
        return false;
    }
    // The spaces differ here, so a world simulation means local module values, and a local
    // simulation means world values that need the inverse.
    if (simulateInWorld)
        out = localToWorld;
    else
        Matrix4x4f::Invert_General3D(localToWorld, out);
    return true;
}

bool SelectModuleSpaceMatrices(Matrix4x4f& first, Matrix4x4f& second, bool simulateInWorld,
                               bool moduleInWorld, const Matrix4x4f& localToWorld)
{
    if (!SelectModuleSpaceMatrix(first, simulateInWorld, moduleInWorld, localToWorld))
    {
        second.SetIdentity();
        return false;
    }
    // second leads back from the simulation space to the module's space.
    Matrix4x4f::Invert_General3D(first, second);
    return true;
}
