/*
 * Connects the particle system to the engine's start, frame loop, scene loading and shutdown.
 * RegisterModule_ParticleSystem hands four callbacks to the module manager, for classes, bindings,
 * initialization and cleanup. Initialization publishes a service object and fills the two player
 * loop slots that begin and end the particle update; cleanup undoes this after the running jobs
 * are done. The service pointer and a registration flag are the state kept here.
 */
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include "Runtime/Foundation/Interfaces/IParticleSystem.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <new>

namespace
{
class ParticleSystemService final : public IParticleSystem
{
public:
    // Lets code that knows only the interface wait for the particle jobs.
    void SyncJobs() override { ParticleSystem::SyncJobs(); }
};

ParticleSystemService* s_Service = nullptr;

void RegisterParticleSystemOnly()
{
    // The component base must be registered before the class derived from it, but not twice.
    if (Object::ClassIDToRTTI(Zelva::Component::GetClassIDStatic()) == nullptr)
        Zelva::Component::RegisterClass();
    ParticleSystem::RegisterClass();
}

// A loaded scene's systems run one update at once, so they are drawn in the first frame.
void UpdateAfterSceneLoad()
{
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
}

void RegisterClassesCallback(ClassRegistrationContext&)
{
    RegisterParticleSystemClasses();
}

void RegisterBindingsCallback()
{
    RegisterParticleSystemBindings();
}

void InitializeCallback(ModuleManager&)
{
    InitializeParticleSystemModule();
}
} // namespace

void RegisterParticleSystemClasses()
{
    static bool s_Registered = false;
    // Repeated calls return here, so the class callbacks are registered once.
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(ParticleSystem::GetClassIDStatic(), &RegisterParticleSystemOnly,
                                    &ParticleSystem::InitializeClass, nullptr, &ParticleSystem::CleanupClass);
    RegisterParticleSystemRendererClass();
}

void InitializeParticleSystemModule()
{
    // An existing service is reused, not replaced.
    if (s_Service == nullptr)
        s_Service = new (kMemParticles, false, 16, __FILE__, __LINE__) ParticleSystemService();
    SetIParticleSystem(s_Service);
    SetPlayerLoopSlot(kPlayerLoopParticlesBegin, &ParticleSystem::BeginUpdateAll);
    SetPlayerLoopSlot(kPlayerLoopParticlesEnd, &ParticleSystem::EndUpdateAll);
    GlobalCallbacks::Get().didLoadScene.Register(&UpdateAfterSceneLoad);
}

void CleanupParticleSystemModule()
{
    // Jobs must end before the service and slots they belong to go away.
    ParticleSystem::SyncJobs();
    SetIParticleSystem(nullptr);
    ClearPlayerLoopSlot(kPlayerLoopParticlesBegin, &ParticleSystem::BeginUpdateAll);
    ClearPlayerLoopSlot(kPlayerLoopParticlesEnd, &ParticleSystem::EndUpdateAll);
    GlobalCallbacks::Get().didLoadScene.Unregister(&UpdateAfterSceneLoad);
    if (s_Service != nullptr)
    {
        // The interface pointer was cleared above, so it does not point at the deleted service.
        delete_internal(s_Service, kMemParticles);
        s_Service = nullptr;
    }
}

extern "C" void RegisterModule_ParticleSystem()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterClassesCallback);
    modules.AddRegisterICallsCallback(&RegisterBindingsCallback);
    modules.AddInitCallback(&InitializeCallback);
    modules.AddCleanupAllModulesCallback(&CleanupParticleSystemModule);
}
