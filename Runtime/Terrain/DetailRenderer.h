#pragma once
// The detail objects of one terrain as one camera draws them. Not built yet: the renderer
// keeps its asset, position and lightmap settings and draws nothing; its operations are the
// ones the terrain and the per-camera pass call. Main thread only.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Serialization/PPtr.h"

class TerrainData;

class DetailRenderer
{
public:
    DetailRenderer(PPtr<TerrainData> data, const Vector3f& position)
        : m_TerrainData(data), m_Position(position)
    {
        m_LightmapScaleOffset[0] = m_LightmapScaleOffset[1] = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }

    void Cleanup() {}
    void ReloadDirtyDetails() {}
    void ReloadAllDetails() {}
    void SetLightmapIndices(const LightmapIndices& indices) { m_LightmapIndices = indices; }
    const LightmapIndices& GetLightmapIndices() const { return m_LightmapIndices; }
    void SetLightmapScaleOffset(int which, const Vector4f& value) { m_LightmapScaleOffset[which] = value; }
    const Vector4f& GetLightmapScaleOffset(int which) const { return m_LightmapScaleOffset[which]; }

private:
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_Position;
    LightmapIndices m_LightmapIndices;
    Vector4f m_LightmapScaleOffset[2];
};
