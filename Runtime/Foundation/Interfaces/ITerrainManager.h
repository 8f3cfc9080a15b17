#pragma once
// The terrain module's manager as other modules reach it (GetITerrainManager; null while no
// terrain module is installed). Only what those modules call is declared here.

class Object;
class Vector3f;

class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}

    // Shifts every terrain's packed lightmap indices as renderers' are shifted: a baked index at
    // or above bakedFirst and below 0xFFFE gets bakedDelta added, a real-time one likewise with
    // its values (16-bit arithmetic); 0xFFFE and 0xFFFF never change.
    virtual void ShiftLightmapIndices(int bakedFirst, int bakedDelta, int realtimeFirst, int realtimeDelta) = 0;

    // Ground height of terrainData's heightmap (a TerrainData, class 156) standing at position,
    // under the world point: u = (point.x - position.x) / size.x, v likewise in z; false for a
    // null or non-terrain object and for u or v outside [0, 1]. Without an override nothing
    // answers.
    virtual bool SampleHeight(Object* terrainData, const Vector3f& position, const Vector3f& point,
                              float& height)
    {
        (void)terrainData;
        (void)position;
        (void)point;
        (void)height;
        return false;
    }
};
