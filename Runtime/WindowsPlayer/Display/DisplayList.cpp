#include "Runtime/WindowsPlayer/Display/DisplayList.h"

#include "Platform/Win32/Display.h"
#include "Runtime/WindowsPlayer/Display/ScreenManager.h"

#include <cstddef>
#include <cstring>

namespace
{
std::vector<DisplayDevice> gDisplays;
int gPrimaryDisplay = 0;
std::vector<int> gPassedToScripts;
} // namespace

void EnumerateDisplays()
{
    gDisplays.clear();
    gPrimaryDisplay = 0;
    const std::vector<win32::MonitorDescription> monitors = win32::GetMonitorDescriptions();
    for (size_t i = 0; i < monitors.size() && gDisplays.size() < static_cast<size_t>(kMaxDisplayDevices); ++i)
    {
        const win32::MonitorDescription& monitor = monitors[i];
        DisplayDevice display;
        display.deviceIndex = static_cast<int>(i);
        display.nativeWidth = display.renderingWidth = monitor.rect.right - monitor.rect.left;
        display.nativeHeight = display.renderingHeight = monitor.rect.bottom - monitor.rect.top;
        display.monitorX = display.windowX = monitor.rect.left;
        display.monitorY = display.windowY = monitor.rect.top;
        std::strncpy(display.deviceName, monitor.deviceName.c_str(), sizeof(display.deviceName) - 1);
        display.available = true;
        display.firstEnumerated = i == 0;
        if (monitor.primary && gPrimaryDisplay == 0)
            gPrimaryDisplay = static_cast<int>(gDisplays.size());
        gDisplays.push_back(display);
    }
    // The primary display is the one the player's window runs on.
    if (!gDisplays.empty())
        gDisplays[static_cast<size_t>(gPrimaryDisplay)].active = true;
}

void SetDisplaysForTests(const std::vector<DisplayDevice>& displays, int primaryIndex)
{
    gDisplays = displays;
    if (gDisplays.size() > static_cast<size_t>(kMaxDisplayDevices))
        gDisplays.resize(static_cast<size_t>(kMaxDisplayDevices));
    gPrimaryDisplay =
        primaryIndex >= 0 && static_cast<size_t>(primaryIndex) < gDisplays.size() ? primaryIndex : 0;
}

DisplayDevice* GetDisplayDeviceForUpdate(int index)
{
    return index >= 0 && static_cast<size_t>(index) < gDisplays.size()
               ? &gDisplays[static_cast<size_t>(index)]
               : nullptr;
}

int GetDisplayDeviceCount()
{
    return static_cast<int>(gDisplays.size());
}

int GetPrimaryDisplayIndex()
{
    return gPrimaryDisplay;
}

const DisplayDevice* GetDisplayDevice(int index)
{
    return index >= 0 && index < GetDisplayDeviceCount() ? &gDisplays[static_cast<size_t>(index)] : nullptr;
}

bool IsDisplayActive(int index)
{
    const DisplayDevice* display = GetDisplayDevice(index);
    return display != nullptr && display->active;
}

void GetDisplayRenderingSize(int index, int* width, int* height)
{
    const DisplayDevice* display = GetDisplayDevice(index);
    ScreenManager* screen = GetScreenManagerPtr();
    int w = 0, h = 0;
    if (index == GetPrimaryDisplayIndex() && screen != nullptr)
    {
        w = screen->GetWidth();
        h = screen->GetHeight();
    }
    else if (display != nullptr)
    {
        w = display->renderingWidth;
        h = display->renderingHeight;
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

bool ActivateDisplay(int index, int, int, int)
{
    return index == GetPrimaryDisplayIndex() && GetDisplayDevice(index) != nullptr;
}

bool SetDisplayParams(int, int, int, int, int)
{
    return false;
}

int DisplayFromPoint(int x, int y, int* relativeX, int* relativeY)
{
    if (relativeX != nullptr)
        *relativeX = x;
    if (relativeY != nullptr)
        *relativeY = y;
    return 0;
}

void PassDisplayListToScripts()
{
    gPassedToScripts.clear();
    for (int i = 0; i < GetDisplayDeviceCount(); ++i)
        gPassedToScripts.push_back(i);
}

const std::vector<int>& GetDisplayListPassedToScripts()
{
    return gPassedToScripts;
}

bool PrepareDesktopPopup()
{
    return false;
}

void ReleaseTaskbarList() {}
