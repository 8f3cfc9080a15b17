#pragma once
// The shared-memory screen bridge's module (ScreenBridge.h): its registration with the module
// manager, its start and its clean-up. Main thread only.

// Adds the module's callbacks to the module manager: the bridge's class (280), no script
// bindings, the initialisation (InitializeNScreenModule) and the clean-up
// (CleanupNScreenModule).
extern "C" void RegisterModule_NScreen();

// Only with "nscreenid": creates the bridge, opens it and fills the frame slot
// kPlayerLoopScreenBridge.
void InitializeNScreenModule();
// Closes an open bridge, empties its frame slot and destroys it; nothing without a bridge.
void CleanupNScreenModule();
