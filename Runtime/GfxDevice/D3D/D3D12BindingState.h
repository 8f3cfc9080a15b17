#pragma once
// Everything the engine set on the Direct3D 12 device since the last draw, in the form the
// command context consumes: the wanted draw state and the binding tables, plus which engine
// texture and buffer sits in which slot, so that a texture that becomes a render target or
// is deleted leaves every slot. Nothing is recorded here.

#include "Runtime/GfxDevice/D3D/D3D12DrawState.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class D3D12SamplerState;

// How the binding state finds the device's textures and compute buffers (the texture map and
// the buffer list belong to the device); not found: the null descriptors are bound.
class D3D12BindingResources
{
public:
    virtual ~D3D12BindingResources() = default;
    virtual bool FindTexture(TextureID id, d3d::D3D12_CPU_DESCRIPTOR_HANDLE* view,
                             d3d::ID3D12Resource** resource, D3D12SamplerState** sampler) = 0;
    virtual bool FindBuffer(int id, d3d::D3D12_CPU_DESCRIPTOR_HANDLE* view,
                            d3d::ID3D12Resource** resource) = 0;
    virtual bool FindRandomWriteTexture(TextureID id, d3d::D3D12_CPU_DESCRIPTOR_HANDLE* view,
                                        d3d::ID3D12Resource** resource) = 0;
    virtual bool FindRandomWriteBuffer(int id, d3d::D3D12_CPU_DESCRIPTOR_HANDLE* view,
                                       d3d::ID3D12Resource** resource) = 0;
};

class D3D12BindingState
{
public:
    enum
    {
        kSlots = 32,
        kRandomWriteTargets = 8,
        kResetRandomWriteSlots = 16,
    };
    D3D12BindingState();
    void SetResources(D3D12BindingResources* resources) { m_Resources = resources; }

    void SetBlendState(const DeviceBlendState* state) { m_Draw.key.blendState = state; }
    void SetRasterState(const DeviceRasterState* state) { m_Draw.key.rasterState = state; }
    void SetDepthState(const DeviceDepthState* state) { m_Draw.key.depthState = state; }
    void SetStencilState(const DeviceStencilState* state, int reference);
    void SetDepthBias(float bias, float slopeBias);
    void SetUserBackfaceMode(bool on) { SetFlag(kPipelineFlagUserBackface, on); }
    void SetOddNegativeScale(bool on) { SetFlag(kPipelineFlagOddNegativeScale, on); }
    void SetInvertProjection(bool on) { SetFlag(kPipelineFlagInvertProjection, on); }
    void SetWireframe(bool on) { SetFlag(kPipelineFlagWireframe, on); }
    bool GetWireframe() const { return (m_Draw.key.flags & kPipelineFlagWireframe) != 0; }
    // -1: the raster state's own culling.
    void SetForceCullMode(int mode) { m_Draw.key.cullOverride = mode; }
    void SetSRGBWrite(bool on);
    bool GetSRGBWrite() const { return (m_Draw.flags & kD3D12DrawFlagSRGBWrite) != 0; }

    // Programs and parameters indexed by shader type (1 vertex ... 5 domain; 0 unused).
    void SetShaders(D3D12ShaderProgram* const programs[kShaderTypeCount],
                    const GpuProgramParameters* const parameters[kShaderTypeCount], void* extra);
    void SetTexture(ShaderType stage, int textureSlot, int samplerSlot, TextureID texture);
    void SetComputeBufferResource(ShaderType stage, int slot, int buffer);
    void SetRandomWriteTexture(int index, TextureID texture);
    void SetRandomWriteBuffer(int index, int buffer);
    void ClearRandomWriteTargets();
    bool HasRandomWriteTargets() const { return m_HasRandomWrites; }
    void SetViewport(const D3D12Rect& rect);
    void SetScissorRect(const D3D12Rect& rect);
    // The scissor becomes the whole viewport rectangle again.
    void DisableScissor();
    bool IsScissorEnabled() const { return (m_Draw.flags & kD3D12DrawFlagScissor) != 0; }
    const D3D12Rect& GetRequestedScissor() const { return m_RequestedScissor; }
    void SetRenderTargets(const D3D12RenderTargetSet& targets);
    void UnbindTexture(TextureID texture);
    // True when the surface is a current target (a debugger, when attached, is stopped).
    bool CheckRenderTargetHazard(const RenderSurfaceD3D12* surface, bool quiet) const;
    void Reset(bool keepRenderTargets);

    const D3D12DrawState& GetDrawState() const { return m_Draw; }
    D3D12DrawState& GetDrawState() { return m_Draw; }
    D3D12BindingTables& GetTables() { return m_Tables; }
    const D3D12BindingTables& GetTables() const { return m_Tables; }
    D3D12ShaderProgram* GetProgram(ShaderType type) const { return m_Programs[type]; }
    const GpuProgramParameters* GetParameters(ShaderType type) const { return m_Parameters[type]; }
    TextureID GetTextureID(ShaderType stage, int slot) const { return m_TextureIDs[stage][slot]; }
    TextureID GetSamplerTextureID(ShaderType stage, int slot) const
    {
        return m_SamplerTextureIDs[stage][slot];
    }
    int GetBufferID(ShaderType stage, int slot) const { return m_BufferIDs[stage][slot]; }
    const D3D12Rect& GetRequestedViewport() const { return m_RequestedViewport; }

private:
    void SetFlag(std::uint32_t bit, bool on);
    void ClearStage(int type);
    void ResetRandomWriteSlots();
    void SetRandomWriteSlot(int index, int texture, int buffer, bool found,
                            d3d::D3D12_CPU_DESCRIPTOR_HANDLE view, d3d::ID3D12Resource* resource);
    D3D12Rect ToTargetRect(const D3D12Rect& rect) const;

    D3D12ShaderProgram* m_Programs[kShaderTypeCount] = {};
    const GpuProgramParameters* m_Parameters[kShaderTypeCount] = {};
    D3D12Rect m_RequestedViewport;
    D3D12Rect m_RequestedScissor;
    TextureID m_TextureIDs[kShaderTypeCount][kSlots];
    TextureID m_SamplerTextureIDs[kShaderTypeCount][kSlots];
    int m_BufferIDs[kShaderTypeCount][kSlots];
    TextureID m_RandomWriteTextureIDs[kRandomWriteTargets];
    int m_RandomWriteBufferIDs[kRandomWriteTargets];
    bool m_HasRandomWrites = false;
    D3D12DrawState m_Draw;
    D3D12BindingTables m_Tables;
    D3D12BindingResources* m_Resources = nullptr;
};

// Fills every stage's constant-buffer slots from the shadows of the bound programs' declared
// buffers (null where none exists; slots outside the table are skipped).
void ResolveConstantBufferSlots(D3D12BindingState& binding, const D3D12ConstantBufferShadowMap& shadows);
