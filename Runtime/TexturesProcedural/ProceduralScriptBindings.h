#pragma once
// The procedural materials' script API binding table: ProceduralMaterial and ProceduralTexture
// (core table 51), added through AddProceduralBindingTables; the player calls it before the
// runtime loads.

#include "Runtime/Mono/ScriptBindingTable.h"

const BindingTable& GetProceduralMaterialBindingTable();
void AddProceduralBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
