/*
 * Checks the start-up screen selector in two ways: its helper functions are run over small tables
 * of inputs, and the whole dialog is run through ShowScreenSelector() with a scripted step in
 * place of a user. While the dialog waits, it calls PersonLooks, which passes the call on to the
 * step held in the process-wide Person(). A step reads controls, clicks, and copies what it saw
 * into the test's locals, which are compared after ShowScreenSelector() has returned. Player
 * settings and stored preferences are the input, and the return value, the preferences and the
 * input axes are the outcome, so tests clear the preferences before they start.
 */
#include "Runtime/WindowsPlayer/Display/ScreenSelector.h"

#include "Platform/Win32/Registry.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unistd.h>

TEST(ScreenSelector, WhenTheSettingsAskForTheDialog)
{
    // Settings 0 and 1 decide alone: 0 stays hidden even with both flags set, 1 shows with
    // neither. Setting 2 shows when at least one of the flags is set. Values outside 0 to 2 (3 and
    // -1 here) count as hidden, whatever the flags say.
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
    // A side is named from two displays on, and just for the first and the last entry; with three,
    // the middle one keeps its plain number.
    EXPECT_EQ(GetScreenSelectorMonitorEntries(2),
              (std::vector<std::string>{"Display 1 (Left)", "Display 2 (Right)"}));
    EXPECT_EQ(GetScreenSelectorMonitorEntries(3),
              (std::vector<std::string>{"Display 1 (Left)", "Display 2", "Display 3 (Right)"}));
    EXPECT_TRUE(GetScreenSelectorMonitorEntries(0).empty());
    EXPECT_EQ(FormatScreenSelectorResolution(1920, 1080), "1920 x 1080");
    // Rotated means higher than wide: 768 x 1024 gets the mark, while equal sides (800 x 800) do
    // not.
    EXPECT_EQ(FormatScreenSelectorResolution(768, 1024), "768 x 1024 (rotated)");
    EXPECT_EQ(FormatScreenSelectorResolution(800, 800), "800 x 800");
}

