#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Constant-initialised: usable by a static initialiser that runs before this file's own.
constinit StartupCallbackRegistry g_StartupCallbacks;

// True when a tracer (a debugger) is attached. Reads /proc/self/status into a stack buffer:
// the overflow path runs during static initialisation and must not allocate.
bool IsDebuggerAttached()
{
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t length = ::read(fd, buffer, sizeof(buffer) - 1);
    ::close(fd);
    if (length <= 0)
        return false;
    buffer[length] = '\0';
    const char* field = std::strstr(buffer, "TracerPid:");
    if (field == nullptr)
        return false;
    field += sizeof("TracerPid:") - 1;
    while (*field == ' ' || *field == '\t')
        ++field;
    return *field >= '1' && *field <= '9';
}

[[noreturn]] void AbortOnTooManyCallbacks()
{
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
    static const char kMessage[] = "Too many start-up callbacks registered (at most 350); exiting\n";
    ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
    (void)ignored;
    // The process is half-initialised: leave without running exit handlers or destructors.
    ::_exit(255); // exit code -1 as the system reports it
}
} // namespace

StartupCallbackRegistry& StartupCallbackRegistry::Get()
{
    return g_StartupCallbacks;
}

void StartupCallbackRegistry::Register(CallbackFunction initialize, CallbackFunction cleanup, int order,
                                       void* userData)
{
    g_StartupCallbacks.Add(initialize, cleanup, order, userData);
}

void StartupCallbackRegistry::ExecuteInitializations()
{
    g_StartupCallbacks.RunInitializations();
}

void StartupCallbackRegistry::ExecuteCleanup()
{
    g_StartupCallbacks.RunCleanup();
}

void StartupCallbackRegistry::Add(CallbackFunction initialize, CallbackFunction cleanup, int order,
                                  void* userData)
{
    if (m_Count >= kMaxCallbacks)
        AbortOnTooManyCallbacks();
    Entry& entry = m_Entries[m_Count];
    entry.order = order;
    entry.userData = userData;
    entry.initialize = initialize;
    entry.cleanup = cleanup;
    entry.done = false;
    ++m_Count;
}

void StartupCallbackRegistry::RunInitializations()
{
    std::sort(m_Entries, m_Entries + m_Count,
              [](const Entry& a, const Entry& b) { return a.order < b.order; });

    // The bound is read again after every callback: a callback may register more entries,
    // which are then visited in this same walk.
    for (int i = 0; i < m_Count; ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.initialize == nullptr || entry.done)
            continue;
        entry.initialize(entry.userData);
        entry.done = true;
    }
}

void StartupCallbackRegistry::RunCleanup()
{
    for (int i = m_Count - 1; i >= 0; --i)
    {
        const Entry& entry = m_Entries[i];
        if (entry.cleanup != nullptr)
            entry.cleanup(entry.userData);
    }
}
