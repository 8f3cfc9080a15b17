// The legacy OpenGL device's render surfaces: texture or renderbuffer storage for colour and
// depth, the binding of a setup to the render-target framebuffer and the multisample resolve.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GLWindowState.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <algorithm>

namespace
{
// One row of arguments for glTexImage2D or glRenderbufferStorage: the internal format, then the
// transfer format and type. Surfaces are allocated with null pixels, so the transfer pair converts
// no data, but GL still checks that it suits the internal format.
struct GLSurfaceStorage
{
    GLenum internal, format, type;
};

// Maps a render texture format number to its GL storage. The srgb flag changes format 0 and no
// other. An unlisted number yields zeros, which GL does not accept as an internal format, so
// CreateRenderColorSurface filters by the caps table and sends formats 1 and 3 down a separate
// path before it calls this.
GLSurfaceStorage GLColorSurfaceStorage(int format, bool srgb)
{
    switch (format)
    {
    case 0:
        return {GLenum(srgb ? GL_SRGB8_ALPHA8 : GL_RGBA), GL_BGRA, GL_UNSIGNED_BYTE};
    case 2:
        return {GL_RGBA16F_ARB, GL_BGRA, GL_HALF_FLOAT};
    case 4:
        return {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case 5:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4};
    case 6:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1};
    case 8:
        return {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_10_10_10_2};
    case 11:
        return {GL_RGBA32F_ARB, GL_BGRA, GL_FLOAT};
    case 12:
        return {GL_RG32F, GL_RG, GL_FLOAT};
    case 13:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case 14:
        return {GL_R32F, GL_RED, GL_FLOAT};
    case 15:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case 16:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    default:
        return {0, 0, 0};
    }
}

// Format 2 gets packed depth and stencil when the caps report support. Without it the code falls
// through to the last row, so the surface becomes plain 24-bit depth with no stencil, the same
// storage that 0 gives.
GLSurfaceStorage GLDepthSurfaceStorage(int depthFormat)
{
    if (depthFormat == 1)
        return {GLenum(GetGraphicsCapsGL().depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16),
                GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE};
    if (depthFormat == 2 && GetGraphicsCaps().hasPackedDepthStencil)
        return {GL_DEPTH24_STENCIL8_EXT, GL_DEPTH_STENCIL_EXT, GL_UNSIGNED_INT_24_8_EXT};
    return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE};
}

// These formats hold depth rather than colour, so they have no row in GLColorSurfaceStorage and
// get no colour storage of their own.
bool IsDepthRenderTextureFormat(int format)
{
    return format == 1 || format == 3;
}

// Resolves a surface to its GL texture name through the id map. Zero stands for no map, no id, no
// record or a record without a name; BindRenderTargets then falls back to the surface's
// renderbuffer.
GLuint GLTextureNameOf(const RenderSurfaceBase& surface)
{
    TextureIdMap* map = TextureIdMap::Get();
    if (map == nullptr || surface.textureID == 0)
        return 0;
    const auto* record = reinterpret_cast<const GLTextureRecord*>(map->QueryNativeTexture(surface.textureID));
    return record != nullptr ? record->name : 0;
}

// Bits of createFlags, which the surface keeps in its flags. The mip chain bit allocates the lower
// levels at creation; they are refilled on leaving the target only if the automatic bit is set
// too, as in 0x82.
constexpr uint32_t kGLSurfaceMipChain = 2;
constexpr uint32_t kGLSurfaceSRGB = 4;
constexpr uint32_t kGLSurfaceShadowCompare = 8;
constexpr uint32_t kGLSurfaceAutoMips = 0x80;
} // namespace

// Creates the shared framebuffer object on first use. Without render-to-texture support the name
// stays 0, which GL takes as the window's framebuffer.
void GfxDeviceGL::EnsureRenderTargetFramebuffer()
{
    if (m_RenderTargetFramebuffer == 0 && GetGraphicsCaps().hasRenderToTexture)
        m_GL.GenFramebuffers(1, &m_RenderTargetFramebuffer);
}

