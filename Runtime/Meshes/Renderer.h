#pragma once
// The renderer component (class 25, abstract): a component with a renderer base part, the
// materials it draws with, their sub-set table, the static batch root, its LOD group, its
// place in the renderer scene and its sorting layer and order. The concrete renderers
// (mesh, skinned mesh, sprite, ...) derive from it and provide the draw and the placement.

#include "Runtime/Foundation/Containers/ListElement.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <cstdint>
#include <string>

class LODGroup;
class Renderer;
namespace Zelva
{
class Material;
}

// How renderers reach the renderer scene, which lives in a library above this one. The player
// installs the scene's operations at start-up; without them a renderer never joins a scene.
struct RendererSceneHooks
{
    // The new node's handle, or -1 when the scene refuses the renderer.
    int (*addRenderer)(BaseRenderer* renderer) = nullptr;
    void (*removeRenderer)(int handle) = nullptr;
    // Queues the node for a bounds refresh.
    void (*setDirty)(int handle) = nullptr;
    // Stores the node's world bounds and clears its dirty flag.
    void (*setBounds)(int handle, const AABB& worldBounds) = nullptr;
    void (*setWillRender)(int handle, bool wantsWillRender) = nullptr;
    void (*setLayer)(int handle, int layer) = nullptr;
    void (*setLOD)(int handle, uint16_t lodGroupIndex, int lodMask) = nullptr;
};
void SetRendererSceneHooks(const RendererSceneHooks& hooks);
const RendererSceneHooks& GetRendererSceneHooks();

// What a renderer asks of the LOD group that lists it; the LOD group class installs them.
struct RendererLODGroupHooks
{
    // The group's record index and the mask of its levels that list the renderer.
    void (*getLODInfo)(const LODGroup& group, const Renderer& renderer, int& index, int& mask) = nullptr;
    // The renderer is going: the group forgets it.
    void (*removeRenderer)(LODGroup& group, Renderer& renderer) = nullptr;
};
void SetRendererLODGroupHooks(const RendererLODGroupHooks& hooks);

// Membership of a renderer in one of the two update lists.
class RendererListNode : public ListElement
{
public:
    explicit RendererListNode(Renderer* owner) : m_Owner(owner) {}
    Renderer* GetOwner() const { return m_Owner; }

private:
    Renderer* m_Owner;
};

