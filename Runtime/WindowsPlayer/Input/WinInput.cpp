/*
 * Turns Win32 window messages, raw mouse data and touch contacts into key states, pointer
 * positions and GUI events. HandleInputMessage sends mouse buttons, text and pointer moves
 * straight to the input manager, while keys, raw movement and touches gather in the one
 * RawInputManager held by gRawInput until its Update applies them, once per InputProcess.
 * MakeInputEventFromMessage builds a GUI event from the same message but takes the pointer
 * position from the input manager, so a message has to be handled first for its event to carry the
 * new position. InputInit creates the shared instance and InputShutdown drops it; without one, the
 * query functions report zero, false or null.
 */
#include "Runtime/WindowsPlayer/Input/WinInput.h"

#include "Platform/Win32/Hid.h"
#include "Platform/Win32/Input.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/SdlWindowEvents.h"
#include "Platform/Win32/XInput.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/WindowsPlayer/Display/WindowDisplaySetup.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Input/RawInputManager.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Null until InputInit succeeds and again after InputShutdown, so callers test it before use.
std::unique_ptr<RawInputManager> gRawInput;
win32::HDEVNOTIFY gDeviceNotification = nullptr;
bool gSystemDevicesStarted = false;
// The window that holds the capture and the number of presses still keeping it; CaptureMouse,
// ReleaseMouse and WM_CAPTURECHANGED change the two together.
win32::HWND gCaptureWindow = nullptr;
int gCaptureCount = 0;
// The user's mouse-trail length while full screen switched the trails off (0: none kept).
int gRememberedMouseTrails = 0;
// Pointer position of the last non-wheel pointer event, in GUI coordinates with y growing
// downwards; the next such event takes its delta from it.
float gPreviousGuiPointer[2] = {0.0f, 0.0f};
// Key code for each Windows virtual key; 0 means the key has none.
int gVirtualKeyTable[256];
bool gVirtualKeyTableBuilt = false;

using GetTouchInputInfoFunction = bool (*)(win32::HTOUCHINPUT, win32::UINT, win32::TOUCHINPUT*, int);
using CloseTouchInputHandleFunction = bool (*)(win32::HTOUCHINPUT);
using RegisterTouchWindowFunction = bool (*)(win32::HWND, std::uint32_t);

// A touch entry point of "User32.dll", looked up by name.
void* FindTouchEntry(const char* name)
{
    // A module that is already loaded is used as it is. One loaded here is never freed, so the
    // addresses looked up in it stay valid.
    win32::HMODULE module = win32::GetModuleHandleA("User32.dll");
    if (module == nullptr)
        module = win32::LoadLibraryA("User32.dll");
    return module != nullptr ? win32::GetProcAddress(module, name) : nullptr;
}

void BuildVirtualKeyTable()
{
    if (gVirtualKeyTableBuilt)
        return;
    gVirtualKeyTableBuilt = true;
    int* t = gVirtualKeyTable;
    for (int i = 0; i < 256; ++i)
        t[i] = 0;
    // Two virtual keys may share a code: 0x11 and 0xA2 both give 306. The generic Shift (0x10) and
    // Alt (0x12) are left at 0, because OnKeyMessage picks their codes itself.
    const int pairs[][2] = {{0x08, 8},   {0x09, 9},   {0x0D, 13},  {0x13, 19},  {0x1B, 27},  {0x20, 32},
                            {0x11, 306}, {0x14, 301}, {0x21, 280}, {0x22, 281}, {0x23, 279}, {0x24, 278},
                            {0x25, 276}, {0x26, 273}, {0x27, 275}, {0x28, 274}, {0x2C, 317}, {0x2D, 277},
                            {0x2E, 127}, {0x5B, 310}, {0x5C, 309}, {0x5D, 319}, {0x6A, 268}, {0x6B, 270},
                            {0x6D, 269}, {0x6E, 266}, {0x6F, 267}, {0x90, 300}, {0x91, 302}, {0xA0, 304},
                            {0xA1, 303}, {0xA2, 306}, {0xA3, 305}, {0xA4, 308}, {0xA5, 307}, {0xBA, 59},
                            {0xBB, 61},  {0xBC, 44},  {0xBD, 45},  {0xBE, 46},  {0xBF, 47},  {0xC0, 96},
                            {0xDB, 91},  {0xDC, 92},  {0xDD, 93},  {0xDE, 39},  {0xDF, 96},  {0xE2, 92}};
    for (const auto& pair : pairs)
        t[pair[0]] = pair[1];
    // The digit row and the number pad keep separate codes: 0x35 gives 53 and 0x65 gives 261.
    for (int i = 0; i <= 9; ++i)
        t[0x30 + i] = 48 + i, t[0x60 + i] = 256 + i;
    // Letters map to their lower-case character: 0x41 gives 97, an 'a', whether or not Shift is
    // held.
    for (int i = 0; i < 26; ++i)
        t[0x41 + i] = 97 + i;
    for (int i = 0; i < 15; ++i)
        t[0x70 + i] = 282 + i;
}

// WM_CHAR is not among them: characters take their own path, both as input text and as GUI events.
bool IsWinInputKeyMessage(win32::UINT message)
{
    return message == win32::WM_KEYDOWN || message == win32::WM_KEYUP || message == win32::WM_SYSKEYDOWN ||
           message == win32::WM_SYSKEYUP;
}

// The result is unsigned; callers that need a coordinate or a wheel distance cast it to a signed
// 16-bit value.
std::uint32_t WinInputLowWord(std::uintptr_t value)
{
    return static_cast<std::uint32_t>(value & 0xFFFF);
}
std::uint32_t WinInputHighWord(std::uintptr_t value)
{
    return static_cast<std::uint32_t>((value >> 16) & 0xFFFF);
}

