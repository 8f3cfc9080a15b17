#include "Runtime/WindowsPlayer/Display/DisplayList.h"

#include "Runtime/WindowsPlayer/Display/ScreenManager.h"

#include <cstddef>

namespace
{
std::vector<DisplayDevice> gDisplays;
std::vector<int> gPassedToScripts;
} // namespace

void EnumerateDisplays()
{
    gDisplays.clear();
    ScreenManager* screen = GetScreenManagerPtr();
    const int width = screen != nullptr && screen->GetWidth() > 0 ? screen->GetWidth() : 640;
    const int height = screen != nullptr && screen->GetHeight() > 0 ? screen->GetHeight() : 480;
    gDisplays.push_back(DisplayDevice{width, height, 60, true, true});
}

int GetDisplayDeviceCount()
{
    return static_cast<int>(gDisplays.size());
}

int GetPrimaryDisplayIndex()
{
    return 0;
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
        w = display->width;
        h = display->height;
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
