#pragma once
// The 2D queries: which colliders a line, a ray, a 3D ray, a point, a circle or a rectangle
// touches, against the current state of the 2D world. Each runs one broad-phase query and
// exact tests on the fixtures it returns; the results of the ray forms are sorted by
// fraction, those of the overlap forms by the world z of the collider's transform.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"

class Collider2D;

struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};

namespace PhysicsQuery2D
{
// The ray forms store at most `capacity` hits (0 gives 0) and return the number stored.
int Linecast(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth,
             bool startInColliders, RaycastHit2D* hits, int capacity);
int LinecastAll(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth,
                bool startInColliders, dynamic_array<RaycastHit2D>& out);
int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth,
            float maxDepth, bool startInColliders, RaycastHit2D* hits, int capacity);
int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
               float minDepth, float maxDepth, bool startInColliders, dynamic_array<RaycastHit2D>& out);
// A circle or a box (size, angle in degrees) swept from the origin along the direction; a
// radius or size component of 0.0001 or less gives nothing.
int CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask,
               float minDepth, float maxDepth, RaycastHit2D* hits, int capacity);
int CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                  int layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& out);
int BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
            float distance, int layerMask, float minDepth, float maxDepth, RaycastHit2D* hits, int capacity);
int BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
               float distance, int layerMask, float minDepth, float maxDepth,
               dynamic_array<RaycastHit2D>& out);
// A 3D ray through the colliders' planes (their transforms' z), nearest plane first.
int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
                       RaycastHit2D* hits, int capacity);
int GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
                          dynamic_array<RaycastHit2D>& out);

Collider2D* OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth);
int OverlapPointAll(const Vector2f& point, int layerMask, float minDepth, float maxDepth,
                    dynamic_array<Collider2D*>& out);
Collider2D* OverlapCircle(const Vector2f& centre, float radius, int layerMask, float minDepth,
                          float maxDepth);
int OverlapCircleAll(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth,
                     dynamic_array<Collider2D*>& out);
Collider2D* OverlapArea(const Vector2f& a, const Vector2f& b, int layerMask, float minDepth, float maxDepth);
int OverlapAreaAll(const Vector2f& a, const Vector2f& b, int layerMask, float minDepth, float maxDepth,
                   dynamic_array<Collider2D*>& out);
} // namespace PhysicsQuery2D
