/*
 * Owns the process's Direct3D 9 library, object and device, and the surfaces that stand for the
 * back buffer, all in one shared state without a lock. InitializeD3D9 loads the library and lists
 * the usable format combinations; InitializeOrResetD3DDevice then picks presentation parameters,
 * creates or resets the device and builds the surfaces. When the engine's size differs from the
 * back buffer's, drawing goes to an offscreen target that BlitOffscreenToBackBuffer stretches to
 * the screen. HandleD3DDeviceLost brings a lost device back with the stored parameters. At the end
 * DestroyD3DDevice has to come before CleanupD3D9, which unloads the library.
 */
#include "Runtime/GfxDevice/D3D/D3D9Context.h"

#include "Runtime/GfxDevice/D3D/D3D9Caps.h"

#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GfxDevicePluginEvents.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace d3d;

namespace
{
// The module owns the library handle and one reference each to the object and the device. A null
// device means that the next InitializeOrResetD3DDevice creates one instead of resetting.
struct D3D9State
{
    win32::HMODULE library = nullptr;
    IDirect3D9* object = nullptr;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    // The adapter asked for at initialization, reset to the first when the object has no such
    // adapter.
    std::uint32_t adapter = 0;
    IDirect3DDevice9* device = nullptr;
    // The last parameters asked for; ResetD3DDevice repeats them when a lost device returns.
    D3DPRESENT_PARAMETERS params{};
    // Refreshed only while windowed, because in full screen the adapter would report the
    // full-screen mode instead of the desktop's.
    D3DDISPLAYMODE desktopMode{};
    bool windowed = true; // the first creation asks the adapter for the desktop mode
    win32::HWND window = nullptr;
    // Says where the device's own back buffer is recorded: in realBackBuffer when true, in
    // engineBackBuffer when false.
    bool offscreen = false;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    bool depthBound = false;
    int depthBufferKind = 0;
    int requestedAntiAliasing = 0;
    // Set when a reset reports loss or through SetD3D9DeviceLost; surfaces are not built while it
    // holds.
    bool lost = false;
    // Keeps BeginScene and EndScene paired, since Direct3D 9 refuses nested scenes.
    bool insideScene = false;
    D3D9BackBuffers backBuffers;
    std::unique_ptr<D3D9Enumeration> enumeration;
};

D3D9State gD3D9;

std::uint32_t AdapterIndex()
{
    return gD3D9.adapter;
}

// Whole bytes, rounded down: 32 bits give 4, 16 bits give 2.
int BytesOf(D3DFORMAT format)
{
    return GetD3D9FormatBits(format) / 8;
}

// Needed before each Reset, which fails while default-pool surfaces or references to the back
// buffer are still held. Sizes and sample counts stay in the records, so CreateBackBufferSurfaces
// can rebuild from them.
void ReleaseBackBufferObjects()
{
    gD3D9.backBuffers.realBackBuffer.ReleaseNative();
    gD3D9.backBuffers.engineBackBuffer.ReleaseNative();
    gD3D9.backBuffers.resolve.ReleaseNative();
    gD3D9.backBuffers.depth.ReleaseNative();
}

// Makes a colour and a depth surface current on the device.
void BindRenderSurfaces(IDirect3DDevice9* device, const RenderSurfaceD3D9& color,
                        const RenderSurfaceD3D9& depth)
{
    if (device == nullptr)
        return;
    // Direct3D 9 does not accept a null target in slot 0, so a missing colour surface leaves the
    // current one bound.
    if (color.surface != nullptr)
        device->SetRenderTarget(0, color.surface);
    // Null is allowed here and detaches the depth buffer, and the flag below follows that.
    device->SetDepthStencilSurface(depth.surface);
    gD3D9.depthBound = depth.surface != nullptr;
}

// Formats without a same-sized partner that has alpha, such as R5G6B5, come back unchanged, so
// they count as their own variant in the scoring.
D3DFORMAT AlphaVariant(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_X8R8G8B8:
        return D3DFMT_A8R8G8B8;
    case D3DFMT_X4R4G4B4:
        return D3DFMT_A4R4G4B4;
    case D3DFMT_X1R5G5B5:
        return D3DFMT_A1R5G5B5;
    default:
        return format;
    }
}

bool HasAlpha(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 ||
           format == D3DFMT_A8R3G3B2 || format == D3DFMT_A2B10G10R10 || format == D3DFMT_A2R10G10B10;
}

// The object goes before the library because its code lives in that library. Both pointers end
// null, so repeated calls do nothing more, and CleanupD3D9 can share this routine.
void FailInitialization()
{
    if (gD3D9.object != nullptr)
        gD3D9.object->Release();
    gD3D9.object = nullptr;
    if (gD3D9.library != nullptr)
        win32::FreeLibrary(gD3D9.library);
    gD3D9.library = nullptr;
}

// The swap chains of other displays belong to the graphics device object; without one there is
// nothing to release.
void ReleaseSecondaryDisplaySwapChains()
{
    if (GfxDeviceD3D9* device = GetGfxDeviceD3D9())
        device->ReleaseDisplaySwapChains();
}

