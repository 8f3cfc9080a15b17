#include "Platform/Win32/RuntimeLibrary.h"

#include "Platform/Win32/Module.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace win32
{
namespace
{
// The library this thread is loading, if any. A call made from inside the load (a crash
// handler's message box on the loading thread, a library's constructor that dlopen runs)
// cannot wait for a load only its own caller can end.
thread_local const RuntimeLibrary* t_Loading = nullptr;

// The state words of the library objects, so that a forked child forgets the loads under way
// in its parent: the process ID in a state word alone cannot tell them apart when the child's ID
// is one its grandparent had (a grandchild forked after the loading parent ended). Slots rather
// than a locked list: the fork handler takes no lock. An object that finds none free (more than
// kForkSlots at once) is told apart by the process ID alone.
constexpr size_t kForkSlots = 16;
std::atomic<std::atomic<uint32_t>*> s_ForkSlots[kForkSlots];
} // namespace

void RuntimeLibrary::ForgetLoadsInChild()
{
    for (std::atomic<std::atomic<uint32_t>*>& slot : s_ForkSlots)
    {
        std::atomic<uint32_t>* state = slot.load(std::memory_order_relaxed);
        if (state != nullptr && (state->load(std::memory_order_relaxed) & kStateMask) == kLoading)
            state->store(kNotLoaded, std::memory_order_relaxed);
    }
}

RuntimeLibrary::RuntimeLibrary(const char* fileName, const char* const* names, void** entries, size_t count)
    : m_FileName(fileName), m_Names(names), m_Entries(entries), m_Count(count)
{
    static const bool forgetInChild = pthread_atfork(nullptr, nullptr, &ForgetLoadsInChild) == 0;
    (void)forgetInChild;
    for (std::atomic<std::atomic<uint32_t>*>& slot : s_ForkSlots)
    {
        std::atomic<uint32_t>* free = nullptr;
        if (slot.compare_exchange_strong(free, &m_State))
            break;
    }
}

RuntimeLibrary::~RuntimeLibrary()
{
    for (std::atomic<std::atomic<uint32_t>*>& slot : s_ForkSlots)
    {
        std::atomic<uint32_t>* mine = &m_State;
        if (slot.compare_exchange_strong(mine, nullptr))
            break;
    }
}

bool RuntimeLibrary::Load()
{
    const uint32_t self = static_cast<uint32_t>(getpid()) << 2;
    for (;;)
    {
        uint32_t state = m_State.load(std::memory_order_acquire);
        switch (state & kStateMask)
        {
        case kLoaded:
            return true;
        case kFailed:
            return false;
        case kNotLoaded:
            if (m_State.compare_exchange_weak(state, self | kLoading, std::memory_order_acq_rel))
                return LoadNow();
            break;
        default:
            // A load of another process's: the parent this child was forked from loaded on a
            // thread the child does not have, so the child loads for itself.
            if ((state & ~kStateMask) != self)
            {
                if (m_State.compare_exchange_weak(state, self | kLoading, std::memory_order_acq_rel))
                    return LoadNow();
                break;
            }
            if (t_Loading == this)
                return false;
            m_State.wait(state, std::memory_order_acquire);
            break;
        }
    }
}

bool RuntimeLibrary::LoadNow()
{
    const RuntimeLibrary* const outer = t_Loading;
    t_Loading = this;
    if (void (*hook)() = m_Hook.load())
        hook();
    std::string error;
    // Lazy binding and the global scope, as for a library the program links: the library's own
    // calls into the libraries it needs are bound on their first call, and libraries loaded
    // later find its functions as they would a linked library's.
    void* library = dlopen(m_FileName, RTLD_LAZY | RTLD_GLOBAL);
    if (library == nullptr)
    {
        const char* reason = dlerror();
        error = std::string(m_FileName) +
                " could not be loaded: " + (reason != nullptr ? reason : "no reason given");
        if (const char* package = DebianPackageOfLibrary(m_FileName))
            error += std::string(" (install Debian's package ") + package + ")";
    }
    for (size_t i = 0; library != nullptr && i < m_Count; ++i)
    {
        // Each function is the one the loader would bind a call of the program's to, had it
        // linked the library: the first definition after the program's own (this table's entries
        // are defined in the program) in the global search order. So a library preloaded to wrap
        // one of them still wraps it; without one it is the library's own.
        m_Entries[i] = dlsym(RTLD_NEXT, m_Names[i]);
        if (m_Entries[i] == nullptr)
        {
            error = std::string(m_FileName) + " has no function " + m_Names[i] +
                    ": a version of the library older than the one the program was built with";
            dlclose(library);
            library = nullptr;
        }
    }
    if (error.empty())
    {
        m_State.store(kLoaded, std::memory_order_release);
    }
    else
    {
        m_Error = error;
        m_State.store(kFailed, std::memory_order_release);
    }
    t_Loading = outer;
    m_State.notify_all();
    return error.empty();
}

const char* RuntimeLibrary::Error() const
{
    return (m_State.load(std::memory_order_acquire) & kStateMask) == kFailed ? m_Error.c_str() : "";
}

void RuntimeLibrary::SetLoadHookForTests(void (*hook)())
{
    m_Hook.store(hook);
}
} // namespace win32
