/*
 * Keeps one process-wide argument list and turns it into player settings. Either setup function
 * replaces the list, the option lookups scan it from the front, and ParsePlayerCommandLine stores
 * what it finds in the shared state that the small getters return. Until that parse runs, the
 * getters report defaults unless a setter has changed them. Setup and parsing write the state
 * without a lock, so they belong before other threads start to query it.
 */
#include "Runtime/PlayerShell/CommandLine.h"

#include "Runtime/Foundation/Strings/AsciiCase.h"

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/PlayerShell/SingleInstanceGuard.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
struct CommandLineState
{
    std::vector<std::string> argv;
    // Tells a list that was set up empty from one never set up; only the latter makes the parse
    // read the process's own command line.
    bool argvSet = false;
    bool batchmode = false;
    bool automated = false;
    bool runningUnitTests = false;
    bool multiDisplay = false;
    bool popupWindow = false;
    int selectedMonitor = -1;
    CommandLineScreenOverrides screen = {-1, -1, -1, -1};
};

// Built on first use and never freed: queries may come from any thread until exit.
CommandLineState& State()
{
    static CommandLineState* state = new CommandLineState();
    return *state;
}

// Whole-argument comparison of arg with "-" + name, ASCII case-insensitive.
bool MatchesOption(const std::string& arg, const std::string& name)
{
    // The size test comes first, so arg[0] is read only when arg has at least one character.
    // "-batchmode" matches "batchmode"; "--batchmode" is one character too long.
    return arg.size() == name.size() + 1 && arg[0] == '-' &&
           EqualsIgnoringASCIICase(arg.data() + 1, name.size(), name.data(), name.size());
}

// Decimal conversion: leading white space and a sign, then digits; anything else is 0.
// Values beyond the int range are clamped.
int StringToIntValue(const std::string& text)
{
    errno = 0;
    long value = strtol(text.c_str(), nullptr, 10);
    // Where long is wider than int, a bare cast would mangle large values: "3000000000" must come
    // out as 2147483647.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

// The kernel's copy of this process's command line.
bool ReadOwnCommandLine(std::string& out)
{
    int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    for (;;)
    {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // Only a failed open makes the function return false; a read error ends the loop like the
        // end of the file and keeps the bytes gathered so far.
        if (got <= 0)
            break;
        out.append(buffer, size_t(got));
    }
    close(fd);
    return true;
}

// The position in this table is cast to StackTraceLogType, so the order must follow that
// enumeration.
const char* const kStackTraceLogTypeNames[] = {"None", "ScriptOnly", "Full"};
} // namespace

void SetupArgv(int argc, const char* const* argv)
{
    CommandLineState& state = State();
    state.argv.clear();
    // A null argv gives an empty list that still counts as set up. A null entry becomes an empty
    // string, so the entries after it keep their positions.
    for (int i = 0; i < argc && argv != nullptr; ++i)
        state.argv.emplace_back(argv[i] ? argv[i] : "");
    state.argvSet = true;
}

void SetupArgvFromBuffer(const char* buffer, size_t length)
{
    CommandLineState& state = State();
    state.argv.clear();
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // Each terminator closes one argument, even an empty one: the bytes a, 0, 0, b give "a",
        // "" and "b".
        if (buffer[i] == '\0')
        {
            state.argv.emplace_back(buffer + start, i - start);
            start = i + 1;
        }
    }
    if (start < length)
        state.argv.emplace_back(buffer + start, length - start);
    state.argvSet = true;
}

const std::vector<std::string>& GetArgv()
{
    return State().argv;
}

bool HasARGV(const std::string& name)
{
    for (const std::string& arg : State().argv)
        if (MatchesOption(arg, name))
            return true;
    return false;
}

// Skips arguments until the option matches, then collects. For "-a 1 2 -b 3", the name "a" gives
// "1" and "2". A negative number such as "-5" ends the list too, while an empty argument is kept
// as a value.
std::vector<std::string> GetValuesForARGV(const std::string& name)
{
    std::vector<std::string> values;
    bool collecting = false;
    for (const std::string& arg : State().argv)
    {
        if (!collecting)
        {
            collecting = MatchesOption(arg, name);
            continue;
        }
        if (!arg.empty() && arg[0] == '-')
            break;
        values.push_back(arg);
    }
    return values;
}

std::string GetFirstValueForARGV(const std::string& name)
{
    std::vector<std::string> values = GetValuesForARGV(name);
    // An absent option and one without values both give the empty string; callers that must tell
    // them apart ask HasARGV first.
    return values.empty() ? std::string() : values[0];
}

