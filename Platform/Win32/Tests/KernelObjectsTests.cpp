/*
 * Exercises semaphores, events, thread handles, queued callbacks and alertable sleeps through
 * their public calls. Object state is probed with waits of timeout 0, which answer at once; a
 * successful probe of a semaphore or an auto-reset event also uses the signal up. Tests with
 * threads pass a pointer to data on the test's own stack, and the wait on the thread's handle is
 * what lets that data go out of scope. Thread results come back as exit codes, read after that
 * wait into a variable preset to 99, so that a call storing nothing is noticed.
 */
#include "Platform/Win32/KernelObjects.h"
#include "Platform/Win32/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace win32;

namespace
{
// Closes the handle when the scope ends, also when an ASSERT returns early. Keep one closer per
// handle: a copy would close the same handle twice, so the tests pass on the raw handle.
struct HandleCloser
{
    Handle handle;
    ~HandleCloser() { CloseHandle(handle); }
};

TEST(Win32Semaphore, CreationChecksItsCounts)
{
    struct Case
    {
        long initial, maximum;
        bool valid;
    };
    // The pairs sit on the edges: the initial count may equal the maximum (3 of 3) but not pass it
    // (5 of 4), may be 0 but not negative, and a maximum of 0 is refused even with an initial
    // count of 0.
    const Case cases[] = {{0, 1, true},   {3, 3, true},  {0, 256, true},
                          {-1, 4, false}, {5, 4, false}, {0, 0, false}};
    for (const Case& c : cases)
    {
        Handle semaphore = CreateSemaphore(c.initial, c.maximum);
        EXPECT_EQ(semaphore != nullptr, c.valid) << c.initial << "/" << c.maximum;
        CloseHandle(semaphore);
    }
}

TEST(Win32Semaphore, CountsReleasesUpToItsMaximum)
{
    HandleCloser semaphore{CreateSemaphore(0, 3)};
    EXPECT_EQ(WaitForSingleObject(semaphore.handle, 0), kWaitTimeout);
    long previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore.handle, 2, &previous));
    EXPECT_EQ(previous, 0);
    // Passing the maximum releases nothing at all.
    EXPECT_FALSE(ReleaseSemaphore(semaphore.handle, 2, &previous));
    // The count is 2 here, and 2 + 2 would pass 3. The refused call leaves the variable alone: it
    // still holds the 0 of the first release, not 2.
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore.handle, 0, nullptr));
    EXPECT_TRUE(ReleaseSemaphore(semaphore.handle, 1, &previous));
    EXPECT_EQ(previous, 2);
    // 2 + 1 makes 3, so exactly three waits pass. The fourth, below, times out, which shows that
    // the refused releases added nothing.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(semaphore.handle, 0), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(semaphore.handle, 1), kWaitTimeout);
}

TEST(Win32Semaphore, NoCountIsLostOrDuplicatedUnderContention)
{
    // 4 x 2000 = 8000 releases meet as many waits. A lost count would leave a consumer waiting for
    // ever; a duplicated one would still be there for the last probe of the test. The maximum of
    // 256 is far below 8000, so producers can run into a full semaphore and have to retry.
    constexpr int kProducers = 4, kConsumers = 4, kPerThread = 2000;
    HandleCloser semaphore{CreateSemaphore(0, 256)};
    std::atomic<int> consumed{0};
    struct Work
    {
        Handle semaphore;
        std::atomic<int>* consumed;
    } work{semaphore.handle, &consumed};
    auto producer = [](void* p) -> unsigned
    {
        Work* w = static_cast<Work*>(p);
        for (int i = 0; i < kPerThread; ++i)
            while (!ReleaseSemaphore(w->semaphore, 1, nullptr))
                SleepEx(0, false); // full: let the consumers catch up
        return 0;
    };
    auto consumer = [](void* p) -> unsigned
    {
        Work* w = static_cast<Work*>(p);
        for (int i = 0; i < kPerThread; ++i)
        {
            if (WaitForSingleObject(w->semaphore, kInfinite) != kWaitObject0)
                return 1;
            // Atomic, since four consumers add to the one total.
            w->consumed->fetch_add(1);
        }
        return 0;
    };
    std::vector<Handle> threads;
    for (int i = 0; i < kConsumers; ++i)
        threads.push_back(CreateThread(0, consumer, &work, nullptr));
    for (int i = 0; i < kProducers; ++i)
        threads.push_back(CreateThread(0, producer, &work, nullptr));
    for (Handle thread : threads)
    {
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, kInfinite), kWaitObject0);
        std::uint32_t code = 99;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(thread);
    }
    EXPECT_EQ(consumed.load(), kConsumers * kPerThread);
    EXPECT_EQ(WaitForSingleObject(semaphore.handle, 0), kWaitTimeout);
}

