#include "Plugin/kernel/Platform/ThreadNotifications.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbprv
{
namespace Internal
{
namespace
{
// Set when the registry is destroyed at unload. Trivially destructible, so it stays readable
// for detached threads that still stop afterwards.
std::atomic<bool> s_RegistryDestroyed{false};

struct ListenerRegistry
{
    ListenerRegistry() : lock("nbprv::Internal::ThreadListeners") {}
    ~ListenerRegistry() { s_RegistryDestroyed.store(true); }

    CriticalSection lock;
    std::vector<ThreadListener> listeners;
};

ListenerRegistry* GetRegistry()
{
    if (s_RegistryDestroyed.load())
        return nullptr;
    static ListenerRegistry registry;
    return &registry;
}

void Notify(ThreadEvent::Type event)
{
    ListenerRegistry* registry = GetRegistry();
    if (registry == nullptr)
        return;
    std::vector<ThreadListener> copy;
    {
        ScopedCriticalSection guard(registry->lock);
        copy = registry->listeners;
    }
    for (const ThreadListener& listener : copy)
        if (listener.callback != nullptr)
            listener.callback(event, listener.userData);
}
} // namespace

void AddThreadListener(ThreadListenerCallback callback, void* userData)
{
    ListenerRegistry* registry = GetRegistry();
    if (registry == nullptr)
        return;
    ScopedCriticalSection guard(registry->lock);
    registry->listeners.push_back(ThreadListener{callback, userData});
}

void RemoveThreadListener(ThreadListenerCallback callback, void* userData)
{
    ListenerRegistry* registry = GetRegistry();
    if (registry == nullptr)
        return;
    const ThreadListener key{callback, userData};
    ScopedCriticalSection guard(registry->lock);
    std::vector<ThreadListener>& listeners = registry->listeners;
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
