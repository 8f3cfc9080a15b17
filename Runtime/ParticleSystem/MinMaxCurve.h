#pragma once
// The value types of particle settings: MinMaxCurve, a number that may follow a curve over the
// normalized cycle time and vary between two bounds, and MinMaxGradient, a colour that may
// vary the same way. Curves of up to three keys spanning [0, 1] are also kept as two cubic
// polynomials (TwoSegmentCubic), which the job threads evaluate without touching the curves'
// evaluation caches; SegmentedCubic holds up to eight segments for the closed-form paths.

#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Gradient.h"

#include <cstdint>

class Matrix4x4f;

enum MinMaxCurveState : int16_t
{
    kCurveModeScalar = 0,
    kCurveModeCurve = 1,
    kCurveModeRandomBetweenCurves = 2,
    kCurveModeRandomBetweenScalars = 3
};

enum MinMaxGradientState : int16_t
{
    kGradientModeColor = 0,
    kGradientModeGradient = 1,
    kGradientModeRandomBetweenColors = 2,
    kGradientModeRandomBetweenGradients = 3
};

struct TwoSegmentCubic
{
    float a0 = 0, b0 = 0, c0 = 0, d0 = 0;
    float a1 = 0, b1 = 0, c1 = 0, d1 = 0;
    float split = 1;
    float integralOffset = 0;

    // False for more than three keys or end keys further than 0.0001 from times 0 and 1.
    bool Build(const AnimationCurve& curve, float scalar);
    float Evaluate(float t) const
    {
        if (t <= split)
            return ((a0 * t + b0) * t + c0) * t + d0;
        const float x = t - split;
        return ((a1 * x + b1) * x + c1) * x + d1;
    }
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    void GetIntegralRange(float& minimum, float& maximum) const;
    void GetDoubleIntegralRange(float& minimum, float& maximum) const;
};

struct SegmentedCubic
{
    enum
    {
        kMaxSegments = 8
    };
    float coeff[kMaxSegments][4] = {};
    float endTime[kMaxSegments] = {};
    float firstOffset[kMaxSegments] = {};
    float secondOffset[kMaxSegments] = {};
    int count = 0;

    static bool Fits(const AnimationCurve& curve);
    void Build(const AnimationCurve& curve, float scale);
    float StartTime(int k) const { return k == 0 ? 0.0f : endTime[k - 1]; }
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    void GetIntegralRange(float& minimum, float& maximum) const;
    void GetDoubleIntegralRange(float& minimum, float& maximum) const;
};

class MinMaxCurve
{
public:
    MinMaxCurve();

    float Evaluate(float t, float r) const;
    float EvaluateSlow(float t, float r) const;
    bool BuildPolynomials(float newScalar);
    // The smallest and largest value the curves can take, times the scalar.
    void GetScalarRange(float& minimum, float& maximum) const;
    void GetIntegralRange(float& minimum, float& maximum) const;
    void GetDoubleIntegralRange(float& minimum, float& maximum) const;
    // Stores a new scalar and rebuilds the fast forms; the optimized flag stays as it was.
    void SetScalar(float value);
    float GetScalar() const { return scalar; }
    bool IsOptimized() const { return isOptimized; }
    bool FitsSegmented() const;

    static const char* GetTypeString() { return "MinMaxCurve"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        if (transfer.IsReading())
            isOptimized = BuildPolynomials(scalar);
    }

    TwoSegmentCubic maxPolynomial;
    TwoSegmentCubic minPolynomial;
    float scalar = 1.0f;
    int16_t minMaxState = kCurveModeScalar;
    bool isOptimized = false;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

private:
    template <bool kDouble> void GetIntegralRangeOf(float& minimum, float& maximum) const;
    bool UsesMinCurve() const
    {
        return minMaxState == kCurveModeRandomBetweenCurves || minMaxState == kCurveModeRandomBetweenScalars;
    }
};

class MinMaxGradient
{
public:
    MinMaxGradient();

    // The colour at normalized time t with the 8-bit blend factor f.
    ColorRGBA32 Evaluate(float t, uint32_t f) const;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor{255, 255, 255, 255};
    ColorRGBA32 maxColor{255, 255, 255, 255};
    int16_t minMaxState = kGradientModeColor;
};

// min + ((max - min) * f) / 256 per 8-bit channel, two channels per 32-bit step.
ColorRGBA32 BlendColors(ColorRGBA32 minimum, ColorRGBA32 maximum, uint32_t f);

// One real root of x^3 + a x^2 + b x + c.
float CubicRealRoot(float a, float b, float c);

// Maps [minimum, maximum] onto [0, 1] as value * scale + offset.
void RangeToScaleOffset(float minimum, float maximum, float& scale, float& offset);

// The matrix that converts a module's values into the simulation space (false: none needed).
bool SelectModuleSpaceMatrix(Matrix4x4f& out, bool simulateInWorld, bool moduleInWorld,
                             const Matrix4x4f& localToWorld);
bool SelectModuleSpaceMatrices(Matrix4x4f& first, Matrix4x4f& second, bool simulateInWorld,
                               bool moduleInWorld, const Matrix4x4f& localToWorld);
