#pragma once
// The display records the back ends' tests hand down: for a device, the default display
// values and the switches of the command line the test set up (SetupArgv).

#include "Runtime/GfxDevice/GfxDisplaySettings.h"

// The record of a resolution switch: the back buffer's size, the refresh rate, the vertical
// sync and the samples.
inline GfxDisplaySettings DisplaySettingsForSwitch(int width, int height, int refreshRate, int vSyncCount,
                                                   int samples)
{
    GfxDisplaySettings display;
    display.width = width;
    display.height = height;
    display.refreshRate = refreshRate;
    display.vSyncCount = vSyncCount;
    display.samples = samples;
    return display;
}

// The command line's switches with the Direct3D adapter and GPU the test chooses (in the
// player the command line's "adapter" and "gpu" give them).
inline GfxDeviceSwitches SwitchesWithDeviceIndices(int adapterIndex, int gpuIndex)
{
    GfxDeviceSwitches switches = GfxDeviceSwitchesFromCommandLine();
    switches.adapterIndex = adapterIndex;
    switches.gpuIndex = gpuIndex;
    return switches;
}

inline GfxDisplaySettings DisplaySettingsFromCommandLine(int adapterIndex = 0, int gpuIndex = -1)
{
    GfxDisplaySettings display;
    display.switches = SwitchesWithDeviceIndices(adapterIndex, gpuIndex);
    return display;
}
