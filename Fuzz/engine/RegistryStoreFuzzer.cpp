// Feeds arbitrary bytes as the value file of one registry key (a store file truncated, garbled
// or written by someone else) and reads, writes and deletes through the store and the player
// preferences on top of it: reads give what is there or their default, and a write after the
// damage is read back.
#include "Fuzz/FuzzTargets.h"
#include "Platform/Win32/Registry.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
const char kRegistryFuzzKey[] = "Software\\Fuzz Company\\Fuzz Game";

bool RegistryFuzzNames(std::string& company, std::string& product)
{
    company = "Fuzz Company";
    product = "Fuzz Game";
    return true;
}

// The key's folder in a private store inside the target's scratch folder, made once.
const std::string& RegistryFuzzKeyFolder()
{
    static const std::string folder = []
    {
        const std::string store = std::string(ZelvaFuzzScratchFolder()) + "/registry";
        if (mkdir(store.c_str(), 0700) != 0)
            abort();
        registry::SetStoreFolder(store);
        SetPlayerPrefsNamesFunction(&RegistryFuzzNames);
        if (!registry::CreateKey(registry::kCurrentUser, kRegistryFuzzKey))
            abort();
        return registry::GetKeyFolder(registry::kCurrentUser, kRegistryFuzzKey);
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = RegistryFuzzKeyFolder() + "/.values";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        abort();
    std::fclose(out);

    // Whatever the file holds, the typed reads stay inside it.
    static const char* const kKeys[] = {"a", "Screenmanager Resolution Width", "", "name"};
    for (const char* key : kKeys)
    {
        PlayerPrefs::GetInt(key, 7);
        PlayerPrefs::GetFloat(key, 7.0f);
        PlayerPrefs::GetString(key, "d");
        PlayerPrefs::HasKey(key);
        uint32_t type = 0;
        std::vector<uint8_t> bytes;
        if (registry::QueryValue(registry::kCurrentUser, kRegistryFuzzKey, key, type, bytes) &&
            bytes.size() > size)
            abort(); // a value is never larger than the file it came from
    }

    // A write over the damaged file is kept and read back, beside what could be read.
    if (!PlayerPrefs::SetInt("fuzz written", 1234))
        abort();
    if (PlayerPrefs::GetInt("fuzz written", 0) != 1234)
        abort();
    PlayerPrefs::DeleteKey("fuzz written");
    if (PlayerPrefs::HasKey("fuzz written"))
        abort();
    return 0;
}
