#pragma once
// Set-up shared by the tests that start the managed runtime: the data folder laid out at
// build time, the runtime started once per test process, and a recorder of log entries.

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Mono/MonoRuntime.h"

#include <cstdarg>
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

// Starts the runtime the first time (a process can start it only once).
inline bool StartRuntime()
{
    static const bool started = LoadMonoRuntime(AssemblyFolders(), ConfigFolder(), LibraryPath());
    return started;
}

struct LoggedEntry
{
    LogType type;
    std::string message;
};

// Every logged entry's type and message (the recorder is installed once per process).
inline std::vector<LoggedEntry>& LoggedEntries()
{
    static std::vector<LoggedEntry> entries;
    static bool installed = false;
    if (!installed)
    {
        installed = true;
        AddLogHandler(
            [](LogType type, const char* format, va_list args)
            {
                char buffer[8192];
                vsnprintf(buffer, sizeof(buffer), format, args);
                std::string message = buffer;
                while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
                    message.pop_back();
                LoggedEntries().push_back({type, message});
            });
    }
    return entries;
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
