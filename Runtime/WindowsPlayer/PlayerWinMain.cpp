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
// Used when the build defines no revision of its own. A definition from outside must be a string
// literal or other text expression, since GetPlayerCrashInformationText appends it to a string.
#define ZELVA_BUILD_REVISION "local"
#endif

namespace
{
// These are plain variables without locks or atomics, so they depend on being read and written on
// the main thread. The setters just store: they send no message and touch no window, and keeping
// the flags consistent with each other is up to the callers.
bool gWindowActive = true;
bool gStarted = false;
bool gQuitting = false;
bool gCleanedUp = false;
bool gSplashActive = false;
void* gMainWindow = nullptr;
int gShowCommand = 0;
// Not null exactly while a crash handler made by InitializePlayerCrashReport exists; both the
// set-up and the shutdown use it to tell whether there is anything to do.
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
// Takes no argument, unlike the setter for the started flag, because the change goes one way.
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

// Cuts the folder first and the extension second, so a dot in a folder name does no harm:
// "/opt/my.game/zelva_runner.x86_64" gives "zelva_runner". Only the last extension goes, so
// "game.v2.x86" gives "game.v2".
std::string GetPlayerExecutableBaseName()
{
    std::string path = LocalFileSystem::GetApplicationPath();
    std::string::size_type slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string::size_type dot = name.rfind('.');
    // A dot at position 0 starts a hidden file's name rather than an extension; erasing from there
    // would leave an empty name.
    if (dot != std::string::npos && dot != 0)
        name.erase(dot);
    return name;
}

// The same wording is the format string in ExitIfDataFolderMissing, so a change to one belongs in
// the other too.
std::string MakeDataFolderMissingDetail(const std::string& executableBaseName)
{
    return "There should be '" + executableBaseName + "_Data'\r\nfolder next to the executable";
}

bool IsPlayerHelpRequest(int argc, char** argv)
{
    // Starts after the program's path. The comparison is exact and case-sensitive, unlike the
    // player's one-dash options, and an argument that merely begins with "--help" does not match.
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && std::strcmp(argv[i], "--help") == 0)
            return true;
    return false;
}

// Returns a string literal, so the caller must not free it. The limits and defaults quoted here
// are plain text with no link to the code that applies them; changing an option means changing its
// line here as well.
const char* GetPlayerCommandLineHelp()
{
    return "usage: zelva_runner [OPTION...]\n"
           "Plays the game in <executable>_Data beside it (or DataSource, or Data). Options start with one\n"
           "dash and match without regard to case; a value follows its option, a missing one reads as "
           "empty,\n"
           "a word where a number belongs as 0, and an option the player does not know is left to the\n"
           "game's scripts (Application.HasARGV). --help (two dashes) prints this and starts nothing.\n"
           "\n"
           "Start-up and log:\n"
           "  -batchmode                 no window, null graphics device, no input, splash or selector\n"
           "  -nolog                     no log file (the log goes to the console only)\n"
           "  -logfile PATH              the log file (default: output_log.txt in the data folder)\n"
           "  -cleanedLogFile PATH       a second log without the source locations\n"
           "  -stackTraceLogType TYPE    None, ScriptOnly or Full\n"
           "  -automated                 an automated run (Application.isHumanControllingUs is false)\n"
           "  -runUnitTests              Application.isRunningUnitTests is true\n"
           "  -single-instance           end at once when another instance of this player runs\n"
           "  -silent-crashes, -no-dialogs  no error dialogs\n"
           "  -dbgbreak                  stop in the debugger at start-up\n"
           "Window and screen (the sizes are remembered for the next run):\n"
           "  -screen-width N            window width, at least 300\n"
           "  -screen-height N           window height, at least 200\n"
           "  -screen-fullscreen N       1 full screen, 0 windowed\n"
           "  -screen-quality N          quality level, greater than 0\n"
           "  -monitor N                 the display to open on, counted from 1\n"
           "  -multidisplay              displays in the order the system lists them\n"
           "  -popupwindow               a window without a frame\n"
           "  -show-screen-selector      the resolution dialog even when the settings hide it\n"
           "  -parentHWND HANDLE         a child window of that window (decimal or 0x hexadecimal)\n"
           "  -nscreenid ID              a hidden window driven by the shared-memory screen bridge\n"
           "Graphics device (default: OpenGL core when windowed, the null device in batch mode):\n"
           "  -force-glcore, -force-glcoreXY   OpenGL core, at version X.Y (32 to 45)\n"
           "  -force-gles, -force-gles20/30/31/31aep   OpenGL ES\n"
           "  -force-opengl              the legacy OpenGL device\n"
           "  -force-d3d9, -force-d3d11, -force-d3d12   in-memory devices that check but draw nothing\n"
           "  -force-gfx-direct, -force-gfx-st, -force-gfx-mt   device threading\n"
           "  -adapter N, -gpu N         adapter and GPU of the Direct3D devices\n"
           "  -enable-stereoscopic3d, -force-desktop-glcontext, -no-extensions, -force-clamped\n"
           "Environment: ZELVA_LOG_FILE replaces the log file's path; ZELVA_AUDIO_OUTPUT=none runs without\n"
           "sound; XDG_CONFIG_HOME holds the preferences (zelva-registry), XDG_DATA_HOME the persistent "
           "data,\n"
           "TMPDIR the temporary cache.\n";
}

