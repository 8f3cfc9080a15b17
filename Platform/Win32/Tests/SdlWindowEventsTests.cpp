/*
 * Exercises the layer that turns SDL events into Win32-style messages, along with its keyboard,
 * cursor, focus, window and touch records. The fixture binds one window record to one hidden SDL
 * window, and tests push hand-built SDL events that carry that window's id. Results come back by
 * two paths: posted messages are fetched from the queue and returned to the test, while messages
 * sent straight to the window procedure collect in a global list. Fetched messages are never
 * dispatched, so the two lists stay separate. Queue, keyboard record and SDL video are shared by
 * the process, so setup and teardown both reset what they touched.
 */
#include "Platform/Win32/Input.h"
#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/SdlWindowEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace
{
// One call of the window procedure. The window handle is left out because the tests create only
// one record at a time.
struct SdlEventsSeenMessage
{
    win32::UINT message;
    win32::WPARAM wParam;
    win32::LPARAM lParam;
};
// Global because a window procedure is a plain function pointer and cannot reach the fixture
// object. It therefore outlives each test: SetUp empties it, and a test clears it again when it
// wants only the messages of its next step.
std::vector<SdlEventsSeenMessage> gSdlEventsSent;

// Records the message before handing it on, so a message sent from inside the default handling
// appears after the one that caused it. The order checks in the focus test read this list.
win32::LRESULT SdlEventsTestProcedure(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                      win32::LPARAM lParam)
{
    gSdlEventsSent.push_back({message, wParam, lParam});
    return win32::DefWindowProc(window, message, wParam, lParam);
}

// A window record bound to an SDL window of SDL's offscreen driver (no display needed).
class SdlWindowEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Video that is already running is left alone and m_StartedVideo stays false, so TearDown
        // quits only what this fixture started.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        {
            // A driver chosen through the environment wins over the offscreen default. The hint
            // has to be set before the subsystem starts, since SDL picks its driver at that
            // moment.
            if (std::getenv("SDL_VIDEODRIVER") == nullptr)
                SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            m_StartedVideo = true;
        }
        win32::WindowClass windowClass;
        // Win32 gives double-click messages only to classes with this style; the mouse test
        // expects WM_LBUTTONDBLCLK.
        windowClass.style = win32::CS_DBLCLKS;
        windowClass.windowProcedure = &SdlEventsTestProcedure;
        windowClass.className = u"SdlWindowEventsTest";
        win32::RegisterClass(windowClass);
        m_Window =
            win32::CreateWindowEx(0, u"SdlWindowEventsTest", u"Events \u00e9", win32::WS_OVERLAPPEDWINDOW,
                                  100, 50, 320, 240, nullptr, nullptr, nullptr, nullptr);
        // A fatal failure here skips the test body, but googletest still runs TearDown. That is
        // why the handles start as null and are tested before they are destroyed.
        ASSERT_NE(m_Window, nullptr);
        m_Surface = SDL_CreateWindow("", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_Surface, nullptr) << SDL_GetError();
        // From here on, events with the id of m_Surface belong to m_Window. The two positions
        // differ on purpose: the record is at (100, 50) and the SDL window was created at (0, 0),
        // so screen coordinates in the tests follow from the record.
        win32::SdlBindWindow(m_Window, m_Surface);
        win32::ResetKeyboardState();
        // Creating the windows can leave messages and SDL events behind. The queue is drained
        // first and the list cleared last, because draining pumps SDL events and may itself call
        // the window procedure.
        DrainQueue();
        gSdlEventsSent.clear();
    }
    void TearDown() override
    {
        win32::SetActiveWindow(nullptr);
        // The layer must drop its reference while the SDL window still exists; destroying it first
        // would leave a dangling pointer in the binding.
        win32::SdlForgetSdlWindow(m_Surface);
        if (m_Surface != nullptr)
            SDL_DestroyWindow(m_Surface);
        if (m_Window != nullptr)
            win32::DestroyWindow(m_Window);
        win32::ResetKeyboardState();
        // Runs after both windows are gone, so that messages caused by their destruction do not
        // reach the next test.
        DrainQueue();
        // The video the test started goes with it: later tests of the process find SDL as
        // they would alone.
        if (m_StartedVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Fetches until the queue is empty, without any window or message filter, and returns the
    // messages in order. Paint requests are answered here and left out of the result, so tests can
    // compare exact message counts even after showing the window.
    static std::vector<win32::MSG> DrainQueue()
    {
        std::vector<win32::MSG> messages;
        win32::MSG message;
        while (win32::PeekMessage(&message, nullptr, 0, 0, win32::PM_REMOVE))
        {
            // A shown window asks for a repaint until it is painted.
            if (message.message == win32::WM_PAINT)
                win32::ValidateRect(message.hwnd, nullptr);
            else
                messages.push_back(message);
        }
        return messages;
    }
    // Pushes the events, lets the queue pump them and answers the posted messages.
    std::vector<win32::MSG> Deliver(std::vector<SDL_Event> events)
    {
        // The vector is taken by value because SDL_PushEvent wants a mutable event. It returns 1
        // when the event was queued, 0 when a filter dropped it and a negative value on error, so
        // only 1 is accepted.
        for (SDL_Event& event : events)
            EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        return DrainQueue();
    }
    // Builds a key event for the bound window. The modifier field of keysym stays zero, so a test
    // that needs Alt or Shift held has to deliver that key's own press first.
    SDL_Event Key(bool down, SDL_Scancode scancode, SDL_Keycode symbol, bool repeat = false) const
    {
        SDL_Event event{};
        event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(m_Surface);
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = symbol;
        return event;
    }
    // The click count is what separates a plain press from a double click: 2 on a press gives
    // WM_LBUTTONDBLCLK in the mouse test. Coordinates are relative to the window.
    SDL_Event Button(bool down, Uint8 button, Uint8 clicks, int x, int y) const
    {
        SDL_Event event{};
        event.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(m_Surface);
        event.button.button = button;
        event.button.clicks = clicks;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    SDL_Event WindowEvent(SDL_WindowEventID id) const
    {
        SDL_Event event{};
        event.window.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(m_Surface);
        event.window.event = id;
        return event;
    }

    win32::HWND m_Window = nullptr;
    SDL_Window* m_Surface = nullptr;
    bool m_StartedVideo = false;
};

// LPARAM is signed and pointer-sized, so a value with bit 31 set, as in every key release, may be
// sign-extended on a 64-bit build. Keeping the low 32 bits makes 0xC11C0001 compare equal
// whichever way it was widened.
std::uint32_t SdlEventsLowBits(win32::LPARAM lParam)
{
    return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(lParam));
}
} // namespace