void RecreateSecondaryDisplaySwapChains()
{
    if (GfxDeviceD3D9* device = GetGfxDeviceD3D9())
        device->RecreateDisplaySwapChains();
}
} // namespace

// Drops the references but leaves size, format and sample count in place, and can be called on an
// empty record.
void RenderSurfaceD3D9::ReleaseNative()
{
    if (surface != nullptr)
        surface->Release();
    if (texture != nullptr)
        texture->Release();
    surface = nullptr;
    texture = nullptr;
}

// Works in two passes: first the display formats that have a large enough mode, then each display
// and back buffer format pair, full screen and windowed. False means the caps query failed or no
// combination is usable; the lists are rebuilt from empty on each call.
bool D3D9Enumeration::Enumerate(IDirect3D9* object, std::uint32_t adapter, D3DDEVTYPE deviceType)
{
    adapterFormats.clear();
    combos.clear();
    adapterFormat = D3DFMT_UNKNOWN;

    const D3DFORMAT candidates[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
    for (const D3DFORMAT candidate : candidates)
    {
        const std::uint32_t count = object->GetAdapterModeCount(adapter, candidate);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode{};
            if (FAILED(object->EnumAdapterModes(adapter, candidate, i, &mode)))
                continue;
            // Modes below 512 by 384 are ignored: 640 by 480 counts, 320 by 240 does not.
            if (mode.Width < 512 || mode.Height < 384)
                continue;
            // The range test relies on the numeric order of the format values, which run from
            // R8G8B8 to A4R4G4B4 through the common 16- and 32-bit colour formats.
            const bool acceptedFormat = (mode.Format >= D3DFMT_R8G8B8 && mode.Format <= D3DFMT_A4R4G4B4) ||
                                        mode.Format == D3DFMT_X4R4G4B4 || mode.Format == D3DFMT_A2B10G10R10 ||
                                        mode.Format == D3DFMT_A2R10G10B10;
            if (!acceptedFormat)
                continue;
            // Many modes share a format, and a repeated entry would produce duplicate combinations
            // below.
            bool listed = false;
            for (const D3DFORMAT format : adapterFormats)
                listed = listed || format == mode.Format;
            if (!listed)
                adapterFormats.push_back(mode.Format);
            // The first candidate with an accepted mode wins, so X8R8G8B8 is preferred whenever
            // the adapter has it.
            if (adapterFormat == D3DFMT_UNKNOWN)
                adapterFormat = candidate;
        }
    }
    // Gives GetD3D9AdapterFormat a usable value even without modes; the format list is empty then,
    // so the function still returns false.
    if (adapterFormat == D3DFMT_UNKNOWN)
        adapterFormat = D3DFMT_X8R8G8B8;

    D3DCAPS9 caps{};
    if (FAILED(object->GetDeviceCaps(adapter, deviceType, &caps)))
        return false;

    const D3DFORMAT backBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                           D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
    const D3DFORMAT depthFormats[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4,
                                      D3DFMT_D16,   D3DFMT_D15S1, D3DFMT_D32};
    // This order decides ties, because ChoosePresentParameters keeps the first of equally scored
    // combinations. Moving a back buffer format in its list can change which one is chosen.
    for (const D3DFORMAT displayFormat : adapterFormats)
        for (const D3DFORMAT backBufferFormat : backBufferFormats)
            for (const int windowed : {0, 1})
            {
                if (FAILED(object->CheckDeviceType(adapter, deviceType, displayFormat, backBufferFormat,
                                                   windowed)))
                    continue;
                D3D9DeviceCombo combo;
                combo.adapterFormat = displayFormat;
                combo.backBufferFormat = backBufferFormat;
                combo.windowed = static_cast<std::uint8_t>(windowed);
                // The intervals belong to the device, so all combinations carry the same bits.
                combo.presentationIntervals = caps.PresentationIntervals;
                // A depth format must exist for the display format and also work with this back
                // buffer format. List order is preference: the chooser takes the first that
                // passed, D24S8 where possible.
                for (const D3DFORMAT depth : depthFormats)
                    if (SUCCEEDED(object->CheckDeviceFormat(adapter, deviceType, displayFormat,
                                                            D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                                            depth)) &&
                        SUCCEEDED(object->CheckDepthStencilMatch(adapter, deviceType, displayFormat,
                                                                 backBufferFormat, depth)))
                        combo.depthStencilFormats.push_back(depth);
                // Combinations without a depth format are dropped, which lets the chooser read
                // depthStencilFormats[0] unchecked.
                if (combo.depthStencilFormats.empty())
                    continue;
                // Zero, meaning no antialiasing, always comes first and the rest ascend; the
                // chooser depends on both.
                combo.sampleCounts.push_back(0);
                for (int count = 2; count <= 16; ++count)
                    if (SUCCEEDED(object->CheckDeviceMultiSampleType(
                            adapter, deviceType, backBufferFormat, windowed,
                            static_cast<std::uint32_t>(count), nullptr)))
                        combo.sampleCounts.push_back(count);
                combos.push_back(combo);
            }
    return !combos.empty();
}

