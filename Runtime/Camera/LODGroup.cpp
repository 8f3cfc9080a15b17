/*
 * Keeps a group's levels in step with two other places: a record in the LOD manager, and the scene
 * nodes of its renderers, which carry the record index and a mask of levels. Register fills both
 * and Unregister takes both back; loading, deactivation and the setters go through this pair.
 * m_ManagerIndex ties them together: -1 after Unregister, 0 for a registered but disabled group
 * without a record, above 0 for a record. The manager can move a record on removal, so one group's
 * Unregister may rewrite another group's index.
 */
#include "Runtime/Camera/LODGroup.h"

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
void RegisterLODGroupClassOnly()
{
    LODGroup::RegisterClass();
}

void LODGroupTransformChangedHandler(void* receiver, int, MessageData& data)
{
    static_cast<LODGroup*>(receiver)->OnTransformChanged(data.GetInt());
}

// Does nothing for a renderer outside the scene. Index 0 with mask 0 detaches the node from its
// group. The index is passed in 16 bits and has to fit them.
void SetNodeLOD(Renderer& renderer, int index, int mask)
{
    const RendererSceneHooks& hooks = GetRendererSceneHooks();
    if (renderer.IsInScene() && hooks.setLOD != nullptr)
        hooks.setLOD(renderer.GetSceneHandle(), uint16_t(index), mask);
}
} // namespace

namespace
{
// A level as version-1 data stores it: the fade mode lived on each level.
struct LODStruct50
{
    float screenRelativeHeight = 0.0f;
    int fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    std::vector<LODRenderer> renderers;
    static const char* GetTypeString() { return "LODStruct50"; }
    static bool MightContainPPtr() { return true; }
    static bool IsAnimationChannel() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};
} // namespace

LODGroup::LODGroup(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}

LODGroup::~LODGroup()
{
    // Renderers point back at their group, so they must be released before it goes.
    if (IsRegistered())
        Unregister();
}

template <class TransferFunction> void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();
    if (transfer.IsOldVersion(1))
    {
        // The first level's fade mode becomes the group's: 2 (cross-fade then) is 1, 1 is 2.
        std::vector<LODStruct50> old;
        // The old levels are read into their own layout and then copied, since the fade mode no
        // longer has a place on a level.
        transfer.Transfer(old, "m_LODs");
        m_LODs.clear();
        for (const LODStruct50& level : old)
        {
            LOD lod;
            lod.screenRelativeHeight = level.screenRelativeHeight;
            lod.fadeTransitionWidth = level.fadeTransitionWidth;
            lod.renderers = level.renderers;
            m_LODs.push_back(lod);
        }
        // Just the first level decides; modes on later levels are dropped. With no levels, or any
        // other mode, m_FadeMode keeps the value it had.
        if (!old.empty() && old[0].fadeMode == 2)
            m_FadeMode = 1;
        else if (!old.empty() && old[0].fadeMode == 1)
            m_FadeMode = 2;
    }
    else
    {
        transfer.Transfer(m_LODs, "m_LODs");
    }
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

void LODGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading may have replaced m_LODs. Unregister works from m_Registered instead, so renderers
    // that are no longer in the levels are released as well.
    if (IsRegistered())
        Unregister();
    if (IsActive())
        Register();
}

void LODGroup::Deactivate(Zelva::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    if (IsRegistered())
        Unregister();
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Extra levels are cut from the end, that is, after the ones registration uses.
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize(kMaximumLODLevels);
}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = 1.0f;
    m_LODs.clear();
}

