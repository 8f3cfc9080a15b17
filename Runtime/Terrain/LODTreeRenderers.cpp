/*
 * Turns a terrain's placed trees into scene nodes that a camera can cull and draw. A tree gets one
 * soft-occlusion renderer from a memory pool, or mesh-level and billboard renderers that share an
 * LOD record and a wind record. CreateRenderers resolves per-prototype data and billboard batches
 * first, then builds the nodes; node, bounds and disabled arrays run in parallel, and
 * m_InstanceSlots leads from a tree to its first node. PrepareCamera refreshes settings, layer and
 * materials, CollectRenderers hands out nodes, and PrepareVisibleTreeRenderers attaches wind
 * blocks. Building appends to the arrays, so DestroyRenderers has to empty them before a rebuild.
 */
#include "Runtime/Terrain/LODTreeRenderers.h"

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBSP.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/TreeImposterTexture.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cmath>

namespace
{
// The baked-probe light-probe use: the tree takes one probe of the terrain's set.
const int kLightProbesSpecified = 2;

// A null material, one without the property and one whose quality is 0 all count as having no
// wind. The property is tested before it is read.
bool MaterialHasWind(Zelva::Material* material)
{
    // Static, so the name is looked up once and not on each call.
    static const ShaderLab::FastPropertyName kWindQuality("_WindQuality");
    return material != nullptr && material->HasProperty(kWindQuality) &&
           material->GetFloat(kWindQuality) != 0.0f;
}

Quaternionf RotationAboutY(float radians)
{
    // A quaternion holds the half angle: a turn by pi gives sin(pi/2) = 1 and cos(pi/2) = 0, that
    // is (0, 1, 0, 0).
    return Quaternionf(0.0f, std::sin(radians * 0.5f), 0.0f, std::cos(radians * 0.5f));
}

Vector3f InstanceScale(const TreeDatabase::Prototype& prototype, const TreeInstance& tree)
{
    // Width drives both x and z, height drives y: a prototype scale of (2, 3, 2) with width 0.5
    // and height 2 gives (1, 6, 1).
    return Vector3f(prototype.scale.x * tree.widthScale, prototype.scale.y * tree.heightScale,
                    prototype.scale.z * tree.widthScale);
}

// The prototype's box scaled by the instance's own factors; prototype.scale is not applied here,
// unlike in InstanceScale. The result is neither moved nor turned, so it goes with a matrix that
// only translates.
AABB ScaledBounds(const TreeDatabase::Prototype& prototype, const TreeInstance& tree)
{
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    // The center is scaled along with the extent, which keeps a box that sits above the root in
    // proportion to it.
    return AABB(Scale(prototype.bounds.GetCenter(), s), Scale(prototype.bounds.GetExtent(), s));
}

// World size of the LOD group, taken from its largest scaled axis. With a group size of 10, a
// prototype scale of (1, 2, 1), width 3 and height 1, it is 10 x max(2, 3) = 30.
float LODSize(const LODGroup& group, const TreeDatabase::Prototype& prototype, const TreeInstance& tree)
{
    return group.GetSize() * std::max(prototype.scale.y * tree.heightScale,
                                      std::max(prototype.scale.x, prototype.scale.z) * tree.widthScale);
}

// Describes one tree to the LOD group manager. Creation and in-place update both go through here,
// so the two cannot fill a record differently.
void FillLODSource(LODGroupRecordSource& source, const LODGroup& group, const Vector3f& position, float size)
{
    source.group = &group;
    source.worldReferencePoint = position;
    source.worldSize = size;
    source.fadeMode = group.GetFadeMode();
    source.animateCrossFading = group.GetAnimateCrossFading();
    const std::vector<LOD>& lods = group.GetLODs();
    // Levels past kMaximumLODLevels are dropped, which also bounds the writes into the two
    // per-level arrays below.
    source.lodCount = std::min(int(lods.size()), int(kMaximumLODLevels));
    for (int i = 0; i < source.lodCount; ++i)
    {
        source.screenRelativeHeights[i] = lods[size_t(i)].screenRelativeHeight;
        source.fadeTransitionWidths[i] = lods[size_t(i)].fadeTransitionWidth;
    }
    source.lastLevelIsSingleBillboard = false;
    if (source.lodCount > 0)
    {
        // The flag is set only if the last kept level has exactly one renderer slot and that slot
        // holds a billboard renderer; an empty slot or a second renderer leaves it false.
        const std::vector<LODRenderer>& last = lods[size_t(source.lodCount - 1)].renderers;
        const Renderer* renderer = last.size() == 1 ? static_cast<Renderer*>(last[0].renderer) : nullptr;
        source.lastLevelIsSingleBillboard =
            renderer != nullptr && renderer->IsDerivedFrom(BillboardRenderer::GetClassIDStatic());
    }
}

// Null when the prototype has no billboard renderer or that renderer has no asset. Batch
// registration and node creation both use this test, so they agree on which prototypes have a
// billboard.
BillboardAsset* ResolvedBillboardAsset(const TreeDatabase::Prototype& prototype)
{
    BillboardRenderer* renderer = prototype.billboardRenderer;
    return renderer != nullptr ? static_cast<BillboardAsset*>(renderer->GetBillboard()) : nullptr;
}

// The batch manager keeps a batch material even when the asset has none (it then has no
// shader): such a batch has nothing to draw with.
Zelva::Material* BatchMaterial(BillboardBatchManager& manager, int batchIndex)
{
    Zelva::Material* material = manager.GetTerrainMaterial(batchIndex);
    return material != nullptr && material->GetShader() != nullptr ? material : nullptr;
}

// Null maps to 0, so materials can be stored and compared by ID; a batch whose stored material is
// 0 has nothing to draw with.
int32_t InstanceIDOf(const Zelva::Material* material)
{
    return material != nullptr ? material->GetInstanceID() : 0;
}
} // namespace

// --- The renderers ---

int LODTreeRendererBase::GetLayer() const
{
    return m_Owner->GetLayer();
}

// Sets the matrix, its scale type and both boxes together, since the world box is derived from the
// other two. Scene nodes keep their own copy of the world box, so a caller that moves a renderer
// has to fetch it again with GetWorldAABB.
void LODTreeRendererBase::SetPlacement(const Matrix4x4f& matrix, const AABB& localBounds)
{
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.transformType = uint32_t(ComputeMatrixScaleType(matrix, 0.00001f));
    m_TransformInfo.localAABB = localBounds;
    TransformAABB(localBounds, matrix, m_TransformInfo.worldAABB);
}

void LODTreeRendererBase::SetLightProbes(int mode, int index)
{
    // The index field serves two uses: ApplyLightProbeRule stores a probe's index in it for
    // kLightProbesSpecified and -1 for blending.
    m_LightProbeMode = LightProbeMode(mode);
    m_LastLightProbeTetIndex = index;
}

