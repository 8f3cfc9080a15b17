#include "Runtime/Foundation/Threads/Thread.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>

Thread::ThreadID Thread::mainThreadId = 0;

namespace
{
thread_local bool t_MadeByEngine = false;
}

Thread::Thread()
    : m_UserData(nullptr), m_EntryPoint(nullptr), m_Running(false), m_ShouldQuit(false),
      m_Priority(kNormalPriority), m_Name(nullptr)
{
}

Thread::~Thread() = default;

bool Thread::Run(EntryFunction entry, void* userData, std::size_t stackSize, int processor)
{
    if (m_Thread)
    {
        ErrorString("Thread::Run was called on a thread that has not been joined; it is not started again.");
        return false;
    }
    m_EntryPoint = entry;
    m_UserData = userData;
    m_ShouldQuit.store(false);
    m_Running.store(true);
    Create(this, stackSize, processor);
    if (!m_Thread)
    {
        // Nothing runs, so nothing would ever clear the flag.
        m_Running.store(false);
        char message[256];
        std::snprintf(message, sizeof(message), "Failed to create thread '%s'.", m_Name ? m_Name : "");
        ErrorString(message);
        return false;
    }
    return true;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (m_Running.load() && signalQuit)
        SignalQuit();
    // A thread that joins itself goes on running: its flag stays set so that the owner's
    // later join still waits for it.
    const bool joinsItself = m_ThreadId != 0 && EqualsCurrentThreadID(m_ThreadId);
    Join(this);
    if (!joinsItself)
        m_Running.store(false);
}

void Thread::SignalQuit()
{
    m_ShouldQuit.store(true);
}

bool Thread::IsQuitSignaled() const
{
    return m_ShouldQuit.load();
}

bool Thread::IsRunning() const
{
    return m_Running.load();
}

void Thread::ExternalEarlySetRunningFalse()
{
    m_Running.store(false);
}

void Thread::SetPriority(ThreadPriority priority)
{
    m_Priority.store(priority);
    if (m_Thread)
        UpdatePriority(this);
}

void Thread::SetCurrentThreadProcessor(int) {}

std::uint32_t Thread::SecondsToSleepMilliseconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    if (milliseconds >= double(win32::kInfinite - 1))
        return win32::kInfinite - 1; // the longest finite sleep
    if (milliseconds >= 1.0)
        return std::uint32_t(milliseconds); // truncated
    return 0;                               // below 1 ms, negative or NaN
}

void Thread::Sleep(double seconds)
{
    win32::SleepEx(SecondsToSleepMilliseconds(seconds), true);
}

void Thread::SleepPrecise(double seconds)
{
    win32::SleepHighResolution(seconds);
}

bool Thread::SleepPreciseUntil(std::uint64_t ticks, bool wakeOnQuitRequest)
{
    // The high-resolution clock is the performance counter; a quit request is a close signal.
    return win32::SleepHighResolutionUntil(ticks, wakeOnQuitRequest);
}

Thread::ThreadID Thread::GetCurrentThreadID()
{
    return PlatformThread::GetCurrentThreadID();
}

bool Thread::EqualsCurrentThreadID(ThreadID thread)
{
    return thread == GetCurrentThreadID();
}

bool Thread::EqualsCurrentThreadIDForAssert(ThreadID thread)
{
    return EqualsCurrentThreadID(thread);
}

bool Thread::EqualsThreadID(ThreadID a, ThreadID b)
{
    return a == b;
}

bool Thread::CurrentThreadIsMainThread()
{
    return GetCurrentThreadID() == mainThreadId;
}

bool Thread::CurrentThreadIsEngineThread()
{
    return t_MadeByEngine || CurrentThreadIsMainThread();
}

double Thread::GetThreadRunningTime(ThreadID thread)
{
    std::uint64_t kernelTime = 0;
    std::uint64_t userTime = 0;
    if (!win32::GetThreadTimes(thread, &kernelTime, &userTime))
        return 0.0;
    return double(kernelTime + userTime) / 10000000.0;
}

Thread::ThreadID Thread::GetThreadId() const
{
    const ThreadID id = m_ThreadId.load();
    if (id != 0 || !m_Thread)
        return id;
    return win32::GetThreadId(m_Thread);
}

