#pragma once
// The Direct3D 12 device object, as far as it is built: it owns the window's swap chain and
// the native objects of InitializeD3D12 (released in its destructor) and presents. Its
// drawing, state, buffer, texture and shader operations are not built yet: those are the
// null device's (they keep the frame state and draw nothing).

#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"

class GfxDeviceD3D12 : public GfxDevice
{
public:
    // The native objects must exist (InitializeD3D12).
    GfxDeviceD3D12() : GfxDevice(kGfxRendererD3D12) { m_IsThreadable = true; }
    ~GfxDeviceD3D12() override;
    // Binds through SetShadersThreadable (GraphicsHelper::SetShaders): the main-thread form is a misuse.
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                              const ShaderLab::PropertySheet*) override
    {
        ReportSetShadersMainThreadOnThreadableDevice();
    }

    // Marks the presented surface, counts the frame and presents the swap chain.
    void PresentFrame(void* target) override;
    SwapChainD3D12& GetSwapChain() { return m_SwapChain; }

private:
    SwapChainD3D12 m_SwapChain;
};

// The device factory's entry for renderer type 18: null when the native objects cannot be
// made (everything released, both libraries freed).
GfxDevice* CreateGfxDeviceD3D12();
