#pragma once
// Compiling script methods ahead of their first call, while the main thread waits for a
// synchronous load. The runtime compiles a method the first time it runs; at start-up that is
// hundreds of methods of the first scene's scripts and of the engine assembly they call, on
// the main thread, after it has waited for the loading thread to read the scene. When a
// behaviour's first instance is constructed (on the loading thread, while the scene is read),
// its class's first messages are queued here (Awake and OnEnable, then Start and the updates),
// and the main thread, waiting for that load, compiles them instead of sleeping
// (PreloadManager's waiting-thread work), each method's callees in the engine's and the game's
// assemblies next (depth first, three calls deep), as their calls would reach them. The
// runtime compiles a method once: a compile done in the wait is one the first frame skips.
// The player compiles ahead for its first scene only (LoadFirstScene disables it after that
// load): what is still queued then is dropped, and later loads compile on first call.
//
// Compiling never runs script code: the runtime runs a class's type initializer (static
// constructor, static field initializers) at compile time when the method belongs to that
// class, or reads, writes or takes the address of one of its static fields. Such a method is
// compiled ahead only when the class's initializer has already run (an instance of it was
// constructed); otherwise it is compiled on its first call, as before. Generic methods and
// methods whose body cannot be read are left to their first call too. So are the methods of an
// assembly that names one the runtime would not find by itself yet (not loaded, not beside it,
// not a class library in the runtime's folder): the game may make it loadable later (its own resolver, a file
// it unpacks), and the runtime remembers a reference that failed to load for good.
//
// Off until the player enables it once the runtime runs. Queueing may come from any thread;
// compiling, stopping and disabling on the main thread.
// The compiling is done by the waiting main thread rather than by a thread of its own: one
// that compiled beside the main thread made the main thread's own compiles wait for the
// runtime's locks, and the first frame came later (README, performance notes).

#include "Runtime/Mono/MonoTypes.h"

#include <vector>

struct MonoScriptCache;

// Enables compiling ahead and installs it as the synchronous wait's work, when the runtime
// offers the calls it needs (false when it does not: methods are then compiled on their first
// call, as before).
bool EnableMethodCompileAhead();
// Queues the first messages of the cache's class (a behaviour or a scriptable object) and
// wakes a main thread that waits for a load; nothing when compiling ahead is off or the class
// was queued before. `instanceConstructed`: a constructor of the class has run, so its type
// initializer has too.
void QueueScriptClassForCompileAhead(const MonoScriptCache& cache, bool instanceConstructed);
// Compiles the next queued method on the calling thread (the main thread, waiting); false when
// nothing is queued.
bool CompileQueuedMethodOnWaitingThread();
// Drops what is queued and what was learnt of the classes, so that classes loaded again are
// queued again. Compiling ahead stays enabled.
void StopMethodCompileAhead();
// Stops, uninstalls the wait's work and disables compiling ahead (the runtime's end, tests).
void DisableMethodCompileAhead();

// Whether compiling the method could run a type initializer or cannot be judged: its class
// has one that has not run, its body reads, writes or takes the address of a static field of
// such a class, it is generic or of a generic class, or its body cannot be read. The methods
// its body calls or takes (call, callvirt, newobj, ldftn, ldvirtftn) are appended to
// `callees` when it is given.
bool MethodCompileMayRunTypeInitializer(MonoMethod* method, std::vector<MonoMethod*>* callees = nullptr);

// How many methods were compiled ahead since the process started (tests).
int GetMethodsCompiledAhead();