TEST(Win32Event, ManualAndAutoResetDifferInHowManyWaitsTheyEnd)
{
    for (bool manual : {true, false})
    {
        HandleCloser event{CreateEvent(manual, false)};
        EXPECT_EQ(WaitForSingleObject(event.handle, 0), kWaitTimeout);
        EXPECT_TRUE(SetEvent(event.handle));
        EXPECT_EQ(WaitForSingleObject(event.handle, 0), kWaitObject0);
        // This second wait tells the kinds apart: a manual-reset event stays set, an auto-reset
        // event was reset by the wait before.
        EXPECT_EQ(WaitForSingleObject(event.handle, 0), manual ? kWaitObject0 : kWaitTimeout) << manual;
        // For the auto-reset event this is a reset of an event already unset, which succeeds too.
        EXPECT_TRUE(ResetEvent(event.handle));
        EXPECT_EQ(WaitForSingleObject(event.handle, 0), kWaitTimeout);
    }
    HandleCloser initiallySet{CreateEvent(false, true)};
    EXPECT_EQ(WaitForSingleObject(initiallySet.handle, 0), kWaitObject0);
}

TEST(Win32Event, SetWakesAWaitingThread)
{
    HandleCloser event{CreateEvent(true, false)};
    Handle thread = CreateThread(
        0, [](void* e) -> unsigned { return WaitForSingleObject(static_cast<Handle>(e), kInfinite); },
        event.handle, nullptr);
    ASSERT_NE(thread, nullptr);
    // Nothing has set the event yet, so this times out however slowly the thread starts.
    EXPECT_EQ(WaitForSingleObject(thread, 10), kWaitTimeout); // still waiting
    SetEvent(event.handle);
    EXPECT_EQ(WaitForSingleObject(thread, kInfinite), kWaitObject0);
    std::uint32_t code = 99;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, kWaitObject0);
    CloseHandle(thread);
}

TEST(Win32Handles, WrongOrNullHandlesFail)
{
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), kWaitFailed);
    EXPECT_FALSE(CloseHandle(nullptr));
    // Both handles are valid but of the wrong kind for the calls below, so a check for null alone
    // would not make those fail.
    HandleCloser semaphore{CreateSemaphore(0, 1)};
    HandleCloser event{CreateEvent(true, false)};
    EXPECT_FALSE(SetEvent(semaphore.handle));
    EXPECT_FALSE(ReleaseSemaphore(event.handle, 1, nullptr));
    EXPECT_FALSE(QueueUserAPC([](std::uintptr_t) {}, event.handle, 0));
    EXPECT_EQ(GetThreadPriority(event.handle), kThreadPriorityErrorReturn);
}

// Completion callbacks

struct ApcProbe
{
    Handle semaphore = nullptr;
    Handle ready = nullptr;
    // Atomic because the callback writes them on the waiting thread while the test's thread may be
    // polling.
    std::atomic<ThreadId> ranOn{0};
    std::atomic<int> runs{0};
    // A plain field: the waiter writes it, and the test reads it only after waiting for that
    // thread's end.
    std::uint32_t firstResult = 0;
};

// The callback's argument is an integer, so the probe's address travels in it. The thread id is
// stored before the run is counted: whoever sees runs at 1 finds ranOn already filled.
void RecordApc(std::uintptr_t parameter)
{
    ApcProbe* probe = reinterpret_cast<ApcProbe*>(parameter);
    probe->ranOn.store(GetCurrentThreadId());
    probe->runs.fetch_add(1);
}

