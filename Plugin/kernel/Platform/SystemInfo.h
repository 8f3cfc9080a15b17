#pragma once
// What the kernel reports about the machine: system names, the screen size and the user's
// language.
#include <vector>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class IHost;

namespace Internal
{
nb::string GetOsName();          // "Linux"
nb::string GetDeviceName();      // "Desktop"
nb::string GetCpuArchitecture(); // the processor family, "x86_64" on this build
// The kernel release as "major.minor"; "?" when it cannot be read.
nb::string GetOsVersion();
// The "major.minor" of a kernel release text ("6.1.0-18-amd64" gives "6.1"); "?" when the text
// does not begin with two numbers.
nb::string FormatOsVersion(const char* release);

// The screen size and the largest client area. The kernel has no window system of its own, so
// it asks the host for the screen size; without a host every value is 0. The largest client
// area is taken to be the whole screen.
void GetScreenResolution(IHost* host, int& screenWidth, int& screenHeight, int& maxClientWidth,
                         int& maxClientHeight);

// Normalises a language tag in place to a short code: "en-US" -> "en", "pt_PT" -> "pp",
// "zh-Hant-TW" and "zh_TW" -> "zt".
void NormalizeLanguageTag(nb::string& tag);
// Replaces languages with the user's UI language as one normalised tag, taken from the first
// set of LC_ALL, LC_MESSAGES and LANG ("de_AT.UTF-8" gives "de"). Without a readable language
// the list holds one empty tag.
void GetPreferredLanguages(std::vector<nb::string>& languages);
// The tag "language-country" of a POSIX locale name ("en_US.UTF-8@euro" gives "en-US"); the
// names "C" and "POSIX" (with any codeset) have neither part and give "-".
nb::string LocaleNameToTag(const char* localeName);
} // namespace Internal
} // namespace nbprv