TEST(ScreenSelector, JoystickCaptureTakesTheLargestMoveAboveThreshold)
{
    using Axes = std::vector<std::vector<float>>;
    // The outer index is the joystick, the inner one the axis. With zeros at rest, a value in a
    // case is itself the move. Its size counts, not its sign: -0.9 on joystick 2 beats 0.5 on
    // joystick 1.
    const Axes rest = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const struct
    {
        const char* what;
        Axes current;
        // Where this is false, the joystick and axis of the row are filler that the loop does not
        // compare.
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
// Gives the shared fixture a suite name of its own; it adds no set-up.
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
    // Just the height is stored beforehand, so the defaults must be filled in key by key: the
    // width becomes 1024 from the settings and the height stays 600, not 768.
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
    // The call returns true in both halves of this test, so the missing key is what shows that the
    // defaults were not written.
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Resolution Width"));
    PlayerPrefs::DeleteAll();
}

// The dialog by its messages: a stand-in for the person in front of it takes one step each
// time the dialog waits (the window layer calls it), reading what the dialog shows through
// the control messages and clicking through the layer's input calls.
namespace
{
// The script for one test. A step returns true to let the dialog go on and false to have it
// closed, which counts as a cancel. looks runs on across nested dialogs, so the capture prompt
// uses up a number as well.
struct SelectorPerson
{
    std::function<bool(win32::HWND dialog, int resourceId, int look)> step;
    int looks = 0;
};
// PersonLooks is a plain function and can capture nothing, so it reaches the current script
// through this one static object.
SelectorPerson& Person()
{
    static SelectorPerson person;
    return person;
}
bool PersonLooks(win32::HWND dialog, int resourceId)
{
    // The count goes up before the step is called, so a script sees its first look as 1, and the
    // 51st look is refused without reaching it. An empty step is refused too, since calling an
    // empty std::function throws.
    SelectorPerson& person = Person();
    // A dialog that keeps waiting for more than the script does is closed (the test fails on
    // the count), never waited on for ever.
    if (++person.looks > 50 || !person.step)
        return false;
    return person.step(dialog, resourceId, person.looks);
}

std::vector<std::string> ComboEntries(win32::HWND page, int id)
{
    std::vector<std::string> entries;
    // A count of zero or less gives an empty list. In the loop the length is asked for first,
    // because CB_GETLBTEXT is handed just an address and the string must already be large enough.
    const int count = int(win32::SendDlgItemMessage(page, id, win32::CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        std::string text(
            size_t(win32::SendDlgItemMessage(page, id, win32::CB_GETLBTEXTLEN, win32::WPARAM(i), 0)), '\0');
        win32::SendDlgItemMessage(page, id, win32::CB_GETLBTEXT, win32::WPARAM(i),
                                  reinterpret_cast<win32::LPARAM>(text.data()));
        entries.push_back(text);
    }
    return entries;
}

std::string ListCell(win32::HWND list, int row, int column)
{
    // The row travels in the message's WPARAM and the column in the item, which also brings the
    // text back.
    win32::LVItem item;
    item.iSubItem = column;
    win32::SendMessage(list, win32::LVM_GETITEMTEXTA, win32::WPARAM(row),
                       reinterpret_cast<win32::LPARAM>(&item));
    return item.text;
}

class SelectorTestDevice : public GfxDevice
{
public:
    SelectorTestDevice() : GfxDevice(kGfxRendererNull) {}
};

class ScreenSelectorDialogTest : public shelltest::PlayerShellTest
{
protected:
    void SetUp() override
    {
        shelltest::PlayerShellTest::SetUp();
        // A skip in the base set-up returns from that function alone, so it has to be asked for
        // here before anything global is changed.
        if (IsSkipped())
            return;
        // Preferences of this process alone: CTest runs the shell tests side by side, and the
        // store may have found its folder before this test set the environment.
        m_SelectorConfig = ::testing::TempDir() + "selector-config-" + std::to_string(getpid());
        setenv("XDG_CONFIG_HOME", m_SelectorConfig.c_str(), 1);
        registry::SetStoreFolder(m_SelectorConfig + "/zelva-registry");
        PlayerPrefs::DeleteAll();
        m_PlayerSettings->displayResolutionDialog = 1;
        m_PlayerSettings->productName = "Sample";
        m_PlayerSettings->defaultScreenWidth = 1024;
        m_PlayerSettings->defaultScreenHeight = 768;
        m_PlayerSettings->defaultIsFullScreen = true;
        m_Input->Reset();
        // One display unless a test calls this again with more.
        SetDisplaysForTests(std::vector<DisplayDevice>(1), 0);
        // The screen manager lists the monitor's modes once a device exists.
        m_PreviousDevice = SetGfxDevice(&m_Device);
        Person() = SelectorPerson{};
        win32::SetDialogViewer(&PersonLooks);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped SetUp too. Without this check the code below
        // would put back a device that was never saved.
        if (IsSkipped())
            return;
        // The global device must stop pointing at m_Device before the fixture, which owns it, is
        // destroyed.
        SetGfxDevice(m_PreviousDevice);
        win32::SetDialogViewer(nullptr);
        // The script holds references to locals of the test body, which has ended by now.
        Person() = SelectorPerson{};
        SetDisplaysForTests({}, 0);
        // Must come before the store folder is reset, so that the deletion goes to this test's own
        // store.
        PlayerPrefs::DeleteAll();
        registry::SetStoreFolder(std::string());
        shelltest::PlayerShellTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(m_SelectorConfig, ignored);
    }
    std::string m_SelectorConfig;
    SelectorTestDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};
} // namespace

TEST_F(ScreenSelectorDialogTest, QuitEndsTheStartAndNothingIsShownWithoutAPerson)
{
    std::string title;
    std::vector<std::string> monitors;
    Person().step = [&](win32::HWND dialog, int resourceId, int)
    {
        EXPECT_EQ(resourceId, kScreenSelectorDialog);
        title = win32::GetWindowTextA(dialog);
        // The pages exist while the dialog is open, so their controls have to be read inside the
        // step; the check after the run expects page 0 to be null.
        monitors = ComboEntries(GetScreenSelectorPage(0), kScreenSelectorMonitor);
        // This click is what ends the dialog; the true returned below does not.
        EXPECT_TRUE(win32::ClickDialogButton(dialog, win32::IDCANCEL));
        return true;
    };
    EXPECT_FALSE(ShowScreenSelector());
    EXPECT_EQ(title, "Sample Configuration");
    EXPECT_EQ(monitors, std::vector<std::string>{"Display 1"});
    EXPECT_EQ(GetScreenSelectorPage(0), nullptr) << "the pages outlived the dialog";

    // The person closes the window instead: a cancel as well.
    Person() = SelectorPerson{};
    Person().step = [](win32::HWND, int, int) { return false; };
    EXPECT_FALSE(ShowScreenSelector());

    // Nobody to show it to: not shown, the start goes on.
    win32::SetDialogViewer(nullptr);
    // The settings still ask for the dialog, so the missing viewer alone turns the false above
    // into true.
    EXPECT_TRUE(ShowScreenSelector());
}

TEST_F(ScreenSelectorDialogTest, PlayStoresWhatThePersonChose)
{
    std::vector<DisplayDevice> displays(2);
    displays[1].monitorX = 1920;
    SetDisplaysForTests(displays, 0);
    // With two displays the index 5 is cut to 1, which selectedMonitor checks below.
    PlayerPrefs::SetInt("ZelvaSelectMonitor", 5); // beyond the list: the last display
    std::vector<std::string> monitors, resolutions;
    int selectedMonitor = -1, selectedResolution = -1;
    bool windowed = true;
    Person().step = [&](win32::HWND dialog, int, int)
    {
        win32::HWND graphics = GetScreenSelectorPage(0);
        // The initial state is read in full before the first click changes it.
        monitors = ComboEntries(graphics, kScreenSelectorMonitor);
        resolutions = ComboEntries(graphics, kScreenSelectorResolution);
        selectedMonitor =
            int(win32::SendDlgItemMessage(graphics, kScreenSelectorMonitor, win32::CB_GETCURSEL, 0, 0));
        selectedResolution =
            int(win32::SendDlgItemMessage(graphics, kScreenSelectorResolution, win32::CB_GETCURSEL, 0, 0));
        windowed = win32::IsDlgButtonChecked(graphics, kScreenSelectorWindowed) == win32::BST_CHECKED;
        EXPECT_FALSE(win32::IsWindowVisible(win32::GetDlgItem(graphics, kScreenSelectorStereo)));
        // Windowed, 800 x 600, the first display.
        EXPECT_TRUE(win32::ClickDialogButton(graphics, kScreenSelectorWindowed));
        const auto found = std::find(resolutions.begin(), resolutions.end(), "800 x 600");
        // ASSERT_NE cannot stand here: it returns without a value, and this lambda returns bool.
        EXPECT_NE(found, resolutions.end());
        EXPECT_TRUE(
            win32::SelectComboEntry(graphics, kScreenSelectorResolution, int(found - resolutions.begin())));
        // The display changes from 1 to 0 after the size was picked, and 800 x 600 is still
        // expected in the preferences, so a change of display must keep the chosen size.
        EXPECT_TRUE(win32::SelectComboEntry(graphics, kScreenSelectorMonitor, 0));
        EXPECT_TRUE(win32::ClickDialogButton(dialog, win32::IDOK));
        return true;
    };
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(monitors, (std::vector<std::string>{"Display 1 (Left)", "Display 2 (Right)"}));
    EXPECT_EQ(selectedMonitor, 1);
    EXPECT_FALSE(windowed) << "the default is full screen";
    // Fatal, because the next check uses the value as an index and -1 would become a huge size_t.
    ASSERT_GE(selectedResolution, 0);
    EXPECT_EQ(resolutions[size_t(selectedResolution)], "1024 x 768")
        << "the stored size is not the one selected";
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), 800);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", -1), 600);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("ZelvaSelectMonitor", -1), 0);
    EXPECT_EQ(Person().looks, 1);
}

