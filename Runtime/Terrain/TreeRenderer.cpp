/*
 * Decides each frame which trees of a terrain are drawn as meshes and which as billboards, and
 * sets up the near ones. Render brings the renderers up to date, walks the partition through
 * Traverse, refreshes the imposter pictures, draws the billboards and last fills the near trees'
 * property blocks. The walk writes squared distances into temporaryDistance, which the far sort,
 * the near-list filter and the fade read afterwards, so it must come before them. The near list,
 * the far list and the slots all go by positions in the database's instance array.
 */
#include "Runtime/Terrain/TreeRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/PerlinNoise.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBSP.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeImposterTexture.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kDegToRad = 0.0174532924f;

bool HasRenderablePrototype(const TreeDatabase& database)
{
    for (const TreeDatabase::Prototype& prototype : database.GetPrototypes())
        if (prototype.type != TreeDatabase::kPrototypeInvalid)
            return true;
    return false;
}

// The axis must have length 1, and the angle is in radians.
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}
} // namespace

// Returning early leaves m_Database null, which is what Render, InjectTree and ReloadTrees test to
// do nothing. The terrain size is read before RebuildPartition, which passes it on to the build.
TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& position)
    : m_Position(position), m_NearInstances(kMemTerrain), m_FarInstances(kMemTerrain),
      m_VisibleLeaves(kMemTerrain)
{
    if (!HasRenderablePrototype(database))
        return;
    m_Database = &database;
    m_TerrainSize = database.GetOwner().GetHeightmap().GetSize();
    m_ColorSpace = GetActiveColorSpace();
    m_BillboardProperties = std::make_unique<MaterialPropertyBlock>();
    CreateImposters();
    RebuildPartition();
    CreateRenderers();
}

// With distances 2000 and 50 and a fade of 5, the squash starts at 50 and meshes end at 55.
// Without imposters the start, the mesh limit and the tree limit all become 50, so no range is
// left that would need a billboard. The fade is also cut to the room before the tree distance:
// tree distance 100 with billboard distance 150 gives a start of 100 and a fade of 0.
TreeDistances TreeRenderer::ComputeDistances(float treeDistance, float billboardDistance,
                                             float crossFadeLength, bool impostersSupported)
{
    if (!impostersSupported)
    {
        treeDistance = billboardDistance;
        crossFadeLength = 0.0f;
    }
    TreeDistances d;
    d.treeDistance = treeDistance;
    d.billboardStart = std::min(billboardDistance, treeDistance);
    d.fade = crossFadeLength < 0.0f ? 0.0f : std::min(crossFadeLength, treeDistance - d.billboardStart);
    d.meshDistance = d.billboardStart + d.fade;
    return d;
}

// Takes a squared distance, as the walk stores it. With limits 50 and 55, a tree at 52.5 has k =
// 0.5 and a result of 0.5; one at 51 has k = 0.8 and 0.896. A fade length of zero cannot be
// divided by, so every distance then counts as a full tree.
float TreeRenderer::FadeAmount(const TreeDistances& distances, float d2)
{
    if (std::fabs(distances.fade) <= 1e-6f)
        return 1.0f;
    const float k = std::clamp((distances.meshDistance - std::sqrt(d2)) / distances.fade, 0.0f, 1.0f);
    return 3.0f * k * k - 2.0f * k * k * k;
}

