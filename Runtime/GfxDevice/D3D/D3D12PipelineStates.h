#pragma once
// Pipeline state objects of the Direct3D 12 back end: a graphics pipeline is described by a
// fixed-size key of shared state-object and shader-record pointers, formats and a few
// values, and looked up in a process-wide cache before one is built; compute pipelines are
// cached by their description. Cached objects live until their shader goes or the device
// shuts down (through the deferred-release queue, so lists in flight keep them valid).

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// The vertex declaration side of a pipeline: yields the input layout for the key's flag bits
// 4 to 6.
class D3D12VertexDeclaration
{
public:
    virtual ~D3D12VertexDeclaration() = default;
    virtual d3d::D3D12_INPUT_LAYOUT_DESC GetInputLayout(std::uint32_t flags) const = 0;
};

// Flag bits of the key (word 25): bits 0-2 each flip the front-face winding, bit 3 wireframe,
// bits 4-6 handed to the vertex declaration.
enum
{
    kPipelineFlagUserBackface = 1 << 0,
    kPipelineFlagOddNegativeScale = 1 << 1,
    kPipelineFlagInvertProjection = 1 << 2,
    kPipelineFlagWireframe = 1 << 3,
    kPipelineFlagWindingMask = 7,
    kPipelineFlagDeclarationShift = 4,
    kPipelineFlagDeclarationMask = 7 << 4,
};

// Hashed and compared as raw bytes: every byte, padding included, is always written
// (the constructor zeroes the whole key).
struct GraphicsPipelineKey
{
    d3d::ID3D12RootSignature* rootSignature;
    const d3d::D3D12_SHADER_BYTECODE* shaders[5]; // vertex, pixel, geometry, hull, domain
    std::uint32_t renderTargetFormats[8];
    std::uint32_t depthStencilFormat;
    std::uint32_t padding; // keeps the pointers aligned; always 0
    const D3D12VertexDeclaration* vertexDeclaration;
    const DeviceBlendState* blendState;
    const DeviceRasterState* rasterState;
    const DeviceDepthState* depthState; // null: no depth test
    const DeviceStencilState* stencilState;
    std::uint32_t sampleCount;
    std::uint32_t primitiveType; // GfxPrimitiveType
    float depthBias;
    float slopeScaledDepthBias;
    std::int32_t cullOverride; // -1 none, else 0 off, 1 front, 2 back
    std::uint32_t flags;

    GraphicsPipelineKey();
    bool operator==(const GraphicsPipelineKey& other) const;
};

// The compute cache's key: the description with its padding zeroed.
struct ComputePipelineKey
{
    d3d::D3D12_COMPUTE_PIPELINE_STATE_DESC desc;
    explicit ComputePipelineKey(const d3d::D3D12_COMPUTE_PIPELINE_STATE_DESC& from);
    bool operator==(const ComputePipelineKey& other) const;
};

// MurmurHash3 (x86, 32-bit) with seed 0xdeadbeef over the bytes.
std::uint32_t HashPipelineBytes(const void* data, std::size_t size);

// The three descriptions a key yields (also used by the pipeline build).
d3d::D3D12_BLEND_DESC BuildBlendDesc(const DeviceBlendState* blend, bool logicOps);
d3d::D3D12_RASTERIZER_DESC BuildRasterizerDesc(const GraphicsPipelineKey& key);
d3d::D3D12_DEPTH_STENCIL_DESC BuildDepthStencilDesc(const DeviceDepthState* depth,
                                                    const DeviceStencilState* stencil);
d3d::D3D12_PRIMITIVE_TOPOLOGY_TYPE PrimitiveTopologyTypeFor(std::uint32_t primitiveType);

void InitGraphicsPipelineCache();
// The cached object of the key, else a new one; null (logged, nothing cached) when creation
// fails or the key has no root signature or vertex shader.
d3d::ID3D12PipelineState* GetGraphicsPipelineState(const GraphicsPipelineKey& key);
d3d::ID3D12PipelineState* GetComputePipelineState(const d3d::D3D12_COMPUTE_PIPELINE_STATE_DESC& desc);
// Every pipeline whose key names the shader record goes to the deferred-release queue with
// `releaseValue` (the frame fence's next value) and leaves the cache.
void ReleaseGraphicsPipelinesUsingShader(const d3d::D3D12_SHADER_BYTECODE* shader,
                                         std::uint64_t releaseValue);
void ReleaseComputePipelinesUsingShader(const void* bytecode, std::uint64_t releaseValue);
void ReleaseAllGraphicsPipelines();
void ReleaseAllComputePipelines();
std::size_t GetGraphicsPipelineCount();
std::size_t GetComputePipelineCount();
