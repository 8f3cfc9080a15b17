/*
 * Keeps one WindowDisplaySetup record of display modes, game resolution, window size and
 * letterbox, and moves the window from one resolution to the next. The mode list is filled once a
 * graphics device exists, by an installed Direct3D back end or from the desktop's settings, and is
 * then sorted, because later steps treat list positions as an order. A switch picks a starting
 * mode, sizes and styles the window, records the attempt and then asks the renderer; each refusal
 * leads to a more modest attempt. The window code compares a request with the recorded current
 * size, so it has to run before that size is overwritten.
 */
#include "Runtime/WindowsPlayer/Display/WindowDisplaySetup.h"

#include "Platform/Win32/Display.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace win32;

namespace
{
// All entries are null until SetDisplayBackEndHooks is called. Until then Direct3D renderers list
// the desktop's modes, and every switch attempt they make counts as refused.
DisplayBackEndHooks gBackEndHooks;

// The desktop's own display settings (every renderer without a mode source of its own):
// modes of at least 512 x 384 and 15 bits that pass the display-settings test.
void EnumerateDesktopSettings(WindowDisplaySetup& setup)
{
    DevMode mode;
    // Setting numbers run upwards from 0, and the call returns false past the last one, which ends
    // the loop.
    for (std::uint32_t number = 0; EnumDisplaySettingsA(nullptr, number, &mode); ++number)
    {
        if (mode.pelsWidth <= 511 || mode.pelsHeight <= 383 || mode.bitsPerPel <= 14)
            continue;
        // CDS_TEST only asks whether the mode would be accepted; the display itself doesn't
        // change.
        if (ChangeDisplaySettingsA(&mode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL)
            continue;
        // Settings that differ only in rate or depth share one size entry and add a format each. A
        // negative index means the player settings refuse the aspect ratio, and the setting is
        // dropped.
        const int index =
            setup.FindOrAddDisplayMode(static_cast<int>(mode.pelsWidth), static_cast<int>(mode.pelsHeight));
        if (index >= 0)
            setup.modes[static_cast<size_t>(index)].formats.push_back(
                DisplayModeFormat{GetDevModeRefreshRate(mode), static_cast<int>(mode.bitsPerPel)});
    }
}

bool IsLandscape(const DisplayMode& mode)
{
    return mode.width >= mode.height;
}
} // namespace

int GetDevModeRefreshRate(const DevMode& mode)
{
    if ((mode.fields & DM_DISPLAYFREQUENCY) == 0)
        return 0;
    return mode.displayFrequency == 1 ? 0 : static_cast<int>(mode.displayFrequency);
}

void WindowDisplaySetup::ReadDesktopMode()
{
    DevMode desktop;
    // When the query fails, the desktop fields keep the values they had.
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &desktop))
    {
        desktopWidth = static_cast<int>(desktop.pelsWidth);
        desktopHeight = static_cast<int>(desktop.pelsHeight);
        desktopRefreshRate = GetDevModeRefreshRate(desktop);
    }
}

void WindowDisplaySetup::AddScreenModeWhenEmpty()
{
    if (!modes.empty())
        return;
    DevMode desktop;
    const int bits = EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &desktop)
                         ? static_cast<int>(desktop.bitsPerPel)
                         : 32;
    // The size is pushed directly, without the aspect ratio test in FindOrAddDisplayMode, so the
    // list gets an entry even when the player settings refused every mode. Its only rate is 0,
    // which GetBestRefreshRate then returns.
    modes.push_back(DisplayMode{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), {{0, bits}}});
}

void SetDisplayBackEndHooks(const DisplayBackEndHooks& hooks)
{
    // The whole record is replaced: an entry left null in the new hooks removes the one installed
    // before.
    gBackEndHooks = hooks;
}

const DisplayBackEndHooks& GetDisplayBackEndHooks()
{
    return gBackEndHooks;
}

WindowDisplaySetup::WindowDisplaySetup()
{
    // The origin is negative when a monitor lies left of or above the primary one, so positions on
    // the virtual screen have to add it, as PlaceWindow does.
    virtualX = GetSystemMetrics(SM_XVIRTUALSCREEN);
    virtualY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    virtualWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    virtualHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    ReadDesktopMode();
}

