#pragma once
// The project's advertising settings: whether ads are enabled, start at start-up and run in
// test mode, the platforms they are enabled for (a bit per platform number) and one game
// identifier per mobile platform (8 and 11). A global game manager in context slot 17; the
// player only stores and serves the values, which scripts read and change through the
// ads manager's bindings. Main thread only.

#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdint>
#include <string>

struct BindingTable;

class ZelvaAdsSettings : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(ZelvaAdsSettings, "ZelvaAdsSettings", GlobalGameManager, 292, false, false)
public:
    enum
    {
        kIosPlatform = 8,
        kAndroidPlatform = 11
    };

    ZelvaAdsSettings(MemLabelId label, ObjectCreationMode mode);
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;

    // Platforms 8 and 11 only; any other logs and gives an empty text / changes nothing.
    std::string GetGameId(int platform) const;
    void SetGameId(int platform, const std::string& gameId);
    // Bit (platform modulo 32) of the mask, for any platform number.
    bool IsPlatformEnabled(int platform) const;
    // Only platforms 8 and 11 change; other numbers are ignored.
    void SetPlatformEnabled(int platform, bool enabled);

    bool m_Enabled = false;
    uint32_t m_EnabledPlatforms = 0xFFFFFFFFu;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    std::string m_IosGameId;
    std::string m_AndroidGameId;
};

// The manager of context slot 17, or null.
ZelvaAdsSettings* GetZelvaAdsSettings();
// "ZelvaEngine.Advertisements.ZelvaAdsManager": the ten calls over the manager.
const BindingTable& GetZelvaAdsManagerBindingTable();
// Registers class 292 with the object model (for the module's class-registration callback).
void RegisterZelvaAdsSettingsClass();
