#pragma once
// The render pipeline's script API binding tables: CommandBuffer and Light (the light's
// command buffers run at its render events, which the pipeline keeps); Shader and Material
// (a material's pass setup reaches the per-object lighting). Each binding file adds
// its parts of the core tables (CoreBindingTables.h) through its Add...BindingTables; the
// player calls them before the runtime loads.

#include "Runtime/Mono/ScriptBindingTable.h"

struct MonoObject;
class RenderingCommandBuffer;

// The native record behind a managed CommandBuffer, null when released.
RenderingCommandBuffer* GetScriptCommandBuffer(MonoObject* buffer);
const BindingTable& GetCommandBufferBindingTable();
void AddCommandBufferBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Light (core table 30).
const BindingTable& GetLightBindingTable();
void AddLightBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// Shader, Material and the shader variant collections (core table 25).
const BindingTable& GetShaderMaterialBindingTable();
void AddShaderMaterialBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
