#pragma once
// What the tree renderer keeps for trees whose prefab has an LOD group: per prototype the
// distinct mesh renderers of its levels (with the levels that list each one), per instance a
// renderer copy of each of them and one billboard renderer for a billboard last level, all
// registered as one LOD group of the tree renderer's own LOD manager so that culling keeps
// only the current level. Trees with a tree wind asset get a wind record whose property blocks
// are filled at most once per frame, and only for instances some camera sees. The renderers
// live as long as the tree renderer's current set (TreeRenderer::CreateRenderers to
// DestroyRenderers). Main thread only.

#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class LODGroup;
class Mesh;
class SpeedTreeWindAsset;
class TreeRenderer;
namespace Zelva
{
class Material;
}

// One distinct mesh renderer of an LOD-group prototype.
struct LODRendererEntry
{
    int32_t renderer = 0;   // the prefab's MeshRenderer
    Matrix4x4f localMatrix; // its own transform's local placement (identity without one)
    uint32_t lodMask = 0;   // bit l: LOD l lists it
};

// The wind of one LOD-group instance whose prototype has a tree wind asset.
struct TreeWindRecord
{
    enum
    {
        kComputedThisFrame = 1,
        kWindFound = 2
    };
    uint16_t flags = 0;
    uint16_t prototype = 0;
    AABB bounds; // world bounds of the instance
    SpeedTreeWindAsset* windAsset = nullptr;
    SpeedTreeLocalWind* localWind = nullptr;
    WindPhaseCache phases;
    MaterialPropertyBlock meshBlock;      // mesh wind layout, empty unless the tree has mesh levels
    MaterialPropertyBlock billboardBlock; // billboard wind layout, empty without a billboard
};

// One billboard asset of the tree renderer's prototypes in the billboard batch manager.
struct BillboardBatchNode
{
    int32_t asset = 0;
    int batchIndex = -1;
    int32_t material = 0;      // the batch's current material, 0 when none
    std::vector<int> lodNodes; // positions of the billboard renderers drawing this batch
};

// Common part of the renderer kinds the tree renderer hands to culling: the two an LOD-group
// tree is drawn with, and the mesh of a soft-occlusion tree.
class LODTreeRendererBase : public IntermediateRenderer
{
public:
    enum Kind
    {
        kMeshLevel,
        kBillboardLevel,
        kSoftOcclusion
    };

    LODTreeRendererBase(Kind kind, const TreeRenderer& owner, int instance, int windRecord)
        : m_Kind(kind), m_Owner(&owner), m_Instance(instance), m_WindRecord(windRecord)
    {
    }

    Kind GetKind() const { return m_Kind; }
    int GetInstance() const { return m_Instance; }
    int GetWindRecord() const { return m_WindRecord; }
    bool GetNoWind() const { return m_NoWind; }
    const TreeRenderer& GetOwner() const { return *m_Owner; }
    // The tree renderer's layer, which the camera pass sets every frame.
    int GetLayer() const override;
    void OnAssetDeleted() override {}
    // The instance was rescaled: new world matrix and local bounds.
    void SetPlacement(const Matrix4x4f& matrix, const AABB& localBounds);
    // Light-probe use: off, blended, or the one baked probe `index` (mode 2).
    void SetLightProbes(int mode, int index);

protected:
    Kind m_Kind;
    const TreeRenderer* m_Owner;
    int m_Instance;
    int m_WindRecord;
    bool m_NoWind = true;
};

// A copy of one of the prefab's LOD mesh renderers for one instance.
class LODTreeMeshRenderer final : public LODTreeRendererBase
{
public:
    LODTreeMeshRenderer(const TreeRenderer& owner, int instance, int windRecord)
        : LODTreeRendererBase(kMeshLevel, owner, instance, windRecord)
    {
    }

    // Takes over the source renderer's mesh, materials, probe uses and the no-wind rule (the
    // first material has no "_WindQuality" or has it at 0).
    void SetSource(Mesh* mesh, std::vector<PPtr<Material>> materials, const Matrix4x4f& localMatrix);
    const Matrix4x4f& GetLocalMatrix() const { return m_LocalMatrix; }

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // A wind block per instance would split every batch: only windless copies batch.
    bool AllowsBatching() const override { return m_Mesh != nullptr && !m_HasWind; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int materialIndex) const override { return materialIndex; }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnAssetDeleted() override { m_Mesh = nullptr; }
    uint32_t GetMeshIDSmall() const override;

