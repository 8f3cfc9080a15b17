#pragma once
// The 3D physics module: its registration with the module manager, its start and its
// clean-up. The kit's world itself starts and stops with the physics manager's class
// (PhysicsManager.h); the module's start only installs its IPhysics service. Main thread only.

// Adds the module's callbacks to the module manager: the classes (RegisterPhysicsClasses,
// PhysicsManager.h), the script bindings (PhysicsScriptBindings.h), the initialisation
// (InstallPhysicsService) and the clean-up (RemovePhysicsService).
extern "C" void RegisterModule_Physics();

// The module's IPhysics service (its mesh operations, CollisionMeshCooking.h): created once and
// installed in the module-interface slot; installing again keeps the same service.
void InstallPhysicsService();
// Uninstalls the service when it is still the installed one and deletes it; harmless when
// nothing is installed.
void RemovePhysicsService();
