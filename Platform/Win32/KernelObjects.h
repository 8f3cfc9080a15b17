#pragma once
// Waitable kernel objects in the Windows form over POSIX: semaphores, events and thread
// handles share one handle type and one wait. Waits can be alertable: completion callbacks
// queued to a thread (QueueUserAPC) run inside its next alertable wait or sleep, which then
// ends with kWaitIoCompletion.

#include <cstdint>

namespace win32
{
// A reference to a kernel object; null is no object. Every handle is closed once.
using Handle = struct KernelObject*;

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
constexpr std::uint32_t kWaitObject0 = 0;
constexpr std::uint32_t kWaitIoCompletion = 0xC0;
constexpr std::uint32_t kWaitTimeout = 0x102;
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

// Releases the caller's reference; false for a null handle. The object lives on while a
// wait or a running thread still uses it.
bool CloseHandle(Handle handle);

// Waits until the object is signalled or the time-out (milliseconds, kInfinite for none)
// passes. Returns kWaitObject0 (a semaphore's count or an auto-reset event's state is
// consumed), kWaitTimeout, kWaitFailed for a null handle, or, for an alertable wait,
// kWaitIoCompletion after running the calling thread's queued callbacks.
std::uint32_t WaitForSingleObjectEx(Handle handle, std::uint32_t milliseconds, bool alertable);
inline std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds)
{
    return WaitForSingleObjectEx(handle, milliseconds, false);
}

// A semaphore with the given count and maximum (0 <= initial <= maximum, maximum > 0),
// or null when the arguments are invalid.
Handle CreateSemaphore(long initialCount, long maximumCount);
// Adds count to the semaphore; false (and nothing added) when that would pass the maximum
// or the count is not positive. previousCount may be null.
bool ReleaseSemaphore(Handle semaphore, long count, long* previousCount);

// An event; a manual-reset event stays signalled until reset, an auto-reset event wakes
// one waiter and resets itself.
Handle CreateEvent(bool manualReset, bool initialState);
bool SetEvent(Handle event);
bool ResetEvent(Handle event);

// A completion callback queued to a thread (by thread handle); it runs on that thread in
// its next alertable wait or sleep. False when the handle is not a live thread.
using ApcFunction = void (*)(std::uintptr_t parameter);
bool QueueUserAPC(ApcFunction function, Handle thread, std::uintptr_t parameter);

// Sleeps the calling thread; milliseconds 0 yields. An alertable sleep runs queued
// callbacks and returns kWaitIoCompletion early; otherwise returns 0.
std::uint32_t SleepEx(std::uint32_t milliseconds, bool alertable);
inline void Sleep(std::uint32_t milliseconds)
{
    SleepEx(milliseconds, false);
}

// Stands in for a wait on a high-resolution waitable timer: sleeps the calling thread for the
// interval on the monotonic clock, to within the scheduler's wake-up latency (tens of
// microseconds) rather than to the millisecond SleepEx counts in. The calling thread's timer
// slack is set to 1 us on its first such sleep, so the kernel does not defer the wake-up to
// batch it with others. The sleep is a blocking wait for the hooks of BlockingWait.h. Not
// alertable; zero, negative and NaN intervals return at once.
void SleepHighResolution(double seconds);
// The same sleep to an absolute deadline, a value of QueryPerformanceCounter: the timer is
// armed for that instant, so the time spent reaching the call, and any interruption, does not
// move the wake-up. A deadline already passed returns at once. With wakeOnCloseSignal the
// sleep also ends, within kCloseSignalLookInterval, once a close signal is pending
// (IsCloseSignalPending, whichever thread the signal reached): a long wait on the thread that
// must take the request never holds up a quit. Returns false when it ended that way.
bool SleepHighResolutionUntil(std::uint64_t deadline, bool wakeOnCloseSignal = false);
// How often (in performance-counter ticks, nanoseconds) a sleep that wakes on a close signal
// looks for one.
constexpr std::uint64_t kCloseSignalLookInterval = 20000000u;
} // namespace win32
