// Player preferences over the registry store, with the registry's value types: integers as
// REG_DWORD (4 bytes), floats as REG_DWORD holding an 8-byte double, strings as REG_BINARY
// (UTF-8 and one zero byte).

#include "Runtime/PlayerShell/PlayerPrefs.h"

#include "Platform/Win32/Registry.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace
{
std::atomic<PlayerPrefsNamesFunction> gNamesFunction{nullptr};

bool NamesFromPlayerSettings(std::string& companyName, std::string& productName)
{
    PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return false;
    companyName = settings->companyName;
    productName = settings->productName;
    return true;
}

bool GetNames(std::string& company, std::string& product)
{
    PlayerPrefsNamesFunction function = gNamesFunction.load();
    return function != nullptr ? function(company, product) : NamesFromPlayerSettings(company, product);
}

// The registry's value name of a key: the bytes up to the first zero.
std::string CStringPrefix(const std::string& text)
{
    return std::string(text.c_str());
}

// Reads the hashed name, else the bare one.
bool QueryPreference(const std::string& keyPath, const std::string& key, uint32_t& type,
                     std::vector<uint8_t>& data)
{
    if (keyPath.empty())
        return false;
    return registry::QueryValue(registry::kCurrentUser, keyPath, PlayerPrefs::GetValueName(key), type,
                                data) ||
           registry::QueryValue(registry::kCurrentUser, keyPath, CStringPrefix(key), type, data);
}

// A name that makes exactly one part of the key path (the store splits at "\\" and "/").
bool IsSingleKeyPart(const std::string& name)
{
    return !name.empty() && name.find_first_of("\\/") == std::string::npos;
}

bool SetPreference(const std::string& key, uint32_t type, const void* data, size_t size, bool& keyOpened)
{
    keyOpened = false;
    const std::string keyPath = PlayerPrefs::GetKeyPath();
    if (keyPath.empty() || !registry::CreateKey(registry::kCurrentUser, keyPath))
        return false;
    keyOpened = true;
    return registry::SetValue(registry::kCurrentUser, keyPath, PlayerPrefs::GetValueName(key), type, data,
                              size);
}
} // namespace

void SetPlayerPrefsNamesFunction(PlayerPrefsNamesFunction function)
{
    gNamesFunction.store(function);
}

uint32_t PlayerPrefs::HashKey(const std::string& key)
{
    uint32_t hash = 5381;
    for (char c : key)
    {
        if (c == '\0')
            break;
        // The byte is taken as signed: 0x80-0xFF are sign-extended before the XOR.
        hash = (hash * 33u) ^ uint32_t(int32_t(static_cast<signed char>(c)));
    }
    return hash;
}

std::string PlayerPrefs::GetValueName(const std::string& key)
{
    return CStringPrefix(key) + "_h" + std::to_string(HashKey(key));
}

std::string PlayerPrefs::GetKeyPath()
{
    std::string company, product;
    if (!GetNames(company, product))
        return std::string();
    return "Software\\" + company + "\\" + product;
}

bool PlayerPrefs::SetInt(const std::string& key, int value, bool* valueStored)
{
    uint8_t bytes[4];
    const uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(bits >> (8 * i));
    bool opened;
    const bool stored = SetPreference(key, registry::kRegDword, bytes, sizeof(bytes), opened);
    if (valueStored != nullptr)
        *valueStored = stored;
    return opened;
}

bool PlayerPrefs::SetFloat(const std::string& key, float value, bool* valueStored)
{
    const double wide = value;
    uint64_t bits;
    std::memcpy(&bits, &wide, sizeof(bits));
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(bits >> (8 * i));
    bool opened;
    const bool stored = SetPreference(key, registry::kRegDword, bytes, sizeof(bytes), opened);
    if (valueStored != nullptr)
        *valueStored = stored;
    return opened;
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    std::vector<uint8_t> bytes(value.begin(), value.end());
    bytes.push_back(0);
    bool opened;
    return SetPreference(key, registry::kRegBinary, bytes.data(), bytes.size(), opened);
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    uint32_t type;
    std::vector<uint8_t> data;
    if (!QueryPreference(GetKeyPath(), key, type, data))
        return defaultValue;
    if ((type != registry::kRegDword && type != registry::kRegBinary) || data.size() != 4)
        return defaultValue;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(data[size_t(i)]) << (8 * i);
    return int32_t(bits);
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    uint32_t type;
    std::vector<uint8_t> data;
    if (!QueryPreference(GetKeyPath(), key, type, data))
        return defaultValue;
    if ((type != registry::kRegDword && type != registry::kRegBinary) || data.size() != 8)
        return defaultValue;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(data[size_t(i)]) << (8 * i);
    double wide;
    std::memcpy(&wide, &bits, sizeof(wide));
    return float(wide);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    uint32_t type;
    std::vector<uint8_t> data;
    if (!QueryPreference(GetKeyPath(), key, type, data) || data.empty())
        return defaultValue;
    if (type == registry::kRegBinary)
    {
        size_t length = 0;
        while (length < data.size() && data[length] != 0)
            ++length;
        return std::string(data.begin(), data.begin() + std::ptrdiff_t(length));
    }
    if (type == registry::kRegSz)
    {
        for (uint8_t byte : data)
            if (byte >= 0x80)
                return defaultValue;
        size_t length = 0;
        while (length < data.size() && data[length] != 0)
            ++length;
        return std::string(data.begin(), data.begin() + std::ptrdiff_t(length));
    }
    return defaultValue;
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    uint32_t type;
    std::vector<uint8_t> data;
    return QueryPreference(GetKeyPath(), key, type, data);
}

void PlayerPrefs::DeleteKey(const std::string& key)
{
    const std::string keyPath = GetKeyPath();
    if (keyPath.empty())
        return;
    registry::DeleteValue(registry::kCurrentUser, keyPath, GetValueName(key));
    registry::DeleteValue(registry::kCurrentUser, keyPath, CStringPrefix(key));
}

void PlayerPrefs::DeleteAll()
{
    std::string company, product;
    if (!GetNames(company, product))
        return;
    const std::string keyPath = GetKeyPath();
    // The product's key with everything below it is the game's own only when both names are
    // single non-empty parts. With an empty or multi-part name the key path is a shorter one
    // ("Software\<company>", "Software\<product>" or "Software"), which holds other games'
    // preferences below it: then only the values of that key go.
    if (IsSingleKeyPart(company) && IsSingleKeyPart(product))
        registry::DeleteKeyTree(registry::kCurrentUser, keyPath);
    else
        registry::DeleteAllValues(registry::kCurrentUser, keyPath);
}
