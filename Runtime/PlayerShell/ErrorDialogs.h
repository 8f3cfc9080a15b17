#pragma once
// Process set-up services of the player and the fatal-error path: the dialog switch, the
// "Error" dialog or message box shown before the process ends, system error texts, the
// debugger break on request and the module instance handle.
//
// Dialogs go through a back end. The default one uses SDL2 message boxes when a display
// exists (an X11 or Wayland display in the environment, and SDL's video driver is not a
// headless one: "offscreen" or "dummy"); without one nothing is shown and
// the details reach the console only (they were printed when they were added).

#include <string>

// Set while the command line is parsed ("no-dialogs" or "silent-crashes"): no fatal-error
// dialog or message box is shown; the crash reporter reads it too.
void SetNoDialogs(bool value);
bool GetNoDialogs();

// The module instance handed to the player's entry; used for window classes and icons.
void SetInstanceHandle(void* instance);
void* GetInstanceHandle();

// What the fatal-error path shows and how it ends the process.
struct FatalErrorDialogBackend
{
    // Whether a window can be shown at all.
    bool (*hasDisplay)();
    // The "Error" dialog: the message on top, the collected details (CR LF separated).
    void (*showErrorDialog)(const std::string& message, const std::string& details);
    // A plain message box with an error icon.
    void (*showMessageBox)(const std::string& caption, const std::string& message);
    // Ends the process; the default runs the C run-time's exit.
    void (*exitProcess)(int code);
};
// The SDL2 back end.
const FatalErrorDialogBackend& GetSDLFatalErrorDialogBackend();
// Null restores the SDL2 back end. Tests install their own to watch the decision.
void SetFatalErrorDialogBackend(const FatalErrorDialogBackend* backend);
// The message the dialog shows (set by ShowFatalErrorDialog).
std::string GetFatalErrorMessage();

// With dialogs off or without a display, only a console line with the message. Otherwise
// stores the message and shows the "Error" dialog when details were collected, else the
// message box "Fatal error".
void ShowFatalErrorDialog(const std::string& message);
// ShowFatalErrorDialog, then ends the process with exit code 1.
[[noreturn]] void ExitWithFatalError(const std::string& message);

// The system's text for an error number (errno values), with a line end; "Unknown error
// [%i]" when the system has none.
std::string FormatWindowsErrorText(int code);

// The stack walker's error report: "  ERROR: <function>, GetLastError: '<text>' (Address:
// <address>)", the text cut after its last ".".
void PrintStackWalkError(const char* functionName, int errorCode, const void* address);

// Nothing to declare on Linux: the windowing layer gets pixel sizes from the system.
void DeclareDPIAware();
// Stops in an attached debugger (SIGTRAP) when the command line has "dbgbreak".
void BreakIntoDebuggerIfAsked();

// Where a window of size (width, height) goes to be centred over a parent rectangle
// (integer division toward zero).
struct WindowPosition
{
    int x;
    int y;
};
WindowPosition CenterWindowOnParentPosition(int parentLeft, int parentTop, int parentWidth, int parentHeight,
                                            int width, int height);
