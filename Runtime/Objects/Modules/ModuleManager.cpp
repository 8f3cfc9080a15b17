/*
 * Creates the single manager on demand and makes sure the modules are loaded before a callback
 * list is invoked. Loading lets the registration functions fill the lists, then runs the pending
 * start-up initialisations, then the init callbacks.
 */
#include "Runtime/Objects/Modules/ModuleManager.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"

namespace
{
RuntimeStatic<ModuleManager> s_ModuleManager(kMemManager, "Modules", "ModuleManager", 0,
                                             kRuntimeStaticCreateOnFirstUse);

typedef void (*ModuleRegistrationFunction)();

#define ZELVA_MODULE_REGISTRATION_ENTRY(name) &RegisterModule_##name,
// One slot per list entry, sized from the same list; a weak function that no module defines leaves
// null in its slot.
const ModuleRegistrationFunction kModuleRegistrations[ModuleManager::kModuleCount] = {
    ZELVA_MODULE_REGISTRATION_LIST(ZELVA_MODULE_REGISTRATION_ENTRY)};
#undef ZELVA_MODULE_REGISTRATION_ENTRY
} // namespace

ModuleManager::ModuleManager() : m_Loaded(false) {}

ModuleManager& ModuleManager::Get()
{
    s_ModuleManager.Initialize();
    return *s_ModuleManager;
}

void ModuleManager::Load()
{
    if (m_Loaded)
        return;
    for (ModuleRegistrationFunction registerModule : kModuleRegistrations)
        if (registerModule != nullptr)
            registerModule();
    StartupCallbackRegistry::ExecuteInitializations();
    m_Init.Invoke(*this);
    // Set last, so IsLoaded still answers false inside registration functions and init callbacks.
    m_Loaded = true;
}

void ModuleManager::InvokeSetup()
{
    Load();
    m_Setup.Invoke();
}

void ModuleManager::InvokeRegisterClasses(ClassRegistrationContext& context)
{
    Load();
    m_RegisterClasses.Invoke(context);
}

void ModuleManager::InvokeRegisterICalls()
{
    Load();
    m_RegisterICalls.Invoke();
}

void ModuleManager::InvokeCleanupAllModules()
{
    // Clean-up loads too, so its list is filled even when nothing was invoked before.
    Load();
    m_Cleanup.Invoke();
}
