/*
 * Checks the display queries first against the default monitor and then against a two-monitor
 * layout put in its place. The monitor list outlasts the call that sets it, since later queries
 * answer from it, so the fixture's teardown passes an empty list after each test. The mode test
 * sets no list and relies on the default display.
 */
#include "Platform/Win32/Display.h"

#include <gtest/gtest.h>

using namespace win32;

class DisplayTest : public ::testing::Test
{
protected:
    void TearDown() override { SetMonitorDescriptionsForTests({}); }
};

TEST_F(DisplayTest, ModesAreListedAndTestedButTheDisplayModeNeverChanges)
{
    DevMode mode;
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.pelsWidth, 1920u);
    EXPECT_EQ(mode.pelsHeight, 1080u);
    EXPECT_EQ(mode.displayFrequency, 60u);
    uint32_t count = 0;
    // Indexes run from 0 until one is refused, so 0 to 11 succeed and 12 ends the loop.
    while (EnumDisplaySettingsA(nullptr, count, &mode))
        ++count;
    EXPECT_EQ(count, 12u);
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY9", 0, &mode));

    DevMode request;
    request.fields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    request.pelsWidth = 800;
    request.pelsHeight = 600;
    request.bitsPerPel = 32;
    EXPECT_EQ(ChangeDisplaySettingsA(&request, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(ChangeDisplaySettingsA(&request, 0), DISP_CHANGE_FAILED);
    request.pelsWidth = 801;
    EXPECT_EQ(ChangeDisplaySettingsA(&request, CDS_TEST), DISP_CHANGE_BADMODE);
}

TEST_F(DisplayTest, TheVirtualScreenBoundsEveryMonitorAndThePrimaryIsFound)
{
    MonitorDescription left;
    left.deviceName = "\\\\.\\DISPLAY2";
    left.rect = Rect{-1280, 100, 0, 1124};
    left.primary = false;
    MonitorDescription main;
    main.deviceName = "\\\\.\\DISPLAY1";
    SetMonitorDescriptionsForTests({left, main});
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
    // The main monitor keeps its default rectangle, 1920 wide at the origin. The bounds run from x
    // -1280 to 1920, which is 3200, and from y 0 to the left monitor's bottom, 1124.
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1124);
    HMONITOR primary = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
    EXPECT_EQ(GetMonitorIndex(primary), 1);
    EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(GetMonitorByIndex(2), nullptr);
}
