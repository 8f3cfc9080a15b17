#pragma once
// The shaders' script API binding tables: MaterialPropertyBlock, and ComputeShader and
// ComputeBuffer, each binding file's parts of the core tables (CoreBindingTables.h) added
// through its Add...BindingTables; the player calls them before the runtime loads. (Shader and
// Material bind in the render pipeline: RenderingScriptBindings.h.)

#include "Runtime/Mono/ScriptBindingTable.h"

struct MonoObject;
class ComputeBuffer;
class MaterialPropertyBlock;

const BindingTable& GetMaterialPropertyBlockBindingTable();
// The native block behind a managed MaterialPropertyBlock, null when it has none.
const MaterialPropertyBlock* GetScriptPropertyBlock(MonoObject* block);
// The same block for the bindings that write into it (GetPropertyBlock's destination).
MaterialPropertyBlock* GetScriptPropertyBlockForWriting(MonoObject* block);
void AddPropertyBlockBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

const BindingTable& GetComputeBindingTable();
// The native record behind a managed ComputeBuffer, null when released.
ComputeBuffer* GetScriptComputeBuffer(MonoObject* buffer);
void AddComputeBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
