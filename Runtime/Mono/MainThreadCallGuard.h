#pragma once
// The main-thread check of the internal calls. Most internal calls touch main-thread state (the
// object table, the delayed-call queue, scenes, components) that takes no lock; a script's own
// threads and the runtime's finalizer thread may reach them all the same. Every internal call is
// registered through gMonoFunctions.mono_add_internal_call; once the check is installed, that
// entry registers each name through a small entry stub that, called on a thread the engine did not
// make (a script's own thread, a thread-pool thread, the runtime's finalizer thread), raises a
// System.InvalidOperationException naming the call ("<name> can only be called from the main thread.") before
// the call's body runs, so nothing changes. Names that touch no engine state, or only state of their own,
// keep their plain registration (see IsInternalCallAllowedOnAnyThread). While the main thread is not known
// yet (0), every call passes. Installed by LoadMonoRuntime on the main thread; the stubs live until the
// process ends.

// Replaces gMonoFunctions.mono_add_internal_call with the checking form (idempotent; nothing
// without a loaded runtime).
void InstallMainThreadCallGuard();
// Puts back the entry the check was installed over; false when it was not installed. For tests
// that install the check over a recorder of their own: they take the check away first and
// install it again over the runtime's entry afterwards, so that later registrations reach the
// runtime.
bool RemoveMainThreadCallGuardForTests();
// Whether the internal call of this full managed name ("ZelvaEngine.Mathf::PerlinNoise") may
// be called from any thread: the math value types, the log, the real-time clock, and the
// release calls the engine's classes make from their finalizers.
bool IsInternalCallAllowedOnAnyThread(const char* name);
// The raise the stubs call; returns on the main thread and on the engine's own threads (the
// loading thread builds script objects while it reads a scene).
void CheckInternalCallOnMainThread(const char* name);
