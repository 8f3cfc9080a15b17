#pragma once
// The GUI elements' script API binding tables: GUIElement, GUITexture and GUILayer (core
// table 12), added through AddGUIElementBindingTables; Graphics, GL and RenderBufferHelper,
// whose texture drawing takes a GUI texture's border, added through AddGraphicsBindingTables.
// The player calls them before the runtime loads.

#include "Runtime/Mono/ScriptBindingTable.h"

const BindingTable& GetGUIElementBindingTable();
void AddGUIElementBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Graphics, GL and RenderBufferHelper (core table 9; RenderBufferHelper before Graphics).
const BindingTable& GetGraphicsBindingTable();
const BindingTable& GetGLBindingTable();
const BindingTable& GetRenderBufferHelperBindingTable();
void AddGraphicsBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
