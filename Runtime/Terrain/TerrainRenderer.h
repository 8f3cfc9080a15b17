#pragma once
// The heightmap of one terrain as one camera draws it: a quadtree of 17 x 17-vertex patches,
// level 0 the finest. Each frame the per-camera pass chooses the drawn nodes by screen-space
// error (ComputeLOD), restricts neighbouring drawn nodes, across terrain borders too, to one
// level of difference (EnforceNeighbourLevels) and queues one pooled node renderer per drawn
// node and material into the camera's one-frame renderers (Render). A node's vertex buffer
// exists while the node is drawn and goes back to a first-in, first-out free list; index
// buffers come from 16 edge-mask lists that stitch an edge to a coarser neighbour.
// Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <vector>

class Camera;
class ChannelAssigns;
class Matrix4x4f;
class MeshVertexFormat;
class QuadTreeNodeRenderer;
class TerrainData;
class Transform;
namespace Zelva
{
class Material;
}

struct QuadTreeNode
{
    enum State : uint8_t
    {
        kInactive = 0,
        kSplit = 1,
        kDrawn = 2
    };
    enum Flags : uint32_t
    {
        kNear = 1, // drawn with the splat materials (clear: the base-map material)
        kVerticesDirty = 2,
        kIndicesDirty = 4
    };
    IndexBuffer* indexBuffer = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    uint32_t vertexStride = 0;
    DrawBuffersRange drawRange;
    AABB localBounds;
    int edgeMask = -1;
    float maxError = 1.0f;
    uint8_t state = kInactive;
    uint8_t previousState = kInactive;
    int x = 0, z = 0, level = 0;
    AABB worldBounds;
    uint32_t flags = 0;
};

// The camera inputs of one level-of-detail pass.
struct TerrainLODInputs
{
    Vector3f cameraPosition;
    float fieldOfView = 60.0f; // degrees
    float nearClip = 0.3f;
    float pixelHeight = 1.0f;
    int maximumLOD = 0;
    float pixelError = 5.0f;
    float basemapDistance = 1000.0f;
};

class TerrainRenderer
{
public:
    enum Side
    {
        kTop = 0,    // +z
        kRight = 1,  // +x
        kBottom = 2, // -z
        kLeft = 3    // -x
    };
    enum
    {
        kPatchVertexCount = 289,
        kVertexStride = 32
    };

    TerrainRenderer(int32_t terrainInstanceID, PPtr<TerrainData> terrainData, const Vector3f& position);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    // Reads the camera's field of view, near plane, pixel rectangle and position.
    void ComputeLOD(Camera& camera, int maximumLOD, float pixelError, float basemapDistance);
    void ComputeLOD(const TerrainLODInputs& inputs);
    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                      TerrainRenderer* bottom);
    void EnforceNeighbourLevels();
    // Queues the drawn nodes: with the splat materials in order when near, else with the base
    // map's. Null materials still queue a renderer.
    void Render(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                const dynamic_array<Zelva::Material*>& splatMaterials, Zelva::Material* basemapMaterial);

    void RecalculateErrors();
    void UpdateBounds();
    void Reload();
    void ReleaseGfxResources();

    const TerrainRenderer* GetNeighbor(Side side) const { return m_Neighbors[side]; }
    TerrainData* GetTerrainData() const { return m_TerrainData; }
    int32_t GetTerrainInstanceID() const { return m_TerrainInstanceID; }
    const Vector3f& GetTerrainPosition() const { return m_TerrainPosition; }
    int GetLevels() const { return m_Levels; }
    const std::vector<QuadTreeNode>& GetNodes() const { return m_Nodes; }
    // The node of this renderer (not crossing borders), or null.
    const QuadTreeNode* FindNode(int x, int z, int level) const;
    // The edge mask that the drawn node would use (bit d: the neighbour in direction d is
    // missing, split or drawn).
    int CalculateEdgeMask(const QuadTreeNode& node) const;
    size_t GetFreeVertexBufferCount() const { return m_FreeVertexBuffers.size(); }

    void SetLightmapIndices(const LightmapIndices& indices) { m_LightmapIndices = indices; }
    const LightmapIndices& GetLightmapIndices() const { return m_LightmapIndices; }
    void SetLightmapScaleOffset(int which, const Vector4f& scaleOffset)
    {
        m_LightmapScaleOffset[which] = scaleOffset;
    }
    const Vector4f& GetLightmapScaleOffset(int which) const { return m_LightmapScaleOffset[which]; }

    // The patch triangles of an edge mask (vertex (s, t) is t + 17 s; bit 0 the s = 0 edge,
    // bit 1 s = 16, bit 2 t = 16, bit 3 t = 0; a clear bit stitches that edge to a coarser
    // neighbour), as built before the strip conversion.
    static void BuildPatchTriangles(int edgeMask, std::vector<uint32_t>& triangles);
    // The cached strip of a mask, converted back to a triangle list (what the index buffers hold).
    static std::vector<uint16_t> GetPatchIndexList(int edgeMask);

    // The node renderer's drawing (from QuadTreeNodeRenderer::Render).
    void DrawNode(QuadTreeNode& node, const ChannelAssigns& channels);

