#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3DTransforms.h"

#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11GpuPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/QuadHelpers.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace d3d;

namespace
{
// The device whose compute buffers random-write slots look up (one device exists at a time).
GfxDeviceD3D11* gCurrentD3D11Device = nullptr;

RenderSurfaceBase* ActiveColorOrBackBuffer(int index)
{
    const D3D11ActiveTargets& active = GetD3D11ActiveTargets();
    if (index >= 0 && index < active.colorCount && active.color[index] != nullptr)
        return active.color[index];
    return index == 0 && active.colorCount == 0 ? GetEngineBackBuffer(0) : nullptr;
}

// A rectangle in the coordinates of the active colour target: back buffers have a top-left
// origin, render textures keep the engine's bottom-left one.
RectInt ToTargetRect(const RectInt& rect)
{
    RenderSurfaceBase* color = ActiveColorOrBackBuffer(0);
    if (color != nullptr && color->backBuffer)
        return GfxDevice::FlipRectForTarget(rect, color->height);
    return rect;
}

ID3D11Texture2D* SurfaceTexture(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return nullptr;
    return surface->colorSurface ? static_cast<RenderColorSurfaceD3D11*>(surface)->texture
                                 : static_cast<RenderDepthSurfaceD3D11*>(surface)->texture;
}
} // namespace

int GetD3D11ForcedGpuCount(const GfxDeviceSwitches& switches)
{
    if (!switches.multiGpu)
        return 1;
    const int count = switches.multiGpuCount;
    return count < 1 ? 1 : count > kD3D11MaxGpuCount ? kD3D11MaxGpuCount : count;
}

GfxDeviceD3D11::GfxDeviceD3D11(const GfxDisplaySettings& display) : GfxDevice(kGfxRendererD3D11)
{
    m_DisplaySettings = display;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        for (int unit = 0; unit < kD3D11TextureUnits; ++unit)
            m_BoundTextures[stage][unit] = m_BoundSamplerTextures[stage][unit] = -1;
    InvalidateState();
    ResetFrameStats();
    m_IsThreadable = true;
    m_MaxBufferedFrames = 1;
    m_GpuCount = GetD3D11ForcedGpuCount(display.switches);
    gCurrentD3D11Device = this;
    SetD3D11RandomWriteBufferLookup(
        [](ComputeBufferID id) -> ID3D11View*
        {
            const ComputeBufferD3D11* buffer = gCurrentD3D11Device != nullptr
                                                   ? gCurrentD3D11Device->GetTextures().FindComputeBuffer(id)
                                                   : nullptr;
            return buffer != nullptr ? buffer->unorderedAccessView : nullptr;
        });
    m_BackBufferColor = GetEngineBackBuffer(0);
    m_BackBufferDepth = ::GetBackBufferDepthSurface(0);
    // Native plug-ins learn the device they may render with.
    SendGfxPluginDeviceEvent(GetD3D11Device(), kGfxRendererD3D11, kZelvaGfxDeviceEventInitialize);
    const int count = GetDisplayDeviceCount();
    m_Displays.assign(static_cast<size_t>(count < 0 ? 0 : count), SecondaryDisplayD3D11());
}

GfxDeviceD3D11::~GfxDeviceD3D11()
{
    if (gCurrentD3D11Device == this)
    {
        gCurrentD3D11Device = nullptr;
        SetD3D11RandomWriteBufferLookup(nullptr);
    }
    ClearD3D11RandomWriteTargets();
    DestroySecondaryDisplays(m_Displays);
    SendGfxPluginDeviceEvent(GetD3D11Device(), kGfxRendererD3D11, kZelvaGfxDeviceEventShutdown);
    for (ID3D11Query* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
    ReleaseDynamicVBO();
    m_States.Clear();
    OnDelete();
    m_CurrentLayout = nullptr;
    m_LayoutKnown = m_TopologyKnown = false;
    m_VertexDeclarations.Clear();
    GetD3D11InputSignatures().Clear();
    m_ConstantBuffers.Clear();
    m_Textures.ClearTextureResources();
    m_ResolveCache.Clear();
    m_Skinning.Clear();
    if (m_BlitVertexShader != nullptr)
        m_BlitVertexShader->Release();
    if (m_BlitPixelShader != nullptr)
        m_BlitPixelShader->Release();
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    ShutdownD3D11();
}

void GfxDeviceD3D11::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_CurrentLayout = nullptr;
    m_CurrentTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    m_LayoutKnown = m_TopologyKnown = false;
    ResetD3DTransforms(m_Transform, m_DeviceProjection);
    m_States.Invalidate();
    m_States.SetUserBackfaceMode(GetUserBackfaceMode());
    m_States.SetForceCullMode(GetForcedCullMode());
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        m_Programs[stage] = nullptr;
        m_ProgramParams[stage] = nullptr;
        m_AppliedShaders[stage] = nullptr;
        for (int unit = 0; unit < kD3D11TextureUnits; ++unit)
            m_BoundTextures[stage][unit] = m_BoundSamplerTextures[stage][unit] = -1;
    }
    m_Textures.InvalidateState();
    m_ConstantBuffers.InvalidateBinds();
    if (ID3D11DeviceContext* context = GetD3D11Context())
    {
        context->VSSetShader(nullptr, nullptr, 0);
        context->PSSetShader(nullptr, nullptr, 0);
        context->GSSetShader(nullptr, nullptr, 0);
        context->HSSetShader(nullptr, nullptr, 0);
        context->DSSetShader(nullptr, nullptr, 0);
    }
}

void GfxDeviceD3D11::ApplySRGBWrite()
{
    const D3D11ActiveTargets& active = GetD3D11ActiveTargets();
    const bool linear = !GetSRGBWrite();
    if (active.linear == linear)
        return;
    bool anySRGB = false;
    for (int i = 0; i < active.colorCount; ++i)
        anySRGB |= active.color[i] != nullptr && (active.color[i]->flags & kSurfaceCreateSRGB) != 0;
    if (!anySRGB)
        return;
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
    for (int i = 0; i < active.colorCount; ++i)
        colors[i] = active.color[i];
    SetD3D11RenderTargets(active.colorCount, colors, active.depth, active.mipLevel, active.cubeFace, true,
                          linear);
}

