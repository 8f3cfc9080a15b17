/*
 * Carries a fatal error from message to process end: ShowFatalErrorDialog chooses between console,
 * detailed dialog and plain box, and ExitWithFatalError then ends the process. Both work through a
 * table of function pointers, SDL by default, which can be swapped at run time. The switches and
 * the table pointer are atomics, while the stored message has its own mutex. The rest are small
 * process services such as error texts and window centring.
 */
#include "Runtime/PlayerShell/ErrorDialogs.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
std::atomic<bool> gNoDialogs{false};
std::atomic<void*> gInstanceHandle{nullptr};
std::mutex gMessageLock;

std::string& FatalErrorMessage()
{
    // Never deleted, so the message stays readable while the process runs its exit handlers.
    static auto* message = new std::string();
    return *message;
}

bool SDLHasDisplay()
{
    // Headless video drivers have nothing to show a box on.
    const char* driver = getenv("SDL_VIDEODRIVER");
    // Tested before the display variables, because a headless driver rules out a box even when
    // DISPLAY is set.
    if (driver != nullptr && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0))
        return false;
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

void SDLShowErrorDialog(const std::string& message, const std::string& details)
{
    // The dialog's layout in one text: the message, then the details under their label.
    std::string text = message + "\n\nDetails:\n" + details;
    SDL_MessageBoxButtonData button = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"};
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.title = "Error";
    // Points into the local text, which therefore has to live until the box is closed.
    data.message = text.c_str();
    data.numbuttons = 1;
    data.buttons = &button;
    int pressed = 0;
    // A failure is logged and not passed on, so the caller still goes on to end the process.
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        printf_console("Could not show the error dialog: %s\n", SDL_GetError());
}

void SDLShowMessageBox(const std::string& caption, const std::string& message)
{
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), message.c_str(), nullptr) != 0)
        printf_console("Could not show the message box: %s\n", SDL_GetError());
}

void ExitProcess(int code)
{
    std::fflush(nullptr);
    std::exit(code);
}

const FatalErrorDialogBackend kSDLBackend = {SDLHasDisplay, SDLShowErrorDialog, SDLShowMessageBox,
                                             ExitProcess};
std::atomic<const FatalErrorDialogBackend*> gBackend{&kSDLBackend};
} // namespace

void SetNoDialogs(bool value)
{
    gNoDialogs = value;
}

bool GetNoDialogs()
{
    return gNoDialogs;
}

void SetInstanceHandle(void* instance)
{
    gInstanceHandle = instance;
}

void* GetInstanceHandle()
{
    return gInstanceHandle;
}

const FatalErrorDialogBackend& GetSDLFatalErrorDialogBackend()
{
    return kSDLBackend;
}

void SetFatalErrorDialogBackend(const FatalErrorDialogBackend* backend)
{
    // The pointer is never null, which lets the callers use it unchecked. The installed table is
    // not copied and has to outlive its use.
    gBackend = backend != nullptr ? backend : &kSDLBackend;
}

std::string GetFatalErrorMessage()
{
    std::lock_guard<std::mutex> lock(gMessageLock);
    return FatalErrorMessage();
}

void ShowFatalErrorDialog(const std::string& message)
{
    // Without a dialog (dialogs off, or no display to show one on) the message reaches the
    // console, as the collected details already did: a headless start that ends never ends
    // without a word.
    if (gNoDialogs)
    {
        printf_console("%s\n", message.c_str());
        return;
    }
    // Read once, so that the display test and the dialog come from the same back end even if
    // another is installed meanwhile.
    const FatalErrorDialogBackend* backend = gBackend;
    {
        // The lock ends with this block, before any box opens; a box waiting for the user would
        // otherwise block GetFatalErrorMessage.
        std::lock_guard<std::mutex> lock(gMessageLock);
        FatalErrorMessage() = message;
    }
    if (!backend->hasDisplay())
    {
        printf_console("%s\n", message.c_str());
        return;
    }
    std::string details = GetErrorDetails();
    if (!details.empty())
        backend->showErrorDialog(message, details);
    else
        backend->showMessageBox("Fatal error", message);
}

void ExitWithFatalError(const std::string& message)
{
    ShowFatalErrorDialog(message);
    gBackend.load()->exitProcess(1);
    // A back end whose exit returns (a test's) must not let the caller go on.
    std::abort();
}

std::string FormatWindowsErrorText(int code)
{
    const char* text = strerrordesc_np(code);
    // Code 2 gives "No such file or directory.\r\n", whereas a number unknown to the C library
    // gives "Unknown error [...]" with neither full stop nor line end.
    if (text == nullptr)
    {
        char buffer[100];
        std::snprintf(buffer, sizeof(buffer), "Unknown error [%i]", code);
        return buffer;
    }
    // The system's texts end with a line end.
    return std::string(text) + ".\r\n";
}

void PrintStackWalkError(const char* functionName, int errorCode, const void* address)
{
    std::string text = FormatWindowsErrorText(errorCode);
    size_t dot = text.rfind('.');
    // Cutting after the last full stop drops the line end, keeping the report on one line. The
    // unknown-error text has no full stop and stays whole.
    if (dot != std::string::npos)
        text.erase(dot + 1);
    printf_console("  ERROR: %s, GetLastError: '%s' (Address: %p)\n", functionName, text.c_str(), address);
}

void DeclareDPIAware() {}

void BreakIntoDebuggerIfAsked()
{
    // Without a debugger attached, the default action of SIGTRAP ends the process.
    if (HasARGV("dbgbreak"))
        raise(SIGTRAP);
}

WindowPosition CenterWindowOnParentPosition(int parentLeft, int parentTop, int parentWidth, int parentHeight,
                                            int width, int height)
{
    // An 400x300 window over an 800x600 parent at (100, 50) lands at (300, 200). A window larger
    // than its parent gets a negative offset and sticks out on both sides.
    return {parentLeft + (parentWidth - width) / 2, parentTop + (parentHeight - height) / 2};
}
