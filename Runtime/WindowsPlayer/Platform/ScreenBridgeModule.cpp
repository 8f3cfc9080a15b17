/*
 * Connects the screen bridge to the module manager by handing it callbacks for class registration,
 * script bindings, start and clean-up. The work itself is done by the bridge's own functions.
 */
#include "Runtime/WindowsPlayer/Platform/ScreenBridgeModule.h"

#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/WindowsPlayer/Platform/ScreenBridge.h"

namespace
{
void RegisterNScreenBridgeClass()
{
    NScreenBridge::RegisterClass();
}

void RegisterNScreenClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(NScreenBridge::GetClassIDStatic(), &RegisterNScreenBridgeClass, nullptr,
                                    nullptr, nullptr);
}

void RegisterNScreenBindings() {}

// Adapts the manager's callback signature. It calls through unconditionally, since
// InitializeNScreenModule itself checks for "nscreenid".
void InitializeNScreenModuleCallback(ModuleManager&)
{
    InitializeNScreenModule();
}
} // namespace

extern "C" void RegisterModule_NScreen()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterNScreenClasses);
    modules.AddRegisterICallsCallback(&RegisterNScreenBindings);
    modules.AddInitCallback(&InitializeNScreenModuleCallback);
    modules.AddCleanupAllModulesCallback(&CleanupNScreenModule);
}