void GfxDeviceD3D11::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil)
{
    ++m_Stats.clears;
    ApplySRGBWrite();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    const D3D11ActiveTargets& active = GetD3D11ActiveTargets();
    if ((clearFlags & kGfxClearColor) != 0)
    {
        const float values[4] = {color.r, color.g, color.b, color.a};
        for (int i = 0; i < active.colorCount; ++i)
        {
            RenderSurfaceBase* surface = active.color[i];
            if (surface == nullptr || !surface->colorSurface)
                continue;
            const RenderColorSurfaceD3D11* target = static_cast<const RenderColorSurfaceD3D11*>(surface);
            ID3D11RenderTargetView* view =
                target->FindView(D3D11RenderTargetViewKey(active.mipLevel, active.cubeFace, active.linear));
            if (view == nullptr && target->backBuffer)
                view = target->FindView(active.linear ? kD3D11SecondaryViewKey : 0u);
            if (view != nullptr)
                context->ClearRenderTargetView(view, values);
        }
    }
    const UINT depthFlags = ((clearFlags & kGfxClearDepth) != 0 ? D3D11_CLEAR_DEPTH : 0) |
                            ((clearFlags & kGfxClearStencil) != 0 ? D3D11_CLEAR_STENCIL : 0);
    if (depthFlags != 0 && active.depth != nullptr && !active.depth->colorSurface)
    {
        ID3D11DepthStencilView* view = static_cast<RenderDepthSurfaceD3D11*>(active.depth)->depthStencilView;
        if (view != nullptr)
            context->ClearDepthStencilView(view, depthFlags, depth, static_cast<std::uint8_t>(stencil));
    }
}

GpuProgram* GfxDeviceD3D11::CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    GpuProgramTarget target = GetCurrentGpuProgramTarget();
    target.renderer = kGfxRendererD3D11;
    return CreateGpuProgramFromSource(source, output, target,
                                      [](GpuProgramSourceKind kind, int programType, const std::string& text,
                                         CreateGpuProgramOutput&) -> GpuProgram*
                                      {
                                          if (kind != kGpuSourceD3D11)
                                              return nullptr;
                                          return CreateGpuProgramD3D11(programType, text);
                                      });
}

void GfxDeviceD3D11::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                          const GpuProgramParameters* const params[kShaderTypeCount],
                                          uint8_t* const paramsBuffer[kShaderTypeCount])
{
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
    {
        GpuProgramD3D11* program = dynamic_cast<GpuProgramD3D11*>(programs[stage]);
        m_Programs[stage] = program;
        m_ProgramParams[stage] = params[stage];
        if (program != nullptr && params[stage] != nullptr)
            program->ApplyGpuProgram(*params[stage], paramsBuffer[stage]);
    }
}

bool GfxDeviceD3D11::IsShaderActive(ShaderType stage) const
{
    return stage > 0 && stage < kShaderTypeCount && m_Programs[stage] != nullptr;
}

void GfxDeviceD3D11::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (m_Programs[stage] == program)
        {
            m_Programs[stage] = nullptr;
            m_ProgramParams[stage] = nullptr;
        }
    GfxDevice::DestroyGpuProgram(program);
}

DeviceBlendState* GfxDeviceD3D11::CreateBlendState(const GfxBlendState& state)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return m_States.CreateBlendState(state, caps.d3d11FeatureLevel, caps.hasBlendLogicOps);
}

DeviceDepthState* GfxDeviceD3D11::CreateDepthState(const GfxDepthState& state)
{
    return m_States.CreateDepthState(state);
}

DeviceStencilState* GfxDeviceD3D11::CreateStencilState(const GfxStencilState& state)
{
    return m_States.CreateStencilState(state);
}

DeviceRasterState* GfxDeviceD3D11::CreateRasterState(const GfxRasterState& state)
{
    return m_States.CreateRasterState(state);
}

void GfxDeviceD3D11::SetUserBackfaceMode(bool enable)
{
    GfxDevice::SetUserBackfaceMode(enable);
    m_States.SetUserBackfaceMode(enable);
}

void GfxDeviceD3D11::SetForceCullMode(int cullMode)
{
    GfxDevice::SetForceCullMode(cullMode);
    m_States.SetForceCullMode(cullMode);
}

void GfxDeviceD3D11::SetInvertProjectionMatrix(bool enable)
{
    if (enable == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    OnD3DInvertProjectionChanged(*this, m_Transform, m_DeviceProjection);
    m_States.SetInvertProjection(enable);
}

void GfxDeviceD3D11::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_States.SetGlobalDepthBias(bias, slopeBias);
}

// ---- Transforms ----

void GfxDeviceD3D11::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_Transform.SetWorldMatrix(matrix);
}

void GfxDeviceD3D11::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_Transform.SetViewMatrix(matrix, m_BuiltinParamValues);
}

void GfxDeviceD3D11::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    SetD3DProjectionMatrix(*this, m_Transform, m_DeviceProjection, matrix);
}

const Matrix4x4f& GfxDeviceD3D11::GetWorldViewMatrix() const
{
    return GetD3DWorldViewMatrix(*this, m_Transform);
}

const Matrix4x4f& GfxDeviceD3D11::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

// ---- Viewport and scissor ----

void GfxDeviceD3D11::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    const RectInt target = ToTargetRect(rect);
    if (ID3D11DeviceContext* context = GetD3D11Context())
    {
        D3D11_VIEWPORT viewport;
        viewport.TopLeftX = static_cast<float>(target.x);
        viewport.TopLeftY = static_cast<float>(target.y);
        viewport.Width = static_cast<float>(target.width);
        viewport.Height = static_cast<float>(target.height);
        viewport.MinDepth = 0.0f;
        viewport.MaxDepth = 1.0f;
        context->RSSetViewports(1, &viewport);
    }
}

