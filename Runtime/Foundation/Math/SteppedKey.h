#pragma once

// Stepped segments of keyed curves. The segment from key lhs to key rhs is stepped for a
// component when lhs's out-slope or rhs's in-slope of that component is exactly +infinity
// (-infinity and NaN do not step). The key type needs the members value, inSlope and
// outSlope, of the value's type.

#include "Runtime/Foundation/Math/Quaternion.h"

namespace SteppedKey
{
inline bool IsStepped(float lhsOutSlope, float rhsInSlope)
{
    return lhsOutSlope == Vector3f::infinity || rhsInSlope == Vector3f::infinity;
}
} // namespace SteppedKey

// A stepped float segment yields lhs's value.
template <class Key> inline void ApplySteppedValue(const Key& lhs, const Key& rhs, float& value)
{
    if (SteppedKey::IsStepped(lhs.outSlope, rhs.inSlope))
        value = lhs.value;
}

// Each stepped component yields lhs's value of that component.
template <class Key> inline void ApplySteppedValue(const Key& lhs, const Key& rhs, Vector3f& value)
{
    for (int i = 0; i < 3; i++)
    {
        if (SteppedKey::IsStepped(lhs.outSlope[i], rhs.inSlope[i]))
            value[i] = lhs.value[i];
    }
}

// One stepped component steps the whole rotation: the result is lhs's value.
template <class Key> inline void ApplySteppedValue(const Key& lhs, const Key& rhs, Quaternionf& value)
{
    for (int i = 0; i < 4; i++)
    {
        if (SteppedKey::IsStepped(lhs.outSlope[i], rhs.inSlope[i]))
        {
            value = lhs.value;
            return;
        }
    }
}

// A stepped segment has slope +infinity.
template <class Key> inline void ApplySteppedSlope(const Key& lhs, const Key& rhs, float& slope)
{
    if (SteppedKey::IsStepped(lhs.outSlope, rhs.inSlope))
        slope = Vector3f::infinity;
}

// Per component, for vectors and quaternions alike.
template <class Key> inline void ApplySteppedSlope(const Key& lhs, const Key& rhs, Vector3f& slope)
{
    for (int i = 0; i < 3; i++)
    {
        if (SteppedKey::IsStepped(lhs.outSlope[i], rhs.inSlope[i]))
            slope[i] = Vector3f::infinity;
    }
}

template <class Key> inline void ApplySteppedSlope(const Key& lhs, const Key& rhs, Quaternionf& slope)
{
    for (int i = 0; i < 4; i++)
    {
        if (SteppedKey::IsStepped(lhs.outSlope[i], rhs.inSlope[i]))
            slope[i] = Vector3f::infinity;
    }
}

// Cached cubic of a quaternion segment, value = ((coeff[0]*d + coeff[1])*d + coeff[2])*d
// + coeff[3]: when any component is stepped the segment becomes the constant lhs value.
template <class Key> inline void ApplySteppedCache(const Key& lhs, const Key& rhs, Quaternionf coeff[4])
{
    for (int i = 0; i < 4; i++)
    {
        if (SteppedKey::IsStepped(lhs.outSlope[i], rhs.inSlope[i]))
        {
            coeff[0] = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
            coeff[1] = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
            coeff[2] = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
            coeff[3] = lhs.value;
            return;
        }
    }
}
