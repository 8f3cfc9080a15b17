#pragma once
// Set-up shared by the legacy particle tests: the module's classes in the class table with
// their real factories.

#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleEmitters.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"

namespace legacytest
{
template <class T> void UseClass()
{
    if (Object::ClassIDToRTTI(T::GetClassIDStatic()) == nullptr)
    {
        T::RegisterClass();
        Object::InitializeAllClasses();
    }
    if (Object::RTTI* record = Object::ClassIDToRTTI(T::GetClassIDStatic()); record->factory == nullptr)
        record->factory = &T::PRODUCE;
}

inline void EnsureLegacyClasses()
{
    gotest::EnsureGameObjectClasses();
    if (Object::ClassIDToRTTI(ParticleEmitter::GetClassIDStatic()) == nullptr)
        ParticleEmitter::RegisterClass();
    UseClass<EllipsoidParticleEmitter>();
    UseClass<MeshParticleEmitter>();
    UseClass<ParticleAnimator>();
    UseClass<WorldParticleCollider>();
    UseClass<ParticleRenderer>();
}
} // namespace legacytest
