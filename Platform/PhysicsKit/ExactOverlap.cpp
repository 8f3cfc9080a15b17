#include "Platform/PhysicsKit/ExactOverlap.h"
#include "Platform/PhysicsKit/ExactSweep.h"

#include <btBulletCollisionCommon.h>

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <optional>

namespace physx
{
namespace
{
// A convex shape whose support without margin is the exact shape's core, and the radius
// around that core.
struct Core
{
    const btConvexShape* shape = nullptr;
    btScalar radius = 0.0f;
    // The margin-free box a box shape stands for (Bullet's box shrinks its core by its margin).
    std::optional<btBoxShape> box;
};

bool CoreOf(const btCollisionShape* shape, Core& core)
{
    switch (shape->getShapeType())
    {
    case SPHERE_SHAPE_PROXYTYPE:
        core.shape = static_cast<const btConvexShape*>(shape);
        core.radius = static_cast<const btSphereShape*>(shape)->getRadius();
        return true;
    case CAPSULE_SHAPE_PROXYTYPE:
        core.shape = static_cast<const btConvexShape*>(shape);
        core.radius = static_cast<const btCapsuleShape*>(shape)->getRadius();
        return true;
    case BOX_SHAPE_PROXYTYPE:
        core.box.emplace(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
        core.box->setMargin(0.0f);
        core.shape = &*core.box;
        core.radius = 0.0f;
        return true;
    case CONVEX_HULL_SHAPE_PROXYTYPE:
    case TRIANGLE_SHAPE_PROXYTYPE:
        // Their support without margin is their (scaled) points.
        core.shape = static_cast<const btConvexShape*>(shape);
        core.radius = 0.0f;
        return true;
    default:
        return false;
    }
}

OverlapAnswer CoresOverlap(const Core& a, const btTransform& ta, const Core& b, const btTransform& tb)
{
    btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (guess.length2() < SIMD_EPSILON)
        guess = btVector3(1.0f, 0.0f, 0.0f);
    btGjkEpaSolver2::sResults results;
    if (btGjkEpaSolver2::Distance(a.shape, ta, b.shape, tb, guess, results))
        return results.distance <= a.radius + b.radius ? OverlapAnswer::kOverlap : OverlapAnswer::kApart;
    return results.status == btGjkEpaSolver2::sResults::Penetrating ? OverlapAnswer::kOverlap
                                                                    : OverlapAnswer::kUndecided;
}

// The triangles of a mesh or height field near the convex probe, each tested exactly.
struct TriangleTest : btTriangleCallback
{
    const Core& probe;
    const btTransform& probeLocal;
    OverlapAnswer answer = OverlapAnswer::kApart;

    TriangleTest(const Core& core, const btTransform& local) : probe(core), probeLocal(local) {}
    void processTriangle(btVector3* corners, int, int) override
    {
        if (answer == OverlapAnswer::kOverlap)
            return;
        btTriangleShape triangle(corners[0], corners[1], corners[2]);
        triangle.setMargin(0.0f);
        Core core;
        core.shape = &triangle;
        const OverlapAnswer one = CoresOverlap(probe, probeLocal, core, btTransform::getIdentity());
        if (one != OverlapAnswer::kApart)
            answer = one;
    }
};

OverlapAnswer ConvexAgainst(const btCollisionShape* probeShape, const Core& probe, const btTransform& tp,
                            const btCollisionShape* target, const btTransform& tt)
{
    if (target->isCompound())
    {
        // A height field is a compound of one placed terrain: each child on its own.
        const auto* compound = static_cast<const btCompoundShape*>(target);
        OverlapAnswer answer = OverlapAnswer::kApart;
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
        {
            const OverlapAnswer one = ConvexAgainst(probeShape, probe, tp, compound->getChildShape(i),
                                                    tt * compound->getChildTransform(i));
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
        TriangleTest test(probe, local);
        static_cast<const btConcaveShape*>(target)->processAllTriangles(&test, minimum, maximum);
        return test.answer;
    }
    Core core;
    if (!CoreOf(target, core))
        return OverlapAnswer::kUndecided;
    return CoresOverlap(probe, tp, core, tt);
}
// Two spheres or capsules overlap where their core segments come within the sum of their
// radii: the segments' closest points in closed form (a crowd of controllers in one spot asks
// this of every pair).
double SegmentsDistance2(const RoundedShape& one, const RoundedShape& two)
{
    // In double precision: the segments of upright controllers are parallel to within float
    // rounding, where a float denominator below would be all noise.
    struct V
    {
        double x, y, z;
        V operator+(const V& o) const { return {x + o.x, y + o.y, z + o.z}; }
        V operator-(const V& o) const { return {x - o.x, y - o.y, z - o.z}; }
        V operator*(double k) const { return {x * k, y * k, z * k}; }
        double dot(const V& o) const { return x * o.x + y * o.y + z * o.z; }
    };
    const auto of = [](const btVector3& v) { return V{v.x(), v.y(), v.z()}; };
    const V axis1 = of(one.axis), axis2 = of(two.axis);
    const V p1 = of(one.centre) - axis1 * one.halfLength, p2 = of(two.centre) - axis2 * two.halfLength;
    const V d1 = axis1 * (2.0 * one.halfLength), d2 = axis2 * (2.0 * two.halfLength);
    const V r = p1 - p2;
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
    const V between = (p1 + d1 * s) - (p2 + d2 * t);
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
        return ConvexAgainst(a, probe, ta, b, tb);
    if (CoreOf(b, probe))
        return ConvexAgainst(b, probe, tb, a, ta);
    return OverlapAnswer::kUndecided;
}
} // namespace physx
