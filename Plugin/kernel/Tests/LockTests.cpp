/*
 * Exercises CriticalSection directly and through ScopedCriticalSection: its name, entry by the
 * owning thread and by others, and the trace records a guard can write. Workers get a pointer to a
 * Shared struct on the test's stack, so the struct must outlive them, and Join comes before the
 * final values are read.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Thread.h"

using namespace nbprv;

TEST(LockTest, Names)
{
    CriticalSection unnamed;
    EXPECT_STREQ(unnamed.GetName(), "");
    CriticalSection null(nullptr);
    EXPECT_STREQ(null.GetName(), "");
    static const char kName[] = "queue";
    CriticalSection named(kName);
    EXPECT_EQ(named.GetName(), kName); // kept by pointer, not copied
}

TEST(LockTest, RecursiveForTheOwnerExclusiveForOthers)
{
    struct Shared
    {
        CriticalSection lock;
        // Atomic because the test reads it while the worker may still be about to write it.
        std::atomic<int> entered{0};
    } shared;
    shared.lock.Enter();
    shared.lock.Enter(); // the owner enters again without blocking

    Thread other;
    ASSERT_TRUE(other.Start(
        [](void* parameter, Thread*) -> int32_t
        {
            Shared* s = static_cast<Shared*>(parameter);
            ScopedCriticalSection guard(s->lock);
            s->entered = 1;
            return 0;
        },
        0, &shared));
    // The pause gives the worker time to reach the lock. A worker that starts late also leaves
    // entered at 0, so slow scheduling cannot make this check fail.
    SleepMilliseconds(30);
    EXPECT_EQ(shared.entered.load(), 0);
    shared.lock.Leave();
    SleepMilliseconds(30);
    EXPECT_EQ(shared.entered.load(), 0); // still held once
    shared.lock.Leave();
    other.Join();
    EXPECT_EQ(shared.entered.load(), 1);
}

TEST(LockTest, GuardsSharedCountsAcrossThreads)
{
    struct Shared
    {
        CriticalSection lock;
        // A plain integer, so only the lock keeps the increments apart. Four threads adding 20000
        // each must give 80000, and a lost update would leave less.
        long long counter = 0;
    } shared;
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < 4; ++i)
    {
        threads.push_back(std::make_unique<Thread>());
        ASSERT_TRUE(threads.back()->Start(
            [](void* parameter, Thread*) -> int32_t
            {
                Shared* s = static_cast<Shared*>(parameter);
                for (int n = 0; n < 20000; ++n)
                {
                    ScopedCriticalSection guard(s->lock);
                    ++s->counter;
                }
                return 0;
            },
            0, &shared));
    }
    for (auto& thread : threads)
        thread->Join();
    EXPECT_EQ(shared.counter, 80000);
}

TEST(LockTest, TracedGuardWritesTwoTraceRecords)
{
    // Declared outside the block so that the copied text outlives the capture and is compared
    // after it has ended.
    std::vector<std::string> order;
    {
        nbtest::LogCapture log;
        CriticalSection lock;
        {
            ScopedCriticalSection untraced(lock);
        }
        EXPECT_TRUE(log.Records().empty());
        {
            ScopedCriticalSection guard(lock, true);
            EXPECT_EQ(log.Records().size(), 1u); // written before the region
        }
        for (const nbtest::LogRecord& record : log.Records())
            order.push_back(std::string(1, record.kind) + "|" + record.function + "|" + record.message);
    }
    // The guard ran on this thread, so both messages must carry this thread's id.
    const std::string id = std::to_string(GetCurrentThreadId());
    const std::vector<std::string> expected = {
        "t|nbprv::ScopedCriticalSection::ScopedCriticalSection|>>> ScopedCriticalSection(" + id + "): ",
        "t|nbprv::ScopedCriticalSection::~ScopedCriticalSection|<<< ScopedCriticalSection(" + id + "): ",
    };
    EXPECT_EQ(order, expected);
}