// Takes over the mesh, the materials and the offset from the tree's root. The local matrix is kept
// because UpdateTreeInstance multiplies it with a new root matrix when the tree changes.
void LODTreeMeshRenderer::SetSource(Mesh* mesh, std::vector<PPtr<Material>> materials,
                                    const Matrix4x4f& localMatrix)
{
    m_Mesh = mesh;
    // Links this renderer into the mesh's list of users; without a mesh there is nothing to link
    // to, and Render returns early.
    if (mesh != nullptr)
        mesh->AddIntermediateUser(m_Node);
    m_Materials = std::move(materials);
    m_LocalMatrix = localMatrix;
    // Reads m_Materials because the parameter has just been moved from. The first material alone
    // decides about wind for the whole renderer, and an empty list counts as no wind.
    m_NoWind = m_Materials.empty() ||
               !MaterialHasWind(PPtr<Zelva::Material>::FromInstanceID(m_Materials[0].GetInstanceID()));
}

PPtr<Material> LODTreeMeshRenderer::GetMaterial(int index) const
{
    // A negative or too large index yields an empty pointer instead of reading past the array.
    return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[size_t(index)] : PPtr<Material>();
}

uint32_t LODTreeMeshRenderer::GetMeshIDSmall() const
{
    return m_Mesh != nullptr ? m_Mesh->GetInternalMeshID() : 0;
}

// Draws one part of the mesh with the matrices already set on the device; a missing or empty mesh
// draws nothing.
void LODTreeMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_Mesh == nullptr || m_Mesh->GetSubMeshCount() == 0)
        return;
    // The wind block has to reach the device before the draw call that reads it.
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetMaterialProperties(*m_CustomProperties);
    // An index beyond the mesh's parts falls back to the last one: on a mesh with 2 parts, index 2
    // draws part 1. The early return above guarantees at least one part, so the upper bound is not
    // negative.
    const int subMesh = std::clamp(subsetIndex, 0, int(m_Mesh->GetSubMeshCount()) - 1);
    DrawUtil::DrawMeshRaw(channels, *m_Mesh, subMesh, 0, nullptr);
}

void LODTreeMeshRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderBatchInstancesByMatrices(data, channels);
}

// The block comes from TreeRenderer::GetWindBlock and lies inside the owner's wind record, so this
// renderer must not free it. The cast only removes const for the setter's signature.
void LODTreeMeshRenderer::SetWindBlock(const MaterialPropertyBlock* block, bool hasWind)
{
    SetCustomPropertiesShared(const_cast<MaterialPropertyBlock*>(block));
    m_HasWind = hasWind;
}

// Can be called again when the prototype's mesh changes, as RefreshMeshes does. Null leaves the
// renderer unlinked and makes Render return early.
void SoftOcclusionTreeRenderer::SetMesh(Mesh* mesh)
{
    // The node has to leave the old mesh's user list before it joins the new one.
    m_Node.RemoveFromList();
    m_Mesh = mesh;
    if (mesh != nullptr)
        mesh->AddIntermediateUser(m_Node);
}

// Replaces the whole list. A null material still takes a slot with ID 0, so later materials keep
// their index.
void SoftOcclusionTreeRenderer::SetMaterials(const Zelva::Material* const* materials, size_t count)
{
    m_Materials.clear();
    for (size_t i = 0; i < count; ++i)
        m_Materials.push_back(PPtr<Material>::FromInstanceID(InstanceIDOf(materials[i])));
}

PPtr<Material> SoftOcclusionTreeRenderer::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? m_Materials[size_t(index)] : PPtr<Material>();
}

uint32_t SoftOcclusionTreeRenderer::GetMeshIDSmall() const
{
    return m_Mesh != nullptr ? m_Mesh->GetInternalMeshID() : 0;
}

void SoftOcclusionTreeRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_Mesh == nullptr || m_Mesh->GetSubMeshCount() == 0)
        return;
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetMaterialProperties(*m_CustomProperties);
    // Same fallback as for mesh levels: an index past the end draws the last part.
    const int subMesh = std::clamp(subsetIndex, 0, int(m_Mesh->GetSubMeshCount()) - 1);
    DrawUtil::DrawMeshRaw(channels, *m_Mesh, subMesh, 0, nullptr);
}

void SoftOcclusionTreeRenderer::RenderMultiple(const RenderMultipleMeshData& data,
                                               const ChannelAssigns& channels)
{
    RenderBatchInstancesByMatrices(data, channels);
}

// Called at creation and again by PrepareCamera when the batch's material changes, so the no-wind
// flag follows the material in use.
void LODTreeBillboardRenderer::SetBillboardMaterial(Zelva::Material* material)
{
    m_Material = PPtr<Material>::FromInstanceID(InstanceIDOf(material));
    m_NoWind = !MaterialHasWind(material);
}

// Besides the shared block, a billboard keeps its phase as a plain value, which is passed to the
// batch manager with each draw or batched instance.
void LODTreeBillboardRenderer::SetWindBlock(const MaterialPropertyBlock* block, float phase)
{
    SetCustomPropertiesShared(const_cast<MaterialPropertyBlock*>(block));
    m_Phase = phase;
}

// Draws a single billboard; the subset index is ignored. Size, rotation and phase are passed
// separately because the world matrix holds nothing but a translation.
void LODTreeBillboardRenderer::Render(int, const ChannelAssigns& channels)
{
    BillboardBatchManager& manager = GetBillboardBatchManager();
    manager.ApplyPropertyBlocks(m_CustomProperties);
    // The device's world matrix (set by the render loop) places the billboard at the root.
    manager.RenderBillboard(channels, m_BatchIndex, m_Width, m_Height, m_Rotation, m_Phase);
}

// Cuts the billboards into consecutive runs, given as (first, length), that together cover all of
// them in order. With a vertex limit of 10, counts of 4, 4 and 4 and few indices, the third would
// bring the sum to 12, so the runs are (0, 2) and (2, 1).
std::vector<std::pair<size_t, size_t>> SplitTreeBillboardRuns(const int* vertexCounts, const int* indexCounts,
                                                              size_t count, bool batching)
{
    std::vector<std::pair<size_t, size_t>> runs;
    size_t begin = 0;
    int vertices = 0, indices = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Vertices are tested before adding, so a billboard that does not fit opens the next run.
        // The test i > begin prevents an empty run when a single billboard is over the limit by
        // itself.
        if (i > begin && vertices + vertexCounts[i] > kDynamicBatchMaxVertices)
        {
            runs.emplace_back(begin, i - begin);
            begin = i;
            vertices = indices = 0;
        }
        vertices += vertexCounts[i];
        indices += indexCounts[i];
        // Indices are tested after adding, so the billboard that passes the limit is still the
        // last of its run. Without batching the run closes at once, giving (0, 1), (1, 1) and so
        // on.
        if (!batching || indices > kDynamicBatchMaxIndices)
        {
            runs.emplace_back(begin, i + 1 - begin);
            begin = i + 1;
            vertices = indices = 0;
        }
    }
    // Emits the run still open at the end. If the last billboard closed its run, begin equals
    // count and nothing is added; the same holds for an empty input.
    if (begin < count)
        runs.emplace_back(begin, count - begin);
    return runs;
}

