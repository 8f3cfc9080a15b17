/*
 * Answers distance, containment, clipping and overlap questions for points, segments, triangles
 * and polygons, with small helpers for box corners, angles, border profiles and sorted lists. The
 * functions are free and keep no state, so they can be called in any order, and results leave
 * through the return value and the caller's references or arrays. Polygon loops pair vertex i with
 * its predecessor j, so edge j starts at verts[j], and edge indices in results mean that.
 * dtPointInPolygon and dtIntersectSegmentPoly2D depend on the winding for which dtTriArea2D is
 * positive, while the crossing count and the overlap test accept either.
 */
#include "Runtime/Navigation/NavMeshMath.h"

#include <cmath>
#include <cfloat>

// Compares squared distance with a squared tolerance, which saves the root; points exactly the
// tolerance apart are not equal.
bool dtVequal(const Vector3f& p, const Vector3f& q)
{
    // (1/16384)^2
    return dtVdistSqr(p, q) < 3.7252903e-9f;
}

float dtVdist(const Vector3f& p, const Vector3f& q)
{
    return static_cast<float>(std::sqrt(static_cast<double>(dtVdistSqr(p, q))));
}

// Projects pt onto the segment in plan and clamps to its ends; t is the clamped fraction from p to
// q. With p (0,0), q (10,0) and pt (12,3) in x-z, the raw fraction 1.2 becomes 1 and the result is
// 4 + 9 = 13.
float dtDistancePtSegSqr2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t)
{
    const float dx = dtSub(q.x, p.x);
    const float dz = dtSub(q.z, p.z);
    const float d = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dz) * dz);
    // A segment without length in plan, a vertical one included, would divide by zero below, so it
    // is treated as the point p.
    if (d == 0.0f)
    {
        t = 0.0f;
        return dtVdist2DSqr(pt, p);
    }
    float tt = static_cast<float>(
        (static_cast<double>(dx) * dtSub(pt.x, p.x) + static_cast<double>(dz) * dtSub(pt.z, p.z)) / d);
    // Written as a negated comparison so that a NaN fraction also ends up as 0.
    if (!(tt >= 0.0f))
        tt = 0.0f;
    else if (tt > 1.0f)
        tt = 1.0f;
    t = tt;
    const float cx = static_cast<float>(p.x + static_cast<double>(dx) * tt);
    const float cz = static_cast<float>(p.z + static_cast<double>(dz) * tt);
    const double ex = static_cast<double>(cx) - pt.x;
    const double ez = static_cast<double>(cz) - pt.z;
    return static_cast<float>(ex * ex + ez * ez);
}

float dtDistancePtSegSqr2D(const Vector3f& pt, const Vector3f& p, const Vector3f& q)
{
    float t;
    return dtDistancePtSegSqr2D(pt, p, q, t);
}

// The same projection and clamp in three dimensions, so height counts in both the fraction and the
// distance.
float dtDistancePtSegSqr(const Vector3f& pt, const Vector3f& p, const Vector3f& q, float& t)
{
    const Vector3f pq = dtVsub(q, p);
    const float d = dtVdot(pq, pq);
    if (d == 0.0f)
    {
        t = 0.0f;
        return dtVdistSqr(pt, p);
    }
    float tt = dtVdot(dtVsub(pt, p), pq) / d;
    if (!(tt >= 0.0f))
        tt = 0.0f;
    else if (tt > 1.0f)
        tt = 1.0f;
    t = tt;
    return dtVdistSqr(dtVmad(p, pq, tt), pt);
}

