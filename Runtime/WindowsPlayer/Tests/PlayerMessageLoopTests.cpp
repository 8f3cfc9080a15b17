/*
 * Drives the player's main window through its window procedure and message loop, and checks how
 * pausing, quitting, closing, painting, sizing and input react. A test takes one of two routes: it
 * hooks m_Steps and calls RunLoop, so that messages posted from a frame are handled after that
 * frame, or it calls Send, which enters the window procedure at once. Both routes leave traces in
 * the shared Events() list, whose order is compared, and in process-wide flags such as started,
 * paused and quitting. That state outlives a single step, so tests clear the list or reset the
 * flags before the step they measure.
 */
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Display/SplashScreen.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"
#include "Platform/Win32/Thread.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace shelltest;
using namespace win32;

namespace
{
using Strings = std::vector<std::string>;

// A main window of the player's class, handed to the screen manager.
class PlayerMessageLoopTest : public PlayerShellTest
{
protected:
    void SetUp() override
    {
        PlayerShellTest::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be asked
        // about here before a window is created.
        if (IsSkipped())
            return;
        WindowClass windowClass;
        windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
        windowClass.windowProcedure = PlayerMainWndProc;
        windowClass.className = kPlayerWindowClassName;
        RegisterClass(windowClass);
        m_Window = CreateWindowEx(0, kPlayerWindowClassName, u"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        SetPlayerMainWindow(m_Window);
        ASSERT_TRUE(GetScreenManagerWinPtr()->SetWindow(m_Window));
        SetPlayerStarted(true);
        // The previous device is kept because TearDown must put it back: m_Device is a member and
        // dies with the fixture, while the global pointer would go on naming it.
        m_PreviousDevice = SetGfxDevice(&m_Device);
        // Creating and showing the window to the managers may already have recorded something, so
        // the list is emptied last and a test compares just what it caused itself.
        Events().clear();
    }
    void TearDown() override
    {
        // This return comes before the base TearDown as well, so with m_Prepared unset neither
        // level undoes anything.
        if (!m_Prepared)
            return;
        SetGfxDevice(m_PreviousDevice);
        // Tests that close the player have already destroyed the window. The class is unregistered
        // after the window because Windows refuses to remove a class that still has windows; where
        // the close has removed the class too, the failed call is simply ignored.
        if (IsWindow(m_Window))
            DestroyWindow(m_Window);
        UnregisterClass(kPlayerWindowClassName, nullptr);
        PlayerShellTest::TearDown();
    }

    // The window belongs to the test's own thread, so SendMessage runs the window procedure to its
    // end before it returns and the effects can be checked on the next line. PostMessage would
    // leave the message waiting for a loop.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessage(m_Window, message, wParam, lParam);
    }

