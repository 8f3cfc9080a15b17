/*
 * Runs a camera's image filters as a chain, where each output becomes the next filter's source and
 * two textures trade places in between. Prepare takes the start textures from the temporary pool,
 * GetTargetForCamera says which one the camera draws into, and DoRender runs the after-opaque
 * group or the final group. The final call gives the textures back, so it must come last. A
 * file-level chain state tells GetFilterTargetSurfaces when a callback is drawing to the chain's
 * end, so that the scene depth can be shared. The static blits draw quads for callbacks and
 * copies.
 */
#include "Runtime/Rendering/ImageFilters.h"

#include "Runtime/Rendering/CameraView.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/ShadowMapCache.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/QuadHelpers.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <algorithm>

namespace
{
// The chain that is running: its source and final destination, and whether a callback runs.
struct FilterChainState
{
    // DoRender sets these once per chain and they stay the same while its local source moves on,
    // so they name the two ends and not the current step.
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    bool inFilter = false;
};
FilterChainState s_Chain;

const DepthBufferFormat kFilterDepthFormat = 2;
const int kTextureUsagePartialData = 6;

bool ImageFiltersAvailable()
{
    // Filters chain screen-sized temporaries: render textures of any size are needed.
    return RenderTexture::IsEnabled() && GetGraphicsCaps().npotRenderTextureSupport >= 1 && IsGfxDevice();
}

// Sample counts below 1 are raised to 1. The result is null without a pool or when the pool gives
// no texture.
RenderTexture* TakeFilterTarget(RenderTextureFormat format, DepthBufferFormat depth, int antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(-1, -1, depth, format, 0, kTempBufferColorSpaceDefault,
                                                 std::max(antiAliasing, 1));
    if (texture == nullptr)
        return nullptr;
    texture->SetName("ImageEffects Temp");
    // Blit flips its quad when a source's vertical texel size is negative, so the sign is settled
    // before the texture is handed out.
    texture->CorrectVerticalTexelSize(true);
    return texture;
}

void ReleaseFilterTarget(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(texture);
}

ShaderLab::ShaderPassContext GlobalBlitContext()
{
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    return context;
}

// A missing shader or a negative active index both give sub-shader 0.
int ActiveSubShaderOf(Zelva::Material& material)
{
    const Shader* shader = dynamic_zelva_object_cast<Shader>(material.GetShader());
    return shader != nullptr ? std::max(shader->GetActiveSubShaderIndex(), 0) : 0;
}

// Binds the destination's filter surfaces (mip 0, the face).
void ActivateBlitDestination(RenderTexture* destination, int cubeFace, unsigned flags)
{
    RenderSurfaceHandle color, depth;
    if (!GetFilterTargetSurfaces(destination, color, depth))
        return;
    RenderTexture* textures[1] = {destination};
    RenderTexture::SetActive(1, &color, depth, textures, 0, cubeFace, flags);
}

const ShaderLab::FastPropertyName& MainTexName()
{
    static const ShaderLab::FastPropertyName s_Name("_MainTex");
    return s_Name;
}
} // namespace

// The key is the behaviour's position among its object's components, found by a linear search. A
// null behaviour, a missing object or a component not in the list gives -1, which sorts first.
int ImageFilters::OrderKey(const ImageFilter& filter)
{
    const Behaviour* component = filter.behaviour;
    const Zelva::GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr)
        return -1;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (go->GetComponentPtrAtIndex(i) == component)
            return i;
    return -1;
}

// Searches from the back for the last filter whose key is not greater and inserts after it, so
// equal keys keep the order in which they were added. With keys 1, 3, 3, 5 a new 3 goes to index
// 3; a new 0 finds no such entry and goes to the front. Keys are worked out at insertion, so later
// component moves do not reorder the list.
void ImageFilters::InsertOrdered(std::vector<ImageFilter>& list, const ImageFilter& filter)
{
    const int key = OrderKey(filter);
    size_t at = 0;
    for (size_t i = list.size(); i > 0; --i)
        if (OrderKey(list[i - 1]) <= key)
        {
            at = i;
            break;
        }
    list.insert(list.begin() + std::ptrdiff_t(at), filter);
}

void ImageFilters::Add(const ImageFilter& filter)
{
    InsertOrdered(filter.afterOpaque ? m_OpaqueFilters : m_Filters, filter);
}

