#include "Plugin/kernel/Platform/Dispatch.h"

#include <atomic>
#include <utility>

#include "Plugin/kernel/Platform/DispatchQueue.h"

namespace nbprv
{
namespace Internal
{
namespace
{
// Set when the queue's holder is destroyed at unload; from then on no queue is made again.
// Trivially destructible, so late callers (detached threads) can still read it.
std::atomic<bool> s_HolderDestroyed{false};

struct QueueHolder
{
    QueueHolder() : creationLock("nbprv::Internal::GetDispatchQueue") {}
    ~QueueHolder()
    {
        s_HolderDestroyed.store(true);
        std::shared_ptr<DispatchQueue> last = queue.exchange(nullptr);
        // `last` goes here: the queue is destroyed now unless a drain still holds it.
    }

    CriticalSection creationLock;
    std::atomic<std::shared_ptr<DispatchQueue>> queue;
    bool creationAllowed = true; // guarded by creationLock
};

QueueHolder* GetHolder()
{
    if (s_HolderDestroyed.load())
        return nullptr;
    static QueueHolder holder;
    return &holder;
}
} // namespace

std::shared_ptr<DispatchQueue> GetDispatchQueue()
{
    QueueHolder* holder = GetHolder();
    if (holder == nullptr)
        return nullptr;
    std::shared_ptr<DispatchQueue> queue = holder->queue.load();
    if (queue)
        return queue;
    ScopedCriticalSection guard(holder->creationLock);
    queue = holder->queue.load();
    if (queue || !holder->creationAllowed)
        return queue;
    queue = std::make_shared<DispatchQueue>();
    holder->queue.store(queue);
    holder->creationAllowed = false;
    return queue;
}

bool Dispatch(std::function<void()> work, uint32_t delay)
{
    if (!work)
        return false;
    std::shared_ptr<DispatchQueue> queue = GetDispatchQueue();
    return queue ? queue->Post(std::move(work), delay) : false;
}

void ProcessDispatchQueue()
{
    if (std::shared_ptr<DispatchQueue> queue = GetDispatchQueue())
        queue->Dispatch();
}

void PauseDispatchQueue()
{
    if (std::shared_ptr<DispatchQueue> queue = GetDispatchQueue())
        queue->Pause();
}

void ResumeDispatchQueue()
{
    if (std::shared_ptr<DispatchQueue> queue = GetDispatchQueue())
        queue->Resume();
}
} // namespace Internal
} // namespace nbprv
