#pragma once
// The detail objects of one terrain as one camera draws them. Per render mode it caches the
// patch meshes the detail database builds (lazily, the first time a patch is needed), culls
// the patches in a window around the camera by distance and frustum, and queues one
// intermediate renderer per visible patch mesh with a property block of the waving-grass and
// camera values. With patch collection on, patches that leave the window lose their meshes;
// without it every non-empty patch is built once and kept. Main thread only.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Terrain/DetailDatabase.h"

#include <map>

class Camera;
class Mesh;
class TerrainData;
namespace Zelva
{
class Material;
}

class DetailRenderer
{
public:
    struct PatchEntry
    {
        Mesh* mesh = nullptr;
        bool visible = false;
        bool empty = false;
        bool built = false;
        int lastUsedFrame = 0;
        int x = 0, y = 0;
    };
    // Keyed by patch count * y + x.
    typedef std::map<int, PatchEntry> PatchCache;

    DetailRenderer(PPtr<TerrainData> data, const Vector3f& position);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(Camera& camera, float distance, int layer, float density, bool collect);
    PatchEntry& GetPatch(int x, int y, DetailRenderMode mode, float density);
    void ReloadDirtyDetails();
    void ReloadAllDetails();
    // Destroys the materials and every cached mesh.
    void Cleanup();

    void SetLightmapIndices(const LightmapIndices& indices) { m_LightmapIndices = indices; }
    const LightmapIndices& GetLightmapIndices() const { return m_LightmapIndices; }
    void SetLightmapScaleOffset(int which, const Vector4f& value) { m_LightmapScaleOffset[which] = value; }
    const Vector4f& GetLightmapScaleOffset(int which) const { return m_LightmapScaleOffset[which]; }

    Zelva::Material* GetMaterial(DetailRenderMode mode) const { return m_Materials[mode]; }
    const PatchCache& GetCache(DetailRenderMode mode) const { return m_Caches[mode]; }
    int GetFrame() const { return m_Frame; }
    float GetWaveTime() const { return m_WaveTime; }

    // The patches on each side of the camera's patch that a distance reaches, along x and z.
    static void ComputeReach(int patchCount, const Vector3f& size, float distance, int& rx, int& rz);

private:
    Zelva::Material* m_Materials[kDetailRenderModeCount] = {};
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_TerrainSize;
    LightmapIndices m_LightmapIndices;
    Vector4f m_LightmapScaleOffset[2];
    PatchCache m_Caches[kDetailRenderModeCount];
    Vector3f m_Position;
    int m_Frame = 0;
    float m_WaveTime = 0.0f;
};
