/*
 * Draws one terrain as a quadtree of patches, each 16 x 16 quads, whose detail follows the camera.
 * ComputeLOD marks nodes drawn, split or inactive from the root down, EnforceNeighbourLevels
 * splits patches that are more than one level coarser than a neighbour, and Render queues node
 * renderers for the drawn patches. Vertex and index buffers are filled later, when a queued
 * renderer calls back into DrawNode. Keep that order, and run ComputeLOD on linked terrains before
 * enforcing levels, because the later steps read neighbours' states. A node's previousState
 * remembers the last Render, which decides which vertex buffers return to the free list.
 */
#include "Runtime/Terrain/TerrainRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Memory/MemoryPool.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Utilities/TriangleStrips.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/QuadTreeNodeRenderer.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const float kRendererPi = 3.1415927f;

// The process-wide strips of the 16 edge masks, built on first use.
struct PatchStripCache
{
    bool built[16] = {};
    std::vector<uint16_t> strips[16];
};
PatchStripCache* s_StripCache = nullptr;
MemoryPool* s_NodeRendererPool = nullptr;

void InitializeStatics(void*)
{
    InitializeTerrainRendererStatics();
}
void CleanupStatics(void*)
{
    CleanupTerrainRendererStatics();
}
struct RegisterTerrainRendererStatics
{
    RegisterTerrainRendererStatics()
    {
        StartupCallbackRegistry::Register(&InitializeStatics, &CleanupStatics, 0);
    }
} s_RegisterTerrainRendererStatics;

// Builds the strip of a mask on its first request and then returns the cached one. The mask
// indexes the cache directly, so it must be 0 to 15; GetPatchIndexList cuts it to four bits first.
const std::vector<uint16_t>& PatchStrip(int mask)
{
    if (s_StripCache == nullptr)
        InitializeTerrainRendererStatics();
    PatchStripCache& cache = *s_StripCache;
    if (!cache.built[mask])
    {
        std::vector<uint32_t> triangles, strip;
        TerrainRenderer::BuildPatchTriangles(mask, triangles);
        Stripify(triangles.data(), int(triangles.size()), strip);
        // Narrowing to 16 bits loses nothing, as the largest vertex index is 16 + 17 * 16 = 288.
        cache.strips[mask].assign(strip.begin(), strip.end());
        cache.built[mask] = true;
    }
    return cache.strips[mask];
}

// Collects triangles as indices into a grid of 17 x 17 vertices, where vertex (s, t) has index t +
// 17 * s. Callers may pass the corners in either winding.
struct Emitter
{
    std::vector<uint32_t>& out;
    // Appends the triangle of (s, t) vertices with its normal toward +y.
    void Triangle(int s0, int t0, int s1, int t1, int s2, int t2)
    {
        // (p1 - p0) x (p2 - p0), y component, with x = s and z = t.
        const int cross = (t1 - t0) * (s2 - s0) - (s1 - s0) * (t2 - t0);
        const uint32_t a = uint32_t(t0 + 17 * s0), b = uint32_t(t1 + 17 * s1), c = uint32_t(t2 + 17 * s2);
        out.push_back(a);
        // Swapping the last two corners turns a triangle over. (0,0), (0,1), (1,1) gives cross = 1
        // and is stored as 0, 1, 18; the same corners passed as (0,0), (1,1), (0,1) give -1 and
        // are stored as 0, 1, 18 too.
        if (cross >= 0)
        {
            out.push_back(b);
            out.push_back(c);
        }
        else
        {
            out.push_back(c);
            out.push_back(b);
        }
    }
    void Quad(int s, int t) // lower corner (s, t)
    {
        Triangle(s, t, s, t + 1, s + 1, t + 1);
        Triangle(s, t, s + 1, t + 1, s + 1, t);
    }
};
} // namespace

// Runs at startup and again from the functions that find a static missing. The null checks make
// repeated calls harmless.
void InitializeTerrainRendererStatics()
{
    if (s_StripCache == nullptr)
        s_StripCache = new (kMemVertexData, false, 16, __FILE__, __LINE__) PatchStripCache();
    if (s_NodeRendererPool == nullptr)
        s_NodeRendererPool = new (kMemTerrain, false, 16, __FILE__, __LINE__)
            MemoryPool(true, "QuadTreeNodeRenderer", sizeof(QuadTreeNodeRenderer), 6400, kMemTerrain, 16);
}

void CleanupTerrainRendererStatics()
{
    if (s_StripCache != nullptr)
        delete_internal(s_StripCache, kMemVertexData);
    // Clearing the pointers lets a later initialisation build the objects again instead of using
    // freed ones.
    s_StripCache = nullptr;
    if (s_NodeRendererPool != nullptr)
        delete_internal(s_NodeRendererPool, kMemTerrain);
    s_NodeRendererPool = nullptr;
}

// Being noexcept, a null result makes the new expression skip the constructor and yield null,
// which RenderNode checks for.
void* QuadTreeNodeRenderer::operator new(std::size_t size) noexcept
{
    if (s_NodeRendererPool == nullptr)
        InitializeTerrainRendererStatics();
    return s_NodeRendererPool != nullptr ? s_NodeRendererPool->Allocate(size) : nullptr;
}

