#pragma once
// What the physics module hands to scripts: its query hits as managed "RaycastHit" records and
// arrays, its collision records as managed "Collision" objects and a character controller's
// touches as managed "ControllerColliderHit" objects.

#include "Runtime/Foundation/Interfaces/IRaycast.h"

#include <vector>

struct MonoArray;
struct MonoObject;
class CharacterController;
class Collider;

// True when the managed "RaycastHit" lays its fields out as the native record does (checked
// once per loaded engine assembly; a different layout logs once and gives false).
bool ScriptRaycastHitMatches();
// Writes the hit into a managed "RaycastHit" at `element`: the fields before the collider as
// they are, the collider as `wrapper` through the runtime's write barrier.
void StoreRaycastHitToScript(void* element, const RaycastHit& hit, MonoObject* wrapper);
// Clears only the collider reference of a managed "RaycastHit" (the rest is left as it is).
void ClearRaycastHitColliderInScript(void* element);

// A managed "RaycastHit" array of the hits' length, each element the hit as it is (point,
// normal, face index, distance, barycentric coordinate) with its collider replaced by the
// collider's managed wrapper (null stays null). No hits give an empty array; null only
// without a running scripting manager or its "RaycastHit" class.
MonoArray* ConvertRaycastHitsToScript(const std::vector<RaycastHit>& hits);

// A new managed "ControllerColliderHit" for one touch of the controller's move: the
// controller's and the collider's wrappers, the point, the normal, the move direction and
// length, and a zero. Null without a running scripting manager or the class.
MonoObject* ConvertControllerHitToScript(CharacterController& controller, Collider* collider,
                                         const Vector3f& point, const Vector3f& normal,
                                         const Vector3f& moveDirection, float moveLength);
