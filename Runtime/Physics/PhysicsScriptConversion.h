#pragma once
// What the physics module hands to scripts: its query hits as a managed "RaycastHit" array and
// its collision records as managed "Collision" objects.

#include "Runtime/Foundation/Interfaces/IRaycast.h"

#include <vector>

struct MonoArray;

// A managed "RaycastHit" array of the hits' length, each element the hit as it is (point,
// normal, face index, distance, barycentric coordinate) with its collider replaced by the
// collider's managed wrapper (null stays null). No hits give an empty array; null only
// without a running scripting manager or its "RaycastHit" class.
MonoArray* ConvertRaycastHitsToScript(const std::vector<RaycastHit>& hits);
