#include "Platform/PhysicsKit/ExactSweep.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace physx
{
// Named, so the helpers stay apart from the kit's others in a batched build.
namespace exactsweep
{
// How far, at the ends of the segments, two axes may stray from parallel for the pair to be
// answered as parallel: well inside Bullet's own tolerance of about a millimetre.
const btScalar kParallelSlack = 1e-4f;
const btScalar kNoHit = std::numeric_limits<btScalar>::infinity();

using Rounded = RoundedShape;

enum class RayResult
{
    kMissed,
    kEntered,
    // The ray starts inside: the caller's overlap test, not a sweep, answers that.
    kInside,
};

// The ray from `origin` along the unit `direction` against a segment along the unit `axis`,
// centred at the origin, of half length `half`, with radius `radius`; `t` is lowered to the
// entry when the ray enters before it.
RayResult RayCapsule(const btVector3& origin, const btVector3& direction, const btVector3& axis,
                     btScalar half, btScalar radius, btScalar& t)
{
    const btScalar along = origin.dot(axis), directionAlong = direction.dot(axis);
    const btVector3 across = origin - axis * along, directionAcross = direction - axis * directionAlong;
    const btScalar rr = radius * radius;
    const btScalar c = across.length2() - rr;
    if (c <= 0.0f && along >= -half && along <= half)
        return RayResult::kInside;
    RayResult result = RayResult::kMissed;
    // The side: a t^2 + 2 b t + c = 0 for the distance from the axis line.
    const btScalar a = directionAcross.length2(), b = across.dot(directionAcross);
    if (c > 0.0f && a > 1e-12f && b < 0.0f)
    {
        const btScalar discriminant = b * b - a * c;
        if (discriminant >= 0.0f)
        {
            const btScalar entry = (-b - std::sqrt(discriminant)) / a;
            const btScalar at = along + entry * directionAlong;
            if (at >= -half && at <= half && entry < t)
            {
                t = entry;
                result = RayResult::kEntered;
            }
        }
    }
    // The round ends.
    for (const btScalar end : {-half, half})
    {
        const btVector3 offset = origin - axis * end;
        const btScalar toward = offset.dot(direction), apart = offset.length2() - rr;
        if (apart <= 0.0f)
            return RayResult::kInside;
        if (toward >= 0.0f)
            continue;
        const btScalar discriminant = toward * toward - apart;
        if (discriminant < 0.0f)
            continue;
        const btScalar entry = -toward - std::sqrt(discriminant);
        if (entry < t)
        {
            t = entry;
            result = RayResult::kEntered;
        }
    }
    return result;
}

// The ray against the box of half extents `half` centred at the origin, along its axes.
RayResult RayBox(const btVector3& origin, const btVector3& direction, const btVector3& half, btScalar& t)
{
    if (std::fabs(origin.x()) <= half.x() && std::fabs(origin.y()) <= half.y() &&
        std::fabs(origin.z()) <= half.z())
        return RayResult::kInside;
    btScalar near = 0.0f, far = t;
    for (int axis = 0; axis < 3; ++axis)
    {
        const btScalar o = origin[axis], d = direction[axis];
        if (std::fabs(d) < 1e-12f)
        {
            if (std::fabs(o) > half[axis])
                return RayResult::kMissed;
            continue;
        }
        btScalar t0 = (-half[axis] - o) / d, t1 = (half[axis] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        if (near > far)
            return RayResult::kMissed;
    }
    if (!(near < t))
        return RayResult::kMissed;
    t = near;
    return RayResult::kEntered;
}

// The ray against the box of half extents `half` grown by `radius` with rounded edges and
// corners: the three boxes grown along one axis each and the twelve edges with the radius.
RayResult RayRoundedBox(const btVector3& origin, const btVector3& direction, const btVector3& half,
                        btScalar radius, btScalar& t)
{
    // Nothing of the rounded box lies outside the box grown by the radius on every side.
    btScalar bound = t;
    const RayResult outer = RayBox(origin, direction, half + btVector3(radius, radius, radius), bound);
    if (outer == RayResult::kMissed)
        return RayResult::kMissed;
    if (outer == RayResult::kEntered)
    {
        // Entering that box through a face, over the box's own face, enters the rounded box
        // there (a floor under a controller): no edge can come first.
        const btVector3 entry = origin + direction * bound;
        int face = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(entry[i]) - half[i] > std::fabs(entry[face]) - half[face])
                face = i;
        const int i = (face + 1) % 3, j = (face + 2) % 3;
        if (std::fabs(entry[i]) <= half[i] && std::fabs(entry[j]) <= half[j])
        {
            t = bound;
            return RayResult::kEntered;
        }
    }
    RayResult result = RayResult::kMissed;
    for (int axis = 0; axis < 3; ++axis)
    {
        btVector3 grown = half;
        grown[axis] += radius;
        const RayResult one = RayBox(origin, direction, grown, t);
        if (one == RayResult::kInside)
            return one;
        if (one == RayResult::kEntered)
            result = one;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        btVector3 edgeAxis(0.0f, 0.0f, 0.0f);
        edgeAxis[axis] = 1.0f;
        for (const btScalar si : {-1.0f, 1.0f})
            for (const btScalar sj : {-1.0f, 1.0f})
            {
                btVector3 centre(0.0f, 0.0f, 0.0f);
                centre[i] = si * half[i];
                centre[j] = sj * half[j];
                const RayResult one = RayCapsule(origin - centre, direction, edgeAxis, half[axis], radius, t);
                if (one == RayResult::kInside)
                    return one;
                if (one == RayResult::kEntered)
                    result = one;
            }
    }
    return result;
}

// Where along a target's axis, between -targetHalf and targetHalf, a cast segment centred at
// `at` of half length `castHalf` touches it: the middle of the stretch they share, or the
// target's end nearest the cast when they share none.
btScalar TouchAlong(btScalar at, btScalar castHalf, btScalar targetHalf)
{
    const btScalar low = std::max(-targetHalf, at - castHalf), high = std::min(targetHalf, at + castHalf);
    if (low <= high)
        return (low + high) * 0.5f;
    return at > 0.0f ? targetHalf : -targetHalf;
}

btVector3 UnitOr(const btVector3& v, const btVector3& fallback)
{
    const btScalar length = v.length();
    return length > 1e-7f ? v / length : fallback;
}

SweepAnswer AgainstRounded(const Rounded& cast, const btVector3& direction, btScalar distance,
                           const Rounded& target, ExactSweepHit& hit)
{
    const bool castLong = cast.halfLength > 0.0f, targetLong = target.halfLength > 0.0f;
    if (castLong && targetLong &&
        cast.axis.cross(target.axis).length() * (cast.halfLength + target.halfLength) > kParallelSlack)
        return SweepAnswer::kUndecided;
    // The cast's centre against the target's segment lengthened by the cast's, with both radii.
    const btVector3 axis = targetLong ? target.axis : cast.axis;
    const btVector3 origin = cast.centre - target.centre;
    btScalar t = kNoHit;
    const RayResult result = RayCapsule(origin, direction, axis, cast.halfLength + target.halfLength,
                                        cast.radius + target.radius, t);
    if (result == RayResult::kInside)
        return SweepAnswer::kUndecided;
    if (result == RayResult::kMissed || !(t <= distance))
        return SweepAnswer::kMiss;
    t = std::max(t, btScalar(0.0f));
    const btVector3 centre = origin + direction * t;
    const btScalar along = centre.dot(axis);
    const btScalar core =
        std::clamp(along, -(cast.halfLength + target.halfLength), cast.halfLength + target.halfLength);
    hit.distance = t;
    hit.normal = UnitOr(centre - axis * core, -direction);
    hit.position = target.centre + axis * TouchAlong(along, cast.halfLength, target.halfLength) +
                   hit.normal * target.radius;
    return SweepAnswer::kHit;
}

SweepAnswer AgainstBox(const Rounded& cast, const btVector3& direction, btScalar distance,
                       const btBoxShape& box, const btTransform& transform, ExactSweepHit& hit)
{
    const btMatrix3x3& basis = transform.getBasis();
    const btMatrix3x3 toLocal = basis.transpose();
    const btVector3 half = box.getHalfExtentsWithMargin();
    // The cast's segment must lie along one of the box's axes: the box lengthened along it by
    // the segment is then what the cast's centre may not come within the radius of.
    const btVector3 axis = toLocal * cast.axis;
    int along = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(axis[i]) > std::fabs(axis[along]))
            along = i;
    btVector3 stray = axis;
    stray[along] = 0.0f;
    if (stray.length() * cast.halfLength > kParallelSlack)
        return SweepAnswer::kUndecided;
    btVector3 lengthened = half;
    lengthened[along] += cast.halfLength;
    const btVector3 origin = transform.invXform(cast.centre);
    const btVector3 localDirection = toLocal * direction;
    btScalar t = kNoHit;
    const RayResult result = RayRoundedBox(origin, localDirection, lengthened, cast.radius, t);
    if (result == RayResult::kInside)
        return SweepAnswer::kUndecided;
    if (result == RayResult::kMissed || !(t <= distance))
        return SweepAnswer::kMiss;
    t = std::max(t, btScalar(0.0f));
    const btVector3 centre = origin + localDirection * t;
    btVector3 closest;
    for (int i = 0; i < 3; ++i)
        closest[i] = std::clamp(centre[i], -lengthened[i], lengthened[i]);
    const btVector3 normal = UnitOr(centre - closest, -localDirection);
    btVector3 touch = closest;
    touch[along] = TouchAlong(centre[along], cast.halfLength, half[along]);
    hit.distance = t;
    hit.normal = basis * normal;
    hit.position = transform * touch;
    return SweepAnswer::kHit;
}
} // namespace exactsweep

