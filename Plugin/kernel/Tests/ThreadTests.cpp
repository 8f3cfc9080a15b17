/*
 * Tests the thread wrapper: starting, joining, exit codes, names, priorities, thrown exceptions
 * and start and stop listeners. Procedures are plain functions that get a void pointer and their
 * Thread; the tests pass results back through that pointer or the exit code and read them after
 * Join. An event holds a thread in its procedure where a test needs it to be running. The fixture
 * captures the log, because a contained exception or a refused priority is meant to leave a
 * record.
 */
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/ThreadNotifications.h"
#include "Plugin/kernel/Tests/HostTestsSupport.h"
#include "Plugin/kernel/Threading/Event.h"
#include "Plugin/kernel/Threading/Thread.h"

using namespace nbprv;

namespace
{
class ThreadTest : public ::testing::Test
{
protected:
    std::vector<nbtest::LogRecord> Records() { return m_Log.Records(); }

    nbtest::LogCapture m_Log;
};

// Runs until the event is set, so a test can act on a thread known to be running.
int32_t WaitForEvent(void* parameter, Thread*)
{
    // The two exit codes tell a real signal (5) from a wait that failed (6), and neither equals
    // the 0 reported while the thread still runs.
    return static_cast<Event*>(parameter)->Wait() == WaitResult::Signaled ? 5 : 6;
}
} // namespace

TEST_F(ThreadTest, ProcedureGetsItsParameterAndThread)
{
    struct Seen
    {
        void* self = nullptr;
        Thread* thread = nullptr;
        uint32_t id = 0;
    } seen;
    Thread thread;
    EXPECT_FALSE(thread.IsValid());
    // There is nothing to join before Start, so the call fails instead of waiting.
    EXPECT_EQ(thread.Join(), Thread::kJoinFailed);
    ASSERT_TRUE(thread.Start(
        [](void* parameter, Thread* running) -> int32_t
        {
            Seen* s = static_cast<Seen*>(parameter);
            s->self = parameter;
            s->thread = running;
            // Written on the new thread without a lock; the test reads it after Join, which orders
            // the two.
            s->id = GetCurrentThreadId();
            return 42;
        },
        65536, &seen));
    EXPECT_TRUE(thread.IsValid());
    EXPECT_NE(thread.GetId(), 0u);
    EXPECT_EQ(thread.Join(), Thread::kJoinEnded);
    EXPECT_EQ(thread.Join(), Thread::kJoinEnded); // an ended thread answers at once, again
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetExitCode(), 42);
    EXPECT_EQ(seen.self, &seen);
    EXPECT_EQ(seen.thread, &thread);
    EXPECT_EQ(seen.id, thread.GetId());
    EXPECT_NE(seen.id, GetCurrentThreadId());
    // Close forgets the id, so the comparisons with GetId have to come before it.
    thread.Close();
    EXPECT_FALSE(thread.IsValid());
    EXPECT_EQ(thread.GetId(), 0u);
}

TEST_F(ThreadTest, IsRunningUntilTheProcedureReturns)
{
    Event release;
    ASSERT_TRUE(release.Create(true, false));
    Thread thread;
    ASSERT_TRUE(thread.Start(WaitForEvent, 0, &release));
    EXPECT_TRUE(thread.IsRunning());
    // While the procedure runs the exit code reads 0, so a 0 alone doesn't show that a thread has
    // ended; IsRunning does.
    EXPECT_EQ(thread.GetExitCode(), 0);
    release.Set();
    thread.Join();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetExitCode(), 5);
}

TEST_F(ThreadTest, StandardExceptionIsContainedAndLogged)
{
    Thread thread;
    ASSERT_TRUE(thread.Start([](void*, Thread*) -> int32_t { throw std::runtime_error("disk on fire"); }, 0,
                             nullptr));
    thread.Join();
    // An exception that leaves the procedure doesn't end the process. It turns into exit code -1
    // and one error record with its text.
    EXPECT_EQ(thread.GetExitCode(), -1);
    const std::vector<nbtest::LogRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, 'e');
    EXPECT_EQ(records[0].function, "SafeThreadProc");
    EXPECT_EQ(records[0].message, "Thread failed with error: disk on fire");
}

TEST_F(ThreadTest, OtherThrownValuesAreSwallowedSilently)
{
    Thread thread;
    // An int carries no message to log, so -1 is the only trace of it.
    ASSERT_TRUE(thread.Start([](void*, Thread*) -> int32_t { throw 7; }, 0, nullptr));
    thread.Join();
    EXPECT_EQ(thread.GetExitCode(), -1);
    EXPECT_TRUE(Records().empty());
}

TEST_F(ThreadTest, DestroyingARunningThreadNeitherWaitsNorBreaksIt)
{
    struct Shared
    {
        Event release;
        Event done;
    };
    // Lives outside the inner scope so that it outlasts the Thread object. The procedure uses
    // nothing but this data and ignores its Thread argument, which is destroyed while it still
    // runs.
    auto shared = std::make_unique<Shared>();
    ASSERT_TRUE(shared->release.Create(true, false));
    ASSERT_TRUE(shared->done.Create(true, false));
    {
        Thread thread;
        ASSERT_TRUE(thread.Start(
            [](void* parameter, Thread*) -> int32_t
            {
                Shared* s = static_cast<Shared*>(parameter);
                s->release.Wait();
                s->done.Set();
                return 0;
            },
            0, shared.get()));
    } // destroyed while the procedure still waits
    shared->release.Set();
    // Being signaled here shows that the procedure went on after its Thread object was gone.
    EXPECT_EQ(shared->done.Wait(), WaitResult::Signaled);
}