    // This frame's wind block (null for none); a block turns batching off.
    void SetWindBlock(const MaterialPropertyBlock* block, bool hasWind);
    bool HasWind() const { return m_HasWind; }

private:
    Mesh* m_Mesh = nullptr;
    std::vector<PPtr<Material>> m_Materials;
    Matrix4x4f m_LocalMatrix;
    bool m_HasWind = false;
};

// The billboard level of one instance, drawn through the billboard batch manager.
class LODTreeBillboardRenderer final : public LODTreeRendererBase
{
public:
    LODTreeBillboardRenderer(const TreeRenderer& owner, int instance, int windRecord, int batchIndex,
                             float width, float height, float rotation)
        : LODTreeRendererBase(kBillboardLevel, owner, instance, windRecord), m_BatchIndex(batchIndex),
          m_Width(width), m_Height(height), m_Rotation(rotation)
    {
    }

    // The batch's material (null clears it); wind only when it has a non-zero "_WindQuality".
    void SetBillboardMaterial(Zelva::Material* material);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return true; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;

    // This frame's wind block (null: the batch manager's camera block only) and phase.
    void SetWindBlock(const MaterialPropertyBlock* block, float phase);
    int GetBatchIndex() const { return m_BatchIndex; }
    // The instance's size and turn, when it is rescaled or turned.
    void SetShape(float width, float height, float rotation)
    {
        m_Width = width;
        m_Height = height;
        m_Rotation = rotation;
    }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetRotation() const { return m_Rotation; }
    float GetPhase() const { return m_Phase; }

private:
    int m_BatchIndex;
    float m_Width;
    float m_Height;
    float m_Rotation;
    float m_Phase = 0.0f;
};

// The mesh of one soft-occlusion tree, made once per renderer rebuild from the tree renderer's
// pool. Culling sees it only while the tree is near; the tree renderer fills its property block
// (bend, colour, scale, squash, wind) every frame it is.
class SoftOcclusionTreeRenderer final : public LODTreeRendererBase
{
public:
    SoftOcclusionTreeRenderer(const TreeRenderer& owner, int instance)
        : LODTreeRendererBase(kSoftOcclusion, owner, instance, -1)
    {
    }

    // The prototype's mesh (null: draws nothing) and material copies.
    void SetMesh(Mesh* mesh);
    void SetMaterials(const Zelva::Material* const* materials, size_t count);
    void SetShadows(ShadowCastingMode castShadows, bool receiveShadows)
    {
        m_ShadowCastingMode = castShadows;
        m_ReceiveShadows = receiveShadows;
    }

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return m_Mesh != nullptr; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int materialIndex) const override { return materialIndex; }
    Mesh* GetMesh() const override { return m_Mesh; }
    void OnAssetDeleted() override { m_Mesh = nullptr; }
    uint32_t GetMeshIDSmall() const override;

private:
    Mesh* m_Mesh = nullptr;
    std::vector<PPtr<Material>> m_Materials;
};

// How consecutive billboards (vertex and index counts of each) are cut into draws: a run grows
// until an entry takes its index total past 32000, which closes it with that entry; an entry
// that would take the vertex total past 65535 starts a new run instead (16-bit indices would
// wrap). Without batching every entry is a run of its own. Answers (first, count) per run.
std::vector<std::pair<size_t, size_t>> SplitTreeBillboardRuns(const int* vertexCounts, const int* indexCounts,
                                                              size_t count, bool batching);

// The instance ID of the tree wind asset of the first level whose renderer's game object has a
// Tree with an asset (a Tree without one ends the search in its level only); 0 for none.
int32_t FindTreeWindAsset(const LODGroup& group);

// After a cull: prepares the wind of every visible LOD-group tree renderer whose byte in `done`
// is 0 (one byte per node), then sets the byte. `visible` holds positions in `nodes`, whose
// renderers are all LOD-group tree renderers.
void PrepareVisibleTreeRenderers(const IndexList& visible, const SceneNode* nodes, uint8_t* done,
                                 size_t doneCount);
