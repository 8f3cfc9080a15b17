#include "Runtime/WindowsPlayer/Display/D3DDisplayBackEnd.h"

#include "Platform/D3D/D3D11.h"
#include "Platform/D3D/D3D12.h"
#include "Platform/D3D/D3D9.h"
#include "Platform/D3D/DXGI.h"
#include "Platform/Win32/Display.h"
#include "Platform/Win32/Module.h"
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/WindowsPlayer/Platform/VideoMemory.h"
#include "Runtime/WindowsPlayer/Display/WindowDisplaySetup.h"

#include <vector>

using namespace d3d;

namespace
{
void AddMode(WindowDisplaySetup& setup, int width, int height, int refreshRate, int bitsPerPixel)
{
    const int index = setup.FindOrAddDisplayMode(width, height);
    if (index >= 0)
        setup.modes[static_cast<size_t>(index)].formats.push_back(
            DisplayModeFormat{refreshRate, bitsPerPixel});
}

// No mode accepted: the desktop's own size, at its rate and depth.
void AddDesktopWhenEmpty(WindowDisplaySetup& setup, int bitsPerPixel)
{
    if (setup.modes.empty())
        setup.modes.push_back(
            DisplayMode{setup.desktopWidth, setup.desktopHeight, {{setup.desktopRefreshRate, bitsPerPixel}}});
}
} // namespace

bool EnumerateD3D9DisplayModes(WindowDisplaySetup& setup)
{
    IDirect3D9* object = GetD3D9Object();
    if (object == nullptr)
        return false;
    const std::uint32_t adapter = GetD3D9AdapterIndex();
    const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
    for (const D3DFORMAT format : formats)
    {
        const std::uint32_t count = object->GetAdapterModeCount(adapter, format);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode{};
            if (FAILED(object->EnumAdapterModes(adapter, format, i, &mode)))
                continue;
            if (mode.Width > 511 && mode.Height > 383)
                AddMode(setup, static_cast<int>(mode.Width), static_cast<int>(mode.Height),
                        static_cast<int>(mode.RefreshRate), GetD3D9FormatBits(format));
        }
    }
    D3DDISPLAYMODE desktop{};
    if (SUCCEEDED(object->GetAdapterDisplayMode(adapter, &desktop)))
    {
        setup.desktopWidth = static_cast<int>(desktop.Width);
        setup.desktopHeight = static_cast<int>(desktop.Height);
        setup.desktopRefreshRate = static_cast<int>(desktop.RefreshRate);
    }
    AddDesktopWhenEmpty(setup, GetD3D9FormatBits(desktop.Format));
    return true;
}

bool EnumerateDXGIDisplayModes(WindowDisplaySetup& setup)
{
    win32::HMODULE library = win32::LoadLibraryW(L"dxgi.dll");
    if (library == nullptr)
        return false;
    auto create =
        reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(win32::GetProcAddress(library, "CreateDXGIFactory"));
    IDXGIFactory* factory = nullptr;
    if (create == nullptr || FAILED(create(IID_IDXGIFactory, reinterpret_cast<void**>(&factory))) ||
        factory == nullptr)
    {
        win32::FreeLibrary(library);
        return false;
    }
    const HMONITOR primary = win32::MonitorFromWindow(nullptr, win32::MONITOR_DEFAULTTOPRIMARY);
    IDXGIAdapter* adapter = nullptr;
    for (UINT a = 0; SUCCEEDED(factory->EnumAdapters(a, &adapter)); ++a)
    {
        IDXGIOutput* output = nullptr;
        for (UINT o = 0; SUCCEEDED(adapter->EnumOutputs(o, &output)); ++o)
        {
            DXGI_OUTPUT_DESC desc;
            if (SUCCEEDED(output->GetDesc(&desc)) && desc.Monitor == primary)
            {
                UINT count = 0;
                if (SUCCEEDED(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, nullptr)) &&
                    count > 0)
                {
                    std::vector<DXGI_MODE_DESC> modes(count);
                    if (SUCCEEDED(
                            output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes.data())))
                        for (UINT m = 0; m < count; ++m)
                        {
                            const DXGI_RATIONAL& rate = modes[m].RefreshRate;
                            AddMode(
                                setup, static_cast<int>(modes[m].Width), static_cast<int>(modes[m].Height),
                                rate.Denominator == 0 ? 0
                                                      : static_cast<int>(rate.Numerator / rate.Denominator),
                                32);
                        }
                }
            }
            output->Release();
        }
        adapter->Release();
    }
    factory->Release();
    win32::FreeLibrary(library);

    setup.AddScreenModeWhenEmpty();
    setup.ReadDesktopMode();
    return true;
}