void LogInputLine(const std::string& text, int mode)
{
    ZELVA_LOG_AT(text.c_str(), mode, 0);
}

// The touch intake of one WM_TOUCH message.
void HandleTouchMessage(win32::WPARAM wParam, win32::LPARAM lParam)
{
    if (!gRawInput)
        return;
    // Looked up once, by the first touch message that finds an input instance; a failed lookup is
    // kept too, and touch messages are then ignored for the rest of the run.
    static auto getInfo = reinterpret_cast<GetTouchInputInfoFunction>(FindTouchEntry("GetTouchInputInfo"));
    static auto closeHandle =
        reinterpret_cast<CloseTouchInputHandleFunction>(FindTouchEntry("CloseTouchInputHandle"));
    if (getInfo == nullptr)
        return;
    // The low word of wParam is the number of contacts. It is capped at the array size, so a
    // message with 40 contacts has 32 read.
    const win32::UINT count = std::min<win32::UINT>(WinInputLowWord(wParam), TouchTracker::kMaxTouches);
    win32::TOUCHINPUT inputs[TouchTracker::kMaxTouches];
    const auto handle = reinterpret_cast<win32::HTOUCHINPUT>(lParam);
    if (!getInfo(handle, count, inputs, static_cast<int>(sizeof(win32::TOUCHINPUT))))
        return;
    TouchTracker& touches = gRawInput->GetTouches();
    bool primaryDone = false;
    for (win32::UINT i = 0; i < count; ++i)
    {
        const win32::TOUCHINPUT& input = inputs[i];
        // With multi-touch off, one contact per message gets through: the first one flagged as
        // primary.
        if (!touches.IsMultiTouchEnabled())
        {
            if (primaryDone || (input.dwFlags & win32::TOUCHEVENTF_PRIMARY) == 0)
                continue;
            primaryDone = true;
        }
        // Touch coordinates come in hundredths of a screen pixel, so 12345 becomes pixel 123. A
        // contact that can't be converted, as when the window is hidden, is skipped and the rest
        // go on.
        win32::Point point{};
        if (!ScreenToPlayerPoint(gRawInput->GetWindow(), input.x / 100, input.y / 100, &point))
            continue;
        // The flags can be combined, so the order decides: down wins over up, and up over move. A
        // contact with none of the three is dropped.
        int phase;
        if (input.dwFlags & win32::TOUCHEVENTF_DOWN)
            phase = kTouchBegan;
        else if (input.dwFlags & win32::TOUCHEVENTF_UP)
            phase = kTouchEnded;
        else if (input.dwFlags & win32::TOUCHEVENTF_MOVE)
            phase = kTouchMoved;
        else
            continue;
        // dwTime is in milliseconds, hence 1000 ticks per second.
        touches.AddTouchEvent(static_cast<int>(input.dwID), static_cast<float>(point.x),
                              static_cast<float>(point.y), phase, input.dwTime, 1000);
    }
    // Windows keeps the data behind the handle until it is closed, and by now each entry has been
    // read from the local copy.
    if (closeHandle != nullptr)
        closeHandle(handle);
}

// Can be called again for a new window: the old registration goes first, so at most one is kept.
// An invalid window leaves none.
void RegisterInputDeviceNotifications(win32::HWND window)
{
    if (gDeviceNotification != nullptr)
        win32::UnregisterDeviceNotification(gDeviceNotification);
    gDeviceNotification = win32::IsWindow(window) ? win32::RegisterDeviceNotification(window) : nullptr;
}

void UnregisterInputDeviceNotifications()
{
    if (gDeviceNotification != nullptr)
        win32::UnregisterDeviceNotification(gDeviceNotification);
    gDeviceNotification = nullptr;
}

// The messages' modifier flags from the keyboard state.
int CurrentModifiers()
{
    int modifiers = 0;
    // The high bit of GetKeyState means the key is down, as of the message being handled rather
    // than this very moment.
    auto held = [](int key) { return (win32::GetKeyState(key) & 0x8000) != 0; };
    if (held(win32::VK_SHIFT))
        modifiers |= InputEvent::kShift;
    if (held(win32::VK_CONTROL))
        modifiers |= InputEvent::kControl;
    if (held(0x12))
        modifiers |= InputEvent::kAlt;
    if (held(win32::VK_LWIN) || held(win32::VK_RWIN))
        modifiers |= InputEvent::kCommand;
    // Caps Lock counts by its toggle bit: the flag says the lock is on, not that the key is held.
    if ((win32::GetKeyState(win32::VK_CAPITAL) & 1) != 0)
        modifiers |= InputEvent::kCapsLock;
    return modifiers;
}

int CurrentScreenHeight()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}
} // namespace

// Builds the table on demand, so it also works before InputInit. Values outside 0 to 255 give 0,
// the same answer as an unmapped key.
int VirtualKeyToKeyCode(int virtualKey)
{
    BuildVirtualKeyTable();
    return virtualKey >= 0 && virtualKey < 256 ? gVirtualKeyTable[virtualKey] : 0;
}