void WindowDisplaySetup::AttachWindow(HWND attached)
{
    window = attached;
    Rect client{};
    // If the client size can't be read, the window is still stored and the sizes stay as they
    // were.
    if (GetClientRect(attached, &client))
    {
        currentWidth = windowedWidth = windowWidth = client.right - client.left;
        currentHeight = windowedHeight = windowHeight = client.bottom - client.top;
    }
}

void WindowDisplaySetup::SetWindowSize(int width, int height)
{
    currentWidth = windowedWidth = windowWidth = width;
    currentHeight = windowedHeight = windowHeight = height;
    // In full screen the letterbox stays as the last switch computed it, because the image may
    // cover only part of the window.
    if (!isFullscreen)
    {
        letterboxX = letterboxY = 0;
        letterboxWidth = width;
        letterboxHeight = height;
        letterboxScaleX = letterboxScaleY = 1.0f;
    }
}

void WindowDisplaySetup::EnumerateDisplayModes()
{
    // Without a device the flag stays false, so a later call tries again once the renderer is
    // known.
    if (modesEnumerated || !IsGfxDevice())
        return;
    const int renderer = GetGfxDevice().GetRenderer();
    const bool direct3D =
        renderer == kGfxRendererD3D9 || renderer == kGfxRendererD3D11 || renderer == kGfxRendererD3D12;
    bool enumerated = false;
    if (direct3D && gBackEndHooks.enumerateModes != nullptr)
        enumerated = gBackEndHooks.enumerateModes(renderer, *this);
    // A back end that succeeds fills the desktop fields itself; only this path has to read them
    // again. The screen mode is added after the enumeration, since it depends on the list still
    // being empty.
    if (!enumerated)
    {
        EnumerateDesktopSettings(*this);
        AddScreenModeWhenEmpty();
        ReadDesktopMode();
    }
    // Sorting moves entries, so an index taken from FindOrAddDisplayMode during the enumeration is
    // no longer valid afterwards. SwitchResolution relies on the order when it steps to the
    // previous index for a smaller mode.
    SortModes();
    printf_console("desktop: %ix%i %iHz; virtual: %ix%i at %i,%i\n", desktopWidth, desktopHeight,
                   desktopRefreshRate, virtualWidth, virtualHeight, virtualX, virtualY);
    modesEnumerated = true;
}

void WindowDisplaySetup::SortModes()
{
    // For example 1280x720 comes before 1920x1080, and 720x1280 comes after both although it is
    // the narrowest.
    std::stable_sort(modes.begin(), modes.end(),
                     [](const DisplayMode& a, const DisplayMode& b)
                     {
                         if (IsLandscape(a) != IsLandscape(b))
                             return IsLandscape(a);
                         if (a.width != b.width)
                             return a.width < b.width;
                         return a.height < b.height;
                     });
}

int WindowDisplaySetup::FindOrAddDisplayMode(int width, int height)
{
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == width && modes[i].height == height)
            return static_cast<int>(i);
    // Only new sizes are tested; one already in the list was returned above. Without player
    // settings any ratio is accepted.
    PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && !settings->IsAspectRatioSupported(width, height))
        return -1;
    // The push may reallocate the list, so references to modes don't survive this call; that is
    // why an index is returned.
    modes.push_back(DisplayMode{width, height, {}});
    return static_cast<int>(modes.size() - 1);
}

int WindowDisplaySetup::FindClosestDisplayMode(int width, int height, bool fullscreen)
{
    // The costs are 64-bit and start above any of them, so that a request no mode is near (a
    // stored size of 2^31 - 1) still finds the closest mode.
    int best = -1;
    long long bestCost = LLONG_MAX;
    for (size_t i = 0; i < modes.size(); ++i)
    {
        const DisplayMode& mode = modes[i];
        // The base cost is the distance in pixels: a request for 1300x700 costs 20 + 20 = 40
        // against a 1280x720 mode.
        long long cost = std::llabs(static_cast<long long>(width) - mode.width) +
                         std::llabs(static_cast<long long>(height) - mode.height);
        // In full screen a mode larger than the desktop costs eight times as much, but an exact
        // match stays at 0 and still wins. In a window a mode has to be smaller than the desktop
        // both ways: on a 1920x1080 desktop a request for 1920x1080 costs 1048576 against its own
        // mode and 640 + 360 = 1000 against 1280x720, so the smaller mode is chosen.
        if (fullscreen)
        {
            if (mode.width > desktopWidth || mode.height > desktopHeight)
                cost *= 8;
        }
        else if (!(mode.width < desktopWidth && mode.height < desktopHeight))
            cost += 1048576;
        // Applied last, so it also multiplies the penalties above. A portrait mode with cost 0
        // isn't affected.
        if (mode.height > mode.width)
            cost *= 16;
        // The comparison is strict, so of equally close modes the first in the list wins.
        if (cost < bestCost)
        {
            bestCost = cost;
            best = static_cast<int>(i);
        }
    }
    // Still -1 only when the list is empty.
    return best;
}