// Finds which region of the triangle p projects into, testing corners and edges before the face.
// The order matters, because each later test relies on the earlier regions having been ruled out.
void dtClosestPtPointTriangle(Vector3f& closest, const Vector3f& p, const Vector3f& a, const Vector3f& b,
                              const Vector3f& c)
{
    const Vector3f ab = dtVsub(b, a);
    const Vector3f ac = dtVsub(c, a);
    const Vector3f ap = dtVsub(p, a);
    const float d1 = dtVdot(ab, ap);
    const float d2 = dtVdot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
    {
        closest = a;
        return;
    }
    const Vector3f bp = dtVsub(p, b);
    const float d3 = dtVdot(ab, bp);
    const float d4 = dtVdot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
    {
        closest = b;
        return;
    }
    // vc, and vb and va below, are the unscaled barycentric weights of c, b and a; a weight that
    // is not positive puts p on or beyond the edge opposite that corner.
    const float vc = static_cast<float>(static_cast<double>(d1) * d4 - static_cast<double>(d3) * d2);
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        // d1 - d3 is the squared length of ab, so the ratio is the fraction along it: d1 = 4 and
        // d3 = -12 give 4 / 16 = 0.25.
        closest = dtVmad(a, ab, d1 / dtSub(d1, d3));
        return;
    }
    const Vector3f cp = dtVsub(p, c);
    const float d5 = dtVdot(ab, cp);
    const float d6 = dtVdot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
    {
        closest = c;
        return;
    }
    const float vb = static_cast<float>(static_cast<double>(d5) * d2 - static_cast<double>(d1) * d6);
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        closest = dtVmad(a, ac, d2 / dtSub(d2, d6));
        return;
    }
    const float va = static_cast<float>(static_cast<double>(d3) * d6 - static_cast<double>(d5) * d4);
    const float d43 = dtSub(d4, d3);
    const float d56 = dtSub(d5, d6);
    if (va <= 0.0f && d43 >= 0.0f && d56 >= 0.0f)
    {
        closest = dtVmad(b, dtVsub(c, b), d43 / static_cast<float>(static_cast<double>(d43) + d56));
        return;
    }
    // Only the face is left, so the weights are scaled to sum to 1 and a's share is implied.
    const float s = 1.0f / static_cast<float>(static_cast<double>(va) + vb + vc);
    const float v = static_cast<float>(static_cast<double>(vb) * s);
    const float w = static_cast<float>(static_cast<double>(vc) * s);
    closest =
        Vector3f(static_cast<float>(a.x + static_cast<double>(ab.x) * v + static_cast<double>(ac.x) * w),
                 static_cast<float>(a.y + static_cast<double>(ab.y) * v + static_cast<double>(ac.y) * w),
                 static_cast<float>(a.z + static_cast<double>(ab.z) * v + static_cast<double>(ac.z) * w));
}

// Solves for p in plan as a + u * (c - a) + v * (b - a), then applies the same weights to the
// heights. h is written only when the result is true.
bool dtClosestHeightPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c,
                                  float& h)
{
    const Vector3f w0 = dtVsub(c, a);
    const Vector3f w1 = dtVsub(b, a);
    const Vector3f w2 = dtVsub(p, a);
    const float dot00 = dtVdot2D(w0, w0);
    const float dot01 = dtVdot2D(w0, w1);
    const float dot02 = dtVdot2D(w0, w2);
    const float dot11 = dtVdot2D(w1, w1);
    const float dot12 = dtVdot2D(w1, w2);
    // A zero determinant, from a triangle with no area in plan, makes the weights infinite or NaN,
    // and the test below then rejects them.
    const float inv =
        1.0f / static_cast<float>(static_cast<double>(dot00) * dot11 - static_cast<double>(dot01) * dot01);
    const float u =
        static_cast<float>((static_cast<double>(dot11) * dot02 - static_cast<double>(dot01) * dot12) * inv);
    const float v =
        static_cast<float>((static_cast<double>(dot00) * dot12 - static_cast<double>(dot01) * dot02) * inv);
    // The slack keeps a point on an edge shared by two triangles from being missed by both through
    // rounding.
    const float eps = 1e-4f;
    if (u >= -eps && v >= -eps && static_cast<float>(static_cast<double>(u) + v) <= 1.0f + eps)
    {
        h = static_cast<float>(a.y + static_cast<double>(w0.y) * u + static_cast<double>(w1.y) * v);
        return true;
    }
    return false;
}

