#pragma once
// Mesh combining: copies several meshes, each optionally moved by a matrix, into one mesh,
// with their triangles merged into one sub-mesh or kept one sub-mesh per instance. Scripts
// combine meshes directly; static batching uses the vertex and index halves separately
// (one new mesh holding the vertices of many static meshes, then the sub-meshes indexing it).
// Indices are 16-bit: a result that would address more than 65,536 vertices is refused.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"

#include <cstdint>
#include <string>

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Same vertex count as the mesh; its present channels replace the mesh's own.
    Mesh* additionalStreams = nullptr;
    int subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    Vector4f lightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    // Where the instance's vertices start in an already combined mesh (index pass only).
    int vertexOffset = 0;
};
typedef dynamic_array<CombineInstance> CombineInstances;

// Largest number of vertices one combined mesh may address.
constexpr uint32_t kMaxCombinedVertices = 65536;

// A mesh with vertex data, a sub-mesh index inside it and additional streams of the same count.
bool IsValidCombineInstance(const CombineInstance& instance);

// The script operation: checks the target and each input (warnings skip an input; the target
// among the inputs, an unreadable target, or too many vertices stop with the target unchanged),
// then combines vertices and indices and recalculates the bounds.
void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices);
// Replaces the target's vertices by those of the valid instances, in order; false (logged,
// target unchanged) when they are more than 16-bit indices address.
bool CombineMeshVerticesForStaticBatching(const CombineInstances& instances, const std::string& name,
                                          Mesh& target, bool useMatrices);
// Replaces the target's sub-meshes and indices; false (logged, target unchanged) when an index
// would pass 65,535.
bool CombineMeshIndicesForStaticBatching(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes,
                                         bool useVertexOffsets);

// Static batching's vertex pass: a new mesh holding the instances' vertices under their
// matrices (null when they are more than 16-bit indices address).
Mesh* StaticBatchingCombineVertices(const CombineInstances& instances, const std::string& name);
// Static batching's index pass: one sub-mesh per instance at the instances' stored vertex
// offsets; the mesh then drops its CPU vertices (keeping the indices) and uploads.
void StaticBatchingCombineIndices(const CombineInstances& instances, Mesh& combined);
