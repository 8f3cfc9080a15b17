/*
 * Connects renderer components to a renderer scene that is reached through installed function
 * pointers. Changes to visibility, enabling or activation put a renderer's list node on a shared
 * update list, and UpdateAllRenderersInternal later drains it through UpdateRenderer, which joins
 * the scene and pushes bounds, layer and LOD data to the node. Joining waits for that pass, while
 * leaving happens at once. A scene handle of -1 means "not in the scene" and guards the hook calls
 * that need a node. The sub-set table also decides placement: a non-empty one makes the static
 * batch root the renderer's transform.
 */
#include "Runtime/Meshes/Renderer.h"

#include "Runtime/Meshes/RendererAnimationBinding.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <algorithm>
#include <new>

namespace
{
// Every pointer starts as null, so each call below tests the one it is about to use.
RendererSceneHooks s_RendererSceneHooks;
RendererLODGroupHooks s_RendererLODGroupHooks;

// The update list (renderers to update in the next pass) and the deferred list (renderers a
// per-camera pass left listed, picked up by the next frame's pass).
struct RendererUpdateLists
{
    // Each root has to be initialised before use: the walks below end when the next element is the
    // root itself, which is also how an empty list looks.
    RendererUpdateLists()
    {
        listed.InitializeAsRoot();
        deferred.InitializeAsRoot();
    }
    ListElement listed;
    ListElement deferred;
};

RendererUpdateLists& GetRendererUpdateLists()
{
    // A function-local static is built on the first call, so the lists exist however early in
    // start-up a renderer asks for them.
    static RendererUpdateLists lists;
    return lists;
}

// Moves every element of from, in order, to the back of to.
void RendererListAppendAll(ListElement& from, ListElement& to)
{
    // Inserting an element takes it out of its old list, so from shrinks on each turn until its
    // root points at itself. With from = A, B and to = X, the result is X, A, B.
    while (from.GetNext() != &from)
        from.GetNext()->InsertInList(&to);
}

// Bit of the game object's supported-messages mask set by a component that handles the
// will-render-object message.
constexpr uint32_t kRendererWillRenderMessageBit = 16;

// The cast from void* adjusts nothing, so receiver must be the address of the Renderer itself and
// not that of its BaseRenderer part, which lies elsewhere in the object.
void RendererTransformChangedHandler(void* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->TransformChanged(0);
}

void RendererLayerChangedHandler(void* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->LayerChanged();
}

void RegisterRendererClassOnly()
{
    Renderer::RegisterClass();
}

// The class registry registers the renderer and its message handlers at start-up.
struct RendererClassHooks
{
    // Runs during static initialisation and therefore only hands over callbacks. InitializeClass
    // registers the animation bindings later, and the last argument is the function that deletes
    // them again.
    RendererClassHooks()
    {
        RegisterInitializeClassCallback(Renderer::GetClassIDStatic(), &RegisterRendererClassOnly,
                                        &Renderer::InitializeClass, nullptr,
                                        &CleanupRendererAnimationBindings);
    }
} s_RendererClassHooks;
} // namespace

void SetRendererSceneHooks(const RendererSceneHooks& hooks)
{
    // Replaces the whole set, so a default-constructed argument uninstalls every hook. Handles
    // that renderers already hold are kept and will be passed to the new functions.
    s_RendererSceneHooks = hooks;
}

const RendererSceneHooks& GetRendererSceneHooks()
{
    return s_RendererSceneHooks;
}

void SetRendererLODGroupHooks(const RendererLODGroupHooks& hooks)
{
    s_RendererLODGroupHooks = hooks;
}

Renderer::Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode)
    : Zelva::Component(label, mode), BaseRenderer(type)
{
    m_ReflectionProbeUsage = kReflectionProbesBlendProbes;
    m_LightProbeMode = kLightProbesBlend;
}

Renderer::~Renderer()
{
    // The list links neighbouring renderers through this member, so the node has to be unlinked
    // before its memory goes.
    m_ListNode.RemoveFromList();
    ClearPropertyBlock();
}

void Renderer::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(Renderer::GetClassIDStatic(), kTransformChanged,
                                              &RendererTransformChangedHandler, kMessageParamInt);
    Zelva::GameObject::RegisterMessageHandler(Renderer::GetClassIDStatic(), kLayerChanged,
                                              &RendererLayerChangedHandler, 0);
    RegisterRendererAnimationBindings();
}

