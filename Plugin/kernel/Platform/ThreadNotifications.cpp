#include "Plugin/kernel/Platform/ThreadNotifications.h"

#include <algorithm>
#include <vector>

#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbprv
{
namespace Internal
{
namespace
{
struct ListenerRegistry
{
    ListenerRegistry() : lock("nbprv::Internal::ThreadListeners") {}

    CriticalSection lock;
    std::vector<ThreadListener> listeners;
};

// Never destroyed: a worker that nobody joins may still stop, and tell its listeners, while the
// process ends and its statics go; it must find the lock alive, not a flag that it read just
// before the lock went.
ListenerRegistry& GetRegistry()
{
    static ListenerRegistry* const registry = new ListenerRegistry;
    return *registry;
}

void Notify(ThreadEvent::Type event)
{
    ListenerRegistry& registry = GetRegistry();
    std::vector<ThreadListener> copy;
    {
        ScopedCriticalSection guard(registry.lock);
        copy = registry.listeners;
    }
    for (const ThreadListener& listener : copy)
        if (listener.callback != nullptr)
            listener.callback(event, listener.userData);
}
} // namespace

void AddThreadListener(ThreadListenerCallback callback, void* userData)
{
    ListenerRegistry& registry = GetRegistry();
    ScopedCriticalSection guard(registry.lock);
    registry.listeners.push_back(ThreadListener{callback, userData});
}

void RemoveThreadListener(ThreadListenerCallback callback, void* userData)
{
    ListenerRegistry& registry = GetRegistry();
    const ThreadListener key{callback, userData};
    ScopedCriticalSection guard(registry.lock);
    std::vector<ThreadListener>& listeners = registry.listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), key), listeners.end());
}

void NotifyThreadStarted()
{
    Notify(ThreadEvent::Started);
}

void NotifyThreadStopped()
{
    Notify(ThreadEvent::Stopped);
}
} // namespace Internal
} // namespace nbprv
