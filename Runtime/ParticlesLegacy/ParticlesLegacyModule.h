#pragma once
// The legacy particle module's entry (called by the module manager) and its class
// registration (also used by tests and tools).

extern "C" void RegisterModule_ParticlesLegacy();
void RegisterLegacyParticleClasses();

struct BindingTable;
// The legacy particle components' internal calls (75 names).
const BindingTable& GetLegacyParticleBindingTable();