bool ParsePlayerCommandLine()
{
    CommandLineState& state = State();
    if (!state.argvSet)
    {
        std::string own;
        if (!ReadOwnCommandLine(own))
        {
            AddErrorDetails("Failed to parse command line: %s", FormatWindowsErrorText(errno).c_str());
            ExitWithFatalError("Failed to parse command line.");
        }
        // This also marks the list as set up, so a second parse works on the stored copy and does
        // not read the kernel's again.
        SetupArgvFromBuffer(own.data(), own.size());
    }

    // Each parse starts from "not given", so the result depends on this list alone.
    state.screen = {-1, -1, -1, -1};
    state.popupWindow = false;
    state.selectedMonitor = -1;
    // Overwrites whatever SetIsBatchmode stored before the parse.
    state.batchmode = HasARGV("batchmode");
    state.automated = HasARGV("automated");
    state.runningUnitTests = HasARGV("runUnitTests");
    if (HasARGV("stackTraceLogType"))
    {
        std::string level = GetFirstValueForARGV("stackTraceLogType");
        // Unlike option names, the level is compared case-sensitively; an unknown word leaves the
        // current setting alone.
        for (int i = 0; i < 3; ++i)
            if (level == kStackTraceLogTypeNames[i])
                SetStackTraceLogTypeGlobal(StackTraceLogType(i));
    }

    BreakIntoDebuggerIfAsked();

    if (HasARGV("screen-fullscreen"))
    {
        std::string value = GetFirstValueForARGV("screen-fullscreen");
        // Without this test a bare option would convert to 0 and count as a mode that was given.
        if (!value.empty())
            state.screen.fullscreenMode = StringToIntValue(value);
    }
    if (HasARGV("screen-width"))
    {
        int width = StringToIntValue(GetFirstValueForARGV("screen-width"));
        // A missing or non-numeric value converts to 0, fails the minimum and leaves -1, as if the
        // option were absent. Height and quality work the same way with their own limits.
        if (width >= 300)
            state.screen.width = width;
    }
    if (HasARGV("screen-height"))
    {
        int height = StringToIntValue(GetFirstValueForARGV("screen-height"));
        if (height >= 200)
            state.screen.height = height;
    }
    if (HasARGV("screen-quality"))
    {
        int quality = StringToIntValue(GetFirstValueForARGV("screen-quality"));
        if (quality > 0)
            state.screen.quality = quality;
    }

    ParseGfxDeviceCommandLine();
    if (HasARGV("adapter"))
        GetGfxDeviceSelection().adapterIndex = StringToIntValue(GetFirstValueForARGV("adapter"));
    if (HasARGV("gpu"))
        GetGfxDeviceSelection().gpuIndex = StringToIntValue(GetFirstValueForARGV("gpu"));
    // The stored index counts from 0: "-monitor 2" gives 1. A value of 0 or one without digits
    // gives -1, the same as no choice.
    if (HasARGV("monitor"))
        state.selectedMonitor = StringToIntValue(GetFirstValueForARGV("monitor")) - 1;

    state.multiDisplay = HasARGV("multidisplay");
    // This only switches dialogs off; a later parse without these options does not switch them on
    // again.
    if (HasARGV("silent-crashes") || HasARGV("no-dialogs"))
        SetNoDialogs(true);

    bool result = true;
    // The guard is asked only when the option is present. A false result does not return early, so
    // the options below are still applied.
    if (HasARGV("single-instance") && GetPlayerSingleInstanceGuard().IsAnotherInstanceRunning())
        result = false;

    if (HasARGV("cleanedLogFile"))
    {
        SetCleanedLogFile(OpenCleanedLogFile(GetFirstValueForARGV("cleanedLogFile")));
    }
    if (HasARGV("popupwindow"))
        state.popupWindow = true;
    return result;
}

bool IsBatchmode()
{
    return State().batchmode;
}

bool IsAutomated()
{
    return State().automated;
}

bool IsRunningUnitTests()
{
    return State().runningUnitTests;
}

bool IsHumanControllingUs()
{
    return !(State().batchmode || State().automated);
}

void SetIsBatchmode(bool value)
{
    State().batchmode = value;
}

const CommandLineScreenOverrides& GetCommandLineScreenOverrides()
{
    // The reference is to the shared state, so a later parse changes what its holder sees.
    return State().screen;
}

bool GetMultiDisplayFlag()
{
    return State().multiDisplay;
}

bool GetPopupWindowFlag()
{
    return State().popupWindow;
}

int GetSelectedMonitorIndex()
{
    return State().selectedMonitor;
}

void SetSelectedMonitorIndex(int index)
{
    State().selectedMonitor = index;
}