void QuadTreeNodeRenderer::operator delete(void* block)
{
    if (block != nullptr && s_NodeRendererPool != nullptr)
        s_NodeRendererPool->Deallocate(block);
}

QuadTreeNodeRenderer::QuadTreeNodeRenderer(TerrainRenderer& terrain, QuadTreeNode& node)
    : m_Terrain(&terrain), m_QuadTreeNode(&node), m_TerrainNode(this)
{
}

// Runs some time after the node was queued. If the terrain has detached the renderer in between,
// both pointers are null and nothing is drawn.
void QuadTreeNodeRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_Terrain == nullptr || m_QuadTreeNode == nullptr)
        return;
    ApplyCustomProperties();
    m_Terrain->DrawNode(*m_QuadTreeNode, channels);
}

// Unlinking itself from the terrain's list is what lets the loops that keep detaching the front
// entry come to an end.
void QuadTreeNodeRenderer::Detach()
{
    m_Terrain = nullptr;
    m_QuadTreeNode = nullptr;
    m_TerrainNode.RemoveFromList();
}

// --- Patch triangle lists ---

void TerrainRenderer::BuildPatchTriangles(int edgeMask, std::vector<uint32_t>& triangles)
{
    // A set bit in edgeMask keeps all 17 vertices of that edge; a clear bit leaves out the odd
    // ones so that the edge fits a neighbour one level coarser. Mask 15 gives 512 triangles, two
    // for each of the 256 quads. Mask 0 gives 480, one fewer for each of the 8 vertices dropped on
    // each of the 4 edges.
    triangles.clear();
    Emitter e{triangles};
    // Everything off the outer ring of quads is regular (this includes each corner block's
    // inner quad).
    for (int s = 1; s < 15; ++s)
        for (int t = 1; t < 15; ++t)
            e.Quad(s, t);

    // Edge d in its own coordinates: a away from the edge, b along it.
    auto edgePoint = [](int edge, int a, int b, int& s, int& t)
    {
        // The edge numbers are the bit numbers of the mask and follow the direction order in
        // Neighbour. For edge 1, a = 1 and b = 5 give the vertex (15, 5).
        switch (edge)
        {
        case 0:
            s = a, t = b;
            break; // s = 0
        case 1:
            s = 16 - a, t = b;
            break; // s = 16
        case 2:
            s = b, t = 16 - a;
            break; // t = 16
        default:
            s = b, t = a;
            break; // t = 0
        }
    };
    auto edgeTriangle = [&](int edge, int a0, int b0, int a1, int b1, int a2, int b2)
    {
        int s0, t0, s1, t1, s2, t2;
        edgePoint(edge, a0, b0, s0, t0);
        edgePoint(edge, a1, b1, s1, t1);
        edgePoint(edge, a2, b2, s2, t2);
        e.Triangle(s0, t0, s1, t1, s2, t2);
    };
    for (int edge = 0; edge < 4; ++edge)
    {
        const bool full = (edgeMask & (1 << edge)) != 0;
        // Each step covers two quads along the edge. The first and last two quads belong to the
        // corner blocks, so b runs from 2 to 12.
        for (int b = 2; b < 14; b += 2)
        {
            if (full)
            {
                edgeTriangle(edge, 0, b, 0, b + 1, 1, b + 1);
                edgeTriangle(edge, 0, b, 1, b + 1, 1, b);
                edgeTriangle(edge, 0, b + 1, 0, b + 2, 1, b + 2);
                edgeTriangle(edge, 0, b + 1, 1, b + 2, 1, b + 1);
            }
            else
            {
                const int m = b + 1; // the odd vertex the coarser side does not have
                // Three triangles take the place of four. For b = 2 they are (1,2) (0,2) (1,3),
                // the wide (0,2) (0,4) (1,3), and (0,4) (1,4) (1,3) in (a, b). Vertex (0,3) is not
                // used, so no crack opens against the coarser patch.
                edgeTriangle(edge, 1, m - 1, 0, m - 1, 1, m);
                edgeTriangle(edge, 0, m - 1, 0, m + 1, 1, m);
                edgeTriangle(edge, 0, m + 1, 1, m + 1, 1, m);
            }
        }
    }

    // Corner blocks in their own coordinates (u, v): edge A at u = 0, edge B at v = 0.
    struct Corner
    {
        int edgeA, edgeB;
        bool flipS, flipT;
    };
    // One block is mirrored into all four corners: the second entry takes (u, v) = (0, 2) to (s,
    // t) = (16, 2). A single flip reverses the winding, which Emitter::Triangle puts right.
    const Corner corners[4] = {
        {0, 3, false, false}, {1, 3, true, false}, {0, 2, false, true}, {1, 2, true, true}};
    for (const Corner& c : corners)
    {
        auto point = [&c](int u, int v, int& s, int& t)
        {
            s = c.flipS ? 16 - u : u;
            t = c.flipT ? 16 - v : v;
        };
        auto tri = [&](int u0, int v0, int u1, int v1, int u2, int v2)
        {
            int s0, t0, s1, t1, s2, t2;
            point(u0, v0, s0, t0);
            point(u1, v1, s1, t1);
            point(u2, v2, s2, t2);
            e.Triangle(s0, t0, s1, t1, s2, t2);
        };
        auto quad = [&](int u, int v)
        {
            tri(u, v, u, v + 1, u + 1, v + 1);
            tri(u, v, u + 1, v + 1, u + 1, v);
        };
        const bool fullA = (edgeMask & (1 << c.edgeA)) != 0;
        const bool fullB = (edgeMask & (1 << c.edgeB)) != 0;
        // The block is 2 x 2 quads without its inner quad (1, 1), which the first loop has already
        // emitted. Every case therefore fills the area of three quads: six triangles with both
        // edges full, five with one and four with none.
        if (fullA && fullB)
        {
            quad(0, 0);
            quad(1, 0);
            quad(0, 1);
        }
        else if (!fullA && !fullB)
        {
            tri(1, 1, 0, 2, 1, 2);
            tri(2, 0, 1, 1, 2, 1);
            tri(1, 1, 0, 0, 0, 2);
            tri(1, 1, 2, 0, 0, 0);
        }
        else if (!fullA) // A uses only its vertices 0 and 2
        {
            quad(1, 0);
            tri(0, 0, 0, 2, 1, 1);
            tri(0, 0, 1, 1, 1, 0);
            tri(0, 2, 1, 2, 1, 1);
        }
        else // B uses only its vertices 0 and 2
        {
            quad(0, 1);
            tri(0, 0, 2, 0, 1, 1);
            tri(0, 0, 1, 1, 0, 1);
            tri(2, 0, 2, 1, 1, 1);
        }
    }
}