bool InitializeD3D9(D3DDEVTYPE deviceType, int adapterIndex)
{
    // A second initialization (after a failed one, which keeps the object until cleanup)
    // starts from nothing instead of leaking the first library and object.
    if (gD3D9.device == nullptr)
        CleanupD3D9();
    gD3D9.deviceType = deviceType;
    gD3D9.library = win32::LoadLibraryA(kD3D9LibraryName);
    if (gD3D9.library == nullptr)
    {
        printf_console("d3d: no D3D9 installed\n");
        return false;
    }
    // The entry point is looked up at run time, so a missing library or function becomes a logged
    // failure instead of keeping the program from loading.
    const auto create =
        reinterpret_cast<Direct3DCreate9Function>(win32::GetProcAddress(gD3D9.library, "Direct3DCreate9"));
    if (create == nullptr)
    {
        printf_console("d3d: Direct3DCreate9 not found\n");
        FailInitialization();
        return false;
    }
    // Returns null when the installed runtime does not fit the headers' version.
    gD3D9.object = create(D3D_SDK_VERSION);
    if (gD3D9.object == nullptr)
    {
        printf_console("d3d: no 9.0c available\n");
        FailInitialization();
        return false;
    }
    // With two adapters, 1 stays 1, while -1 and 2 both become 0.
    gD3D9.adapter =
        adapterIndex < 0 || static_cast<std::uint32_t>(adapterIndex) >= gD3D9.object->GetAdapterCount()
            ? 0u
            : static_cast<std::uint32_t>(adapterIndex);
    const std::uint32_t adapter = AdapterIndex();
    D3DDISPLAYMODE mode{};
    const HRESULT modeResult = gD3D9.object->GetAdapterDisplayMode(adapter, &mode);
    if (FAILED(modeResult))
    {
        printf_console("d3d: failed to get adapter mode (adapter %d error 0x%08x)\n",
                       static_cast<int>(adapter), static_cast<unsigned>(modeResult));
        FailInitialization();
        return false;
    }
    // Asks for windowed use with the desktop format as display and back buffer, the least that a
    // device of this type has to offer.
    if (FAILED(gD3D9.object->CheckDeviceType(adapter, deviceType, mode.Format, mode.Format, 1)))
    {
        printf_console("d3d: no support for this device type (accelerated/ref)\n");
        FailInitialization();
        return false;
    }
    // Built once the adapter index is settled, since its lists hold for that adapter and device
    // type only.
    gD3D9.enumeration = std::make_unique<D3D9Enumeration>();
    if (!gD3D9.enumeration->Enumerate(gD3D9.object, adapter, deviceType))
    {
        // The object and the library stay until CleanupD3D9.
        printf_console("d3d: no video modes available\n");
        return false;
    }
    return true;
}

// Leaves the device alone: DestroyD3DDevice must already have run, because the device's code sits
// in the library unloaded here. Calling it with nothing initialized does nothing.
void CleanupD3D9()
{
    gD3D9.enumeration.reset();
    FailInitialization();
}

D3DDEVTYPE GetD3D9DeviceType()
{
    return gD3D9.deviceType;
}

std::uint32_t GetD3D9AdapterIndex()
{
    return AdapterIndex();
}

IDirect3D9* GetD3D9Object()
{
    return gD3D9.object;
}

IDirect3DDevice9* GetD3DDevice()
{
    return gD3D9.device;
}

const D3D9Enumeration* GetD3D9Enumeration()
{
    return gD3D9.enumeration.get();
}

// X8R8G8B8 stands in until an enumeration exists.
D3DFORMAT GetD3D9AdapterFormat()
{
    return gD3D9.enumeration != nullptr ? gD3D9.enumeration->adapterFormat : D3DFMT_X8R8G8B8;
}

// Refers to the live parameters, which the next InitializeOrResetD3DDevice rewrites in place.
const D3DPRESENT_PARAMETERS& GetD3D9PresentParameters()
{
    return gD3D9.params;
}

D3D9BackBuffers& GetD3D9BackBuffers()
{
    return gD3D9.backBuffers;
}

bool IsD3D9RenderingOffscreen()
{
    return gD3D9.offscreen;
}

win32::HWND GetD3D9DeviceWindow()
{
    return gD3D9.window;
}

D3DFORMAT GetD3D9CurrentDepthFormat()
{
    return gD3D9.depthFormat;
}

// Only records the state; the caller sets the surface on the device itself. BindRenderSurfaces
// updates the flag but not the format.
void SetD3D9DepthBinding(bool bound, D3DFORMAT format)
{
    gD3D9.depthBound = bound;
    gD3D9.depthFormat = format;
}

bool IsD3D9DepthBound()
{
    return gD3D9.depthBound;
}

int GetD3D9DepthBufferKind()
{
    return gD3D9.depthBufferKind;
}

int GetD3D9RequestedAntiAliasing()
{
    return gD3D9.requestedAntiAliasing;
}

bool IsD3D9DeviceLost()
{
    return gD3D9.lost;
}

void SetD3D9DeviceLost(bool lost)
{
    gD3D9.lost = lost;
}

