/*
 * Checks StackWalker by running real walks through a subclass that records the callbacks, then
 * comparing the recorded kinds, names, modules and text. The walks cover the calling thread, a
 * parked second thread, a signal's saved context and a context pointed at memory outside the
 * loaded modules. File-level variables carry state between the tests and their helpers: two flags
 * coordinate the parked thread, and the walker, frame limit and jump buffer must be set before the
 * fault is raised.
 */
#include "Runtime/PlayerShell/StackWalker.h"

#include "Platform/Win32/KernelObjects.h"
#include "Platform/Win32/Thread.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <thread>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <sys/mman.h>
#include <ucontext.h>
#include <string>
#include <vector>

namespace
{
// The vectors filled by OnFrame grow together, so one index refers to the same callback in each;
// the closing marker takes an entry too. OnError does not call the base class, so what it receives
// stays out of the text.
class RecordingWalker : public StackWalker
{
public:
    RecordingWalker() : StackWalker(OptionsAll, nullptr, 0, nullptr) {}
    std::vector<EntryKind> kinds;
    std::vector<std::string> names;
    std::vector<std::string> modules;
    std::vector<std::string> errors;
    std::string text;

protected:
    void OnFrame(EntryKind kind, const StackFrameEntry& entry) override
    {
        kinds.push_back(kind);
        names.push_back(entry.undFullName);
        modules.push_back(entry.moduleName);
        // The base class turns the entry into its default text line, which comes back through
        // WriteText; without this call the text checks would see no frames.
        StackWalker::OnFrame(kind, entry);
    }
    void OnError(const char* function, uint32_t, uint64_t) override { errors.push_back(function); }
    void WriteText(const char* line) override { text += line; }
};
} // namespace

// Exported, so that the walker can name it.
[[gnu::noinline]] bool StackWalkerTestNamedCaller(StackWalker& walker)
{
    bool ok = walker.WalkStack();
    // Work after the call stops the compiler from turning it into a tail jump, which would drop
    // this function's frame from the walk.
    asm volatile("" ::: "memory");
    return ok;
}

namespace
{
TEST(StackWalkerTest, WalksTheCallingThreadFrameByFrame)
{
    RecordingWalker walker;
    ASSERT_TRUE(StackWalkerTestNamedCaller(walker));
    ASSERT_GE(walker.kinds.size(), 3u);
    EXPECT_EQ(walker.kinds.front(), StackWalker::kFirstEntry);
    EXPECT_EQ(walker.kinds.back(), StackWalker::kLastEntry);
    for (size_t i = 1; i + 1 < walker.kinds.size(); ++i)
        EXPECT_EQ(walker.kinds[i], StackWalker::kNextEntry);
    // The walk starts at the caller of WalkStack.
    EXPECT_NE(walker.names[0].find("StackWalkerTestNamedCaller"), std::string::npos) << walker.names[0];
    EXPECT_NE(walker.modules[0].find("zelva_PlayerShell_tests"), std::string::npos) << walker.modules[0];
    // The default frame output: "0x<address> (<module>) <name>\n" per frame, none for the marker.
    const std::string symInit = "SymInit: Symbol-SearchPath: '', symOptions: 63, UserName: '";
    ASSERT_EQ(walker.text.compare(0, symInit.size(), symInit), 0) << walker.text;
    std::string frames = walker.text.substr(walker.text.find('\n') + 1);
    EXPECT_EQ(frames.compare(0, 2, "0x"), 0) << frames;
    EXPECT_EQ(frames[18], ' ') << frames; // 16 hex digits after "0x"
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), long(walker.kinds.size() - 1));
    EXPECT_TRUE(walker.errors.empty());
}

TEST(StackWalkerTest, FrameLimitAndUnsupportedRequests)
{
    RecordingWalker limited;
    ASSERT_TRUE(limited.WalkStack(StackWalker::kCurrentThread, nullptr, 2));
    // Two frames, then the closing marker.
    EXPECT_EQ(limited.kinds.size(), 3u);

    // A handle that is no thread cannot be stopped.
    RecordingWalker other;
    // An event is a valid handle of the wrong type, so the failure comes from the attempt to
    // suspend it; no frame or marker may be reported after that.
    win32::Handle event = win32::CreateEvent(true, false);
    EXPECT_FALSE(other.WalkStack(event));
    ASSERT_EQ(other.errors.size(), 1u);
    EXPECT_EQ(other.errors[0], "SuspendThread");
    EXPECT_TRUE(other.kinds.empty());
    win32::CloseHandle(event);
}
} // namespace

namespace
{
std::atomic<bool> gParkedThreadRunning{false};
std::atomic<bool> gParkedThreadRelease{false};
} // namespace