// RawInputManager: the message side; the device side is in RawInputManager.cpp.
win32::LRESULT RawInputManager::OnKeyMessage(win32::HWND, win32::UINT, win32::WPARAM virtualKey,
                                             win32::LPARAM lParam)
{
    // Bit 31 is set when the key is being released, and bit 24 marks an extended key such as the
    // right Ctrl or the keypad Enter. Nothing is applied here: changes queue up in m_PendingKeys
    // and Update replays them in order, so a press and release between two updates both reach the
    // input manager.
    const auto bits = static_cast<std::uint32_t>(static_cast<std::uintptr_t>(lParam));
    const bool down = (bits & (1u << 31)) == 0;
    const bool extended = (bits & (1u << 24)) != 0;
    switch (virtualKey)
    {
    case 13:
        m_PendingKeys.emplace_back(extended ? 271 : 13, down);
        break;
    case 16:
        // Both sides are read again: releasing one shift key keeps the other held.
        m_PendingKeys.emplace_back(304, (win32::GetAsyncKeyState(win32::VK_LSHIFT) & 0x8000) != 0);
        m_PendingKeys.emplace_back(303, (win32::GetAsyncKeyState(win32::VK_RSHIFT) & 0x8000) != 0);
        break;
    case 17:
        if (extended)
            m_PendingKeys.emplace_back(305, down);
        else
        {
            // Bit 29 says Alt was down when the message was sent. The left Ctrl then also changes
            // 313, the code that the extended Alt below sets together with 307.
            if (bits & (1u << 29))
                m_PendingKeys.emplace_back(313, down);
            m_PendingKeys.emplace_back(306, down);
        }
        break;
    case 18:
        if (extended)
        {
            m_PendingKeys.emplace_back(313, down);
            m_PendingKeys.emplace_back(307, down);
        }
        else
            m_PendingKeys.emplace_back(308, down);
        break;
    default:
        // The limit is tested before the cast to int, and a key without a code queues nothing.
        if (virtualKey <= 255)
            if (const int code = VirtualKeyToKeyCode(static_cast<int>(virtualKey)))
                m_PendingKeys.emplace_back(code, down);
        break;
    }
    return 0;
}

// Applies what has gathered since the last call, then empties it. With skipApply the devices are
// still polled and the gathered input is thrown away, which is how a paused player avoids a burst
// of old input on resuming. If Poll fails, the function returns before the clearing, so queued
// keys and movement wait for the next call.
bool RawInputManager::Update(bool skipApply)
{
    if (!skipApply)
        UpdateCursorPosition();
    // The cursor position above is refreshed even while input is inactive; everything after this
    // point needs it active.
    if (!m_Active)
        return true;
    if (!Poll())
        return false;
    InputManager* input = GetInputManager();
    if (!skipApply && input != nullptr)
    {
        // Raw counts are halved and y is flipped, since raw y grows downwards: 10 counts right and
        // 4 down become a delta of (5, -2).
        input->SetMouseDelta(m_MouseX * 0.5f, m_MouseY * -0.5f);
        input->SetScrollDelta(m_WheelX, m_WheelY);
        // Keys held back while a text field has the input are not kept for later: the queue is
        // cleared below either way.
        if (!(input->GetEatKeyPressOnTextFieldFocus() && input->GetTextFieldInput()))
            for (const auto& key : m_PendingKeys)
                input->SetKeyState(key.first, key.second);
        for (const auto& entry : m_Joysticks)
        {
            Joystick& joystick = *entry.second;
            for (int axis = 0; axis < 20; ++axis)
                input->SetJoystickPosition(joystick.joystickIndex + 1, axis, joystick.axes[axis]);
            for (const auto& button : joystick.pendingButtons)
            {
                // Both code arrays are read with this number, so buttons outside 0 to 19 have to
                // be dropped first.
                if (button.first < 0 || button.first >= 20)
                    continue;
                // One button drives two codes, one from the manager's common table and one of the
                // joystick's own; -1 and 0 stand for no code.
                for (int code : {m_AnyJoystickButtonCodes[button.first], joystick.buttonCodes[button.first]})
                    if (code != -1 && code != 0)
                        input->SetKeyState(code, button.second);
            }
        }
    }
    // Also reached when nothing was applied, so skipped input can't turn up in a later frame.
    ClearAccumulators();
    m_PendingKeys.clear();
    for (const auto& entry : m_Joysticks)
        entry.second->pendingButtons.clear();
    return true;
}

// Deactivating releases every key and centres every axis, since the messages for keys let go while
// another window has the focus never arrive here and the keys would stay down. The devices are
// stopped before the states are reset, so the reset comes last; activating runs the parts the
// other way round. Both parts return true, so neither && cuts off the second one.
bool RawInputManager::SetActive(bool active)
{
    bool result = true;
    auto managerPart = [this, active]()
    {
        m_Active = active;
        ClearAccumulators();
        if (active)
            return true;
        if (InputManager* input = GetInputManager())
        {
            input->SetMouseDelta(0.0f, 0.0f);
            input->SetScrollDelta(0.0f, 0.0f);
            // 323 to 327 are the mouse button codes HandleInputMessage sets; with the loop below,
            // codes 0 to 329 are all released.
            for (int code = 323; code <= 329; ++code)
                input->SetKeyState(code, false);
            // Queued presses have to go too, or the next active Update would put a key down again
            // after this reset.
            m_PendingKeys.clear();
            for (int code = 0; code <= 322; ++code)
                input->SetKeyState(code, false);
            for (const auto& entry : m_Joysticks)
            {
                Joystick& joystick = *entry.second;
                joystick.pendingButtons.clear();
                for (int axis = 0; axis < 20; ++axis)
                {
                    // The stored axis is zeroed along with the input manager's value, because
                    // Update sends the stored one again each time.
                    joystick.axes[axis] = 0.0f;
                    input->SetJoystickPosition(joystick.joystickIndex + 1, axis, 0.0f);
                }
                for (int m = 0; m < 20; ++m)
                    for (int code : {m_AnyJoystickButtonCodes[m], joystick.buttonCodes[m]})
                        if (code > 0)
                            input->SetKeyState(code, false);
            }
        }
        else
            m_PendingKeys.clear();
        return true;
    };
    auto devicePart = [this, active]()
    {
        // Only deactivation touches the devices here; activating leaves them as they are.
        if (!active)
            for (const auto& device : m_Devices)
                device->Deactivate();
        return true;
    };
    if (active)
        result = managerPart() && devicePart();
    else
        result = devicePart() && managerPart();
    return result;
}

