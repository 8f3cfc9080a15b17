#pragma once
// The renderer component (class 25, abstract): a component with a renderer base part, the
// materials it draws with, their sub-set table, the static batch root, its LOD group, its
// place in the renderer scene and its sorting layer and order. The concrete renderers
// (mesh, skinned mesh, sprite, ...) derive from it and provide the draw and the placement.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <cstdint>

class LODGroup;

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

    // A transform change marks placement and bounds stale, a bounds change only the bounds.
    void TransformChanged(int changeMask);
    void BoundsChanged() { SetBoundsDirty(); }

    // Store through the lightmap index rule; the scale/offset only when it differs.
    void SetLightmapIndexInt(int index, LightmapType type = kStaticLightmap);
    void SetLightmapST(const Vector4f& st, LightmapType type = kStaticLightmap);

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabledFlag(bool enabled) { m_Enabled = enabled; }
    bool GetVisible() const { return m_IsVisibleInScene; }
    void SetVisibleFlag(bool visible) { m_IsVisibleInScene = visible; }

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

    int m_SceneHandle = -1;
    dynamic_array<PPtr<Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup = nullptr;
    bool m_Enabled = true;
    bool m_IsVisibleInScene = false;
    int m_SortingLayerID = 0;
    short m_SortingOrder = 0;
    short m_CachedSortingLayer = 0;
};
