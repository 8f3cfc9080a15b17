#include "Runtime/Network/CloudWebServicesModule.h"

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Network/CloudWebServicesManager.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

namespace
{
void RegisterCloudServiceBindings()
{
    RegisterBindingTable(GetCloudServiceBindingTable());
}
void RegisterCloudClasses(ClassRegistrationContext&)
{
    RegisterCloudWebServicesManagerClass();
}
void CloudInitNothing(ModuleManager&) {}
void CloudCleanupNothing() {}
} // namespace

extern "C" void RegisterModule_CloudWebServices()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterCloudClasses);
    modules.AddRegisterICallsCallback(&RegisterCloudServiceBindings);
    modules.AddInitCallback(&CloudInitNothing);
    modules.AddCleanupAllModulesCallback(&CloudCleanupNothing);
}
