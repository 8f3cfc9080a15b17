#include "Runtime/WindowsPlayer/Display/WindowDisplaySetup.h"

#include "Platform/D3D/D3DCommon.h"
#include "Platform/Win32/Display.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Display/D3DDisplayBackEnd.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <utility>
#include <vector>

using namespace win32;

namespace
{
class WindowDisplaySetupTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearErrorDetails(); }
    void TearDown() override
    {
        delete SetGfxDevice(nullptr);
        SetDisplayBackEndHooks(DisplayBackEndHooks{});
        // The in-memory adapters describe the monitors there were when they were made: they
        // are made again from the default monitors.
        SetMonitorDescriptionsForTests({});
        d3d::SetAdaptersForTests({});
        ClearErrorDetails();
    }
    // A device of the given renderer that draws nothing: the switch only needs its type.
    void UseRenderer(GfxDeviceRenderer renderer) { delete SetGfxDevice(new GfxDevice(renderer)); }
};

DisplayMode Mode(int width, int height, std::vector<DisplayModeFormat> formats = {{60, 32}})
{
    return DisplayMode{width, height, std::move(formats)};
}

TEST_F(WindowDisplaySetupTest, ClosestModeWeighsTheDesktopAndPortraitSizes)
{
    WindowDisplaySetup setup;
    setup.desktopWidth = 1920;
    setup.desktopHeight = 1080;
    setup.modes = {Mode(1680, 1050), Mode(1920, 1080)};
    // Windowed: a mode not smaller than the desktop costs 1048576 more, so 1680 x 1050 (270)
    // beats the exact size; full screen takes the exact size.
    EXPECT_EQ(setup.FindClosestDisplayMode(1920, 1080, false), 0);
    EXPECT_EQ(setup.FindClosestDisplayMode(1920, 1080, true), 1);
    // A portrait mode costs 16 times as much: 1080 x 1920 loses to a landscape size far off.
    setup.modes = {Mode(1080, 1920), Mode(1280, 720)};
    EXPECT_EQ(setup.FindClosestDisplayMode(1080, 1900, true), 1);
    setup.modes.clear();
    EXPECT_EQ(setup.FindClosestDisplayMode(800, 600, true), -1);
}

// A request no mode is near (a damaged stored size) still finds the closest mode: every cost is
// counted in 64 bits and the search starts above them all.
TEST_F(WindowDisplaySetupTest, ARequestFarFromEveryModeStillFindsTheClosest)
{
    WindowDisplaySetup setup;
    setup.desktopWidth = 1920;
    setup.desktopHeight = 1080;
    setup.modes = {Mode(640, 480), Mode(1920, 1080), Mode(1080, 1920)};
    const struct
    {
        const char* name;
        int width, height;
        bool fullscreen;
        int expected;
    } cases[] = {
        // Windowed, the desktop's own size costs 1048576 more.
        {"largest width, windowed", INT_MAX, 1080, false, 0},
        {"largest width, full screen", INT_MAX, 1080, true, 1},
        {"largest sizes, full screen", INT_MAX, INT_MAX, true, 1},
        {"smallest sizes, windowed", INT_MIN, INT_MIN, false, 0},
        {"smallest width, full screen", INT_MIN, 600, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setup.FindClosestDisplayMode(c.width, c.height, c.fullscreen), c.expected);
    }
}

TEST_F(WindowDisplaySetupTest, ModesSortLandscapeFirstThenByWidthAndHeight)
{
    WindowDisplaySetup setup;
    setup.modes = {Mode(600, 800), Mode(1024, 768), Mode(800, 800), Mode(800, 600), Mode(480, 640)};
    setup.SortModes();
    std::vector<std::pair<int, int>> sizes;
    for (const DisplayMode& mode : setup.modes)
        sizes.emplace_back(mode.width, mode.height);
    const std::vector<std::pair<int, int>> expected = {
        {800, 600}, {800, 800}, {1024, 768}, {480, 640}, {600, 800}};
    EXPECT_EQ(sizes, expected);
}

