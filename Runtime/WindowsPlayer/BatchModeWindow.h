#pragma once
// The hidden window of batch mode, of the class "Zelva.BatchModeWindow": it has no picture
// and no input, but it receives WM_CLOSE (also from SIGINT, SIGTERM and SIGHUP, which the
// message fetch turns into a close request for the first batch window) and runs the quit
// path from it. The class is registered with the first window and unregistered with the
// last one.

#include "Platform/Win32/Window.h"

#include <string>

// One field: the window, null once it was destroyed.
struct BatchModeWindow
{
    win32::HWND window;
};

// Creates the window titled as given. On failure returns null; the reasons are added to the
// error details ("Failed to create batch mode window: %s", ...).
BatchModeWindow* CreateBatchModeWindow(const std::u16string& title);
// Destroys the window when it still exists, frees the record and releases the class.
// Null is ignored.
void DestroyBatchModeWindow(BatchModeWindow* window);

// The batch window's procedure.
win32::LRESULT BatchModeWindowProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                   win32::LPARAM lParam);

extern const char16_t kBatchModeWindowClassName[];
// How many batch windows hold the class (0: not registered).
int GetBatchModeWindowClassReferenceCount();
