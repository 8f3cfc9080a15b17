#pragma once
// Keyboard state, touch records and the input messages of the window layer. The layer keeps
// its own keyboard record (which virtual keys are held, which toggle keys are on): whoever
// feeds the window its key messages (the SDL2 event translation, or a test posting them)
// also sets the record, so GetAsyncKeyState and GetKeyState answer what the messages said.
// Touch contacts arrive as WM_TOUCH messages whose lParam is a handle to the records that
// GetTouchInputInfo copies out once and CloseTouchInputHandle frees.

#include "Platform/Win32/Window.h"

#include <cstdint>

namespace win32
{
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_TOUCH = 0x0240;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_XBUTTONDBLCLK = 0x020D;

// WM_MOUSEMOVE's wParam flags.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys the input code reads directly.
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;

// Bit 15 (the sign) while the key is held; GetKeyState adds bit 0 while a toggle key is on.
// Keys outside 0-255 read 0.
std::int16_t GetAsyncKeyState(int virtualKey);
std::int16_t GetKeyState(int virtualKey);
// The layer's keyboard record. Holding a side key (left/right shift, control, menu) also
// holds the generic key; pressing caps lock, num lock or scroll lock flips its toggle.
void SetVirtualKeyDown(int virtualKey, bool down);
// Every key released and every toggle off.
void ResetKeyboardState();

// One touch contact (points in hundredths of a screen pixel, time in milliseconds). The
// record keeps the fields the input code reads, with a pointer-sized source: 32 bytes here.
struct TOUCHINPUT
{
    std::int32_t x;
    std::int32_t y;
    void* source;
    std::uint32_t dwID;
    std::uint32_t dwFlags;
    std::uint32_t dwMask;
    std::uint32_t dwTime;
};
static_assert(sizeof(TOUCHINPUT) == 32, "touch records are 32 bytes on 64-bit Linux");
constexpr std::uint32_t TOUCHEVENTF_MOVE = 0x0001;
constexpr std::uint32_t TOUCHEVENTF_DOWN = 0x0002;
constexpr std::uint32_t TOUCHEVENTF_UP = 0x0004;
constexpr std::uint32_t TOUCHEVENTF_PRIMARY = 0x0010;

using HTOUCHINPUT = struct TouchInputRecords*;
// Stores copies of the records and answers the handle a WM_TOUCH message carries in its
// lParam (the low word of its wParam is the count).
HTOUCHINPUT CreateTouchInputHandle(const TOUCHINPUT* inputs, UINT count);
// Copies min(count, stored) records; false with EINVAL for an unknown handle.
bool GetTouchInputInfo(HTOUCHINPUT handle, UINT count, TOUCHINPUT* inputs, int recordSize);
bool CloseTouchInputHandle(HTOUCHINPUT handle);
// Marks the window as one that takes touch messages.
bool RegisterTouchWindow(HWND window, std::uint32_t flags);
bool IsTouchWindow(HWND window);

// The extra information of the message being handled: a mouse message that the system made
// from pen or touch input carries the 0xFF515700 signature. Set by whoever posts input
// messages, read by the message loop.
std::uintptr_t GetMessageExtraInfo();
void SetMessageExtraInfo(std::uintptr_t info);

// The user32 built-in module exporting the touch entry points by name
// ("GetTouchInputInfo", "CloseTouchInputHandle", "RegisterTouchWindow").
void RegisterTouchInputModule();
} // namespace win32

namespace win32
{
// Raw mouse input: WM_INPUT's lParam is a handle to one record that GetRawInputData copies
// out (the last 64 handles stay readable).
constexpr std::uint32_t RIM_TYPEMOUSE = 0;
constexpr std::uint32_t RIM_TYPEHID = 2;
constexpr UINT RID_INPUT = 0x10000003;
constexpr std::uint16_t RI_MOUSE_WHEEL = 0x0400;
constexpr std::uint16_t RI_MOUSE_HWHEEL = 0x0800;
constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;

struct RAWINPUTHEADER
{
    std::uint32_t dwType;
    std::uint32_t dwSize;
    void* hDevice;
    WPARAM wParam;
};
struct RAWMOUSE
{
    std::uint16_t usFlags;
    std::uint16_t usButtonFlags;
    std::uint16_t usButtonData;
    std::uint32_t ulRawButtons;
    std::int32_t lLastX;
    std::int32_t lLastY;
    std::uint32_t ulExtraInformation;
};
struct RAWINPUT
{
    RAWINPUTHEADER header;
    RAWMOUSE mouse;
};
using HRAWINPUT = struct RawInputRecord*;
HRAWINPUT CreateRawInputHandle(const RAWINPUT& input);
// The record's size when data is null (in *size), else copies it: the byte count, or
// UINT(-1) with ERROR_INSUFFICIENT_BUFFER (and the needed size in *size) when it does not fit,
// or with EINVAL for an unknown handle, a command other than RID_INPUT or a header size other
// than sizeof(RAWINPUTHEADER).
UINT GetRawInputData(HRAWINPUT handle, UINT command, void* data, UINT* size, UINT headerSize);
} // namespace win32
