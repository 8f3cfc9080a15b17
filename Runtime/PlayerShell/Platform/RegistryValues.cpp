// Typed registry values over the registry store of Platform/Win32 (see RegistryValues.h).

#include "Runtime/PlayerShell/Platform/RegistryValues.h"

#include "Runtime/Foundation/Strings/UnicodeConversion.h"

#include <cstdlib>
#include <vector>

// A binary value of exactly four bytes counts as a DWORD too. On failure, value is left untouched.
bool QueryRegistryDWord(registry::Root root, const std::string& keyPath, const std::string& valueName,
                        uint32_t& value, bool use32BitView)
{
    uint32_t type;
    std::vector<uint8_t> data;
    if (!registry::QueryValue(root, keyPath, valueName, type, data))
        return false;
    if ((type != registry::kRegDword && type != registry::kRegBinary) || data.size() != 4)
        return false;
    value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    return true;
}

uint32_t GetRegistryDWord(const std::string& keyPath, const std::string& valueName, uint32_t defaultValue,
                          bool use32BitView)
{
    uint32_t value;
    // A current-user value of the wrong type or size counts as missing, so the local machine's is
    // tried next.
    if (QueryRegistryDWord(registry::kCurrentUser, keyPath, valueName, value, use32BitView) ||
        QueryRegistryDWord(registry::kLocalMachine, keyPath, valueName, value, use32BitView))
        return value;
    return defaultValue;
}

bool QueryRegistryString(registry::Root root, const std::string& keyPath, const std::string& valueName,
                         std::string& value, bool use32BitView)
{
    uint32_t type;
    std::vector<uint8_t> data;
    // Data over the limit is refused as a whole, not cut.
    if (!registry::QueryValue(root, keyPath, valueName, type, data) || data.size() > 4096)
        return false;
    if (type != registry::kRegSz && type != registry::kRegMultiSz && type != registry::kRegExpandSz)
        return false;
    // An odd last byte is ignored: 5 bytes give 2 units. Data without one whole unit counts as no
    // value, so the caller's default applies.
    const size_t units = data.size() / 2;
    if (units == 0)
        return false;
    std::u16string wide(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        wide[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    // The terminating zero goes; a value stored without one (SetRegistryString's form) keeps
    // its last character.
    if (wide.back() == u'\0')
        wide.pop_back();
    std::string text;
    ConvertUTF16ToUTF8(wide.data(), wide.size(), text);
    // Cuts the text at its first zero character, so a kRegMultiSz value gives just its first
    // string.
    text = std::string(text.c_str());
    if (type == registry::kRegExpandSz)
    {
        // "%NAME%" becomes the variable's value; unknown names stay as written.
        std::string expanded;
        size_t at = 0;
        while (at < text.size())
        {
            size_t open = text.find('%', at);
            size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
            // Without a closing percent sign the rest is copied as it stands.
            if (close == std::string::npos)
            {
                expanded += text.substr(at);
                break;
            }
            expanded += text.substr(at, open - at);
            const std::string name = text.substr(open + 1, close - open - 1);
            // "%%" has an empty name and so stays "%%". With X set to 1, "a%X%b" becomes "a1b".
            const char* env = name.empty() ? nullptr : std::getenv(name.c_str());
            expanded += env != nullptr ? std::string(env) : text.substr(open, close - open + 1);
            // Goes on behind the closing sign in the source text, so percent signs inside a
            // substituted value are not expanded again.
            at = close + 1;
        }
        text = expanded;
    }
    // Assigned only here, so a failed query leaves the caller's string as it was.
    value = text;
    return true;
}

std::string GetRegistryString(const std::string& keyPath, const std::string& valueName,
                              const std::string& defaultValue, bool use32BitView)
{
    std::string value;
    // The first root with a usable string wins, which lets a user's setting override the
    // machine's.
    for (registry::Root root : {registry::kCurrentUser, registry::kLocalMachine, registry::kClassesRoot})
        if (QueryRegistryString(root, keyPath, valueName, value, use32BitView))
            return value;
    return defaultValue;
}

bool SetRegistryString(const std::string& keyPath, const std::string& valueName, const std::string& value,
                       bool use32BitView)
{
    std::u16string wide = UTF8ToWideString(value.c_str());
    std::vector<uint8_t> bytes;
    // Stores each unit low byte first, the order QueryRegistryString reads back.
    for (char16_t unit : wide)
    {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return registry::SetValue(registry::kCurrentUser, keyPath, valueName, registry::kRegSz, bytes.data(),
                              bytes.size());
}
