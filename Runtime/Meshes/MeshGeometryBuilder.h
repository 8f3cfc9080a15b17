#pragma once
// Fills a mesh from plain arrays in code: positions with optional normals and first uvs, one
// triangle-list sub-mesh over 16-bit indices, the sub-mesh and mesh bounds taken from the
// positions. For meshes a program builds itself (sample data, tests) while the editing
// operations of the script API are not there.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

class Mesh;

// Replaces the mesh's vertices, indices and sub-meshes: `vertexCount` vertices with a
// position channel, plus a normal channel when `normals` is not null and a uv0 channel when
// `uv0` is not null (default formats: float x3, float x3, float x2), and one triangle-list
// sub-mesh over `indexCount` indices. Skin, bind poses and blend shapes are left as they
// are. The device copies are marked stale so the next draw builds them. False (logged, mesh
// unchanged) when positions are missing, the counts are negative or above what 16-bit
// indices address, or an index is at or past the vertex count.
bool SetMeshTriangles(Mesh& mesh, const Vector3f* positions, const Vector3f* normals, const Vector2f* uv0,
                      int vertexCount, const uint16_t* indices, int indexCount);
