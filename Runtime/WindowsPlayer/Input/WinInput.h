#pragma once
// The input back end of the player window: it gathers the window's key and mouse messages
// between frames and applies them to the input manager before each frame. Without a real
// window (batch mode) the back end is never created; the functions then do nothing, as
// their callers expect when no input devices exist. Main thread only.

#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/Window.h"

#include <string>
#include <vector>

class RawInputManager;
class TouchTracker;
struct Touch;

// Creates the back end for the window ("<RI> Initializing input.\r\n"); nothing when it exists.
void InputInit(win32::HWND window);
void InputInitTouch(win32::HWND window);
void InputShutdown();
bool IsInputInitialized();
// Before every frame: applies what was gathered, unless the player is paused.
void InputProcess();
// After every frame: the touch frame ends.
void InputFinishTouchFrame();
void InputActivate();
void InputDeactivate();
bool IsInputActive();
void InputSetWindow(win32::HWND window);
void InputWindowModeChanged(win32::HWND window, bool fullscreen);
// Full screen on Windows versions above 5.0 switches the user's mouse trails off (a length
// above 1) and remembers them; windowed again restores the remembered length.
void ApplyMouseTrailsForWindowMode(bool fullscreen, int windowsVersion);
// Drops the gathered input and resets the input manager's axes.
void ResetInput();
// The main window procedure offers its messages here first; handled tells whether the
// procedure must answer with the result.
win32::LRESULT HandleInputMessage(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                  win32::LPARAM lParam, bool* handled);
// Turns a window message into an event of the GUI event queue (an ignored kind adds none).
void QueueInputEventFromMessage(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                win32::LPARAM lParam);
struct InputEvent;
InputEvent MakeInputEventFromMessage(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
// The message loop's translate-and-dispatch; false when the message was dropped.
bool DispatchPlayerMessage(const win32::MSG& message);
// How many key events the back end holds for the next frame.
int GetPendingInputKeyEventCount();
// The key code of a virtual key (0-255; 0 for keys without one and for larger numbers).
int VirtualKeyToKeyCode(int virtualKey);
// The back end and its touch table (null while input is not initialised).
RawInputManager* GetRawInputManager();
TouchTracker* GetInputTouchTracker();
void InputGetJoystickNames(std::vector<std::string>& names);
// Screen point to player coordinates (origin at the bottom-left of the render area, clamped
// to it); false when the window is not visible or the conversion fails.
bool ScreenToPlayerPoint(win32::HWND window, int screenX, int screenY, win32::Point* point);
// The cursor position becomes the input manager's mouse position.
bool UpdateCursorPosition();
// Mouse capture with a count: nested captures of one window need as many releases.
void CaptureMouse(win32::HWND window);
void ReleaseMouse();
int GetMouseCaptureCount();
// Script-facing queries; false or 0 while input is not initialised.
bool IsMousePresent();
int GetInputTouchCount();
bool GetInputTouch(int index, Touch& touch);
bool IsInputMultiTouchEnabled();
void SetInputMultiTouchEnabled(bool enabled);
