#pragma once
// Whether two of the kit's Bullet shapes overlap, answered against the shapes as the kit
// defines them rather than as Bullet rounds them: Bullet's boxes and hulls carry a collision
// margin that rounds their corners and edges, and its meshes are thickened by one. Spheres
// and capsules are a point or a segment with a radius; boxes, hulls and the triangles of
// meshes and height fields are taken without margin, and the distance between the cores is
// found by GJK in double precision, about the first shape's origin, so that a box hundreds of
// metres wide against a small one, or shapes far from the world's origin, are answered as
// exactly as two boxes of a metre. Touching (to within a billionth of the pair's size) counts
// as overlapping. Pure geometry: any thread may call it.

class btCollisionShape;
class btTransform;

namespace physx
{
enum class OverlapAnswer
{
    kApart,
    kOverlap,
    // A pair of shape kinds this test does not handle: the caller asks Bullet's contact test
    // instead.
    kUndecided,
};

OverlapAnswer ExactShapesOverlap(const btCollisionShape* a, const btTransform& ta, const btCollisionShape* b,
                                 const btTransform& tb);
} // namespace physx