std::vector<uint16_t> TerrainRenderer::GetPatchIndexList(int edgeMask)
{
    // The list is unrolled from the cached strip, so its triangles come in strip order, not in the
    // order BuildPatchTriangles emitted them.
    const std::vector<uint16_t>& strip = PatchStrip(edgeMask & 15);
    std::vector<uint16_t> list;
    Destripify(strip.data(), int(strip.size()), list);
    return list;
}

// --- Construction and node bookkeeping ---

TerrainRenderer::TerrainRenderer(int32_t terrainInstanceID, PPtr<TerrainData> terrainData,
                                 const Vector3f& position)
    : m_TerrainInstanceID(terrainInstanceID), m_TerrainPosition(position), m_TerrainData(terrainData),
      m_FreeVertexBuffers(kMemTerrain)
{
    // Scale 1 and offset 0 leave lightmap coordinates unchanged until other values are set.
    m_LightmapScaleOffset[0] = m_LightmapScaleOffset[1] = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    if (TerrainData* data = m_TerrainData)
        m_Levels = data->GetHeightmap().GetLevels();
    BuildNodes();
}

TerrainRenderer::~TerrainRenderer()
{
    ReleaseGfxResources();
    // Node renderers still queued for this frame draw nothing from now on.
    while (!m_NodeRenderers.empty())
        m_NodeRenderers.front()->GetData()->Detach();
}

// Nodes are stored level by level, finest first, and row by row within a level. With m_Levels = 2
// there are 16 + 4 + 1 = 21 nodes: node (1, 0) of level 1 has index 16 + 0 * 2 + 1 = 17, and the
// root is the last, index 20. That is why the tree walks start at m_Nodes.back().
int TerrainRenderer::NodeIndex(int x, int z, int level) const
{
    int index = 0;
    for (int k = 0; k < level; ++k)
        index += 1 << (2 * (m_Levels - k));
    return index + z * (1 << (m_Levels - level)) + x;
}

void TerrainRenderer::BuildNodes()
{
    TerrainData* data = m_TerrainData;
    int count = 0;
    for (int k = 0; k <= m_Levels; ++k)
        count += 1 << (2 * k);
    // Replaces every node, so pointers into the old array and buffers held only by old nodes must
    // be dealt with before this runs.
    m_Nodes.assign(size_t(count), QuadTreeNode());
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int size = 1 << (m_Levels - level);
        for (int z = 0; z < size; ++z)
            for (int x = 0; x < size; ++x)
            {
                QuadTreeNode& node = m_Nodes[size_t(NodeIndex(x, z, level))];
                node.x = x;
                node.z = z;
                node.level = level;
                if (data != nullptr)
                {
                    node.maxError = data->GetHeightmap().GetPrecomputedError(x, z, level);
                    AABB bounds = data->GetHeightmap().GetPatchBounds(x, z, level);
                    // Patch bounds come relative to the terrain. The world copy made here is what
                    // the camera distance is measured against; RenderRecursive keeps an unmoved
                    // copy for the renderers.
                    bounds.m_Center += m_TerrainPosition;
                    node.worldBounds = bounds;
                }
            }
    }
}