private:
    struct Located
    {
        TerrainRenderer* renderer;
        QuadTreeNode* node;
    };
    int NodeIndex(int x, int z, int level) const;
    void BuildNodes();
    Located GetNode(int x, int z, int level);
    Located Neighbour(const QuadTreeNode& node, int direction);
    Located Parent(const QuadTreeNode& node);
    void Refine(QuadTreeNode& node);
    void Deactivate(QuadTreeNode& node);
    void MarkDrawn(QuadTreeNode& node);
    void EnforceNode(QuadTreeNode& node);
    void CheckNeighbours(QuadTreeNode& node);
    void ForceSplit(QuadTreeNode& node);
    void RenderNode(QuadTreeNode& node, const Matrix4x4f& matrix, Zelva::Material* material);
    void RenderRecursive(QuadTreeNode& node, const Matrix4x4f& matrix);
    void ReleaseNode(QuadTreeNode& node);
    void ReleaseSubtree(QuadTreeNode& node);
    QuadTreeNode* Child(const QuadTreeNode& node, int index);
    void BuildVertices(QuadTreeNode& node);
    IndexBuffer* GetIndexBuffer(int mask, uint32_t& indexCount);

    int32_t m_TerrainInstanceID;
    TerrainRenderer* m_Neighbors[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<QuadTreeNode> m_Nodes;
    int m_Levels = 0;
    Vector3f m_TerrainPosition;
    PPtr<TerrainData> m_TerrainData;
    Vector4f m_LightmapScaleOffset[2];
    LightmapIndices m_LightmapIndices;
    dynamic_array<VertexBuffer*> m_FreeVertexBuffers;
    struct IndexBufferEntry
    {
        IndexBuffer* buffer = nullptr;
        uint32_t count = 0;
    };
    IndexBufferEntry m_IndexBuffers[16];
    MeshVertexFormat* m_MeshVertexFormat = nullptr;
    List<QuadTreeNodeRenderer> m_NodeRenderers;

    // The current frame's inputs.
    Vector3f m_CameraPosition;
    int m_MaxLODLevel = 0;
    float m_LODFactor = 0.0f;
    float m_BasemapDistanceSqr = 0.0f;
    // The current Render call's arguments.
    Camera* m_RenderCamera = nullptr;
    int m_RenderLayer = 0;
    bool m_RenderCastShadows = false;
    int m_RenderProbeUsage = 0;
    Transform* m_RenderProbeAnchor = nullptr;
    const dynamic_array<Zelva::Material*>* m_RenderSplats = nullptr;
    Zelva::Material* m_RenderBasemap = nullptr;
};

// Creates and destroys the process-wide node-renderer pool and patch index lists (start-up
// list; tests call them directly).
void InitializeTerrainRendererStatics();
void CleanupTerrainRendererStatics();
