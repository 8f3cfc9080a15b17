/*
 * Keeps the table of displays with their sizes, window positions and active state.
 * EnumerateDisplays rebuilds it from the platform's monitor descriptions, and the other functions
 * reach its records by index, with out-of-range indices resolving to null. The command-line
 * multi-display flag decides the order of the table, while a separate runtime switch decides
 * whether IsDisplayActive and GetDisplayRenderingSize report anything.
 */
#include "Runtime/PlayerShell/Display/DisplayList.h"

#include "Platform/Win32/Display.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
std::vector<DisplayDevice> gDisplays;
int gPrimaryDisplay = 0;
int gActivatedExtraDisplays = 0;
bool gMultipleDisplaysEnabled = false;
std::vector<int> gPassedToScripts;

// The pointer leads into the vector, so it must not be kept across a new enumeration or a
// replacement of the list.
DisplayDevice* DisplayRecordAt(int index)
{
    return index >= 0 && static_cast<size_t>(index) < gDisplays.size()
               ? &gDisplays[static_cast<size_t>(index)]
               : nullptr;
}
} // namespace

void EnumerateDisplays()
{
    gDisplays.clear();
    gPrimaryDisplay = 0;
    // Every described monitor is a device attached to the desktop whose settings can be read,
    // and the monitor enumeration finds each of them under its own name.
    const std::vector<win32::MonitorDescription> monitors = win32::GetMonitorDescriptions();
    // Monitors beyond the limit get no record, and the matching pass below then finds no name for
    // them.
    for (size_t i = 0; i < monitors.size() && gDisplays.size() < static_cast<size_t>(kMaxDisplayDevices); ++i)
    {
        const win32::MonitorDescription& monitor = monitors[i];
        DisplayDevice display;
        // Keeps the place in the enumeration; after the sort below it can differ from the record's
        // index in the table.
        display.deviceIndex = static_cast<int>(gDisplays.size());
        display.firstEnumerated = gDisplays.empty();
        std::strncpy(display.deviceName, monitor.deviceName.c_str(), sizeof(display.deviceName) - 1);
        gDisplays.push_back(display);
    }
    for (const win32::MonitorDescription& monitor : monitors)
    {
        for (DisplayDevice& display : gDisplays)
        {
            // Skipping records already marked available lets two monitors with the same name fill
            // two records instead of the first one twice.
            if (display.available ||
                std::strncmp(display.deviceName, monitor.deviceName.c_str(), sizeof(display.deviceName)) != 0)
                continue;
            // Rendering starts at the native size, taken from the desktop rectangle: edges 1920
            // and 3840 give a width of 1920.
            display.nativeWidth = display.renderingWidth = monitor.rect.right - monitor.rect.left;
            display.nativeHeight = display.renderingHeight = monitor.rect.bottom - monitor.rect.top;
            display.monitorX = display.windowX = monitor.rect.left;
            display.monitorY = display.windowY = monitor.rect.top;
            display.available = true;
            break;
        }
    }
    // Without the flag, displays are ordered left to right, then top to bottom. With it, the
    // enumeration order stays and index 0 is the primary.
    if (!GetMultiDisplayFlag())
    {
        // A stable sort keeps monitors that share a position in enumeration order.
        std::stable_sort(gDisplays.begin(), gDisplays.end(),
                         [](const DisplayDevice& a, const DisplayDevice& b) {
                             return a.monitorX != b.monitorX ? a.monitorX < b.monitorX
                                                             : a.monitorY < b.monitorY;
                         });
        for (size_t i = 0; i < gDisplays.size(); ++i)
        {
            // The primary monitor has its corner at the desktop origin. With monitors at x = 0 and
            // x = -1920, the sort puts the left one first, so the primary index becomes 1.
            if (gDisplays[i].monitorX == 0 && gDisplays[i].monitorY == 0)
            {
                gPrimaryDisplay = static_cast<int>(i);
                break;
            }
        }
    }
    // The lookup gives null when no monitor was described.
    if (DisplayDevice* primary = DisplayRecordAt(gPrimaryDisplay))
        primary->available = primary->active = true;
}

void SetDisplaysForTests(const std::vector<DisplayDevice>& displays, int primaryIndex)
{
    gDisplays = displays;
    if (gDisplays.size() > static_cast<size_t>(kMaxDisplayDevices))
        gDisplays.resize(static_cast<size_t>(kMaxDisplayDevices));
    // Checked after the list is cut to the limit, so an index that pointed into the dropped part
    // also falls back to 0.
    gPrimaryDisplay =
        primaryIndex >= 0 && static_cast<size_t>(primaryIndex) < gDisplays.size() ? primaryIndex : 0;
}

