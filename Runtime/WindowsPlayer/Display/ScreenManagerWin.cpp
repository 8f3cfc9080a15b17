#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"

#include "Runtime/GfxDevice/OpenGL/GLWindowState.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/WindowsPlayer/Display/ScreenTexture.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"

#include <algorithm>
#include <cstdint>

using namespace win32;

namespace
{
bool gResizeFromWindowMessage = false;
bool IsOpenGLFamilyDevice();
} // namespace

bool IsResizeFromWindowMessage()
{
    return gResizeFromWindowMessage;
}

void SetResizeFromWindowMessage(bool value)
{
    gResizeFromWindowMessage = value;
}

namespace
{
// After an OpenGL resolution switch the window's own context is dropped, the back end's
// window state reset and the window's context set up again at the new size; false when that
// fails (the switch is then fatal). The set-up chooses the window's pixel format again when the
// quality level's anti-aliasing asks for another sample count.
bool SwitchOpenGLWindowContext(const WindowDisplaySetup& setup, int width, int height,
                               const GfxDisplaySettings& display)
{
    DestroyCurrentGraphicsContext();
    ResetGLWindowState();
    const int antiAliasing = setup.offscreenActive ? 1 : display.samples;
    int samples = 0;
    return SetupGLContextForWindow(setup.window, width, height, antiAliasing, &samples, display) != nullptr;
}

bool IsOpenGLFamilyDevice()
{
    return IsGfxDevice() && IsOpenGLRenderer(GetGfxDevice().GetRenderer());
}

// The two stereo rules, each for what it serves, and they differ on purpose: a game that asks
// for stereo gets stereo pixel formats on OpenGL whatever the device reports, while the
// resolution switch asks the swap chains for it (and records it as the screen's) only when the
// device offers it, and then as the user's preference keeps it.
// The resolution switch's: the device offers stereo, the game asks for it and the user's
// "Screenmanager Stereo 3D" preference (default on) keeps it.
bool StereoForResolutionSwitch()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (!GetGraphicsCaps().hasStereoscopic3D || settings == nullptr || !settings->m_Stereoscopic3D)
        return false;
    return PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0;
}

// The OpenGL pixel formats' (the record's stereo): the game asks for it, or the command line
// does ("enable-stereoscopic3d").
bool StereoForPixelFormats()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return (settings != nullptr && settings->m_Stereoscopic3D) || HasARGV("enable-stereoscopic3d");
}

// The record for the current quality level (samples, vertical sync), the player settings
// (colour space), the command line (the device switches, the adapter and GPU) and the OpenGL
// pixel formats' stereo, for the given size, full screen and refresh rate.
GfxDisplaySettings BuildDisplaySettings(int width, int height, bool fullScreen, int refreshRate)
{
    GfxDisplaySettings display;
    display.width = width;
    display.height = height;
    display.fullScreen = fullScreen;
    display.refreshRate = refreshRate;
    if (const QualitySettings* quality = GetQualitySettings())
    {
        display.samples = quality->GetCurrent().antiAliasing;
        display.vSyncCount = quality->GetCurrent().vSyncCount;
    }
    const PlayerSettings* settings = GetPlayerSettings();
    display.stereo = StereoForPixelFormats();
    display.linearColorSpace = settings != nullptr && settings->GetValidatedColorSpace() == 1;
    display.switches = GfxDeviceSwitchesFromCommandLine();
    return display;
}

// A resize of the window without a new resolution: the record applied takes the window's size.
void KeepResizedWindowInDisplaySettings(ScreenManagerWin& screen, int width, int height)
{
    GfxDisplaySettings display = screen.GetDisplaySettings();
    display.width = width;
    display.height = height;
    display.fullScreen = false;
    screen.SetDisplaySettings(display);
}
} // namespace

ScreenManagerWin::ScreenManagerWin() = default;

ScreenManagerWin::~ScreenManagerWin()
{
    // The window's own OpenGL context goes with the screen manager; the main one stays current.
    if (IsOpenGLFamilyDevice())
        DestroyCurrentGraphicsContext();
}

void InitScreenManager()
{
    InstallScreenTextureHooks();
    if (GetScreenManagerPtr() == nullptr)
        SetScreenManager(new ScreenManagerWin());
}

ScreenManagerWin* GetScreenManagerWinPtr()
{
    return dynamic_cast<ScreenManagerWin*>(GetScreenManagerPtr());
}

void HandDisplaySettingsToGfxDevice(const GfxDisplaySettings& display)
{
    if (!IsGfxDevice())
        return;
    GetGfxDevice().SetDisplaySettings(display);
    GetRealGfxDevice().SetDisplaySettings(display);
}

