#include "Runtime/WindowsPlayer/Display/ScreenSelector.h"

#include "Runtime/WindowsPlayer/PlayerPrefs.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include <gtest/gtest.h>

TEST(ScreenSelector, WhenTheSettingsAskForTheDialog)
{
    const struct
    {
        int setting;
        bool modifier, option, shown;
    } cases[] = {
        {0, true, true, false}, {1, false, false, true}, {2, false, false, false}, {2, true, false, true},
        {2, false, true, true}, {3, true, true, false},  {-1, true, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShouldShowScreenSelector(c.setting, c.modifier, c.option), c.shown)
            << c.setting << " " << c.modifier << " " << c.option;
}

TEST(ScreenSelector, MonitorAndResolutionEntries)
{
    EXPECT_EQ(GetScreenSelectorMonitorEntries(1), std::vector<std::string>{"Display 1"});
    EXPECT_EQ(GetScreenSelectorMonitorEntries(2),
              (std::vector<std::string>{"Display 1 (Left)", "Display 2 (Right)"}));
    EXPECT_EQ(GetScreenSelectorMonitorEntries(3),
              (std::vector<std::string>{"Display 1 (Left)", "Display 2", "Display 3 (Right)"}));
    EXPECT_TRUE(GetScreenSelectorMonitorEntries(0).empty());
    EXPECT_EQ(FormatScreenSelectorResolution(1920, 1080), "1920 x 1080");
    EXPECT_EQ(FormatScreenSelectorResolution(768, 1024), "768 x 1024 (rotated)");
    EXPECT_EQ(FormatScreenSelectorResolution(800, 800), "800 x 800");
}

TEST(ScreenSelector, JoystickCaptureTakesTheLargestMoveAboveThreshold)
{
    using Axes = std::vector<std::vector<float>>;
    const Axes rest = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const struct
    {
        const char* what;
        Axes current;
        bool found;
        int joystick, axis;
    } cases[] = {
        {"exactly 0.3 is not taken", {{0, 0, 0}, {0.3f, 0, 0}, {0, -0.3f, 0}}, false, 0, 0},
        {"just above", {{0, 0, 0}, {0, 0.31f, 0}, {0, 0, 0}}, true, 1, 1},
        {"the largest move wins", {{0, 0, 0}, {0.5f, 0, 0}, {0, 0, -0.9f}}, true, 2, 2},
        {"the first of equal moves", {{0, 0, 0}, {0, 0.6f, 0}, {0.6f, 0, 0}}, true, 1, 1},
        {"the combined entry 0 is skipped", {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}}, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        int joystick = -1, axis = -1;
        EXPECT_EQ(PickCapturedJoystickAxis(rest, c.current, joystick, axis), c.found) << c.what;
        if (c.found)
        {
            EXPECT_EQ(joystick, c.joystick) << c.what;
            EXPECT_EQ(axis, c.axis) << c.what;
        }
    }
}

namespace
{
class ScreenSelectorShellTest : public shelltest::PlayerShellTest
{
};
} // namespace

// Asked for by the settings: the defaults are written, the start goes on (no window can be
// shown to a person); a stored choice is kept.
TEST_F(ScreenSelectorShellTest, AskedForWritesTheDefaultsAndGoesOn)
{
    PlayerPrefs::DeleteAll();
    m_PlayerSettings->displayResolutionDialog = 1;
    m_PlayerSettings->defaultScreenWidth = 1024;
    m_PlayerSettings->defaultScreenHeight = 768;
    m_PlayerSettings->defaultIsFullScreen = false;
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 600);
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), 1024);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", -1), 600);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
    EXPECT_TRUE(PlayerPrefs::HasKey("ZelvaSelectMonitor"));

    // Not asked for: nothing is written.
    PlayerPrefs::DeleteAll();
    m_PlayerSettings->displayResolutionDialog = 0;
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Resolution Width"));
    PlayerPrefs::DeleteAll();
}
