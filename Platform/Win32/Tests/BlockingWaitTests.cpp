// The blocking-wait hooks: which waits of the layer call them, that each enter has its leave,
// and that a wait which does not block (its object already signalled, a zero time-out) and
// the APCs a wait runs stay outside them.
#include "Platform/Win32/BlockingWait.h"
#include "Platform/Win32/CriticalSection.h"
#include "Platform/Win32/KernelObjects.h"
#include "Platform/Win32/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

using namespace win32;

namespace
{
// Counted for the thread under test only: other threads of the test program may wait too.
std::atomic<std::thread::id> gObserved;
std::atomic<int> gEnters{0};
std::atomic<int> gLeaves{0};
std::atomic<int> gDepth{0};
std::atomic<int> gDepthSeenByApc{-1};

void CountEnter()
{
    if (std::this_thread::get_id() != gObserved)
        return;
    ++gEnters;
    ++gDepth;
}

void CountLeave()
{
    if (std::this_thread::get_id() != gObserved)
        return;
    ++gLeaves;
    --gDepth;
}

const BlockingWaitHooks kCountingHooks = {&CountEnter, &CountLeave};

class BlockingWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gObserved = std::this_thread::get_id();
        gEnters = gLeaves = gDepth = 0;
        gDepthSeenByApc = -1;
        SetBlockingWaitHooks(&kCountingHooks);
    }
    void TearDown() override { SetBlockingWaitHooks(nullptr); }
};

// Signals the handle from another thread a little later, so that the wait blocks.
std::thread SignalLater(Handle event)
{
    return std::thread(
        [event]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            SetEvent(event);
        });
}

TEST_F(BlockingWaitTest, EachWaitThatMayBlockIsOneRegion)
{
    struct Case
    {
        const char* name;
        std::function<void()> wait;
        int regions;
    };
    const Case cases[] = {
        {"signalled event",
         []
         {
             Handle event = CreateEvent(true, true);
             EXPECT_EQ(WaitForSingleObject(event, kInfinite), kWaitObject0);
             CloseHandle(event);
         },
         0},
        {"zero time-out",
         []
         {
             Handle event = CreateEvent(true, false);
             EXPECT_EQ(WaitForSingleObject(event, 0), kWaitTimeout);
             CloseHandle(event);
         },
         0},
        {"event set while waiting",
         []
         {
             Handle event = CreateEvent(false, false);
             std::thread setter = SignalLater(event);
             EXPECT_EQ(WaitForSingleObject(event, kInfinite), kWaitObject0);
             setter.join();
             CloseHandle(event);
         },
         1},
        {"timed wait that times out",
         []
         {
             Handle semaphore = CreateSemaphore(0, 1);
             EXPECT_EQ(WaitForSingleObject(semaphore, 5), kWaitTimeout);
             CloseHandle(semaphore);
         },
         1},
        {"sleep", [] { Sleep(1); }, 1},
        {"zero sleep", [] { Sleep(0); }, 0},
        {"alertable sleep", [] { EXPECT_EQ(SleepEx(2, true), 0u); }, 1},
        {"free critical section",
         []
         {
             CriticalSection section;
             InitializeCriticalSectionAndSpinCount(&section, 0);
             EnterCriticalSection(&section);
             LeaveCriticalSection(&section);
             DeleteCriticalSection(&section);
         },
         0},
        {"contended critical section",
         []
         {
             CriticalSection section;
             InitializeCriticalSectionAndSpinCount(&section, 0);
             Handle held = CreateEvent(true, false);
             std::thread holder(
                 [&]
                 {
                     EnterCriticalSection(&section);
                     SetEvent(held);
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     LeaveCriticalSection(&section);
                 });
             // Not counted: the hooks count this thread's waits only after the holder has it.
             const std::thread::id self = gObserved;
             gObserved = std::thread::id();
             WaitForSingleObject(held, kInfinite);
             gObserved = self;
             EnterCriticalSection(&section);
             LeaveCriticalSection(&section);
             holder.join();
             CloseHandle(held);
             DeleteCriticalSection(&section);
         },
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gEnters = gLeaves = 0;
        c.wait();
        EXPECT_EQ(gEnters, c.regions);
        EXPECT_EQ(gLeaves, c.regions);
        EXPECT_EQ(gDepth, 0);
    }
}

TEST_F(BlockingWaitTest, QueuedCallsRunAfterTheRegion)
{
    // A thread of this layer, which can receive APCs; its own waits are the ones counted.
    Handle never = CreateEvent(true, false);
    Handle waiter = CreateThread(
        0,
        [](void* event) -> unsigned
        {
            gObserved = std::this_thread::get_id();
            return WaitForSingleObjectEx(static_cast<Handle>(event), kInfinite, true);
        },
        never, nullptr);
    ASSERT_NE(waiter, nullptr);
    while (gEnters == 0)
        std::this_thread::yield();
    ASSERT_TRUE(QueueUserAPC([](std::uintptr_t) { gDepthSeenByApc = gDepth.load(); }, waiter, 0));
    EXPECT_EQ(WaitForSingleObject(waiter, kInfinite), kWaitObject0);
    std::uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeThread(waiter, &code));
    EXPECT_EQ(code, kWaitIoCompletion);
    EXPECT_EQ(gEnters, 1);
    EXPECT_EQ(gLeaves, 1);
    EXPECT_EQ(gDepthSeenByApc, 0);
    CloseHandle(waiter);
    CloseHandle(never);
}

TEST_F(BlockingWaitTest, AScopeLeavesThroughTheHooksItEnteredWith)
{
    {
        BlockingWaitScope scope;
        EXPECT_EQ(gDepth, 1);
        // Removed while the scope is open: the scope still pairs its enter.
        SetBlockingWaitHooks(nullptr);
    }
    EXPECT_EQ(gDepth, 0);
    {
        BlockingWaitScope scope;
    }
    EXPECT_EQ(gEnters, 1);
}
} // namespace
