#pragma once
// The internal calls through which the scripts' Application, Object, PlayerPrefs, Display and
// SystemInfo classes reach the player shell: command-line options, URLs, run-in-background,
// the target frame rate, the loaded scene's name, keeping an object across scene loads, the
// player preferences (managed keys converted to UTF-8), the display list and the system's
// memory size and language. Registered with the managed runtime once it is loaded.

#include <string>
#include <vector>

// Registers every internal call (needs a loaded runtime; nothing happens without one).
// Returns how many were registered.
int RegisterPlayerScriptBindings();
// The managed names, "Namespace.Class::Method", in registration order.
const std::vector<std::string>& GetPlayerScriptBindingNames();
