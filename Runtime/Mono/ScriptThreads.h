#pragma once
// The threads that game scripts start themselves (System.Threading.Thread), and the quit's
// bounded wait for them. The runtime's own clean-up waits for every foreground thread without
// end, so a script thread that sleeps in a loop or blocks in a socket, a lock or native code
// would hold the quit for ever; the quit waits for them only up to a deadline instead, and
// leaves those still running to end with the process.
//
// The threads are followed through the runtime's thread events from the start of the root
// domain: each thread the runtime started after that (not one the engine attached, nor the
// runtime's own threads that existed then, such as its finalizer) is recorded when it starts
// and dropped when it ends. Start and wait run on the main thread; the events
// come on the threads themselves.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// How long after OnApplicationQuit the quit waits for the game's foreground threads.
constexpr std::chrono::milliseconds kScriptThreadsQuitWait{500};

// Starts following the threads (once the root domain exists). False when the runtime offers
// no thread events; the quit then waits as the runtime does.
bool StartFollowingScriptThreads();

struct ScriptThreadDescription
{
    std::string name; // empty when the script gave none
    int32_t managedId = 0;
};

// Waits on the main thread, as a blocking wait the collector need not stop, until no
// foreground script thread runs or the deadline has passed, and returns those still running
// (none when all ended). A background thread is never waited for.
std::vector<ScriptThreadDescription>
WaitForForegroundScriptThreads(std::chrono::steady_clock::time_point deadline);

// The log line that names the threads the quit leaves: at most 16 by name, then their count.
std::string DescribeScriptThreadsLeft(const std::vector<ScriptThreadDescription>& threads);