TEST(SdlKeyMapping, ScancodesGiveTheVirtualKeyScanCodeAndExtendedBitOfAPcKeyboard)
{
    struct Row
    {
        SDL_Scancode scancode;
        // virtualKey is what a message carries and recordKey is the entry set in the keyboard
        // record. They differ only for the modifiers, where the message has the common code and
        // the record knows the side: left control is 0x11 in the message and 0xA2 in the record.
        int virtualKey, recordKey, scanCode;
        bool extended;
    };
    // Keys that share a scan code are told apart by the extended bit, as with the two Enter keys
    // (0x1C) and the two control keys (0x1D). The shift keys have scan codes of their own, so
    // right shift is not extended. The last row shows that a key without a mapping gives all
    // zeros.
    const Row rows[] = {
        {SDL_SCANCODE_A, 'A', 'A', 0x1E, false},
        {SDL_SCANCODE_Z, 'Z', 'Z', 0x2C, false},
        {SDL_SCANCODE_1, '1', '1', 0x02, false},
        {SDL_SCANCODE_0, '0', '0', 0x0B, false},
        {SDL_SCANCODE_F1, 0x70, 0x70, 0x3B, false},
        {SDL_SCANCODE_F12, 0x7B, 0x7B, 0x58, false},
        {SDL_SCANCODE_RETURN, 0x0D, 0x0D, 0x1C, false},
        {SDL_SCANCODE_KP_ENTER, 0x0D, 0x0D, 0x1C, true},
        {SDL_SCANCODE_LCTRL, 0x11, 0xA2, 0x1D, false},
        {SDL_SCANCODE_RCTRL, 0x11, 0xA3, 0x1D, true},
        {SDL_SCANCODE_LSHIFT, 0x10, 0xA0, 0x2A, false},
        {SDL_SCANCODE_RSHIFT, 0x10, 0xA1, 0x36, false},
        {SDL_SCANCODE_RALT, 0x12, 0xA5, 0x38, true},
        {SDL_SCANCODE_UP, 0x26, 0x26, 0x48, true},
        {SDL_SCANCODE_KP_7, 0x67, 0x67, 0x47, false},
        {SDL_SCANCODE_SEMICOLON, 0xBA, 0xBA, 0x27, false},
        {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0xE2, 0x56, false},
        {SDL_SCANCODE_F15, 0x7E, 0x7E, 0x66, false},
        {SDL_SCANCODE_MUTE, 0, 0, 0, false},
    };
    for (const Row& row : rows)
    {
        const win32::SdlKeyMapping mapping = win32::MapSdlScancode(row.scancode);
        EXPECT_EQ(mapping.virtualKey, row.virtualKey) << SDL_GetScancodeName(row.scancode);
        EXPECT_EQ(mapping.recordKey, row.recordKey) << SDL_GetScancodeName(row.scancode);
        EXPECT_EQ(mapping.scanCode, row.scanCode) << SDL_GetScancodeName(row.scancode);
        EXPECT_EQ(mapping.extended, row.extended) << SDL_GetScancodeName(row.scancode);
    }
}