void LODGroup::SmartReset()
{
    Super::SmartReset();
    // The levels are appended, so the list has to be empty beforehand, as Reset leaves it.
    for (float height : {0.6f, 0.3f, 0.1f})
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

// Turns the group's settings into world-space values for the manager. Without a Transform the
// local point is used as it is and the scale is 1.
void LODGroup::FillRecordSource(LODGroupRecordSource& source) const
{
    source.group = this;
    source.worldReferencePoint = m_LocalReferencePoint;
    float scale = 1.0f;
    if (GetGameObjectPtr() != nullptr)
        if (Transform* transform = GetGameObject().QueryComponentTransform())
        {
            source.worldReferencePoint = transform->TransformPoint(m_LocalReferencePoint);
            const Vector3f lossy = transform->GetWorldScaleLossy();
            // The largest absolute axis counts: size 2 under scale (1, -3, 2) gives a world size
            // of 6.
            scale = std::max({std::fabs(lossy.x), std::fabs(lossy.y), std::fabs(lossy.z)});
        }
    source.worldSize = m_Size * scale;
    source.fadeMode = m_FadeMode;
    source.animateCrossFading = m_AnimateCrossFading;
    // The level arrays in the source are filled up to this count, so it is capped even if m_LODs
    // is longer.
    source.lodCount = std::min(int(m_LODs.size()), int(kMaximumLODLevels));
    for (int i = 0; i < source.lodCount; ++i)
    {
        source.screenRelativeHeights[i] = m_LODs[size_t(i)].screenRelativeHeight;
        source.fadeTransitionWidths[i] = m_LODs[size_t(i)].fadeTransitionWidth;
    }
    // A last level drawn by one billboard renderer is left out of the percentage fade.
    source.lastLevelIsSingleBillboard = false;
    if (source.lodCount > 0)
    {
        const std::vector<LODRenderer>& last = m_LODs[size_t(source.lodCount - 1)].renderers;
        // An empty or unresolved entry gives a null renderer and so does not count as a billboard.
        const Renderer* renderer = last.size() == 1 ? static_cast<Renderer*>(last[0].renderer) : nullptr;
        source.lastLevelIsSingleBillboard =
            renderer != nullptr && renderer->IsDerivedFrom(BillboardRenderer::GetClassIDStatic());
    }
}

// The index must be known before RegisterRenderers, which writes it to the nodes. A disabled group
// still claims its renderers, with index 0.
void LODGroup::Register()
{
    if (m_Enabled)
    {
        LODGroupRecordSource source;
        FillRecordSource(source);
        m_ManagerIndex = GetLODGroupManager().AddLODGroup(source);
    }
    else
    {
        m_ManagerIndex = 0;
    }
    RegisterRenderers();
}

void LODGroup::RegisterRenderers()
{
    for (size_t i = 0; i < m_LODs.size() && i < kMaximumLODLevels; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            // First sight of an unowned renderer: claim it, with this level's bit alone. It enters
            // m_Registered once, however many levels list it.
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                SetNodeLOD(*renderer, m_ManagerIndex, 1 << i);
                m_Registered.push_back(renderer->GetInstanceID());
            }
            else if (owner == this)
            {
                // Listed again by this group, so the mask is rebuilt from all levels: a renderer
                // in levels 0 and 1 goes from 1 to 3.
                int index = 0, mask = 0;
                GetRendererLODInfo(*renderer, index, mask);
                SetNodeLOD(*renderer, m_ManagerIndex, mask);
            }
            else
            {
                // The first group keeps the renderer. It is not added to m_Registered here, so
                // this group's Unregister will not release it.
                char message[512];
                snprintf(message, sizeof(message),
                         "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                         renderer->GetName(), GetName(), owner->GetName());
                WarningStringObject(message, renderer->GetInstanceID());
            }
        }
}

// Releases the renderers first, then the record, and then repairs the group whose record was moved
// into the gap.
void LODGroup::Unregister()
{
    // Renderers are held by instance ID: one destroyed meanwhile no longer resolves.
    for (int32_t id : m_Registered)
        if (Renderer* renderer = PPtr<Renderer>::FromInstanceID(id))
        {
            // The back pointer is cleared just if it still names this group.
            if (renderer->GetLODGroup() == this)
                renderer->SetLODGroup(nullptr);
            SetNodeLOD(*renderer, 0, 0);
        }
    m_Registered.clear();
    if (m_ManagerIndex > 0)
    {
        LODGroupManager& manager = GetLODGroupManager();
        const int index = m_ManagerIndex;
        // With records 1, 2 and 3, removing 1 moves record 3 to index 1. The nodes of that group
        // still say 3, so its index and the nodes are rewritten below. A null result means no
        // record moved.
        if (const void* moved = manager.RemoveLODGroup(index))
        {
            // The group of the last record takes over this index.
            LODGroup* other = const_cast<LODGroup*>(static_cast<const LODGroup*>(moved));
            other->m_ManagerIndex = index;
            for (int32_t id : other->m_Registered)
                if (Renderer* renderer = PPtr<Renderer>::FromInstanceID(id))
                {
                    int unused = 0, mask = 0;
                    other->GetRendererLODInfo(*renderer, unused, mask);
                    SetNodeLOD(*renderer, index, mask);
                }
        }
    }
    m_ManagerIndex = -1;
}

void LODGroup::SetLODs(const std::vector<LOD>& lods)
{
    m_LODs = lods;
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize(kMaximumLODLevels);
    // Registering again after the change moves the renderers over to the new levels. The group's
    // manager index may differ afterwards.
    if (IsRegistered())
    {
        Unregister();
        Register();
    }
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    if (IsRegistered())
    {
        Unregister();
        Register();
    }
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    if (IsRegistered())
    {
        Unregister();
        Register();
    }
}

// The change moves an active group between index 0 and a real record, so it is registered anew; an
// inactive one just keeps the setting.
void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (IsRegistered())
        Unregister();
    if (IsActive())
        Register();
}

