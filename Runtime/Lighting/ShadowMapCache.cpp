/*
 * Empties a camera's shadow map records, turns light rectangles into pixel scissors and keeps one
 * shared blit material. Clearing hands each stored render texture to a release callback before the
 * records go; the overload without arguments releases to the temporary pool. The material sits in
 * a file-level pointer, filled on the first successful request and set back to null by a shutdown
 * callback.
 */
#include "Runtime/Lighting/ShadowMapCache.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
// Hidden, not editable, never saved and never unloaded as an unused asset.
const int kBlitMaterialHideFlags = 61;

Zelva::Material* s_BlitMaterial = nullptr;

// The blit material is forgotten with the start-up list's shutdown clean-up.
StartupCallbackRegistrar s_ResetBlitMaterialAtShutdown(nullptr, &ResetBlitMaterial, 0, nullptr);
} // namespace

void ShadowMapCache::Clear(const std::function<void(RenderTexture* shadowMap)>& release)
{
    // std::map visits the lights in ascending instance-ID order.
    for (const auto& entry : m_Entries)
        if (entry.second.shadowMap != nullptr && release)
            release(entry.second.shadowMap);
    // The records go only after the loop because they hold the shadow map pointers; a second call
    // then finds nothing to release twice.
    m_Entries.clear();
}

void ShadowMapCache::Clear()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
    {
        // With no pool there is nothing to take the textures back, so just the records are
        // dropped.
        m_Entries.clear();
        return;
    }
    Clear([pool](RenderTexture* shadowMap) { pool->ReleaseTempBuffer(shadowMap); });
}

ShadowMapCache* CreateShadowMapCache()
{
    return new (kMemShadow, false, alignof(ShadowMapCache), __FILE__, __LINE__) ShadowMapCache();
}

void DestroyShadowMapCache(ShadowMapCache* cache)
{
    delete_internal(cache, kMemShadow);
}

RectInt ComputeLightScissorRect(const Rectf& lightRect, const Rectf& viewport)
{
    // A light rectangle of (0.25, 0.5, 0.5, 0.25) in a viewport at (100, 0) sized 800 × 600 gives
    // x 300, y 300, width 400 and height 150.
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

Zelva::Material* GetBlitCopyMaterial()
{
    if (s_BlitMaterial != nullptr)
        return s_BlitMaterial;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    // A null result is stored as null, so the next call tries again.
    s_BlitMaterial = Zelva::Material::CreateMaterial(shader, kBlitMaterialHideFlags);
    return s_BlitMaterial;
}

void ResetBlitMaterial(void*)
{
    s_BlitMaterial = nullptr;
}