// The same code reads, writes and remaps references, so the order of the calls and of the Align
// steps is the stream layout. Enum fields go through a local of fixed width: writing sends the
// current value and stores it back unchanged, while reading replaces it.
template <class TransferFunction> void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Align();
    uint8_t castShadows = uint8_t(m_ShadowCastingMode);
    transfer.Transfer(castShadows, "m_CastShadows");
    m_ShadowCastingMode = ShadowCastingMode(castShadows);
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Align();
    transfer.Transfer(m_LightmapIndices.indices[kStaticLightmap], "m_LightmapIndex", 0x800001);
    transfer.Transfer(m_LightmapIndices.indices[kDynamicLightmap], "m_LightmapIndexDynamic", 0x800001);
    transfer.Transfer(m_LightmapST[kStaticLightmap], "m_LightmapTilingOffset", 0x800001);
    transfer.Transfer(m_LightmapST[kDynamicLightmap], "m_LightmapTilingOffsetDynamic", 0x800001);
    // The list holds references under the renderer interface's material name; the stream
    // carries them as references to the material class.
    dynamic_array<PPtr<Zelva::Material>> materials(GetMemoryLabel());
    // The entries may start uninitialised because the loop below sets every one of them.
    materials.resize_uninitialized(m_Materials.size());
    for (size_t i = 0; i < m_Materials.size(); ++i)
        materials[i].SetInstanceID(m_Materials[i].GetInstanceID());
    transfer.Transfer(materials, "m_Materials");
    // Reading can change the length, so the member list follows the transferred one. A renderer
    // with 1 material that reads a list of 3 ends up with 3 slots.
    m_Materials.resize_uninitialized(materials.size());
    for (size_t i = 0; i < materials.size(); ++i)
        m_Materials[i].SetInstanceID(materials[i].GetInstanceID());
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHideInEditorMask);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
    // Stored as a bool: only the blend mode counts as "use light probes".
    bool useLightProbes = m_LightProbeMode == kLightProbesBlend;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    transfer.Align();
    // The mode is left alone while writing, because the bool cannot express every mode: one that
    // is neither off nor blend would otherwise become off merely by being saved.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        m_LightProbeMode = useLightProbes ? kLightProbesBlend : kLightProbesOff;
    int32_t reflectionProbeUsage = int32_t(m_ReflectionProbeUsage);
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
    m_ReflectionProbeUsage = ReflectionProbeUsage(reflectionProbeUsage);
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Align();
    // Only the layer's ID is stored. The value it sorts by is not, and AwakeFromLoad looks it up
    // again from the ID.
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Renderer)

void Renderer::MainThreadCleanup()
{
    m_ListNode.RemoveFromList();
    // The group is told while the pointer is still set, since the hook needs both objects; only
    // then is the pointer cleared.
    if (m_LODGroup != nullptr && s_RendererLODGroupHooks.removeRenderer != nullptr)
        s_RendererLODGroupHooks.removeRenderer(*m_LODGroup, *this);
    m_LODGroup = nullptr;
    Zelva::Component::MainThreadCleanup();
}

// Brings derived state back in line with the transferred fields: scene membership, the cached
// sorting layer value, the place in the update list and the sorting key.
void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Zelva::Component::AwakeFromLoad(mode);
    // A live renderer may have had m_Enabled changed under it. Passing the unchanged flag to
    // SetVisible re-checks eligibility, so a renderer that is now disabled leaves the scene here.
    if ((mode & kDidLoadFromDisk) == 0)
        SetVisible(m_VisibleFlag);
    if ((mode & (kDidLoadFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad)) != 0)
    {
        // Without a tag manager the previous cached value stays in use.
        if (const TagManager* tags = GetTagManager())
            m_CachedSortingLayer = short(tags->GetSortingLayerValueFromUniqueID(m_SortingLayerID));
    }
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    // Listing asks only for an active game object. A disabled renderer can be listed too;
    // UpdateRenderer then finds it ineligible and keeps it out of the scene.
    UpdateManagerState(gameObject != nullptr && gameObject->IsActive());
    UpdateGlobalLayeringData();
}

void Renderer::CheckConsistency()
{
    Zelva::Component::CheckConsistency();
    HealSubsetIndices();
}