// Combines a steady lean with the wind and a small wobble driven by noise. The bend amount
// multiplies both angles, so a bend of 0 removes both.
void TreeRenderer::ComputeBendMatrix(const AABB& bounds, float bend, float t, Vector4f& wind,
                                     Matrix4x4f& matrix)
{
    wind = ComputeWindForce(bounds);
    // Only the horizontal wind makes the lean. The axis (z, 0, -x) is level and at right angles to
    // it: wind of strength 1 along +x with bend 1 tips the top 7 degrees towards +x. Nearly calm
    // air skips this, since the axis is divided by g.
    const float g = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    Quaternionf main;
    if (g > 1e-5f)
        main = AxisAngle(Vector3f(wind.z, 0.0f, -wind.x) / g, bend * 7.0f * kDegToRad * g);
    const Vector3f& c = bounds.GetCenter();
    // Sampling by position lets trees in different places wobble out of step, while t moves the
    // sample along for each of them.
    const float noiseZ = PerlinNoise2D(c.z * 0.22f - t * 4.3f, c.z * 9.005f);
    const float noiseX = PerlinNoise2D(c.x * 0.22f - t * 4.7f, c.x * 9.005f);
    // The fourth wind component scales the wobble alone; the lean uses x and z.
    const float a = bend * kDegToRad * wind.w;
    const Vector3f euler(a * 0.7f * (noiseX + 0.69f) / 1.483f, 0.0f, a * 0.5f * (noiseZ + 0.69f) / 1.483f);
    const Quaternionf wobble = EulerToQuaternion(euler);
    QuaternionToMatrix(main * wobble, matrix);
}

void TreeRenderer::RebuildPartition()
{
    // The list points at leaves of the old partition, so it is emptied before they are destroyed.
    m_VisibleLeaves.clear();
    DestroyTreeBSP(m_Root);
    m_Root =
        m_Database != nullptr ? BuildTreeBSP(*m_Database, m_Position, m_TerrainSize, kLeafLimit) : nullptr;
}

void TreeRenderer::ReloadTrees()
{
    if (m_Database == nullptr)
        return;
    m_TerrainSize = m_Database->GetOwner().GetHeightmap().GetSize();
    RebuildPartition();
    // Both lists hold positions in the instance array, which may be shorter or ordered differently
    // now. The renderers are replaced later, when the next Render sees the flag.
    m_NearInstances.clear();
    m_FarInstances.clear();
    m_RebuildRenderers = true;
}

// Expects the tree to be in the database already, as its last instance. tree.index names the
// prototype, not the instance; one out of range is ignored.
void TreeRenderer::InjectTree(const TreeInstance& tree)
{
    if (m_Database == nullptr)
        return;
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    if (tree.index < 0 || size_t(tree.index) >= prototypes.size())
        return;
    // The appended instance is the database's last one; a pending rebuild makes it anyway.
    if (!m_RebuildRenderers)
        m_InstanceSlots.resize(m_Database->GetInstances().size(), -1);
    // An LOD-group tree gets its renderers here and returns: only soft-occlusion trees go on to
    // the partition insert below.
    if (prototypes[size_t(tree.index)].type == TreeDatabase::kPrototypeLODGroup)
    {
        if (!m_RebuildRenderers && !m_Database->GetInstances().empty())
            CreateLODTreeRenderers(int(m_Database->GetInstances().size()) - 1);
        return;
    }
    if (prototypes[size_t(tree.index)].type != TreeDatabase::kPrototypeSoftOcclusion)
        return;
    // Without a partition, or when the insert reports failure, the whole partition is built again
    // from the database, which already holds the new tree.
    if (m_Root == nullptr || !m_Root->InsertLastInstance(m_Position, m_TerrainSize, kLeafLimit))
        RebuildPartition();
    if (!m_RebuildRenderers && !m_Database->GetInstances().empty())
        CreateSoftOcclusionRenderer(int(m_Database->GetInstances().size()) - 1);
}

void TreeRenderer::Traverse(const Plane planes[6], const Vector3f& p, const TreeDistances& distances)
{
    m_NearInstances.clear();
    m_FarInstances.clear();
    // Last frame's leaves are marked; those not seen again this frame lose their mesh.
    dynamic_array<TreeBSPNode*> lastLeaves(kMemTerrain);
    // The swap leaves m_VisibleLeaves empty for the walk to fill, while the old list stays at hand
    // for the clean-up after it.
    lastLeaves.swap(m_VisibleLeaves);
    for (TreeBSPNode* leaf : lastLeaves)
        if (leaf->meshState == 1)
            leaf->meshState = -1;
    if (m_Database == nullptr || m_Root == nullptr)
        return;
    // Squared once here, so the walk compares distances without taking roots.
    const float meshSqr = distances.meshDistance * distances.meshDistance;
    const float treeSqr = distances.treeDistance * distances.treeDistance;
    TraverseNode(*m_Root, planes, p, meshSqr, treeSqr);
    for (TreeBSPNode* leaf : lastLeaves)
        if (leaf->meshState == -1)
            leaf->DestroyBillboardMeshes();
    std::vector<TreeInstance>& trees = m_Database->GetInstances();
    // The walk orders whole leaves but not the trees inside one, so single far trees need their
    // own sort. Being stable, it keeps trees at equal distance in walk order.
    std::stable_sort(m_FarInstances.begin(), m_FarInstances.end(),
                     [&trees](int a, int b)
                     { return trees[size_t(a)].temporaryDistance > trees[size_t(b)].temporaryDistance; });
}

