#pragma once
// The built-in primitive meshes the builder writes into the built-in resource file at their
// fixed local IDs, for GameObject.CreatePrimitive: "New-Sphere.fbx" (radius 0.5),
// "New-Capsule.fbx" and "New-Cylinder.fbx" (radius 0.5, 2 high along y), "New-Plane.fbx"
// (10 x 10 facing +y), "Quad.fbx" (1 x 1 facing -z) and "Cube.fbx" (1 x 1 x 1, the whole
// texture on each face), each with normals and texture coordinates, and the same shapes under
// the older names "Sphere.fbx", "Capsule.fbx", "Cylinder.fbx" and "Plane.fbx". The deferred
// passes' box volume is the cube too.

#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <cstdint>
#include <utility>
#include <vector>

void MakeBuiltinPrimitiveMeshes(std::vector<std::pair<Object*, int64_t>>& out);