void GfxDeviceD3D11::SetScissorRect(const RectInt& rect)
{
    if (!m_ScissorEnabled)
    {
        m_ScissorEnabled = true;
        m_States.SetScissorEnabled(true);
    }
    m_Scissor = rect;
    const RectInt target = ToTargetRect(rect);
    if (ID3D11DeviceContext* context = GetD3D11Context())
    {
        D3D11_RECT scissor;
        scissor.left = target.x;
        scissor.top = target.y;
        scissor.right = target.x + target.width;
        scissor.bottom = target.y + target.height;
        context->RSSetScissorRects(1, &scissor);
    }
}

void GfxDeviceD3D11::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_ScissorEnabled = false;
    m_States.SetScissorEnabled(false);
}

// ---- Buffers ----

IndexBuffer* GfxDeviceD3D11::CreateIndexBuffer()
{
    IndexBufferD3D11* buffer = new IndexBufferD3D11();
    RegisterIndexBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D11::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                       int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    buffer->SetUpdateDescription(mode, secondMode, static_cast<size_t>(sizeInBytes < 0 ? 0 : sizeInBytes));
    static_cast<IndexBufferD3D11*>(buffer)->Update(mode, secondMode, sizeInBytes, data);
}

void* GfxDeviceD3D11::BeginWriteIndices(IndexBuffer* buffer, size_t firstIndex, size_t count)
{
    if (buffer == nullptr)
        return nullptr;
    return static_cast<IndexBufferD3D11*>(buffer)->Lock(static_cast<int>(firstIndex * 2),
                                                        static_cast<int>(count * 2));
}

void GfxDeviceD3D11::EndWriteIndices(IndexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<IndexBufferD3D11*>(buffer)->Unlock();
}

void GfxDeviceD3D11::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    delete static_cast<IndexBufferD3D11*>(buffer);
}

VertexBuffer* GfxDeviceD3D11::CreateVertexBuffer()
{
    VertexBufferD3D11* buffer = new VertexBufferD3D11();
    RegisterVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D11::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode,
                                        int sizeInBytes, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    buffer->SetUpdateDescription(mode, secondMode, static_cast<size_t>(sizeInBytes < 0 ? 0 : sizeInBytes));
    static_cast<VertexBufferD3D11*>(buffer)->Update(mode, secondMode, sizeInBytes, data);
}

void* GfxDeviceD3D11::BeginWriteVertices(VertexBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    return static_cast<VertexBufferD3D11*>(buffer)->Lock(static_cast<int>(offset), static_cast<int>(size));
}

void GfxDeviceD3D11::EndWriteVertices(VertexBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        static_cast<VertexBufferD3D11*>(buffer)->Unlock();
}

void GfxDeviceD3D11::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    delete static_cast<VertexBufferD3D11*>(buffer);
}

// ---- Drawing ----

D3D11_PRIMITIVE_TOPOLOGY GfxDeviceD3D11::TopologyFor(GfxPrimitiveType type) const
{
    return PrimitiveTopologyFor(type,
                                m_Programs[kShaderHull] != nullptr || m_Programs[kShaderDomain] != nullptr);
}

void GfxDeviceD3D11::SetTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    if (m_TopologyKnown && topology == m_CurrentTopology)
        return;
    m_CurrentTopology = topology;
    m_TopologyKnown = true;
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->IASetPrimitiveTopology(topology);
}

void GfxDeviceD3D11::SetInputLayout(ID3D11InputLayout* layout)
{
    if (m_LayoutKnown && layout == m_CurrentLayout)
        return;
    m_CurrentLayout = layout;
    m_LayoutKnown = true;
    if (ID3D11DeviceContext* context = GetD3D11Context())
        context->IASetInputLayout(layout);
}

void GfxDeviceD3D11::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
                                 const DrawBuffersRange* ranges, int rangeCount,
                                 VertexDeclaration* declaration, const ChannelAssigns&)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    for (int i = 0; i < streamCount && streams != nullptr; ++i)
    {
        const VertexBufferD3D11* buffer = static_cast<const VertexBufferD3D11*>(streams[i].buffer);
        ID3D11Buffer* native = buffer != nullptr ? buffer->GetNativeBuffer() : nullptr;
        if (native == nullptr)
            continue;
        const UINT stride = streams[i].stride;
        const UINT offset = 0;
        context->IASetVertexBuffers(static_cast<UINT>(i), 1, &native, &stride, &offset);
    }
    BeforeDrawCall();
    const D3D11InputSignature* signature = m_InBlit ? m_BlitSignature
                                           : m_Programs[kShaderVertex] != nullptr
                                               ? m_Programs[kShaderVertex]->GetInputSignature()
                                               : nullptr;
    // A null declaration (immediate-mode geometry) draws with the layout already bound.
    if (declaration != nullptr)
        SetInputLayout(
            static_cast<VertexDeclarationD3D11*>(declaration)->GetInputLayout(signature, false, 0));
    ID3D11Buffer* indexBuffer =
        indices != nullptr ? static_cast<IndexBufferD3D11*>(indices)->GetNativeBuffer() : nullptr;
    bool firstDrawn = true;
    for (int r = 0; r < rangeCount && ranges != nullptr; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        context->IASetIndexBuffer(indexBuffer, DXGI_FORMAT_R16_UINT, 0);
        const D3D11_PRIMITIVE_TOPOLOGY topology = TopologyFor(range.topology);
        if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
            continue;
        SetTopology(topology);
        int counted;
        if (indexBuffer != nullptr)
        {
            context->DrawIndexed(range.indexCount, range.firstIndexByte / 2,
                                 static_cast<std::int32_t>(range.baseVertex));
            counted = static_cast<int>(range.indexCount);
        }
        else
        {
            context->Draw(range.vertexCount, range.firstVertex);
            counted = static_cast<int>(range.vertexCount);
        }
        if (m_Stats.timerRunning)
        {
            const int primitives = BatchPrimitiveCount(range.topology, counted);
            m_Stats.generalPrimitives += primitives;
            m_Stats.plain.primitives += primitives;
            m_Stats.plain.vertices += static_cast<int>(range.vertexCount);
            ++m_Stats.plain.drawCalls;
            if (firstDrawn)
                ++m_Stats.plain.calls;
        }
        firstDrawn = false;
    }
}

