// The device's render targets and render surfaces: each context's framebuffer manager binds
// and caches the framebuffers; the surfaces' textures or renderbuffers are made here.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GLESTextures.h"
#include "Runtime/GfxDevice/GLES/GLESTranslate.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureImage.h"

#include <algorithm>

namespace
{
// Turns the device's render target requests into work for the active context's framebuffer
// manager, and creates the surfaces those requests name. ActivateContextManager selects the
// manager and refreshes the back buffer surfaces; target changes, resolves, readback and discards
// then fetch it through GetFramebufferManager and do nothing when there is none. Surface creation
// runs AllocRenderSurface, InitSurface and AllocateSurfaceStorage in that order, ending in a GL
// texture held by the texture id's record or in a renderbuffer held by the surface. Handles carry
// base-class pointers, which are cast here to RenderSurfaceGLES without a check.
RenderSurfaceGLES* AsGLES(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceGLES*>(handle.object);
}
} // namespace

// For a context seen for the first time this reads the viewport and framebuffer binding from GL,
// so the context has to be current on this thread before the call.
void GfxDeviceGLES::ActivateContextManager(void* context)
{
    // Managers of contexts destroyed since the last activation go first (a new context may
    // reuse the address).
    const std::set<GraphicsContextHandle>& live = GetGLContexts();
    // Dead keys are collected first and forgotten afterwards, so the walk over Managers() has
    // ended before ForgetContext runs.
    std::vector<void*> gone;
    for (const auto& [key, manager] : m_Contexts->Managers())
        if (std::none_of(live.begin(), live.end(),
                         [key = key](GraphicsContextHandle handle) { return handle->glContext == key; }))
            gone.push_back(key);
    for (void* key : gone)
        m_Contexts->ForgetContext(key);

    // The count must be taken after the dead managers are gone. With three managers of which one
    // is dead, it is 2 here and 3 after activating a new context; counted earlier, 3 would equal 3
    // and the new context would go unnoticed.
    const size_t before = m_Contexts->GetCount();
    GLESFramebufferManager& manager = m_Contexts->ActivateContext(m_Api, context);
    if (m_Contexts->GetCount() != before)
    {
        // A new context: its default framebuffer is what is bound now, of the size GL gives
        // the viewport of a fresh context (its drawable).
        GLint viewport[4] = {};
        // Without this entry point the viewport stays all zero, and the size step below is
        // skipped.
        if (auto getIntegers = m_Api.Entries().As<PFNGLGETINTEGERVPROC>(kGLEntry_glGetIntegerv))
            getIntegers(GL_VIEWPORT, viewport);
        RenderSurfaceGLES* color = nullptr;
        RenderSurfaceGLES* depth = nullptr;
        // The binding is queried instead of assuming framebuffer 0, since a platform may present
        // through a framebuffer object of its own.
        manager.SetBackBufferSurfaces(uint32_t(GetGLInteger(m_Api.Entries(), GL_DRAW_FRAMEBUFFER_BINDING)),
                                      color, depth);
        if (viewport[2] > 0 && viewport[3] > 0)
            manager.HandleInvalidState(viewport[2], viewport[3]);
    }
    // Each manager has its own back buffer surfaces, so the device's pointers are refreshed on
    // every activation, not just for a new context.
    m_BackBufferColor = manager.BackBufferColor();
    m_BackBufferDepth = manager.BackBufferDepth();
}

void GfxDeviceGLES::ClearPlanes(uint32_t flags, const float rgba[4], float depth, int stencil)
{
    if (flags == 0 || m_Contexts == nullptr)
        return;
    // Every plane cleared is written in full: the clear's state variants become current.
    const uint32_t mask = m_State.renderStates.PrepareClearStates(
        (flags & kGfxClearColor) != 0, (flags & kGfxClearDepth) != 0, (flags & kGfxClearStencil) != 0);
    // GL clears obey the current write masks, so this call has to follow PrepareClearStates, which
    // also supplies the mask of buffers to clear.
    m_Api.ClearBuffers(mask, rgba, depth, stencil);
}

