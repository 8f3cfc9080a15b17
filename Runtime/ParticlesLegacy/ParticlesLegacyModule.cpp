// The legacy particle module's registration: its classes, its frame hook in the player loop
// and the update of a loaded scene's emitters while the scene is integrated.

#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleEmitters.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

namespace
{
// Registers the class, and its base first when that is not registered yet.
template <class T> void RegisterWithBase()
{
    // A null RTTI lookup means the base is not registered yet; without this test, a base that an
    // earlier registration had already added would be registered a second time. Only the direct
    // base is checked, not the base's own base.
    if (Object::ClassIDToRTTI(T::Super::GetClassIDStatic()) == nullptr)
        T::Super::RegisterClass();
    T::RegisterClass();
}

// Does for ParticleEmitter what RegisterWithBase does for the other five classes, but names
// Zelva::Component as the base to check instead of taking it from Super.
void RegisterEmitter()
{
    if (Object::ClassIDToRTTI(Zelva::Component::GetClassIDStatic()) == nullptr)
        Zelva::Component::RegisterClass();
    ParticleEmitter::RegisterClass();
}

// Adapts the emitter update to the scene callback's signature; the arguments are ignored, so the
// update is not told which scene or objects are being loaded.
void UpdateWhileSceneIsIntegrated(int, AwakeFromLoadQueue&, int)
{
    ParticleEmitter::UpdateParticleEmitters();
}

void RegisterClassesCallback(ClassRegistrationContext&)
{
    RegisterLegacyParticleClasses();
}

void RegisterBindingsCallback()
{
    RegisterBindingTable(GetLegacyParticleBindingTable());
}

void InitializeCallback(ModuleManager&)
{
    // The same static update is reached by two routes: directly from the player loop's slot, and
    // through the adapter from afterSceneAwake.
    SetPlayerLoopSlot(kPlayerLoopLegacyParticles, &ParticleEmitter::UpdateParticleEmitters);
    GlobalCallbacks::Get().afterSceneAwake.Register(&UpdateWhileSceneIsIntegrated);
}

void CleanupCallback() {}
} // namespace

void RegisterLegacyParticleClasses()
{
    // Lasts for the whole process, so when a test or tool has already called this function, the
    // later call from RegisterClassesCallback returns without registering anything twice.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(ParticleAnimator::GetClassIDStatic(), &RegisterWithBase<ParticleAnimator>,
                                    &ParticleAnimator::InitializeClass, nullptr,
                                    &ParticleAnimator::CleanupClass);
    RegisterInitializeClassCallback(
        EllipsoidParticleEmitter::GetClassIDStatic(), &RegisterWithBase<EllipsoidParticleEmitter>,
        &EllipsoidParticleEmitter::InitializeClass, nullptr, &EllipsoidParticleEmitter::CleanupClass);
    // The renderer and the collider pass null for both class hooks, while the other four classes
    // supply InitializeClass and CleanupClass.
    RegisterInitializeClassCallback(ParticleRenderer::GetClassIDStatic(), &RegisterWithBase<ParticleRenderer>,
                                    nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(WorldParticleCollider::GetClassIDStatic(),
                                    &RegisterWithBase<WorldParticleCollider>, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(
        MeshParticleEmitter::GetClassIDStatic(), &RegisterWithBase<MeshParticleEmitter>,
        &MeshParticleEmitter::InitializeClass, nullptr, &MeshParticleEmitter::CleanupClass);
    RegisterInitializeClassCallback(ParticleEmitter::GetClassIDStatic(), &RegisterEmitter,
                                    &ParticleEmitter::InitializeClass, nullptr,
                                    &ParticleEmitter::CleanupClass);
}

// Only hands callbacks to the manager; classes, bindings and frame hooks are set up when those
// callbacks run. C linkage keeps the symbol name unmangled.
extern "C" void RegisterModule_ParticlesLegacy()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterClassesCallback);
    modules.AddRegisterICallsCallback(&RegisterBindingsCallback);
    modules.AddInitCallback(&InitializeCallback);
    modules.AddCleanupAllModulesCallback(&CleanupCallback);
}