int WindowDisplaySetup::GetBestRefreshRate(int modeIndex, int preferredRate)
{
    if (modeIndex < 0 || static_cast<size_t>(modeIndex) >= modes.size())
        return 0;
    const std::vector<DisplayModeFormat>& formats = modes[static_cast<size_t>(modeIndex)].formats;
    // The distinct depths and rates of the mode; duplicate formats are dropped here because the
    // enumeration keeps them.
    std::vector<int> depths, rates;
    for (const DisplayModeFormat& format : formats)
    {
        if (std::find(depths.begin(), depths.end(), format.bitsPerPixel) == depths.end())
            depths.push_back(format.bitsPerPixel);
        if (std::find(rates.begin(), rates.end(), format.refreshRate) == rates.end())
            rates.push_back(format.refreshRate);
    }
    // In ascending order a tie goes to the lower rate: with 50 and 60 offered, a preferred 55
    // gives 50.
    std::sort(rates.begin(), rates.end());
    if (preferredRate == 0)
        preferredRate = desktopRefreshRate;
    int best = 0;
    // Negative means that no rate has been accepted yet; a real distance is at least 0.
    long long bestDistance = -1;
    for (const int rate : rates)
    {
        // A rate counts only when every colour depth of the mode offers it.
        bool everyDepth = true;
        // With 60 and 144 Hz at 32 bits but only 60 Hz at 16 bits, 144 is skipped, and even a
        // preferred 144 gives 60.
        for (const int depth : depths)
        {
            const bool offered = std::any_of(formats.begin(), formats.end(),
                                             [&](const DisplayModeFormat& f)
                                             { return f.refreshRate == rate && f.bitsPerPixel == depth; });
            everyDepth = everyDepth && offered;
        }
        if (!everyDepth)
            continue;
        const long long distance = std::llabs(static_cast<long long>(preferredRate) - rate);
        if (bestDistance < 0 || distance < bestDistance)
        {
            bestDistance = distance;
            best = rate;
        }
    }
    return best;
}

void WindowDisplaySetup::GetDisplayModeSizes(std::vector<std::pair<int, int>>& sizes)
{
    // Fills the list on first use; before a device exists the result can be empty.
    EnumerateDisplayModes();
    sizes.clear();
    for (const DisplayMode& mode : modes)
        sizes.emplace_back(mode.width, mode.height);
}

Rect WindowDisplaySetup::GetSelectedMonitorRect()
{
    int index = GetSelectedMonitorIndex();
    if (index < 0)
        index = PlayerPrefs::GetInt("ZelvaSelectMonitor", -1);
    if (index < 0)
        index = GetPrimaryDisplayIndex();
    const int count = GetDisplayDeviceCount();
    // This has to come before the clamp, whose upper bound would be -1 for an empty list.
    if (count == 0)
        return Rect{0, 0, desktopWidth, desktopHeight};
    // The index may come from a stored preference and name a display that is gone: index 5 with
    // two displays gives display 1.
    const DisplayDevice* display = GetDisplayDevice(std::clamp(index, 0, count - 1));
    // In this record right and bottom hold the width and height, not the far edges, so callers use
    // them as sizes without subtracting left and top.
    return Rect{display->monitorX, display->monitorY, display->renderingWidth, display->renderingHeight};
}