bool GfxDeviceD3D11::PrepareNullGeometry(GfxPrimitiveType type)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return false;
    ID3D11Buffer* none = nullptr;
    const UINT zero = 0;
    context->IASetVertexBuffers(0, 1, &none, &zero, &zero);
    BeforeDrawCall();
    SetInputLayout(nullptr);
    const D3D11_PRIMITIVE_TOPOLOGY topology = TopologyFor(type);
    if (topology == D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED)
        return false;
    SetTopology(topology);
    return true;
}

void GfxDeviceD3D11::DrawNullGeometry(GfxPrimitiveType type, int vertexCount, int instanceCount)
{
    if (!PrepareNullGeometry(type))
        return;
    ID3D11DeviceContext* context = GetD3D11Context();
    const UINT vertices = static_cast<UINT>(vertexCount < 0 ? 0 : vertexCount);
    if (instanceCount > 1)
        context->DrawInstanced(vertices, static_cast<UINT>(instanceCount), 0, 0);
    else
        context->Draw(vertices, 0);
}

void GfxDeviceD3D11::ApplyShaders()
{
    if (m_InBlit)
        return;
    ID3D11DeviceContext* context = GetD3D11Context();
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
    {
        ID3D11DeviceChild* shader =
            m_Programs[stage] != nullptr ? m_Programs[stage]->GetNativeShader() : nullptr;
        if (shader == m_AppliedShaders[stage] || context == nullptr)
            continue;
        m_AppliedShaders[stage] = shader;
        switch (stage)
        {
        case kShaderVertex:
            context->VSSetShader(static_cast<ID3D11VertexShader*>(shader), nullptr, 0);
            break;
        case kShaderFragment:
            context->PSSetShader(static_cast<ID3D11PixelShader*>(shader), nullptr, 0);
            break;
        case kShaderGeometry:
            context->GSSetShader(static_cast<ID3D11GeometryShader*>(shader), nullptr, 0);
            break;
        case kShaderHull:
            context->HSSetShader(static_cast<ID3D11HullShader*>(shader), nullptr, 0);
            break;
        case kShaderDomain:
            context->DSSetShader(static_cast<ID3D11DomainShader*>(shader), nullptr, 0);
            break;
        }
    }
}

void GfxDeviceD3D11::ApplyBuiltinMatrices()
{
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        if (m_Programs[stage] != nullptr)
            params[stage] = m_ProgramParams[stage];
    WriteD3DBuiltinMatrices(*this, m_Transform, params,
                            [this](std::uint32_t key, int offset, const Matrix4x4f& matrix)
                            { m_ConstantBuffers.SetBuiltinCBConstant(key, offset, matrix.GetPtr(), 64); });
}

void GfxDeviceD3D11::BeforeDrawCall()
{
    ApplySRGBWrite();
    m_States.UpdateDepthStencil();
    m_States.UpdateRasterizer();
    m_Transform.UpdateWorldViewMatrix(m_BuiltinParamValues);
    ApplyShaders();
    ApplyBuiltinMatrices();
    m_ConstantBuffers.UpdateBuffers();
}

void GfxDeviceD3D11::ApplyDrawState()
{
    m_States.UpdateDepthStencil();
    m_States.UpdateRasterizer();
    m_ConstantBuffers.UpdateBuffers();
}

void GfxDeviceD3D11::UnbindTextureEverywhere(TextureID texture)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    ID3D11ShaderResourceView* none = nullptr;
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        for (int unit = 0; unit < kD3D11TextureUnits; ++unit)
        {
            if (m_BoundTextures[stage][unit] == texture)
            {
                m_BoundTextures[stage][unit] = -1;
                if (context == nullptr)
                    continue;
                const UINT slot = static_cast<UINT>(unit);
                switch (stage)
                {
                case kShaderVertex:
                    context->VSSetShaderResources(slot, 1, &none);
                    break;
                case kShaderFragment:
                    context->PSSetShaderResources(slot, 1, &none);
                    break;
                case kShaderGeometry:
                    context->GSSetShaderResources(slot, 1, &none);
                    break;
                case kShaderHull:
                    context->HSSetShaderResources(slot, 1, &none);
                    break;
                default:
                    context->DSSetShaderResources(slot, 1, &none);
                    break;
                }
            }
            if (m_BoundSamplerTextures[stage][unit] == texture)
                m_BoundSamplerTextures[stage][unit] = -1;
        }
}

// ---- Textures ----

void GfxDeviceD3D11::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    if (stage <= 0 || stage >= kShaderTypeCount || textures == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& binding = textures[i];
        const int unit = binding.nameIndex;
        const int sampler = binding.samplerUnit;
        if (unit < 0 || unit >= kD3D11TextureUnits || sampler >= kD3D11TextureUnits)
            continue;
        if (sampler >= 0 && m_BoundTextures[stage][unit] == binding.textureID &&
            m_BoundSamplerTextures[stage][sampler] == binding.textureID)
            continue;
        if (!m_Textures.SetTexture(stage, unit, sampler, binding.textureID))
            continue;
        m_BoundTextures[stage][unit] = binding.textureID;
        if (sampler >= 0)
            m_BoundSamplerTextures[stage][sampler] = binding.textureID;
    }
}

void GfxDeviceD3D11::ApplyShaderPropertyList(const ShaderPropertyList& list)
{
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        if (m_Programs[stage] != nullptr)
            params[stage] = m_ProgramParams[stage];
    ApplyD3DShaderPropertyList(list, params, *this,
                               [this](int stage, const GpuProgramParameters::ConstantBuffer& buffer,
                                      int offset, const void* data, int size)
                               {
                                   const int index = m_ConstantBuffers.FindAndBindCB(
                                       buffer.nameId, stage, buffer.bindIndex, buffer.size);
                                   m_ConstantBuffers.SetCBConstant(index, offset, data, size);
                               });
}

