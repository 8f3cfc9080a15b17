/*
 * Tests the list of displays and what is done with it: enumeration and choice of the primary,
 * activation, moving a display's window, mapping points to displays, and opening extra displays on
 * Direct3D 11 and OpenGL. Records come either from described monitors through EnumerateDisplays or
 * straight from SetDisplaysForTests when a test needs a state that enumeration would not give. The
 * list, the multiple-displays switch, the screen manager and the current device are shared by the
 * whole process, so the fixture resets them around each test. Monitors must be described before
 * the enumeration that is to find them.
 */
#include "Runtime/WindowsPlayer/Display/DisplayActivation.h"

#include "Platform/D3D/D3DCommon.h"
#include "Platform/Win32/Display.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/GfxDevice/OpenGL/GLContextSetup.h"
#include "Runtime/WindowsPlayer/Display/D3DDisplayBackEnd.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/WindowsPlayer/PlayerMessageLoop.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// No display server in the test runs: SDL's offscreen driver (EGL) for the OpenGL windows.
const bool kDisplayListOffscreenDriver = (setenv("SDL_VIDEODRIVER", "offscreen", 0), true);

// Builds the rectangle from origin and size and takes the monitor at (0, 0) as primary: x 1920
// with width 1280 gives a right edge of 3200 and no primary flag. The current mode is also the one
// mode offered.
win32::MonitorDescription DisplayListTestMonitor(const std::string& name, int x, int y, int width, int height)
{
    win32::MonitorDescription monitor;
    monitor.deviceName = name;
    monitor.rect = {x, y, x + width, y + height};
    monitor.primary = x == 0 && y == 0;
    monitor.currentMode = {std::uint32_t(width), std::uint32_t(height), 60, 32};
    monitor.modes = {monitor.currentMode};
    return monitor;
}

// Puts a program name in front, since argument 0 is never an option, and parses again. An empty
// list therefore gives a command line without options, which SetUp and TearDown use to drop what a
// test passed.
void DisplayListTestArguments(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "zelva_runner");
    SetupArgv(static_cast<int>(arguments.size()), arguments.data());
    ParsePlayerCommandLine();
}

win32::LRESULT DisplayListTestProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                   win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

// The machine's monitors, the command line and the list are the test's; the player's window
// class and a main window under a screen manager exist for activation.
class DisplayListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the name keeps test processes running side by side from sharing a
        // configuration folder.
        const std::string config = ::testing::TempDir() + "display-list-config-" + std::to_string(getpid());
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        DisplayListTestArguments({});
        ResetDisplayListForTests();
        win32::WindowClass windowClass;
        windowClass.windowProcedure = DisplayListTestProc;
        windowClass.className = kPlayerWindowClassName;
        windowClass.style = win32::CS_OWNDC;
        windowClass.instance = GetInstanceHandle();
        // RegisterClass answers 0 on failure, for instance when a class of this name is still
        // registered, so TearDown has to unregister it for the next test.
        ASSERT_NE(win32::RegisterClass(windowClass), 0);
        m_Window = win32::CreateWindowEx(0, kPlayerWindowClassName, u"main", 0, 100, 50, 640, 480, nullptr,
                                         nullptr, GetInstanceHandle(), nullptr);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        // The screen manager goes first, because it was given m_Window and must not outlive it.
        // The device is deleted before Direct3D 11 is shut down beneath it, and the window is
        // destroyed before its class is unregistered.
        ReleaseScreenManager();
        delete SetGfxDevice(nullptr);
        ShutdownD3D11();
        SetDisplayBackEndHooks(DisplayBackEndHooks{});
        win32::DestroyWindow(m_Window);
        win32::UnregisterClass(kPlayerWindowClassName, GetInstanceHandle());
        // The monitors first: the in-memory adapters are rebuilt from the monitors there are.
        win32::SetMonitorDescriptionsForTests({});
        d3d::SetAdaptersForTests({});
        ResetDisplayListForTests();
        DisplayListTestArguments({});
    }
    // Not part of SetUp, because one test needs activation to fail first for want of a screen
    // manager.
    void UseScreenManager()
    {
        InitScreenManager();
        ASSERT_TRUE(GetScreenManagerWinPtr()->SetWindow(m_Window));
    }
    // A primary 1920 x 1080 at (0, 0), enumerated second, and a 1280 x 1024 to its left.
    static void DescribeLeftAndPrimary()
    {
        win32::SetMonitorDescriptionsForTests(
            {DisplayListTestMonitor("\\\\.\\DISPLAY1", -1280, 0, 1280, 1024),
             DisplayListTestMonitor("\\\\.\\DISPLAY2", 0, 0, 1920, 1080)});
    }
    win32::HWND m_Window = nullptr;
};

