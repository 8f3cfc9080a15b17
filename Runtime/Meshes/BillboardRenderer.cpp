/*
 * Draws billboard objects through the shared batch manager, holding one manager entry while a
 * renderer is in the scene. Entering the scene takes an entry index from the manager and links the
 * renderer into a map keyed by that index. Before a camera renders, a callback walks the map and
 * hands each entry's batch material to its renderers when it has changed. Drawing needs that
 * material and index: one instance goes through the device's world matrix, and several go through
 * the manager's begin, add and end calls. Changing or reloading the asset gives the old entry back
 * before a new one is taken.
 */
#include "Runtime/Meshes/BillboardRenderer.h"

#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/BatchInstance.h"
#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <cmath>
#include <map>
#include <memory>

namespace
{
void RegisterBillboardRendererClassOnly()
{
    BillboardRenderer::RegisterClass();
}

// Registered for this class's ID only, which is what makes the cast of the receiver valid.
void BillboardDeletedHandler(void* receiver, int, MessageData&)
{
    static_cast<BillboardRenderer*>(receiver)->OnAssetDeleted();
}

void BillboardBoundsHandler(void* receiver, int, MessageData&)
{
    static_cast<BillboardRenderer*>(receiver)->OnAssetBoundsChanged();
}
// The renderers showing each batch-manager entry and the material last handed to them.
struct RendererMapEntry
{
    // Links nodes that live inside the renderers and owns none of them, so a renderer has to
    // unlink its node before it is destroyed.
    List<Object> renderers;
    // Never a real material: the first refresh of a new entry always hands one out.
    Zelva::Material* lastMaterial = reinterpret_cast<Zelva::Material*>(intptr_t(-1));
};
std::map<int, std::unique_ptr<RendererMapEntry>>& RendererMap()
{
    static std::map<int, std::unique_ptr<RendererMapEntry>> map;
    return map;
}

void RendererMapCameraCallback(Camera*)
{
    RefreshBillboardRendererMap();
}

// The map's refresh runs after the manager's: the manager registers its camera callback
// when it is created, which the first registration (below) does before adding this one.
bool s_RendererMapCallbackRegistered = false;

void EnsureRendererMapCallback()
{
    if (s_RendererMapCallbackRegistered)
        return;
    s_RendererMapCallbackRegistered = true;
    GetBillboardBatchManager();
    GlobalCallbacks::Get().beforeCameraRender.Register(RendererMapCameraCallback);
}
} // namespace

// Keeps the renderers' cached materials in step with the manager. The cost is one pointer
// comparison per entry while nothing changes; the renderer lists are walked only when the manager
// answers a different material.
void RefreshBillboardRendererMap()
{
    auto& map = RendererMap();
    if (map.empty())
        return;
    // Entries without renderers go first, so the manager is not asked for the material of an index
    // that nobody here holds any more.
    for (auto it = map.begin(); it != map.end();)
        it = it->second->renderers.empty() ? map.erase(it) : std::next(it);
    for (auto& item : map)
    {
        Zelva::Material* material = GetBillboardBatchManager().GetRendererMaterial(item.first);
        if (material == item.second->lastMaterial)
            continue;
        item.second->lastMaterial = material;
        List<Object>& list = item.second->renderers;
        for (ListNode<Object>* node = list.front(); node != list.end(); node = node->GetNext())
            static_cast<BillboardRenderer*>(node->GetData())->SetBatchMaterial(material);
    }
}

void CleanupBillboardRendererMap()
{
    // The lists are emptied before the map entries that contain them are destroyed, so no
    // renderer's node stays linked into a dead list.
    for (auto& item : RendererMap())
        item.second->renderers.Clear();
    RendererMap().clear();
    if (s_RendererMapCallbackRegistered)
        GlobalCallbacks::Get().beforeCameraRender.Unregister(RendererMapCameraCallback);
    // With the flag cleared, the next renderer to register adds the camera callback again.
    s_RendererMapCallbackRegistered = false;
}

void RegisterBillboardRendererClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(BillboardRenderer::GetClassIDStatic(),
                                    &RegisterBillboardRendererClassOnly, &BillboardRenderer::InitializeClass,
                                    nullptr, nullptr);
}

BillboardRenderer::BillboardRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererBillboard, label, mode)
{
}

BillboardRenderer::~BillboardRenderer()
{
    // The node is a member of this object, so it must leave the map entry's list before its memory
    // goes.
    m_RendererListNode.RemoveFromList();
}

void BillboardRenderer::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(BillboardRenderer::GetClassIDStatic(), kDidDeleteBillboard,
                                              &BillboardDeletedHandler, 0);
    Zelva::GameObject::RegisterMessageHandler(BillboardRenderer::GetClassIDStatic(),
                                              kDidModifyBillboardBounds, &BillboardBoundsHandler, 0);
}

template <class TransferFunction> void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Billboard, "m_Billboard");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(BillboardRenderer)

void BillboardRenderer::MainThreadCleanup()
{
    // The entry reference and the asset's observer link are both given up before the base class
    // cleans up.
    if (m_Registered)
    {
        RemoveFromBatchManager();
        m_Registered = false;
    }
    m_AssetNode.RemoveFromList();
    Renderer::MainThreadCleanup();
}

void BillboardRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    RefreshCachedAsset();
    // Loading may have replaced m_Billboard, so the entry is taken anew. The removal goes by the
    // stored index and not by the asset, so it releases the entry that was really held. The bounds
    // are reported here too because RefreshCachedAsset stays silent when the asset pointer is
    // unchanged.
    if (m_Registered)
    {
        RemoveFromBatchManager();
        AddToBatchManager();
        BoundsChanged();
    }
}

void BillboardRenderer::AddToBatchManager()
{
    EnsureRendererMapCallback();
    m_BillboardIndex = GetBillboardBatchManager().AddBillboard(m_Billboard.GetInstanceID());
    // Without an entry the renderer joins no list and the index stays -1, which the other methods
    // treat as nothing to release or fetch.
    if (m_BillboardIndex == -1)
        return;
    // Indexing the map creates a null pointer for a new index, and that null marks the first
    // renderer of an entry.
    std::unique_ptr<RendererMapEntry>& entry = RendererMap()[m_BillboardIndex];
    // A renderer joining an existing entry must copy the last material itself, because the refresh
    // skips entries whose material has not changed. The placeholder pointer is turned into null so
    // that it is never dereferenced.
    if (entry)
        m_BatchMaterial = entry->lastMaterial == reinterpret_cast<Zelva::Material*>(intptr_t(-1))
                              ? nullptr
                              : entry->lastMaterial;
    else
    {
        entry.reset(new RendererMapEntry());
        m_BatchMaterial = nullptr;
    }
    m_RendererListNode.RemoveFromList();
    entry->renderers.push_back(m_RendererListNode);
}

// Undoes AddToBatchManager. The index is reset to -1, so a second call does nothing and the
// manager's reference is released once. A list left empty here is erased from the map by the next
// refresh.
void BillboardRenderer::RemoveFromBatchManager()
{
    if (m_BillboardIndex == -1)
        return;
    m_RendererListNode.RemoveFromList();
    GetBillboardBatchManager().RemoveBillboard(m_BillboardIndex);
    m_BillboardIndex = -1;
    m_BatchMaterial = nullptr;
}

void BillboardRenderer::AddToScene()
{
    Renderer::AddToScene();
    // Tested after the base call, which may change the scene state. m_Registered pairs each add
    // with one removal.
    if (IsInScene() && !m_Registered)
    {
        AddToBatchManager();
        // Set even if the manager gave no entry: the flag means that the renderer is taking part,
        // while m_BillboardIndex tells whether it holds an entry.
        m_Registered = true;
    }
}

