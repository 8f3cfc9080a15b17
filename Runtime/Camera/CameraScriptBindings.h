#pragma once
// The cameras' script API binding tables: LODGroup and CullingGroup; BillboardAsset and
// BillboardRenderer (a billboard faces the camera it is drawn for). Each binding file adds its
// parts of the core tables (CoreBindingTables.h) through its Add...BindingTables; the player
// calls them before the runtime loads. (Camera binds in the player: PlayerScriptBindings.h;
// Graphics and GL with the GUI elements: TextScriptBindings.h; CommandBuffer, Light and
// Material in the render pipeline: RenderingScriptBindings.h; Renderer, MeshFilter and
// SkinnedMeshRenderer with the meshes: MeshesScriptBindings.h; GeometryUtility in the scripting
// bridge: MonoScriptBindings.h.)

#include "Runtime/Mono/ScriptBindingTable.h"

// LODGroup (core table 24) and CullingGroup (core table 8, which also installs the culling
// event hook).
const BindingTable& GetLODGroupBindingTable();
const BindingTable& GetCullingGroupBindingTable();
// The engine's clean-up of the script culling groups never disposed (registered with the
// first group): each logs the finaliser's error and is disposed on the main thread, and its
// managed object's finaliser is left nothing to do.
void FinalizeUndisposedCullingGroups();
void AddVisibilityBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// BillboardAsset and BillboardRenderer (core table 40).
const BindingTable& GetBillboardBindingTable();
void AddBillboardBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
