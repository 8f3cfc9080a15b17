// The zelva_runner entry. It brings the run-time up in the player's order as far as the
// engine is built today, then says plainly where it stops; the rest of the start-up
// sequence (scripting runtime, engine initialisation, window, frame loop) is added here
// as the modules that carry it exist.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Objects/Misc/ProcessorFeatures.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/ErrorDetails.h"
#include "Runtime/Serialization/Files/LocalFileSystem.h"
#include "Runtime/WindowsPlayer/PlayerServices.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
bool gRuntimeInitialized = false;

// Main-thread identity, the memory manager's thread set-up, then every registered
// start-up callback in its order.
void RuntimeInitialize()
{
    if (gRuntimeInitialized)
        return;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    gRuntimeInitialized = true;
    MemoryManager::ThreadInitialize();
    StartupCallbackRegistry::ExecuteInitializations();
}

// Clean-up callbacks in reverse order, then the memory manager's final maintenance.
void RuntimeCleanup()
{
    if (!gRuntimeInitialized)
        return;
    gRuntimeInitialized = false;
    StartupCallbackRegistry::ExecuteCleanup();
    MemoryManager::FrameMaintenance(true);
    MemoryManager::ThreadCleanup();
}

// A start-up failure the player cannot go on from: the reason on the log and on standard
// error, then exit code 1.
[[noreturn]] void ExitWithFatalError(const char* reason, const std::string& details)
{
    std::string message = std::string(reason) + ": " + details;
    ErrorString(message.c_str());
    std::fprintf(stderr, "zelva_runner: %s\n%s\n", reason, details.c_str());
    std::fflush(nullptr);
    std::exit(1);
}

std::string ExecutableBaseName()
{
    std::string path = LocalFileSystem::GetApplicationPath();
    std::string::size_type slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0)
        name.erase(dot);
    return name;
}
} // namespace

int PlayerWinMain()
{
    // Numbers are read and written in the "C" locale whatever the user's locale is.
    std::setlocale(LC_NUMERIC, "C");

    RuntimeInitialize();

    if (!GetProcessorFeatures().sse2)
        ExitWithFatalError("SSE2 required", "This product requires a SSE2 capable CPU to run.");

    if (!ParsePlayerCommandLine())
    {
        RuntimeCleanup();
        return 0;
    }

    std::string dataFolder = FindDataFolder();
    std::string logPath = SetupPlayerLogFile(dataFolder);
    if (dataFolder.empty())
        ExitWithFatalError("Data folder not found", "There should be '" + ExecutableBaseName() +
                                                        "_Data'\r\nfolder next to the executable");

    printf_console("Data folder: %s\n", dataFolder.c_str());
    printf_console("Log file: %s\n", logPath.empty() ? "(none)" : logPath.c_str());
    printf_console("Run-time initialised: memory manager, start-up list and log are up.\n");

    // The managed runtime from the data folder: its assemblies in "Managed" and "Mono",
    // its configuration in "Mono/etc", the library "Mono/libmono.so".
    const std::vector<std::string> assemblyFolders = {dataFolder + "/Managed", dataFolder + "/Mono"};
    if (!LoadMonoRuntime(assemblyFolders, dataFolder + "/Mono/etc", dataFolder + "/Mono/libmono.so"))
        ExitWithFatalError("Failed to load mono", GetErrorDetails());
    SetMonoManagerDataFolder(dataFolder);
    printf_console("Scripting runtime loaded.\n");
    printf_console("The player is not built beyond this point yet: engine initialisation, window "
                   "and frame loop do not exist, so no game runs.\n");

    CleanupMono();
    RuntimeCleanup();
    UnloadMonoRuntime();
    return 2;
}

int main(int argc, char** argv)
{
    SetupArgv(argc, argv);
    return PlayerWinMain();
}
