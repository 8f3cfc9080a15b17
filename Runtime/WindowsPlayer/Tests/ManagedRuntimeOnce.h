#pragma once
// What a process does once: the managed runtime starts and ends once, and the player's start-up
// and clean-up leave the process's player state behind them. A test that starts the player (or
// expects the state of a process the player never ran in) is skipped when an earlier test of
// the process ran the player or started the runtime, and a test that loads the runtime and
// keeps it is skipped once an earlier test ended it: CTest runs every test in a process of its
// own, where none of them is skipped. A test that ran the player calls EndPlayerOfTest at its
// end, so that the tests after it in the process find no runtime rather than one that was shut
// down, and know the player ran.

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"

#include <gtest/gtest.h>

namespace playeronce
{
inline bool& PlayerRan()
{
    static bool ran = false;
    return ran;
}
inline bool PlayerRanOrRuntimeStarted()
{
    return PlayerRan() || HasMonoRuntimeStarted() || IsPlayerQuitting() || IsPlayerCleanedUp();
}
// After a test's run of the player's start-up and clean-up (RuntimeCleanup).
inline void EndPlayerOfTest()
{
    PlayerRan() = true;
    SetIsBatchmode(false); // the tests run the player in batch mode; the ones after them do not ask for it
    if (HasMonoRuntimeEnded())
        UnloadMonoRuntime();
}
} // namespace playeronce

#define SKIP_IF_PLAYER_RAN_BEFORE()                                                                          \
    if (playeronce::PlayerRanOrRuntimeStarted())                                                             \
    GTEST_SKIP() << "needs a process of its own (as CTest runs it): an earlier test ran the player "         \
                    "or started the managed runtime"

#define SKIP_IF_MANAGED_RUNTIME_ENDED()                                                                      \
    if (HasMonoRuntimeEnded())                                                                               \
    GTEST_SKIP() << "needs a process of its own (as CTest runs it): an earlier test ended the "              \
                    "managed runtime"

// Before a test starts the runtime itself: a process starts it once, and a second start aborts
// inside the runtime.
#define SKIP_IF_MANAGED_RUNTIME_STARTED()                                                                    \
    if (HasMonoRuntimeStarted())                                                                             \
    GTEST_SKIP() << "needs a process of its own (as CTest runs it): an earlier test started the "            \
                    "managed runtime"
