#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"

#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Mono/PluginInterface.h"

GfxDeviceD3D12::~GfxDeviceD3D12()
{
    PluginsSetGraphicsDevice(nullptr, kGfxRendererD3D12, kZelvaGfxDeviceEventShutdown);
    m_SwapChain.Shutdown();
    CleanupD3D12();
}

void GfxDeviceD3D12::PresentFrame(void* target)
{
    m_SwapChain.PrepareForPresent();
    GfxDevice::PresentFrame(target);
    m_SwapChain.Present();
}

GfxDevice* CreateGfxDeviceD3D12()
{
    if (!InitializeD3D12())
        return nullptr;
    GfxDeviceD3D12* device = new GfxDeviceD3D12();
    // Direct3D 12 plug-ins reach the device through their interface, not the event.
    PluginsSetGraphicsDevice(nullptr, kGfxRendererD3D12, kZelvaGfxDeviceEventInitialize);
    return device;
}