win32::LRESULT RawInputManager::OnRawInput(win32::HWND, win32::UINT, win32::WPARAM, win32::LPARAM lParam)
{
    // A starting size only: when it is too small, the call reports the size it needs and the loop
    // tries again with a larger buffer. The attempt limit keeps the loop finite.
    std::vector<std::uint8_t> buffer(1024);
    const auto handle = reinterpret_cast<win32::HRAWINPUT>(lParam);
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        win32::UINT size = static_cast<win32::UINT>(buffer.size());
        const win32::UINT read = win32::GetRawInputData(handle, win32::RID_INPUT, buffer.data(), &size,
                                                        sizeof(win32::RAWINPUTHEADER));
        // GetRawInputData returns -1 converted to unsigned on failure; any other value is the
        // number of bytes written.
        if (read != static_cast<win32::UINT>(-1))
        {
            // A shorter record would have the copy below take in bytes that the call never filled.
            if (read < sizeof(win32::RAWINPUT))
                return 0;
            win32::RAWINPUT record;
            // Copied out because a byte buffer promises no alignment for the structure.
            std::memcpy(&record, buffer.data(), sizeof(record));
            if (record.header.dwType != win32::RIM_TYPEMOUSE)
                return 0;
            const win32::RAWMOUSE& mouse = record.mouse;
            // Flags of 0 mean relative movement. Absolute positions, as some tablets and remote
            // sessions send, must not be added up as if they were distances. The sums grow over
            // all messages until Update uses them.
            if (mouse.usFlags == 0)
            {
                m_MouseX += static_cast<float>(mouse.lLastX);
                m_MouseY += static_cast<float>(mouse.lLastY);
            }
            // One wheel message adds at most one step whatever its size.
            const int wheel =
                std::clamp(static_cast<int>(static_cast<std::int16_t>(mouse.usButtonData)), -1, 1);
            // usButtonData holds a wheel distance only when one of the wheel flags is set, so the
            // clamped value is used only behind these tests. A distance of 240 adds 1, and -120
            // takes 1 away.
            if (mouse.usButtonFlags & win32::RI_MOUSE_WHEEL)
                m_WheelY += static_cast<float>(wheel);
            if (mouse.usButtonFlags & win32::RI_MOUSE_HWHEEL)
                m_WheelX += static_cast<float>(wheel);
            return 0;
        }
        // Only a buffer that is too small is worth another try; other errors are logged and the
        // message is given up.
        if (win32::GetLastError() != win32::ERROR_INSUFFICIENT_BUFFER)
        {
            LogInputLine(Format("<RI> Failed to get input data:\r\n%s",
                                FormatWindowsErrorText(static_cast<int>(win32::GetLastError())).c_str()),
                         1);
            return 0;
        }
        if (size > buffer.size())
            buffer.resize(size);
    }
    return 0;
}

// The order matters: quick taps are merged before the mouse is simulated, so the simulated buttons
// see the merged taps, and the system devices are polled before the reports are read.
bool RawInputManager::Poll()
{
    m_Touches.MergeQuickTaps();
    m_Touches.SimulateMouseWithTouches();
    win32::HidPollSystemDevices();
    bool result = true;
    // ReadReports stands first in the expression so that it runs for every device, even after an
    // earlier one has failed. A single failure still makes the result false.
    for (const auto& device : m_Devices)
        result = device->ReadReports() && result;
    return result;
}

// The tracker belongs to the input instance, so the pointer must not be kept beyond InputShutdown.
TouchTracker* GetInputTouchTracker()
{
    return gRawInput ? &gRawInput->GetTouches() : nullptr;
}

RawInputManager* GetRawInputManager()
{
    return gRawInput.get();
}

// Does nothing when input already exists. A failed start leaves no instance, so IsInputInitialized
// stays false and a later call can try again.
void InputInit(win32::HWND window)
{
    if (gRawInput)
        return;
    BuildVirtualKeyTable();
    // The window layer's built-in modules: HID, XInput and the touch entry points.
    win32::RegisterHidModule();
    win32::RegisterXInputModule();
    win32::RegisterTouchInputModule();
    // The SDL2 joysticks and game controllers of a player with a window.
    if (window != nullptr)
        gSystemDevicesStarted = win32::HidStartSystemDevices();
    printf_console("<RI> Initializing input.\r\n");
    ScreenManager* screen = GetScreenManagerPtr();
    // The DPI is read once, at this point, and is 0 without a screen manager.
    gRawInput = std::make_unique<RawInputManager>(screen != nullptr ? screen->GetDPI() : 0.0f);
    if (gRawInput->Initialize(window))
        RegisterInputDeviceNotifications(window);
    else
    {
        // The system devices started above keep running here; InputShutdown stops them by their
        // own flag, with or without an instance.
        gRawInput.reset();
        printf_console("<RI> Input initialization failed.\r\n");
    }
}

// Does not depend on InputInit. Where the entry point is missing it returns quietly, and the
// player goes on without touch messages.
void InputInitTouch(win32::HWND window)
{
    auto registerTouch = reinterpret_cast<RegisterTouchWindowFunction>(FindTouchEntry("RegisterTouchWindow"));
    if (registerTouch == nullptr)
        return;
    if (registerTouch(window, 0))
        printf_console("<RI> Initialized touch support.\r\n");
    else
        printf_console("<RI> Touch support initialization failed: %s.\r\n",
                       FormatWindowsErrorText(static_cast<int>(win32::GetLastError())).c_str());
}

