/*
 * Hands out render textures and moves them between m_InUse, a set ordered by instance ID, and
 * m_Free, a list that also records the frame of release. A request is first resolved to concrete
 * formats and sizes, because free textures are matched by exact comparison; then one is reused or
 * created. Releasing moves a texture back, and the per-frame update advances the clock and
 * destroys those left too long. m_FreeCount is kept by hand, so it has to change together with
 * m_Free.
 */
#include "Runtime/Textures/TempRenderTexturePool.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
TempRenderTexturePool* s_Pool = nullptr;

// Hide flags of pooled textures: not saved, not shown, not unloaded with the scene.
const int kTempBufferHideFlags = 61;

bool IsTempBufferPowerOfTwo(int value)
{
    // Clearing the lowest set bit leaves zero only when there was just one: 8 & 7 is 0, but 12 &
    // 11 is 8.
    return value > 0 && (value & (value - 1)) == 0;
}

// The reference is resolved first, so a texture already destroyed elsewhere is skipped.
// MainThreadCleanup has to run while the object still exists.
void DestroyTempBufferTexture(const PPtr<RenderTexture>& reference)
{
    RenderTexture* texture = reference;
    if (texture == nullptr)
        return;
    texture->MainThreadCleanup();
    Object::DestroySingleObject(texture);
}
} // namespace

RenderTexture* TempRenderTexturePool::GetTempBuffer(int width, int height, DepthBufferFormat depthFormat,
                                                    RenderTextureFormat colorFormat, uint32_t flags,
                                                    int readWriteMode, int antiAliasing)
{
    if (!IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    // Default formats are replaced before the search, so a request for the default and one naming
    // the same format can share a texture.
    if (colorFormat == kRTFormatDefault)
        colorFormat = device.GetDefaultRTFormat();
    else if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device.GetDefaultHDRRTFormat();
    const bool cube = (flags & kTempBufferCubemap) != 0;
    const TextureDimension dimension = cube ? kTexDimCube : kTexDim2D;
    bool sRGB = readWriteMode != kTempBufferColorSpaceDefault ? readWriteMode == kTempBufferColorSpaceSRGB
                                                              : GetActiveColorSpace() == 1;
    // This overrides an explicit sRGB request as well: the default HDR format is always treated as
    // linear.
    if (colorFormat == device.GetDefaultHDRRTFormat())
        sRGB = false;

    if (width < 1 || height < 1)
    {
        if (cube)
            return nullptr;
        RectInt viewport;
        const RenderTextureCameraHooks& hooks = GetRenderTextureCameraHooks();
        if (hooks.getCurrentCameraViewport == nullptr || !hooks.getCurrentCameraViewport(viewport))
            return nullptr;
        // For a viewport 1280 wide, a width of 0 gives 1280 and -2 gives 1280 / 2 = 640.
        width = width < 0 ? viewport.width / -width : viewport.width;
        height = height < 0 ? viewport.height / -height : viewport.height;
    }
    else if (cube && (!IsTempBufferPowerOfTwo(width) || width != height))
        return nullptr;
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;

    const bool sampleOnlyDepth = (flags & kTempBufferSampleOnlyDepth) != 0;
    const bool fromScript = (flags & kTempBufferDeferredCreation) != 0;
    // Releases append at the back, so searching from the front finds the longest unused match.
    // Entries whose texture no longer resolves are passed over and stay until they age out.
    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        RenderTexture* texture = it->texture;
        if (texture == nullptr || texture->GetDepthFormat() != depthFormat ||
            texture->GetColorFormat() != colorFormat || texture->GetDimension() != dimension ||
            texture->GetSRGBReadWrite() != sRGB || texture->GetAntiAliasing() != antiAliasing ||
            texture->GetSampleOnlyDepth() != sampleOnlyDepth || texture->GetWidth() != width ||
            texture->GetHeight() != height)
            continue;
        // The insert reads through the iterator, so it has to come before the erase that
        // invalidates it.
        m_InUse.insert(it->texture);
        m_Free.erase(it);
        --m_FreeCount;
        texture->GetSettings().Reset();
        texture->GetSettings().m_WrapMode = 1;
        texture->GetSettings().m_Aniso = 0;
        texture->ApplySettings();
        texture->SetCreatedFromScript(fromScript);
        if (fromScript)
            texture->DiscardContents();
        return texture;
    }

    // Counted before the object is produced, so a failed attempt uses up a number too. The count
    // goes into the name: the third buffer at 640 by 360 is "TempBuffer 3 640x360".
    ++m_CreatedCount;
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    // A new buffer samples as a reused one does (clamped, without anisotropy): with a forced
    // anisotropy level its first frame would be filtered unlike every later one.
    texture->GetSettings().m_WrapMode = 1;
    texture->GetSettings().m_Aniso = 0;
    texture->SetHideFlags(kTempBufferHideFlags);
    texture->SetName(Format("TempBuffer %d %ix%i", m_CreatedCount, width, height).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetSampleOnlyDepth(sampleOnlyDepth);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // With the deferred flag the surfaces are not created here.
    if (!fromScript)
        texture->Create();
    m_InUse.insert(PPtr<RenderTexture>(texture));
    return texture;
}

void TempRenderTexturePool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    auto it = m_InUse.find(PPtr<RenderTexture>(texture));
    if (it == m_InUse.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer",
                          texture->GetInstanceID());
        return;
    }
    // Once out of m_InUse, a second release of the same texture ends in the error above instead of
    // queueing it twice.
    m_InUse.erase(it);
    m_Free.push_back(FreeEntry{m_Frame, PPtr<RenderTexture>(texture)});
    ++m_FreeCount;
}

