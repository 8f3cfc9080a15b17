#pragma once
// The main-thread dispatch queue: any thread posts work, optionally delayed; the library's
// update entry point runs every piece that has become due, on the game's thread.
#include <cstdint>
#include <functional>

namespace nbprv
{
namespace Internal
{
// Queues the work to run at the first drain at least `delay` milliseconds from now. Returns
// false, and queues nothing, for empty work and once the queue has been destroyed at unload.
// Callable from any thread, also from work that a drain is running.
bool Dispatch(std::function<void()> work, uint32_t delay = 0);

// Runs, on the calling thread and in posting order, every queued piece of work that is due.
// Work posted meanwhile waits for the next call.
void ProcessDispatchQueue();

// While paused, time does not count for queued work: the resume shifts every queued piece by
// the length of the pause (work posted during the pause only by the part after its posting).
void PauseDispatchQueue();
void ResumeDispatchQueue();
} // namespace Internal
} // namespace nbprv
