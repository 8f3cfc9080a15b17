/*
 * Keeps one flush callback for the whole process with the ID of the thread that set it; setting
 * another replaces it, and setting null clears both.
 */
#include "Runtime/GfxDevice/HeldDraws.h"

#include "Runtime/Foundation/Threads/Thread.h"

namespace
{
HeldDrawsFlush g_HeldDrawsFlush = nullptr;
Thread::ThreadID g_HeldDrawsThread = 0;
} // namespace

void SetHeldDrawsFlush(HeldDrawsFlush flush)
{
    g_HeldDrawsFlush = flush;
    g_HeldDrawsThread = flush != nullptr ? Thread::GetCurrentThreadID() : 0;
}

void FlushHeldDraws()
{
    if (g_HeldDrawsFlush == nullptr || !Thread::EqualsCurrentThreadID(g_HeldDrawsThread))
        return;
    const HeldDrawsFlush flush = g_HeldDrawsFlush;
    g_HeldDrawsFlush = nullptr;
    flush();
}

bool AreDrawsHeld()
{
    // Answers on whichever thread asks, while FlushHeldDraws also checks the thread.
    return g_HeldDrawsFlush != nullptr;
}