// Draws a list of billboards, split into runs that fit a dynamic batch. Every instance must be an
// LODTreeBillboardRenderer, as the casts are unchecked.
void LODTreeBillboardRenderer::RenderMultiple(const RenderMultipleMeshData& data,
                                              const ChannelAssigns& channels)
{
    if (data.instances == nullptr || data.count == 0 || data.instances[0].renderer == nullptr)
        return;
    BillboardBatchManager& manager = GetBillboardBatchManager();
    // The first instance's property block is applied once and serves the whole list.
    manager.ApplyPropertyBlocks(data.instances[0].renderer->GetCustomProperties());
    std::vector<int> vertexCounts(data.count), indexCounts(data.count);
    for (size_t i = 0; i < data.count; ++i)
    {
        const auto* renderer = static_cast<const LODTreeBillboardRenderer*>(data.instances[i].renderer);
        // An instance without render data counts as 0 vertices and 0 indices; it stays in the list
        // so that the run positions still match data.instances.
        const BillboardRenderData* rd = manager.GetBillboardData(renderer->GetBatchIndex());
        vertexCounts[i] = rd != nullptr ? int(rd->vertexCount) : 0;
        indexCounts[i] = rd != nullptr ? int(rd->indexCount) : 0;
    }
    for (const auto& [first, length] :
         SplitTreeBillboardRuns(vertexCounts.data(), indexCounts.data(), data.count, data.dynamicBatching))
    {
        const BatchInstance* run = data.instances + first;
        // A run of one is drawn directly, which needs its world matrix on the device; longer runs
        // pass positions to the batch instead.
        if (length == 1)
        {
            GetGfxDevice().SetWorldMatrixAndType(run[0].worldMatrix, TransformType(run[0].transformType));
            const auto* renderer = static_cast<const LODTreeBillboardRenderer*>(run[0].renderer);
            manager.RenderBillboard(channels, renderer->GetBatchIndex(), renderer->GetWidth(),
                                    renderer->GetHeight(), renderer->GetRotation(), renderer->GetPhase());
            continue;
        }
        // The whole run is drawn with the material of its first instance.
        const auto* lead = static_cast<const LODTreeBillboardRenderer*>(run[0].renderer);
        // A failed begin takes no instance, so nothing of the run is drawn.
        manager.BeginBatch(PPtr<Zelva::Material>::FromInstanceID(lead->GetMaterial(0).GetInstanceID()),
                           channels);
        for (size_t i = 0; i < length; ++i)
        {
            const auto* renderer = static_cast<const LODTreeBillboardRenderer*>(run[i].renderer);
            const Matrix4x4f& m = run[i].worldMatrix;
            // Column 3 of the matrix is the tree's root. That is all the matrix holds for a
            // billboard; width, height and rotation come from the renderer.
            manager.AddInstance(renderer->GetBatchIndex(), Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)),
                                renderer->GetWidth(), renderer->GetHeight(), renderer->GetRotation(),
                                renderer->GetPhase());
        }
        manager.EndBatch();
    }
}

// --- Prototype records ---

int32_t FindTreeWindAsset(const LODGroup& group)
{
    // Searches the levels in order and returns the first wind asset ID found on a Tree component
    // beside a renderer, or 0 if there is none. Empty slots and objects without a Tree are passed
    // over.
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& slot : lod.renderers)
        {
            Renderer* renderer = slot.renderer;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            const Tree* tree = nullptr;
            Zelva::GameObject& go = renderer->GetGameObject();
            for (int c = 0; c < go.GetComponentCount() && tree == nullptr; ++c)
            {
                Zelva::Component* component = go.GetComponentPtrAtIndex(c);
                // Compares the exact class ID, so the cast is valid and a derived class would not
                // match.
                if (component != nullptr && component->GetClassID() == Tree::GetClassIDStatic())
                    tree = static_cast<const Tree*>(component);
            }
            if (tree == nullptr)
                continue;
            if (tree->GetSpeedTreeWindAsset().GetInstanceID() != 0)
                return tree->GetSpeedTreeWindAsset().GetInstanceID();
            // A Tree without an asset: the rest of this level is not looked at.
            break;
        }
    return 0;
}

// Fills one record per prototype, at the prototype's own index, so that creating trees does not
// have to walk the LOD group again for each instance.
void TreeRenderer::BuildPrototypeRenderInfo()
{
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    m_PrototypeInfo.assign(prototypes.size(), PrototypeRenderInfo());
    for (size_t p = 0; p < prototypes.size(); ++p)
    {
        const TreeDatabase::Prototype& prototype = prototypes[p];
        // The mesh is remembered so that RefreshMeshes can later tell whether the prototype
        // resolves to another one.
        if (prototype.type == TreeDatabase::kPrototypeSoftOcclusion)
            m_PrototypeInfo[p].mesh = prototype.mesh;
        LODGroup* group = prototype.lodGroup;
        if (prototype.type != TreeDatabase::kPrototypeLODGroup || group == nullptr)
            continue;
        PrototypeRenderInfo& info = m_PrototypeInfo[p];
        const std::vector<LOD>& lods = group->GetLODs();
        // Level l becomes bit l of a 32-bit mask, hence the bound of 32.
        for (size_t l = 0; l < lods.size() && l < 32; ++l)
            for (const LODRenderer& slot : lods[l].renderers)
            {
                Renderer* renderer = slot.renderer;
                // Billboards are left out here; CreateLODTreeRenderers adds them from the
                // prototype's billboard renderer.
                if (renderer == nullptr || !renderer->IsDerivedFrom(MeshRenderer::GetClassIDStatic()))
                    continue;
                const int32_t id = renderer->GetInstanceID();
                auto found = std::find_if(info.lodRenderers.begin(), info.lodRenderers.end(),
                                          [id](const LODRendererEntry& e) { return e.renderer == id; });
                if (found != info.lodRenderers.end())
                {
                    // A renderer listed in several levels gets one entry with several bits: in
                    // levels 0 and 2 its mask is 1 | 4 = 5. Otherwise the tree would get a node
                    // for each listing.
                    found->lodMask |= 1u << l;
                    continue;
                }
                LODRendererEntry entry;
                entry.renderer = id;
                entry.lodMask = 1u << l;
                entry.localMatrix.SetIdentity();
                // The renderer's own local transform is its offset from the tree's root;
                // transforms of parents in between are not included. Without a transform the
                // offset stays the identity.
                if (renderer->GetGameObjectPtr() != nullptr)
                    if (Transform* transform = renderer->GetGameObject().QueryComponentTransform())
                        entry.localMatrix.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(),
                                                 transform->GetLocalScale());
                info.lodRenderers.push_back(entry);
            }
        info.windAsset = FindTreeWindAsset(*group);
        // The ID is kept beside the resolved pointer so that RefreshWindAssets can resolve it
        // again and notice a change.
        info.resolvedWindAsset = PPtr<SpeedTreeWindAsset>::FromInstanceID(info.windAsset);
        // Stays false for prototypes skipped above, and CreateLODTreeRenderers creates nothing for
        // those.
        info.lodGroup = true;
    }
}