// True while the first bound target is a depth format that is not the back buffer. The answer
// follows m_ActiveColors, so it can change with each bind.
bool GfxDeviceGL::ColorWritesSuppressed() const
{
    const RenderSurfaceBase* first = m_ActiveColors[0];
    return first != nullptr && !first->backBuffer && IsDepthRenderTextureFormat(first->format);
}

// Allocates the descriptor alone, with no GL object behind it. The create methods downcast the
// result, so it has to be a RenderSurfaceGL.
RenderSurfaceBase* GfxDeviceGL::AllocRenderSurface(bool colour)
{
    auto* surface = new RenderSurfaceGL();
    surface->colorSurface = colour ? 1 : 0;
    return surface;
}

// The assignment goes through the base type, so members that RenderSurfaceGL adds are not copied.
// Copying a surface onto itself or to or from null does nothing.
void GfxDeviceGL::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    *destination = *source;
}

// Frees the descriptor but none of its GL objects; DestroyRenderSurface deletes the texture and
// renderbuffer before it gets here. The cast makes delete run on the type that AllocRenderSurface
// created.
void GfxDeviceGL::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    delete static_cast<RenderSurfaceGL*>(surface);
}

RenderSurfaceHandle GfxDeviceGL::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                          int samples, int, TextureDimension dimension,
                                                          RenderTextureFormat format, uint32_t createFlags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The range test has to precede the table lookup, since format is the index.
    if (!caps.hasRenderToTexture || format < 0 || format >= kGraphicsCapsRenderTextureFormatCount ||
        !caps.supportsRenderTextureFormat[format])
        return RenderSurfaceHandle();
    EnsureRenderTargetFramebuffer();
    auto* surface = static_cast<RenderSurfaceGL*>(AllocRenderSurface(true));
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = std::max(samples, 1);
    surface->dim = dimension;
    surface->flags = createFlags;
    surface->format = format;
    GLTextureRecord* record = texture != 0 ? GetOrCreateGLTexture(texture, dimension) : nullptr;
    if (IsDepthRenderTextureFormat(format))
    {
        // Where this cap is set, a depth-format target gets a plain RGBA8 renderbuffer so that the
        // framebuffer has a colour image. Otherwise, with no texture either, BindRenderTargets
        // finds nothing to attach and sets the draw buffer to GL_NONE.
        if (GetGraphicsCapsGL().rgba8RenderbufferForDepthFormats)
        {
            m_GL.GenRenderbuffers(1, &surface->renderbuffer);
            m_GL.BindRenderbuffer(GL_RENDERBUFFER_EXT, surface->renderbuffer);
            m_GL.RenderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
        }
        return RenderSurfaceHandle(surface);
    }
    const GLSurfaceStorage storage = GLColorSurfaceStorage(format, (createFlags & kGLSurfaceSRGB) != 0);
    if (record != nullptr)
    {
        BindTextureOnUnit(0, *record);
        if (dimension == kTexDimCube)
        {
            // The face targets are consecutive enums starting at positive X, so adding 0 to 5
            // reaches all six. A cube map is complete only if its faces share one size and format.
            for (int face = 0; face < 6; ++face)
                m_GL.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(storage.internal), width,
                                height, 0, storage.format, storage.type, nullptr);
            // The base level has no contents yet. Generating here gives the lower levels their
            // storage, so that they exist before the first render.
            if (createFlags & kGLSurfaceMipChain)
                m_GL.GenerateMipmap(GL_TEXTURE_CUBE_MAP);
        }
        else
        {
            m_GL.TexImage2D(GL_TEXTURE_2D, 0, GLint(storage.internal), width, height, 0, storage.format,
                            storage.type, nullptr);
            if (createFlags & kGLSurfaceMipChain)
                m_GL.GenerateMipmap(GL_TEXTURE_2D);
        }
        return RenderSurfaceHandle(surface);
    }
    // A renderbuffer; a multisampled allocation the driver refuses retries with one sample
    // fewer, down to a plain one.
    m_GL.GenRenderbuffers(1, &surface->renderbuffer);
    m_GL.BindRenderbuffer(GL_RENDERBUFFER_EXT, surface->renderbuffer);
    // Shows the retry at work: with 8 samples requested and a driver limit of 4, the loop tries 4,
    // then 3, then 2, and stops at the first count that raises no error. If they all fail, count
    // reaches 1 and plain storage is used.
    int count = std::min(surface->samples, GetGraphicsCapsGL().maxSamples);
    // GetError reports errors left by earlier calls too. Without clearing them, a stale one would
    // make a successful allocation look refused.
    ClearGLErrors(m_GL.GetError);
    for (; count > 1; --count)
    {
        m_GL.RenderbufferStorageMultisample(GL_RENDERBUFFER_EXT, count, storage.internal, width, height);
        if (m_GL.GetError() == GL_NO_ERROR)
            break;
    }
    if (count <= 1)
        m_GL.RenderbufferStorage(GL_RENDERBUFFER_EXT, storage.internal, width, height);
    // Records the count that was really allocated, not the one requested, because
    // GrabIntoRenderTexture chooses its path by this number.
    surface->samples = std::max(count, 1);
    return RenderSurfaceHandle(surface);
}

