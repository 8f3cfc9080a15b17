#pragma once
// Terrain (218): the scene component that places a TerrainData at its game object's
// position. While enabled and active it is in the terrain manager's list, owns its splat
// materials and is a user of its asset; it keeps one renderer set per camera that draws it
// (patch, tree and detail renderers), dropped after 100 unused frames. Change notifications
// from the asset only set dirty bits (flag 8 flushes at once); the next per-camera pass
// applies them. Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"

#include <cstdint>

class Camera;
class DetailRenderer;
class Mesh;
class SplatMaterials;
class TerrainRenderer;
class TreeRenderer;
struct TreeInstance;
namespace Zelva
{
class Material;
}

enum TerrainMaterialType
{
    kTerrainBuiltinStandard = 0,
    kTerrainBuiltinLegacyDiffuse = 1,
    kTerrainBuiltinLegacySpecular = 2,
    kTerrainCustomMaterial = 3
};

// What the per-camera pass draws of a terrain (editorRenderFlags).
enum TerrainRenderFlags
{
    kTerrainDrawHeightmap = 1,
    kTerrainDrawTrees = 2,
    kTerrainDrawDetails = 4,
    kTerrainDrawAll = 7
};

class Terrain : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Terrain, "Terrain", Behaviour, 218, false, false)
public:
    // The renderers of one camera. The camera is held by instance ID: a destroyed camera
    // then resolves to null instead of leaving a dangling pointer.
    struct RendererSet
    {
        int32_t cameraID = 0;
        TerrainRenderer* terrain = nullptr;
        TreeRenderer* trees = nullptr;
        DetailRenderer* details = nullptr;
        int lastUsedFrame = 0;
    };
    enum
    {
        kRendererSetMaxIdleFrames = 100
    };

    Terrain(MemLabelId label, ObjectCreationMode mode);
    ~Terrain() override;
    static void InitializeClass() {}
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Reset() override;
    void SmartReset() override { Reset(); }
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    PPtr<TerrainData> GetTerrainData() const { return m_TerrainData; }
    void SetTerrainData(PPtr<TerrainData> data);
    void FlushRenderers();
    void OnTerrainChanged(int flags);
    void ApplyPendingChanges();
    void DropStaleRenderers();
    RendererSet* GetRenderers(Camera& camera, bool create);
    const dynamic_array<RendererSet>& GetRendererSets() const { return m_RendererSets; }
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    int32_t GetLeftNeighbor() const { return m_LeftNeighbor; }
    int32_t GetRightNeighbor() const { return m_RightNeighbor; }
    int32_t GetTopNeighbor() const { return m_TopNeighbor; }
    int32_t GetBottomNeighbor() const { return m_BottomNeighbor; }

    void SetLightmapIndex(int index, int which);
    int GetLightmapIndex(int which) const;
    const LightmapIndices& GetLightmapIndices() const { return m_LightmapIndices; }
    // Stores the pair and copies it into every set's renderers when it changed.
    void SetLightmapIndices(const LightmapIndices& indices);
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int which);
    const Vector4f& GetLightmapScaleOffset(int which) const
    {
        return which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    }
    // The real-time scale-offset combined with the dynamic UV scale-offset.
    Vector4f GetCombinedDynamicScaleOffset() const;

    int GetMaterialType() const { return m_MaterialType; }
    void SetMaterialType(int type);
    PPtr<Zelva::Material> GetMaterialTemplate() const { return m_MaterialTemplate; }
    void SetMaterialTemplate(PPtr<Zelva::Material> materialTemplate);
    void SetLegacySpecular(const ColorRGBA32& colour);
    const ColorRGBA32& GetLegacySpecular() const { return m_LegacySpecular; }
    float GetLegacyShininess() const { return m_LegacyShininess; }
    void SetLegacyShininess(float shininess);
    SplatMaterials* GetSplatMaterials() const { return m_SplatMaterials; }
    Zelva::Material* GetBasemapMaterial() const;
    void SetDetailObjectDensity(float density);

    // Height under the world point relative to the terrain's position (0, logged, without
    // an asset).
    float SampleHeight(const Vector3f& worldPosition) const;
    AABB GetWorldBounds() const;
    void ApplyDelayedHeightmapModification();
    void UpdateTreeInstance(int index);
    // Plants a tree (the renderers inject it, or are rebuilt when it is the first one).
    void AddTreeInstance(const TreeInstance& instance);
    // Removes the trees in the normalised circle (prototype -1: any); the renderers reload.
    void RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    Vector3f GetPosition() const;
    // The four-vertex unit quad the lighting draws over the terrain's lightmap area, made on
    // first use (hide flags 61) and destroyed by the clean-up and Reset.
    Mesh* GetLightmapQuadMesh();

    bool IsAddedToTerrainManager() const { return m_AddedToManager; }
    const Vector3f& GetCachedPosition() const { return m_CachedPosition; }
    void SetCachedPosition(const Vector3f& position) { m_CachedPosition = position; }
    int GetDirtyFlags() const { return m_DirtyFlags; }

    // Plain settings (the script properties read and write them directly).
    float m_HeightmapPixelError;
    int32_t m_HeightmapMaximumLOD;
    float m_SplatMapDistance;
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int32_t m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    float m_DetailObjectDensity;
    bool m_CastShadows;
    bool m_DrawHeightmap;
    bool m_DrawTreesAndFoliage;
    bool m_CollectDetailPatches;
    int32_t m_ReflectionProbeUsage;
    bool m_BakeLightProbesForTrees;
    int32_t m_EditorRenderFlags;

