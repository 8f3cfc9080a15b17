/*
 * Google Tests that drive the Win32-style window, message, cursor, close-signal and timer calls
 * and compare what comes back with exact values. Window tests share a fixture that registers one
 * window class around a recording procedure and, at the end, destroys what is left before it
 * unregisters the class. The procedure appends every call to a file-wide list, which tests clear
 * and then read to check which messages arrived and in what order. The message queue belongs to
 * the thread, so the fixture resets it on both sides of a test. Tests that need a second thread
 * join it before they read what it wrote.
 */
#include "Platform/Win32/KernelObjects.h"
#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/PerformanceCounter.h"
#include "Platform/Win32/Thread.h"
#include "Platform/Win32/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace win32;

namespace
{
struct Received
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by all windows of the class, in order of arrival. Tests clear it after creating a window
// when the creation messages would get in the way.
std::vector<Received> gReceived;
void* gCreateParameter = nullptr;
// The position starts at -1 so that an expected 0 can only have been written by WM_CREATE. SetUp
// does not reset these values: they hold whatever the last creation stored.
int gCreateWidth = 0, gCreateHeight = 0, gCreateX = -1, gCreateY = -1;
// What the procedure answers to WM_CREATE; -1 refuses the window. SetUp puts it back to 0, so a
// refusal does not leak into the next test.
LRESULT gCreateAnswer = 0;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before it is handled, so messages sent from inside the handling land behind the one
    // that caused them: WM_CLOSE comes before the WM_DESTROY it leads to.
    gReceived.push_back({window, message, wParam, lParam});
    if (message == WM_CREATE)
    {
        const auto* parameters = reinterpret_cast<const CreateParameters*>(lParam);
        gCreateParameter = parameters->createParameter;
        gCreateWidth = parameters->width;
        gCreateHeight = parameters->height;
        gCreateX = parameters->x;
        gCreateY = parameters->y;
        // A refusing procedure leaves an error of its own, which lets a test check that the
        // cleanup after the refusal does not overwrite it.
        if (gCreateAnswer == -1)
            SetLastError(ENOMEM);
        return gCreateAnswer;
    }
    // Tests depend on the default handling here: it destroys the window on WM_CLOSE and validates
    // it on WM_PAINT.
    return DefWindowProc(window, message, wParam, lParam);
}

// Compares handle values only and never uses the window, so it also works for one that is already
// destroyed.
std::vector<UINT> MessagesOf(HWND window)
{
    std::vector<UINT> messages;
    for (const Received& r : gReceived)
        if (r.window == window)
            messages.push_back(r.message);
    return messages;
}

class Win32WindowTest : public ::testing::Test
{
protected:
    static constexpr const char16_t* kClass = u"Test.RecordingWindow";

    void SetUp() override
    {
        gReceived.clear();
        gCreateAnswer = 0;
        // Messages left by an earlier test on this thread would otherwise be fetched by this one.
        ResetThreadMessageQueue();
        WindowClass windowClass;
        windowClass.windowProcedure = RecordingProc;
        // Room for exactly one pointer-sized word, at index 0; the index test relies on 8 being
        // just past the end.
        windowClass.windowExtraBytes = 8;
        windowClass.className = kClass;
        ASSERT_NE(RegisterClass(windowClass), 0);
    }
    void TearDown() override
    {
        // Windows go first, because a class that still has windows refuses to be unregistered.
        // IsWindow skips the ones a test destroyed itself and the null handle of a refused
        // creation.
        for (HWND window : m_Windows)
            if (IsWindow(window))
                DestroyWindow(window);
        EXPECT_TRUE(UnregisterClass(kClass, nullptr));
        ResetThreadMessageQueue();
    }
    // Returns null when creation is refused, so tests that need the window must check or expect
    // that. The default position and size come out as 0, 0 and 640 by 480.
    HWND Create(std::uint32_t style = 0, void* parameter = nullptr)
    {
        HWND window = CreateWindowEx(0, kClass, u"title", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, nullptr, nullptr, nullptr, parameter);
        m_Windows.push_back(window);
        return window;
    }
    std::vector<HWND> m_Windows;
};

