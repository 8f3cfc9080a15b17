/*
 * Checks the Windows screen manager against a real 320 x 240 window, along with the free functions
 * for display lists, cursor messages and splash easing. The fixture makes the window, starts the
 * manager and hands it the window, so the sizes the tests read come from that window. Resolution
 * and full-screen requests are only stored until ApplyPendingResolution uses them up, while cursor
 * locks and window resizes take effect at the call. Clip rectangle and cursor counter are read
 * back through the win32 calls, not from the manager alone.
 */
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"

#include "Platform/Win32/Window.h"
#include "Runtime/WindowsPlayer/Display/DisplayActivation.h"
#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"
#include "Runtime/WindowsPlayer/Display/SplashScreen.h"

#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace win32;

namespace
{
LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(window, message, wParam, lParam);
}

class ScreenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps test processes running side by side from sharing
        // stored preferences.
        const std::string config = ::testing::TempDir() + "quit-screen-config-" + std::to_string(getpid());
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        WindowClass windowClass;
        windowClass.windowProcedure = PlainProc;
        windowClass.className = u"Test.ScreenWindow";
        RegisterClass(windowClass);
        // Style 0 has no frame, so the client area is the full 320 x 240 at (40, 30); the cursor
        // tests compute their positions from these numbers.
        m_Window = CreateWindowEx(0, u"Test.ScreenWindow", u"", 0, 40, 30, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
        InitScreenManager();
        m_Screen = GetScreenManagerWinPtr();
        ASSERT_TRUE(m_Screen->SetWindow(m_Window));
    }
    void TearDown() override
    {
        // A lock test may end with the cursor still clipped, so the clip is lifted first. The
        // manager goes before the window it was given, and the class last, since a class with a
        // live window cannot be unregistered.
        ClipCursor(nullptr);
        ReleaseScreenManager();
        DestroyWindow(m_Window);
        UnregisterClass(u"Test.ScreenWindow", nullptr);
    }
    HWND m_Window = nullptr;
    ScreenManagerWin* m_Screen = nullptr;
};

