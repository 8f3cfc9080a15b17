#pragma once
// Render-target selection from scripts: script render buffers (a render texture's instance ID
// and one of its surfaces, or the screen) become a target setup bound through
// RenderTexture::SetActive. A script may hold a stale surface pointer: a buffer's surface is
// used only when it is a surface of the texture its ID resolves to (the back buffer's for ID
// 0); otherwise that buffer selects the screen. A texture without surfaces is created first.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class RenderTexture;

// The script-side value: render texture instance ID (0 for the screen) and surface pointer.
struct ScriptingRenderBuffer
{
    int32_t m_RenderTextureInstanceID = 0;
    RenderSurfaceBase* m_BufferPtr = nullptr;
};

// Fills the setup: count colour surfaces (1, from the back buffer, when render textures are
// unusable), the depth surface, mip level and face as passed. When render textures are usable
// the actions (the low byte of each entry) go onto the surfaces, where the back ends read them
// at the bind; null action arrays leave the colour actions alone.
void FillRenderTargetSetup(GfxRenderTargetSetup& setup, int count, RenderSurfaceBase* const* colors,
                           RenderSurfaceBase* depth, int mipLevel, int face, const int32_t* colorLoadActions,
                           const int32_t* colorStoreActions, int depthLoadAction, int depthStoreAction);
// The render texture of each of the count buffers (null for ID 0 or when nothing resolves);
// entries up to 8 past count are null. Count is clamped to 0..8.
void ResolveRenderBufferTextures(RenderTexture* textures[kMaxSupportedRenderTargets],
                                 const ScriptingRenderBuffer* colors, int count);

void SetRenderTargetFullSetup(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth,
                              int mipLevel, int face, int colorLoadAction, int colorStoreAction,
                              int depthLoadAction, int depthStoreAction);
// Uses and resets the pending actions of both surfaces.
void SetRenderTargetSimple(const ScriptingRenderBuffer& color, const ScriptingRenderBuffer& depth,
                           int mipLevel, int face);
// Count is clamped to 0..8 (a longer list binds the first eight).
void SetMultipleRenderTargetsFullSetup(const ScriptingRenderBuffer* colors, int count,
                                       const ScriptingRenderBuffer& depth, int mipLevel, int face,
                                       const int32_t* colorLoadActions, const int32_t* colorStoreActions,
                                       int depthLoadAction, int depthStoreAction);
void SetMultipleRenderTargetsSimple(const ScriptingRenderBuffer* colors, int count,
                                    const ScriptingRenderBuffer& depth, int mipLevel, int face);