// Updates a node that already exists. A renderer outside the scene needs nothing here, because
// UpdateSceneHandle reads the mask when it joins. A mask of 20 (16 + 4) turns the flag on, a mask
// of 15 turns it off.
void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    if (m_SceneHandle != -1 && s_RendererSceneHooks.setWillRender != nullptr)
        s_RendererSceneHooks.setWillRender(m_SceneHandle, (mask & kRendererWillRenderMessageBit) != 0);
}

void Renderer::Deactivate(Zelva::DeactivateOperation operation)
{
    Zelva::Component::Deactivate(operation);
    RemoveFromScene();
    // A renderer that is queued but has not joined yet has no handle, so RemoveFromScene does
    // nothing for it; unlinking the node is what cancels its pending update.
    m_ListNode.RemoveFromList();
}

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(kRendererBecameVisibleEvent);
    SendMessage(kBecameVisible);
}

// Reverses the last two steps of RendererBecameVisible: there the event precedes the message, here
// the message precedes the event. The base part goes first in both, so listeners see the new
// state.
void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    SendMessage(kBecameInvisible);
    InvokeEvent(kRendererBecameInvisibleEvent);
}

int Renderer::GetLayer() const
{
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
}

PPtr<Material> Renderer::GetMaterial(int index) const
{
    if (index < 0 || size_t(index) >= m_Materials.size())
        return PPtr<Material>();
    return m_Materials[size_t(index)];
}

// With the table {4, 5}, index 1 gives 5 and index 2 gives 2. An empty table maps every index to
// itself, and a negative index comes back unchanged.
int Renderer::GetSubsetIndex(int materialIndex) const
{
    if (materialIndex >= 0 && size_t(materialIndex) < m_SubsetIndices.size())
        return int(m_SubsetIndices[size_t(materialIndex)]);
    return materialIndex;
}

// --- scene membership -------------------------------------------------------------------

bool Renderer::IsEligibleForScene() const
{
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    return m_Enabled && m_VisibleFlag && gameObject != nullptr && gameObject->IsActive();
}

void Renderer::SetVisible(bool visible)
{
    m_VisibleFlag = visible;
    const bool eligible = IsEligibleForScene();
    // Compares the wanted state with actual membership, not with the list. A renderer that is
    // queued and turns ineligible before the pass returns here still listed, and UpdateRenderer's
    // own check keeps it out of the scene.
    if (eligible == IsInScene())
        return;
    if (eligible)
    {
        // A node already waiting in either list keeps its place. Otherwise it is inserted before
        // the current first element, which makes it the new first; in an empty list that element
        // is the root.
        if (!m_ListNode.IsInList())
            m_ListNode.InsertInList(GetRendererUpdateLists().listed.GetNext());
        return;
    }
    RemoveFromScene();
    m_ListNode.RemoveFromList();
    InvokeEvent(kRendererBecameInvisibleEvent);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // The visible flag is passed back unchanged, just to have eligibility worked out again with
    // the new m_Enabled.
    SetVisible(m_VisibleFlag);
}

void Renderer::UpdateManagerState(bool listed)
{
    ListElement& root = GetRendererUpdateLists().listed;
    if (!listed)
    {
        m_ListNode.RemoveFromList();
        return;
    }
    // When the node is already first, root.GetNext() is the node itself, and the insert below
    // would be asked to place it before itself.
    if (root.GetNext() == &m_ListNode)
        return;
    m_ListNode.InsertInList(root.GetNext());
}

// Visits each listed renderer once. With A, B, C listed and B listing itself again during its
// update, the walk still runs A, B, C; B is then moved to the deferred list and waits for a pass
// with includeDeferred set.
void Renderer::UpdateAllRenderersInternal(bool includeDeferred)
{
    RendererUpdateLists& lists = GetRendererUpdateLists();
    if (includeDeferred)
        RendererListAppendAll(lists.deferred, lists.listed);

    // Renderers that re-list themselves while updating go to the front, before the walk's
    // position, so this pass does not visit them again.
    ListElement* root = &lists.listed;
    for (ListElement* element = root->GetNext(); element != root;)
    {
        // Read before the element is unlinked, since its own links are of no use afterwards. The
        // walk relies on next staying listed while UpdateRenderer runs.
        ListElement* next = element->GetNext();
        // Unlinked before the update so that the renderer can list itself again from inside it;
        // SetVisible skips nodes that are still in a list.
        element->RemoveFromList();
        // The downcast holds because only RendererListNode members are ever inserted in these
        // lists.
        static_cast<RendererListNode*>(element)->GetOwner()->UpdateRenderer();
        element = next;
    }
    RendererListAppendAll(lists.listed, lists.deferred);
}