void TreeRenderer::TraverseNode(TreeBSPNode& node, const Plane planes[6], const Vector3f& p, float meshSqr,
                                float treeSqr)
{
    // Nodes are dropped by distance alone; the view test is made only for far leaves and far
    // trees. Height plays no part, here or in the per-tree distance below.
    const float e = SqrXZDistance(node.bounds, p);
    if (e > treeSqr)
        return;
    // An inner node must have both children, as both are dereferenced.
    if (!node.IsLeaf())
    {
        // The far side first, so that what is drawn in order comes back to front.
        TreeBSPNode& first = node.InFront(p) ? *node.back : *node.front;
        TreeBSPNode& second = node.InFront(p) ? *node.front : *node.back;
        TraverseNode(first, planes, p, meshSqr, treeSqr);
        TraverseNode(second, planes, p, meshSqr, treeSqr);
        return;
    }
    if (e > meshSqr)
    {
        // A whole leaf beyond the mesh distance is one billboard mesh, which needs the imposter
        // texture; without it the distances never let a leaf get here.
        if (!IntersectAABBFrustumFull(AABB(node.bounds.GetCenter(), node.bounds.GetExtent()), planes))
            return;
        node.viewCell = TreeViewCell(node.bounds, p);
        AddVisibleLeaf(node);
        // The sorted order is kept from frame to frame. Quads are sorted again only when the
        // camera has moved into another view cell of this leaf.
        if (node.viewCell != node.sortedCell)
        {
            node.sortedCell = node.viewCell;
            SortLeafQuads(node, node.viewCell);
        }
        return;
    }
    std::vector<TreeInstance>& trees = m_Database->GetInstances();
    for (int i : node.instances)
    {
        TreeInstance& tree = trees[size_t(i)];
        const Vector3f r = TreeInstanceRoot(tree, m_Position, m_TerrainSize);
        const float d2 = (r.x - p.x) * (r.x - p.x) + (r.z - p.z) * (r.z - p.z);
        // Stored before the range test, so that later steps need not measure again.
        tree.temporaryDistance = d2;
        if (d2 >= treeSqr)
            continue;
        // A tree past the mesh distance but out of view also lands in the near list; Render drops
        // it by testing the distance again. Nearer trees are listed without a view test, because
        // culling decides on them later. With a mesh distance of 55 the limit is 3025: d2 = 3025
        // counts as far, 3024 as near.
        if (d2 >= meshSqr &&
            IntersectAABBFrustumFull(TreeInstanceBox(*m_Database, tree, m_Position, m_TerrainSize), planes))
            m_FarInstances.push_back(i);
        else
            m_NearInstances.push_back(i);
    }
}