TEST(Win32WindowClass, RegistrationChecksItsArguments)
{
    struct Case
    {
        const char16_t* name;
        WindowProcedure procedure;
        int extra;
        std::uint32_t error;
    };
    const Case cases[] = {{nullptr, RecordingProc, 0, EINVAL},
                          {u"", RecordingProc, 0, EINVAL},
                          {u"Test.NoProcedure", nullptr, 0, EINVAL},
                          {u"Test.NegativeExtra", RecordingProc, -8, EINVAL}};
    for (const Case& c : cases)
    {
        // Rows are told apart by their index, since a name may be null.
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        WindowClass windowClass;
        windowClass.className = c.name;
        windowClass.windowProcedure = c.procedure;
        windowClass.windowExtraBytes = c.extra;
        // Cleared for each row, or the EINVAL of the row before could make this one pass.
        SetLastError(0);
        EXPECT_EQ(RegisterClass(windowClass), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }

    WindowClass windowClass;
    windowClass.className = u"Test.Twice";
    windowClass.windowProcedure = RecordingProc;
    windowClass.windowExtraBytes = 1; // rounded up to one pointer-sized word
    EXPECT_NE(RegisterClass(windowClass), 0);
    EXPECT_EQ(RegisterClass(windowClass), 0);
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EEXIST));
    WindowClass stored;
    ASSERT_TRUE(GetClassInfo(nullptr, u"Test.Twice", &stored));
    EXPECT_EQ(stored.windowExtraBytes, 8);
    EXPECT_EQ(sizeof(LONG_PTR), 8u);
    EXPECT_TRUE(UnregisterClass(u"Test.Twice", nullptr));
    // The second attempt fails because the first really removed the name.
    EXPECT_FALSE(UnregisterClass(u"Test.Twice", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ENOENT));
}

TEST_F(Win32WindowTest, CreationSendsItsMessagesAndDestructionRemovesTheWindow)
{
    int marker = 0;
    // Only the address matters: it must reach WM_CREATE unchanged through the creation parameters.
    HWND window = Create(0, &marker);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(MessagesOf(window), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(gCreateParameter, &marker);
    EXPECT_EQ(gCreateX, 0);
    EXPECT_EQ(gCreateY, 0);
    EXPECT_EQ(gCreateWidth, 640);
    EXPECT_EQ(gCreateHeight, 480);
    EXPECT_EQ(GetWindowText(window), u"title");
    EXPECT_EQ(GetWindowThreadId(window), GetCurrentThreadId());

    // A class with windows cannot go.
    EXPECT_FALSE(UnregisterClass(kClass, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EBUSY));

    // Its posted messages go with it.
    ASSERT_TRUE(PostMessage(window, WM_USER, 1, 2));
    // Posted to the thread and not to a window, so it must survive the destruction below and be
    // the one message still counted.
    ASSERT_TRUE(PostMessage(nullptr, WM_USER + 1, 3, 4));
    gReceived.clear();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(MessagesOf(window), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetQueuedMessageCount(), 1);
    // A stale handle is reported as an error, and posting to it fails as well.
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EBADF));
    EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));

    // A handle is never given out again.
    HWND next = Create();
    EXPECT_NE(next, window);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Win32WindowTest, RefusedCreationDestroysTheRecordAndKeepsTheProcedureError)
{
    gCreateAnswer = -1;
    HWND window = Create();
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ENOMEM));
    // WM_NCCREATE, WM_CREATE, WM_DESTROY and WM_NCDESTROY. This has to stop the test on failure,
    // as the lines below index into the list. The handle is taken from there too, because the
    // caller only got null.
    ASSERT_EQ(gReceived.size(), 4u);
    EXPECT_EQ(gReceived[2].message, WM_DESTROY);
    EXPECT_EQ(gReceived[3].message, WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(gReceived[0].window));
    EXPECT_EQ(CountThreadWindows(), 0);

    EXPECT_EQ(
        CreateWindowEx(0, u"Test.NoSuchClass", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(ENOENT));
}

