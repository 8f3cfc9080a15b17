/*
 * Feeds window messages to the input back end and checks what comes out in the input manager, the
 * GUI events, the touch table and the joystick list. Key messages take two steps:
 * HandleInputMessage gathers them as pending keys, and InputProcess later applies or discards
 * them. Characters, mouse buttons, mouse moves and touches show their effect as soon as their
 * message is handled. MakeInputEventFromMessage is a separate path that builds a GUI event from a
 * message, and it reads the mouse position and the shift state from shared state instead of from
 * the message. That state outlives a single test, so the fixtures reset it in tear-down, and the
 * window fixture adds a real window for tests that need client coordinates.
 */
#include "Runtime/WindowsPlayer/Input/WinInput.h"

#include "Platform/Win32/Hid.h"
#include "Platform/Win32/Input.h"
#include "Platform/Win32/SdlWindowEvents.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"
#include "Runtime/WindowsPlayer/Input/RawInputManager.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include <utility>
#include <vector>

using namespace shelltest;
using namespace win32;

namespace
{
// Starts the back end without a window on top of the player shell, which is enough for messages
// that need no client coordinates.
class WinInputTest : public PlayerShellTest
{
protected:
    void SetUp() override
    {
        PlayerShellTest::SetUp();
        // A skip in the base set-up only returns from that function, so without this check the
        // back end would be started on a shell that is not ready.
        if (IsSkipped())
            return;
        InputInit(nullptr);
        // Gathered keys are applied only by an active back end, so tests that call InputProcess
        // depend on this call.
        InputActivate();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skipped SetUp, and InputShutdown would then have
        // no InputInit to match.
        if (!m_Prepared)
            return;
        InputShutdown();
        // Some tests end with the left shift still marked as down; left in place it would change
        // the modifiers and shift handling of the next test.
        ResetKeyboardState();
        GetGUIEventQueue().ClearEvents();
        PlayerShellTest::TearDown();
    }
    // Sends a key message as a window procedure would, with bit 31 of lParam set for releases, and
    // checks that the back end leaves it unhandled, unlike a wheel message. The key is only
    // gathered here; a test must call InputProcess to see it in the manager.
    void Key(UINT message, WPARAM key)
    {
        bool handled = false;
        const LPARAM up = message == WM_KEYUP || message == WM_SYSKEYUP ? static_cast<LPARAM>(1u << 31) : 0;
        HandleInputMessage(nullptr, message, key, up, &handled);
        EXPECT_FALSE(handled);
    }
};

// Only the fully paused state and a text field that eats keys keep gathered keys from the manager;
// a player that is still pausing gets them. In each row the pending keys are used up, applied or
// not.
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
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // The rows press keys and never release them, so without this reset the 'q' of the first
        // two rows would still read as held in the third, which expects it not to be.
        m_Input->ResetInputAxes();
        m_Input->SetTextFieldInput(c.textFieldEatsKeys);
        m_Input->SetEatKeyPressOnTextFieldFocus(true);
        SetPlayerPauseDirect(c.pause);
        Key(WM_KEYDOWN, 'Q');
        Key(WM_KEYDOWN, VK_RETURN);
        Key(WM_KEYDOWN, 0xE8); // no key code: nothing gathered
        // Two of the three messages count. 'Q' arrives as the upper-case virtual key and is read
        // back below as the lower-case key code 'q'; return becomes 13.
        EXPECT_EQ(GetPendingInputKeyEventCount(), 2);
        InputProcess();
        EXPECT_EQ(GetPendingInputKeyEventCount(), 0);
        EXPECT_EQ(m_Input->GetKey('q'), c.applied) << c.pause << c.textFieldEatsKeys;
        EXPECT_EQ(m_Input->GetKey(13), c.applied) << c.pause << c.textFieldEatsKeys;
    }
    SetPlayerPauseDirect(kPlayerRunning);
}