void ScreenManagerWin::SetDisplaySettings(const GfxDisplaySettings& display)
{
    m_DisplaySettings = display;
    HandDisplaySettingsToGfxDevice(display);
}

bool ScreenManagerWin::SetWindow(HWND window)
{
    if (IsOpenGLFamilyDevice())
        DestroyCurrentGraphicsContext();
    if (window != nullptr)
        m_DisplaySetup.AttachWindow(window);
    else
        m_DisplaySetup.window = nullptr;
    return true;
}

bool ScreenManagerWin::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    const bool stereo = StereoForResolutionSwitch();
    PlayerSettings* settings = GetPlayerSettings();

    // The display record the back ends make the swap chain or context with, for the size, full
    // screen and refresh rate asked for; the device has it before its switch runs.
    GfxDisplaySettings display = ::BuildDisplaySettings(width, height, fullscreen, refreshRate);
    SetDisplaySettings(display);
    m_Switching = true;
    const bool wasFullscreen = IsFullScreen();
    int results[4] = {4, 4, 4, 0};

    // The back end's switch, with the device's context held by this thread.
    const GfxDeviceRenderer renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    const char* failureFormat = "Screen: could not switch resolution (%ix%i fs=%i hz=%i)";
    bool switched = true;
    switch (renderer)
    {
    case kGfxRendererOpenGL:
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        GetGfxDevice().AcquireThreadOwnership();
        switched = m_DisplaySetup.SwitchResolution(renderer, false, stereo, display, results);
        GetGfxDevice().ReleaseThreadOwnership();
        if (switched && !SwitchOpenGLWindowContext(m_DisplaySetup, width, height, display))
        {
            AddErrorDetails("Screen: could not setup GL for resolution (%ix%i fs=%i hz=%i window=%i)", width,
                            height, fullscreen ? 1 : 0, refreshRate,
                            static_cast<int>(reinterpret_cast<std::intptr_t>(m_DisplaySetup.window)));
            ExitWithFatalError("Couldn't setup OpenGL for the requested monitor resolution");
        }
        break;
    case kGfxRendererD3D9:
    case kGfxRendererD3D11:
    case kGfxRendererD3D12:
    {
        ReloadGfxDeviceResources(1);
        GetGfxDevice().PrepareForReset();
        bool exclusive = fullscreen;
        if (renderer == kGfxRendererD3D9 && settings != nullptr && settings->d3d9FullscreenMode == 1 &&
            GetGraphicsCaps().hasFullscreenWindow)
            exclusive = false;
        if (renderer == kGfxRendererD3D11)
        {
            exclusive = fullscreen && settings != nullptr && settings->d3d11FullscreenMode == 0;
            failureFormat = "Screen: DX11 could not switch resolution (%ix%i fs=%i hz=%i)";
        }
        if (renderer == kGfxRendererD3D12)
            failureFormat = "Screen: DX12 could not switch resolution (%ix%i fs=%i hz=%i)";
        // The switch resets the real device on this thread: behind the threaded client the
        // worker must first run every queued command and give the context up, or it would
        // create and draw resources while the reset releases them.
        GetGfxDevice().AcquireContext();
        GetGfxDevice().AcquireThreadOwnership();
        switched = m_DisplaySetup.SwitchResolution(renderer, exclusive, stereo, display, results);
        GetGfxDevice().ReleaseThreadOwnership();
        GetGfxDevice().ReleaseContext();
        break;
    }
    case kGfxRendererNull:
        m_DisplaySetup.RecordResolution(width, height, fullscreen, refreshRate);
        break;
    default:
        ErrorString("Unknown graphics device?");
        break;
    }
    if (!switched)
    {
        AddErrorDetails(failureFormat, width, height, fullscreen ? 1 : 0, refreshRate);
        ExitWithFatalError("Couldn't switch to requested monitor resolution");
    }

    // The new back buffer starts black, at depth 1 and stencil 0.
    if (IsGfxDevice())
    {
        GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    }
    // A change between window and full screen reaches the input back end and the focus.
    if (IsFullScreen() != wasFullscreen)
    {
        InputWindowModeChanged(m_DisplaySetup.window, IsFullScreen());
        if (GetFocus() == m_DisplaySetup.window)
            InputActivate();
        else
            SetFocus(m_DisplaySetup.window);
    }
    // The size stored for the next start, the record applied, the cursor shown again as asked.
    StoreScreenResolution(GetWidth(), GetHeight(), IsFullScreen(), results[0], results[1], results[2],
                          results[3]);
    // The record applied: the size and full-screen state the switch reached.
    display.width = GetWidth();
    display.height = GetHeight();
    display.fullScreen = IsFullScreen();
    SetDisplaySettings(display);
    SetShowCursor(m_CursorRequestedVisible);
    m_Switching = false;
    return true;
}

