/*
 * Checks the dispatch queue in two settings: as a local object on a clock the test moves by hand,
 * and as the process's shared queue on the real clock. Work is posted with a delay in milliseconds
 * and runs when a drain finds it due, normally in posting order. Pausing does not hold back due
 * work; resuming moves the due times of what is queued by the time it spent paused. The last tests
 * cover thread listeners, which are identified by their function and user data together.
 */
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Plugin/kernel/Platform/Clock.h"
#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Platform/DispatchQueue.h"
#include "Plugin/kernel/Platform/ThreadNotifications.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Tests/TaskTestsSupport.h"
#include "Plugin/kernel/Threading/Thread.h"

using nbprv::Internal::DispatchQueue;

namespace
{
// A queue on a clock the test moves by hand.
class DispatchQueueTest : public ::testing::Test
{
protected:
    DispatchQueueTest() : queue([this] { return now.load(); }) {}

    std::function<void()> Record(int id)
    {
        return [this, id] { ran.push_back(id); };
    }
    std::vector<int> Drain()
    {
        ran.clear();
        queue.Dispatch();
        return ran;
    }

    std::atomic<uint64_t> now{1000000};
    std::vector<int> ran;
    // Declared last so it is destroyed first, while the clock and the list its lambdas refer to
    // still exist.
    DispatchQueue queue;
};

TEST_F(DispatchQueueTest, RunsDueWorkInPostingOrderAndLeavesTheRest)
{
    EXPECT_TRUE(queue.Post(Record(1), 100));
    EXPECT_TRUE(queue.Post(Record(2), 0));
    EXPECT_TRUE(queue.Post(Record(3), 250));
    EXPECT_TRUE(queue.Post(Record(4), 0));

    EXPECT_EQ(Drain(), (std::vector<int>{2, 4}));
    now += 99;
    EXPECT_EQ(Drain(), std::vector<int>{});
    // The clock now equals the due time of event 1, and that is enough to run it.
    now += 1;
    EXPECT_EQ(Drain(), std::vector<int>{1});
    EXPECT_EQ(queue.GetEventCount(), 1u);

    // Both due at once: posting order, not due order.
    EXPECT_TRUE(queue.Post(Record(5), 0));
    now += 1000;
    // Event 5 was due 100 ms and event 3 was due 250 ms after the start, yet 3 runs first because
    // it was posted first.
    EXPECT_EQ(Drain(), (std::vector<int>{3, 5}));
    EXPECT_EQ(queue.GetEventCount(), 0u);
}

TEST_F(DispatchQueueTest, TheDelayIsAnUnsigned32BitCountOnTheFull64BitClock)
{
    now = 0xFFFFFFF0ull; // beyond a 32-bit tick count nothing wraps
    // The due time is 0xFFFFFFF0 + 0xFFFFFFFF = 0x1FFFFFFEF. Cut to 32 bits it would be
    // 0xFFFFFFEF, before the current time, and the work would run in the first drain.
    EXPECT_TRUE(queue.Post(Record(1), 0xFFFFFFFFu));
    EXPECT_EQ(Drain(), std::vector<int>{});
    now += 0xFFFFFFFEull;
    EXPECT_EQ(Drain(), std::vector<int>{});
    now += 1;
    EXPECT_EQ(Drain(), std::vector<int>{1});
}

TEST_F(DispatchQueueTest, WorkPostedDuringADrainWaitsForTheNextDrain)
{
    queue.Post(
        [this]
        {
            ran.push_back(1);
            // Work may post to the queue that is running it. Even with no delay the new work goes
            // to the next drain, so work that keeps reposting itself cannot hold a drain open.
            queue.Post(Record(2), 0);
        },
        0);
    EXPECT_EQ(Drain(), std::vector<int>{1});
    EXPECT_EQ(Drain(), std::vector<int>{2});
    EXPECT_EQ(Drain(), std::vector<int>{});
}

TEST_F(DispatchQueueTest, EmptyWorkIsRefused)
{
    EXPECT_FALSE(queue.Post(std::function<void()>(), 0));
    EXPECT_EQ(queue.GetEventCount(), 0u);
    EXPECT_FALSE(nbprv::Internal::Dispatch(std::function<void()>(), 0));
}

TEST_F(DispatchQueueTest, WorkThatThrowsEndsTheDrainWithoutLosingTheOtherWork)
{
    queue.Post(Record(1), 0);
    queue.Post([] { throw std::runtime_error("work failed"); }, 0);
    queue.Post(Record(3), 0);
    queue.Post(Record(4), 500);
    queue.Post(Record(5), 0);

    // Drain is not used here because the exception would leave it before it returned its list.
    ran.clear();
    EXPECT_THROW(queue.Dispatch(), std::runtime_error);
    EXPECT_EQ(ran, std::vector<int>{1});
    // What was collected but not run comes first, then what stayed queued.
    now += 500;
    // Posting order would give 3, 4, 5. Events 3 and 5 had been collected as due when the
    // exception came, and they go ahead of 4. The throwing work itself is not run again.
    EXPECT_EQ(Drain(), (std::vector<int>{3, 5, 4}));
}

// One event posted around one pause, with times in milliseconds. The log text is compared whole,
// so it also pins the shift that was applied.
struct PauseCase
{
    const char* name;
    int64_t postOffset; // posting time relative to the start of the pause
    uint32_t delay;
    uint64_t pauseLength;
    uint64_t dueAfterResume; // when the event becomes due, counted from the resume
    std::string log;
};

TEST_F(DispatchQueueTest, ResumeShiftsQueuedWorkByThePause)
{
    const PauseCase cases[] = {
        // Posted 1000 ms before a 5000 ms pause with a delay of 3000: due 8000 ms after posting.
        {"posted before the pause", -1000, 3000, 5000, 2000, "Dispatcher: Event delayed 5000 ms"},
        // Posted 2000 ms into the pause with a delay of 100: due 100 ms after the resume.
        {"posted during the pause", 2000, 100, 5000, 100,
         "Dispatcher: Event delayed 3000 ms, reduced by 2000 ms"},
        // Posted in the last moment of the pause: its delay starts at the resume, unshifted.
        {"posted as the pause ends", 5000, 40, 5000, 40,
         "Dispatcher: Event delayed 0 ms, reduced by 5000 ms"},
        // Posted at the start of the pause: shifted by all of it.
        {"posted as the pause begins", 0, 10, 700, 10, "Dispatcher: Event delayed 700 ms, reduced by 0 ms"},
    };
    for (const PauseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        nbtest::LogCapture log;
        // The 10000 ms gap leaves room for posting before the pause and keeps the clock moving
        // forward from case to case.
        const uint64_t pauseStart = now.load() + 10000;
        if (c.postOffset < 0)
        {
            // The negative offset converts to unsigned and the sum wraps to the right value: -1000
            // gives pauseStart - 1000.
            now = pauseStart + c.postOffset;
            queue.Post(Record(1), c.delay);
            now = pauseStart;
            queue.Pause();
        }
        else
        {
            now = pauseStart;
            // Pause comes before Post in this branch, even when both fall on the same clock value.
            // That order makes the event count as posted during the pause and puts "reduced by" in
            // its trace.
            queue.Pause();
            now = pauseStart + c.postOffset;
            queue.Post(Record(1), c.delay);
        }
        EXPECT_TRUE(queue.IsPaused());
        now = pauseStart + c.pauseLength;
        // In the first case the event is due at pauseStart + 2000 and moves by 5000 to pauseStart
        // + 7000. The clock stands at pauseStart + 5000, so 2000 ms remain.
        queue.Resume();
        EXPECT_FALSE(queue.IsPaused());

        const uint64_t resumed = now.load();
        // A due time of 0 would skip this check, as one millisecond earlier lies before the
        // resume.
        if (c.dueAfterResume > 0)
        {
            now = resumed + c.dueAfterResume - 1;
            EXPECT_EQ(Drain(), std::vector<int>{});
        }
        now = resumed + c.dueAfterResume;
        EXPECT_EQ(Drain(), std::vector<int>{1});

        std::vector<std::string> traces;
        for (const nbtest::LogRecord& record : log.Records())
            if (record.kind == 't' && record.message.rfind("Dispatcher:", 0) == 0)
                traces.push_back(record.message);
        EXPECT_EQ(traces, std::vector<std::string>{c.log});
    }
}

TEST_F(DispatchQueueTest, PauseTwiceKeepsTheFirstStartAndResumeWithoutPauseDoesNothing)
{
    nbtest::LogCapture log;
    queue.Post(Record(1), 1000);
    queue.Resume(); // not paused: nothing moves, nothing is logged
    queue.Pause();
    now += 300;
    queue.Pause(); // does not move the start of the pause
    now += 200;
    queue.Resume(); // paused for 500 ms: due 1500 ms after posting, 1000 ms from here
    queue.Resume();
    now += 999;
    EXPECT_EQ(Drain(), std::vector<int>{});
    now += 1;
    EXPECT_EQ(Drain(), std::vector<int>{1});
    // A single message shows that the extra calls changed nothing. It lacks "reduced by" because
    // the event was posted before Pause, although at the same clock value.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Dispatcher: Event delayed 500 ms"});
}

TEST_F(DispatchQueueTest, APausedQueueStillRunsWorkThatIsDue)
{
    queue.Post(Record(1), 0);
    queue.Post(Record(2), 50);
    queue.Pause();
    now += 1000;
    // Due work runs; the second one was due too by the clock, the pause is not consulted.
    EXPECT_EQ(Drain(), (std::vector<int>{1, 2}));
    queue.Post(Record(3), 0);
    EXPECT_EQ(Drain(), std::vector<int>{3});
    queue.Resume();
}

TEST(DispatchQueueLifetimeTest, WorkLeftAtDestructionIsDroppedAndReportedOnce)
{
    nbtest::LogCapture log;
    // This clock stands still at 0, so the delays of 10 and 20 do not run out before the queue is
    // destroyed.
    std::atomic<uint64_t> now{0};
    bool ran = false;
    {
        DispatchQueue queue([&now] { return now.load(); });
        queue.Post([&ran] { ran = true; }, 10);
        queue.Post([&ran] { ran = true; }, 20);
    }
    EXPECT_FALSE(ran);
    const std::vector<nbtest::LogRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 'e');
    EXPECT_EQ(records[0].message, "Dispatcher: There are non-dispatched events left!");

