/*
 * Holds one atomic invoker pointer that any thread may swap, and calls it synchronously on the
 * logging thread.
 */
#include "Runtime/Foundation/Log/ForwardLogMessageToScripts.h"

#include "Runtime/Foundation/Threads/Thread.h"

#include <atomic>

namespace
{
std::atomic<ScriptLogCallbackInvoker> g_Invoker{nullptr};
}

void SetScriptLogCallbackInvoker(ScriptLogCallbackInvoker invoker)
{
    g_Invoker.store(invoker, std::memory_order_release);
}

void ForwardLogMessageToScripts(const char* message, const char* stackTrace, LogType type)
{
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // replaces it meanwhile.
    ScriptLogCallbackInvoker invoker = g_Invoker.load(std::memory_order_acquire);
    if (invoker == nullptr)
        return;
    invoker(message ? message : "", stackTrace ? stackTrace : "", type, Thread::CurrentThreadIsMainThread());
}
