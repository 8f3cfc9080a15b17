/*
 * Hands the occlusion module's start-up and clean-up steps to the module manager;
 * RegisterModule_Umbra only stores callbacks, and the interface object is installed when the
 * initialise callback runs.
 */
#include "Runtime/Lighting/Effects/OcclusionCullingModule.h"

#include "Runtime/Lighting/Effects/OcclusionPortal.h"
#include "Runtime/Lighting/Effects/SceneSettings.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

namespace
{
void RegisterSceneSettingsOnly()
{
    SceneSettings::RegisterClass();
}

void RegisterOcclusionClasses(ClassRegistrationContext&)
{
    // SceneSettings is registered through a callback, whereas the component classes are registered
    // directly by the call below.
    RegisterInitializeClassCallback(SceneSettings::GetClassIDStatic(), &RegisterSceneSettingsOnly, nullptr,
                                    nullptr, nullptr);
    RegisterOcclusionComponentClasses();
}

void RegisterOcclusionBindings() {}

void InitializeOcclusionModule(ModuleManager&)
{
    InstallOcclusionCulling();
}
} // namespace

extern "C" void RegisterModule_Umbra()
{
    ModuleManager::Get().AddRegisterClassesCallback(&RegisterOcclusionClasses);
    ModuleManager::Get().AddRegisterICallsCallback(&RegisterOcclusionBindings);
    ModuleManager::Get().AddInitCallback(&InitializeOcclusionModule);
    ModuleManager::Get().AddCleanupAllModulesCallback(&RemoveOcclusionCulling);
}