TEST_F(SdlWindowEventsTest, KeyEventsBecomeKeyMessagesWithTheirContextBitsAndSetTheKeyboardRecord)
{
    std::vector<win32::MSG> messages = Deliver({Key(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER),
                                                Key(true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true),
                                                Key(false, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER)});
    // Down, the return character, the repeat and its character, then the release.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].hwnd, m_Window);
    EXPECT_EQ(messages[0].message, win32::WM_KEYDOWN);
    EXPECT_EQ(messages[0].wParam, 0x0Du);
    // The low word is the repeat count 1, bits 16 to 23 hold scan code 0x1C and bit 24 marks the
    // extended key, which gives 0x011C0001 for keypad Enter.
    EXPECT_EQ(SdlEventsLowBits(messages[0].lParam), 0x011C0001u);
    EXPECT_EQ(messages[1].message, win32::WM_CHAR);
    EXPECT_EQ(messages[1].wParam, 13u);
    EXPECT_EQ(SdlEventsLowBits(messages[2].lParam), 0x411C0001u); // bit 30: was down
    EXPECT_EQ(messages[4].message, win32::WM_KEYUP);
    // A release sets bit 30 (was down) and bit 31 (going up) on top of the press value: 0x011C0001
    // + 0xC0000000 = 0xC11C0001.
    EXPECT_EQ(SdlEventsLowBits(messages[4].lParam), 0xC11C0001u);
    EXPECT_EQ(win32::GetAsyncKeyState(0x0D), 0);

    // Both shift keys, then only the right one released: the left one stays held.
    messages =
        Deliver({Key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Key(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT),
                 Key(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT)});
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].wParam, 0x10u);
    // Both shifts arrive as 0x10 in wParam, so the scan code is the only part of the message that
    // names the side: 0x36 is the right one.
    EXPECT_EQ(SdlEventsLowBits(messages[1].lParam) >> 16 & 0xFF, 0x36u);
    EXPECT_NE(win32::GetAsyncKeyState(win32::VK_LSHIFT) & 0x8000, 0);
    EXPECT_EQ(win32::GetAsyncKeyState(win32::VK_RSHIFT) & 0x8000, 0);
    // The common shift entry must stay down as long as either side is held; clearing it on the
    // first release would lose the left key.
    EXPECT_NE(win32::GetAsyncKeyState(win32::VK_SHIFT) & 0x8000, 0);

    // Alt held: system key messages with the ALT context bit; no character for them.
    messages = Deliver({Key(true, SDL_SCANCODE_LALT, SDLK_LALT), Key(true, SDL_SCANCODE_F4, SDLK_F4),
                        Key(false, SDL_SCANCODE_F4, SDLK_F4), Key(false, SDL_SCANCODE_LALT, SDLK_LALT)});
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].message, win32::WM_SYSKEYDOWN);
    EXPECT_EQ(messages[1].message, win32::WM_SYSKEYDOWN);
    EXPECT_EQ(messages[1].wParam, win32::VK_F4);
    // Bit 29 is the ALT context bit. The F4 event itself says nothing about Alt, so the bit has to
    // come from the Alt press delivered just before it.
    EXPECT_NE(SdlEventsLowBits(messages[1].lParam) & (1u << 29), 0u);
    EXPECT_EQ(messages[2].message, win32::WM_SYSKEYUP);
    // Alt's own release is still a system message, although Alt is no longer held once it has been
    // handled.
    EXPECT_EQ(messages[3].message, win32::WM_SYSKEYUP);
    EXPECT_EQ(win32::GetAsyncKeyState(0x12) & 0x8000, 0);

    // Right control is the extended control key.
    messages = Deliver({Key(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL)});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, 0x11u);
    EXPECT_NE(SdlEventsLowBits(messages[0].lParam) & (1u << 24), 0u);
    EXPECT_NE(win32::GetAsyncKeyState(0xA3) & 0x8000, 0);
}

