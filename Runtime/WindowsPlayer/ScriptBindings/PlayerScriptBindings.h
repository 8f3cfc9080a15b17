#pragma once
// The player's script bindings: the internal calls through which the scripts' Application,
// Display, Input (with the gyroscope, compass and location service), PlayerPrefs, Shader and
// SystemInfo classes reach the player shell, as parts of the core binding tables. The binding
// files that need nothing above the scripting bridge are the bridge's
// (Runtime/Mono/ScriptBindings/MonoScriptBindings.h); the player adds their parts among its own.

#include "Runtime/Mono/ScriptBindingTable.h"

#include <string>
#include <vector>

// The player's own binding files beside this one: Input (core table 34); system information;
// screen and cursor; Application's quitting, scenes, identity, log callback and authorization;
// Hash128, WWW and Caching (the start of core table 50). Each adds its parts of the core tables
// through its Add...BindingTables.
const BindingTable& GetInputBindingTable();
void AddInputBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetSystemInfoBindingTable();
void AddSystemInfoBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetScreenBindingTable();
const BindingTable& GetCursorBindingTable();
void AddScreenBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
const BindingTable& GetApplicationStateBindingTable();
void AddApplicationStateBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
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

// Adds the player's parts of the core binding tables: its own (AsyncOperation, Application,
// Display, PlayerPrefs), those of its binding files, of the scripting bridge's binding files
// that the bridge does not add itself, and of the modules' binding files (each module's
// <Module>ScriptBindings.h), each file's through its Add...BindingTables. The runtime registers
// them in table order when it starts. Called before the runtime is loaded.
void AddPlayerScriptBindingTables();
// Registers the player's parts at once, in the order they are added (needs a loaded runtime;
// nothing happens without one). Returns how many names were registered.
int RegisterPlayerScriptBindings();
// The managed names, "Namespace.Class::Method", in registration order.
const std::vector<std::string>& GetPlayerScriptBindingNames();
