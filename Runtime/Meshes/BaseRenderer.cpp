/*
 * Holds the state renderers share: lightmap slots, optional custom properties and cached transform
 * data, which the getters refresh on demand through the subclass's UpdateTransformInfo.
 */
#include "Runtime/Meshes/BaseRenderer.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

bool AssignLightmapIndex(uint16_t& slot, int index)
{
    // The unsigned view turns -1 into 0xFFFFFFFF, which clears the slot silently. Other negatives
    // become huge, so -2 takes the same path as 70000: an error is logged and the slot is cleared.
    const uint32_t requested = uint32_t(index);
    uint16_t stored;
    if (requested == 0xFFFFFFFFu)
        stored = kNoLightmapIndex;
    else if (requested > 0xFFFFu)
    {
        ErrorString(Format("Lightmap index must be less than %d", 65535).c_str());
        stored = kNoLightmapIndex;
    }
    else
        stored = uint16_t(requested);
    const bool changed = stored != slot;
    slot = stored;
    return changed;
}

BaseRenderer::BaseRenderer(RendererType type) : m_RendererType(type)
{
    for (Vector4f& st : m_LightmapST)
        st = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

BaseRenderer::~BaseRenderer() = default;

const TransformInfo& BaseRenderer::GetTransformInfo()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        // One update serves both flags, so an override must refresh matrices and bounds together.
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    return m_TransformInfo;
}

void BaseRenderer::GetWorldAABB(AABB& result)
{
    result = GetTransformInfo().worldAABB;
}

void BaseRenderer::GetLocalAABB(AABB& result)
{
    result = GetTransformInfo().localAABB;
}

void BaseRenderer::SetLightmapIndexIntNoDirty(int index, LightmapType type)
{
    AssignLightmapIndex(m_LightmapIndices.indices[type], index);
}

uint32_t BaseRenderer::GetCustomPropertiesHash() const
{
    // 0 stands for having no property block.
    return m_CustomProperties != nullptr ? m_CustomProperties->GetHash() : 0;
}