// Exported, so that the walker can name them.
[[gnu::noinline]] void StackWalkerTestParkedFunction()
{
    // Set from inside the function, so that a test seeing the flag knows this frame and its caller
    // are already on the stack.
    gParkedThreadRunning = true;
    while (!gParkedThreadRelease.load())
        std::this_thread::yield();
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] unsigned StackWalkerTestParkedThread(void*)
{
    StackWalkerTestParkedFunction();
    asm volatile("" ::: "memory");
    return 3;
}

namespace
{
// Another thread's walk shows where it stood, through its callers, and the thread runs on.
TEST(StackWalkerTest, WalksAnotherThreadWhereItStands)
{
    // Both flags outlive the test, so they are reset before the thread starts; a leftover release
    // would let it run straight through.
    gParkedThreadRunning = false;
    gParkedThreadRelease = false;
    win32::Handle thread = win32::CreateThread(0, &StackWalkerTestParkedThread, nullptr, nullptr);
    ASSERT_NE(thread, nullptr);
    while (!gParkedThreadRunning.load())
        std::this_thread::yield();

    RecordingWalker walker;
    ASSERT_TRUE(walker.WalkStack(thread)) << (walker.errors.empty() ? "" : walker.errors[0]);
    EXPECT_TRUE(walker.errors.empty());
    ASSERT_GE(walker.kinds.size(), 3u);
    EXPECT_EQ(walker.kinds.front(), StackWalker::kFirstEntry);
    EXPECT_EQ(walker.kinds.back(), StackWalker::kLastEntry);
    // Gives the index of the innermost frame whose name contains the text, or -1. The parked frame
    // need not be at index 0, because the thread may be stopped inside the yield call below it.
    auto position = [&](const char* name)
    {
        for (size_t i = 0; i < walker.names.size(); ++i)
            if (walker.names[i].find(name) != std::string::npos)
                return long(i);
        return -1L;
    };
    const long parked = position("StackWalkerTestParkedFunction");
    const long caller = position("StackWalkerTestParkedThread");
    EXPECT_GE(parked, 0) << walker.text;
    EXPECT_GT(caller, parked) << "the callers follow";
    EXPECT_EQ(position("WalksAnotherThreadWhereItStands"), -1) << "not the walking thread's frames";

    // A frame limit holds here too, and the thread was left running.
    RecordingWalker limited;
    ASSERT_TRUE(limited.WalkStack(thread, nullptr, 2));
    EXPECT_EQ(limited.kinds.size(), 3u);
    // The wait succeeds only if the walks resumed the thread: left suspended, it could not see the
    // release and the five seconds would run out.
    gParkedThreadRelease = true;
    EXPECT_EQ(win32::WaitForSingleObject(thread, 5000), win32::kWaitObject0);

    // An ended thread cannot be walked.
    RecordingWalker ended;
    EXPECT_FALSE(ended.WalkStack(thread));
    EXPECT_EQ(ended.errors.size(), 1u);
    win32::CloseHandle(thread);
}
} // namespace

namespace
{
RecordingWalker* gContextWalker = nullptr;
sigjmp_buf gContextWalkReturn;
int gContextWalkFrames = 0x7fffffff;

void StackWalkerTestFaultHandler(int, siginfo_t*, void* context)
{
    gContextWalker->WalkStack(StackWalker::kCurrentThread, context, gContextWalkFrames);
    // Returning normally would run the faulting store again and raise the same signal without end;
    // the jump leaves the handler for the test instead.
    siglongjmp(gContextWalkReturn, 1);
}
} // namespace

