#pragma once
// The 2D physics module: its registration with the module manager. Its set-up creates the one
// PhysicsManager2D (PhysicsManager2D.h) and installs it as the IPhysics2D interface unless one
// is installed already; its clean-up uninstalls and deletes it. Main thread only.

// Adds the module's callbacks to the module manager: the set-up above, the classes
// (RegisterPhysics2DClasses, PhysicsManager2D.h), the script bindings
// (Physics2DScriptBindings.h) and the clean-up above. No module-init step.
extern "C" void RegisterModule_Physics2D();

// The set-up and the clean-up above (defined with the manager, PhysicsManager2D.cpp).
void SetupPhysics2DModule();
void CleanupPhysics2DModule();
