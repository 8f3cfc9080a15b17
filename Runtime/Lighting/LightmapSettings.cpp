#include "Runtime/Lighting/LightmapSettings.h"

#include <algorithm>

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    ResetDefaults();
}

void LightmapSettings::ResetDefaults()
{
    m_LightmapsMode = 1;
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

void LightmapSettings::SetGIOutputRecords(const RealtimeLightmapTextureIDs* records, int count)
{
    m_GIOutputRecords.assign(size_t(std::max(count, 0)), RealtimeLightmapTextureIDs());
    if (records != nullptr)
        std::copy(records, records + m_GIOutputRecords.size(), m_GIOutputRecords.begin());
}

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