bool WindowDisplaySetup::SwitchResolution(int renderer, bool exclusive, bool stereo,
                                          GfxDisplaySettings display, int results[4])
{
    int width = display.width;
    int height = display.height;
    bool fullscreen = display.fullScreen;
    const int preferredRefreshRate = display.refreshRate;
    EnumerateDisplayModes();
    const Rect monitor = GetSelectedMonitorRect(); // x, y, width, height
    // Taken before the loop, because each attempt overwrites isFullscreen; all attempts are
    // compared with the state before the switch.
    const bool previousFullscreen = isFullscreen;
    const bool openGL = IsOpenGLRenderer(renderer);

    // Other switches don't use a mode's size. Their index 0 means there is no smaller mode to step
    // down to, so a refusal goes straight on to dropping stereo or full screen.
    int index = exclusive || openGL ? FindClosestDisplayMode(width, height, fullscreen) : 0;
    const int firstIndex = index;

    // Fitted once to the size asked for; the smaller attempts reuse the same count.
    const int samples = ClampAntiAliasingToVideoMemory(width, height, 4, 4, 1, display.samples);

    for (;;)
    {
        // The size and rate of this attempt.
        int rate = 0;
        if (exclusive && index >= 0 && static_cast<size_t>(index) < modes.size())
        {
            width = modes[static_cast<size_t>(index)].width;
            height = modes[static_cast<size_t>(index)].height;
            rate = GetBestRefreshRate(index, preferredRefreshRate);
        }
        else if (!exclusive)
        {
            // Without exclusive mode the rate stays 0 and the size is only limited to the monitor
            // or the virtual screen. The limited values carry over into the next attempt.
            width = std::min(width, fullscreen ? monitor.right : virtualWidth);
            height = std::min(height, fullscreen ? monitor.bottom : virtualHeight);
        }
        // A script may ask for any size (Screen.SetResolution(0, 0), a negative one): the game's
        // image keeps at least one pixel a side, so no window, letterbox or stored preference
        // takes an empty or negative size and the aspect below never divides by zero.
        width = std::max(width, 1);
        height = std::max(height, 1);

        // The window and the letterbox of the game image inside it.
        int newWindowWidth = width, newWindowHeight = height;
        letterboxX = letterboxY = 0;
        letterboxWidth = width;
        letterboxHeight = height;
        letterboxScaleX = letterboxScaleY = 1.0f;
        // A borderless full-screen window covers the monitor, and the game image is centred in it
        // with its own aspect ratio. Here t is the monitor's aspect divided by the game's: below 1
        // the bars go above and below, above 1 left and right, and at exactly 1 the image fills
        // the window.
        if (fullscreen && !exclusive && monitor.right > 0 && monitor.bottom > 0)
        {
            newWindowWidth = monitor.right;
            newWindowHeight = monitor.bottom;
            letterboxWidth = monitor.right;
            letterboxHeight = monitor.bottom;
            const float t = static_cast<float>(static_cast<double>(monitor.right) / monitor.bottom) /
                            static_cast<float>(static_cast<double>(width) / height);
            if (t < 1.0f)
            {
                // A 1920x800 image on a 1920x1080 monitor gives t = 0.741, 800 visible lines and
                // bars of 140 lines each.
                const int shown = static_cast<int>(monitor.bottom * t + 0.5f);
                const int pad = (monitor.bottom - shown) / 2;
                letterboxY += pad;
                letterboxHeight -= 2 * pad;
            }
            else if (t > 1.0f)
            {
                // A 1024x768 image on a 1920x1080 monitor gives t = 1.333, 1440 visible columns
                // and bars of 240 each. Subtracting the same bar twice keeps the image centred; an
                // odd leftover pixel goes to the image.
                const int shown = static_cast<int>(monitor.right / t + 0.5f);
                const int pad = (monitor.right - shown) / 2;
                letterboxX += pad;
                letterboxWidth -= 2 * pad;
            }
            // Game pixels per window pixel: 1024 / 1440 = 0.711 in the example with side bars.
            letterboxScaleX = static_cast<float>(width) / static_cast<float>(letterboxWidth);
            letterboxScaleY = static_cast<float>(height) / static_cast<float>(letterboxHeight);
        }

        // The window takes its mode and size; the set-up records what this attempt asks for.
        ApplyWindowMode(previousFullscreen, fullscreen, exclusive, newWindowWidth, newWindowHeight);
        windowWidth = newWindowWidth;
        windowHeight = newWindowHeight;
        currentWidth = width;
        currentHeight = height;
        // A full-screen switch leaves the last windowed size as it was.
        if (!fullscreen)
        {
            windowedWidth = width;
            windowedHeight = height;
        }
        isFullscreen = fullscreen;
        isStereo = stereo;
        refreshRate = rate;

        // The renderer's part.
        bool success = false;
        // An attempt counts as refused unless one of the two branches sets success. A renderer
        // that fits neither, or a Direct3D one without a hook, goes through all the fall-backs and
        // fails.
        if (openGL)
        {
            int workingWidth = width, workingHeight = height;
            // With an empty mode list there is nothing to test, so the OpenGL attempt fails.
            if (index >= 0 && static_cast<size_t>(index) < modes.size())
            {
                const DisplayMode& mode = modes[static_cast<size_t>(index)];
                const int modeRate = GetBestRefreshRate(index, preferredRefreshRate);
                DevMode test;
                test.bitsPerPel = 32;
                test.pelsWidth = static_cast<std::uint32_t>(mode.width);
                test.pelsHeight = static_cast<std::uint32_t>(mode.height);
                test.fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
                // The field flags tell the driver which members count. A rate of 0 is left out, so
                // no particular frequency is tested.
                if (modeRate != 0)
                {
                    test.fields |= DM_DISPLAYFREQUENCY;
                    test.displayFrequency = static_cast<std::uint32_t>(modeRate);
                }
                success = ChangeDisplaySettingsA(&test, CDS_TEST) == DISP_CHANGE_SUCCESSFUL;
                if (success)
                {
                    workingWidth = mode.width;
                    workingHeight = mode.height;
                }
            }
            // The display mode never changes for OpenGL: a window larger than the game image
            // renders into a framebuffer of the game's size.
            offscreenActive = fullscreen && (windowWidth > workingWidth || windowHeight > workingHeight);
            offscreenWidth = offscreenActive ? workingWidth : 0;
            offscreenHeight = offscreenActive ? workingHeight : 0;
        }
        else if ((renderer == kGfxRendererD3D9 || renderer == kGfxRendererD3D11 ||
                  renderer == kGfxRendererD3D12) &&
                 gBackEndHooks.setResolution != nullptr)
        {
            // The window size is passed separately, because in borderless full screen it is the
            // monitor's size while the attempt carries the game's.
            GfxDisplaySettings attempt = display;
            attempt.width = width;
            attempt.height = height;
            attempt.fullScreen = fullscreen;
            attempt.refreshRate = rate;
            attempt.samples = samples;
            success = gBackEndHooks.setResolution(renderer, window, windowWidth, windowHeight, exclusive,
                                                  stereo, attempt, results);
        }

        // Done when the renderer took it; otherwise the next attempt asks for less: a smaller
        // mode, then no stereo, then a window.
        if (success)
            return true;
        AddErrorDetails("Switching to resolution %dx%d failed, trying lower one", width, height);
        // Each step lowers the index, drops stereo or leaves full screen, so the loop ends.
        // Starting exclusive, in full screen and stereo at mode 5, it tries modes 5 to 0 in
        // stereo, 5 to 0 without it, then mode 5 once in a window: 13 attempts at most.
        if (fullscreen && index > 0)
            --index;
        else if (stereo)
        {
            stereo = false;
            index = firstIndex;
        }
        else if (fullscreen)
        {
            fullscreen = false;
            index = firstIndex;
        }
        else
        {
            // Nothing is rolled back: the record keeps the values of the last attempt.
            AddErrorDetails("All resolution switches have failed");
            return false;
        }
    }
}