// Builds a depth surface as a 2D texture when an id is given and otherwise as a renderbuffer. The
// stored depthFormat stays as requested even if the storage ends up without stencil, so
// BindRenderTargets checks the caps again before it attaches stencil.
RenderSurfaceHandle GfxDeviceGL::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                          int samples, TextureDimension,
                                                          DepthBufferFormat depthFormat, uint32_t createFlags)
{
    if (!GetGraphicsCaps().hasRenderToTexture)
        return RenderSurfaceHandle();
    EnsureRenderTargetFramebuffer();
    auto* surface = static_cast<RenderSurfaceGL*>(AllocRenderSurface(false));
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = std::max(samples, 1);
    surface->flags = createFlags;
    surface->depthFormat = depthFormat;
    GLSurfaceStorage storage = GLDepthSurfaceStorage(depthFormat);
    if (texture != 0)
    {
        // On drivers with this fallback a depth texture cannot carry packed stencil here, so the
        // storage drops to depth only. BindRenderTargets reads the same cap and leaves the stencil
        // attachment empty for such a texture.
        if (GetGraphicsCapsGL().depthStencilTextureFallback && storage.format == GL_DEPTH_STENCIL_EXT)
            storage = GLDepthSurfaceStorage(0);
        GLTextureRecord* record = GetOrCreateGLTexture(texture, kTexDim2D);
        // The caller still gets a valid handle, but the surface has no storage. At bind time its
        // texture name resolves to 0.
        if (record == nullptr)
            return RenderSurfaceHandle(surface);
        BindTextureOnUnit(0, *record);
        m_GL.TexImage2D(GL_TEXTURE_2D, 0, GLint(storage.internal), width, height, 0, storage.format,
                        storage.type, nullptr);
        // Only level 0 is allocated, while GL's default minification filter expects mip levels.
        // Without this the texture would be incomplete and could not be sampled.
        m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With compare mode on, a sample returns the result of testing the reference depth against
        // the stored one, here less-or-equal, instead of the depth itself. SetTextureParams can
        // switch the mode later.
        if (createFlags & kGLSurfaceShadowCompare)
        {
            m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
            m_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
        }
        return RenderSurfaceHandle(surface);
    }
    // Format 0 without a texture means no depth buffer: the surface exists, but its renderbuffer
    // stays 0 and binding it clears the depth attachment.
    if (depthFormat == 0)
        return RenderSurfaceHandle(surface);
    m_GL.GenRenderbuffers(1, &surface->renderbuffer);
    m_GL.BindRenderbuffer(GL_RENDERBUFFER_EXT, surface->renderbuffer);
    int count = std::min(surface->samples, GetGraphicsCapsGL().maxSamples);
    ClearGLErrors(m_GL.GetError);
    for (; count > 1; --count)
    {
        m_GL.RenderbufferStorageMultisample(GL_RENDERBUFFER_EXT, count, storage.internal, width, height);
        if (m_GL.GetError() == GL_NO_ERROR)
            break;
    }
    if (count == 1)
        m_GL.RenderbufferStorage(GL_RENDERBUFFER_EXT, storage.internal, width, height);
    return RenderSurfaceHandle(surface);
}

