#pragma once
// The meshes' script API binding tables: Mesh, CombineInstance and StaticBatchingUtility;
// sprites and sorting layers; trail and line renderers. Each binding file adds its parts of the
// core tables (CoreBindingTables.h) through its Add...BindingTables; the player calls them
// before the runtime loads. (Billboards bind in the player: PlayerScriptBindings.h.)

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