TEST_F(Win32WindowTest, WindowWordsCheckTheirIndex)
{
    HWND window = Create();
    struct Case
    {
        int index;
        bool valid;
    };
    // With 8 extra bytes, 0 is the one valid offset: 1 is inside the word but not at its start, 8
    // is past the end, and -1 names nothing.
    const Case cases[] = {{0, true}, {1, false}, {8, false}, {-1, false}, {GWLP_USERDATA, true}};
    for (const Case& c : cases)
    {
        // A return of 0 can mean failure or an old value of 0, so only an error code cleared
        // beforehand tells the two apart.
        SetLastError(0);
        EXPECT_EQ(SetWindowLongPtr(window, c.index, 0x1234), 0) << c.index;
        EXPECT_EQ(GetLastError(), c.valid ? 0u : static_cast<std::uint32_t>(EINVAL)) << c.index;
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtr(window, c.index), c.valid ? 0x1234 : 0) << c.index;
        EXPECT_EQ(GetLastError(), c.valid ? 0u : static_cast<std::uint32_t>(EINVAL)) << c.index;
    }
    // A successful write returns the value it replaces, here the one stored by the first row.
    EXPECT_EQ(SetWindowLongPtr(window, 0, 7), 0x1234);
    EXPECT_EQ(GetWindowLongPtr(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordingProc));
    DestroyWindow(window);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtr(window, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EBADF));
}

