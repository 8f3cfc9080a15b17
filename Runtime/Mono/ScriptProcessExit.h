#pragma once
// System.Environment.Exit as a game's script calls it, from any thread: the main thread's frame,
// the loading thread that runs a script's field initializers, or a thread of the script's own.
// The runtime's own exit suspends every other thread it knows and waits until each is suspended;
// the engine's threads that call managed code (the loading thread among them) wait in native
// code and never are, so that exit would never end. The engine's form ends the process with the
// code given, from the calling thread: a console line, the handlers of AppDomain.ProcessExit
// (as the runtime's exit and the player's clean-up run them; at most 5 s, then the process ends
// all the same), every log stream flushed, the preferences written so far synced to disk, then
// the process ends without exit handlers (the engine's threads still run). Nothing else of the
// player's clean-up runs. It never returns to the script, as the runtime's exit does not.

// Registers the engine's form over the runtime's (nothing without a loaded runtime). Called
// with the script bindings at the runtime's start.
void RegisterScriptProcessExit();

// Called before the runtime's own clean-up, which stops the other threads and runs the
// ProcessExit handlers itself: an Environment.Exit from then on ends the process at
// once, without running them a second time. When an Environment.Exit is already under way, the
// caller never returns: that exit runs the handlers and ends the process.
void NoteRuntimeRunsProcessExitHandlers();

// Never returns while an Environment.Exit is under way on another thread (it ends the process
// with its code within its wait); returns at once otherwise. The player calls it before it ends
// the process itself.
void WaitForEnvironmentExitUnderWay();
