#pragma once
// The on-screen side of the window layer. A window record that draws through OpenGL carries
// an SDL window (its device context's surface, Wgl.cpp); that SDL window follows the
// record's visibility, title and position (shown, raised and given the keyboard focus when
// the record is shown), and the SDL events it receives become the messages a Windows window
// gets: WM_KEYDOWN / WM_KEYUP (WM_SYSKEY* while Alt is held) with the virtual key, the scan
// code and the extended bit, WM_CHAR for typed text (WM_SYSCHAR while Alt is held; and for
// the keys that type a control character: backspace, tab, return, escape), WM_MOUSEMOVE, the button and
// double-click messages, WM_MOUSEWHEEL / WM_MOUSEHWHEEL, raw mouse records (WM_INPUT) for relative movement
// and the wheel, activation and focus changes, minimising and restoring (the record follows, with its
// WM_SIZE), WM_CLOSE, and WM_TOUCH records for the fingers on a window registered for touch. The layer's
// keyboard record (Input.h) and cursor position follow the events, so GetAsyncKeyState and GetCursorPos
// answer what the messages said.
//
// Events are fetched on the thread that owns the windows: PeekMessage and GetMessage pump
// them before they look at the queue. Without SDL video nothing happens.

#include "Platform/Win32/Window.h"

#include <cstdint>

namespace win32
{
// What one SDL key (an SDL scancode) is on a Windows keyboard: the virtual key of its key
// messages (the generic VK_SHIFT / VK_CONTROL / VK_MENU for the modifiers), the side key the
// keyboard record holds (0xA0-0xA5 for the modifiers, else the virtual key), the PC scan code
// and the extended-key bit. Virtual key 0 for a key that has none.
struct SdlKeyMapping
{
    int virtualKey;
    int recordKey;
    int scanCode;
    bool extended;
};
SdlKeyMapping MapSdlScancode(int sdlScancode);

// Binds a window record to the SDL window (an SDL_Window*) that shows it, and makes that
// window follow the record (visibility, focus, title, position). A window has at most one
// SDL window: binding another replaces it. Null unbinds the window.
void SdlBindWindow(HWND window, void* sdlWindow);
// Forgets an SDL window that is about to be destroyed.
void SdlForgetSdlWindow(void* sdlWindow);
// The SDL window bound to the record, or null.
void* SdlWindowOf(HWND window);
// Shows, raises and focuses the bound SDL window when the record is visible and not
// minimised, else hides (or minimises) it; a shown one takes the record's title and position.
// Called when the record is shown, hidden or moved.
void SdlFollowWindowVisibility(HWND window);

// True when the calling thread owns a window bound to an SDL window.
bool SdlThreadHasWindows();
// Translates the pending SDL events of the calling thread's bound windows into messages;
// events of other windows and kinds are dropped. Answers how many messages were posted.
int SdlPumpWindowEvents();
// Translates one event (an SDL_Event*): the messages are posted to the bound window's
// queue, or sent where Windows sends them (activation and focus). Answers how many.
int SdlTranslateEvent(const void* sdlEvent);

// Mouse trails (SPI_GETMOUSETRAILS / SPI_SETMOUSETRAILS): the layer draws no trails but
// keeps the setting, as the system does, so a program that switches them off and back on
// finds them as it left them. 0 and 1 mean no trails.
constexpr UINT SPI_GETMOUSETRAILS = 0x005E;
constexpr UINT SPI_SETMOUSETRAILS = 0x005D;
// SPI_GETMOUSETRAILS writes the length into *(int*)data; SPI_SETMOUSETRAILS takes it in
// parameter. False with EINVAL for another action or a null data pointer.
bool SystemParametersInfo(UINT action, UINT parameter, void* data, UINT flags);
} // namespace win32