// Rejects pt as soon as it lies on the outer side of one edge, which is valid for convex polygons
// only. Points on an edge count as inside, and zero vertices give true.
bool dtPointInPolygon(const Vector3f& pt, const Vector3f* verts, int n)
{
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector3f& vi = verts[i];
        const Vector3f& vj = verts[j];
        const double lhs = static_cast<double>(dtSub(vi.x, vj.x)) * dtSub(pt.z, vj.z);
        const double rhs = static_cast<double>(dtSub(vi.z, vj.z)) * dtSub(pt.x, vj.x);
        if (static_cast<float>(lhs) > static_cast<float>(rhs))
            return false;
    }
    return true;
}

// Fills edgeDist and edgeT, which need n entries each, and counts crossings of a ray towards +x to
// decide containment.
bool dtDistancePtPolyEdgesSqr(const Vector3f& pt, const Vector3f* verts, int n, float* edgeDist, float* edgeT)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector3f& vi = verts[i];
        const Vector3f& vj = verts[j];
        // The one-sided comparison counts a vertex at the ray's height once and skips edges level
        // in z, which would divide by zero below.
        if ((vi.z > pt.z) != (vj.z > pt.z))
        {
            const float x = static_cast<float>(
                static_cast<double>(dtSub(vj.x, vi.x)) * dtSub(pt.z, vi.z) / dtSub(vj.z, vi.z) + vi.x);
            if (pt.x < x)
                inside = !inside;
        }
        edgeDist[j] = dtDistancePtSegSqr2D(pt, vj, vi, edgeT[j]);
    }
    return inside;
}

// Clips the segment against each edge's half-plane, narrowing [tmin, tmax]. Crossing a square with
// x from 0 to 2 from x = -1 to x = 3 leaves 0.25 to 0.75. An index still -1 means that end was not
// clipped. Use the outputs only on true, as an early exit leaves them partly updated.
bool dtIntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int n,
                              float& tmin, float& tmax, int& segMin, int& segMax)
{
    const float eps = 1e-8f;
    tmin = 0.0f;
    tmax = 1.0f;
    segMin = -1;
    segMax = -1;
    const Vector3f dir = dtVsub(p1, p0);
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const Vector3f edge = dtVsub(verts[i], verts[j]);
        const Vector3f diff = dtVsub(p0, verts[j]);
        const float num =
            static_cast<float>(static_cast<double>(edge.z) * diff.x - static_cast<double>(edge.x) * diff.z);
        const float den =
            static_cast<float>(static_cast<double>(dir.z) * edge.x - static_cast<double>(dir.x) * edge.z);
        // A segment parallel to the edge never crosses it, so the side p0 lies on decides alone.
        if (std::fabs(den) < eps)
        {
            if (num < 0.0f)
                return false;
            continue;
        }
        const float t = num / den;
        // A negative den means the segment is entering this half-plane and can only raise tmin;
        // otherwise it is leaving and can only lower tmax.
        if (den < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                segMin = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else
        {
            if (t < tmax)
            {
                tmax = t;
                segMax = j;
                if (tmax < tmin)
                    return false;
            }
        }
    }
    return true;
}

namespace
{
void ProjectPoly(const Vector3f& axis, const Vector3f* poly, int n, float& rmin, float& rmax)
{
    rmin = rmax = dtVdot2D(axis, poly[0]);
    for (int i = 1; i < n; ++i)
    {
        const float d = dtVdot2D(axis, poly[i]);
        rmin = d < rmin ? d : rmin;
        rmax = d > rmax ? d : rmax;
    }
}

// Looks for a separating axis among the edge normals. The normals are not unit length, so eps is
// measured in units scaled by the edge length. Polygons that merely touch count as separated.
bool SeparatedOnEdgesOf(const Vector3f* edges, int nEdges, const Vector3f* polyA, int nA,
                        const Vector3f* polyB, int nB)
{
    const float eps = 1e-4f;
    for (int i = 0, j = nEdges - 1; i < nEdges; j = i++)
    {
        const Vector3f n(dtSub(edges[i].z, edges[j].z), 0.0f, -dtSub(edges[i].x, edges[j].x));
        float amin, amax, bmin, bmax;
        ProjectPoly(n, polyA, nA, amin, amax);
        ProjectPoly(n, polyB, nB, bmin, bmax);
        if (amin + eps > bmax || amax - eps < bmin)
            return true;
    }
    return false;
}
} // namespace