void GfxDeviceD3D11::SetTextureParams(TextureID texture, TextureDimension, int filterMode, int wrapMode,
                                      int anisoLevel, float mipBias, bool hasMipMap, TextureColorSpace)
{
    UnbindTextureEverywhere(texture);
    m_Textures.SetTextureParams(texture, filterMode, wrapMode, anisoLevel, mipBias, hasMipMap);
}

void GfxDeviceD3D11::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                     int dataSize, int width, int height, TextureFormat format, int mipCount,
                                     uint32_t uploadFlags, TextureUsageMode usageMode,
                                     TextureColorSpace colorSpace)
{
    UnbindTextureEverywhere(texture);
    m_Textures.UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                               uploadFlags, usageMode, colorSpace);
    GfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                               uploadFlags, usageMode, colorSpace);
}

void GfxDeviceD3D11::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                       int size, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                       TextureColorSpace colorSpace)
{
    UnbindTextureEverywhere(texture);
    m_Textures.UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                 colorSpace);
    GfxDevice::UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                 colorSpace);
}

void GfxDeviceD3D11::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width,
                                     int height, int depth, TextureFormat format, int mipCount,
                                     uint32_t uploadFlags)
{
    UnbindTextureEverywhere(texture);
    m_Textures.UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    GfxDevice::UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
}

void GfxDeviceD3D11::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize,
                                            int mipLevel, int x, int y, int width, int height,
                                            TextureFormat format, TextureColorSpace colorSpace)
{
    m_Textures.UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                      colorSpace);
}

SparseTextureInfo GfxDeviceD3D11::CreateSparseTexture(TextureID texture, int width, int height,
                                                      TextureFormat format, int mipCount,
                                                      TextureColorSpace colorSpace)
{
    UnbindTextureEverywhere(texture);
    return m_Textures.CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
}

void GfxDeviceD3D11::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip,
                                             const uint8_t* data, int dataSize, int rowBytes)
{
    UnbindTextureEverywhere(texture);
    m_Textures.UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowBytes);
}

void GfxDeviceD3D11::DeleteTexture(TextureID texture)
{
    UnbindTextureEverywhere(texture);
    m_Textures.DeleteTexture(texture);
    GfxDevice::DeleteTexture(texture);
}

void GfxDeviceD3D11::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    m_Textures.RegisterNativeTexture(texture, reinterpret_cast<ID3D11ShaderResourceView*>(nativeTexture));
}

void GfxDeviceD3D11::UpdateNativeTexture(TextureID texture, ID3D11ShaderResourceView* view)
{
    UnbindTextureEverywhere(texture);
    m_Textures.UpdateNativeTexture(texture, view);
}

void* GfxDeviceD3D11::GetNativeTexturePointer(TextureID texture)
{
    TextureRecordD3D11* record = FindTextureRecordD3D11(texture);
    return record != nullptr ? record->texture : nullptr;
}

void GfxDeviceD3D11::SetTextureName(TextureID texture, const char* name)
{
    TextureRecordD3D11* record = FindTextureRecordD3D11(texture);
    if (record != nullptr && name != nullptr)
        SetD3D11DebugName(record->texture, name);
}

// ---- Render targets ----

void GfxDeviceD3D11::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
    const int count = setup.colorCount < 0                            ? 0
                      : setup.colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets
                                                                      : setup.colorCount;
    for (int i = 0; i < count; ++i)
        colors[i] = setup.color[i];
    m_AppliedSRGBWrite = GetSRGBWrite();
    if (SetD3D11RenderTargets(count, colors, setup.depth, setup.mipLevel, setup.cubemapFace,
                              (setup.flags & kRenderTargetForceBind) != 0, !m_AppliedSRGBWrite))
    {
        m_States.SetBlendState(nullptr);
        if (count > 0 && colors[0] != nullptr && !colors[0]->backBuffer && m_Stats.timerRunning)
            ++m_Stats.renderTargetChanges;
    }
}

RenderSurfaceHandle GfxDeviceD3D11::GetActiveRenderColorSurface(int index)
{
    return RenderSurfaceHandle(ActiveColorOrBackBuffer(index));
}

RenderSurfaceHandle GfxDeviceD3D11::GetActiveRenderDepthSurface()
{
    const D3D11ActiveTargets& active = GetD3D11ActiveTargets();
    if (active.colorCount == 0 && active.depth == nullptr)
        return RenderSurfaceHandle(::GetBackBufferDepthSurface(0));
    return RenderSurfaceHandle(active.depth);
}

int GfxDeviceD3D11::GetActiveRenderTargetCount()
{
    const int count = GetD3D11ActiveTargets().colorCount;
    return count > 0 ? count : 1;
}

// The largest sample count not above the request that the format supports.
static int ClampD3D11SampleCount(int samples, DXGI_FORMAT format)
{
    ID3D11Device* device = GetD3D11Device();
    while (samples > 1 && device != nullptr)
    {
        UINT levels = 0;
        if (SUCCEEDED(device->CheckMultisampleQualityLevels(format, static_cast<UINT>(samples), &levels)) &&
            levels > 0)
            break;
        samples /= 2;
    }
    return samples < 1 ? 1 : samples;
}