// Takes things down in dependent order: device notifications first, so that no more are requested
// for a manager that is closing, then the manager, and last the system devices it reads from. It
// can be called when nothing was started.
void InputShutdown()
{
    UnregisterInputDeviceNotifications();
    if (gRawInput)
        gRawInput->Shutdown();
    gRawInput.reset();
    if (gSystemDevicesStarted)
        win32::HidStopSystemDevices();
    gSystemDevicesStarted = false;
    ResetSimulatedMouseState();
}

bool IsInputInitialized()
{
    return gRawInput != nullptr;
}

// A paused player still polls, but its input is dropped instead of applied.
void InputProcess()
{
    if (gRawInput)
        gRawInput->Update(GetPlayerPause() == kPlayerPaused);
}

void InputFinishTouchFrame()
{
    if (gRawInput)
        gRawInput->GetTouches().FinishFrame();
}

void InputActivate()
{
    if (gRawInput)
        gRawInput->SetActive(true);
}

void InputDeactivate()
{
    if (gRawInput)
        gRawInput->SetActive(false);
}

bool IsInputActive()
{
    return gRawInput && gRawInput->IsActive();
}

// Attaches a new window as windowed, then drains and ends the input frame so that nothing gathered
// for the previous window is applied to the new one.
void InputSetWindow(win32::HWND window)
{
    if (!gRawInput)
        return;
    gRawInput->SetWindow(false, window);
    gRawInput->Update(true);
    if (InputManager* input = GetInputManager())
        input->InputEndFrame();
}

void InputWindowModeChanged(win32::HWND window, bool fullscreen)
{
    if (!gRawInput)
        return;
    gRawInput->SetWindow(fullscreen, window);
    // Notifications are bound to a window handle, so they are registered again for this one.
    RegisterInputDeviceNotifications(window);
    ApplyMouseTrailsForWindowMode(fullscreen, GetWindowsVersion());
}

// Switches the user's mouse trails off for full screen and back on for windowed mode. With a
// length of 7, entering full screen keeps 7 and sets 0; entering again reads 0 and leaves the 7
// alone; returning to a window restores 7 and forgets it, so further windowed calls change
// nothing.
void ApplyMouseTrailsForWindowMode(bool fullscreen, int windowsVersion)
{
    if (fullscreen)
    {
        if (windowsVersion <= 50)
            return;
        int length = 0;
        // Windows reports 0 or 1 when trails are off, so only a length above 1 is worth keeping.
        if (win32::SystemParametersInfo(win32::SPI_GETMOUSETRAILS, 0, &length, 0) && length > 1)
        {
            gRememberedMouseTrails = length;
            win32::SystemParametersInfo(win32::SPI_SETMOUSETRAILS, 0, nullptr, 0);
        }
    }
    else if (gRememberedMouseTrails != 0)
    {
        win32::SystemParametersInfo(win32::SPI_SETMOUSETRAILS,
                                    static_cast<win32::UINT>(gRememberedMouseTrails), nullptr, 0);
        gRememberedMouseTrails = 0;
    }
}

