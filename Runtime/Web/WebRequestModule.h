#pragma once
// The web-request module: its registration with the module manager, its start and clean-up
// (keeping libcurl's global state, the job queue the requests run on), and the per-frame pump of
// script download handlers that its start stores in the frame loop's web-request slot.
// Main thread only, except where a function says otherwise.

class JobQueue;

// Registers the module's initialise and clean-up callbacks with the module manager.
extern "C" void RegisterModule_ZelvaWebRequest();

// Once: keeps libcurl's global state (KeepCurlGlobal: the first transfer loads libcurl and
// makes the state, which then lasts until the clean-up), registers CreateWebRequestJobQueue for the end of
// the engine's graphics start and the script hooks' domain-reload call, and marks the module
// initialised. The module's initialise callback runs this, then stores
// UpdateScriptDownloadHandlers in the frame loop's web-request slot.
void InitializeWebRequestSystem();
// Undoes InitializeWebRequestSystem (nothing when not initialised): aborts the running
// requests, waits for their jobs (running the main-thread jobs their completion waits for),
// destroys the job queue and clears the slot.
void CleanupWebRequestSystem();
bool IsWebRequestSystemInitialized();

// The queue of 16 workers "ZelvaWebRequestJobs" the requests run on; created once.
void CreateWebRequestJobQueue();
JobQueue* GetWebRequestJobQueue();
// Any thread: the count of begun requests whose job has not ended.
void WebRequestJobStarted();
void WebRequestJobEnded();
int GetRunningWebRequestJobCount();

// What the script side of the module adds, installed by the player's start-up: the binding
// tables' registration (called from the module's script-binding callback) and the call that
// resolves the managed download-handler methods after every domain (re)load.
struct WebRequestScriptHooks
{
    void (*registerBindings)() = nullptr;
    void (*domainReloaded)() = nullptr;
};
void SetWebRequestScriptHooks(const WebRequestScriptHooks& hooks);

// A download handler that feeds a script object on the main thread: the pump calls it once
// a frame until it answers false, then drops it from the list.
class ScriptDownloadPumpEntry
{
public:
    virtual ~ScriptDownloadPumpEntry() = default;
    // Delivers what arrived since the last frame; false when the handler leaves the pump.
    virtual bool Pump() = 0;
};

// Main thread only. Adding an entry that is already listed does nothing.
void AddScriptDownloadHandler(ScriptDownloadPumpEntry* entry);
void RemoveScriptDownloadHandler(ScriptDownloadPumpEntry* entry);
int GetScriptDownloadHandlerCount();

// The pump: every listed handler in list order, once per frame (main thread).
void UpdateScriptDownloadHandlers();