TEST_F(WindowDisplaySetupTest, BestRefreshRateCountsOnlyRatesOfferedWithEveryDepth)
{
    WindowDisplaySetup setup;
    setup.desktopRefreshRate = 75;
    setup.modes = {Mode(1024, 768, {{60, 32}, {75, 32}, {60, 16}, {90, 32}, {90, 16}}),
                   Mode(800, 600, {{0, 32}}), Mode(640, 480, {})};
    struct Case
    {
        int mode, preferred, expected;
    };
    const Case cases[] = {
        {0, 75, 60},             // 75 lacks 16 bits: 60 and 90 are equally far, the lower wins
        {0, 80, 90}, {0, 0, 60}, // 0 prefers the desktop's 75
        {1, 60, 0},  {2, 60, 0}, {3, 60, 0}, {-1, 60, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setup.GetBestRefreshRate(c.mode, c.preferred), c.expected) << c.mode << " " << c.preferred;
}

TEST_F(WindowDisplaySetupTest, DesktopSettingsGiveTheModesOfEveryRendererWithoutASourceOfItsOwn)
{
    WindowDisplaySetup setup;
    setup.EnumerateDisplayModes();
    EXPECT_FALSE(setup.modesEnumerated) << "no device: nothing is enumerated";

    MonitorDescription monitor;
    monitor.deviceName = "\\\\.\\DISPLAY1";
    monitor.currentMode = MonitorMode{1280, 1024, 75, 32};
    monitor.rect = Rect{0, 0, 1280, 1024};
    monitor.modes = {
        {320, 240, 60, 32}, {1280, 1024, 75, 32}, {800, 600, 60, 32}, {800, 600, 60, 16}, {1024, 768, 60, 8}};
    SetMonitorDescriptionsForTests({monitor});
    UseRenderer(kGfxRendererOpenGLCore);
    WindowDisplaySetup fresh;
    fresh.EnumerateDisplayModes();
    ASSERT_TRUE(fresh.modesEnumerated);
    ASSERT_EQ(fresh.modes.size(), 2u); // too small and 8 bits are left out
    EXPECT_EQ(fresh.modes[0].width, 800);
    EXPECT_EQ(fresh.modes[0].formats.size(), 2u);
    EXPECT_EQ(fresh.modes[1].width, 1280);
    EXPECT_EQ(fresh.desktopWidth, 1280);
    EXPECT_EQ(fresh.desktopRefreshRate, 75);
}

// The record of a resolution request: the size, full-screen state and preferred rate.
GfxDisplaySettings Requested(int width, int height, bool fullScreen, int refreshRate = 0)
{
    GfxDisplaySettings display;
    display.width = width;
    display.height = height;
    display.fullScreen = fullScreen;
    display.refreshRate = refreshRate;
    return display;
}

TEST_F(WindowDisplaySetupTest, OpenGLFullScreenBelowTheMonitorSizeIsPillarboxedIntoAnOffscreenImage)
{
    UseRenderer(kGfxRendererOpenGLCore);
    WindowDisplaySetup setup;
    int results[4] = {4, 4, 4, 0};
    ASSERT_TRUE(
        setup.SwitchResolution(kGfxRendererOpenGLCore, false, false, Requested(800, 600, true), results));
    EXPECT_TRUE(setup.isFullscreen);
    EXPECT_EQ(setup.currentWidth, 800);
    EXPECT_EQ(setup.currentHeight, 600);
    EXPECT_EQ(setup.windowWidth, 1920);
    EXPECT_EQ(setup.windowHeight, 1080);
    EXPECT_EQ(setup.letterboxX, 240);
    EXPECT_EQ(setup.letterboxWidth, 1440);
    EXPECT_EQ(setup.letterboxY, 0);
    EXPECT_EQ(setup.letterboxHeight, 1080);
    EXPECT_FLOAT_EQ(setup.letterboxScaleX, 800.0f / 1440.0f);
    EXPECT_TRUE(setup.offscreenActive);
    EXPECT_EQ(setup.offscreenWidth, 800);
    DevMode desktop;
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &desktop));
    EXPECT_EQ(desktop.pelsWidth, 1920u) << "the display mode itself never changes";

    // Back to a window: no offscreen image, the letterbox is the window.
    ASSERT_TRUE(
        setup.SwitchResolution(kGfxRendererOpenGLCore, false, false, Requested(1024, 768, false), results));
    EXPECT_FALSE(setup.offscreenActive);
    EXPECT_EQ(setup.letterboxX, 0);
    EXPECT_EQ(setup.windowedWidth, 1024);
}

TEST_F(WindowDisplaySetupTest, ASizeBelowOnePixelTakesOnePixel)
{
    // Sizes a game's script may hand to Screen.SetResolution: none may reach the window, the
    // screen size the scripts read or the stored preferences as a negative or empty size.
    struct Case
    {
        const char* name;
        int width, height;
        bool fullscreen;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"zero", 0, 0, false, 1, 1},
        {"negative", -5, -7, false, 1, 1},
        {"extremes", INT_MIN, INT_MAX, false, 1, 1080},
        {"negative full screen", -5, -7, true, 1, 1},
        {"zero height full screen", 640, 0, true, 640, 1},
    };
    UseRenderer(kGfxRendererOpenGLCore);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WindowDisplaySetup setup;
        int results[4] = {4, 4, 4, 0};
        ASSERT_TRUE(setup.SwitchResolution(kGfxRendererOpenGLCore, false, false,
                                           Requested(c.width, c.height, c.fullscreen), results));
        EXPECT_EQ(setup.currentWidth, c.expectedWidth);
        EXPECT_EQ(setup.currentHeight, c.expectedHeight);
        EXPECT_GE(setup.windowWidth, 1);
        EXPECT_GE(setup.windowHeight, 1);
        EXPECT_GE(setup.letterboxWidth, 1);
        EXPECT_GE(setup.letterboxHeight, 1);
    }
}

