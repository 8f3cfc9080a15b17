#pragma once
#include <cstddef>
#include <cstdint>

#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
class Thread;
class ThreadImpl;

// A thread procedure: (parameter, the Thread running it) -> the thread's exit code.
typedef int32_t (*ThreadProc)(void* parameter, Thread* thread);

// A started thread whose procedure runs behind a barrier: a thrown exception is logged and the
// thread ends with exit code -1. The destructor neither waits nor signals (a still-running
// thread is detached); Join waits.
class Thread : private NonCopyable
{
public:
    // Results of Join, as a wait on the thread reports them.
    static constexpr uint32_t kJoinEnded = 0;            // the thread has ended
    static constexpr uint32_t kJoinFailed = 0xFFFFFFFFu; // no thread, or joining itself

    Thread();
    ~Thread();

    bool Start(ThreadProc procedure, size_t stackSize, void* parameter);
    bool IsValid() const;
    bool IsRunning() const;
    uint32_t Join();
    uint32_t GetId() const;
    void Close();
    bool SetPriority(int priority); // in units of 500: -1000 lowest .. 1000 highest
    void SetName(const char* name); // at most 63 characters; applies at the next Start
    const char* GetName() const;
    // The procedure's result once the thread has ended (-1 when it was stopped by the barrier);
    // 0 while it runs or when it never started.
    int32_t GetExitCode() const;

private:
    ThreadImpl* m_Impl;
};

uint32_t GetCurrentThreadId();
void SleepMilliseconds(int milliseconds);
uint32_t GetMainThreadId(); // the thread that loaded the library
} // namespace nbprv
