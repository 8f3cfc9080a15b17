#pragma once
// The GUI elements' script API binding table: GUIElement, GUITexture and GUILayer (core
// table 12), added through AddGUIElementBindingTables; the player calls it before the runtime
// loads.

#include "Runtime/Mono/ScriptBindingTable.h"

const BindingTable& GetGUIElementBindingTable();
void AddGUIElementBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
