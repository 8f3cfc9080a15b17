#pragma once
// The log-message hook that hands log entries to the scripts' log callback. The scripting
// side installs the invoker that calls the managed "CallLogCallback"; until it does (or
// while no scripting domain exists) forwarding does nothing.

#include "Runtime/Foundation/Log/LogAssert.h"

typedef void (*ScriptLogCallbackInvoker)(const char* message, const char* stackTrace, LogType type,
                                         bool isMainThread);
void SetScriptLogCallbackInvoker(ScriptLogCallbackInvoker invoker);

// Matches the log-message hook's signature: install it with SetManagedLogCallback.
void ForwardLogMessageToScripts(const char* message, const char* stackTrace, LogType type);
