#pragma once
// Set-up shared by the legacy particle tests: the module's classes in the class table with
// their real factories.

#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleEmitters.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"

namespace legacytest
{
template <class T> void UseClass()
{
    classtest::EnsureClasses<T>();
}

inline void EnsureLegacyClasses()
{
    gotest::EnsureGameObjectClasses();
    classtest::RegisterAbsent<ParticleEmitter>();
    UseClass<EllipsoidParticleEmitter>();
    UseClass<MeshParticleEmitter>();
    UseClass<ParticleAnimator>();
    UseClass<WorldParticleCollider>();
    UseClass<ParticleRenderer>();
}
} // namespace legacytest
