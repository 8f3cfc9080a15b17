#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"

#include "Runtime/GfxDevice/D3D/D3D12Context.h"

GfxDeviceD3D12::~GfxDeviceD3D12()
{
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
    return new GfxDeviceD3D12();
}