// Registers each distinct billboard asset once with the global batch manager, so prototypes with
// the same asset share a batch. DestroyRenderers gives every registration back.
void TreeRenderer::RegisterBillboardBatches()
{
    BillboardBatchManager& manager = GetBillboardBatchManager();
    for (const TreeDatabase::Prototype& prototype : m_Database->GetPrototypes())
    {
        BillboardAsset* asset = ResolvedBillboardAsset(prototype);
        if (asset == nullptr || FindBatchNode(asset->GetInstanceID()) != nullptr)
            continue;
        BillboardBatchNode node;
        node.asset = asset->GetInstanceID();
        node.batchIndex = manager.AddBillboard(node.asset);
        // A batch without a usable material is still registered, with ID 0; PrepareCamera enables
        // its nodes once a material appears.
        node.material = InstanceIDOf(BatchMaterial(manager, node.batchIndex));
        m_BillboardBatches.push_back(node);
    }
}

// Linear search by asset ID, null if not registered. The pointer refers into m_BillboardBatches
// and is valid only until that vector grows or is cleared.
BillboardBatchNode* TreeRenderer::FindBatchNode(int32_t asset)
{
    for (BillboardBatchNode& node : m_BillboardBatches)
        if (node.asset == asset)
            return &node;
    return nullptr;
}

// Decides how a tree is lit by probes. With an offset of 100 and a count of 50, tree 7 takes probe
// 107, while tree 60 has no probe of its own and blends. A negative offset makes all of them
// blend.
void TreeRenderer::ApplyLightProbeRule(LODTreeRendererBase& renderer) const
{
    // A renderer whose probes are off stays off, so its mode has to be set before this rule is
    // applied.
    if (renderer.GetLightProbeMode() == kLightProbesOff)
        return;
    if (m_ProbeOffset >= 0 && renderer.GetInstance() < m_ProbeCount)
        renderer.SetLightProbes(kLightProbesSpecified, m_ProbeOffset + renderer.GetInstance());
    else
        renderer.SetLightProbes(kLightProbesBlend, -1);
}

// An unchanged range returns early; otherwise the rule is applied again to all existing renderers
// of both kinds, which can switch them between a probe of their own and blending.
void TreeRenderer::SetLightProbeRange(int offset, int count)
{
    if (offset == m_ProbeOffset && count == m_ProbeCount)
        return;
    m_ProbeOffset = offset;
    m_ProbeCount = count;
    for (const SceneNode& node : m_SoftOcclusionNodes)
        ApplyLightProbeRule(*static_cast<LODTreeRendererBase*>(node.renderer));
    for (const SceneNode& node : m_LODNodes)
        ApplyLightProbeRule(*static_cast<LODTreeRendererBase*>(node.renderer));
}

// --- Instances ---

void TreeRenderer::CreateRenderers()
{
    if (m_Database == nullptr)
        return;
    // Both calls have to come before the loop: creating a tree reads the prototype records and
    // looks up the registered batches.
    BuildPrototypeRenderInfo();
    RegisterBillboardBatches();
    const std::vector<TreeInstance>& trees = m_Database->GetInstances();
    // A slot of -1 means the tree has no renderers. Other values index m_LODNodes or
    // m_SoftOcclusionNodes, depending on the type of the tree's prototype.
    m_InstanceSlots.assign(trees.size(), -1);
    for (size_t i = 0; i < trees.size(); ++i)
    {
        // Each of the two calls returns at once for prototypes of the other type, so at most one
        // of them fills the slot.
        CreateLODTreeRenderers(int(i));
        CreateSoftOcclusionRenderer(int(i));
    }
}

// Hands out pieces of 8192-byte blocks, one after the other. A piece is not freed by itself;
// ReleasePool frees the blocks as a whole. Null means the request is larger than a block or the
// allocation failed.
void* TreeRenderer::AllocateFromPool(size_t size)
{
    const size_t kBlockSize = 8192;
    // Rounds up to a multiple of 16, so 100 becomes 112. As blocks are aligned to 16 bytes, every
    // piece is too.
    size = (size + 15) & ~size_t(15);
    if (size > kBlockSize)
        return nullptr;
    // Whatever is left of the current block stays unused when a request does not fit: with 8096
    // bytes used, a piece of 112 would end at 8208, so a new block is started.
    if (m_PoolBlocks.empty() || m_PoolBlockUsed + size > kBlockSize)
    {
        void* block = malloc_internal(kBlockSize, 16, kMemTerrain, 0, __FILE__, __LINE__);
        if (block == nullptr)
            return nullptr;
        m_PoolBlocks.push_back(block);
        m_PoolBlockUsed = 0;
    }
    void* at = static_cast<uint8_t*>(m_PoolBlocks.back()) + m_PoolBlockUsed;
    m_PoolBlockUsed += size;
    return at;
}

// Frees memory without running destructors, so the renderers in the pool have to be destroyed
// first.
void TreeRenderer::ReleasePool()
{
    for (void* block : m_PoolBlocks)
        free_alloc_internal(block, kMemTerrain);
    m_PoolBlocks.clear();
    m_PoolBlockUsed = 0;
}

// Builds the single node of a soft-occlusion tree. Each early return comes before the slot is set,
// so a tree with a bad prototype index, no mesh or no memory keeps its -1.
void TreeRenderer::CreateSoftOcclusionRenderer(int i)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(i)];
    if (tree.index < 0 || size_t(tree.index) >= m_PrototypeInfo.size())
        return;
    const TreeDatabase::Prototype& P = m_Database->GetPrototypes()[size_t(tree.index)];
    Mesh* mesh = m_PrototypeInfo[size_t(tree.index)].mesh;
    if (P.type != TreeDatabase::kPrototypeSoftOcclusion || mesh == nullptr)
        return;
    void* memory = AllocateFromPool(sizeof(SoftOcclusionTreeRenderer));
    if (memory == nullptr)
        return;
    // Placement new into the pool: the destructor has to be called by hand, as DestroyRenderers
    // does.
    auto* renderer = new (memory) SoftOcclusionTreeRenderer(*this, i);
    // Taken before the push, so it is the index the new node will have.
    m_InstanceSlots[size_t(i)] = int(m_SoftOcclusionNodes.size());
    // Soft-occlusion trees are never rotated.
    Matrix4x4f translation;
    translation.SetTranslate(TreeInstanceRoot(tree, m_Position, m_TerrainSize));
    renderer->Initialize(translation, ScaledBounds(P, tree), PPtr<Material>(), 0, kShadowCastingOn, true);
    renderer->SetMesh(mesh);
    renderer->SetMaterials(P.materials.data(), P.materials.size());
    // Comes after Initialize and before the node is handed out, so the renderer already has its
    // probe mode when it is first collected.
    ApplyLightProbeRule(*renderer);
    SceneNode node;
    node.renderer = renderer;
    node.layer = GetLayer();
    m_SoftOcclusionNodes.push_back(node);
    AABB world;
    renderer->GetWorldAABB(world);
    m_SoftOcclusionBounds.push_back(world);
    // A tree with zero width or height keeps its node but is skipped when collecting, so a later
    // change of scale needs no rebuild.
    m_SoftOcclusionDisabled.push_back(tree.widthScale == 0.0f || tree.heightScale == 0.0f ? 1 : 0);
}

