#pragma once
// The Direct3D 11 window swap chain and the surfaces that stand for its back buffer: per eye
// the engine back-buffer colour surface the engine renders into and a depth surface; when
// the back buffer cannot be the swap chain's own buffer (another size than the window, or
// multisampling in stereo) the engine back buffer is a texture of its own, resolved into a
// single-sampled copy when needed, and the swap chain's buffer is a separate surface.
//
// The screen manager calls SetResolutionD3D11 on every mode change and ResizeSwapChainD3D11
// when only the window's size changed, each with the device context held.

#include "Platform/D3D/D3D11.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>
#include <utility>
#include <vector>

// (kSurfaceCreateSRGB, the surface flag of sRGB surfaces, is the device layer's.)
// Key of a surface's secondary (never sRGB) render target view.
constexpr std::uint32_t kD3D11SecondaryViewKey = 8;

// A colour surface record (back buffers, render textures, displays): the engine's surface
// description, the native texture and the views over it.
struct RenderColorSurfaceD3D11 : RenderSurfaceBase
{
    RenderColorSurfaceD3D11() { colorSurface = 1; }
    d3d::ID3D11Texture2D* texture = nullptr;
    d3d::ID3D11ShaderResourceView* shaderResourceView = nullptr;
    d3d::ID3D11View* unorderedAccessView = nullptr;
    // With more than one mip level: a linear view of every level that mip generation uses.
    d3d::ID3D11ShaderResourceView* mipsView = nullptr;
    // (key, view): key 0 is the main view, kD3D11SecondaryViewKey the secondary one.
    std::vector<std::pair<std::uint32_t, d3d::ID3D11RenderTargetView*>> renderTargetViews;

    d3d::ID3D11RenderTargetView* FindView(std::uint32_t key) const;
};

struct RenderDepthSurfaceD3D11 : RenderSurfaceBase
{
    int depthFormat = 2;
    d3d::ID3D11Texture2D* texture = nullptr;
    d3d::ID3D11DepthStencilView* depthStencilView = nullptr;
    d3d::ID3D11ShaderResourceView* shaderResourceView = nullptr;
};

