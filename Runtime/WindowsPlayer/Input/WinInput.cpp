#include "Runtime/WindowsPlayer/Input/WinInput.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/WindowsPlayer/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/Input/InputEventQueue.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace win32;

namespace
{
// The back end of one window: what the window's messages gathered since the last frame.
struct InputBackend
{
    HWND window = nullptr;
    bool active = false;
    std::vector<std::pair<int, bool>> pendingKeys;
};
std::unique_ptr<InputBackend> gBackend;

// The key code of a virtual key for the keys that have the same meaning everywhere; 0 for
// the rest (a keyboard table of a real window system supplies them).
int KeyCodeOfVirtualKey(WPARAM key, bool extended)
{
    if (key >= 'A' && key <= 'Z')
        return static_cast<int>(key - 'A' + 'a');
    if (key >= '0' && key <= '9')
        return static_cast<int>(key);
    switch (key)
    {
    case 0x08:
        return 8; // backspace
    case 0x09:
        return 9; // tab
    case 0x0D:
        return extended ? 271 : 13; // keypad enter / return
    case 0x1B:
        return 27; // escape
    case 0x20:
        return 32; // space
    case 0x25:
        return 276; // left
    case 0x26:
        return 273; // up
    case 0x27:
        return 275; // right
    case 0x28:
        return 274; // down
    default:
        return 0;
    }
}

bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

// Drops what was gathered; with apply it is handed to the input manager first.
void UpdateBackend(bool skipApply)
{
    if (!gBackend || !gBackend->active)
        return;
    InputManager* input = GetInputManager();
    if (!skipApply && input != nullptr &&
        !(input->GetEatKeyPressOnTextFieldFocus() && input->GetTextFieldInput()))
        for (const auto& key : gBackend->pendingKeys)
            input->SetKeyState(key.first, key.second);
    gBackend->pendingKeys.clear();
}
} // namespace

void InputInit(HWND window)
{
    if (gBackend)
        return;
    printf_console("<RI> Initializing input.\r\n");
    gBackend = std::make_unique<InputBackend>();
    gBackend->window = window;
}

void InputInitTouch(HWND)
{
    // No touch input system exists here: nothing to register.
}

void InputShutdown()
{
    gBackend.reset();
}

bool IsInputInitialized()
{
    return gBackend != nullptr;
}

void InputProcess()
{
    UpdateBackend(GetPlayerPause() == kPlayerPaused);
}

void InputFinishTouchFrame() {}

void InputActivate()
{
    if (gBackend)
        gBackend->active = true;
}

void InputDeactivate()
{
    if (!gBackend)
        return;
    gBackend->active = false;
    gBackend->pendingKeys.clear();
    if (InputManager* input = GetInputManager())
    {
        input->SetMouseDelta(0.0f, 0.0f);
        input->SetScrollDelta(0.0f, 0.0f);
        for (int code = 0; code <= 329; ++code)
            if (input->GetKey(code))
                input->SetKeyState(code, false);
    }
}

bool IsInputActive()
{
    return gBackend && gBackend->active;
}

void InputSetWindow(HWND window)
{
    if (!gBackend)
        return;
    gBackend->window = window;
    gBackend->pendingKeys.clear();
    if (InputManager* input = GetInputManager())
        input->InputEndFrame();
}

void InputWindowModeChanged(HWND window, bool)
{
    if (gBackend)
        gBackend->window = window;
}

