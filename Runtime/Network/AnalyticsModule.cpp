// Internal calls of ZelvaEngine.Analytics.ZelvaAnalyticsManager over the analytics settings of
// the game data, and the analytics module's registration (its class and this table).

#include "Runtime/Network/AnalyticsModule.h"

#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Network/ZelvaAnalyticsManager.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

#include <string>

namespace
{
AnalyticsDeviceIdentifierSource s_DeviceIdentifierSource = nullptr;

// Without analytics settings in the data the calls raise a null-reference error.
ZelvaAnalyticsManager& Manager()
{
    ZelvaAnalyticsManager* manager = GetZelvaAnalyticsManager();
    if (manager == nullptr)
        Scripting::RaiseNullException("ZelvaAnalyticsManager is not loaded");
    return *manager;
}
ManagedBool Analytics_get_enabled()
{
    return Manager().m_Enabled;
}
void Analytics_set_enabled(ManagedBool value)
{
    Manager().m_Enabled = value != 0;
}
ManagedBool Analytics_get_initializeOnStartup()
{
    return Manager().m_InitializeOnStartup;
}
void Analytics_set_initializeOnStartup(ManagedBool value)
{
    Manager().m_InitializeOnStartup = value != 0;
}
ManagedBool Analytics_get_testMode()
{
    return Manager().m_TestMode;
}
void Analytics_set_testMode(ManagedBool value)
{
    Manager().m_TestMode = value != 0;
}
MonoString* Analytics_get_testEventUrl()
{
    return scripting_string_new(Manager().m_TestEventUrl);
}
void Analytics_set_testEventUrl(MonoString* url)
{
    Manager().m_TestEventUrl = ICallString{url}.AsUTF8();
}
MonoString* Analytics_get_testConfigUrl()
{
    return scripting_string_new(Manager().m_TestConfigUrl);
}
void Analytics_set_testConfigUrl(MonoString* url)
{
    Manager().m_TestConfigUrl = ICallString{url}.AsUTF8();
}
// The manager holds no ads identifier and no tracking switch.
MonoString* Analytics_get_zelvaAdsId()
{
    return scripting_string_new("");
}
ManagedBool Analytics_get_zelvaAdsTrackingEnabled()
{
    return 0;
}
MonoString* Analytics_get_deviceUniqueIdentifier()
{
    return scripting_string_new(s_DeviceIdentifierSource != nullptr ? s_DeviceIdentifierSource() : std::string());
}

#define ANALYTICS(name) "ZelvaEngine.Analytics.ZelvaAnalyticsManager::" name
#define ANALYTICS_BINDINGS(X)                                                                                \
    X(ANALYTICS("get_enabled"), Analytics_get_enabled)                                                       \
    X(ANALYTICS("set_enabled"), Analytics_set_enabled)                                                       \
    X(ANALYTICS("get_initializeOnStartup"), Analytics_get_initializeOnStartup)                               \
    X(ANALYTICS("set_initializeOnStartup"), Analytics_set_initializeOnStartup)                               \
    X(ANALYTICS("get_testMode"), Analytics_get_testMode)                                                     \
    X(ANALYTICS("set_testMode"), Analytics_set_testMode)                                                     \
    X(ANALYTICS("get_testEventUrl"), Analytics_get_testEventUrl)                                             \
    X(ANALYTICS("set_testEventUrl"), Analytics_set_testEventUrl)                                             \
    X(ANALYTICS("get_testConfigUrl"), Analytics_get_testConfigUrl)                                           \
    X(ANALYTICS("set_testConfigUrl"), Analytics_set_testConfigUrl)                                           \
    X(ANALYTICS("get_zelvaAdsId"), Analytics_get_zelvaAdsId)                                                 \
    X(ANALYTICS("get_zelvaAdsTrackingEnabled"), Analytics_get_zelvaAdsTrackingEnabled)                       \
    X(ANALYTICS("get_deviceUniqueIdentifier"), Analytics_get_deviceUniqueIdentifier)

ZELVA_DEFINE_BINDING_TABLE(kAnalyticsBindings, ANALYTICS_BINDINGS)

void RegisterAnalyticsBindings()
{
    RegisterBindingTable(kAnalyticsBindings);
}
void RegisterAnalyticsClasses(ClassRegistrationContext&)
{
    RegisterZelvaAnalyticsManagerClass();
}
void AnalyticsInitNothing(ModuleManager&) {}
void AnalyticsCleanupNothing() {}
} // namespace

void SetAnalyticsDeviceIdentifierSource(AnalyticsDeviceIdentifierSource source)
{
    s_DeviceIdentifierSource = source;
}

extern "C" void RegisterModule_ZelvaAnalytics()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterAnalyticsClasses);
    modules.AddRegisterICallsCallback(&RegisterAnalyticsBindings);
    modules.AddInitCallback(&AnalyticsInitNothing);
    modules.AddCleanupAllModulesCallback(&AnalyticsCleanupNothing);
}