std::string MakeDataFolderWithoutMainDataDetail(const std::string& candidate)
{
    // Two cases have nothing to add: the folder does not exist, which the first detail line
    // already covers, or it does hold mainData. What is left is a folder with the right name and
    // the wrong content.
    if (!DirectoryExists(candidate.c_str()) || FileExists(JoinPath(candidate, "mainData").c_str()))
        return std::string();
    return "'" + candidate + "' exists but holds no mainData";
}

// The details are collected before ExitWithFatalError because that call ends the process, and
// nothing after it would run.
void ExitIfDataFolderMissing(const std::string& dataFolder)
{
    if (!dataFolder.empty())
        return;
    const std::string baseName = GetPlayerExecutableBaseName();
    AddErrorDetails("There should be '%s_Data'\r\nfolder next to the executable", baseName.c_str());
    // A folder of the right name that is not a data folder (an empty one, or one whose writing
    // failed) is named, since the line above reads as if it were not there at all.
    const std::string emptyFolder = MakeDataFolderWithoutMainDataDetail(
        JoinPath(LocalFileSystem::GetApplicationFolder(), baseName + "_Data"));
    if (!emptyFolder.empty())
        AddErrorDetails("%s", emptyFolder.c_str());
    ExitWithFatalError("Data folder not found");
}

// Only joins names and does not look at the disk, so a missing folder or library shows up when the
// paths are used. The configuration folder and library hang off monoFolder, which must be set
// before them.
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
    // The leading std::string makes each plus a string append; without it the first one would try
    // to add two pointers.
    return std::string("Zelva ") + GetBuildEngineVersion() + "_" + ZELVA_BUILD_REVISION;
}

// Copies the log with open, read and write through stack buffers. Each failure just returns,
// leaving the report without this copy; an empty source path or a null folder ends the work after
// the console line.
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
    // Adds a slash only where the folder lacks one: "/tmp/crash" and "/tmp/crash/" both give
    // "/tmp/crash/output_log.txt". The length test comes first so that an empty folder text is not
    // read at index -1.
    int written =
        std::snprintf(target, sizeof(target), "%s%soutput_log.txt", crashFolder,
                      crashFolder[0] != '\0' && crashFolder[std::strlen(crashFolder) - 1] == '/' ? "" : "/");
    // snprintf returns the length the full text needs, so 4096 or more means the path was cut
    // short; opening it would create a file under the wrong name.
    if (written <= 0 || size_t(written) >= sizeof(target))
        return;
    int in = ::open(gCrashLogSource, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    // Private as the rest of the report; the folder was just made, so nothing may be there yet.
    int out = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out >= 0)
    {
        // The log is copied in pieces of up to 4096 bytes: one of 10000 bytes takes reads of 4096,
        // 4096 and 1808. A failed or short write ends the loop and keeps what was already copied.
        char buffer[4096];
        ssize_t count;
        while ((count = ::read(in, buffer, sizeof(buffer))) > 0)
            if (::write(out, buffer, size_t(count)) != count)
                break;
        ::close(out);
    }
    ::close(in);
}

// A second call returns at once and does not register its log path. The order matters: the
// callback's source path is filled in before the callback is handed over, and the callback is set
// before Install, so a crash right after installation already finds both.
void InitializePlayerCrashReport(const std::string& logPath)
{
    if (gCrashHandler != nullptr)
        return;
    const std::string dataFolder = FindDataFolder();
    // This is the default log path in the data folder, whatever path the log really uses; the path
    // in force arrives as logPath and is registered separately below. With no data folder the
    // buffer stays empty and the callback copies nothing.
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

// Undoes the set-up in reverse: the exception filter goes first, while the handler still exists.
// Clearing the pointer afterwards makes a repeated call harmless and lets
// InitializePlayerCrashReport build a new handler.
void ShutdownPlayerCrashReport()
{
    if (gCrashHandler == nullptr)
        return;
    UninstallCrashExceptionFilter();
    gCrashHandler->UninstallAndDestroy();
    gCrashHandler = nullptr;
}

// An override that fails its test leaves the stored preference alone, so the value remembered from
// an earlier run stays in force. The key texts name saved data: renaming one loses what players
// have stored under it.
void StoreCommandLineScreenOverrides()
{
    const CommandLineScreenOverrides& overrides = GetCommandLineScreenOverrides();
    if (overrides.width > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Width", overrides.width);
    if (overrides.height > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Height", overrides.height);
    // Zero is a real value for quality and full-screen mode, so negative means "not given" here,
    // while sizes need to be above zero. A full-screen override of 0 is therefore stored and asks
    // for a window.
    if (overrides.quality >= 0)
        PlayerPrefs::SetInt(kQualityPreferenceKey, overrides.quality);
    if (overrides.fullscreenMode >= 0)
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", overrides.fullscreenMode);
}