// The Input page lists one row per direction; a double-click on a binding cell captures the
// next key (Escape too) and stores it; the "Control" column starts nothing.
TEST_F(ScreenSelectorDialogTest, InputBindingsAreListedAndCaptured)
{
    // A key axis with a negative direction name gets a second row.
    for (InputAxis& candidate : m_Input->GetAxes())
        if (candidate.type == 0 && candidate.negativeButton != 0)
        {
            if (candidate.descriptiveNegativeName.empty())
                candidate.descriptiveNegativeName = "Back";
            break;
        }
    // Each pair is an axis index and whether the row is the negative direction. Read after the
    // name was set above, since that name is what gives the axis its second row.
    const std::vector<std::pair<int, bool>> rows = GetScreenSelectorInputRows();
    ASSERT_FALSE(rows.empty());
    // The first row of a two-direction key axis.
    int row = -1;
    // Looks for two neighbouring rows of the same key axis, positive then negative; i + 1 < size
    // keeps the look ahead inside the list and copes with an empty one.
    for (size_t i = 0; i + 1 < rows.size() && row < 0; ++i)
        if (!rows[i].second && rows[i + 1].second && rows[i + 1].first == rows[i].first &&
            m_Input->GetAxes()[size_t(rows[i].first)].type == 0)
            row = int(i);
    ASSERT_GE(row, 0) << "the default axes have no two-direction key axis";
    // A reference, so that the binding the dialog changes in m_Input can be seen here afterwards.
    InputAxis& axis = m_Input->GetAxes()[size_t(rows[size_t(row)].first)];

    int rowCount = -1, prompts = 0;
    std::string primaryBefore, primaryAfter, promptText, control;
    bool inputShown = false, graphicsHidden = false;
    Person().step = [&](win32::HWND dialog, int resourceId, int look)
    {
        // The prompt is a dialog of its own that opens during the double-click further down, so
        // this step is entered again while look 1 is still running. The looks are therefore 1 for
        // the selector, 2 for the prompt and 3 for the selector again, which then presses OK. The
        // resource ID tells the two dialogs apart.
        if (resourceId == kScreenSelectorCapturePrompt)
        {
            ++prompts;
            promptText = win32::GetWindowTextA(win32::GetDlgItem(dialog, kScreenSelectorPrompt));
            // Escape is a key like any other here.
            win32::PostMessage(dialog, win32::WM_KEYDOWN, 0x1B, 0);
            // The key was posted, not sent, so the prompt has to go on waiting to receive it.
            return true;
        }
        win32::HWND list = win32::GetDlgItem(GetScreenSelectorPage(1), kScreenSelectorInputList);
        if (look == 1)
        {
            EXPECT_TRUE(win32::SelectTab(win32::GetDlgItem(dialog, kScreenSelectorTabs), 1));
            inputShown = win32::IsWindowVisible(GetScreenSelectorPage(1));
            graphicsHidden = !win32::IsWindowVisible(GetScreenSelectorPage(0));
            rowCount = int(win32::SendMessage(list, win32::LVM_GETITEMCOUNT, 0, 0));
            control = ListCell(list, row, 0);
            primaryBefore = ListCell(list, row + 1, 1);
            EXPECT_TRUE(win32::DoubleClickListCell(list, row + 1, 0)); // "Control": nothing
            // Checked between the two double-clicks, so that the single prompt counted at the end
            // belongs to the second one.
            EXPECT_EQ(prompts, 0);
            EXPECT_TRUE(win32::DoubleClickListCell(list, row + 1, 1)); // the negative row's Primary
            primaryAfter = ListCell(list, row + 1, 1);
            return true;
        }
        EXPECT_TRUE(win32::ClickDialogButton(dialog, win32::IDOK));
        return true;
    };
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_TRUE(inputShown);
    EXPECT_TRUE(graphicsHidden);
    EXPECT_EQ(rowCount, int(rows.size()));
    EXPECT_EQ(control, axis.GetDescriptiveName(false));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(promptText, "Press a button or key for:\r\n" + axis.GetDescriptiveName(true));
    // Without this, a binding that was already Escape would let the next check pass with no
    // capture.
    EXPECT_NE(primaryBefore, "escape");
    EXPECT_EQ(primaryAfter, "escape");
    // 27 is the 0x1B posted to the prompt; the axis holds the number, while the list and the
    // preferences hold the name.
    EXPECT_EQ(axis.negativeButton, 27);
    EXPECT_EQ(PlayerPrefs::GetString("__Input Key Neg" + axis.GetName()), "escape");

    // The next run reads the stored binding back into the axis.
    axis.negativeButton = 0;
    // The field was set to 0 just before, so the 27 expected next can come from the preferences
    // alone.
    LoadScreenSelectorInputBindings();
    EXPECT_EQ(axis.negativeButton, 27);
}
