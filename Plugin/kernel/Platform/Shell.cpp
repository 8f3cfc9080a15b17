#include "Plugin/kernel/Platform/Shell.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

extern char** environ;

namespace nbprv
{
namespace Internal
{
namespace
{
// Programs started by StartProcess that have not been reaped yet.
struct StartedProcesses
{
    CriticalSection lock;
    std::vector<pid_t> ids;
};

StartedProcesses& GetStartedProcesses()
{
    static StartedProcesses* s_Processes = new StartedProcesses(); // lives until the process ends
    return *s_Processes;
}

void ReapFinishedProcesses(StartedProcesses& processes)
{
    for (size_t i = 0; i < processes.ids.size();)
    {
        const pid_t result = waitpid(processes.ids[i], nullptr, WNOHANG);
        // Finished, or not ours any more (ECHILD when the host ignores SIGCHLD).
        if (result == processes.ids[i] || (result < 0 && errno != EINTR))
            processes.ids.erase(processes.ids.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}
} // namespace

bool StartProcess(const std::vector<nb::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty())
        return false;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const nb::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    StartedProcesses& processes = GetStartedProcesses();
    ScopedCriticalSection guard(processes.lock);
    ReapFinishedProcesses(processes);
    // The program gets none of our descriptors beyond standard output and error, reads from
    // /dev/null, starts with default signal handling and an empty signal mask, and runs in a
    // session of its own so that signals meant for the game do not reach it.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    bool prepared = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                    posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                    posix_spawnattr_setsigmask(&attributes, &noSignals) == 0 &&
                    posix_spawnattr_setsigdefault(&attributes, &allSignals) == 0 &&
                    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                              POSIX_SPAWN_SETSID) == 0;
    pid_t id = 0;
    const bool started =
        prepared && posix_spawnp(&id, argv[0], &actions, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return false;
    processes.ids.push_back(id);
    return true;
}

bool IsOpenableUrl(const nb::string& url)
{
    for (const char c : url)
    {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    const size_t colon = url.find(':');
    if (colon == nb::string::npos)
        return false;
    const nb::string scheme = Util::ToLower(url.substr(0, colon));
    if (scheme == "mailto")
        return colon + 1 < url.size();
    return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0 &&
           colon + 3 < url.size();
}

bool OpenUrl(const nb::string& url, bool /*flag*/)
{
    if (!IsOpenableUrl(url))
        return false;
    return StartProcess({"xdg-open", url});
}

void Exit(int exitCode)
{
    if (IHost* host = HostInterface::GetHost())
        host->Exit(exitCode);
    std::exit(exitCode); // a host whose Exit returned still ends the process
}

bool CloseHostWindow(IHost* /*host*/)
{
    return false;
}

int ShowErrorMessage(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    return 0;
}

void SetClipboardText(const nb::string& text)
{
    // The text is converted as for a real clipboard, so invalid UTF-8 is reported the same way.
    (void)Util::ToWideString(text);
    LogError(__FILE__, __LINE__, "nbprv::Internal::SetClipboardText", 0, "Win32: Failed to open clipboard");
}

nb::string GetClipboardText()
{
    return nb::string();
}
} // namespace Internal
} // namespace nbprv