void TreeRenderer::SetTreeLights(const std::vector<Light*>& lights)
{
    static const ShaderLab::FastPropertyName kDirections[4] = {
        ShaderLab::FastPropertyName("_TerrainTreeLightDirections0"),
        ShaderLab::FastPropertyName("_TerrainTreeLightDirections1"),
        ShaderLab::FastPropertyName("_TerrainTreeLightDirections2"),
        ShaderLab::FastPropertyName("_TerrainTreeLightDirections3")};
    static const ShaderLab::FastPropertyName kColors[4] = {
        ShaderLab::FastPropertyName("_TerrainTreeLightColors0"),
        ShaderLab::FastPropertyName("_TerrainTreeLightColors1"),
        ShaderLab::FastPropertyName("_TerrainTreeLightColors2"),
        ShaderLab::FastPropertyName("_TerrainTreeLightColors3")};
    ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet();
    if (sheet == nullptr)
        return;
    const size_t count = std::min<size_t>(4, lights.size());
    for (size_t i = 0; i < count; ++i)
    {
        // A light without a transform counts as shining along +z, which is stored as (0, 0, -1).
        Transform* transform = lights[i]->GetGameObjectPtr() != nullptr
                                   ? lights[i]->GetGameObject().QueryComponentTransform()
                                   : nullptr;
        const Vector3f forward = transform != nullptr
                                     ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))
                                     : Vector3f(0, 0, 1);
        // Negated, so the vector points back towards the light.
        sheet->SetVector(kDirections[i].index, Vector4f(-forward.x, -forward.y, -forward.z, 0.0f));
        const ColorRGBAf& c = lights[i]->GetFinalColor();
        sheet->SetVector(kColors[i].index, Vector4f(c.r, c.g, c.b, c.a));
    }
    // The global sheet keeps its values between calls. With two lights, colours 2 and 3 are zeroed
    // here, or those of an earlier call would remain.
    for (size_t i = count; i < 4; ++i)
        sheet->SetVector(kColors[i].index, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void TreeRenderer::Render(Camera& camera, const std::vector<Light*>& lights, float treeDistance,
                          float billboardDistance, float crossFadeLength, int, int layer)
{
    if (m_Database == nullptr)
        return;
    // A pending rebuild makes the renderers anew from the database; otherwise the existing ones
    // only follow changed wind assets and meshes.
    if (m_RebuildRenderers)
    {
        DestroyRenderers();
        CreateRenderers();
        m_RebuildRenderers = false;
    }
    else
    {
        RefreshWindAssets();
        RefreshMeshes();
    }
    PrepareCamera(layer);
    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    Transform* transform = camera.GetGameObject().QueryComponentTransform();
    if (transform == nullptr)
    {
        // Emptied so that CollectRenderers does not hand the previous frame's trees to culling.
        m_NearInstances.clear();
        return;
    }
    if (m_Root == nullptr)
    {
        m_NearInstances.clear();
        return;
    }
    // The imposter object settles its support at construction, so it is made again when the
    // availability of render textures has changed.
    if (m_Imposters == nullptr || RenderTexture::IsEnabled() != m_Imposters->IsSupported())
        CreateImposters();
    const bool imposters = m_Imposters->IsSupported();
    const TreeDistances distances =
        ComputeDistances(treeDistance, billboardDistance, crossFadeLength, imposters);
    // Meshes made under the other colour space are dropped before the walk collects this frame's
    // leaves.
    if (GetActiveColorSpace() != m_ColorSpace)
    {
        m_ColorSpace = GetActiveColorSpace();
        DestroyBillboardMeshes();
    }
    Traverse(planes, transform->GetPosition(), distances);
    SetTreeLights(lights);
    // Stays 1 without pictures. With them it comes from the pitch of the last picture render, so
    // the factors are read after UpdateImposters.
    float offsetFactor = 1.0f;
    if (imposters)
    {
        // The pictures are drawn by the imposter camera, which hands the device back to the
        // camera rendering now: only while one is.
        if (GetRenderManager().GetCurrentCamera() != nullptr)
            m_Imposters->UpdateImposters(camera);
        float angleFactor = 0.0f;
        m_Imposters->GetBillboardFactors(angleFactor, offsetFactor);
        SetBillboardCameraProperties(camera, distances.treeDistance * distances.treeDistance);
    }
    DrawBillboards(camera, layer);
    TimeManager* time = GetTimeManager();
    // Without a time manager the wobble noise stands still at time 0.
    const float t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    const float meshSqr = distances.meshDistance * distances.meshDistance;
    const std::vector<TreeInstance>& trees = m_Database->GetInstances();
    // Only near trees with a renderer stay listed: CollectRenderers hands those to culling.
    size_t kept = 0;
    // Compacts in place: kept never runs ahead of the entry being read, so no unread entry is
    // overwritten. A slot of -1 means the tree has no renderer, and the distance test removes the
    // far trees that TraverseNode listed here because they were out of view.
    for (int i : m_NearInstances)
        if (size_t(i) < m_InstanceSlots.size() && m_InstanceSlots[size_t(i)] >= 0 &&
            trees[size_t(i)].temporaryDistance < meshSqr)
            m_NearInstances[kept++] = i;
    m_NearInstances.resize_uninitialized(kept);
    const Vector3f forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    for (int i : m_NearInstances)
        PrepareNearTree(forward, i, distances, t, layer, offsetFactor);
}

// Relies on this frame's temporaryDistance and on an instance that has an entry in
// m_InstanceSlots, both of which Render's filter has checked.
void TreeRenderer::PrepareNearTree(const Vector3f& forward, int instance, const TreeDistances& distances,
                                   float t, int layer, float offsetFactor)
{
    static const ShaderLab::FastPropertyName kBendTree("_TerrainEngineBendTree");
    static const ShaderLab::FastPropertyName kInstanceColor("_TreeInstanceColor");
    static const ShaderLab::FastPropertyName kInstanceScale("_TreeInstanceScale");
    static const ShaderLab::FastPropertyName kSquashPlaneNormal("_SquashPlaneNormal");
    static const ShaderLab::FastPropertyName kSquashAmount("_SquashAmount");
    static const ShaderLab::FastPropertyName kWind("_Wind");
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(tree.index)];
    const int slot = m_InstanceSlots[size_t(instance)];
    if (slot < 0 || size_t(slot) >= m_SoftOcclusionNodes.size())
        return;
    SceneNode& node = m_SoftOcclusionNodes[size_t(slot)];
    auto* renderer = static_cast<SoftOcclusionTreeRenderer*>(node.renderer);
    const float d = FadeAmount(distances, tree.temporaryDistance);
    const Vector3f root = TreeInstanceRoot(tree, m_Position, m_TerrainSize);
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    const Vector3f extents = Scale(prototype.bounds.GetExtent(), s);
    Vector4f wind;
    Matrix4x4f bend;
    // The bend is multiplied by the fade, so a tree straightens and comes to rest as it nears the
    // mesh distance, where d is 0 and the picture takes over.
    ComputeBendMatrix(AABB(root, extents), prototype.bendFactor * d, t, wind, bend);
    // Multiplies tint and lightmap as integers. The added 1 makes 255 neutral: 200 with 255 stays
    // 200, with 127 it becomes 100, with 0 it becomes 0. The division then brings the result to
    // 0..1.
    auto channel = [](uint8_t c, uint8_t l) { return float((int(c) * (int(l) + 1)) >> 8) / 255.0f; };
    const ColorRGBAf colour(
        channel(tree.color.r, tree.lightmapColor.r), channel(tree.color.g, tree.lightmapColor.g),
        channel(tree.color.b, tree.lightmapColor.b), channel(tree.color.a, tree.lightmapColor.a));
    MaterialPropertyBlock block;
    block.AddPropertyMatrix(kBendTree, bend);
    block.AddPropertyColor(kInstanceColor, colour);
    block.AddPropertyVector(kInstanceScale, Vector4f(prototype.scale.x * tree.widthScale,
                                                     prototype.scale.y * tree.heightScale,
                                                     prototype.scale.z * tree.widthScale, 1.0f));
    // The normal is the camera's view direction, and w is half the scaled width times the offset
    // factor: width 4, scale 1.5 and factor 0.1 give 0.3.
    block.AddPropertyVector(kSquashPlaneNormal,
                            Vector4f(forward.x, forward.y, forward.z,
                                     prototype.treeWidth * tree.widthScale * 0.5f * offsetFactor));
    block.AddPropertyFloat(kSquashAmount, SquashAmount(d));
    block.AddPropertyVector(kWind, wind);
    renderer->SetPropertyBlock(block);
    // The smooth step gives exactly 1 up to billboardStart, so only trees that are not yet being
    // squashed cast shadows.
    const bool fullTree = d >= 1.0f;
    renderer->SetShadows(fullTree ? kShadowCastingOn : kShadowCastingOff, fullTree);
    // Nodes outlive the frame, so the layer is written each time in case it has changed.
    node.layer = layer;
}
