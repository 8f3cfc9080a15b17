#include "Runtime/Network/AdsModule.h"

#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Network/ZelvaAdsSettings.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

namespace
{
// The player shows no advertisements: nothing can be shown, the rest does nothing.
#define ADS(name) "ZelvaEngine.Advertisements.ZelvaAdsInternal::" name
#define ADS_BINDINGS(X)                                                                                      \
    X(ADS("RegisterNative"), ScriptingConstant::Nothing)                                                     \
    X(ADS("Init"), ScriptingConstant::Nothing)                                                               \
    X(ADS("Show"), ScriptingConstant::False)                                                                 \
    X(ADS("CanShowAds"), ScriptingConstant::False)                                                           \
    X(ADS("SetLogLevel"), ScriptingConstant::Nothing)                                                        \
    X(ADS("SetCampaignDataURL"), ScriptingConstant::Nothing)

ZELVA_DEFINE_BINDING_TABLE(kAdsBindings, ADS_BINDINGS)

// The ads internals first, then the settings manager's calls.
void RegisterAdsBindings()
{
    RegisterBindingTable(kAdsBindings);
    RegisterBindingTable(GetZelvaAdsManagerBindingTable());
}

void RegisterAdsClasses(ClassRegistrationContext&)
{
    RegisterZelvaAdsSettingsClass();
}

void AdsNothing() {}
void AdsInitNothing(ModuleManager&) {}
} // namespace

// The advertisement module: the settings manager's class and bindings after the internals,
// which show no ads in the player; nothing to initialise or clean up.
extern "C" void RegisterModule_ZelvaAds()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterAdsClasses);
    modules.AddRegisterICallsCallback(&RegisterAdsBindings);
    modules.AddInitCallback(&AdsInitNothing);
    modules.AddCleanupAllModulesCallback(&AdsNothing);
}
