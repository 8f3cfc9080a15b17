#pragma once
// The player's script bindings: the internal calls through which the scripts' Application,
// Debug, Display, Input (with the gyroscope, compass and location service), PlayerPrefs, Shader
// and SystemInfo classes reach the player shell, as parts of the core binding tables.

#include <string>
#include <vector>

struct BindingTable;
// The tables of the generated Debug and Input binding sources.
const BindingTable& GetDebugBindingTable();
const BindingTable& GetInputBindingTable();

// Adds the player's parts of the core binding tables (Application, Debug, Display, Input,
// PlayerPrefs, Shader and SystemInfo), which the runtime registers in table order when it
// starts. Called before the runtime is loaded.
void AddPlayerScriptBindingTables();
// Registers the player's parts at once (needs a loaded runtime; nothing happens without one).
// Returns how many names were registered.
int RegisterPlayerScriptBindings();
// The managed names, "Namespace.Class::Method", in registration order.
const std::vector<std::string>& GetPlayerScriptBindingNames();
