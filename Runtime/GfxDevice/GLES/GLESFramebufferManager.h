#pragma once
// The framebuffer manager of one GL context: one cached framebuffer object per distinct set
// of render surfaces, bound lazily (Prepare) with viewport, scissor and draw buffers re-sent
// only when they change, load and store actions (clear or invalidate on entry, invalidate
// on exit), and the copies that leave a render surface: multisample resolve, read-back into
// memory and copy into a texture.

#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/GfxDevice/GLES/GLESBlitProgram.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <map>

class GLESApi;
class GfxDeviceGLES;
class ImageReference;

// The render surface of this back end.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    uint32_t renderbuffer = 0;   // 0 when the surface is a texture
    uint32_t internalFormat = 0; // GL internal format
    int textureDimension = 2;    // 2 2D, 3 3D, 4 cube
};

// Creation flags of render surfaces.
enum
{
    kGLESSurfaceMipChain = 1 << 1,
    kGLESSurfaceSRGB = 1 << 2,
    kGLESSurfaceShadowCompare = 1 << 3,
    kGLESSurfaceNoStorage = 1 << 6,
    kGLESSurfaceAutoMips = 1 << 7,
    kGLESSurfaceVRDevice = 1 << 10,
};

enum
{
    kGLESLoadActionLoad = 0,
    kGLESLoadActionDontCare = 2,
    kGLESStoreActionStore = 0,
    kGLESStoreActionDiscard = 1,
};

inline bool IsPlaceholderSurface(const RenderSurfaceGLES* surface)
{
    return surface != nullptr && (surface->flags & kGLESSurfaceNoStorage) != 0;
}

// The surfaces one framebuffer object is made of; compared as a cache key by the colour
// count, the colour pointers, the depth pointer, the mip level and the cube face (the two
// load-action bytes take no part).
struct GLESFramebufferSetup
{
    RenderSurfaceGLES* color[kMaxSupportedRenderTargets] = {};
    RenderSurfaceGLES* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;
    uint8_t colorLoadAction = 0;
    uint8_t depthLoadAction = 0;

    bool operator<(const GLESFramebufferSetup& other) const;
    bool operator==(const GLESFramebufferSetup& other) const;
    bool Uses(const RenderSurfaceGLES* surface) const;
};

// Kinds of setup Bind and SetRenderTargetsDontCare choose from.
enum
{
    kGLESSetupDefault = 0,
    kGLESSetupCurrent = 1,
    kGLESSetupActive = 2,
};

class GLESFramebufferManager
{
public:
    GLESFramebufferManager(GLESApi& api, GfxDeviceGLES* owner, uint32_t defaultVertexArray);
    GLESFramebufferManager(const GLESFramebufferManager&) = delete;
    GLESFramebufferManager& operator=(const GLESFramebufferManager&) = delete;
    // Deletes the framebuffers it made (not the default framebuffer).
    ~GLESFramebufferManager();