// Looks only inside this terrain and returns null for a level or position outside it; GetNode is
// the lookup that crosses borders.
const QuadTreeNode* TerrainRenderer::FindNode(int x, int z, int level) const
{
    if (level < 0 || level > m_Levels)
        return nullptr;
    const int size = 1 << (m_Levels - level);
    if (x < 0 || z < 0 || x >= size || z >= size)
        return nullptr;
    return &m_Nodes[size_t(NodeIndex(x, z, level))];
}

// Finds a node that may lie just outside this terrain and returns it with the renderer that owns
// it. With four columns at the level, x = -1 becomes column 3 of a left neighbour of equal depth.
// Only positions one step over a border are followed, and a neighbour without that level gives an
// empty result.
TerrainRenderer::Located TerrainRenderer::GetNode(int x, int z, int level)
{
    TerrainRenderer* r = this;
    // Each step crosses one border; a chain longer than the four sides is not followed.
    for (int step = 0; step < 4 && r != nullptr; ++step)
    {
        if (level < 0 || level > r->m_Levels)
            return {nullptr, nullptr};
        const int size = 1 << (r->m_Levels - level);
        if (x >= 0 && z >= 0 && x < size && z < size)
            return {r, &r->m_Nodes[size_t(r->NodeIndex(x, z, level))]};
        if (x == -1 && r->m_Neighbors[kLeft] != nullptr)
        {
            r = r->m_Neighbors[kLeft];
            x = (1 << (r->m_Levels - level)) - 1;
        }
        else if (x == size && r->m_Neighbors[kRight] != nullptr)
        {
            r = r->m_Neighbors[kRight];
            x = 0;
        }
        else if (z == size && r->m_Neighbors[kTop] != nullptr)
        {
            r = r->m_Neighbors[kTop];
            z = 0;
        }
        else if (z == -1 && r->m_Neighbors[kBottom] != nullptr)
        {
            r = r->m_Neighbors[kBottom];
            z = (1 << (r->m_Levels - level)) - 1;
        }
        else
            return {nullptr, nullptr};
    }
    return {nullptr, nullptr};
}

TerrainRenderer::Located TerrainRenderer::Neighbour(const QuadTreeNode& node, int direction)
{
    // The order is x - 1, x + 1, z + 1, z - 1. It must stay in step with the edge numbers in
    // BuildPatchTriangles, because CalculateEdgeMask uses the direction as the bit number.
    static const int dx[4] = {-1, 1, 0, 0};
    static const int dz[4] = {0, 0, 1, -1};
    return GetNode(node.x + dx[direction], node.z + dz[direction], node.level);
}

TerrainRenderer::Located TerrainRenderer::Parent(const QuadTreeNode& node)
{
    if (node.level >= m_Levels)
        return {nullptr, nullptr};
    return {this, &m_Nodes[size_t(NodeIndex(node.x / 2, node.z / 2, node.level + 1))]};
}

// Bit 0 of the index picks the higher x and bit 1 the higher z. Child 3 of node (1, 0) is (3, 1)
// one level down, and halving those coordinates in Parent leads back to (1, 0). Level 0 has no
// children.
QuadTreeNode* TerrainRenderer::Child(const QuadTreeNode& node, int index)
{
    if (node.level == 0)
        return nullptr;
    const int x = 2 * node.x + ((index == 1 || index == 3) ? 1 : 0);
    const int z = 2 * node.z + (index >= 2 ? 1 : 0);
    return &m_Nodes[size_t(NodeIndex(x, z, node.level - 1))];
}

// --- Level of detail ---

void TerrainRenderer::ComputeLOD(Camera& camera, int maximumLOD, float pixelError, float basemapDistance)
{
    TerrainLODInputs inputs;
    inputs.fieldOfView = camera.GetFov();
    inputs.nearClip = camera.GetNear();
    inputs.pixelHeight = camera.GetScreenViewportRect().height;
    if (Transform* transform = camera.GetGameObject().QueryComponentTransform())
        inputs.cameraPosition = transform->GetPosition();
    inputs.maximumLOD = maximumLOD;
    inputs.pixelError = pixelError;
    inputs.basemapDistance = basemapDistance;
    ComputeLOD(inputs);
}

void TerrainRenderer::ComputeLOD(const TerrainLODInputs& inputs)
{
    // Levels count up from the finest, so this is the finest level Refine may reach. The clamp to
    // m_Levels matters: a larger value would never equal a node's level and so would not stop the
    // descent.
    m_MaxLODLevel = inputs.maximumLOD < 0 ? 0 : std::min(inputs.maximumLOD, m_Levels);
    m_CameraPosition = inputs.cameraPosition;
    const float n = inputs.nearClip;
    const float halfAngle = inputs.fieldOfView * 0.5f / 360.0f * (2.0f * kRendererPi);
    // The factor turns a height error into the distance at which it becomes acceptable; the near
    // clip cancels out. With a 90 degree field of view, a height of 1000 pixels and a pixel error
    // of 5 it is 1 / (10 / 1000) = 100, so a patch with maxError 2 is drawn whole beyond 200
    // units.
    m_LODFactor = (n / std::fabs(std::tan(halfAngle) * n)) /
                  ((inputs.pixelError + inputs.pixelError) / inputs.pixelHeight);
    m_BasemapDistanceSqr = inputs.basemapDistance * inputs.basemapDistance;
    if (!m_Nodes.empty())
        Refine(m_Nodes.back());
}

