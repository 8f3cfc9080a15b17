/*
 * Keeps a cache of framebuffer objects keyed by the set of surfaces attached, and decides when a
 * requested set of targets reaches GL. SetRenderTargets records the request as current and finds
 * or creates its framebuffer; Prepare later binds it, copies current to active, sends viewport and
 * scissor and carries out pending load actions. Discards are noted on the surfaces and turned into
 * invalidations when targets change or a resolve ends. Resolves, read-backs and copies build on
 * the same cache through one-surface setups. The two back-buffer surfaces are file-level state
 * that every manager points to.
 */
#include "Runtime/GfxDevice/GLES/GLESFramebufferManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLESApi.h"
#include "Runtime/GfxDevice/GLES/GLESFramebuffer.h"
#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kGLDepth32FStencil8 = 0x8CAD;
constexpr uint32_t kGLFramebufferLabel = 10; // object-label kind of framebuffers
constexpr uint32_t kGLTextureLabel = 8;
constexpr uint32_t kGLRenderbufferLabel = 9;

// The two surfaces of the default framebuffer, shared by every context's manager.
RenderSurfaceGLES gBackBufferColor;
RenderSurfaceGLES gBackBufferDepth;

bool HasStencilFormat(uint32_t format)
{
    return format == GL_DEPTH_STENCIL || format == GL_DEPTH24_STENCIL8 || format == kGLDepth32FStencil8;
}

// (colour channels, alpha) of a base format; (-1, -1) for one not known.
struct Channels
{
    int color, alpha;
};
// Depth formats give (0, 0) and unlisted ones (-1, -1); AreCopyCompatibleFormats refuses both, so
// a format added here with channels becomes eligible for a direct copy.
Channels BaseFormatChannels(uint32_t format)
{
    switch (format)
    {
    case GL_R8:
    case GL_R16:
    case GL_R16F:
    case GL_R32F:
    case GL_R8I:
    case GL_R8UI:
    case GL_R16I:
    case GL_R16UI:
    case GL_R32I:
    case GL_R32UI:
    case GL_RED:
    case GL_RED_INTEGER:
        return {1, 0};
    case GL_RG8:
    case GL_RG16:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RG8I:
    case GL_RG8UI:
    case GL_RG16I:
    case GL_RG16UI:
    case GL_RG32I:
    case GL_RG32UI:
    case GL_RG:
    case GL_RG_INTEGER:
        return {2, 0};
    case GL_RGB8:
    case GL_RGB565:
    case GL_SRGB8:
    case GL_RGB16F:
    case GL_RGB32F:
    case GL_R11F_G11F_B10F:
    case GL_RGB:
    case GL_RGB_INTEGER:
    case GL_SRGB_EXT_VALUE:
        return {3, 0};
    case GL_RGBA8:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGB10_A2:
    case GL_SRGB8_ALPHA8:
    case GL_RGBA16F:
    case GL_RGBA32F:
    case GL_RGBA32I:
    case GL_RGBA32UI:
    case GL_RGBA:
    case GL_RGBA_INTEGER:
    case GL_BGRA8_EXT_VALUE:
    case GL_SRGB_ALPHA_EXT_VALUE:
        return {3, 1};
    case GL_ALPHA:
    case GL_ALPHA8:
        return {0, 1};
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32F:
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
    case kGLDepth32FStencil8:
    case GL_DEPTH_COMPONENT:
        return {0, 0};
    default:
        return {-1, -1};
    }
}

// Bytes per pixel of the image formats a read-back can fill; 0 for the others.
int ReadbackBytesPerPixel(int format)
{
    switch (format)
    {
    case 1:
        return 1;
    case 3:
        return 3;
    case 4:
    case 5:
        return 4;
    case 6:
        return 16;
    case 7:
        return 2;
    case 17:
        return 8;
    case 20:
        return 16;
    default:
        return 0;
    }
}
} // namespace

bool IsFloatInternalFormat(uint32_t format)
{
    switch (format)
    {
    case GL_R16F:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RGBA32F:
    case GL_RGB32F:
    case GL_RGBA16F:
    case GL_RGB16F:
        return true;
    default:
        return false;
    }
}

bool IsIntegerInternalFormat(uint32_t format)
{
    return format == GL_R32I || format == GL_RG32I || format == GL_RGBA32I;
}

// Whether glCopyTexSubImage2D may go from one format to the other: the source must supply each
// channel the destination has. GL_RGBA8 {3,1} into GL_RGB565 {3,0} passes, since 3 >= 3 and 1 >=
// 0; the reverse fails because alpha 0 < 1. CopyIntoTexture falls back to a framebuffer blit or a
// CPU copy when this says no.
bool AreCopyCompatibleFormats(uint32_t source, uint32_t destination)
{
    // Tested first so that equal formats pass even when they are float, depth or unlisted; the
    // checks below would refuse them.
    if (source == destination)
        return true;
    // GL_R11F_G11F_B10F is named on its own because IsFloatInternalFormat does not list it.
    if (IsFloatInternalFormat(source) || IsFloatInternalFormat(destination) || source == GL_R11F_G11F_B10F ||
        destination == GL_R11F_G11F_B10F)
        return false;
    if (IsIntegerInternalFormat(source) != IsIntegerInternalFormat(destination))
        return false;
    const Channels from = BaseFormatChannels(source);
    const Channels to = BaseFormatChannels(destination);
    if (from.color < 0 || to.color < 0)
        return false;
    if ((from.color == 0 && from.alpha == 0) || (to.color == 0 && to.alpha == 0))
        return false;
    return from.color >= to.color && from.alpha >= to.alpha;
}

// ---- Setups ----

bool GLESFramebufferSetup::operator<(const GLESFramebufferSetup& other) const
{
    // Strict ordering for the cache map. The load actions take no part, so setups that differ only
    // in those share one framebuffer. The colour loop runs over the whole array, not just
    // colorCount, so slots past the count must hold the same pointers (normally null) for two
    // setups to match.
    if (colorCount != other.colorCount)
        return colorCount < other.colorCount;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if (color[i] != other.color[i])
            return color[i] < other.color[i];
    if (depth != other.depth)
        return depth < other.depth;
    if (mipLevel != other.mipLevel)
        return mipLevel < other.mipLevel;
    return cubeFace < other.cubeFace;
}

// Built on operator<, so it ignores the load actions too. DestroyRenderSurface relies on that when
// it compares cache keys with m_Default, whose load actions BeginFrame changes after the key was
// stored.
bool GLESFramebufferSetup::operator==(const GLESFramebufferSetup& other) const
{
    return !(*this < other) && !(other < *this);
}

