#pragma once
// The records the Direct3D 12 back end hands from its binding state to a command context
// before every draw, clear and dispatch: the wanted draw state (render targets, viewport,
// scissor, stencil reference, pipeline key, resource layout) and the binding tables of
// descriptors; the context keeps a recorded copy of the same record and records only what
// differs.

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12PipelineStates.h"
#include "Runtime/GfxDevice/D3D/D3D12RootSignatures.h"

#include <cstdint>
#include <map>
#include <vector>

struct RenderSurfaceD3D12;
class D3D12DescriptorHeap;
class GpuProgramParameters;

// A program's constant-buffer copy in CPU memory and where it was last uploaded.
struct D3D12ConstantBufferShadow
{
    std::uint32_t size = 0;
    const std::uint8_t* data = nullptr;
    bool dirty = true;
    std::uint64_t gpuAddress = 0; // 0: never uploaded
};
// Shadows by (size << 16 | name id).
using D3D12ConstantBufferShadowMap = std::map<std::uint32_t, D3D12ConstantBufferShadow*>;

// What the binding state and the state application read of a program of one stage.
class D3D12ShaderProgram
{
public:
    struct ConstantBuffer
    {
        int nameID = 0;
        std::uint32_t size = 0;
        int bindSlot = 0;
    };
    virtual ~D3D12ShaderProgram() = default;
    // Lets the program prepare its constant data for a draw with these parameters.
    virtual void PrepareForDraw(const GpuProgramParameters*, void*) {}

    d3d::D3D12_SHADER_BYTECODE bytecode; // its address identifies the shader in pipeline keys
    // Declared counts as the program carries them; the binding state clamps them to its
    // tables (32 shader resources, 16 constant buffers, 32 samplers, 32 random-write slots).
    int shaderResourceCount = 0;
    int constantBufferCount = 0;
    int samplerCount = 0;
    int randomWriteCount = 0;
    std::vector<ConstantBuffer> constantBuffers;
};

struct D3D12RenderTargetSet
{
    RenderSurfaceD3D12* color[8] = {};
    RenderSurfaceD3D12* depth = nullptr;
    int colorCount = 0;
    int mipLevel = 0;
    int slice = 0;
    bool operator==(const D3D12RenderTargetSet& other) const;
    bool operator!=(const D3D12RenderTargetSet& other) const { return !(*this == other); }
    // Colour targets up to the first without a resource or the count.
    int ActiveColorCount() const;
    bool HasDepth() const;
};

struct D3D12Rect
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const D3D12Rect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const D3D12Rect& o) const { return !(*this == o); }
};

enum
{
    kD3D12DrawFlagScissor = 1 << 0,
    kD3D12DrawFlagSRGBWrite = 1 << 1,
};

struct D3D12DrawState
{
    ShaderResourceLayout layout;
    GraphicsPipelineKey key;
    D3D12RenderTargetSet targets;
    D3D12Rect viewport;
    D3D12Rect scissor;
    std::uint32_t stencilRef = 0;
    std::uint32_t flags = 0;
    // Recorded state only.
    const RootSignatureInfo* rootSignature = nullptr;
    d3d::ID3D12PipelineState* pipelineState = nullptr;
    D3D12DescriptorHeap* viewHeap = nullptr;
    D3D12DescriptorHeap* samplerHeap = nullptr;
};

struct D3D12ComputeState
{
    ShaderResourceLayout layout;
    d3d::D3D12_SHADER_BYTECODE bytecode;
    const RootSignatureInfo* rootSignature = nullptr;
    d3d::ID3D12PipelineState* pipelineState = nullptr;
    D3D12DescriptorHeap* viewHeap = nullptr;
    D3D12DescriptorHeap* samplerHeap = nullptr;
};

// Empties the record: everything zero, cull override -1, stencil reference -1 (so the first
// one of a list is always recorded). With `keepTargets` the render-target set stays; the
// key's root signature, target formats, sample count and flag bits 0-3 are kept (they are
// rewritten before every lookup, or hold the binding state's culling settings).
void ResetDrawState(D3D12DrawState& state, bool keepTargets);
void ResetComputeState(D3D12ComputeState& state);

struct D3D12ShaderResourceSlot
{
    d3d::D3D12_CPU_DESCRIPTOR_HANDLE handle;
    d3d::ID3D12Resource* resource = nullptr;
};

struct D3D12StageBindings
{
    D3D12ShaderResourceSlot shaderResources[kD3D12MaxShaderResources];
    d3d::D3D12_CPU_DESCRIPTOR_HANDLE samplers[kD3D12MaxSamplers];
    D3D12ConstantBufferShadow* constantBuffers[kD3D12MaxConstantBuffers] = {};
};

struct D3D12BindingTables
{
    D3D12StageBindings stages[kD3D12StageCount];
    D3D12ShaderResourceSlot randomWrites[kD3D12MaxRandomWrites];
};

// The null descriptors unset slots hold (made by the device; zero handles until then).
struct D3D12NullDescriptors
{
    d3d::D3D12_CPU_DESCRIPTOR_HANDLE texture;
    d3d::D3D12_CPU_DESCRIPTOR_HANDLE constantBuffer;
    d3d::D3D12_CPU_DESCRIPTOR_HANDLE unorderedAccess;
};
D3D12NullDescriptors& GetD3D12NullDescriptors();
class D3D12DescriptorAllocator;
// Writes the three null views into descriptors of `allocator` (CBV/SRV/UAV) and installs them;
// the release frees them and zeroes the handles.
void CreateD3D12NullDescriptors(D3D12DescriptorAllocator& allocator);
void ReleaseD3D12NullDescriptors(D3D12DescriptorAllocator& allocator);

// The render-target view a surface is bound with (format and dimension).
d3d::D3D12_RENDER_TARGET_VIEW_DESC GetSurfaceRenderTargetViewDesc(const RenderSurfaceD3D12& surface);
d3d::D3D12_DEPTH_STENCIL_VIEW_DESC GetSurfaceDepthStencilViewDesc(const RenderSurfaceD3D12& surface);
