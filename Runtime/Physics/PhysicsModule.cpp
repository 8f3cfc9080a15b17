/*
 * Hands the module manager four callbacks: class registration, script bindings, service start and
 * service removal, each run when the manager calls it. Two of the wrappers exist to match a
 * callback signature and ignore the argument they receive, while RemovePhysicsService is passed
 * directly.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScriptBindings.h"

namespace
{
void RegisterPhysicsClassesCallback(ClassRegistrationContext&)
{
    RegisterPhysicsClasses();
}
void InitializePhysicsModule(ModuleManager&)
{
    InstallPhysicsService();
}
void RegisterPhysicsBindings()
{
    RegisterBindingTable(GetPhysicsBindingTable());
}
} // namespace

extern "C" void RegisterModule_Physics()
{
    ModuleManager::Get().AddRegisterClassesCallback(&RegisterPhysicsClassesCallback);
    ModuleManager::Get().AddRegisterICallsCallback(&RegisterPhysicsBindings);
    ModuleManager::Get().AddInitCallback(&InitializePhysicsModule);
    ModuleManager::Get().AddCleanupAllModulesCallback(&RemovePhysicsService);
}