// True means that this call opened the scene. Inside an open scene it returns false without
// touching the device, so false alone does not mean that no scene is open.
bool BeginD3D9Scene()
{
    if (gD3D9.device == nullptr || gD3D9.insideScene)
        return false;
    if (FAILED(gD3D9.device->BeginScene()))
        return false;
    gD3D9.insideScene = true;
    return true;
}

// Reaches the device only when a scene is open, and clears the flag in either case.
void EndD3D9Scene()
{
    if (gD3D9.device != nullptr && gD3D9.insideScene)
        gD3D9.device->EndScene();
    gD3D9.insideScene = false;
}

bool IsD3D9InsideScene()
{
    return gD3D9.insideScene;
}

// Scores the enumerated combinations, takes formats from the best one, then fits vertical sync and
// antialiasing to what that one supports. Only the format, interval and multisample fields are
// written; the caller fills in the rest.
void ChoosePresentParameters(int width, int height, D3DFORMAT displayFormat, bool windowed, int vsyncCount,
                             int antiAliasing, D3DPRESENT_PARAMETERS& params)
{
    const D3D9DeviceCombo* best = nullptr;
    int bestScore = -1;
    if (gD3D9.enumeration != nullptr)
        for (const D3D9DeviceCombo& combo : gD3D9.enumeration->combos)
        {
            // A window cannot change the display format, so windowed combinations must match it
            // exactly. In full screen a match merely adds a point.
            if (windowed ? (combo.windowed == 0 || combo.adapterFormat != displayFormat)
                         : combo.windowed != 0)
                continue;
            // Scores run from 0 to 3. On an X8R8G8B8 desktop, an A8R8G8B8 back buffer earns all
            // three points, A2R10G10B10 two (display match and alpha), X8R8G8B8 one.
            int score = 0;
            if (combo.backBufferFormat == AlphaVariant(combo.adapterFormat))
                ++score;
            if (combo.adapterFormat == displayFormat)
                ++score;
            if (HasAlpha(combo.backBufferFormat))
                ++score;
            // The strict comparison keeps the earlier of two equals, and starting from -1 lets a
            // combination with 0 points be chosen.
            if (score > bestScore)
            {
                best = &combo;
                bestScore = score;
            }
        }

    // Nothing fits, or nothing was enumerated: the display format, a 16-bit depth buffer and no
    // antialiasing are used.
    if (best == nullptr)
    {
        params.BackBufferFormat = displayFormat;
        params.AutoDepthStencilFormat = D3DFMT_D16;
        params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        params.MultiSampleType = D3DMULTISAMPLE_NONE;
        params.MultiSampleQuality = 0;
        return;
    }

    params.BackBufferFormat = best->backBufferFormat;
    params.AutoDepthStencilFormat = best->depthStencilFormats[0];
    // Direct3D 9 offers the two-retrace interval in full screen only.
    if (windowed && vsyncCount > 1)
        vsyncCount = 1;
    const std::uint32_t intervals = best->presentationIntervals;
    // An unsupported request falls through to the next weaker one: 2 without the TWO bit becomes
    // ONE, and 1 without the ONE bit becomes DEFAULT. A count of 0 without IMMEDIATE also ends at
    // DEFAULT.
    if (vsyncCount >= 2 && (intervals & D3DPRESENT_INTERVAL_TWO) != 0)
        params.PresentationInterval = D3DPRESENT_INTERVAL_TWO;
    else if (vsyncCount >= 1 && (intervals & D3DPRESENT_INTERVAL_ONE) != 0)
        params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    else if (vsyncCount == 0 && (intervals & D3DPRESENT_INTERVAL_IMMEDIATE) != 0)
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    else
        params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    // The request is first lowered to what video memory can hold at this size and these formats.
    const int allowed =
        ClampAntiAliasingToVideoMemory(width, height, BytesOf(best->backBufferFormat), BytesOf(displayFormat),
                                       BytesOf(params.AutoDepthStencilFormat), antiAliasing);
    // Takes the largest supported count within the limit, relying on the ascending list: counts 0,
    // 2, 4, 8 with a limit of 6 give 4. A limit of 1 or less keeps the leading 0.
    int samples = best->sampleCounts[0];
    if (allowed > 1)
        for (const int count : best->sampleCounts)
            if (count <= allowed)
                samples = count;
    params.MultiSampleType = SampleCountToD3D(samples);
    params.MultiSampleQuality = 0;
}

