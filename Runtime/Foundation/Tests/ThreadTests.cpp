#include "Runtime/Foundation/Threads/Thread.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <pthread.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string CommOf(Thread::ThreadID thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

int NiceOf(Thread::ThreadID thread)
{
    int nice = 1000;
    EXPECT_TRUE(win32::GetThreadNiceValue(thread, &nice));
    return nice;
}

// A thread body that reports what it sees and waits until released.
struct Probe
{
    Semaphore started;
    Semaphore release;
    std::atomic<Thread::ThreadID> id{0};
    std::string comm;
    std::size_t tempAllocatorSize = 0;
    bool isMainThread = true;
    int nice = 1000;
};

void* ProbeEntry(void* p)
{
    Probe* probe = static_cast<Probe*>(p);
    probe->id = Thread::GetCurrentThreadID();
    probe->comm = CommOf(probe->id);
    probe->tempAllocatorSize = MemoryManager::GetThreadTempAllocatorSize();
    probe->isMainThread = Thread::CurrentThreadIsMainThread();
    win32::GetThreadNiceValue(probe->id, &probe->nice);
    probe->started.Signal();
    probe->release.WaitForSignal();
    return reinterpret_cast<void*>(std::uintptr_t(42));
}

TEST(Thread, StartsNamedWithItsAllocatorAndRunsUntilItsEntryReturns)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());

    Probe probe;
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    EXPECT_EQ(thread.GetName(), nullptr);
    thread.SetName("AsyncReadManagerWorker"); // longer than the system keeps
    thread.Run(ProbeEntry, &probe);
    probe.started.WaitForSignal();
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.GetThreadId(), probe.id.load());
    EXPECT_EQ(probe.comm, "AsyncReadManage");
    EXPECT_EQ(CommOf(probe.id), "AsyncReadManage");
    EXPECT_NE(probe.tempAllocatorSize, 0u);
    EXPECT_FALSE(probe.isMainThread);
    EXPECT_FALSE(Thread::EqualsCurrentThreadID(probe.id));
    EXPECT_TRUE(Thread::EqualsThreadID(probe.id, thread.GetThreadId()));

    probe.release.Signal();
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(thread.GetThreadId(), 0u);
    // The object can start again once joined.
    Probe second;
    thread.Run(ProbeEntry, &second);
    second.started.WaitForSignal();
    EXPECT_NE(second.id.load(), 0u);
    second.release.Signal();
    thread.WaitForExit();
}

TEST(Thread, QuitIsSignalledToAPollingThread)
{
    struct Context
    {
        Thread* thread;
        std::atomic<int> polls{0};
    } context;
    Thread thread;
    context.thread = &thread;
    thread.Run(
        [](void* p) -> void*
        {
            Context* c = static_cast<Context*>(p);
            while (!c->thread->IsQuitSignaled())
            {
                c->polls.fetch_add(1);
                Thread::Sleep(0.001);
            }
            return nullptr;
        },
        &context);
    while (context.polls.load() == 0)
        Thread::Sleep(0.001);
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true); // sets the quit flag, then joins
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());
    // A new run clears the quit flag.
    Probe probe;
    thread.Run(ProbeEntry, &probe);
    probe.started.WaitForSignal();
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.SignalQuit();
    EXPECT_TRUE(thread.IsQuitSignaled());
    probe.release.Signal();
    thread.WaitForExit(false);
}

TEST(Thread, JoiningAFinishedThreadReturnsAtOnceAndClosesItsHandle)
{
    Thread thread;
    std::atomic<bool> done{false};
    thread.Run(
        [](void* p) -> void*
        {
            static_cast<std::atomic<bool>*>(p)->store(true);
            return nullptr;
        },
        &done);
    while (thread.IsRunning())
        Thread::Sleep(0.001);
    EXPECT_TRUE(done.load());
    EXPECT_NE(thread.GetThreadId(), 0u);
    thread.WaitForExit();
    EXPECT_EQ(thread.GetThreadId(), 0u);
    thread.WaitForExit(); // joining an idle thread does nothing
    EXPECT_FALSE(thread.IsRunning());
}

