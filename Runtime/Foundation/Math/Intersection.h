#pragma once

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Ray.h"
#include "Runtime/Foundation/Math/Sphere.h"
#include "Runtime/Foundation/Math/Vector2.h"

#include <cstdint>

class Matrix4x4f;
class Quaternionf;

// Measures, transforms and intersection tests of the bounding volumes. Each test states
// whether touching counts; a box or point lies behind a plane only at a strictly negative
// signed distance.

// Corner i of the box has +extent on x, y, z when bit 0, 1, 2 of i is set.
void GetAABBCorners(const AABB& box, Vector3f corners[8]);
// Counter-clockwise around the low-z face, then the same around the high-z face.
void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f corners[8]);

// Distance and containment.
float CalculateSqrDistance(const Vector3f& point, const AABB& box);
void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& closest, float& sqrDistance);
bool AABBContainsPoint(const AABB& box, const Vector3f& point);
bool IsAABBInsideAABB(const AABB& inner, const AABB& outer);
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
float DistancePointToSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
// The name the navigation callers use for the same distance: (x, z) pairs, the direction
// normalised when the segment is longer than 1e-5, the projection clamped to 0..length.
inline float DistancePointSegment2D(const Vector2f& point, const Vector2f& segStart, const Vector2f& segEnd)
{
    return DistancePointToSegment2D(point, segStart, segEnd);
}

// Transforms of boxes. The matrix forms use the affine part only.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& result);
void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result);
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                          AABB& result);
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& result);
void TransformAABBCorners(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& result);

// Box-box and box-sphere.
bool IntersectAABBAABB(const AABB& a, const AABB& b);          // touching boxes do not intersect
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b); // touching counts
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
bool CalculateIntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& result);
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
// transformType: 0 = no scale, bit 1 (value 2) = non-uniform scale, other values = uniform
// scale (as the transform's type word).
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& localToWorld, int transformType,
                                    const Sphere& worldSphere);

// Box against planes: a box that is not fully behind any tested plane passes.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int planeCount);
bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6]);
bool IntersectAABBPlaneBits(const AABB& box, const Plane* planes, uint32_t planeMask);
bool IntersectAABBPlaneArray(const Plane* planes, int planeCount, const AABB& box);

// Packed plane groups: per group of four planes, the four normal x, the four normal y, the four
// normal z and the four distances. Returns the padded plane count; the padding slots repeat the
// last plane so that they change no result.
int PrepareOptimizedPlanes(const Plane* planes, int planeCount, float* packed);
inline int GetOptimizedPlaneFloatCount(int planeCount)
{
    return planeCount < 1 ? 0 : ((planeCount - 1) / 4 + 1) * 16;
}
bool IntersectAABBOptimizedPlanes(const AABB& box, const float* packed, int paddedPlaneCount);
bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const float* packed, int paddedPlaneCount);
float DistanceBehindPlanes(const Vector3f& point, const Plane* planes, int planeCount);

// Rays, segments and triangles.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear, float& tFar);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear);
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& point);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool IntersectRayMinMaxAABBExit(const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box,
                                Vector3f& exitPoint);
