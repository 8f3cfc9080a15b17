#pragma once
// The player's whole life: the start-up order from the locale to the message loop and the
// clean-up after it, and the process-wide player state that the message loop, the window
// procedures and the quit path read and write. Everything here runs on the main thread.

#include <string>

// The player's entry: main() hands over the module instance (null on Linux), the previous
// instance (null), the command line as one text (unused: the argument vector is set up
// before with SetupArgv) and the show command of the main window. Returns 0 after a normal
// end or a start refused by "single-instance", 1 when the player settings refuse a second
// instance. Fatal start-up failures end the process with exit code 1 and do not return.
int PlayerWinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

// Player state flags (all false at process start unless stated).
// Starts true; the window procedure sets it on activation and clears it on deactivation.
bool IsPlayerWindowActive();
void SetPlayerWindowActive(bool active);
// Set right before the message loop; cleared around PlayerCleanup and by the destroy
// message; restored when a quit is cancelled. While false no input is forwarded and
// nothing is repainted.
bool IsPlayerStarted();
void SetPlayerStarted(bool started);
// Set once a quit was accepted or the main window was destroyed; never cleared.
bool IsPlayerQuitting();
void SetPlayerQuitting();
// Set by PlayerCleanupOnce; never cleared.
bool IsPlayerCleanedUp();
void SetPlayerCleanedUp();
// True while the splash screen runs instead of frames.
bool IsPlayerSplashActive();
void SetPlayerSplashActive(bool active);
// The main window (an opaque window handle of the window layer); null when none exists
// (batch mode, or after the window was destroyed).
void* GetPlayerMainWindow();
void SetPlayerMainWindow(void* window);
// The show command PlayerWinMain received (for the main window's first show).
int GetPlayerShowCommand();
void SetPlayerShowCommand(int showCommand);

// The executable's file name without its folder and extension ("zelva_runner").
std::string GetPlayerExecutableBaseName();
// The detail line a missing data folder adds before the fatal error "Data folder not found".
std::string MakeDataFolderMissingDetail(const std::string& executableBaseName);
// "--help" (two dashes; "-help" is an option like any other, left to the game) anywhere among
// the arguments after the program's path: main prints GetPlayerCommandLineHelp() and ends with 0
// before anything starts. A Linux addition: a program here is expected to answer it.
bool IsPlayerHelpRequest(int argc, char** argv);
// The options the player reads, one line each, and the environment variables it honours.
const char* GetPlayerCommandLineHelp();
// The detail line that follows it when `candidate`, the folder "<executable>_Data", exists
// without a "mainData" file ("'<candidate>' exists but holds no mainData"); empty otherwise.
std::string MakeDataFolderWithoutMainDataDetail(const std::string& candidate);
// At start-up, after the log file: with an empty data folder, adds the detail line (and the one
// above when it applies) and ends through
// ExitWithFatalError("Data folder not found"); otherwise returns.
void ExitIfDataFolderMissing(const std::string& dataFolder);

// The Mono start-up paths of a data folder: the assembly search list ("Managed", then
// "Mono"), the configuration folder ("Mono/etc") and the runtime library ("Mono/libmono.so").
struct PlayerMonoPaths
{
    std::string managedFolder;
    std::string monoFolder;
    std::string configFolder;
    std::string libraryPath;
};
PlayerMonoPaths MakePlayerMonoPaths(const std::string& dataFolder);

// The engine's version text as the crash reporter records it: "Zelva <version>_<revision>".
std::string GetPlayerCrashInformationText();
// Creates and installs the crash handler ("Zelva Player", the executable's folder), gives it
// the player's crash callback and the no-dialogs flag, registers the log file as
// "Output log file" when the path is not empty, then installs the crash exception filter.
void InitializePlayerCrashReport(const std::string& logPath);
// Uninstalls and destroys the crash handler InitializePlayerCrashReport made (no-op without).
void ShutdownPlayerCrashReport();
// The crash callback: shows the cursor, writes "**** Crash! ****\n" to the console and copies
// the data folder's "output_log.txt" into the crash folder under the same name.
void PlayerCrashCallback(const char* crashFolder);

// Creates the main (windowed) player window, hands it to the screen manager and titles it
// with the product name. Fatal on failure ("Failed to create window", "Failed to initialize
// OpenGL").
void CreatePlayerMainWindow();

// Stores the command line's screen overrides into the player preferences (a windowed start,
// before input and the resolution).
void StoreCommandLineScreenOverrides();