// Applies a changed scale to an existing tree: its box, its cached bounds and its disabled flag.
// The matrix is handed back as it was.
void TreeRenderer::UpdateSoftOcclusionInstance(int i)
{
    const int s = m_InstanceSlots[size_t(i)];
    const TreeInstance& tree = m_Database->GetInstances()[size_t(i)];
    // A slot of -1 becomes a huge value as size_t and fails this range test.
    if (size_t(s) >= m_SoftOcclusionNodes.size() || tree.index < 0 ||
        size_t(tree.index) >= m_Database->GetPrototypes().size())
        return;
    auto* renderer = static_cast<SoftOcclusionTreeRenderer*>(m_SoftOcclusionNodes[size_t(s)].renderer);
    // The slot does not say which node array it was made for, so the node's own instance number
    // confirms that it belongs to this tree.
    if (renderer->GetInstance() != i)
        return;
    const TreeDatabase::Prototype& P = m_Database->GetPrototypes()[size_t(tree.index)];
    renderer->SetPlacement(renderer->GetTransformInfoDoNotUpdate().worldMatrix, ScaledBounds(P, tree));
    renderer->GetWorldAABB(m_SoftOcclusionBounds[size_t(s)]);
    m_SoftOcclusionDisabled[size_t(s)] = tree.widthScale == 0.0f || tree.heightScale == 0.0f ? 1 : 0;
}

// Picks up prototype meshes that now resolve to a different object, for instance after a load or
// unload, without rebuilding the nodes.
void TreeRenderer::RefreshMeshes()
{
    if (m_Database == nullptr)
        return;
    const std::vector<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    bool changed = false;
    for (size_t p = 0; p < m_PrototypeInfo.size() && p < prototypes.size(); ++p)
        if (prototypes[p].type == TreeDatabase::kPrototypeSoftOcclusion)
        {
            Mesh* mesh = prototypes[p].mesh;
            if (mesh != m_PrototypeInfo[p].mesh)
            {
                m_PrototypeInfo[p].mesh = mesh;
                changed = true;
            }
        }
    if (!changed)
        return;
    const std::vector<TreeInstance>& trees = m_Database->GetInstances();
    // One changed prototype is enough to set the mesh of all soft-occlusion nodes again; for the
    // others this links them to the same mesh once more.
    for (const SceneNode& node : m_SoftOcclusionNodes)
    {
        auto* renderer = static_cast<SoftOcclusionTreeRenderer*>(node.renderer);
        const size_t instance = size_t(renderer->GetInstance());
        // A renderer whose instance is no longer in the list gets index -1 and with it a null
        // mesh.
        const int index = instance < trees.size() ? trees[instance].index : -1;
        renderer->SetMesh(index >= 0 && size_t(index) < m_PrototypeInfo.size()
                              ? m_PrototypeInfo[size_t(index)].mesh
                              : nullptr);
    }
}

