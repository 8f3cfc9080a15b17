/*
 * Gathers the graphics options of the command line into one value for the caller: most switches
 * record only that an option is present, while the adapter and GPU indices are copied from the
 * shared device selection.
 */
#include "Runtime/GfxDevice/GfxDisplaySettings.h"

#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include <cstdlib>

GfxDeviceSwitches GfxDeviceSwitchesFromCommandLine()
{
    // The order matters: entry i sets forceFeatureLevel[i], so "force-feature-level-10-0" sets
    // index 3.
    static const char* const kFeatureLevelOptions[GfxDeviceSwitches::kFeatureLevelCount] = {
        "force-feature-level-9-1",  "force-feature-level-9-2",  "force-feature-level-9-3",
        "force-feature-level-10-0", "force-feature-level-10-1", "force-feature-level-11-0",
    };
    GfxDeviceSwitches switches;
    for (int i = 0; i < GfxDeviceSwitches::kFeatureLevelCount; ++i)
        switches.forceFeatureLevel[i] = HasARGV(kFeatureLevelOptions[i]);
    switches.d3d11NoSingleThreaded = HasARGV("force-d3d11-no-singlethreaded");
    switches.d3d11NoThreads = HasARGV("force-d3d11-nothreads");
    switches.d3d12Debug = HasARGV("force-d3d12-debug");
    switches.driverTypeWarp = HasARGV("force-driver-type-warp");
    switches.multiGpu = HasARGV("force-multigpu");
    // The count is read only when the option is present; text that does not start with a number
    // gives 0, "2" gives 2.
    if (switches.multiGpu)
        switches.multiGpuCount = std::atoi(GetFirstValueForARGV("force-multigpu").c_str());
    switches.desktopGLContext = HasARGV("force-desktop-glcontext");
    switches.clamped = HasARGV("force-clamped");
    switches.noExtensions = HasARGV("no-extensions");
    switches.batchMode = IsBatchmode();
    // The command line's reading of "adapter" and "gpu" (ParsePlayerCommandLine).
    switches.adapterIndex = GetGfxDeviceSelection().adapterIndex;
    // Copied as it stands now, so the selection must be filled in before this call.
    switches.gpuIndex = GetGfxDeviceSelection().gpuIndex;
    return switches;
}