std::vector<std::pair<int, int>> gAttempts;
std::vector<bool> gAttemptExclusive;
bool RefuseEverySize(int, HWND, int, int, bool exclusive, bool, GfxDisplaySettings display, int*)
{
    gAttempts.emplace_back(display.width, display.height);
    gAttemptExclusive.push_back(exclusive);
    return false;
}

TEST_F(WindowDisplaySetupTest, ARefusedFullScreenSwitchTriesLowerModesThenAWindow)
{
    UseRenderer(kGfxRendererD3D11);
    DisplayBackEndHooks hooks;
    hooks.setResolution = RefuseEverySize;
    SetDisplayBackEndHooks(hooks);
    gAttempts.clear();
    gAttemptExclusive.clear();
    WindowDisplaySetup setup;
    int results[4] = {4, 4, 4, 0};
    EXPECT_FALSE(setup.SwitchResolution(kGfxRendererD3D11, true, false, Requested(1024, 768, true), results));
    // The default monitor lists 640x480, 800x600, 1024x768, 1280x720, 1280x1024, 1920x1080.
    const std::vector<std::pair<int, int>> expected = {{1024, 768}, {800, 600}, {640, 480}, {1024, 768}};
    EXPECT_EQ(gAttempts, expected);
    const std::string details = GetErrorDetails();
    EXPECT_NE(details.find("Switching to resolution 1024x768 failed, trying lower one"), std::string::npos);
    EXPECT_EQ(details.rfind("All resolution switches have failed"), details.size() - 35);
}

std::vector<GfxDisplaySettings> gHandedDisplay;
bool AcceptAndRecordDisplay(int, HWND, int, int, bool, bool, GfxDisplaySettings display, int*)
{
    gHandedDisplay.push_back(display);
    return true;
}

