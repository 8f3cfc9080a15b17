#pragma once
// The trees of one terrain as one camera draws them. Soft-occlusion trees near the camera are
// drawn as their mesh, bent by the wind and squashed towards a billboard as they approach the
// billboard distance; farther ones are camera-facing quads cut from the tree imposter texture:
// one cached quad mesh per partition leaf wholly beyond the mesh distance, and one mesh rebuilt
// every frame for the single far trees of the other leaves. The instances are found through a
// partition of the terrain's trees (TreeBSP.h) walked from far to near. Without render
// textures there are no imposters, and the billboard distance ends the drawing: trees beyond it
// are not drawn. The near soft-occlusion trees are drawn by renderers made once per rebuild
// (from a block pool), which camera culling sees through CollectRenderers while their tree is
// near. Trees whose prefab has an LOD group are drawn by renderer copies of their levels, which
// culling sees the same way, with this renderer's own LOD manager choosing the level
// (LODTreeRenderers.h). A renderer whose database has no renderable
// prototype does nothing at all. Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Terrain/LODTreeRenderers.h"

#include <deque>
#include <memory>
#include <vector>

class Camera;
struct CullingParameters;
class Mesh;
class TreeImposterTexture;
class Light;
class LODGroupManager;
class MaterialPropertyBlock;
class TreeDatabase;
struct TreeBSPNode;
struct TreeInstance;
namespace Zelva
{
class Material;
}

// The distance rules of one frame.
struct TreeDistances
{
    float billboardStart = 0.0f; // where the squash towards the billboard starts
    float fade = 0.0f;           // length of the squash
    float meshDistance = 0.0f;   // meshes nearer than this
    float treeDistance = 0.0f;   // nothing beyond this
};

class TreeRenderer
{
public:
    enum
    {
        kLeafLimit = 500,
        // Quads of one far-billboard mesh: their vertices stay within 16-bit indices.
        kMaxQuadsPerMesh = 65536 / 4
    };

    // What an LOD-group prototype is drawn with (empty for the other kinds).
    struct PrototypeRenderInfo
    {
        Mesh* mesh = nullptr; // a soft-occlusion prototype's mesh, resolved
        std::vector<LODRendererEntry> lodRenderers;
        int32_t windAsset = 0;
        SpeedTreeWindAsset* resolvedWindAsset = nullptr;
        bool lodGroup = false;
    };
    // This frame's wind of one instance, as GetWindBlock answers it.
    struct WindBlock
    {
        MaterialPropertyBlock* block = nullptr;
        bool hasWind = false;
        float phase = 0.0f;
    };

    TreeRenderer(TreeDatabase& database, const Vector3f& position);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // Tree distance D, billboard distance B, cross-fade length F; without imposters D becomes B
    // and F 0.
    static TreeDistances ComputeDistances(float treeDistance, float billboardDistance, float crossFadeLength,
                                          bool impostersSupported);
    // The smooth step of a near tree at squared distance d2 between billboardStart and
    // meshDistance: 1 at the start (full tree), 0 at the mesh distance.
    static float FadeAmount(const TreeDistances& distances, float d2);
    // (1 - d) x 0.04 + d: how flat a tree is squashed.
    static float SquashAmount(float fade) { return 0.04f + 0.96f * fade; }
    // Wind vector and bend matrix of a tree with the bounds, bend amount and time.
    static void ComputeBendMatrix(const AABB& bounds, float bend, float t, Vector4f& wind,
                                  Matrix4x4f& matrix);

    // Walks the partition and prepares this frame's near trees for culling; the first four
    // directional lights become the global tree light directions and colours.
    void Render(Camera& camera, const std::vector<Light*>& lights, float treeDistance,
                float billboardDistance, float crossFadeLength, int maximumFullLODCount, int layer);
    // "_TerrainTreeLightDirections0..3" and "_TerrainTreeLightColors0..3" of the global sheet:
    // the directions of the first four lights (the others left as they were), their colours
    // as the lights keep them for rendering, zero colours for the rest.
    static void SetTreeLights(const std::vector<Light*>& lights);
    // The partition walk of one frame (Render's first half): fills the near list, the far list
    // (sorted farthest first) and the scratch distances.
    void Traverse(const Plane planes[6], const Vector3f& cameraPosition, const TreeDistances& distances);

