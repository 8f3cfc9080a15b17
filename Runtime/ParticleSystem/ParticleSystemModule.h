#pragma once
// The particle system module's registration: its classes, its frame slots, the scene-loaded
// update and the IParticleSystem service.

extern "C" void RegisterModule_ParticleSystem();

void RegisterParticleSystemClasses();
void InitializeParticleSystemModule();
void CleanupParticleSystemModule();