TEST_F(Win32WindowTest, FetchOrderIsPostedThenQuitThenPaint)
{
    HWND window = Create();
    HWND other = Create();
    // Invalidated before anything is posted, so WM_PAINT arriving last below comes from its rank
    // and not from the order of the calls.
    ASSERT_TRUE(InvalidateRect(window, nullptr, false));
    ASSERT_TRUE(PostMessage(window, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessage(other, WM_USER + 5, 2, 0));
    ASSERT_TRUE(PostMessage(window, WM_USER + 1, 3, 0));
    PostQuitMessage(7);

    MSG message;
    // A filter takes only that window's messages, a range only those numbers; PM_NOREMOVE leaves them.
    ASSERT_TRUE(PeekMessage(&message, other, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 5);
    ASSERT_TRUE(PeekMessage(&message, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
    // Three were posted and one was removed. The pending quit and repaint are not part of this
    // count.
    EXPECT_EQ(GetQueuedMessageCount(), 2);

    std::vector<UINT> order;
    // The limit ends the loop: removing WM_PAINT does not clear it, so an invalid window would
    // supply it for ever.
    while (order.size() < 5 && PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        order.push_back(message.message);
    // The repaint stays until the window is validated.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 5, WM_QUIT, WM_PAINT, WM_PAINT}));
}

TEST_F(Win32WindowTest, QuitIsFetchedOnceWithItsCodeAndPaintStaysUntilValidated)
{
    HWND window = Create();
    PostQuitMessage(7);
    MSG message;
    // 0 is the answer for WM_QUIT, which is what ends a usual message loop; the exit code travels
    // in wParam.
    EXPECT_EQ(GetMessage(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));

    ASSERT_TRUE(InvalidateRect(window, nullptr, false));
    // Fetched twice with PM_REMOVE to show that fetching alone does not validate the window.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.message, WM_PAINT);
        EXPECT_EQ(message.hwnd, window);
    }
    // The default handling validates.
    DispatchMessage(&message);
    EXPECT_FALSE(IsWindowPaintPending(window));
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    // A failed fetch gives -1, which is neither the 0 of a quit nor a positive result, so a loop
    // that tests only for non-zero would run on.
    EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
}

TEST_F(Win32WindowTest, DispatchReachesTheProcedureAndDefaultCloseDestroys)
{
    HWND window = Create();
    gReceived.clear();
    ASSERT_TRUE(PostMessage(window, WM_CLOSE, 0, 0));
    MSG message;
    // Greater than 0 rules out both a quit and an error.
    ASSERT_GT(GetMessage(&message, nullptr, 0, 0), 0);
    DispatchMessage(&message);
    EXPECT_EQ(MessagesOf(window), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Win32WindowTest, ShowAndPositionSendSizeMessages)
{
    HWND window = Create();
    gReceived.clear();
    // The return value is the visibility before the call: false for the new window, then true
    // twice, since a minimized window still counts as visible.
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindowPaintPending(window));
    EXPECT_TRUE(ShowWindow(window, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(window));
    EXPECT_TRUE(ShowWindow(window, SW_RESTORE));
    ASSERT_TRUE(SetWindowPos(window, nullptr, 10, 20, 300, 200, SWP_NOZORDER));
    // Neither moving nor the same size sends a size message.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
    std::vector<Received> sizes;
    for (const Received& r : gReceived)
        if (r.message == WM_SIZE)
            sizes.push_back(r);
    // One each from minimizing, restoring and the resize to 300 by 200. The first show sends none.
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
    // Height in the high 16 bits, width in the low 16: 480 * 65536 + 640 = 31457920. Restoring
    // brings back the size from before minimizing.
    EXPECT_EQ(sizes[1].lParam, (480 << 16) | 640);
    EXPECT_EQ(sizes[2].lParam, (200 << 16) | 300);
    Rect client, frame;
    ASSERT_TRUE(GetClientRect(window, &client));
    ASSERT_TRUE(GetWindowRect(window, &frame));
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_EQ(frame.left, 10);
    // Top 20 plus height 200. The frame is as large as the client area, so no border is added.
    EXPECT_EQ(frame.bottom, 220);
}

TEST_F(Win32WindowTest, OtherThreadsPostButNeitherDestroyNorSend)
{
    HWND window = Create();
    std::uint32_t destroyError = 0;
    // Starts at 1 so that the 0 expected below must come from the refused send.
    LRESULT sent = 1;
    std::thread other(
        [&]
        {
            EXPECT_FALSE(DestroyWindow(window));
            destroyError = GetLastError();
            sent = SendMessage(window, WM_USER, 0, 0);
            // A blocked fetch wakes for a post from this thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            PostMessage(window, WM_USER + 2, 9, 0);
        });
    MSG message;
    // The range lets only the other thread's post end the wait.
    ASSERT_GT(GetMessage(&message, nullptr, WM_USER + 2, WM_USER + 2), 0);
    // The lambda writes to locals of this function, so they may be read only after the join.
    other.join();
    EXPECT_EQ(message.wParam, 9u);
    EXPECT_EQ(destroyError, static_cast<std::uint32_t>(EPERM));
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(IsWindow(window));
}

// Changed inside a signal handler, where a lock-free atomic is among the few things that may be
// touched.
std::atomic<int> gPreviousHandlerCalls{0};
void PreviousHangupHandler(int)
{
    ++gPreviousHandlerCalls;
}

// The frame-rate wait's sleep: a close signal that reaches any thread ends a long sleep that
// asked for it soon after, while a sleep that did not ask sleeps its whole time.
TEST_F(Win32WindowTest, ASleepThatWakesOnACloseSignalEndsSoonAfterOne)
{
    HWND window = Create();
    ASSERT_TRUE(InstallCloseSignals(window));
    std::thread sender(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Aimed at the process and not at one thread, so the system may deliver it to any
            // thread that does not block it.
            kill(getpid(), SIGTERM);
        });
    const auto start = std::chrono::steady_clock::now();
    // The counter runs in nanoseconds, so this is five seconds and the 30000000 further down is 30
    // milliseconds.
    const std::uint64_t fiveSeconds = 5000000000u;
    // False means the sleep ended before its deadline.
    EXPECT_FALSE(SleepHighResolutionUntil(QueryPerformanceCounter() + fiveSeconds, true));
    sender.join();
    // Far above the 30 milliseconds until the signal and far below the five seconds asked for, so
    // a busy machine does not blur the result.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(IsCloseSignalPending());

    // Still pending: a sleep that does not wake on it runs to its deadline.
    const std::uint64_t deadline = QueryPerformanceCounter() + 30000000u;
    EXPECT_TRUE(SleepHighResolutionUntil(deadline, false));
    EXPECT_GE(QueryPerformanceCounter(), deadline);
    // Fetching the request clears it; then a waking sleep sleeps its time too.
    MSG message;
    // The pending signal becomes a WM_CLOSE message only when the queue is read.
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_FALSE(IsCloseSignalPending());
    const std::uint64_t later = QueryPerformanceCounter() + 30000000u;
    EXPECT_TRUE(SleepHighResolutionUntil(later, true));
    EXPECT_GE(QueryPerformanceCounter(), later);
    UninstallCloseSignals();
    DestroyWindow(window);
}

TEST_F(Win32WindowTest, TerminationSignalsBecomeOneCloseRequestForTheWindow)
{
    gPreviousHandlerCalls = 0; // counted afresh by every run of the test in a process
    HWND window = Create();
    struct sigaction previous = {};
    previous.sa_handler = PreviousHangupHandler;
    sigemptyset(&previous.sa_mask);
    struct sigaction saved;
    // Must come before InstallCloseSignals, so that this handler is the one put back on
    // uninstalling. The process's own handling is kept in saved.
    ASSERT_EQ(sigaction(SIGHUP, &previous, &saved), 0);

    ASSERT_TRUE(InstallCloseSignals(window));
    EXPECT_EQ(GetCloseSignalWindow(), window);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        // Raised twice before any fetch: the two merge into one request, which the last check of
        // the loop confirms by finding nothing more.
        raise(signalNumber);
        raise(signalNumber);
        MSG message;
        ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE)) << signalNumber;
        ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.hwnd, window);
        EXPECT_EQ(message.message, WM_CLOSE);
        EXPECT_EQ(GetLastCloseSignal(), signalNumber);
        EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) << signalNumber;
    }
    // While the close signals are installed, the earlier SIGHUP handler is replaced and not called
    // as well.
    EXPECT_EQ(gPreviousHandlerCalls.load(), 0);

    // A blocked fetch wakes for a signal sent while it waits.
    std::thread sender(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            kill(getpid(), SIGTERM);
        });
    MSG message;
    ASSERT_GT(GetMessage(&message, nullptr, 0, 0), 0);
    sender.join();
    EXPECT_EQ(message.message, WM_CLOSE);

    // A signal for a window that is gone is dropped.
    raise(SIGINT);
    // The signal is already pending here, so the request has to be dropped at the fetch, when its
    // window no longer exists.
    DestroyWindow(window);
    EXPECT_FALSE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));

    UninstallCloseSignals();
    EXPECT_EQ(GetCloseSignalWindow(), nullptr);
    // With the earlier handler back in place, this signal is counted there and makes no close
    // request.
    raise(SIGHUP);
    EXPECT_EQ(gPreviousHandlerCalls.load(), 1);
    // Undoes the test's own handler, so that later tests see SIGHUP as the process had it.
    sigaction(SIGHUP, &saved, nullptr);
}