    log.Clear();
    {
        DispatchQueue drained([&now] { return now.load(); });
        drained.Post([&ran] { ran = true; }, 0);
        drained.Dispatch();
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.Records().empty());
}

// The process's own queue on the real clock.
class GlobalDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resumes first, in case an earlier test left the shared queue paused.
        nbprv::Internal::ResumeDispatchQueue();
        nbprv::Internal::ProcessDispatchQueue(); // whatever other tests left that is due
    }
};

TEST_F(GlobalDispatchTest, TheQueueIsOneAndTheSameEverywhere)
{
    std::shared_ptr<DispatchQueue> first = nbprv::Internal::GetDispatchQueue();
    ASSERT_TRUE(first);
    std::shared_ptr<DispatchQueue> fromThread;
    std::thread other([&fromThread] { fromThread = nbprv::Internal::GetDispatchQueue(); });
    other.join();
    EXPECT_EQ(first, fromThread);
}

TEST_F(GlobalDispatchTest, WorkFromOtherThreadsRunsOnTheDrainingThreadInPostingOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::mutex mutex;
    std::vector<std::pair<int, int>> ran; // (thread, sequence)
    std::vector<std::thread::id> runners;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    EXPECT_TRUE(nbprv::Internal::Dispatch(
                        [&, t, i]
                        {
                            std::lock_guard<std::mutex> guard(mutex);
                            ran.push_back({t, i});
                            runners.push_back(std::this_thread::get_id());
                        },
                        0));
            });
    // All posts have to be in the queue before the single drain below, or the count of 200 could
    // fall short.
    for (std::thread& poster : posters)
        poster.join();

    nbprv::Internal::ProcessDispatchQueue();
    ASSERT_EQ(ran.size(), static_cast<size_t>(kThreads * kPerThread));
    // Threads may interleave freely, but each thread's own sequence must rise from 0. The order
    // (0,0), (1,0), (0,1) passes, while (0,1) before (0,0) fails.
    std::vector<int> next(kThreads, 0);
    for (const auto& [thread, sequence] : ran)
        EXPECT_EQ(sequence, next[thread]++) << "thread " << thread;
    for (const std::thread::id& runner : runners)
        EXPECT_EQ(runner, std::this_thread::get_id());
}