RenderSurfaceHandle GfxDeviceD3D11::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                             int samples, int depth,
                                                             TextureDimension dimension,
                                                             RenderTextureFormat format, uint32_t createFlags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr || !caps.supportsRenderTextures || format < 0 ||
        format >= kGraphicsCapsRenderTextureFormatCount || !caps.supportsRenderTextureFormat[format] ||
        width <= 0 || height <= 0 ||
        (dimension != kTexDim2D && dimension != kTexDimCube && dimension != kTexDim3D))
        return RenderSurfaceHandle();
    const bool level10 = caps.d3d11FeatureLevel >= 3;
    const bool randomWrite = (createFlags & kSurfaceCreateRandomWrite) != 0 && caps.d3d11FeatureLevel >= 5;
    const bool sRGB = (createFlags & kSurfaceCreateSRGB) != 0 && level10;
    const DXGI_FORMAT linear = GetD3D11RenderTextureFormat(format, false);
    const DXGI_FORMAT viewFormat = GetD3D11RenderTextureFormat(format, sRGB);
    const bool cube = dimension == kTexDimCube;
    auto* surface = new RenderColorSurfaceD3D11();
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->depth = depth < 1 ? 1 : depth;
    surface->dim = dimension;
    surface->flags = createFlags;
    surface->format = format;
    const int requested = samples < 1 ? 1 : samples;
    surface->samples = ClampD3D11SampleCount(requested, linear);
    if (surface->samples != requested)
        ZELVA_LOG_AT(
            Format("RenderTexture's (%d x %d) anti-aliasing changed from %d to %d due hardware limitations.",
                   width, height, requested, surface->samples)
                .c_str(),
            kLogModeWarning, 0);
    // A multisampled texture has one level (the runtime refuses a chain).
    int mips = 1;
    if ((createFlags & kSurfaceCreateMipmap) != 0 && surface->samples == 1)
        while ((std::max(width, height) >> (mips - 1)) > 1)
            ++mips;
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = static_cast<UINT>(mips);
    desc.ArraySize = cube ? 6 : 1;
    // The 8-bit RGBA family is made typeless so both its linear and its sRGB views can be made.
    desc.Format = linear == DXGI_FORMAT_R8G8B8A8_UNORM && level10 ? DXGI_FORMAT_R8G8B8A8_TYPELESS : linear;
    desc.SampleDesc.Count = static_cast<UINT>(surface->samples);
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | (texture != 0 ? D3D11_BIND_SHADER_RESOURCE : 0) |
                     (randomWrite ? D3D11_BIND_UNORDERED_ACCESS : 0);
    desc.MiscFlags =
        (cube ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0) | (mips > 1 ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0);
    const bool volume = dimension == kTexDim3D;
    IVRDevice* vr = (createFlags & kSurfaceCreateVR) != 0 ? GetIVRDevice() : nullptr;
    HRESULT result = S_OK;
    if (vr != nullptr && vr->CreateEyeTextureSurface(kGfxRendererD3D11, surface, 0, 0) &&
        surface->texture != nullptr)
        result = S_OK; // the VR device made the storage
    else if (volume)
    {
        D3D11_TEXTURE3D_DESC volumeDesc;
        volumeDesc.Width = desc.Width;
        volumeDesc.Height = desc.Height;
        volumeDesc.Depth = static_cast<UINT>(surface->depth);
        volumeDesc.MipLevels = desc.MipLevels;
        volumeDesc.Format = desc.Format;
        volumeDesc.BindFlags = desc.BindFlags;
        volumeDesc.MiscFlags = mips > 1 ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0;
        result = device->CreateTexture3D(&volumeDesc, nullptr, &surface->texture);
    }
    else
        result = device->CreateTexture2D(&desc, nullptr, &surface->texture);
    bool ok = SUCCEEDED(result);
    if (!ok)
        ZELVA_LOG_AT(Format("D3D11: Failed to create RenderTexture (%d x %d fmt %d aa %i), error 0x%x", width,
                            height, static_cast<int>(desc.Format), surface->samples,
                            static_cast<unsigned>(result))
                         .c_str(),
                     kLogModeWarning, 0);
    else if (volume)
        SetD3D11DebugName(surface->texture,
                          Format("RenderTexture-3D-%dx%dx%d", width, height, surface->depth));
    else
        SetD3D11DebugName(surface->texture, Format("RenderTexture-2D-%dx%d", width, height));
    const int viewLevels = (createFlags & kSurfaceCreateAutoGenMips) != 0 || volume ? 1 : mips;
    for (int mip = 0; ok && mip < viewLevels; ++mip)
        for (int face = 0; ok && face < (cube ? 6 : 1); ++face)
            for (const bool linearView : {false, true})
            {
                D3D11_RENDER_TARGET_VIEW_DESC view;
                view.Format = linearView ? linear : viewFormat;
                view.ViewDimension = volume ? D3D11_SRV_DIMENSION_TEXTURE3D
                                     : cube ? (surface->samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY
                                                                    : D3D11_RTV_DIMENSION_TEXTURE2DARRAY)
                                            : (surface->samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS
                                                                    : D3D11_RTV_DIMENSION_TEXTURE2D);
                view.MostDetailedMip = static_cast<UINT>(mip);
                view.FirstArraySlice = static_cast<UINT>(face);
                ID3D11RenderTargetView* rtv = nullptr;
                ok = SUCCEEDED(device->CreateRenderTargetView(surface->texture, &view, &rtv));
                if (ok)
                    surface->renderTargetViews.emplace_back(D3D11RenderTargetViewKey(mip, face, linearView),
                                                            rtv);
            }
    if (ok && texture != 0)
    {
        D3D11_SHADER_RESOURCE_VIEW_DESC view;
        view.Format = viewFormat;
        view.ViewDimension =
            volume ? D3D11_SRV_DIMENSION_TEXTURE3D
            : cube ? (surface->samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY
                                           : D3D11_SRV_DIMENSION_TEXTURECUBE)
                   : (surface->samples > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D);
        view.MipLevels = static_cast<UINT>(mips);
        if (cube && surface->samples > 1)
            view.ArraySize = 6;
        ok = SUCCEEDED(
            device->CreateShaderResourceView(surface->texture, &view, &surface->shaderResourceView));
        SetD3D11DebugName(surface->shaderResourceView,
                          Format("RenderTexture-SRV-%d-color-%dx%d", texture, width, height));
        if (ok && mips > 1)
        {
            view.Format = linear;
            ok = SUCCEEDED(device->CreateShaderResourceView(surface->texture, &view, &surface->mipsView));
            SetD3D11DebugName(surface->mipsView,
                              Format("RenderTexture-SRV-%d-color-%dx%d-mips", texture, width, height));
        }
    }
    ID3D11UnorderedAccessView* uav = nullptr;
    if (ok && randomWrite)
    {
        D3D11_VIEW_DESC_2D view;
        view.Format = linear;
        view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        ok = !cube && !volume && SUCCEEDED(device->CreateUnorderedAccessView(surface->texture, &view, &uav));
        SetD3D11DebugName(uav, Format("RenderTexture-UAV-%d-color-%dx%d", texture, width, height));
    }
    if (!ok)
    {
        if (uav != nullptr)
            uav->Release();
        ReleaseD3D11ColorSurface(*surface);
        delete surface;
        return RenderSurfaceHandle();
    }
    surface->unorderedAccessView = uav;
    if (texture != 0)
        m_Textures.RegisterRenderTexture(texture, surface->texture, surface->shaderResourceView, uav, false);
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDeviceD3D11::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                             int samples, TextureDimension dimension,
                                                             DepthBufferFormat depthFormat,
                                                             uint32_t createFlags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (GetD3D11Device() == nullptr || !caps.supportsRenderTextures)
        return RenderSurfaceHandle();
    auto* surface = new RenderDepthSurfaceD3D11();
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->dim = dimension;
    surface->flags = createFlags;
    surface->depthFormat = depthFormat;
    const bool hasDepth = depthFormat != 0 && !(dimension == kTexDimCube && caps.d3d11FeatureLevel < 3);
    if (!hasDepth || width <= 0 || height <= 0)
        return RenderSurfaceHandle(surface);
    surface->samples = ClampD3D11SampleCount(samples < 1 ? 1 : samples, DXGI_FORMAT_D24_UNORM_S8_UINT);
    if (!CreateD3D11DepthSurface(*surface))
    {
        ReleaseD3D11DepthSurface(*surface);
        delete surface;
        return RenderSurfaceHandle();
    }
    return RenderSurfaceHandle(surface);
}

