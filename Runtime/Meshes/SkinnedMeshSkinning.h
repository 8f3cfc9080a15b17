#pragma once
// CPU skinning of a skinned mesh's skin stream (position, normal, tangent): one SkinMeshInfo
// record per renderer and frame, filled by the renderer and consumed by a job that applies
// blend shapes and then linear-blend skinning with 1, 2 or 4 bones per vertex. The kernels
// read and write whole 16-byte lanes at each position, normal and tangent; the last vertex
// goes through 48-byte scratch records so that no lane reaches past either buffer.

#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"

#include <cstddef>
#include <cstdint>

class SharedMeshData;
struct BlendShape;
struct BlendShapeData;

struct SkinMeshInfo
{
    // When set before the job runs, replaces the destination (the caller's mapped buffer).
    void* destinationOverride;
    // 1, 2 or 4: the influence record kind (4, 16 or 32 bytes per vertex).
    int bonesPerVertex;
    const void* influences;
    // 0: no bone skinning.
    int boneCount;
    const void* source;
    void* destination;
    int sourceStride;
    int destinationStride;
    // Byte offsets inside a vertex, the same in source and destination.
    int normalOffset;
    int tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int vertexCount;
    // 16-byte aligned, one per bone, right after the record. Without bones, an optional single
    // matrix whose 3x3 part rotates the positions (the caller nulls the pointer for none).
    Matrix4x4f* boneMatrices;
    float* blendShapeWeights;
    int blendShapeWeightCount;
    // Must finish before the record is used or freed.
    JobFence dependency;
    // Kept alive while the job runs; released with the record.
    SharedMeshData* sharedData;
    // Passed through to the blend-shape step.
    const BlendShapeData* blendShapeData;
    bool gpuSkinning;
    void* gpuSourceBuffer;

    // One 64-byte aligned block: the record (sizeof rounded up to 64), then 64 bytes per bone
    // matrix, then 4 bytes per blend-shape weight. Both counts 0 count as one bone. The record
    // is zeroed; the weights pointer is null without shapes. Null when the block cannot be had.
    static SkinMeshInfo* Allocate(int boneCount, int blendShapeCount);
    // Waits for the dependency, drops the shared data reference and frees the block. Null is
    // allowed.
    static void Release(SkinMeshInfo* info);
};

// The record's share of the allocation: sizeof rounded up to 64 bytes.
constexpr size_t kSkinMeshInfoRecordSize = (sizeof(SkinMeshInfo) + 63) & ~size_t(63);

// Blend shapes then skinning, at once. A record without destination does nothing.
void DeformSkinnedMesh(SkinMeshInfo& info);
// The job body (user data: the record): applies the destination override, deforms and
// releases the record.
void DeformSkinnedMeshJob(void* skinMeshInfo);
// Runs the kernel for the record's bones per vertex and channels: position, position-normal
// or position-normal-tangent (a tangent without a normal is not skinned). Other bones-per-
// vertex values, and influence records naming a bone outside the matrices, skin nothing.
void DispatchSkinningKernel(SkinMeshInfo& info);
// True when every influence record names a bone below the bone count.
bool SkinInfluencesFitBones(const SkinMeshInfo& info);

// The blend-shape stage. Writes the record's source vertices (vertex count x source stride
// bytes, the source layout) into the destination with the weighted frames of every channel
// below the blend-shape weight count added: positions always, normals and tangent xyz when
// both the vertices and the frame have them. Channel weights of 0.0001 or less leave their
// channel out. Frames, channels and vertex records that point outside the blend-shape data or
// the vertices are skipped, so loaded data that breaks the invariants does no harm.
void ApplyBlendShapes(const SkinMeshInfo& info, void* destination);
// Adds one frame scaled by the factor (clamped to at most 1; 0.0001 or less does nothing).
void ApplyBlendShapeFrame(const BlendShape& frame, const BlendShapeData& data, float factor,
                          const SkinMeshInfo& info, void* destination);
// The frame k (0 .. count - 2) whose span [fullWeights[k], fullWeights[k + 1]] holds the
// weight: the first with weight <= fullWeights[k + 1], count - 2 above every full weight.
int FindBlendShapeFrame(int frameCount, const float* fullWeights, float weight);