bool ScreenManagerWin::ApplyPendingResolution()
{
    bool applied = false;
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolutionImmediate(m_RequestedWidth, m_RequestedHeight, m_RequestedFullscreen == 1,
                               m_RequestedRefreshRate);
        m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
        applied = true;
    }
    if (m_RequestedFullscreen != -1)
    {
        const bool fullscreen = m_RequestedFullscreen == 1;
        m_RequestedFullscreen = -1;
        SetIsFullscreen(fullscreen);
        applied = true;
    }
    return applied;
}

std::vector<Resolution> ScreenManagerWin::GetResolutions(int preferredRefreshRate)
{
    std::vector<std::pair<int, int>> sizes;
    m_DisplaySetup.GetDisplayModeSizes(sizes);
    std::vector<Resolution> resolutions;
    for (size_t i = 0; i < sizes.size(); ++i)
        resolutions.push_back(
            Resolution{sizes[i].first, sizes[i].second,
                       m_DisplaySetup.GetBestRefreshRate(static_cast<int>(i), preferredRefreshRate)});
    return resolutions;
}

Resolution ScreenManagerWin::GetCurrentResolution()
{
    if (m_DisplaySetup.isFullscreen)
        return Resolution{m_DisplaySetup.currentWidth, m_DisplaySetup.currentHeight,
                          m_DisplaySetup.refreshRate};
    return Resolution{m_DisplaySetup.windowedWidth, m_DisplaySetup.windowedHeight,
                      m_DisplaySetup.refreshRate};
}

void ScreenManagerWin::SetShowCursor(bool visible)
{
    m_CursorRequestedVisible = visible;
    bool show = visible || !m_AllowCursorHide;
    if (!IsFullScreen() && !GetCursorInsideWindow())
        show = true;
    if (show != m_CursorShown)
    {
        ShowCursor(show);
        m_CursorShown = show;
    }
}

void ScreenManagerWin::SetCursorLockMode(int mode)
{
    if (!m_AllowCursorLock)
        mode = 0;
    if (mode < 0 || mode > 2)
        return;
    m_CursorLockMode = mode;
    if (mode == 0)
    {
        ClipCursor(nullptr);
        return;
    }
    Rect window{};
    if (m_DisplaySetup.window == nullptr || !GetWindowRect(m_DisplaySetup.window, &window))
        return;
    if (mode == 1)
    {
        const int x = (window.left + window.right) / 2;
        const int y = (window.top + window.bottom) / 2;
        SetCursorPos(x, y);
        const Rect centre{x, y, x, y};
        ClipCursor(&centre);
        return;
    }
    if (IsFullScreen())
    {
        const Rect full{window.left, window.top, window.left + m_DisplaySetup.windowWidth,
                        window.top + m_DisplaySetup.windowHeight};
        ClipCursor(&full);
    }
    else
        ClipCursor(&window);
}

float ScreenManagerWin::GetDPI()
{
    // No screen device to ask: the logical resolution of a desktop.
    return 96.0f;
}

bool ScreenManagerWin::OnWindowResized(int width, int height)
{
    if (m_Switching || IsFullScreen())
        return false;
    const GfxDeviceRenderer renderer = IsGfxDevice() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
    switch (renderer)
    {
    case kGfxRendererD3D11:
    case kGfxRendererD3D12:
        if (GetDisplayBackEndHooks().resizeSwapChain != nullptr)
        {
            GetGfxDevice().AcquireContext();
            GetGfxDevice().AcquireThreadOwnership();
            GetDisplayBackEndHooks().resizeSwapChain(renderer, m_DisplaySetup.window, width, height);
            GetGfxDevice().ReleaseThreadOwnership();
            GetGfxDevice().ReleaseContext();
        }
        m_DisplaySetup.SetWindowSize(width, height);
        KeepResizedWindowInDisplaySettings(*this, width, height);
        StoreScreenResolution(width, height, false, -1, -1, -1, -1);
        break;
    case kGfxRendererOpenGL:
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        m_DisplaySetup.SetWindowSize(width, height);
        KeepResizedWindowInDisplaySettings(*this, width, height);
        StoreScreenResolution(width, height, false, -1, -1, -1, -1);
        break;
    default:
        SetResolutionImmediate(width, height, false, GetCurrentResolution().refreshRate);
        break;
    }
    return true;
}

