#pragma once
// GPU skinning of the Direct3D 11 device by stream output: per (channel mask, bones per
// vertex) a vertex shader that blends the bone rows and a geometry shader that captures its
// outputs into the destination buffer, drawn as points. The saved pipeline of a run of
// skinning draws is restored after the last one.

#include "Platform/D3D/D3D11.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>
#include <map>

class VertexDeclarationCacheD3D11;

// The skinning program of a channel mask (1, 3, 131 or 129) and bones per vertex (1, 2, 4):
// a container whose input signature names the inputs the program reads; null for others.
const dynamic_array<std::uint8_t>* GetD3D11SkinningProgram(std::uint32_t channelMask, int bonesPerVertex);
// Bytes per vertex of the bone-weight stream: 4, 16 or 32 (1 otherwise).
unsigned GetD3D11BoneWeightStride(int bonesPerVertex);

struct D3D11SkinningRecord
{
    d3d::ID3D11GeometryShader* streamOutput = nullptr;
    d3d::ID3D11VertexShader* vertexShader = nullptr;
    d3d::ID3D11InputLayout* inputLayout = nullptr;
};

class SkinningCacheD3D11
{
public:
    SkinningCacheD3D11() = default;
    SkinningCacheD3D11(const SkinningCacheD3D11&) = delete;
    SkinningCacheD3D11& operator=(const SkinningCacheD3D11&) = delete;
    ~SkinningCacheD3D11() { Clear(); }
    // The record of the key, made on first use; null without a program or a shader.
    const D3D11SkinningRecord* Get(std::uint32_t channelMask, int bonesPerVertex,
                                   VertexDeclarationCacheD3D11& declarations);
    void Clear();

    // The state of a run of skinning draws (the device keeps it).
    const D3D11SkinningRecord* bound = nullptr;
    d3d::ID3D11DeviceChild* savedShaders[3] = {}; // vertex, geometry, pixel
    d3d::D3D11_PRIMITIVE_TOPOLOGY savedTopology = d3d::D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    bool savedTopologyKnown = false;
    d3d::ID3D11DepthStencilState* depthState = nullptr;

private:
    std::map<std::uint32_t, D3D11SkinningRecord> m_Records;
};
