// Video memory detection over DXGI's adapter descriptions and the registry store.

#include "Runtime/WindowsPlayer/Platform/VideoMemory.h"

#include "Platform/D3D/DXGI.h"
#include "Platform/Win32/Module.h"
#include "Runtime/PlayerShell/Platform/FileVersionInfo.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"

namespace
{
const char kVideoDeviceMapKey[] = "HARDWARE\\DEVICEMAP\\VIDEO";

// The settings key of video device `index` ("SYSTEM\CurrentControlSet\..."); empty when the
// device map has no such device or its path names no control set.
std::string VideoDeviceKey(int index)
{
    std::string valueName = "\\Device\\Video0";
    // The last character of the template is replaced by one digit, so the index must be 0 to 9:
    // index 3 gives "\Device\Video3".
    valueName.back() = char('0' + index);
    const std::string devicePath = GetRegistryString(kVideoDeviceMapKey, valueName, "", false);
    const std::size_t controlSet = devicePath.find("CurrentControlSet");
    if (devicePath.empty() || controlSet == std::string::npos)
        return std::string();
    // The map holds a kernel path such as
    // "\Registry\Machine\System\CurrentControlSet\Control\...". What precedes "CurrentControlSet"
    // is cut off and "SYSTEM\" put in its place, which gives a path the registry functions can
    // open.
    return "SYSTEM\\" + devicePath.substr(controlSet);
}
} // namespace

d3d::HRESULT QueryDXGIAdapterMemory(d3d::HMONITOR monitor, std::uint64_t& dedicatedVideo,
                                    std::uint64_t& dedicatedSystem, std::uint64_t& sharedSystem)
{
    // Zeroed first, so each early return leaves defined values. They also stay 0 when the adapter
    // was found but would not describe itself; the answer is then S_OK, and GetVideoMemoryMB goes
    // on to the registry because it sees no memory.
    dedicatedVideo = dedicatedSystem = sharedSystem = 0;
    win32::HMODULE library = win32::LoadLibraryW(L"dxgi.dll");
    if (library == nullptr)
        return d3d::E_FAIL;
    auto create =
        reinterpret_cast<d3d::PFN_CREATE_DXGI_FACTORY>(win32::GetProcAddress(library, "CreateDXGIFactory"));
    d3d::IDXGIFactory* factory = nullptr;
    if (create == nullptr || d3d::FAILED(create(d3d::IID_IDXGIFactory, reinterpret_cast<void**>(&factory))) ||
        factory == nullptr)
    {
        win32::FreeLibrary(library);
        return d3d::E_FAIL;
    }
    bool found = false;
    d3d::IDXGIAdapter* adapter = nullptr;
    // The search ends at the first output showing the monitor, or when EnumAdapters fails past the
    // last adapter. `found` is tested before each enumeration call, so no further interface is
    // fetched after a match, and every adapter and output obtained is released in its own pass.
    for (d3d::UINT a = 0; !found && d3d::SUCCEEDED(factory->EnumAdapters(a, &adapter)); ++a)
    {
        d3d::IDXGIOutput* output = nullptr;
        for (d3d::UINT o = 0; !found && d3d::SUCCEEDED(adapter->EnumOutputs(o, &output)); ++o)
        {
            d3d::DXGI_OUTPUT_DESC outputDesc;
            found = d3d::SUCCEEDED(output->GetDesc(&outputDesc)) && outputDesc.Monitor == monitor;
            output->Release();
        }
        d3d::DXGI_ADAPTER_DESC desc;
        if (found && d3d::SUCCEEDED(adapter->GetDesc(&desc)))
        {
            dedicatedVideo = desc.DedicatedVideoMemory;
            dedicatedSystem = desc.DedicatedSystemMemory;
            sharedSystem = desc.SharedSystemMemory;
        }
        adapter->Release();
    }
    // The factory's code lives in the library, so it must be released before the library is freed.
    factory->Release();
    win32::FreeLibrary(library);
    return found ? d3d::S_OK : d3d::E_FAIL;
}

int QueryRegistryVideoMemoryMB()
{
    for (int i = 0; i < 8; ++i)
    {
        const std::string deviceKey = VideoDeviceKey(i);
        // A missing device does not end the search: the numbers may have gaps, and a later device
        // can still qualify.
        if (deviceKey.empty())
            continue;
        const std::uint32_t memory = GetRegistryDWord(deviceKey, "HardwareInformation.MemorySize", 0, false);
        if (memory == 0)
            continue;
        // The standard VGA driver's memory size says nothing about the adapter.
        if (GetRegistryString(deviceKey, "InstalledDisplayDrivers", "", false) == "vga")
            continue;
        // Bytes to whole megabytes, rounded down: 268435456 gives 256. A size under 1 MB gives 0,
        // which the caller reads as "nothing found".
        return static_cast<int>(memory >> 20);
    }
    return 0;
}

// The sources are tried in order and the first non-zero size wins, so the result is never 0.
// `source` may be null; otherwise it receives a string literal, which the caller must not free.
int GetVideoMemoryMB(d3d::HMONITOR monitor, const char** source)
{
    std::uint64_t dedicatedVideo;
    std::uint64_t dedicatedSystem;
    std::uint64_t sharedSystem;
    if (d3d::SUCCEEDED(QueryDXGIAdapterMemory(monitor, dedicatedVideo, dedicatedSystem, sharedSystem)))
    {
        std::uint64_t mb = dedicatedVideo >> 20;
        if (mb != 0)
        {
            // An integrated adapter with little memory of its own uses the shared memory.
            if (mb < 512)
                mb += sharedSystem >> 21;
        }
        else if ((mb = dedicatedSystem >> 20) == 0)
            mb = sharedSystem >> 20;
        if (mb != 0)
        {
            if (source != nullptr)
                *source = "DXGI";
            return static_cast<int>(mb);
        }
    }
    // COM has no part here: the registry store is read directly.
    const int registryMB = QueryRegistryVideoMemoryMB();
    if (registryMB != 0)
    {
        if (source != nullptr)
            *source = "registry";
        return registryMB;
    }
    if (source != nullptr)
        *source = "fallback";
    return 64;
}

// The outputs are filled as the steps succeed: the key path and driver name may already be set
// when the answer is false, while the version is written only on success. `version` must point to
// two elements.
bool GetDisplayDriverInfo(std::string* keyPath, std::string* driverName, std::uint32_t* version)
{
    const std::string deviceKey = VideoDeviceKey(0);
    if (deviceKey.empty())
        return false;
    if (keyPath != nullptr)
        *keyPath = deviceKey;
    const std::string driver = GetRegistryString(deviceKey, "InstalledDisplayDrivers", "", false);
    if (driverName != nullptr)
        *driverName = driver;
    if (driver.empty())
        return false;
    FileVersionInfo info;
    info.LoadUtf8((driver + ".dll").c_str());
    const FileVersionInfo::Version parts = info.GetFileVersion();
    if (parts[0] == 0 || parts[1] == 0)
        return false;
    if (version != nullptr)
    {
        // Each element packs two 16-bit parts, so versions compare as plain numbers, high element
        // first. A file version starting 27.20 gives 27 * 65536 + 20 = 1769492.
        version[0] = std::uint32_t(parts[0]) << 16 | parts[1];
        version[1] = std::uint32_t(parts[2]) << 16 | parts[3];
    }
    return true;
}