TEST_F(ThreadTest, JoiningItselfFailsInsteadOfHanging)
{
    Thread thread;
    // A thread waiting for its own end would never finish. The result travels out as a signed exit
    // code and is cast back for the comparison below.
    ASSERT_TRUE(thread.Start(
        [](void*, Thread* self) -> int32_t { return static_cast<int32_t>(self->Join()); }, 0, nullptr));
    thread.Join();
    EXPECT_EQ(static_cast<uint32_t>(thread.GetExitCode()), Thread::kJoinFailed);
}

TEST_F(ThreadTest, NameIsCutTo63AndAppliesAtStart)
{
    Thread thread;
    const std::string longName(100, 'n');
    thread.SetName(longName.c_str());
    EXPECT_EQ(std::string(thread.GetName()), longName.substr(0, 63));
    // The name is set before Start, and the procedure asks the system for it from inside the
    // thread.
    thread.SetName("worker-with-a-long-name");
    char seen[64] = {};
    ASSERT_TRUE(
        thread.Start([](void* parameter, Thread*) -> int32_t
                     { return pthread_getname_np(pthread_self(), static_cast<char*>(parameter), 64); },
                     0, seen));
    thread.Join();
    EXPECT_EQ(thread.GetExitCode(), 0);
    EXPECT_STREQ(seen, "worker-with-a-l"); // the system keeps 15 bytes
    // A null name clears the stored one.
    thread.SetName(nullptr);
    EXPECT_STREQ(thread.GetName(), "");
}

TEST_F(ThreadTest, PriorityLevelsAndTheOutOfRangeError)
{
    Event release;
    ASSERT_TRUE(release.Create(true, false));
    Thread thread;
    // The thread is held in its procedure, since a priority can be set only while it runs; the
    // last check shows the refusal afterwards.
    ASSERT_TRUE(thread.Start(WaitForEvent, 0, &release));
    // The order matters: on Linux a thread without privileges may raise its nice value but usually
    // not lower it again, so 0 after the lowest level could be refused.
    EXPECT_TRUE(thread.SetPriority(0));
    EXPECT_TRUE(thread.SetPriority(-1000)); // lowest
    // The levels are absolute nice values: lowest is 10 whatever the process started with.
    EXPECT_EQ(getpriority(PRIO_PROCESS, thread.GetId()), 10);
    EXPECT_TRUE(Records().empty());

    EXPECT_FALSE(thread.SetPriority(1500)); // level 3 is refused
    std::vector<nbtest::LogRecord> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].function, "nbprv::ThreadImpl::SetPriority");
    EXPECT_EQ(records[0].message, "Incorrect thread priority!");
    // The value is -2998, far below the lowest level. It is refused like the one above and adds a
    // second record.
    EXPECT_FALSE(thread.SetPriority(-1499 * 2));
    EXPECT_EQ(Records().size(), 2u);
    release.Set();
    thread.Join();
    EXPECT_FALSE(thread.SetPriority(0)); // the thread has ended
}

TEST_F(ThreadTest, ManyThreadsStartAndEnd)
{
    std::atomic<int> sum{0};
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < 32; ++i)
    {
        // Held by pointer because the vector moves its elements as it grows, while a running
        // procedure has been given the address of its Thread.
        threads.push_back(std::make_unique<Thread>());
        ASSERT_TRUE(threads.back()->Start(
            [](void* parameter, Thread*) -> int32_t
            {
                static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
                return 0;
            },
            65536, &sum));
    }
    // All threads must have ended before the sum is read and before it goes out of scope, as they
    // add to it by address.
    for (auto& thread : threads)
        EXPECT_EQ(thread->Join(), Thread::kJoinEnded);
    EXPECT_EQ(sum.load(), 32);
}

TEST_F(ThreadTest, ListenersHearStartAndStopOnTheThreadItself)
{
    struct Heard
    {
        // Listeners are called on the thread that starts or stops, so calls from several threads
        // can overlap.
        std::mutex mutex;
        std::vector<std::pair<int, uint32_t>> events;
    } heard;
    auto listener = [](int event, void* userData)
    {
        Heard* h = static_cast<Heard*>(userData);
        std::lock_guard<std::mutex> guard(h->mutex);
        h->events.push_back({event, GetCurrentThreadId()});
    };
    Internal::AddThreadListener(listener, &heard);
    Thread thread;
    // The procedure throws on purpose: Stopped must be reported even when it doesn't return
    // normally.
    ASSERT_TRUE(
        thread.Start([](void*, Thread*) -> int32_t { throw std::runtime_error("still stops"); }, 0, nullptr));
    thread.Join();
    Internal::RemoveThreadListener(listener, &heard);
    std::vector<std::pair<int, uint32_t>> mine;
    // Other threads may start or stop in the meantime, so only events from this thread are
    // compared. Its id is still available because the thread was joined but not closed.
    for (const auto& event : heard.events)
        if (event.second == thread.GetId())
            mine.push_back(event);
    const std::vector<std::pair<int, uint32_t>> expected = {{Internal::ThreadEvent::Started, thread.GetId()},
                                                            {Internal::ThreadEvent::Stopped, thread.GetId()}};
    EXPECT_EQ(mine, expected);
}

TEST(ThreadHelpersTest, MainThreadAndSleep)
{
    // The tests run on the thread that loaded the kernel.
    EXPECT_EQ(GetMainThreadId(), GetCurrentThreadId());
    EXPECT_NE(GetCurrentThreadId(), 0u);
    const auto start = std::chrono::steady_clock::now();
    SleepMilliseconds(20);
    // Only the lower bound is checked; how much longer a sleep takes is up to the scheduler.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    SleepMilliseconds(0);
    SleepMilliseconds(-5); // no wait, no hang
}
