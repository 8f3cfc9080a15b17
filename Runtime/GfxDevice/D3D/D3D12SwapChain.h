#pragma once
// The Direct3D 12 window swap chain: a flip-model swap chain of three back buffers and the
// surfaces that stand for the back buffer in the engine, per view (one, or two in stereo) a
// colour and a depth surface and, with multisampling, a resolve surface that holds the
// real back buffer while the colour surface is a multisampled texture of its own.

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12CommandList.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>

class GfxDeviceD3D12;

struct RenderSurfaceD3D12
{
    d3d::ID3D12Resource* resource = nullptr;
    d3d::DXGI_FORMAT viewFormat = d3d::DXGI_FORMAT_UNKNOWN;
    d3d::DXGI_FORMAT linearFormat = d3d::DXGI_FORMAT_UNKNOWN;
    bool srgb = false;
    bool multisampledView = false; // TEXTURE2DMS, else TEXTURE2D
    int width = 0;
    int height = 0;
    int samples = 1;
    bool backBuffer = false;   // viewport and scissor are flipped while it is the first target
    bool ownsResource = false; // a texture of its own, not a swap-chain buffer
    TextureID textureID = 0;   // the engine texture the surface renders into (0: none)
    RenderSurfaceBase* engineSurface = nullptr; // the engine record holding it (render textures)
    // The render-target view's dimension; UNKNOWN: 2D, or 2D multisampled.
    d3d::D3D12_RTV_DIMENSION rtvDimension = d3d::D3D12_RTV_DIMENSION_UNKNOWN;
};

class SwapChainD3D12
{
public:
    SwapChainD3D12() = default;
    ~SwapChainD3D12();
    SwapChainD3D12(const SwapChainD3D12&) = delete;
    SwapChainD3D12& operator=(const SwapChainD3D12&) = delete;

    // The device whose current context records the present barriers and whose frame fence
    // orders the release of replaced surface textures (null: they go at once).
    void SetDevice(GfxDeviceD3D12* device) { m_Device = device; }
    // Creates the swap chain for the window: back-buffer size, fullscreen on `output`.
    bool Create(win32::HWND window, int width, int height, bool fullscreen, d3d::IDXGIOutput* output);
    bool SetMode(win32::HWND window, int windowWidth, int windowHeight, int backBufferWidth,
                 int backBufferHeight, int refreshRate, bool fullscreen, bool stereo, int vSyncCount,
                 int antiAliasing, bool justCreated);
    void ResizeBuffers(int width, int height, d3d::DXGI_FORMAT format, std::uint32_t flags);
    void CreateSurfaces(int width, int height, int samples, bool linear, bool oldMultisampled);
    void UpdateSurfaceFormats(bool linear);
    // Records on `list` the resolve of the multisampled colour texture into the back buffer
    // (with its RESOLVE_SOURCE and RESOLVE_DEST transitions) and the presented buffer's
    // transition to PRESENT.
    void PrepareForPresent(D3D12CommandList& list);
    void Present();
    void Shutdown();

    RenderSurfaceD3D12* GetColorSurface(int view) { return view >= 0 && view < 2 ? &m_Color[view] : nullptr; }
    RenderSurfaceD3D12* GetDepthSurface(int view) { return view >= 0 && view < 2 ? &m_Depth[view] : nullptr; }
    RenderSurfaceD3D12* GetResolveSurface(int view)
    {
        return view >= 0 && view < 2 ? &m_Resolve[view] : nullptr;
    }
    d3d::IDXGISwapChain3* GetSwapChain() const { return m_SwapChain; }
    d3d::ID3D12Resource* GetBackBuffer(int index) const
    {
        return index >= 0 && index < 3 ? m_BackBuffers[index] : nullptr;
    }
    int GetBackBufferIndex() const { return m_BackBufferIndex; }
    int GetSampleCount() const { return m_SampleCount; }
    int GetSyncInterval() const { return m_SyncInterval; }
    int GetViewCount() const { return m_ViewCount; }

private:
    void AcquireBackBuffers();
    void ReleaseBackBuffers();
    void ReleaseSurfaceTextures(bool multisampled);
    void WaitForGPU();

    std::uint32_t m_ModeSwitch = 1;
    bool m_Created = false;
    d3d::IDXGISwapChain3* m_SwapChain = nullptr;
    d3d::IDXGIOutput* m_Output = nullptr;
    int m_SyncInterval = 0;
    int m_SampleCount = 1;
    int m_ViewCount = 1;
    int m_BackBufferIndex = 0;
    d3d::ID3D12Resource* m_BackBuffers[3] = {nullptr, nullptr, nullptr};
    RenderSurfaceD3D12 m_Color[2];
    RenderSurfaceD3D12 m_Depth[2];
    RenderSurfaceD3D12 m_Resolve[2];
    GfxDeviceD3D12* m_Device = nullptr;
    d3d::ID3D12Fence* m_Fence = nullptr;
    std::uint64_t m_FenceValue = 0;
};

// The player shell's entry on a resolution change (renderer 18), with the device's context
// held: the four results receive 4, 4, 4 and 0 (bytes per pixel of colour, front and depth
// buffers, and a zero). False when the swap chain cannot be created.
bool SetupD3D12SwapChain(GfxDevice& device, win32::HWND window, int windowWidth, int windowHeight,
                         int backBufferWidth, int backBufferHeight, int refreshRate, bool fullscreen,
                         bool stereo, int vSyncCount, int antiAliasing, int results[4]);
// The window was resized: the buffers take the size (only the sRGB flags are refreshed
// when they already have it). Works on the real device's swap chain.
void ResizeD3D12SwapChainBuffers(int width, int height);

// The same operations under the screen manager's names, with the real device (null:
// false); `exclusive` is full screen with the display mode changed; the display record gives
// the back buffer's size, the refresh rate, the vertical sync and the samples of the switch.
bool SetResolutionD3D12(GfxDevice* device, win32::HWND window, int windowWidth, int windowHeight,
                        bool exclusive, bool stereo, GfxDisplaySettings display, int results[4]);
void ResizeSwapChainD3D12(int width, int height);
