/*
 * Hands the module manager four function pointers, one per phase: class registration, script
 * bindings, initialisation and clean-up. The work itself sits in those callbacks, so
 * RegisterModule_AI touches no navigation data, and the scene hook is added only when the
 * initialisation callback runs.
 */
#include "Runtime/Navigation/NavigationModule.h"

#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

namespace
{
void RegisterNavigationClasses(ClassRegistrationContext&)
{
    RegisterNavMeshAreasClassCallback();
    RegisterNavMeshDataClassCallback();
    RegisterNavMeshObsoleteClassCallback();
    RegisterNavMeshAgentClassCallback();
    RegisterNavMeshSettingsClassCallback();
    RegisterOffMeshLinkClassCallback();
    RegisterNavMeshObstacleClassCallback();
}

void RegisterSceneLoadedCallback(ModuleManager&)
{
    GlobalCallbacks::Get().afterSceneAwake.Register(&NavMeshSceneLoaded);
}

void CleanupNavigationModule() {}
} // namespace

// C linkage keeps the symbol unmangled, so the function can be declared and linked by this exact
// name.
extern "C" void RegisterModule_AI()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterNavigationClasses);
    modules.AddRegisterICallsCallback(&RegisterNavigationBindings);
    modules.AddInitCallback(&RegisterSceneLoadedCallback);
    modules.AddCleanupAllModulesCallback(&CleanupNavigationModule);
}
