#pragma once
// The machine's monitors and their display modes in the Windows form. There is no display
// server behind the player: the monitors are a description (one primary 1920 x 1080 monitor
// offering 640 x 480 to 1920 x 1080 at 60 Hz in 32 and 16 bits unless a test installs
// another), which every layer that reports displays (this one, the in-memory Direct3D and
// DXGI) reads. The display mode itself is never changed: a real change is refused, a test
// change succeeds for a listed mode.

#include "Platform/Win32/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win32
{
struct MonitorMode
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshRate = 60; // hertz; 0 or 1 is the hardware default
    std::uint32_t bitsPerPixel = 32;
};

struct MonitorDescription
{
    std::string deviceName; // "\\\\.\\DISPLAY1"
    Rect rect{0, 0, 1920, 1080};
    bool primary = true;
    MonitorMode currentMode{1920, 1080, 60, 32};
    std::vector<MonitorMode> modes;
};

// The monitors, primary first unless the description says otherwise. Thread-safe copies.
std::vector<MonitorDescription> GetMonitorDescriptions();
// Replaces the description (tests); an empty list restores the default.
void SetMonitorDescriptionsForTests(const std::vector<MonitorDescription>& monitors);

// The fields of the mode record that the player reads and writes.
constexpr std::uint32_t DM_BITSPERPEL = 0x00040000;
constexpr std::uint32_t DM_PELSWIDTH = 0x00080000;
constexpr std::uint32_t DM_PELSHEIGHT = 0x00100000;
constexpr std::uint32_t DM_DISPLAYFREQUENCY = 0x00400000;
struct DevMode
{
    std::uint16_t size = sizeof(DevMode);
    std::uint32_t fields = 0;
    std::uint32_t bitsPerPel = 0;
    std::uint32_t pelsWidth = 0;
    std::uint32_t pelsHeight = 0;
    std::uint32_t displayFrequency = 0;
};
constexpr std::uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
// Mode `modeNumber` of a monitor (null name: the primary), or its current mode with
// ENUM_CURRENT_SETTINGS; false past the last mode or for an unknown monitor.
bool EnumDisplaySettingsA(const char* deviceName, std::uint32_t modeNumber, DevMode* mode);

constexpr std::uint32_t CDS_TEST = 0x00000002;
constexpr std::int32_t DISP_CHANGE_SUCCESSFUL = 0;
constexpr std::int32_t DISP_CHANGE_FAILED = -1;
constexpr std::int32_t DISP_CHANGE_BADMODE = -2;
// With CDS_TEST: successful when the primary monitor lists a mode of the record's set
// fields. Without it (a real change): failed, this machine's display mode is fixed.
std::int32_t ChangeDisplaySettingsA(const DevMode* mode, std::uint32_t flags);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
// The system cursor's size (the standard 32 x 32 unless a test sets another).
constexpr int kDefaultSystemCursorSize = 32;
void SetSystemCursorSizeForTests(int width, int height); // 0, 0 restores the default
// The primary monitor's size, the bounding rectangle of all monitors, the monitor count,
// the system cursor's size; 0 for other indexes.
int GetSystemMetrics(int index);

// Monitor handles are the monitor's index plus one.
using HMONITOR = struct MonitorHandleRecord*;
constexpr std::uint32_t MONITOR_DEFAULTTONULL = 0;
constexpr std::uint32_t MONITOR_DEFAULTTOPRIMARY = 1;
constexpr std::uint32_t MONITOR_DEFAULTTONEAREST = 2;
// The monitor holding most of the window (records have no position on a monitor here: the
// primary one), or by the flag when none does.
HMONITOR MonitorFromWindow(HWND window, std::uint32_t flags);
HMONITOR GetMonitorByIndex(int index);
int GetMonitorIndex(HMONITOR monitor); // -1 for no monitor
} // namespace win32
