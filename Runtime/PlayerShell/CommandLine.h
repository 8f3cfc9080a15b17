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

// Reads the process's own command line when none was set up (a failure to read it is
// fatal), then sets the application flags and applies the player's options: stack-trace
// level, "dbgbreak", screen overrides, Direct3D adapter and GPU, monitor, graphics device
// options, multi-display, dialogs off, cleaned log, pop-up window. False when the start
// must be abandoned silently ("single-instance" while another instance runs).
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
// Monitor chosen on the command line ("monitor" counts from 1), -1 when none; the window
// and the screen selector read it.
int GetSelectedMonitorIndex();
void SetSelectedMonitorIndex(int index);
