#pragma once
// The raycast interface that the 3D physics module installs (GetRaycastInterface), and its
// static helpers that test a ray segment's bounding box against boxes.

#include "Runtime/Foundation/Math/AABB.h"

#include <cstddef>
#include <cstdint>

// One ray of a batch.
struct BatchedRaycast
{
    uint32_t index;
    Vector3f start;
    Vector3f end;

    BatchedRaycast() : index(0), start(0.0f, 0.0f, 0.0f), end(0.0f, 0.0f, 0.0f) {}
    BatchedRaycast(uint32_t i, const Vector3f& s, const Vector3f& e) : index(i), start(s), end(e) {}
};

class IRaycast
{
public:
    virtual ~IRaycast() {}

    // True at the first of the `count` boxes that overlaps (touching counts) the box around
    // the segment from `origin` to origin + direction * distance; false when none does.
    static bool IntersectAny(const Vector3f& origin, const Vector3f& direction, float distance,
                             const AABB* boxes, size_t count);
    // The same for the box between the batched ray's start and end points.
    static bool IntersectAny(const BatchedRaycast& ray, const AABB* boxes, size_t count);
    // The box around every ray's start and end point; the empty box for no rays.
    static MinMaxAABB ComputeBatchAABB(const BatchedRaycast* rays, size_t count);
};