    // The two process-wide surfaces of the default framebuffer, reset; the default setup is
    // made of them with `defaultFramebuffer`, and becomes current and active.
    void SetBackBufferSurfaces(uint32_t defaultFramebuffer, RenderSurfaceGLES*& color,
                               RenderSurfaceGLES*& depth);
    // Makes the setup current (flushing the store actions of the one left) and returns its
    // framebuffer, created on first use. Nothing is bound until Prepare.
    uint32_t SetRenderTargets(const GLESFramebufferSetup& setup);
    // The default, current or active setup, with colour 0 and depth marked don't-care first
    // when `dontCare`.
    uint32_t SetRenderTargetsDontCare(int kind, bool dontCare);
    // Binds the current setup once after it was set.
    void Prepare();
    // Makes the setup of the kind active and binds it; true when the GL binding changed.
    bool BindSetup(int kind);
    // Prepares and returns the planes of `flags` (bit 0 colour, 1 depth, 2 stencil) that
    // the bound surfaces have; the caller clears them.
    uint32_t PrepareClear(uint32_t flags);
    void SetViewport(const RectInt& rect);
    void SetScissorRect(const RectInt& rect);
    // Invalidates the flagged colour slots and depth/stencil of the bound framebuffer where
    // invalidation exists.
    void Invalidate(const bool colorSlots[kMaxSupportedRenderTargets], bool depth);
    // Invalidates what the active setup marked as discard (slots the current setup reuses
    // and its depth) and resets those store actions.
    void FlushStoreActions();
    void DiscardContents(RenderSurfaceGLES* surface);
    // Deletes every framebuffer the surface is in, switches to the default setup when it
    // was current (with a warning), deletes its texture and renderbuffer, and with
    // `deleteObject` the record.
    void DestroyRenderSurface(RenderSurfaceGLES* surface, bool deleteObject);
    void ResolveColor(RenderSurfaceGLES* destination, RenderSurfaceGLES* source);
    void ResolveDepth(RenderSurfaceGLES* destination);
    bool NeedsResolve(const RenderSurfaceGLES* source, const RenderSurfaceGLES* other) const;
    // Reads a rectangle of the current colour 0 into the image at (destX, destY); false for
    // an image format that cannot be read back or a rectangle outside the image.
    bool Readback(ImageReference& image, int x, int y, int width, int height, int destX, int destY);
    // GrabIntoRenderTexture: the rectangle of the active colour 0 into level 0 of the
    // destination.
    void CopyIntoTexture(RenderSurfaceGLES* destination, int x, int y, int width, int height);
    uint32_t FramebufferForColorOnly(RenderSurfaceGLES* surface);
    uint32_t FramebufferForDepthOnly(RenderSurfaceGLES* surface);
    // Empties the cache without GL calls (the objects are gone) and takes the bound draw
    // framebuffer as the default one again.
    void ForgetFramebuffers();
    void BeginFrame();
    void EndFrame();
    // After an invalid state: the back-buffer size from the screen, and viewport and scissor
    // re-sent on the next bind.
    void HandleInvalidState(int screenWidth, int screenHeight);

    uint32_t DefaultVertexArray() const { return m_DefaultVertexArray; }
    uint32_t& DefaultVertexArrayRef() { return m_DefaultVertexArray; }
    RenderSurfaceGLES* BackBufferColor() const;
    RenderSurfaceGLES* BackBufferDepth() const;
    const GLESFramebufferSetup& CurrentSetup() const { return m_Current; }
    const GLESFramebufferSetup& ActiveSetup() const { return m_Active; }
    uint32_t CurrentFramebuffer() const { return m_CurrentFramebuffer; }
    uint32_t ActiveFramebuffer() const { return m_ActiveFramebuffer; }
    size_t CachedFramebufferCount() const { return m_Cache.size(); }
    bool IsPrepared() const { return m_Prepared; }

private:
    uint32_t CreateFramebuffer(const GLESFramebufferSetup& setup);
    uint32_t LookUpOrCreate(const GLESFramebufferSetup& setup);
    void EnsureDefaultFramebuffer();
    void ApplyViewportAndScissor();
    void LabelFramebuffer(uint32_t framebuffer, const GLESFramebufferSetup& setup);
    uint32_t TextureName(const RenderSurfaceGLES* surface) const;
    RenderSurfaceGLES* CreateTemporaryResolveSurface(RenderSurfaceGLES* source, RenderSurfaceGLES* other);
    void DestroyTemporarySurface(RenderSurfaceGLES* surface);

    std::map<GLESFramebufferSetup, uint32_t> m_Cache;
    GLESFramebufferSetup m_Default;
    GLESFramebufferSetup m_Active;
    uint32_t m_ActiveFramebuffer = 0;
    RectInt m_AppliedViewport;
    RectInt m_AppliedScissor;
    bool m_ViewportKnown = false;
    GLESFramebufferSetup m_Current;
    uint32_t m_CurrentFramebuffer = 0;
    RectInt m_RequestedViewport;
    RectInt m_RequestedScissor;
    bool m_Prepared = false;
    GfxDeviceGLES* m_Owner = nullptr;
    GLESApi* m_Api = nullptr;
    uint32_t m_DefaultVertexArray = 0;
    // The program that copies textures by drawing, made on first use.
    GLESBlitProgram m_Blit;
    uint32_t m_DefaultFramebuffer = 0;
    bool m_DefaultFramebufferValid = false;
};

// Whether a texture of the source's internal format can be copied into one of the
// destination's with glCopyTexSubImage2D.
bool AreCopyCompatibleFormats(uint32_t source, uint32_t destination);
bool IsFloatInternalFormat(uint32_t format);
bool IsIntegerInternalFormat(uint32_t format);