    HWND m_Window = nullptr;
    GfxDevice m_Device{kGfxRendererNull};
    GfxDevice* m_PreviousDevice = nullptr;
};

// Deactivation without "runInBackground": pausing (audio paused, no message), then on the next
// idle pass paused with one "OnApplicationPause"(true) and one last frame; no frame while
// paused; a message while paused runs none either; the close ends the loop with code 0.
TEST_F(PlayerMessageLoopTest, DeactivationPausesAfterOneLastFrame)
{
    // Atomic because the loop's thread writes it and the helper thread polls it.
    std::atomic<bool> pausedFrameSeen{false};
    m_Steps.onFrame = [&](int frame)
    {
        // The message is only queued here, so frame 3 still finishes in state 0. The loop then
        // handles the deactivation and enters state 1, and the next idle pass moves to state 2 and
        // runs frame 4.
        if (frame == 3)
            PostMessage(m_Window, WM_ACTIVATE, WA_INACTIVE, 0);
        if (frame == 4)
            pausedFrameSeen = true;
    };
    // A paused loop calls no more frame hooks, so the wake-ups and the close have to come from a
    // second thread.
    std::thread other(
        [&]
        {
            while (!pausedFrameSeen)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The loop now blocks; these wake it without letting a frame run.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            PostMessage(m_Window, WM_USER + 1, 0, 0);
            InvalidateRect(m_Window, nullptr, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            PostMessage(m_Window, WM_CLOSE, 0, 0);
        });
    const int result = RunLoop();
    // The join comes before the first ASSERT, which may return from the test: destroying a thread
    // that is still joinable ends the process, and the helper also reads a local of this function.
    other.join();
    ASSERT_FALSE(m_TimedOut);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_Steps.frames, 4);
    // "audio:1" appears twice because the step to pausing and the step to paused each pause the
    // audio, while the script message belongs to the second step alone.
    EXPECT_EQ(Events(), (Strings{"frame@state0", "frame@state0", "frame@state0", "audio:1", "focus:0@state1",
                                 "audio:1", "pause:1", "frame@state2", "cleanup:0"}));
    EXPECT_EQ(Count("pause:1"), 1);
    EXPECT_TRUE(IsPlayerQuitting());
    EXPECT_FALSE(IsWindow(m_Window));
    EXPECT_EQ(GetPlayerMainWindow(), nullptr);
    // A count of zero means that no timer period request is still outstanding once the loop has
    // ended.
    EXPECT_EQ(GetTimerPeriodRequestCount(), 0);
}

// With the setting on, the deactivation posted in frame 2 still marks the window inactive, but the
// pause state stays at running and frames 3 to 5 follow until the close.
TEST_F(PlayerMessageLoopTest, RunInBackgroundKeepsFramesRunningWithoutPauseMessage)
{
    m_PlayerSettings->runInBackground = true;
    m_Steps.onFrame = [&](int frame)
    {
        if (frame == 2)
            PostMessage(m_Window, WM_ACTIVATE, WA_INACTIVE, 0);
        if (frame == 5)
            PostMessage(m_Window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(RunLoop(), 0);
    ASSERT_FALSE(m_TimedOut);
    EXPECT_EQ(m_Steps.frames, 5);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(Count("pause:1"), 0);
    EXPECT_EQ(Count("audio:1"), 0);
    EXPECT_FALSE(IsPlayerWindowActive());
}

TEST_F(PlayerMessageLoopTest, ReactivationResumesWithPauseMessage)
{
    InputInit(m_Window);
    InputActivate();
    Send(WM_ACTIVATE, WA_INACTIVE);
    EXPECT_FALSE(IsInputActive());
    // No loop runs here, so the step to paused that an idle pass would make is made by hand, and
    // its events are cleared before the reactivation is measured.
    SetPlayerPause(kPlayerPaused, true);
    Events().clear();
    Send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    // The order matters to scripts: the pause is lifted first, so the focus message already finds
    // the player in state 0.
    EXPECT_EQ(Events(), (Strings{"audio:0", "pause:0", "focus:1@state0"}));
    EXPECT_TRUE(IsPlayerWindowActive());
    EXPECT_TRUE(IsInputActive());
    EXPECT_TRUE(GetScreenManager().GetAllowCursorLock());
    // Activation of a minimised window does not take the input yet.
    Send(WM_ACTIVATE, WA_INACTIVE);
    // The high word of wParam is the minimised flag of WM_ACTIVATE, so this value means
    // "activated, but still minimised".
    Send(WM_ACTIVATE, WA_ACTIVE | (1u << 16));
    EXPECT_FALSE(IsInputActive());
    InputShutdown();
}

// The request made in frame 2 is picked up before a third frame can start, so the loop ends with
// two frames and a single clean-up.
TEST_F(PlayerMessageLoopTest, ScriptQuitRequestRunsTheCleanUpOnceAndEndsTheLoop)
{
    m_Steps.onFrame = [&](int frame)
    {
        if (frame == 2)
            m_Input->SetShouldQuit(true);
    };
    EXPECT_EQ(RunLoop(), 0);
    ASSERT_FALSE(m_TimedOut);
    EXPECT_EQ(m_Steps.frames, 2);
    // The started flag is clear while the clean-up runs.
    EXPECT_EQ(Events(), (Strings{"frame@state0", "frame@state0", "cleanup:0"}));
    EXPECT_TRUE(IsPlayerQuitting());
    EXPECT_FALSE(IsPlayerStarted());
}

// Follows a refused quit and then an accepted one. Frame 2 asks to quit and the first clean-up
// refuses, frames 3 and 4 run with the started flag set again, and the close posted in frame 4
// reaches the second clean-up, which accepts.
TEST_F(PlayerMessageLoopTest, CancelledQuitKeepsThePlayerRunning)
{
    int cleanups = 0;
    m_Steps.cleanup = [&](bool)
    {
        // The first time a script cancels: it clears the quit request.
        if (++cleanups == 1)
        {
            m_Input->SetShouldQuit(false);
            return false;
        }
        return true;
    };
    m_Steps.onFrame = [&](int frame)
    {
        EXPECT_TRUE(IsPlayerStarted()) << frame;
        if (frame == 2)
            m_Input->SetShouldQuit(true);
        if (frame == 4)
            PostMessage(m_Window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(RunLoop(), 0);
    ASSERT_FALSE(m_TimedOut);
    EXPECT_EQ(cleanups, 2);
    EXPECT_EQ(m_Steps.frames, 4);
    EXPECT_TRUE(IsPlayerQuitting());
}

TEST_F(PlayerMessageLoopTest, CloseCancelledByAScriptLeavesTheWindowOpen)
{
    m_Steps.cleanup = [](bool) { return false; };
    // The clean-up's refusal must stop the close before the window is destroyed; WM_CLOSE is still
    // answered with 0, as a handled message.
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_TRUE(IsWindow(m_Window));
    EXPECT_TRUE(IsPlayerStarted());
    EXPECT_FALSE(IsPlayerQuitting());
    MSG message;
    // The range holds nothing but WM_QUIT, so other messages waiting in the queue cannot change
    // the answer.
    EXPECT_FALSE(PeekMessage(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// For the OpenGL renderers the clean-up has to run inside WM_CLOSE, while the window still exists.
// For the other renderers in the table the close destroys the window without running it, so the
// count stays 0 and the flag keeps its initial false.
TEST_F(PlayerMessageLoopTest, OpenGLFamilyCleansUpInsideTheCloseWhileTheWindowExists)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        bool cleanupInside;
    };
    const Case cases[] = {{kGfxRendererOpenGLCore, true},
                          {kGfxRendererOpenGL, true},
                          {kGfxRendererOpenGLES20, true},
                          {kGfxRendererNull, false},
                          {kGfxRendererD3D11, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // The row before left the player quitting, and a player that is already quitting runs no
        // clean-up, so without this reset the later rows would measure nothing.
        ResetShellFlags();
        SetPlayerStarted(true);
        // The first row uses the window from SetUp. Each close takes the window and its class
        // away, so later rows register and create both again.
        if (!IsWindow(m_Window))
        {
            RegisterClass(WindowClass{0, PlayerMainWndProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      kPlayerWindowClassName});
            m_Window = CreateWindowEx(0, kPlayerWindowClassName, u"", 0, 0, 0, 320, 240, nullptr, nullptr,
                                      nullptr, nullptr);
            SetPlayerMainWindow(m_Window);
        }
        GfxDevice device(c.renderer);
        SetGfxDevice(&device);
        bool windowExistedDuringCleanup = false;
        m_Steps.cleanupOnce = [&] { windowExistedDuringCleanup = IsWindow(m_Window); };
        Events().clear();
        Send(WM_CLOSE);
        EXPECT_EQ(Count("cleanupOnce"), c.cleanupInside ? 1 : 0) << c.renderer;
        EXPECT_EQ(windowExistedDuringCleanup, c.cleanupInside) << c.renderer;
        EXPECT_FALSE(IsWindow(m_Window));
        // The class went with the window.
        WindowClass stored;
        EXPECT_FALSE(GetClassInfo(nullptr, kPlayerWindowClassName, &stored));
        EXPECT_EQ(GetPlayerMainWindow(), nullptr);
        // Destroying the window posts WM_QUIT; dropping it keeps it from leaking into the next row
        // or a later loop.
        ResetThreadMessageQueue();
        // The row's device is a local that ends with this iteration, so the global pointer goes
        // back to the fixture's device first.
        SetGfxDevice(&m_Device);
    }
}

TEST_F(PlayerMessageLoopTest, DestroyWithoutAcceptedQuitSetsQuittingWithoutCleanUp)
{
    // Destroying the window directly bypasses WM_CLOSE, and with it the question whether the
    // player may quit. The player is then marked quitting and stopped, and the loop's exit code 0
    // travels in wParam of WM_QUIT.
    ASSERT_TRUE(DestroyWindow(m_Window));
    EXPECT_TRUE(IsPlayerQuitting());
    EXPECT_FALSE(IsPlayerStarted());
    EXPECT_EQ(Count("cleanup:0"), 0);
    MSG message;
    ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
    // A quit that is asked for later finds the player quitting and runs nothing.
    EXPECT_TRUE(RequestPlayerQuit(true));
    EXPECT_EQ(Count("cleanup:0"), 0);
}

TEST_F(PlayerMessageLoopTest, AltEnterTogglesFullScreenOnlyOnTheFirstPress)
{
    ScreenManager& screen = GetScreenManager();
    struct Case
    {
        WPARAM key;
        LPARAM lParam;
        bool toggles;
    };
    // Bit 30 of lParam says that the key was already down, which marks a repeat. The first row
    // switches the mode, the next two leave it, and the last switches it back.
    const Case cases[] = {{VK_RETURN, 0, true},
                          {VK_RETURN, 1 << 30, false}, // auto-repeat
                          {VK_F4, 0, false},
                          {VK_RETURN, 0, true}};
    for (const Case& c : cases)
    {
        // Comparing with the mode just before the message keeps the rows independent of the mode
        // the screen started in.
        const bool before = screen.IsFullScreen();
        Send(WM_SYSKEYDOWN, c.key, c.lParam);
        EXPECT_EQ(screen.IsFullScreen() != before, c.toggles) << c.key << "/" << c.lParam;
    }
}

TEST_F(PlayerMessageLoopTest, DeactivatingAFullScreenWindowMinimisesItUnlessVisibleInBackground)
{
    for (bool visibleInBackground : {false, true})
    {
        // The first pass leaves the window minimised and inactive, so each pass restores it, marks
        // it active and makes sure of full screen before it deactivates.
        ShowWindow(m_Window, SW_RESTORE);
        m_PlayerSettings->visibleInBackground = visibleInBackground;
        SetPlayerWindowActive(true);
        if (!GetScreenManager().IsFullScreen())
            GetScreenManager().SetIsFullscreen(true);
        Send(WM_ACTIVATE, WA_INACTIVE);
        EXPECT_EQ(IsIconic(m_Window), !visibleInBackground) << visibleInBackground;
        EXPECT_FALSE(IsPlayerWindowActive());
    }
}

TEST_F(PlayerMessageLoopTest, PaintRedrawsOnlyWhilePaused)
{
    struct Case
    {
        bool started;
        int pause;
        bool draws;
    };
    // Both conditions are needed: the third row is paused but not started and draws nothing, and
    // the last is paused and started and presents one frame.
    const Case cases[] = {{true, kPlayerRunning, false},
                          {true, kPlayerPausing, false},
                          {false, kPlayerPaused, false},
                          {true, kPlayerPaused, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        SetPlayerStarted(c.started);
        SetPlayerPauseDirect(c.pause);
        // Makes a paint pending, so that the last check of the row means something. A handler that
        // draws nothing must still validate the window, or Windows would keep sending WM_PAINT.
        InvalidateRect(m_Window, nullptr, false);
        // The device's counter only grows over the rows, so each row compares the difference.
        const uint64_t presented = m_Device.GetFrameStats().framesPresented;
        EXPECT_EQ(Send(WM_PAINT), 0);
        EXPECT_EQ(m_Device.GetFrameStats().framesPresented - presented, c.draws ? 1u : 0u) << c.pause;
        EXPECT_FALSE(IsWindowPaintPending(m_Window));
    }
}

TEST_F(PlayerMessageLoopTest, WindowMessagesWithFixedAnswers)
{
    // Answering 1 tells Windows that the background has been erased, so it does not erase it
    // itself.
    EXPECT_EQ(Send(WM_ERASEBKGND), 1);
    EXPECT_EQ(Send(WM_WINDOWPOSCHANGING), 0);
    MinMaxInfo info{};
    Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.minTrackSize.x, 128);
    EXPECT_EQ(info.minTrackSize.y, 128);
    // The low four bits of a system command are used by Windows itself, so SC_SCREENSAVE + 2
    // (0xF142) still means the command 0xF140.
    for (WPARAM command : {SC_KEYMENU, SC_SCREENSAVE + 2, SC_MONITORPOWER})
        EXPECT_EQ(Send(WM_SYSCOMMAND, command), 0) << command;
}

TEST_F(PlayerMessageLoopTest, SizeMessagesResizeTheScreenUnlessMinimised)
{
    ScreenManager& screen = GetScreenManager();
    // WM_SIZE packs the client width in the low word and the height in the high word, so this is
    // 400 by 300. The minimised message below carries 0 by 0, which must not reach the screen.
    Send(WM_SIZE, SIZE_RESTORED, (300 << 16) | 400);
    EXPECT_EQ(screen.GetWidth(), 400);
    EXPECT_EQ(screen.GetHeight(), 300);
    Send(WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(screen.GetWidth(), 400);
    // The end of a drag takes the client size.
    SetWindowPos(m_Window, nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER);
    // This message carries no size, so the handler has to ask the window for it.
    Send(WM_EXITSIZEMOVE);
    EXPECT_EQ(screen.GetWidth(), 500);
    EXPECT_EQ(screen.GetHeight(), 350);
}

TEST_F(PlayerMessageLoopTest, InputReachesTheEventQueueOnlyOnceStarted)
{
    InputEventQueue& queue = GetGUIEventQueue();
    queue.ClearEvents();
    SetPlayerStarted(false);
    // Input before the start is dropped, not held back: after the start the count is 2, where a
    // held key would make it 3.
    Send(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(queue.GetEventCount(), 0);
    SetPlayerStarted(true);
    Send(WM_KEYDOWN, 'A', 0);
    Send(WM_LBUTTONDOWN, 0, 0);
    ASSERT_EQ(queue.GetEventCount(), 2);
    EXPECT_EQ(queue.GetEvent(0).type, InputEvent::kKeyDown);
    // The message carries the virtual key 'A' (65), but the event holds the lower-case code 'a'
    // (97).
    EXPECT_EQ(queue.GetEvent(0).keyCode, 'a');
    EXPECT_EQ(queue.GetEvent(1).type, InputEvent::kMouseDown);
    EXPECT_TRUE(m_Input->GetMouseButton(0));
    queue.ClearEvents();
}

// A lost Direct3D 9 device makes each idle pass wait 100 ms before its frame.
TEST_F(PlayerMessageLoopTest, LostDirect3D9DeviceSlowsEveryIdlePass)
{
    // Combines the two conditions for the slow path: a Direct3D 9 renderer type and a device that
    // reports itself unusable.
    class LostDevice : public GfxDevice
    {
    public:
        LostDevice() : GfxDevice(kGfxRendererD3D9) {}
        bool IsValidState() override { return false; }
    };
    LostDevice lost;
    SetGfxDevice(&lost);
    m_Steps.onFrame = [&](int frame)
    {
        if (frame == 3)
            PostMessage(m_Window, WM_CLOSE, 0, 0);
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunLoop(), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The local device must be out of the global pointer before the ASSERT below can leave the
    // test.
    SetGfxDevice(&m_Device);
    ASSERT_FALSE(m_TimedOut);
    EXPECT_EQ(m_Steps.frames, 3);
    // Three frames at 100 ms each give at least 300 ms. There is no upper bound, so a busy machine
    // cannot fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
}

// While the splash runs no frame does; when it ends the first scene loads, the pause and
// focus messages go out, and frames follow.
TEST_F(PlayerMessageLoopTest, SplashRunsInsteadOfFramesUntilItEnds)
{
    SetPlayerSplashActive(true);
    StartSplashTimer();
    const uint64_t presentedBefore = m_Device.GetFrameStats().framesPresented;
    // Frame numbers count frames and not splash passes, so frame 2 is the second frame after the
    // splash has ended.
    m_Steps.onFrame = [&](int frame)
    {
        if (frame == 2)
            PostMessage(m_Window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(RunLoop(), 0);
    ASSERT_FALSE(m_TimedOut);
    EXPECT_FALSE(IsPlayerSplashActive());
    // This test's engine has no built-in splash texture, so the splash draws and presents
    // nothing while it runs.
    EXPECT_EQ(m_Device.GetFrameStats().framesPresented - presentedBefore, 0u);
    // "pause:0" is sent although the player was never paused, because the first scene's scripts
    // are told the pause and focus states once after loading.
    EXPECT_EQ(Events(), (Strings{"loadFirstLevel", "pause:0", "focus:1@state0", "frame@state0",
                                 "frame@state0", "cleanup:0"}));
}
} // namespace