void BillboardRenderer::RemoveFromScene()
{
    Renderer::RemoveFromScene();
    if (!IsInScene() && m_Registered)
    {
        RemoveFromBatchManager();
        m_Registered = false;
    }
}

void BillboardRenderer::UpdateRenderer()
{
    Renderer::UpdateRenderer();
    // Asks the manager directly instead of waiting for the next camera callback, so a renderer
    // that has just joined already has its material.
    m_BatchMaterial = m_Registered && m_BillboardIndex != -1
                          ? GetBillboardBatchManager().GetRendererMaterial(m_BillboardIndex)
                          : nullptr;
}

// The material index is ignored, since a billboard has one batch material. With none, the result
// is the pointer for instance ID 0.
PPtr<Material> BillboardRenderer::GetMaterial(int) const
{
    return PPtr<Material>::FromInstanceID(m_BatchMaterial != nullptr ? m_BatchMaterial->GetInstanceID() : 0);
}

void BillboardRenderer::OnAssetBoundsChanged()
{
    // The dirty mark makes the next UpdateTransformInfo rebuild the world box, which depends on
    // the asset's size as well as on the transform.
    SetTransformDirty();
    BoundsChanged();
}

void BillboardRenderer::RefreshCachedAsset()
{
    BillboardAsset* asset = m_Billboard.IsNull() ? nullptr : static_cast<BillboardAsset*>(m_Billboard);
    if (asset == m_CachedAsset)
        return;
    m_CachedAsset = asset;
    SetTransformDirty();
    BoundsChanged();
    // The node sits in one observer list at a time, so it leaves the old asset's list before
    // joining the new one.
    m_AssetNode.RemoveFromList();
    if (asset != nullptr)
        asset->AddObserver(m_AssetNode);
}

void BillboardRenderer::SetBillboard(PPtr<BillboardAsset> billboard)
{
    if (billboard.GetInstanceID() == m_Billboard.GetInstanceID())
        return;
    // m_Registered is left as it is. A renderer outside the scene just stores the reference, and
    // AddToScene registers it later.
    if (m_Registered)
        RemoveFromBatchManager();
    m_Billboard = billboard;
    RefreshCachedAsset();
    if (m_Registered)
        AddToBatchManager();
}

void BillboardRenderer::UpdateLocalAABB()
{
    if (m_CachedAsset == nullptr)
    {
        m_TransformInfo.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    // The box is given as centre and half size, and its depth equals its width because the
    // billboard can turn to any side. Width 4, height 10 and bottom -1 give centre y 4 and half
    // sizes 2, 5, 2, so y runs from -1 to 9.
    const float width = m_CachedAsset->GetWidth(), height = m_CachedAsset->GetHeight();
    m_TransformInfo.localAABB = AABB(Vector3f(0.0f, m_CachedAsset->GetBottom() + height * 0.5f, 0.0f),
                                     Vector3f(width * 0.5f, height * 0.5f, width * 0.5f));
}

void BillboardRenderer::UpdateTransformInfo()
{
    // Read before the base call, which may clear the flag.
    const bool transformDirty = m_TransformDirty;
    Renderer::UpdateTransformInfo();
    if (!transformDirty)
        return;
    const Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const Vector3f scale = transform->GetWorldScaleLossy();
    m_ScaleX = scale.x;
    m_ScaleY = scale.y;
    const float yaw = QuaternionToEuler(transform->GetRotation()).y;
    const float twoPi = 6.2831854820251465f;
    // Wraps the yaw into one turn from zero, negative angles included: -1 divided by two pi has
    // floor -1, so the result is about 5.283.
    m_Rotation = yaw - std::floor(yaw / twoPi) * twoPi;
    // The billboard faces the camera: it takes the object's position and scale, never its
    // rotation.
    m_TransformInfo.worldMatrix.SetTRS(transform->GetPosition(), Quaternionf::identity(),
                                       Vector3f(m_ScaleX, m_ScaleY, m_ScaleX));
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

void BillboardRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_BatchMaterial == nullptr)
        return;
    BillboardBatchManager& manager = GetBillboardBatchManager();
    manager.ApplyPropertyBlocks(GetCustomProperties());
    // Position and scale come from the device's world matrix, which the render loop set.
    manager.RenderBillboard(channels, m_BillboardIndex, 1.0f, 1.0f, m_Rotation, m_Extra);
}

