#pragma once
// The lighting effects' script API binding tables: ReflectionProbe (core table 10); LensFlare,
// Projector and Skybox (core table 9), added through AddLightingEffectsBindingTables;
// OcclusionArea and OcclusionPortal (the start of core table 9), added through
// AddOcclusionBindingTables; DynamicGI and GIDebugVisualisation, added through
// AddGIBindingTables. The player calls them before the runtime loads.

#include "Runtime/Mono/ScriptBindingTable.h"

const BindingTable& GetReflectionProbeBindingTable();
const BindingTable& GetLensFlareBindingTable();
const BindingTable& GetProjectorBindingTable();
const BindingTable& GetSkyboxBindingTable();
void AddLightingEffectsBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

const BindingTable& GetOcclusionBindingTable();
void AddOcclusionBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);

// DynamicGI (core table 31) and GIDebugVisualisation (core table 32).
const BindingTable& GetDynamicGIBindingTable();
const BindingTable& GetGIDebugVisualisationBindingTable();
void AddGIBindingTables(CoreBindingTableAdder add = &AddCoreBindingTable);
