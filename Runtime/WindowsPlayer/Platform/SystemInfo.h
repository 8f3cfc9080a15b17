#pragma once
// Small system services the player and the engine ask of the operating system: where a
// native plug-in lies, typed registry values (over the registry store of Platform/Win32),
// system information behind the scripts' SystemInfo and Application properties, and the
// per-user data and temporary folders. Costly or stable answers are computed once.

#include "Runtime/PlayerShell/Platform/RegistryValues.h"

#include <cstdint>
#include <string>

// "<data folder>/Plugins[/x86_64 or /x86]/<name>.so" (or ".../lib<name>.so") when that file
// exists, else the name.
std::string ResolveNativePluginPath(const std::string& name);
// The same search in the given data folder.
std::string ResolveNativePluginPathIn(const std::string& dataFolder, const std::string& name);

// UTF-16 text of the given length (in units) to an engine string. Every caller asks for UTF-8
// (codePage 65001); other code pages are not known here and give the empty string, as does a
// length of 0 or text that cannot be converted.
void WideToMultiByte(const char16_t* text, int length, std::string& out, unsigned codePage = 65001);

namespace systeminfo
{
int GetProcessorCount();
// Physical cores, 1 to 64.
int GetPhysicalCoreCount();
// Physical memory in MB, rounded up.
int GetSystemMemorySizeMB();
// The engine's language number of the user's language ("LANG"/"LC_ALL"/"LC_MESSAGES"); 42
// for languages without one.
int GetSystemLanguage();
// The language number of an ISO 639-1 code ("en" -> 10); 42 for others.
int GetLanguageNumberForCode(const std::string& code);
// Kernel version as major x 100 + minor x 10, or -1.
int GetOSVersionNumber();
// "Linux <release> (<version>)" from uname; "Unknown Linux version" when it fails.
std::string GetOperatingSystem();
// The processor's model name, white space tidied; "Unknown" when none is known.
std::string GetProcessorType();
// Keeps a blank only after something kept and when last or followed by a non-blank.
std::string TidyProcessorName(const std::string& name);
// "<processor type> (<memory> MB)".
std::string GetDeviceModel();
// The host name; "." when unknown.
std::string GetDeviceName();
// 40 lower-case hexadecimal digits: SHA-1 of the machine identity ("/etc/machine-id"), else of
// the registry device ID.
std::string GetDeviceUniqueIdentifier();
// A GUID text kept in the registry ("Software\Zelva Technologies", "DeviceId"), created on
// first use; "{00000000-0000-0000-0000-000000000000}" when it cannot be kept.
std::string GetRegistryDeviceId();
} // namespace systeminfo

// The user's local application-data folder: "$XDG_DATA_HOME" when it is an absolute path,
// else "~/.local/share"; no trailing separator; found once and kept; empty without a home.
// The user's temporary folder is GetUserTempFolder (PlayerServices.h).
std::string GetUserLocalLowFolder();