TEST_F(SdlWindowEventsTest, TypedTextAndControlCharacterKeysBecomeCharacterMessages)
{
    SDL_Event text{};
    text.text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(m_Surface);
    // UTF-8 of one, two, three and four bytes, then a stray 0xFF. The four-byte U+1F600 needs two
    // UTF-16 units: 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give 0xD83D and lower ten
    // bits 0xDE00. The invalid byte becomes the replacement character 0xFFFD.
    std::strcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF");
    std::vector<win32::MSG> messages =
        Deliver({text, Key(true, SDL_SCANCODE_TAB, SDLK_TAB),
                 Key(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), Key(true, SDL_SCANCODE_A, SDLK_a)});
    std::vector<std::pair<win32::UINT, win32::WPARAM>> seen;
    for (const win32::MSG& message : messages)
        seen.emplace_back(message.message, message.wParam);
    // Tab and Backspace produce their character from the key press, as SDL sends no text event for
    // them. The A key gives only WM_KEYDOWN: its letter comes from SDL_TEXTINPUT, and a character
    // here as well would type it twice.
    const std::vector<std::pair<win32::UINT, win32::WPARAM>> expected = {
        {win32::WM_CHAR, u'a'},    {win32::WM_CHAR, 0xE9},   {win32::WM_CHAR, 0x20AC},
        {win32::WM_CHAR, 0xD83D},  {win32::WM_CHAR, 0xDE00}, {win32::WM_CHAR, 0xFFFD},
        {win32::WM_KEYDOWN, 0x09}, {win32::WM_CHAR, 9},      {win32::WM_KEYDOWN, 0x08},
        {win32::WM_CHAR, 8},       {win32::WM_KEYDOWN, 'A'},
    };
    EXPECT_EQ(seen, expected);

    // Typed with Alt held: a system character, which the input string does not take.
    messages = Deliver({Key(true, SDL_SCANCODE_LALT, SDLK_LALT), text});
    ASSERT_GE(messages.size(), 2u);
    // Index 0 is the Alt press; the characters of the text follow it.
    EXPECT_EQ(messages[1].message, win32::WM_SYSCHAR);
    EXPECT_EQ(messages[1].wParam, u'a');
}