void ResetInput()
{
    if (gBackend)
        gBackend->pendingKeys.clear();
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

int GetPendingInputKeyEventCount()
{
    return gBackend ? static_cast<int>(gBackend->pendingKeys.size()) : 0;
}

LRESULT HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    InputManager* input = GetInputManager();
    if (IsKeyMessage(message))
    {
        if (gBackend)
        {
            const bool down = (static_cast<std::uintptr_t>(lParam) & (1u << 31)) == 0;
            const bool extended = (static_cast<std::uintptr_t>(lParam) & (1u << 24)) != 0;
            if (const int code = KeyCodeOfVirtualKey(wParam, extended))
                gBackend->pendingKeys.emplace_back(code, down);
        }
        return 0;
    }
    switch (message)
    {
    case WM_CHAR:
        if (input != nullptr && (wParam >= 32 || wParam == 8 || wParam == 10 || wParam == 13))
        {
            const char16_t unit = static_cast<char16_t>(wParam);
            std::string text;
            ConvertUTF16ToUTF8(&unit, 1, text);
            input->SetInputString(input->GetInputString() + text);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (input != nullptr)
        {
            ScreenManager* screen = GetScreenManagerPtr();
            const int x = static_cast<std::int16_t>(lParam & 0xFFFF);
            const int y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
            const int height = screen != nullptr ? screen->GetHeight() : 0;
            // Origin at the bottom-left of the render area.
            input->SetMousePosition(static_cast<float>(x), static_cast<float>(height - y - 1));
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (input != nullptr)
            input->SetKeyState(kMouseButtonKeyCodeBase + (message == WM_RBUTTONDOWN   ? 1
                                                          : message == WM_MBUTTONDOWN ? 2
                                                                                      : 0),
                               true);
        SetCapture(window);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        if (input != nullptr)
            input->SetKeyState(kMouseButtonKeyCodeBase + (message == WM_RBUTTONUP   ? 1
                                                          : message == WM_MBUTTONUP ? 2
                                                                                    : 0),
                               false);
        ReleaseCapture();
        return 0;
    case WM_MOUSEWHEEL:
        *handled = true;
        return 0;
    default:
        return 0;
    }
}

InputEvent MakeInputEventFromMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    InputEvent event;
    InputManager* input = GetInputManager();
    ScreenManager* screen = GetScreenManagerPtr();
    float x = 0.0f, y = 0.0f;
    if (input != nullptr)
        input->GetMousePosition(x, y);
    const float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    event.mousePosition[0] = x;
    event.mousePosition[1] = height - y;
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    {
        const bool extended = (static_cast<std::uintptr_t>(lParam) & (1u << 24)) != 0;
        const int code = KeyCodeOfVirtualKey(wParam, extended);
        if (code == 0)
            break;
        event.type =
            message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? InputEvent::kKeyDown : InputEvent::kKeyUp;
        event.keyCode = static_cast<std::uint16_t>(code);
        if ((wParam >= 0x21 && wParam <= 0x2F) || wParam >= 0x70)
            event.modifiers |= InputEvent::kFunctionKey;
        if (code == 8)
            event.modifiers |= InputEvent::kFunctionKey;
        break;
    }
    case WM_CHAR:
    {
        const WPARAM unit = wParam;
        if ((static_cast<std::uintptr_t>(lParam) & (1u << 31)) != 0 || unit <= 8 || unit == 11 ||
            unit == 12 || (unit >= 14 && unit <= 31) || unit == 127)
            break;
        event.type = InputEvent::kKeyDown;
        event.character = static_cast<char16_t>(unit == 13 ? 10 : unit);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        event.type = InputEvent::kMouseDown;
        event.button = message == WM_RBUTTONDOWN ? 1 : message == WM_MBUTTONDOWN ? 2 : 0;
        event.clickCount = message == WM_LBUTTONDBLCLK ? 2 : 1;
        event.pressure = 1.0f;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        event.type = InputEvent::kMouseUp;
        event.button = message == WM_RBUTTONUP ? 1 : message == WM_MBUTTONUP ? 2 : 0;
        event.clickCount = 1;
        event.pressure = 1.0f;
        break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    {
        const int wheel = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
        event.type = InputEvent::kScrollWheel;
        if (message == WM_MOUSEWHEEL)
            event.delta[1] = -(static_cast<float>(wheel) / 120.0f) * 3.0f;
        else
            event.delta[0] = (static_cast<float>(wheel) / 120.0f) * 3.0f;
        event.pressure = 1.0f;
        break;
    }
    default:
        break;
    }
    return event;
}

void QueueInputEventFromMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    GetGUIEventQueue().AddEvent(MakeInputEventFromMessage(message, wParam, lParam));
}

bool DispatchPlayerMessage(const MSG& message)
{
    // No pen or touch system synthesises mouse messages here, so none is dropped.
    TranslateMessage(&message);
    DispatchMessage(&message);
    return true;
}
