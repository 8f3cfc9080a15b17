#pragma once
// System threads in the Windows form over POSIX threads: creation with a stack size,
// thread IDs (the kernel's task IDs, as /proc shows them), names, priorities mapped to
// nice values, and the threads' processor times.

#include "Platform/Win32/KernelObjects.h"

#include <cstddef>
#include <cstdint>

namespace win32
{
// The kernel's task ID of a thread; never 0 for a live thread.
using ThreadId = std::uint32_t;

using ThreadStartRoutine = unsigned (*)(void* parameter);

// Starts routine(parameter) on a new thread with the given stack size (0 = the system
// default; others are rounded up to the system minimum and page size). Returns the thread's
// handle, which is signalled when the thread ends, and its ID through threadId; null (and
// ID 0) on failure. The ID is known once the thread runs: with a threadId the call waits for
// that, without one it returns at once (GetThreadId waits when asked later).
// With kCreateSuspended the routine waits for ResumeThread, so the creator can store the
// handle and ID before the thread uses them.
constexpr std::uint32_t kCreateSuspended = 0x4;
Handle CreateThread(std::size_t stackSize, ThreadStartRoutine routine, void* parameter, ThreadId* threadId,
                    std::uint32_t flags = 0);
// Lets a thread created suspended run its routine, or undoes one SuspendThread of a running
// thread (it runs on once every SuspendThread is undone); false when it was not suspended.
bool ResumeThread(Handle thread);

// Stops a running thread this layer started, in the state it was in: a signal of this layer
// parks it in its handler until ResumeThread. Answers the number of stops before this one,
// or kSuspendFailed (errno set) for no thread, the calling thread, a thread not yet started
// or ended, or one that did not stop within two seconds (it blocks the signal).
constexpr std::uint32_t kSuspendFailed = 0xFFFFFFFFu;
std::uint32_t SuspendThread(Handle thread);

// The registers of a thread stopped by SuspendThread: the signal's saved machine context
// (a ucontext_t of this system), valid while the thread stays stopped.
struct ThreadContext
{
    alignas(16) unsigned char machineContext[1024];
};
// False (errno EINVAL) unless the thread is stopped by SuspendThread.
bool GetThreadContext(Handle thread, ThreadContext* context);
// The exit code of an ended thread (the routine's result); false while it still runs or
// for a handle that is no thread.
bool GetExitCodeThread(Handle thread, std::uint32_t* exitCode);
// The thread's ID; waits until the thread has run, when it has not yet.
ThreadId GetThreadId(Handle thread);
ThreadId GetCurrentThreadId();
// The calling thread's own handle (not a new reference: do not close it), or null for a
// thread this layer did not start.
Handle GetCurrentThread();

// Windows priority levels and the nice values they map to, relative to the nice value the
// process started with ("normal"): lowest +10, below normal +5, normal 0, above normal -5,
// highest -10.
constexpr int kThreadPriorityLowest = -2;
constexpr int kThreadPriorityBelowNormal = -1;
constexpr int kThreadPriorityNormal = 0;
constexpr int kThreadPriorityAboveNormal = 1;
constexpr int kThreadPriorityHighest = 2;
constexpr int kThreadPriorityErrorReturn = 0x7FFFFFFF;

// The nice offset of a priority level (0 for an unknown level).
int NiceOffsetForPriority(int priority);
// Sets the thread's priority level; false for an unknown level, a thread that has ended,
// or a change the system refuses (an unprivileged process may lower its priority but
// cannot raise it again), in which case the priority stays as it was. A thread that has not
// run yet takes the level when it starts (and keeps its own when the system refuses it).
bool SetThreadPriority(Handle thread, int priority);
// The level last applied successfully (kThreadPriorityNormal for a new thread);
// kThreadPriorityErrorReturn for a handle that is no thread.
int GetThreadPriority(Handle thread);
// The thread's current nice value as the system reports it; false when it has ended.
bool GetThreadNiceValue(ThreadId thread, int* nice);

// Names the calling thread: the name is cut to the system's 15 bytes (never inside a
// UTF-8 sequence). False when the system refuses.
bool SetCurrentThreadName(const char* name);
// The calling thread's name as the system keeps it (at most 15 bytes and the end).
bool GetCurrentThreadName(char* buffer, std::size_t size);

// Kernel and user processor time of the thread in 100-nanosecond units; false when the
// thread does not exist or its times cannot be read.
bool GetThreadTimes(ThreadId thread, std::uint64_t* kernelTime100ns, std::uint64_t* userTime100ns);
} // namespace win32
