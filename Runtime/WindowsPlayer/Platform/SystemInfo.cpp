// System services over Linux: /proc, sysconf, uname and the registry store.

#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Web/CacheNames.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
// A file that cannot be opened reads the same as one whose first line is empty: both give the
// empty string, which GetDeviceUniqueIdentifier takes as "no identity here".
std::string ReadFirstLine(const char* path)
{
    std::ifstream file(path);
    std::string line;
    if (file)
        std::getline(file, line);
    return line;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
} // namespace

std::string ResolveNativePluginPath(const std::string& name)
{
    return ResolveNativePluginPathIn(FindDataFolder(), name);
}

// Only one folder is searched: "x86_64" wins over "x86", and "Plugins" itself is used only when
// neither subfolder exists. With "Plugins/x86_64" present, the name "foo" is tried as
// "Plugins/x86_64/foo.so" and then "Plugins/x86_64/libfoo.so"; a "foo.so" lying directly in
// "Plugins" is not seen.
std::string ResolveNativePluginPathIn(const std::string& dataFolder, const std::string& name)
{
    std::string folder = JoinPath(dataFolder, "Plugins");
    if (DirectoryExists(JoinPath(folder, "x86_64").c_str()))
        folder = JoinPath(folder, "x86_64");
    else if (DirectoryExists(JoinPath(folder, "x86").c_str()))
        folder = JoinPath(folder, "x86");
    const std::string path = JoinPath(folder, name) + ".so";
    if (FileExists(path.c_str()))
        return path;
    // Shared libraries are also named with the "lib" prefix.
    const std::string prefixed = JoinPath(folder, "lib" + name) + ".so";
    return FileExists(prefixed.c_str()) ? prefixed : name;
}

// The output is cleared before the arguments are checked, and the conversion goes through a local
// string, so a refused or failed call leaves it empty and not with old or partly converted text.
void WideToMultiByte(const char16_t* text, int length, std::string& out, unsigned codePage)
{
    out.clear();
    if (text == nullptr || length <= 0 || codePage != 65001)
        return;
    std::string converted;
    if (ConvertUTF16ToUTF8(text, size_t(length), converted))
        out = converted;
}

