#pragma once

#include "Runtime/Foundation/Math/Vector3.h"

// Plane and space geometry shared by the navigation mesh and its queries. 2D is the x-z plane
// (y up). Differences, dot products and squared lengths are formed in double precision from
// float inputs and rounded to float at each named step.

// Rounded sum, difference and product of two floats.
inline float dtAdd(float a, float b)
{
    return static_cast<float>(static_cast<double>(a) + static_cast<double>(b));
}
inline float dtMul(float a, float b)
{
    return static_cast<float>(static_cast<double>(a) * static_cast<double>(b));
}
inline float dtSub(float a, float b)
{
    return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
}
inline Vector3f dtVsub(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(dtSub(a.x, b.x), dtSub(a.y, b.y), dtSub(a.z, b.z));
}
inline float dtVdot(const Vector3f& a, const Vector3f& b)
{
    return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                              static_cast<double>(a.z) * b.z);
}
inline float dtVdot2D(const Vector3f& a, const Vector3f& b)
{
    return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.z) * b.z);
}
// p + d * t, each component rounded once.
inline Vector3f dtVmad(const Vector3f& p, const Vector3f& d, float t)
{
    return Vector3f(static_cast<float>(p.x + static_cast<double>(d.x) * t),
                    static_cast<float>(p.y + static_cast<double>(d.y) * t),
                    static_cast<float>(p.z + static_cast<double>(d.z) * t));
}
// p + (q - p) * t with the difference rounded first.
inline Vector3f dtVlerp(const Vector3f& p, const Vector3f& q, float t)
{
    return dtVmad(p, dtVsub(q, p), t);
}
inline float dtVdistSqr(const Vector3f& p, const Vector3f& q)
{
    const double dx = static_cast<double>(q.x) - p.x;
    const double dy = static_cast<double>(q.y) - p.y;
    const double dz = static_cast<double>(q.z) - p.z;
    return static_cast<float>(dx * dx + dy * dy + dz * dz);
}
inline float dtVdist2DSqr(const Vector3f& p, const Vector3f& q)
{
    const double dx = static_cast<double>(q.x) - p.x;
    const double dz = static_cast<double>(q.z) - p.z;
    return static_cast<float>(dx * dx + dz * dz);
}

bool dtVequal(const Vector3f& p, const Vector3f& q);
float dtVdist(const Vector3f& p, const Vector3f& q);
float dtDistancePtSegSqr2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t);
float dtDistancePtSegSqr2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q);
float dtDistancePtSegSqr(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t);
void dtClosestPtPointTriangle(Vector3f& closest, const Vector3f& p, const Vector3f& a, const Vector3f& b,
                              const Vector3f& c);
bool dtClosestHeightPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                  float& h);
bool dtPointInPolygon(const Vector3f& pt, const Vector3f* verts, int n);
bool dtDistancePtPolyEdgesSqr(const Vector3f& pt, const Vector3f* verts, int n, float* edgeDist,
                              float* edgeT);
bool dtIntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int n,
                              float& tmin, float& tmax, int& segMin, int& segMax);
bool dtOverlapPolyPoly2D(const Vector3f* polyA, int nA, const Vector3f* polyB, int nB);
void dtCalcBoxCorners(Vector3f corners[8], const Vector3f& centre, const Vector3f& extents,
                      const Vector3f& axis0, const Vector3f& axis1, const Vector3f& axis2);
float DeltaAngleRad(float a, float b);
// Signed doubled area of triangle a, b, c in the x-z plane.
float dtTriArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// A point of an edge profile on a tile border: (position along the border, height).
struct dtEdgePoint2D
{
    float u, y;
};
void dtProjectEdgePoly2D(int side, int n, dtEdgePoint2D* points2D, const Vector3f* verts);

// An entry of a list sorted by key.
struct dtSortedPoint
{
    float key;
    Vector3f point;
};
void dtInsertSortedPoint(int& count, const Vector3f& point, float key, dtSortedPoint* array, int capacity);
