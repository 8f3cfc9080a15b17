#include "Runtime/Network/ZnetModule.h"

#include "Runtime/Network/ZnetManager.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

namespace
{
void NoSetup() {}
void NoClasses(ClassRegistrationContext&) {}
// A transport a game left running is stopped with the engine (its worker thread must not
// outlive the modules).
void CleanupZnet()
{
    ZnetManager::Shutdown();
}
} // namespace

extern "C" void RegisterModule_ZNET()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddSetupCallback(&NoSetup);
    modules.AddRegisterClassesCallback(&NoClasses);
    modules.AddRegisterICallsCallback(&RegisterZnetBindings);
    modules.AddCleanupAllModulesCallback(&CleanupZnet);
}
