#pragma once
// A capsule swept along a straight line against a box, a sphere or a capsule, answered exactly
// against the shapes as the kit defines them (boxes without Bullet's rounding margin), in a
// few dozen arithmetic steps instead of Bullet's iterative convex cast. Handled: a capsule
// against a sphere, against a capsule whose axis is parallel to its own, and against a box one
// of whose axes is parallel to its own (an upright controller against floors, steps, walls and
// other controllers). Every other pair, and a cast that starts touching or inside the target,
// is left to the caller. The hit is the first touch: its distance along the cast, the point
// on the target's surface and the target's normal there (pointing towards the cast). Where
// the touch is a line (the side of a capsule against a face or another capsule's side), the
// point is the middle of that line. Pure geometry: any thread may call it.

#include <LinearMath/btVector3.h>

class btCollisionShape;
class btTransform;

namespace physx
{
enum class SweepAnswer
{
    kMiss,
    kHit,
    kUndecided,
};

struct ExactSweepHit
{
    btScalar distance = 0.0f;
    btVector3 position;
    btVector3 normal;
};

// A sphere or a capsule as a point or a segment with a radius: the core segment runs from
// centre - axis * halfLength to centre + axis * halfLength (a sphere's axis is any unit vector).
struct RoundedShape
{
    btVector3 centre;
    btVector3 axis;
    btScalar halfLength = 0.0f;
    btScalar radius = 0.0f;
};
// False for a shape that is neither.
bool RoundedShapeOf(const btCollisionShape* shape, const btTransform& transform, RoundedShape& out);

// The cast shape at `start` moves `distance` along the unit `direction`.
SweepAnswer ExactCapsuleSweep(const btCollisionShape* cast, const btTransform& start,
                              const btVector3& direction, btScalar distance, const btCollisionShape* target,
                              const btTransform& targetTransform, ExactSweepHit& hit);
} // namespace physx
