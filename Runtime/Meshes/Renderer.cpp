#include "Runtime/Meshes/Renderer.h"

#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"

Renderer::Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode)
    : Zelva::Component(label, mode), BaseRenderer(type)
{
}

Renderer::~Renderer()
{
    // The property block is the owner's; the base only forgets it.
    SetCustomPropertiesShared(nullptr);
}

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    m_IsVisibleInScene = true;
    InvokeEvent(kRendererBecameVisibleEvent);
    SendMessage(kBecameVisible);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    m_IsVisibleInScene = false;
    InvokeEvent(kRendererBecameInvisibleEvent);
    SendMessage(kBecameInvisible);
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

int Renderer::GetSubsetIndex(int materialIndex) const
{
    if (materialIndex >= 0 && size_t(materialIndex) < m_SubsetIndices.size())
        return int(m_SubsetIndices[size_t(materialIndex)]);
    return materialIndex;
}

void Renderer::TransformChanged(int)
{
    SetTransformDirty();
    SetBoundsDirty();
}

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
    m_SortingOrder = order;
    UpdateGlobalLayeringData();
}

void Renderer::SetSortingLayer(int layerID, short layerValue)
{
    m_SortingLayerID = layerID;
    m_CachedSortingLayer = layerValue;
    UpdateGlobalLayeringData();
}
