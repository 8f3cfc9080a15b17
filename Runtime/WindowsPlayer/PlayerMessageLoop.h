#pragma once
// The player's main loop and the main window's procedure: the loop pumps the thread's
// message queue and runs one frame whenever the queue is empty and the player may run; the
// procedure turns activation, sizing, painting, closing and a few system messages into
// player state changes and forwards the rest to the input back end and the default
// handling. Main thread only.

#include "Platform/Win32/Window.h"

// Runs until WM_QUIT has been fetched and returns that message's wParam.
int PlayerMessageLoop();

// The procedure of the main window class "ZelvaWndClass".
win32::LRESULT PlayerMainWndProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                 win32::LPARAM lParam);

// Asks for the quit once: true at once when the player is cleaned up or quitting already;
// otherwise clears the started flag and runs PlayerCleanup(not forced). Accepted: sets the
// quitting flag, posts WM_QUIT when asked, true. Cancelled by a script: sets the started flag
// again, false.
bool RequestPlayerQuit(bool postQuitMessage);

// The engine steps the loop and the window procedures call. Null entries (and a null
// table) use the engine's own: PlayerCleanup, PlayerCleanupOnce, PlayerLoadFirstLevel and
// PlayerLoop. Tests install their own to watch the order of calls.
struct PlayerShellSteps
{
    bool (*cleanup)(bool forced);
    void (*cleanupOnce)();
    void (*loadFirstLevel)();
    void (*playerLoop)(bool batchMode);
};
void SetPlayerShellSteps(const PlayerShellSteps* steps);
bool CallPlayerCleanup(bool forced);
void CallPlayerCleanupOnce();
void CallPlayerLoadFirstLevel();
void CallPlayerLoop(bool batchMode);

// The name of the main window class.
extern const char16_t kPlayerWindowClassName[];