void ResetInput()
{
    // Gathered input is discarded before the axes are reset, or the next update would bring it
    // back.
    if (gRawInput)
        gRawInput->Update(true);
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

void InputGetJoystickNames(std::vector<std::string>& names)
{
    if (gRawInput)
        gRawInput->GetJoystickNames(names);
}

// Counts key changes, not keys: a press and its release make two, and one Shift message makes two
// as well.
int GetPendingInputKeyEventCount()
{
    return gRawInput ? static_cast<int>(gRawInput->GetPendingKeys().size()) : 0;
}

// Answers whether the input back end exists; no device is queried.
bool IsMousePresent()
{
    return gRawInput != nullptr;
}

int GetInputTouchCount()
{
    return gRawInput ? gRawInput->GetTouches().GetTouchCount() : 0;
}

bool GetInputTouch(int index, Touch& touch)
{
    return gRawInput && gRawInput->GetTouches().GetTouch(index, touch);
}

bool IsInputMultiTouchEnabled()
{
    return gRawInput && gRawInput->GetTouches().IsMultiTouchEnabled();
}

void SetInputMultiTouchEnabled(bool enabled)
{
    if (gRawInput)
        gRawInput->GetTouches().SetMultiTouchEnabled(enabled);
}

int GetMouseCaptureCount()
{
    return gCaptureCount;
}

// Counts presses so that the capture lasts until the last button is up. Left down, right down,
// left up, right up takes the count through 1, 2, 1, 0, and only the final step releases it. A
// press in another window takes the capture over and starts again at 1.
void CaptureMouse(win32::HWND window)
{
    if (gCaptureWindow == window && gCaptureCount > 0)
    {
        ++gCaptureCount;
        return;
    }
    // ReleaseCapture makes Windows send WM_CAPTURECHANGED, whose handler clears the window and the
    // count. That is why the new values are stored after this call.
    if (gCaptureWindow != nullptr)
        win32::ReleaseCapture();
    gCaptureWindow = window;
    gCaptureCount = 1;
    win32::SetCapture(window);
}

void ReleaseMouse()
{
    // The count can be 0 here when the capture was lost between press and release; the late
    // release is then ignored.
    if (gCaptureCount <= 0)
        return;
    if (--gCaptureCount == 0)
    {
        win32::ReleaseCapture();
        gCaptureWindow = nullptr;
    }
}

// Converts a screen pixel into game coordinates with the origin at the bottom left. It returns
// false for a hidden window or a failed conversion and then leaves the output as it was.
bool ScreenToPlayerPoint(win32::HWND window, int screenX, int screenY, win32::Point* point)
{
    if (point == nullptr || !win32::IsWindowVisible(window))
        return false;
    win32::Point client{screenX, screenY};
    if (!win32::ScreenToClient(window, &client))
    {
        LogInputLine(Format("<I.Mouse> Failed to convert screen coordinates to client:\r\n%s",
                            FormatWindowsErrorText(static_cast<int>(win32::GetLastError())).c_str()),
                     1);
        return false;
    }
    ScreenManager* screen = GetScreenManagerPtr();
    const int width = screen != nullptr ? screen->GetWidth() : 0;
    const int height = screen != nullptr ? screen->GetHeight() : 0;
    // The game image sits in the letterbox rectangle of the client area (all of it when
    // windowed) and is scaled from it to the game resolution.
    float originX = 0.0f, originY = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    if (ScreenManagerWin* windows = GetScreenManagerWinPtr())
    {
        const WindowDisplaySetup& setup = windows->GetDisplaySetup();
        originX = static_cast<float>(setup.letterboxX);
        originY = static_cast<float>(setup.letterboxY);
        scaleX = setup.letterboxScaleX;
        scaleY = setup.letterboxScaleY;
    }
    // Adding 0.5 and taking the floor rounds to the nearest pixel for negative values as well,
    // where a plain cast would round towards zero.
    const int px = static_cast<int>(std::floor((static_cast<float>(client.x) - originX) * scaleX + 0.5f));
    const int py = static_cast<int>(std::floor((static_cast<float>(client.y) - originY) * scaleY + 0.5f));
    // Points in the bars around the image land on its nearest edge. The inner max keeps the upper
    // limit from dropping below 0, which std::clamp doesn't allow.
    point->x = std::clamp(px, 0, std::max(width, 0));
    // Flips y: with a height of 720, no offset and a scale of 1, client y 20 becomes 699.
    point->y = std::clamp(height - py - 1, 0, std::max(height, 0));
    return true;
}

// Having no input manager counts as success, as there is nothing to update. On failure the last
// stored position stays in force.
bool UpdateCursorPosition()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return true;
    win32::Point cursor{};
    if (!win32::GetCursorPos(&cursor))
    {
        if (win32::GetLastError() != EACCES)
            LogInputLine(Format("<I> Failed to get cursor position:\r\n%s",
                                FormatWindowsErrorText(static_cast<int>(win32::GetLastError())).c_str()),
                         1);
        return false;
    }
    win32::Point point{};
    if (!gRawInput || !ScreenToPlayerPoint(gRawInput->GetWindow(), cursor.x, cursor.y, &point))
        return false;
    input->SetMousePosition(static_cast<float>(point.x), static_cast<float>(point.y));
    return true;
}

