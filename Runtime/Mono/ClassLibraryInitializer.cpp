#include "Runtime/Mono/ClassLibraryInitializer.h"

#include "Platform/Win32/BlockingWait.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace
{
enum InitializerState
{
    kNothingPending,
    kPending,
    kRunning
};

std::atomic<int> s_State{kNothingPending};
// Written by Defer before the state turns pending, read by the thread that takes it.
MonoMethod* s_Init = nullptr;
std::mutex s_Lock;
std::condition_variable s_Ended;
// Set on the thread that runs the set-up (its own call into managed code) and within an
// EngineManagedCallScope: the thread's calls pass.
thread_local bool t_Passes = false;

void WaitUntilNotRunning()
{
    // Told to the runtime as a wait in native code: a collection the running set-up starts need
    // not wait for this thread.
    win32::BlockingWaitScope blocking;
    std::unique_lock<std::mutex> lock(s_Lock);
    s_Ended.wait(lock, [] { return s_State.load(std::memory_order_acquire) != kRunning; });
}

void RunTakenInitializer()
{
    t_Passes = true;
    MonoObject* exception = nullptr;
    gMonoFunctions.mono_runtime_invoke(s_Init, nullptr, nullptr, &exception);
    if (exception != nullptr)
        Scripting::LogException(exception, 0, std::string());
    t_Passes = false;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        s_State.store(kNothingPending, std::memory_order_release);
    }
    s_Ended.notify_all();
}
} // namespace

void DeferClassLibraryInitializer(MonoMethod* init)
{
    // One still pending is replaced (the domain's assemblies were loaded again); one that runs
    // ends first.
    int state = kPending;
    if (!s_State.compare_exchange_strong(state, kNothingPending, std::memory_order_acq_rel) &&
        state == kRunning)
        WaitUntilNotRunning();
    if (init == nullptr)
        return;
    s_Init = init;
    s_State.store(kPending, std::memory_order_release);
}

void RunPendingClassLibraryInitializer()
{
    int state = s_State.load(std::memory_order_acquire);
    if (state == kNothingPending || t_Passes)
        return;
    if (state == kPending && s_State.compare_exchange_strong(state, kRunning, std::memory_order_acq_rel))
    {
        RunTakenInitializer();
        return;
    }
    WaitUntilNotRunning();
}

bool IsClassLibraryInitializerPending()
{
    return s_State.load(std::memory_order_acquire) == kPending;
}

EngineManagedCallScope::EngineManagedCallScope() : m_Previous(t_Passes)
{
    t_Passes = true;
}

EngineManagedCallScope::~EngineManagedCallScope()
{
    t_Passes = m_Previous;
}
