#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"

#include "Runtime/GfxDevice/D3D/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11GpuPrograms.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Mono/PluginInterface.h"
#include "Runtime/WindowsPlayer/Display/DisplayList.h"

#include <chrono>
#include <thread>

using namespace d3d;

GfxDeviceD3D11::GfxDeviceD3D11() : GfxDevice(kGfxRendererD3D11)
{
    m_IsThreadable = true;
    // Native plug-ins learn the device they may render with.
    PluginsSetGraphicsDevice(GetD3D11Device(), kGfxRendererD3D11, kZelvaGfxDeviceEventInitialize);
    const int count = GetDisplayDeviceCount();
    m_Displays.assign(static_cast<size_t>(count < 0 ? 0 : count), SecondaryDisplayD3D11());
}

GfxDeviceD3D11::~GfxDeviceD3D11()
{
    DestroySecondaryDisplays(m_Displays);
    PluginsSetGraphicsDevice(GetD3D11Device(), kGfxRendererD3D11, kZelvaGfxDeviceEventShutdown);
    for (ID3D11Query* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
    m_ConstantBuffers.Clear();
    m_States.Clear();
    m_VertexDeclarations.Clear();
    GetD3D11InputSignatures().Clear();
    ShutdownD3D11();
}

void GfxDeviceD3D11::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_ConstantBuffers.InvalidateBinds();
    m_States.Invalidate();
    m_States.SetUserBackfaceMode(GetUserBackfaceMode());
    m_States.SetForceCullMode(GetForcedCullMode());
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
    GfxDevice::SetInvertProjectionMatrix(enable);
    m_States.SetInvertProjection(enable);
}

void GfxDeviceD3D11::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_States.SetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceD3D11::ApplyDrawState()
{
    m_States.UpdateDepthStencil();
    m_States.UpdateRasterizer();
    m_ConstantBuffers.UpdateBuffers();
}

bool GfxDeviceD3D11::OpenExtraDisplay(int displayIndex)
{
    SecondaryDisplayPlacement placement;
    if (!GetSecondaryDisplayPlacement(displayIndex, &placement))
        return false;
    return ActivateSecondaryDisplay(m_Displays, displayIndex, placement);
}

bool GfxDeviceD3D11::SetDisplayTarget(int displayIndex)
{
    return SetSecondaryDisplayTarget(m_Displays, *this, displayIndex);
}

void GfxDeviceD3D11::PresentFrame(void* target)
{
    ResolveD3D11BackBuffers();
    GfxDevice::PresentFrame(target);
    PresentToSwapChain();
}

void GfxDeviceD3D11::PresentToSwapChain()
{
    PresentSecondaryDisplays(m_Displays);
    if (IDXGISwapChain* swapChain = GetD3D11SwapChain())
        swapChain->Present(static_cast<UINT>(GetD3D11SyncInterval()), 0);
    if (m_MaxBufferedFrames < 0)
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

GfxDevice* CreateGfxDeviceD3D11()
{
    if (!InitializeD3D11())
        return nullptr;
    // Before the device object: its construction and the shaders read the capabilities.
    FillCapsD3D11(GetGraphicsCaps());
    return new GfxDeviceD3D11();
}