// ResetInput drops the pending keys. InputDeactivate does that too and also releases keys already
// held in the manager, since a release arriving while the back end is inactive would not be
// applied and the key would stay down.
TEST_F(WinInputTest, DeactivationAndResetDropWhatWasGathered)
{
    Key(WM_KEYDOWN, 'W');
    ResetInput();
    EXPECT_EQ(GetPendingInputKeyEventCount(), 0);

    // Set directly in the manager, not through a message, so the release seen below can come only
    // from the deactivation.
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
    // Of the four units, 'h' and return are kept as they are, 0x01 is dropped, and 0xE9 becomes
    // the two UTF-8 bytes C3 A9.
    for (WPARAM unit : {WPARAM('h'), WPARAM(0x01), WPARAM(0xE9), WPARAM(13)})
        HandleInputMessage(nullptr, WM_CHAR, unit, 0, &handled);
    // Control characters other than backspace, line feed and return are left out.
    EXPECT_EQ(m_Input->GetInputString(), "h\xC3\xA9\r");

    // The same return that stays "\r" in the input string becomes a line feed in the GUI event.
    const InputEvent ret = MakeInputEventFromMessage(WM_CHAR, 13, 0);
    EXPECT_EQ(ret.type, InputEvent::kKeyDown);
    EXPECT_EQ(ret.character, u'\n');
    EXPECT_EQ(MakeInputEventFromMessage(WM_CHAR, 0x07, 0).type, InputEvent::kIgnore);
    // Bit 31 marks a release, and a character event is made only for the press.
    EXPECT_EQ(MakeInputEventFromMessage(WM_CHAR, 'x', static_cast<LPARAM>(1u << 31)).type,
              InputEvent::kIgnore);
    // The high word holds the wheel distance: 240 is two notches of 120, and each notch gives -3,
    // so the delta is -6. Turning the wheel forward is negative in GUI coordinates.
    const InputEvent wheel = MakeInputEventFromMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(240u << 16), 0);
    EXPECT_EQ(wheel.type, InputEvent::kScrollWheel);
    EXPECT_FLOAT_EQ(wheel.delta[1], -6.0f);
    // A wheel message is reported as handled even when its distance is zero.
    HandleInputMessage(nullptr, WM_MOUSEWHEEL, 0, 0, &handled);
    EXPECT_TRUE(handled);
}

// Key messages as lParam bits: bit 24 extended, bit 29 the ALT context, bit 31 released.
constexpr LPARAM kWinInputExtended = LPARAM(1) << 24;
constexpr LPARAM kWinInputAltContext = LPARAM(1) << 29;
constexpr LPARAM kWinInputReleased = static_cast<LPARAM>(1u << 31);

TEST_F(WinInputTest, KeyMessagesGatherTheirKeyCodes)
{
    using Keys = std::vector<std::pair<int, bool>>;
    // The expected pairs are a key code and whether it is pressed. They are compared in order, so
    // a message that yields two codes must yield them in the listed sequence.
    struct Case
    {
        WPARAM key;
        LPARAM lParam;
        Keys expected;
    };
    const Case cases[] = {
        {13, 0, {{13, true}}},
        {13, kWinInputExtended, {{271, true}}},
        {17, kWinInputExtended, {{305, true}}},
        {17, 0, {{306, true}}},
        {17, kWinInputAltContext, {{313, true}, {306, true}}},
        {17, kWinInputAltContext | kWinInputReleased, {{313, false}, {306, false}}},
        {18, 0, {{308, true}}},
        {18, kWinInputExtended, {{313, true}, {307, true}}},
        {0x70, 0, {{282, true}}},
        {0x7E, kWinInputReleased, {{296, false}}},
        {0x65, 0, {{261, true}}},
        {0xDE, 0, {{39, true}}},
        {0xE2, 0, {{92, true}}},
        {0xE8, 0, {}},  // no key code
        {0x141, 0, {}}, // above 255
    };
    for (const Case& c : cases)
    {
        // Pending keys add up until they are processed or reset, and this loop never calls
        // InputProcess, so each row has to start from an empty list.
        ResetInput();
        bool handled = false;
        // WM_KEYDOWN is sent for the release rows as well: whether a key counts as pressed is read
        // from bit 31 of lParam, not from the message number.
        HandleInputMessage(nullptr, WM_KEYDOWN, c.key, c.lParam, &handled);
        EXPECT_EQ(GetRawInputManager()->GetPendingKeys(), c.expected) << c.key << " " << c.lParam;
    }
    // Letters map to lower-case codes, so 0x41 ('A') gives 97 ('a') and 0x5A ('Z') gives 122
    // ('z'). A value above 255 gives 0, which means no key code.
    EXPECT_EQ(VirtualKeyToKeyCode(0x41), 97);
    EXPECT_EQ(VirtualKeyToKeyCode(0x5A), 122);
    EXPECT_EQ(VirtualKeyToKeyCode(0x2E), 127);
    EXPECT_EQ(VirtualKeyToKeyCode(256), 0);
}

