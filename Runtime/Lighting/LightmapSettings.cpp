#include "Runtime/Lighting/LightmapSettings.h"

namespace
{
void RegisterLightmapSettingsClass()
{
    LightmapSettings::RegisterClass();
}

struct LightmapSettingsClassHooks
{
    LightmapSettingsClassHooks()
    {
        RegisterInitializeClassCallback(LightmapSettings::GetClassIDStatic(), &RegisterLightmapSettingsClass,
                                        nullptr, nullptr, nullptr);
    }
} s_LightmapSettingsClassHooks;
} // namespace
