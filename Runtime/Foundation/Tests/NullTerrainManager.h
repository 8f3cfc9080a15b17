#pragma once
// Tests: a terrain manager that answers every operation with nothing (null, false, empty
// boxes), so test doubles override only what they record.

#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"

class NullTerrainManager : public ITerrainManager
{
public:
    physx::PxHeightField* GetPhysicsHeightField(Heightmap&) override { return nullptr; }
    Vector3f GetHeightmapSize(const Heightmap&) override { return Vector3f(0.0f, 0.0f, 0.0f); }
    bool SampleTerrainDataHeight(Object*, const Vector3f&, const Vector3f&, float&) override { return false; }
    void CullAllTerrains(Camera&, const CullingParameters&) override {}
    void ResetLightmapsOfAllTerrains() override {}
    void AddTerrain(Terrain&) override {}
    void RemoveTerrain(Terrain&) override {}
    Terrain* GetActiveTerrain() override { return nullptr; }
    const std::list<Terrain*>& GetActiveTerrains() override { return m_None; }
    void UnloadTerrainsFromGfxDevice() override {}
    void ReloadTerrainsToGfxDevice() override {}
    Zelva::Material* GetBasemapMaterial(Terrain&) override { return nullptr; }
    const char* GetBasemapTextureProperty() override { return "_MainTex"; }
    AABB GetTerrainBounds(Terrain&) override { return AABB(); }
    AABB GetTerrainBoundsForGI(Terrain&) override { return AABB(); }
    Mesh* GetLightmapQuadMesh(Terrain&) override { return nullptr; }
    void CollectTreeCullingBounds(Camera&, std::vector<SceneNode>&, std::vector<AABB>&) override {}
    void CollectTreeLODData(Camera&, LODGroupManager**, int) override {}
    void ShiftLightmapIndices(int, int, int, int) override {}
    void ShiftLightmapIndicesOfObjects(const int32_t*, int, int, int) override {}
    Zelva::GameObject* CreateTerrainGameObject(TerrainData&) override { return nullptr; }
    void RefreshTerrainRegistrations() override {}

private:
    std::list<Terrain*> m_None;
};
