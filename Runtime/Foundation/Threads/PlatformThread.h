#pragma once
// The operating-system side of Thread: creates, prioritises and joins the system thread.

#include "Platform/Win32/KernelObjects.h"
#include "Platform/Win32/Thread.h"

#include <atomic>
#include <cstddef>

class Thread;

class PlatformThread
{
public:
    using ThreadID = win32::ThreadId;

protected:
    PlatformThread() = default;
    ~PlatformThread() = default;

    // Starts the system thread on Thread::RunThreadWrapper; a failure leaves both the
    // handle and the ID 0.
    void Create(const Thread* thread, std::size_t stackSize, int processor);
    // Runs on the new thread before its entry: applies the priority unless it is normal.
    void Enter(const Thread* thread);
    // Runs on the thread after its entry; nothing to do here.
    static void Exit(const Thread* thread, void* result);
    // Waits for the thread (unless it is the calling thread, which is an error) and
    // closes its handle.
    void Join(const Thread* thread);
    // Applies the thread's stored priority to the running system thread.
    void UpdatePriority(const Thread* thread) const;

    static ThreadID GetCurrentThreadID();
    // Sets the system priority of the thread behind the handle from the thread's stored
    // priority; reports once per process when the system refuses.
    static void ApplyPriority(win32::Handle handle, const Thread* thread);

    win32::Handle m_Thread = nullptr;
    // Stored by the thread itself when it starts (the creator does not wait for that), and
    // cleared by the join.
    std::atomic<ThreadID> m_ThreadId{0};
};