// Stops at children that are already inactive, relying on the rule that nothing below an inactive
// node is active. Whoever deactivates a node must therefore clear its whole subtree.
void TerrainRenderer::Deactivate(QuadTreeNode& node)
{
    node.state = QuadTreeNode::kInactive;
    for (int i = 0; i < 4; ++i)
        if (QuadTreeNode* child = Child(node, i); child != nullptr && child->state != QuadTreeNode::kInactive)
            Deactivate(*child);
}

// Makes the node the one patch covering its area: active descendants are switched off. The kNear
// flag chosen here decides between splat materials and the basemap in RenderRecursive.
void TerrainRenderer::MarkDrawn(QuadTreeNode& node)
{
    node.state = QuadTreeNode::kDrawn;
    const float d2 = CalculateSqrDistance(m_CameraPosition, node.worldBounds);
    if (d2 < m_BasemapDistanceSqr)
        node.flags |= QuadTreeNode::kNear;
    else
        node.flags &= ~uint32_t(QuadTreeNode::kNear);
    for (int i = 0; i < 4; ++i)
        if (QuadTreeNode* child = Child(node, i); child != nullptr && child->state != QuadTreeNode::kInactive)
            Deactivate(*child);
}

void TerrainRenderer::Refine(QuadTreeNode& node)
{
    const float d2 = CalculateSqrDistance(m_CameraPosition, node.worldBounds);
    const float e = node.maxError * m_LODFactor;
    // Distances are compared squared to save the root. An infinite maxError never passes the
    // distance test, so such a node splits until one of the level limits stops it.
    if (d2 > e * e || node.level == m_MaxLODLevel || node.level == 0)
    {
        MarkDrawn(node);
        return;
    }
    node.state = QuadTreeNode::kSplit;
    for (int i = 0; i < 4; ++i)
        Refine(*Child(node, i));
}

void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                                   TerrainRenderer* bottom)
{
    m_Neighbors[kLeft] = left;
    m_Neighbors[kTop] = top;
    m_Neighbors[kRight] = right;
    m_Neighbors[kBottom] = bottom;
}

void TerrainRenderer::EnforceNeighbourLevels()
{
    if (!m_Nodes.empty())
        EnforceNode(m_Nodes.back());
}

// Descends through split nodes and checks the drawn ones. Patches split along the way need no
// second walk, since ForceSplit checks the children it creates.
void TerrainRenderer::EnforceNode(QuadTreeNode& node)
{
    if (node.state == QuadTreeNode::kInactive)
        return;
    if (node.state == QuadTreeNode::kSplit)
    {
        for (int i = 0; i < 4; ++i)
            EnforceNode(*Child(node, i));
        return;
    }
    CheckNeighbours(node);
}

void TerrainRenderer::CheckNeighbours(QuadTreeNode& node)
{
    for (int d = 0; d < 4; ++d)
    {
        const Located p = Neighbour(node, d);
        // No neighbour means an open border. A drawn neighbour has equal detail and a split one is
        // finer; in the latter case the finer side adapts its edge.
        if (p.node == nullptr || p.node->state != QuadTreeNode::kInactive)
            continue;
        // An inactive neighbour lies under a coarser patch. If its parent is the drawn one, the
        // gap is a single level, which the edge mask can bridge; if the parent is inactive too,
        // the gap is larger. The neighbour may belong to another terrain, so its own renderer has
        // to do the work.
        const Located r = p.renderer->Parent(*p.node);
        if (r.node != nullptr && r.node->state == QuadTreeNode::kInactive)
            p.renderer->ForceSplit(*r.node);
    }
}

// Makes the given inactive node drawn by splitting its parent. If the parent is inactive as well,
// it is first made drawn in the same way, so the recursion climbs to the covering patch and splits
// back down one level at a time.
void TerrainRenderer::ForceSplit(QuadTreeNode& node)
{
    const Located pp = Parent(node);
    if (pp.node == nullptr)
        return;
    if (pp.node->state == QuadTreeNode::kInactive)
        ForceSplit(*pp.node);
    if (pp.node->state != QuadTreeNode::kDrawn)
        return;
    // A split replaces the patch by all four children at once, as one child alone would leave
    // holes. All are marked before any is checked, so that siblings see each other as active.
    for (int i = 0; i < 4; ++i)
        MarkDrawn(*Child(*pp.node, i));
    for (int i = 0; i < 4; ++i)
        CheckNeighbours(*Child(*pp.node, i));
    pp.node->state = QuadTreeNode::kSplit;
}

// Bit d is set when the edge keeps all its vertices and clear when the neighbour there is coarser.
// A terrain border without a neighbour counts as full, so a lone root patch gets mask 15.
int TerrainRenderer::CalculateEdgeMask(const QuadTreeNode& node) const
{
    auto* self = const_cast<TerrainRenderer*>(this);
    int mask = 0;
    for (int d = 0; d < 4; ++d)
    {
        const Located p = self->Neighbour(node, d);
        if (p.node == nullptr || p.node->state != QuadTreeNode::kInactive)
            mask |= 1 << d;
    }
    return mask;
}

