#pragma once
// The dispatch queue behind nbprv::Internal::Dispatch. Private to the platform layer; the rest
// of the kernel uses the functions of Dispatch.h.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "Plugin/kernel/Threading/CriticalSection.h"

namespace nbprv
{
namespace Internal
{
class DispatchQueue : private NonCopyable
{
public:
    // Queue time in milliseconds; the whole 64-bit value of the kernel's monotonic clock.
    typedef std::function<uint64_t()> Clock;

    struct Event
    {
        std::function<void()> work;
        uint64_t dueTime;
        uint64_t postTime;
        bool postedWhilePaused;
    };

    DispatchQueue(); // on the kernel's millisecond clock
    explicit DispatchQueue(Clock clock);
    // Work still queued is dropped without running (and reported once).
    ~DispatchQueue();

    bool Post(std::function<void()> work, uint32_t delay);
    void Dispatch();
    void Pause();
    void Resume();

    bool IsPaused() const { return m_Paused.load(); }
    size_t GetEventCount() const { return m_EventCount.load(); }

private:
    Clock m_Clock;
    std::list<Event> m_Events;
    uint64_t m_PauseStart;
    std::atomic<bool> m_Paused;
    // Mirrors the size of m_Events so that an empty queue is seen without the lock.
    std::atomic<size_t> m_EventCount;
    CriticalSection m_Lock;
};

// The single queue, created at first use. Empty once the queue has been destroyed at unload;
// it is never created again.
std::shared_ptr<DispatchQueue> GetDispatchQueue();
} // namespace Internal
} // namespace nbprv
