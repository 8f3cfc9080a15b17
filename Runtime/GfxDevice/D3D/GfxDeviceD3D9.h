#pragma once
// The Direct3D 9 device object, as far as it is built: it wraps the process-wide native
// device of D3D9Context (created by CreateGfxDeviceD3D9), reports and recovers device loss,
// and drives the secondary displays: each activated display gets a borderless window and an
// additional swap chain of the one device, presented with the main frame and rebuilt around
// resets. The device's other operations (states, buffers, textures, shaders, drawing and the
// main present) are not built yet: they are the base device's.

#include "Platform/D3D/D3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"

#include <vector>

struct SecondaryDisplayD3D9
{
    std::int32_t displayIndex = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    win32::HWND window = nullptr;
    d3d::IDirect3DSwapChain9* swapChain = nullptr; // one reference owned
    d3d::D3DPRESENT_PARAMETERS params{};
    // The swap chain's back buffer (held without a reference of its own: the swap chain
    // keeps it) and the depth surface made for it (owned).
    RenderColorSurfaceD3D9* color = nullptr;
    RenderDepthSurfaceD3D9* depth = nullptr;
};

class GfxDeviceD3D9 : public GfxDevice
{
public:
    // Per-frame geometry is appended into shared buffers of at least 4 MB (vertices) and 64 KB
    // (indices).
    DynamicVBO* CreateDynamicVBO() override { return CreateDynamicVBOForDevice(*this, 2, 4194304u, 65536u); }
    GfxDeviceD3D9();
    // Closes the secondary displays, then releases the native device and the library.
    ~GfxDeviceD3D9() override;
    // Binds through SetShadersThreadable (GraphicsHelper::SetShaders): the main-thread form is a misuse.
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*,
                              const ShaderLab::PropertySheet*) override
    {
        ReportSetShadersMainThreadOnThreadableDevice();
    }

    bool IsValidState() override { return !IsD3D9DeviceLost(); }
    // Render textures lose their surfaces with the device: they are released before the
    // recovery (and made again on next use), then the device's cached state is dropped.
    bool HandleInvalidState() override
    {
        ReloadGfxDeviceResources(kGfxReloadRenderTextures);
        ReleaseResourcesForReset();
        const bool recovered = HandleD3DDeviceLost();
        InvalidateState();
        return recovered;
    }
    bool OpenExtraDisplay(int displayIndex) override { return ActivateDisplay(displayIndex); }

    // Secondary displays (indexes of the player's display list, which are also the
    // Direct3D 9 adapters of the displays).
    void InitSecondaryDisplays();
    bool ActivateDisplay(int index);
    // Makes the display's back buffer and depth surface the render target; false when the
    // display is not active.
    bool SetDisplayTarget(int index);
    // The first step of presenting a frame: shows every secondary display, then makes the
    // main back buffer current again.
    void PresentSecondaryDisplays();
    void ReleaseDisplaySwapChains();
    void RecreateDisplaySwapChains();
    void DestroySecondaryDisplays();
    const std::vector<SecondaryDisplayD3D9>& GetSecondaryDisplays() const { return m_Displays; }

private:
    bool CreateDisplaySwapChain(SecondaryDisplayD3D9& display);
    void ReleaseDisplaySurfaces(SecondaryDisplayD3D9& display);

    std::vector<SecondaryDisplayD3D9> m_Displays;
};

// The process-wide device as the Direct3D 9 device (null when it is another one).
GfxDeviceD3D9* GetGfxDeviceD3D9();

// Creates the Direct3D 9 device for the given window at the given size (the player passes
// its screen manager's), the reference rasterizer when asked; null (with the reason logged)
// when the library, the object or the native device cannot be made.
GfxDeviceD3D9* CreateGfxDeviceD3D9(bool forceReference, win32::HWND window, int width, int height);