void Renderer::UpdateRenderer()
{
    if (IsEligibleForScene())
    {
        // AddToScene must come first, since UpdateSceneHandle returns at once without a handle.
        // For a renderer already in the scene the first call does nothing and the second one
        // refreshes its node.
        AddToScene();
        UpdateSceneHandle();
    }
    else
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    // When the scene refuses and returns -1, the renderer simply stays outside, and its next
    // UpdateRenderer tries again.
    if (m_SceneHandle == -1 && s_RendererSceneHooks.addRenderer != nullptr)
        m_SceneHandle = s_RendererSceneHooks.addRenderer(this);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == -1)
        return;
    // Read while the node still exists; the answer is needed after it has been removed.
    const bool wasVisible = IsVisibleInScene();
    if (s_RendererSceneHooks.removeRenderer != nullptr)
        s_RendererSceneHooks.removeRenderer(m_SceneHandle);
    // Cleared before the notification, so listeners find IsInScene() false and a nested
    // RemoveFromScene returns immediately.
    m_SceneHandle = -1;
    if (wasVisible)
        RendererBecameInvisible();
}

void Renderer::UpdateSceneHandle()
{
    if (m_SceneHandle == -1)
        return;
    AABB bounds;
    // The world bounds are fetched before any hook runs, so the node receives the current box and
    // not the one it joined with.
    GetWorldAABB(bounds);
    if (s_RendererSceneHooks.setBounds != nullptr)
        s_RendererSceneHooks.setBounds(m_SceneHandle, bounds);
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    const bool wantsWillRender =
        gameObject != nullptr && (gameObject->GetSupportedMessages() & kRendererWillRenderMessageBit) != 0;
    if (s_RendererSceneHooks.setWillRender != nullptr)
        s_RendererSceneHooks.setWillRender(m_SceneHandle, wantsWillRender);
    if (s_RendererSceneHooks.setLayer != nullptr)
        s_RendererSceneHooks.setLayer(m_SceneHandle, GetLayer());
    UpdateLODGroup();
}

// SetLODGroup only stores the pointer, so a renderer already in the scene needs this call, or its
// next update, for the node to follow.
void Renderer::UpdateLODGroup()
{
    if (m_SceneHandle == -1)
        return;
    // A renderer that joins the scene after its group keeps the group's levels.
    int index = 0;
    // Index and mask stay 0 without a group, which also resets a node whose renderer has left its
    // group.
    int mask = 0;
    if (m_LODGroup != nullptr && s_RendererLODGroupHooks.getLODInfo != nullptr)
        s_RendererLODGroupHooks.getLODInfo(*m_LODGroup, *this, index, mask);
    if (s_RendererSceneHooks.setLOD != nullptr)
        s_RendererSceneHooks.setLOD(m_SceneHandle, uint16_t(index), mask);
}

void Renderer::LayerChanged()
{
    if (m_SceneHandle != -1 && s_RendererSceneHooks.setLayer != nullptr)
        s_RendererSceneHooks.setLayer(m_SceneHandle, GetLayer());
}

void Renderer::MarkBoundsDirtyInScene()
{
    if (m_SceneHandle != -1 && s_RendererSceneHooks.setDirty != nullptr)
        s_RendererSceneHooks.setDirty(m_SceneHandle);
}

void Renderer::TransformChanged(int)
{
    // Both flags are set before the node is queued, so a refresh finds the cached placement and
    // bounds already marked stale.
    SetTransformDirty();
    SetBoundsDirty();
    MarkBoundsDirtyInScene();
}

void Renderer::BoundsChanged()
{
    SetBoundsDirty();
    MarkBoundsDirtyInScene();
}

// --- placement ----------------------------------------------------------------------------

Transform* Renderer::GetTransformPtr() const
{
    // A non-empty sub-set table is what marks a renderer as statically batched; setting the batch
    // root alone changes nothing. With a table but no root the result is null, not the game
    // object's transform, and callers then use the identity.
    if (!m_SubsetIndices.empty())
        return m_StaticBatchRoot.IsNull() ? nullptr : static_cast<Transform*>(m_StaticBatchRoot);
    const Zelva::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
}

