// The particle scenes: the particle systems, those driven by scripts and the legacy particles.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleEmitters.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Terrain/WindZone.h"

#include <cmath>
#include <type_traits>

namespace samplebuilder
{
// The particle part of the scene: "Sample Sparks", a looping system with a renderer that
// emits 20 particles a second from a cone, and "Sample Fountain", a sphere emitter whose
// particles feel half the world gravity (the player has no physics gravity service, so it
// warns once that it uses the default gravity) and bounce on the plane of "Sample Fountain Floor".
void AddSampleParticleScene(FileBuilder& file)
{
    RegisterParticleSystemClasses();
    if (Object::ClassIDToRTTI(ParticleSystem::GetClassIDStatic()) == nullptr ||
        Object::ClassIDToRTTI(ParticleSystemRenderer::GetClassIDStatic()) == nullptr)
    {
        ParticleSystem::RegisterClass();
        ParticleSystemRenderer::RegisterClass();
        Object::InitializeAllClasses();
    }
    const char* const names[2] = {"Sample Sparks", "Sample Fountain"};
    for (int i = 0; i < 2; ++i)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(names[i]);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(Vector3f(i == 0 ? -2.0f : 2.0f, 0.0f, 5.0f));
        auto* system = Make<ParticleSystem>();
        system->GetEmissionModule().rate.SetScalar(i == 0 ? 20.0f : 40.0f);
        system->GetInitialModule().startLifetime.SetScalar(2.0f);
        if (i == 1)
        {
            system->GetShapeModule().type = kShapeSphereVolume;
            system->GetInitialModule().gravityModifier = 0.5f;
            // Its particles bounce on a plane one unit below it: "Sample Fountain Floor".
            auto* floorObject = Make<Zelva::GameObject>();
            floorObject->SetName("Sample Fountain Floor");
            Transform* floor = static_cast<Transform*>(Object::AllocateAndAssignInstanceID(
                Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
            floor->Reset();
            floorObject->AddComponentInternal(floor);
            floor->SetLocalPosition(Vector3f(2.0f, -1.0f, 5.0f));
            floorObject->SetActiveBitInternal(true);
            file.Add(floorObject);
            file.Add(floor);
            system->GetCollisionModule().enabled = true;
            system->GetCollisionModule().planes[0] = PPtr<Transform>(floor);
            system->GetCollisionModule().bounce = 0.5f;
        }
        go->AddComponentInternal(system);
        go->AddComponentInternal(Make<ParticleSystemRenderer>());
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
    }
}

// Particle systems driven by scripts. "Sample Scripted Particles" does not play on its own:
// its script "SampleParticleScript" plays it, reports its particle count, simulates it and
// reads its particles; its particles bounce on the plane of "Sample Scripted Floor" and are
// blown along +z by the wind zone on the same object. "Sample
// World Sparks" shoots particles down onto the 3D "Sample Floor" with world collisions and
// collision messages; its script "SampleParticleCollisions" reports the first collision.
void AddSampleScriptedParticles(FileBuilder& file, MonoManager& scripting)
{
    auto make = [](const char* name, const Vector3f& position)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        return go;
    };
    Zelva::GameObject* floor = make("Sample Scripted Floor", Vector3f(-6.0f, -1.0f, 5.0f));
    Zelva::GameObject* scripted = make("Sample Scripted Particles", Vector3f(-6.0f, 0.0f, 5.0f));
    auto* system = Make<ParticleSystem>();
    system->GetSettings().playOnAwake = false;
    system->GetEmissionModule().rate.SetScalar(30.0f);
    system->GetInitialModule().startLifetime.SetScalar(1.5f);
    system->GetCollisionModule().enabled = true;
    system->GetCollisionModule().planes[0] = PPtr<Transform>(floor->QueryComponentTransform());
    // A steady directional wind zone along the object's forward axis, which its external
    // forces module feels.
    if (Object::ClassIDToRTTI(WindZone::GetClassIDStatic()) == nullptr)
        WindZone::RegisterClass();
    auto* wind = Make<WindZone>();
    wind->SetWindMain(3.0f);
    wind->SetWindPulseMagnitude(0.0f);
    system->GetExternalForcesModule().enabled = true;
    scripted->AddComponentInternal(system);
    scripted->AddComponentInternal(Make<ParticleSystemRenderer>());
    scripted->AddComponentInternal(wind);
    scripted->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleParticleScript"));

    // Above the floor's top (y = 0.5), pointing down (the emitter's +z turned to -y).
    Zelva::GameObject* sparks = make("Sample World Sparks", Vector3f(3.0f, 2.0f, 3.0f));
    const float half = 0.5f * 3.14159265358979f * 0.5f;
    sparks->QueryComponentTransform()->SetLocalRotation(
        Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    auto* world = Make<ParticleSystem>();
    world->GetEmissionModule().rate.SetScalar(20.0f);
    world->GetInitialModule().startLifetime.SetScalar(2.0f);
    CollisionModule& collision = world->GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.collisionMessages = true;
    sparks->AddComponentInternal(world);
    sparks->AddComponentInternal(Make<ParticleSystemRenderer>());
    sparks->AddComponentInternal(MakeSampleScriptBehaviour(file, scripting, "SampleParticleCollisions"));
    for (Zelva::GameObject* go : {floor, scripted, sparks})
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
    }
}

// "Sample Legacy Sparks": a legacy ellipsoid emitter with an animator, a world collider and a
// renderer above the 3D "Sample Floor"; its script "SampleLegacyParticles" reports the
// particle count and the lowest particle.
void AddSampleLegacyParticles(FileBuilder& file, MonoManager& scripting)
{
    auto registered = [](auto* unused)
    {
        using T = std::remove_pointer_t<decltype(unused)>;
        if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
            T::RegisterClass();
    };
    if (Object::ClassIDToRTTI(ParticleEmitter::GetClassIDStatic()) == nullptr)
        ParticleEmitter::RegisterClass();
    registered(static_cast<EllipsoidParticleEmitter*>(nullptr));
    registered(static_cast<ParticleAnimator*>(nullptr));
    registered(static_cast<WorldParticleCollider*>(nullptr));
    registered(static_cast<ParticleRenderer*>(nullptr));
    auto* go = Make<Zelva::GameObject>();
    go->SetName("Sample Legacy Sparks");
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(Vector3f(-3.0f, 2.0f, -3.0f));
    auto* emitter = Make<EllipsoidParticleEmitter>();
    emitter->SetEllipsoid(Vector3f(0.5f, 0.0f, 0.5f));
    emitter->SetMinEmission(20.0f);
    emitter->SetMaxEmission(20.0f);
    emitter->SetMinEnergy(2.0f);
    emitter->SetMaxEnergy(2.0f);
    auto* animator = Make<ParticleAnimator>();
    animator->SetForce(Vector3f(0.0f, -9.81f, 0.0f));
    go->AddComponentInternal(emitter);
    go->AddComponentInternal(animator);
    go->AddComponentInternal(Make<WorldParticleCollider>());
    go->AddComponentInternal(Make<ParticleRenderer>());
    MonoBehaviour* behaviour = MakeSampleScriptBehaviour(file, scripting, "SampleLegacyParticles");
    go->AddComponentInternal(behaviour);
    go->SetActiveBitInternal(true);
    file.Add(go);
    for (int c = 0; c < go->GetComponentCount(); ++c)
        file.Add(go->GetComponentPtrAtIndex(c));

    // "Sample Legacy Burst": one burst of 10 short-lived particles whose animator destroys the
    // game object once they have died (the sparks' script reports whether it still exists).
    auto* burst = Make<Zelva::GameObject>();
    burst->SetName("Sample Legacy Burst");
    Transform* burstTransform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    burstTransform->Reset();
    burst->AddComponentInternal(burstTransform);
    burstTransform->SetLocalPosition(Vector3f(3.0f, 2.0f, -3.0f));
    auto* burstEmitter = Make<EllipsoidParticleEmitter>();
    burstEmitter->SetOneShot(true);
    burstEmitter->SetMinEmission(10.0f);
    burstEmitter->SetMaxEmission(10.0f);
    burstEmitter->SetMinEnergy(0.2f);
    burstEmitter->SetMaxEnergy(0.2f);
    auto* burstAnimator = Make<ParticleAnimator>();
    burstAnimator->SetAutodestruct(true);
    burst->AddComponentInternal(burstEmitter);
    burst->AddComponentInternal(burstAnimator);
    burst->AddComponentInternal(Make<ParticleRenderer>());
    burst->SetActiveBitInternal(true);
    file.Add(burst);
    for (int c = 0; c < burst->GetComponentCount(); ++c)
        file.Add(burst->GetComponentPtrAtIndex(c));
}
} // namespace samplebuilder