// --- Reloads ---

void TerrainRenderer::RecalculateErrors()
{
    TerrainData* data = m_TerrainData;
    for (QuadTreeNode& node : m_Nodes)
    {
        if (data != nullptr)
            node.maxError = data->GetHeightmap().GetPrecomputedError(node.x, node.z, node.level);
        // The heights behind the errors may have changed, so the next draw of each node refills
        // its vertices.
        node.flags |= QuadTreeNode::kVerticesDirty;
    }
}

void TerrainRenderer::UpdateBounds()
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        AABB bounds = data->GetHeightmap().GetPatchBounds(node.x, node.z, node.level);
        bounds.m_Center += m_TerrainPosition;
        node.worldBounds = bounds;
    }
}

void TerrainRenderer::Reload()
{
    // The nodes are about to be overwritten, so their vertex buffers go to the free list first;
    // otherwise the only pointers to them would be lost. Index buffers can stay, because they
    // depend on the edge mask and not on the terrain's size.
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.previousState == QuadTreeNode::kDrawn)
            ReleaseNode(node);
        node.state = node.previousState = QuadTreeNode::kInactive;
    }
    // Queued node renderers point into the array that is rebuilt.
    while (!m_NodeRenderers.empty())
        m_NodeRenderers.front()->GetData()->Detach();
    TerrainData* data = m_TerrainData;
    m_Levels = data != nullptr ? data->GetHeightmap().GetLevels() : 0;
    BuildNodes();
}

void TerrainRenderer::ReleaseGfxResources()
{
    // Without a device no buffer was ever made.
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    // Vertex buffers are gathered in the free list so that one loop deletes them all. Nodes merely
    // drop their index buffers, which are shared and are deleted once through m_IndexBuffers. The
    // dirty flags make the next DrawNode build both again.
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.vertexBuffer != nullptr)
            m_FreeVertexBuffers.push_back(node.vertexBuffer);
        node.vertexBuffer = nullptr;
        node.indexBuffer = nullptr;
        node.vertexStride = 0;
        node.flags |= QuadTreeNode::kVerticesDirty | QuadTreeNode::kIndicesDirty;
    }
    for (VertexBuffer* buffer : m_FreeVertexBuffers)
        if (device != nullptr)
            device->DeleteVertexBuffer(buffer);
    m_FreeVertexBuffers.clear_dealloc();
    for (IndexBufferEntry& entry : m_IndexBuffers)
    {
        if (entry.buffer != nullptr && device != nullptr)
            device->DeleteIndexBuffer(entry.buffer);
        entry = IndexBufferEntry();
    }
    m_MeshVertexFormat = nullptr;
}

// --- Drawing ---

