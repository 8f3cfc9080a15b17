#include "Platform/Win32/RuntimeLibrary.h"

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace win32;

namespace
{
// zlib is among the libraries every test program loads: its functions are there to resolve.
const char* const kZlibNames[] = {"zlibVersion", "crc32"};

void* AddressIn(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    void* address = handle != nullptr ? dlsym(handle, name) : nullptr;
    if (handle != nullptr)
        dlclose(handle);
    return address;
}

// The load hook: counts the loads and, while `s_Hold` is set, keeps the loading thread in it.
std::atomic<int> s_Loads{0};
std::atomic<bool> s_Hold{false};
void CountAndHoldLoad()
{
    s_Loads.fetch_add(1);
    s_Loads.notify_all();
    while (s_Hold.load())
        s_Hold.wait(true);
}
void Release()
{
    s_Hold.store(false);
    s_Hold.notify_all();
}
void WaitForLoads(int count)
{
    for (int seen = s_Loads.load(); seen < count; seen = s_Loads.load())
        s_Loads.wait(seen);
}

struct Fixture
{
    void* entries[2] = {};
    RuntimeLibrary library{"libz.so.1", kZlibNames, entries, 2};
    Fixture()
    {
        s_Loads.store(0);
        library.SetLoadHookForTests(&CountAndHoldLoad);
    }
};
} // namespace

TEST(RuntimeLibraryTest, ResolvesEveryFunctionOnceIntoTheLibrarysOwn)
{
    Fixture f;
    EXPECT_FALSE(f.library.IsLoaded());
    EXPECT_FALSE(f.library.IsLoadBegun());
    ASSERT_TRUE(f.library.Load()) << f.library.Error();
    EXPECT_TRUE(f.library.IsLoadBegun());
    EXPECT_TRUE(f.library.Load());
    EXPECT_TRUE(f.library.Ready());
    EXPECT_EQ(1, s_Loads.load());
    EXPECT_STREQ("", f.library.Error());
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(AddressIn("libz.so.1", kZlibNames[i]), f.entries[i]) << kZlibNames[i];
    const char* version = reinterpret_cast<const char* (*)()>(f.entries[0])();
    ASSERT_NE(nullptr, version);
    EXPECT_NE('\0', version[0]);
}

// Whether a thread of this process sleeps in the kernel (a wait), from its task's state.
bool IsSleeping(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')'); // the name may hold blanks and brackets
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// Callers that come while one thread loads wait for it: none returns before the table is
// filled, and the library is opened once.
TEST(RuntimeLibraryTest, CallersDuringALoadWaitForItAndSeeTheSameEntries)
{
    Fixture f;
    s_Hold.store(true);
    std::thread loader([&] { f.library.Load(); });
    WaitForLoads(1);
    constexpr int kCallers = 8;
    std::vector<std::thread> callers;
    std::vector<std::vector<void*>> seen(kCallers);
    std::vector<int> results(kCallers, -1);
    std::vector<std::atomic<pid_t>> threads(kCallers);
    std::vector<std::atomic<bool>> returned(kCallers);
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back(
            [&, c]
            {
                threads[c].store(gettid());
                results[c] = f.library.Ready() ? 1 : 0;
                seen[c].assign(f.entries, f.entries + 2);
                returned[c].store(true);
            });
    // Each caller has either returned (too soon) or sleeps in its wait for the load.
    for (int c = 0; c < kCallers; ++c)
        while (!returned[c].load() && (threads[c].load() == 0 || !IsSleeping(threads[c].load())))
            std::this_thread::yield();
    for (int c = 0; c < kCallers; ++c)
        EXPECT_FALSE(returned[c].load()) << "caller " << c << " returned while the library was loading";
    EXPECT_FALSE(f.library.IsLoaded());
    EXPECT_TRUE(f.library.IsLoadBegun()) << "a load under way counts as begun";
    Release();
    loader.join();
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(1, s_Loads.load()) << "the library was loaded more than once";
    for (int c = 0; c < kCallers; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(1, results[c]);
        EXPECT_EQ(AddressIn("libz.so.1", "zlibVersion"), seen[c][0]);
        EXPECT_EQ(AddressIn("libz.so.1", "crc32"), seen[c][1]);
    }
}

