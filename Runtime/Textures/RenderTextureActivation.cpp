// Binding render targets: one render texture (or the screen), a list of colour surfaces with a
// depth surface, or a whole target setup. Besides the device call this resolves multisampled
// textures that stop being bound, keeps the record of active render textures and sets the
// viewport and the projection inversion for the new target.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/HeldDraws.h"

#include <algorithm>

namespace
{
// One entry per bound colour target; the first is RenderTexture::GetActive.
RenderTexture* s_ActiveRenderTextures[kMaxSupportedRenderTargets] = {};

bool IsSurfaceInSetup(const GfxRenderTargetSetup& setup, RenderSurfaceBase* surface)
{
    const int count = std::clamp(int(setup.colorCount), 0, int(kMaxSupportedRenderTargets));
    for (int i = 0; i < count; ++i)
        if (setup.color[i] == surface)
            return true;
    return false;
}
} // namespace

RenderTexture* RenderTexture::GetActive()
{
    return s_ActiveRenderTextures[0];
}

RenderTexture* RenderTexture::GetActive(int index)
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? s_ActiveRenderTextures[index] : nullptr;
}

// Changes the record only; the device keeps its bound targets.
void RenderTexture::ClearActiveRecord()
{
    std::fill(std::begin(s_ActiveRenderTextures), std::end(s_ActiveRenderTextures), nullptr);
}

