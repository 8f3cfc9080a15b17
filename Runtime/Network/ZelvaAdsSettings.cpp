/*
 * Keeps the project's ad switches, platform mask and two game identifiers in one serialized
 * manager object and opens them to scripts through a table of native calls. A single Transfer body
 * describes the stored layout for each kind of transfer. At run time the functions in the unnamed
 * namespace look the manager up afresh on every call and work on its fields directly, so a change
 * made by a script is visible to the next reader at once. The class has to be registered together
 * with its base through the registration function at the end.
 */
#include "Runtime/Network/ZelvaAdsSettings.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

ZelvaAdsSettings::ZelvaAdsSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

void ZelvaAdsSettings::Reset()
{
    Super::Reset();
    m_Enabled = false;
    // With all 32 bits set, each platform counts as enabled until loaded data or a script clears
    // its bit; the separate m_Enabled switch still starts off.
    m_EnabledPlatforms = 0xFFFFFFFFu;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_IosGameId.clear();
    m_AndroidGameId.clear();
}

template <class TransferFunction> void ZelvaAdsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
    transfer.Transfer(m_TestMode, "m_TestMode");
    // Pads after the run of bools so that the 32-bit mask starts at an aligned position. Moving
    // this call or reordering the fields changes the stored layout.
    transfer.Align();
    transfer.Transfer(m_EnabledPlatforms, "m_EnabledPlatforms");
    transfer.Transfer(m_IosGameId, "m_IosGameId");
    transfer.Transfer(m_AndroidGameId, "m_AndroidGameId");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(ZelvaAdsSettings)

std::string ZelvaAdsSettings::GetGameId(int platform) const
{
    if (platform == kIosPlatform)
        return m_IosGameId;
    if (platform == kAndroidPlatform)
        return m_AndroidGameId;
    ErrorString("Error: Trying to get gameId on unsupported platform");
    // Callers get the same result here as for an identifier that was never set; only the log tells
    // the two apart.
    return std::string();
}

void ZelvaAdsSettings::SetGameId(int platform, const std::string& gameId)
{
    if (platform == kIosPlatform)
        m_IosGameId = gameId;
    else if (platform == kAndroidPlatform)
        m_AndroidGameId = gameId;
    else
        ErrorString("Error: Trying to set gameId on unsupported platform");
}

bool ZelvaAdsSettings::IsPlatformEnabled(int platform) const
{
    // The mask keeps the shift count within 0 to 31, since shifting a 32-bit value further is
    // undefined. Platform 40 therefore tests bit 8, and -1 tests bit 31.
    return ((m_EnabledPlatforms >> (uint32_t(platform) & 31u)) & 1u) != 0;
}

void ZelvaAdsSettings::SetPlatformEnabled(int platform, bool enabled)
{
    // Past this check the platform is 8 or 11, so the shift below needs no mask and the bit is
    // 0x100 or 0x800.
    if (platform != kIosPlatform && platform != kAndroidPlatform)
        return;
    const uint32_t bit = 1u << uint32_t(platform);
    // Disabling platform 11 on a full mask gives 0xFFFFF7FF; enabling it again restores
    // 0xFFFFFFFF.
    m_EnabledPlatforms = enabled ? (m_EnabledPlatforms | bit) : (m_EnabledPlatforms & ~bit);
}

ZelvaAdsSettings* GetZelvaAdsSettings()
{
    // The cast gives null for an empty slot and also for an object of another type, so callers
    // need just one test.
    return dynamic_cast<ZelvaAdsSettings*>(GetManagerPtrFromContext(ManagerContext::kZelvaAdsSettings));
}

void RegisterZelvaAdsSettingsClass()
{
    // Another manager's registration may have added the shared base already, so it is registered
    // here only if its class ID is still unknown.
    if (Object::ClassIDToRTTI(GlobalGameManager::GetClassIDStatic()) == nullptr)
        GlobalGameManager::RegisterClass();
    ZelvaAdsSettings::RegisterClass();
}

namespace
{
// Every call works on the manager of slot 17; without one (no settings in the data) the
// calls raise a null-reference error into the script.
ZelvaAdsSettings& Settings()
{
    ZelvaAdsSettings* settings = GetZelvaAdsSettings();
    // The raise has to leave this function, because the return below dereferences the pointer.
    if (settings == nullptr)
        Scripting::RaiseNullException("ZelvaAdsSettings is not loaded");
    return *settings;
}
ManagedBool Ads_get_enabled()
{
    return Settings().m_Enabled;
}
void Ads_set_enabled(ManagedBool value)
{
    // The comparison turns any non-zero managed value into a plain true.
    Settings().m_Enabled = value != 0;
}
ManagedBool Ads_IsPlatformEnabled(int32_t platform)
{
    return Settings().IsPlatformEnabled(platform);
}
void Ads_SetPlatformEnabled(int32_t platform, ManagedBool value)
{
    Settings().SetPlatformEnabled(platform, value != 0);
}
ManagedBool Ads_get_initializeOnStartup()
{
    return Settings().m_InitializeOnStartup;
}
void Ads_set_initializeOnStartup(ManagedBool value)
{
    Settings().m_InitializeOnStartup = value != 0;
}
ManagedBool Ads_get_testMode()
{
    return Settings().m_TestMode;
}
void Ads_set_testMode(ManagedBool value)
{
    Settings().m_TestMode = value != 0;
}
MonoString* Ads_GetGameId(int32_t platform)
{
    return scripting_string_new(Settings().GetGameId(platform));
}
void Ads_SetGameId(int32_t platform, MonoString* gameId)
{
    // The temporary lives until the end of the full expression, so the converted text stays valid
    // while SetGameId copies it.
    Settings().SetGameId(platform, ICallString{gameId}.AsUTF8());
}

// Adjacent string literals are joined at compile time, so the argument must itself be a literal.
#define ADS_MANAGER(name) "ZelvaEngine.Advertisements.ZelvaAdsManager::" name
// One list pairs each script-visible name with its native function; a new call needs a row here to
// enter the table.
#define ADS_MANAGER_BINDINGS(X)                                                                              \
    X(ADS_MANAGER("get_enabled"), Ads_get_enabled)                                                           \
    X(ADS_MANAGER("set_enabled"), Ads_set_enabled)                                                           \
    X(ADS_MANAGER("IsPlatformEnabled"), Ads_IsPlatformEnabled)                                               \
    X(ADS_MANAGER("SetPlatformEnabled"), Ads_SetPlatformEnabled)                                             \
    X(ADS_MANAGER("get_initializeOnStartup"), Ads_get_initializeOnStartup)                                   \
    X(ADS_MANAGER("set_initializeOnStartup"), Ads_set_initializeOnStartup)                                   \
    X(ADS_MANAGER("get_testMode"), Ads_get_testMode)                                                         \
    X(ADS_MANAGER("set_testMode"), Ads_set_testMode)                                                         \
    X(ADS_MANAGER("GetGameId"), Ads_GetGameId)                                                               \
    X(ADS_MANAGER("SetGameId"), Ads_SetGameId)

ZELVA_DEFINE_BINDING_TABLE(kZelvaAdsManagerBindings, ADS_MANAGER_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetZelvaAdsManagerBindingTable, kZelvaAdsManagerBindings)
