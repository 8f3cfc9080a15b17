#pragma once
// The terrain module's manager as other modules reach it (GetITerrainManager; null while no
// terrain module is installed, and every caller then does nothing). Camera culling and LOD,
// lightmapping and real-time GI, reflection probes, navigation and the terrain collider call
// it; the terrain module installs its TerrainManager at its initialisation. The operations
// keep this order. Main thread only.

#include <cstdint>
#include <list>
#include <vector>

class AABB;
class Camera;
class Heightmap;
class LODGroupManager;
class Mesh;
class Object;
class Terrain;
class TerrainData;
class Vector3f;
struct CullingParameters;
struct SceneNode;
namespace physx
{
class PxHeightField;
}
namespace Zelva
{
class GameObject;
class Material;
} // namespace Zelva

class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}

    // The heightmap's kit heightfield (created on first request; null without physics).
    virtual physx::PxHeightField* GetPhysicsHeightField(Heightmap& heightmap) = 0;
    // ((width - 1) x scale.x, scale.y, (height - 1) x scale.z).
    virtual Vector3f GetHeightmapSize(const Heightmap& heightmap) = 0;
    // Ground height of terrainData's heightmap (a TerrainData, class 156) standing at position,
    // under the world point: u = (point.x - position.x) / size.x, v likewise in z; false for a
    // null or non-terrain object and for u or v outside [0, 1]; height includes position.y.
    virtual bool SampleTerrainDataHeight(Object* terrainData, const Vector3f& position, const Vector3f& point,
                                         float& height) = 0;
    // The per-camera pass, from the camera's culling (only with a non-zero culling mask).
    virtual void CullAllTerrains(Camera& camera, const CullingParameters& parameters) = 0;
    virtual void ResetLightmapsOfAllTerrains() = 0;
    virtual void AddTerrain(Terrain& terrain) = 0;
    virtual void RemoveTerrain(Terrain& terrain) = 0;
    // The first registered terrain, or null.
    virtual Terrain* GetActiveTerrain() = 0;
    // The enabled terrains in the order they were enabled.
    virtual const std::list<Terrain*>& GetActiveTerrains() = 0;
    virtual void UnloadTerrainsFromGfxDevice() = 0;
    virtual void ReloadTerrainsToGfxDevice() = 0;
    virtual Zelva::Material* GetBasemapMaterial(Terrain& terrain) = 0;
    // The name of the material property that holds the base map ("_MainTex"); callers intern
    // it (the interface stays free of the shader module's types).
    virtual const char* GetBasemapTextureProperty() = 0;
    virtual AABB GetTerrainBounds(Terrain& terrain) = 0;
    virtual AABB GetTerrainBoundsForGI(Terrain& terrain) = 0;
    virtual Mesh* GetLightmapQuadMesh(Terrain& terrain) = 0;
    // Appends the scene nodes of the trees drawn for the camera and their bounds.
    virtual void CollectTreeCullingBounds(Camera& camera, std::vector<SceneNode>& nodes,
                                          std::vector<AABB>& bounds) = 0;
    virtual void CollectTreeLODData(Camera& camera, LODGroupManager** managers, int count) = 0;
    // Shifts every terrain's packed lightmap indices as renderers' are shifted: a baked index at
    // or above bakedFirst and below 0xFFFE gets bakedDelta added, a real-time one likewise with
    // its values (16-bit arithmetic); 0xFFFE and 0xFFFF never change.
    virtual void ShiftLightmapIndices(int bakedFirst, int bakedDelta, int realtimeFirst,
                                      int realtimeDelta) = 0;
    virtual void ShiftLightmapIndicesOfObjects(const int32_t* instanceIDs, int count, int bakedDelta,
                                               int realtimeDelta) = 0;
    // A new active game object "Terrain" with a Transform and a Terrain over the asset (and a
    // terrain collider when terrain physics is installed).
    virtual Zelva::GameObject* CreateTerrainGameObject(TerrainData& terrainData) = 0;
    virtual void RefreshTerrainRegistrations() = 0;
};