// Both shift keys arrive as VK_SHIFT, so the message does not say which side changed. The back end
// has to look at the state of VK_LSHIFT and VK_RSHIFT, which is why each SetVirtualKeyDown comes
// before its message. Code 304 is the left shift and 303 the right.
TEST_F(WinInputTest, ReleasingTheRightShiftKeepsTheLeftShiftHeld)
{
    SetVirtualKeyDown(VK_LSHIFT, true);
    Key(WM_KEYDOWN, VK_SHIFT);
    SetVirtualKeyDown(VK_RSHIFT, true);
    Key(WM_KEYDOWN, VK_SHIFT);
    InputProcess();
    EXPECT_TRUE(m_Input->GetKey(304));
    EXPECT_TRUE(m_Input->GetKey(303));
    m_Input->InputEndFrame();

    SetVirtualKeyDown(VK_RSHIFT, false);
    // At this point the left side is still down and the right is up, so only 303 may be released.
    // Taking the message for both sides would let go of a left shift that the user still holds.
    Key(WM_KEYUP, VK_SHIFT);
    InputProcess();
    EXPECT_TRUE(m_Input->GetKey(304));
    EXPECT_FALSE(m_Input->GetKey(303));
}

TEST_F(WinInputTest, PausedPlayerAppliesNothingAndLosesTheKeysGatheredMeanwhile)
{
    SetPlayerPauseDirect(kPlayerPaused);
    Key(WM_KEYDOWN, 'A');
    // Processing while paused throws the gathered 'A' away. Without this call the key would still
    // be pending when the player resumes and would be applied then.
    InputProcess();
    SetPlayerPauseDirect(kPlayerRunning);
    InputProcess();
    EXPECT_FALSE(m_Input->GetKey('a'));
    EXPECT_EQ(GetPendingInputKeyEventCount(), 0);
}

// Tab is left out of the input string but makes a character event; backspace is the reverse,
// entering the string while its WM_CHAR makes no event. Backspace reaches the GUI through its key
// messages instead.
TEST_F(WinInputTest, TabAndBackspaceGoToTheStringAndTheEventsDifferently)
{
    bool handled = false;
    HandleInputMessage(nullptr, WM_CHAR, 9, 0, &handled);
    HandleInputMessage(nullptr, WM_CHAR, 8, 0, &handled);
    EXPECT_EQ(m_Input->GetInputString(), "\b");

    const InputEvent tab = MakeInputEventFromMessage(WM_CHAR, 9, 0);
    EXPECT_EQ(tab.type, InputEvent::kKeyDown);
    EXPECT_EQ(tab.character, u'\t');
    EXPECT_EQ(MakeInputEventFromMessage(WM_CHAR, 8, 0).type, InputEvent::kIgnore);

    // A key's event carries its code; function keys and backspace get the function flag.
    const InputEvent f1 = MakeInputEventFromMessage(WM_KEYDOWN, 0x70, 0);
    EXPECT_EQ(f1.type, InputEvent::kKeyDown);
    EXPECT_EQ(f1.keyCode, 282);
    EXPECT_TRUE(f1.modifiers & InputEvent::kFunctionKey);
    const InputEvent back = MakeInputEventFromMessage(WM_KEYUP, 0x08, kWinInputReleased);
    EXPECT_EQ(back.type, InputEvent::kKeyUp);
    EXPECT_TRUE(back.modifiers & InputEvent::kFunctionKey);
    EXPECT_FALSE(MakeInputEventFromMessage(WM_KEYDOWN, 'A', 0).modifiers & InputEvent::kFunctionKey);
    EXPECT_EQ(MakeInputEventFromMessage(WM_KEYDOWN, 17, kWinInputExtended).keyCode, 305);
    EXPECT_EQ(MakeInputEventFromMessage(WM_KEYDOWN, 0xE8, 0).type, InputEvent::kIgnore);

    // The message itself says nothing about shift; the modifier is taken from the key state at the
    // moment the event is built.
    SetVirtualKeyDown(VK_LSHIFT, true);
    EXPECT_TRUE(MakeInputEventFromMessage(WM_KEYDOWN, 'A', 0).modifiers & InputEvent::kShift);
}