TEST_F(GlobalDispatchTest, DelayedWorkWaitsAtLeastItsDelay)
{
    std::atomic<bool> ran{false};
    const uint64_t posted = nbprv::Internal::GetMilliseconds();
    ASSERT_TRUE(nbprv::Internal::Dispatch([&ran] { ran = true; }, 40));
    nbprv::Internal::ProcessDispatchQueue();
    // The clock is read after the drain: if fewer than 40 ms have passed even now, the drain came
    // too early to run the work. On a slow machine the check is skipped.
    if (nbprv::Internal::GetMilliseconds() - posted < 40)
    {
        EXPECT_FALSE(ran.load());
    }
    EXPECT_TRUE(nbtest::WaitUntil(
        [&ran]
        {
            nbprv::Internal::ProcessDispatchQueue();
            return ran.load();
        }));
    EXPECT_GE(nbprv::Internal::GetMilliseconds() - posted, 40u);
}

TEST_F(GlobalDispatchTest, PauseAndResumeShiftTheQueuedWork)
{
    nbtest::LogCapture log;
    std::atomic<uint64_t> ranAt{0};
    const uint64_t beforePost = nbprv::Internal::GetMilliseconds();
    ASSERT_TRUE(nbprv::Internal::Dispatch([&ranAt] { ranAt = nbprv::Internal::GetMilliseconds(); }, 30));
    nbprv::Internal::PauseDispatchQueue();
    // Read after the pause began, so it may overstate the time that counted, which can only loosen
    // the bound below.
    const uint64_t beforePause = nbprv::Internal::GetMilliseconds() - beforePost; // time that counted
    // Longer than the 30 ms delay, so without the shift the work would be due as soon as the queue
    // resumes.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const uint64_t resumed = nbprv::Internal::GetMilliseconds();
    nbprv::Internal::ResumeDispatchQueue();
    bool shifted = false;
    for (const nbtest::LogRecord& record : log.Records())
        shifted = shifted || record.message.rfind("Dispatcher: Event delayed ", 0) == 0;
    EXPECT_TRUE(shifted);
    EXPECT_TRUE(nbtest::WaitUntil(
        [&ranAt]
        {
            nbprv::Internal::ProcessDispatchQueue();
            return ranAt.load() != 0;
        }));
    // The pause did not count: what was left of the 30 ms runs after the resume.
    if (beforePause < 30)
    {
        // The condition keeps the unsigned subtraction from wrapping. If 2 ms had counted before
        // the pause, the work may run no sooner than 28 ms after the resume.
        EXPECT_GE(ranAt.load() - resumed, 30 - beforePause);
    }
}

