#pragma once
// Packed bit vectors of compressed assets: fixed-width unsigned fields back to back, least
// significant bit first (item i of B bits is stream bits i*B ... i*B+B-1, stream bit k is
// bit k%8 of byte k/8). Three kinds: plain integers, floats quantised into [start, start +
// range], and unit quaternions in 32 bits. The unpackers check the stored counts against
// the bytes first and refuse (false, nothing written) what would read past them.

#include "Runtime/Foundation/Math/Quaternion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    std::vector<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    std::vector<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

// m_NumItems items into `out` (room for m_NumItems). A bit size of 0 gives zeros.
bool UnpackInts(const PackedIntVector& packed, uint16_t* out);
bool UnpackInts(const PackedIntVector& packed, uint32_t* out);
// From item startItem, itemsPerChunk floats per chunk, chunks chunkStride bytes apart;
// chunkCount -1 means m_NumItems / itemsPerChunk. Refused when the items asked for lie past
// m_NumItems.
bool UnpackFloats(const PackedFloatVector& packed, void* destination, int itemsPerChunk, int chunkStride,
                  int startItem = 0, int chunkCount = -1);
bool UnpackQuaternions(const PackedQuatVector& packed, Quaternionf* out);

// The compressed channels of a mesh (its "m_CompressedMesh").
struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }
};

// Channel counts agree with the vertex count (positions / 3); decompression refuses a mesh
// that fails this with "Corrupt compressed mesh".
bool IsCompressedMeshConsistent(const CompressedMesh& mesh);

// Bit widths {position, normal and tangent, UV, colour} of a mesh compression level 0 ... 3
// (-1: not compressed). Levels out of range give the row of level 0.
const int* GetMeshCompressionBits(int level);
