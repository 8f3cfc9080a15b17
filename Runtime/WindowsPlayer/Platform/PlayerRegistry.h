#pragma once
// The player's own registry settings: text and yes/no values under the current user's key
// "Software\Zelva\ZelvaStandalone" (read from the current user, the local machine or the
// classes root, the first that has the value). Writes go through the registry store, which
// replaces a value atomically, so a value survives a restart and a kill during a write.

#include <string>

extern const char kPlayerRegistryKey[];

bool SetPlayerRegistryString(const std::string& name, const std::string& value);
// Stores "yes" or "no".
bool SetPlayerRegistryBool(const std::string& name, bool flag);
// The empty text when no hive has the value or it is not text.
std::string GetPlayerRegistryString(const std::string& name);
// True for exactly "yes", false for exactly "no", else the default.
bool GetPlayerRegistryBool(const std::string& name, bool defaultValue);