    // Billboards. Writes four vertices per listed instance (and, when asked, their quads in
    // list order); the mesh bounds hold every quad.
    void FillBillboardMesh(Mesh& mesh, const int* instances, size_t count, bool buildIndices) const;
    // Rewrites a leaf mesh's quads so those farthest from the camera's side (view cell) come
    // first; cell 4 keeps the list order.
    static void SortLeafQuads(TreeBSPNode& leaf, int cell);
    // The billboard shader's camera vectors, factors and squared tree distance (only with
    // imposters).
    void SetBillboardCameraProperties(const Camera& camera, float treeSqr);
    // Destroys the visible leaves' meshes and the far-billboard meshes (a colour-space change).
    void DestroyBillboardMeshes();
    TreeImposterTexture* GetImposterTexture() const { return m_Imposters.get(); }
    Zelva::Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    const MaterialPropertyBlock& GetBillboardProperties() const { return *m_BillboardProperties; }
    // Fills the far-billboard meshes with the listed trees, 16384 per mesh (made on first
    // use, kept); returns how many hold this frame's trees.
    int FillFarBillboardMeshes(const int* instances, size_t count);
    // The far-billboard meshes of the last frame that drew any (one per 16384 far trees).
    const std::vector<Mesh*>& GetFarBillboardMeshes() const { return m_FarBillboardMeshes; }
    int GetFarBillboardMeshesUsed() const { return m_FarMeshesUsed; }

    // Rebuilds the partition (the trees or heights changed).
    void ReloadTrees();
    // Inserts the database's last instance (just planted); rebuilds when the leaf is full.
    void InjectTree(const TreeInstance& tree);
    // Scales changed: a soft-occlusion tree's renderer bounds and an LOD-group tree's
    // renderers, LOD record and wind bounds follow the new scales (a zero scale disables them).
    void UpdateTreeInstance(int index);
    // The light-probe set of the terrain's trees: a tree whose index is below count takes the
    // baked probe offset + index, the others blend probes.
    void SetLightProbeRange(int offset, int count);

    // LOD-group trees. The renderers of every LOD-group instance (CreateRenderers at
    // construction and on the first Render after ReloadTrees; DestroyRenderers frees them).
    void CreateRenderers();
    void DestroyRenderers();
    // Per frame before culling: the global LOD settings, the layer and the billboard batches'
    // current materials.
    void PrepareCamera(int layer);
    // Re-resolves the prototypes' tree wind assets; the wind records follow a change.
    void RefreshWindAssets();
    // Re-resolves the soft-occlusion prototypes' meshes; their renderers follow a change.
    void RefreshMeshes();
    // Appends this frame's near soft-occlusion nodes, then the enabled LOD-group nodes, with
    // their world bounds for culling, and clears the wind records' per-frame flags.
    void CollectRenderers(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds);
    // The wind of record `index` (-1: none) for this frame, computed at most once per frame.
    WindBlock GetWindBlock(int index, bool billboard);
    // Which LOD data set of a camera's cull this renderer's LOD manager is (0 when the cull had
    // none left: its LOD-group trees are then not drawn). Sets are numbered per cull, so only
    // the tree renderers one camera draws share the cull's 63.
    int GetLODDataSet() const { return m_LODDataSet; }
    // The terrain pass numbers the drawn tree renderers with LOD managers for each cull; the
    // LOD-group nodes take the number.
    void SetLODDataSet(int set);
    // For a cull with no data set left (set 0): this renderer's LOD manager selects the levels
    // for the camera itself, and CollectRenderers hands culling only the renderers of the
    // selected levels, not LOD-controlled (no cross-fade). Cleared by the next CollectRenderers.
    void SelectLODLevels(const CullingParameters& parameters, int32_t camera, double realTime,
                         float deltaTime);
    LODGroupManager* GetLODGroupManager() const { return m_LODGroupManager.get(); }
    int GetLayer() const { return m_Layer < 0 ? 0 : m_Layer; }

