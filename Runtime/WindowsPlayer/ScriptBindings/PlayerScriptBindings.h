#pragma once
// The player's script bindings: the internal calls through which the scripts' Application,
// Debug, Display, Input (with the gyroscope, compass and location service), PlayerPrefs, Shader
// and SystemInfo classes reach the player shell, as parts of the core binding tables.

#include "Runtime/Mono/ScriptBindingTable.h"

#include <string>
#include <vector>

// The tables of the generated Debug and Input binding sources, and their parts of the core
// tables (Debug, Input) through `add`.
const BindingTable& GetDebugBindingTable();
const BindingTable& GetInputBindingTable();
void AddDebugBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
void AddInputBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// The player's own binding files beside this one: system information; the log writer, crash
// reports and profiler; math, colour utility and layer masks; screen and cursor; resources
// loading by path, built-in resources and unloading, text assets and the operation state of
// AsyncOperation; Application's quitting, scenes, identity, log callback and authorization;
// playables and director players; Gizmos (core table 13), which draw nothing in the player;
// Hash128, WWW and Caching (the start of core table 50). Each adds its parts of the core tables
// through its Add...BindingTables.
const BindingTable& GetSystemInfoBindingTable();
void AddSystemInfoBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetZelvaLogWriterBindingTable();
const BindingTable& GetCrashReportBindingTable();
const BindingTable& GetProfilerBindingTable();
void AddDebugScriptBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetMathBindingTable();
const BindingTable& GetColorUtilityBindingTable();
const BindingTable& GetLayerMaskBindingTable();
void AddMathBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetScreenBindingTable();
const BindingTable& GetCursorBindingTable();
void AddScreenBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetResourcesBindingTable();
const BindingTable& GetTextAssetBindingTable();
const BindingTable& GetAsyncOperationStateBindingTable();
void AddResourcesBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetApplicationStateBindingTable();
void AddApplicationStateBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetPlayableBindingTable();
const BindingTable& GetDirectorPlayerBindingTable();
void AddPlayableBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetGizmoBindingTable();
void AddGizmoBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetWWWBindingTable();
void AddWWWBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

class AsyncOperation;
struct MonoClass;
struct MonoObject;
// A new managed operation wrapper of the class holding the operation's reference; without
// the class (or the wrapper) the reference is given back and the result is null.
MonoObject* WrapAsyncOperation(AsyncOperation* operation, MonoClass* klass);

// Adds the player's parts of the core binding tables: its own (AsyncOperation, Application,
// Display, PlayerPrefs), those of its binding files and the generated Debug and Input sources,
// and those of the modules' binding files (each module's <Module>ScriptBindings.h), each
// file's through its Add...BindingTables. The runtime registers
// them in table order when it starts. Called before the runtime is loaded.
void AddPlayerScriptBindingTables();
// Registers the player's parts at once, in the order they are added (needs a loaded runtime;
// nothing happens without one). Returns how many names were registered.
int RegisterPlayerScriptBindings();
// The managed names, "Namespace.Class::Method", in registration order.
const std::vector<std::string>& GetPlayerScriptBindingNames();