void ResetDisplayListForTests()
{
    gDisplays.clear();
    gPrimaryDisplay = 0;
    gActivatedExtraDisplays = 0;
    gMultipleDisplaysEnabled = false;
    gPassedToScripts.clear();
}

DisplayDevice* GetDisplayDeviceForUpdate(int index)
{
    return DisplayRecordAt(index);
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
    return DisplayRecordAt(index);
}

void SetMultipleDisplaysEnabled(bool enabled)
{
    gMultipleDisplaysEnabled = enabled;
}

bool IsMultipleDisplaysEnabled()
{
    return gMultipleDisplaysEnabled;
}

bool IsDisplayActive(int index)
{
    const DisplayDevice* display = DisplayRecordAt(index);
    // While the switch is off, even the primary display is reported as inactive.
    return display != nullptr && gMultipleDisplaysEnabled && display->active;
}

void GetDisplayRenderingSize(int index, int* width, int* height)
{
    const DisplayDevice* display = DisplayRecordAt(index);
    // Leaves both outputs untouched, so callers must give them a value beforehand.
    if (display == nullptr || !gMultipleDisplaysEnabled)
        return;
    if (width != nullptr)
        *width = display->renderingWidth;
    if (height != nullptr)
        *height = display->renderingHeight;
}

int GetActivatedExtraDisplayCount()
{
    return gActivatedExtraDisplays;
}

void CountActivatedExtraDisplay()
{
    // A new enumeration does not reset this count.
    ++gActivatedExtraDisplays;
}

bool SetDisplayParams(int index, int width, int height, int xOffset, int yOffset)
{
    DisplayDevice* display = DisplayRecordAt(index);
    if (display == nullptr)
        return false;
    // A size below 1 keeps the current one, and a larger one is capped at native: on a 1920-wide
    // display, 2560 becomes 1920.
    const int newWidth = width < 1 ? display->renderingWidth : std::min(display->nativeWidth, width);
    const int newHeight = height < 1 ? display->renderingHeight : std::min(display->nativeHeight, height);
    // Offsets count from the monitor's own corner; the sum is the desktop position stored for the
    // window.
    const int x = display->monitorX + xOffset;
    const int y = display->monitorY + yOffset;
    // The window takes the new size with the new position, so that the stored rendering size is
    // the window's.
    if (display->window != nullptr &&
        win32::SetWindowPos(display->window, nullptr, x, y, newWidth, newHeight, win32::SWP_SHOWWINDOW))
    {
        display->renderingWidth = newWidth;
        display->renderingHeight = newHeight;
        display->windowX = x;
        display->windowY = y;
    }
    return false;
}

int DisplayFromPoint(int x, int y, int* relativeX, int* relativeY)
{
    const DisplayDevice* first = DisplayRecordAt(0);
    if (first == nullptr)
        return 0;
    for (int i = 0; i < GetDisplayDeviceCount(); ++i)
    {
        const DisplayDevice& display = gDisplays[static_cast<size_t>(i)];
        if (!display.active)
            continue;
        // The point's y grows upwards from the bottom of display 0, while windowY grows downwards,
        // hence the flip. For displays 1080 high with the second window at (1920, 0), the point
        // (2000, 500) gives top 1080 and bottom 0, so the relative position is (80, 500).
        const int top = first->nativeHeight - display.windowY;
        const int bottom = top - display.renderingHeight;
        if (x < display.windowX || x >= display.windowX + display.renderingWidth || y <= bottom || y > top)
            continue;
        if (relativeX != nullptr)
            *relativeX = x - display.windowX;
        if (relativeY != nullptr)
            *relativeY = y - bottom;
        return i;
    }
    // A miss also returns 0, but leaves the relative outputs unwritten.
    return 0;
}

// Lists every index, including inactive displays. The returned vector is shared and refilled by
// the next call.
const std::vector<int>& BuildDisplayListForScripts()
{
    gPassedToScripts.clear();
    for (int i = 0; i < GetDisplayDeviceCount(); ++i)
        gPassedToScripts.push_back(i);
    return gPassedToScripts;
}

// Returns the list as last built, without rebuilding it after a new enumeration.
const std::vector<int>& GetDisplayListPassedToScripts()
{
    return gPassedToScripts;
}

void ReleaseTaskbarList() {}
