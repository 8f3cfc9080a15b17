#pragma once
// The terrain physics module: RegisterModule_TerrainPhysics hands the module manager the
// terrain collider's class registration, its script bindings, and the ITerrainPhysics service
// (installed at initialisation, removed at clean-up), through which the terrain module gives
// the terrains it creates a collider without depending on physics.

extern "C" void RegisterModule_TerrainPhysics();

// The module's initialise and clean-up steps (tests run them directly).
void InstallTerrainPhysicsService();
void RemoveTerrainPhysicsService();
