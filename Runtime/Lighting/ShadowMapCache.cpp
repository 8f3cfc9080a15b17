#include "Runtime/Lighting/ShadowMapCache.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

void ShadowMapCache::Clear(const std::function<void(RenderTexture* shadowMap)>& release)
{
    // std::map visits the lights in ascending instance-ID order.
    for (const auto& entry : m_Entries)
        if (entry.second.shadowMap != nullptr && release)
            release(entry.second.shadowMap);
    m_Entries.clear();
}

void ShadowMapCache::Clear()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
    {
        m_Entries.clear();
        return;
    }
    Clear([pool](RenderTexture* shadowMap) { pool->ReleaseTempBuffer(shadowMap); });
}

ShadowMapCache* CreateShadowMapCache()
{
    return new ShadowMapCache();
}

void DestroyShadowMapCache(ShadowMapCache* cache)
{
    delete cache;
}

RectInt ComputeLightScissorRect(const Rectf& lightRect, const Rectf& viewport)
{
    const float x = viewport.x + lightRect.x * viewport.width;
    const float y = viewport.y + lightRect.y * viewport.height;
    const float width = lightRect.width * viewport.width;
    const float height = lightRect.height * viewport.height;
    return RectfToRectInt(Rectf(x, y, width, height));
}

void SetLightScissorRect(const Rectf& lightRect, const Rectf& viewport, GfxDevice& device)
{
    device.SetScissorRect(ComputeLightScissorRect(lightRect, viewport));
}

void RestoreScissorState(bool wasEnabled, const RectInt& savedRect, GfxDevice& device)
{
    if (wasEnabled)
        device.SetScissorRect(savedRect);
    else
        device.DisableScissor();
}
