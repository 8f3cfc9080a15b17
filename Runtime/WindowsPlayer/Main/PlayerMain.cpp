// The zelva_runner entry: main() takes the place of the Windows entry point (the argument
// vector is the command line), and PlayerWinMain runs the player's whole life in its fixed
// order. The helpers of the single steps live in the player library (PlayerWinMain.h).

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Win32/Heap.h"
#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MethodCompileAhead.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptProcessExit.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Misc/ProcessorFeatures.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/PlayerShell/SingleInstanceGuard.h"
#include "Runtime/WindowsPlayer/BatchModeWindow.h"
#include "Runtime/WindowsPlayer/Display/DisplayActivation.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/WindowsPlayer/Display/ScreenSelector.h"
#include "Runtime/WindowsPlayer/Display/SplashScreen.h"
#include "Runtime/WindowsPlayer/Display/WindowDisplaySetup.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"
#include "Runtime/WindowsPlayer/Platform/CrashExceptionFilter.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"
#include "Runtime/WindowsPlayer/PlayerMessageLoop.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"

#include <csignal>
#include <sys/resource.h>
#include <cstdio>
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <locale>
#include <string>

namespace
{
std::u16string ProductNameUTF16()
{
    PlayerSettings* settings = GetPlayerSettings();
    return UTF8ToWideString(settings != nullptr ? settings->productName.c_str() : "");
}

bool RegisterPlayerWindowClass()
{
    win32::WindowClass windowClass;
    windowClass.style = win32::CS_VREDRAW | win32::CS_HREDRAW | win32::CS_DBLCLKS | win32::CS_OWNDC;
    windowClass.windowProcedure = PlayerMainWndProc;
    windowClass.instance = GetInstanceHandle();
    windowClass.className = kPlayerWindowClassName;
    if (win32::RegisterClass(windowClass) != 0)
        return true;
    // A second start-up in the same process (tests) finds the class registered already.
    return win32::GetLastError() == EEXIST;
}
} // namespace

void CreatePlayerMainWindow()
{
    uint32_t style = GetWindowedWindowStyle();
    uint32_t exStyle = 0;
    win32::HWND parent = nullptr;
    int width = 320, height = 240;
    if (HasARGV("nscreenid"))
    {
        style &= ~win32::WS_VISIBLE;
        exStyle = win32::WS_EX_NOACTIVATE;
    }
    if (HasARGV("parentHWND"))
    {
        style = win32::WS_CHILD | win32::WS_VISIBLE;
        exStyle = 0;
        const std::string value = GetFirstValueForARGV("parentHWND");
        parent = reinterpret_cast<win32::HWND>(std::strtol(value.c_str(), nullptr, 0));
        win32::Rect rect;
        if (parent == nullptr)
            ErrorString("A valid value has to be passed to -parentHWND");
        else if (win32::GetWindowRect(parent, &rect))
        {
            // Without a usable parent rectangle the window keeps the 320 x 240 default.
            width = rect.right - rect.left;
            height = rect.bottom - rect.top;
        }
        PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
        PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 0);
        if (PlayerSettings* settings = GetPlayerSettings())
            settings->displayResolutionDialog = 0;
    }
    win32::HWND window = win32::CreateWindowEx(exStyle, kPlayerWindowClassName, u"", style,
                                               win32::CW_USEDEFAULT, win32::CW_USEDEFAULT, width, height,
                                               parent, nullptr, GetInstanceHandle(), nullptr);
    if (window == nullptr)
        ExitWithFatalError("Failed to create window");
    SetPlayerMainWindow(window);
    // There is no window system to close the window: the desktop's termination signals
    // (SIGINT, SIGTERM, SIGHUP) reach it as WM_CLOSE, as for the batch window.
    if (!win32::InstallCloseSignals(window))
        printf_console("Termination signals cannot be routed to the window: %s\n", strerror(errno));
    ScreenManagerWin* screen = GetScreenManagerWinPtr();
    if (screen == nullptr || !screen->SetWindow(window))
        ExitWithFatalError("Failed to initialize OpenGL");
    win32::SetWindowText(window, ProductNameUTF16().c_str());
}