TEST(RuntimeLibraryTest, AFailedLoadSaysWhyAndStaysFailed)
{
    const char* const lacking[] = {"zlibVersion", "zelva_no_such_function"};
    const char* const one[] = {"zlibVersion"};
    struct Case
    {
        const char* name;
        const char* fileName;
        const char* const* names;
        size_t count;
        std::string error;
    } cases[] = {
        {"a library the system lacks", "libzelva-missing.so.0", one, 1,
         "libzelva-missing.so.0 could not be loaded: libzelva-missing.so.0: cannot open shared object file: "
         "No "
         "such file or directory"},
        // A library the player loads by name is missing: the message names its package.
        {"a known library missing", "/zelva-missing/libSDL2-2.0.so.0", one, 1,
         "/zelva-missing/libSDL2-2.0.so.0 could not be loaded: /zelva-missing/libSDL2-2.0.so.0: cannot open "
         "shared object file: No such file or directory (install Debian's package libsdl2-2.0-0)"},
        {"a function the library lacks", "libz.so.1", lacking, 2,
         "libz.so.1 has no function zelva_no_such_function: a version of the library older than the one the "
         "program was built with"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Loads.store(0);
        void* entries[2] = {};
        RuntimeLibrary library(c.fileName, c.names, entries, c.count);
        library.SetLoadHookForTests(&CountAndHoldLoad);
        EXPECT_STREQ("", library.Error()) << "no load has ended yet";
        EXPECT_FALSE(library.Load());
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(c.error, library.Error());
        EXPECT_FALSE(library.Ready());
        EXPECT_EQ(1, s_Loads.load()) << "a failed load is not tried again";
    }
}

// A child forked while a thread of its parent loads has no such thread: its first caller loads
// for itself instead of waiting for ever. One forked after the load finds the table filled.
TEST(RuntimeLibraryTest, AForkedChildLoadsForItselfWhenItsParentWasLoading)
{
    struct Case
    {
        const char* name;
        bool forkDuringLoad;
        int loadsInChild;
    } cases[] = {
        {"forked while a thread loads", true, 2},
        {"forked after the load", false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        std::thread loader;
        if (c.forkDuringLoad)
        {
            s_Hold.store(true);
            loader = std::thread([&] { f.library.Load(); });
            WaitForLoads(1);
        }
        else
        {
            ASSERT_TRUE(f.library.Load());
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            alarm(10);           // ends a child that would wait for ever
            s_Hold.store(false); // the child's own load runs through
            const bool loaded = f.library.Load();
            const bool filled = f.entries[0] == AddressIn("libz.so.1", "zlibVersion");
            _exit(!loaded ? 2 : !filled ? 3 : s_Loads.load() != c.loadsInChild ? 4 : 0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        if (loader.joinable())
        {
            Release();
            loader.join();
        }
        EXPECT_TRUE(f.library.IsLoaded());
        ASSERT_TRUE(WIFEXITED(status))
            << "the child ended by signal " << WTERMSIG(status)
            << (WTERMSIG(status) == SIGALRM ? " (it waited for its parent's load)" : "");
        EXPECT_NE(2, WEXITSTATUS(status)) << "the child's load failed";
        EXPECT_NE(3, WEXITSTATUS(status)) << "the child's entries are not the library's";
        EXPECT_NE(4, WEXITSTATUS(status)) << "the child loaded when it should not, or did not when it should";
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}

namespace
{
// What a call on the loading thread from inside the load answered: -1 before it ran.
RuntimeLibrary* s_Reentered = nullptr;
std::atomic<int> s_ReenteredReady{-1};
void ReenterOnLoadingThread()
{
    s_ReenteredReady.store(s_Reentered->Ready() ? 1 : 0);
}
void ReenterFromSignal(int)
{
    ReenterOnLoadingThread();
}
void RaiseOnLoadingThread()
{
    raise(SIGUSR1);
}
} // namespace

// The loading thread itself calls while its load runs (the crash handler's message box when the
// library's constructor crashes, a preloaded library's constructor): the library is not there
// yet for it, and the load it is inside goes on to the end.
TEST(RuntimeLibraryTest, ACallFromInsideTheLoadFindsItNotLoadedInsteadOfWaitingForItself)
{
    struct Case
    {
        const char* name;
        void (*hook)();
    } cases[] = {
        {"a call the load makes", &ReenterOnLoadingThread},
        {"a signal handler on the loading thread", &RaiseOnLoadingThread},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        void* entries[2] = {};
        RuntimeLibrary library("libz.so.1", kZlibNames, entries, 2);
        library.SetLoadHookForTests(c.hook);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            alarm(10); // ends a child whose load waits for itself
            signal(SIGUSR1, &ReenterFromSignal);
            s_Reentered = &library;
            const bool loaded = library.Load();
            _exit(!loaded ? 2 : s_ReenteredReady.load() != 0 ? 3 : !library.Ready() ? 4 : 0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status))
            << "the child ended by signal " << WTERMSIG(status)
            << (WTERMSIG(status) == SIGALRM ? " (the load waited for itself)" : "");
        EXPECT_NE(2, WEXITSTATUS(status)) << "the load failed";
        EXPECT_NE(3, WEXITSTATUS(status)) << "the call from inside the load found the library loaded";
        EXPECT_NE(4, WEXITSTATUS(status)) << "the library is not loaded after the load";
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}

namespace
{
// Waits for a child and gives its exit code, or 100 + the signal that ended it.
int ExitCodeOf(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return 99;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}
} // namespace

// A child forked while its parent loads forks one of its own once that parent has ended, and the
// grandchild is given the parent's process ID again: the load the state word names is not its
// own either. A process ID namespace of the test's own makes the reuse certain (as root only).
TEST(RuntimeLibraryTest, AGrandchildGivenItsGrandparentsProcessIdLoadsForItself)
{
    Fixture f;
    int reaped[2];
    ASSERT_EQ(0, pipe(reaped));
    const pid_t outer = fork();
    ASSERT_GE(outer, 0);
    if (outer == 0)
    {
        alarm(20);
        if (unshare(CLONE_NEWPID) != 0)
            _exit(77);
        const pid_t init = fork();
        if (init != 0)
            _exit(init < 0 ? 98 : ExitCodeOf(init));
        // The namespace's first process (ID 1): its end ends every process in the namespace.
        alarm(20);
        // The loading parent is its child.
        const pid_t parent = fork();
        if (parent == 0)
        {
            s_Hold.store(true);
            std::thread([&] { f.library.Load(); }).detach();
            WaitForLoads(1);
            const pid_t loadingParent = getpid();
            const pid_t child = fork();
            if (child == 0)
            {
                char byte = 0;
                if (read(reaped[0], &byte, 1) != 1) // the parent's ID is free again
                    _exit(97);
                std::ofstream("/proc/sys/kernel/ns_last_pid") << loadingParent - 1 << std::flush;
                const pid_t grandchild = fork();
                if (grandchild == 0)
                {
                    alarm(10); // ends a grandchild that would wait for ever
                    if (getpid() != loadingParent)
                        _exit(10);
                    s_Hold.store(false);
                    _exit(f.library.Load() && f.entries[0] == AddressIn("libz.so.1", "zlibVersion") ? 0 : 11);
                }
                _exit(grandchild < 0 ? 96 : ExitCodeOf(grandchild));
            }
            _exit(child < 0 ? 95 : 0);
        }
        // Once the parent is reaped its child, now this process's, may fork.
        if (parent < 0 || ExitCodeOf(parent) != 0)
            _exit(94);
        if (write(reaped[1], "x", 1) != 1)
            _exit(93);
        int status = 0;
        const pid_t child = wait(&status);
        _exit(child < 0 ? 92 : WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
    }
    close(reaped[0]);
    close(reaped[1]);
    const int code = ExitCodeOf(outer);
    if (code == 77)
        GTEST_SKIP() << "no process ID namespace can be made here";
    EXPECT_NE(10, code) << "the grandchild was not given its grandparent's process ID";
    EXPECT_NE(100 + SIGALRM, code) << "the grandchild waited for its grandparent's load";
    EXPECT_NE(11, code) << "the grandchild's load failed";
    EXPECT_EQ(0, code);
}