void TerrainRenderer::ReleaseNode(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
        m_FreeVertexBuffers.push_back(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    node.indexBuffer = nullptr;
    node.vertexStride = 0;
    node.flags &= ~uint32_t(QuadTreeNode::kVerticesDirty | QuadTreeNode::kIndicesDirty);
}

// Follows previousState, not state, because the level selection has already overwritten state
// while previousState still tells which nodes were drawn in the last pass. Setting it to inactive
// keeps a node from being released twice.
void TerrainRenderer::ReleaseSubtree(QuadTreeNode& node)
{
    for (int i = 0; i < 4; ++i)
    {
        QuadTreeNode* child = Child(node, i);
        if (child == nullptr)
            continue;
        if (child->previousState == QuadTreeNode::kDrawn)
            ReleaseNode(*child);
        else if (child->previousState == QuadTreeNode::kSplit)
            ReleaseSubtree(*child);
        child->previousState = QuadTreeNode::kInactive;
    }
}

void TerrainRenderer::Render(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage,
                             Transform* probeAnchor, const dynamic_array<Zelva::Material*>& splatMaterials,
                             Zelva::Material* basemapMaterial)
{
    if (m_Nodes.empty())
        return;
    // These members pass the arguments through the recursion to RenderNode. The splat list is held
    // by pointer and is cleared again at the end, since it belongs to the caller.
    m_RenderCamera = camera;
    m_RenderLayer = layer;
    m_RenderCastShadows = castShadows;
    m_RenderProbeUsage = reflectionProbeUsage;
    m_RenderProbeAnchor = probeAnchor;
    m_RenderSplats = &splatMaterials;
    m_RenderBasemap = basemapMaterial;
    Matrix4x4f matrix;
    matrix.SetTranslate(m_TerrainPosition);
    RenderRecursive(m_Nodes.back(), matrix);
    m_RenderSplats = nullptr;
}

void TerrainRenderer::RenderRecursive(QuadTreeNode& node, const Matrix4x4f& matrix)
{
    switch (node.state)
    {
    case QuadTreeNode::kDrawn:
    {
        // A node that was not drawn last time needs fresh bounds and vertices. One whose error is
        // infinite is refreshed on every pass.
        const bool refresh = node.previousState != QuadTreeNode::kDrawn || std::isinf(node.maxError);
        if (refresh)
        {
            if (TerrainData* data = m_TerrainData)
                node.localBounds = data->GetHeightmap().GetPatchBounds(node.x, node.z, node.level);
            node.flags |= QuadTreeNode::kVerticesDirty;
        }
        const int mask = CalculateEdgeMask(node);
        // The mask can change while the node itself stays drawn, when a neighbour changes level.
        // Only the indices are then replaced; the vertices stay.
        if (mask != node.edgeMask)
        {
            node.edgeMask = mask;
            node.flags |= QuadTreeNode::kIndicesDirty;
        }
        if ((node.flags & QuadTreeNode::kNear) != 0)
        {
            // Near patches are queued once per splat material, so they are drawn in several
            // passes; far ones get a single basemap pass.
            for (Zelva::Material* material : *m_RenderSplats)
                RenderNode(node, matrix, material);
        }
        else
            RenderNode(node, matrix, m_RenderBasemap);
        // The patch has just taken over from its children, whose vertex buffers go to the free
        // list, where BuildVertices can pick them up.
        if (node.previousState == QuadTreeNode::kSplit)
            ReleaseSubtree(node);
        break;
    }
    case QuadTreeNode::kSplit:
        if (node.previousState == QuadTreeNode::kDrawn)
            ReleaseNode(node);
        for (int i = 0; i < 4; ++i)
            RenderRecursive(*Child(node, i), matrix);
        break;
    default:
        if (node.previousState == QuadTreeNode::kSplit)
            ReleaseSubtree(node);
        else if (node.previousState == QuadTreeNode::kDrawn)
            ReleaseNode(node);
        break;
    }
    // Must come last, because the branches above compare the old value with the new state to
    // decide what to release.
    node.previousState = node.state;
}

void TerrainRenderer::RenderNode(QuadTreeNode& node, const Matrix4x4f& matrix, Zelva::Material* material)
{
    auto* renderer = new QuadTreeNodeRenderer(*this, node);
    if (renderer == nullptr)
        return;
    // The link lets the terrain detach this renderer if the nodes are rebuilt or destroyed before
    // it draws.
    m_NodeRenderers.push_back(renderer->GetTerrainNode());
    const PPtr<Material> reference =
        PPtr<Material>::FromInstanceID(material != nullptr ? material->GetInstanceID() : 0);
    // The bounds passed are relative to the terrain, and the matrix supplies the terrain's
    // position.
    renderer->Initialize(matrix, node.localBounds, reference, m_RenderLayer,
                         m_RenderCastShadows ? kShadowCastingTwoSided : kShadowCastingOff, true);
    renderer->SetReflectionProbeUsage(ReflectionProbeUsage(m_RenderProbeUsage));
    renderer->SetProbeAnchor(PPtr<Transform>(m_RenderProbeAnchor));
    renderer->SetLightmapIndices(m_LightmapIndices);
    renderer->SetLightmapSTNoDirty(m_LightmapScaleOffset[0], kStaticLightmap);
    renderer->SetLightmapSTNoDirty(m_LightmapScaleOffset[1], kDynamicLightmap);
    AddIntermediateRenderer(renderer, m_RenderCamera);
}

void TerrainRenderer::BuildVertices(QuadTreeNode& node)
{
    GfxDevice& device = GetGfxDevice();
    VertexBuffer* buffer = nullptr;
    // Released buffers are reused before new ones are created, taken from the front while releases
    // go to the back, so the one waiting longest is used first.
    if (!m_FreeVertexBuffers.empty())
    {
        buffer = m_FreeVertexBuffers[0];
        m_FreeVertexBuffers.erase(m_FreeVertexBuffers.begin());
    }
    else
        buffer = device.CreateVertexBuffer();
    node.vertexBuffer = buffer;
    node.vertexStride = kVertexStride;
    node.drawRange.vertexCount = kPatchVertexCount;
    node.drawRange.firstVertex = 0;
    node.flags &= ~uint32_t(QuadTreeNode::kVerticesDirty);
    TerrainData* data = m_TerrainData;
    if (buffer == nullptr || data == nullptr)
        return;
    const size_t size = size_t(kPatchVertexCount) * kVertexStride;
    auto* block =
        static_cast<unsigned char*>(malloc_internal(size, 32, kMemTempAlloc, 0, __FILE__, __LINE__));
    if (block == nullptr)
        return;
    // The vertices are interleaved: position at byte 0, normal at 12 and two texture coordinates
    // at 24. DrawNode declares the same offsets, so the two must change together.
    data->GetHeightmap().FillPatchVertices(
        reinterpret_cast<Vector3f*>(block), kVertexStride, reinterpret_cast<Vector3f*>(block + 12),
        kVertexStride, reinterpret_cast<float*>(block + 24), kVertexStride, node.x, node.z, node.level, this);
    device.UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferModeStatic, int(size), block, 0);
    free_alloc_internal(block, kMemTempAlloc);
}