TEST_F(SdlWindowEventsTest, MouseEventsBecomeClientMessagesRawRecordsAndTheCursorPosition)
{
    SDL_Event motion{};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(m_Surface);
    motion.motion.x = 30;
    motion.motion.y = 40;
    motion.motion.xrel = 5;
    motion.motion.yrel = -3;
    SDL_Event wheel{};
    wheel.wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(m_Surface);
    wheel.wheel.y = 2;
    std::vector<win32::MSG> messages =
        Deliver({motion, Button(true, SDL_BUTTON_LEFT, 1, 30, 40), Button(false, SDL_BUTTON_LEFT, 1, 30, 40),
                 Button(true, SDL_BUTTON_LEFT, 2, 30, 40), Button(false, SDL_BUTTON_X2, 1, 31, 41), wheel});
    // Motion and wheel each give a window message plus a raw record, while the four button events
    // give one message each: 2 + 4 + 2 = 8.
    ASSERT_EQ(messages.size(), 8u);
    EXPECT_EQ(messages[0].message, win32::WM_MOUSEMOVE);
    // Client coordinates, with y in the high word and x in the low word; the record's position is
    // not added here.
    EXPECT_EQ(messages[0].lParam, (40 << 16) | 30);
    // The relative movement as a raw mouse record.
    ASSERT_EQ(messages[1].message, win32::WM_INPUT);
    win32::RAWINPUT raw{};
    win32::UINT size = sizeof(raw);
    ASSERT_EQ(win32::GetRawInputData(reinterpret_cast<win32::HRAWINPUT>(messages[1].lParam), win32::RID_INPUT,
                                     &raw, &size, sizeof(win32::RAWINPUTHEADER)),
              sizeof(raw));
    EXPECT_EQ(raw.header.dwType, win32::RIM_TYPEMOUSE);
    EXPECT_EQ(raw.mouse.lLastX, 5);
    EXPECT_EQ(raw.mouse.lLastY, -3);
    EXPECT_EQ(messages[2].message, win32::WM_LBUTTONDOWN);
    EXPECT_EQ(messages[2].wParam & win32::MK_LBUTTON, win32::MK_LBUTTON);
    EXPECT_EQ(messages[3].message, win32::WM_LBUTTONUP);
    EXPECT_EQ(messages[3].wParam & win32::MK_LBUTTON, 0u);
    EXPECT_EQ(messages[4].message, win32::WM_LBUTTONDBLCLK);
    EXPECT_EQ(messages[5].message, win32::WM_XBUTTONUP);
    // The high word says which extra button it was, and 2 stands for the second one.
    EXPECT_EQ(messages[5].wParam >> 16, 2u);
    // The wheel: 120 per step in the high word, at the cursor's screen position.
    EXPECT_EQ(messages[6].message, win32::WM_MOUSEWHEEL);
    EXPECT_EQ(static_cast<std::int16_t>(messages[6].wParam >> 16), 240);
    // Unlike the other mouse messages, the wheel carries screen coordinates. The last button event
    // was at (31, 41) in the client area, so the cursor is at 100 + 31 = 131 and 50 + 41 = 91.
    EXPECT_EQ(messages[6].lParam, (91 << 16) | 131);
    ASSERT_EQ(messages[7].message, win32::WM_INPUT);
    // The size is passed by pointer as the capacity of the buffer, so it is set afresh before the
    // second call.
    size = sizeof(raw);
    ASSERT_EQ(win32::GetRawInputData(reinterpret_cast<win32::HRAWINPUT>(messages[7].lParam), win32::RID_INPUT,
                                     &raw, &size, sizeof(win32::RAWINPUTHEADER)),
              sizeof(raw));
    EXPECT_EQ(raw.mouse.usButtonFlags, win32::RI_MOUSE_WHEEL);
    // The wheel amount is a signed value kept in an unsigned field, hence the cast: 2 steps of 120
    // are 240.
    EXPECT_EQ(static_cast<std::int16_t>(raw.mouse.usButtonData), 240);
    // The window sits at (100, 50): the cursor is at the last button's screen point.
    win32::Point cursor{};
    ASSERT_TRUE(win32::GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 131);
    EXPECT_EQ(cursor.y, 91);
}