// The running flag is cleared before the thread's own clean-up; a join must not take the
// cleared flag for the thread's end. Here the flag is cleared while the entry still runs.
TEST(Thread, JoinWaitsForTheThreadEvenWhenItsRunningFlagIsAlreadyClear)
{
    struct Context
    {
        Semaphore release;
        std::atomic<bool> ended{false};
    } context;
    Thread thread;
    thread.Run(
        [](void* p) -> void*
        {
            Context* c = static_cast<Context*>(p);
            c->release.WaitForSignal();
            Thread::Sleep(0.02);
            c->ended.store(true);
            return nullptr;
        },
        &context);
    thread.ExternalEarlySetRunningFalse();
    context.release.Signal();
    thread.WaitForExit(false);
    EXPECT_TRUE(context.ended.load());
    EXPECT_EQ(thread.GetThreadId(), 0u);
}

TEST(Thread, JoiningItselfIsAnErrorThatDoesNotWait)
{
    logcapture::ScopedCapture capture;
    struct Context
    {
        Thread* thread;
        bool stillRunningAfterSelfJoin = false;
    } context;
    Thread thread;
    context.thread = &thread;
    thread.SetName("SelfJoiner");
    thread.Run(
        [](void* p) -> void*
        {
            Context* c = static_cast<Context*>(p);
            c->thread->WaitForExit(false);
            c->stillRunningAfterSelfJoin = c->thread->IsRunning();
            return nullptr;
        },
        &context);
    thread.WaitForExit(false);
    EXPECT_TRUE(context.stillRunningAfterSelfJoin);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetThreadId(), 0u);
    const std::vector<std::string> messages = capture.Lines();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "***Thread 'SelfJoiner' tried to join itself!***");
}

TEST(Thread, AFailedStartIsReportedAndLeavesTheThreadIdle)
{
    logcapture::ScopedCapture capture;
    Thread thread;
    thread.SetName("Huge");
    bool ran = false;
    // A stack larger than the address space cannot be created: the caller is told.
    EXPECT_FALSE(thread.Run(
        [](void* p) -> void*
        {
            *static_cast<bool*>(p) = true;
            return nullptr;
        },
        &ran, std::size_t(1) << 50));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetThreadId(), 0u);
    thread.WaitForExit(); // nothing to wait for
    EXPECT_FALSE(ran);
    const std::vector<std::string> messages = capture.Lines();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to create thread 'Huge'.");
}

namespace
{
// The stack size the system gave a thread of the engine's that asked for `asked` bytes.
std::size_t StackSizeOfAThreadAsking(std::size_t asked)
{
    std::size_t size = 0;
    Thread thread;
    if (!thread.Run(
            [](void* p) -> void*
            {
                pthread_attr_t attributes;
                if (pthread_getattr_np(pthread_self(), &attributes) == 0)
                {
                    pthread_attr_getstacksize(&attributes, static_cast<std::size_t*>(p));
                    pthread_attr_destroy(&attributes);
                }
                return nullptr;
            },
            &size, asked))
        return 0;
    thread.WaitForExit();
    return size;
}

// 0 when a thread that asks for no size gets at least the engine's 2 MiB and less than the
// system's default (the stack limit, 8 MiB here); otherwise 1 + the size in MiB.
[[noreturn]] void ExitByTheDefaultStackSize()
{
    const std::size_t size = StackSizeOfAThreadAsking(0);
    const std::size_t mib = std::size_t(1024) * 1024;
    std::_Exit(size >= 2 * mib && size < 8 * mib ? 0 : 1 + int(std::min<std::size_t>(size / mib, 200)));
}
} // namespace

// A thread that asks for no stack size gets the engine's 2 MiB, not the system's default, and
// one that asks for a size gets at least that size. The sanitizer builds keep the system's
// default. The system may hand a joined thread's larger stack (up to four times larger) to a
// smaller request, so the default is checked from above in a fresh process, whose cache of
// stacks is empty (a forked one would share this one's), and sizes asked for from below.
TEST(Thread, StackSizesAreTheEnginesDefaultOrTheOneAskedFor)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer builds keep the system's default stack";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer builds keep the system's default stack";
#endif
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitByTheDefaultStackSize(), ::testing::ExitedWithCode(0), "")
        << "exit code 1 + the default stack's size in MiB";
    const struct
    {
        const char* name;
        std::size_t asked;
    } cases[] = {
        {"no size asked for", 0},
        {"512 KiB", 512 * 1024},
        {"4 MiB", std::size_t(4) * 1024 * 1024},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_GE(StackSizeOfAThreadAsking(c.asked), c.asked == 0 ? std::size_t(2) * 1024 * 1024 : c.asked);
    }
}