TEST(Win32Timer, PeriodRequestsAreCounted)
{
    // Compared with the count at the start, as other code in the process may hold requests of its
    // own.
    const int before = GetTimerPeriodRequestCount();
    EXPECT_EQ(timeBeginPeriod(1), 0u);
    EXPECT_EQ(GetTimerPeriodRequestCount(), before + 1);
    EXPECT_EQ(timeEndPeriod(1), 0u);
    EXPECT_EQ(GetTimerPeriodRequestCount(), before);
}
} // namespace

namespace
{
TEST_F(Win32WindowTest, CursorStaysInsideItsClipAndMapsToWindows)
{
    HWND window = Create(WS_VISIBLE);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 100, 50, 200, 100, SWP_NOZORDER));
    // The same area the window covers, so each clipped point must also hit the window.
    const Rect clip{100, 50, 300, 150};
    ASSERT_TRUE(ClipCursor(&clip));
    struct Case
    {
        int x, y, expectedX, expectedY;
    };
    // Right and bottom are exclusive: 999, 999 is held at 299, 149, which is 199, 99 in client
    // coordinates.
    const Case cases[] = {{150, 60, 150, 60}, {0, 0, 100, 50}, {999, 999, 299, 149}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        SetCursorPos(c.x, c.y);
        Point point;
        ASSERT_TRUE(GetCursorPos(&point));
        EXPECT_EQ(point.x, c.expectedX);
        EXPECT_EQ(point.y, c.expectedY);
        EXPECT_EQ(WindowFromPoint(point), window);
        ASSERT_TRUE(ScreenToClient(window, &point));
        EXPECT_EQ(point.x, c.expectedX - 100);
        EXPECT_EQ(point.y, c.expectedY - 50);
    }
    // An empty rectangle pins the cursor to one point.
    const Rect centre{200, 100, 200, 100};
    ASSERT_TRUE(ClipCursor(&centre));
    SetCursorPos(0, 500);
    Point point;
    GetCursorPos(&point);
    // With no width, the exclusive edge would give 199; the left and top edges win instead.
    EXPECT_EQ(point.x, 200);
    EXPECT_EQ(point.y, 100);
    // Null lifts the clip, so later cursor moves are free again.
    ASSERT_TRUE(ClipCursor(nullptr));
    EXPECT_EQ(WindowFromPoint(Point{10, 10}), nullptr);
    ShowWindow(window, SW_HIDE);
    // The point lies inside the window's area, but a hidden window is not found.
    EXPECT_EQ(WindowFromPoint(Point{200, 100}), nullptr);

    // The call returns the display count after its change. The start value is unknown, so only the
    // step is checked, and the pair leaves the count as it was.
    const int base = ShowCursor(true);
    EXPECT_EQ(ShowCursor(false), base - 1);
}
} // namespace
