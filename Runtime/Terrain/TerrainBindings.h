#pragma once
// The terrain's script bindings: the Terrain/Tree table, then the TerrainData table,
// registered by the terrain module's binding callback after the core tables.

struct BindingTable;

const BindingTable& GetTerrainBindingTable();
const BindingTable& GetTerrainDataBindingTable();
// Adds both tables to the runtime, Terrain/Tree first.
void RegisterTerrainBindings();