void LODGroup::ForceLOD(int index)
{
    // A disabled or unregistered group has no record to force, and ends in the same warning as an
    // index that is too high.
    if (index < GetLODCount() && m_ManagerIndex > 0)
    {
        GetLODGroupManager().ForceLOD(m_ManagerIndex, index);
        return;
    }
    WarningString("SetLODs: Attempting to force a LOD outside the number available LODs");
}

// Bit i of the mask stands for level i, so a renderer in levels 0 and 2 gets 5, and one that is
// not listed gets 0. Comparing instance IDs avoids resolving the entries.
void LODGroup::GetRendererLODInfo(const Renderer& renderer, int& index, int& mask) const
{
    index = m_ManagerIndex;
    mask = 0;
    for (size_t i = 0; i < m_LODs.size() && i < kMaximumLODLevels; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
            if (entry.renderer.GetInstanceID() == renderer.GetInstanceID())
                mask |= 1 << i;
}

// Just forgets the ID; the renderer's back pointer and node are not touched here. The last ID
// fills the gap, as the order of m_Registered has no meaning.
void LODGroup::RemoveRenderer(Renderer& renderer)
{
    auto found = std::find(m_Registered.begin(), m_Registered.end(), renderer.GetInstanceID());
    if (found == m_Registered.end())
        return;
    *found = m_Registered.back();
    m_Registered.pop_back();
}

void LODGroup::OnTransformChanged(int changeMask)
{
    // A disabled group (index 0) has no record.
    if (m_ManagerIndex <= 0)
        return;
    LODGroupRecordSource source;
    FillRecordSource(source);
    // Scale enters the world size, so it needs the whole record. Other changes can move no more
    // than the reference point.
    if ((changeMask & kScaleChanged) != 0)
        GetLODGroupManager().UpdateLODGroupRecord(m_ManagerIndex, source);
    else
        GetLODGroupManager().UpdateReferencePoint(m_ManagerIndex, source.worldReferencePoint);
}

// Encloses the boxes of the renderers in all levels, in the group's own space. Null entries are
// skipped; if nothing is left, the result stays invalid and the caller has to check for that.
MinMaxAABB CalculateLODGroupLocalBounds(const LODGroup& group)
{
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    if (group.GetGameObjectPtr() != nullptr)
        if (Transform* transform = group.GetGameObject().QueryComponentTransform())
            worldToLocal = transform->GetWorldToLocalMatrix();
    MinMaxAABB bounds;
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& entry : lod.renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            AABB local;
            renderer->GetLocalAABB(local);
            const Matrix4x4f localToWorld = renderer->GetLocalToWorldMatrix();
            Matrix4x4f rendererToGroup;
            // Goes from the renderer's space to the world and then into the group's space, so the
            // group's own placement does not affect the result.
            MultiplyMatrices4x4(&worldToLocal, &localToWorld, &rendererToGroup);
            AABB inGroup;
            TransformAABB(local, rendererToGroup, inGroup);
            bounds.Encapsulate(inGroup);
        }
    return bounds;
}

void LODGroup::RecalculateBounds()
{
    const MinMaxAABB bounds = CalculateLODGroupLocalBounds(*this);
    // Nothing to measure: fall back to the same point and size that Reset sets.
    if (!bounds.IsValid())
    {
        SetLocalReferencePoint(Vector3f(0.0f, 0.0f, 0.0f));
        SetSize(1.0f);
        return;
    }
    const Vector3f size = bounds.GetMax() - bounds.GetMin();
    SetLocalReferencePoint(bounds.GetCenter());
    // The longest edge becomes the size: a 2 x 5 x 3 box gives 5. On a registered group each of
    // the two setters registers it again.
    SetSize(std::max({size.x, size.y, size.z}));
}

// Connects renderers and transforms to the groups through hooks and a message handler. The
// parameter type given here must match the GetInt in LODGroupTransformChangedHandler.
void LODGroup::InitializeClass()
{
    RendererLODGroupHooks hooks;
    hooks.getLODInfo = [](const LODGroup& group, const Renderer& renderer, int& index, int& mask)
    { group.GetRendererLODInfo(renderer, index, mask); };
    hooks.removeRenderer = [](LODGroup& group, Renderer& renderer) { group.RemoveRenderer(renderer); };
    SetRendererLODGroupHooks(hooks);
    Zelva::GameObject::RegisterMessageHandler(LODGroup::GetClassIDStatic(), kTransformChanged,
                                              &LODGroupTransformChangedHandler, kMessageParamInt);
}

// Further calls do nothing. The hooks are not set here but when the registered callback runs
// InitializeClass.
void RegisterLODGroupClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(LODGroup::GetClassIDStatic(), &RegisterLODGroupClassOnly,
                                    &LODGroup::InitializeClass, nullptr, nullptr);
}