class Renderer : public Zelva::Component, public BaseRenderer
{
    ZELVA_DECLARE_OBJECT_CLASS(Renderer, "Renderer", Zelva::Component, 25, true, false)
public:
    // Object event codes raised when the renderer enters and leaves the visible set.
    enum
    {
        kRendererBecameVisibleEvent = 0,
        kRendererBecameInvisibleEvent = 1
    };

    Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode);
    ~Renderer() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Registers the transform-changed and layer-changed message handlers for class 25.
    static void InitializeClass();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override {}
    void SmartReset() override { SetMaterialCount(1); }
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(Zelva::DeactivateOperation operation) override;

    // Recomputes the local bounds in the base part; renderers with geometry override it.
    virtual void UpdateLocalAABB() {}
    // Joins the renderer scene and refreshes the node when eligible, else leaves it.
    virtual void UpdateRenderer();
    virtual void AddToScene();
    virtual void RemoveFromScene();
    // Placement from the chosen transform (see GetTransformPtr), then the bounds.
    void UpdateTransformInfo() override;

    // Scene membership: eligible while enabled, visible and on an active game object. A renderer
    // that becomes eligible is listed and joins at the next update pass; one that stops being
    // eligible leaves at once.
    void SetEnabled(bool enabled);
    void SetVisible(bool visible);
    // true: to the front of the update list (unless already first); false: off any list.
    void UpdateManagerState(bool listed);
    bool IsListed() const { return m_ListNode.IsInList(); }
    // Runs UpdateRenderer of every listed renderer; the deferred list joins first when asked.
    static void UpdateAllRenderersInternal(bool includeDeferred);
    void UpdateSceneHandle();
    void UpdateLODGroup();
    void LayerChanged();

    // The transform that places the renderer: the static batch root (or none, meaning the
    // identity) for a statically batched renderer, else the game object's transform.
    Transform* GetTransformPtr() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Vector3f GetLightProbeInterpolationPosition();

    // Sets the visible flag, raises the object's event and sends "OnBecameVisible" /
    // "OnBecameInvisible" to the game object.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    // The game object's layer (0 without one).
    int GetLayer() const override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    // Null for an index outside the material list.
    PPtr<Material> GetMaterial(int index) const override;
    // The sub-set table's entry, or the material index where the table has none.
    int GetSubsetIndex(int materialIndex) const override;

    // A transform change marks placement and bounds stale, a bounds change only the bounds;
    // either queues the scene node for a bounds refresh.
    void TransformChanged(int changeMask);
    void BoundsChanged();

    // Materials and the sub-mesh table of a statically batched renderer.
    void SetMaterialCount(int count);
    // Stores the reference in an existing slot; an index outside the list changes nothing.
    void SetMaterial(PPtr<Material> material, int index);
    void SetMaterialArray(const dynamic_array<PPtr<Material>>& materials,
                          const dynamic_array<uint32_t>& subsets);
    virtual void SetSubsetIndex(int materialIndex, int subsetIndex);
    // The renderer's own copy of the slot's material (cloned on first use; the default
    // material's copy for an empty slot), stored into the slot, which is added when missing.
    Zelva::Material* GetAndAssignInstantiatedMaterial(int index, bool allowInEditMode);
    void ClearSubsetIndices();
    void HealSubsetIndices();

    // The renderer's own property block, created empty on first use; the caller recomputes
    // its hash after editing it.
    MaterialPropertyBlock& GetPropertyBlockRememberToUpdateHash();
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void GetPropertyBlock(MaterialPropertyBlock& out) const;
    void ClearPropertyBlock();

    // Store through the lightmap index rule; the scale/offset only when it differs.
    void SetLightmapIndexInt(int index, LightmapType type = kStaticLightmap);
    void SetLightmapST(const Vector4f& st, LightmapType type = kStaticLightmap);

    bool GetEnabled() const { return m_Enabled; }
    // The run-time flag through which a derived renderer hides itself (true by default).
    bool GetVisible() const { return m_VisibleFlag; }

    const PPtr<Transform>& GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }

    void SetShadowCastingMode(ShadowCastingMode mode) { m_ShadowCastingMode = mode; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }
    void SetUseLightProbes(bool use) { m_LightProbeMode = use ? kLightProbesBlend : kLightProbesOff; }

    dynamic_array<PPtr<Material>>& GetMaterialArray() { return m_Materials; }
    const dynamic_array<PPtr<Material>>& GetMaterialArray() const { return m_Materials; }
    dynamic_array<uint32_t>& GetSubsetIndices() { return m_SubsetIndices; }
    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }

    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

    int GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    // Stores the handle the renderer scene gave (or -1 when it removed the renderer).
    void NotifySceneHandleChange(int handle) { m_SceneHandle = handle; }

    int GetSortingLayerID() const { return m_SortingLayerID; }
    short GetSortingOrder() const { return m_SortingOrder; }
    int GetCachedSortingLayer() const { return m_CachedSortingLayer; }
    // Change the order or the layer (its ID and the value it sorts by) and recompute the key.
    void SetSortingOrder(short order);
    void SetSortingLayer(int layerID, short layerValue);
    // Through the tag manager: an unknown ID logs an error and changes nothing; an empty or
    // unknown name selects the default layer (ID 0).
    void SetSortingLayerID(int layerID);
    void SetSortingLayerName(const std::string& name);
    std::string GetSortingLayerName() const;
    void SetupSortingOverride() { UpdateGlobalLayeringData(); }

    // Marks every material in slot order, then the probe anchor, as used. The marking state
    // provides a static MarkInstanceID (instance ID, state) that ignores 0.
    template <class MarkingState> void MarkDependencies(MarkingState& state) const
    {
        for (const PPtr<Material>& material : m_Materials)
            MarkingState::MarkInstanceID(material.GetInstanceID(), state);
        MarkingState::MarkInstanceID(m_ProbeAnchor.GetInstanceID(), state);
    }

private:
    void UpdateGlobalLayeringData()
    {
        SetGlobalLayeringData(MakeGlobalLayeringData(m_CachedSortingLayer, m_SortingOrder));
    }

    bool IsEligibleForScene() const;
    void MarkBoundsDirtyInScene();

    int m_SceneHandle = -1;
    dynamic_array<PPtr<Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup = nullptr;
    RendererListNode m_ListNode{this};
    bool m_Enabled = true;
    bool m_VisibleFlag = true;
    int m_SortingLayerID = 0;
    short m_SortingOrder = 0;
    short m_CachedSortingLayer = 0;
};