// The surfaces currently bound as render targets (colour 0 is null only before the first
// bind). RestoreBackBufferTargets and SetD3D11RenderTargets keep it.
struct D3D11ActiveTargets
{
    RenderSurfaceBase* color[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    int colorCount = 0;
    int mipLevel = 0;
    int cubeFace = 0;
    // The linear views (key bit 3) are bound: sRGB writing is off.
    bool linear = false;
};
const D3D11ActiveTargets& GetD3D11ActiveTargets();
// The render-target view key of a colour surface: mip << 4 | cube face, | 8 for the linear view.
constexpr std::uint32_t D3D11RenderTargetViewKey(int mip, int face, bool linear)
{
    return (static_cast<std::uint32_t>(mip) << 4) | static_cast<std::uint32_t>(face) | (linear ? 8u : 0u);
}
// Binds the colour surfaces' views of that mip level and face (the linear views when
// `linear`; a surface without that view binds none) and the depth surface, with the random-
// write textures after the colour targets; false, with no native call, when the same
// surfaces, level, face and views are bound already and `force` is not set.
bool SetD3D11RenderTargets(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                           int mipLevel, int cubeFace, bool force, bool linear);
// Random-write slots (0-7) take a texture's unordered-access view at the next bind.
void SetD3D11RandomWriteTexture(int slot, TextureID texture);
// Random-write slots may instead take a compute buffer's unordered-access view, found at the
// bind through the lookup the device installs (null: none).
using D3D11BufferViewLookup = d3d::ID3D11View* (*)(ComputeBufferID buffer);
void SetD3D11RandomWriteBufferLookup(D3D11BufferViewLookup lookup);
void SetD3D11RandomWriteBuffer(int slot, ComputeBufferID buffer);
// Empties every slot; true when one was in use.
bool ClearD3D11RandomWriteTargets();
bool HasD3D11RandomWriteTargets();

// Creates the main and secondary render target views of a colour surface over its texture
// ("SwapChain-BackBuffer-RTV-%dx%d" style names are the caller's); `arraySlice` -1 for a
// plain 2D view. False when a view cannot be made.
bool CreateD3D11ColorSurfaceViews(RenderColorSurfaceD3D11& surface, int arraySlice);
// Creates a colour surface's own texture (render target and shader input) and its views.
bool CreateD3D11RenderTexture(RenderColorSurfaceD3D11& surface);
// Creates a depth surface's texture (D24S8) and its depth-stencil view.
bool CreateD3D11DepthSurface(RenderDepthSurfaceD3D11& surface);
void ReleaseD3D11ColorSurface(RenderColorSurfaceD3D11& surface);
void ReleaseD3D11DepthSurface(RenderDepthSurfaceD3D11& surface);

// The resolution change: sets up (or re-sizes) the window's swap chain for the window size,
// the back-buffer size, the refresh rate, full screen, stereo, the vertical-sync count and
// the sample count the display set-up chose. The four results receive the
// bytes per pixel of colour, front and depth buffers and a zero. False when no swap chain
// could be made (stereo needs the DXGI 1.2 factory).
bool SetupD3D11SwapChain(GfxDevice& device, win32::HWND window, int windowWidth, int windowHeight,
                         int backBufferWidth, int backBufferHeight, int refreshRate, bool fullscreen,
                         bool stereo, int vSyncCount, int antiAliasing, int results[4]);
// The window was resized without a new resolution: the buffers take the new size.
void ResizeD3D11SwapChainBuffers(GfxDevice& device, int width, int height);

// The services the screen manager calls (the same operations under their caller's names),
// with the real device (null: false / nothing). `exclusive` is full screen with the display
// mode changed; the display record gives the back buffer's size, the refresh rate, the
// vertical sync and the samples of the switch.
bool SetResolutionD3D11(GfxDevice* device, win32::HWND window, int windowWidth, int windowHeight,
                        bool exclusive, bool stereo, GfxDisplaySettings display, int results[4]);
void ResizeSwapChainD3D11(GfxDevice* device, win32::HWND window, int width, int height);

// The screen's letterbox rectangle (bottom-left origin, window pixels) that a back buffer of
// another size than the window is stretched into at present; the player installs the query
// (its screen manager holds the rectangle). False when none is installed.
using D3D11LetterboxQuery = bool (*)(int* x, int* y, int* width, int* height);
void SetD3D11LetterboxQuery(D3D11LetterboxQuery query);
bool GetD3D11LetterboxRect(int* x, int* y, int* width, int* height);

// Releases every native object of the back-buffer surfaces and unbinds the render targets.
void ReleaseD3D11BackBuffers();
// Takes the swap chain out of full screen, releases the back buffers and the swap chain
// (device shutdown).
void ShutdownD3D11SwapChain();

d3d::IDXGISwapChain* GetD3D11SwapChain();
int GetD3D11SyncInterval();
int GetD3D11EyeCount();
int GetD3D11SwapChainSampleCount();
bool IsD3D11BackBufferSizeDifferent();
bool IsD3D11BackBufferIntermediate();
// The size the back-buffer record holds (the last size handed over).
void GetD3D11BackBufferSize(int* width, int* height);
RenderColorSurfaceD3D11* GetEngineBackBuffer(int eye);
// The surface the swap chain presents: the swap-chain surface when an intermediate is used.
RenderColorSurfaceD3D11* GetSwapChainBackBuffer(int eye);
// The scaled resolve surface when the size differs, else the swap-chain surface.
RenderColorSurfaceD3D11* GetResolveTarget(int eye);
RenderDepthSurfaceD3D11* GetBackBufferDepthSurface(int eye);
// Makes the eye's engine back buffer and depth surface the current render targets.
void RestoreBackBufferTargets(int eye);
// Resolves each eye's multisampled engine back buffer into the surface the swap chain
// presents (or the scaled resolve surface). The stretch of a back buffer of another size
// into the window is drawn by the device's blit, which is not built yet.
void ResolveD3D11BackBuffers();