TEST(ScreenManagerResolution, ClosestResolutionTakesTheFirstOfEqualDistances)
{
    struct Case
    {
        std::vector<Resolution> list;
        int width, height, expected;
    };
    // In the third row both modes are 192 x 144 away from 832 x 624, so the order of the list
    // decides. An empty list gives -1.
    const Case cases[] = {
        {{}, 800, 600, -1},
        {{{640, 480, 60}, {1024, 768, 60}}, 800, 600, 0},
        {{{1024, 768, 60}, {640, 480, 60}}, 832, 624, 0}, // equal distance: the first
        {{{640, 480, 60}, {1920, 1080, 60}, {1280, 720, 60}}, 1300, 700, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindClosestResolution(c.list, c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST_F(ScreenManagerTest, WindowGivesTheSizeAndRequestsApplyAtTheFrameEnd)
{
    EXPECT_EQ(m_Screen->GetWidth(), 320);
    EXPECT_EQ(m_Screen->GetHeight(), 240);
    EXPECT_FALSE(m_Screen->ApplyPendingResolution());

    // The same full-screen state as now stores no request; twice the other one stores one.
    m_Screen->RequestFullscreen(false);
    EXPECT_FALSE(m_Screen->ApplyPendingResolution());
    m_Screen->RequestFullscreen(true);
    m_Screen->RequestFullscreen(true);
    // Two equal requests leave one pending change: this call applies it and the one after the size
    // check finds nothing. The size stays 320 because only the state was requested.
    EXPECT_TRUE(m_Screen->ApplyPendingResolution());
    EXPECT_TRUE(m_Screen->IsFullScreen());
    EXPECT_EQ(m_Screen->GetWidth(), 320);
    EXPECT_FALSE(m_Screen->ApplyPendingResolution());

    m_Screen->RequestResolution(800, 600, false, 0);
    EXPECT_TRUE(m_Screen->ApplyPendingResolution());
    EXPECT_FALSE(m_Screen->IsFullScreen());
    EXPECT_EQ(m_Screen->GetWidth(), 800);
    Rect client{};
    ASSERT_TRUE(GetClientRect(m_Window, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

TEST_F(ScreenManagerTest, WindowResizesAreIgnoredInFullScreen)
{
    EXPECT_TRUE(m_Screen->OnWindowResized(400, 300));
    EXPECT_EQ(m_Screen->GetWidth(), 400);
    m_Screen->SetIsFullscreen(true);
    EXPECT_FALSE(m_Screen->OnWindowResized(500, 300));
    EXPECT_EQ(m_Screen->GetWidth(), 400);
}

TEST_F(ScreenManagerTest, CursorLockClipsToTheWindowAndDisallowingUnlocks)
{
    m_Screen->SetCursorLockMode(1);
    EXPECT_EQ(m_Screen->GetCursorLockMode(), 1);
    Point point{};
    GetCursorPos(&point);
    // The locked cursor sits at the window's centre: 40 + 320 / 2 = 200, and 30 + 240 / 2 = 150.
    EXPECT_EQ(point.x, 40 + 160);
    EXPECT_EQ(point.y, 30 + 120);

    m_Screen->SetCursorLockMode(2);
    Rect clip{};
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, 40);
    // Mode 2 confines the cursor to the window, whose right edge is 40 + 320 = 360.
    EXPECT_EQ(clip.right, 360);

    m_Screen->SetAllowCursorLock(false);
    EXPECT_EQ(m_Screen->GetCursorLockMode(), 0);
    GetClipCursor(&clip);
    // The window's clip began at 40, so a negative left edge shows that the confinement is gone.
    EXPECT_LT(clip.left, 0);
    // While disallowed, a lock request gives none.
    m_Screen->SetCursorLockMode(1);
    EXPECT_EQ(m_Screen->GetCursorLockMode(), 0);
}

TEST_F(ScreenManagerTest, ShowCursorChangesTheCounterOncePerRealChange)
{
    m_Screen->SetCursorInsideWindow(true);
    // ShowCursor returns the counter after its change, so raising it, subtracting 1 and lowering
    // it again reads the value without altering it.
    const int start = ShowCursor(true) - 1;
    ShowCursor(false);
    m_Screen->SetShowCursor(false);
    m_Screen->SetShowCursor(false);
    // Two hide calls lower the counter by one only; a second step would leave the cursor hidden
    // after a single show.
    EXPECT_EQ(ShowCursor(true) - 1, start - 1);
    ShowCursor(false);
    EXPECT_FALSE(m_Screen->IsCursorShown());
    // In a window the cursor shows again once it leaves the client area.
    m_Screen->SetCursorInsideWindow(false);
    EXPECT_TRUE(m_Screen->IsCursorShown());
    // The wish to hide is kept while the cursor is outside.
    EXPECT_FALSE(m_Screen->GetShowCursor());
}

TEST(SplashScreen, SmoothStepClampsAndEases)
{
    struct Case
    {
        float a, b, t, expected;
    };
    // At 0.25 the eased share is 3 * 0.0625 - 2 * 0.015625 = 0.15625, which gives 1.5625 of 10.
    // The last row runs downwards, from 4 to 2.
    const Case cases[] = {{0, 10, -1, 0}, {0, 10, 0, 0},  {0, 10, 0.25f, 1.5625f}, {0, 10, 0.5f, 5},
                          {0, 10, 1, 10}, {0, 10, 3, 10}, {4, 2, 0.5f, 3}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SmoothStep(c.a, c.b, c.t), c.expected) << c.t;
    StartSplashTimer();
    EXPECT_FALSE(IsSplashFinished());
}

TEST_F(ScreenManagerTest, OneDisplayOfTheWindowSizeAndTheCursorMessages)
{
    EnumerateDisplays();
    ASSERT_EQ(GetDisplayDeviceCount(), 1);
    // The default machine's one monitor; activity is reported once multiple displays are on.
    EXPECT_FALSE(IsDisplayActive(0));
    SetMultipleDisplaysEnabled(true);
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_FALSE(IsDisplayActive(1));
    EXPECT_EQ(GetDisplayDevice(1), nullptr);
    int width = 0, height = 0;
    GetDisplayRenderingSize(0, &width, &height);
    // This is the monitor's size, not the 320 x 240 of the window.
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    SetMultipleDisplaysEnabled(false);
    PassDisplayListToScripts();
    EXPECT_EQ(GetDisplayListPassedToScripts(), std::vector<int>{0});

    // Outside the window the cursor messages are not the cursor's.
    m_Screen->SetCursorInsideWindow(false);
    EXPECT_FALSE(HandleCursorMessage(WM_SETCURSOR));
    m_Screen->SetCursorInsideWindow(true);
    // Read after the cursor is put inside, so only the three messages count. Two of them apply the
    // cursor, though only WM_SETCURSOR is answered as handled.
    const int applied = GetCursorApplyCount();
    EXPECT_TRUE(HandleCursorMessage(WM_SETCURSOR));
    EXPECT_FALSE(HandleCursorMessage(WM_MOUSEMOVE));
    EXPECT_FALSE(HandleCursorMessage(WM_KEYDOWN));
    EXPECT_EQ(GetCursorApplyCount(), applied + 2);
}
} // namespace