using namespace exactsweep;

bool RoundedShapeOf(const btCollisionShape* shape, const btTransform& transform, RoundedShape& out)
{
    out.centre = transform.getOrigin();
    switch (shape->getShapeType())
    {
    case SPHERE_SHAPE_PROXYTYPE:
        out.axis = transform.getBasis().getColumn(0);
        out.halfLength = 0.0f;
        out.radius = static_cast<const btSphereShape*>(shape)->getRadius();
        return true;
    case CAPSULE_SHAPE_PROXYTYPE:
    {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        out.axis = transform.getBasis().getColumn(capsule->getUpAxis());
        out.halfLength = capsule->getHalfHeight();
        out.radius = capsule->getRadius();
        return true;
    }
    default:
        return false;
    }
}

SweepAnswer ExactCapsuleSweep(const btCollisionShape* cast, const btTransform& start,
                              const btVector3& direction, btScalar distance, const btCollisionShape* target,
                              const btTransform& targetTransform, ExactSweepHit& hit)
{
    Rounded moving;
    if (cast->getShapeType() != CAPSULE_SHAPE_PROXYTYPE || !RoundedShapeOf(cast, start, moving) ||
        !(distance >= 0.0f))
        return SweepAnswer::kUndecided;
    Rounded other;
    if (RoundedShapeOf(target, targetTransform, other))
        return AgainstRounded(moving, direction, distance, other, hit);
    if (target->getShapeType() == BOX_SHAPE_PROXYTYPE)
        return AgainstBox(moving, direction, distance, *static_cast<const btBoxShape*>(target),
                          targetTransform, hit);
    return SweepAnswer::kUndecided;
}
} // namespace physx