void WindowDisplaySetup::RecordResolution(int width, int height, bool fullscreen, int rate)
{
    // An empty or negative size is ignored as a whole, and the full-screen state and the rate stay
    // unchanged too.
    if (width <= 0 || height <= 0)
        return;
    const bool wasFullscreen = isFullscreen;
    // Called before the current size is updated, for the same comparison as in SwitchResolution.
    ApplyWindowMode(wasFullscreen, fullscreen, false, width, height);
    currentWidth = windowWidth = width;
    currentHeight = windowHeight = height;
    if (!fullscreen)
    {
        windowedWidth = width;
        windowedHeight = height;
    }
    isFullscreen = fullscreen;
    // The image fills the recorded window, so any bars from an earlier switch are cleared.
    letterboxX = letterboxY = 0;
    letterboxWidth = width;
    letterboxHeight = height;
    letterboxScaleX = letterboxScaleY = 1.0f;
    refreshRate = rate;
}

void WindowDisplaySetup::ApplyWindowMode(bool wasFullscreen, bool fullscreen, bool exclusive, int width,
                                         int height)
{
    // A request that changes nothing returns here, so a window that was moved isn't centred again.
    if (fullscreen == wasFullscreen && width == currentWidth && height == currentHeight)
        return;
    if (!fullscreen)
    {
        width = std::min(width, virtualWidth);
        height = std::min(height, virtualHeight);
    }
    UpdateWindowStyle(fullscreen);
    // While IsResizeFromWindowMessage reports true, a windowed change only updates the style and
    // leaves position and size alone. Full screen is placed regardless.
    if (fullscreen || !IsResizeFromWindowMessage())
        PlaceWindow(width, height, fullscreen, exclusive);
}

