#pragma once
// The lighting's script API binding tables: QualitySettings; Light; RenderSettings,
// LightmapSettings and the light probes; DynamicGI and the GI debug view. Each binding file
// adds its parts of the core tables (CoreBindingTables.h) through its Add...BindingTables; the
// player calls them before the runtime loads.

#include "Runtime/Mono/ScriptBindingTable.h"

#include <cstdint>

const BindingTable& GetQualitySettingsBindingTable();
// The current quality level's pixel light count, shared by QualitySettings and Light.
int32_t QualitySettings_get_pixelLightCount();
void QualitySettings_set_pixelLightCount(int32_t value);
void AddQualityBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

const BindingTable& GetLightBindingTable();
void AddLightBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// RenderSettings, LightmapSettings and LightProbes (core table 9), LightProbeGroup (37) and
// SphericalHarmonicsL2 (45).
const BindingTable& GetRenderSettingsBindingTable();
const BindingTable& GetLightmapSettingsBindingTable();
const BindingTable& GetLightProbesBindingTable();
const BindingTable& GetLightProbeGroupBindingTable();
const BindingTable& GetSphericalHarmonicsBindingTable();
void AddLightingSettingsBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// DynamicGI (core table 31) and GIDebugVisualisation (core table 32).
const BindingTable& GetDynamicGIBindingTable();
const BindingTable& GetGIDebugVisualisationBindingTable();
void AddGIBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
