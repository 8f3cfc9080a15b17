// The steps of the player's start-up order that are more than a call (data folder check, Mono
// paths, crash report, screen overrides) and the process-wide player state. The order
// itself and the main window are in Main/PlayerMain.cpp.

#include "Runtime/WindowsPlayer/PlayerWinMain.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/Files/LocalFileSystem.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/WindowsPlayer/Platform/CrashExceptionFilter.h"
#include "Runtime/WindowsPlayer/Platform/CrashHandler.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifndef ZELVA_BUILD_REVISION
#define ZELVA_BUILD_REVISION "local"
#endif

namespace
{
bool gWindowActive = true;
bool gStarted = false;
bool gQuitting = false;
bool gCleanedUp = false;
bool gSplashActive = false;
void* gMainWindow = nullptr;
int gShowCommand = 0;
zelva::CrashHandler* gCrashHandler = nullptr;
// Where the crash callback copies the log from (the data folder's "output_log.txt"), kept as
// a fixed buffer so the callback needs no heap.
char gCrashLogSource[4096];
} // namespace

bool IsPlayerWindowActive()
{
    return gWindowActive;
}
void SetPlayerWindowActive(bool active)
{
    gWindowActive = active;
}
bool IsPlayerStarted()
{
    return gStarted;
}
void SetPlayerStarted(bool started)
{
    gStarted = started;
}
bool IsPlayerQuitting()
{
    return gQuitting;
}
void SetPlayerQuitting()
{
    gQuitting = true;
}
bool IsPlayerCleanedUp()
{
    return gCleanedUp;
}
void SetPlayerCleanedUp()
{
    gCleanedUp = true;
}
bool IsPlayerSplashActive()
{
    return gSplashActive;
}
void SetPlayerSplashActive(bool active)
{
    gSplashActive = active;
}
void* GetPlayerMainWindow()
{
    return gMainWindow;
}
void SetPlayerMainWindow(void* window)
{
    gMainWindow = window;
}
int GetPlayerShowCommand()
{
    return gShowCommand;
}
void SetPlayerShowCommand(int showCommand)
{
    gShowCommand = showCommand;
}

std::string GetPlayerExecutableBaseName()
{
    std::string path = LocalFileSystem::GetApplicationPath();
    std::string::size_type slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0)
        name.erase(dot);
    return name;
}

std::string MakeDataFolderMissingDetail(const std::string& executableBaseName)
{
    return "There should be '" + executableBaseName + "_Data'\r\nfolder next to the executable";
}

void ExitIfDataFolderMissing(const std::string& dataFolder)
{
    if (!dataFolder.empty())
        return;
    AddErrorDetails("There should be '%s_Data'\r\nfolder next to the executable",
                    GetPlayerExecutableBaseName().c_str());
    ExitWithFatalError("Data folder not found");
}

PlayerMonoPaths MakePlayerMonoPaths(const std::string& dataFolder)
{
    PlayerMonoPaths paths;
    paths.managedFolder = JoinPath(dataFolder, "Managed");
    paths.monoFolder = JoinPath(dataFolder, "Mono");
    paths.configFolder = JoinPath(paths.monoFolder, "etc");
    paths.libraryPath = JoinPath(paths.monoFolder, "libmono.so");
    return paths;
}

std::string GetPlayerCrashInformationText()
{
    return std::string("Zelva ") + GetBuildEngineVersion() + "_" + ZELVA_BUILD_REVISION;
}

void PlayerCrashCallback(const char* crashFolder)
{
    // Runs inside the crash path: no heap, plain system calls only. The cursor is not
    // released here: the window layer shows no cursor of its own, and its calls take locks
    // the crashed thread may hold.
    static const char kLine[] = "**** Crash! ****\n";
    printf_console("%s", kLine);
    if (gCrashLogSource[0] == '\0' || crashFolder == nullptr)
        return;
    char target[4096];
    int written =
        std::snprintf(target, sizeof(target), "%s%soutput_log.txt", crashFolder,
                      crashFolder[0] != '\0' && crashFolder[std::strlen(crashFolder) - 1] == '/' ? "" : "/");
    if (written <= 0 || size_t(written) >= sizeof(target))
        return;
    int in = ::open(gCrashLogSource, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    // Private as the rest of the report; the folder was just made, so nothing may be there yet.
    int out = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out >= 0)
    {
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(in, buffer, sizeof(buffer))) > 0)
            if (::write(out, buffer, size_t(count)) != count)
                break;
        ::close(out);
    }
    ::close(in);
}

void InitializePlayerCrashReport(const std::string& logPath)
{
    if (gCrashHandler != nullptr)
        return;
    const std::string dataFolder = FindDataFolder();
    const std::string source = dataFolder.empty() ? std::string() : GetDefaultPlayerLogPath(dataFolder);
    std::snprintf(gCrashLogSource, sizeof(gCrashLogSource), "%s", source.c_str());

    const std::string information = GetPlayerCrashInformationText();
    const std::string folder = LocalFileSystem::GetApplicationFolder();
    gCrashHandler = new zelva::CrashHandler(nullptr, "Zelva Player", information.c_str(), folder.c_str());
    gCrashHandler->SetCrashCallback(PlayerCrashCallback, GetNoDialogs());
    gCrashHandler->Install();
    if (!logPath.empty())
        gCrashHandler->AddFile(logPath.c_str(), "Output log file");
    InstallCrashExceptionFilter();
}

void ShutdownPlayerCrashReport()
{
    if (gCrashHandler == nullptr)
        return;
    UninstallCrashExceptionFilter();
    gCrashHandler->UninstallAndDestroy();
    gCrashHandler = nullptr;
}

void StoreCommandLineScreenOverrides()
{
    const CommandLineScreenOverrides& overrides = GetCommandLineScreenOverrides();
    if (overrides.width > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Width", overrides.width);
    if (overrides.height > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Height", overrides.height);
    if (overrides.quality >= 0)
        PlayerPrefs::SetInt(kQualityPreferenceKey, overrides.quality);
    if (overrides.fullscreenMode >= 0)
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", overrides.fullscreenMode);
}
