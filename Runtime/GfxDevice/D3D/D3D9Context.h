#pragma once
// The Direct3D 9 back end's process-wide native objects: the library "d3d9.dll" loaded by
// name, the IDirect3D9 object, the enumeration of what the adapter can present, the
// presentation parameters kept for resets, the IDirect3DDevice9 and the back-buffer
// surfaces the engine renders into. Creation, reset (every resolution, full-screen, vertical
// sync or antialiasing change) and recovery from device loss run here, on the thread that
// owns the real device.

#include "Platform/D3D/D3D9.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <vector>

class GfxDevice;

// A render surface of the Direct3D 9 device: the engine's record (size, sample count,
// format, flags, colour and back-buffer marks, dimension) with its native surface (one
// reference owned) and, for render textures, the native texture. The back buffers and the
// secondary displays' surfaces are records of the same kind.
struct RenderSurfaceD3D9 : RenderSurfaceBase
{
    d3d::IDirect3DSurface9* surface = nullptr;
    d3d::IDirect3DBaseTexture9* texture = nullptr;

    // Releases the native surface and texture (the record stays).
    void ReleaseNative();
};
struct RenderColorSurfaceD3D9 : RenderSurfaceD3D9
{
    RenderColorSurfaceD3D9() { colorSurface = 1; }
};
struct RenderDepthSurfaceD3D9 : RenderSurfaceD3D9
{
    RenderDepthSurfaceD3D9() { colorSurface = 0; }
};

// The four back-buffer records.
struct D3D9BackBuffers
{
    RenderColorSurfaceD3D9 realBackBuffer;   // the device's render target 0 when rendering offscreen
    RenderColorSurfaceD3D9 engineBackBuffer; // what the engine renders into
    RenderColorSurfaceD3D9 resolve;          // one sample; for a multisampled offscreen back buffer
    RenderDepthSurfaceD3D9 depth;
};

struct D3D9DeviceCombo
{
    d3d::D3DFORMAT adapterFormat = d3d::D3DFMT_UNKNOWN;
    d3d::D3DFORMAT backBufferFormat = d3d::D3DFMT_UNKNOWN;
    std::uint8_t windowed = 0;
    std::uint32_t presentationIntervals = 0;
    std::vector<d3d::D3DFORMAT> depthStencilFormats; // in order of preference
    std::vector<int> sampleCounts;                   // ascending, always starting with 0
};

class D3D9Enumeration
{
public:
    // False when no combination of adapter, back-buffer and depth format is usable.
    bool Enumerate(d3d::IDirect3D9* object, std::uint32_t adapter, d3d::D3DDEVTYPE deviceType);

    std::vector<d3d::D3DFORMAT> adapterFormats;
    d3d::D3DFORMAT adapterFormat = d3d::D3DFMT_X8R8G8B8;
    std::vector<D3D9DeviceCombo> combos;
};

// Loads the library, creates the object and enumerates; false (with the reason logged)
// when any of them fails. The adapter (the display record's "adapter" switch) is the first
// when the index is negative or not below the adapter count.
bool InitializeD3D9(d3d::D3DDEVTYPE deviceType, int adapterIndex = 0);
// Releases the enumeration and the object and frees the library.
void CleanupD3D9();

d3d::IDirect3D9* GetD3D9Object();
// The device type and adapter of the last InitializeD3D9.
d3d::D3DDEVTYPE GetD3D9DeviceType();
std::uint32_t GetD3D9AdapterIndex();
d3d::IDirect3DDevice9* GetD3DDevice();
const D3D9Enumeration* GetD3D9Enumeration();
d3d::D3DFORMAT GetD3D9AdapterFormat();
const d3d::D3DPRESENT_PARAMETERS& GetD3D9PresentParameters();
D3D9BackBuffers& GetD3D9BackBuffers();
// Whether the engine renders at another size than the presented back buffer.
bool IsD3D9RenderingOffscreen();
// The window of the last creation or reset; the cached desktop mode.
win32::HWND GetD3D9DeviceWindow();
// The depth-stencil format in use and whether a depth surface is bound.
d3d::D3DFORMAT GetD3D9CurrentDepthFormat();
bool IsD3D9DepthBound();
// What the render-target binding sets: whether a depth surface is bound and its format.
void SetD3D9DepthBinding(bool bound, d3d::D3DFORMAT format);
// 1 for a 16-bit depth buffer, 2 for 32 bits, else 0.
int GetD3D9DepthBufferKind();
// The antialiasing the last creation or reset asked for; secondary displays use it.
int GetD3D9RequestedAntiAliasing();

// The lost mark: set when Present or Reset answered device loss.
bool IsD3D9DeviceLost();
void SetD3D9DeviceLost(bool lost);
// The scene bracket of the frame; a reset ends an open scene and begins it again.
bool BeginD3D9Scene();
void EndD3D9Scene();
bool IsD3D9InsideScene();

// Chooses back-buffer, depth format, presentation interval and multisampling among the
// enumerated combinations; the sizes of `params` are left alone.
void ChoosePresentParameters(int width, int height, d3d::D3DFORMAT displayFormat, bool windowed,
                             int vsyncCount, int antiAliasing, d3d::D3DPRESENT_PARAMETERS& params);

// The resolution change of the back end: creates the device on the first call (for
// `window`, presenting a back buffer of backBufferWidth x backBufferHeight while the engine
// renders at engineWidth x engineHeight) and resets it afterwards. `fullscreen` asks for
// exclusive full screen at `refreshRate` (0: the driver's default). True when the device
// runs at the new size. The outputs (each may be null) receive the bytes per pixel of the
// back-buffer, display and depth formats and the sample count chosen; they start as 4, 4, 4
// and 0. `device` is the engine device being set up (may be null).
bool InitializeOrResetD3DDevice(GfxDevice* device, win32::HWND window, int backBufferWidth,
                                int backBufferHeight, int engineWidth, int engineHeight, int refreshRate,
                                bool fullscreen, int vsyncCount, int antiAliasing, int* outColorBytes,
                                int* outDisplayBytes, int* outDepthBytes, int* outSamples);
// Resets with the kept parameters; false when the reset failed for another reason than loss.
bool ResetD3DDevice();
// The recovery step for a lost device: true when the device is usable again.
bool HandleD3DDeviceLost();
// Releases the back-buffer surfaces and the device.
void DestroyD3DDevice();
void CreateBackBufferSurfaces(d3d::IDirect3DDevice9* device);
// Makes the engine back buffer and the back-buffer depth surface current.
void SetBackBufferAsRenderTarget();
// Before presenting: copies the engine back buffer into the destination rectangle
// (x, y, width, height) of the real back buffer, resolving a multisampled one first.
void BlitOffscreenToBackBuffer(int x, int y, int width, int height);
