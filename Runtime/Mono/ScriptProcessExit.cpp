#include "Runtime/Mono/ScriptProcessExit.h"

#include "Platform/Win32/Registry.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
// How long the AppDomain.ProcessExit handlers may take before the process ends all the same.
constexpr std::chrono::seconds kProcessExitHandlersWait{5};

std::atomic<bool> s_Ending{false};
// Set once the runtime's clean-up runs the ProcessExit handlers itself.
std::atomic<bool> s_RuntimeRunsHandlers{false};
std::atomic<int> s_ExitCode{0};
thread_local bool t_RunningHandlers = false;

[[noreturn]] void EndProcess(int exitCode)
{
    std::fflush(nullptr);
    registry::FlushPendingSyncs();
    _exit(exitCode);
}

// The handlers of AppDomain.ProcessExit in the calling thread's domain (the game's), as the
// runtime's own exit and the player's clean-up run them; an exception a handler throws is logged.
void RunProcessExitHandlers()
{
    MonoFunctionTable& mono = gMonoFunctions;
    MonoImage* corlib = mono.mono_get_corlib != nullptr ? mono.mono_get_corlib() : nullptr;
    MonoClass* appDomain =
        corlib != nullptr ? mono.mono_class_from_name(corlib, "System", "AppDomain") : nullptr;
    if (appDomain == nullptr)
        return;
    MonoMethod* current = mono.mono_class_get_method_from_name(appDomain, "get_CurrentDomain", 0);
    MonoClassField* field = mono.mono_class_get_field_from_name(appDomain, "ProcessExit");
    if (current == nullptr || field == nullptr)
        return;
    MonoException* exception = nullptr;
    MonoObject* domain = mono.mono_runtime_invoke(current, nullptr, nullptr, &exception);
    if (domain == nullptr || exception != nullptr)
        return;
    MonoObject* handlers = nullptr;
    mono.mono_field_get_value(domain, field, &handlers);
    if (handlers == nullptr)
        return;
    MonoObject* empty = nullptr;
    if (MonoClass* eventArgs = mono.mono_class_from_name(corlib, "System", "EventArgs"))
        if (MonoClassField* emptyField = mono.mono_class_get_field_from_name(eventArgs, "Empty"))
            if (MonoVTable* vtable = mono.mono_class_vtable(mono.mono_domain_get(), eventArgs))
                mono.mono_field_static_get_value(vtable, emptyField, &empty);
    void* arguments[] = {domain, empty};
    mono.mono_runtime_delegate_invoke(handlers, arguments, &exception);
    if (exception != nullptr)
        Scripting::LogException(reinterpret_cast<MonoObject*>(exception), 0, "");
}

[[noreturn]] void ScriptEnvironmentExit(int exitCode)
{
    // Called again by a ProcessExit handler: the first call's end comes at once. From another
    // thread meanwhile: that thread waits for the first call's end.
    if (s_Ending.exchange(true))
    {
        if (t_RunningHandlers)
            EndProcess(s_ExitCode.load());
        for (;;)
            pause();
    }
    s_ExitCode.store(exitCode);
    printf_console("Environment.Exit(%d) called by a script: the player ends with exit code %d, without its "
                   "clean-up.\n",
                   exitCode, exitCode);
    // A handler the runtime's clean-up runs: the handlers are under way already, and running
    // them again would run every one before it twice.
    if (s_RuntimeRunsHandlers.load())
        EndProcess(exitCode);
    // A handler that never returns does not keep the process from ending.
    std::thread(
        [exitCode]
        {
            std::this_thread::sleep_for(kProcessExitHandlersWait);
            printf_console("Environment.Exit(%d): the ProcessExit handlers did not return within %d s.\n",
                           exitCode, int(kProcessExitHandlersWait.count()));
            EndProcess(exitCode);
        })
        .detach();
    t_RunningHandlers = true;
    RunProcessExitHandlers();
    t_RunningHandlers = false;
    EndProcess(exitCode);
}
} // namespace

void WaitForEnvironmentExitUnderWay()
{
    if (s_Ending.load())
        for (;;)
            pause();
}

void NoteRuntimeRunsProcessExitHandlers()
{
    s_RuntimeRunsHandlers.store(true);
    // An Environment.Exit under way on another thread runs the handlers and ends the process
    // (within its wait): the clean-up would run them a second time, beside it.
    WaitForEnvironmentExitUnderWay();
}

void RegisterScriptProcessExit()
{
    if (gMonoFunctions.mono_add_internal_call == nullptr)
        return;
    // The runtime looks up the calls added by name before its own table.
    gMonoFunctions.mono_add_internal_call("System.Environment::Exit",
                                          reinterpret_cast<const void*>(&ScriptEnvironmentExit));
}