TEST_F(SdlWindowEventsTest, FocusActivatesTheWindowAndItsLossReleasesTheKeys)
{
    Deliver({WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), Key(true, SDL_SCANCODE_W, SDLK_w)});
    EXPECT_EQ(win32::GetActiveWindow(), m_Window);
    EXPECT_EQ(win32::GetFocus(), m_Window);
    std::vector<win32::UINT> sent;
    for (const SdlEventsSeenMessage& message : gSdlEventsSent)
        sent.push_back(message.message);
    // Activation is sent directly to the procedure and not posted, so it shows up in the global
    // list and not in what Deliver returns. The application is told first, then the window, then
    // the focus.
    EXPECT_EQ(sent,
              (std::vector<win32::UINT>{win32::WM_ACTIVATEAPP, win32::WM_ACTIVATE, win32::WM_SETFOCUS}));
    EXPECT_EQ(gSdlEventsSent[0].wParam, 1u);
    EXPECT_EQ(gSdlEventsSent[1].wParam & 0xFFFF, win32::WA_ACTIVE);
    EXPECT_NE(win32::GetAsyncKeyState('W') & 0x8000, 0);

    gSdlEventsSent.clear();
    std::vector<win32::MSG> messages =
        Deliver({WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WindowEvent(SDL_WINDOWEVENT_CLOSE)});
    EXPECT_EQ(win32::GetActiveWindow(), nullptr);
    // W was never released by an event. Losing the focus has to clear it, because its release
    // would go to another window and the key would seem stuck.
    EXPECT_EQ(win32::GetAsyncKeyState('W') & 0x8000, 0);
    sent.clear();
    for (const SdlEventsSeenMessage& message : gSdlEventsSent)
        sent.push_back(message.message);
    EXPECT_EQ(sent,
              (std::vector<win32::UINT>{win32::WM_ACTIVATE, win32::WM_ACTIVATEAPP, win32::WM_KILLFOCUS}));
    EXPECT_EQ(gSdlEventsSent[0].wParam & 0xFFFF, win32::WA_INACTIVE);
    EXPECT_EQ(gSdlEventsSent[1].wParam, 0u);
    // Only the close request is posted; the keys released by the focus loss produce no WM_KEYUP.
    // Since nothing dispatches WM_CLOSE, the window lives on until TearDown.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, win32::WM_CLOSE);
}

TEST_F(SdlWindowEventsTest, EventsOfUnboundWindowsAreDroppedAndTheSdlWindowFollowsVisibility)
{
    SDL_Window* other = SDL_CreateWindow("", 0, 0, 8, 8, SDL_WINDOW_HIDDEN);
    ASSERT_NE(other, nullptr);
    SDL_Event key = Key(true, SDL_SCANCODE_A, SDLK_a);
    // This id belongs to a real SDL window that has no record bound to it, while the id 0 below
    // names no window at all. Both must be dropped without touching the keyboard record.
    key.key.windowID = SDL_GetWindowID(other);
    SDL_Event noWindow = Key(true, SDL_SCANCODE_B, SDLK_b);
    noWindow.key.windowID = 0;
    EXPECT_TRUE(Deliver({key, noWindow}).empty());
    EXPECT_EQ(win32::GetAsyncKeyState('A'), 0);
    SDL_DestroyWindow(other);

    EXPECT_EQ(SDL_GetWindowFlags(m_Surface) & SDL_WINDOW_SHOWN, 0u);
    win32::ShowWindow(m_Window, win32::SW_SHOW);
    EXPECT_NE(SDL_GetWindowFlags(m_Surface) & SDL_WINDOW_SHOWN, 0u);
    // The title is the record's UTF-16 text converted to UTF-8, where U+00E9 becomes the bytes C3
    // A9.
    EXPECT_STREQ(SDL_GetWindowTitle(m_Surface), "Events \xC3\xA9");
    // A move of the record moves the shown SDL window.
    win32::SetWindowPos(m_Window, nullptr, 70, 80, 0, 0, win32::SWP_NOSIZE | win32::SWP_NOZORDER);
    int x = 0, y = 0;
    SDL_GetWindowPosition(m_Surface, &x, &y);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 80);
    win32::ShowWindow(m_Window, win32::SW_HIDE);
    EXPECT_EQ(SDL_GetWindowFlags(m_Surface) & SDL_WINDOW_SHOWN, 0u);

    // Once unbound, the SDL window's events no longer reach the record.
    win32::SdlBindWindow(m_Window, nullptr);
    EXPECT_EQ(win32::SdlWindowOf(m_Window), nullptr);
    EXPECT_TRUE(Deliver({Key(true, SDL_SCANCODE_A, SDLK_a)}).empty());
}

