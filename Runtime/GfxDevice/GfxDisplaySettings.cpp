#include "Runtime/GfxDevice/GfxDisplaySettings.h"

namespace
{
GfxDisplaySettings gDisplaySettings;
} // namespace

void SetGfxDisplaySettings(const GfxDisplaySettings& settings)
{
    gDisplaySettings = settings;
}

const GfxDisplaySettings& GetGfxDisplaySettings()
{
    return gDisplaySettings;
}
