#pragma once
// Process-wide thread listeners: every kernel thread announces, on itself, that it has started
// and that it is about to stop.

namespace nbprv
{
namespace Internal
{
struct ThreadEvent
{
    enum Type
    {
        Started = 0,
        Stopped = 1,
    };
};

// Called with (ThreadEvent value, the listener's user data).
typedef void (*ThreadListenerCallback)(int event, void* userData);

struct ThreadListener
{
    ThreadListenerCallback callback;
    void* userData;

    bool operator==(const ThreadListener& other) const
    {
        return callback == other.callback && userData == other.userData;
    }
};

// Listeners are kept in registration order; the same pair may be added more than once.
void AddThreadListener(ThreadListenerCallback callback, void* userData);
// Removes every registered copy of the pair.
void RemoveThreadListener(ThreadListenerCallback callback, void* userData);

// Called by each kernel thread on itself. The listeners run on that thread, without any lock
// held, so a listener may add or remove listeners.
void NotifyThreadStarted();
void NotifyThreadStopped();
} // namespace Internal
} // namespace nbprv
