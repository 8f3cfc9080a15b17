#pragma once
// The start-up pause for attaching a debugger. When the environment has
// "ZELVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER" (any value), the first call shows a modal message box
// titled "Debug" with an OK button and waits until it is closed; later calls do nothing. The
// engine's start-up without graphics and the scripting bridge's runtime load both call it, so
// whichever comes first shows the box.
//
// The box needs a display and dialogs allowed (SetNoDialogs); otherwise a console line alone
// tells the process ID, so that a batch run is never left waiting on an invisible box.

#include <string>

void OfferDebuggerAttach();

// What shows the box: title, text. The default is an SDL2 message box.
typedef void (*DebuggerAttachPrompt)(const std::string& title, const std::string& text);
// Installs the prompt (null restores the SDL2 one) and forgets whether the box was shown, so a
// test can watch a fresh run; returns the previous prompt.
DebuggerAttachPrompt SetDebuggerAttachPromptForTests(DebuggerAttachPrompt prompt);
