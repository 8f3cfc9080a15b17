#include <atomic>
#include <gtest/gtest.h>
#include <vector>

#include "Plugin/kernel/Platform/DispatchQueue.h"
#include "Plugin/kernel/Platform/WakeLock.h"

using nbprv::BasicWakeLock;
using nbprv::IWakeLock;
using nbprv::Internal::DispatchQueue;

namespace
{
class FakeTarget : public nbprv::IWakeLockTarget
{
public:
    void SetKeepAwake(bool keepAwake) override { calls.push_back(keepAwake); }
    int GetIdleTimeout() override { return idleTimeout; }

    std::vector<bool> calls;
    int idleTimeout = 0;
};

// A wake lock whose checks run on a queue and clock the test moves by hand.
class WakeLockTest : public ::testing::Test
{
protected:
    WakeLockTest() : queue([this] { return now.load(); })
    {
        wakeLock = BasicWakeLock::Create(
            &target, [this] { return now.load(); },
            [this](std::function<void()> work, uint32_t delay)
            { return queue.Post(std::move(work), delay); });
    }

    // Advances the clock in 1 ms steps up to `until` (absolute), draining the queue each step;
    // returns the time the target was last switched off, or 0.
    uint64_t RunUntil(uint64_t until)
    {
        uint64_t offAt = 0;
        while (now < until)
        {
            now += 1;
            const size_t before = target.calls.size();
            queue.Dispatch();
            if (target.calls.size() > before && !target.calls.back())
                offAt = now;
        }
        return offAt;
    }

    std::atomic<uint64_t> now{1000000};
    DispatchQueue queue;
    FakeTarget target;
    std::shared_ptr<BasicWakeLock> wakeLock;
};
} // namespace

TEST_F(WakeLockTest, NullTargetGivesNothing)
{
    EXPECT_EQ(BasicWakeLock::Create(nullptr), nullptr);
    EXPECT_TRUE(target.calls.empty()); // creation alone does not call the target
}

TEST_F(WakeLockTest, FirstAcquireSwitchesOnOnce)
{
    auto first = wakeLock->Acquire("a");
    auto second = wakeLock->Acquire("b");
    EXPECT_EQ(target.calls, std::vector<bool>{true});
    wakeLock->Release(first);
    EXPECT_EQ(target.calls, std::vector<bool>{true});
}

TEST_F(WakeLockTest, HoldTimeShortenedByIdleTimeoutWithChecksEvery5000)
{
    target.idleTimeout = 30000;
    auto lock = wakeLock->Acquire("a");
    const uint64_t releasedAt = now;
    wakeLock->Release(lock);
    EXPECT_EQ(queue.GetEventCount(), 1u);

    const uint64_t offAt = RunUntil(releasedAt + 120000);
    EXPECT_EQ(target.calls, (std::vector<bool>{true, false}));
    // Checks at 5000 ms steps: the first one at or after 90000 ms switches the target off.
    EXPECT_EQ(offAt, releasedAt + 90000);
    EXPECT_EQ(queue.GetEventCount(), 0u);
}

TEST_F(WakeLockTest, IdleTimeAtLeastHoldTimeReleasesAtOnce)
{
    target.idleTimeout = 120000;
    auto lock = wakeLock->Acquire("a");
    wakeLock->Release(lock);
    EXPECT_EQ(target.calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(queue.GetEventCount(), 0u);
}

TEST_F(WakeLockTest, NewTokenDuringHoldCancelsRelease)
{
    auto lock = wakeLock->Acquire("a");
    wakeLock->Release(lock);
    RunUntil(now + 20000);
    auto again = wakeLock->Acquire("b");
    RunUntil(now + 200000);
    EXPECT_EQ(target.calls, std::vector<bool>{true});
}

TEST_F(WakeLockTest, ZeroHoldTimeKeepsAwakeWithoutTokens)
{
    wakeLock->SetTimeout(-5);
    EXPECT_EQ(wakeLock->GetTimeout(), 0);
    EXPECT_EQ(target.calls, std::vector<bool>{true});
    RunUntil(now + 200000);
    EXPECT_EQ(target.calls, std::vector<bool>{true});

    wakeLock->SetTimeout(10000);
    const uint64_t start = now;
    const uint64_t offAt = RunUntil(now + 20000);
    EXPECT_EQ(offAt, start + 10000);
}

TEST_F(WakeLockTest, ActiveNamesAndIgnoredReleases)
{
    auto named = wakeLock->Acquire("screen");
    auto unnamed = wakeLock->Acquire(nullptr);
    {
        auto dropped = wakeLock->Acquire("dropped"); // dropping the pointer keeps it active
    }
    wakeLock->Release(nullptr);
    wakeLock->Release(std::shared_ptr<IWakeLock>());
    std::vector<nb::string> names{"stale"};
    wakeLock->GetActiveLockNames(names);
    EXPECT_EQ(names, (std::vector<nb::string>{"screen", "unknown", "dropped"}));

    wakeLock->Release(named);
    wakeLock->Release(named); // no longer active: ignored
    wakeLock->GetActiveLockNames(names);
    EXPECT_EQ(names, (std::vector<nb::string>{"unknown", "dropped"}));
}

TEST_F(WakeLockTest, PendingCheckAfterDestructionDoesNothing)
{
    auto lock = wakeLock->Acquire("a");
    wakeLock->Release(lock);
    wakeLock.reset();
    RunUntil(now + 200000);
    EXPECT_EQ(target.calls, std::vector<bool>{true});
}