// Equality compares behaviour and callback but not the flags, so both lists are searched and a
// filter is found even if its afterOpaque flag differs from when it was added. Duplicates go as
// well.
void ImageFilters::Remove(const ImageFilter& filter)
{
    for (std::vector<ImageFilter>* list : {&m_OpaqueFilters, &m_Filters})
        list->erase(std::remove(list->begin(), list->end(), filter), list->end());
}

// Overwrites both target pointers without returning what they held, so a final DoRender must have
// emptied them since the last call. With no filters and no force they are left as they were.
void ImageFilters::Prepare(bool force, bool hdr, int antiAliasing)
{
    if (!HasFilters() && !force)
        return;
    if (!ImageFiltersAvailable())
    {
        // The flag is shared by all instances, so the warning appears once and not every frame.
        static bool s_Warned = false;
        if (!s_Warned)
        {
            s_Warned = true;
            WarningString(
                "can't use image filters (npot-RT are not supported or RT are disabled completely)");
        }
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const RenderTextureFormat hdrFormat = device.GetDefaultHDRRTFormat();
    const RenderTextureFormat ldrFormat = device.GetDefaultRTFormat();
    // The camera renders the scene into this one, so it gets a depth buffer and the requested
    // samples. The opaque target below receives filter output and asks for neither.
    m_FirstTarget = TakeFilterTarget(hdr ? hdrFormat : ldrFormat, kFilterDepthFormat, antiAliasing);
    bool opaqueToLDR = false;
    // One converting filter is enough to make the whole after-opaque result LDR, so the texture
    // that receives it needs no HDR format.
    for (const ImageFilter& filter : m_OpaqueFilters)
        opaqueToLDR |= filter.transformsToLDR;
    m_OpaqueTarget = TakeFilterTarget(hdr && !opaqueToLDR ? hdrFormat : ldrFormat, 0, 1);
}

// This condition must agree with the choice of source and destination in DoRender: if they drift
// apart, the final group reads a texture that the camera did not draw into. The opaque target is
// chosen when after-opaque filters exist and either needsRT is set, or final filters exist and the
// screen is not used.
RenderTexture* ImageFilters::GetTargetForCamera(bool needsRT, bool usesScreen) const
{
    if (m_OpaqueFilters.empty() || (m_Filters.empty() && !needsRT) || (usesScreen && !needsRT))
        return m_FirstTarget;
    return m_OpaqueTarget;
}

// Clearing the caller's pointer makes a second return of the same target do nothing.
void ImageFilters::ReturnToPool(RenderTexture*& texture)
{
    ReleaseFilterTarget(texture);
    texture = nullptr;
}

// Runs one group. With filters A, B, C, a start texture S and one temporary T, the steps are S to
// T, T to S, then S to the destination, so a chain of any length without an HDR change gets by
// with one temporary. The after-opaque call keeps both member targets for the final call.
void ImageFilters::DoRender(RenderTexture* target, bool needsRT, bool opaqueOnly, bool usesScreen, bool hdr,
                            const CameraView* view)
{
    if (!ImageFiltersAvailable())
        return;
    // Stands as the result if no filter runs and nothing is copied.
    m_LastTarget = RenderTexture::GetActive();
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    if (opaqueOnly)
    {
        source = m_FirstTarget;
        // The opaque target is the hand-over to the final group; when no later step will read it,
        // the result goes straight to the target.
        destination = ((!m_Filters.empty() && !usesScreen) || needsRT) ? m_OpaqueTarget : target;
    }
    else
    {
        destination = target;
        if (m_OpaqueFilters.empty() || (m_Filters.empty() && !needsRT))
            source = m_FirstTarget;
        else if (!usesScreen || needsRT)
            source = m_OpaqueTarget;
        else
            source = m_FirstTarget;
    }
    // A callback may start another chain, so the outer state is kept and put back at the end.
    const FilterChainState saved = s_Chain;
    s_Chain.source = source;
    s_Chain.destination = destination;
    s_Chain.inFilter = false;

    GfxDevice& device = GetGfxDevice();
    // Works on a copy, so a callback that adds or removes filters cannot invalidate the reference
    // held in the loop.
    const std::vector<ImageFilter> group = opaqueOnly ? m_OpaqueFilters : m_Filters;
    bool chainHDR = hdr;
    RenderTexture* temp = nullptr;
    bool ran = false;
    for (size_t i = 0; i < group.size(); ++i)
    {
        const ImageFilter& filter = group[i];
        const bool last = i + 1 == group.size();
        // From the first converting filter on, outputs are LDR. A spare texture left from the HDR
        // part is exchanged before it can become this filter's output, and a member that pointed
        // to it follows, so that the release does not leave it dangling.
        if (filter.transformsToLDR && chainHDR)
        {
            chainHDR = false;
            if (temp != nullptr)
            {
                RenderTexture* replacement = TakeFilterTarget(device.GetDefaultRTFormat(), 0, 1);
                if (temp == m_FirstTarget)
                    m_FirstTarget = replacement;
                else if (temp == m_OpaqueTarget)
                    m_OpaqueTarget = replacement;
                ReleaseFilterTarget(temp);
                temp = replacement;
            }
        }
        // Taken when first needed, so a chain with a single filter uses no temporary.
        if (!last && temp == nullptr)
            temp = TakeFilterTarget(chainHDR ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat(),
                                    0, 1);
        RenderTexture* output = last ? destination : temp;

        // Must be set before the surfaces are fetched and stay set through the callback, because
        // blits made inside it fetch their surfaces the same way and need the same shared depth.
        s_Chain.inFilter = true;
        RenderSurfaceHandle color, depth;
        const bool bound = GetFilterTargetSurfaces(output, color, depth);
        if (bound)
        {
            // The filter overwrites its output: what it held before need not be kept, except
            // the scene depth of the chain's source that the output may be sharing (the
            // device interface has no restore hint to give it, so it is only left alone).
            const RenderSurfaceHandle sourceDepth =
                s_Chain.source != nullptr ? s_Chain.source->GetDepthSurfaceHandle() : RenderSurfaceHandle();
            if (color.IsValid())
                device.DiscardContents(color);
            if (depth.IsValid() && depth.object != sourceDepth.object)
                device.DiscardContents(depth);
        }
        if (bound && filter.callback != nullptr)
        {
            filter.callback(filter.behaviour, source, output);
            ran = true;
        }
        s_Chain.inFilter = false;
        // When the output could not be bound, the swap is skipped and the next filter reads the
        // same source.
        if (!bound)
            continue;

        // After the conversion the HDR source is of no use as a later output, so it is released
        // instead of swapped. The next filter that is not last then finds no spare and takes an
        // LDR one.
        if (filter.transformsToLDR && hdr && !chainHDR && source != nullptr)
        {
            if (source == m_FirstTarget)
                m_FirstTarget = nullptr;
            else if (source == m_OpaqueTarget)
                m_OpaqueTarget = nullptr;
            ReleaseFilterTarget(source);
            source = nullptr;
        }
        if (source != nullptr)
            source->CorrectVerticalTexelSize(true);
        // A temporary the last filter did not write into would be lost by the swap below.
        if (temp != nullptr && temp != output && temp != m_FirstTarget && temp != m_OpaqueTarget &&
            temp != destination && temp != target)
            ReleaseFilterTarget(temp);
        RenderTexture* previous = source;
        source = output;
        temp = previous;
    }
    bool copied = false;
    // The caller asked for a texture result but there is no filter to produce it, so the source is
    // copied over unchanged.
    if (!opaqueOnly && needsRT && group.empty())
    {
        BlitOrGrab(source, destination, view);
        copied = true;
    }
    // After a swap, source is the output just written. If the bound depth surface is another one
    // of the same size and format, the current colour surface is bound again with the depth of
    // source, so drawing that follows uses that depth.
    if (source != nullptr && destination != nullptr && source->GetDepthSurfaceHandle().IsValid())
    {
        const RenderSurfaceHandle activeDepth = device.GetActiveRenderDepthSurface();
        const RenderSurfaceHandle sourceDepth = source->GetDepthSurfaceHandle();
        if (activeDepth.IsValid() && activeDepth.object != sourceDepth.object &&
            activeDepth.object->width == sourceDepth.object->width &&
            activeDepth.object->height == sourceDepth.object->height &&
            activeDepth.object->format == sourceDepth.object->format)
        {
            const RenderSurfaceHandle activeColor = device.GetActiveRenderColorSurface(0);
            RenderTexture* textures[1] = {RenderTexture::GetActive()};
            RenderTexture::SetActive(1, &activeColor, sourceDepth, textures, 0, -1, 0);
        }
    }
    if (ran || copied)
        m_LastTarget = destination;
    for (RenderTexture* leftover : {temp, source})
        if (leftover != nullptr && leftover != m_FirstTarget && leftover != m_OpaqueTarget &&
            leftover != destination && leftover != target)
            ReleaseFilterTarget(leftover);
    if (!opaqueOnly)
    {
        // The opaque target goes back to the pool just below, so the last target must not keep
        // pointing to it.
        if (m_LastTarget == m_OpaqueTarget && m_LastTarget != destination)
            m_LastTarget = nullptr;
        ReturnToPool(m_FirstTarget);
        ReturnToPool(m_OpaqueTarget);
    }
    s_Chain = saved;
}

// A null texture means the back buffer. A texture that does not exist yet is created here, and
// false means that this failed and neither handle was set.
bool GetFilterTargetSurfaces(RenderTexture* texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    GfxDevice& device = GetGfxDevice();
    if (texture == nullptr)
    {
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return true;
    }
    if (!texture->IsCreated() && !texture->Create())
        return false;
    color = texture->GetColorSurfaceHandle();
    depth = texture->GetDepthSurfaceHandle();
    // While a callback runs, the chain's final destination is paired with the depth of the chain's
    // source, so a filter can test against the scene's depth. The sizes must match because colour
    // and depth are bound together.
    if (s_Chain.inFilter && texture == s_Chain.destination && s_Chain.source != nullptr &&
        s_Chain.source->GetWidth() == texture->GetWidth() &&
        s_Chain.source->GetHeight() == texture->GetHeight())
        depth = s_Chain.source->GetDepthSurfaceHandle();
    return true;
}

// With setTarget false the quad goes to whatever is bound, unless the active texture is
// multisampled, which forces the bind. A null source still draws, with the material's own
// textures.
void ImageFilters::Blit(Texture* source, RenderTexture* destination, Zelva::Material* material, int pass,
                        bool setTarget, int cubeFace)
{
    if (material == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    unsigned flags = 0;
    if (const RenderTexture* active = RenderTexture::GetActive();
        active != nullptr && active->GetAntiAliasing() > 1)
    {
        setTarget = true;
        flags = 2;
    }
    if (setTarget)
        ActivateBlitDestination(destination, cubeFace, flags);
    const bool setMainTex = source != nullptr && material->HasProperty(MainTexName());
    if (setMainTex)
        material->SetTexture(MainTexName(), source);
    const bool flipV = source != nullptr && source->GetTexelSizeY() < 0.0f;
    float uScale = 1.0f, vScale = 1.0f;
    // Such a texture holds its image in one part of a larger surface, so the coordinates are cut
    // down to that part: 640 data columns in a 1024 wide surface give a uScale of 0.625.
    if (source != nullptr && int(source->GetUsageMode()) == kTextureUsagePartialData &&
        source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
    {
        uScale = float(source->GetDataWidth()) / float(source->GetGLWidth());
        vScale = float(source->GetDataHeight()) / float(source->GetGLHeight());
    }
    {
        // The inner block ends the life of the saved matrix state as soon as the quads are drawn,
        // so the full-screen projection does not reach the caller.
        DeviceMVPMatricesState saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
        const int passCount = material->GetPassCount();
        int first = pass, end = pass + 1;
        // Pass -1 means all of them. With three passes, -1 runs 0 to 2 and 1 runs just pass 1,
        // while 3 or -2 logs an error and leaves an empty range, so that the clean-up below still
        // happens.
        if (pass == -1)
        {
            first = 0;
            end = passCount;
        }
        if (pass < -1 || pass >= passCount)
        {
            ErrorString(Format("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass,
                               material->GetName(), passCount)
                            .c_str());
            first = end = 0;
        }
        ShaderLab::ShaderPassContext context = GlobalBlitContext();
        const int subShader = ActiveSubShaderOf(*material);
        for (int p = first; p < end; ++p)
        {
            const ChannelAssigns* channels =
                material->SetPassSlow(p, context, GetGlobalPassKeywords(), subShader, false);
            if (channels != nullptr)
                DrawUnitQuad(device, channels, flipV, uScale, vScale);
        }
    }
    // The source is often a pooled temporary, so the material must not go on referring to it.
    if (setMainTex)
        material->SetTexture(MainTexName(), nullptr);
}

// Draws one quad per pass with up to eight shifted copies of the source coordinates. tapOffsets
// holds x, y pairs in texels, so it needs two floats for each tap used. Unlike Blit, it binds the
// destination in every case and runs all the material's passes.
void ImageFilters::BlitMultiTap(Texture* source, RenderTexture* destination, Zelva::Material* material,
                                int tapCount, const float* tapOffsets, int cubeFace)
{
    if (material == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderTexture* active = RenderTexture::GetActive();
    ActivateBlitDestination(destination, cubeFace,
                            active != nullptr && active->GetAntiAliasing() > 1 ? 2 : 0);
    const bool setMainTex = source != nullptr && material->HasProperty(MainTexName());
    if (setMainTex)
        material->SetTexture(MainTexName(), source);
    const bool flipV = source != nullptr && source->GetTexelSizeY() < 0.0f;
    const float texelX =
        source != nullptr && source->GetDataWidth() > 0 ? 1.0f / float(source->GetDataWidth()) : 0.0f;
    const float texelY =
        source != nullptr && source->GetDataHeight() > 0 ? 1.0f / float(source->GetDataHeight()) : 0.0f;
    const float vBottom = flipV ? 1.0f : 0.0f;
    const float vTop = flipV ? 0.0f : 1.0f;
    // A null offset array counts as no taps; larger counts are cut to 8.
    tapCount = tapOffsets != nullptr ? std::clamp(tapCount, 0, 8) : 0;
    {
        DeviceMVPMatricesState saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
        ShaderLab::ShaderPassContext context = GlobalBlitContext();
        const int subShader = ActiveSubShaderOf(*material);
        static const ShaderLab::FastPropertyName s_BlurOffsets("_BlurOffsets");
        // Each row is x, y, u, v of a corner. The flip is already in v, so the positions stay the
        // same for both orientations.
        const float corners[4][4] = {
            {0, 0, 0, vBottom}, {0, 1, 0, vTop}, {1, 1, 1, vTop}, {1, 0, 1, vBottom}};
        for (int p = 0; p < material->GetPassCount(); ++p)
        {
            // Set before the pass is applied so that the pass picks it up. It carries just the
            // first tap's offset, with the bottom v in the last component.
            material->SetColor(s_BlurOffsets, ColorRGBAf(tapCount > 0 ? tapOffsets[0] : 0.0f,
                                                         tapCount > 0 ? tapOffsets[1] : 0.0f, 0.0f, vBottom));
            const ChannelAssigns* channels =
                material->SetPassSlow(p, context, GetGlobalPassKeywords(), subShader, false);
            if (channels == nullptr)
                continue;
            device.ImmediateBegin(kPrimitiveQuads, channels);
            for (const float* corner : corners)
            {
                // Texture coordinates come before ImmediateVertex, which completes the corner with
                // the values given so far.
                for (int t = 0; t < tapCount; ++t)
                {
                    const float ox = tapOffsets[t * 2], oy = tapOffsets[t * 2 + 1];
                    // The vertical offset changes sign together with v. With a height of 100 and
                    // an offset of 0.5, the bottom corner gets 0.005, or 0.995 when flipped, so
                    // the tap moves the same way in the image.
                    device.ImmediateTexCoord(t, ox * texelX + corner[2],
                                             (flipV ? -oy : oy) * texelY + corner[3], 0.0f);
                }
                device.ImmediateVertex(corner[0], corner[1], 0.1f);
            }
            device.ImmediateEnd();
        }
    }
    if (setMainTex)
        material->SetTexture(MainTexName(), nullptr);
}

// A null source stands for the current screen contents, which are grabbed into the destination.
// With a source, or with no destination texture to grab into, the copy material draws instead, and
// without that material nothing happens.
void BlitOrGrab(Texture* source, RenderTexture* destination, const CameraView* view)
{
    if (source != nullptr || destination == nullptr)
    {
        if (Zelva::Material* copy = GetBlitCopyMaterial())
            ImageFilters::Blit(source, destination, copy, -1, true, -1);
        return;
    }
    // With a view just its viewport is grabbed; otherwise the area is the size of the whole
    // destination.
    const Rectf rect =
        view != nullptr ? view->GetScreenViewportRect()
                        : Rectf(0.0f, 0.0f, float(destination->GetWidth()), float(destination->GetHeight()));
    const RectInt r = RectfToRectInt(rect);
    destination->GrabPixels(r.x, r.y, r.width, r.height);
}
