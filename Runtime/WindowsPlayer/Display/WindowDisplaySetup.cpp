#include "Runtime/WindowsPlayer/Display/WindowDisplaySetup.h"

#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"

#include <cstdlib>

using namespace win32;

void WindowDisplaySetup::AttachWindow(HWND attached)
{
    window = attached;
    Rect client{};
    if (GetClientRect(attached, &client))
    {
        currentWidth = windowedWidth = client.right - client.left;
        currentHeight = windowedHeight = client.bottom - client.top;
    }
}

void WindowDisplaySetup::SetWindowSize(int width, int height)
{
    currentWidth = windowedWidth = width;
    currentHeight = windowedHeight = height;
}

void WindowDisplaySetup::EnumerateDisplayModes()
{
    if (modesEnumerated)
        return;
    modesEnumerated = true;
    const int width = windowedWidth > 0 ? windowedWidth : 640;
    const int height = windowedHeight > 0 ? windowedHeight : 480;
    modes.push_back(DisplayMode{width, height, 60});
}

int WindowDisplaySetup::FindOrAddDisplayMode(int width, int height)
{
    EnumerateDisplayModes();
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == width && modes[i].height == height)
            return static_cast<int>(i);
    if (width <= 0 || height <= 0)
        return -1;
    modes.push_back(DisplayMode{width, height, 60});
    return static_cast<int>(modes.size() - 1);
}

int WindowDisplaySetup::FindClosestDisplayMode(int width, int height, bool /*fullscreen*/)
{
    EnumerateDisplayModes();
    int best = -1;
    long long bestDistance = 0;
    for (size_t i = 0; i < modes.size(); ++i)
    {
        const long long distance = std::llabs(static_cast<long long>(modes[i].width) - width) +
                                   std::llabs(static_cast<long long>(modes[i].height) - height);
        if (best == -1 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

int WindowDisplaySetup::GetBestRefreshRate(int modeIndex, int preferredRate)
{
    if (modeIndex < 0 || static_cast<size_t>(modeIndex) >= modes.size())
        return 0;
    // Each mode has one rate here.
    (void)preferredRate;
    return modes[static_cast<size_t>(modeIndex)].refreshRate;
}

void WindowDisplaySetup::GetDisplayModeSizes(std::vector<std::pair<int, int>>& sizes)
{
    EnumerateDisplayModes();
    sizes.clear();
    for (const DisplayMode& mode : modes)
        sizes.emplace_back(mode.width, mode.height);
}

bool WindowDisplaySetup::SwitchResolution(int width, int height, bool toFullscreen, int rate)
{
    if (width <= 0 || height <= 0)
        return false;
    fullscreen = toFullscreen;
    if (toFullscreen)
    {
        fullscreenWidth = width;
        fullscreenHeight = height;
    }
    else
    {
        windowedWidth = width;
        windowedHeight = height;
    }
    currentWidth = width;
    currentHeight = height;
    // A windowed switch that no window message reported resizes the window itself.
    if (!toFullscreen && window != nullptr && !IsResizeFromWindowMessage())
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    if (rate > 0)
        refreshRate = rate;
    else if (refreshRate == 0)
        refreshRate = 60;
    FindOrAddDisplayMode(width, height);
    return true;
}

std::uint32_t GetWindowedWindowStyle()
{
    PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && settings->resizableWindow)
        return WS_OVERLAPPEDWINDOW;
    return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

bool IsOpenGLCoreOrESRenderer(int renderer)
{
    return renderer == 8 || renderer == 11 || renderer == 17;
}

int GetWindowsVersion()
{
    return 0;
}

bool HandleIMEMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*)
{
    return false;
}