void StoreScreenResolution(int width, int height, bool fullscreen, int antiAliasing, int depth, int stencil,
                           int extra)
{
    (void)antiAliasing;
    (void)extra;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        device.InvalidateState();
        device.GetFrameStats().backBufferWidth = width;
        device.GetFrameStats().backBufferHeight = height;
        device.GetFrameStats().colorFormat = depth;
        device.GetFrameStats().depthFormat = stencil;
    }
    GetRenderManager().WindowSizeChanged();
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", fullscreen ? 1 : 0);
}

bool ApplyInitialResolution()
{
    ScreenManagerWin* screen = GetScreenManagerWinPtr();
    if (screen == nullptr)
        return false;
    if (Object* quality = GetManagerPtrFromContext(ManagerContext::kQualitySettings))
        quality->AwakeFromLoad(kDefaultAwakeFromLoad);
    PlayerSettings* settings = GetPlayerSettings();
    const int defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 1024;
    const int defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 768;
    const bool defaultFullscreen = settings != nullptr && settings->defaultIsFullScreen;
    int width = PlayerPrefs::GetInt("Screenmanager Resolution Width", defaultWidth);
    int height = PlayerPrefs::GetInt("Screenmanager Resolution Height", defaultHeight);
    const bool fullscreen =
        PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", defaultFullscreen ? 1 : 0) != 0;
    if (fullscreen &&
        (!PlayerPrefs::HasKey("Screenmanager Resolution Width") ||
         !PlayerPrefs::HasKey("Screenmanager Resolution Height")) &&
        settings != nullptr && settings->defaultIsNativeResolution)
    {
        // The desktop's mode now (in a window the current resolution is the window's size).
        DevMode desktop;
        if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &desktop))
        {
            width = static_cast<int>(desktop.pelsWidth);
            height = static_cast<int>(desktop.pelsHeight);
        }
    }
    // A stored or given size is kept to what a display can be: one no display can have (none or
    // less than one pixel) is the default size, a larger side than any display's is that side.
    if (width < 1 || height < 1)
    {
        width = defaultWidth;
        height = defaultHeight;
    }
    width = std::clamp(width, 1, kMaxDisplaySide);
    height = std::clamp(height, 1, kMaxDisplaySide);
    const bool result = screen->SetResolutionImmediate(width, height, fullscreen, 0);
    screen->SetShowCursor(true);
    return result;
}

GfxDisplaySettings ScreenManagerWin::BuildDisplaySettings() const
{
    return ::BuildDisplaySettings(m_DisplaySettings.width, m_DisplaySettings.height,
                                  m_DisplaySettings.fullScreen, m_DisplaySettings.refreshRate);
}

void ScreenManagerWin::RefreshDisplaySettings()
{
    SetDisplaySettings(BuildDisplaySettings());
}

void ScreenManagerWin::RequestResolution(int width, int height, bool fullscreen, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullscreen, refreshRate);
    RefreshDisplaySettings();
}

GfxDisplaySettings DisplaySettingsForNewDevice()
{
    if (const ScreenManagerWin* screen = GetScreenManagerWinPtr())
        return screen->BuildDisplaySettings();
    return BuildDisplaySettings(0, 0, false, 0);
}

void RefreshDisplaySettingsOfCurrentLevel()
{
    if (ScreenManagerWin* screen = GetScreenManagerWinPtr())
        screen->RefreshDisplaySettings();
    else
        HandDisplaySettingsToGfxDevice(DisplaySettingsForNewDevice());
}

void RequestDisplayForQualityLevel()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    const Resolution current = screen->GetCurrentResolution();
    const int width = screen->GetRequestedWidth() != -1 ? screen->GetRequestedWidth() : screen->GetWidth();
    const int height =
        screen->GetRequestedHeight() != -1 ? screen->GetRequestedHeight() : screen->GetHeight();
    const bool fullscreen = screen->GetRequestedFullscreen() != -1 ? screen->GetRequestedFullscreen() != 0
                                                                   : screen->IsFullScreen();
    const int refreshRate =
        screen->GetRequestedRefreshRate() != -1 ? screen->GetRequestedRefreshRate() : current.refreshRate;
    // The Windows screen manager refreshes its record with the request; another one's device
    // gets the record here.
    screen->RequestResolution(width, height, fullscreen, refreshRate);
    if (GetScreenManagerWinPtr() == nullptr)
        HandDisplaySettingsToGfxDevice(DisplaySettingsForNewDevice());
}