namespace
{
// The presentation parameters, and whether the engine draws offscreen (its size differs from the back
// buffer's).
void FillD3D9PresentParameters(win32::HWND window, int backBufferWidth, int backBufferHeight, int engineWidth,
                               int engineHeight, int refreshRate, bool fullscreen, int vsyncCount,
                               int antiAliasing, D3DFORMAT displayFormat, D3DPRESENT_PARAMETERS& params)
{
    // Fields not set below, such as the presentation flags, must be zero and not left over from
    // the previous call.
    std::memset(&params, 0, sizeof(params));
    params.hDeviceWindow = window;
    // Negative sizes become 0, which in windowed mode makes Direct3D use the window's client area.
    params.BackBufferWidth = static_cast<std::uint32_t>(backBufferWidth < 0 ? 0 : backBufferWidth);
    params.BackBufferHeight = static_cast<std::uint32_t>(backBufferHeight < 0 ? 0 : backBufferHeight);
    // Direct3D requires 0 for a windowed device; in full screen 0 asks for the default rate.
    params.FullScreen_RefreshRateInHz =
        fullscreen && refreshRate > 0 ? static_cast<std::uint32_t>(refreshRate) : 0;
    params.Windowed = fullscreen ? 0 : 1;
    params.BackBufferCount = 1;
    // CreateBackBufferSurfaces makes the depth surface itself, at the engine's size. The automatic
    // format is still filled in, as the record of which format to create.
    params.EnableAutoDepthStencil = 0;
    // The one swap effect that Direct3D 9 allows together with multisampling.
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    gD3D9.depthBound = true;

    int request = antiAliasing;
    // FillCapsD3D9 sets this flag, so it has to run before the parameters are filled for the
    // restriction to apply.
    if (fullscreen && GetD3D9Caps().fullscreenAABroken)
        request = 1;
    // An engine size of 1280 by 720 with a 1920 by 1080 back buffer turns offscreen drawing on;
    // equal sizes draw straight into the back buffer.
    if (engineWidth == backBufferWidth && engineHeight == backBufferHeight)
        gD3D9.offscreen = false;
    else
    {
        // The engine's back buffer gets the antialiasing; the presented one none.
        gD3D9.offscreen = true;
        request = 1;
    }
    ChoosePresentParameters(engineWidth, engineHeight, displayFormat, !fullscreen, vsyncCount, request,
                            params);
}

// A new device on the adapter (or on the last one when that is a performance-analysis adapter, which needs
// the reference type), with hardware vertex processing where the device has it.
bool CreateD3D9Device(win32::HWND window, std::uint32_t adapter, const D3DPRESENT_PARAMETERS& params)
{
    // Starts as the requested adapter and type; the check on the last adapter's description below
    // can replace both.
    std::uint32_t createAdapter = adapter;
    D3DDEVTYPE type = gD3D9.deviceType;
    const std::uint32_t count = gD3D9.object->GetAdapterCount();
    D3DADAPTER_IDENTIFIER9 identifier{};
    if (count > 0 && SUCCEEDED(gD3D9.object->GetAdapterIdentifier(count - 1, 0, &identifier)) &&
        std::strstr(identifier.Description, "PerfHUD") != nullptr)
    {
        createAdapter = count - 1;
        type = D3DDEVTYPE_REF;
    }
    D3DCAPS9 caps{};
    // Software processing is the fallback; hardware needs both vertex shader 1.1 and hardware
    // transform and lighting.
    std::uint32_t flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    if (SUCCEEDED(gD3D9.object->GetDeviceCaps(createAdapter, type, &caps)) &&
        caps.VertexShaderVersion >= D3DVS_VERSION(1, 1) &&
        (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0)
        flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // Makes Direct3D guard its calls with a lock, which costs time, so it is asked for only when
    // the present mode is the threaded client.
    if (IsGfxDevice() && GetGfxDevice().GetPresentMode() == kGfxPresentThreadedClient)
        flags |= D3DCREATE_MULTITHREADED;
    // CreateDevice may write the values it settled on into its argument; the copy keeps the stored
    // request unchanged for later resets.
    D3DPRESENT_PARAMETERS createParams = params;
    // FPU_PRESERVE stops Direct3D from switching the calling thread's floating-point unit to
    // single precision, which would change the results of double arithmetic elsewhere.
    const HRESULT result = gD3D9.object->CreateDevice(
        createAdapter, type, window, flags | D3DCREATE_FPU_PRESERVE, &createParams, &gD3D9.device);
    if (FAILED(result) || gD3D9.device == nullptr)
    {
        gD3D9.device = nullptr;
        printf_console("d3d: creation params: flags=%x swap=%i vsync=%x w=%i h=%i fmt=%i bbcount=%i "
                       "dsformat=%i pflags=%x\n",
                       flags, static_cast<int>(params.SwapEffect), params.PresentationInterval,
                       static_cast<int>(params.BackBufferWidth), static_cast<int>(params.BackBufferHeight),
                       static_cast<int>(params.BackBufferFormat), static_cast<int>(params.BackBufferCount),
                       static_cast<int>(params.AutoDepthStencilFormat), params.Flags);
        printf_console("d3d: failed to create device [%s]\n", GetD3D9ErrorText(result));
        // A missing reference device is reported as a fatal error with advice, while an ordinary
        // failure just returns false.
        if (type == D3DDEVTYPE_REF)
        {
            AddErrorDetails("Reference Rasterizer was requested but is not available.\nPlease make sure you "
                            "have DirectX SDK installed.");
            ExitWithFatalError("REFRAST not available");
        }
        return false;
    }
    gD3D9.windowed = params.Windowed != 0;
    gD3D9.lost = false;
    gD3D9.insideScene = false;
    return true;
}

// The device kept, reset to the new parameters; a device lost in the reset is marked lost, not failed.
bool ResetD3D9Device(const D3DPRESENT_PARAMETERS& params)
{
    // The scene is closed before the reset and opened again afterwards, so a caller in the middle
    // of a scene finds it as it was, unless the device was lost.
    const bool wasInsideScene = gD3D9.insideScene;
    if (wasInsideScene)
        EndD3D9Scene();
    ReleaseBackBufferObjects();
    // Has to be sent ahead of Reset, the last moment at which plug-ins can give up default-pool
    // resources that would make it fail.
    SendGfxPluginDeviceEvent(gD3D9.device, kGfxRendererD3D9, kZelvaGfxDeviceEventBeforeReset);
    D3DPRESENT_PARAMETERS resetParams = params;
    const HRESULT result = gD3D9.device->Reset(&resetParams);
    // Counts as success here: the caller sees the lost flag, skips the surfaces, and
    // HandleD3DDeviceLost finishes the work later.
    if (result == D3DERR_DEVICELOST)
        gD3D9.lost = true;
    else if (FAILED(result))
    {
        char message[128];
        std::snprintf(message, sizeof(message), "D3D device reset failed [%s]", GetD3D9ErrorText(result));
        ErrorString(message);
        return false;
    }
    // Also after a reset that found the device lost.
    SendGfxPluginDeviceEvent(gD3D9.device, kGfxRendererD3D9, kZelvaGfxDeviceEventAfterReset);
    gD3D9.windowed = params.Windowed != 0;
    if (wasInsideScene && !gD3D9.lost)
        BeginD3D9Scene();
    return true;
}

// Must run before CreateBackBufferSurfaces, which takes its sizes and sample count from these
// records. When drawing is not offscreen, both names mean the same record and both sizes are
// equal.
void DescribeD3D9BackBuffers(int backBufferWidth, int backBufferHeight, int engineWidth, int engineHeight,
                             int antiAliasing)
{
    D3D9BackBuffers& records = gD3D9.backBuffers;
    RenderColorSurfaceD3D9& presented = gD3D9.offscreen ? records.realBackBuffer : records.engineBackBuffer;
    presented.width = backBufferWidth;
    presented.height = backBufferHeight;
    records.engineBackBuffer.width = engineWidth;
    records.engineBackBuffer.height = engineHeight;
    // The engine's back buffer carries the antialiasing asked for, also when it is offscreen.
    records.engineBackBuffer.samples = antiAliasing;
    records.engineBackBuffer.format = 0;
    records.engineBackBuffer.dim = kTexDim2D;
    records.engineBackBuffer.flags = 0;
}
} // namespace

// The first call creates the device and later calls reset it to the new parameters. True can also
// mean that the device was lost during the reset, in which case no surfaces exist yet.
bool InitializeOrResetD3DDevice(GfxDevice* device, win32::HWND window, int backBufferWidth,
                                int backBufferHeight, int engineWidth, int engineHeight, int refreshRate,
                                bool fullscreen, int vsyncCount, int antiAliasing, int* outColorBytes,
                                int* outDisplayBytes, int* outDepthBytes, int* outSamples)
{
    (void)device;
    // Written out at once, so a caller gets defined values even on the early failures; they are
    // replaced once the parameters are chosen.
    int colorBytes = 4, displayBytes = 4, depthBytes = 4, samples = 0;
    auto writeOutputs = [&]()
    {
        if (outColorBytes != nullptr)
            *outColorBytes = colorBytes;
        if (outDisplayBytes != nullptr)
            *outDisplayBytes = displayBytes;
        if (outDepthBytes != nullptr)
            *outDepthBytes = depthBytes;
        if (outSamples != nullptr)
            *outSamples = samples;
    };
    writeOutputs();
    if (gD3D9.object == nullptr)
        return false;
    // A render target needs at least one pixel in each direction.
    engineWidth = engineWidth < 1 ? 1 : engineWidth;
    engineHeight = engineHeight < 1 ? 1 : engineHeight;
    gD3D9.requestedAntiAliasing = antiAliasing;

    const std::uint32_t adapter = AdapterIndex();
    // The flag still describes the previous mode here. Going from a window to full screen
    // therefore saves the desktop mode a last time, and later full-screen resets keep using it.
    if (gD3D9.windowed)
    {
        const HRESULT result = gD3D9.object->GetAdapterDisplayMode(adapter, &gD3D9.desktopMode);
        if (FAILED(result))
        {
            printf_console("d3d initialize: failed to get adapter display mode [%s]\n",
                           GetD3D9ErrorText(result));
            return false;
        }
    }
    const D3DFORMAT displayFormat = gD3D9.desktopMode.Format;

    // Written straight into the shared state, so the chosen parameters stay there even if the
    // device call below fails.
    D3DPRESENT_PARAMETERS& params = gD3D9.params;
    FillD3D9PresentParameters(window, backBufferWidth, backBufferHeight, engineWidth, engineHeight,
                              refreshRate, fullscreen, vsyncCount, antiAliasing, displayFormat, params);
    colorBytes = BytesOf(params.BackBufferFormat);
    displayBytes = BytesOf(displayFormat);
    depthBytes = BytesOf(params.AutoDepthStencilFormat);
    // The numbered multisample types equal their sample count, so 4 samples read as 4. The
    // non-maskable type says nothing about the count, so the quality level is reported instead.
    samples =
        static_cast<int>(params.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE ? params.MultiSampleQuality
                                                                              : params.MultiSampleType);
    writeOutputs();
    // CreateBackBufferSurfaces creates the depth surface in this format, so it must be set before
    // that call.
    gD3D9.depthFormat = params.AutoDepthStencilFormat;
    const int depthBits = GetD3D9FormatBits(gD3D9.depthFormat);
    // 16-bit depth formats give 1, 32-bit ones 2, and all others 0.
    gD3D9.depthBufferKind = depthBits == 16 ? 1 : depthBits == 32 ? 2 : 0;

    const bool ready =
        gD3D9.device == nullptr ? CreateD3D9Device(window, adapter, params) : ResetD3D9Device(params);
    if (!ready)
        return false;

    gD3D9.window = window;
    DescribeD3D9BackBuffers(backBufferWidth, backBufferHeight, engineWidth, engineHeight, antiAliasing);
    D3D9BackBuffers& records = gD3D9.backBuffers;

    // Nothing can be created on a lost device; ResetD3DDevice builds the surfaces from the
    // recorded sizes once a reset succeeds.
    if (!gD3D9.lost)
        CreateBackBufferSurfaces(gD3D9.device);

    // Clears the engine's target, which CreateBackBufferSurfaces has just bound, then copies it
    // over, so that the real back buffer starts black instead of undefined.
    if (gD3D9.offscreen && records.engineBackBuffer.surface != nullptr &&
        records.realBackBuffer.surface != nullptr)
    {
        gD3D9.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        gD3D9.device->StretchRect(records.engineBackBuffer.surface, nullptr, records.realBackBuffer.surface,
                                  nullptr, D3DTEXF_LINEAR);
    }
    return true;
}

// Must follow a creation or reset directly: just then render target 0 is the device's own back
// buffer, which is how this function gets hold of it. It ends with the engine's surfaces bound.
void CreateBackBufferSurfaces(IDirect3DDevice9* device)
{
    if (device == nullptr)
        return;
    D3D9BackBuffers& records = gD3D9.backBuffers;
    RenderColorSurfaceD3D9& presented = gD3D9.offscreen ? records.realBackBuffer : records.engineBackBuffer;
    presented.ReleaseNative();
    // Adds a reference that the record now owns; ReleaseNative gives it back before the next
    // reset.
    device->GetRenderTarget(0, &presented.surface);

    if (gD3D9.offscreen)
    {
        // The engine renders into a render target of its own size, presented by a stretch.
        RenderColorSurfaceD3D9& engine = records.engineBackBuffer;
        engine.ReleaseNative();
        const std::uint32_t samples = SampleCountToD3D(engine.samples);
        // The result is not looked at here: on failure the surface stays null, which is caught
        // below.
        device->CreateRenderTarget(static_cast<std::uint32_t>(engine.width),
                                   static_cast<std::uint32_t>(engine.height), D3DFMT_A8R8G8B8, samples, 0, 0,
                                   &engine.surface, nullptr);
        // Only a multisampled target needs this single-sample copy of equal size;
        // BlitOffscreenToBackBuffer resolves into it before scaling.
        if (engine.samples > 1)
        {
            RenderColorSurfaceD3D9& resolve = records.resolve;
            resolve.ReleaseNative();
            resolve.width = engine.width;
            resolve.height = engine.height;
            resolve.format = engine.format;
            resolve.samples = 1;
            device->CreateRenderTarget(static_cast<std::uint32_t>(resolve.width),
                                       static_cast<std::uint32_t>(resolve.height), D3DFMT_A8R8G8B8,
                                       D3DMULTISAMPLE_NONE, 0, 0, &resolve.surface, nullptr);
        }
    }

    RenderColorSurfaceD3D9& engine = records.engineBackBuffer;
    // Without a colour surface no depth surface is made and nothing is bound.
    if (engine.surface == nullptr)
    {
        ErrorString("Failed to create D3D backbuffer");
        return;
    }
    // Depth and colour surfaces used together must have the same multisampling, so it is read from
    // the surface that was really created rather than from the request.
    D3DSURFACE_DESC desc{};
    engine.surface->GetDesc(&desc);
    RenderDepthSurfaceD3D9& depth = records.depth;
    depth.ReleaseNative();
    device->CreateDepthStencilSurface(
        static_cast<std::uint32_t>(engine.width), static_cast<std::uint32_t>(engine.height),
        gD3D9.depthFormat, desc.MultiSampleType, desc.MultiSampleQuality, 1, &depth.surface, nullptr);
    // A missing depth surface is tolerated: null is bound below, and drawing goes on without a
    // depth buffer.
    if (depth.surface != nullptr)
    {
        depth.width = engine.width;
        depth.height = engine.height;
        depth.format = 1;
    }
    records.realBackBuffer.backBuffer = true;
    engine.backBuffer = true;
    depth.backBuffer = true;
    BindRenderSurfaces(device, engine, depth);
    // With the automatic depth buffer off, depth testing starts disabled after each creation or
    // reset, so it is switched on here.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

// Binds the target the engine draws into, which is the offscreen one when sizes differ and not the
// surface that gets presented.
void SetBackBufferAsRenderTarget()
{
    BindRenderSurfaces(gD3D9.device, gD3D9.backBuffers.engineBackBuffer, gD3D9.backBuffers.depth);
}

void BlitOffscreenToBackBuffer(int x, int y, int width, int height)
{
    D3D9BackBuffers& records = gD3D9.backBuffers;
    // When drawing is not offscreen, the real back buffer record has no surface, so the call
    // returns here without copying.
    if (gD3D9.device == nullptr || records.engineBackBuffer.surface == nullptr ||
        records.realBackBuffer.surface == nullptr)
        return;
    IDirect3DSurface9* source = records.engineBackBuffer.surface;
    // Resolving and scaling are two steps: the first copy keeps the size and merges the samples,
    // the second stretches the single-sample result.
    if (records.engineBackBuffer.samples > 1 && records.resolve.surface != nullptr)
    {
        gD3D9.device->StretchRect(source, nullptr, records.resolve.surface, nullptr, D3DTEXF_POINT);
        source = records.resolve.surface;
    }
    // Right and bottom are edges, not sizes: x 100, y 50, width 800, height 600 give 100, 50, 900,
    // 650. Pixels outside the rectangle are left as they were.
    const win32::Rect destination{x, y, x + width, y + height};
    gD3D9.device->StretchRect(source, nullptr, records.realBackBuffer.surface, &destination, D3DTEXF_LINEAR);
}

// Repeats the last parameters on the existing device. True means that the reset went through;
// false covers both a device that is still lost and a failed reset, and the lost flag is set here
// only for the former.
bool ResetD3DDevice()
{
    if (gD3D9.device == nullptr)
        return false;
    printf_console("ResetD3DDevice\n");
    ReleaseBackBufferObjects();
    printf_console("dev->Reset\n");
    SendGfxPluginDeviceEvent(gD3D9.device, kGfxRendererD3D9, kZelvaGfxDeviceEventBeforeReset);
    // Reset may write into its argument, so the stored parameters are passed as a copy.
    D3DPRESENT_PARAMETERS resetParams = gD3D9.params;
    const HRESULT result = gD3D9.device->Reset(&resetParams);
    const bool lostNow = result == D3DERR_DEVICELOST;
    if (lostNow)
    {
        printf_console("set device to lost\n");
        gD3D9.lost = true;
    }
    else if (FAILED(result))
    {
        char message[128];
        std::snprintf(message, sizeof(message), "D3D device reset failed [%s]", GetD3D9ErrorText(result));
        ErrorString(message);
        return false;
    }
    else
    {
        // Plug-ins hear of the reset before the back buffer surfaces exist again; they are rebuilt
        // straight after.
        SendGfxPluginDeviceEvent(gD3D9.device, kGfxRendererD3D9, kZelvaGfxDeviceEventAfterReset);
        CreateBackBufferSurfaces(gD3D9.device);
    }
    gD3D9.windowed = gD3D9.params.Windowed != 0;
    return !lostNow;
}

// Meant to be called again until it returns true, since Direct3D decides when a lost device may be
// reset. Each call tests the state and makes at most one attempt.
bool HandleD3DDeviceLost()
{
    if (gD3D9.device == nullptr)
        return false;
    printf_console("HandleD3DDeviceLost\n");
    const HRESULT result = gD3D9.device->TestCooperativeLevel();
    // Too early: a reset cannot succeed yet, so nothing is released and the caller has to try
    // later.
    if (result == D3DERR_DEVICELOST)
    {
        printf_console("  HandleD3DDeviceLost: still lost\n");
        return false;
    }
    if (result == D3DERR_DEVICENOTRESET)
    {
        printf_console("  HandleD3DDeviceLost: needs reset, doing it\n");
        // The swap chains of other displays hold back buffers that would make Reset fail, so they
        // go first; they are made again only after a success.
        ReleaseSecondaryDisplaySwapChains();
        printf_console("FullResetD3DDevice\n");
        // A reset that answers loss again leaves the device marked lost.
        if (!ResetD3DDevice())
            return false;
        gD3D9.lost = false;
    }
    else if (FAILED(result))
        return false;
    printf_console("D3Dwindow device not lost anymore\n");
    // Also reached when the device was already usable and no reset took place.
    RecreateSecondaryDisplaySwapChains();
    gD3D9.lost = false;
    return true;
}

// Leaves the object and library loaded, so InitializeOrResetD3DDevice can create another device
// without a new InitializeD3D9.
void DestroyD3DDevice()
{
    if (gD3D9.device != nullptr)
    {
        // The surfaces hold references that would keep the device alive, so they are released
        // before it.
        ReleaseBackBufferObjects();
        gD3D9.device->Release();
    }
    gD3D9.device = nullptr;
    gD3D9.window = nullptr;
    gD3D9.lost = false;
    gD3D9.insideScene = false;
    // Makes the next creation read the desktop mode afresh, even if this device was in full
    // screen.
    gD3D9.windowed = true;
    gD3D9.offscreen = false;
    gD3D9.depthBound = false;
}