// The record reaches the back end by value: its size, full-screen state, vertical sync and
// switches as asked; its samples only after they are fitted to the video memory (none known
// here, so never more than asked for).
TEST_F(WindowDisplaySetupTest, TheBackEndGetsTheDisplayRecordOfTheSwitch)
{
    UseRenderer(kGfxRendererD3D11);
    DisplayBackEndHooks hooks;
    hooks.setResolution = AcceptAndRecordDisplay;
    SetDisplayBackEndHooks(hooks);
    const struct
    {
        const char* name;
        int width, height;
        bool fullScreen;
        int samples, vSyncCount;
        bool warp;
    } cases[] = {
        {"none asked for", 800, 600, false, 0, 0, false},
        {"four samples, every second blank", 640, 480, false, 4, 2, false},
        {"one sample, every blank, full screen", 1024, 768, true, 1, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gHandedDisplay.clear();
        GfxDisplaySettings display = Requested(c.width, c.height, c.fullScreen);
        display.samples = c.samples;
        display.vSyncCount = c.vSyncCount;
        display.switches.driverTypeWarp = c.warp;
        WindowDisplaySetup setup;
        int results[4] = {4, 4, 4, 0};
        ASSERT_TRUE(setup.SwitchResolution(kGfxRendererD3D11, false, false, display, results));
        ASSERT_EQ(gHandedDisplay.size(), 1u);
        const GfxDisplaySettings& handed = gHandedDisplay[0];
        EXPECT_EQ(handed.width, c.width);
        EXPECT_EQ(handed.height, c.height);
        EXPECT_EQ(handed.fullScreen, c.fullScreen);
        EXPECT_EQ(handed.vSyncCount, c.vSyncCount);
        EXPECT_LE(handed.samples, c.samples);
        EXPECT_EQ(handed.switches.driverTypeWarp, c.warp);
    }
}

MonitorDescription PlacementTestMonitor(const char* name, int x, int y, int width, int height)
{
    MonitorDescription monitor;
    monitor.deviceName = name;
    monitor.rect = {x, y, x + width, y + height};
    monitor.primary = x == 0 && y == 0;
    monitor.currentMode = {std::uint32_t(width), std::uint32_t(height), 60, 32};
    monitor.modes = {monitor.currentMode};
    return monitor;
}

TEST_F(WindowDisplaySetupTest, WindowsAreClampedToTheVirtualScreenAndCentredOnTheirMonitor)
{
    // A 1920 x 1080 primary and a 1280 x 1024 to its right: the virtual screen is 3200 x 1080.
    SetMonitorDescriptionsForTests(
        {PlacementTestMonitor("A", 0, 0, 1920, 1080), PlacementTestMonitor("B", 1920, 0, 1280, 1024)});
    EnumerateDisplays();
    WindowClass windowClass;
    windowClass.windowProcedure = &DefWindowProc;
    windowClass.className = u"Test.PlacementWindow";
    ASSERT_NE(RegisterClass(windowClass), 0);
    HWND window = CreateWindowEx(0, u"Test.PlacementWindow", u"", 0, 5, 5, 320, 240, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    struct Case
    {
        int width, height;
        bool fullscreen;
        int monitor;   // the selected monitor, -1: the primary
        Rect expected; // left, top, right, bottom
    };
    const Case cases[] = {
        {800, 600, false, -1, {560, 240, 1360, 840}}, // fits the monitor: centred on it
        {801, 601, false, -1, {559, 239, 1360, 840}}, // odd margins round toward zero
        {2500, 900, false, -1, {350, 90, 2850, 990}}, // wider than the monitor: the virtual screen
        {4000, 2000, false, -1, {0, 0, 3200, 1080}},  // clamped to the virtual screen
        {800, 600, true, -1, {0, 0, 1920, 1080}},     // full screen covers the monitor
        {800, 600, false, 1, {2160, 212, 2960, 812}}, // the second monitor
        {800, 600, true, 1, {1920, 0, 3200, 1024}},   //
        {800, 600, false, 7, {2160, 212, 2960, 812}}, // an index past the list: the last display
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        SetSelectedMonitorIndex(c.monitor);
        ASSERT_TRUE(SetWindowPos(window, nullptr, 5, 5, 320, 240, SWP_NOZORDER));
        WindowDisplaySetup setup;
        ASSERT_EQ(setup.virtualWidth, 3200);
        setup.AttachWindow(window);
        setup.RecordResolution(c.width, c.height, c.fullscreen, 0);
        Rect rect{};
        ASSERT_TRUE(GetWindowRect(window, &rect));
        EXPECT_EQ(rect.left, c.expected.left)
            << c.width << "x" << c.height << " fs" << c.fullscreen << " m" << c.monitor;
        EXPECT_EQ(rect.top, c.expected.top)
            << c.width << "x" << c.height << " fs" << c.fullscreen << " m" << c.monitor;
        EXPECT_EQ(rect.right, c.expected.right)
            << c.width << "x" << c.height << " fs" << c.fullscreen << " m" << c.monitor;
        EXPECT_EQ(rect.bottom, c.expected.bottom)
            << c.width << "x" << c.height << " fs" << c.fullscreen << " m" << c.monitor;
    }
    SetSelectedMonitorIndex(-1);
    DestroyWindow(window);
    UnregisterClass(u"Test.PlacementWindow", nullptr);
    SetMonitorDescriptionsForTests({});
    EnumerateDisplays();
}

TEST_F(WindowDisplaySetupTest, DXGIModesWithoutARefreshDenominatorAreEnteredAtZeroHertz)
{
    d3d::AdapterDesc adapter;
    adapter.description = "refresh test adapter";
    d3d::MonitorDesc monitor;
    monitor.deviceName = "\\\\.\\DISPLAY1";
    monitor.modes = {{1280, 720, 60, 0, 32}, {1600, 900, 120000, 1001, 32}, {1920, 1080, 60, 1, 32}};
    adapter.monitors = {monitor};
    d3d::SetAdaptersForTests({adapter});
    InstallD3DDisplayBackEnd();
    UseRenderer(kGfxRendererD3D11);
    WindowDisplaySetup setup;
    setup.EnumerateDisplayModes();
    d3d::SetAdaptersForTests({});
    struct Case
    {
        int width, height, refreshRate;
    };
    const Case cases[] = {{1280, 720, 0}, {1600, 900, 119}, {1920, 1080, 60}};
    for (const Case& c : cases)
    {
        bool found = false;
        for (const DisplayMode& mode : setup.modes)
        {
            if (mode.width != c.width || mode.height != c.height)
                continue;
            found = true;
            ASSERT_EQ(mode.formats.size(), 1u) << c.width;
            EXPECT_EQ(mode.formats[0].refreshRate, c.refreshRate) << c.width;
            EXPECT_EQ(mode.formats[0].bitsPerPixel, 32) << c.width;
        }
        EXPECT_TRUE(found) << c.width << "x" << c.height;
    }
}
} // namespace
