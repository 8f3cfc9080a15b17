#pragma once
// The web-request module: its registration with the module manager, its start and clean-up
// (libcurl's global state), and the per-frame pump of script download handlers that its
// start stores in the frame loop's web-request slot.

// Registers the module's initialise and clean-up callbacks with the module manager.
extern "C" void RegisterModule_ZelvaWebRequest();

// Once: takes a libcurl global reference and marks the module initialised. The module's
// initialise callback runs this, then stores UpdateScriptDownloadHandlers in the frame
// loop's web-request slot.
void InitializeWebRequestSystem();
// Undoes InitializeWebRequestSystem (nothing when not initialised); clears the slot.
void CleanupWebRequestSystem();
bool IsWebRequestSystemInitialized();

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