// Exported, so that the walker can name them.
[[gnu::noinline]] void StackWalkerTestFaultingFunction(volatile int* target)
{
    *target = 1;
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void StackWalkerTestFaultingCaller(volatile int* target)
{
    StackWalkerTestFaultingFunction(target);
    // Keeps the call above from becoming a tail jump, so that this frame is there to be names[1].
    asm volatile("" ::: "memory");
}

namespace
{
// A fault's walk starts at the faulting instruction's function (not in the handler) and goes
// on through its callers; the frame limit holds there too.
TEST(StackWalkerTest, WalksFromASignalsContext)
{
    for (int limit : {0x7fffffff, 1})
    {
        RecordingWalker walker;
        gContextWalker = &walker;
        gContextWalkFrames = limit;
        struct sigaction action = {};
        struct sigaction previous = {};
        action.sa_sigaction = StackWalkerTestFaultHandler;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(sigaction(SIGSEGV, &action, &previous), 0);
        // Returns 0 when called directly and 1 when the handler jumps back, so the store is
        // attempted once per pass. The non-zero second argument has the signal mask saved and
        // restored too.
        if (sigsetjmp(gContextWalkReturn, 1) == 0)
            // An address in the never-mapped first page, not null: the undefined-behaviour
            // checker would stop at a null store before the fault.
            StackWalkerTestFaultingCaller(reinterpret_cast<volatile int*>(uintptr_t(16)));
        // The former handler goes back before the checks, which may leave the test early. The
        // walker pointer is cleared because it refers to a local of this pass.
        sigaction(SIGSEGV, &previous, nullptr);
        gContextWalker = nullptr;

        ASSERT_GE(walker.names.size(), 2u) << walker.text;
        EXPECT_EQ(walker.names[0], "StackWalkerTestFaultingFunction(int volatile*)") << walker.text;
        EXPECT_EQ(walker.kinds.back(), StackWalker::kLastEntry);
        if (limit == 1)
        {
            EXPECT_EQ(walker.names.size(), 2u) << walker.text;
            continue;
        }
        EXPECT_NE(walker.names[1].find("StackWalkerTestFaultingCaller"), std::string::npos) << walker.text;
        // Down to the program's entry.
        EXPECT_NE(std::find(walker.names.begin(), walker.names.end(), "main"), walker.names.end())
            << walker.text;
        EXPECT_EQ(walker.text.find("StackWalkerTestFaultHandler"), std::string::npos) << walker.text;
        EXPECT_TRUE(walker.errors.empty());
    }
}
} // namespace

namespace
{
std::uintptr_t gNamedManagedAddress = 0;

bool StackWalkerTestManagedNamer(uint64_t address, char* name, size_t capacity)
{
    if (address < gNamedManagedAddress || address >= gNamedManagedAddress + 4096)
        return false;
    std::snprintf(name, capacity, "Game:Update ()");
    return true;
}

// The name ends where the " + 0x" offset begins, so parentheses within a name survive; text
// without an offset is taken whole. The capacity counts the terminator: 5 leaves room for the four
// letters of "Game". Null and empty input both give an empty name.
TEST(StackWalkerTest, ManagedMethodNamesComeFromTheRuntimesDescription)
{
    const struct
    {
        const char* description;
        size_t capacity;
        const char* name;
    } cases[] = {
        {"Game:Update () + 0x1c (0x7f00 0x7f80) [0x55 - Zelva Child Domain]", 64, "Game:Update ()"},
        {"(wrapper runtime-invoke) object:runtime_invoke_void (object) + 0x4 (0x1 0x2) [0x3 - d]", 128,
         "(wrapper runtime-invoke) object:runtime_invoke_void (object)"},
        {"Game:Update () + 0x1c", 5, "Game"},
        {"No offset here", 64, "No offset here"},
        {"", 64, ""},
        {nullptr, 64, ""},
    };
    for (const auto& c : cases)
    {
        char name[128];
        // Filling with a non-zero byte exposes a result that lacks its terminator. The 128 bytes
        // cover the largest capacity in the table.
        std::memset(name, 'x', sizeof(name));
        ManagedMethodNameFromDescription(c.description, name, c.capacity);
        EXPECT_STREQ(name, c.name) << (c.description ? c.description : "(null)");
    }
}

// A frame in code no module holds is named by the installed namer with the module "Mono JIT
// Code"; without a namer it stays unnamed.
TEST(StackWalkerTest, FramesOutsideModulesAskTheManagedNamer)
{
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    gNamedManagedAddress = reinterpret_cast<std::uintptr_t>(page);
    ucontext_t context;
    ASSERT_EQ(getcontext(&context), 0);
    // Only the instruction pointer is changed, to an address inside the range the namer claims;
    // the page itself is never executed.
    context.uc_mcontext.gregs[REG_RIP] = greg_t(gNamedManagedAddress + 16);

    for (bool installed : {true, false})
    {
        SetManagedFrameNamer(installed ? &StackWalkerTestManagedNamer : nullptr);
        RecordingWalker walker;
        // One frame plus the closing marker gives the two entries expected below. The limit keeps
        // the result from depending on what unwinding makes of a made-up address.
        ASSERT_TRUE(walker.WalkStack(StackWalker::kCurrentThread, &context, 1));
        ASSERT_EQ(walker.names.size(), 2u) << walker.text;
        EXPECT_EQ(walker.modules[0], installed ? "Mono JIT Code" : "") << walker.text;
        EXPECT_EQ(walker.names[0], installed ? "Game:Update ()" : "") << walker.text;
    }
    SetManagedFrameNamer(nullptr);
    munmap(page, 4096);
}
} // namespace
