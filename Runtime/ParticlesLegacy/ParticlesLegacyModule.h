#pragma once
// The legacy particle module's entry (called by the module manager) and its class
// registration (also used by tests and tools).

extern "C" void RegisterModule_ParticlesLegacy();
void RegisterLegacyParticleClasses();
