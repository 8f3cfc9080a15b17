// The watchdog of the close signals: a second signal while the first waits unfetched ends the
// process with exit code 1 and "Forced exit" as the last line of standard output; a request
// fetched in time, and a later single signal, end nothing. Each case runs in a child process.
#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>

#include <unistd.h>

using namespace win32;

namespace
{
constexpr const char16_t* kClass = u"Test.WatchdogWindow";

// A window on the calling thread with the close signals routed to it.
HWND CreateSignalWindow()
{
    ResetThreadMessageQueue();
    WindowClass windowClass;
    windowClass.windowProcedure = DefWindowProc;
    windowClass.className = kClass;
    if (RegisterClass(windowClass) == 0)
        std::_Exit(3);
    HWND window = CreateWindowEx(0, kClass, u"title", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr || !InstallCloseSignals(window))
        std::_Exit(4);
    return window;
}

class CloseSignalWatchdogTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CloseSignalWatchdogTest, ASecondSignalEndsAThreadThatNeverFetches)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            // The line goes to standard output; the death test reads standard error.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            CreateSignalWindow();
            std::printf("written before\n");
            raise(SIGTERM);
            raise(SIGINT);
            // A thread that never comes back to its queue.
            for (;;)
                pause();
        },
        ::testing::ExitedWithCode(1), "written before\nForced exit\n$");
    // The first signal waits its second before the watchdog ends the process.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(CloseSignalWatchdogTest, ARequestFetchedInTimeAndALaterSingleSignalEndNothing)
{
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            HWND window = CreateSignalWindow();
            raise(SIGTERM);
            raise(SIGTERM);
            MSG message;
            if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE) || message.message != WM_CLOSE ||
                message.hwnd != window)
                std::_Exit(5);
            // Past the watchdog's second: nothing may happen meanwhile, so this waits for no
            // event. The second signal's round was taken; the next signal is a new first one.
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            raise(SIGHUP);
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE) || message.message != WM_CLOSE)
                std::_Exit(6);
            if (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
                std::_Exit(7);
            UninstallCloseSignals();
            std::fprintf(stderr, "still running\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^still running\n$");
}
// While the quit runs there is no request left to take: one signal ends the process, without
// waiting for a second one. A quit that was cancelled takes signals as requests again.
TEST_F(CloseSignalWatchdogTest, ASignalWhileTheQuitRunsEndsTheProcessAtOnce)
{
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            HWND window = CreateSignalWindow();
            SetQuitUnderWay(true);
            SetQuitUnderWay(false);
            raise(SIGTERM);
            MSG message;
            if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE) || message.message != WM_CLOSE ||
                message.hwnd != window)
                std::_Exit(5);
            std::printf("quit under way\n");
            SetQuitUnderWay(true);
            raise(SIGTERM);
            // A single signal: without the mark nothing would end the process. (The player's
            // run times the exit: within a few milliseconds.)
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(8);
        },
        ::testing::ExitedWithCode(1), "quit under way\nForced exit\n$");
}

// A quit the game asked for itself (no signal was taken for it, or the one taken was for a
// quit that was cancelled) goes on through its first signal, which waits as one a stuck
// thread has not taken; a second signal then ends the process as for a stuck thread.
TEST_F(CloseSignalWatchdogTest, TheGamesOwnQuitGoesOnThroughItsFirstSignal)
{
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            HWND window = CreateSignalWindow();
            raise(SIGTERM);
            MSG message;
            if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE) || message.message != WM_CLOSE ||
                message.hwnd != window)
                std::_Exit(5);
            SetQuitUnderWay(true);
            SetQuitUnderWay(false); // the script cancelled that quit
            SetQuitUnderWay(true);  // and asks for one itself later
            raise(SIGTERM);
            // Past the watchdog's second: a forced exit would have come meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            if (!IsCloseSignalPending())
                std::_Exit(6);
            std::printf("the quit went on\n");
            raise(SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::_Exit(8);
        },
        ::testing::ExitedWithCode(1), "the quit went on\nForced exit\n$");
}

// The output is a pipe nobody reads with one page free, and the log's buffer holds nearly a page:
// its flush takes the room the first look found, so the line must not wait for more. The
// player's process is a child of the test's own (a fresh one, as the other cases have), which
// then reads what the pipe holds.
int ForcedExitIntoANearlyFullPipe()
{
    const long page = sysconf(_SC_PAGESIZE);
    int fds[2];
    if (pipe(fds) != 0 || fcntl(fds[1], F_SETPIPE_SZ, int(2 * page)) != 2 * page)
        return 20;
    const std::string filler(size_t(page), 'p'), buffered(size_t(page) - 6, 'b');
    if (write(fds[1], filler.data(), filler.size()) != page)
        return 21;
    std::fflush(stdout); // what the test program wrote stays out of the pipe
    const pid_t child = fork();
    if (child < 0)
        return 22;
    if (child == 0)
    {
        alarm(10); // ends a child whose forced exit waits for the output
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        std::vector<char> buffer(static_cast<size_t>(page)); // the child never leaves this scope
        setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());
        CreateSignalWindow();
        std::fwrite(buffered.data(), 1, buffered.size(), stdout);
        raise(SIGTERM);
        raise(SIGINT);
        for (;;)
            pause();
    }
    close(fds[1]);
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return 23;
    std::string output;
    char chunk[4096];
    for (ssize_t got; (got = read(fds[0], chunk, sizeof(chunk))) > 0;)
        output.append(chunk, size_t(got));
    if (WIFSIGNALED(status))
        std::fprintf(stderr, "ended by signal %d%s\n", WTERMSIG(status),
                     WTERMSIG(status) == SIGALRM ? " (the line waited for the output)" : "");
    else if (WEXITSTATUS(status) != 1)
        std::fprintf(stderr, "exit code %d\n", WEXITSTATUS(status));
    else if (output != filler + buffered)
        std::fprintf(stderr, "the output is not the buffered log whole, without a line after it\n");
    else
        std::fprintf(stderr, "the buffered log went out whole, without the line\n");
    return 0;
}

TEST_F(CloseSignalWatchdogTest, AFlushThatFillsTheOutputLeavesTheLineOut)
{
    EXPECT_EXIT(std::_Exit(ForcedExitIntoANearlyFullPipe()), ::testing::ExitedWithCode(0),
                "^the buffered log went out whole, without the line\n$");
}
} // namespace
