#include "Runtime/Shaders/ShaderLabGrabPass.h"

#include "Runtime/Serialization/PPtr.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <utility>
#include <vector>

namespace ShaderLab
{
namespace
{
GrabPassCameraProvider g_GrabPassCameraProvider = nullptr;
int g_UnnamedGrabEntry = -1;
std::vector<std::pair<int, int>> g_NamedGrabEntries; // (grab name, pool entry)

// Render-texture formats of the grab copy: half-float colour for HDR cameras.
constexpr int kGrabFormatLDR = 7;
constexpr int kGrabFormatHDR = 9;
// The filter mode the grab copies are sampled with: bilinear.
constexpr int kGrabFilterMode = 1;

int TakeGrabTexture(const GrabPassCamera& camera)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (!pool || camera.width <= 0 || camera.height <= 0)
        return -1;
    // Grab textures are referred to by instance ID.
    RenderTexture* texture =
        pool->GetTempBuffer(camera.width, camera.height, kDepthFormat24,
                            camera.hdr ? kGrabFormatHDR : kGrabFormatLDR, 0, kTempBufferColorSpaceDefault, 1);
    if (texture == nullptr)
        return -1;
    texture->SetName("GrabPass Temp");
    texture->GrabPixels(camera.copyX, camera.copyY, camera.copyWidth, camera.copyHeight);
    // The copy keeps the screen's row order: a negative vertical texel size tells shaders so
    // (nothing changes where render textures are stored bottom-up).
    texture->CorrectVerticalTexelSize(false);
    return texture->GetInstanceID();
}
} // namespace

void SetGrabPassCameraProvider(GrabPassCameraProvider provider)
{
    g_GrabPassCameraProvider = provider;
}

int GrabPassTexture(const GrabPassCamera& camera, int grabName)
{
    if (grabName != -1)
    {
        for (const auto& entry : g_NamedGrabEntries)
            if (entry.first == grabName)
                return entry.second;
        const int texture = TakeGrabTexture(camera);
        if (texture != -1)
            g_NamedGrabEntries.emplace_back(grabName, texture);
        return texture;
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool && g_UnnamedGrabEntry != -1)
        pool->ReleaseTempBuffer(g_UnnamedGrabEntry);
    g_UnnamedGrabEntry = TakeGrabTexture(camera);
    return g_UnnamedGrabEntry;
}

void ReleaseGrabPassTextures()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        if (g_UnnamedGrabEntry != -1)
            pool->ReleaseTempBuffer(g_UnnamedGrabEntry);
        for (const auto& entry : g_NamedGrabEntries)
            pool->ReleaseTempBuffer(entry.second);
    }
    ForgetGrabPassTextures();
}

void ForgetGrabPassTextures()
{
    g_UnnamedGrabEntry = -1;
    g_NamedGrabEntries.clear();
}

int GetNamedGrabPassTextureCount()
{
    return int(g_NamedGrabEntries.size());
}

int ApplyGrabPass(const Pass& pass)
{
    GrabPassCamera camera;
    if (!g_GrabPassCameraProvider || !g_GrabPassCameraProvider(camera))
        return -1;
    const int grabName = pass.GetGrabTextureName();
    const int textureID = GrabPassTexture(camera, grabName);
    // The copy is sampled bilinearly under the pass's grab name, or "_GrabTexture" without one.
    if (RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(textureID))
    {
        texture->SetFilterMode(kGrabFilterMode);
        // Looked up on each grab: the name table may have been made again since the last one.
        const FastPropertyName unnamed("_GrabTexture");
        FastPropertyName name;
        name.index = grabName;
        texture->SetGlobalProperty(grabName != -1 ? name : unnamed);
    }
    return textureID;
}
} // namespace ShaderLab
