/*
 * Turns a set of acquired tokens and a hold time into on and off calls on the target.
 * BasicWakeLock forwards to a shared BasicWakeLockImpl, whose Update is the one place that
 * decides; Acquire, Release, SetTimeout and the delayed Check each call it with m_Lock held. When
 * the last token goes, Update starts the hold and queues a Check, which runs Update again until
 * the hold is over. The queued work has only a weak reference, so it does not keep the
 * implementation alive.
 */
#include "Plugin/kernel/Platform/WakeLock.h"

#include <algorithm>
#include <atomic>

#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Utilities/Clock.h"

namespace nbprv
{
namespace
{
// Longest wait between two checks while the hold time runs.
constexpr int32_t kCheckInterval = 5000;
constexpr int kDefaultTimeout = 120000;
} // namespace

class BasicWakeLock::BasicWakeLockImpl : private NonCopyable
{
public:
    class WakeLock : public IWakeLock
    {
    public:
        explicit WakeLock(const char* name) : m_Name(name) {}
        const nb::string& GetName() const { return m_Name; }

    private:
        nb::string m_Name;
    };

    BasicWakeLockImpl(IWakeLockTarget* target, Clock clock, Scheduler scheduler)
        : m_Target(target), m_Clock(std::move(clock)), m_Scheduler(std::move(scheduler))
    {
    }

    std::shared_ptr<IWakeLock> Acquire(const char* name)
    {
        ScopedCriticalSection guard(m_Lock);
        auto lock = std::make_shared<WakeLock>(name != nullptr ? name : "unknown");
        m_Locks.push_back(lock);
        Update();
        return lock;
    }

    void Release(const std::shared_ptr<IWakeLock>& lock)
    {
        if (!lock)
            return;
        ScopedCriticalSection guard(m_Lock);
        // Tokens are matched by object, not by name, so two tokens both called "video" are
        // released separately, and releasing one twice does nothing the second time.
        auto found =
            std::find_if(m_Locks.begin(), m_Locks.end(),
                         [&](const std::shared_ptr<WakeLock>& entry) { return entry.get() == lock.get(); });
        if (found == m_Locks.end())
            return;
        m_Locks.erase(found);
        Update();
    }

    void SetTimeout(int milliseconds)
    {
        const int timeout = std::max(milliseconds, 0);
        if (timeout == m_Timeout.load())
            return;
        // Stored before Update runs, because Update reads it. Going from 0 to a positive value
        // with no tokens starts the hold time at that moment.
        m_Timeout.store(timeout);
        ScopedCriticalSection guard(m_Lock);
        Update();
    }

    int GetTimeout() const { return m_Timeout.load(); }

    void GetActiveLockNames(std::vector<nb::string>& names)
    {
        names.clear();
        ScopedCriticalSection guard(m_Lock);
        for (const auto& lock : m_Locks)
            names.push_back(lock->GetName());
    }

    // Runs the delayed check when the implementation still exists.
    static void Check(const std::weak_ptr<BasicWakeLockImpl>& self)
    {
        // impl is declared before the guard, so the guard unlocks first even if this is the last
        // reference and the implementation is destroyed at the end of the block.
        if (std::shared_ptr<BasicWakeLockImpl> impl = self.lock())
        {
            ScopedCriticalSection guard(impl->m_Lock);
            // Cleared before Update, which could not queue the next check otherwise.
            impl->m_CheckScheduled = false;
            impl->Update();
        }
    }

    std::weak_ptr<BasicWakeLockImpl> m_Self;

private:
    // The clock is cut to 32 bits and wraps after about 49.7 days; the unsigned subtraction in
    // Update still gives the right elapsed time across one wrap.
    uint32_t Now() const { return static_cast<uint32_t>(m_Clock()); }

