/*
 * Hands the module manager plain functions for class registration, script bindings, initialisation
 * and clean-up. RegisterModule_Umbra itself creates no object: the interface object comes with the
 * initialisation callback and goes with the clean-up callback.
 */
#include "Runtime/LightingEffects/OcclusionCullingModule.h"

#include "Runtime/LightingEffects/OcclusionPortal.h"
#include "Runtime/LightingEffects/SceneSettings.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

namespace
{
void RegisterSceneSettingsOnly()
{
    SceneSettings::RegisterClass();
}

void RegisterOcclusionClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(SceneSettings::GetClassIDStatic(), &RegisterSceneSettingsOnly, nullptr,
                                    nullptr, nullptr);
    // Keeps its own static guard, so repeated calls register the component classes once.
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
