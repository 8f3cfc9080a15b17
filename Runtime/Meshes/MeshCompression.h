#pragma once
// Mesh compression: packing floats and integers into packed bit vectors (the unpacking lives
// beside the vector types in the foundation), compressing a mesh's channels, indices and bone
// weights into a CompressedMesh at one level's bit widths, and decoding such a record back
// into the mesh.

#include "Runtime/Foundation/Utilities/PackedBitVector.h"

#include <cstddef>
#include <cstdint>

class Mesh;

// Packs chunkCount chunks of itemsPerChunk floats, chunkStride bytes apart, quantised into
// [min, max] with bitSize bits. With adjustBitSize the bit size grows by ceil(log2(range)) (a
// result below 1 is 1); at most 32 bits, and 0 bits when every value is the same.
void PackFloats(PackedFloatVector& packed, const float* data, int itemsPerChunk, int chunkStride,
                int chunkCount, int bitSize, bool adjustBitSize);
// Packs count integers with as many bits as the largest needs.
void PackInts(PackedIntVector& packed, const uint16_t* data, size_t count);
void PackInts(PackedIntVector& packed, const uint32_t* data, size_t count);
// Packs unit quaternions into 32 bits each: 3 header bits (the index of the largest
// component, left out, and its sign), then the other three in index order, the one after the
// largest in 9 bits and the others in 10, each mapped from [-1, 1] and truncated.
void PackQuats(PackedQuatVector& packed, const Quaternionf* data, size_t count);

// Fills `compressed` from the mesh with one level's bit widths {positions, normals and
// tangents, UVs, colours} (GetMeshCompressionBits).
void CompressMesh(const Mesh& mesh, CompressedMesh& compressed, const int* bits);

// Replaces the mesh's indices, vertex data and (when the record holds weights) skin with the
// decoded record. A record whose members do not fit together, or that is shorter than the
// decoding needs, or whose indices reach past its vertices, logs "Corrupt compressed mesh"
// and leaves the mesh unchanged (false).
bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);
