/*
 * Keeps the wind properties of a tree's renderer current, driven by a message that arrives before
 * the renderer draws. The handler passes control to OnWillRenderObject, which takes the asset path
 * through UpdateSpeedTreeWind or else writes the wind zones' force. On the asset path, trees of
 * one LOD group share a leader's phases, local wind, time stamp and property block. Whichever
 * member is drawn first at a new time refreshes that block, and followers copy from it. Cleanup
 * gives the local wind back and resets a mesh renderer. TreeRegisterClass must run before
 * TreeInitializeClass, which ties the handler to the class.
 */
#include "Runtime/Terrain/Tree.h"

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/WindZone.h"

namespace
{
void OnWillRenderObjectHandler(void* receiver, int, MessageData&)
{
    static_cast<Tree*>(receiver)->OnWillRenderObject();
}

// Null stands both for a tree without a game object and for one without a renderer, so callers
// test one pointer.
Renderer* FirstRenderer(const Tree& tree)
{
    Zelva::GameObject* go = tree.GetGameObjectPtr();
    return go != nullptr
               ? static_cast<Renderer*>(go->QueryComponentImplementation(Renderer::GetClassIDStatic()))
               : nullptr;
}
} // namespace

Tree::Tree(MemLabelId label, ObjectCreationMode mode) : Zelva::Component(label, mode) {}

// Releases nothing itself: Cleanup gives the local wind back, and WillDestroyComponent calls it
// while the game object can still be reached.
Tree::~Tree() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Tree)

bool Tree::HasSpeedTreeWind() const
{
    return static_cast<SpeedTreeWindAsset*>(m_SpeedTreeWindAsset) != nullptr;
}

void Tree::OnWillRenderObject()
{
    Renderer* renderer = FirstRenderer(*this);
    if (renderer == nullptr)
        return;
    // Stays false on the wind zone path, so the flag passed to the mesh renderer at the end marks
    // asset wind and nothing else.
    bool result = false;
    if (SpeedTreeWindAsset* asset = m_SpeedTreeWindAsset)
        result = UpdateSpeedTreeWind(*asset);
    else
    {
        static const ShaderLab::FastPropertyName kWind("_Wind");
        AABB bounds;
        renderer->GetWorldAABB(bounds);
        Vector4f wind = ComputeWindForce(bounds);
        MaterialPropertyBlock& block = renderer->GetPropertyBlockRememberToUpdateHash();
        // Drops whatever the block held, so the zone path leaves "_Wind" as its single property.
        block.Clear();
        // Still air needs no rotation. The test covers all four components, so a force with just w
        // set still takes the transform path, where w passes through unchanged.
        if (wind != Vector4f(0.0f, 0.0f, 0.0f, 0.0f))
            if (Transform* transform = GetGameObject().QueryComponentTransform())
            {
                const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
                wind = Vector4f(local.x, local.y, local.z, wind.w);
            }
        block.AddPropertyVector(kWind, wind);
        // The hash has to follow the last property change; computed earlier, it would describe the
        // block's old content.
        block.ComputeHash();
    }
    if (renderer->IsDerivedFrom(MeshRenderer::GetClassIDStatic()))
        static_cast<MeshRenderer*>(renderer)->SetTreeWind(result);
}

// The first mesh renderer of the group (in the group's order) whose game object carries a Tree
// with the same asset; this tree without a group or such a renderer.
Tree* Tree::Leader(Renderer& renderer)
{
    LODGroup* group = renderer.GetLODGroup();
    if (group == nullptr)
        return this;
    for (const LOD& lod : group->GetLODs())
        for (const LODRenderer& entry : lod.renderers)
        {
            Renderer* member = entry.renderer;
            // An exact class match, so a billboard or a class derived from the mesh renderer is
            // passed over and can lead only itself, through the fallback below.
            if (member == nullptr || member->GetClassID() != MeshRenderer::GetClassIDStatic())
                continue;
            auto* tree = static_cast<Tree*>(
                member->GetGameObject().QueryComponentExactTypeImplementation(Tree::GetClassIDStatic()));
            // With meshes A and B and billboard C in one group, all on the same asset, the search
            // returns A for each of them, A included, so all three agree on one block.
            if (tree != nullptr &&
                tree->m_SpeedTreeWindAsset.GetInstanceID() == m_SpeedTreeWindAsset.GetInstanceID())
                return tree;
        }
    return this;
}

