#pragma once
// Coordinates requests to keep the device awake. Parties acquire named tokens; while one is
// held the target keeps the device awake. After the last release the device stays awake for a
// hold time (two minutes by default) shortened by the target's idle time-out, re-checked on
// the game's thread through the main-thread dispatch queue, and is then let go.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
// A token handed out by Acquire. Dropping it does not release it: only Release does.
class IWakeLock : private NonCopyable
{
public:
    virtual ~IWakeLock() = default;
};

// The platform side, supplied by the creator; it must outlive the wake lock.
class IWakeLockTarget
{
public:
    virtual ~IWakeLockTarget() = default;
    virtual void SetKeepAwake(bool keepAwake) = 0;
    // Milliseconds subtracted from the hold time.
    virtual int GetIdleTimeout() = 0;
};

class BasicWakeLock : private NonCopyable
{
public:
    // Milliseconds of a monotonic clock, and a way to run work on the game's thread later.
    typedef std::function<uint64_t()> Clock;
    typedef std::function<bool(std::function<void()> work, uint32_t delay)> Scheduler;

    // Empty for a null target. Uses the kernel's millisecond clock and the dispatch queue.
    static std::shared_ptr<BasicWakeLock> Create(IWakeLockTarget* target);
    // The same on a given clock and scheduler (both must be set).
    static std::shared_ptr<BasicWakeLock> Create(IWakeLockTarget* target, Clock clock, Scheduler scheduler);

    // A null name becomes "unknown".
    std::shared_ptr<IWakeLock> Acquire(const char* name);
    // Null or inactive tokens are ignored.
    void Release(const std::shared_ptr<IWakeLock>& lock);
    // Hold time in milliseconds; negative values are stored as 0 (keep awake without tokens).
    void SetTimeout(int milliseconds);
    int GetTimeout() const;
    // Replaces the list with the active tokens' names in acquisition order.
    void GetActiveLockNames(std::vector<nb::string>& names) const;

    class BasicWakeLockImpl;

private:
    explicit BasicWakeLock(std::shared_ptr<BasicWakeLockImpl> impl);

    std::shared_ptr<BasicWakeLockImpl> m_Impl;
};
} // namespace nbprv
