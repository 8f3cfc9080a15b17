#include "Runtime/Foundation/Threads/MainThreadCallbacks.h"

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
    std::deque<Entry> jobs;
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
        due.swap(queues.callbacks);
    }
    for (const Entry& entry : due)
        entry.first(entry.second);
}

void QueueMainThreadJob(MainThreadFunction function, void* userData)
{
    if (function == nullptr)
        return;
    Queues& queues = GetQueues();
    Mutex::AutoLock lock(queues.lock);
    queues.jobs.emplace_back(function, userData);
}

bool ExecuteMainThreadJob()
{
    Queues& queues = GetQueues();
    Entry job;
    {
        Mutex::AutoLock lock(queues.lock);
        if (queues.jobs.empty())
            return false;
        job = queues.jobs.front();
        queues.jobs.pop_front();
    }
    job.first(job.second);
    return true;
}

void ClearMainThreadQueues()
{
    Queues& queues = GetQueues();
    Mutex::AutoLock lock(queues.lock);
    queues.callbacks.clear();
    queues.jobs.clear();
}