TEST_F(SdlWindowEventsTest, ABlockingFetchTakesSdlEventsAndTheDesktopMinimisesTheRecord)
{
    // GetMessage turns pending SDL events into messages before it waits.
    SDL_Event key = Key(true, SDL_SCANCODE_SPACE, SDLK_SPACE);
    // Pushed directly, because Deliver would drain the queue with PeekMessage and leave nothing
    // for GetMessage. If GetMessage waited without looking at SDL first, this test would hang.
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    win32::MSG message{};
    ASSERT_EQ(win32::GetMessage(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, win32::WM_KEYDOWN);
    EXPECT_EQ(message.wParam, 0x20u);

    win32::ShowWindow(m_Window, win32::SW_SHOW);
    // Showing the window may send messages of its own, so the list is emptied afterwards and holds
    // only the sizes caused by the two events below.
    gSdlEventsSent.clear();
    Deliver({WindowEvent(SDL_WINDOWEVENT_MINIMIZED)});
    EXPECT_TRUE(win32::IsIconic(m_Window));
    Deliver({WindowEvent(SDL_WINDOWEVENT_RESTORED)});
    EXPECT_FALSE(win32::IsIconic(m_Window));
    std::vector<win32::WPARAM> sizes;
    for (const SdlEventsSeenMessage& sent : gSdlEventsSent)
        if (sent.message == win32::WM_SIZE)
            sizes.push_back(sent.wParam);
    EXPECT_EQ(sizes, (std::vector<win32::WPARAM>{win32::SIZE_MINIMIZED, win32::SIZE_RESTORED}));
}

TEST_F(SdlWindowEventsTest, ADesktopResizeResizesTheRecordAndSendsOneSizeMessage)
{
    win32::ShowWindow(m_Window, win32::SW_SHOW);
    gSdlEventsSent.clear();
    auto resized = [this](int width, int height)
    {
        SDL_Event event = WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
        event.window.data1 = width;
        event.window.data2 = height;
        return event;
    };
    // A new size, the same size again, and sizes no window has: only the first is followed.
    Deliver({resized(640, 360), resized(640, 360), resized(0, 200), resized(-5, -5)});
    win32::Rect client{};
    ASSERT_TRUE(win32::GetClientRect(m_Window, &client));
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 360);
    win32::Rect frame{};
    ASSERT_TRUE(win32::GetWindowRect(m_Window, &frame));
    // The new size is measured from the top-left corner, which stays at (100, 50).
    EXPECT_EQ(frame.left, 100); // a resize does not move the record
    EXPECT_EQ(frame.top, 50);
    std::vector<std::pair<win32::WPARAM, std::uint32_t>> sizes;
    for (const SdlEventsSeenMessage& sent : gSdlEventsSent)
        if (sent.message == win32::WM_SIZE)
            sizes.emplace_back(sent.wParam, SdlEventsLowBits(sent.lParam));
    // The width is in the low word and the height in the high word. One entry proves that the
    // repeated size and the two impossible ones sent nothing.
    EXPECT_EQ(sizes, (std::vector<std::pair<win32::WPARAM, std::uint32_t>>{
                         {win32::SIZE_RESTORED, 640u | (360u << 16)}}));

    // A minimised record keeps its size whatever the desktop reports meanwhile.
    Deliver({WindowEvent(SDL_WINDOWEVENT_MINIMIZED), resized(800, 600)});
    ASSERT_TRUE(win32::GetClientRect(m_Window, &client));
    EXPECT_EQ(client.right - client.left, 640);
}