// Works in three steps: leave early when the material has wind off, refresh the leader's block if
// its stamp is old, then bring that block to this renderer if another tree leads.
bool Tree::UpdateSpeedTreeWind(SpeedTreeWindAsset& asset)
{
    static const ShaderLab::FastPropertyName kWindQuality("_WindQuality");
    Renderer* renderer = FirstRenderer(*this);
    if (renderer == nullptr)
        return false;
    const bool isBillboard = renderer->GetClassID() == BillboardRenderer::GetClassIDStatic();
    // The first material alone decides whether this renderer has wind; further materials are not
    // looked at.
    Zelva::Material* material = renderer->GetMaterialCount() > 0
                                    ? static_cast<Zelva::Material*>(PPtr<Zelva::Material>::FromInstanceID(
                                          renderer->GetMaterial(0).GetInstanceID()))
                                    : nullptr;
    if (material == nullptr || !material->HasProperty(kWindQuality) ||
        material->GetFloat(kWindQuality) == 0.0f)
    {
        // The block is emptied here, so the stamp must go too. If a leader stamped 5.0 had its
        // quality switched back on at time 5.0, an equal stamp would make it read the empty block
        // as current.
        m_LastWindTime = -1.0f;
        renderer->ClearPropertyBlock();
        return false;
    }
    Tree* leader = Leader(*renderer);
    Renderer* leaderRenderer = FirstRenderer(*leader);
    if (leaderRenderer == nullptr)
        return false;
    MaterialPropertyBlock& block = leaderRenderer->GetPropertyBlockRememberToUpdateHash();
    TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;
    // The stamp belongs to the leader. With a stamp of 1.98 and now at 2.0, the first member drawn
    // refreshes and stores 2.0; the next one compares equal and goes straight to the copy. Exact
    // comparison works because both sides come from the same conversion.
    if (now != leader->m_LastWindTime)
    {
        AABB bounds;
        bool haveBounds = false;
        if (LODGroup* group = renderer->GetLODGroup())
        {
            // The wind is computed for the union of all members that share the asset, so the
            // result does not depend on which level of detail happened to be drawn first.
            MinMaxAABB all;
            for (const LOD& lod : group->GetLODs())
                for (const LODRenderer& entry : lod.renderers)
                {
                    Renderer* member = entry.renderer;
                    if (member == nullptr)
                        continue;
                    auto* tree = static_cast<Tree*>(
                        member->GetGameObject().QueryComponentImplementation(Tree::GetClassIDStatic()));
                    if (tree == nullptr ||
                        tree->m_SpeedTreeWindAsset.GetInstanceID() != m_SpeedTreeWindAsset.GetInstanceID())
                        continue;
                    AABB world;
                    member->GetWorldAABB(world);
                    all.Encapsulate(world);
                }
            if (all.IsValid())
            {
                bounds = AABB(all.GetCenter(), all.GetExtent());
                haveBounds = true;
            }
        }
        // Reached without a group, or when no member of the group matched.
        if (!haveBounds)
            renderer->GetWorldAABB(bounds);
        SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
        const SpeedTreeWind* wind =
            manager != nullptr
                ? manager->GetInstanceWind(leader->m_Phases, leader->m_LocalWind, bounds, asset)
                : nullptr;
        // The billboard form is asked for only if the block is the billboard's own. A billboard
        // that refreshes a mesh leader's block must leave it in mesh form, as other meshes copy it
        // whole.
        SetSpeedTreeWindProperties(block, false, leader == this && isBillboard, wind, leader->m_Phases);
        leader->m_LastWindTime = now;
    }
    // Followers copy on each call, even when the leader's block was already current. Renderers
    // that are neither exact mesh renderers nor billboards take no wind and report false.
    if (leader != this)
    {
        if (renderer->GetClassID() == MeshRenderer::GetClassIDStatic())
            renderer->SetPropertyBlock(block);
        else if (isBillboard)
        {
            MaterialPropertyBlock& own = renderer->GetPropertyBlockRememberToUpdateHash();
            CopySpeedTreeWindPropertiesToBillboard(own, block);
            own.ComputeHash();
        }
        else
            return false;
    }
    // A billboard carries no phase in its block: its draws take this one, so that far trees
    // sway each with its own phase.
    if (isBillboard)
        static_cast<BillboardRenderer*>(renderer)->SetExtra(leader->m_Phases.phases[0]);
    // Relies on the enabled flag being the first float in the leader's block, so the order in
    // which the wind properties are written matters. An empty block counts as no wind.
    const float* values = block.GetBufferBegin();
    return block.GetBufferEnd() != values && values[0] == 1.0f;
}

void Tree::Cleanup()
{
    // After the manager's clean-up (which freed every local wind) only the slot is cleared.
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->ReleaseLocalWind(m_LocalWind);
    // Cleared even without a manager, so no pointer to a released wind stays behind and a second
    // Cleanup has nothing left to give back.
    m_LocalWind = nullptr;
    Zelva::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    if (auto* renderer = static_cast<MeshRenderer*>(
            go->QueryComponentExactTypeImplementation(MeshRenderer::GetClassIDStatic())))
    {
        renderer->ClearPropertyBlock();
        renderer->SetTreeWind(false);
    }
}

void TreeRegisterClass()
{
    // The base class has to be known before Tree registers; the test keeps it from being
    // registered twice.
    if (Object::ClassIDToRTTI(Zelva::Component::GetClassIDStatic()) == nullptr)
        Zelva::Component::RegisterClass();
    Tree::RegisterClass();
}

void TreeInitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(Tree::GetClassIDStatic(), kOnWillRenderObject,
                                              &OnWillRenderObjectHandler, 0);
}
