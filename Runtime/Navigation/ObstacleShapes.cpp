/*
 * Cuts capsules and boxes with a horizontal height band and measures how deep a circle reaches
 * into the flat result. A box goes through SliceBoxInHeightBand for raw points and ConvexHull2D to
 * order them, then to BuildBoxSliceSegments for pushed-out edges or CirclePenetration2D for a
 * depth. A capsule goes through SliceCapsuleInHeightBand, which gives a circle or a segment with a
 * radius. The hull's winding ties these steps together: outward normals and inside tests depend on
 * it and must change with it.
 */
#include "Runtime/Navigation/ObstacleShapes.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/MathUtility.h"

#include <algorithm>
#include <cmath>

namespace
{
// The two indices of each pair differ in a single bit, so the corners must be numbered with one
// bit per box axis.
const int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                              {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Positive when p is on the inner side of hull edge a-b: a (0, 0), b (0, 1) and p (1, 0) give 1.
// Zero means the three are in line.
float Cross(const Vector2f& a, const Vector2f& b, const Vector2f& p)
{
    return (b.y - a.y) * (p.x - a.x) - (p.y - a.y) * (b.x - a.x);
}

Vector2f Lerp2D(const Vector2f& p0, const Vector2f& p1, float t)
{
    t = Clamp01(t);
    return Vector2f(p1.x * t + p0.x * (1.0f - t), p1.y * t + p0.y * (1.0f - t));
}

float Length2D(const Vector2f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}
} // namespace

void GetCapsuleRadiusAndHalfSegment(const Vector3f& extents, float& radius, float& halfSegment)
{
    // Extents (0.5, 1, 0.5) give radius 0.5 and half segment 0.5. A half height below the radius
    // gives a half segment of 0, a sphere.
    radius = extents.z > extents.x ? extents.z : extents.x;
    const float h = extents.y - radius;
    halfSegment = h > 0.0f ? h : 0.0f;
}

void CalcCapsuleWorldExtents(Vector3f& out, const Vector3f& extents, const Vector3f&, const Vector3f& yAxis,
                             const Vector3f&)
{
    float radius = 0.0f, halfSegment = 0.0f;
    GetCapsuleRadiusAndHalfSegment(extents, radius, halfSegment);
    // Only the segment's reach depends on the tilt; the end spheres add the full radius on every
    // world axis.
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(yAxis[i]) * halfSegment + radius;
}

void CalcBoxWorldExtents(Vector3f& out, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis,
                         const Vector3f& zAxis)
{
    for (int i = 0; i < 3; ++i)
        out[i] = extents.x * std::fabs(xAxis[i]) + extents.y * std::fabs(yAxis[i]) +
                 extents.z * std::fabs(zAxis[i]);
}

void GetBoxEdgeCorners(int edge, const Vector3f* corners, Vector3f& a, Vector3f& b)
{
    a = corners[kBoxEdges[edge][0]];
    b = corners[kBoxEdges[edge][1]];
}

void SliceBoxInHeightBand(dtPoint2DList& out, const Vector3f* corners, int cornerCount, float yMin,
                          float yMax)
{
    // Cleared before the count check, so a wrong corner count yields an empty list and not old
    // points.
    out.clear();
    out.reserve(12);
    if (cornerCount != 8)
        return;
    for (int i = 0; i < 8; ++i)
        if (yMin < corners[i].y && corners[i].y < yMax)
            out.push_back(Vector2f(corners[i].x, corners[i].z));
    for (int e = 0; e < 12; ++e)
    {
        Vector3f lo = corners[kBoxEdges[e][0]], hi = corners[kBoxEdges[e][1]];
        if (lo.y > hi.y)
            std::swap(lo, hi);
        const float heights[2] = {yMax, yMin};
        // The strict tests also skip level edges, so the division below never sees a zero height.
        // With ends at 0 and 2, height 0.5 gives t = 0.25.
        for (float y : heights)
            if (lo.y < y && y < hi.y)
            {
                const float t = (y - lo.y) / (hi.y - lo.y);
                out.push_back(Vector2f(hi.x * t + lo.x * (1.0f - t), hi.z * t + lo.z * (1.0f - t)));
            }
    }
}

bool ComparePoint2DXY(const Vector2f& a, const Vector2f& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

void ConvexHull2D(dtPoint2DList& out, dtPoint2DList& points)
{
    out.clear();
    const size_t n = points.size();
    if (n == 0)
        return;
    out.reserve(n + 1);
    std::sort(points.begin(), points.end(), ComparePoint2DXY);
    for (size_t i = 0; i < n; ++i)
    {
        // Popping on zero as well drops duplicates and points in the middle of a straight edge.
        while (out.size() >= 2 && Cross(out[out.size() - 2], out[out.size() - 1], points[i]) <= 0.0f)
            out.pop_back();
        out.push_back(points[i]);
    }
    // The way back may pop only points it has added itself, so the last point of the first chain
    // stays.
    const size_t lowerSize = out.size() + 1;
    for (size_t k = n - 1; k-- > 0;)
    {
        while (out.size() >= lowerSize && Cross(out[out.size() - 2], out[out.size() - 1], points[k]) <= 0.0f)
            out.pop_back();
        out.push_back(points[k]);
    }
    // The way back ends on the starting point again, and this removes the repeat. A single input
    // point is removed too, which leaves an empty hull.
    out.pop_back();
}

int BuildBoxSliceSegments(float* segments, Vector2f* hullVerts, const Vector3f* corners, float yMin,
                          float yMax, float radius)
{
    dtPoint2DList slice(kMemTempAlloc), hull(kMemTempAlloc);
    SliceBoxInHeightBand(slice, corners, 8, yMin, yMax);
    ConvexHull2D(hull, slice);
    const int n = static_cast<int>(hull.size());
    if (n < 3)
        return 0;
    for (int k = 0; k < n; ++k)
    {
        const Vector2f& a = hull[static_cast<size_t>(k)];
        const Vector2f& b = hull[static_cast<size_t>((k + 1) % n)];
        const Vector2f d(b.x - a.x, b.y - a.y);
        const float len = Length2D(d);
        Vector2f normal(0.0f, 0.0f);
        // In this winding (-d.y, d.x) points outwards: the edge (0, 0)-(0, 1) with the interior at
        // positive x gives (-1, 0). An edge of 1e-5 or less keeps a zero normal and is not pushed
        // out.
        if (len > 1e-5f)
            normal = Vector2f(-d.y / len, d.x / len);
        float* s = segments + 4 * k;
        s[0] = a.x + normal.x * radius;
        s[1] = a.y + normal.y * radius;
        s[2] = b.x + normal.x * radius;
        s[3] = b.y + normal.y * radius;
        hullVerts[k] = a;
    }
    return n;
}

// The mean of the vertices, not the centre of area. For a convex hull it still lies inside, which
// is enough for the ray in CirclePenetration2D.
void PolygonCentroid2D(const dtPoint2DList& poly, Vector2f& out)
{
    out = Vector2f(0.0f, 0.0f);
    if (poly.empty())
        return;
    for (const Vector2f& p : poly)
    {
        out.x += p.x;
        out.y += p.y;
    }
    const float inv = 1.0f / static_cast<float>(poly.size());
    out.x *= inv;
    out.y *= inv;
}

// Follows the ray from the centroid through p to the hull edge it leaves by and measures against
// that edge alone, which need not be the nearest one.
bool CirclePenetration2D(float& depth, const dtPoint2DList& hull, const Vector2f& p, float radius)
{
    depth = 0.0f;
    if (hull.empty())
        return false;
    Vector2f c;
    PolygonCentroid2D(hull, c);
    const Vector2f dir(p.x - c.x, p.y - c.y);
    auto X = [&](const Vector2f& v) { return dir.y * (v.x - c.x) - (v.y - c.y) * dir.x; };
    const int n = static_cast<int>(hull.size());
    int found = -1;
    for (int i = 0; i < n; ++i)
    {
        const int e = (i + n - 1) % n;
        // The sign goes from negative to positive where the ray leaves the hull, and the other way
        // on the far side. With p on the centroid all values are 0, so the edge ending at hull[0]
        // is taken.
        if (X(hull[static_cast<size_t>(e)]) <= 0.0f && X(hull[static_cast<size_t>(i)]) >= 0.0f)
        {
            found = i;
            break;
        }
    }
    if (found < 0)
        return false;
    const Vector2f& a = hull[static_cast<size_t>((found + n - 1) % n)];
    const Vector2f& b = hull[static_cast<size_t>(found)];
    const Vector2f s(b.x - a.x, b.y - a.y);
    const float L = s.x * s.x + s.y * s.y;
    Vector2f q = a;
    if (L != 0.0f)
    {
        const float t = ((p.x - a.x) * s.x + (p.y - a.y) * s.y) / L;
        if (t >= 1.0f)
            q = b;
        else if (t > 0.0f)
            q = Vector2f(b.x * t + a.x * (1.0f - t), b.y * t + a.y * (1.0f - t));
    }
    const float dist = Length2D(Vector2f(q.x - p.x, q.y - p.y));
    const float side = (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
    // Negative means that p is inside. With radius 0.5, a centre 0.2 inside the edge gives 0.7,
    // and one 0.2 outside gives 0.3.
    if (side < 0.0f)
    {
        depth = dist + radius;
        return true;
    }
    if (dist * dist >= radius * radius)
        return false;
    depth = radius - dist;
    return true;
}

bool CirclePenetrationIntoBox(float& depth, const Vector3f* corners, const Vector3f& position, float radius,
                              float yMin, float yMax)
{
    dtPoint2DList slice(kMemTempAlloc), hull(kMemTempAlloc);
    SliceBoxInHeightBand(slice, corners, 8, yMin, yMax);
    ConvexHull2D(hull, slice);
    // Fewer than three hull points enclose no area, so they count as no contact.
    if (hull.size() > 2)
        return CirclePenetration2D(depth, hull, Vector2f(position.x, position.z), radius);
    depth = 0.0f;
    return false;
}

int SliceCapsuleInHeightBand(Vector2f out[4], float& radius, const Vector3f& center, const Vector3f& extents,
                             const Vector3f& upIn, float yMin, float yMax)
{
    float r = 0.0f, h = 0.0f;
    GetCapsuleRadiusAndHalfSegment(extents, r, h);
    // Turning a downward axis round makes p0 the lower end, so bottom is never above top in the
    // cases below.
    const Vector3f up = upIn.y < 0.0f ? Vector3f(-upIn.x, -upIn.y, -upIn.z) : upIn;
    const Vector2f p0(center.x - up.x * h, center.z - up.z * h);
    const Vector2f p1(center.x + up.x * h, center.z + up.z * h);
    const float bottom = center.y - up.y * h;
    const float top = center.y + up.y * h;
    const float span = top - bottom;
    // Zero for an upright capsule, growing to the full radius for a level one.
    const float G = (1.0f - up.y) * r;
    // Within about 8 degrees of vertical, a band that meets only an end cap is reduced to one
    // circle.
    const bool steep = up.y > 0.99f;
    // Lerp2D clamps t, so a cut never leaves the axis segment.
    auto at = [&](float t) { return span > 0.0f ? Lerp2D(p0, p1, t) : (t > 0.5f ? p1 : p0); };

    if (bottom > yMax)
    {
        const float c = bottom - yMax;
        if (c > r)
            return 0;
        out[0] = p0;
        // The section of the end sphere at the band's edge: r = 0.5 and c = 0.3 give 0.4.
        radius = std::sqrt(r * r - c * c);
        if (steep)
            return 1;
        // The segment ends at the last axis point whose sphere still reaches down to the band
        // top (its height minus r is yMax).
        out[1] = r > top - yMax ? p1 : at((yMax - bottom + r) / span);
        return 2;
    }
    if (yMin > top)
    {
        const float c = yMin - top;
        if (c > r)
            return 0;
        out[0] = p1;
        radius = std::sqrt(r * r - c * c);
        if (steep)
            return 1;
        out[1] = r > yMin - bottom ? p0 : at((yMin - bottom - G) / span);
        return 2;
    }
    radius = r;
    // Cut ends are moved outwards by G to allow for the tilt. With bottom 0, top 2 and yMin 0.5,
    // an upright capsule is cut at t = 0.25; with up.y 0.5 and r 0.4, G is 0.2 and t is 0.15. An
    // exactly upright capsule gives two equal points here but still returns 2.
    out[0] = yMin > bottom ? at((yMin - bottom - G) / span) : p0;
    out[1] = top > yMax ? at((yMax - bottom + G) / span) : p1;
    return 2;
}

bool CirclePenetrationIntoCapsule(float& depth, const Vector3f& center, const Vector3f& extents,
                                  const Vector3f& up, const Vector3f& position, float radius, float yMin,
                                  float yMax)
{
    depth = 0.0f;
    Vector2f slice[4];
    float sliceRadius = 0.0f;
    const int k = SliceCapsuleInHeightBand(slice, sliceRadius, center, extents, up, yMin, yMax);
    if (k == 0)
        return false;
    const Vector2f p(position.x, position.z);
    float d;
    if (k == 1)
        d = Length2D(Vector2f(p.x - slice[0].x, p.y - slice[0].y)) - sliceRadius - radius;
    else
        d = DistancePointSegment2D(p, slice[0], slice[1]) - sliceRadius - radius;
    // Mere touching counts as contact with depth 0, whereas CirclePenetration2D rejects it. A
    // distance of 0.8 with both radii 0.5 gives a depth of 0.2.
    if (d <= 0.0f)
    {
        depth = -d;
        return true;
    }
    return false;
}