namespace systeminfo
{
int GetProcessorCount()
{
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it cannot tell, so callers get at least 1 and may divide by the
    // count.
    return count > 0 ? int(count) : 1;
}

int GetPhysicalCoreCount()
{
    return GetPhysicalProcessorCount();
}

int GetSystemMemorySizeMB()
{
    struct sysinfo info;
    if (::sysinfo(&info) != 0)
        return 0;
    // totalram counts blocks of mem_unit bytes, so both are multiplied in 64 bits before the
    // division. Adding 1048575 rounds up: 1048577 bytes give 2 MB, 1048576 give 1. A failed
    // sysinfo call gives 0.
    const unsigned long long bytes =
        (unsigned long long)info.totalram * (info.mem_unit != 0 ? info.mem_unit : 1);
    return int((bytes + 1048575ull) / 1048576ull);
}

int GetLanguageNumberForCode(const std::string& code)
{
    static const struct
    {
        const char* code;
        int number;
    } kLanguages[] = {
        {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"cs", 7},
        {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15},
        {"el", 16}, {"he", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
        {"lv", 24}, {"lt", 25}, {"nb", 26}, {"nn", 26}, {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29},
        {"ru", 30}, {"hr", 31}, {"sr", 31}, {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36},
        {"tr", 37}, {"uk", 38}, {"vi", 39},
    };
    // Only the part before the first '_', '-', '.' or '@' counts, so whole locale names can be
    // passed: "pt_BR.UTF-8" is cut to "pt" and gives 28, while "C.UTF-8" is cut to "c", which the
    // table lacks, and gives 42.
    std::string primary;
    for (char c : code)
    {
        if (c == '_' || c == '-' || c == '.' || c == '@')
            break;
        // Lower-casing by hand covers just A to Z and does not depend on the process's locale, so
        // "EN" matches "en" under any setting.
        primary.push_back(char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    for (const auto& language : kLanguages)
        if (primary == language.code)
            return language.number;
    return 42;
}

int GetSystemLanguage()
{
    // The order is the usual precedence of the locale variables. The first one that is not empty
    // decides, even when its language is unknown: with LC_ALL=C the answer is 42 and LANG is not
    // looked at.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return GetLanguageNumberForCode(value);
    }
    return 42;
}

int GetOSVersionNumber()
{
    // Worked out on the first call and kept, a failure included. The release must begin with two
    // numbers joined by a dot: "6.1.0-generic" gives 6 * 100 + 1 * 10 = 610, anything else -1.
    static const int number = []
    {
        utsname name;
        int major = 0, minor = 0;
        if (::uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2)
            return -1;
        return major * 100 + minor * 10;
    }();
    return number;
}

std::string GetOperatingSystem()
{
    utsname name;
    if (::uname(&name) != 0)
        return "Unknown Linux version";
    return std::string("Linux ") + name.release + " (" + name.version + ")" +
           (std::strcmp(name.machine, "x86_64") == 0 ? " 64bit" : "");
}

std::string TidyProcessorName(const std::string& name)
{
    std::string tidy;
    // A run of blanks shrinks to its last character, and leading blanks go because nothing was
    // kept before them. A blank at the very end stays, so "  A  B  " becomes "A B " with one
    // trailing blank.
    for (size_t i = 0; i < name.size(); ++i)
    {
        if (!IsBlank(name[i]))
            tidy.push_back(name[i]);
        else if (!tidy.empty() && (i + 1 == name.size() || !IsBlank(name[i + 1])))
            tidy.push_back(name[i]);
    }
    return tidy;
}

std::string GetProcessorType()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
    {
        // The first "model name" line decides, so on a machine with several processors the others
        // are not read. The plain "model" line does not match the ten characters, and a shorter
        // line simply compares unequal.
        if (line.compare(0, 10, "model name") == 0)
        {
            size_t colon = line.find(':');
            if (colon != std::string::npos)
            {
                std::string value = line.substr(colon + 1);
                // The text after the colon starts with a blank, which the tidying drops.
                return TidyProcessorName(value);
            }
        }
    }
    return "Unknown";
}

std::string GetDeviceModel()
{
    static const std::string model = []
    {
        char text[512];
        // snprintf cuts the text at 511 characters and terminates it, so a long processor name can
        // cost the memory part but cannot overrun the buffer.
        std::snprintf(text, sizeof(text), "%s (%d MB)", GetProcessorType().c_str(), GetSystemMemorySizeMB());
        return std::string(text);
    }();
    return model;
}

std::string GetDeviceName()
{
    static const std::string name = []
    {
        char host[1024] = {};
        // One byte less than the zeroed buffer is offered, so the name stays terminated even when
        // gethostname truncates it without writing a zero.
        if (::gethostname(host, sizeof(host) - 1) != 0 || host[0] == '\0')
            return std::string(".");
        return std::string(host);
    }();
    return name;
}

std::string GetRegistryDeviceId()
{
    static const char kNull[] = "{00000000-0000-0000-0000-000000000000}";
    const std::string keyPath = "Software\\Zelva Technologies";
    uint32_t type;
    std::vector<uint8_t> data;
    if (registry::QueryValue(registry::kCurrentUser, keyPath, "DeviceId", type, data))
    {
        std::string text(data.begin(), data.end());
        // The stored bytes include the terminating zero written below; going through c_str() cuts
        // the text there, so the zero does not become part of the ID.
        text = std::string(text.c_str());
        return text.empty() ? kNull : text;
    }
    uint8_t bytes[16] = {};
    FILE* random = std::fopen("/dev/urandom", "rb");
    const bool ok = random != nullptr && std::fread(bytes, 1, sizeof(bytes), random) == sizeof(bytes);
    if (random != nullptr)
        std::fclose(random);
    // Without 16 random bytes nothing is stored, so a later call can still create a real ID.
    if (!ok)
        return kNull;
    // These two lines mark the bytes as a random (version 4) GUID: the high half of byte 6 becomes
    // 4 and the top two bits of byte 8 become 10. For example 0xAB turns into 0x4B in byte 6, and
    // 0xFF into 0xBF in byte 8.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens, 2 braces and the terminating zero make 39.
    char guid[39];
    std::snprintf(guid, sizeof(guid),
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    // Stored with its terminating zero, as the registry's string form.
    if (!registry::SetValue(registry::kCurrentUser, keyPath, "DeviceId", registry::kRegSz, guid,
                            std::strlen(guid) + 1))
        return kNull;
    return guid;
}

std::string GetDeviceUniqueIdentifier()
{
    static std::once_flag once;
    static std::string identifier;
    // call_once lets several threads ask at the same time: one computes the identifier and the
    // others wait for it. Trailing blanks are removed before hashing, since one stray character
    // would give a wholly different hash. The registry ID is read or created only when the machine
    // file yields nothing.
    std::call_once(once,
                   []
                   {
                       std::string text = ReadFirstLine("/etc/machine-id");
                       while (!text.empty() && IsBlank(text.back()))
                           text.pop_back();
                       if (text.empty())
                           text = GetRegistryDeviceId();
                       identifier =
                           GenerateHash(reinterpret_cast<const unsigned char*>(text.data()), text.size());
                   });
    return identifier;
}
} // namespace systeminfo

std::string GetUserLocalLowFolder()
{
    // The string is allocated once and not deleted, so the returned reference stays valid even
    // while other static objects are destroyed at exit. Changes to the environment after the first
    // call have no effect. A relative XDG_DATA_HOME is passed over in favour of HOME.
    static const std::string* folder = []
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        if (data != nullptr && data[0] == '/')
            return new std::string(data);
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0')
            return new std::string();
        return new std::string(std::string(home) + "/.local/share");
    }();
    return *folder;
}