// Convex polygons overlap when no edge normal of either one separates them, so both edge sets must
// be tried. The count check also protects ProjectPoly, which reads vertex 0 unconditionally.
bool dtOverlapPolyPoly2D(const Vector3f* polyA, int nA, const Vector3f* polyB, int nB)
{
    if (nA <= 0 || nB <= 0)
        return false;
    if (SeparatedOnEdgesOf(polyA, nA, polyA, nA, polyB, nB))
        return false;
    if (SeparatedOnEdgesOf(polyB, nB, polyA, nA, polyB, nB))
        return false;
    return true;
}

void dtCalcBoxCorners(Vector3f corners[8], const Vector3f& centre, const Vector3f& extents,
                      const Vector3f& axis0, const Vector3f& axis1, const Vector3f& axis2)
{
    // Bits 0, 1 and 2 of i choose the sign along axis0, axis1 and axis2, so corner 5 is plus,
    // minus, plus.
    for (int i = 0; i < 8; ++i)
    {
        const float ex = (i & 1) ? extents.x : -extents.x;
        const float ey = (i & 2) ? extents.y : -extents.y;
        const float ez = (i & 4) ? extents.z : -extents.z;
        corners[i] = dtVmad(dtVmad(dtVmad(centre, axis0, ex), axis1, ey), axis2, ez);
    }
}

// Signed shortest turn from a to b, at most half a turn either way.
float DeltaAngleRad(float a, float b)
{
    const float twoPi = 6.2831855f;
    const float pi = 3.1415927f;
    float d = dtSub(b, a);
    const float q = static_cast<float>(static_cast<double>(d) / twoPi);
    // floor, unlike truncation, also brings negative differences into one positive turn: -4
    // becomes about 2.28.
    d = static_cast<float>(d - std::floor(static_cast<double>(q)) * twoPi);
    if (static_cast<double>(d) > static_cast<double>(pi))
        d = static_cast<float>(static_cast<double>(d) - twoPi);
    return d;
}

float dtTriArea2D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const double abx = dtSub(b.x, a.x);
    const double abz = dtSub(b.z, a.z);
    const double acx = dtSub(c.x, a.x);
    const double acz = dtSub(c.z, a.z);
    return static_cast<float>(acx * abz - abx * acz);
}

// Turns a border edge into (position, height) points, along z for sides 0 and 4 and along x for 2
// and 6; other sides give zeros.
void dtProjectEdgePoly2D(int side, int n, dtEdgePoint2D* points2D, const Vector3f* verts)
{
    int axis;
    if (side == 0 || side == 4)
        axis = 2;
    else if (side == 2 || side == 6)
        axis = 0;
    else
    {
        for (int i = 0; i < n; ++i)
            points2D[i] = dtEdgePoint2D{0.0f, 0.0f};
        return;
    }
    if (n <= 0)
        return;
    // Only the end vertices decide the direction, so a run at z 5, 3, 1 is read backwards and
    // comes out as 1, 3, 5.
    const bool forward = verts[n - 1][axis] > verts[0][axis];
    for (int i = 0; i < n; ++i)
    {
        const Vector3f& v = verts[forward ? i : n - 1 - i];
        points2D[i] = dtEdgePoint2D{v[axis], v.y};
    }
}

// Inserts in ascending key order; a full list drops the new point, whatever its key.
void dtInsertSortedPoint(int& count, const Vector3f& point, float key, dtSortedPoint* array, int capacity)
{
    if (count + 1 > capacity)
        return;
    int pos = 0;
    // Stops at the first key that is not smaller, so a new point goes before existing ones with an
    // equal key.
    while (pos < count && array[pos].key < key)
        ++pos;
    // Shifts from the top down so that no entry is overwritten before it has been copied.
    for (int i = count; i > pos; --i)
        array[i] = array[i - 1];
    array[pos].key = key;
    array[pos].point = point;
    ++count;
}
