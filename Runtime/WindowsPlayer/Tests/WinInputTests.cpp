#include "Runtime/WindowsPlayer/Input/WinInput.h"

#include "Runtime/WindowsPlayer/Input/InputEventQueue.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

using namespace shelltest;
using namespace win32;

namespace
{
class WinInputTest : public PlayerShellTest
{
protected:
    void SetUp() override
    {
        PlayerShellTest::SetUp();
        if (IsSkipped())
            return;
        InputInit(nullptr);
        InputActivate();
    }
    void TearDown() override
    {
        if (!m_Prepared)
            return;
        InputShutdown();
        PlayerShellTest::TearDown();
    }
    void Key(UINT message, WPARAM key)
    {
        bool handled = false;
        const LPARAM up = message == WM_KEYUP || message == WM_SYSKEYUP ? static_cast<LPARAM>(1u << 31) : 0;
        HandleInputMessage(nullptr, message, key, up, &handled);
        EXPECT_FALSE(handled);
    }
};

TEST_F(WinInputTest, GatheredKeysReachTheInputManagerBeforeTheFrameUnlessPaused)
{
    struct Case
    {
        int pause;
        bool textFieldEatsKeys;
        bool applied;
    };
    const Case cases[] = {{kPlayerRunning, false, true},
                          {kPlayerPausing, false, true},
                          {kPlayerPaused, false, false},
                          {kPlayerRunning, true, false}};
    for (const Case& c : cases)
    {
        m_Input->ResetInputAxes();
        m_Input->SetTextFieldInput(c.textFieldEatsKeys);
        m_Input->SetEatKeyPressOnTextFieldFocus(true);
        SetPlayerPauseDirect(c.pause);
        Key(WM_KEYDOWN, 'Q');
        Key(WM_KEYDOWN, VK_RETURN);
        Key(WM_KEYDOWN, 0xE8); // no key code: nothing gathered
        EXPECT_EQ(GetPendingInputKeyEventCount(), 2);
        InputProcess();
        EXPECT_EQ(GetPendingInputKeyEventCount(), 0);
        EXPECT_EQ(m_Input->GetKey('q'), c.applied) << c.pause << c.textFieldEatsKeys;
        EXPECT_EQ(m_Input->GetKey(13), c.applied) << c.pause << c.textFieldEatsKeys;
    }
    SetPlayerPauseDirect(kPlayerRunning);
}

TEST_F(WinInputTest, DeactivationAndResetDropWhatWasGathered)
{
    Key(WM_KEYDOWN, 'W');
    ResetInput();
    EXPECT_EQ(GetPendingInputKeyEventCount(), 0);

    m_Input->SetKeyState('e', true);
    Key(WM_KEYDOWN, 'W');
    InputDeactivate();
    EXPECT_FALSE(IsInputActive());
    EXPECT_EQ(GetPendingInputKeyEventCount(), 0);
    EXPECT_TRUE(m_Input->GetKeyUp('e')); // released
    // An inactive back end gathers nothing into the frame.
    Key(WM_KEYDOWN, 'W');
    InputProcess();
    EXPECT_FALSE(m_Input->GetKey('w'));
}

TEST_F(WinInputTest, CharactersBuildTheInputStringAndEvents)
{
    bool handled = false;
    for (WPARAM unit : {WPARAM('h'), WPARAM(0x01), WPARAM(0xE9), WPARAM(13)})
        HandleInputMessage(nullptr, WM_CHAR, unit, 0, &handled);
    // Control characters other than backspace, line feed and return are left out.
    EXPECT_EQ(m_Input->GetInputString(), "h\xC3\xA9\r");

    const InputEvent ret = MakeInputEventFromMessage(WM_CHAR, 13, 0);
    EXPECT_EQ(ret.type, InputEvent::kKeyDown);
    EXPECT_EQ(ret.character, u'\n');
    EXPECT_EQ(MakeInputEventFromMessage(WM_CHAR, 0x07, 0).type, InputEvent::kIgnore);
    EXPECT_EQ(MakeInputEventFromMessage(WM_CHAR, 'x', static_cast<LPARAM>(1u << 31)).type,
              InputEvent::kIgnore);
    const InputEvent wheel = MakeInputEventFromMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(240u << 16), 0);
    EXPECT_EQ(wheel.type, InputEvent::kScrollWheel);
    EXPECT_FLOAT_EQ(wheel.delta[1], -6.0f);
    HandleInputMessage(nullptr, WM_MOUSEWHEEL, 0, 0, &handled);
    EXPECT_TRUE(handled);
}
} // namespace