// Builds all nodes of one LOD tree: a wind record if its prototype has a wind asset, one LOD
// record, a node per mesh renderer and, if available, a billboard node. The nodes share the LOD
// record's index, and level masks choose between them.
void TreeRenderer::CreateLODTreeRenderers(int i)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(i)];
    if (tree.index < 0 || size_t(tree.index) >= m_PrototypeInfo.size() ||
        !m_PrototypeInfo[size_t(tree.index)].lodGroup)
        return;
    const TreeDatabase::Prototype& P = m_Database->GetPrototypes()[size_t(tree.index)];
    const PrototypeRenderInfo& info = m_PrototypeInfo[size_t(tree.index)];
    LODGroup* group = P.lodGroup;
    if (group == nullptr)
        return;
    // Created with the first LOD tree and kept across rebuilds; DestroyRenderers only clears it.
    if (m_LODGroupManager == nullptr)
    {
        m_LODGroupManager = std::make_unique<LODGroupManager>();
        // Set 1 until the terrain pass of a camera's cull numbers the tree renderers it draws.
        m_LODDataSet = 1;
    }
    // Index of the tree's first node. The others follow directly after it, which
    // UpdateTreeInstance relies on when it walks them.
    m_InstanceSlots[size_t(i)] = int(m_LODNodes.size());
    const Vector3f p = TreeInstanceRoot(tree, m_Position, m_TerrainSize);
    const AABB scaled = ScaledBounds(P, tree);
    const bool degenerate = tree.widthScale == 0.0f || tree.heightScale == 0.0f;
    BillboardRenderer* billboard = P.billboardRenderer;
    const bool billboardOk = ResolvedBillboardAsset(P) != nullptr;

    int windRecord = -1;
    if (info.windAsset != 0)
    {
        // The index is stored in the renderers rather than a pointer, because the vector may move
        // its records as more trees are added. The reference below is used only before the next
        // one is added.
        windRecord = int(m_WindRecords.size());
        m_WindRecords.emplace_back();
        TreeWindRecord& record = m_WindRecords.back();
        record.prototype = uint16_t(tree.index);
        // World box used for the tree's wind: scaled and moved to the root, but not rotated.
        record.bounds = AABB(scaled.GetCenter() + p, scaled.GetExtent());
        record.windAsset = info.resolvedWindAsset;
        record.phases.Clear();
        // Every tree has mesh levels but one whose single level is its billboard.
        if (group->GetLODCount() + (billboard == nullptr ? 1 : 0) > 1)
            InitSpeedTreeWindPropertyBlock(record.meshBlock, false);
        // A block that is not set up here stays empty, and GetWindBlock then does not fill it.
        if (billboardOk)
            InitSpeedTreeWindPropertyBlock(record.billboardBlock, true);
    }

    LODGroupRecordSource source;
    FillLODSource(source, *group, p, LODSize(*group, P, tree));
    const int lodIndex = m_LODGroupManager->AddLODGroup(source);
    Matrix4x4f M;
    // Root matrix of the mesh levels: translation, turn about y and the combined scale of
    // prototype and instance.
    M.SetTRS(p, RotationAboutY(tree.rotation), InstanceScale(P, tree));

    // Appends to the node, bounds and disabled arrays together, so one index is valid in all
    // three. The node carries copies of the layer and the LOD data set, which PrepareCamera and
    // SetLODDataSet rewrite when they change.
    auto addNode = [&](LODTreeRendererBase* renderer, uint32_t lodMask, bool disabled)
    {
        SceneNode node;
        node.renderer = renderer;
        node.layer = GetLayer();
        node.lodDataSet = uint16_t(m_LODDataSet);
        node.lodGroupIndex = uint16_t(lodIndex);
        node.lodMask = int(lodMask);
        m_LODNodes.push_back(node);
        AABB world;
        renderer->GetWorldAABB(world);
        m_LODBounds.push_back(world);
        m_LODNodeDisabled.push_back(disabled ? 1 : 0);
    };

    for (const LODRendererEntry& entry : info.lodRenderers)
    {
        // Resolved again from its ID, since the prototype record holds no pointer; one that no
        // longer resolves to a mesh renderer is left out.
        MeshRenderer* source = PPtr<MeshRenderer>::FromInstanceID(entry.renderer);
        if (source == nullptr || !source->IsDerivedFrom(MeshRenderer::GetClassIDStatic()))
            continue;
        // The cached mesh is brought up to date before it is read on the next line.
        source->UpdateCachedMesh();
        Mesh* mesh = source->GetCachedMesh();
        // A prefab is never awoken in the scene: its renderer may not have taken the filter's mesh.
        if (mesh == nullptr && source->GetGameObjectPtr() != nullptr)
            if (MeshFilter* filter = source->GetGameObject().QueryComponent<MeshFilter>())
                mesh = static_cast<Mesh*>(filter->GetSharedMesh());
        // Allocated one by one, not from the pool, and therefore deleted one by one with the same
        // memory label in DestroyRenderers.
        auto* renderer =
            new (kMemTerrain, false, 16, __FILE__, __LINE__) LODTreeMeshRenderer(*this, i, windRecord);
        Matrix4x4f world;
        // The local offset is applied first, then the tree's root matrix.
        MultiplyMatrices4x4(&M, &entry.localMatrix, &world);
        // Without a mesh the node is still created, with a default box; Render then draws nothing
        // for it.
        renderer->Initialize(world, mesh != nullptr ? mesh->GetLocalAABB() : AABB(), PPtr<Material>(), 0,
                             source->GetShadowCastingMode(), source->GetReceiveShadows());
        // The source's probe mode has to be in place before ApplyLightProbeRule, which leaves a
        // renderer alone if its probes are off.
        renderer->SetLightProbes(source->GetLightProbeMode(), -1);
        renderer->SetReflectionProbeUsage(source->GetReflectionProbeUsage());
        const dynamic_array<PPtr<Material>>& materials = source->GetMaterialArray();
        renderer->SetSource(mesh, std::vector<PPtr<Material>>(materials.begin(), materials.end()),
                            entry.localMatrix);
        ApplyLightProbeRule(*renderer);
        addNode(renderer, entry.lodMask, degenerate);
    }

    // Null if the prototype has no billboard asset, in which case the tree has mesh levels only.
    BillboardBatchNode* batch =
        billboardOk ? FindBatchNode(ResolvedBillboardAsset(P)->GetInstanceID()) : nullptr;
    if (batch != nullptr)
    {
        auto* renderer = new (kMemTerrain, false, 16, __FILE__, __LINE__)
            LODTreeBillboardRenderer(*this, i, windRecord, batch->batchIndex, P.scale.x * tree.widthScale,
                                     P.scale.y * tree.heightScale, tree.rotation);
        Matrix4x4f translation;
        // The matrix carries the place alone. Size and turn were given to the constructor, and the
        // box is passed already scaled.
        translation.SetTranslate(p);
        renderer->Initialize(translation, scaled, PPtr<Material>(), 0, kShadowCastingOff, false);
        // Modes other than blending become off, and the rule below then leaves them off.
        renderer->SetLightProbes(
            billboard->GetLightProbeMode() == kLightProbesBlend ? kLightProbesBlend : kLightProbesOff, -1);
        renderer->SetBillboardMaterial(PPtr<Zelva::Material>::FromInstanceID(batch->material));
        ApplyLightProbeRule(*renderer);
        // Recorded before addNode appends, so it is the new node's index. PrepareCamera uses this
        // list to reach the nodes of a batch whose material changed.
        batch->lodNodes.push_back(int(m_LODNodes.size()));
        // The billboard belongs to the last level: with 4 levels the mask is 1 << 3 = 8. The clamp
        // keeps the shift valid for a group with 0 or more than 32 levels.
        const uint32_t lastLevel = 1u << std::clamp(group->GetLODCount() - 1, 0, 31);
        addNode(renderer, lastLevel, batch->material == 0 || degenerate);
    }
}

// Returns everything CreateRenderers took and empties the arrays it appends to. Renderers go
// before the wind records and the pool, since they may point into the records' blocks and the
// soft-occlusion ones live in the pool.
void TreeRenderer::DestroyRenderers()
{
    m_InstanceSlots.clear();
    m_NearInstances.clear();
    // Only the destructor is run; the memory belongs to the pool and is freed at the end.
    for (const SceneNode& node : m_SoftOcclusionNodes)
        static_cast<SoftOcclusionTreeRenderer*>(node.renderer)->~SoftOcclusionTreeRenderer();
    m_SoftOcclusionNodes.clear();
    m_SoftOcclusionBounds.clear();
    m_SoftOcclusionDisabled.clear();
    for (const SceneNode& node : m_LODNodes)
    {
        LODTreeRendererBase* renderer = static_cast<LODTreeRendererBase*>(node.renderer);
        delete_internal(renderer, kMemTerrain);
    }
    m_LODNodes.clear();
    m_LODBounds.clear();
    m_LODNodeDisabled.clear();
    if (!m_BillboardBatches.empty())
    {
        BillboardBatchManager& manager = GetBillboardBatchManager();
        // One removal for each AddBillboard made in RegisterBillboardBatches.
        for (const BillboardBatchNode& node : m_BillboardBatches)
            manager.RemoveBillboard(node.batchIndex);
        m_BillboardBatches.clear();
    }
    // The wind manager may be absent, in which case there is nobody to return local winds to. This
    // has to happen before the records that hold them are cleared.
    if (SpeedTreeWindManager* winds = GetSpeedTreeWindManager())
        for (TreeWindRecord& record : m_WindRecords)
            if (record.localWind != nullptr)
                winds->ReleaseLocalWind(record.localWind);
    m_WindRecords.clear();
    if (m_LODGroupManager != nullptr)
        m_LODGroupManager->Clear();
    m_PrototypeInfo.clear();
    // Last use of the pool memory was the destructor loop above, so the blocks can be freed now.
    ReleasePool();
}