namespace
{
// A processor without SSE2 ends the start with a fatal error.
void ExitIfProcessorLacksSSE2()
{
    if (!GetProcessorFeatures().sse2)
    {
        AddErrorDetails("This product requires a SSE2 capable CPU to run.");
        ExitWithFatalError("SSE2 required");
    }
}

// The address space the player itself needs: the managed runtime's heap and code, the engine's
// threads with their stacks and its allocators' first blocks (a batch run of the sample reserves
// about 275 MiB, 50 MiB of it the 2 MiB stacks of 25 engine threads; 384 MiB plays it with every
// thread it asks for). Below it a start would fail somewhere inside the
// runtime, with an abort; the player says so at once instead.
constexpr std::uint64_t kMinimumAddressSpace = std::uint64_t(384) << 20;

void ExitIfAddressSpaceTooSmall()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        std::uint64_t(limit.rlim_cur) >= kMinimumAddressSpace)
        return;
    ExitWithFatalError(
        Format("The address-space limit (%llu MiB) is below the %llu MiB the player needs: it cannot "
               "start",
               static_cast<unsigned long long>(limit.rlim_cur >> 20),
               static_cast<unsigned long long>(kMinimumAddressSpace >> 20)));
}

// The managed runtime from the data folder's "Managed" and "Mono" folders; the crash path's
// handlers then go in front of the ones the runtime installed.
void StartManagedRuntime(const std::string& dataFolder)
{
    const PlayerMonoPaths mono = MakePlayerMonoPaths(dataFolder);
    // The player's core binding tables register with the root domain, before the modules'.
    AddPlayerScriptBindingTables();
    if (!LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath))
        ExitWithFatalError("Failed to load mono");
    // The first messages of the scripts compile while the main thread waits for their scene.
    EnableMethodCompileAhead();
    UseCrashAlternateStack(); // the runtime gave this thread a signal stack of its own
    InstallCrashFrontHandlers();
    SetMonoManagerDataFolder(dataFolder);
}

// The null device and the batch window in batch mode, else the main window.
BatchModeWindow* CreatePlayerWindow(bool batchMode)
{
    BatchModeWindow* batchWindow = nullptr;
    if (batchMode)
    {
        InitializeGfxDevice(true); // the null device
        batchWindow = CreateBatchModeWindow(ProductNameUTF16());
        if (batchWindow == nullptr)
            ExitWithFatalError("Failed to create batch mode window.");
        ScreenManagerWin* screen = GetScreenManagerWinPtr();
        if (screen == nullptr || !screen->SetWindow(batchWindow->window))
            ExitWithFatalError("Failed to set screen manager window.");
    }
    else
        CreatePlayerMainWindow(); // the device of the chosen renderer comes with PlayerInitEngineGraphics
    return batchWindow;
}

// The screen the user chose, input on the window, and the splash screen or the first level.
void StartWindowedPlayer(PlayerSettings* settings)
{
    // The command line's screen size, quality and full-screen mode win over the stored ones.
    StoreCommandLineScreenOverrides();
    win32::HWND window = static_cast<win32::HWND>(GetPlayerMainWindow());
    // Input on the main window: created the first time, moved to the window on a later start.
    if (!IsInputInitialized())
    {
        InputInit(window);
    }
    else
        InputSetWindow(window);
    // The scripts' list of displays, then the resolution the user chose.
    PassDisplayListToScripts();
    if (!ApplyInitialResolution())
        ExitWithFatalError("Failed to switch resolution");
    // Input learns the window mode and takes touch; then the splash screen, or the first level
    // at once.
    ScreenManagerWin* screen = GetScreenManagerWinPtr();
    InputWindowModeChanged(window, screen != nullptr && screen->IsFullScreen());
    InputInitTouch(window);
    if (settings != nullptr && settings->m_ShowZelvaSplashScreen)
    {
        SetPlayerSplashActive(true);
        StartSplashTimer();
    }
    else
    {
        SetPlayerSplashActive(false);
        PlayerLoadFirstLevel();
        PlayerSendPauseAndFocus();
    }
}

