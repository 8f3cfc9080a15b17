#pragma once
// The player's top-level crash path: fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGQUIT) reach CrashExceptionFilter on an alternate stack; it writes "Crash!!!",
// the call stack between its two banner lines, lets the installed crash reporter write the
// report folder, and then hands the signal on to the handler that was there before or to the
// default action, which ends the process with the signal. The managed runtime installs its
// handlers later and passes on to this one the signals it does not handle itself.

#include "Runtime/WindowsPlayer/Platform/CrashHandler.h"

// Installs the signal handlers (once); returns whether they are installed.
bool InstallCrashExceptionFilter();
// Makes the crash path's own alternate stack the calling thread's signal stack; false when
// the thread runs on its signal stack now or the call fails. The managed runtime gives each
// thread it attaches a signal stack of its own, too small for the stack walk and the
// demangling of symbol names: a crash handled there overflows it, and the overflow's own
// signal frame then lands on the crash path's live frames. The player's main thread takes
// this one back once the runtime has started; on the runtime's other threads the handler moves
// to a stack the crash path keeps for that, and comes back to hand the signal on.
bool UseCrashAlternateStack();
// Once the managed runtime has installed its handlers: puts a front handler before them for
// the fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL). A fault the processor raised on a thread
// the runtime knows goes to the runtime's handler as before (a fault of managed code is a
// managed exception there; others it hands on to the crash path); a sent signal, and a fault
// on a thread the runtime does not know, goes to the crash path at once. False before
// InstallCrashExceptionFilter or when a handler cannot be set.
bool InstallCrashFrontHandlers();
// Restores the handlers that were there before (player shutdown).
void UninstallCrashExceptionFilter();
// 1 when a report was written, otherwise 0.
int CrashExceptionFilter(const zelva::CrashExceptionPointers& pointers);

namespace winutils
{
// First entry: the stack trace and, with report set and a handler installed, the report;
// 1 when a report was written. A second entry writes "Crash in
// winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)" and returns 0; later ones
// return 0 at once.
int ProcessInternalCrash(const zelva::CrashExceptionPointers& pointers, bool report);
// Tests: forget earlier entries.
void ResetInternalCrashCounterForTests();
} // namespace winutils
