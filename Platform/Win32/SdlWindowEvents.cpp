// SDL2 windows behind the window records, and their events as window messages.

#include "Platform/Win32/SdlWindowEvents.h"

#include "Platform/Win32/Input.h"
#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/Thread.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace win32
{
namespace
{
// The two directions of one relation under one mutex: which SDL window stands behind a record, and
// which record an SDL window ID means. Entries are added and removed in pairs, so a change to one
// map needs its counterpart in the other.
struct SdlWindowBindings
{
    std::mutex mutex;
    std::map<HWND, SDL_Window*> byRecord;
    std::map<Uint32, HWND> byId;
};
SdlWindowBindings& SdlBindings()
{
    // Allocated once and not deleted, so threads still running while static objects are destroyed
    // find the mutex and the maps intact.
    static auto* bindings = new SdlWindowBindings;
    return *bindings;
}

// Gives null for an ID that is not bound. The lock ends with the call, so the record may be
// destroyed afterwards; SdlTranslateEvent checks the handle again with IsWindow.
HWND SdlRecordOfId(Uint32 id)
{
    SdlWindowBindings& bindings = SdlBindings();
    std::lock_guard<std::mutex> lock(bindings.mutex);
    auto it = bindings.byId.find(id);
    return it != bindings.byId.end() ? it->second : nullptr;
}

// Mouse buttons held, as SDL_BUTTON masks, from the events seen (pushed events do not change
// SDL's own mouse state).
thread_local Uint32 tSdlButtonsHeld = 0;
// Set while this thread drains SDL's queue. Translating a focus event sends messages, and a window
// procedure that fetches messages in turn could enter the pump again; the flag makes that inner
// call return 0.
thread_local bool tSdlPumping = false;

std::atomic<int> gSdlMouseTrails{0};

constexpr WPARAM kSdlMkShift = 0x0004;
constexpr WPARAM kSdlMkControl = 0x0008;
constexpr WPARAM kSdlMkXButton1 = 0x0020;
constexpr WPARAM kSdlMkXButton2 = 0x0040;
constexpr int kSdlWheelDelta = 120;
constexpr int kSdlVkMenu = 0x12;
constexpr int kSdlVkF10 = 0x79;

// Each coordinate is cut to 16 bits before the two are joined, so a negative x cannot spill into
// the half that holds y: (-1, 5) gives 0x0005FFFF.
LPARAM SdlPackPoint(int x, int y)
{
    return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x))) |
                               (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}

