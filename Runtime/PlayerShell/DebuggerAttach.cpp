/*
 * Offers one pause per process for attaching a debugger. An atomic flag admits a single caller,
 * and an atomic function pointer selects what shows the box, so tests can replace it. With the
 * default prompt the calling thread blocks until the box is closed.
 */
#include "Runtime/PlayerShell/DebuggerAttach.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace
{
const char kEnvironmentVariable[] = "ZELVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER";
const char kText[] = "You can attach a debugger now if you want";

void SDLDebuggerAttachPrompt(const std::string& title, const std::string& text)
{
    const FatalErrorDialogBackend& dialogs = GetSDLFatalErrorDialogBackend();
    if (dialogs.hasDisplay == nullptr || !dialogs.hasDisplay())
        return;
    SDL_MessageBoxButtonData button = {
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"};
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = 1;
    data.buttons = &button;
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0)
        printf_console("Could not show the debugger message box: %s\n", SDL_GetError());
}

std::atomic<DebuggerAttachPrompt> gPrompt{&SDLDebuggerAttachPrompt};
std::atomic<bool> gShown{false};
} // namespace

void OfferDebuggerAttach()
{
    // Tested before the flag is taken, so a call without the variable does not use up the one
    // showing.
    if (std::getenv(kEnvironmentVariable) == nullptr)
        return;
    // Two threads may ask at once (the scripting runtime can load off the main thread): one
    // shows the box.
    if (gShown.exchange(true))
        return;
    // Printed before the prompt, which may block: the process ID is needed while the box is still
    // open.
    printf_console("%s (process %ld)\n", kText, static_cast<long>(getpid()));
    if (GetNoDialogs())
        return;
    gPrompt.load()("Debug", kText);
}

DebuggerAttachPrompt SetDebuggerAttachPromptForTests(DebuggerAttachPrompt prompt)
{
    gShown = false;
    return gPrompt.exchange(prompt != nullptr ? prompt : &SDLDebuggerAttachPrompt);
}
