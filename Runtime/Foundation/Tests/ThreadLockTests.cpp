/*
 * Exercises the mutex, the semaphore and the tick timer, using real threads where one thread must
 * block, contend or be interrupted. Each threaded test passes its thread function a pointer to a
 * struct on the test's own stack, so the threads must be joined before that struct goes out of
 * scope. Plain result fields are read only after the join, while values polled during the run are
 * atomics. The timer tests need no second thread and derive their expected values from the
 * reported frequency.
 */
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Semaphore.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <vector>

namespace
{
TEST(ThreadMutex, IsRecursiveForItsOwnerAndClosedToOthers)
{
    Mutex mutex;
    struct Context
    {
        Mutex* mutex;
        // Starts as true, so the first EXPECT_FALSE passes only if the other thread really ran and
        // its TryLock was refused.
        bool acquired;
    } context{&mutex, true};
    auto tryFromOtherThread = [](void* p) -> void*
    {
        Context* c = static_cast<Context*>(p);
        c->acquired = c->mutex->TryLock();
        // The thread that took the lock must release it itself, before it ends.
        if (c->acquired)
            c->mutex->Unlock();
        return nullptr;
    };
    {
        Mutex::AutoLock outer(mutex);
        Mutex::AutoLock inner(mutex); // the owner takes it again without blocking
        EXPECT_TRUE(mutex.TryLock());
        Thread other;
        other.Run(tryFromOtherThread, &context);
        other.WaitForExit();
        EXPECT_FALSE(context.acquired);
        // Pairs with the TryLock above; the two AutoLocks drop the remaining levels at the closing
        // brace. A level left over would make the second attempt fail.
        mutex.Unlock();
    }
    Thread other;
    other.Run(tryFromOtherThread, &context);
    other.WaitForExit();
    EXPECT_TRUE(context.acquired); // every level released
}

TEST(ThreadMutex, KeepsCountsExactUnderContention)
{
    constexpr int kThreads = 4, kIncrements = 20000;
    struct Shared
    {
        Mutex mutex;
        long counter = 0;
        long nested = 0;
    } shared;
    std::vector<Thread> threads(kThreads);
    for (Thread& thread : threads)
        thread.Run(
            [](void* p) -> void*
            {
                Shared* s = static_cast<Shared*>(p);
                for (int i = 0; i < kIncrements; ++i)
                {
                    Mutex::AutoLock lock(s->mutex);
                    // Read and write are separate steps on a plain long, so two threads inside the
                    // lock together could lose an increment and change the total.
                    const long before = s->counter;
                    s->counter = before + 1;
                    // True for i = 0, 100, ... 19900: 200 nested locks per thread, 800 over the
                    // four threads.
                    if (i % 100 == 0)
                    {
                        Mutex::AutoLock again(s->mutex);
                        ++s->nested;
                    }
                }
                return nullptr;
            },
            &shared);
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(shared.counter, long(kThreads) * kIncrements);
    EXPECT_EQ(shared.nested, long(kThreads) * (kIncrements / 100));
}

TEST(ThreadSemaphore, CountsUpTo256Signals)
{
    Semaphore semaphore;
    ASSERT_TRUE(semaphore.IsValid());
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(semaphore.Signal()) << i;
    EXPECT_FALSE(semaphore.Signal()); // at the maximum: dropped
    // Also proves that the count reached 256: with fewer signals stored, this loop would block.
    for (int i = 0; i < 256; ++i)
        semaphore.WaitForSignal(); // returns at once, 256 times
    EXPECT_TRUE(semaphore.Signal());
    semaphore.WaitForSignal();
}

TEST(ThreadSemaphore, WakesEveryWaiterOncePerSignal)
{
    constexpr int kWaiters = 4, kRounds = 500;
    struct Shared
    {
        Semaphore work;
        Semaphore done;
        std::atomic<int> handled{0};
    } shared;
    std::vector<Thread> waiters(kWaiters);
    for (Thread& waiter : waiters)
        waiter.Run(
            [](void* p) -> void*
            {
                Shared* s = static_cast<Shared*>(p);
                // Each waiter takes exactly 500 signals, so all four finish only if 2000 arrive;
                // one lost signal would leave a join hanging.
                for (int i = 0; i < kRounds; ++i)
                {
                    s->work.WaitForSignal();
                    s->handled.fetch_add(1);
                    s->done.Signal();
                }
                return nullptr;
            },
            &shared);
    for (int i = 0; i < kWaiters * kRounds; ++i)
    {
        // A refused signal is not stored, so it is retried until the waiters have made room.
        while (!shared.work.Signal())
            Thread::Sleep(0.001);
        if (i % 128 == 127) // keep the outstanding count below the maximum of both
            for (int j = 0; j < 128; ++j)
                shared.done.WaitForSignal();
    }
    // 2000 signals make 15 full batches of 128, or 1920; this collects the last 80.
    for (int j = 0; j < (kWaiters * kRounds) % 128; ++j)
        shared.done.WaitForSignal();
    for (Thread& waiter : waiters)
        waiter.WaitForExit();
    EXPECT_EQ(shared.handled.load(), kWaiters * kRounds);
}

struct CallbackDuringWait
{
    Semaphore semaphore;
    Semaphore ready;
    std::atomic<win32::Handle> handle{nullptr};
    // Zero means that the callback has not run yet; the test polls for the change.
    std::atomic<Thread::ThreadID> callbackThread{0};
    std::atomic<bool> returned{false};
};

void RecordCallback(std::uintptr_t p)
{
    reinterpret_cast<CallbackDuringWait*>(p)->callbackThread = Thread::GetCurrentThreadID();
}

TEST(ThreadSemaphore, ACompletionCallbackDoesNotEndTheWait)
{
    CallbackDuringWait context;
    Thread waiter;
    waiter.Run(
        [](void* p) -> void*
        {
            CallbackDuringWait* c = static_cast<CallbackDuringWait*>(p);
            c->handle = win32::GetCurrentThread();
            c->ready.Signal();
            c->semaphore.WaitForSignal();
            c->returned = true;
            return nullptr;
        },
        &context);
    // The handle is stored before ready is signalled, so it can be read after this wait.
    context.ready.WaitForSignal();
    ASSERT_NE(context.handle.load(), nullptr);
    ASSERT_TRUE(
        win32::QueueUserAPC(RecordCallback, context.handle, reinterpret_cast<std::uintptr_t>(&context)));
    while (context.callbackThread.load() == 0)
        Thread::Sleep(0.001);
    EXPECT_EQ(context.callbackThread.load(), waiter.GetThreadId());
    // The wait resumes after the callback: nothing has been signalled, so it must not end.
    Thread::Sleep(0.02);
    // The pause gives a wrongly ended wait time to set the flag; a wait that holds passes however
    // slow the machine is.
    EXPECT_FALSE(context.returned.load());
    context.semaphore.Signal();
    waiter.WaitForExit();
    EXPECT_TRUE(context.returned.load());
}

TEST(ThreadTimer, ConvertsTicksWithoutOverflowAfterLongUptimes)
{
    const std::uint64_t frequency = GetHighResolutionTicksFrequency();
    ASSERT_GT(frequency, 0u);
    struct Case
    {
        std::uint64_t ticks, nanoseconds;
    };
    const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // At a frequency of 1,000,000,000, 20 seconds are 2e10 ticks, and times 1e9 that is 2e19,
    // above the 64-bit limit of about 1.8e19. The half-second row is exact only for an even
    // frequency.
    const Case cases[] = {
        {0, 0},
        {frequency, 1000000000u},
        {frequency / 2, 500000000u},
        // 20 seconds and 300 days: both overflow a 64-bit ticks * 1e9 product.
        {frequency * 20, 20000000000u},
        {frequency * 300 * 86400, 300ull * 86400 * 1000000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TicksToNanoseconds(c.ticks), c.nanoseconds) << c.ticks;
    // Values beyond 64-bit nanoseconds saturate instead of wrapping.
    if (frequency <= 1000000000u)
        EXPECT_EQ(TicksToNanoseconds(kMax), kMax);
    // Holds at any frequency: more ticks must never convert to less time, even near the limit.
    EXPECT_GE(TicksToNanoseconds(kMax), TicksToNanoseconds(kMax - frequency));
}

TEST(ThreadTimer, IsMonotonicAndMeasuresSleeps)
{
    const std::uint64_t start = GetHighResolutionTicks();
    std::uint64_t previous = start;
    for (int i = 0; i < 1000; ++i)
    {
        const std::uint64_t now = GetHighResolutionTicks();
        ASSERT_GE(now, previous);
        previous = now;
    }
    Thread::Sleep(0.003);
    // Only a lower bound, 3 ms in nanoseconds, since a busy system may wake the thread late.
    EXPECT_GE(TicksToNanoseconds(GetElapsedTicks(start)), 3000000u);
}
} // namespace
