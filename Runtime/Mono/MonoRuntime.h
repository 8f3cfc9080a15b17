#pragma once
// Loading the managed runtime library, its root domain, and its shutdown and unload.

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

struct MonoDomain;

// Loads the library at libraryPath, resolves every entry of the function table, hands the
// process's command line to the runtime and creates the root domain "Zelva Root Domain".
// On failure the reason is added to the fatal-error details and false is returned.
bool LoadMonoRuntime(const std::vector<std::string>& assemblyFolders, const std::string& configFolder,
                     const std::string& libraryPath);
// Sets every table entry to null, then frees the library when one is loaded; nothing when the
// quit left script threads running in it.
void UnloadMonoRuntime();
// The runtime's folders, configuration, signal and thread set-up and the root domain;
// called only by LoadMonoRuntime.
bool CreateMonoRootDomain(const std::vector<std::string>& assemblyFolders, const std::string& configFolder,
                          int argc, const char** argv);
// Shuts the runtime down (player clean-up); the library stays loaded. The game's own
// foreground threads are waited for until the deadline (kScriptThreadsQuitWait from the call
// without one); when some still run then, one line names them and the runtime is left running
// for them: nothing is shut down or unloaded, and the player ends the process
// (WereScriptThreadsLeftRunning).
void CleanupMono();
void CleanupMono(std::chrono::steady_clock::time_point scriptThreadsDeadline);
// Whether CleanupMono left script threads running.
bool WereScriptThreadsLeftRunning();
// The exit code the scripts set for the process (System.Environment.ExitCode, which
// Application.Quit(exitCode) sets): 0 when they set none or no runtime was loaded. Read at the
// process's end, before UnloadMonoRuntime.
int GetScriptExitCode();
// Whether this process has created the root domain, and whether it has shut the runtime down
// since: the runtime starts once and ends once in a process, so neither is ever undone.
bool HasMonoRuntimeStarted();
bool HasMonoRuntimeEnded();
// A function the next runtime start calls once, on the starting thread, as soon as the runtime
// itself has started (before the engine's bindings are registered and before LoadMonoRuntime
// returns): the environment the runtime reads is set by then and the start-up changes it no
// more, so the function may start work on another thread that reads it. Not called when the
// start fails before that point; null clears it.
void SetMonoRuntimeStartedCallback(void (*callback)());
// The SIGABRT handler: writes one console line, then hands the signal to the handler that was
// there before the runtime started (the crash handler), or returns.
void HandleAbortSignal(int signal, siginfo_t* info, void* context);

// Once a frame on the main thread, at the frame's end once the frame's scripts have run: collects
// the script nursery when the next frame would fill it (NurseryCollectionPacer), so that the
// frame's dropped objects are collected where they are dead. Nothing before the runtime has
// started, after its clean-up, or when the runtime gives the pacing nothing to read.
void CollectScriptNurseryAtFrameEnd();

// The absolute forms of the assembly folders, kept while the root domain runs.
const std::vector<std::string>& GetPlatformAssemblyFolders();

// The runtime version handed to the root domain: the system runtime's 4.x profile.
extern const char* const kMonoRuntimeVersion;

// Registers the engine's internal calls with the runtime: every core binding table in its
// number's order (ScriptBindingTable.h; the player adds its parts before it loads the
// runtime), then the modules are loaded and each loaded module's binding registration runs.
void RegisterAllScriptBindings();

// Around one callback into managed code on a thread the engine did not start (the audio
// kit's mixer thread): the first scope on the thread attaches it to the domain; each scope
// makes it GC-unsafe for the callback and leaves it GC-safe at its end, so that the thread,
// blocked in code that does not know the runtime between callbacks, never holds up a
// collection. Nested scopes switch once. A null domain, or a runtime without thread states,
// attaches at most. Not for the main thread.
class ScriptingCallbackThreadScope
{
public:
    explicit ScriptingCallbackThreadScope(MonoDomain* domain);
    ~ScriptingCallbackThreadScope();
    ScriptingCallbackThreadScope(const ScriptingCallbackThreadScope&) = delete;
    ScriptingCallbackThreadScope& operator=(const ScriptingCallbackThreadScope&) = delete;

private:
    bool m_Entered = false;
};