unsigned Thread::RunThreadWrapper(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    thread->m_ThreadId.store(GetCurrentThreadID());
    t_MadeByEngine = true;
    MemoryManager::ThreadInitialize(0);
    thread->Enter(thread);
    // Debuggers, profilers and /proc show the system thread name.
    if (thread->m_Name)
        win32::SetCurrentThreadName(thread->m_Name);

    void* result = thread->m_EntryPoint(thread->m_UserData);

    // The owner may join and destroy the object once the flag is clear: no access after it.
    thread->m_Running.store(false);
    MemoryManager::ThreadCleanup();
    PlatformThread::Exit(thread, result);
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(result));
}

// PlatformThread

namespace
{
// The stack of an engine thread that asks for no size: 2 MiB, the engine's threads' need with
// room to spare (the system's default thread stack of 1 MiB the engine was made for, twice over
// for 64-bit frames), where the system's default here is the stack limit (8 MiB): some 25 engine
// threads reserved 200 MiB of address space for stacks they never use. The sanitizer builds
// keep the system's default: their frames are several times larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kDefaultEngineThreadStackSize = 0;
#else
constexpr std::size_t kDefaultEngineThreadStackSize = std::size_t(2) * 1024 * 1024;
#endif
} // namespace

void PlatformThread::Create(const Thread* thread, std::size_t stackSize, int)
{
    // Suspended until the handle is stored (priority changes read it). The creator does not
    // wait for the thread to run: the thread stores its ID itself.
    m_ThreadId.store(0);
    if (stackSize == 0)
        stackSize = kDefaultEngineThreadStackSize;
    m_Thread = win32::CreateThread(stackSize, &Thread::RunThreadWrapper, const_cast<Thread*>(thread), nullptr,
                                   win32::kCreateSuspended);
    if (m_Thread)
        win32::ResumeThread(m_Thread);
}

void PlatformThread::Enter(const Thread* thread)
{
    // The creator may not have stored the handle yet, so the thread uses its own.
    if (thread->m_Priority != kNormalPriority)
        ApplyPriority(win32::GetCurrentThread(), thread);
}

void PlatformThread::Exit(const Thread*, void*) {}

void PlatformThread::Join(const Thread* thread)
{
    if (m_ThreadId != 0 && Thread::EqualsCurrentThreadID(m_ThreadId))
    {
        // Waiting would never end; the handle stays so that another thread can join.
        char message[512];
        std::snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***",
                      thread->m_Name ? thread->m_Name : "");
        ZELVA_LOG_WITH_FILE(message, __LINE__, kLogModeError, 0);
        return;
    }
    // The thread clears its running flag before it gives back its allocator, so the flag
    // alone does not say the thread has ended: whenever there is a thread, the join waits
    // for its end (at once for a thread that has ended), and nothing of it still runs once
    // its owner joined it and frees what it used.
    if (m_Thread)
        win32::WaitForSingleObject(m_Thread, win32::kInfinite);
    if (m_Thread)
        win32::CloseHandle(m_Thread);
    m_Thread = nullptr;
    m_ThreadId.store(0);
}

void PlatformThread::UpdatePriority(const Thread* thread) const
{
    ApplyPriority(m_Thread, thread);
}

void PlatformThread::ApplyPriority(win32::Handle handle, const Thread* thread)
{
    int level;
    const ThreadPriority priority = thread->m_Priority.load();
    switch (priority)
    {
    case kLowestPriority:
        level = win32::kThreadPriorityLowest;
        break;
    case kBelowNormalPriority:
        level = win32::kThreadPriorityBelowNormal;
        break;
    case kNormalPriority:
        level = win32::kThreadPriorityNormal;
        break;
    case kHighPriority:
        level = win32::kThreadPriorityHighest;
        break;
    default:
        return; // not a priority: the thread keeps the one it has
    }
    errno = 0;
    if (!handle || win32::SetThreadPriority(handle, level))
        return;
    // An ordinary user may not raise a thread above the process's own priority: that is the
    // system's limit working as meant, the thread runs on at the priority it has, and the user
    // is not warned about it. Any other refusal is said once per process.
    if (errno == EACCES || errno == EPERM)
        return;
    static std::atomic<bool> reported(false);
    if (!reported.exchange(true))
    {
        char message[256];
        std::snprintf(
            message, sizeof(message),
            "The system refused to change the priority of thread '%s' to %d; it keeps its priority. "
            "Further refusals are not reported.",
            thread->m_Name ? thread->m_Name : "", int(priority));
        ZELVA_LOG_WITH_FILE(message, __LINE__, kLogModeWarning, 0);
    }
}

PlatformThread::ThreadID PlatformThread::GetCurrentThreadID()
{
    return win32::GetCurrentThreadId();
}
