#pragma once
// The cameras' script API binding tables: GeometryUtility; LODGroup and CullingGroup; Renderer,
// MeshFilter and SkinnedMeshRenderer. Each binding file adds its parts of the core tables
// (CoreBindingTables.h) through its Add...BindingTables; the player calls them before the
// runtime loads. (Camera, Graphics and GL bind in the player: PlayerScriptBindings.h;
// CommandBuffer and Light in the render pipeline: RenderingScriptBindings.h.)

#include "Runtime/Mono/ScriptBindingTable.h"

// GeometryUtility: core table 9, after the trail and line renderers.
const BindingTable& GetGeometryUtilityBindingTable();
void AddGeometryUtilityBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// LODGroup (core table 24) and CullingGroup (core table 8, which also installs the culling
// event hook).
const BindingTable& GetLODGroupBindingTable();
const BindingTable& GetCullingGroupBindingTable();
// The engine's clean-up of the script culling groups never disposed (registered with the
// first group): each logs the finaliser's error and is disposed on the main thread, and its
// managed object's finaliser is left nothing to do.
void FinalizeUndisposedCullingGroups();
void AddVisibilityBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

const BindingTable& GetRendererBindingTable();
const BindingTable& GetMeshFilterBindingTable();
const BindingTable& GetSkinnedMeshRendererBindingTable();
void AddRendererBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
