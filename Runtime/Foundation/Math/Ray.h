#pragma once

#include "Runtime/Foundation/Math/Vector3.h"

// Half-line from origin along direction. The direction need not be normalised: ray
// parameters are in units of its length.
class Ray
{
public:
    Vector3f origin;
    Vector3f direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}

    const Vector3f& GetOrigin() const { return origin; }
    const Vector3f& GetDirection() const { return direction; }
    Vector3f GetPoint(float t) const { return origin + direction * t; }
};