TEST(Win32Apc, AnAlertableWaitRunsQueuedCallbacksOnItsThreadAndEnds)
{
    ApcProbe probe;
    probe.semaphore = CreateSemaphore(0, 1);
    probe.ready = CreateEvent(true, false);
    ThreadId waiterId = 0;
    Handle waiter = CreateThread(
        0,
        [](void* p) -> unsigned
        {
            ApcProbe* probe = static_cast<ApcProbe*>(p);
            SetEvent(probe->ready);
            // The semaphore is still at 0, so only the callback can end this wait.
            probe->firstResult = WaitForSingleObjectEx(probe->semaphore, kInfinite, true);
            // The callback is consumed: the next wait ends only by the semaphore.
            return WaitForSingleObjectEx(probe->semaphore, kInfinite, true);
        },
        &probe, &waiterId);
    ASSERT_NE(waiter, nullptr);
    WaitForSingleObject(probe.ready, kInfinite);
    ASSERT_TRUE(QueueUserAPC(RecordApc, waiter, reinterpret_cast<std::uintptr_t>(&probe)));
    // The callback may be queued before the wait starts; either way it runs in the wait.
    while (probe.runs.load() == 0)
        SleepEx(1, false);
    EXPECT_EQ(probe.ranOn.load(), waiterId);
    // Released only once the callback has run. A count available earlier could end the first wait
    // by the semaphore instead of by the callback.
    ReleaseSemaphore(probe.semaphore, 1, nullptr);
    WaitForSingleObject(waiter, kInfinite);
    std::uint32_t code = 99;
    EXPECT_TRUE(GetExitCodeThread(waiter, &code));
    EXPECT_EQ(probe.firstResult, kWaitIoCompletion);
    EXPECT_EQ(code, kWaitObject0);
    EXPECT_EQ(probe.runs.load(), 1);
    // A thread that has ended takes no callbacks.
    EXPECT_FALSE(QueueUserAPC(RecordApc, waiter, reinterpret_cast<std::uintptr_t>(&probe)));
    CloseHandle(waiter);
    CloseHandle(probe.semaphore);
    CloseHandle(probe.ready);
}

TEST(Win32Apc, OnlyAlertableWaitsAndSleepsRunCallbacks)
{
    ApcProbe probe;
    probe.semaphore = CreateSemaphore(0, 1);
    probe.ready = CreateEvent(false, false);
    Handle go = CreateEvent(false, false);
    struct Context
    {
        ApcProbe* probe;
        Handle go;
        // Starts at -1, so a final 0 shows that the thread really took the count after its plain
        // wait.
        int runsAfterPlainWait;
        std::uint32_t sleepResult;
    } context{&probe, go, -1, 0};
    Handle thread = CreateThread(
        0,
        [](void* p) -> unsigned
        {
            Context* c = static_cast<Context*>(p);
            SetEvent(c->probe->ready);
            WaitForSingleObject(c->go, kInfinite); // plain wait: the callback must not run
            c->runsAfterPlainWait = c->probe->runs.load();
            c->sleepResult = SleepEx(kInfinite, true); // ends as soon as the callback runs
            return 0;
        },
        &context, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(probe.ready, kInfinite);
    ASSERT_TRUE(QueueUserAPC(RecordApc, thread, reinterpret_cast<std::uintptr_t>(&probe)));
    // Set only after the callback is queued, so the callback is already pending when the plain
    // wait ends. In the other order, a count of 0 would prove nothing.
    SetEvent(go);
    WaitForSingleObject(thread, kInfinite);
    EXPECT_EQ(context.runsAfterPlainWait, 0);
    EXPECT_EQ(context.sleepResult, kWaitIoCompletion);
    EXPECT_EQ(probe.runs.load(), 1);
    CloseHandle(thread);
    CloseHandle(go);
    CloseHandle(probe.semaphore);
    CloseHandle(probe.ready);
}

TEST(Win32Sleep, AnAlertableSleepWithoutCallbacksSleepsItsTime)
{
    // 0 means that the time ran out, as opposed to the kWaitIoCompletion of a sleep ended by a
    // callback.
    EXPECT_EQ(SleepEx(0, true), 0u);
    EXPECT_EQ(SleepEx(2, true), 0u);
    EXPECT_EQ(SleepEx(0, false), 0u);
}
} // namespace