// Makes a setup current and returns whether GL was touched. A back buffer in slot 0 selects the
// window or offscreen framebuffer; other setups are attached to the one shared framebuffer, which
// is rewired on every such bind. The m_Active fields record the result and are what the next call
// compares against.
bool GfxDeviceGL::BindRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                    int mipLevel, int cubeFace, uint32_t flags)
{
    // Clamping to at least 1 means colors[0] is read even when the caller passes a count of 0, so
    // the array needs one entry, which may be null.
    count = std::clamp(count, 1, int(kMaxSupportedRenderTargets));
    // Skips the bind when nothing differs from the recorded state. The comparison is by surface
    // pointer, so a caller that changed the attachments behind this method must pass the force
    // flag or, as ResolveColorSurface does, spoil the recorded state.
    if (!(flags & kRenderTargetForceBind) && count == m_ActiveColorCount && depth == m_ActiveDepth &&
        mipLevel == m_ActiveMipLevel && cubeFace == m_ActiveCubeFace &&
        std::equal(colors, colors + count, m_ActiveColors))
        return false;
    ++m_RenderTargetBinds;
    const RenderSurfaceBase* first = colors[0];
    if (first != nullptr && first->backBuffer)
    {
        m_GL.BindFramebuffer(GL_FRAMEBUFFER_EXT, gCurrentOffscreenFramebuffer != nullptr
                                                     ? gCurrentOffscreenFramebuffer->framebuffer
                                                     : 0);
    }
    else
    {
        m_GL.BindFramebuffer(GL_FRAMEBUFFER_EXT, m_RenderTargetFramebuffer);
        // Detaches what the last setup left behind. Going from four targets to one, slots 1 to 3
        // would otherwise stay attached and could make the framebuffer incomplete. Attaching
        // texture 0 removes a renderbuffer as well.
        for (int i = 0; i < m_AttachedColorCount; ++i)
            m_GL.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D, 0, 0);
        m_AttachedColorCount = count;
        GLenum drawBuffers[kMaxSupportedRenderTargets] = {};
        bool colorOutput = true;
        for (int i = 0; i < count; ++i)
        {
            const auto* surface = static_cast<const RenderSurfaceGL*>(colors[i]);
            const GLuint texture = surface != nullptr ? GLTextureNameOf(*surface) : 0;
            const GLenum attachment = GL_COLOR_ATTACHMENT0_EXT + i;
            if (texture != 0)
            {
                // Callers pass -1 when no face applies; clamping turns that into the positive X
                // face, so the target enum stays valid for a cube surface.
                const GLenum target =
                    surface->dim == kTexDimCube
                        ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(cubeFace, 0, 5))
                        : GLenum(GL_TEXTURE_2D);
                m_GL.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, attachment, target, texture, mipLevel);
                drawBuffers[i] = attachment;
            }
            else if (surface != nullptr && surface->renderbuffer != 0)
            {
                m_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT,
                                             surface->renderbuffer);
                drawBuffers[i] = attachment;
            }
            else
            {
                m_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, 0);
                // An empty slot must not be named as a draw buffer, since the EXT framebuffer
                // rules treat that as incomplete. The same holds for the read buffer, which
                // follows slot 0 through colorOutput.
                drawBuffers[i] = GL_NONE;
                if (i == 0)
                    colorOutput = false;
            }
        }
        if (count > 1 && GetGraphicsCaps().supportedRenderTargetCount > 1)
            m_GL.DrawBuffers(count, drawBuffers);
        else
            m_GL.DrawBuffer(drawBuffers[0]);
        m_GL.ReadBuffer(colorOutput ? GL_COLOR_ATTACHMENT0_EXT : GL_NONE);

        const auto* depthSurface = static_cast<const RenderSurfaceGL*>(depth);
        const GLuint depthTexture = depthSurface != nullptr ? GLTextureNameOf(*depthSurface) : 0;
        const bool packed = GetGraphicsCaps().hasPackedDepthStencil && depthSurface != nullptr &&
                            depthSurface->depthFormat == 2;
        const bool fallback = GetGraphicsCapsGL().depthStencilTextureFallback;
        // The test on depthTexture comes first because it is nonzero only when depthSurface is not
        // null, which makes the later read of depthFormat valid.
        const bool attachTexture =
            depthTexture != 0 &&
            !(fallback && first != nullptr && first->textureID != 0 && depthSurface->depthFormat == 2);
        if (attachTexture)
        {
            // The stencil slot is emptied first, so a packed buffer from the previous setup cannot
            // remain beside a depth texture that has no stencil. Packed textures are attached to
            // it again below.
            m_GL.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
            m_GL.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                      depthTexture, 0);
            if (packed && !fallback)
                m_GL.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                          depthTexture, 0);
        }
        else
        {
            // A missing depth surface gives renderbuffer 0, which detaches the old depth image
            // instead of keeping it.
            const GLuint renderbuffer = depthSurface != nullptr ? depthSurface->renderbuffer : 0;
            m_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                         0);
            m_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                         renderbuffer);
            if (packed)
                m_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                             GL_RENDERBUFFER_EXT, renderbuffer);
        }
    }
    // Leaving a texture with an automatic mip chain generates it.
    const RenderSurfaceBase* previous = m_ActiveColors[0];
    // Must run before m_ActiveColors is overwritten below, because slot 0 still holds the target
    // being left. Just that first target is considered.
    if (previous != nullptr && !previous->backBuffer && (previous->flags & kGLSurfaceMipChain) &&
        (previous->flags & kGLSurfaceAutoMips))
    {
        TextureIdMap* map = TextureIdMap::Get();
        const auto* record =
            map != nullptr
                ? reinterpret_cast<const GLTextureRecord*>(map->QueryNativeTexture(previous->textureID))
                : nullptr;
        if (record != nullptr && record->name != 0)
        {
            BindTextureOnUnit(0, *record);
            m_GL.GenerateMipmap(previous->dim == kTexDimCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
        }
    }
    // Clears the whole array so that slots past count read as null. The colors argument must not
    // point into m_ActiveColors, or the copy would read the nulls just written.
    std::fill(std::begin(m_ActiveColors), std::end(m_ActiveColors), nullptr);
    std::copy(colors, colors + count, m_ActiveColors);
    m_ActiveColorCount = count;
    m_ActiveDepth = depth;
    m_ActiveMipLevel = mipLevel;
    m_ActiveCubeFace = cubeFace;
    return true;
}

