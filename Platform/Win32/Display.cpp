/*
 * Answers display queries from one in-process list of monitors, built with defaults on first use
 * and replaceable by tests. Most public functions take gLock and then read the list through
 * Monitors() and PrimaryIndexLocked(), which expect the lock to be held already. The lock is not
 * recursive, so a function holding it must not call another public one that takes it. The cursor
 * size lives apart in two atomics and needs no lock.
 */
#include "Platform/Win32/Display.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <mutex>

namespace win32
{
namespace
{
// The order of this list fixes the mode numbers EnumDisplaySettingsA takes: 0 to 5 are the six
// sizes in 32 bits, 6 to 11 the same sizes in 16 bits. Number 7 is therefore 800 x 600 in 16 bits.
std::vector<MonitorDescription> DefaultMonitors()
{
    MonitorDescription monitor;
    monitor.deviceName = "\\\\.\\DISPLAY1";
    const std::uint32_t sizes[][2] = {{640, 480},  {800, 600},   {1024, 768},
                                      {1280, 720}, {1280, 1024}, {1920, 1080}};
    for (const std::uint32_t bits : {32u, 16u})
        for (const auto& size : sizes)
            monitor.modes.push_back(MonitorMode{size[0], size[1], 60, bits});
    return {monitor};
}

std::mutex gLock;
std::vector<MonitorDescription>* gMonitors = nullptr;

// Call with gLock held: the first call allocates the list, and the returned reference is only
// protected while the lock lasts.
std::vector<MonitorDescription>& Monitors()
{
    if (gMonitors == nullptr)
        gMonitors = new std::vector<MonitorDescription>(DefaultMonitors());
    return *gMonitors;
}

// Falls back to the first monitor when none is flagged primary; -1 only for an empty list. With
// several flagged, the first wins.
int PrimaryIndexLocked()
{
    const std::vector<MonitorDescription>& monitors = Monitors();
    for (size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary)
            return static_cast<int>(i);
    return monitors.empty() ? -1 : 0;
}

// Sets the four flags along with the values, so a record filled here can go straight to
// ChangeDisplaySettingsA and have all four compared. The size member is left as it was.
void FillDevMode(const MonitorMode& source, DevMode* mode)
{
    mode->fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->bitsPerPel = source.bitsPerPixel;
    mode->pelsWidth = source.width;
    mode->pelsHeight = source.height;
    mode->displayFrequency = source.refreshRate;
}
} // namespace

std::vector<MonitorDescription> GetMonitorDescriptions()
{
    std::lock_guard<std::mutex> guard(gLock);
    return Monitors();
}

void SetMonitorDescriptionsForTests(const std::vector<MonitorDescription>& monitors)
{
    std::lock_guard<std::mutex> guard(gLock);
    // Assigning into the existing vector keeps gMonitors itself unchanged; an empty argument never
    // leaves the list empty.
    Monitors() = monitors.empty() ? DefaultMonitors() : monitors;
}

bool EnumDisplaySettingsA(const char* deviceName, std::uint32_t modeNumber, DevMode* mode)
{
    if (mode == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(gLock);
    const std::vector<MonitorDescription>& monitors = Monitors();
    int index = PrimaryIndexLocked();
    if (deviceName != nullptr)
    {
        // A given name drops the primary default, so an unknown name ends in false instead of
        // reporting the primary monitor.
        index = -1;
        for (size_t i = 0; i < monitors.size(); ++i)
            if (monitors[i].deviceName == deviceName)
                index = static_cast<int>(i);
    }
    if (index < 0)
        return false;
    const MonitorDescription& monitor = monitors[static_cast<size_t>(index)];
    if (modeNumber == ENUM_CURRENT_SETTINGS)
    {
        FillDevMode(monitor.currentMode, mode);
        return true;
    }
    // Callers can count modeNumber up from 0 until this returns false; the record is untouched
    // then.
    if (modeNumber >= monitor.modes.size())
        return false;
    FillDevMode(monitor.modes[modeNumber], mode);
    return true;
}

std::int32_t ChangeDisplaySettingsA(const DevMode* mode, std::uint32_t flags)
{
    if ((flags & CDS_TEST) == 0)
        return DISP_CHANGE_FAILED;
    if (mode == nullptr)
        return DISP_CHANGE_SUCCESSFUL; // testing "back to the registry mode" always works
    std::lock_guard<std::mutex> guard(gLock);
    const int index = PrimaryIndexLocked();
    if (index < 0)
        return DISP_CHANGE_FAILED;
    // A field whose flag is clear matches anything. With the default list, width 1280 alone
    // succeeds at 1280 x 720, while width 1280 with height 768 matches no entry and gives
    // DISP_CHANGE_BADMODE.
    for (const MonitorMode& listed : Monitors()[static_cast<size_t>(index)].modes)
    {
        if ((mode->fields & DM_PELSWIDTH) && listed.width != mode->pelsWidth)
            continue;
        if ((mode->fields & DM_PELSHEIGHT) && listed.height != mode->pelsHeight)
            continue;
        if ((mode->fields & DM_BITSPERPEL) && listed.bitsPerPixel != mode->bitsPerPel)
            continue;
        if ((mode->fields & DM_DISPLAYFREQUENCY) && listed.refreshRate != mode->displayFrequency)
            continue;
        return DISP_CHANGE_SUCCESSFUL;
    }
    return DISP_CHANGE_BADMODE;
}

namespace
{
std::atomic<int> gSystemCursorWidth{kDefaultSystemCursorSize};
std::atomic<int> gSystemCursorHeight{kDefaultSystemCursorSize};
} // namespace

// Each axis falls back by itself: 48, 0 gives a cursor 48 wide and 32 high.
void SetSystemCursorSizeForTests(int width, int height)
{
    gSystemCursorWidth = width > 0 ? width : kDefaultSystemCursorSize;
    gSystemCursorHeight = height > 0 ? height : kDefaultSystemCursorSize;
}

int GetSystemMetrics(int index)
{
    if (index == SM_CXCURSOR)
        return gSystemCursorWidth;
    if (index == SM_CYCURSOR)
        return gSystemCursorHeight;
    std::lock_guard<std::mutex> guard(gLock);
    const std::vector<MonitorDescription>& monitors = Monitors();
    const int primary = PrimaryIndexLocked();
    if (index == SM_CMONITORS)
        return static_cast<int>(monitors.size());
    if (primary < 0)
        return 0;
    const Rect& rect = monitors[static_cast<size_t>(primary)].rect;
    if (index == SM_CXSCREEN)
        return rect.right - rect.left;
    if (index == SM_CYSCREEN)
        return rect.bottom - rect.top;
    // Grows from the primary rectangle to the bounds of all monitors. A primary at 0, 0, 1920,
    // 1080 with a second at -1280, 0, 0, 1024 gives left -1280, width 3200 and height 1080.
    Rect all = rect;
    for (const MonitorDescription& monitor : monitors)
    {
        all.left = std::min(all.left, monitor.rect.left);
        all.top = std::min(all.top, monitor.rect.top);
        all.right = std::max(all.right, monitor.rect.right);
        all.bottom = std::max(all.bottom, monitor.rect.bottom);
    }
    switch (index)
    {
    case SM_XVIRTUALSCREEN:
        return all.left;
    case SM_YVIRTUALSCREEN:
        return all.top;
    case SM_CXVIRTUALSCREEN:
        return all.right - all.left;
    case SM_CYVIRTUALSCREEN:
        return all.bottom - all.top;
    default:
        return 0;
    }
}

HMONITOR GetMonitorByIndex(int index)
{
    std::lock_guard<std::mutex> guard(gLock);
    if (index < 0 || static_cast<size_t>(index) >= Monitors().size())
        return nullptr;
    // The added one keeps monitor 0 from becoming a null handle. The handle is only a number in
    // pointer form and must not be dereferenced.
    return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index) + 1);
}

int GetMonitorIndex(HMONITOR monitor)
{
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(monitor);
    std::lock_guard<std::mutex> guard(gLock);
    // Handles run from 1 to the monitor count, so a value equal to the count is still valid. A
    // handle kept while the list shrinks can fall out of range and gives -1.
    if (value == 0 || value > Monitors().size())
        return -1;
    return static_cast<int>(value - 1);
}

HMONITOR MonitorFromWindow(HWND window, std::uint32_t flags)
{
    int index = -1;
    {
        // The inner scope releases gLock before GetMonitorByIndex takes it again; holding it
        // across that call would deadlock.
        std::lock_guard<std::mutex> guard(gLock);
        index = PrimaryIndexLocked();
    }
    if (window == nullptr && flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    return GetMonitorByIndex(index);
}
} // namespace win32