// Thread listeners.
// Only this thread's notices count: worker threads of other tests may still be stopping.
struct Heard
{
    std::mutex mutex;
    std::vector<std::pair<int, void*>> events;
    // Taken when the object is made, so the object has to be created on the thread that sends the
    // notices.
    std::thread::id thread = std::this_thread::get_id();
};

void Listen(int event, void* userData)
{
    Heard* heard = static_cast<Heard*>(userData);
    if (std::this_thread::get_id() != heard->thread)
        return;
    std::lock_guard<std::mutex> guard(heard->mutex);
    heard->events.push_back({event, userData});
}

TEST(ThreadListenerTest, ListenersAreCalledPerCopyAndRemovedTogether)
{
    Heard a, b;
    nbprv::Internal::AddThreadListener(&Listen, &a);
    nbprv::Internal::AddThreadListener(&Listen, &b);
    // The same pair is added twice on purpose: each copy is called once per notice, so a hears
    // every event twice.
    nbprv::Internal::AddThreadListener(&Listen, &a);
    nbprv::Internal::NotifyThreadStarted();
    nbprv::Internal::NotifyThreadStopped();
    EXPECT_EQ(a.events, (std::vector<std::pair<int, void*>>{{0, &a}, {0, &a}, {1, &a}, {1, &a}}));
    EXPECT_EQ(b.events, (std::vector<std::pair<int, void*>>{{0, &b}, {1, &b}}));

    // One removal takes out both copies of a and leaves b, which shares the function but not the
    // user data. Hence a stays at 4 events while b goes from 2 to 3.
    nbprv::Internal::RemoveThreadListener(&Listen, &a);
    nbprv::Internal::NotifyThreadStarted();
    EXPECT_EQ(a.events.size(), 4u);
    EXPECT_EQ(b.events.size(), 3u);
    // Both must be removed before they go out of scope, since they were registered by address.
    nbprv::Internal::RemoveThreadListener(&Listen, &b);
    nbprv::Internal::NotifyThreadStopped();
    EXPECT_EQ(b.events.size(), 3u);
}

struct SelfRemoving
{
    std::atomic<int> calls{0};
    std::thread::id thread = std::this_thread::get_id();
};

void RemoveMyself(int, void* userData)
{
    SelfRemoving* listener = static_cast<SelfRemoving*>(userData);
    if (std::this_thread::get_id() != listener->thread)
        return;
    listener->calls++;
    // The notifier has to bear its listeners changing, on the same thread, while it is still
    // calling them.
    nbprv::Internal::RemoveThreadListener(&RemoveMyself, userData);
}

TEST(ThreadListenerTest, AListenerMayRemoveItselfWhileBeingCalled)
{
    SelfRemoving listener;
    nbprv::Internal::AddThreadListener(&RemoveMyself, &listener);
    nbprv::Internal::NotifyThreadStarted();
    nbprv::Internal::NotifyThreadStarted();
    EXPECT_EQ(listener.calls.load(), 1);
}
} // namespace