// Passes no force flag, so it costs nothing if the back buffer is already active with the same mip
// level and face.
void GfxDeviceGL::BindBackBuffer()
{
    RenderSurfaceBase* colors[1] = {m_BackBufferColor};
    BindRenderTargets(1, colors, m_BackBufferDepth, 0, -1, 0);
}

void GfxDeviceGL::SetRenderTargets(const RenderSurfaceSetup& setup)
{
    // Comes first because BindRenderTargets uses the framebuffer name as it stands; with 0 the
    // attachments would be aimed at the window's framebuffer.
    EnsureRenderTargetFramebuffer();
    BindRenderTargets(setup.colorCount, setup.color, setup.depth, setup.mipLevel, setup.cubemapFace,
                      setup.flags);
    // Drops the remembered blend state even if the bind was skipped. The first target decides
    // ColorWritesSuppressed, so a state applied under another target may no longer fit.
    m_CurrentBlend = nullptr;
}

// The limit is the array size, not the active count; unused slots hold null and give an empty
// handle.
RenderSurfaceHandle GfxDeviceGL::GetActiveRenderColorSurface(int index)
{
    return index >= 0 && index < int(kMaxSupportedRenderTargets) ? RenderSurfaceHandle(m_ActiveColors[index])
                                                                 : RenderSurfaceHandle();
}