private:
    static TerrainShaderSet ShaderSetFor(int materialType);
    PPtr<Zelva::Material> ActiveTemplate() const;
    void DestroyRendererSet(RendererSet& set);
    void DestroyLightmapQuadMesh();

    bool m_AddedToManager = false;
    Vector3f m_CachedPosition;
    PPtr<TerrainData> m_TerrainData;
    int32_t m_MaterialType;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    PPtr<Zelva::Material> m_MaterialTemplate;
    SplatMaterials* m_SplatMaterials = nullptr;
    Vector4f m_LightmapTilingOffset;
    Vector4f m_LightmapTilingOffsetDynamic;
    LightmapIndices m_LightmapIndices;
    Vector4f m_DynamicUVST;
    Vector4f m_ChunkDynamicUVST;
    Mesh* m_LightmapQuadMesh = nullptr;
    int32_t m_LeftNeighbor = 0, m_RightNeighbor = 0, m_BottomNeighbor = 0, m_TopNeighbor = 0;
    int m_DirtyFlags = 0;
    dynamic_array<RendererSet> m_RendererSets;
};

// Registers the class (and Behaviour first when it is not registered yet).
void RegisterTerrainClass();

template <class TransferFunction> void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    PPtr<TerrainData> data = m_TerrainData;
    transfer.Transfer(data, "m_TerrainData");
    if (transfer.IsReading() && (transfer.DidReadLastProperty() || !transfer.IsReadingBackwardsCompatible()))
        SetTerrainData(data);
    else if (transfer.IsRemapPPtrTransfer() && transfer.IsReadingPPtr())
        m_TerrainData = data;
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    transfer.Transfer(m_LegacySpecular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");
    PPtr<Zelva::Material> materialTemplate = m_MaterialTemplate;
    transfer.Transfer(materialTemplate, "m_MaterialTemplate");
    if (transfer.IsReading() && (transfer.DidReadLastProperty() || !transfer.IsReadingBackwardsCompatible()))
        SetMaterialTemplate(materialTemplate);
    else if (transfer.IsRemapPPtrTransfer() && transfer.IsReadingPPtr())
        m_MaterialTemplate = materialTemplate;
    transfer.Transfer(m_LightmapIndices.indices[0], "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_LightmapIndices.indices[1], "m_LightmapIndexDynamic", 0x800001);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", 0x800001);
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", 0x800001);
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST", 0x800001);
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", 0x800001);
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        m_MaterialType = m_MaterialTemplate.IsNull() ? kTerrainBuiltinLegacyDiffuse : kTerrainCustomMaterial;
}
