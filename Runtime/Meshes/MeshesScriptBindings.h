#pragma once
// The meshes' script API binding tables: Mesh, CombineInstance and StaticBatchingUtility;
// sprites and sorting layers; trail and line renderers; Renderer, MeshFilter and
// SkinnedMeshRenderer; the lighting settings the renderers are lit by. Each binding file adds
// its parts of the core tables (CoreBindingTables.h) through its Add...BindingTables; the
// player calls them before the runtime loads. (Billboards bind with the cameras:
// CameraScriptBindings.h.)

#include "Runtime/Mono/ScriptBindingTable.h"

const BindingTable& GetMeshBindingTable();
const BindingTable& GetCombineInstanceBindingTable();
const BindingTable& GetStaticBatchingUtilityBindingTable();
void AddMeshBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Sprite, SpriteRenderer and Sprites.DataUtility (core table 36); SortingLayer (core table 3).
const BindingTable& GetSpriteBindingTable();
const BindingTable& GetSortingLayerBindingTable();
void AddSpriteBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// TrailRenderer and LineRenderer: core table 9, before the Screen names.
const BindingTable& GetLineTrailBindingTable();
void AddLineTrailBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Renderer, MeshFilter and SkinnedMeshRenderer (core table 9).
const BindingTable& GetRendererBindingTable();
const BindingTable& GetMeshFilterBindingTable();
const BindingTable& GetSkinnedMeshRendererBindingTable();
void AddRendererBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// RenderSettings, LightmapSettings and LightProbes (core table 9), LightProbeGroup (37) and
// SphericalHarmonicsL2 (45).
const BindingTable& GetRenderSettingsBindingTable();
const BindingTable& GetLightmapSettingsBindingTable();
const BindingTable& GetLightProbesBindingTable();
const BindingTable& GetLightProbeGroupBindingTable();
const BindingTable& GetSphericalHarmonicsBindingTable();
void AddLightingSettingsBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
