/*
 * Tests a ray segment through its own axis-aligned box, so true means only that the segment may
 * hit a box; a slanted one can still miss it.
 */
#include "Runtime/Foundation/Interfaces/IRaycast.h"

#include <cmath>

namespace
{
// Inclusive overlap of two centre/extent boxes: boxes whose faces touch overlap.
bool OverlapsInclusive(const AABB& a, const AABB& b)
{
    const Vector3f d = a.m_Center - b.m_Center;
    return std::fabs(d.x) <= a.m_Extent.x + b.m_Extent.x && std::fabs(d.y) <= a.m_Extent.y + b.m_Extent.y &&
           std::fabs(d.z) <= a.m_Extent.z + b.m_Extent.z;
}

bool AnyOverlaps(const AABB& segmentBox, const AABB* boxes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (OverlapsInclusive(segmentBox, boxes[i]))
            return true;
    return false;
}
} // namespace

bool IRaycast::IntersectAny(const Vector3f& origin, const Vector3f& direction, float distance,
                            const AABB* boxes, size_t count)
{
    // Half the segment is both the offset to the centre and, through Abs, the extent, which a
    // negative direction would otherwise turn negative: x from 0 to -4 gives centre -2, extent 2.
    const Vector3f half = direction * distance * 0.5f;
    return AnyOverlaps(AABB(origin + half, Abs(half)), boxes, count);
}

bool IRaycast::IntersectAny(const BatchedRaycast& ray, const AABB* boxes, size_t count)
{
    const Vector3f half = (ray.end - ray.start) * 0.5f;
    return AnyOverlaps(AABB(ray.start + half, Abs(half)), boxes, count);
}

MinMaxAABB IRaycast::ComputeBatchAABB(const BatchedRaycast* rays, size_t count)
{
    MinMaxAABB box;
    for (size_t i = 0; i < count; ++i)
    {
        // Both ends are added because either may hold the minimum on an axis.
        box.Encapsulate(rays[i].start);
        box.Encapsulate(rays[i].end);
    }
    return box;
}
