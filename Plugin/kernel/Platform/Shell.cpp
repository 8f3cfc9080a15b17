#include "Plugin/kernel/Platform/Shell.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
    pid_t id = 0;
    if (posix_spawnp(&id, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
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
