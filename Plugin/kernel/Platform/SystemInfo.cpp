/*
 * Answers questions about the operating system, the processor, the screen and the user's language,
 * and keeps no state between calls. Two chains do the parsing: GetOsVersion passes the uname
 * release to FormatOsVersion, and GetPreferredLanguages takes a locale name from the environment
 * through LocaleNameToTag and then NormalizeLanguageTag. Text that cannot be read becomes "?" or
 * an empty part rather than an error.
 */
#include "Plugin/kernel/Platform/SystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/utsname.h>

#include "Plugin/kernel/Host/IHost.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace Internal
{
namespace
{
// A locale name part is taken when it has 1 to 8 characters (it must fit a 9-character buffer
// with its terminator), else it counts as unreadable.
nb::string TakeName(const char* begin, size_t length)
{
    return length >= 1 && length <= 8 ? nb::string(begin, length) : nb::string();
}

bool BeginsWith(const nb::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}
} // namespace

nb::string GetOsName()
{
    return "Linux";
}

nb::string GetDeviceName()
{
    return "Desktop";
}

// Chosen when the code is compiled, so a 32-bit x86 build reports "x86" even on a 64-bit
// processor.
nb::string GetCpuArchitecture()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__i386__)
    return "x86";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "?";
#endif
}

nb::string FormatOsVersion(const char* release)
{
    if (release == nullptr)
        return "?";
    int major = 0;
    int minor = 0;
    // At most nine characters per number keep each value inside an int, and the joined text, at
    // most 19 characters, inside the buffer below. "6" alone converts one number and gives "?".
    if (std::sscanf(release, "%9d.%9d", &major, &minor) != 2)
        return "?";
    char text[32];
    std::snprintf(text, sizeof(text), "%d.%d", major, minor);
    return text;
}

nb::string GetOsVersion()
{
    utsname name{};
    if (uname(&name) != 0)
        return "?";
    return FormatOsVersion(name.release);
}

void GetScreenResolution(IHost* host, int& screenWidth, int& screenHeight, int& maxClientWidth,
                         int& maxClientHeight)
{
    screenWidth = host != nullptr ? host->GetScreenWidth() : 0;
    screenHeight = host != nullptr ? host->GetScreenHeight() : 0;
    maxClientWidth = screenWidth;
    maxClientHeight = screenHeight;
}

void NormalizeLanguageTag(nb::string& tag)
{
    const size_t separator = tag.find_first_of("-_");
    if (separator == nb::string::npos)
    {
        tag = Util::ToLower(tag);
        return;
    }
    if (tag == "pt-PT" || tag == "pt_PT")
    {
        tag = "pp";
        return;
    }
    // The comparison is case-sensitive. "zh-CN" fails it and leaves this function as "zh".
    if ((tag.size() >= 7 && (BeginsWith(tag, "zh_Hant") || BeginsWith(tag, "zh-Hant"))) ||
        (tag.size() >= 5 && (BeginsWith(tag, "zh_TW") || BeginsWith(tag, "zh-TW"))))
    {
        tag = "zt";
        return;
    }
    // A bare "-" has nothing before the separator and becomes the empty tag.
    tag = Util::ToLower(tag.substr(0, separator));
}

nb::string LocaleNameToTag(const char* localeName)
{
    nb::string language;
    nb::string country;
    if (localeName != nullptr)
    {
        // language[_territory][.codeset][@modifier]; "C" and "POSIX" (with any codeset) name no
        // language.
        const size_t end = std::strcspn(localeName, ".@");
        const nb::string name(localeName, end);
        if (name != "C" && name != "POSIX")
        {
            const size_t languageLength = std::strcspn(localeName, "_.@");
            language = TakeName(localeName, languageLength);
            // "en_US.UTF-8" has end 5 and languageLength 2, so the country starts at index 3 and
            // is 5 - 2 - 1 = 2 characters long. "de" has no territory and gives "de-".
            if (languageLength < end && localeName[languageLength] == '_')
                country = TakeName(localeName + languageLength + 1, end - languageLength - 1);
        }
    }
    return language + "-" + country;
}

void GetPreferredLanguages(std::vector<nb::string>& languages)
{
    const char* localeName = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. The first one with text wins even when it names no
        // language: LC_ALL=C hides LANG=de_DE.
        if (value != nullptr && value[0] != '\0')
        {
            localeName = value;
            break;
        }
    }
    nb::string tag = LocaleNameToTag(localeName);
    NormalizeLanguageTag(tag);
    languages.clear();
    languages.push_back(tag);
}
} // namespace Internal
} // namespace nbprv
