#include "Plugin/kernel/Platform/DispatchQueue.h"

#include <iterator>
#include <utility>
#include <vector>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Clock.h"

namespace nbprv
{
namespace Internal
{
namespace
{
// The figures of one shifted event, logged after the queue lock has been released.
struct ShiftRecord
{
    uint64_t delay;
    uint64_t since;
    bool reduced;
};

int32_t Low32(uint64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}
} // namespace

DispatchQueue::DispatchQueue() : DispatchQueue(Clock(&GetMilliseconds)) {}

DispatchQueue::DispatchQueue(Clock clock)
    : m_Clock(clock ? std::move(clock) : Clock(&GetMilliseconds)), m_PauseStart(0), m_Paused(false),
      m_EventCount(0), m_Lock("nbprv::Internal::DispatchQueue")
{
}

DispatchQueue::~DispatchQueue()
{
    if (!m_Events.empty())
        LogError(__FILE__, __LINE__, "nbprv::Internal::DispatchQueue::~DispatchQueue", 0,
                 "Dispatcher: There are non-dispatched events left!");
}

bool DispatchQueue::Post(std::function<void()> work, uint32_t delay)
{
    if (!work)
        return false;
    ScopedCriticalSection guard(m_Lock);
    const uint64_t now = m_Clock();
    m_Events.push_back(Event{std::move(work), now + delay, now, m_Paused.load()});
    m_EventCount.store(m_Events.size());
    return true;
}

void DispatchQueue::Dispatch()
{
    const uint64_t now = m_Clock();
    if (m_EventCount.load() == 0)
        return;

    // Take every due event out, keeping queue order; later ones stay where they are.
    std::list<Event> due;
    {
        ScopedCriticalSection guard(m_Lock);
        for (std::list<Event>::iterator it = m_Events.begin(); it != m_Events.end();)
        {
            std::list<Event>::iterator next = std::next(it);
            if (it->dueTime <= now)
                due.splice(due.end(), m_Events, it);
            it = next;
        }
        m_EventCount.store(m_Events.size());
    }

    // Outside the lock, so that work may post again or call back into the library.
    while (!due.empty())
    {
        std::function<void()> work = std::move(due.front().work);
        due.pop_front();
        if (!work)
            continue;
        try
        {
            work();
        }
        catch (...)
        {
            // The exception ends this drain, but the collected work that has not run yet is not
            // lost: it goes back to the front of the queue (it was posted before everything
            // still queued) and runs at the next drain.
            ScopedCriticalSection guard(m_Lock);
            m_Events.splice(m_Events.begin(), due);
            m_EventCount.store(m_Events.size());
            throw;
        }
    }
}

void DispatchQueue::Pause()
{
    if (m_Paused.load())
        return;
    ScopedCriticalSection guard(m_Lock);
    if (m_Paused.load())
        return;
    m_PauseStart = m_Clock();
    m_Paused.store(true);
}

void DispatchQueue::Resume()
{
    if (!m_Paused.load())
        return;
    std::vector<ShiftRecord> shifts;
    {
        ScopedCriticalSection guard(m_Lock);
        if (!m_Paused.load())
            return;
        const uint64_t now = m_Clock();
        const uint64_t pausedFor = now - m_PauseStart;
        shifts.reserve(m_Events.size());
        for (Event& event : m_Events)
        {
            uint64_t delay = pausedFor;
            if (event.postedWhilePaused)
            {
                // Only the part of the pause after the posting counts; the event's own delay
                // starts at the resume. An event posted at the very end of the pause is not
                // shifted at all.
                const uint64_t since = event.postTime - m_PauseStart;
                if (since <= delay)
                    delay -= since;
                event.postedWhilePaused = false;
                shifts.push_back(ShiftRecord{delay, since, true});
            }
            else
            {
                shifts.push_back(ShiftRecord{delay, 0, false});
            }
            event.dueTime += delay;
        }
        m_Paused.store(false);
    }
    // Logged outside the queue lock: a log listener may post work.
    for (const ShiftRecord& shift : shifts)
    {
        if (shift.reduced)
            LogTrace(__FILE__, __LINE__, "nbprv::Internal::DispatchQueue::Resume", 0,
                     "Dispatcher: Event delayed %d ms, reduced by %d ms", Low32(shift.delay),
                     Low32(shift.since));
        else
            LogTrace(__FILE__, __LINE__, "nbprv::Internal::DispatchQueue::Resume", 0,
                     "Dispatcher: Event delayed %d ms", Low32(shift.delay));
    }
}
} // namespace Internal
} // namespace nbprv
