#include "Platform/PhysicsKit/ExactOverlap.h"
#include "Platform/PhysicsKit/ExactSweep.h"

#include <btBulletCollisionCommon.h>

#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace physx
{
namespace
{
// The cores are compared in double precision, about the first shape's origin: a float GJK over
// a Minkowski difference hundreds of metres long (a wide box against a small one) can stop on a
// face of its simplex with a distance of a millimetre between shapes that overlap by
// centimetres, and far from the world's origin the coordinates themselves leave little room.
struct D3
{
    double x = 0.0, y = 0.0, z = 0.0;
    D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    D3 operator*(double k) const { return {x * k, y * k, z * k}; }
    D3 operator-() const { return {-x, -y, -z}; }
    double dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
    D3 cross(const D3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};
D3 Of(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}

// A convex shape as a core (a point, a segment, a box or a set of points) and the radius
// around it, placed in the frame of the test.
struct Core
{
    enum class Kind
    {
        kPoint,
        kSegment,
        kBox,
        kPoints,
    };
    Kind kind = Kind::kPoint;
    double radius = 0.0;
    // The box's half extents; a segment's half length (in x), along axes[upAxis].
    D3 half;
    int upAxis = 0;
    // The hull's or the triangle's points, in the shape's own frame.
    const btConvexHullShape* hull = nullptr;
    btVector3 corners[3];
    int nbCorners = 0;
    // Where the shape stands: its origin and the columns of its rotation.
    D3 origin;
    D3 axes[3];

    void Place(const btTransform& transform, const D3& reference)
    {
        origin = Of(transform.getOrigin()) - reference;
        for (int i = 0; i < 3; ++i)
            axes[i] = Of(transform.getBasis().getColumn(i));
    }
    D3 ToWorld(const btVector3& local) const
    {
        return origin + axes[0] * local.x() + axes[1] * local.y() + axes[2] * local.z();
    }
    // The core's farthest point along the direction.
    D3 Support(const D3& direction) const
    {
        switch (kind)
        {
        case Kind::kPoint:
            return origin;
        case Kind::kSegment:
            return origin + axes[upAxis] * (axes[upAxis].dot(direction) >= 0.0 ? half.x : -half.x);
        case Kind::kBox:
            return origin + axes[0] * (axes[0].dot(direction) >= 0.0 ? half.x : -half.x) +
                   axes[1] * (axes[1].dot(direction) >= 0.0 ? half.y : -half.y) +
                   axes[2] * (axes[2].dot(direction) >= 0.0 ? half.z : -half.z);
        case Kind::kPoints:
            break;
        }
        const D3 local{axes[0].dot(direction), axes[1].dot(direction), axes[2].dot(direction)};
        const int count = hull != nullptr ? hull->getNumPoints() : nbCorners;
        btVector3 best(0, 0, 0);
        double farthest = -DBL_MAX;
        for (int i = 0; i < count; ++i)
        {
            const btVector3 point = hull != nullptr ? hull->getScaledPoint(i) : corners[i];
            const double along = Of(point).dot(local);
            if (along > farthest)
            {
                farthest = along;
                best = point;
            }
        }
        return ToWorld(best);
    }
    // How far the core reaches from its origin at most: the scale of the test's rounding.
    double Reach() const
    {
        switch (kind)
        {
        case Kind::kPoint:
            return 0.0;
        case Kind::kSegment:
            return half.x;
        case Kind::kBox:
            return std::sqrt(half.dot(half));
        case Kind::kPoints:
            break;
        }
        double reach = 0.0;
        const int count = hull != nullptr ? hull->getNumPoints() : nbCorners;
        for (int i = 0; i < count; ++i)
        {
            const D3 point = Of(hull != nullptr ? hull->getScaledPoint(i) : corners[i]);
            reach = std::max(reach, point.dot(point));
        }
        return std::sqrt(reach);
    }
};

bool CoreOf(const btCollisionShape* shape, Core& core)
{
    switch (shape->getShapeType())
    {
    case SPHERE_SHAPE_PROXYTYPE:
        core.kind = Core::Kind::kPoint;
        core.radius = static_cast<const btSphereShape*>(shape)->getRadius();
        return true;
    case CAPSULE_SHAPE_PROXYTYPE:
    {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        core.kind = Core::Kind::kSegment;
        core.radius = capsule->getRadius();
        core.upAxis = capsule->getUpAxis();
        core.half.x = capsule->getHalfHeight();
        return true;
    }
    case BOX_SHAPE_PROXYTYPE:
        // The margin-free box a box shape stands for (Bullet's box shrinks its core by its margin).
        core.kind = Core::Kind::kBox;
        core.half = Of(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
        return true;
    case CONVEX_HULL_SHAPE_PROXYTYPE:
        // Its support without margin is its scaled points.
        core.kind = Core::Kind::kPoints;
        core.hull = static_cast<const btConvexHullShape*>(shape);
        return core.hull->getNumPoints() > 0;
    case TRIANGLE_SHAPE_PROXYTYPE:
    {
        const auto* triangle = static_cast<const btTriangleShape*>(shape);
        core.kind = Core::Kind::kPoints;
        for (int i = 0; i < 3; ++i)
            core.corners[i] = triangle->m_vertices1[i];
        core.nbCorners = 3;
        return true;
    }
    default:
        return false;
    }
}

// The closest point to the origin of a simplex of the Minkowski difference; the simplex keeps
// only the vertices that point needs.
struct Simplex
{
    D3 points[4];
    int count = 0;

    // Of the segment ab.
    static D3 OnSegment(const D3& a, const D3& b, D3* kept, int& count)
    {
        const D3 ab = b - a;
        const double along = -a.dot(ab), length2 = ab.dot(ab);
        if (along <= 0.0 || length2 <= 0.0)
        {
            kept[0] = a;
            count = 1;
            return a;
        }
        if (along >= length2)
        {
            kept[0] = b;
            count = 1;
            return b;
        }
        kept[0] = a;
        kept[1] = b;
        count = 2;
        return a + ab * (along / length2);
    }
    // Of the triangle abc, by its Voronoi regions.
    static D3 OnTriangle(const D3& a, const D3& b, const D3& c, D3* kept, int& count)
    {
        const D3 ab = b - a, ac = c - a, ap = -a;
        const double d1 = ab.dot(ap), d2 = ac.dot(ap);
        if (d1 <= 0.0 && d2 <= 0.0)
        {
            kept[0] = a;
            count = 1;
            return a;
        }
        const D3 bp = -b;
        const double d3 = ab.dot(bp), d4 = ac.dot(bp);
        if (d3 >= 0.0 && d4 <= d3)
        {
            kept[0] = b;
            count = 1;
            return b;
        }
        const double vc = d1 * d4 - d3 * d2;
        if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        {
            kept[0] = a;
            kept[1] = b;
            count = 2;
            return a + ab * (d1 / (d1 - d3));
        }
        const D3 cp = -c;
        const double d5 = ab.dot(cp), d6 = ac.dot(cp);
        if (d6 >= 0.0 && d5 <= d6)
        {
            kept[0] = c;
            count = 1;
            return c;
        }
        const double vb = d5 * d2 - d1 * d6;
        if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        {
            kept[0] = a;
            kept[1] = c;
            count = 2;
            return a + ac * (d2 / (d2 - d6));
        }
        const double va = d3 * d6 - d5 * d4;
        if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
        {
            kept[0] = b;
            kept[1] = c;
            count = 2;
            return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        }
        const double total = va + vb + vc;
        if (!(total > 0.0))
        {
            // A triangle without area: the nearest of its edges.
            D3 best[2], other[2];
            int bestCount = 0, otherCount = 0;
            D3 point = OnSegment(a, b, best, bestCount);
            for (const auto& [p, q] : {std::pair{b, c}, std::pair{a, c}})
            {
                const D3 candidate = OnSegment(p, q, other, otherCount);
                if (candidate.dot(candidate) < point.dot(point))
                {
                    point = candidate;
                    std::copy(other, other + otherCount, best);
                    bestCount = otherCount;
                }
            }
            std::copy(best, best + bestCount, kept);
            count = bestCount;
            return point;
        }
        kept[0] = a;
        kept[1] = b;
        kept[2] = c;
        count = 3;
        // The origin's foot on the plane: for a sliver of a triangle (two of its corners far
        // apart on either side of the origin, the third close to one of them) the weights above
        // lose far more to rounding than the normal does.
        const D3 normal = ab.cross(ac);
        const double normal2 = normal.dot(normal);
        if (normal2 > 0.0)
            return normal * (normal.dot(a) / normal2);
        return a + ab * (vb / total) + ac * (vc / total);
    }

    // False when the origin lies inside the tetrahedron.
    bool Closest(D3& closest)
    {
        D3 kept[4];
        int keptCount = 0;
        switch (count)
        {
        case 1:
            closest = points[0];
            return true;
        case 2:
            closest = OnSegment(points[0], points[1], kept, keptCount);
            break;
        case 3:
            closest = OnTriangle(points[0], points[1], points[2], kept, keptCount);
            break;
        default:
        {
            // The faces whose outside the origin lies on (every face of a flat tetrahedron); none
            // of them: the origin is inside.
            static constexpr int kFaces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
            double nearest = DBL_MAX;
            bool outside = false;
            for (const auto& face : kFaces)
            {
                const D3 &a = points[face[0]], &b = points[face[1]], &c = points[face[2]],
                         &d = points[face[3]];
                const D3 normal = (b - a).cross(c - a);
                const double origin = -a.dot(normal), opposite = (d - a).dot(normal);
                if (opposite != 0.0 && origin * opposite > 0.0)
                    continue;
                D3 faceKept[3];
                int faceCount = 0;
                const D3 point = OnTriangle(a, b, c, faceKept, faceCount);
                outside = true;
                if (point.dot(point) < nearest)
                {
                    nearest = point.dot(point);
                    closest = point;
                    std::copy(faceKept, faceKept + faceCount, kept);
                    keptCount = faceCount;
                }
            }
            if (!outside)
                return false;
            break;
        }
        }
        std::copy(kept, kept + keptCount, points);
        count = keptCount;
        return true;
    }
};

// GJK over the two cores' Minkowski difference, stopped as soon as it shows a distance within
// the radii (overlap) or an axis along which the cores lie farther apart than that (apart).
// Shapes within a billionth of their size of touching count as touching.
OverlapAnswer CoresOverlap(const Core& a, const Core& b)
{
    const double reach = a.radius + b.radius;
    const D3 between = a.origin - b.origin;
    const double scale = std::sqrt(between.dot(between)) + a.Reach() + b.Reach() + reach;
    const double touching = reach + 1e-9 * scale;
    // The search starts from a point of the difference itself: the origins alone say nothing
    // (a hull's points, or a mesh's triangle, may lie far from the origin they stand at).
    const D3 first = between.dot(between) > 0.0 ? between : D3{1.0, 0.0, 0.0};
    D3 v = a.Support(-first) - b.Support(first);
    if (v.dot(v) <= touching * touching)
        return OverlapAnswer::kOverlap;
    Simplex simplex;
    constexpr int kMaxIterations = 64;
    for (int i = 0; i < kMaxIterations; ++i)
    {
        const D3 w = a.Support(-v) - b.Support(v);
        const double vv = v.dot(v), vw = v.dot(w);
        // The whole difference lies beyond vw / |v| along v.
        if (vw > 0.0 && vw * vw > touching * touching * vv)
            return OverlapAnswer::kApart;
        // No support point nearer than v: v is the distance.
        if (vv - vw <= 1e-14 * vv)
            break;
        bool seen = false;
        for (int k = 0; k < simplex.count; ++k)
            seen = seen ||
                   (simplex.points[k].x == w.x && simplex.points[k].y == w.y && simplex.points[k].z == w.z);
        if (seen)
            break;
        simplex.points[simplex.count++] = w;
        if (!simplex.Closest(v))
            return OverlapAnswer::kOverlap;
        if (v.dot(v) <= touching * touching)
            return OverlapAnswer::kOverlap;
    }
    return v.dot(v) <= touching * touching ? OverlapAnswer::kOverlap : OverlapAnswer::kApart;
}

// The triangles of a mesh or height field near the convex probe, each tested exactly.
struct TriangleTest : btTriangleCallback
{
    const Core& probe;
    const Core& mesh;
    OverlapAnswer answer = OverlapAnswer::kApart;

    TriangleTest(const Core& core, const Core& placement) : probe(core), mesh(placement) {}
    void processTriangle(btVector3* corners, int, int) override
    {
        if (answer == OverlapAnswer::kOverlap)
            return;
        // The corners are in the mesh's frame: the triangle stands where the mesh does.
        Core triangle = mesh;
        triangle.kind = Core::Kind::kPoints;
        for (int i = 0; i < 3; ++i)
            triangle.corners[i] = corners[i];
        triangle.nbCorners = 3;
        const OverlapAnswer one = CoresOverlap(probe, triangle);
        if (one != OverlapAnswer::kApart)
            answer = one;
    }
};

OverlapAnswer ConvexAgainst(const btCollisionShape* probeShape, const Core& probe, const btTransform& tp,
                            const btCollisionShape* target, const btTransform& tt, const D3& reference)
{
    if (target->isCompound())
    {
        // A height field is a compound of one placed terrain: each child on its own.
        const auto* compound = static_cast<const btCompoundShape*>(target);
        OverlapAnswer answer = OverlapAnswer::kApart;
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
        {
            const OverlapAnswer one = ConvexAgainst(probeShape, probe, tp, compound->getChildShape(i),
                                                    tt * compound->getChildTransform(i), reference);
            if (one == OverlapAnswer::kOverlap)
                return one;
            if (one == OverlapAnswer::kUndecided)
                answer = one;
        }
        return answer;
    }
    if (target->isConcave())
    {
        const btTransform local = tt.inverse() * tp;
        btVector3 minimum, maximum;
        probeShape->getAabb(local, minimum, maximum);
        Core placement;
        placement.Place(tt, reference);
        TriangleTest test(probe, placement);
        static_cast<const btConcaveShape*>(target)->processAllTriangles(&test, minimum, maximum);
        return test.answer;
    }
    Core core;
    if (!CoreOf(target, core))
        return OverlapAnswer::kUndecided;
    core.Place(tt, reference);
    return CoresOverlap(probe, core);
}
// Two spheres or capsules overlap where their core segments come within the sum of their
// radii: the segments' closest points in closed form (a crowd of controllers in one spot asks
// this of every pair).
double SegmentsDistance2(const RoundedShape& one, const RoundedShape& two)
{
    // In double precision: the segments of upright controllers are parallel to within float
    // rounding, where a float denominator below would be all noise.
    const D3 axis1 = Of(one.axis), axis2 = Of(two.axis);
    const D3 p1 = Of(one.centre) - axis1 * one.halfLength, p2 = Of(two.centre) - axis2 * two.halfLength;
    const D3 d1 = axis1 * (2.0 * one.halfLength), d2 = axis2 * (2.0 * two.halfLength);
    const D3 r = p1 - p2;
    const double a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    const double kTiny = 1e-20;
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    double s = 0.0, t = 0.0;
    if (a <= kTiny && e <= kTiny)
        return r.dot(r);
    if (a <= kTiny)
        t = unit(f / e);
    else
    {
        const double c = d1.dot(r);
        if (e <= kTiny)
            s = unit(-c / a);
        else
        {
            // Parallel segments take any s: t then finds the nearest point to it, or is
            // clamped and s found again from it.
            const double b = d1.dot(d2), denominator = a * e - b * b;
            if (denominator > 1e-12 * a * e)
                s = unit((b * f - c * e) / denominator);
            t = (b * s + f) / e;
            if (t < 0.0)
            {
                t = 0.0;
                s = unit(-c / a);
            }
            else if (t > 1.0)
            {
                t = 1.0;
                s = unit((b - c) / a);
            }
        }
    }
    const D3 between = (p1 + d1 * s) - (p2 + d2 * t);
    return between.dot(between);
}
} // namespace

OverlapAnswer ExactShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
                                 const btTransform& tb)
{
    RoundedShape one, two;
    if (RoundedShapeOf(a, ta, one) && RoundedShapeOf(b, tb, two))
    {
        const double reach = double(one.radius) + double(two.radius);
        return SegmentsDistance2(one, two) <= reach * reach ? OverlapAnswer::kOverlap : OverlapAnswer::kApart;
    }
    Core probe;
    if (CoreOf(a, probe))
    {
        const D3 reference = Of(ta.getOrigin());
        probe.Place(ta, reference);
        return ConvexAgainst(a, probe, ta, b, tb, reference);
    }
    if (CoreOf(b, probe))
    {
        const D3 reference = Of(tb.getOrigin());
        probe.Place(tb, reference);
        return ConvexAgainst(b, probe, tb, a, ta, reference);
    }
    return OverlapAnswer::kUndecided;
}
} // namespace physx