    // Evaluates the tokens and the hold time; called with the lock held.
    void Update()
    {
        const int timeout = m_Timeout.load();
        const bool newWanted = !m_Locks.empty() || timeout == 0;
        if (!m_Wanted && newWanted)
        {
            // A token acquired during the hold finds m_Awake still set, so the target is not told
            // again and only the countdown ends.
            if (!m_Awake)
            {
                m_Target->SetKeepAwake(true);
                m_Awake = true;
            }
            m_ReleasedAt = 0;
        }
        else if (m_Wanted && !newWanted)
        {
            m_ReleasedAt = Now();
        }
        m_Wanted = newWanted;

        if (!m_Wanted && m_Awake)
        {
            // With the default 120000 and an idle time-out of 30000, the hold is 90000. At 20000
            // ms after the release, left is 70000 and a check is queued; at 91000 it is -1000 and
            // the target is let go. An idle time-out of 120000 or more ends the hold at once.
            const int32_t remaining = std::max(0, timeout - m_Target->GetIdleTimeout());
            const uint32_t elapsed = Now() - m_ReleasedAt;
            const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(remaining) - elapsed);
            if (left <= 0)
            {
                m_Target->SetKeepAwake(false);
                m_Awake = false;
                m_ReleasedAt = 0;
            }
            else
            {
                ScheduleCheck(static_cast<uint32_t>(std::min(remaining, kCheckInterval)));
            }
        }
    }

    void ScheduleCheck(uint32_t delay)
    {
        // At most one check is pending; a release that comes meanwhile relies on it.
        if (m_CheckScheduled)
            return;
        m_CheckScheduled = true;
        std::weak_ptr<BasicWakeLockImpl> self = m_Self;
        if (!m_Scheduler([self] { Check(self); }, delay))
            m_CheckScheduled = false; // the queue is gone: a later change tries again
    }

    IWakeLockTarget* m_Target;
    Clock m_Clock;
    Scheduler m_Scheduler;
    std::atomic<int> m_Timeout{kDefaultTimeout};
    std::vector<std::shared_ptr<WakeLock>> m_Locks;
    bool m_Wanted = false;
    uint32_t m_ReleasedAt = 0;
    bool m_Awake = false;
    bool m_CheckScheduled = false;
    mutable CriticalSection m_Lock;
};

std::shared_ptr<BasicWakeLock> BasicWakeLock::Create(IWakeLockTarget* target)
{
    return Create(
        target, [] { return Util::GetMilliseconds(); },
        [](std::function<void()> work, uint32_t delay)
        { return Internal::Dispatch(std::move(work), delay); });
}

std::shared_ptr<BasicWakeLock> BasicWakeLock::Create(IWakeLockTarget* target, Clock clock,
                                                     Scheduler scheduler)
{
    if (target == nullptr || !clock || !scheduler)
        return nullptr;
    auto impl = std::make_shared<BasicWakeLockImpl>(target, std::move(clock), std::move(scheduler));
    // Set after make_shared, since a weak reference needs the finished shared pointer. Without it,
    // the work queued by ScheduleCheck would find no object.
    impl->m_Self = impl;
    return std::shared_ptr<BasicWakeLock>(new BasicWakeLock(std::move(impl)));
}

BasicWakeLock::BasicWakeLock(std::shared_ptr<BasicWakeLockImpl> impl) : m_Impl(std::move(impl)) {}

std::shared_ptr<IWakeLock> BasicWakeLock::Acquire(const char* name)
{
    return m_Impl->Acquire(name);
}

void BasicWakeLock::Release(const std::shared_ptr<IWakeLock>& lock)
{
    m_Impl->Release(lock);
}

void BasicWakeLock::SetTimeout(int milliseconds)
{
    m_Impl->SetTimeout(milliseconds);
}

int BasicWakeLock::GetTimeout() const
{
    return m_Impl->GetTimeout();
}

void BasicWakeLock::GetActiveLockNames(std::vector<nb::string>& names) const
{
    m_Impl->GetActiveLockNames(names);
}
} // namespace nbprv
