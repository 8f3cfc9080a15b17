#include "Runtime/Mono/ScriptProcessExit.h"

#include "Platform/Win32/Registry.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

[[noreturn]] void ScriptEnvironmentExit(int exitCode)
{
    // Two threads that both call it: the first ends the process, the second waits for that.
    static std::atomic<bool> s_Ending{false};
    if (s_Ending.exchange(true))
        for (;;)
            pause();
    printf_console("Environment.Exit(%d) called by a script: the player ends with exit code %d, without its "
                   "clean-up.\n",
                   exitCode, exitCode);
    std::fflush(nullptr);
    registry::FlushPendingSyncs();
    _exit(exitCode);
}

void RegisterScriptProcessExit()
{
    if (gMonoFunctions.mono_add_internal_call == nullptr)
        return;
    // The runtime looks up the calls added by name before its own table.
    gMonoFunctions.mono_add_internal_call("System.Environment::Exit",
                                          reinterpret_cast<const void*>(&ScriptEnvironmentExit));
}
