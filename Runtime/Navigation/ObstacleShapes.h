#pragma once
// Geometry of capsule and box obstacles: world bounds, the part of a shape inside a height band
// (a circle, a flat capsule or a convex polygon in the x,z plane) and how deep a circle reaches
// into it. 2D points are (x, z) pairs of world coordinates.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

// A NavMeshObstacle's shape as carving takes it.
struct NavMeshCarveShape
{
    int32_t shape;    // 0 capsule, 1 box
    Vector3f center;  // world centre
    Vector3f extents; // box: world half extents along its axes; capsule: (radius, half height, radius)
    Vector3f xAxis, yAxis, zAxis;
    MinMaxAABB bounds;
};

typedef dynamic_array<Vector2f> dtPoint2DList;

void CalcCapsuleWorldExtents(Vector3f& out, const Vector3f& extents, const Vector3f& xAxis,
                             const Vector3f& yAxis, const Vector3f& zAxis);
void CalcBoxWorldExtents(Vector3f& out, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis,
                         const Vector3f& zAxis);
void GetCapsuleRadiusAndHalfSegment(const Vector3f& extents, float& radius, float& halfSegment);
void GetBoxEdgeCorners(int edge, const Vector3f* corners, Vector3f& a, Vector3f& b);
// The x,z points of the box's part strictly between the heights; only 8 corners are sliced.
void SliceBoxInHeightBand(dtPoint2DList& out, const Vector3f* corners, int cornerCount, float yMin,
                          float yMax);
bool ComparePoint2DXY(const Vector2f& a, const Vector2f& b);
// Monotone-chain hull in the winding of navigation polygons; sorts points in place.
void ConvexHull2D(dtPoint2DList& out, dtPoint2DList& points);
// Hull edges pushed out by radius (four floats each) and the hull vertices; returns the hull
// vertex count, 0 when the slice has fewer than 3. The caller gives room for 32 entries.
int BuildBoxSliceSegments(float* segments, Vector2f* hullVerts, const Vector3f* corners, float yMin,
                          float yMax, float radius);
void PolygonCentroid2D(const dtPoint2DList& poly, Vector2f& out);
bool CirclePenetration2D(float& depth, const dtPoint2DList& hull, const Vector2f& point, float radius);
bool CirclePenetrationIntoBox(float& depth, const Vector3f* corners, const Vector3f& position, float radius,
                              float yMin, float yMax);
// 0: the band misses the capsule; 1: a circle at out[0]; 2: a flat capsule out[0]-out[1].
int SliceCapsuleInHeightBand(Vector2f out[4], float& radius, const Vector3f& center, const Vector3f& extents,
                             const Vector3f& up, float yMin, float yMax);
bool CirclePenetrationIntoCapsule(float& depth, const Vector3f& center, const Vector3f& extents,
                                  const Vector3f& up, const Vector3f& position, float radius, float yMin,
                                  float yMax);

// The most points a box slice can give: 8 corners and 2 crossings on each of 12 edges.
const int kMaxBoxSlicePoints = 32;
