/*
 * Hands the module manager the callbacks through which 2D physics is set up, its classes and
 * script bindings are registered and its manager is cleaned up.
 */
#include "Runtime/Physics2D/Physics2DModule.h"

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Physics2D/Physics2DScriptBindings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"

namespace
{
void RegisterPhysics2DClassesCallback(ClassRegistrationContext&)
{
    // Adapts the parameterless registration to the callback's signature; the context it is given
    // goes unused.
    RegisterPhysics2DClasses();
}

// The module's script bindings (the 2D physics classes' internal calls), in table order.
void RegisterPhysics2DBindings()
{
    RegisterBindingTable(GetPhysics2DBindingTable());
}
} // namespace

extern "C" void RegisterModule_Physics2D()
{
    ModuleManager::Get().AddSetupCallback(&SetupPhysics2DModule);
    ModuleManager::Get().AddRegisterClassesCallback(&RegisterPhysics2DClassesCallback);
    ModuleManager::Get().AddRegisterICallsCallback(&RegisterPhysics2DBindings);
    ModuleManager::Get().AddCleanupAllModulesCallback(&CleanupPhysics2DModule);
}