// Brings settings that may have changed since the nodes were built up to date without rebuilding
// them: LOD settings, layer and billboard materials.
void TreeRenderer::PrepareCamera(int layer)
{
    if (m_LODGroupManager != nullptr)
    {
        // The trees have an LOD group manager of their own, so the global one's bias, maximum
        // level and fade duration are copied over to make both select alike.
        const LODGroupManager& global = ::GetLODGroupManager();
        m_LODGroupManager->SetLODBias(global.GetLODBias());
        m_LODGroupManager->SetMaximumLODLevel(global.GetMaximumLODLevel());
        m_LODGroupManager->SetCrossFadeAnimationDuration(global.GetCrossFadeAnimationDuration());
    }
    if (layer != m_Layer)
    {
        m_Layer = layer;
        // Nodes hold a copy of the layer, so a change has to be written into each of them.
        for (SceneNode& node : m_LODNodes)
            node.layer = GetLayer();
        for (SceneNode& node : m_SoftOcclusionNodes)
            node.layer = GetLayer();
    }
    if (m_BillboardBatches.empty())
        return;
    BillboardBatchManager& manager = GetBillboardBatchManager();
    const std::vector<TreeInstance>& trees = m_Database->GetInstances();
    for (BillboardBatchNode& batch : m_BillboardBatches)
    {
        Zelva::Material* material = BatchMaterial(manager, batch.batchIndex);
        // Compared by ID, where 0 stands for no usable material, so both a gained and a lost
        // material are noticed.
        if (InstanceIDOf(material) == batch.material)
            continue;
        batch.material = InstanceIDOf(material);
        for (int at : batch.lodNodes)
        {
            auto* renderer = static_cast<LODTreeBillboardRenderer*>(m_LODNodes[size_t(at)].renderer);
            renderer->SetBillboardMaterial(material);
            const TreeInstance& tree = trees[size_t(renderer->GetInstance())];
            // Same condition as at creation: no material or a zero scale hides the billboard.
            m_LODNodeDisabled[size_t(at)] =
                material == nullptr || tree.widthScale == 0.0f || tree.heightScale == 0.0f;
        }
    }
}

// Resolves the wind asset IDs again and, if any result differs, copies the new pointers into the
// trees' wind records. A record whose asset is gone gets null, and GetWindBlock then returns no
// wind for it.
void TreeRenderer::RefreshWindAssets()
{
    bool changed = false;
    for (PrototypeRenderInfo& info : m_PrototypeInfo)
    {
        SpeedTreeWindAsset* resolved = PPtr<SpeedTreeWindAsset>::FromInstanceID(info.windAsset);
        if (resolved != info.resolvedWindAsset)
        {
            info.resolvedWindAsset = resolved;
            changed = true;
        }
    }
    if (!changed)
        return;
    for (TreeWindRecord& record : m_WindRecords)
        record.windAsset = record.prototype < m_PrototypeInfo.size()
                               ? m_PrototypeInfo[record.prototype].resolvedWindAsset
                               : nullptr;
}

// Stores the number of the LOD data set and stamps it on the LOD nodes. Set 0 is special:
// CollectRenderers then tests the levels itself instead of passing all enabled nodes on.
void TreeRenderer::SetLODDataSet(int set)
{
    if (m_LODGroupManager == nullptr || set == m_LODDataSet)
        return;
    m_LODDataSet = set;
    for (SceneNode& node : m_LODNodes)
        node.lodDataSet = uint16_t(set);
}

void TreeRenderer::SelectLODLevels(const CullingParameters& parameters, int32_t camera, double realTime,
                                   float deltaTime)
{
    // Cleared first, so without an LOD group manager no stale selection remains.
    m_SelectedLevels = nullptr;
    m_SelectedLevelCount = 0;
    if (m_LODGroupManager == nullptr)
        return;
    const LODDataRecord record = m_LODGroupManager->PrepareLODData(parameters, camera, realTime, deltaTime);
    // Points at the manager's masks, one per LOD group. The next CollectRenderers uses the pointer
    // and drops it, so the selection is good for a single collection.
    m_SelectedLevels = record.selectedMasks;
    m_SelectedLevelCount = record.count;
}

// Appends the drawable nodes and their bounds in step, so entry n of one belongs to entry n of the
// other. Soft-occlusion trees come from the near list only; LOD trees take one of two ways
// depending on the data set.
void TreeRenderer::CollectRenderers(std::vector<SceneNode>& nodes, std::vector<AABB>& bounds)
{
    for (int i : m_NearInstances)
    {
        const int s = size_t(i) < m_InstanceSlots.size() ? m_InstanceSlots[size_t(i)] : -1;
        if (s < 0 || size_t(s) >= m_SoftOcclusionNodes.size() || m_SoftOcclusionDisabled[size_t(s)] != 0)
            continue;
        nodes.push_back(m_SoftOcclusionNodes[size_t(s)]);
        bounds.push_back(m_SoftOcclusionBounds[size_t(s)]);
    }
    // With a nonzero set, all enabled nodes go out with their level masks and data set number, and
    // no level is chosen here.
    if (m_LODDataSet != 0)
        for (size_t n = 0; n < m_LODNodes.size(); ++n)
            if (m_LODNodeDisabled[n] == 0)
            {
                nodes.push_back(m_LODNodes[n]);
                bounds.push_back(m_LODBounds[n]);
            }
    // With set 0 a node goes out only if one of its levels is selected: mask 4 against a selection
    // of 6 gives 4 and is kept, mask 1 gives 0 and is skipped. Without a prior SelectLODLevels no
    // LOD node is added.
    if (m_LODDataSet == 0 && m_SelectedLevels != nullptr)
        for (size_t n = 0; n < m_LODNodes.size(); ++n)
        {
            const SceneNode& node = m_LODNodes[n];
            if (m_LODNodeDisabled[n] != 0 || node.lodGroupIndex >= m_SelectedLevelCount ||
                (node.lodMask & 0xFF & m_SelectedLevels[node.lodGroupIndex]) == 0)
                continue;
            // The mask is cleared in a copy because the level is already chosen; the stored node
            // keeps its own for the next collection.
            SceneNode selected = node;
            selected.lodMask = 0;
            nodes.push_back(selected);
            bounds.push_back(m_LODBounds[n]);
        }
    m_SelectedLevels = nullptr;
    m_SelectedLevelCount = 0;
    // Marks all wind as out of date, so GetWindBlock computes it again at the first request after
    // each collection.
    for (TreeWindRecord& record : m_WindRecords)
        record.flags = 0;
}

// Returns a tree's wind block for its mesh levels or its billboard, computing the wind on the
// first request and reusing it afterwards. An index of -1, or a record without an asset, gives a
// default result.
TreeRenderer::WindBlock TreeRenderer::GetWindBlock(int index, bool billboard)
{
    WindBlock result;
    if (index < 0 || size_t(index) >= m_WindRecords.size())
        return result;
    TreeWindRecord& record = m_WindRecords[size_t(index)];
    if (record.windAsset == nullptr)
        return result;
    if ((record.flags & TreeWindRecord::kComputedThisFrame) == 0)
    {
        SpeedTreeWindManager* winds = GetSpeedTreeWindManager();
        const SpeedTreeWind* wind =
            winds != nullptr
                ? winds->GetInstanceWind(record.phases, record.localWind, record.bounds, *record.windAsset)
                : nullptr;
        if (wind != nullptr)
            record.flags |= TreeWindRecord::kWindFound;
        // Set even if no wind was found, so the lookup is not repeated for the tree's other
        // renderers. One flag covers both blocks, which is why both are filled here whichever was
        // asked for.
        record.flags |= TreeWindRecord::kComputedThisFrame;
        if (!record.meshBlock.IsEmpty())
        {
            SetSpeedTreeWindProperties(record.meshBlock, true, false, wind, record.phases);
            // The hash has to be computed after the properties are written, or it would describe
            // the old values.
            record.meshBlock.ComputeHash();
        }
        if (!record.billboardBlock.IsEmpty())
        {
            SetSpeedTreeWindProperties(record.billboardBlock, true, true, wind, record.phases);
            record.billboardBlock.ComputeHash();
        }
    }
    // The address of a block inside m_WindRecords; it stays valid until that vector is changed.
    result.block = billboard ? &record.billboardBlock : &record.meshBlock;
    result.hasWind = (record.flags & TreeWindRecord::kWindFound) != 0;
    result.phase = record.phases.phases[0];
    return result;
}

