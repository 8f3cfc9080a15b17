#pragma once
// The process's argument list and the application-wide flags set from it.

#include <cstddef>
#include <string>
#include <vector>

// Stores the argument list (entry 0 is the program path). Replaces any earlier list.
void SetupArgv(int argc, const char* const* argv);
// Stores the argument list from a buffer of zero-terminated arguments, as the kernel
// keeps a process's command line; a last argument without a terminator still counts.
void SetupArgvFromBuffer(const char* buffer, size_t length);
// The stored argument list (empty until set up).
const std::vector<std::string>& GetArgv();

// True when some argument equals "-" followed by name (A-Z folded to a-z).
bool HasARGV(const std::string& name);
// The arguments after the first occurrence of the option, up to the next one that
// begins with "-".
std::vector<std::string> GetValuesForARGV(const std::string& name);
// The first value of the option, or the empty string.
std::string GetFirstValueForARGV(const std::string& name);

// Reads the process's own command line when none was set up, then sets the application
// flags and applies the player's options. False when the start must be abandoned.
bool ParsePlayerCommandLine();

bool IsBatchmode();
bool IsAutomated();
bool IsRunningUnitTests();
// True unless the player runs in batch mode or automated mode.
bool IsHumanControllingUs();
void SetIsBatchmode(bool value);

// Screen options of the command line; -1 when not given.
struct CommandLineScreenOverrides
{
    int width;
    int height;
    int quality;
    int fullscreenMode;
};
const CommandLineScreenOverrides& GetCommandLineScreenOverrides();
bool GetMultiDisplayFlag();
bool GetPopupWindowFlag();