// Keeps one index buffer per edge mask, shared by the nodes that have that mask. The count is
// stored beside the buffer, so later requests need not rebuild the list.
IndexBuffer* TerrainRenderer::GetIndexBuffer(int mask, uint32_t& indexCount)
{
    IndexBufferEntry& entry = m_IndexBuffers[mask & 15];
    // A list whose buffer lost its contents with the device is uploaded again.
    if (entry.buffer == nullptr || entry.buffer->IsContentsLost())
    {
        const std::vector<uint16_t> list = GetPatchIndexList(mask & 15);
        GfxDevice& device = GetGfxDevice();
        if (entry.buffer == nullptr)
            entry.buffer = device.CreateIndexBuffer();
        entry.count = uint32_t(list.size());
        if (entry.buffer != nullptr)
            device.UpdateIndexBuffer(entry.buffer, kGfxBufferModeStatic, kGfxBufferModeStatic,
                                     int((list.size() * sizeof(uint16_t)) & ~size_t(1)), list.data(), 0);
    }
    indexCount = entry.count;
    return entry.buffer;
}

void TerrainRenderer::DrawNode(QuadTreeNode& node, const ChannelAssigns& channels)
{
    // A dirty buffer is returned to the free list before BuildVertices takes one, so the node may
    // get the same buffer back or another. When a patch is drawn with several materials, the first
    // draw clears the flag and the rest reuse the result.
    if ((node.flags & QuadTreeNode::kVerticesDirty) != 0)
    {
        if (node.vertexBuffer != nullptr)
            m_FreeVertexBuffers.push_back(node.vertexBuffer);
        node.vertexBuffer = nullptr;
        BuildVertices(node);
    }
    else if (node.vertexBuffer == nullptr)
        BuildVertices(node);
    else if (node.vertexBuffer->NeedsRefill())
    {
        m_FreeVertexBuffers.push_back(node.vertexBuffer);
        node.vertexBuffer = nullptr;
        BuildVertices(node);
    }
    if ((node.flags & QuadTreeNode::kIndicesDirty) != 0 || node.indexBuffer == nullptr ||
        node.indexBuffer->IsContentsLost())
    {
        uint32_t count = 0;
        // A negative mask means none has been calculated yet; 15 then draws the patch with all
        // edges full.
        node.indexBuffer = GetIndexBuffer(node.edgeMask < 0 ? 15 : node.edgeMask, count);
        node.drawRange.topology = kPrimitiveTriangles;
        node.drawRange.firstIndexByte = 0;
        node.drawRange.indexCount = count;
        node.flags &= ~uint32_t(QuadTreeNode::kIndicesDirty);
    }
    // If either buffer could not be created the patch is skipped, and the next draw tries again
    // because the pointer is still null.
    if (node.vertexBuffer == nullptr || node.indexBuffer == nullptr)
        return;
    if (m_MeshVertexFormat == nullptr)
    {
        ChannelInfoArray layout;
        // Both texture coordinate channels are declared at offset 24 and so read the same pair of
        // values. The format is built once and kept until ReleaseGfxResources drops it.
        auto set = [&layout](int channel, int offset, int dimension)
        {
            layout.channels[channel].stream = 0;
            layout.channels[channel].offset = uint8_t(offset);
            layout.channels[channel].format = kChannelFormatFloat;
            layout.channels[channel].dimension = uint8_t(dimension);
        };
        set(kShaderChannelVertex, 0, 3);
        set(kShaderChannelNormal, 12, 3);
        set(kShaderChannelTexCoord0, 24, 2);
        set(kShaderChannelTexCoord1, 24, 2);
        m_MeshVertexFormat = GetMeshVertexFormatCache().GetMeshVertexFormat(layout);
    }
    const uint32_t wanted = channels.GetSourceMap();
    MeshBuffers buffers;
    buffers.indexBuffer = node.indexBuffer;
    buffers.vertexStreamCount = 1;
    buffers.vertexStreams[0].buffer = node.vertexBuffer;
    buffers.vertexStreams[0].stride = node.vertexStride;
    buffers.vertexDecl = m_MeshVertexFormat->GetVertexDeclaration(wanted, nullptr);
    // Shaders may ask for channels the patch does not have, such as colours. This call supplies
    // defaults for them and may add streams, which is why the stream count is read again below.
    AddDefaultStreamsToMeshBuffers(buffers, node.drawRange, wanted,
                                   m_MeshVertexFormat->GetAvailableChannels());
    VertexStreamSource streams[kMaxVertexStreams];
    // The count is limited to the size of the local array before copying.
    const int streamCount = std::min(buffers.vertexStreamCount, int(kMaxVertexStreams));
    for (int s = 0; s < streamCount; ++s)
    {
        streams[s].buffer = buffers.vertexStreams[s].buffer;
        streams[s].stride = buffers.vertexStreams[s].stride;
    }
    GetGfxDevice().DrawBuffers(buffers.indexBuffer, streams, streamCount, &node.drawRange, 1,
                               buffers.vertexDecl, channels);
}