    const std::vector<PrototypeRenderInfo>& GetPrototypeRenderInfo() const { return m_PrototypeInfo; }
    const std::vector<SceneNode>& GetLODNodes() const { return m_LODNodes; }
    // One node per soft-occlusion instance with a renderer (its position: the instance's slot).
    const std::vector<SceneNode>& GetSoftOcclusionNodes() const { return m_SoftOcclusionNodes; }
    const std::vector<AABB>& GetSoftOcclusionBounds() const { return m_SoftOcclusionBounds; }
    bool IsSoftOcclusionNodeDisabled(size_t node) const { return m_SoftOcclusionDisabled[node] != 0; }
    const std::vector<AABB>& GetLODBounds() const { return m_LODBounds; }
    bool IsLODNodeDisabled(size_t node) const { return m_LODNodeDisabled[node] != 0; }
    const std::deque<TreeWindRecord>& GetWindRecords() const { return m_WindRecords; }
    const std::vector<BillboardBatchNode>& GetBillboardBatches() const { return m_BillboardBatches; }
    const std::vector<int>& GetInstanceSlots() const { return m_InstanceSlots; }
    int GetLightProbeOffset() const { return m_ProbeOffset; }
    int GetLightProbeCount() const { return m_ProbeCount; }
    const Vector3f& GetPosition() const { return m_Position; }
    // Null when no prototype could be drawn at construction.
    TreeDatabase* GetDatabase() const { return m_Database; }
    const TreeBSPNode* GetPartition() const { return m_Root; }
    const dynamic_array<int>& GetNearInstances() const { return m_NearInstances; }
    const dynamic_array<int>& GetFarInstances() const { return m_FarInstances; }
    // The leaves wholly beyond the mesh distance in view this frame (each one billboard mesh
    // once the imposter texture exists).
    const dynamic_array<TreeBSPNode*>& GetVisibleLeaves() const { return m_VisibleLeaves; }

private:
    void RebuildPartition();
    void TraverseNode(TreeBSPNode& node, const Plane planes[6], const Vector3f& p, float meshSqr,
                      float treeSqr);
    // Fills the near tree's renderer for this frame (property block, shadows, layer).
    void PrepareNearTree(const Vector3f& cameraForward, int instance, const TreeDistances& distances, float t,
                         int layer, float offsetFactor);
    void CreateSoftOcclusionRenderer(int instance);
    void UpdateSoftOcclusionInstance(int instance);
    // Memory for a renderer from the pool of 8192-byte blocks, which ReleasePool frees at once
    // (the renderers are destroyed first).
    void* AllocateFromPool(size_t size);
    void ReleasePool();
    void AddVisibleLeaf(TreeBSPNode& leaf);
    void CreateImposters();
    void DrawBillboards(Camera& camera, int layer);
    void DrawBillboardMesh(Camera& camera, Mesh& mesh, int layer);
    void BuildPrototypeRenderInfo();
    void RegisterBillboardBatches();
    void CreateLODTreeRenderers(int instance);
    BillboardBatchNode* FindBatchNode(int32_t asset);
    void ApplyLightProbeRule(LODTreeRendererBase& renderer) const;

    TreeDatabase* m_Database = nullptr;
    Vector3f m_TerrainSize;
    Vector3f m_Position;
    TreeBSPNode* m_Root = nullptr;
    dynamic_array<int> m_NearInstances;
    dynamic_array<int> m_FarInstances;
    dynamic_array<TreeBSPNode*> m_VisibleLeaves;
    int m_Layer = -1;
    std::unique_ptr<TreeImposterTexture> m_Imposters;
    Zelva::Material* m_BillboardMaterial = nullptr;
    std::unique_ptr<MaterialPropertyBlock> m_BillboardProperties;
    std::vector<Mesh*> m_FarBillboardMeshes;
    int m_FarMeshesUsed = 0;
    int m_ColorSpace = -1;
    int m_ProbeOffset = -1;
    int m_ProbeCount = 0;

    std::vector<PrototypeRenderInfo> m_PrototypeInfo;
    std::vector<int> m_InstanceSlots;
    std::vector<SceneNode> m_SoftOcclusionNodes;
    std::vector<AABB> m_SoftOcclusionBounds;
    std::vector<uint8_t> m_SoftOcclusionDisabled;
    std::vector<void*> m_PoolBlocks;
    size_t m_PoolBlockUsed = 0;
    std::vector<SceneNode> m_LODNodes;
    std::vector<AABB> m_LODBounds;
    std::vector<uint8_t> m_LODNodeDisabled;
    // A deque: renderers point at the records' blocks, which must not move when a tree is added.
    std::deque<TreeWindRecord> m_WindRecords;
    std::vector<BillboardBatchNode> m_BillboardBatches;
    std::unique_ptr<LODGroupManager> m_LODGroupManager;
    int m_LODDataSet = 0;
    const uint8_t* m_SelectedLevels = nullptr; // this cull's selection without a data set
    int m_SelectedLevelCount = 0;
    bool m_RebuildRenderers = false;
};