namespace
{
// Draws one run with the material of its first instance, so the run's instances need to share a
// batch material. An empty run is accepted and draws nothing.
void FlushBillboardRun(const BatchInstance* run, size_t count, const ChannelAssigns& channels)
{
    if (count == 0)
        return;
    if (count == 1)
    {
        // Render passes scales of 1 and no position, so the device needs this instance's matrix
        // first.
        GetGfxDevice().SetWorldMatrixAndType(run[0].worldMatrix, TransformType(run[0].transformType));
        static_cast<BillboardRenderer*>(run[0].renderer)->Render(0, channels);
        return;
    }
    BillboardBatchManager& manager = GetBillboardBatchManager();
    // A failed begin accepts no instance, so nothing is drawn.
    manager.BeginBatch(static_cast<BillboardRenderer*>(run[0].renderer)->GetBatchMaterial(), channels);
    for (size_t i = 0; i < count; ++i)
    {
        const BillboardRenderer* renderer = static_cast<const BillboardRenderer*>(run[i].renderer);
        const Matrix4x4f& m = run[i].worldMatrix;
        // Here the position is the matrix's translation column and the real scales are passed, as
        // no per-instance world matrix is set.
        manager.AddInstance(renderer->GetBillboardIndex(), Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)),
                            renderer->GetScaleX(), renderer->GetScaleY(), renderer->GetRotation(),
                            renderer->GetExtra());
    }
    manager.EndBatch();
}
} // namespace

// Splits the instances into consecutive runs that fit the vertex and index limits, keeping their
// order. The first instance's property block is applied up front and serves the runs of several
// instances; a run of one applies its own in Render.
void BillboardRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    if (data.instances == nullptr || data.count == 0 || data.instances[0].renderer == nullptr)
        return;
    BillboardBatchManager& manager = GetBillboardBatchManager();
    manager.ApplyPropertyBlocks(data.instances[0].renderer->GetCustomProperties());
    size_t begin = 0;
    int vertices = 0, indices = 0;
    for (size_t i = 0; i < data.count; ++i)
    {
        const BillboardRenderer* renderer = static_cast<const BillboardRenderer*>(data.instances[i].renderer);
        // An index without render data counts as zero vertices and indices, so it never forces a
        // split.
        const BillboardRenderData* rd = manager.GetBillboardData(renderer->GetBillboardIndex());
        const int v = rd != nullptr ? int(rd->vertexCount) : 0;
        const int k = rd != nullptr ? int(rd->indexCount) : 0;
        // A run is flushed before the entry that would take it past the 16-bit index range,
        // so no index of the run wraps.
        if (i > begin && vertices + v > kDynamicBatchMaxVertices)
        {
            FlushBillboardRun(data.instances + begin, i - begin, channels);
            begin = i;
            vertices = indices = 0;
        }
        vertices += v;
        indices += k;
        // The index limit is tested after adding, so the instance that crosses it still belongs to
        // the run being flushed. Without dynamic batching, three instances give three runs of one.
        if (!data.dynamicBatching || indices > kDynamicBatchMaxIndices)
        {
            FlushBillboardRun(data.instances + begin, i + 1 - begin, channels);
            begin = i + 1;
            vertices = indices = 0;
        }
    }
    // Draws what is left. If the last instance was already flushed, begin equals the count and the
    // run is empty.
    FlushBillboardRun(data.instances + begin, data.count - begin, channels);
}
