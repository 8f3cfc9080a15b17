/*
 * Wraps the general registry calls with the player's fixed key and builds the yes/no form on top
 * of the text form.
 */
#include "Runtime/WindowsPlayer/Platform/PlayerRegistry.h"

#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"

const char kPlayerRegistryKey[] = "Software\\Zelva\\ZelvaStandalone";

bool SetPlayerRegistryString(const std::string& name, const std::string& value)
{
    return SetRegistryString(kPlayerRegistryKey, name, value, false);
}

bool SetPlayerRegistryBool(const std::string& name, bool flag)
{
    return SetPlayerRegistryString(name, flag ? "yes" : "no");
}

std::string GetPlayerRegistryString(const std::string& name)
{
    return GetRegistryString(kPlayerRegistryKey, name, std::string(), false);
}

bool GetPlayerRegistryBool(const std::string& name, bool defaultValue)
{
    // The comparison is case-sensitive: "Yes", other text and a missing value all give
    // defaultValue.
    const std::string text = GetPlayerRegistryString(name);
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    return defaultValue;
}