TEST_F(SdlWindowEventsTest, FingersOnATouchWindowBecomeTouchRecordsWithTheFirstFingerPrimary)
{
    auto finger = [this](Uint32 type, SDL_FingerID id, float x, float y)
    {
        SDL_Event event{};
        event.tfinger.type = type;
        event.tfinger.windowID = SDL_GetWindowID(m_Surface);
        event.tfinger.fingerId = id;
        event.tfinger.x = x;
        event.tfinger.y = y;
        return event;
    };
    // Not registered for touch: nothing.
    EXPECT_TRUE(Deliver({finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f)}).empty());
    // Lifts the finger from the step above, so that no contact is left over when finger 7 lands
    // and is expected to be the primary one.
    Deliver({finger(SDL_FINGERUP, 3, 0.5f, 0.5f)});

    ASSERT_TRUE(win32::RegisterTouchWindow(m_Window, 0));
    const std::vector<win32::MSG> messages =
        Deliver({finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), finger(SDL_FINGERDOWN, 8, 0.0f, 0.0f),
                 finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f), finger(SDL_FINGERUP, 7, 0.5f, 0.5f),
                 finger(SDL_FINGERUP, 8, 0.0f, 0.0f)});
    struct Expected
    {
        std::int32_t x, y;
        std::uint32_t id, flags;
    };
    // The window's client area is 320 x 240 at (100, 50) on the screen.
    const Expected expected[] = {
        {26000, 11000, 7, win32::TOUCHEVENTF_DOWN | win32::TOUCHEVENTF_PRIMARY},
        {10000, 5000, 8, win32::TOUCHEVENTF_DOWN},
        {26000, 17000, 7, win32::TOUCHEVENTF_MOVE | win32::TOUCHEVENTF_PRIMARY},
        {26000, 17000, 7, win32::TOUCHEVENTF_UP | win32::TOUCHEVENTF_PRIMARY},
        {10000, 5000, 8, win32::TOUCHEVENTF_UP},
    };
    ASSERT_EQ(messages.size(), std::size(expected));
    std::uint32_t previousTime = 0;
    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ(messages[i].message, win32::WM_TOUCH);
        // The low word counts the contacts in the message. Each SDL finger event makes its own
        // message, so reading one record below takes everything.
        EXPECT_EQ(messages[i].wParam & 0xFFFF, 1u);
        win32::TOUCHINPUT record{};
        auto handle = reinterpret_cast<win32::HTOUCHINPUT>(messages[i].lParam);
        ASSERT_TRUE(win32::GetTouchInputInfo(handle, 1, &record, sizeof(record)));
        // The handle belongs to the receiver of the message, and it is closed as soon as the
        // record has been copied out.
        win32::CloseTouchInputHandle(handle);
        EXPECT_EQ(record.x, expected[i].x) << i;
        EXPECT_EQ(record.y, expected[i].y) << i;
        EXPECT_EQ(record.dwID, expected[i].id) << i;
        EXPECT_EQ(record.dwFlags, expected[i].flags) << i;
        // SDL stamps the events it queues with its clock, in milliseconds.
        EXPECT_GE(record.dwTime, previousTime) << i;
        // Events queued within the same millisecond share a time, so the checks allow equality;
        // the time may not run backwards or lie ahead of SDL's clock.
        EXPECT_LE(record.dwTime, SDL_GetTicks()) << i;
        previousTime = record.dwTime;
    }
}

TEST(Win32MouseTrails, TheLayerKeepsTheTrailLengthItIsGiven)
{
    // Starts at a value that is never set below, so a query that succeeds without writing the
    // result is noticed.
    int length = -1;
    // The setter takes the length in the second argument, while the getter writes it through the
    // pointer.
    ASSERT_TRUE(win32::SystemParametersInfo(win32::SPI_SETMOUSETRAILS, 7, nullptr, 0));
    ASSERT_TRUE(win32::SystemParametersInfo(win32::SPI_GETMOUSETRAILS, 0, &length, 0));
    EXPECT_EQ(length, 7);
    ASSERT_TRUE(win32::SystemParametersInfo(win32::SPI_SETMOUSETRAILS, 0, nullptr, 0));
    ASSERT_TRUE(win32::SystemParametersInfo(win32::SPI_GETMOUSETRAILS, 0, &length, 0));
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(win32::SystemParametersInfo(win32::SPI_GETMOUSETRAILS, 0, nullptr, 0));
    EXPECT_FALSE(win32::SystemParametersInfo(0x1234, 0, &length, 0));
    // Read directly after the refused action, before another call can replace the error code.
    EXPECT_EQ(win32::GetLastError(), std::uint32_t(EINVAL));
}
