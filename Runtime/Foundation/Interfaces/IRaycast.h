#pragma once
// The raycast interface that the 3D physics module installs (GetRaycastInterface), and its
// static helpers that test a ray segment's bounding box against boxes.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Ray.h"

#include <cstddef>
#include <cstdint>

class Collider;
namespace Zelva
{
class GameObject;
}

// One hit of a ray or a sweep: the face index is the source mesh's triangle for mesh shapes,
// else -1; the barycentric coordinates are a raycast's, (0, 0) for sweeps.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceIndex = -1;
    float distance = 0.0f;
    float barycentric[2] = {0.0f, 0.0f};
    Collider* collider = nullptr;
};

// One ray of a batch.
struct BatchedRaycast
{
    uint32_t index;
    Vector3f start;
    Vector3f end;

    BatchedRaycast() : index(0), start(0.0f, 0.0f, 0.0f), end(0.0f, 0.0f, 0.0f) {}
    BatchedRaycast(uint32_t i, const Vector3f& s, const Vector3f& e) : index(i), start(s), end(e) {}
};

// The nearest hit of one ray of a batch: its place in the batch, the hit, the collider's
// instance ID and that of its attached rigid body (the collider's own when it has none).
struct BatchedRaycastResult
{
    uint32_t index = 0;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID = 0;
    int32_t rigidbodyInstanceID = 0;
};

class IRaycast
{
public:
    virtual ~IRaycast() {}

    // The physics module's operations; this base, standing for a world without 3D physics,
    // finds nothing. Trigger interaction: 0 the global setting, 1 ignore triggers, 2 report them.
    // The nearest hit of each segment of a batch (appended to results); the result count.
    virtual size_t BatchIntersect(const dynamic_array<BatchedRaycast>& rays,
                                  dynamic_array<BatchedRaycastResult>& results, uint32_t layerMask,
                                  bool staticOnly, int triggerInteraction) const
    {
        (void)rays, (void)results, (void)layerMask, (void)staticOnly, (void)triggerInteraction;
        return 0;
    }
    virtual bool Raycast(const Ray& ray, float distance, uint32_t layerMask, int triggerInteraction,
                         RaycastHit& hit) const
    {
        (void)ray, (void)distance, (void)layerMask, (void)triggerInteraction, (void)hit;
        return false;
    }
    // Appends every hit of the ray to hits.
    virtual void RaycastAll(const Ray& ray, float distance, uint32_t layerMask, int triggerInteraction,
                            dynamic_array<RaycastHit>& hits) const
    {
        (void)ray, (void)distance, (void)layerMask, (void)triggerInteraction, (void)hits;
    }
    // The game object of the hit's collider's rigid body, else of the collider; null without one.
    virtual Zelva::GameObject* GetGameObject(const RaycastHit& hit) const
    {
        (void)hit;
        return nullptr;
    }

    // True at the first of the `count` boxes that overlaps (touching counts) the box around
    // the segment from `origin` to origin + direction * distance; false when none does.
    static bool IntersectAny(const Vector3f& origin, const Vector3f& direction, float distance,
                             const AABB* boxes, size_t count);
    // The same for the box between the batched ray's start and end points.
    static bool IntersectAny(const BatchedRaycast& ray, const AABB* boxes, size_t count);
    // The box around every ray's start and end point; the empty box for no rays.
    static MinMaxAABB ComputeBatchAABB(const BatchedRaycast* rays, size_t count);
};