// Key messages and device changes return their handler's result; the other cases return 0. The
// handled flag is written for the vertical wheel alone, so callers set it beforehand.
win32::LRESULT HandleInputMessage(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                  win32::LPARAM lParam, bool* handled)
{
    InputManager* input = GetInputManager();
    if (IsWinInputKeyMessage(message))
        return gRawInput ? gRawInput->OnKeyMessage(window, message, wParam, lParam) : 0;
    // The capture is taken on the press so that the release still arrives if the pointer has left
    // the window by then. Presses and releases are counted even without an input manager, which
    // keeps the count balanced.
    auto button = [&](int code, bool down)
    {
        if (down)
            CaptureMouse(window);
        if (input != nullptr)
            input->SetKeyState(code, down);
        if (!down)
            ReleaseMouse();
    };
    switch (message)
    {
    case win32::WM_INPUT:
        if (gRawInput)
            gRawInput->OnRawInput(window, message, wParam, lParam);
        return 0;
    case win32::WM_CHAR:
        // Of the control characters only backspace, line feed and carriage return become input
        // text.
        if (input != nullptr && (wParam >= 32 || wParam == 8 || wParam == 10 || wParam == 13))
        {
            const char16_t unit = static_cast<char16_t>(wParam);
            std::string text;
            ConvertUTF16ToUTF8(&unit, 1, text);
            input->SetInputString(input->GetInputString() + text);
        }
        return 0;
    case win32::WM_MOUSEMOVE:
    {
        // The coordinates are signed: during a capture the pointer can be left of or above the
        // client area, and 0xFFFB has to read as -5, not 65531.
        win32::Point point{static_cast<std::int16_t>(WinInputLowWord(static_cast<std::uintptr_t>(lParam))),
                           static_cast<std::int16_t>(WinInputHighWord(static_cast<std::uintptr_t>(lParam)))};
        win32::Point player{};
        // Goes by way of screen coordinates because ScreenToPlayerPoint starts from them.
        if (input != nullptr && win32::ClientToScreen(window, &point) &&
            ScreenToPlayerPoint(window, point.x, point.y, &player))
            input->SetMousePosition(static_cast<float>(player.x), static_cast<float>(player.y));
        return 0;
    }
    case win32::WM_LBUTTONDOWN:
    // Windows sends the double-click message in place of the second press, so it has to count as
    // one; otherwise the release that follows would have no capture to match.
    case win32::WM_LBUTTONDBLCLK:
        button(323, true);
        return 0;
    case win32::WM_LBUTTONUP:
        button(323, false);
        return 0;
    case win32::WM_RBUTTONDOWN:
    case win32::WM_RBUTTONDBLCLK:
        button(324, true);
        return 0;
    case win32::WM_RBUTTONUP:
        button(324, false);
        return 0;
    case win32::WM_MBUTTONDOWN:
    case win32::WM_MBUTTONDBLCLK:
        button(325, true);
        return 0;
    case win32::WM_MBUTTONUP:
        button(325, false);
        return 0;
    case win32::WM_XBUTTONDOWN:
    case win32::WM_XBUTTONDBLCLK:
    case win32::WM_XBUTTONUP:
    {
        // The high word of wParam tells which extra button it is: 1 sets 326 and 2 sets 327. A
        // double click counts as a press here too.
        const std::uint32_t which = WinInputHighWord(wParam);
        if (which == 1 || which == 2)
            button(which == 1 ? 326 : 327, message != win32::WM_XBUTTONUP);
        return 0;
    }
    // Only marks the message as handled. The scroll amount comes from the raw input path, so
    // adding it here would count it twice.
    case win32::WM_MOUSEWHEEL:
        *handled = true;
        return 0;
    // The capture is already gone, so the count is cleared; button releases that follow must not
    // release a capture taken by someone else.
    case win32::WM_CAPTURECHANGED:
        gCaptureWindow = nullptr;
        gCaptureCount = 0;
        return 0;
    case win32::WM_DEVICECHANGE:
    {
        if (!gRawInput || (wParam != win32::DBT_DEVICEARRIVAL && wParam != win32::DBT_DEVICEREMOVECOMPLETE) ||
            lParam == 0)
            return 0;
        const auto* broadcast = reinterpret_cast<const win32::DEV_BROADCAST_DEVICEINTERFACE*>(lParam);
        win32::GUID hidGuid{};
        win32::HidD_GetHidGuid(&hidGuid);
        // The type is tested first: the class GUID and the name exist only in device interface
        // broadcasts.
        if (broadcast->dbcc_devicetype != win32::DBT_DEVTYP_DEVICEINTERFACE ||
            !(broadcast->dbcc_classguid == hidGuid))
            return 0;
        // The name ends at its terminator or after 1023 characters, whichever comes first.
        std::size_t length = 0;
        while (length < 1023 && broadcast->dbcc_name[length] != 0)
            ++length;
        return gRawInput->OnDeviceChange(std::u16string(broadcast->dbcc_name, length),
                                         wParam == win32::DBT_DEVICEARRIVAL);
    }
    case win32::WM_TOUCH:
        HandleTouchMessage(wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

// Builds the GUI event for one message, with kIgnore as its type when there is nothing to report.
// It moves the remembered pointer position, so it should run once per message: a second call for
// the same move would find no movement and ignore it.
InputEvent MakeInputEventFromMessage(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
    InputEvent event;
    const auto bits = static_cast<std::uint32_t>(static_cast<std::uintptr_t>(lParam));
    const int wheelDelta = static_cast<std::int16_t>(WinInputHighWord(wParam));
    bool pointer = false, wheel = false;
    switch (message)
    {
    case win32::WM_KEYDOWN:
    case win32::WM_SYSKEYDOWN:
        event.type = InputEvent::kKeyDown;
        break;
    case win32::WM_KEYUP:
    case win32::WM_SYSKEYUP:
        event.type = InputEvent::kKeyUp;
        break;
    case win32::WM_CHAR:
        // Bit 31 marks a character that belongs to a key being released.
        event.type = (bits & (1u << 31)) != 0 ? InputEvent::kIgnore : InputEvent::kKeyDown;
        break;
    case win32::WM_MOUSEMOVE:
        pointer = true;
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        // Later tests override or add to earlier ones: left with right gives button 1, middle
        // alone 2, and right with middle 3.
        if (wParam & win32::MK_LBUTTON)
            event.type = InputEvent::kMouseDrag, event.button = 0;
        if (wParam & win32::MK_RBUTTON)
            event.type = InputEvent::kMouseDrag, event.button = 1;
        if (wParam & win32::MK_MBUTTON)
            event.type = InputEvent::kMouseDrag, event.button += 2;
        break;
    case win32::WM_LBUTTONDOWN:
    case win32::WM_RBUTTONDOWN:
    case win32::WM_MBUTTONDOWN:
    case win32::WM_LBUTTONUP:
    case win32::WM_RBUTTONUP:
    case win32::WM_MBUTTONUP:
    case win32::WM_LBUTTONDBLCLK:
    case win32::WM_RBUTTONDBLCLK:
    case win32::WM_MBUTTONDBLCLK:
    {
        pointer = true;
        const bool up = message == win32::WM_LBUTTONUP || message == win32::WM_RBUTTONUP ||
                        message == win32::WM_MBUTTONUP;
        const bool doubleClick = message == win32::WM_LBUTTONDBLCLK || message == win32::WM_RBUTTONDBLCLK ||
                                 message == win32::WM_MBUTTONDBLCLK;
        event.type = up ? InputEvent::kMouseUp : InputEvent::kMouseDown;
        // Relies on the numeric order of the message constants, in which the left button's
        // messages come first, then the right's, then the middle's.
        event.button = message <= win32::WM_LBUTTONDBLCLK ? 0 : message <= win32::WM_RBUTTONDBLCLK ? 1 : 2;
        event.clickCount = doubleClick ? 2 : 1;
        break;
    }
    case win32::WM_MOUSEWHEEL:
        pointer = wheel = true;
        event.type = InputEvent::kScrollWheel;
        // One wheel notch is 120, so a notch up gives -3 and half a notch -1.5. The sign turns
        // because GUI y grows downwards; the horizontal wheel keeps its sign.
        event.delta[1] = -(static_cast<float>(wheelDelta) / 120.0f) * 3.0f;
        break;
    case win32::WM_MOUSEHWHEEL:
        pointer = wheel = true;
        event.type = InputEvent::kScrollWheel;
        event.delta[0] = (static_cast<float>(wheelDelta) / 120.0f) * 3.0f;
        break;
    default:
        event.type = InputEvent::kIgnore;
        break;
    }
    if (event.type != InputEvent::kIgnore)
        event.modifiers = CurrentModifiers();
    float mouseX = 0.0f, mouseY = 0.0f;
    if (InputManager* input = GetInputManager())
        input->GetMousePosition(mouseX, mouseY);
    event.mousePosition[0] = mouseX;
    // Turns the stored bottom-up y into top-down GUI coordinates: 699 at a height of 720 becomes
    // 21.
    event.mousePosition[1] = static_cast<float>(CurrentScreenHeight()) - mouseY;
    if (pointer)
    {
        event.pressure = 1.0f;
        // For the wheel, delta already holds the scroll amount, so neither it nor the remembered
        // position may be changed.
        if (!wheel)
        {
            event.delta[0] = event.mousePosition[0] - gPreviousGuiPointer[0];
            event.delta[1] = event.mousePosition[1] - gPreviousGuiPointer[1];
            gPreviousGuiPointer[0] = event.mousePosition[0];
            gPreviousGuiPointer[1] = event.mousePosition[1];
            // Windows can send move messages when the pointer hasn't moved; they are ignored.
            if ((event.type == InputEvent::kMouseMove || event.type == InputEvent::kMouseDrag) &&
                event.delta[0] == 0.0f && event.delta[1] == 0.0f)
                event.type = InputEvent::kIgnore;
        }
        if (event.type == InputEvent::kMouseMove || event.type == InputEvent::kMouseDrag || wheel)
            event.clickCount = 0;
    }
    if (message == win32::WM_CHAR && event.type != InputEvent::kIgnore)
    {
        const win32::WPARAM unit = wParam;
        // Enter arrives as 13 and is passed on as a line feed.
        event.character = static_cast<char16_t>(unit == 13 ? 10 : unit);
        // Tab, line feed and carriage return are the only control characters that remain.
        // Backspace goes out as a key event instead.
        if (unit <= 8 || unit == 11 || unit == 12 || (unit >= 14 && unit <= 31) || unit == 127)
            event.type = InputEvent::kIgnore;
    }
    else if (IsWinInputKeyMessage(message))
    {
        int virtualKey = static_cast<int>(wParam & 0xFFFF);
        const bool extended = (bits & (1u << 24)) != 0;
        // The generic Ctrl and Alt are resolved to their left or right key by the extended bit.
        // Shift is not resolved, and its table entry is 0, so a Shift message ends up ignored and
        // Shift shows only in the modifiers.
        if (virtualKey == 17)
            virtualKey = extended ? 0xA3 : 0xA2;
        else if (virtualKey == 18)
            virtualKey = extended ? 0xA5 : 0xA4;
        const int code = wParam <= 255 ? VirtualKeyToKeyCode(virtualKey) : 0;
        event.keyCode = static_cast<std::uint16_t>(code);
        if (code == 0)
            event.type = InputEvent::kIgnore;
        // Flags navigation keys and those from 0x70 up, except the punctuation between 0xBA and
        // 0xDF: 0x70 is flagged, the comma at 0xBC is not.
        if ((virtualKey >= 0x21 && virtualKey <= 0x2F) ||
            (virtualKey >= 0x70 && !(virtualKey >= 0xBA && virtualKey <= 0xDF)))
            event.modifiers |= InputEvent::kFunctionKey;
    }
    if (event.keyCode == 8)
        event.modifiers |= InputEvent::kFunctionKey;
    return event;
}

// Ignored events are queued as well, so readers of the queue have to expect them.
void QueueInputEventFromMessage(win32::HWND, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
    GetGUIEventQueue().AddEvent(MakeInputEventFromMessage(message, wParam, lParam));
}

// Returns false when the message was dropped, true when it was dispatched.
bool DispatchPlayerMessage(const win32::MSG& message)
{
    // Windows puts these bits into the extra information of mouse messages it makes from pen or
    // touch input.
    constexpr std::uintptr_t kPenOrTouchSignature = 0xFF515700u;
    if ((win32::GetMessageExtraInfo() & kPenOrTouchSignature) == kPenOrTouchSignature)
    {
        // A mouse message made from pen or touch input: the touch intake has it already.
        ScreenManagerWin* screen = GetScreenManagerWinPtr();
        const win32::HWND window = message.hwnd;
        win32::Rect client{};
        const int x = static_cast<int>(WinInputLowWord(static_cast<std::uintptr_t>(message.lParam)));
        const int y = static_cast<int>(WinInputHighWord(static_cast<std::uintptr_t>(message.lParam)));
        const bool captionless =
            (static_cast<std::uint32_t>(win32::GetWindowLongPtr(window, win32::GWL_STYLE)) &
             win32::WS_CAPTION) == 0;
        // Only messages for the player's own window are dropped. If that window has a caption, the
        // point must also lie inside the client rectangle; the rest go through to the window as
        // usual.
        if (window != nullptr && screen != nullptr && screen->GetWindow() == window &&
            (captionless || (win32::GetClientRect(window, &client) && x >= client.left && x < client.right &&
                             y >= client.top && y < client.bottom)))
            return false;
    }
    // Posts the WM_CHAR messages for key presses; without it no typed text would arrive.
    win32::TranslateMessage(&message);
    win32::DispatchMessage(&message);
    return true;
}
