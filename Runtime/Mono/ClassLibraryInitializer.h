#pragma once
// The class library's set-up for a script domain: the engine assembly's
// ZelvaEngine.ClassLibraryInitializer.Init, which redirects the console's output and error to the
// log. It spends several milliseconds inside the class library (the console and its encodings)
// and needs nothing of the engine, so loading the engine assembly only marks it pending: it runs
// at the first call from the engine into managed code (scripting_method_invoke,
// scripting_object_invoke_constructor), on whichever thread that call comes, before the call, or
// earlier where the caller has time for it (the start-up runs it while the loading thread reads
// the first scene). A thread that needs it while another runs it waits for it. So no script code
// runs, and nothing a script writes to the console goes anywhere but the log, before the
// redirection is in place.
//
// Defer is called on the main thread (MonoManager, as the engine assembly is loaded); the other
// functions on any thread attached to the runtime.

#include "Runtime/Mono/MonoTypes.h"

// Marks the set-up pending: Init, a static method without arguments of the current domain. A set-up
// another thread still runs is waited for first. Null marks nothing.
void DeferClassLibraryInitializer(MonoMethod* init);
// Returns once no set-up is pending or running: at once when none is (one atomic load); else it
// runs the pending set-up on this thread (an exception it throws is logged) or waits for the
// thread that runs it. On the thread that runs it, it returns at once.
void RunPendingClassLibraryInitializer();
// Whether a set-up is pending (not yet started by any thread).
bool IsClassLibraryInitializerPending();

// Within its scope the thread's calls into managed code pass without the set-up: for the engine's
// own managed code that runs no script code and writes nothing to the console (the stack-trace
// utility's project folder, set while the scripts are loaded).
class EngineManagedCallScope
{
public:
    EngineManagedCallScope();
    ~EngineManagedCallScope();
    EngineManagedCallScope(const EngineManagedCallScope&) = delete;
    EngineManagedCallScope& operator=(const EngineManagedCallScope&) = delete;

private:
    bool m_Previous;
};
