#pragma once
// The lighting's script API binding table: QualitySettings, added to the core tables
// (CoreBindingTables.h) through AddQualityBindingTables, which the player calls before the
// runtime loads. (Light binds in the render pipeline: RenderingScriptBindings.h; the lighting
// settings with the meshes: MeshesScriptBindings.h; GI with the lighting effects:
// LightingEffectsScriptBindings.h.)

#include "Runtime/Mono/ScriptBindingTable.h"

#include <cstdint>

const BindingTable& GetQualitySettingsBindingTable();
// The current quality level's pixel light count, shared by QualitySettings and Light.
int32_t QualitySettings_get_pixelLightCount();
void QualitySettings_set_pixelLightCount(int32_t value);
void AddQualityBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