TEST(Thread, PrioritiesApplyAtStartAndToRunningThreads)
{
    const int normal = NiceOf(Thread::GetCurrentThreadID());
    Probe probe;
    Thread thread;
    thread.SetPriority(kBelowNormalPriority); // applied by the thread as it starts
    thread.Run(ProbeEntry, &probe);
    probe.started.WaitForSignal();
    EXPECT_EQ(probe.nice, std::min(normal + 5, 19));
    // 3 is no priority: stored, but the thread keeps the one it has.
    thread.SetPriority(ThreadPriority(3));
    EXPECT_EQ(thread.GetPriority(), ThreadPriority(3));
    EXPECT_EQ(NiceOf(probe.id), std::min(normal + 5, 19));
    thread.SetPriority(kLowestPriority);
    EXPECT_EQ(NiceOf(probe.id), std::min(normal + 10, 19));
    EXPECT_EQ(NiceOf(Thread::GetCurrentThreadID()), normal);
    probe.release.Signal();
    thread.WaitForExit();
    // Stored while idle, applied with the next run.
    thread.SetPriority(kLowestPriority);
    EXPECT_EQ(thread.GetPriority(), kLowestPriority);
}

// Runs in a child process without the capability to raise priorities, as an unprivileged
// process: a refused raise keeps the thread's priority and, being what an ordinary user's limits
// give, logs nothing (a shipped game must not warn every user about it).
void CheckRefusedRaisesKeepThePriorityAndLogNothing()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        _exit(2);
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
    if (syscall(SYS_capset, &header, data) != 0)
        _exit(2);
    logcapture::ScopedCapture capture;
    Probe probe;
    Thread thread;
    thread.SetName("Lowered");
    thread.SetPriority(kLowestPriority);
    thread.Run(ProbeEntry, &probe);
    probe.started.WaitForSignal();
    const int lowered = NiceOf(probe.id);
    thread.SetPriority(kHighPriority);
    thread.SetPriority(kNormalPriority);
    const int after = NiceOf(probe.id);
    probe.release.Signal();
    thread.WaitForExit();
    const std::vector<std::string> messages = capture.Lines();
    _exit(lowered != after ? 1 : !messages.empty() ? 3 : 0);
}

TEST(ThreadDeathTest, RefusedPriorityRaisesKeepThePriorityAndLogNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 1: the priority changed; 3: something was logged.
    EXPECT_EXIT(CheckRefusedRaisesKeepThePriorityAndLogNothing(), ::testing::ExitedWithCode(0), "");
}

TEST(Thread, SleepTruncatesToWholeMilliseconds)
{
    struct Case
    {
        double seconds;
        std::uint32_t milliseconds;
    };
    const Case cases[] = {{0.0005, 0},
                          {0.0, 0},
                          {0.001, 1},
                          {0.0019999, 1},
                          {1.5, 1500},
                          {-2.0, 0},
                          {std::nan(""), 0},
                          {1e12, win32::kInfinite - 1},
                          {4294967.2951, win32::kInfinite - 1},
                          {4294967.2935, win32::kInfinite - 2}};
    for (const Case& c : cases)
        EXPECT_EQ(Thread::SecondsToSleepMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

TEST(Thread, RunningTimeCountsTheThreadsProcessorTime)
{
    EXPECT_EQ(Thread::GetThreadRunningTime(0), 0.0);
    EXPECT_EQ(Thread::GetThreadRunningTime(0x7FFFFFF0u), 0.0);
    volatile std::uint64_t sink = 0;
    double seconds = 0.0;
    // Spins until the system has accounted some time; no fixed duration is assumed.
    while ((seconds = Thread::GetThreadRunningTime(Thread::GetCurrentThreadID())) == 0.0)
        for (int i = 0; i < 100000; ++i)
            sink = sink + i;
    EXPECT_GT(seconds, 0.0);
    EXPECT_LT(seconds, 3600.0);
}
} // namespace
