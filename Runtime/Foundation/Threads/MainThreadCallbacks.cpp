/*
 * Keeps function and argument pairs in one mutex-guarded list, which callers append to and the
 * main thread drains. Jobs take a separate path, straight to the global job queue, so clearing the
 * list leaves them alone.
 */
#include "Runtime/Foundation/Threads/MainThreadCallbacks.h"

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Threads/Mutex.h"

#include <deque>
#include <utility>
#include <vector>

namespace
{
typedef std::pair<MainThreadFunction, void*> Entry;

struct Queues
{
    Mutex lock;
    std::vector<Entry> callbacks;
};

Queues& GetQueues()
{
    static Queues queues;
    return queues;
}
} // namespace

void QueueMainThreadCallback(MainThreadFunction function, void* userData)
{
    if (function == nullptr)
        return;
    Queues& queues = GetQueues();
    Mutex::AutoLock lock(queues.lock);
    queues.callbacks.emplace_back(function, userData);
}

void ExecuteMainThreadCallbacks()
{
    Queues& queues = GetQueues();
    std::vector<Entry> due;
    {
        Mutex::AutoLock lock(queues.lock);
        if (queues.callbacks.empty())
            return;
        // Taking the list out lets the callbacks run without the lock. A callback that queues
        // another then appends to the shared list, not to the vector being walked.
        due.swap(queues.callbacks);
    }
    for (const Entry& entry : due)
        entry.first(entry.second);
}

bool ExecuteMainThreadJob()
{
    return ExecuteOneJobOnMainThreadGlobal();
}

void ClearMainThreadQueues()
{
    Queues& queues = GetQueues();
    Mutex::AutoLock lock(queues.lock);
    queues.callbacks.clear();
}