TEST_F(DisplayListTest, EnumerationKeepsEightMonitorsAndFindsThePrimaryByPosition)
{
    std::vector<win32::MonitorDescription> nine;
    // The monitors stand side by side from x -1000 to x 7000, so DISPLAY2 is the one at (0, 0) and
    // becomes record 1. DISPLAY9 is last both in enumeration and from left to right, and is the
    // one left out.
    for (int i = 0; i < 9; ++i)
        nine.push_back(
            DisplayListTestMonitor("\\\\.\\DISPLAY" + std::to_string(i + 1), (i - 1) * 1000, 0, 1000, 800));
    win32::SetMonitorDescriptionsForTests(nine);
    EnumerateDisplays();
    ASSERT_EQ(GetDisplayDeviceCount(), kMaxDisplayDevices);
    EXPECT_EQ(GetDisplayDevice(kMaxDisplayDevices), nullptr);
    for (int i = 0; i < kMaxDisplayDevices; ++i)
        EXPECT_NE(std::string(GetDisplayDevice(i)->deviceName), "\\\\.\\DISPLAY9");
    EXPECT_EQ(GetPrimaryDisplayIndex(), 1);

    struct Case
    {
        bool multidisplay;
        int primary;
        int firstMonitorX; // of record 0
    };
    // Both rows list the same two monitors in the same order. Only the primary differs: the one at
    // (0, 0) without the option, record 0 with "-multidisplay", although that monitor starts at x
    // -1280.
    const Case cases[] = {{false, 1, -1280}, {true, 0, -1280}};
    // The primary (0, 0) enumerated second: by position it is record 1 after the sort.
    DescribeLeftAndPrimary();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        DisplayListTestArguments(c.multidisplay ? std::vector<const char*>{"-multidisplay"}
                                                : std::vector<const char*>{});
        EnumerateDisplays();
        ASSERT_EQ(GetDisplayDeviceCount(), 2) << c.multidisplay;
        EXPECT_EQ(GetPrimaryDisplayIndex(), c.primary) << c.multidisplay;
        EXPECT_EQ(GetDisplayDevice(0)->monitorX, c.firstMonitorX) << c.multidisplay;
        EXPECT_TRUE(GetDisplayDevice(0)->firstEnumerated);
        // The active display follows the chosen primary, not the position: record 0 is the active
        // one in the second row. With two records, 1 - primary is the other one.
        EXPECT_TRUE(GetDisplayDevice(c.primary)->active);
        EXPECT_FALSE(GetDisplayDevice(1 - c.primary)->active);
        EXPECT_EQ(GetDisplayDevice(1)->nativeWidth, 1920);
        EXPECT_EQ(GetDisplayDevice(1)->renderingHeight, 1080);
    }

    // Sorted by x, then y: the one at (0, 0) is primary even below another at x 0.
    DisplayListTestArguments({});
    // Enumerated as A, B, C but kept as A (0, -900), C (0, 0), B (1920, 0): C and A share x 0, so
    // y decides between them, and the primary is found at record 1.
    win32::SetMonitorDescriptionsForTests({DisplayListTestMonitor("A", 0, -900, 1600, 900),
                                           DisplayListTestMonitor("B", 1920, 0, 800, 600),
                                           DisplayListTestMonitor("C", 0, 0, 1920, 1080)});
    EnumerateDisplays();
    ASSERT_EQ(GetDisplayDeviceCount(), 3);
    EXPECT_EQ(std::string(GetDisplayDevice(0)->deviceName), "A");
    EXPECT_EQ(std::string(GetDisplayDevice(1)->deviceName), "C");
    EXPECT_EQ(std::string(GetDisplayDevice(2)->deviceName), "B");
    EXPECT_EQ(GetPrimaryDisplayIndex(), 1);
    EXPECT_EQ(GetDisplayDevice(1)->deviceIndex, 2); // the enumeration index stays
}

