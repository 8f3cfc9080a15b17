#pragma once
// The textures' script API binding tables: Texture and Texture2D, the volume textures and
// RenderTexture, each binding file's parts of the core tables (CoreBindingTables.h) added
// through its Add...BindingTables; the player calls them before the runtime loads.

#include "Runtime/Mono/ScriptBindingTable.h"

#include <cstdint>

struct RenderSurfaceBase;

// The managed RenderBuffer: the render texture's instance ID, then the surface pointer.
struct ManagedRenderBuffer
{
    int32_t renderTextureInstanceID;
    RenderSurfaceBase* surface;
};

const BindingTable& GetTextureBindingTable();
// Cubemap, Texture3D and SparseTexture: the rest of core table 11 after the Texture2D names.
const BindingTable& GetVolumeTextureBindingTable();
void AddTextureBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// RenderTexture: core table 11 after the volume textures.
const BindingTable& GetRenderTextureBindingTable();
void AddRenderTextureBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
