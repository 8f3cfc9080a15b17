#pragma once
// The batched draw of a run of mesh renderers (or one-frame mesh renderers) that the render
// loop queued with one pass binding. The run is cut into groups: parts of one combined static
// mesh are drawn with one device draw of several index ranges, small meshes are transformed
// on the CPU into one dynamic batch and drawn once, and everything else is drawn alone under
// its own matrix.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/BatchInstance.h"

#include <cstddef>
#include <cstdint>

class ChannelAssigns;
class Mesh;
struct BatchVertexSource;
struct MeshBuffers;

// Draws every instance of the run.
void RenderMultipleMeshes(const RenderMultipleMeshData& run, const ChannelAssigns& assigns);

// Draws `count` parts of the combined mesh with one DrawBuffers of one range each, under the
// first instance's matrix; false when there is nothing to draw.
bool DrawStaticBatch(Mesh& mesh, const MeshBuffers& buffers, const BatchInstance* instances, size_t count,
                     const ChannelAssigns& assigns);

// Transforms the instances' sub-meshes into one dynamic batch and draws it; false (nothing
// drawn) for fewer than 2 instances or when the pass reads a channel the meshes lack and the
// device cannot fill. usedChannels: the pass's channels widened over the texture coordinate
// gaps; meshChannels: those of them the meshes give (all the same).
bool DynamicBatchRun(size_t count, const BatchInstance* instances, int vertexTotal, int indexTotal,
                     const ChannelAssigns& assigns, uint32_t usedChannels, uint32_t meshChannels,
                     GfxPrimitiveType topology);

// The mesh's CPU vertices as batch source data for the channels of the mask, starting at
// baseVertex; false when the mesh keeps no CPU copy, a channel is not in the batch format
// (float positions and normals, 4 colour bytes, 2 float texture coordinates, 4 float
// tangents) or the channels lie in streams of different strides.
bool GetBatchVertexSource(const Mesh& mesh, uint32_t channels, uint32_t baseVertex, BatchVertexSource& out);
