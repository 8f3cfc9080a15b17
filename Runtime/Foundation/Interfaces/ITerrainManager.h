#pragma once
// The terrain module's manager as other modules reach it (GetITerrainManager; null while no
// terrain module is installed). Only what those modules call is declared here.

class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}

    // Shifts every terrain's packed lightmap indices as renderers' are shifted: a baked index at
    // or above bakedFirst and below 0xFFFE gets bakedDelta added, a real-time one likewise with
    // its values (16-bit arithmetic); 0xFFFE and 0xFFFF never change.
    virtual void ShiftLightmapIndices(int bakedFirst, int bakedDelta, int realtimeFirst, int realtimeDelta) = 0;
};
