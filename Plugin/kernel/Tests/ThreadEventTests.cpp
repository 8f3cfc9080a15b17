/*
 * Tests the event class on one thread and then between two. The first argument of Create chooses
 * manual reset, the second whether the event starts signaled. The thread tests pass their state
 * through the void pointer, because a procedure without captures has no other way to reach it, and
 * they join before reading the exit code.
 */
#include <atomic>
#include <gtest/gtest.h>

#include "Plugin/kernel/Threading/Event.h"
#include "Plugin/kernel/Threading/Thread.h"

using namespace nbprv;

TEST(ThreadEventTest, WithoutCreateNothingSignals)
{
    Event event;
    EXPECT_EQ(event.Wait(0), WaitResult::NotSignaled);
    EXPECT_EQ(event.Wait(), WaitResult::NotSignaled); // returns at once: there is no event
    EXPECT_FALSE(event.Set());
    EXPECT_FALSE(event.Reset());
    EXPECT_FALSE(event.Close());
}

TEST(ThreadEventTest, AutoAndManualReset)
{
    Event automatic;
    ASSERT_TRUE(automatic.Create(false, false));
    EXPECT_EQ(automatic.Wait(0), WaitResult::NotSignaled);
    EXPECT_TRUE(automatic.Set());
    EXPECT_EQ(automatic.Wait(0), WaitResult::Signaled);
    EXPECT_EQ(automatic.Wait(0), WaitResult::NotSignaled); // one waiter took the signal

    Event manual;
    ASSERT_TRUE(manual.Create(true, true));
    EXPECT_EQ(manual.Wait(0), WaitResult::Signaled);
    // With manual reset a wait doesn't use up the signal; it stays until Reset.
    EXPECT_EQ(manual.Wait(10), WaitResult::Signaled);
    EXPECT_TRUE(manual.Reset());
    EXPECT_EQ(manual.Wait(0), WaitResult::NotSignaled);
}

TEST(ThreadEventTest, CloseAndCreateAgain)
{
    Event event;
    ASSERT_TRUE(event.Create(true, true));
    EXPECT_TRUE(event.Close());
    EXPECT_EQ(event.Wait(0), WaitResult::NotSignaled);
    EXPECT_FALSE(event.Set());
    // A closed event can be created again, even in the other mode.
    ASSERT_TRUE(event.Create(false, true));
    EXPECT_EQ(event.Wait(0), WaitResult::Signaled);
}

TEST(ThreadEventTest, SetWakesAWaiterOnAnotherThread)
{
    struct Shared
    {
        Event request;
        Event reply;
    } shared;
    // Both events must exist before the thread starts, because a wait on an event that was not
    // created returns NotSignaled at once and the procedure would end with 1.
    ASSERT_TRUE(shared.request.Create(false, false));
    ASSERT_TRUE(shared.reply.Create(false, false));
    Thread thread;
    ASSERT_TRUE(thread.Start(
        [](void* parameter, Thread*) -> int32_t
        {
            Shared* s = static_cast<Shared*>(parameter);
            if (s->request.Wait() != WaitResult::Signaled)
                return 1;
            s->reply.Set();
            return 0;
        },
        0, &shared));
    // The thread may not be waiting yet. That does no harm, as the signal stays until a wait takes
    // it.
    EXPECT_TRUE(shared.request.Set());
    EXPECT_EQ(shared.reply.Wait(), WaitResult::Signaled);
    EXPECT_EQ(thread.Join(), Thread::kJoinEnded);
    EXPECT_EQ(thread.GetExitCode(), 0);
}

TEST(ThreadEventTest, ClosingReleasesWaiters)
{
    Event event;
    ASSERT_TRUE(event.Create(true, false));
    Thread thread;
    std::atomic<int> started{0};
    struct Shared
    {
        Event* event;
        std::atomic<int>* started;
    } shared{&event, &started};
    ASSERT_TRUE(thread.Start(
        [](void* parameter, Thread*) -> int32_t
        {
            Shared* s = static_cast<Shared*>(parameter);
            s->started->store(1);
            // The wait result becomes the exit code, which the test reads after joining.
            return s->event->Wait();
        },
        0, &shared));
    while (started.load() == 0)
        SleepMilliseconds(1);
    event.Close();
    // The thread uses locals of this test, so it has to end before they go out of scope.
    thread.Join();
    // Whether the waiter saw the close or had not begun waiting, it did not report a signal.
    EXPECT_EQ(thread.GetExitCode(), WaitResult::NotSignaled);
}
