/*
 * Tests boxes, spheres, planes, rays and triangles against each other and moves boxes between
 * spaces, with free functions that keep no state. Box-to-sphere tests build on the closest-point
 * search or on distances along the box axes. The plane tests compare a box's reach along the
 * normal with its centre's distance, and the packed variants do so for four planes at a time once
 * PrepareOptimizedPlanes has laid them out. Whether touching counts as a hit differs from test to
 * test, and so does what a miss leaves in the outputs.
 */
#include "Runtime/Foundation/Math/Intersection.h"

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Quaternion.h"

#include <algorithm>

void GetAABBCorners(const AABB& box, Vector3f corners[8])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // The bits of i choose the sign for x, y and z, so corner 5 is (+x, -y, +z).
    // GetMinMaxAABBCorners uses another order, so indices are not interchangeable between the two.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y),
                              c.z + ((i & 4) ? e.z : -e.z));
}

void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f corners[8])
{
    const Vector3f& lo = box.m_Min;
    const Vector3f& hi = box.m_Max;
    // Corners 0-3 go round the low z face, and corner i + 4 lies opposite corner i on the high z
    // face.
    corners[0] = Vector3f(lo.x, lo.y, lo.z);
    corners[1] = Vector3f(hi.x, lo.y, lo.z);
    corners[2] = Vector3f(hi.x, hi.y, lo.z);
    corners[3] = Vector3f(lo.x, hi.y, lo.z);
    corners[4] = Vector3f(lo.x, lo.y, hi.z);
    corners[5] = Vector3f(hi.x, lo.y, hi.z);
    corners[6] = Vector3f(hi.x, hi.y, hi.z);
    corners[7] = Vector3f(lo.x, hi.y, hi.z);
}

// Clamps the offset from the centre to the extent on each axis and sums the squared overshoot.
// With extent 1 and offset (3, 0, -2) the offset becomes (1, 0, -1) and the squared distance 4 + 1
// = 5.
void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& closest, float& sqrDistance)
{
    Vector3f d = point - box.m_Center;
    float sqr = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float e = box.m_Extent[i];
        if (d[i] < -e)
        {
            const float delta = d[i] + e;
            sqr += delta * delta;
            d[i] = -e;
        }
        else if (d[i] > e)
        {
            const float delta = d[i] - e;
            sqr += delta * delta;
            d[i] = e;
        }
    }
    if (sqr != 0.0f)
    {
        closest = box.m_Center + d;
        sqrDistance = sqr;
    }
    else
    {
        // A point inside or on the box is returned as it came, without the rounding of subtracting
        // and adding the centre.
        closest = point;
        sqrDistance = 0.0f;
    }
}

float CalculateSqrDistance(const Vector3f& point, const AABB& box)
{
    Vector3f closest;
    float sqr;
    CalculateClosestPoint(point, box, closest, sqr);
    return sqr;
}

// Points on a face count as contained.
bool AABBContainsPoint(const AABB& box, const Vector3f& point)
{
    const Vector3f lo = box.GetMin();
    const Vector3f hi = box.GetMax();
    return lo.x <= point.x && point.x <= hi.x && lo.y <= point.y && point.y <= hi.y && lo.z <= point.z &&
           point.z <= hi.z;
}

// Shared faces are allowed, so a box is inside itself.
bool IsAABBInsideAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
        if (innerMin[i] < outerMin[i] || innerMax[i] > outerMax[i])
            return false;
    return true;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Magnitude(Cross(c - a, b - a)) * 0.5f;
}

float DistancePointToSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    Vector2f d = b - a;
    const float length = Magnitude(d);
    // For a segment this short d stays unnormalised, but t is then at most 0.00001, so the result
    // is in effect the distance to a.
    if (length > 0.00001f)
        d = d / length;
    const float t = std::clamp(Dot(p - a, d), 0.0f, length);
    return Magnitude(a + d * t - p);
}

namespace
{
// extent' = |M| * extent over the 3x3 part.
Vector3f AbsTransformExtent(const Matrix3x3f& m, const Vector3f& e)
{
    Vector3f out;
    // Absolute values pick, for each output axis, the corner that reaches farthest along it. A
    // unit extent turned 45 degrees about z grows to about 1.414 in x and y.
    for (int r = 0; r < 3; ++r)
        out[r] = Abs(m.Get(r, 0)) * e.x + Abs(m.Get(r, 1)) * e.y + Abs(m.Get(r, 2)) * e.z;
    return out;
}
} // namespace

void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& result)
{
    result = AABB(matrix.MultiplyPoint3(box.m_Center), AbsTransformExtent(Matrix3x3f(matrix), box.m_Extent));
}