RenderSurfaceHandle GfxDeviceGL::GetActiveRenderDepthSurface()
{
    return RenderSurfaceHandle(m_ActiveDepth);
}

// Releases a surface with its texture, renderbuffer and descriptor, then empties the handle. Back
// buffer surfaces are left alone and their handle stays set.
void GfxDeviceGL::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    if (surface == nullptr)
        return;
    if (surface->backBuffer)
        return;
    bool active = surface == m_ActiveDepth;
    for (int i = 0; i < m_ActiveColorCount; ++i)
        active |= m_ActiveColors[i] == surface;
    if (active)
    {
        printf_console(
            "RenderTexture warning: Destroying active render texture. Switching to main context.\n");
        // The switch has to happen before anything is freed: it reads the outgoing surface's flags
        // and may generate its mips, and it removes the pointer from the active state.
        BindBackBuffer();
    }
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    auto* gl = static_cast<RenderSurfaceGL*>(surface);
    if (gl->renderbuffer != 0)
        m_GL.DeleteRenderbuffers(1, &gl->renderbuffer);
    DeallocRenderSurface(surface);
    handle.Reset();
}

// Copies a colour renderbuffer into level 0 of a texture by blitting between two framebuffers,
// which averages the samples of a multisampled source. It borrows the shared render-target
// framebuffer for the read side and so breaks the active setup's wiring.
void GfxDeviceGL::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    auto* from = static_cast<RenderSurfaceGL*>(source.object);
    auto* to = static_cast<RenderSurfaceGL*>(destination.object);
    if (from == nullptr || to == nullptr || !from->colorSurface || !to->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    GLTextureRecord* record = to->textureID != 0 ? GetOrCreateGLTexture(to->textureID, to->dim) : nullptr;
    if (from->renderbuffer == 0 || record == nullptr || record->name == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    EnsureRenderTargetFramebuffer();
    if (m_ResolveFramebuffer == 0)
        m_GL.GenFramebuffers(1, &m_ResolveFramebuffer);
    m_GL.BindFramebuffer(GL_FRAMEBUFFER_EXT, m_RenderTargetFramebuffer);
    m_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                 from->renderbuffer);
    m_GL.BindFramebuffer(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    m_GL.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, record->name, 0);
    m_GL.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_RenderTargetFramebuffer);
    m_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    // Draw and read buffer choices are stored per framebuffer. A depth resolve leaves the resolve
    // framebuffer on GL_NONE, and a setup without colour does the same to the other one, so both
    // are set again here.
    m_GL.ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    m_GL.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // GL rejects a multisampled blit whose rectangles differ in size, so the two surfaces need
    // equal dimensions when the source has several samples.
    m_GL.BlitFramebuffer(0, 0, from->width, from->height, 0, 0, to->width, to->height, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
    m_GL.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    m_GL.BindFramebuffer(GL_FRAMEBUFFER_EXT, m_RenderTargetFramebuffer);
    // The active setup is bound again on the next SetRenderTargets.
    m_ActiveColors[0] = nullptr;
    // BindRenderTargets clamps its count to at least 1, so a recorded 0 can never match and the
    // next bind is carried out in full.
    m_ActiveColorCount = 0;
}

