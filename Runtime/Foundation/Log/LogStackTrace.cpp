/*
 * Hands native stack capture to the installed walker; one mutex covers both functions, so
 * replacing the walker waits for a running trace to finish.
 */
#include "Runtime/Foundation/Log/LogControl.h"

#include <mutex>

namespace
{
std::mutex g_StackTraceMutex;
NativeStackTraceWalker g_Walker = nullptr;
} // namespace

void SetNativeStackTraceWalker(NativeStackTraceWalker walker)
{
    std::lock_guard<std::mutex> lock(g_StackTraceMutex);
    g_Walker = walker;
}

std::string GetStackTrace(int framesToSkip)
{
    std::string text;
    std::lock_guard<std::mutex> lock(g_StackTraceMutex);
    // The walker runs with the lock held and must not call back into either function: std::mutex
    // is not recursive.
    if (g_Walker != nullptr)
        g_Walker(text, framesToSkip);
    return text;
}
