#pragma once
// Merges vertices with identical positions (and, with skin data, the same bones and nearly the
// same weights) so that a collision mesh shares its vertices. The arrays are compacted in
// place, kept vertices in the order of their first occurrence.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>

struct BoneInfluence
{
    float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t boneIndex[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "BoneInfluence"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight[0], "weight[0]");
        transfer.Transfer(weight[1], "weight[1]");
        transfer.Transfer(weight[2], "weight[2]");
        transfer.Transfer(weight[3], "weight[3]");
        transfer.Transfer(boneIndex[0], "boneIndex[0]");
        transfer.Transfer(boneIndex[1], "boneIndex[1]");
        transfer.Transfer(boneIndex[2], "boneIndex[2]");
        transfer.Transfer(boneIndex[3], "boneIndex[3]");
    }
};
static_assert(sizeof(BoneInfluence) == 32, "four weights then four bone indices");

// True when at least one vertex was merged: positions (and a non-empty skin) shortened,
// every index rewritten through `remap` (old vertex to new). False, with everything
// unchanged, when every vertex is unique, and also when the input cannot be welded safely: a
// skin that is neither empty nor one entry per vertex, more than 65536 vertices (the 16-bit
// remap could not address them), or an index at or past the vertex count.
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence, 16>& skin,
                     dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
bool WeldVertexArray(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices,
                     dynamic_array<uint16_t>& remap);