// The high bit of the result is the key's present state; the low bit means something else and is
// masked off.
bool SdlKeyHeld(int virtualKey)
{
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// Combines two sources: the buttons counted from this thread's events, and the Shift and Control
// state that SdlTranslateKey records. Both must be brought up to date before a message is built
// from them.
WPARAM SdlMouseKeyFlags()
{
    WPARAM flags = 0;
    if (tSdlButtonsHeld & SDL_BUTTON_LMASK)
        flags |= MK_LBUTTON;
    if (tSdlButtonsHeld & SDL_BUTTON_RMASK)
        flags |= MK_RBUTTON;
    if (tSdlButtonsHeld & SDL_BUTTON_MMASK)
        flags |= MK_MBUTTON;
    if (tSdlButtonsHeld & SDL_BUTTON_X1MASK)
        flags |= kSdlMkXButton1;
    if (tSdlButtonsHeld & SDL_BUTTON_X2MASK)
        flags |= kSdlMkXButton2;
    if (SdlKeyHeld(VK_SHIFT))
        flags |= kSdlMkShift;
    if (SdlKeyHeld(VK_CONTROL))
        flags |= kSdlMkControl;
    return flags;
}

// A raw mouse record as WM_INPUT carries it.
bool SdlPostRawMouse(HWND window, int dx, int dy, std::uint16_t buttonFlags, int buttonData)
{
    RAWINPUT record{};
    record.header.dwType = RIM_TYPEMOUSE;
    record.header.dwSize = sizeof(RAWINPUT);
    record.mouse.usFlags = 0; // relative movement
    record.mouse.usButtonFlags = buttonFlags;
    // The signed wheel distance keeps its bit pattern in the unsigned field: -120 becomes 0xFF88.
    // Button and motion records pass 0.
    record.mouse.usButtonData = static_cast<std::uint16_t>(static_cast<std::int16_t>(buttonData));
    record.mouse.lLastX = dx;
    record.mouse.lLastY = dy;
    return PostMessage(window, WM_INPUT, 0, reinterpret_cast<LPARAM>(CreateRawInputHandle(record)));
}

// Turns one SDL key event into a key message, plus a WM_CHAR for the control keys, and records the
// key's state on the way. Returns how many messages were posted, 0 to 2.
int SdlTranslateKey(HWND window, const SDL_KeyboardEvent& key)
{
    const bool down = key.type == SDL_KEYDOWN;
    SdlKeyMapping mapping = MapSdlScancode(key.keysym.scancode);
    // Letters and digits follow the keyboard layout, as their virtual keys do.
    const SDL_Keycode symbol = key.keysym.sym;
    // The scan code still names the physical key while the virtual key takes the layout's letter:
    // on a French keyboard the key at the US Q position gives 'A' with scan code 0x10. The digit
    // case also asks that the position be a digit key, so a keypad key keeps its own code. Where
    // the layout puts another symbol on a digit key, the digit of the position stands.
    if (symbol >= SDLK_a && symbol <= SDLK_z)
        mapping.virtualKey = mapping.recordKey = 'A' + static_cast<int>(symbol - SDLK_a);
    else if (symbol >= SDLK_0 && symbol <= SDLK_9 && mapping.virtualKey >= '0' && mapping.virtualKey <= '9')
        mapping.virtualKey = mapping.recordKey = '0' + static_cast<int>(symbol - SDLK_0);
    // A key with no virtual key posts nothing and leaves the key state alone.
    if (mapping.virtualKey == 0)
        return 0;
    // Read before the state changes: afterwards a first press would look like a repeat, and bit 30
    // would always be set.
    const bool wasDown = SdlKeyHeld(mapping.recordKey);
    SetVirtualKeyDown(mapping.recordKey, down);
    // By now the release of Alt itself has been recorded, so the second part counts it as still
    // held and its release goes out as WM_SYSKEYUP.
    const bool alt = SdlKeyHeld(kSdlVkMenu) || (!down && mapping.virtualKey == kSdlVkMenu);
    // Alt with control is the AltGr chord of European layouts: ordinary key messages.
    const bool system = (alt && !SdlKeyHeld(VK_CONTROL)) || mapping.virtualKey == kSdlVkF10;
    // The key message's lParam: repeat count 1 in the low word, scan code in bits 16-23, then bit
    // 24 for an extended key, 29 for Alt, 30 for a key that was already down and 31 for a release.
    // Releasing the right arrow (scan code 0x4D, extended) gives 0xC14D0001.
    std::uint32_t bits = 1u | (static_cast<std::uint32_t>(mapping.scanCode & 0xFF) << 16);
    if (mapping.extended)
        bits |= 1u << 24;
    if (alt)
        bits |= 1u << 29;
    if (!down || wasDown || key.repeat != 0)
        bits |= 1u << 30;
    if (!down)
        bits |= 1u << 31;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    int posted =
        PostMessage(window, message, static_cast<WPARAM>(mapping.virtualKey), static_cast<LPARAM>(bits)) ? 1
                                                                                                         : 0;
    // The keys that type a control character; SDL's text events carry printable text only.
    if (down && !alt)
    {
        int character = 0;
        // Backspace, Tab, Enter and Escape: their virtual key codes equal the control characters
        // they type, so the code is passed on as it is.
        switch (mapping.virtualKey)
        {
        case 0x08:
        case 0x09:
        case 0x0D:
        case 0x1B:
            character = mapping.virtualKey;
            break;
        default:
            break;
        }
        // The mask keeps the repeat count and the scan code and drops the flag bits above them.
        if (character != 0 && PostMessage(window, WM_CHAR, static_cast<WPARAM>(character),
                                          static_cast<LPARAM>(bits & 0x00FFFFFFu)))
            ++posted;
    }
    return posted;
}

// UTF-8 text as UTF-16 code units; a malformed sequence gives U+FFFD.
std::u16string SdlUtf8ToUtf16(const char* text)
{
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; bytes[i] != 0;)
    {
        const unsigned char lead = bytes[i];
        // The lead byte tells how many bytes follow: 0xxxxxxx none, 110xxxxx one, 1110xxxx two,
        // 11110xxx three. Anything else, such as a stray continuation byte, gives -1 and fails the
        // test below.
        int extra = lead < 0x80           ? 0
                    : (lead >> 5) == 0x6  ? 1
                    : (lead >> 4) == 0xE  ? 2
                    : (lead >> 3) == 0x1E ? 3
                                          : -1;
        char32_t code = extra == 0   ? lead
                        : extra == 1 ? (lead & 0x1F)
                        : extra == 2 ? (lead & 0x0F)
                                     : (lead & 0x07);
        std::size_t next = i + 1;
        bool valid = extra >= 0;
        // Each following byte must have the form 10xxxxxx and adds six bits. The terminating zero
        // does not have it, so a sequence cut short at the end of the text stops here instead of
        // reading past it.
        for (int k = 0; valid && k < extra; ++k, ++next)
        {
            if ((bytes[next] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (bytes[next] & 0x3F);
        }
        if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            // A malformed sequence: one replacement character, and go on after its lead byte.
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (code >= 0x10000)
        {
            // Code points above 0xFFFF need two units. U+1F600 leaves 0xF600 here; its upper ten
            // bits give 0xD83D and its lower ten 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(code));
        i = next;
    }
    return out;
}

// Posts one message per UTF-16 unit, so a character beyond U+FFFF arrives as two. The lParam is
// just a repeat count of 1: SDL's text event names no key.
int SdlTranslateText(HWND window, const SDL_TextInputEvent& text)
{
    // Typed with Alt (not the AltGr chord): the system character of a menu key.
    const UINT message = SdlKeyHeld(kSdlVkMenu) && !SdlKeyHeld(VK_CONTROL) ? WM_SYSCHAR : WM_CHAR;
    int posted = 0;
    for (char16_t unit : SdlUtf8ToUtf16(text.text))
        if (PostMessage(window, message, static_cast<WPARAM>(unit), 1))
            ++posted;
    return posted;
}

// Drops the mouse events SDL makes from touches, since fingers have their own path through
// SdlTranslateFinger. The rest give WM_MOUSEMOVE in client coordinates and, if the mouse moved
// relatively, a raw WM_INPUT record too.
int SdlTranslateMotion(HWND window, const SDL_MouseMotionEvent& motion)
{
    if (motion.which == SDL_TOUCH_MOUSEID)
        return 0;
    // The cursor position is kept in screen coordinates and set before posting, so that
    // GetCursorPos agrees with the message and the wheel translation finds the right place.
    Point screen{motion.x, motion.y};
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    int posted =
        PostMessage(window, WM_MOUSEMOVE, SdlMouseKeyFlags(), SdlPackPoint(motion.x, motion.y)) ? 1 : 0;
    if ((motion.xrel != 0 || motion.yrel != 0) && SdlPostRawMouse(window, motion.xrel, motion.yrel, 0, 0))
        ++posted;
    return posted;
}

int SdlTranslateButton(HWND window, const SDL_MouseButtonEvent& button)
{
    if (button.which == SDL_TOUCH_MOUSEID)
        return 0;
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    // Every second click of a series is the double click (the player's class asks for them).
    const bool doubleClick = down && button.clicks >= 2 && button.clicks % 2 == 0;
    UINT message = 0;
    WPARAM extraButton = 0;
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        message = down ? (doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        message = down ? (doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        message = down ? (doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
        break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
        message = down ? (doubleClick ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN) : WM_XBUTTONUP;
        extraButton = button.button == SDL_BUTTON_X1 ? 1 : 2;
        break;
    // Further buttons have no message; returning here leaves the held mask untouched.
    default:
        return 0;
    }
    // Done before the flags are built, so a press carries its own button's flag and a release does
    // not.
    if (down)
        tSdlButtonsHeld |= SDL_BUTTON(button.button);
    else
        tSdlButtonsHeld &= ~SDL_BUTTON(button.button);
    Point screen{button.x, button.y};
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    // The low word holds the keys and buttons held, the high word which X button it was (1 or 2),
    // or 0 for the others.
    return PostMessage(window, message, SdlMouseKeyFlags() | (extraButton << 16),
                       SdlPackPoint(button.x, button.y))
               ? 1
               : 0;
}

int SdlTranslateWheel(HWND window, const SDL_MouseWheelEvent& wheel)
{
    if (wheel.which == SDL_TOUCH_MOUSEID)
        return 0;
    // A flipped direction means SDL reports the opposite sign, so it is turned back here.
    const int sign = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    Point cursor{};
    // Wheel messages carry the cursor in screen coordinates, unlike the other mouse messages here,
    // so the stored position is used without conversion.
    GetCursorPos(&cursor);
    int posted = 0;
    auto post = [&](UINT message, std::uint16_t rawFlag, int steps)
    {
        if (steps == 0)
            return;
        // Two steps down give -240, which stands as 0xFF10 in the high word of wParam. Going
        // through 16 bits keeps the sign out of the bits above it.
        const int delta = sign * steps * kSdlWheelDelta;
        const WPARAM wParam =
            SdlMouseKeyFlags() |
            (static_cast<WPARAM>(static_cast<std::uint16_t>(static_cast<std::int16_t>(delta))) << 16);
        if (PostMessage(window, message, wParam, SdlPackPoint(cursor.x, cursor.y)))
            ++posted;
        if (SdlPostRawMouse(window, 0, 0, rawFlag, delta))
            ++posted;
    };
    // A diagonal scroll can have both parts; each part that is not zero posts a window message and
    // a raw record, four in all at most.
    post(WM_MOUSEWHEEL, RI_MOUSE_WHEEL, wheel.y);
    post(WM_MOUSEHWHEEL, RI_MOUSE_HWHEEL, wheel.x);
    return posted;
}

// Fingers down on the calling thread's windows, the first of them the primary contact.
struct SdlFingersDown
{
    std::vector<SDL_FingerID> fingers;
    SDL_FingerID primary = 0;
    // A separate flag, as 0 might be a real finger ID.
    bool hasPrimary = false;
};
thread_local SdlFingersDown tSdlFingers;

// A finger on a window registered for touch becomes one WM_TOUCH record (points in
// hundredths of a screen pixel); other windows get nothing (SDL's mouse events made from
// touches are not translated either).
int SdlTranslateFinger(HWND window, const SDL_TouchFingerEvent& finger)
{
    if (!IsTouchWindow(window))
        return 0;
    SdlFingersDown& down = tSdlFingers;
    std::uint32_t flags = 0;
    if (finger.type == SDL_FINGERDOWN)
    {
        flags = TOUCHEVENTF_DOWN;
        // The primary role is given only when no other finger is down. If the primary lifts while
        // a second finger stays, the second is not promoted; the next primary comes after every
        // finger has left.
        if (down.fingers.empty())
        {
            down.primary = finger.fingerId;
            down.hasPrimary = true;
        }
        down.fingers.push_back(finger.fingerId);
    }
    else if (finger.type == SDL_FINGERUP)
        flags = TOUCHEVENTF_UP;
    else
        flags = TOUCHEVENTF_MOVE;
    // Tested before the release below clears the role, so the record that lifts the primary finger
    // still carries the flag.
    if (down.hasPrimary && down.primary == finger.fingerId)
        flags |= TOUCHEVENTF_PRIMARY;
    if (finger.type == SDL_FINGERUP)
    {
        for (auto it = down.fingers.begin(); it != down.fingers.end(); ++it)
            if (*it == finger.fingerId)
            {
                down.fingers.erase(it);
                break;
            }
        if (down.hasPrimary && down.primary == finger.fingerId)
            down.hasPrimary = false;
    }
    Rect client{};
    GetClientRect(window, &client);
    Point origin{0, 0};
    ClientToScreen(window, &origin);
    TOUCHINPUT record{};
    // SDL gives the finger as a fraction of the window. With the client area starting at screen x
    // 100 and 800 wide, 0.5 gives 10000 + 40000 = 50000 hundredths, which is pixel 500.
    record.x = static_cast<std::int32_t>(origin.x * 100.0 + static_cast<double>(finger.x) *
                                                                (client.right - client.left) * 100.0);
    record.y = static_cast<std::int32_t>(origin.y * 100.0 + static_cast<double>(finger.y) *
                                                                (client.bottom - client.top) * 100.0);
    record.dwID = static_cast<std::uint32_t>(finger.fingerId);
    record.dwFlags = flags;
    record.dwTime = finger.timestamp;
    return PostMessage(window, WM_TOUCH, 1, reinterpret_cast<LPARAM>(CreateTouchInputHandle(&record, 1))) ? 1
                                                                                                          : 0;
}

// Returns the number of messages or changes the event led to. Focus, minimise, restore and size
// cases act only on the window's own thread, and do nothing when the record already agrees, so an
// SDL event that merely echoes the program's own change ends here.
int SdlTranslateWindowEvent(HWND window, const SDL_WindowEvent& event)
{
    switch (event.event)
    {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // As Windows orders them: the application activation, the window's, then its focus.
        if (GetWindowThreadId(window) != GetCurrentThreadId() || GetActiveWindow() == window)
            return 0;
        // Sent, not posted: the procedure has handled each step before the next begins, which
        // keeps their order but lets it run code in the middle of the pump.
        SendMessage(window, WM_ACTIVATEAPP, 1, 0);
        SetActiveWindow(window);
        SendMessage(window, WM_SETFOCUS, 0, 0);
        return 3;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (GetWindowThreadId(window) != GetCurrentThreadId() || GetActiveWindow() != window)
            return 0;
        // Keys held while the focus goes are never released by messages.
        ResetKeyboardState();
        // Releases that happen while another window has the focus may not be seen here, so the
        // mask must not keep those buttons.
        tSdlButtonsHeld = 0;
        SetActiveWindow(nullptr);
        SendMessage(window, WM_ACTIVATEAPP, 0, 0);
        SendMessage(window, WM_KILLFOCUS, 0, 0);
        return 3;
    case SDL_WINDOWEVENT_MINIMIZED:
        // The desktop minimised or restored the window: the record follows (WM_SIZE).
        if (GetWindowThreadId(window) != GetCurrentThreadId() || IsIconic(window))
            return 0;
        // Minimises the record without activating it; the focus events alone decide activation.
        ShowWindow(window, SW_SHOWMINNOACTIVE);
        return 1;
    case SDL_WINDOWEVENT_RESTORED:
        if (GetWindowThreadId(window) != GetCurrentThreadId() || !IsIconic(window))
            return 0;
        ShowWindow(window, SW_RESTORE);
        return 1;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    {
        // The desktop resized the window: the record takes the new client size and its
        // procedure hears WM_SIZE, as when the program resizes it. The position is left to
        // the record: a window manager that frames windows reports moves offset by its frame.
        if (GetWindowThreadId(window) != GetCurrentThreadId() || IsIconic(window) || event.data1 <= 0 ||
            event.data2 <= 0)
            return 0;
        Rect client{};
        if (!GetClientRect(window, &client) ||
            (client.right - client.left == event.data1 && client.bottom - client.top == event.data2))
            return 0;
        // SWP_NOMOVE makes the two zero coordinates meaningless, so the record keeps its place.
        SetWindowPos(window, nullptr, 0, 0, event.data1, event.data2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 1;
    }
    case SDL_WINDOWEVENT_CLOSE:
        // Posted like a user's close request; whether the window goes is up to its procedure.
        return PostMessage(window, WM_CLOSE, 0, 0) ? 1 : 0;
    default:
        return 0;
    }
}

// Each SDL event keeps the window ID in its own member, so the type must be known before it is
// read. 0 is no valid window ID and stands for events that have none.
Uint32 SdlEventWindowId(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return event.tfinger.windowID;
    default:
        return 0;
    }
}

std::string SdlUtf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A high surrogate followed by a low one is joined, and `++i` consumes the second unit:
        // 0xD83D 0xDE00 gives 0x1F600, written as the bytes F0 9F 98 80. A surrogate without its
        // partner becomes U+FFFD.
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        if (code < 0x80)
            out.push_back(static_cast<char>(code));
        else if (code < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

struct SdlScancodeRow
{
    // `virtualKey` goes into messages, `recordKey` into the key state. They differ for Shift,
    // Control and Alt, where the message has the common code and the record the side: left Control
    // is 0x11 and 0xA2, right Control 0x11 and 0xA3.
    int scancode, virtualKey, recordKey, scanCode;
    bool extended;
};
// SDL scancodes (USB usages) on a US keyboard; letters and digits come from the ranges below.
constexpr SdlScancodeRow kSdlScancodeRows[] = {
    {SDL_SCANCODE_RETURN, 0x0D, 0x0D, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, 0x1B, 0x1B, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, 0x08, 0x08, 0x0E, false},
    {SDL_SCANCODE_TAB, 0x09, 0x09, 0x0F, false},
    {SDL_SCANCODE_SPACE, 0x20, 0x20, 0x39, false},
    {SDL_SCANCODE_MINUS, 0xBD, 0xBD, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 0xBB, 0xBB, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0xDB, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0xDD, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0xDC, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, 0xDC, 0xDC, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0xBA, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0xDE, 0x28, false},
    {SDL_SCANCODE_GRAVE, 0xC0, 0xC0, 0x29, false},
    {SDL_SCANCODE_COMMA, 0xBC, 0xBC, 0x33, false},
    {SDL_SCANCODE_PERIOD, 0xBE, 0xBE, 0x34, false},
    {SDL_SCANCODE_SLASH, 0xBF, 0xBF, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, 0x14, 0x14, 0x3A, false},
    {SDL_SCANCODE_F11, 0x7A, 0x7A, 0x57, false},
    {SDL_SCANCODE_F12, 0x7B, 0x7B, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x2C, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x91, 0x46, false},
    {SDL_SCANCODE_PAUSE, 0x13, 0x13, 0x45, false},
    {SDL_SCANCODE_INSERT, 0x2D, 0x2D, 0x52, true},
    {SDL_SCANCODE_HOME, 0x24, 0x24, 0x47, true},
    {SDL_SCANCODE_PAGEUP, 0x21, 0x21, 0x49, true},
    {SDL_SCANCODE_DELETE, 0x2E, 0x2E, 0x53, true},
    {SDL_SCANCODE_END, 0x23, 0x23, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, 0x22, 0x22, 0x51, true},
    {SDL_SCANCODE_RIGHT, 0x27, 0x27, 0x4D, true},
    {SDL_SCANCODE_LEFT, 0x25, 0x25, 0x4B, true},
    {SDL_SCANCODE_DOWN, 0x28, 0x28, 0x50, true},
    {SDL_SCANCODE_UP, 0x26, 0x26, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x90, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x6F, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x6A, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, 0x6D, 0x6D, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, 0x6B, 0x6B, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, 0x0D, 0x0D, 0x1C, true},
    {SDL_SCANCODE_KP_1, 0x61, 0x61, 0x4F, false},
    {SDL_SCANCODE_KP_2, 0x62, 0x62, 0x50, false},
    {SDL_SCANCODE_KP_3, 0x63, 0x63, 0x51, false},
    {SDL_SCANCODE_KP_4, 0x64, 0x64, 0x4B, false},
    {SDL_SCANCODE_KP_5, 0x65, 0x65, 0x4C, false},
    {SDL_SCANCODE_KP_6, 0x66, 0x66, 0x4D, false},
    {SDL_SCANCODE_KP_7, 0x67, 0x67, 0x47, false},
    {SDL_SCANCODE_KP_8, 0x68, 0x68, 0x48, false},
    {SDL_SCANCODE_KP_9, 0x69, 0x69, 0x49, false},
    {SDL_SCANCODE_KP_0, 0x60, 0x60, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x6E, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0xE2, 0x56, false},
    {SDL_SCANCODE_APPLICATION, 0x5D, 0x5D, 0x5D, true},
    {SDL_SCANCODE_F13, 0x7C, 0x7C, 0x64, false},
    {SDL_SCANCODE_F14, 0x7D, 0x7D, 0x65, false},
    {SDL_SCANCODE_F15, 0x7E, 0x7E, 0x66, false},
    {SDL_SCANCODE_LCTRL, 0x11, 0xA2, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, 0x10, 0xA0, 0x2A, false},
    {SDL_SCANCODE_LALT, 0x12, 0xA4, 0x38, false},
    {SDL_SCANCODE_LGUI, 0x5B, 0x5B, 0x5B, true},
    {SDL_SCANCODE_RCTRL, 0x11, 0xA3, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, 0x10, 0xA1, 0x36, false},
    {SDL_SCANCODE_RALT, 0x12, 0xA5, 0x38, true},
    {SDL_SCANCODE_RGUI, 0x5C, 0x5C, 0x5C, true},
};
// PC scan codes of the letters A-Z.
constexpr int kSdlLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
} // namespace

// Letters, digits and F1-F10 are computed because their scancodes run in sequence; the rest are
// looked up in the table. An unknown scancode gives zeros, which SdlTranslateKey takes as no key.
SdlKeyMapping MapSdlScancode(int sdlScancode)
{
    if (sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z)
    {
        const int letter = sdlScancode - SDL_SCANCODE_A;
        return {'A' + letter, 'A' + letter, kSdlLetterScanCodes[letter], false};
    }
    if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_0)
    {
        // SDL orders 1-9 then 0, as the keyboard's row does; so do the scan codes 2-11.
        const int position = sdlScancode - SDL_SCANCODE_1;
        // '0' is last in the row: position 9 gives '0' with scan code 0x0B, position 0 gives '1'
        // with 0x02.
        const int key = position == 9 ? '0' : '1' + position;
        return {key, key, 0x02 + position, false};
    }
    // F1-F10 have the scan codes 0x3B-0x44 in sequence. F11 and F12 break it with 0x57 and 0x58,
    // so they are table rows.
    if (sdlScancode >= SDL_SCANCODE_F1 && sdlScancode <= SDL_SCANCODE_F10)
    {
        const int index = sdlScancode - SDL_SCANCODE_F1;
        return {0x70 + index, 0x70 + index, 0x3B + index, false};
    }
    for (const SdlScancodeRow& row : kSdlScancodeRows)
        if (row.scancode == sdlScancode)
            return {row.virtualKey, row.recordKey, row.scanCode, row.extended};
    return {0, 0, 0, false};
}

// Binds a record to an SDL window, replacing an earlier binding; a null `sdlWindow` just unbinds.
// The old SDL window is asked for its ID, so it must still exist at this point: unbind first,
// destroy after.
void SdlBindWindow(HWND window, void* sdlWindow)
{
    if (window == nullptr)
        return;
    {
        SdlWindowBindings& bindings = SdlBindings();
        std::lock_guard<std::mutex> lock(bindings.mutex);
        auto it = bindings.byRecord.find(window);
        if (it != bindings.byRecord.end())
        {
            bindings.byId.erase(SDL_GetWindowID(it->second));
            bindings.byRecord.erase(it);
        }
        if (sdlWindow == nullptr)
            return;
        auto* surface = static_cast<SDL_Window*>(sdlWindow);
        bindings.byRecord[window] = surface;
        bindings.byId[SDL_GetWindowID(surface)] = window;
    }
    // Called after the block has released the mutex, because it locks the same mutex again through
    // SdlWindowOf and std::mutex is not recursive.
    SdlFollowWindowVisibility(window);
}

// Removes a binding when only the SDL window is known, by searching the records. It too asks the
// window for its ID, so it belongs before SDL_DestroyWindow. A window that is not bound changes
// nothing.
void SdlForgetSdlWindow(void* sdlWindow)
{
    if (sdlWindow == nullptr)
        return;
    SdlWindowBindings& bindings = SdlBindings();
    std::lock_guard<std::mutex> lock(bindings.mutex);
    for (auto it = bindings.byRecord.begin(); it != bindings.byRecord.end(); ++it)
        if (it->second == sdlWindow)
        {
            bindings.byId.erase(SDL_GetWindowID(it->second));
            bindings.byRecord.erase(it);
            return;
        }
}

void* SdlWindowOf(HWND window)
{
    SdlWindowBindings& bindings = SdlBindings();
    std::lock_guard<std::mutex> lock(bindings.mutex);
    auto it = bindings.byRecord.find(window);
    return it != bindings.byRecord.end() ? it->second : nullptr;
}

// Brings the SDL window in line with its record: hidden if the record is gone or invisible,
// minimised if iconic, otherwise titled, placed and shown. A record without an SDL window is left
// alone.
void SdlFollowWindowVisibility(HWND window)
{
    auto* surface = static_cast<SDL_Window*>(SdlWindowOf(window));
    if (surface == nullptr)
        return;
    if (!IsWindow(window) || !IsWindowVisible(window))
    {
        SDL_HideWindow(surface);
        return;
    }
    if (IsIconic(window))
    {
        SDL_MinimizeWindow(surface);
        return;
    }
    // Title and position are set before the window is shown, so it appears with them in place.
    SDL_SetWindowTitle(surface, SdlUtf16ToUtf8(GetWindowText(window)).c_str());
    Rect rect{};
    if (GetWindowRect(window, &rect))
        SDL_SetWindowPosition(surface, rect.left, rect.top);
    // Read before SDL_ShowWindow, which sets this flag. It keeps a window that was already on
    // screen from being raised and taking the focus each time its title or state is followed.
    const bool wasShown = (SDL_GetWindowFlags(surface) & SDL_WINDOW_SHOWN) != 0;
    SDL_ShowWindow(surface);
    if (!wasShown)
    {
        // A window the program shows comes to the front and takes the keyboard.
        SDL_RaiseWindow(surface);
        SDL_SetWindowInputFocus(surface);
    }
}

// Finds the record the event belongs to and hands the event to the matching translator. An event
// with no window ID, or for a window that is not bound or no longer exists, gives 0 and is
// dropped.
int SdlTranslateEvent(const void* sdlEvent)
{
    if (sdlEvent == nullptr)
        return 0;
    const SDL_Event& event = *static_cast<const SDL_Event*>(sdlEvent);
    const Uint32 id = SdlEventWindowId(event);
    HWND window = id != 0 ? SdlRecordOfId(id) : nullptr;
    if (window == nullptr || !IsWindow(window))
        return 0;
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return SdlTranslateKey(window, event.key);
    case SDL_TEXTINPUT:
        return SdlTranslateText(window, event.text);
    case SDL_MOUSEMOTION:
        return SdlTranslateMotion(window, event.motion);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return SdlTranslateButton(window, event.button);
    case SDL_MOUSEWHEEL:
        return SdlTranslateWheel(window, event.wheel);
    case SDL_WINDOWEVENT:
        return SdlTranslateWindowEvent(window, event.window);
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        return SdlTranslateFinger(window, event.tfinger);
    default:
        return 0;
    }
}

bool SdlThreadHasWindows()
{
    SdlWindowBindings& bindings = SdlBindings();
    std::lock_guard<std::mutex> lock(bindings.mutex);
    if (bindings.byRecord.empty())
        return false;
    const std::uint32_t self = static_cast<std::uint32_t>(GetCurrentThreadId());
    // One record owned by this thread is enough; the others may belong to other threads.
    for (const auto& entry : bindings.byRecord)
        if (GetWindowThreadId(entry.first) == self)
            return true;
    return false;
}

int SdlPumpWindowEvents()
{
    // Only the thread that owns a bound window fetches: SDL's events belong to the video
    // thread, and a thread without windows would drop another's.
    if (tSdlPumping || SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SdlThreadHasWindows())
        return 0;
    tSdlPumping = true;
    int posted = 0;
    SDL_Event event;
    // Empties the queue in one go. The sum covers posted messages and changes made directly, so a
    // positive result means the window state or the queue may have changed.
    while (SDL_PollEvent(&event) != 0)
        posted += SdlTranslateEvent(&event);
    tSdlPumping = false;
    return posted;
}

// Handles the mouse trails setting, which is stored and given back but used for nothing else here.
// Another action, or a read with a null `data`, falls through to the failure at the end.
bool SystemParametersInfo(UINT action, UINT parameter, void* data, UINT /*flags*/)
{
    switch (action)
    {
    case SPI_GETMOUSETRAILS:
        if (data == nullptr)
            break;
        *static_cast<int*>(data) = gSdlMouseTrails.load();
        return true;
    case SPI_SETMOUSETRAILS:
        gSdlMouseTrails.store(static_cast<int>(parameter));
        return true;
    default:
        break;
    }
    SetLastError(EINVAL);
    return false;
}
} // namespace win32
