#pragma once
// The immediate-mode GUI module: RegisterModule_IMGUI hands the module manager its class
// (none), binding, initialise and clean-up callbacks. The initialise step installs IIMGUI,
// makes the GUI manager, the GUIState and the eternal state, connects the managed calls of the
// engine assembly and fills the player-loop slots kPlayerLoopIMGUIRepaint and
// kPlayerLoopIMGUIInput (input events); the clean-up frees all of it and installs no interface.
// Main thread only.

#include "Runtime/Mono/ScriptBindingTable.h"

class ModuleManager;

extern "C" void RegisterModule_IMGUI();

void RegisterIMGUIBindings();
void InitializeIMGUIModule(ModuleManager& modules);
void CleanupIMGUIModule();
// The two frame hooks.
void IMGUIRepaintHook();
void IMGUIInputHook();
