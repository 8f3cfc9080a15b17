#pragma once
// The meshes' script API binding tables: Mesh, CombineInstance and StaticBatchingUtility;
// sprites and sorting layers; trail and line renderers; billboards. Each binding file adds its
// parts of the core tables (CoreBindingTables.h) through its Add...BindingTables; the player
// calls them before the runtime loads.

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

// BillboardAsset and BillboardRenderer (core table 40).
const BindingTable& GetBillboardBindingTable();
void AddBillboardBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