void Renderer::UpdateTransformInfo()
{
    if (m_TransformDirty)
    {
        // A statically batched renderer without a root (or a renderer without a transform)
        // is placed by the identity.
        if (const Transform* transform = GetTransformPtr())
            m_TransformInfo.transformType =
                uint32_t(transform->CalculateTransformMatrix(m_TransformInfo.worldMatrix));
        else
        {
            m_TransformInfo.worldMatrix.SetIdentity();
            m_TransformInfo.transformType = kNoScaleType;
        }
    }
    // The local box has to be current before the next step, which derives the world box from it.
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Runs even when neither flag is set. A local box centred on the origin under a pure
    // translation by (5, 0, 0) gives a world box centred on (5, 0, 0) with the same extent.
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

// Asks the transform directly and not the cached m_TransformInfo, so it does not depend on
// UpdateTransformInfo having run.
Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::CreateIdentity();
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    const Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::CreateIdentity();
}

Vector3f Renderer::GetLightProbeInterpolationPosition()
{
    if (!m_ProbeAnchor.IsNull())
    {
        // A reference can be set and still resolve to no object, so the resolved pointer is tested
        // as well; in that case the bounds decide.
        if (const Transform* anchor = static_cast<Transform*>(m_ProbeAnchor))
            return anchor->GetPosition();
    }
    AABB bounds;
    GetWorldAABB(bounds);
    // One infinite or NaN component in the centre or the extent is enough to fall back to the
    // origin.
    if (IsFinite(bounds.GetCenter()) && IsFinite(bounds.GetExtent()))
        return bounds.GetCenter();
    return Vector3f(0.0f, 0.0f, 0.0f);
}

// --- materials ------------------------------------------------------------------------------