void GfxDeviceD3D11::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    if (surface == nullptr)
        return;
    const D3D11ActiveTargets& active = GetD3D11ActiveTargets();
    bool bound = active.depth == surface;
    for (int i = 0; i < active.colorCount; ++i)
        bound |= active.color[i] == surface;
    if (bound)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        RestoreBackBufferTargets(GetStereoTarget());
    }
    if (surface->textureID != 0)
    {
        UnbindTextureEverywhere(surface->textureID);
        m_Textures.UnregisterRenderTexture(surface->textureID);
    }
    if (surface->colorSurface)
    {
        auto* color = static_cast<RenderColorSurfaceD3D11*>(surface);
        if ((color->flags & kSurfaceCreateVR) != 0)
            if (IVRDevice* vr = GetIVRDevice())
                vr->ReleaseEyeTextureSurface(0, color);
        if (color->unorderedAccessView != nullptr)
            color->unorderedAccessView->Release();
        color->unorderedAccessView = nullptr;
        ReleaseD3D11ColorSurface(*color);
        delete color;
    }
    else
    {
        auto* depth = static_cast<RenderDepthSurfaceD3D11*>(surface);
        ReleaseD3D11DepthSurface(*depth);
        delete depth;
    }
    handle.Reset();
}

void GfxDeviceD3D11::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetD3D11RandomWriteTexture(index, texture);
}

void GfxDeviceD3D11::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    SetD3D11RandomWriteBuffer(index, buffer);
}

void GfxDeviceD3D11::ClearRandomWriteTargets()
{
    if (!ClearD3D11RandomWriteTargets())
        return;
    const D3D11ActiveTargets& active = GetD3D11ActiveTargets();
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
    for (int i = 0; i < active.colorCount; ++i)
        colors[i] = active.color[i];
    SetD3D11RenderTargets(active.colorCount, colors, active.depth, active.mipLevel, active.cubeFace, true,
                          active.linear);
}

RenderSurfaceBase* GfxDeviceD3D11::AllocRenderSurface(bool colour)
{
    if (colour)
        return new RenderColorSurfaceD3D11();
    return new RenderDepthSurfaceD3D11();
}

void GfxDeviceD3D11::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination->colorSurface != source->colorSurface)
        return;
    if (destination->colorSurface)
        *static_cast<RenderColorSurfaceD3D11*>(destination) =
            *static_cast<const RenderColorSurfaceD3D11*>(source);
    else
        *static_cast<RenderDepthSurfaceD3D11*>(destination) =
            *static_cast<const RenderDepthSurfaceD3D11*>(source);
}

void GfxDeviceD3D11::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (surface->colorSurface)
        delete static_cast<RenderColorSurfaceD3D11*>(surface);
    else
        delete static_cast<RenderDepthSurfaceD3D11*>(surface);
}

void GfxDeviceD3D11::ResolveColorSurface(RenderSurfaceHandle sourceHandle,
                                         RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceBase* source = sourceHandle.object;
    RenderSurfaceBase* destination = destinationHandle.object;
    const char* problem = nullptr;
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
        problem = "RenderTexture: Resolving non-color surfaces.";
    else if (source->dim != destination->dim)
        problem = "RenderTexture: Resolving surfaces of different types.";
    else if (source->format != destination->format)
        problem = "RenderTexture: Resolving surfaces of different formats.";
    else if (source->width != destination->width || source->height != destination->height)
        problem = "RenderTexture: Resolving surfaces of different sizes.";
    if (problem != nullptr)
    {
        ZELVA_LOG_AT(problem, kLogModeWarning, 0);
        return;
    }
    ID3D11DeviceContext* context = GetD3D11Context();
    RenderColorSurfaceD3D11* from = static_cast<RenderColorSurfaceD3D11*>(source);
    RenderColorSurfaceD3D11* to = static_cast<RenderColorSurfaceD3D11*>(destination);
    if (context == nullptr || from->texture == nullptr || to->texture == nullptr)
        return;
    if (from->samples < 2 && to->samples < 2)
    {
        context->CopyResource(to->texture, from->texture);
        return;
    }
    context->ResolveSubresource(
        to->texture, 0, from->texture, 0,
        GetD3D11RenderTextureFormat(from->format, (from->flags & kSurfaceCreateSRGB) != 0));
    if ((to->flags & kSurfaceCreateMipmap) != 0 && (to->flags & kSurfaceCreateAutoGenMips) != 0 &&
        to->shaderResourceView != nullptr)
        context->GenerateMips(to->shaderResourceView);
}