void TempRenderTexturePool::ReleaseTempBuffer(int32_t instanceID)
{
    if (instanceID != 0)
        ReleaseTempBuffer(static_cast<RenderTexture*>(PPtr<RenderTexture>::FromInstanceID(instanceID)));
}

// With a maximum age of 2, a texture released at frame 10 has age 2 at frame 12 and stays, then
// age 3 at frame 13 and goes. The frame advances first, so each free entry is at least 1 old and a
// maximum of 0 clears them all.
void TempRenderTexturePool::UpdateTempBuffers(int maximumAge)
{
    ++m_Frame;
    for (auto it = m_Free.begin(); it != m_Free.end();)
    {
        const int age = m_Frame - it->frame;
        if (age > maximumAge || age < 0)
        {
            // Copied because the erase destroys the entry; the texture is destroyed only after the
            // list no longer refers to it.
            const PPtr<RenderTexture> reference = it->texture;
            it = m_Free.erase(it);
            --m_FreeCount;
            DestroyTempBufferTexture(reference);
        }
        else
            ++it;
    }
}

// Each container is emptied before its textures are destroyed, so the loops walk local copies that
// no pool call can change. The clear calls are needed because a moved-from container has no
// guaranteed content.
void TempRenderTexturePool::ReleaseAllTempBuffers()
{
    const std::set<PPtr<RenderTexture>, InstanceIDLess> inUse = std::move(m_InUse);
    m_InUse.clear();
    for (const PPtr<RenderTexture>& reference : inUse)
        DestroyTempBufferTexture(reference);
    const std::list<FreeEntry> free = std::move(m_Free);
    m_Free.clear();
    m_FreeCount = 0;
    for (const FreeEntry& entry : free)
        DestroyTempBufferTexture(entry.texture);
}

void CreateTempRenderTexturePool()
{
    if (s_Pool == nullptr)
        s_Pool = new TempRenderTexturePool();
}

// Resetting the pointer lets CreateTempRenderTexturePool build a new pool later. Textures that
// should go with the pool need ReleaseAllTempBuffers first.
void CleanupTempRenderTexturePool()
{
    delete s_Pool;
    s_Pool = nullptr;
}

TempRenderTexturePool* GetTempRenderTexturePool()
{
    return s_Pool;
}

namespace
{
SubstanceSystem* s_SubstanceSystem = nullptr;
}

SubstanceSystem* GetSubstanceSystem()
{
    return s_SubstanceSystem;
}

// Only the pointer is stored: replacing it or passing null deletes nothing, so the caller keeps
// charge of the old system's lifetime.
void SetSubstanceSystemInstance(SubstanceSystem* system)
{
    s_SubstanceSystem = system;
}