namespace
{
bool SetD3DResolution(int renderer, win32::HWND window, int windowWidth, int windowHeight, bool exclusive,
                      bool stereo, GfxDisplaySettings display, int results[4])
{
    const int width = display.width;
    const int height = display.height;
    const int refreshRate = display.refreshRate;
    const int vSyncCount = display.vSyncCount;
    const int sampleCount = display.samples;
    if (!IsGfxDevice())
        return false;
    // The back end's own device object, also behind the threaded client (whose context the
    // caller holds around the switch).
    GfxDevice& device = GetRealGfxDevice();
    // The device's record takes the attempt's size and full-screen state (its samples stay the
    // ones asked for: the attempt's are fitted to this back buffer).
    GfxDisplaySettings applied = device.GetDisplaySettings();
    applied.width = width;
    applied.height = height;
    applied.fullScreen = display.fullScreen;
    device.SetDisplaySettings(applied);
    switch (renderer)
    {
    case kGfxRendererD3D9:
        return InitializeOrResetD3DDevice(&device, window, windowWidth, windowHeight, width, height,
                                          refreshRate, exclusive, vSyncCount, sampleCount, &results[0],
                                          &results[1], &results[2], &results[3]);
    case kGfxRendererD3D11:
        return SetResolutionD3D11(&device, window, windowWidth, windowHeight, exclusive, stereo, display,
                                  results);
    case kGfxRendererD3D12:
        return SetResolutionD3D12(&device, window, windowWidth, windowHeight, exclusive, stereo, display,
                                  results);
    default:
        return false;
    }
}

void ResizeD3DSwapChain(int renderer, win32::HWND window, int width, int height)
{
    if (renderer == kGfxRendererD3D11 && IsGfxDevice())
        ResizeSwapChainD3D11(&GetRealGfxDevice(), window, width, height);
    else if (renderer == kGfxRendererD3D12)
        ResizeSwapChainD3D12(width, height);
}

bool EnumerateD3DModes(int renderer, WindowDisplaySetup& setup)
{
    if (renderer == kGfxRendererD3D9)
        return EnumerateD3D9DisplayModes(setup);
    return EnumerateDXGIDisplayModes(setup);
}

// Direct3D 9 creates its device for the main window right away, at the screen manager's size.
GfxDevice* CreatePlayerD3D9Device(bool reference, int)
{
    ScreenManagerWin* screen = GetScreenManagerWinPtr();
    const win32::HWND window = screen != nullptr ? screen->GetWindow() : nullptr;
    const int width = screen != nullptr ? screen->GetWidth() : 0;
    const int height = screen != nullptr ? screen->GetHeight() : 0;
    const GfxDisplaySettings display = DisplaySettingsForNewDevice();
    GfxDevice* device = CreateGfxDeviceD3D9(reference, window, width, height, display.switches.adapterIndex);
    if (device != nullptr)
        device->SetDisplaySettings(display);
    return device;
}
} // namespace

void InstallD3DDisplayBackEnd()
{
    // The in-memory libraries stand where the system's would be: loadable by name.
    RegisterD3D9Module();
    // The Direct3D 9 capability probe asks the player's video-memory detection.
    SetD3D9VideoMemoryQuery(&GetVideoMemoryMB);
    RegisterDXGIModule();
    RegisterD3D11Module();
    RegisterD3D12Module();
    DisplayBackEndHooks hooks;
    hooks.setResolution = SetD3DResolution;
    hooks.enumerateModes = EnumerateD3DModes;
    hooks.resizeSwapChain = ResizeD3DSwapChain;
    SetDisplayBackEndHooks(hooks);
    SetGfxDeviceCreator(kGfxRendererD3D9, CreatePlayerD3D9Device);
    SetGfxDeviceCreator(kGfxRendererD3D11,
                        [](bool, int) { return CreateGfxDeviceD3D11(DisplaySettingsForNewDevice()); });
    SetGfxDeviceCreator(kGfxRendererD3D12,
                        [](bool, int) { return CreateGfxDeviceD3D12(DisplaySettingsForNewDevice()); });
    // A Direct3D 11 back buffer of another size than the window is stretched into the
    // screen manager's letterbox.
    SetD3D11LetterboxQuery(
        [](int* x, int* y, int* width, int* height)
        {
            const ScreenManagerWin* screen = GetScreenManagerWinPtr();
            if (screen == nullptr)
                return false;
            const WindowDisplaySetup& setup = screen->GetDisplaySetup();
            *x = setup.letterboxX;
            *y = setup.letterboxY;
            *width = setup.letterboxWidth;
            *height = setup.letterboxHeight;
            return setup.letterboxWidth > 0 && setup.letterboxHeight > 0;
        });
}