TEST_F(DisplayListTest, WithoutMultipleDisplaysNoDisplayIsActiveOrCanBeActivated)
{
    UseScreenManager();
    DescribeLeftAndPrimary();
    EnumerateDisplays();
    const int primary = GetPrimaryDisplayIndex();
    // The record itself is active here, so the refusals below come from the multiple-displays
    // switch and not from the record.
    ASSERT_TRUE(GetDisplayDevice(primary)->active);
    // Indexes 0 and 1 are listed, while -1, 2 and 8 fall outside the list of two; all are refused
    // alike while the switch is off.
    for (int index : {-1, 0, 1, 2, 8})
    {
        EXPECT_FALSE(IsDisplayActive(index)) << index;
        // No display has a negative size, so -7 still standing after the call proves that the
        // outputs were left alone.
        int width = -7, height = -7;
        GetDisplayRenderingSize(index, &width, &height);
        EXPECT_EQ(width, -7) << index;
        EXPECT_EQ(height, -7) << index;
        EXPECT_FALSE(ActivateDisplay(index, 800, 600, 60)) << index;
        EXPECT_FALSE(SetDisplayParams(index, 800, 600, 0, 0)) << index;
    }
    EXPECT_FALSE(GetScreenManagerWinPtr()->IsDesktopPopup());

    // Nothing is enumerated or activated again: turning the switch on is enough for the primary to
    // count as active.
    SetMultipleDisplaysEnabled(true);
    EXPECT_TRUE(IsDisplayActive(primary));
    EXPECT_FALSE(IsDisplayActive(1 - primary));
    int width = 0, height = 0;
    GetDisplayRenderingSize(primary, &width, &height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // Past the end stays false and unchanged also when enabled.
    for (int index : {-1, 2, 8})
    {
        EXPECT_FALSE(IsDisplayActive(index)) << index;
        width = height = -7;
        GetDisplayRenderingSize(index, &width, &height);
        EXPECT_EQ(width, -7) << index;
        EXPECT_FALSE(ActivateDisplay(index, 800, 600, 60)) << index;
    }
}

TEST_F(DisplayListTest, ActivationPreparesTheMainWindowOnceAndTakesTheRequestedSize)
{
    UseScreenManager();
    win32::SetMonitorDescriptionsForTests({DisplayListTestMonitor("\\\\.\\DISPLAY1", 0, 0, 1920, 1080),
                                           DisplayListTestMonitor("\\\\.\\DISPLAY2", 1920, 0, 1280, 1024),
                                           DisplayListTestMonitor("\\\\.\\DISPLAY3", 3200, 0, 1024, 768)});
    EnumerateDisplays();
    SetMultipleDisplaysEnabled(true);
    ScreenManagerWin* screen = GetScreenManagerWinPtr();

    // Index 0 takes the main window, which becomes a window of display 0's size.
    EXPECT_TRUE(ActivateDisplay(0, 0, 0, 0));
    EXPECT_EQ(GetDisplayDevice(0)->window, m_Window);
    EXPECT_TRUE(screen->IsDesktopPopup());
    EXPECT_FALSE(screen->IsFullScreen());
    EXPECT_EQ(screen->GetWidth(), 1920);
    EXPECT_EQ(screen->GetHeight(), 1080);
    // The main display is not an extra one, so activating it leaves this count at 0 and the loop
    // below can count from there.
    EXPECT_EQ(GetActivatedExtraDisplayCount(), 0);

    struct Case
    {
        int index, width, height, refresh;
        int expectedWidth, expectedHeight;
    };
    // A width of 0 drops the requested height too, so row 0 gives 1024 and not 600. Otherwise each
    // side is limited by itself: in the last row 2000 is cut to 1024 while 500 stays.
    const Case cases[] = {
        {1, 0, 600, 50, 1280, 1024},     // width 0 keeps the native size
        {1, 4000, 3000, 60, 1280, 1024}, // at most the native size
        {1, 800, 600, 75, 800, 600},
        {2, 2000, 500, 0, 1024, 500},
    };
    int count = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // No device to open the display on: the activation answers the preparation, the
        // display stays inactive.
        screen->SetResolutionImmediate(640, 480, false, 0); // the prepared state is kept
        EXPECT_TRUE(ActivateDisplay(c.index, c.width, c.height, c.refresh)) << c.width;
        const DisplayDevice* display = GetDisplayDevice(c.index);
        EXPECT_EQ(display->renderingWidth, c.expectedWidth) << c.width;
        EXPECT_EQ(display->renderingHeight, c.expectedHeight) << c.width;
        // The refresh rate is stored as requested, 0 included; unlike the size it is not replaced
        // by a value of the monitor.
        EXPECT_EQ(display->refreshRate, c.refresh) << c.width;
        EXPECT_FALSE(display->active) << c.width;
        // Counts activations and not displays: the three rows for display 1 and the one for
        // display 2 make 4.
        EXPECT_EQ(GetActivatedExtraDisplayCount(), ++count);
        EXPECT_EQ(screen->GetWidth(), 640) << "prepared once only";
    }
    // The main window moved to the primary display's monitor.
    win32::Rect rect{};
    ASSERT_TRUE(win32::GetWindowRect(m_Window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
}

TEST_F(DisplayListTest, ActivationFailsWhenTheMainWindowCannotBePreparedOrTheMonitorIsMissing)
{
    DisplayDevice primary;
    primary.nativeWidth = primary.renderingWidth = 1920;
    primary.nativeHeight = primary.renderingHeight = 1080;
    primary.available = primary.active = primary.firstEnumerated = true;
    // Neither available nor active is set on this record, which stands for a display whose monitor
    // is gone.
    DisplayDevice unplugged;
    unplugged.deviceIndex = 1;
    unplugged.nativeWidth = 1024;
    unplugged.nativeHeight = 768;
    SetDisplaysForTests({primary, unplugged}, 0);
    SetMultipleDisplaysEnabled(true);
    // No screen manager: nothing to prepare.
    EXPECT_FALSE(PrepareDesktopPopup());
    EXPECT_FALSE(ActivateDisplay(0, 0, 0, 0));
    UseScreenManager();
    EXPECT_FALSE(ActivateDisplay(1, 800, 600, 60)); // the monitor enumeration did not find it
    // The missing monitor is found out before the main window is touched: the window is not turned
    // into a popup and the activation is not counted.
    EXPECT_FALSE(GetScreenManagerWinPtr()->IsDesktopPopup());
    EXPECT_EQ(GetActivatedExtraDisplayCount(), 0);
}

TEST_F(DisplayListTest, DisplayParamsMoveTheDisplaysWindowAndAnswerFalse)
{
    DisplayDevice display;
    display.nativeWidth = display.renderingWidth = 1280;
    display.nativeHeight = display.renderingHeight = 1024;
    display.monitorX = display.windowX = 1920;
    display.available = display.active = true;
    display.window = m_Window;
    DisplayDevice primary;
    primary.nativeWidth = primary.renderingWidth = 1920;
    primary.nativeHeight = primary.renderingHeight = 1080;
    primary.available = primary.active = true;
    SetDisplaysForTests({primary, display}, 0);

    // The answer is false even though the change is made, so the record and the window's rectangle
    // are the evidence. Width 2000 is cut to the native 1280, and the offsets count from the
    // monitor's corner: 1920 + 10 = 1930 and 0 + 20 = 20.
    EXPECT_FALSE(SetDisplayParams(1, 2000, 600, 10, 20));
    // Points into the list and is not a snapshot: the checks after the second SetDisplayParams
    // read the new values through it.
    const DisplayDevice* record = GetDisplayDevice(1);
    EXPECT_EQ(record->renderingWidth, 1280);
    EXPECT_EQ(record->renderingHeight, 600);
    EXPECT_EQ(record->windowX, 1930);
    EXPECT_EQ(record->windowY, 20);
    win32::Rect rect{};
    ASSERT_TRUE(win32::GetWindowRect(m_Window, &rect));
    EXPECT_EQ(rect.left, 1930);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right - rect.left, 1280);
    EXPECT_EQ(rect.bottom - rect.top, 600);
    // Sizes below 1 keep the current rendering size.
    EXPECT_FALSE(SetDisplayParams(1, 0, -5, 0, 0));
    EXPECT_EQ(record->renderingWidth, 1280);
    EXPECT_EQ(record->renderingHeight, 600);
    EXPECT_EQ(record->windowX, 1920);
    // A display without a window keeps its record.
    EXPECT_FALSE(SetDisplayParams(0, 800, 600, 5, 5));
    EXPECT_EQ(GetDisplayDevice(0)->renderingWidth, 1920);
    EXPECT_EQ(GetDisplayDevice(0)->windowX, 0);
}

TEST_F(DisplayListTest, PointsFindTheirActiveDisplayCountingUpwards)
{
    DisplayDevice primary;
    primary.nativeWidth = primary.renderingWidth = 1920;
    primary.nativeHeight = primary.renderingHeight = 1080;
    primary.available = primary.active = true;
    // Starts as a copy, so it is available and active like the primary; the inactive record below
    // is copied from this one in turn.
    DisplayDevice right = primary;
    right.nativeWidth = right.renderingWidth = 1280;
    right.nativeHeight = right.renderingHeight = 1024;
    right.monitorX = right.windowX = 1920;
    // Counted downwards its rows run from 56 to 56 + 1024 = 1080, so both displays share a bottom
    // edge and y needs no shift between them: (2000, 1024) is still inside display 1, (2000, 1025)
    // is above it.
    right.monitorY = right.windowY = 56; // its top 1024 above display 0's bottom
    DisplayDevice inactive = right;
    inactive.active = false;
    inactive.monitorX = inactive.windowX = 3200;
    SetDisplaysForTests({primary, right, inactive}, 0);
    struct Case
    {
        int x, y;
        int display, relativeX, relativeY;
    };
    // A point on no active display answers display 0 as well, so the relative position of -1, -1
    // is what tells a miss from a hit. x 3300 would lie on the third display, which is passed over
    // because it is inactive.
    const Case cases[] = {
        {10, 20, 0, 10, 20},     {1919, 1080, 0, 1919, 1080}, {1920, 1, 1, 0, 1},  {2000, 1024, 1, 80, 1024},
        {2000, 1025, 0, -1, -1}, {3300, 500, 0, -1, -1},      {-5, 10, 0, -1, -1},
    };
    for (const Case& c : cases)
    {
        int rx = -1, ry = -1;
        EXPECT_EQ(DisplayFromPoint(c.x, c.y, &rx, &ry), c.display) << c.x << "," << c.y;
        EXPECT_EQ(rx, c.relativeX) << c.x << "," << c.y;
        EXPECT_EQ(ry, c.relativeY) << c.x << "," << c.y;
    }
}

// The in-memory Direct3D 11 device opens the extra display: a popup of its own on the monitor.
TEST_F(DisplayListTest, ActivatingAnExtraDisplayOpensItOnTheDirect3D11Device)
{
    // The same two monitors are described twice, here for the Direct3D adapter and below for the
    // window system. Names and rectangles have to agree, so change both descriptions together.
    d3d::AdapterDesc adapter;
    adapter.description = "display list adapter";
    adapter.dedicatedVideoMemory = 1ull << 30;
    d3d::MonitorDesc first;
    first.deviceName = "\\\\.\\DISPLAY1";
    first.desktopRect = {0, 0, 1920, 1080};
    first.modes = {{1920, 1080, 60, 1, 32}};
    // The copy takes over all fields of the first monitor, so whatever differs is set again, the
    // primary flag included.
    d3d::MonitorDesc second = first;
    second.deviceName = "\\\\.\\DISPLAY2";
    second.primary = false;
    second.desktopRect = {1920, 0, 3200, 1024};
    second.currentMode = {1280, 1024, 60, 1, 32};
    second.modes = {{1280, 1024, 60, 1, 32}};
    adapter.monitors = {first, second};
    d3d::SetAdaptersForTests({adapter});
    win32::SetMonitorDescriptionsForTests({DisplayListTestMonitor("\\\\.\\DISPLAY1", 0, 0, 1920, 1080),
                                           DisplayListTestMonitor("\\\\.\\DISPLAY2", 1920, 0, 1280, 1024)});
    // The list exists before the device, which keeps one record per listed display.
    EnumerateDisplays();
    InstallD3DDisplayBackEnd();
    GfxDevice* device = CreateGfxDeviceD3D11();
    ASSERT_NE(device, nullptr);
    delete SetGfxDevice(device);
    UseScreenManager();
    SetMultipleDisplaysEnabled(true);

    // Taken after the main window exists, so one window more means that the device opened its own
    // and did not reuse the main one.
    const int windowsBefore = win32::CountThreadWindows();
    EXPECT_TRUE(ActivateDisplay(1, 0, 0, 60));
    EXPECT_TRUE(GetDisplayDevice(1)->active);
    EXPECT_TRUE(IsDisplayActive(1));
    EXPECT_EQ(win32::CountThreadWindows(), windowsBefore + 1);
    // The device's records are indexed like the display list, so record 1 belongs to the display
    // just activated.
    SecondaryDisplayD3D11& opened =
        static_cast<GfxDeviceD3D11&>(GetRealGfxDevice()).GetSecondaryDisplays()[1];
    ASSERT_NE(opened.window, nullptr);
    win32::Rect rect{};
    ASSERT_TRUE(win32::GetWindowRect(opened.window, &rect));
    EXPECT_EQ(rect.left, 1920);
    EXPECT_EQ(rect.right - rect.left, 1280);
    // A second activation is refused by the device, and that answer is stored too.
    EXPECT_TRUE(ActivateDisplay(1, 0, 0, 60));
    EXPECT_FALSE(GetDisplayDevice(1)->active);
    EXPECT_EQ(GetActivatedExtraDisplayCount(), 2);
}

// A device that keeps the viewport it was given.
class DisplayListViewportDevice : public GfxDevice
{
public:
    DisplayListViewportDevice() : GfxDevice(kGfxRendererOpenGLCore) {}
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    // Starts at -1, a width no display has, so a device that was never given a viewport can be
    // told apart.
    RectInt viewport{-1, -1, -1, -1};
};

TEST_F(DisplayListTest, OpenGLWindowsOnExtraDisplaysHaveTheirOwnContexts)
{
    (void)kDisplayListOffscreenDriver;
    // Context state left by an earlier test is dropped first, and the class name is set before the
    // call that makes the master context. Where no context can be made, the test is skipped
    // instead of failing.
    ResetGLContextSetupForTests();
    SetGLWindowClassName(u"Test.DisplayListHidden");
    if (CreateMasterGLContext(kGfxLevelCore45) == 0)
    {
        ResetGLContextSetupForTests();
        GTEST_SKIP() << "no OpenGL context can be made here";
    }
    DisplayDevice primary;
    primary.nativeWidth = primary.renderingWidth = 1920;
    primary.nativeHeight = primary.renderingHeight = 1080;
    primary.available = primary.active = primary.firstEnumerated = true;
    DisplayDevice second;
    second.deviceIndex = 1;
    second.nativeWidth = 1280;
    second.nativeHeight = 1024;
    // The rendering size differs from the native 1280 x 1024, so the checks on the window and the
    // viewport show which of the two is used.
    second.renderingWidth = 320;
    second.renderingHeight = 200;
    second.monitorX = second.windowX = 1920;
    second.available = true;
    DisplayDevice unplugged = second;
    unplugged.deviceIndex = 2;
    unplugged.available = false;
    SetDisplaysForTests({primary, second, unplugged}, 0);

    // Begins with one record holding a made-up width. After the resize there is a record for each
    // of the three displays and the width is 0, so old records are replaced and not kept.
    std::vector<DisplayWindowGL> list(1);
    list[0].width = 5;
    ResizeDisplayWindowList(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].width, 0);
    // Neither the first-enumerated display, an unavailable one nor one past the list gets one.
    for (int index : {-1, 0, 2, 3})
        EXPECT_FALSE(CreateDisplayWindow(list, index)) << index;

    const size_t contextsBefore = GetGLContexts().size();
    ASSERT_TRUE(CreateDisplayWindow(list, 1));
    // A copy, because DestroyDisplayWindows sets the window and context in the list to null and
    // the checks after it still need the old values.
    const DisplayWindowGL record = list[1];
    ASSERT_NE(record.window, nullptr);
    ASSERT_NE(record.context, nullptr);
    EXPECT_EQ(record.displayIndex, 1);
    EXPECT_EQ(win32::GetWindowText(record.window), u"Zelva Secondary Display");
    EXPECT_NE(win32::GetWindowLongPtr(record.window, win32::GWL_STYLE) & win32::WS_POPUP, 0);
    EXPECT_TRUE(win32::IsWindowVisible(record.window));
    win32::Rect rect{};
    ASSERT_TRUE(win32::GetWindowRect(record.window, &rect));
    EXPECT_EQ(rect.left, 1920);
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 200);
    EXPECT_EQ(GetGLContexts().size(), contextsBefore + 1);
    EXPECT_EQ(GetGLContexts().count(record.context), 1u);
    EXPECT_FALSE(CreateDisplayWindow(list, 1)) << "one window per display";

    DisplayListViewportDevice device;
    // Display 0 has no window in this list, so the call fails and the viewport is left as it was.
    EXPECT_FALSE(MakeDisplayWindowCurrent(list, device, 0));
    EXPECT_EQ(device.viewport.width, -1);
    ASSERT_TRUE(MakeDisplayWindowCurrent(list, device, 1));
    EXPECT_EQ(win32::wglGetCurrentContext(), record.context->glContext);
    EXPECT_EQ(device.viewport.x, 0);
    EXPECT_EQ(device.viewport.width, 320);
    EXPECT_EQ(device.viewport.height, 200);
    ActivateDisplayWindowContexts(list);

    // Only what belongs to the list is destroyed: the number of contexts returns to that before
    // CreateDisplayWindow, so the master context remains.
    DestroyDisplayWindows(list);
    // The context is gone by now; its pointer serves only as a key for the lookup and must not be
    // followed.
    EXPECT_EQ(GetGLContexts().count(record.context), 0u);
    EXPECT_EQ(GetGLContexts().size(), contextsBefore);
    EXPECT_FALSE(win32::IsWindow(record.window));
    EXPECT_EQ(list[1].window, nullptr);
    EXPECT_EQ(list[1].context, nullptr);

    // The display windows' contexts are already destroyed here. The current and master contexts go
    // next, and the setup state is reset last, ready for another test.
    DestroyCurrentGraphicsContext();
    DestroyMasterGraphicsContext();
    ResetGLContextSetupForTests();
}
} // namespace
