/*
 * Checks the layer's threads, priorities, suspension, critical sections and performance counter
 * against what Linux itself reports. Most thread tests share one pattern: a struct on the test's
 * stack goes to the new thread as its void pointer, the thread writes its findings there, and the
 * test reads them after waiting for the thread to end. That wait is also what keeps the struct
 * alive long enough. Manual-reset events hold a thread at a known point while the test inspects
 * it, and the test closes the handles it made. Lowering a priority may not be reversible, so it is
 * done on short-lived threads or in a child process.
 */
#include "Platform/Win32/CriticalSection.h"
#include "Platform/Win32/KernelObjects.h"
#include "Platform/Win32/PerformanceCounter.h"
#include "Platform/Win32/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <ucontext.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <linux/capability.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

using namespace win32;

namespace
{
// Reads the name from the kernel, independently of the layer's own getter. The thread must still
// be alive, since its task directory disappears with it; a file that cannot be opened gives an
// empty string.
std::string CommOf(ThreadId thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// Returns the handle of a thread that has already ended, or null if it could not be created; the
// caller closes it. The wait has no limit, so the routine must not depend on anything the caller
// does afterwards.
Handle StartAndWait(ThreadStartRoutine routine, void* parameter, ThreadId* id = nullptr)
{
    Handle thread = CreateThread(0, routine, parameter, id);
    if (thread)
        WaitForSingleObject(thread, kInfinite);
    return thread;
}

TEST(Win32Thread, IdsExitCodesAndTheEndSignal)
{
    struct Context
    {
        // Holds the thread until the test has checked how a running thread looks.
        Handle release;
        ThreadId seen;
        bool ownHandleMatches;
    } context{CreateEvent(true, false), 0, false};
    ThreadId id = 0;
    Handle thread = CreateThread(
        0,
        [](void* p) -> unsigned
        {
            Context* c = static_cast<Context*>(p);
            c->seen = GetCurrentThreadId();
            c->ownHandleMatches = GetThreadId(GetCurrentThread()) == c->seen;
            WaitForSingleObject(c->release, kInfinite);
            // The top bit is set, so the test also shows that the exit code comes back as all 32
            // bits, unsigned.
            return 0xDEADBEEFu;
        },
        &context, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(thread), id);
    std::uint32_t code = 0;
    // While the thread runs there is no exit code, and the call returns false. The zero timeout in
    // the next check only polls the end signal.
    EXPECT_FALSE(GetExitCodeThread(thread, &code)); // still running
    EXPECT_EQ(WaitForSingleObject(thread, 0), kWaitTimeout);
    SetEvent(context.release);
    EXPECT_EQ(WaitForSingleObject(thread, kInfinite), kWaitObject0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), kWaitObject0); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 0xDEADBEEFu);
    EXPECT_EQ(context.seen, id);
    EXPECT_TRUE(context.ownHandleMatches);
    CloseHandle(thread);
    CloseHandle(context.release);
    // The main thread's ID is the process ID; a thread this layer did not start has no handle.
    EXPECT_EQ(GetCurrentThreadId(), ThreadId(getpid()));
    EXPECT_EQ(GetCurrentThread(), nullptr);
    // The ID still holds the value from the first thread, so reading 0 afterwards shows that a
    // failed creation clears it.
    EXPECT_EQ(CreateThread(0, nullptr, nullptr, &id), nullptr);
    EXPECT_EQ(id, 0u);
}

// The sizes cover a tiny request, one byte more than 16 KiB, and an ordinary 1 MiB.
TEST(Win32Thread, StackSizesAreHonouredAndRounded)
{
    // Small and odd sizes are raised to the system minimum; the thread must still run.
    for (std::size_t size : {std::size_t(1), std::size_t(16385), std::size_t(1) << 20})
    {
        Handle thread = CreateThread(
            size,
            [](void*) -> unsigned
            {
                // Touching 8 KiB proves that the stack is really there, since a 1-byte request
                // taken literally could not hold it. The volatile buffer keeps the writes from
                // being optimised away, and the byte read back becomes exit code 1.
                volatile char buffer[8192];
                std::memset(const_cast<char*>(buffer), 1, sizeof(buffer));
                return buffer[100];
            },
            nullptr, nullptr);
        ASSERT_NE(thread, nullptr) << size;
        WaitForSingleObject(thread, kInfinite);
        std::uint32_t code = 0;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 1u);
        CloseHandle(thread);
    }
}

