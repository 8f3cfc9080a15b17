#pragma once
// The few shell and process actions of the kernel: opening a web page or mail link, ending the
// process, closing the host window, an error box and the clipboard.
#include <vector>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class IHost;

namespace Internal
{
// Opens an http, https or mailto URL with the desktop's opener ("xdg-open"), passed as one
// argument (no shell). True when the opener was started; false for any other scheme, a URL
// holding control characters, or an opener that cannot be started. flag is not used here.
bool OpenUrl(const nb::string& url, bool flag);
// Whether OpenUrl hands the URL to the opener: http, https or mailto (any letter case) and no
// control characters.
bool IsOpenableUrl(const nb::string& url);
// Starts a program (found on PATH when arguments[0] has no '/') with exactly these arguments,
// without a shell and without waiting for it; finished programs are reaped by later calls.
// True when the program was started.
bool StartProcess(const std::vector<nb::string>& arguments);

// Ends the process: through the registered host's Exit, else the C runtime's exit.
[[noreturn]] void Exit(int exitCode);
// Asks the host window to close. The kernel has no window system of its own: returns false.
bool CloseHostWindow(IHost* host);
// There is no message box without a window system: writes "caption: text" to standard error
// and returns 0 (no box was shown).
int ShowErrorMessage(const char* text, const char* caption);
// There is no clipboard without a window system: setting logs "Win32: Failed to open
// clipboard"; reading finds no text and returns "".
void SetClipboardText(const nb::string& text);
nb::string GetClipboardText();
} // namespace Internal
} // namespace nbprv
