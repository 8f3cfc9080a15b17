#pragma once
// Player preferences: small named integers, floats and strings a game keeps between runs,
// in the registry key "Software\<companyName>\<productName>" of the current user (names
// from the player settings). Each value is stored under "<key>_h<hash>" (djb2 with XOR over
// the key's signed bytes, unsigned decimal); a value under the bare key (older players) is
// still read. Every write goes to the store at once.

#include <cstdint>
#include <string>

class PlayerPrefs
{
public:
    // False only when the key cannot be created; `valueStored` (when given) tells whether the
    // store also took the value.
    static bool SetInt(const std::string& key, int value, bool* valueStored = nullptr);
    static bool SetFloat(const std::string& key, float value, bool* valueStored = nullptr);
    static bool SetString(const std::string& key, const std::string& value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    // Removes the game's key with everything below it. When the company or product name is
    // empty (or not one key part), the key path is a shared one ("Software\<company>",
    // "Software\<product>", "Software") and only its own values are removed.
    static void DeleteAll();

    // The stored value name of a key ("a" -> "a_h177604").
    static std::string GetValueName(const std::string& key);
    static uint32_t HashKey(const std::string& key);
    // The registry key path of the game ("Software\<company>\<product>"); empty without player
    // settings (then every operation fails and reads give their default).
    static std::string GetKeyPath();
};

// Where the company and product names come from: the player settings by default; tests and
// tools install their own (null restores the default).
typedef bool (*PlayerPrefsNamesFunction)(std::string& companyName, std::string& productName);
void SetPlayerPrefsNamesFunction(PlayerPrefsNamesFunction function);
