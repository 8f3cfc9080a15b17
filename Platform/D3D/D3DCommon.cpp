/*
 * Keeps one process-wide list of adapters and their monitors, built from the window layer on first
 * use, and converts between positions in it and monitor handles. Lookups and the test override
 * take gLock and then go through Adapters(), which creates the list if needed. Handles are not
 * stored: each lookup counts monitors across the adapters in list order, so a handle's meaning
 * depends on the list in place at that moment.
 */
#include "Platform/D3D/D3DCommon.h"

#include <mutex>

namespace d3d
{
namespace
{
std::vector<AdapterDesc> DefaultAdapters()
{
    AdapterDesc adapter;
    adapter.description = "Zelva in-memory adapter";
    adapter.vendorID = 0x1414;
    adapter.deviceID = 0x008C;
    adapter.dedicatedVideoMemory = 512ull * 1024 * 1024;
    adapter.sharedSystemMemory = 1024ull * 1024 * 1024;
    for (const win32::MonitorDescription& source : win32::GetMonitorDescriptions())
    {
        MonitorDesc monitor;
        monitor.deviceName = source.deviceName;
        monitor.desktopRect = source.rect;
        monitor.primary = source.primary;
        monitor.currentMode =
            DisplayModeDesc{source.currentMode.width, source.currentMode.height,
                            source.currentMode.refreshRate, 1, source.currentMode.bitsPerPixel};
        for (const win32::MonitorMode& mode : source.modes)
            monitor.modes.push_back(
                DisplayModeDesc{mode.width, mode.height, mode.refreshRate, 1, mode.bitsPerPixel});
        adapter.monitors.push_back(monitor);
    }
    return {adapter};
}

std::mutex gLock;
std::vector<AdapterDesc>* gAdapters = nullptr;

// The caller must hold gLock: the null check and the allocation are not atomic together, and
// taking the lock here as well would lock a non-recursive mutex twice.
std::vector<AdapterDesc>& Adapters()
{
    if (gAdapters == nullptr)
        gAdapters = new std::vector<AdapterDesc>(DefaultAdapters());
    return *gAdapters;
}
} // namespace

const std::vector<AdapterDesc>& GetAdapters()
{
    std::lock_guard<std::mutex> guard(gLock);
    return Adapters();
}

void SetAdaptersForTests(const std::vector<AdapterDesc>& adapters)
{
    std::lock_guard<std::mutex> guard(gLock);
    // Assigns into the existing vector, so a reference from GetAdapters sees the new list, but
    // pointers got from GetMonitorDesc must be fetched again.
    Adapters() = adapters.empty() ? DefaultAdapters() : adapters;
}

HMONITOR GetMonitorHandle(std::uint32_t adapter, std::uint32_t output)
{
    std::lock_guard<std::mutex> guard(gLock);
    // Counts across adapters: if the first has 2 monitors, output 0 of adapter 1 is reached at
    // index 2 and gets handle 3.
    std::uintptr_t index = 0;
    const std::vector<AdapterDesc>& adapters = Adapters();
    for (std::uint32_t a = 0; a < adapters.size(); ++a)
        for (std::uint32_t o = 0; o < adapters[a].monitors.size(); ++o, ++index)
            if (a == adapter && o == output)
                return reinterpret_cast<HMONITOR>(index + 1);
    return nullptr;
}

const MonitorDesc* GetMonitorDesc(HMONITOR monitor)
{
    std::lock_guard<std::mutex> guard(gLock);
    std::uintptr_t wanted = reinterpret_cast<std::uintptr_t>(monitor);
    if (wanted == 0)
        return nullptr;
    std::uintptr_t index = 1;
    for (const AdapterDesc& adapter : Adapters())
        for (const MonitorDesc& desc : adapter.monitors)
            if (index++ == wanted)
                return &desc;
    return nullptr;
}

HMONITOR GetPrimaryMonitor()
{
    std::uintptr_t first = 0, index = 1;
    {
        std::lock_guard<std::mutex> guard(gLock);
        for (const AdapterDesc& adapter : Adapters())
            for (const MonitorDesc& desc : adapter.monitors)
            {
                if (desc.primary)
                    return reinterpret_cast<HMONITOR>(index);
                // Remembers the first monitor as the fallback; with no monitors at all it stays 0,
                // which becomes a null handle.
                if (first == 0)
                    first = index;
                ++index;
            }
    }
    return reinterpret_cast<HMONITOR>(first);
}
} // namespace d3d
