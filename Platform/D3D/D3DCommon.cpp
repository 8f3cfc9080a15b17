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
    MonitorDesc monitor;
    monitor.deviceName = "\\\\.\\DISPLAY1";
    const std::uint32_t sizes[][2] = {{640, 480},  {800, 600},   {1024, 768},
                                      {1280, 720}, {1280, 1024}, {1920, 1080}};
    for (const std::uint32_t bits : {32u, 16u})
        for (const auto& size : sizes)
            monitor.modes.push_back(DisplayModeDesc{size[0], size[1], 60, 1, bits});
    adapter.monitors.push_back(monitor);
    return {adapter};
}

std::mutex gLock;
std::vector<AdapterDesc>* gAdapters = nullptr;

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
    Adapters() = adapters.empty() ? DefaultAdapters() : adapters;
}

HMONITOR GetMonitorHandle(std::uint32_t adapter, std::uint32_t output)
{
    std::lock_guard<std::mutex> guard(gLock);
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
                if (first == 0)
                    first = index;
                ++index;
            }
    }
    return reinterpret_cast<HMONITOR>(first);
}
} // namespace d3d