// The first level at once in batch mode; otherwise the screen selector, then the windowed
// start. False when the user quit the screen selector.
bool StartPlayerContent(bool batchMode, PlayerSettings* settings)
{
    if (batchMode)
    {
        // No splash screen in batch mode.
        SetPlayerSplashActive(false);
        PlayerLoadFirstLevel();
        PlayerSendPauseAndFocus();
    }
    else if (!ShowScreenSelector()) // the user quit the selector
        return false;
    else
        StartWindowedPlayer(settings);
    return true;
}

// The message loop, until the player quits.
void RunPlayerMessageLoop(bool batchMode, BatchModeWindow* batchWindow, int showCommand)
{
    // A windowed player may lock the cursor from now on.
    if (!batchMode)
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetAllowCursorLock(true);
    // From here on input is forwarded and the window repaints.
    SetPlayerStarted(true);
    // The loop runs on the batch window, or on the main window once it is shown with the
    // command the program was started with (changed for a window of "nscreenid").
    if (batchMode)
    {
        PlayerMessageLoop();
        DestroyBatchModeWindow(batchWindow);
    }
    else
    {
        int command = showCommand;
        if (HasARGV("nscreenid"))
            command = int((unsigned(command) & ~(1u << 28)) | (1u << 29));
        if (win32::HWND window = static_cast<win32::HWND>(GetPlayerMainWindow()))
            win32::ShowWindow(window, command);
        PlayerMessageLoop();
    }
    printf_console("Message loop ended after %d frames; the quit was %s.\n", GetPlayerLoopFrameCount(),
                   IsPlayerQuitting() ? "accepted" : "not accepted");
    // The taskbar object that full-screen windows on other displays used.
    ReleaseTaskbarList();
}
} // namespace

int PlayerWinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand)
{
    // Before the allocators make their pools: large blocks go back to the system when freed.
    win32::MapLargeBlocksForThemselves();
    SetPlayerShowCommand(showCommand);

    // Numbers are read and written in the "C" locale whatever the user's locale is; the
    // rest of the process-wide locale stays, and all of it comes back at the end.
    const std::locale savedLocale =
        std::locale::global(std::locale(std::locale(), std::locale::classic(), std::locale::numeric));
    std::setlocale(LC_NUMERIC, "C");

    // DPI awareness, the runtime's core services (main thread, allocators, file system, the start-up list),
    // and the instance handle that the window class and the windows are created with.
    DeclareDPIAware();
    RuntimeInitialize();
    SetInstanceHandle(instance);

    ExitIfProcessorLacksSSE2();

    // The command line. Refused silently: another instance runs and "single-instance" was given.
    if (!ParsePlayerCommandLine())
    {
        RuntimeCleanup();
        std::locale::global(savedLocale);
        return 0;
    }
    ExitIfAddressSpaceTooSmall();

    // The data folder, the log file, and the crash report that registers the log.
    const std::string dataFolder = FindDataFolder();
    const std::string logPath = SetupPlayerLogFile(dataFolder);
    ExitIfDataFolderMissing(dataFolder);
    printf_console("Data folder: %s\n", dataFolder.c_str());
    printf_console("Log file: %s\n", logPath.empty() ? "(none)" : logPath.c_str());
    InitializePlayerCrashReport(logPath);

    // In batch mode nothing else starts an SDL subsystem before the audio manager's output (no
    // window, no game controllers): SDL's audio starts on a thread of its own as soon as the
    // runtime itself has started (the environment the sound libraries read is set before
    // that), while the main thread finishes the runtime's start, and the output takes that
    // start over. The engine's own threads start before, as their starts would wait for the
    // load of SDL that begins it.
    if (IsBatchmode())
    {
        StartEngineThreadsAhead();
        SetMonoRuntimeStartedCallback([] { AudioKit::StartSDLAudioAhead(); });
    }
    StartManagedRuntime(dataFolder);

    // The engine without graphics; the data folder serves as data and resources folder.
    if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder))
        ExitWithFatalError("Failed to initialize player");

    // A second instance refused by the player settings.
    PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr)
        printf_console("Player settings read: product \"%s\" of \"%s\"\n", settings->productName.c_str(),
                       settings->companyName.c_str());
    if (settings != nullptr && settings->forceSingleInstance &&
        GetPlayerSingleInstanceGuard().IsAnotherInstanceRunning())
    {
        ShowFatalErrorDialog("Player is already running");
        GetPlayerSingleInstanceGuard().ActivateOtherInstance();
        RuntimeCleanup();
        std::locale::global(savedLocale);
        return 1;
    }

    // The main window class, also in batch mode.
    RegisterPlayerWindowClass();

    // The window the player runs on.
    const bool batchMode = IsBatchmode();
    BatchModeWindow* batchWindow = CreatePlayerWindow(batchMode);

    // The graphics device, the built-in resources and the global game managers.
    if (!PlayerInitEngineGraphics())
        ExitWithFatalError("Failed to initialize player");
    // The global managers are loaded: a start of SDL's audio ahead that the audio manager did not
    // take (its audio disabled) ends before the first scene's scripts run, which may change the
    // environment or start processes while it still runs.
    AudioKit::EndSDLAudioAhead();

    // The first level (after the screen selector when windowed), then the message loop.
    if (StartPlayerContent(batchMode, settings))
        RunPlayerMessageLoop(batchMode, batchWindow, showCommand);

    // The cursor is given back: no clip rectangle, and visible.
    win32::ClipCursor(nullptr);
    win32::ShowCursor(true);

    // The engine's clean-up (PlayerCleanup has shut the scripting domain down), then the
    // managed runtime and the log file.
    PlayerCleanupOnce();
    if (IsPlayerCleanedUp())
        printf_console("Player clean-up done.\n");
    // The code the game's scripts gave the process (Application.Quit(exitCode)).
    const int exitCode = GetScriptExitCode();
    // Script threads the quit left running still run managed code and may call into the
    // engine: nothing they could reach is taken down. The process ends here, with what was
    // logged written out and the status of a quit.
    if (WereScriptThreadsLeftRunning())
    {
        // One of them may be in Environment.Exit, its handlers taking longer than the quit's
        // wait: that exit ends the process, with its code.
        WaitForEnvironmentExitUnderWay();
        std::fflush(nullptr);
        // No exit handler runs: the preferences written last reach the disk here.
        registry::FlushPendingSyncs();
        _exit(exitCode);
    }
    UnloadMonoRuntime();
    CloseLogFile();

    // The crash report, the runtime's core services and the locale, in the reverse order of
    // their set-up.
    ShutdownPlayerCrashReport();
    RuntimeCleanup();
    std::locale::global(savedLocale);
    return exitCode;
}

// A program that embeds the player's start-up (the first-picture capture) brings its own
// main and calls PlayerWinMain itself.
#ifndef ZELVA_PLAYER_EMBEDDED
#if defined(__SANITIZE_ADDRESS__)
// Under the leak checker: the managed runtime's unload leaves what its own allocator wrappers
// took, which is the runtime's and not reported; the engine's allocations, also those a
// script's call makes, are still checked at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:monoeg_\n";
}
#endif

int main(int argc, char** argv)
{
    // A write past the file-size limit (ulimit -f) would end the player by SIGXFSZ at once, with
    // nothing saved; ignored, the write fails with EFBIG and the failed-write paths apply (the
    // log moves to the standard error, a save is refused with its line).
    signal(SIGXFSZ, SIG_IGN);
    // The C library gives each thread that allocates an arena of its own, up to eight per core,
    // each reserving 64 MiB of address space: with the engine's, the runtime's and the web
    // requests' threads that was 1.6 of the 2.1 GB a batch run reserved, and an address-space
    // limit (ulimit -v) of 1 GiB failed thread stacks and allocations. Two arenas serve the
    // engine's threads (its own allocators take most of the load), unless the user set a count.
    win32::LimitHeapArenas(2);
    if (IsPlayerHelpRequest(argc, argv))
    {
        std::fputs(GetPlayerCommandLineHelp(), stdout);
        return 0;
    }
    SetupArgv(argc, argv);
    return PlayerWinMain(nullptr, nullptr, "", win32::SW_SHOWDEFAULT);
}
#endif