// Translates the engine's setup into the key the manager works from. Nothing is bound here
// directly; without a manager the request is dropped.
void GfxDeviceGLES::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    GLESFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    GLESFramebufferSetup key;
    // The count is clamped because it bounds the loop over the key's fixed colour array: -1
    // becomes 0, and a count above the limit loses its extra targets.
    key.colorCount = std::clamp(setup.colorCount, 0, int(kMaxSupportedRenderTargets));
    for (int i = 0; i < key.colorCount; ++i)
        key.color[i] = static_cast<RenderSurfaceGLES*>(setup.color[i]);
    key.depth = static_cast<RenderSurfaceGLES*>(setup.depth);
    key.mipLevel = setup.mipLevel;
    // Only cube surfaces have a face; every other setup keys on "no face".
    const RenderSurfaceGLES* first = key.color[0] != nullptr ? key.color[0] : key.depth;
    // The first colour surface decides, or the depth surface when there is no colour. A leftover
    // face of 3 on a 2D target thus becomes -1 and cannot make two keys out of the same
    // attachments.
    key.cubeFace = first != nullptr && first->textureDimension == kTexDimCube ? setup.cubemapFace : -1;
    // Colour slot 0 speaks for all colour targets: load actions of the other slots do not enter
    // the key.
    if (key.color[0] != nullptr)
        key.colorLoadAction = key.color[0]->loadAction;
    if (key.depth != nullptr)
        key.depthLoadAction = key.depth->loadAction;
    manager->SetRenderTargets(key);
}

// Makes the bare record without touching GL. The colour mark set here is what ResolveColorSurface
// later tests, and InitSurface sets it again because it resets the whole record.
RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool colour)
{
    auto* surface = new RenderSurfaceGLES();
    surface->colorSurface = colour ? 1 : 0;
    return surface;
}

// Deletes through the concrete type that AllocRenderSurface created, so a surface of another type
// must not be passed.
void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    delete static_cast<RenderSurfaceGLES*>(surface);
}

namespace
{
// The shared part of colour and depth surface creation; false for a placeholder (nothing to
// allocate).
bool InitSurface(GfxDeviceGLES& device, RenderSurfaceGLES& surface, TextureID texture,
                 uint32_t internalFormat, int dimension, uint32_t flags, int width, int height, int depth,
                 int samples, bool colour)
{
    // A placeholder keeps its size, its kind and this one flag; other creation flags and the
    // texture id are dropped, and the sample count is fixed at 1. Returning false tells the
    // callers to skip storage.
    if ((flags & kGLESSurfaceNoStorage) != 0)
    {
        surface = RenderSurfaceGLES();
        surface.samples = 1;
        surface.width = width;
        surface.height = height;
        surface.colorSurface = colour ? 1 : 0;
        surface.flags = kGLESSurfaceNoStorage;
        return false;
    }
    // Starting from a fresh record clears every field, so whatever a caller wants to keep has to
    // be set after this function returns.
    surface = RenderSurfaceGLES();
    surface.colorSurface = colour ? 1 : 0;
    // A request for 8 samples with a limit of 4 gives 4, and a request for 0 gives 1. The inner
    // max keeps the upper bound at 1 or more when the caps report 0, since std::clamp requires low
    // <= high.
    surface.samples = std::clamp(samples, 1, std::max(GetGraphicsCaps().gles.maxSamples, 1));
    surface.textureID = texture;
    surface.internalFormat = internalFormat;
    surface.textureDimension = dimension;
    surface.dim = TextureDimension(dimension);
    surface.flags = flags;
    surface.width = width;
    surface.height = height;
    surface.depth = std::max(depth, 1);
    // Texture id 0 marks a surface without a texture; AllocateSurfaceStorage gives it a
    // renderbuffer instead.
    if (texture != 0)
    {
        GLESTextureRecord* record = device.GetTextureRecord(texture);
        // An id that already has a GL texture keeps it, so creating a surface again on the same id
        // does not change the GL name others reach through the record.
        if (record->texture == 0)
        {
            record->texture = device.GetApi().CreateTexture(dimension);
            record->dimension = dimension;
        }
        // Random writes bind the texture as an image of this format.
        const uint32_t format = colour ? RenderTextureFormatFromGL(internalFormat) : kGLInvalidValue;
        // Depth surfaces take the invalid value directly and therefore store -1, as do colour
        // formats with no render texture equivalent.
        record->renderTextureFormat = format == kGLInvalidValue ? -1 : int(format);
    }
    return true;
}

// Expects a surface InitSurface has filled. A texture id with a GL texture gets texture storage;
// everything else gets a renderbuffer.
void AllocateSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceGLES& surface)
{
    GLESApi& api = device.GetApi();
    GLESTextureRecord* record = surface.textureID != 0 ? device.GetTextureRecord(surface.textureID) : nullptr;
    if (record != nullptr && record->texture != 0)
    {
        // The sampler call below names no texture, only a dimension, so the right texture has to
        // be bound first.
        api.BindTexture(record->texture, surface.textureDimension);
        IVRDevice* vr = GetIVRDevice();
        // Both conditions are needed to leave the storage to the VR device: with the flag set but
        // no device present, the texture is allocated here like any other.
        const bool vrAllocates = (surface.flags & kGLESSurfaceVRDevice) != 0 && vr != nullptr;
        if (!vrAllocates)
        {
            GLESAllocateTextureStorage(api, surface.textureDimension, surface.internalFormat, surface.width,
                                       surface.height, surface.depth,
                                       (surface.flags & kGLESSurfaceMipChain) != 0, surface.samples);
            // Just 2D textures have their sampling parameters set here. They replace GL's
            // defaults, whose minification filter expects mipmaps.
            if (surface.textureDimension == kTexDim2D)
            {
                GLESSamplerState sampler;
                sampler.filter = 1;
                sampler.wrap = 1;
                api.ApplySamplerToTexture(kTexDim2D, sampler);
            }
        }
        // A surface backed by a texture never gets a renderbuffer as well, which is why
        // ResolveColorSurface can tell the two kinds apart by the renderbuffer name.
        return;
    }
    if (surface.renderbuffer == 0)
        surface.renderbuffer = GLESCreateRenderbuffer(api, surface.samples, surface.internalFormat,
                                                      surface.width, surface.height);
}
} // namespace