// Linux stores a thread name in 16 bytes including the terminator, which leaves 15. The 22-byte
// "AsyncReadManagerThread" therefore ends after its 15th byte, in the middle of a word.
TEST(Win32Thread, NamesAreCutToFifteenBytesAtCharacterBoundaries)
{
    struct Case
    {
        const char* name;
        const char* kept;
    };
    const Case cases[] = {
        {"Loader", "Loader"},
        {"ExactlyFifteen!", "ExactlyFifteen!"},
        {"AsyncReadManagerThread", "AsyncReadManage"},
        // "\xc3\xa9" (two bytes) would straddle byte 15: it is dropped whole.
        {"ABCDEFGHIJKLMN\xc3\xa9XYZ", "ABCDEFGHIJKLMN"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        struct Context
        {
            const char* name;
            bool set;
            // Larger than the 16 bytes a name can take, so any cut seen in the result comes from
            // setting the name and not from this buffer.
            char own[32];
            std::string comm;
        } context{c.name, false, {}, {}};
        // Naming a separate thread leaves the test runner's own name alone. The name is also read
        // back inside the routine, while the thread still exists under /proc.
        Handle thread = StartAndWait(
            [](void* p) -> unsigned
            {
                Context* c = static_cast<Context*>(p);
                c->set = SetCurrentThreadName(c->name);
                GetCurrentThreadName(c->own, sizeof(c->own));
                c->comm = CommOf(GetCurrentThreadId());
                return 0;
            },
            &context);
        ASSERT_NE(thread, nullptr);
        CloseHandle(thread);
        EXPECT_TRUE(context.set) << c.name;
        EXPECT_STREQ(context.own, c.kept);
        EXPECT_EQ(context.comm, c.kept);
    }
    EXPECT_FALSE(SetCurrentThreadName(nullptr));
}

// Nice values run against priorities: a higher level needs a lower nice value, so the offsets
// above normal are negative.
TEST(Win32Thread, PriorityLevelsMapToNiceOffsets)
{
    struct Case
    {
        int level, offset;
    };
    const Case cases[] = {{kThreadPriorityLowest, 10},
                          {kThreadPriorityBelowNormal, 5},
                          {kThreadPriorityNormal, 0},
                          {kThreadPriorityAboveNormal, -5},
                          {kThreadPriorityHighest, -10}};
    for (const Case& c : cases)
        EXPECT_EQ(NiceOffsetForPriority(c.level), c.offset) << c.level;
}

// Two manual-reset events for a thread that should merely exist: it sets one when it runs and ends
// once the other is set.
struct PriorityProbe
{
    Handle release;
    Handle started;
};

unsigned WaitForRelease(void* p)
{
    PriorityProbe* probe = static_cast<PriorityProbe*>(p);
    // After this signal the creator knows the thread is running and can look up its nice value or
    // times.
    SetEvent(probe->started);
    WaitForSingleObject(probe->release, kInfinite);
    return 0;
}

int NiceOf(Handle thread)
{
    // 1000 lies outside the nice range of -20 to 19, so a failed read cannot pass for a real
    // value.
    int nice = 1000;
    EXPECT_TRUE(GetThreadNiceValue(GetThreadId(thread), &nice));
    return nice;
}

TEST(Win32Thread, LoweringAPriorityChangesTheThreadsNiceValue)
{
    PriorityProbe probe{CreateEvent(true, false), CreateEvent(true, false)};
    Handle thread = CreateThread(0, WaitForRelease, &probe, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(probe.started, kInfinite);
    EXPECT_EQ(GetThreadPriority(thread), kThreadPriorityNormal);
    const int normal = NiceOf(thread);
    // Lowering is allowed to everyone; going back may be refused without privileges.
    EXPECT_TRUE(SetThreadPriority(thread, kThreadPriorityBelowNormal));
    EXPECT_EQ(GetThreadPriority(thread), kThreadPriorityBelowNormal);
    // The offset is added to the starting value and capped at 19, the highest nice value: from 0
    // this gives 5, from 16 it gives 19.
    EXPECT_EQ(NiceOf(thread), std::min(normal + 5, 19));
    EXPECT_TRUE(SetThreadPriority(thread, kThreadPriorityLowest));
    // Offsets do not add up over successive changes. From a normal of 0, going to below normal and
    // then to lowest ends at 10, not 15.
    EXPECT_EQ(NiceOf(thread), std::min(normal + 10, 19));
    // Unknown levels change nothing.
    EXPECT_FALSE(SetThreadPriority(thread, 3));
    EXPECT_FALSE(SetThreadPriority(thread, -7));
    EXPECT_EQ(GetThreadPriority(thread), kThreadPriorityLowest);
    EXPECT_EQ(NiceOf(thread), std::min(normal + 10, 19));
    // The calling thread's nice value is untouched.
    int own = 1000;
    ASSERT_TRUE(GetThreadNiceValue(GetCurrentThreadId(), &own));
    // A new thread inherits its creator's nice value, which is why the two can be compared.
    EXPECT_EQ(own, normal);
    SetEvent(probe.release);
    WaitForSingleObject(thread, kInfinite);
    EXPECT_FALSE(SetThreadPriority(thread, kThreadPriorityLowest)); // it has ended
    CloseHandle(thread);
    CloseHandle(probe.release);
    CloseHandle(probe.started);
}

// A creation that asks for no ID returns without waiting for the thread to run; what the
// creator does to the thread meanwhile still holds: the ID it asks for later is the thread's
// own, and a priority set before the thread ran is the one the thread runs with.
TEST(Win32Thread, WhatTheCreatorSetsBeforeTheThreadRunsHolds)
{
    for (bool suspended : {true, false})
    {
        SCOPED_TRACE(suspended ? "created suspended" : "created running");
        struct Seen
        {
            Handle release;
            ThreadId id = 0;
            int nice = 1000;
        } seen{CreateEvent(true, false)};
        Handle thread = CreateThread(
            0,
            [](void* p) -> unsigned
            {
                Seen* s = static_cast<Seen*>(p);
                s->id = GetCurrentThreadId();
                WaitForSingleObject(s->release, kInfinite);
                // Read after the release, which the creator sets only once it has changed the
                // priority, so this is the value the thread really runs with.
                GetThreadNiceValue(s->id, &s->nice);
                return 0;
            },
            &seen, nullptr, suspended ? kCreateSuspended : 0);
        ASSERT_NE(thread, nullptr);
        EXPECT_TRUE(SetThreadPriority(thread, kThreadPriorityLowest));
        const ThreadId id = GetThreadId(thread);
        // A thread created suspended has to be resumed before the wait below, or that wait would
        // never end.
        if (suspended)
            ResumeThread(thread);
        SetEvent(seen.release);
        WaitForSingleObject(thread, kInfinite);
        EXPECT_EQ(id, seen.id);
        int own = 0;
        ASSERT_TRUE(GetThreadNiceValue(GetCurrentThreadId(), &own));
        EXPECT_EQ(seen.nice, std::min(own + 10, 19));
        EXPECT_EQ(GetThreadPriority(thread), kThreadPriorityLowest);
        CloseHandle(thread);
        CloseHandle(seen.release);
    }
}

// Drops the capability to raise priorities, as an unprivileged process lacks it.
bool DropNiceCapability()
{
    // Version 3 of the interface splits the capability sets into two 32-bit words, hence the array
    // of two. Pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_SYS_NICE is 23, so this clears bit 23 of word 0. Clearing it in the permitted set as
    // well keeps it from being made effective again.
    const int bit = CAP_SYS_NICE;
    data[bit / 32].effective &= ~(1u << (bit % 32));
    data[bit / 32].permitted &= ~(1u << (bit % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

// Runs in a child process: exit code 0 when a refused raise changed nothing.
void CheckRefusedRaise()
{
    // Capabilities belong to a thread and are inherited by the threads it starts, so the drop must
    // come before CreateThread. Exit code 2 tells a failed setup apart from a failed check, which
    // gives 1.
    if (!DropNiceCapability())
        _exit(2);
    PriorityProbe probe{CreateEvent(true, false), CreateEvent(true, false)};
    Handle thread = CreateThread(0, WaitForRelease, &probe, nullptr);
    WaitForSingleObject(probe.started, kInfinite);
    int before = 0, after = 0;
    const bool lowered = SetThreadPriority(thread, kThreadPriorityLowest);
    GetThreadNiceValue(GetThreadId(thread), &before);
    const bool raised = SetThreadPriority(thread, kThreadPriorityHighest);
    GetThreadNiceValue(GetThreadId(thread), &after);
    const int level = GetThreadPriority(thread);
    SetEvent(probe.release);
    WaitForSingleObject(thread, kInfinite);
    _exit(lowered && !raised && before == after && level == kThreadPriorityLowest ? 0 : 1);
}

TEST(Win32ThreadDeathTest, ARefusedRaiseLeavesThePriorityAsItWas)
{
    // This style runs the test binary again for the child instead of continuing in a plain fork,
    // which is unreliable once other threads exist. The dropped capability goes away with the
    // child, so other tests keep theirs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckRefusedRaise(), ::testing::ExitedWithCode(0), "");
}

TEST(Win32Thread, ProcessorTimesOfBusyThreadsGrowAndUnknownThreadsHaveNone)
{
    // Spins until the system has accounted some processor time to the thread.
    struct Context
    {
        std::uint64_t kernel, user;
        bool ok;
    } context{0, 0, false};
    ThreadId id = 0;
    Handle thread = StartAndWait(
        [](void* p) -> unsigned
        {
            Context* c = static_cast<Context*>(p);
            // Volatile keeps the compiler from removing the loop whose only purpose is to use
            // processor time.
            volatile std::uint64_t sink = 0;
            do
            {
                for (int i = 0; i < 100000; ++i)
                    sink = sink + i;
                c->ok = GetThreadTimes(GetCurrentThreadId(), &c->kernel, &c->user);
            } while (c->ok && c->kernel + c->user == 0);
            return 0;
        },
        &context, &id);
    ASSERT_NE(thread, nullptr);
    CloseHandle(thread);
    EXPECT_TRUE(context.ok);
    EXPECT_GT(context.kernel + context.user, 0u);

    // Another live thread of the process is read through /proc.
    std::uint64_t kernel = 0, user = 0;
    PriorityProbe probe{CreateEvent(true, false), CreateEvent(true, false)};
    Handle waiting = CreateThread(0, WaitForRelease, &probe, &id);
    WaitForSingleObject(probe.started, kInfinite);
    // Only success is expected: a thread that soon goes to sleep may not have any accounted time
    // yet.
    EXPECT_TRUE(GetThreadTimes(id, &kernel, &user));
    SetEvent(probe.release);
    WaitForSingleObject(waiting, kInfinite);
    CloseHandle(waiting);
    CloseHandle(probe.release);
    CloseHandle(probe.started);

    EXPECT_FALSE(GetThreadTimes(0, &kernel, &user));
    // This ID is far above the 4194304 that Linux allows at most, so no thread can have it.
    EXPECT_FALSE(GetThreadTimes(0x7FFFFFF0u, &kernel, &user));
}

// A running thread stops where it is and runs on when every stop is undone; its saved
// context shows where it stood. What cannot be stopped is refused.
TEST(Win32Thread, SuspendStopsARunningThreadUntilEveryStopIsResumed)
{
    // Both threads use these fields while the worker is running, hence the atomics; the count of
    // turns shows whether it is moving.
    struct Context
    {
        std::atomic<std::uint64_t> turns{0};
        std::atomic<bool> finish{false};
        std::atomic<std::uint32_t> selfStop{0};
        std::atomic<int> selfError{0};
    } context;
    Handle thread = CreateThread(
        0,
        [](void* p) -> unsigned
        {
            Context* c = static_cast<Context*>(p);
            c->selfStop = SuspendThread(GetCurrentThread());
            // errno is copied at once, before another call in this thread can change it.
            c->selfError = errno;
            while (!c->finish.load())
                c->turns.fetch_add(1);
            return 7;
        },
        &context, nullptr);
    ASSERT_NE(thread, nullptr);
    // The first turn comes after the self-stop attempt, so a non-zero count means both of its
    // results are already stored.
    while (context.turns.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(context.selfStop.load(), kSuspendFailed) << "a thread cannot stop itself";
    EXPECT_EQ(context.selfError.load(), EDEADLK);

    ThreadContext saved;
    EXPECT_FALSE(GetThreadContext(thread, &saved)) << "only a stopped thread has a saved context";
    // The return value is the number of stops before the call: 0 for the first, 1 for the second.
    // Two resumes are needed to undo them.
    ASSERT_EQ(SuspendThread(thread), 0u);
    EXPECT_EQ(SuspendThread(thread), 1u) << "stops are counted";
    ASSERT_TRUE(GetThreadContext(thread, &saved));
    // The saved bytes are read as a ucontext_t. The registers are those of x86-64: the instruction
    // pointer and the stack pointer, neither of which can be zero in a thread that was running.
    const ucontext_t* machine = reinterpret_cast<const ucontext_t*>(saved.machineContext);
    EXPECT_NE(machine->uc_mcontext.gregs[REG_RIP], 0);
    EXPECT_NE(machine->uc_mcontext.gregs[REG_RSP], 0);

    const std::uint64_t stoppedAt = context.turns.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(context.turns.load(), stoppedAt) << "stopped";
    EXPECT_TRUE(ResumeThread(thread));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(context.turns.load(), stoppedAt) << "one stop is still in force";
    EXPECT_TRUE(ResumeThread(thread));
    // The deadline turns a thread that never resumes into a failed expectation after five seconds,
    // where an open loop would hang the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (context.turns.load() == stoppedAt && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GT(context.turns.load(), stoppedAt) << "runs on";
    EXPECT_FALSE(ResumeThread(thread)) << "nothing left to resume";

    // Stopping it again works the same way, and the thread still ends normally.
    ASSERT_EQ(SuspendThread(thread), 0u);
    EXPECT_TRUE(ResumeThread(thread));
    context.finish = true;
    EXPECT_EQ(WaitForSingleObject(thread, 5000), kWaitObject0);
    std::uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);

    // Cleared so that ESRCH must come from the call below and not from an earlier failure.
    errno = 0;
    EXPECT_EQ(SuspendThread(thread), kSuspendFailed) << "an ended thread";
    EXPECT_EQ(errno, ESRCH);
    CloseHandle(thread);
    Handle event = CreateEvent(true, false);
    EXPECT_EQ(SuspendThread(event), kSuspendFailed) << "no thread";
    EXPECT_EQ(SuspendThread(nullptr), kSuspendFailed);
    EXPECT_FALSE(GetThreadContext(event, &saved));
    CloseHandle(event);
}

TEST(Win32CriticalSection, IsRecursiveForItsOwnerAndExclusiveForOthers)
{
    CriticalSection section;
    InitializeCriticalSectionAndSpinCount(&section, 200);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    EnterCriticalSection(&section);
    struct Context
    {
        CriticalSection* section;
        // Both start as true, so the false expected from the first attempt must have been written
        // by the other thread.
        bool tried, left;
    } context{&section, true, true};
    auto tryFromOther = [](void* p) -> unsigned
    {
        Context* c = static_cast<Context*>(p);
        c->tried = TryEnterCriticalSection(c->section);
        // When the attempt does succeed, this gives the section back before the thread ends, so
        // the section is free when it is deleted.
        c->left = LeaveCriticalSection(c->section); // not the owner: ignored
        return 0;
    };
    CloseHandle(StartAndWait(tryFromOther, &context));
    EXPECT_FALSE(context.tried);
    EXPECT_FALSE(context.left);
    // Three levels held: two releases keep it owned.
    EXPECT_TRUE(LeaveCriticalSection(&section));
    EXPECT_TRUE(LeaveCriticalSection(&section));
    CloseHandle(StartAndWait(tryFromOther, &context));
    EXPECT_FALSE(context.tried);
    EXPECT_TRUE(LeaveCriticalSection(&section));
    EXPECT_FALSE(LeaveCriticalSection(&section)); // nothing left to release
    context.left = false;
    CloseHandle(StartAndWait(tryFromOther, &context));
    EXPECT_TRUE(context.tried);
    EXPECT_TRUE(context.left);
    DeleteCriticalSection(&section);
}

TEST(Win32PerformanceCounter, IsMonotonicWithANanosecondFrequency)
{
    // At 1,000,000,000 ticks per second one tick is a nanosecond, so a 2 ms sleep must advance the
    // counter by at least 2,000,000. There is no upper bound because a sleep may last longer than
    // asked.
    EXPECT_EQ(QueryPerformanceFrequency(), 1000000000u);
    std::uint64_t previous = QueryPerformanceCounter();
    for (int i = 0; i < 1000; ++i)
    {
        const std::uint64_t now = QueryPerformanceCounter();
        // Equal readings are allowed, since two calls may fall within the clock's resolution; only
        // going backwards is an error.
        ASSERT_GE(now, previous);
        previous = now;
    }
    const std::uint64_t before = QueryPerformanceCounter();
    SleepEx(2, false);
    EXPECT_GE(QueryPerformanceCounter() - before, 2000000u);
}
} // namespace