// Windows sends WM_LBUTTONDBLCLK in place of the second button-down, so it must count as a press
// both for the event and for the manager. Otherwise the second click would be lost and its release
// would have no matching press.
TEST_F(WinInputTest, DoubleClickCountsTwoAndTheCaptureIsCounted)
{
    const InputEvent click = MakeInputEventFromMessage(WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_EQ(click.type, InputEvent::kMouseDown);
    EXPECT_EQ(click.button, 0);
    EXPECT_EQ(click.clickCount, 2);
    EXPECT_FLOAT_EQ(click.pressure, 1.0f);
    EXPECT_EQ(MakeInputEventFromMessage(WM_RBUTTONUP, 0, 0).button, 1);
    EXPECT_EQ(MakeInputEventFromMessage(WM_MBUTTONDOWN, 0, 0).clickCount, 1);

    bool handled = false;
    HandleInputMessage(nullptr, WM_LBUTTONDBLCLK, 0, 0, &handled);
    EXPECT_TRUE(m_Input->GetKey(323));
    // Each press adds one to the capture count and each release takes one off, so the capture
    // lasts until the last button is up.
    EXPECT_EQ(GetMouseCaptureCount(), 1);
    m_Input->InputEndFrame();
    HandleInputMessage(nullptr, WM_LBUTTONUP, 0, 0, &handled);
    EXPECT_FALSE(m_Input->GetKey(323));
    EXPECT_EQ(GetMouseCaptureCount(), 0);

    // The extra buttons by the high word of wParam; other values press nothing.
    HandleInputMessage(nullptr, WM_XBUTTONDOWN, WPARAM(2) << 16, 0, &handled);
    // Buttons are held as key codes starting at 323 for the left one; the second extra button is
    // 327.
    EXPECT_TRUE(m_Input->GetKey(327));
    HandleInputMessage(nullptr, WM_XBUTTONDOWN, WPARAM(3) << 16, 0, &handled);
    // The 1 comes from the second extra button, which is still down; the unknown value 3 added
    // nothing.
    EXPECT_EQ(GetMouseCaptureCount(), 1);
    // When the capture is lost no button-up may follow, so the count drops to zero at once without
    // waiting for releases.
    HandleInputMessage(nullptr, WM_CAPTURECHANGED, 0, 0, &handled);
    EXPECT_EQ(GetMouseCaptureCount(), 0);
}

TEST_F(WinInputTest, RawWheelAddsOneStepWhateverItsSize)
{
    struct Case
    {
        std::uint16_t flags;
        // Signed here, but the record stores it unsigned: -120 is written as 65416 and must be
        // read back as a signed value, or a backward turn would count as forward.
        std::int16_t data;
        float wheelX, wheelY;
    };
    // Only the sign of the distance matters: 240 gives 1 and -120 gives -1. In the last row
    // neither wheel flag is set, so its 120 is ignored.
    const Case cases[] = {{RI_MOUSE_WHEEL, 240, 0.0f, 1.0f},
                          {RI_MOUSE_WHEEL, -120, 0.0f, -1.0f},
                          {RI_MOUSE_HWHEEL, 360, 1.0f, 0.0f},
                          {0, 120, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Each row expects the raw x to be exactly 4, so movement from the row before must not be
        // carried over.
        ResetInput();
        RAWINPUT record{};
        record.header.dwType = RIM_TYPEMOUSE;
        record.mouse.usFlags = 0;
        record.mouse.usButtonFlags = c.flags;
        record.mouse.usButtonData = static_cast<std::uint16_t>(c.data);
        record.mouse.lLastX = 4;
        record.mouse.lLastY = -2;
        bool handled = false;
        HandleInputMessage(nullptr, WM_INPUT, 0, reinterpret_cast<LPARAM>(CreateRawInputHandle(record)),
                           &handled);
        float x = 0, y = 0, wheelX = 0, wheelY = 0;
        GetRawInputManager()->GetRawMouse(x, y, wheelX, wheelY);
        EXPECT_FLOAT_EQ(wheelX, c.wheelX);
        EXPECT_FLOAT_EQ(wheelY, c.wheelY) << c.data;
        EXPECT_FLOAT_EQ(x, 4.0f);
        InputProcess();
        float dx = 0, dy = 0;
        m_Input->GetMouseDelta(dx, dy);
        // The raw movement is halved and its y axis turned upwards: 4 becomes 2, and -2 becomes 1.
        EXPECT_FLOAT_EQ(dx, 2.0f);
        EXPECT_FLOAT_EQ(dy, 1.0f);
    }
    // An unknown handle changes nothing.
    bool handled = false;
    HandleInputMessage(nullptr, WM_INPUT, 0, 12345678, &handled);
    float x = 0, y = 0, wheelX = 0, wheelY = 0;
    GetRawInputManager()->GetRawMouse(x, y, wheelX, wheelY);
    EXPECT_FLOAT_EQ(wheelY, 0.0f);
}

TEST_F(WinInputTest, TouchGeneratedClicksInsideTheClientAreaAreDropped)
{
    // A captionless window as the screen manager's: a touch-made click is dropped, the same
    // message without the pen-or-touch signature is dispatched.
    static const char16_t kClassName[] = u"WinInputTouchClickWindow";
    WindowClass windowClass;
    windowClass.windowProcedure = DefWindowProc;
    windowClass.className = kClassName;
    ASSERT_NE(RegisterClass(windowClass), 0);
    HWND window =
        CreateWindowEx(0, kClassName, u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    GetScreenManagerWinPtr()->SetWindow(window);
    // The point is packed with x = 10 in the low word and y = 20 in the high word, which lies
    // inside the 100 x 100 client area.
    const MSG message{window, WM_LBUTTONDOWN, 0, (20 << 16) | 10, 0};
    SetMessageExtraInfo(0);
    EXPECT_TRUE(DispatchPlayerMessage(message));
    SetMessageExtraInfo(0xFF515701u);
    EXPECT_FALSE(DispatchPlayerMessage(message));
    // Another window: dispatched.
    GetScreenManagerWinPtr()->SetWindow(nullptr);
    // The touch signature is still set here; the message passes only because its window is no
    // longer the screen manager's.
    EXPECT_TRUE(DispatchPlayerMessage(message));
    // The extra info stays set for the thread, so leaving it would mark later mouse messages as
    // made by touch.
    SetMessageExtraInfo(0);
    DestroyWindow(window);
    UnregisterClass(kClassName, nullptr);
}

// A visible captionless window at the screen origin, attached to the screen manager.
class WinInputWindowTest : public WinInputTest
{
protected:
    void SetUp() override
    {
        WinInputTest::SetUp();
        if (IsSkipped())
            return;
        WindowClass windowClass;
        windowClass.windowProcedure = DefWindowProc;
        windowClass.className = kWindowClassName;
        ASSERT_NE(RegisterClass(windowClass), 0);
        m_Window = CreateWindowEx(0, kWindowClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // The screen manager's window is the one used for mapping client points to player
        // coordinates, so it must be set before a test sends touches or moves.
        GetScreenManagerWinPtr()->SetWindow(m_Window);
        GetRawInputManager()->SetWindow(false, m_Window);
    }
    void TearDown() override
    {
        // The window is null after a skipped or failed set-up. When it exists it is detached from
        // the screen manager first, so the manager does not keep a destroyed handle.
        if (m_Window != nullptr)
        {
            GetScreenManagerWinPtr()->SetWindow(nullptr);
            DestroyWindow(m_Window);
            UnregisterClass(kWindowClassName, nullptr);
        }
        // One test switches multi-touch off; doing this here restores it even when an assertion
        // ends that test early.
        SetInputMultiTouchEnabled(true);
        WinInputTest::TearDown();
    }
    // Packs the contacts as WM_TOUCH carries them: the count in wParam and a handle to the records
    // in lParam.
    void Touches(const std::vector<TOUCHINPUT>& inputs)
    {
        bool handled = false;
        HandleInputMessage(
            m_Window, WM_TOUCH, inputs.size(),
            reinterpret_cast<LPARAM>(CreateTouchInputHandle(inputs.data(), UINT(inputs.size()))), &handled);
    }
    static constexpr char16_t kWindowClassName[] = u"WinInputTouchWindow";
    HWND m_Window = nullptr;
};

TEST_F(WinInputWindowTest, TouchMessagesReachTheTouchTableInPlayerCoordinates)
{
    // Points in hundredths of a pixel; the player's origin is at the bottom-left.
    Touches({{1000, 2000, nullptr, 5, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY, 0, 100},
             {5000, 5000, nullptr, 6, TOUCHEVENTF_DOWN, 0, 100},
             {5000, 5000, nullptr, 7, 0, 0, 100}}); // no phase: ignored
    // The third contact has no down, move or up flag and takes no slot. The first, system id 5, is
    // reported with id 0. Its x is 1000 / 100 = 10, and its y of 20 from the top becomes 100 - 1 -
    // 20 = 79.
    ASSERT_EQ(GetInputTouchCount(), 2);
    Touch touch{};
    ASSERT_TRUE(GetInputTouch(0, touch));
    EXPECT_EQ(touch.id, 0);
    EXPECT_FLOAT_EQ(touch.position[0], 10.0f);
    EXPECT_FLOAT_EQ(touch.position[1], 79.0f);
    EXPECT_EQ(touch.phase, kTouchBegan);
    // Ends the frame, so the next message is seen as a move from the previous position, with a
    // delta of 15 - 10 = 5, and not as part of the touch's beginning.
    InputFinishTouchFrame();
    Touches({{1500, 2000, nullptr, 5, TOUCHEVENTF_MOVE | TOUCHEVENTF_PRIMARY, 0, 120},
             {5000, 5000, nullptr, 6, TOUCHEVENTF_UP, 0, 120}});
    ASSERT_TRUE(GetInputTouch(0, touch));
    EXPECT_EQ(touch.phase, kTouchMoved);
    EXPECT_FLOAT_EQ(touch.deltaPosition[0], 5.0f);
    // A lifted contact stays in the table as ended until the frame is finished, so scripts can
    // still see it.
    ASSERT_TRUE(GetInputTouch(1, touch));
    EXPECT_EQ(touch.phase, kTouchEnded);
}

TEST_F(WinInputWindowTest, WithMultiTouchOffOnlyThePrimaryContactCounts)
{
    SetInputMultiTouchEnabled(false);
    Touches({{5000, 5000, nullptr, 6, TOUCHEVENTF_DOWN, 0, 100},
             {1000, 1000, nullptr, 5, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY, 0, 100},
             {2000, 2000, nullptr, 4, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY, 0, 100}});
    // The first record is not primary and is skipped, the second is taken, and the third is
    // refused although it is flagged primary, because a contact is already tracked. The x of 10
    // and not 20 shows which one won.
    ASSERT_EQ(GetInputTouchCount(), 1);
    Touch touch{};
    ASSERT_TRUE(GetInputTouch(0, touch));
    EXPECT_FLOAT_EQ(touch.position[0], 10.0f);
    // More than 32 records: the count is cut to 32.
    SetInputMultiTouchEnabled(true);
    std::vector<TOUCHINPUT> many;
    for (std::uint32_t id = 0; id < 40; ++id)
        many.push_back(
            {static_cast<std::int32_t>(100 * id), 100, nullptr, 100 + id, TOUCHEVENTF_DOWN, 0, 200});
    Touches(many);
    EXPECT_EQ(GetInputTouchCount(), 32);
}

TEST_F(WinInputWindowTest, MouseMovesBecomeThePlayerMousePositionAndGuiDeltas)
{
    bool handled = false;
    HandleInputMessage(m_Window, WM_MOUSEMOVE, 0, (30 << 16) | 20, &handled);
    float x = 0, y = 0;
    m_Input->GetMousePosition(x, y);
    EXPECT_FLOAT_EQ(x, 20.0f);
    // Flipped from the top: 100 - 1 - 30 = 69.
    EXPECT_FLOAT_EQ(y, 69.0f);
    // Positions off the render area are clamped to it.
    HandleInputMessage(m_Window, WM_MOUSEMOVE, 0, (0xFFF0 << 16) | 500, &handled);
    m_Input->GetMousePosition(x, y);
    // The high word 0xFFF0 is read as the signed value -16, a point above the window. Its flipped
    // y of 115 is cut to 100, as is the x of 500.
    EXPECT_FLOAT_EQ(x, 100.0f);
    EXPECT_FLOAT_EQ(y, 100.0f);

    m_Input->SetMousePosition(20, 69);
    // The event takes its position from the manager, not from the zero lParam: 100 - 69 = 31. A
    // held button turns the move into a drag.
    const InputEvent first = MakeInputEventFromMessage(WM_MOUSEMOVE, MK_LBUTTON, 0);
    EXPECT_EQ(first.type, InputEvent::kMouseDrag);
    EXPECT_FLOAT_EQ(first.mousePosition[1], 31.0f); // GUI origin at the top-left
    // Nothing moved since: the move is ignored.
    EXPECT_EQ(MakeInputEventFromMessage(WM_MOUSEMOVE, 0, 0).type, InputEvent::kIgnore);
    m_Input->SetMousePosition(25, 69);
    const InputEvent drag = MakeInputEventFromMessage(WM_MOUSEMOVE, MK_RBUTTON | MK_MBUTTON, 0);
    EXPECT_EQ(drag.type, InputEvent::kMouseDrag);
    EXPECT_EQ(drag.button, 3);
    // The delta is measured from the position of the last event made, 25 - 20. Two held buttons
    // are combined into one number, 3 for right and middle.
    EXPECT_FLOAT_EQ(drag.delta[0], 5.0f);
    EXPECT_EQ(drag.clickCount, 0);
}

TEST_F(WinInputWindowTest, DeviceArrivalsReachTheJoysticksThroughTheWindow)
{
    // Without this registration the arrival below would not be posted to the window, and
    // PeekMessage would find nothing.
    HDEVNOTIFY notification = RegisterDeviceNotification(m_Window);
    ASSERT_NE(notification, nullptr);
    HidDescriptorWriter writer(1, 4, 2);
    writer.AddValue(1, 0x30, 0, 8, 8, 0, 255);
    const std::u16string path = u"\\\\?\\HID#WINDOW_STICK";
    ASSERT_TRUE(HidRegisterDevice(path, writer.Bytes(), u"Window stick"));
    MSG message{};
    ASSERT_TRUE(PeekMessage(&message, m_Window, WM_DEVICECHANGE, WM_DEVICECHANGE, PM_REMOVE));
    bool handled = false;
    // A result of 1 means the back end took the message; the broadcast it does not care about
    // below returns 0.
    EXPECT_EQ(HandleInputMessage(m_Window, message.message, message.wParam, message.lParam, &handled), 1);
    std::vector<std::string> names;
    InputGetJoystickNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"Window stick"});

    // A broadcast of another device class is not for the input back end.
    DEV_BROADCAST_DEVICEINTERFACE other{};
    other.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    EXPECT_EQ(HandleInputMessage(m_Window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                                 reinterpret_cast<LPARAM>(&other), &handled),
              0);
    ASSERT_TRUE(HidRemoveDevice(path));
    ASSERT_TRUE(PeekMessage(&message, m_Window, WM_DEVICECHANGE, WM_DEVICECHANGE, PM_REMOVE));
    EXPECT_EQ(message.wParam, DBT_DEVICEREMOVECOMPLETE);
    HandleInputMessage(m_Window, message.message, message.wParam, message.lParam, &handled);
    InputGetJoystickNames(names);
    // The removed joystick leaves an empty name in its slot instead of shortening the list, so the
    // numbers of other joysticks would not shift.
    EXPECT_EQ(names, std::vector<std::string>{""});
    UnregisterDeviceNotification(notification);
    // Registered devices are not tied to the window, so they are cleared here to keep them out of
    // later tests.
    HidRemoveAllDevices();
}
} // namespace

TEST_F(WinInputWindowTest, PointsAreMappedThroughTheLetterboxOfTheGameImage)
{
    // A 50 x 40 game image shown at (10, 20) in the client area at twice its size.
    auto& setup = const_cast<WindowDisplaySetup&>(GetScreenManagerWinPtr()->GetDisplaySetup());
    // The setup is edited in place inside the screen manager, so a copy is kept and put back after
    // the rows.
    const WindowDisplaySetup saved = setup;
    setup.currentWidth = 50;
    setup.currentHeight = 40;
    setup.letterboxX = 10;
    setup.letterboxY = 20;
    setup.letterboxWidth = 100;
    setup.letterboxHeight = 80;
    // The scale goes from client to game pixels: 50 / 100 and 40 / 80 are both 0.5.
    setup.letterboxScaleX = 0.5f;
    setup.letterboxScaleY = 0.5f;
    struct Row
    {
        int clientX, clientY, playerX, playerY;
    };
    // The first row works out as (30 - 10) * 0.5 = 10 and (60 - 20) * 0.5 = 20, flipped to 40 - 1
    // - 20 = 19. Clamping includes the full size, so y can be 40, one above the 39 of the topmost
    // pixel row.
    const Row rows[] = {
        {30, 60, 10, 19},  // inside: offset, scaled, rounded, origin at the bottom-left
        {10, 20, 0, 39},   // the letterbox's top-left corner
        {5, 5, 0, 40},     // in the bars above and left of the image: clamped
        {200, 200, 50, 0}, // below and right of it: clamped
        {11, 21, 1, 38},   // half a game pixel rounds up
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        Point point{};
        ASSERT_TRUE(ScreenToPlayerPoint(m_Window, row.clientX, row.clientY, &point));
        EXPECT_EQ(point.x, row.playerX) << row.clientX << "," << row.clientY;
        EXPECT_EQ(point.y, row.playerY) << row.clientX << "," << row.clientY;
    }
    setup = saved;
}

// Needs no fixture, as it touches only the system's mouse-trail setting. Versions are written as
// major times ten plus minor, so 50 is 5.0.
TEST(WinInputMouseTrails, FullScreenSwitchesTrailsOffAndWindowedRestoresThem)
{
    struct Row
    {
        int userLength;
        int windowsVersion;
        int lengthInFullScreen;
    };
    const Row rows[] = {
        {7, 61, 0}, // switched off, restored below
        {7, 50, 7}, // versions up to 5.0 keep them
        {1, 61, 1}, // a length of 1 is no trail: left alone
        {0, 0, 0},  // this platform's version (0): nothing changes
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        SystemParametersInfo(SPI_SETMOUSETRAILS, static_cast<UINT>(row.userLength), nullptr, 0);
        ApplyMouseTrailsForWindowMode(true, row.windowsVersion);
        // Starts at -1, a length no row expects, so a query that wrote nothing would be noticed.
        int length = -1;
        ASSERT_TRUE(SystemParametersInfo(SPI_GETMOUSETRAILS, 0, &length, 0));
        EXPECT_EQ(length, row.lengthInFullScreen) << row.userLength << " " << row.windowsVersion;
        // A second full-screen switch must not remember the 0 it set.
        ApplyMouseTrailsForWindowMode(true, row.windowsVersion);
        ApplyMouseTrailsForWindowMode(false, row.windowsVersion);
        ASSERT_TRUE(SystemParametersInfo(SPI_GETMOUSETRAILS, 0, &length, 0));
        // Had the second switch stored the current 0 as the user's length, the first row would get
        // 0 back here instead of 7.
        EXPECT_EQ(length, row.userLength) << row.userLength << " " << row.windowsVersion;
        // Windowed again without a remembered length leaves the setting as it is.
        SystemParametersInfo(SPI_SETMOUSETRAILS, 3, nullptr, 0);
        // The remembered length must be forgotten once restored; otherwise the first row would
        // bring back 7 over the 3 chosen since.
        ApplyMouseTrailsForWindowMode(false, row.windowsVersion);
        ASSERT_TRUE(SystemParametersInfo(SPI_GETMOUSETRAILS, 0, &length, 0));
        EXPECT_EQ(length, 3);
    }
    SystemParametersInfo(SPI_SETMOUSETRAILS, 0, nullptr, 0);
}
