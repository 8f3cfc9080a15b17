#pragma once
// The video memory of the adapter that drives a monitor, and the installed display driver's
// name and file version. DXGI (the in-memory layer of Platform/D3D) answers first, then the
// registry's description of the video devices, else a fixed 64 MB.

#include "Platform/D3D/D3DCommon.h"

#include <cstdint>
#include <string>

// Megabytes of video memory; the source, when asked for, is "DXGI", "registry" or
// "fallback". Dedicated video memory below 512 MB gets half the shared system memory added.
int GetVideoMemoryMB(d3d::HMONITOR monitor, const char** source);
// The memory sizes (bytes) of the adapter one of whose outputs is the monitor: S_OK when one
// was found, else E_FAIL with all three 0.
d3d::HRESULT QueryDXGIAdapterMemory(d3d::HMONITOR monitor, std::uint64_t& dedicatedVideo,
                                    std::uint64_t& dedicatedSystem, std::uint64_t& sharedSystem);
// The memory (MB) of the first of the registry's video devices "\Device\Video0" to
// "\Device\Video7" (key "HARDWARE\DEVICEMAP\VIDEO") whose settings key has a memory size and
// a driver other than "vga"; 0 when none has.
int QueryRegistryVideoMemoryMB();
// The first video device's settings key path and driver name, and the version of the
// driver's file "<driver name>.dll" (a path as the registry names it): version[0] = major <<
// 16 | minor, version[1] = build << 16 | revision. True only when the file's version has a
// non-zero major and minor part. Every output may be null.
bool GetDisplayDriverInfo(std::string* keyPath, std::string* driverName, std::uint32_t* version);
