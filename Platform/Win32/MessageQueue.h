#pragma once
// Per-thread message queues in the Windows form: posted messages in order, the quit
// message, paint messages for windows that need a repaint, blocking and non-blocking
// fetches and the dispatch to a window's procedure. A queue exists from the thread's first
// fetch or post to it. Posting works from any thread; fetching only takes the calling
// thread's own messages.
//
// Termination signals (SIGINT, SIGTERM, SIGHUP) can be routed to a window as a close
// request: the handler only records the signal and wakes the queue (both async-signal-
// safe); the next fetch on the window's thread turns it into one WM_CLOSE for the window.
// A second signal while the first waits wakes a watchdog thread that ends a process whose
// window thread is stuck (see InstallCloseSignals).

#include "Platform/Win32/Window.h"

#include <cstdint>

namespace win32
{
struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::uint32_t time; // milliseconds of the monotonic clock when posted
};

// PeekMessage's remove flags.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Posts to the window's thread (null window: the calling thread itself). False with EBADF
// for an invalid window.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts a message without a window to a thread's queue (by task ID); false with EINVAL
// when that thread has no queue yet.
bool PostThreadMessage(std::uint32_t threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Marks the calling thread's queue: once no posted message is left, the fetch returns
// WM_QUIT with the code as wParam (once).
void PostQuitMessage(int exitCode);

// The next message of the calling thread, waiting for one: a pending signal close request,
// then posted messages (oldest first), then WM_QUIT, then WM_PAINT for a window that needs
// a repaint (that one stays until the window is validated). A window filter takes only
// that window's messages (and the window-less ones never); min/max (both 0 for all) take
// only that range of message numbers. Returns 0 for WM_QUIT, -1 with EINVAL when message is
// null, otherwise a positive value.
int GetMessage(MSG* message, HWND window, UINT minimum, UINT maximum);
// The same without waiting: false when nothing matches. With PM_NOREMOVE the message stays
// in the queue.
bool PeekMessage(MSG* message, HWND window, UINT minimum, UINT maximum, UINT removeFlags);
// Blocks until the calling thread's queue has something to fetch.
void WaitMessage();
// Key messages are not turned into character messages here: the text of a real window
// arrives as WM_CHAR from the window system. Returns false.
bool TranslateMessage(const MSG* message);
// Calls the procedure of the message's window and returns its answer (0 for a message
// without a valid window).
LRESULT DispatchMessage(const MSG* message);
// How many posted messages the calling thread's queue holds.
int GetQueuedMessageCount();
// Drops the calling thread's queue content, quit mark included (for tests that reuse a
// thread).
void ResetThreadMessageQueue();

// Installs handlers for SIGINT, SIGTERM and SIGHUP that turn any of them into a WM_CLOSE
// for the window at the next fetch on its thread (several signals before that fetch give one
// WM_CLOSE). The handlers found before are kept and put back by UninstallCloseSignals.
// Installing again only changes the target window. False when a handler cannot be set.
// A thread of its own watches for a thread that cannot take the request: a second signal
// that comes while the first has not been fetched ends the process once the first has
// waited a second (at once when it already has), from that thread: standard output (the
// log) is flushed, "Forced exit" is written as its last line and the exit code is 1. The
// request that was fetched in time is the only effect of several signals.
bool InstallCloseSignals(HWND window);
void UninstallCloseSignals();
// Marks the quit as running (true) or as cancelled (false). While a quit runs that follows a
// close signal fetched as WM_CLOSE, a further signal has no request left to make and ends the
// process at once from the watchdog thread, as above ("Forced exit", exit code 1). A quit that
// no fetched signal asked for (the game's own) lets its first signal wait, as one a thread has
// not fetched: the quit goes on, and only a second signal ends it as above. Installing and
// uninstalling the signals clears the mark.
void SetQuitUnderWay(bool underWay);
// The window the signals are routed to (null when none is installed).
HWND GetCloseSignalWindow();
// The last signal number the handlers received (0 when none yet).
int GetLastCloseSignal();
// Whether a close signal came that its window's thread has not fetched yet: a long wait on
// that thread asks so that it can end early and let the request through.
bool IsCloseSignalPending();

// The system timer already ticks in milliseconds; these keep the count of open requests so
// that each begin has its end. Return 0 (success).
UINT timeBeginPeriod(UINT milliseconds);
UINT timeEndPeriod(UINT milliseconds);
int GetTimerPeriodRequestCount();
} // namespace win32