// Attaches wind to the renderers that passed culling, so unseen trees cost no wind computation.
// Has to run after CollectRenderers, which resets the wind flags. Each node below doneCount must
// hold an LODTreeRendererBase or null.
void PrepareVisibleTreeRenderers(const IndexList& visible, const SceneNode* nodes, uint8_t* done,
                                 size_t doneCount)
{
    for (int v = 0; v < visible.size; ++v)
    {
        const int at = visible.indices[v];
        // The done flags let several visible lists over the same nodes be passed in turn, with
        // each node prepared once; the caller has to start them at 0.
        if (at < 0 || size_t(at) >= doneCount || done[at] != 0)
            continue;
        done[at] = 1;
        auto* base = static_cast<LODTreeRendererBase*>(nodes[at].renderer);
        if (base == nullptr || base->GetKind() == LODTreeRendererBase::kSoftOcclusion)
            continue;
        // GetWindBlock writes to the owner's wind records, so const has to be removed.
        TreeRenderer& owner = const_cast<TreeRenderer&>(base->GetOwner());
        // A renderer whose material has no wind asks for record -1 and gets the default result,
        // even if its tree has a record.
        const int record = base->GetNoWind() ? -1 : base->GetWindRecord();
        if (base->GetKind() == LODTreeRendererBase::kMeshLevel)
        {
            const TreeRenderer::WindBlock wind = owner.GetWindBlock(record, false);
            static_cast<LODTreeMeshRenderer*>(base)->SetWindBlock(wind.block, wind.hasWind);
        }
        else
        {
            const TreeRenderer::WindBlock wind = owner.GetWindBlock(record, true);
            static_cast<LODTreeBillboardRenderer*>(base)->SetWindBlock(wind.block, wind.phase);
        }
    }
}

// Moves, scales or turns one tree in place, leaving its nodes where they are in the arrays.
// Nothing is done while a rebuild is pending or if the tree has no renderers.
void TreeRenderer::UpdateTreeInstance(int i)
{
    if (m_Database == nullptr || m_RebuildRenderers || i < 0 || size_t(i) >= m_InstanceSlots.size() ||
        m_InstanceSlots[size_t(i)] < 0)
        return;
    const int s = m_InstanceSlots[size_t(i)];
    const TreeInstance& tree = m_Database->GetInstances()[size_t(i)];
    if (tree.index < 0 || size_t(tree.index) >= m_Database->GetPrototypes().size())
        return;
    // The prototype's type tells which node array the slot refers to.
    if (m_Database->GetPrototypes()[size_t(tree.index)].type == TreeDatabase::kPrototypeSoftOcclusion)
    {
        UpdateSoftOcclusionInstance(i);
        return;
    }
    if (size_t(s) >= m_LODNodes.size())
        return;
    const TreeDatabase::Prototype& P = m_Database->GetPrototypes()[size_t(tree.index)];
    LODGroup* group = P.lodGroup;
    auto* first = static_cast<LODTreeRendererBase*>(m_LODNodes[size_t(s)].renderer);
    // Also catches a slot whose tree ended up with no nodes, as it would then point at the next
    // tree's first node.
    if (group == nullptr || first->GetInstance() != i)
        return;
    const Vector3f p = TreeInstanceRoot(tree, m_Position, m_TerrainSize);
    const AABB scaled = ScaledBounds(P, tree);
    const bool degenerate = tree.widthScale == 0.0f || tree.heightScale == 0.0f;
    if (first->GetWindRecord() >= 0 && size_t(first->GetWindRecord()) < m_WindRecords.size())
        m_WindRecords[size_t(first->GetWindRecord())].bounds =
            AABB(scaled.GetCenter() + p, scaled.GetExtent());
    LODGroupRecordSource source;
    FillLODSource(source, *group, p, LODSize(*group, P, tree));
    // Overwrites the tree's existing LOD record, so the index stored in its nodes stays valid.
    m_LODGroupManager->UpdateLODGroupRecord(m_LODNodes[size_t(s)].lodGroupIndex, source);
    Matrix4x4f M;
    M.SetTRS(p, RotationAboutY(tree.rotation), InstanceScale(P, tree));
    // A tree's nodes lie next to each other, so the walk starts at its slot and stops at the first
    // node of another instance.
    for (size_t n = size_t(s); n < m_LODNodes.size(); ++n)
    {
        auto* renderer = static_cast<LODTreeRendererBase*>(m_LODNodes[n].renderer);
        if (renderer->GetInstance() != i)
            break;
        bool disabled = degenerate;
        if (renderer->GetKind() == LODTreeRendererBase::kMeshLevel)
        {
            auto* mesh = static_cast<LODTreeMeshRenderer*>(renderer);
            Matrix4x4f world;
            MultiplyMatrices4x4(&M, &mesh->GetLocalMatrix(), &world);
            // The mesh's local box does not change with the tree; SetPlacement derives the new
            // world box from it.
            mesh->SetPlacement(world, mesh->GetTransformInfoDoNotUpdate().localAABB);
        }
        else
        {
            // The billboard follows the instance: its place, size and turn (a rebuild would
            // give it the same), not only its bounds.
            auto* billboard = static_cast<LODTreeBillboardRenderer*>(renderer);
            billboard->SetShape(P.scale.x * tree.widthScale, P.scale.y * tree.heightScale, tree.rotation);
            Matrix4x4f translation;
            translation.SetTranslate(p);
            billboard->SetPlacement(translation, scaled);
            Zelva::Material* material =
                PPtr<Zelva::Material>::FromInstanceID(renderer->GetMaterial(0).GetInstanceID());
            disabled = disabled || material == nullptr;
        }
        m_LODNodeDisabled[n] = disabled ? 1 : 0;
        // Written straight into the cached bounds, which would otherwise keep the old place for
        // culling.
        renderer->GetWorldAABB(m_LODBounds[n]);
    }
}

// Billboard registrations, local winds, renderers and pool blocks are not released by member
// destructors, so DestroyRenderers has to run here. The tree BSP, the far billboard meshes and the
// billboard material are owned by this object and destroyed with it.
TreeRenderer::~TreeRenderer()
{
    DestroyRenderers();
    DestroyTreeBSP(m_Root);
    for (Mesh* mesh : m_FarBillboardMeshes)
        Object::DestroySingleObject(mesh);
    if (m_BillboardMaterial != nullptr)
        Object::DestroySingleObject(m_BillboardMaterial);
}
