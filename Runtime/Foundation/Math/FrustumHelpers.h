#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Plane.h"

#include <cstdint>

class Matrix4x4f;

// View volumes as point sets. An eight-corner frustum lists the clip-space corners
// (-1,-1,-1), (+1,-1,-1), (+1,+1,-1), (-1,+1,-1), then the same at z = +1: corners 0-3 are the
// near face, corner i + 4 lies behind corner i.

// Each clip-space corner through clipToWorld with division by w; (0,0,0) when |w| <= 1e-7.
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8]);
// The part of the frustum between two depth fractions (0 = near face, 1 = far face).
void SliceFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f out[8]);
// A sphere enclosing the eight corners, tight for symmetric slices.
void BoundingSphereOfFrustumCorners(const Vector3f corners[8], Vector3f& center, float& radius);
// The sphere through four points; the points must not be coplanar.
void CircumscribedSphere(const Vector3f points[4], Vector3f& center, float& radius);
// Apex (the matrix's translation), then the base corners (-,-), (+,-), (+,+), (-,+) of
// (+-depth/divisor, +-depth/divisor, depth) through the matrix.
void GetPyramidPoints(float depth, float divisor, const Matrix4x4f& matrix, Vector3f points[5]);

// Keeps the part of the polygon in front of or on the plane. Every vertex made on the plane is
// also written to cutPoints[cutCount++]. The output must hold 2 * vertexCount vertices and the
// cut list vertexCount more points. Returns whether any vertex is left; fewer than three input
// vertices give none.
bool ClipPolygonAgainstPlane(int vertexCount, const Vector3f* vertices, const Plane& plane, int& outCount,
                             Vector3f* outVertices, int& cutCount, Vector3f* cutPoints);

// Clips every polygon of the list (vertex counts one byte per polygon) against the plane,
// projects what is left through worldToClip and enlarges bounds by it; x and y of the result are
// then limited to [-1, 1].
void CalculateClippedHullClipSpaceBounds(const Vector3f* polygonVertices, const uint8_t* vertexCounts,
                                         int polygonCount, const Plane& plane, const Matrix4x4f& worldToClip,
                                         MinMaxAABB& bounds);

// The frustum hull cut down to the bounds, each vertex followed by its exit point from the
// bounds along -direction. Empty when the frustum misses the bounds.
void CalculateBoundedFrustumHullPoints(const Vector3f corners[8], const Vector3f& direction,
                                       const MinMaxAABB& bounds, dynamic_array<Vector3f>& points);
