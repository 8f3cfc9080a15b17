#pragma once
// What the in-memory Direct3D 9, 11, 12 and DXGI layers share: result codes, the
// reference-counted object base, and the description of the machine's adapters and monitors
// that every API reports (one adapter with one monitor and a fixed mode list unless a test
// installs another description).

#include "Platform/Win32/Display.h"
#include "Platform/Win32/Window.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace d3d
{
using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline bool SUCCEEDED(HRESULT result)
{
    return result >= 0;
}
inline bool FAILED(HRESULT result)
{
    return result < 0;
}

// Monitor handles are the window layer's (Platform/Win32/Display.h): the monitor's index in
// the machine's list plus one, so MonitorFromWindow and the adapters' outputs agree.
using HMONITOR = win32::HMONITOR;

// The base of every object the layers hand out: one reference on creation, the last
// Release deletes the object.
class Unknown
{
public:
    Unknown() = default;
    Unknown(const Unknown&) = delete;
    Unknown& operator=(const Unknown&) = delete;
    virtual ~Unknown() = default;
    std::uint32_t AddRef() { return static_cast<std::uint32_t>(m_References.fetch_add(1) + 1); }
    std::uint32_t Release()
    {
        const int left = m_References.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return static_cast<std::uint32_t>(left < 0 ? 0 : left);
    }
    int GetReferenceCount() const { return m_References.load(); }

private:
    std::atomic<int> m_References{1};
};

// One display mode of a monitor in API-neutral terms: the layers translate the colour depth
// into their format values.
struct DisplayModeDesc
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshNumerator = 60;
    std::uint32_t refreshDenominator = 1;
    std::uint32_t bitsPerPixel = 32; // 32 (8 bits a channel), 30 (10 bits), 16 (5-6-5), 15 (5-5-5)
};

struct MonitorDesc
{
    std::string deviceName; // "\\\\.\\DISPLAY1"
    win32::Rect desktopRect{0, 0, 1920, 1080};
    bool primary = true;
    DisplayModeDesc currentMode{1920, 1080, 60, 1, 32};
    std::vector<DisplayModeDesc> modes;
};

struct AdapterDesc
{
    std::string description;
    std::uint32_t vendorID = 0;
    std::uint32_t deviceID = 0;
    std::uint64_t dedicatedVideoMemory = 0;  // bytes
    std::uint64_t dedicatedSystemMemory = 0; // bytes
    std::uint64_t sharedSystemMemory = 0;    // bytes
    std::vector<MonitorDesc> monitors;       // the adapter's outputs
};

// The machine as every layer reports it. The default: one adapter, "Zelva in-memory
// adapter", with 512 MiB, whose outputs are the window layer's monitors
// (win32::GetMonitorDescriptions: by default one primary 1920 x 1080 monitor offering
// 640 x 480 to 1920 x 1080 at 60 Hz in 32 and 16 bits).
const std::vector<AdapterDesc>& GetAdapters();
// Replaces the description (tests); an empty list restores the default.
void SetAdaptersForTests(const std::vector<AdapterDesc>& adapters);
// The handle of monitor `output` of adapter `adapter`, null when there is none; and back.
HMONITOR GetMonitorHandle(std::uint32_t adapter, std::uint32_t output);
const MonitorDesc* GetMonitorDesc(HMONITOR monitor);
// The primary monitor (the first one marked primary, else the first monitor).
HMONITOR GetPrimaryMonitor();
} // namespace d3d