RenderSurfaceHandle GfxDeviceGLES::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                            int samples, int depth,
                                                            TextureDimension dimension,
                                                            RenderTextureFormat format, uint32_t createFlags)
{
    // The format is range-checked before it is translated; a bad one yields an empty handle and
    // allocates nothing.
    if (m_Contexts == nullptr || format < 0 || format >= kGraphicsCapsRenderTextureFormatCount)
        return RenderSurfaceHandle();
    // Formats 7 and 9 stand for the default and the default HDR format. They are replaced before
    // translation, so both the GL format and the format stored at the end are the real ones.
    if (format == 7 || format == 9)
        format = format == 7 ? GetDefaultRTFormat() : GetDefaultHDRRTFormat();
    uint32_t internalFormat = TranslateRenderTextureFormat(format);
    // The sRGB flag overrides the translation: whatever format was asked for, the storage gets the
    // one sRGB format from the caps.
    if ((createFlags & kGLESSurfaceSRGB) != 0)
        internalFormat = GetGraphicsCaps().gles.srgbAlphaFormat;
    auto* surface = static_cast<RenderSurfaceGLES*>(AllocRenderSurface(true));
    if (InitSurface(*this, *surface, texture, internalFormat, int(dimension), createFlags, width, height,
                    depth, samples, true))
        AllocateSurfaceStorage(*this, *surface);
    // Set last because InitSurface resets the record; a value stored earlier would be lost.
    // Placeholders get their format here too.
    surface->format = format;
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                            int samples, TextureDimension dimension,
                                                            DepthBufferFormat depthFormat,
                                                            uint32_t createFlags)
{
    if (m_Contexts == nullptr)
        return RenderSurfaceHandle();
    // Out-of-range depth formats are pulled to the nearest valid one instead of failing: 5 becomes
    // 2 and -1 becomes 0.
    const uint32_t internalFormat = m_Api.Translate().DepthFormat(std::clamp(depthFormat, 0, 2));
    auto* surface = static_cast<RenderSurfaceGLES*>(AllocRenderSurface(false));
    // A placeholder is still returned as a valid handle, but without storage or comparison setup.
    if (!InitSurface(*this, *surface, texture, internalFormat, int(dimension), createFlags, width, height, 1,
                     samples, false))
        return RenderSurfaceHandle(surface);
    AllocateSurfaceStorage(*this, *surface);
    GLESTextureRecord* record = texture != 0 ? GetTextureRecord(texture) : nullptr;
    if (record != nullptr && record->texture != 0 && (createFlags & kGLESSurfaceShadowCompare) != 0 &&
        (samples < 2 || GetGraphicsCaps().gles.multisampleTextures))
    {
        // Texture parameters apply to whatever is bound to the target, so the texture is bound
        // again here instead of relying on the allocation step.
        m_Api.BindTexture(record->texture, surface->textureDimension);
        if (auto parameter = m_Api.Entries().As<PFNGLTEXPARAMETERIPROC>(kGLEntry_glTexParameteri))
        {
            const uint32_t target = m_Api.Translate().Target(surface->textureDimension == 4 ? 4 : 2);
            // With these two parameters a shadow sampler returns the result of "reference <=
            // stored depth" instead of the depth itself.
            parameter(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            parameter(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    return RenderSurfaceHandle(surface);
}

void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    RenderSurfaceGLES* record = AsGLES(surface);
    if (record == nullptr)
        return;
    // The manager caches framebuffers that may use this surface, so destruction goes through it;
    // the record is freed directly only when there is no manager. The handle is reset on both
    // paths, so a second call finds no surface and returns.
    if (GLESFramebufferManager* manager = GetFramebufferManager())
        manager->DestroyRenderSurface(record, true);
    else
        DeallocRenderSurface(record);
    surface.Reset();
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceGLES* from = AsGLES(source);
    RenderSurfaceGLES* to = AsGLES(destination);
    if (from == nullptr || to == nullptr || from->colorSurface == 0 || to->colorSurface == 0)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    GLESTextureRecord* record = to->textureID != 0 ? GetTextureRecord(to->textureID) : nullptr;
    // The source must own a renderbuffer and the destination a GL texture. A texture-backed colour
    // source therefore ends here with the warning, not in a resolve.
    if (from->renderbuffer == 0 || record == nullptr || record->texture == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    GLESFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr)
        return;
    manager->Prepare();
    // The manager takes the destination first, the reverse of this method's own parameter order.
    manager->ResolveColor(to, from);
}

// The colour handle is ignored; the depth surface alone is passed to the manager.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    GLESFramebufferManager* manager = GetFramebufferManager();
    if (manager == nullptr || AsGLES(depth) == nullptr)
        return;
    manager->Prepare();
    manager->ResolveDepth(AsGLES(depth));
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& surface)
{
    if (GLESFramebufferManager* manager = GetFramebufferManager())
        manager->DiscardContents(AsGLES(surface));
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderColorSurface(int index)
{
    GLESFramebufferManager* manager = GetFramebufferManager();
    // The limit is the size of the slot array, not the active count, so an index past the bound
    // targets returns whatever that slot holds.
    if (manager == nullptr || index < 0 || index >= kMaxSupportedRenderTargets)
        return RenderSurfaceHandle();
    return RenderSurfaceHandle(manager->CurrentSetup().color[index]);
}

RenderSurfaceHandle GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    GLESFramebufferManager* manager = GetFramebufferManager();
    return manager != nullptr ? RenderSurfaceHandle(manager->CurrentSetup().depth) : RenderSurfaceHandle();
}

int GfxDeviceGLES::GetActiveRenderTargetCount()
{
    GLESFramebufferManager* manager = GetFramebufferManager();
    // Without a manager the answer is 1, not 0, as if a single target were active.
    return manager != nullptr ? manager->CurrentSetup().colorCount : 1;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height,
                                  int destX, int destY)
{
    GLESFramebufferManager* manager = GetFramebufferManager();
    // False covers both a missing manager and a readback the manager reports as failed; callers
    // cannot tell them apart.
    return manager != nullptr && manager->Readback(image, left, bottom, width, height, destX, destY);
}

// Copies into the colour surface's texture only; the depth handle is ignored.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y,
                                          int width, int height)
{
    if (GLESFramebufferManager* manager = GetFramebufferManager())
        manager->CopyIntoTexture(AsGLES(color), x, y, width, height);
}
