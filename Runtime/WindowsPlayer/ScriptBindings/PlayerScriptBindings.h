#pragma once
// The player's script bindings: the internal calls through which the scripts' Application,
// Display, Input (with the gyroscope, compass and location service), PlayerPrefs, Shader and
// SystemInfo classes reach the player shell, as parts of the core binding tables. The binding
// files that need nothing above the scripting bridge are the bridge's
// (Runtime/Mono/ScriptBindings/MonoScriptBindings.h); the player adds their parts among its own.

#include "Runtime/Mono/ScriptBindingTable.h"

#include <string>
#include <vector>

// The player's own binding files beside this one: Input (core table 34); system information;
// screen and cursor; Application's quitting, scenes, identity, log callback and authorization;
// Hash128, WWW and Caching (the start of core table 50). Each adds its parts of the core tables
// through its Add...BindingTables.
const BindingTable& GetInputBindingTable();
void AddInputBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetSystemInfoBindingTable();
void AddSystemInfoBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetScreenBindingTable();
const BindingTable& GetCursorBindingTable();
void AddScreenBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetApplicationStateBindingTable();
void AddApplicationStateBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetWWWBindingTable();
void AddWWWBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// The camera's binding file, which stays in the player because it reaches the 2D physics
// queries above the cameras. Camera (core table 18).
const BindingTable& GetCameraBindingTable();
void AddCameraBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Adds the player's parts of the core binding tables: its own (AsyncOperation, Application,
// Display, PlayerPrefs), those of its binding files, of the scripting bridge's binding files
// that the bridge does not add itself, and of the modules' binding files (each module's
// <Module>ScriptBindings.h), each file's through its Add...BindingTables. The runtime registers
// them in table order when it starts. Called before the runtime is loaded.
void AddPlayerScriptBindingTables();
// Registers the player's parts at once, in the order they are added (needs a loaded runtime;
// nothing happens without one). Returns how many names were registered.
int RegisterPlayerScriptBindings();
// The managed names, "Namespace.Class::Method", in registration order.
const std::vector<std::string>& GetPlayerScriptBindingNames();