// Works in a fixed order: draw what is held, refuse a 3D texture, resolve the outgoing targets,
// bind, rewrite the record, then set viewport and projection. Load and store actions on the
// surfaces are not touched here; callers set and clear them around this call. A given textures
// array needs at least one entry, and one for every colour slot of the setup.
bool RenderTexture::SetActive(const GfxRenderTargetSetup& setup, RenderTexture** textures, unsigned flags)
{
    FlushHeldDraws(); // they belong to the target active now
    RenderTexture* first = textures != nullptr ? textures[0] : nullptr;
    // Only the first texture is tested. The return comes before the bind, so the old target, its
    // record and its viewport stay in place.
    if (first != nullptr && first->GetDimension() == kTexDim3D)
    {
        DebugStringToFileOnce("3D RenderTexture cannot be set as active render target", kLogModeScriptError,
                              first->GetInstanceID());
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    const int activeCount =
        std::clamp(device.GetActiveRenderTargetCount(), 0, int(kMaxSupportedRenderTargets));
    // Must run before SetRenderTargets and before the record is rewritten: it pairs the device's
    // active surfaces with the textures recorded for the same slots, and both describe the old
    // target only until then.
    for (int i = 0; i < activeCount; ++i)
    {
        RenderSurfaceHandle active = device.GetActiveRenderColorSurface(i);
        // A colour surface that stays bound needs no resolve yet, unless the setup says depth is
        // not loaded; then even it is resolved.
        if (IsSurfaceInSetup(setup, active.object) && (setup.flags & kRTSetupDepthNotLoaded) == 0)
            continue;
        RenderTexture* bound = s_ActiveRenderTextures[i];
        if (bound != nullptr && bound->GetAntiAliasing() > 1 &&
            bound->GetResolvedColorSurfaceHandle().IsValid())
            device.ResolveColorSurface(bound->GetColorSurfaceHandle(),
                                       bound->GetResolvedColorSurfaceHandle());
    }

    device.SetRenderTargets(setup);
    const int colorCount = std::clamp(int(setup.colorCount), 0, int(kMaxSupportedRenderTargets));
    // Runs over the whole record, so slots past the new count are cleared. Going from three
    // targets to one leaves entries 1 and 2 null.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        s_ActiveRenderTextures[i] = i < colorCount && textures != nullptr ? textures[i] : nullptr;

    const bool bottomUp = GetGraphicsCaps().usesBottomUpRenderTextures;
    RenderSurfaceBase* color = setup.color[0];
    // A setup with no first colour surface takes the screen path too, so color can be null on that
    // path.
    const bool backBuffer = color == nullptr || color->backBuffer != 0;
    if ((flags & kRTActiveKeepViewport) == 0)
    {
        if (!backBuffer)
        {
            // The upper bound of 31 keeps the shift defined for a 32-bit int. A 1024 by 512
            // surface at mip 2 gets a 256 by 128 viewport.
            const int mip = std::clamp(int(setup.mipLevel), 0, 31);
            device.SetViewport(RectInt(0, 0, color->width >> mip, color->height >> mip));
            device.SetInvertProjectionMatrix(!bottomUp);
            return true;
        }
        const RenderTextureCameraHooks& hooks = GetRenderTextureCameraHooks();
        Rectf rect;
        // The screen's viewport comes from the first source that answers: the rendering camera's
        // rectangle, the screen size, then the colour surface's own size, with zero by zero if
        // there is no surface.
        if (hooks.getRenderingCameraRect == nullptr || !hooks.getRenderingCameraRect(rect))
        {
            int width = 0, height = 0;
            if (hooks.getScreenSize == nullptr || !hooks.getScreenSize(width, height))
            {
                width = color != nullptr ? color->width : 0;
                height = color != nullptr ? color->height : 0;
            }
            rect = Rectf(0.0f, 0.0f, float(width), float(height));
        }
        device.SetViewport(RectfToRectInt(rect));
    }
    // Reached by the screen and by calls that keep their viewport. The projection must follow the
    // new target even then, and the screen is never inverted.
    device.SetInvertProjectionMatrix(backBuffer ? false : !bottomUp);
    return true;
}

bool RenderTexture::SetActive(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                              RenderTexture** textures, int mipLevel, int face, unsigned flags)
{
    FlushHeldDraws();
    GfxDevice& device = GetGfxDevice();
    const bool usable = IsEnabled();
    // The setup holds at most eight colour targets; a longer list binds the first eight.
    count = std::clamp(count, 0, int(kMaxSupportedRenderTargets));
    // With render textures switched off, one back buffer target is bound, even for a count of 0.
    if (!usable)
        count = 1;
    GfxRenderTargetSetup setup;
    setup.colorCount = count;
    RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceHandle handle =
            usable && colors != nullptr && colors[i].IsValid() ? colors[i] : backColor;
        setup.color[i] = handle.object;
    }
    RenderSurfaceHandle depthHandle = usable && depth.IsValid() ? depth : device.GetBackBufferDepthSurface();
    setup.depth = depthHandle.object;
    // The bind's load and store actions travel on the bound surfaces, where the back ends read
    // them while binding: "not loaded" (2) when the flags ask, else the surface's pending one.
    // Pending actions hold for one bind: every bound surface reads 0 afterwards.
    for (int i = 0; i < count; ++i)
        if (RenderSurfaceBase* surface = setup.color[i])
            surface->loadAction = (flags & kRTActiveDontLoadColor) ? 2 : surface->loadAction;
    if (setup.depth != nullptr && (flags & kRTActiveDontLoadDepth))
        setup.depth->loadAction = 2;
    setup.cubemapFace = face;
    RenderSurfaceBase* first = setup.color[0];
    int mipCount = 1;
    if (first != nullptr && first->backBuffer == 0)
        mipCount = CalculateMipMapCount3D(first->width, first->height, 1);
    // With 9 mips a request for 12 becomes 8 and a negative one becomes 0. The back buffer counts
    // as a single mip, so it gets 0.
    setup.mipLevel = mipLevel < 0 ? 0 : std::min(mipLevel, mipCount - 1);
    uint32_t setupFlags = 0;
    if (flags & kRTActiveFlag2)
        setupFlags |= kRTSetupFlag8;
    if (flags & kRTActiveDontLoadColor)
        setupFlags |= kRTSetupColorNotLoaded;
    // This setup flag is also what makes the inner SetActive resolve surfaces that stay bound.
    if (flags & kRTActiveDontLoadDepth)
        setupFlags |= kRTSetupDepthNotLoaded;
    if (flags & kRTActiveFlag16)
        setupFlags |= kRTSetupFlag16;
    setup.flags = setupFlags;
    RenderTexture* noTextures[kMaxSupportedRenderTargets] = {};
    const bool bound = SetActive(setup, usable && textures != nullptr ? textures : noTextures, flags);
    // Done even if the bind was refused, so pending actions do not survive into a later bind.
    for (int i = 0; i < count; ++i)
        if (RenderSurfaceBase* surface = setup.color[i])
            surface->loadAction = surface->storeAction = 0;
    if (setup.depth != nullptr)
        setup.depth->loadAction = setup.depth->storeAction = 0;
    return bound;
}

// Falls back to the screen when render textures are off or Create fails, and that fallback still
// returns true: a caller cannot tell it from success by the result.
bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, unsigned flags)
{
    FlushHeldDraws();
    if (!IsEnabled())
        texture = nullptr;
    if (texture != nullptr && !texture->Create())
        texture = nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color =
        texture != nullptr ? texture->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth =
        texture != nullptr ? texture->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    // A texture without mips is bound at level 0 whatever was asked.
    const int mip = texture != nullptr && texture->HasMipMap() ? mipLevel : 0;
    RenderTexture* textures[kMaxSupportedRenderTargets] = {texture};
    return SetActive(1, &color, depth, textures, mip, face, flags);
}
