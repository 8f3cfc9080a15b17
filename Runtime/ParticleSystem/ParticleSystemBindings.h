#pragma once
// The particle module's script-binding table (particle systems, their renderers and collision
// events) and its registration with the scripting runtime.

struct BindingTable;

const BindingTable& GetParticleSystemBindingTable();
// Adds every name of the table (nothing without a loaded runtime).
void RegisterParticleSystemBindings();
