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

// The render core's binding files that stay in the player, because they reach a library above
// the module they bind (the camera's reaches the 2D physics queries, the graphics' the GUI
// textures, the light's the cameras, the lighting settings' and GI's the renderers, the
// billboards' the cameras, the materials' the per-object lighting of the cameras).
// Camera (core table 18).
const BindingTable& GetCameraBindingTable();
void AddCameraBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
// Graphics, GL and RenderBufferHelper (core table 9; RenderBufferHelper before Graphics).
const BindingTable& GetGraphicsBindingTable();
const BindingTable& GetGLBindingTable();
const BindingTable& GetRenderBufferHelperBindingTable();
void AddGraphicsBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
// RenderSettings, LightmapSettings and LightProbes (core table 9), LightProbeGroup (37) and
// SphericalHarmonicsL2 (45).
const BindingTable& GetRenderSettingsBindingTable();
const BindingTable& GetLightmapSettingsBindingTable();
const BindingTable& GetLightProbesBindingTable();
const BindingTable& GetLightProbeGroupBindingTable();
const BindingTable& GetSphericalHarmonicsBindingTable();
void AddLightingSettingsBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
// DynamicGI (core table 31) and GIDebugVisualisation (core table 32).
const BindingTable& GetDynamicGIBindingTable();
const BindingTable& GetGIDebugVisualisationBindingTable();
void AddGIBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
// BillboardAsset and BillboardRenderer (core table 40).
const BindingTable& GetBillboardBindingTable();
void AddBillboardBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
// Shader, Material and the shader variant collections (core table 25).
const BindingTable& GetShaderMaterialBindingTable();
void AddShaderMaterialBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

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
