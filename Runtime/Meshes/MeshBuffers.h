#pragma once
// The device copies of a mesh: one vertex buffer per used stream, one 16-bit index buffer
// (with triangle-list copies of strip and quad sub-meshes appended) and the vertex format.
// The builder below is installed into Mesh at start-up; draws collect the buffers through
// GetMeshBuffers.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <cstddef>
#include <cstdint>

class Mesh;
struct SubMesh;

// The description of a mesh's vertex data handed to upload code.
struct VertexBufferData
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* buffer = nullptr;
    size_t bufferSize = 0;
    uint32_t vertexCount = 0;
};

class MeshGpuBuffers
{
public:
    // Builds or refreshes the device buffers from the CPU data and clears both dirty bits.
    static void CreateMesh(Mesh& mesh);
    // Prepares one draw's buffers. With appendOnly the caller's index buffer and streams stay
    // and only this mesh's streams are appended (no default streams, no declaration). False
    // (and, unless appendOnly, a cleared record) when there is nothing to draw.
    static bool GetMeshBuffers(Mesh& mesh, MeshBuffers& buffers, uint32_t wantedChannels,
                               Mesh* additionalStreamsMesh, bool appendOnly);
    // How many times GetMeshBuffers was called since the process started (main thread; for
    // tests of the draw paths that should ask once per mesh rather than once per instance).
    static uint64_t GetMeshBuffersCalls();
    static void GetVertexBufferData(const Mesh& mesh, VertexBufferData& out);
    // A dynamic mesh whose device buffers lost their contents marks that copy stale: a lost
    // vertex buffer (slots in order up to the first empty one) the vertex data, a lost index
    // buffer the indices.
    static void CheckIfBuffersLost(Mesh& mesh);
    // Deletes every device buffer of the mesh and marks both copies stale.
    static void UnloadFromGfxDevice(Mesh& mesh);
    // Marks both copies stale and brings the CPU data back: a mesh that still has it re-runs
    // its load completion, one that released it is read again from its file.
    static void ReloadToGfxDevice(Mesh& mesh);
    static void InvalidateGpuSkinSourceBuffers(Mesh& mesh);
    // The read-only buffer holding the skin for 1, 2 or 4 bones per vertex, made on first
    // request from the stored skin of that layout; null without such a skin or without a
    // device index buffer (the caller then skins on the CPU).
    static VertexBuffer* QueryGpuSkinSourceBuffer(Mesh& mesh, int bonesPerVertex);
};

// Appends to `out` the triangle-list copies of the strip and quad sub-meshes over `indices`
// and records where each copy lies (its first byte counts the indices already in `out`).
// Sub-meshes whose range does not fit inside the indices are skipped.
void AppendTriangleListCopies(SubMesh* subMeshes, size_t subMeshCount, const uint16_t* indices,
                              size_t indexCount, dynamic_array<uint16_t>& out);
// Installs CreateMesh as the mesh buffer builder.
void InstallMeshGpuBufferBuilder();