// Copies depth from the shared render-target framebuffer into a depth texture, so the setup that
// owns the depth must still be attached there. The render-target attachments are not changed,
// which is why the active state stays valid, unlike after ResolveColorSurface.
void GfxDeviceGL::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    auto* colour = static_cast<RenderSurfaceGL*>(color.object);
    auto* target = static_cast<RenderSurfaceGL*>(depth.object);
    if (target == nullptr || target->textureID == 0)
        return;
    GLTextureRecord* record = GetOrCreateGLTexture(target->textureID, kTexDim2D);
    if (record == nullptr || record->name == 0)
        return;
    if (!GetGraphicsCapsGL().hasFramebufferBlit)
    {
        BindTextureOnUnit(0, *record);
        // Without blit support the copy reads the framebuffer that is currently bound; for a
        // depth-format texture GL takes the values from its depth buffer.
        m_GL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, target->width, target->height);
        return;
    }
    EnsureRenderTargetFramebuffer();
    if (m_ResolveFramebuffer == 0)
        m_GL.GenFramebuffers(1, &m_ResolveFramebuffer);
    m_GL.BindFramebuffer(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    const bool colourRenderbuffer = colour != nullptr && colour->textureID == 0 && colour->renderbuffer != 0;
    if (colourRenderbuffer)
        m_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                     colour->renderbuffer);
    m_GL.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, record->name, 0);
    // No colour is written or read in this pass, and a framebuffer with no colour image would be
    // incomplete if its draw or read buffer still named one.
    m_GL.DrawBuffer(GL_NONE);
    m_GL.ReadBuffer(GL_NONE);
    m_GL.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, m_RenderTargetFramebuffer);
    m_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    // GL allows depth blits with the nearest filter only, and both sides must have the same depth
    // format.
    m_GL.BlitFramebuffer(0, 0, target->width, target->height, 0, 0, target->width, target->height,
                         GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    m_GL.BindFramebuffer(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    m_GL.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
    if (colourRenderbuffer)
        m_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
    m_GL.BindFramebuffer(GL_FRAMEBUFFER_EXT, m_RenderTargetFramebuffer);
}

// Copies a rectangle of the current framebuffer's colour into a texture, either by blit or by a
// direct copy. The texture needs level 0 storage beforehand, since neither path allocates it.
void GfxDeviceGL::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y,
                                        int width, int height)
{
    auto* surface = static_cast<RenderSurfaceGL*>(color.object);
    if (surface == nullptr || surface->textureID == 0 || width <= 0 || height <= 0)
        return;
    GLTextureRecord* record = GetOrCreateGLTexture(surface->textureID, kTexDim2D);
    if (record == nullptr || record->name == 0)
        return;
    GLint bound = 0;
    m_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    const GLuint backBufferFramebuffer =
        gCurrentOffscreenFramebuffer != nullptr ? gCurrentOffscreenFramebuffer->framebuffer : 0;
    const RenderSurfaceBase* active = m_ActiveColors[0];
    const bool multisampledTarget = active != nullptr && !active->backBuffer && active->samples >= 2;
    // glCopyTexSubImage2D cannot read a multisampled framebuffer, so those targets take the blit,
    // as does a bound offscreen back buffer. A target with one sample, or a driver without blit,
    // uses the copy.
    const bool blit =
        GetGraphicsCapsGL().hasFramebufferBlit &&
        ((backBufferFramebuffer != 0 && GLuint(bound) == backBufferFramebuffer) || multisampledTarget);
    if (blit)
    {
        if (m_ResolveFramebuffer == 0)
            m_GL.GenFramebuffers(1, &m_ResolveFramebuffer);
        m_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        m_GL.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  record->name, 0);
        m_GL.BindFramebuffer(GL_READ_FRAMEBUFFER_EXT, GLuint(bound));
        m_GL.ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        m_GL.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        m_GL.BlitFramebuffer(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
        m_GL.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        // Binds the queried framebuffer to both targets again, so the recorded active setup still
        // matches GL.
        m_GL.BindFramebuffer(GL_FRAMEBUFFER_EXT, GLuint(bound));
        return;
    }
    BindTextureOnUnit(0, *record);
    m_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    m_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_GL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}