void GfxDeviceD3D11::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    RenderSurfaceBase* target = color.object;
    ID3D11Texture2D* depthTexture = SurfaceTexture(GetActiveRenderDepthSurface().object);
    ID3D11Texture2D* targetTexture = SurfaceTexture(target);
    if (context == nullptr || target == nullptr || target->textureID == 0 || depthTexture == nullptr ||
        targetTexture == nullptr)
        return;
    context->CopyResource(targetTexture, depthTexture);
}

void GfxDeviceD3D11::SetStereoTarget(int eye)
{
    GfxDevice::SetStereoTarget(eye);
    RestoreBackBufferTargets(eye);
}

// ---- Names and native objects ----

void* GfxDeviceD3D11::GetNativeGfxDevice()
{
    return GetD3D11Device();
}

void GfxDeviceD3D11::SetVertexBufferName(VertexBuffer* buffer, const char* name)
{
    if (buffer != nullptr && name != nullptr)
        SetD3D11DebugName(static_cast<VertexBufferD3D11*>(buffer)->GetNativeBuffer(), name);
}

void GfxDeviceD3D11::SetIndexBufferName(IndexBuffer* buffer, const char* name)
{
    if (buffer != nullptr && name != nullptr)
        SetD3D11DebugName(static_cast<IndexBufferD3D11*>(buffer)->GetNativeBuffer(), name);
}

void GfxDeviceD3D11::SetGpuProgramName(GpuProgram* program, const char* name)
{
    GpuProgramD3D11* d3dProgram = dynamic_cast<GpuProgramD3D11*>(program);
    if (d3dProgram != nullptr && name != nullptr)
        SetD3D11DebugName(d3dProgram->GetNativeShader(), name);
}

void GfxDeviceD3D11::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (name != nullptr)
        SetD3D11DebugName(SurfaceTexture(surface), name);
}

// ---- Displays and present ----

bool GfxDeviceD3D11::OpenExtraDisplay(int displayIndex)
{
    SecondaryDisplayPlacement placement;
    if (!GetSecondaryDisplayPlacement(displayIndex, &placement))
        return false;
    return ActivateSecondaryDisplay(m_Displays, displayIndex, placement, m_DisplaySettings);
}

bool GfxDeviceD3D11::SetDisplayTarget(int displayIndex)
{
    return SetSecondaryDisplayTarget(m_Displays, *this, displayIndex);
}

void GfxDeviceD3D11::PresentFrame(void* target)
{
    ResolveD3D11BackBuffers();
    const ChannelAssigns* channels = static_cast<const ChannelAssigns*>(target);
    int x = 0, y = 0, width = 0, height = 0;
    for (int eye = 0; channels != nullptr && eye < GetD3D11EyeCount(); ++eye)
    {
        RenderColorSurfaceD3D11* source = GetEngineBackBuffer(eye);
        RenderColorSurfaceD3D11* swapSurface = GetSwapChainBackBuffer(eye);
        if (source == swapSurface || source->texture == nullptr)
            continue;
        // A multisampled source was resolved above: into the swap chain (done) or into the
        // scaled resolve surface, which is then stretched.
        if (source->samples > 1)
        {
            RenderColorSurfaceD3D11* resolve = GetResolveTarget(eye);
            if (resolve == swapSurface)
                continue;
            source = resolve;
        }
        if (!GetD3D11LetterboxRect(&x, &y, &width, &height))
        {
            x = y = 0;
            width = swapSurface->width;
            height = swapSurface->height;
        }
        DeviceMVPMatricesState savedMatrices(*this);
        RenderSurfaceBase* into = swapSurface;
        SetD3D11RenderTargets(1, &into, nullptr, 0, 0, true, false);
        if (ID3D11DeviceContext* context = GetD3D11Context())
        {
            ID3D11ShaderResourceView* view = source->shaderResourceView;
            context->PSSetShaderResources(0, 1, &view);
            m_BoundTextures[kShaderFragment][0] = source->textureID;
            m_BoundSamplerTextures[kShaderFragment][0] = source->textureID;
        }
        SetViewport(RectInt(x, y, width, height));
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, *this);
        DrawUnitQuad(*this, channels, true, 1.0f, 1.0f);
        RestoreBackBufferTargets(0);
    }
    GfxDevice::PresentFrame(target);
    PresentToSwapChain();
}

void GfxDeviceD3D11::PresentToSwapChain()
{
    PresentSecondaryDisplays(m_Displays);
    IVRDevice* vr = GetIVRDevice();
    const bool vrPresents = vr != nullptr && vr->PacesFrames();
    if (IDXGISwapChain* swapChain = GetD3D11SwapChain())
    {
        swapChain->Present(vrPresents ? 0u : static_cast<UINT>(GetD3D11SyncInterval()), 0);
        m_GpuIndex = (m_GpuIndex + 1) % m_GpuCount;
    }
    if (vrPresents || m_MaxBufferedFrames < 0)
        return;
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr)
        return;
    D3D11_QUERY_DESC desc;
    desc.Query = D3D11_QUERY_EVENT;
    ID3D11Query* query = nullptr;
    if (SUCCEEDED(device->CreateQuery(&desc, &query)))
    {
        context->End(query);
        m_FrameQueries.push_back(query);
    }
    while (!m_FrameQueries.empty() && m_FrameQueries.size() > static_cast<size_t>(m_MaxBufferedFrames))
    {
        ID3D11Query* oldest = m_FrameQueries.front();
        // A query that never completes costs about a second and is then dropped.
        for (int poll = 0; poll < 1000 && context->GetData(oldest, nullptr, 0, 0) == S_FALSE; ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        oldest->Release();
        m_FrameQueries.erase(m_FrameQueries.begin());
    }
}

GfxDevice* CreateGfxDeviceD3D11(GfxDisplaySettings display)
{
    if (!InitializeD3D11(display.switches))
        return nullptr;
    // Before the device object: its construction and the shaders read the capabilities.
    FillCapsD3D11(GetGraphicsCaps());
    return new GfxDeviceD3D11(display);
}
