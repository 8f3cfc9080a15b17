#pragma once

// Scalar helpers and constants shared by the vector, quaternion and matrix types.
// All math is single precision unless a function says otherwise; the build disables
// floating-point contraction so that every product and sum rounds where the code says.

#include <cmath>
#include <cstdint>
#include <limits>

constexpr float kPI = 3.14159265358979323846f; // single precision 3.1415927
constexpr float kTwoPI = 2.0f * kPI;           // single precision 6.2831855
constexpr float kHalfPI = 0.5f * kPI;          // single precision 1.5707964
constexpr float kDeg2Rad = kPI / 180.0f;
constexpr float kRad2Deg = 180.0f / kPI;

inline float Abs(float v)
{
    return std::fabs(v);
}

inline double Abs(double v)
{
    return std::fabs(v);
}

inline float Sqrt(float v)
{
    return std::sqrt(v);
}

template <class T> inline T Sqr(T v)
{
    return v * v;
}

inline float Deg2Rad(float deg)
{
    return deg * kDeg2Rad;
}

inline float Rad2Deg(float rad)
{
    return rad * kRad2Deg;
}

inline float Lerp(float from, float to, float t)
{
    return to * t + from * (1.0f - t);
}

inline float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

inline bool CompareApproximately(float a, float b, float epsilon = 0.000001f)
{
    return Abs(a - b) <= epsilon;
}

inline bool IsFinite(float v)
{
    return std::isfinite(v);
}

// A float to int32_t without the undefined conversion of values out of range: NaN gives 0,
// values beyond either end give that end. For values read from outside data.
inline int32_t SaturatedFloatToInt(float v)
{
    if (v != v)
        return 0;
    if (v <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    if (v >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}
