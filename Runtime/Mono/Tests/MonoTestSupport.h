#pragma once
// Set-up shared by the tests that start the managed runtime: the data folder laid out at
// build time, the runtime started once per test process, and a recorder of log entries.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Mono/MonoRuntime.h"

#include <cstdio>
#include <string>
#include <vector>

namespace monotest
{
inline std::string DataFolder()
{
    return ZELVA_MONO_TEST_DATA;
}

inline std::vector<std::string> AssemblyFolders()
{
    return {DataFolder() + "/Managed", DataFolder() + "/Mono"};
}

inline std::string ConfigFolder()
{
    return DataFolder() + "/Mono/etc";
}

inline std::string LibraryPath()
{
    return DataFolder() + "/Mono/libmono.so";
}

// Set once StartRuntime ran in this process: a test that loads, fails to load or unloads the
// runtime itself then needs a process of its own (as ctest runs each test).
inline bool& RuntimeStartedForTheFixtures()
{
    static bool started = false;
    return started;
}

// Starts the runtime the first time (a process can start it only once).
inline bool StartRuntime()
{
    RuntimeStartedForTheFixtures() = true;
    static const bool started = LoadMonoRuntime(AssemblyFolders(), ConfigFolder(), LibraryPath());
    return started;
}

typedef logcapture::Entry LoggedEntry;

// Every logged entry's type and message since the first call.
inline std::vector<LoggedEntry>& LoggedEntries()
{
    return logcapture::Entries();
}

inline int CountLogged(const std::string& text)
{
    int count = 0;
    for (const LoggedEntry& entry : LoggedEntries())
        if (entry.message.find(text) != std::string::npos)
            ++count;
    return count;
}
} // namespace monotest