void WindowDisplaySetup::UpdateWindowStyle(bool fullscreen)
{
    // A window embedded in a parent keeps its style; the popup and caption styles set here are for
    // top-level windows.
    if (window == nullptr || GetParent(window) != nullptr)
        return;
    // The resize frame and maximize box are cleared first, because the decoration of a fixed-size
    // window doesn't contain them and masking with it would leave them set.
    LONG_PTR style =
        GetWindowLongPtr(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    const LONG_PTR decoration = static_cast<LONG_PTR>(GetWindowedWindowStyle());
    // Popup and decoration replace each other, while unrelated bits such as visibility survive.
    // The "popupwindow" option keeps the window without a frame outside full screen as well.
    if (!fullscreen && !HasARGV("popupwindow"))
        style = (style & ~static_cast<LONG_PTR>(WS_POPUP)) | decoration;
    else
        style = (style & ~decoration) | static_cast<LONG_PTR>(WS_POPUP);
    // Replaces the whole style, including the bits kept above.
    if (isDesktopPopup)
        style = static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE);
    SetWindowLongPtr(window, GWL_STYLE, style);
}

void WindowDisplaySetup::PlaceWindow(int width, int height, bool fullscreen, bool exclusive)
{
    if (window == nullptr)
        return;
    // Exclusive mode uses the desktop's size at (0, 0), the corner of the primary monitor, and
    // ignores the selected monitor.
    const Rect monitor = exclusive ? Rect{0, 0, desktopWidth, desktopHeight} : GetSelectedMonitorRect();
    // Borderless full screen covers the selected monitor whatever size was passed in.
    if (fullscreen && !exclusive)
    {
        width = monitor.right;
        height = monitor.bottom;
    }
    // Window records have no frame: the outer size is the client size.
    int x, y;
    // The window is centred on its monitor: 1280x720 on a 1920x1080 monitor at x = 1920 goes to
    // (2240, 180). One that is too wide or too high for the monitor is centred on the virtual
    // screen instead.
    if (fullscreen || (width <= monitor.right && height <= monitor.bottom))
    {
        x = monitor.left + (monitor.right - width) / 2;
        y = monitor.top + (monitor.bottom - height) / 2;
    }
    else
    {
        x = virtualX + (virtualWidth - width) / 2;
        y = virtualY + (virtualHeight - height) / 2;
    }
    PlayerSettings* settings = GetPlayerSettings();
    HWND insertAfter = HwndTop();
    // Full screen stays above other windows unless the player settings ask for visibility in the
    // background.
    if (fullscreen && !(settings != nullptr && settings->visibleInBackground))
        insertAfter = HwndTopmost();
    // Placing the window doesn't activate it. Outside full screen SWP_NOZORDER makes the system
    // ignore insertAfter, so the stacking order stays as it is.
    UINT flags = SWP_NOACTIVATE | (HasARGV("nscreenid") ? SWP_HIDEWINDOW : SWP_SHOWWINDOW);
    if (!fullscreen)
        flags |= SWP_NOZORDER;
    SetWindowPos(window, insertAfter, x, y, width, height, flags);
}

std::uint32_t GetWindowedWindowStyle()
{
    PlayerSettings* settings = GetPlayerSettings();
    // The resizable style includes the resize frame and the maximize box. UpdateWindowStyle uses
    // this result both to add the decoration and to strip it.
    if (settings != nullptr && settings->resizableWindow)
        return WS_OVERLAPPEDWINDOW;
    return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

bool IsOpenGLCoreOrESRenderer(int renderer)
{
    return renderer == 8 || renderer == 11 || renderer == 17;
}

bool IsOpenGLRenderer(int renderer)
{
    return renderer == 0 || IsOpenGLCoreOrESRenderer(renderer);
}

int GetWindowsVersion()
{
    return 0;
}

bool HandleIMEMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*)
{
    // The result slot isn't written, so a caller must not read it after this return.
    return false;
}
