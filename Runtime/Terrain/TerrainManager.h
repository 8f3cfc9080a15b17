#pragma once
// The terrain module's service object (installed as ITerrainManager by the module's
// initialisation): the enabled terrains in the order they were enabled, the per-camera
// terrain pass that camera culling calls, and the terrain answers other modules ask for.
// It never owns terrains. Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <list>

class TreeRenderer;
struct IndexList;
struct RendererCullData;

class TerrainManager : public ITerrainManager
{
public:
    TerrainManager();
    ~TerrainManager() override;

    physx::PxHeightField* GetPhysicsHeightField(Heightmap& heightmap) override;
    Vector3f GetHeightmapSize(const Heightmap& heightmap) override;
    bool SampleTerrainDataHeight(Object* terrainData, const Vector3f& position, const Vector3f& point,
                                 float& height) override;
    void CullAllTerrains(Camera& camera, const CullingParameters& parameters) override;
    void ResetLightmapsOfAllTerrains() override;
    void AddTerrain(Terrain& terrain) override;
    void RemoveTerrain(Terrain& terrain) override;
    Terrain* GetActiveTerrain() override;
    const std::list<Terrain*>& GetActiveTerrains() override { return m_Terrains; }
    void UnloadTerrainsFromGfxDevice() override;
    void ReloadTerrainsToGfxDevice() override;
    Zelva::Material* GetBasemapMaterial(Terrain& terrain) override;
    const char* GetBasemapTextureProperty() override { return "_MainTex"; }
    AABB GetTerrainBounds(Terrain& terrain) override;
    AABB GetTerrainBoundsForGI(Terrain& terrain) override;
    Mesh* GetLightmapQuadMesh(Terrain& terrain) override;
    void CollectTreeCullingBounds(Camera& camera, std::vector<SceneNode>& nodes,
                                  std::vector<AABB>& bounds) override;
    void CollectTreeLODData(Camera& camera, LODGroupManager** managers, int count) override;
    void ShiftLightmapIndices(int bakedFirst, int bakedDelta, int realtimeFirst, int realtimeDelta) override;
    void ShiftLightmapIndicesOfObjects(const int32_t* instanceIDs, int count, int bakedDelta,
                                       int realtimeDelta) override;
    Zelva::GameObject* CreateTerrainGameObject(TerrainData& terrainData) override;
    void RefreshTerrainRegistrations() override;

    // The after-cull hook: prepares the visible LOD-group tree renderers of the terrain list,
    // each node once per camera cull.
    static void UpdateTreesAfterCulling(const IndexList* visible, const RendererCullData* lists);

private:
    // The camera's tree renderer of a terrain whose trees are drawn, or null.
    static TreeRenderer* DrawnTreeRenderer(Terrain& terrain, Camera& camera);

    std::list<Terrain*> m_Terrains;
    dynamic_array<uint8_t> m_TreeElementProcessed;
    // The camera and parameters of the cull whose terrain pass ran last (the tree renderers
    // without a data set select their levels with them).
    const Camera* m_CullCamera = nullptr;
    const CullingParameters* m_CullParameters = nullptr;
};
