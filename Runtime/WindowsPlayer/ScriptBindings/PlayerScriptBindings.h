#pragma once
// The player's script bindings: the internal calls through which the scripts' Application,
// Debug, Display, Input (with the gyroscope, compass and location service), PlayerPrefs, Shader
// and SystemInfo classes reach the player shell, as parts of the core binding tables.

#include "Runtime/Mono/ScriptBindingTable.h"

#include <string>
#include <vector>

// The tables of the generated Debug and Input binding sources, and their parts of the core
// tables (Debug, Input) through `add`.
const BindingTable& GetDebugBindingTable();
const BindingTable& GetInputBindingTable();
void AddDebugBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddInputBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Adds the player's parts of the core binding tables: its own (AsyncOperation, Application,
// Display, PlayerPrefs) and those of its binding files (ScriptApiBindings.h and the generated
// Debug and Input sources), each file's through its Add...BindingTables. The runtime registers
// them in table order when it starts. Called before the runtime is loaded.
void AddPlayerScriptBindingTables();
// Registers the player's parts at once, in the order they are added (needs a loaded runtime;
// nothing happens without one). Returns how many names were registered.
int RegisterPlayerScriptBindings();
// The managed names, "Namespace.Class::Method", in registration order.
const std::vector<std::string>& GetPlayerScriptBindingNames();