void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& result)
{
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    result = AABB(r.MultiplyVector3(box.m_Center) + position, AbsTransformExtent(r, box.m_Extent));
}

void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                          AABB& result)
{
    Matrix3x3f r;
    // The position comes off before the turn, in reverse of the forward transform. The conjugate
    // undoes the rotation only for a unit quaternion.
    QuaternionToMatrix(Conjugate(rotation), r);
    result = AABB(r.MultiplyVector3(box.m_Center - position), AbsTransformExtent(r, box.m_Extent));
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& result)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    // Growing from a default box relies on it starting out empty. Otherwise its initial contents
    // would be part of the result.
    MinMaxAABB bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    result = MinMaxToAABB(bounds);
}

void TransformAABBCorners(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& result)
{
    Vector3f corners[8];
    GetMinMaxAABBCorners(box, corners);
    MinMaxAABB bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    result = bounds;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    // Strict comparison, so boxes that merely touch do not intersect: centres 2 apart with extents
    // of 1 give false here and true in the inclusive variant. The negated form also makes a NaN
    // count as no intersection.
    for (int i = 0; i < 3; ++i)
        if (!(Abs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(Abs(b.m_Center[i] - a.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    // Touching boxes count as intersecting here, so the intersection below can have zero
    // thickness.
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    return true;
}

bool CalculateIntersectionMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& result)
{
    if (!IntersectMinMaxAABB(a, b))
        return false;
    // Minimums depend on minimums alone and maximums on maximums, so result may be the same object
    // as a or b. It is left unchanged when the boxes miss.
    result.m_Min = Max(a.m_Min, b.m_Min);
    result.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // Strict, so a sphere that just touches the box misses, and one of radius 0 misses even from
    // inside.
    return CalculateSqrDistance(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& m, int transformType,
                                    const Sphere& sphere)
{
    const int kNonUniformScaleBit = 2;
    if ((transformType & kNonUniformScaleBit) == 0)
    {
        // No or uniform scale: bring the sphere into the box's space.
        const float s = transformType == 0 ? 1.0f : 1.0f / Magnitude(m.GetAxisX());
        const Vector3f d = sphere.center - m.GetPosition();
        const float s2 = s * s;
        // The axes carry the scale, so the projection has to be divided by its square to reach
        // local units. With scale 2, s is 0.5; an offset of 4 along x gives 8 * 0.25 = 2, and a
        // radius of 2 becomes 1. The scale must not be zero.
        const Vector3f local(Dot(m.GetAxisX(), d) * s2, Dot(m.GetAxisY(), d) * s2, Dot(m.GetAxisZ(), d) * s2);
        const float r = sphere.radius * s;
        return CalculateSqrDistance(local, localBox) < r * r;
    }

    // Under non-uniform scale the sphere would become an ellipsoid in local space, so this part
    // works in world space. A sphere that holds the box centre is accepted at once.
    const Vector3f d = sphere.center - m.MultiplyPoint3(localBox.m_Center);
    const float r2 = sphere.radius * sphere.radius;
    if (SqrMagnitude(d) < r2)
        return true;

    Vector3f columns[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    Vector3f axes[3];
    float lengths[3];
    for (int k = 0; k < 3; ++k)
    {
        lengths[k] = Magnitude(columns[k]);
        // A collapsed column gives a zero axis instead of a division by zero.
        axes[k] = lengths[k] > 0.0f ? columns[k] / lengths[k] : Vector3f::zero;
    }
    const float skew =
        std::max({Abs(Dot(axes[0], axes[1])), Abs(Dot(axes[0], axes[2])), Abs(Dot(axes[1], axes[2]))});
    const bool skewed = skew > 0.0001f;
    if (skewed)
    {
        // Face normals of a skewed box: the columns of the inverse transpose of its axes.
        Matrix3x3f basis;
        basis.SetBasis(axes[0], axes[1], axes[2]);
        basis.InvertTranspose();
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f normal = basis.GetColumn(k);
            const float length = Magnitude(normal);
            axes[k] = length > 1e-5f ? normal / length : Vector3f::zero;
        }
    }
    float distances[3];
    for (int k = 0; k < 3; ++k)
    {
        // A face normal is perpendicular to the other two columns, so the half width along it
        // comes from its own column alone. In the unskewed case that is just the column's length
        // times the extent.
        const float half =
            skewed ? localBox.m_Extent[k] * Dot(axes[k], columns[k]) : lengths[k] * localBox.m_Extent[k];
        distances[k] = std::max(Abs(Dot(axes[k], d)) - Abs(half), 0.0f);
    }
    // Skewed normals are not perpendicular, so their distances can't be combined as squares. The
    // largest one is a lower bound of the true distance, so a sphere near an edge or corner may be
    // reported as a hit although it misses.
    if (skewed)
        return std::max({distances[0], distances[1], distances[2]}) < sphere.radius;
    return distances[0] * distances[0] + distances[1] * distances[1] + distances[2] * distances[2] < r2;
}

namespace
{
inline bool IsAABBBehindPlane(const AABB& box, const Plane& plane)
{
    // The first term is the farthest the box reaches along the normal from its centre. For normal
    // (1, 0, 0), distance 0, centre x = -3 and extent 1 the sum is 1 - 3 = -2, so the whole box is
    // behind. A box touching the plane is not. Both terms scale with the normal, so it need not
    // have unit length.
    return Dot(Abs(plane.normal), box.m_Extent) + (Dot(plane.normal, box.m_Center) + plane.distance) < 0.0f;
}
} // namespace

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int planeCount)
{
    // One plane with the box fully behind it is enough to reject. A box beyond a corner of the
    // volume may be behind no single plane and still pass. With no planes the answer is true.
    for (int i = 0; i < planeCount; ++i)
        if (IsAABBBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlaneBits(const AABB& box, const Plane* planes, uint32_t planeMask)
{
    // At most 32 bits: a mask with bit 31 set tests plane 31 and stops.
    for (uint32_t i = 0; i < 32; ++i)
    {
        const uint32_t bit = 1u << i;
        // No higher bit can be set from here on, so planes needs to reach only as far as the
        // mask's highest bit.
        if (bit > planeMask)
            break;
        if ((planeMask & bit) != 0 && IsAABBBehindPlane(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBPlaneArray(const Plane* planes, int planeCount, const AABB& box)
{
    // The mask is a 32-bit word; longer arrays test every plane.
    if (planeCount >= 32)
        return IntersectAABBPlanes(box, planes, planeCount);
    // The count is below 32 here, which keeps the shift defined. Five planes give 31; zero or a
    // negative count gives an empty mask, which accepts the box.
    const uint32_t mask = planeCount == 6 ? 63u : planeCount <= 0 ? 0u : (1u << planeCount) - 1u;
    return IntersectAABBPlaneBits(box, planes, mask);
}

// Stores planes in groups of 16 floats, four x, then four y, four z and four distances, and
// returns the count rounded up to a multiple of 4. The packed array must hold four floats for each
// plane of that count. Five planes give 8 and need 32 floats.
int PrepareOptimizedPlanes(const Plane* planes, int planeCount, float* packed)
{
    if (planeCount < 1)
        return 0;
    const int groups = (planeCount - 1) / 4 + 1;
    for (int g = 0; g < groups; ++g)
    {
        float* group = packed + g * 16;
        for (int lane = 0; lane < 4; ++lane)
        {
            // Spare lanes repeat the last plane, which can't change the outcome of a test.
            const Plane& p = planes[std::min(g * 4 + lane, planeCount - 1)];
            group[lane] = p.normal.x;
            group[4 + lane] = p.normal.y;
            group[8 + lane] = p.normal.z;
            group[12 + lane] = p.distance;
        }
    }
    return groups * 4;
}

bool IntersectAABBOptimizedPlanes(const AABB& box, const float* packed, int paddedPlaneCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int g = 0; g < paddedPlaneCount; g += 4, packed += 16)
    {
        // Four lanes at once; the loop is written so that it vectorises.
        bool behind = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float nx = packed[lane], ny = packed[4 + lane], nz = packed[8 + lane],
                        d = packed[12 + lane];
            const float dist = nx * c.x + ny * c.y + nz * c.z + d;
            const float support = Abs(nx) * e.x + Abs(ny) * e.y + Abs(nz) * e.z;
            // Results are gathered without leaving the lane loop, as an early exit would stop it
            // from vectorising. The exit comes after each group of four.
            behind |= dist + support < 0.0f;
        }
        if (behind)
            return false;
    }
    return true;
}

bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const float* packed, int paddedPlaneCount)
{
    const Vector3f& c = sphere.center;
    for (int g = 0; g < paddedPlaneCount; g += 4, packed += 16)
    {
        bool behind = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float dist =
                packed[lane] * c.x + packed[4 + lane] * c.y + packed[8 + lane] * c.z + packed[12 + lane];
            // Unlike the box test, this compares with a plain radius, so the normals must have
            // unit length.
            behind |= dist < -sphere.radius;
        }
        if (behind)
            return false;
    }
    return true;
}

// Returns how far the point is behind the nearest of the planes it is behind, or 0 when it is
// behind none. Signed distances -2, -5 and 3 give 2.
float DistanceBehindPlanes(const Vector3f& point, const Plane* planes, int planeCount)
{
    float closest = -Vector3f::infinity;
    for (int i = 0; i < planeCount; ++i)
    {
        const float dist = planes[i].GetDistanceToPoint(point);
        if (dist < 0.0f && dist > closest)
            closest = dist;
    }
    return closest == -Vector3f::infinity ? 0.0f : -closest;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outNear, float& outFar)
{
    float tNear = -Vector3f::infinity;
    float tFar = Vector3f::infinity;
    for (int i = 0; i < 3; ++i)
    {
        const float d = box.m_Center[i] - ray.origin[i];
        // A zero direction component gives an infinite inverse. With the origin strictly between
        // the two faces the axis then sets no limit; outside them both values are the same
        // infinity and the ray misses.
        const float inv = 1.0f / ray.direction[i];
        const float t1 = (d - box.m_Extent[i]) * inv;
        const float t2 = (d + box.m_Extent[i]) * inv;
        // The ray is inside the box where the ranges of the three axes overlap. From x = -5 along
        // +x, a box at 0 with extent 1 gives d = 5 and the range 4 to 6. A negative tFar means the
        // box lies behind the origin.
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
        if (tNear > tFar || tFar < 0.0f)
            return false;
    }
    // Distances are in units of the direction's length. The near value is negative when the ray
    // starts inside the box. On a miss neither output is written.
    outNear = tNear;
    outFar = tFar;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& tNear)
{
    float tFar;
    return IntersectRayAABB(ray, box, tNear, tFar);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t)
{
    const float denominator = Dot(plane.normal, ray.direction);
    if (Abs(denominator) <= 0.000001f)
        return false;
    // Solves normal . (origin + t * direction) + distance = 0. From y = 2 downwards to the plane y
    // = 0, t is -2 / -1 = 2.
    t = (-Dot(plane.normal, ray.origin) - plane.distance) / denominator;
    // An origin on the plane counts as a miss. t has been written even when the plane is behind,
    // so it means a hit only together with a true result.
    return t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& point)
{
    const Vector3f delta = p1 - p0;
    const float denominator = Dot(plane.normal, delta);
    // The delta is not normalised, so a very short segment can count as parallel too. A segment
    // lying in the plane gives false.
    if (Abs(denominator) <= 0.000001f)
        return false;
    const float t = (-Dot(plane.normal, p0) - plane.distance) / denominator;
    // Both end points belong to the segment, unlike the start of a ray in IntersectRayPlane.
    if (t < 0.0f || t > 1.0f)
        return false;
    point = p0 + delta * t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    // The determinant is near zero when the ray runs parallel to the triangle. Its sign tells the
    // side the ray comes from; dividing by the signed value below makes both sides count as hits.
    const float det = Dot(p, e1);
    if (Abs(det) < 0.000001f)
        return false;
    const Vector3f s = ray.origin - a;
    // u and v are the weights of b and c at the hit point. Testing u first saves the second cross
    // product for many misses.
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) / det;
    // u + v above 1 lies beyond the edge from b to c.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot(e2, q) / det;
    // A hit at the origin itself counts, and t is written just for a hit.
    if (hit < 0.0f)
        return false;
    t = hit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, t);
}

namespace
{
// Clips [tNear, tFar] against one face with denominator p and numerator q.
bool ClipSlab(float p, float q, float& tNear, float& tFar)
{
    // A negative p means the ray heads inwards through this face, so the crossing can only raise
    // tNear; a positive p means it leaves and can only lower tFar. From 0 along +1 with a box from
    // 2 to 5, the low face has p = -1, q = -2 and t = 2, and the high face p = 1, q = 5 and t = 5.
    if (p < -1e-10f)
    {
        const float t = q / p;
        if (t > tFar)
            return false;
        if (t > tNear)
            tNear = t;
    }
    else if (p > 1e-10f)
    {
        const float t = q / p;
        if (t < tNear)
            return false;
        if (t < tFar)
            tFar = t;
    }
    else if (q < 0.0f)
        return false;
    // A ray parallel to the face passes when it starts on the inner side, where q is zero or more.
    return true;
}
} // namespace

bool IntersectRayMinMaxAABBExit(const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box,
                                Vector3f& exitPoint)
{
    // Starting at 0 rejects boxes behind the origin and lets a ray begin inside the box.
    float tNear = 0.0f;
    float tFar = 1e30f;
    for (int axis = 2; axis >= 0; --axis)
    {
        if (!ClipSlab(-direction[axis], origin[axis] - box.m_Min[axis], tNear, tFar))
            return false;
        if (!ClipSlab(direction[axis], box.m_Max[axis] - origin[axis], tNear, tFar))
            return false;
    }
    // After both faces of the three axes, tFar is the nearest crossing on the way out. With a zero
    // direction inside the box it stays at 1e30, and the exit point is the origin itself.
    exitPoint = origin + direction * tFar;
    return true;
}
