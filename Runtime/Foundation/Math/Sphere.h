/*
 * Plain centre-and-radius value: by default a zero-radius sphere at the origin, with the given
 * radius stored as is.
 */
#pragma once

#include "Runtime/Foundation/Math/Vector3.h"

class Sphere
{
public:
    Vector3f center;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3f& c, float r) : center(c), radius(r) {}

    const Vector3f& GetCenter() const { return center; }
    float GetRadius() const { return radius; }
};