// Null is refused up front; otherwise it would match an empty depth or colour slot, and
// DiscardContents, which uses this as its only null check, would go on to write through the
// pointer.
bool GLESFramebufferSetup::Uses(const RenderSurfaceGLES* surface) const
{
    if (surface == nullptr)
        return false;
    if (depth == surface)
        return true;
    for (int i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (color[i] == surface)
            return true;
    return false;
}

// ---- Manager ----

GLESFramebufferManager::GLESFramebufferManager(GLESApi& api, GfxDeviceGLES* owner,
                                               uint32_t defaultVertexArray)
    : m_Owner(owner), m_Api(&api), m_DefaultVertexArray(defaultVertexArray)
{
}

// The framebuffers belong to the context, which may not be current now: they go with it.
GLESFramebufferManager::~GLESFramebufferManager() = default;

RenderSurfaceGLES* GLESFramebufferManager::BackBufferColor() const
{
    return &gBackBufferColor;
}

RenderSurfaceGLES* GLESFramebufferManager::BackBufferDepth() const
{
    return &gBackBufferDepth;
}

// Rebuilds the shared back-buffer surfaces in place, so pointers to them held in setups and cache
// keys stay valid. It makes the default setup current and active without a GL call, and hands the
// two surfaces back through the reference parameters.
void GLESFramebufferManager::SetBackBufferSurfaces(uint32_t defaultFramebuffer, RenderSurfaceGLES*& color,
                                                   RenderSurfaceGLES*& depth)
{
    // The assignments below wipe the whole surface, so the size set by HandleInvalidState is saved
    // and put back.
    const int width = gBackBufferColor.width, height = gBackBufferColor.height;
    gBackBufferColor = RenderSurfaceGLES();
    gBackBufferColor.samples = 1;
    gBackBufferColor.colorSurface = 1;
    gBackBufferColor.backBuffer = 1;
    gBackBufferDepth = RenderSurfaceGLES();
    gBackBufferDepth.samples = 1;
    gBackBufferDepth.backBuffer = 1;
    gBackBufferColor.width = gBackBufferDepth.width = width;
    gBackBufferColor.height = gBackBufferDepth.height = height;

    m_Default = GLESFramebufferSetup();
    m_Default.color[0] = &gBackBufferColor;
    m_Default.depth = &gBackBufferDepth;
    m_Default.colorCount = 1;
    m_DefaultFramebuffer = defaultFramebuffer;
    m_DefaultFramebufferValid = true;
    // With this entry LookUpOrCreate finds the given name for the default setup and does not try
    // to build a framebuffer object from surfaces that have no texture or renderbuffer.
    m_Cache[m_Default] = defaultFramebuffer;
    m_Current = m_Active = m_Default;
    m_CurrentFramebuffer = m_ActiveFramebuffer = defaultFramebuffer;
    color = &gBackBufferColor;
    depth = &gBackBufferDepth;
}

// Takes the new screen size into both back-buffer surfaces and stops trusting the recorded
// viewport and scissor. The next ApplyViewportAndScissor then sends both, even when the requested
// rectangles equal the last ones applied.
void GLESFramebufferManager::HandleInvalidState(int screenWidth, int screenHeight)
{
    const int width = int(float(screenWidth)), height = int(float(screenHeight));
    gBackBufferColor.width = gBackBufferDepth.width = width;
    gBackBufferColor.height = gBackBufferDepth.height = height;
    m_ViewportKnown = false;
}

// Learns the default framebuffer's name by asking GL which draw framebuffer is bound, so the first
// call must come while the context still has its default one bound. The name need not be 0. After
// SetBackBufferSurfaces or ForgetFramebuffers this returns at once.
void GLESFramebufferManager::EnsureDefaultFramebuffer()
{
    if (m_DefaultFramebufferValid)
        return;
    m_DefaultFramebuffer = uint32_t(GetGLInteger(m_Api->Entries(), GL_DRAW_FRAMEBUFFER_BINDING));
    m_DefaultFramebufferValid = true;
    m_Cache[m_Default] = m_DefaultFramebuffer;
}

// Gives 0 for a null surface, one without a texture ID, a missing map or an ID without a record.
// CreateFramebuffer reads 0 as a sign to attach the surface's renderbuffer instead.
uint32_t GLESFramebufferManager::TextureName(const RenderSurfaceGLES* surface) const
{
    if (surface == nullptr || surface->textureID == 0)
        return 0;
    TextureIdMap* map = TextureIdMap::Get();
    if (map == nullptr)
        return 0;
    auto* record = reinterpret_cast<GLESTextureRecord*>(map->QueryNativeTexture(surface->textureID));
    return record != nullptr ? record->texture : 0;
}

// Builds a framebuffer object for a setup. GL attaches to whatever is bound, so the new object is
// bound for the duration and the earlier draw binding comes back at the end; callers such as
// ResolveColor count on finding their source still bound. The name belongs to the cache from then
// on.
uint32_t GLESFramebufferManager::CreateFramebuffer(const GLESFramebufferSetup& setup)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLuint framebuffer = 0;
    GLES_API_CALL(*m_Api, glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, 1, &framebuffer);
    const int previous = GLESGetBoundFramebuffer(*m_Api, kGLESDrawFramebuffer);
    GLESBindFramebuffer(*m_Api, kGLESDrawFramebuffer, framebuffer);

    const uint32_t none = GL_NONE;
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        // Empty and placeholder slots get no attachment but keep their index: with a placeholder
        // in slot 1, slot 2 still goes to GL_COLOR_ATTACHMENT0 + 2, which matches the list
        // BindSetup builds.
        const RenderSurfaceGLES* surface = setup.color[i];
        if (surface == nullptr || IsPlaceholderSurface(surface))
            continue;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        const uint32_t texture = TextureName(surface);
        if (texture != 0 && surface->internalFormat != 0)
        {
            // The six cube face targets are consecutive enum values, so the face is an offset from
            // positive X: face 3 is negative Y. Clamping turns a negative face into 0 and one
            // above 5 into 5, which keeps the target a valid face.
            if (surface->textureDimension == kTexDimCube)
                GLES_API_CALL(*m_Api, glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, GL_FRAMEBUFFER,
                              attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(setup.cubeFace, 0, 5),
                              texture, setup.mipLevel);
            else if (surface->samples > 1 && caps.hasMultisampledRenderToTexture)
            {
                using Proc = void(APIENTRYP)(GLenum, GLenum, GLenum, GLuint, GLint, GLsizei);
                // Here the driver keeps the samples itself and resolves into the single-sampled
                // texture. That is why NeedsResolve and ResolveColor do nothing when this
                // capability is present.
                GLES_API_CALL(*m_Api, glFramebufferTexture2DMultisample, Proc, GL_FRAMEBUFFER, attachment,
                              GL_TEXTURE_2D, texture, setup.mipLevel, surface->samples);
            }
            else
                GLES_API_CALL(*m_Api, glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, GL_FRAMEBUFFER,
                              attachment, GL_TEXTURE_2D, texture, setup.mipLevel);
        }
        else
        {
            GLES_API_CALL(*m_Api, glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, GL_FRAMEBUFFER,
                          attachment, GL_RENDERBUFFER, surface->renderbuffer);
            // No storage stands behind this slot. A draw buffer naming a missing attachment can
            // leave the framebuffer incomplete, so colour output is switched off while the new
            // object is bound.
            if (surface->renderbuffer == 0 && caps.gles.depthOnlyDrawBuffers)
                m_Api->SetDrawBuffers(1, &none);
        }
    }

    if (const RenderSurfaceGLES* depth = setup.depth; depth != nullptr && !IsPlaceholderSurface(depth))
    {
        // Stencil is attached only when the format carries it and the device supports it.
        // Otherwise the calls below pass object 0 for the stencil point, so a depth-only format
        // such as GL_DEPTH_COMPONENT16 is not attached there, which GL would treat as incomplete.
        const bool stencil = HasStencilFormat(depth->internalFormat) && caps.supportsStencil;
        const uint32_t texture = TextureName(depth);
        if (texture != 0)
        {
            GLES_API_CALL(*m_Api, glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, GL_FRAMEBUFFER,
                          GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
            GLES_API_CALL(*m_Api, glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, GL_FRAMEBUFFER,
                          GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                          stencil && caps.hasDepthStencilTexture ? texture : 0, 0);
        }
        else if (depth->renderbuffer != 0)
        {
            GLES_API_CALL(*m_Api, glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, GL_FRAMEBUFFER,
                          GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            GLES_API_CALL(*m_Api, glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, GL_FRAMEBUFFER,
                          GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? depth->renderbuffer : 0);
        }
    }
    // A depth-only setup, such as the one FramebufferForDepthOnly makes, has no colour attachment
    // for the default draw buffer to refer to. Draw buffers are stored in the framebuffer object,
    // so setting this once at creation is enough as long as BindSetup leaves it alone for a colour
    // count of 0.
    if (setup.colorCount == 0 && caps.gles.depthOnlyDrawBuffers)
        m_Api->SetDrawBuffers(1, &none);
    if (caps.gles.debugLabel)
        LabelFramebuffer(framebuffer, setup);
    GLESBindFramebuffer(*m_Api, kGLESDrawFramebuffer, uint32_t(previous));
    return framebuffer;
}

// Gives the framebuffer the label its attachments share. Colour and depth both labelled "Shadow"
// yield "Shadow"; "Scene" with "SceneDepth" yields no label, as does a set of unlabelled surfaces.
void GLESFramebufferManager::LabelFramebuffer(uint32_t framebuffer, const GLESFramebufferSetup& setup)
{
    std::string common;
    bool first = true;
    // Remembers the first label seen and compares later ones with it; false means a mismatch and
    // ends the labelling.
    auto take = [&](const RenderSurfaceGLES* surface) -> bool
    {
        char label[129] = {};
        const uint32_t texture = TextureName(surface);
        const int length =
            texture != 0 ? m_Api->GetObjectLabel(kGLTextureLabel, texture, 128, label)
                         : m_Api->GetObjectLabel(kGLRenderbufferLabel, surface->renderbuffer, 128, label);
        // The buffer is one byte longer than the 128 passed to the query, and the reported length
        // is clamped so that a negative or larger value cannot run outside it.
        const std::string text(label, size_t(std::clamp(length, 0, 128)));
        if (first)
        {
            common = text;
            first = false;
            return true;
        }
        return text == common;
    };
    for (int i = 0; i < setup.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (setup.color[i] != nullptr && !IsPlaceholderSurface(setup.color[i]) && !take(setup.color[i]))
            return;
    if (setup.depth != nullptr && !IsPlaceholderSurface(setup.depth) && !take(setup.depth))
        return;
    if (!first && !common.empty())
        m_Api->SetObjectLabel(kGLFramebufferLabel, framebuffer, int(common.size()), common.c_str());
}

// The cache owns the names it returns: callers must not delete them. An entry lasts until
// DestroyRenderSurface destroys one of its surfaces or ForgetFramebuffers empties the map.
uint32_t GLESFramebufferManager::LookUpOrCreate(const GLESFramebufferSetup& setup)
{
    auto it = m_Cache.find(setup);
    if (it != m_Cache.end())
        return it->second;
    const uint32_t framebuffer = CreateFramebuffer(setup);
    m_Cache.emplace(setup, framebuffer);
    return framebuffer;
}

// Collects the surfaces of the active setup marked for discard and invalidates them in one call.
// It has to run while their framebuffer is still the draw binding, because Invalidate names
// attachments of whatever is bound.
void GLESFramebufferManager::FlushStoreActions()
{
    bool slots[kMaxSupportedRenderTargets] = {};
    bool depth = false, any = false;
    for (int i = 0; i < m_Active.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceGLES* surface = m_Active.color[i];
        if (surface != nullptr && i < m_Current.colorCount && surface->storeAction == kGLESStoreActionDiscard)
        {
            slots[i] = any = true;
            // The mark is used up here, so one DiscardContents leads to one invalidation and
            // contents rendered later are kept.
            surface->storeAction = kGLESStoreActionStore;
        }
    }
    if (m_Active.depth != nullptr && m_Active.depth->storeAction == kGLESStoreActionDiscard)
    {
        depth = any = true;
        m_Active.depth->storeAction = kGLESStoreActionStore;
    }
    if (any)
        Invalidate(slots, depth);
}

// Records the new targets and returns their framebuffer name without binding it for drawing;
// Prepare does the bind. Several changes in a row therefore cost no binds for targets that are
// never drawn to, apart from the temporary ones used to create a framebuffer.
uint32_t GLESFramebufferManager::SetRenderTargets(const GLESFramebufferSetup& setup)
{
    EnsureDefaultFramebuffer();
    // The pending discards are those of the setup being left: they are flushed against the
    // setup that is current until now, before the new one replaces it.
    FlushStoreActions();
    m_Current = setup;
    // A depth-only setup takes its size from the depth surface: a 1024 by 1024 depth target with
    // no colour gives the viewport and scissor (0, 0, 1024, 1024). Rectangles set for the previous
    // targets are lost, so SetViewport and SetScissorRect must come after this call.
    const RenderSurfaceGLES* color0 = setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    const int width = color0 != nullptr ? color0->width : 0, height = color0 != nullptr ? color0->height : 0;
    m_RequestedViewport = m_RequestedScissor = RectInt(0, 0, width, height);
    m_Prepared = false;
    m_CurrentFramebuffer = LookUpOrCreate(setup);
    return m_CurrentFramebuffer;
}

uint32_t GLESFramebufferManager::SetRenderTargetsDontCare(int kind, bool dontCare)
{
    // A copy, because SetRenderTargets overwrites m_Current while it still reads its argument. The
    // surface pointers are shared with the original, so the load actions set below are seen
    // through every setup that holds these surfaces.
    GLESFramebufferSetup setup = kind == kGLESSetupDefault   ? m_Default
                                 : kind == kGLESSetupCurrent ? m_Current
                                                             : m_Active;
    if (dontCare)
    {
        if (setup.color[0] != nullptr)
            setup.color[0]->loadAction = kGLESLoadActionDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kGLESLoadActionDontCare;
        setup.colorLoadAction = setup.depthLoadAction = kGLESLoadActionDontCare;
    }
    return SetRenderTargets(setup);
}

// Sends each rectangle only if it differs from the last one sent. While m_ViewportKnown is false
// both go out regardless, and the flag is set only after both, since setting it between the two
// would let a stale scissor pass as current.
void GLESFramebufferManager::ApplyViewportAndScissor()
{
    if (!m_ViewportKnown || !(m_AppliedViewport == m_RequestedViewport))
    {
        const RectInt& r = m_RequestedViewport;
        GLES_API_CALL(*m_Api, glViewport, PFNGLVIEWPORTPROC, r.x, r.y, r.width, r.height);
        m_AppliedViewport = r;
    }
    if (!m_ViewportKnown || !(m_AppliedScissor == m_RequestedScissor))
    {
        const RectInt& r = m_RequestedScissor;
        GLES_API_CALL(*m_Api, glScissor, PFNGLSCISSORPROC, r.x, r.y, r.width, r.height);
        m_AppliedScissor = r;
    }
    m_ViewportKnown = true;
}

// Makes one of the three setups active and binds its framebuffer, returning whether GL was really
// called. Prepare uses that result to tell entering a target from staying on it, so load actions
// are not repeated.
bool GLESFramebufferManager::BindSetup(int kind)
{
    const GLESFramebufferSetup& chosen = kind == kGLESSetupDefault   ? m_Default
                                         : kind == kGLESSetupCurrent ? m_Current
                                                                     : m_Active;
    const uint32_t framebuffer = kind == kGLESSetupDefault  ? m_DefaultFramebuffer
                                 : kind == kGLESSetupActive ? m_ActiveFramebuffer
                                                            : m_CurrentFramebuffer;
    m_Active = chosen;
    m_ActiveFramebuffer = framebuffer;
    const bool changed = GLESBindFramebuffer(*m_Api, kGLESDrawFramebuffer, m_ActiveFramebuffer);
    // Draw buffers belong to the framebuffer object, so they need setting only after a real bind.
    // Framebuffer 0 is left out because GL does not accept colour attachment names for it.
    if (changed && GetGraphicsCaps().gles.multipleRenderTargets && m_ActiveFramebuffer != 0)
    {
        uint32_t buffers[kMaxSupportedRenderTargets];
        const int count = std::clamp(m_Active.colorCount, 0, int(kMaxSupportedRenderTargets));
        // Position i must name attachment i or GL_NONE. Three targets with a placeholder in the
        // middle give GL_COLOR_ATTACHMENT0, GL_NONE, GL_COLOR_ATTACHMENT0 + 2, so shader output 1
        // goes nowhere and the others keep their places.
        for (int i = 0; i < count; ++i)
            buffers[i] = IsPlaceholderSurface(m_Active.color[i]) ? GL_NONE : GL_COLOR_ATTACHMENT0 + i;
        if (count > 0)
            m_Api->SetDrawBuffers(count, buffers);
    }
    ApplyViewportAndScissor();
    return changed;
}

// Brings GL in line with the recorded targets and returns at once when that is already done. It
// has to run before work that depends on the draw binding; PrepareClear, Readback and
// CopyIntoTexture call it first for that reason.
void GLESFramebufferManager::Prepare()
{
    if (m_Prepared)
        return;
    // Taken before BindSetup, which replaces m_Active; afterwards the surface being left could no
    // longer be found for its mipmaps.
    RenderSurfaceGLES* previousColor0 = m_Active.color[0];
    const bool changed = BindSetup(kGLESSetupCurrent);
    if (changed)
    {
        RenderSurfaceGLES* color0 = m_Active.color[0];
        RenderSurfaceGLES* depth = m_Active.depth;
        const bool colorDontCare = color0 != nullptr && color0->loadAction == kGLESLoadActionDontCare;
        const bool depthDontCare = depth != nullptr && depth->loadAction == kGLESLoadActionDontCare;
        const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        if (colorDontCare || depthDontCare)
        {
            // The two vendor flags are independent: a driver may ask for both.
            if (gles.invalidateOnDontCareLoad)
            {
                // Only slot 0 is filled from the flag; the remaining entries are zero-initialised
                // to false, so other colour attachments keep their contents.
                bool slots[kMaxSupportedRenderTargets] = {colorDontCare};
                Invalidate(slots, depthDontCare);
            }
            if (gles.clearOnDontCareLoad && m_Owner != nullptr)
            {
                const float black[4] = {0, 0, 0, 0};
                // m_Prepared is still false at this point. Should the clear come back into
                // Prepare, the bind finds the framebuffer already in the shadow, reports no change
                // and does not start this branch again.
                m_Owner->ClearPlanes((colorDontCare ? uint32_t(kGfxClearColor) : 0u) |
                                         (depthDontCare ? uint32_t(kGfxClearDepth | kGfxClearStencil) : 0u),
                                     black, 1.0f, 0);
            }
            // "Don't care" holds for one entry only. Without the reset, coming back to the target
            // later would throw away what had been drawn into it.
            if (color0 != nullptr)
                color0->loadAction = kGLESLoadActionLoad;
            if (depth != nullptr)
                depth->loadAction = kGLESLoadActionLoad;
        }
        // The target just left is finished for now, so its smaller levels are rebuilt from what
        // was drawn. Both flags are required: a mip chain that exists, and automatic generation.
        if (previousColor0 != nullptr && (previousColor0->flags & kGLESSurfaceMipChain) != 0 &&
            (previousColor0->flags & kGLESSurfaceAutoMips) != 0)
            if (const uint32_t texture = TextureName(previousColor0))
                m_Api->GenerateMipmaps(texture, previousColor0->textureDimension);
    }
    m_Prepared = true;
}

// Prepares the targets and returns the part of the requested planes that can be cleared. Colour,
// depth and stencil asked of a GL_DEPTH_COMPONENT16 target come back as colour and depth.
uint32_t GLESFramebufferManager::PrepareClear(uint32_t flags)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const RenderSurfaceGLES* color0 = m_Current.color[0];
    if (gles.clearOnDontCareLoad && color0 != nullptr &&
        m_RequestedViewport == RectInt(0, 0, color0->width, color0->height))
    {
        // The clear covers the target: clearing it first on entry would be wasted.
        if (m_Active.depth != nullptr)
            m_Active.depth->loadAction = kGLESLoadActionLoad;
        if (m_Active.color[0] != nullptr)
            m_Active.color[0]->loadAction = kGLESLoadActionLoad;
    }
    Prepare();
    uint32_t result = 0;
    const RenderSurfaceGLES* color = m_Active.color[0];
    const RenderSurfaceGLES* depth = m_Active.depth;
    if ((flags & kGfxClearColor) != 0 && !IsPlaceholderSurface(color))
        result |= kGfxClearColor;
    if (depth != nullptr && !IsPlaceholderSurface(depth))
    {
        if ((flags & kGfxClearDepth) != 0)
            result |= kGfxClearDepth;
        // The back buffer passes without a format check because its surface is rebuilt without an
        // internal format.
        const uint32_t format = depth->internalFormat;
        if ((flags & kGfxClearStencil) != 0 &&
            (depth->backBuffer != 0 || HasStencilFormat(format) || format == GL_UNSIGNED_INT_24_8))
            result |= kGfxClearStencil;
    }
    else if (depth == nullptr)
        result |= flags & (kGfxClearDepth | kGfxClearStencil);
    return result;
}

// Before Prepare the rectangle is only stored, since the old target may still be bound; Prepare
// sends it together with the bind. SetScissorRect works the same way.
void GLESFramebufferManager::SetViewport(const RectInt& rect)
{
    m_RequestedViewport = rect;
    if (m_Prepared)
        ApplyViewportAndScissor();
}

void GLESFramebufferManager::SetScissorRect(const RectInt& rect)
{
    m_RequestedScissor = rect;
    if (m_Prepared)
        ApplyViewportAndScissor();
}

// Tells GL that the named attachments of the bound draw framebuffer need not be kept. It does
// nothing without the capability, with nothing selected, or when the entry point is absent. Colour
// slots 0 and 2 plus depth on a framebuffer object give four names: two colour, one depth, one
// stencil.
void GLESFramebufferManager::Invalidate(const bool colorSlots[kMaxSupportedRenderTargets], bool depth)
{
    if (!GetGraphicsCaps().gles.framebufferInvalidate)
        return;
    // Room for every colour slot plus depth and stencil, the largest list the code below can
    // write.
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    int count = 0;
    const bool defaultFramebuffer = m_ActiveFramebuffer == 0;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        if (colorSlots[i])
        {
            if (defaultFramebuffer)
            {
                // GL names the buffers of framebuffer 0 differently from attachments, and it has a
                // single colour entry, so the loop stops after the first selected slot.
                attachments[count++] = GL_COLOR;
                break;
            }
            attachments[count++] = GL_COLOR_ATTACHMENT0 + i;
        }
    if (depth)
    {
        attachments[count++] = defaultFramebuffer ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        attachments[count++] = defaultFramebuffer ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    }
    if (count == 0)
        return;
    if (m_Api->Entries().Get(kGLEntry_glInvalidateFramebuffer) != nullptr)
        GLES_API_CALL(*m_Api, glInvalidateFramebuffer, PFNGLINVALIDATEFRAMEBUFFERPROC, GL_FRAMEBUFFER, count,
                      attachments);
}

// Only marks the surface; FlushStoreActions issues the invalidation later, so drawing done before
// the targets change is still covered by it. Surfaces outside the current setup, and null, are
// ignored. On tile-based GPUs the next entry also skips loading the old contents into tile memory.
void GLESFramebufferManager::DiscardContents(RenderSurfaceGLES* surface)
{
    if (!m_Current.Uses(surface))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    surface->storeAction = caps.gles.framebufferInvalidate ? kGLESStoreActionDiscard : kGLESStoreActionStore;
    surface->loadAction = caps.isTileBasedGPU ? kGLESLoadActionDontCare : kGLESLoadActionLoad;
}

// Removes the surface from everything that refers to it before freeing it: first cached
// framebuffers, then the current or active setup, then the texture and renderbuffer, last the
// object itself. Cache keys hold raw pointers, so a leftover entry could match a new surface
// allocated at the same address and return a framebuffer with the wrong attachments.
void GLESFramebufferManager::DestroyRenderSurface(RenderSurfaceGLES* surface, bool deleteObject)
{
    if (surface == nullptr)
        return;
    for (auto it = m_Cache.begin(); it != m_Cache.end();)
    {
        // The default setup's entry stays even when a back-buffer surface is destroyed, because
        // its framebuffer was not created here.
        if (!it->first.Uses(surface) || it->first == m_Default)
        {
            ++it;
            continue;
        }
        const int previous = GLESGetBoundFramebuffer(*m_Api, kGLESDrawFramebuffer);
        GLESBindFramebuffer(*m_Api, kGLESDrawFramebuffer, it->second);
        for (int i = 0; i < it->first.colorCount && i < kMaxSupportedRenderTargets; ++i)
            GLES_API_CALL(*m_Api, glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, GL_FRAMEBUFFER,
                          GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
        if (it->first.depth != nullptr)
        {
            GLES_API_CALL(*m_Api, glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, GL_FRAMEBUFFER,
                          GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            GLES_API_CALL(*m_Api, glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, GL_FRAMEBUFFER,
                          GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        // If the framebuffer about to be deleted was the bound one, the default takes its place;
        // any other binding is restored as it was.
        GLESBindFramebuffer(*m_Api, kGLESDrawFramebuffer,
                            previous == int(it->second) ? m_DefaultFramebuffer : uint32_t(previous));
        int name = int(it->second);
        GLESDeleteFramebuffer(*m_Api, name);
        it = m_Cache.erase(it);
    }
    if (m_Current.Uses(surface))
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // Drawing must go on somewhere valid, so all current and active state falls back to the
        // default setup together; changing the setups without the names would make BindSetup bind
        // a deleted framebuffer.
        m_Current = m_Active = m_Default;
        m_CurrentFramebuffer = m_ActiveFramebuffer = m_DefaultFramebuffer;
        GLESBindFramebuffer(*m_Api, kGLESDrawFramebuffer, m_DefaultFramebuffer);
        m_Prepared = true;
    }
    else if (m_Active.Uses(surface))
    {
        // The surface belongs only to the setup still bound in GL, not to the requested one.
        // Clearing the flag makes Prepare bind the requested targets now, so m_Active stops
        // pointing at a surface that is about to go.
        m_Prepared = false;
        Prepare();
    }
    if (m_Owner != nullptr && surface->textureID != 0)
        m_Owner->DeleteTexture(surface->textureID);
    // The delete function takes a signed variable by reference and writes to it, so it works on a
    // copy and the surface's own field is cleared separately.
    int renderbuffer = int(surface->renderbuffer);
    GLESDeleteRenderbuffer(*m_Api, renderbuffer);
    surface->renderbuffer = 0;
    // The two back-buffer surfaces are static objects and must not reach delete, whatever the
    // caller asks for.
    if (deleteObject && surface != &gBackBufferColor && surface != &gBackBufferDepth)
        delete surface;
}

// Wraps one surface as a cached framebuffer for use as a copy or resolve end. It leaves the draw
// binding alone, and the entry goes away when the surface is destroyed.
uint32_t GLESFramebufferManager::FramebufferForColorOnly(RenderSurfaceGLES* surface)
{
    GLESFramebufferSetup setup;
    setup.color[0] = surface;
    setup.colorCount = 1;
    return LookUpOrCreate(setup);
}

uint32_t GLESFramebufferManager::FramebufferForDepthOnly(RenderSurfaceGLES* surface)
{
    GLESFramebufferSetup setup;
    setup.depth = surface;
    setup.colorCount = 0;
    return LookUpOrCreate(setup);
}

// Whether `source` must pass through a single-sampled surface before it can be read. `other` is
// the intended destination or null; where blits exist, a float and non-float pair counts as
// needing it even at one sample.
bool GLESFramebufferManager::NeedsResolve(const RenderSurfaceGLES* source,
                                          const RenderSurfaceGLES* other) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (source == nullptr || !caps.supportsMultisampling || caps.hasMultisampledRenderToTexture)
        return false;
    if (other != nullptr && caps.gles.framebufferBlit &&
        IsFloatInternalFormat(source->internalFormat) != IsFloatInternalFormat(other->internalFormat))
        return true;
    // The back-buffer surface is recorded with one sample whatever the window really has, so GL is
    // asked instead. The query answers for the draw framebuffer bound at that moment.
    if (source->backBuffer != 0)
        return GetGLInteger(m_Api->Entries(), GL_SAMPLE_BUFFERS) > 0;
    return source->samples > 1;
}

// Blits one colour attachment of the bound draw framebuffer into `destination`, which sets the
// size of the copy. The targets must therefore have been prepared before the call.
void GLESFramebufferManager::ResolveColor(RenderSurfaceGLES* destination, RenderSurfaceGLES* source)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.supportsMultisampling || caps.hasMultisampledRenderToTexture || destination == nullptr)
        return;
    // A pending depth discard is carried out ahead of the blit, which reads colour only. Resetting
    // the mark keeps FlushStoreActions at the end from doing it twice.
    if (m_Active.depth != nullptr && m_Active.depth->storeAction == kGLESStoreActionDiscard)
    {
        const bool none[kMaxSupportedRenderTargets] = {};
        Invalidate(none, true);
        m_Active.depth->storeAction = kGLESStoreActionStore;
    }
    // Finds which attachment to read. A source in slot 2 gives kGLESReadBufferColor0 + 2 = 5, the
    // kind for colour attachment 2; the limit of 7 below keeps the result within the kinds the
    // header defines.
    int slot = 0;
    while (slot < m_Active.colorCount && m_Active.color[slot] != source)
        ++slot;
    const uint32_t target = FramebufferForColorOnly(destination);
    GLESBlitWholeFramebuffer(*m_Api, uint32_t(GLESGetBoundFramebuffer(*m_Api, kGLESDrawFramebuffer)),
                             kGLESReadBufferColor0 + std::min(slot, 7), target, destination->width,
                             destination->height, kGLESBlitColor);
    // Colour discards wait until here because the blit above still needed those samples.
    FlushStoreActions();
}

// Depth does not go through the read buffer, so that setting is left alone. The active setup is
// bound again at the end, which also sends any viewport or scissor change still outstanding.
void GLESFramebufferManager::ResolveDepth(RenderSurfaceGLES* destination)
{
    if (!GLESHasFramebufferBlit() || destination == nullptr)
        return;
    const uint32_t target = FramebufferForDepthOnly(destination);
    GLESBlitWholeFramebuffer(*m_Api, m_ActiveFramebuffer, kGLESReadBufferKeep, target, destination->width,
                             destination->height, kGLESBlitDepth);
    BindSetup(kGLESSetupActive);
}

// Returns a resolved copy of `source`, or null when none is needed or can be made, in which case
// the caller reads the source itself. On success the read binding is left on the copy, so the
// caller has to save the old binding beforehand, restore it, and then pass the copy to
// DestroyTemporarySurface.
RenderSurfaceGLES* GLESFramebufferManager::CreateTemporaryResolveSurface(RenderSurfaceGLES* source,
                                                                         RenderSurfaceGLES* other)
{
    if (m_Owner == nullptr || !NeedsResolve(source, other))
        return nullptr;
    const int format = source->backBuffer != 0 ? m_Owner->GetDefaultRTFormat() : source->format;
    RenderSurfaceHandle handle = m_Owner->CreateRenderColorSurface(
        GfxDevice::CreateTextureID(), source->width, source->height, 1, 1, kTexDim2D, format, 0);
    auto* surface = static_cast<RenderSurfaceGLES*>(handle.object);
    if (surface == nullptr)
        return nullptr;
    ResolveColor(surface, source);
    GLESBindFramebuffer(*m_Api, kGLESReadFramebuffer, FramebufferForColorOnly(surface));
    return surface;
}

void GLESFramebufferManager::DestroyTemporarySurface(RenderSurfaceGLES* surface)
{
    if (surface != nullptr)
        DestroyRenderSurface(surface, true);
}

// Copies a rectangle of the current colour target into `image` at (destX, destY). Unsupported
// formats, empty sizes and rectangles that do not fit return false before any GL call: width 64 at
// destX 200 is refused for an image 256 wide, as 264 > 256.
bool GLESFramebufferManager::Readback(ImageReference& image, int x, int y, int width, int height, int destX,
                                      int destY)
{
    const int format = image.GetFormat();
    const int bytes = ReadbackBytesPerPixel(format);
    if (bytes == 0 || image.GetImageData() == nullptr || width <= 0 || height <= 0 || destX < 0 ||
        destY < 0 || destX + width > image.GetWidth() || destY + height > image.GetHeight())
        return false;
    Prepare();
    const int draw = GLESGetBoundFramebuffer(*m_Api, kGLESDrawFramebuffer);
    const int read = GLESGetBoundFramebuffer(*m_Api, kGLESReadFramebuffer);
    // Set before the temporary surface is made: if no resolve is needed this binding is the one
    // read, otherwise the helper moves it to the resolved copy.
    GLESBindFramebuffer(*m_Api, kGLESReadFramebuffer, m_CurrentFramebuffer);
    RenderSurfaceGLES* color0 = m_Current.color[0];
    if (color0 != nullptr && color0->internalFormat == 0)
        color0->internalFormat = GL_RGBA8;
    RenderSurfaceGLES* temporary = CreateTemporaryResolveSurface(color0, nullptr);

    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const bool halfImage = format == 6 || format == 17 || format == 20;
    uint32_t readType = halfImage ? gles.halfFloatType : GL_UNSIGNED_BYTE;
    uint32_t readFormat = GL_RGBA;
    if (gles.implementationReadFormat)
    {
        // The preferred format and type depend on the framebuffer bound for reading, so they are
        // queried only now that the final source is in place.
        readFormat = uint32_t(GetGLInteger(m_Api->Entries(), GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        readType = uint32_t(GetGLInteger(m_Api->Entries(), GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }
    const GLTextureFormatEntry& entry = m_Api->Translate().TextureFormat(format);
    // The full-width condition matters because glReadPixels writes rows back to back; a narrower
    // rectangle would need a gap after each row to land correctly in the image.
    const bool sameLayout = format != 5 && entry.pixelFormat == readFormat && entry.pixelType == readType &&
                            width == image.GetWidth();
    const bool direct = sameLayout || (readType == gles.halfFloatType && format == 20) ||
                        (!gles.isES && readType == GL_FLOAT && format == 17);
    // At GL's default alignment of 4, rows are padded: 5 pixels of 3 bytes make 15 bytes but would
    // take 16, shifting each following row by one byte.
    GLES_API_CALL(*m_Api, glPixelStorei, PFNGLPIXELSTOREIPROC, GL_PACK_ALIGNMENT, 1);
    if (direct)
    {
        // Byte address of the first destination pixel: with destX 10 and 4 bytes per pixel it lies
        // 40 bytes into row destY.
        uint8_t* target = image.GetRowPtr(destY) + size_t(destX) * size_t(bytes);
        GLES_API_CALL(*m_Api, glReadPixels, PFNGLREADPIXELSPROC, x, y, width, height, entry.pixelFormat,
                      entry.pixelType, target);
    }
    else
    {
        // Read as RGBA32 (or RGBA floats for the float images) and convert the rows.
        const bool floatTemporary = halfImage && (readType == gles.halfFloatType || readType == GL_FLOAT);
        const int temporaryFormat = floatTemporary ? 20 : kTexFormatRGBA32;
        const int temporaryBytes = floatTemporary ? 16 : 4;
        std::vector<uint8_t> buffer(size_t(width) * size_t(height) * size_t(temporaryBytes));
        const GLTextureFormatEntry& temporaryEntry = m_Api->Translate().TextureFormat(temporaryFormat);
        GLES_API_CALL(*m_Api, glReadPixels, PFNGLREADPIXELSPROC, x, y, width, height,
                      floatTemporary ? GLenum(GL_RGBA) : temporaryEntry.pixelFormat,
                      floatTemporary ? GLenum(GL_FLOAT) : temporaryEntry.pixelType, buffer.data());
        const ImageReference source(width, height, width * temporaryBytes, temporaryFormat, buffer.data());
        // Describes just the target rectangle inside the image: its own width and height, but the
        // full image's row stride, so BlitImage steps from row to row without touching the pixels
        // beside it.
        ImageReference destination(width, height, image.GetRowBytes(), format,
                                   image.GetRowPtr(destY) + size_t(destX) * size_t(bytes));
        destination.BlitImage(source);
    }
    // The bindings go back before the temporary surface is destroyed, so its framebuffer is no
    // longer bound when it is deleted.
    GLESBindFramebuffer(*m_Api, kGLESReadFramebuffer, uint32_t(read));
    GLESBindFramebuffer(*m_Api, kGLESDrawFramebuffer, uint32_t(draw));
    DestroyTemporarySurface(temporary);
    return true;
}

// Copies a rectangle of the active colour target to the origin of `destination`, trying routes in
// order: a direct resolve, a draw with the blit program, glCopyTexSubImage2D, a framebuffer blit,
// and a read and upload through memory. If none fits, an error with the destination format is
// logged.
void GLESFramebufferManager::CopyIntoTexture(RenderSurfaceGLES* destination, int x, int y, int width,
                                             int height)
{
    if (destination == nullptr || m_Owner == nullptr)
        return;
    Prepare();
    const int draw = GLESGetBoundFramebuffer(*m_Api, kGLESDrawFramebuffer);
    const int read = GLESGetBoundFramebuffer(*m_Api, kGLESReadFramebuffer);
    GLESBindFramebuffer(*m_Api, kGLESReadFramebuffer, m_CurrentFramebuffer);
    RenderSurfaceGLES* source = m_Active.color[0];
    if (source == nullptr)
        return;
    const uint32_t sourceFormat = source->backBuffer != 0
                                      ? TranslateRenderTextureFormat(m_Owner->GetDefaultRTFormat())
                                      : source->internalFormat;
    const uint32_t destinationFormat = destination->internalFormat;
    // A direct resolve works on whole surfaces from (0, 0) and does not convert, hence the tests
    // for full size and equal formats. A smaller rectangle goes through a temporary copy below.
    if (NeedsResolve(source, destination) && x == 0 && y == 0 && width == source->width &&
        height == source->height && sourceFormat == destinationFormat)
    {
        ResolveColor(destination, source);
        GLESBindFramebuffer(*m_Api, kGLESReadFramebuffer, uint32_t(read));
        return;
    }
    GfxTextureParam param;
    param.textureID = destination->textureID;
    m_Owner->SetTextures(kShaderFragment, 1, &param);
    // The copy writes the texture bound on the active unit.
    if (const uint32_t texture = TextureName(destination))
        m_Api->BindTexture(texture, kTexDim2D);
    RenderSurfaceGLES* temporary = CreateTemporaryResolveSurface(source, destination);
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // From here on the resolved copy, when there is one, stands in for the source. The draw route
    // needs it to be a texture, and integer formats are left to the other routes because ordinary
    // samplers cannot read them.
    RenderSurfaceGLES* readSurface = temporary != nullptr ? temporary : source;
    const uint32_t readFormat = temporary != nullptr ? temporary->internalFormat : sourceFormat;
    const uint32_t readTexture = TextureName(readSurface);
    if (readTexture != 0 && !IsIntegerInternalFormat(readFormat) &&
        CreateGLESBlitProgram(m_Blit, kGLESBlitCopy, *m_Owner))
    {
        // Drawn: any format the blit program samples, scaled or not.
        const uint32_t target = FramebufferForColorOnly(destination);
        GLESBindFramebuffer(*m_Api, kGLESDrawFramebuffer, target);
        GLESBindFramebuffer(*m_Api, kGLESReadFramebuffer, target);
        BlitGLESTexture(m_Blit, *m_Owner, readSurface->width, readSurface->height, readSurface->textureID, x,
                        y, width, height, 0, 0, width, height);
    }
    else if (AreCopyCompatibleFormats(sourceFormat, destinationFormat))
        GLES_API_CALL(*m_Api, glCopyTexSubImage2D, PFNGLCOPYTEXSUBIMAGE2DPROC, GL_TEXTURE_2D, 0, 0, 0, x, y,
                      width, height);
    else if (gles.framebufferBlit &&
             IsIntegerInternalFormat(sourceFormat) == IsIntegerInternalFormat(destinationFormat))
    {
        // GL rejects a colour blit between integer and non-integer formats, which is why the
        // condition compares the two. Source and destination rectangles have the same size, so
        // nothing is scaled: (x, y) moves to (0, 0).
        GLESBlitRequest request;
        request.source = temporary != nullptr ? FramebufferForColorOnly(temporary) : m_ActiveFramebuffer;
        request.sourceKind = kGLESReadBufferKeep;
        request.destination = FramebufferForColorOnly(destination);
        request.sourceRect = RectInt(x, y, width, height);
        request.destinationRect = RectInt(0, 0, width, height);
        GLESBlitFramebuffer(*m_Api, request);
    }
    else if (destinationFormat == GL_RGBA8 && width > 0 && height > 0)
    {
        // Four bytes per pixel, so 64 by 32 needs 8192. Widening to size_t before multiplying
        // keeps large sizes from overflowing int.
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4u);
        GLES_API_CALL(*m_Api, glPixelStorei, PFNGLPIXELSTOREIPROC, GL_PACK_ALIGNMENT, 1);
        GLES_API_CALL(*m_Api, glReadPixels, PFNGLREADPIXELSPROC, x, y, width, height, GL_RGBA,
                      GL_UNSIGNED_BYTE, pixels.data());
        m_Api->UploadTextureImage(GL_TEXTURE_2D, kTexDim2D, 0, kTexFormatRGBA32, false, width, height, 1,
                                  pixels.data());
    }
    else
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Unsupported render texture format :%d",
                      int(destinationFormat));
        ErrorString(message);
    }
    GLESBindFramebuffer(*m_Api, kGLESReadFramebuffer, uint32_t(read));
    GLESBindFramebuffer(*m_Api, kGLESDrawFramebuffer, uint32_t(draw));
    DestroyTemporarySurface(temporary);
}

// Starts over after the framebuffer objects have gone with their context. Nothing is deleted
// through GL, since the old names no longer mean anything and could now belong to new objects. The
// default name is read back from the draw binding, so the context's default framebuffer must be
// bound at the time of the call.
void GLESFramebufferManager::ForgetFramebuffers()
{
    m_Cache.clear();
    m_DefaultFramebuffer = uint32_t(GetGLInteger(m_Api->Entries(), GL_DRAW_FRAMEBUFFER_BINDING));
    m_DefaultFramebufferValid = true;
    m_Cache[m_Default] = m_DefaultFramebuffer;
    m_CurrentFramebuffer = m_ActiveFramebuffer = m_DefaultFramebuffer;
    m_Current = m_Active = m_Default;
    // Both flags force the next Prepare to bind again and resend viewport and scissor, as the
    // recorded values describe lost state.
    m_Prepared = false;
    m_ViewportKnown = false;
    // Its program and buffers went with the GL objects.
    m_Blit = GLESBlitProgram();
}

// Last frame's back-buffer contents are not needed, so both surfaces are marked "don't care"
// before the default targets are requested. The clear or invalidation, if the device wants one,
// happens in the first Prepare that really changes the binding.
void GLESFramebufferManager::BeginFrame()
{
    gBackBufferColor.loadAction = gBackBufferDepth.loadAction = kGLESLoadActionDontCare;
    m_Default.colorLoadAction = m_Default.depthLoadAction = kGLESLoadActionDontCare;
    SetRenderTargets(m_Default);
}

void GLESFramebufferManager::EndFrame()
{
    if (GetGraphicsCaps().gles.framebufferInvalidate)
    {
        SetRenderTargets(m_Default);
        // SetRenderTargets only records the request. The default framebuffer has to be bound
        // before Invalidate, which would otherwise discard the depth of whichever target was bound
        // last.
        Prepare();
        const bool none[kMaxSupportedRenderTargets] = {};
        // Depth and stencil are not needed after the frame, while colour is what gets presented,
        // so no colour slot is selected.
        Invalidate(none, true);
    }
    // Leaves the default targets requested but not prepared, with full-size viewport and scissor,
    // so the next use goes through Prepare again.
    SetRenderTargets(m_Default);
}
