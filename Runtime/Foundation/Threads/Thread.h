#pragma once
// Engine threads. Every engine thread is started through Thread, which sets up the memory
// manager's per-thread allocator on entry and releases it on exit, names the system thread
// and applies its priority.

#include "Runtime/Foundation/Threads/PlatformThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// 0 lowest, 1 below normal, 2 normal (the default), 4 highest.
enum ThreadPriority
{
    kLowestPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4
};

class Thread : public PlatformThread
{
    friend class PlatformThread;

public:
    using EntryFunction = void* (*)(void* userData);

    Thread();
    // Does nothing: the owner calls WaitForExit first.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry(userData) on a new system thread with the given stack size (0 = the
    // engine's default, 2 MiB; the system's in the sanitizer builds). The processor argument is accepted for
    // compatibility and has no effect. Answers false, with the error "Failed to create thread '<name>'."
    // logged, when the system cannot make the thread (no memory for its stack, a thread limit): the caller
    // then runs the work itself, with fewer workers, or ends.
    bool Run(EntryFunction entry, void* userData, std::size_t stackSize = 0, int processor = -1);
    // Signals quit first when asked (and the thread runs), then joins.
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();
    bool IsQuitSignaled() const;
    bool IsRunning() const;
    // Clears the running flag from outside (for threads that end without returning).
    void ExternalEarlySetRunningFalse();

    // Stores the pointer; the text must outlive the thread. Applied when the thread starts.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    // Stores the priority and applies it at once to a running thread.
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority.load(); }
    // Has no effect.
    static void SetCurrentThreadProcessor(int processor);

    // An alertable sleep of seconds * 1000 milliseconds, truncated.
    static void Sleep(double seconds);
    // The milliseconds Sleep waits for: truncated, 0 for negative and NaN, and below the
    // value that would mean "forever".
    static std::uint32_t SecondsToSleepMilliseconds(double seconds);
    // A sleep of the interval to within the scheduler's wake-up latency, for waits shorter
    // than Sleep's millisecond can express (the frame-rate wait's rest of a frame). Not
    // alertable; zero, negative and NaN return at once.
    static void SleepPrecise(double seconds);
    // The same sleep to an absolute instant of the high-resolution clock (a value of
    // GetHighResolutionTicks); returns at once when it has passed. With wakeOnQuitRequest it
    // also ends soon after a quit request (a termination signal) comes, and then answers
    // false: the frame-rate wait lets the request through instead of finishing its frame.
    static bool SleepPreciseUntil(std::uint64_t ticks, bool wakeOnQuitRequest = false);

    static ThreadID GetCurrentThreadID();
    static bool EqualsCurrentThreadID(ThreadID thread);
    static bool EqualsCurrentThreadIDForAssert(ThreadID thread);
    static bool EqualsThreadID(ThreadID a, ThreadID b);
    static bool CurrentThreadIsMainThread();
    // Whether the calling thread is the main thread or one the engine made (a Thread object's):
    // threads the engine does not know (a script's own, the managed runtime's) answer false.
    static bool CurrentThreadIsEngineThread();
    // Kernel plus user time of the thread in seconds; 0 when it cannot be read.
    static double GetThreadRunningTime(ThreadID thread);

    // The system ID of the thread, 0 when it does not run.
    // The system thread's ID (0 when none runs); waits for a new thread to start when it has
    // not yet.
    ThreadID GetThreadId() const;

    // The main thread's ID, written once by the run-time initialisation before any other
    // engine thread starts.
    static ThreadID mainThreadId;

    // Entry of every engine thread on the system side.
    static unsigned RunThreadWrapper(void* thread);

private:
    void* m_UserData;
    EntryFunction m_EntryPoint;
    // Single bytes; every write is sequentially consistent (a full fence).
    std::atomic<bool> m_Running;
    std::atomic<bool> m_ShouldQuit;
    std::atomic<ThreadPriority> m_Priority; // the running thread reads it as it starts
    const char* m_Name;
};
