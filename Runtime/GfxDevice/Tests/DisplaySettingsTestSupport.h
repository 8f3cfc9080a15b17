#pragma once
// The display record the back ends' tests make devices with: the default display values and
// the switches of the command line the test set up (SetupArgv).

#include "Runtime/GfxDevice/GfxDisplaySettings.h"

inline GfxDisplaySettings DisplaySettingsFromCommandLine()
{
    GfxDisplaySettings display;
    display.switches = GfxDeviceSwitchesFromCommandLine();
    return display;
}