void Renderer::SetMaterialCount(int count)
{
    // A negative count is treated as 0.
    count = std::max(count, 0);
    if (size_t(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(size_t(count), PPtr<Material>());
    // Must follow the resize, because the table is fitted to the new material count. It marks the
    // bounds stale only when it changes the table, hence the separate call below.
    HealSubsetIndices();
    BoundsChanged();
}

void Renderer::SetMaterial(PPtr<Material> material, int index)
{
    if (index >= 0 && size_t(index) < m_Materials.size())
        m_Materials[size_t(index)] = material;
}

// Stores both lists as given. Lengths are not matched and the bounds are not marked stale here, so
// a caller that needs either follows up with HealSubsetIndices or BoundsChanged.
void Renderer::SetMaterialArray(const dynamic_array<PPtr<Material>>& materials,
                                const dynamic_array<uint32_t>& subsets)
{
    m_Materials.assign(materials.begin(), materials.end());
    m_SubsetIndices.assign(subsets.begin(), subsets.end());
}

void Renderer::HealSubsetIndices()
{
    // An empty table stays empty: filling it would turn an ordinary renderer into a statically
    // batched one.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t oldSize = m_SubsetIndices.size();
    m_SubsetIndices.resize_uninitialized(m_Materials.size());
    // Added entries map to their own index: {3, 4} with 4 materials becomes {3, 4, 2, 3}. With
    // fewer materials the table is cut and the loop does not run; with none it becomes empty,
    // which ends static batching.
    for (size_t i = oldSize; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = uint32_t(i);
    BoundsChanged();
}

void Renderer::SetSubsetIndex(int materialIndex, int subsetIndex)
{
    // A missing table is first filled with the identity mapping, so one entry can change without
    // moving the others. With 3 materials, SetSubsetIndex(1, 7) yields {0, 7, 2}, and from then on
    // the renderer counts as statically batched. This happens even when materialIndex is out of
    // range.
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (materialIndex >= 0 && size_t(materialIndex) < m_SubsetIndices.size())
        m_SubsetIndices[size_t(materialIndex)] = uint32_t(subsetIndex);
    BoundsChanged();
}

Zelva::Material* Renderer::GetAndAssignInstantiatedMaterial(int index, bool allowInEditMode)
{
    Zelva::Material* shared = nullptr;
    if (index >= 0 && size_t(index) < m_Materials.size() && !m_Materials[size_t(index)].IsNull())
        shared = PPtr<Zelva::Material>::FromInstanceID(m_Materials[size_t(index)].GetInstanceID());
    Zelva::Material* instance = Zelva::Material::GetInstantiatedMaterial(shared, this, allowInEditMode);
    // When the result equals the slot's material there is nothing to store. A negative index still
    // gets its instance back, but no slot receives it.
    if (instance == shared || instance == nullptr || index < 0)
        return instance;
    // Makes sure the slot exists before it is written. With 1 material and index 3 the count
    // becomes max(1, 4) = 4, leaving slots 1 and 2 null; a list that is long enough is not
    // shortened.
    SetMaterialCount(std::max(GetMaterialCount(), index + 1));
    m_Materials[size_t(index)].SetInstanceID(instance->GetInstanceID());
    return instance;
}

void Renderer::ClearSubsetIndices()
{
    // Without the table, GetTransformPtr goes back to the game object's transform and each
    // material index is its own sub-set again.
    m_SubsetIndices.clear_dealloc();
    BoundsChanged();
}

// --- property block -------------------------------------------------------------------------

MaterialPropertyBlock& Renderer::GetPropertyBlockRememberToUpdateHash()
{
    if (m_CustomProperties == nullptr)
    {
        // Raw memory plus placement new, so the block has to be released by ClearPropertyBlock,
        // which pairs the destructor call with a free under the same label. The returned reference
        // is valid until then.
        void* memory = malloc_internal(sizeof(MaterialPropertyBlock), 16, GetMemoryLabel(),
                                       kAllocateOptionNone, __FILE__, __LINE__);
        m_CustomProperties = new (memory) MaterialPropertyBlock(GetMemoryLabel());
        m_CustomProperties->ComputeZeroHash();
    }
    return *m_CustomProperties;
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    MaterialPropertyBlock& own = GetPropertyBlockRememberToUpdateHash();
    own = block;
    // The hash describes the contents, so it is computed after the copy.
    own.ComputeHash();
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out) const
{
    if (m_CustomProperties != nullptr)
        out = *m_CustomProperties;
    else
    {
        // Without a block, out gets the same state as a newly created one: empty, with the zero
        // hash. Asking does not create a block for the renderer.
        out.Clear();
        out.ComputeZeroHash();
    }
}

void Renderer::ClearPropertyBlock()
{
    if (m_CustomProperties == nullptr)
        return;
    m_CustomProperties->~MaterialPropertyBlock();
    free_alloc_internal(m_CustomProperties, GetMemoryLabel());
    // Null makes a second clear return early and lets the next edit create a fresh block.
    m_CustomProperties = nullptr;
}

// --- lighting and sorting -------------------------------------------------------------------

void Renderer::SetLightmapIndexInt(int index, LightmapType type)
{
    AssignLightmapIndex(m_LightmapIndices.indices[type], index);
}

void Renderer::SetLightmapST(const Vector4f& st, LightmapType type)
{
    const Vector4f& current = m_LightmapST[type];
    if (current.x != st.x || current.y != st.y || current.z != st.z || current.w != st.w)
        m_LightmapST[type] = st;
}

void Renderer::SetSortingOrder(short order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateGlobalLayeringData();
}

// Does no lookup: the caller must supply the value that belongs to layerID, since the sorting key
// is built from the value and not from the ID.
void Renderer::SetSortingLayer(int layerID, short layerValue)
{
    m_SortingLayerID = layerID;
    m_CachedSortingLayer = layerValue;
    UpdateGlobalLayeringData();
}

void Renderer::SetSortingLayerID(int layerID)
{
    if (layerID == m_SortingLayerID)
        return;
    const TagManager* tags = GetTagManager();
    // ID 0 is accepted even without a tag manager; any other ID needs one that knows it.
    const bool known = layerID == 0 || (tags != nullptr && tags->IsSortingLayerUniqueIDValid(layerID));
    if (!known)
    {
        ErrorString("Invalid layer id. Please use the unique id of the layer (which is not the same as its "
                    "index in the list).");
        return;
    }
    // The tag manager can only be missing here when layerID is 0, so the fallback value 0 belongs
    // to the default layer.
    const int value = tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(layerID) : 0;
    SetSortingLayer(layerID, short(value));
}

void Renderer::SetSortingLayerName(const std::string& name)
{
    const TagManager* tags = GetTagManager();
    // An empty name, or a missing tag manager, turns into ID 0, which SetSortingLayerID accepts
    // without a lookup.
    SetSortingLayerID(tags != nullptr && !name.empty() ? tags->GetSortingLayerUniqueIDFromName(name) : 0);
}

std::string Renderer::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerNameFromUniqueID(m_SortingLayerID) : std::string();
}
