/*
 * Lets render texture code run without a GPU: a device hands out heap-allocated surface records
 * and logs what is done with them, while a fixture installs that device and sets known
 * capabilities. Textures made through the fixture create their surfaces on this device, and a test
 * then compares the recorded binds, resolves and viewport with what it asked for. Device,
 * capabilities and camera hooks are global, so the fixture saves them before each test and
 * restores them afterwards. Textures have to be destroyed while the device is still installed,
 * because it is the device that frees their surfaces.
 */
#pragma once
// Tests of render textures and their pool: a device that makes plain surface records and
// remembers binds, resolves and viewports, over capabilities a test can adjust.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class RenderTargetRecordingDevice : public GfxDevice
{
public:
    // Both back buffer records are members of this object, and the base class is given pointers to
    // them. They are also bound from the start, so a test that has bound nothing yet still finds a
    // 640 x 480 screen.
    RenderTargetRecordingDevice() : GfxDevice(kGfxRendererNull)
    {
        backColor.colorSurface = 1;
        backColor.backBuffer = 1;
        backColor.width = 640;
        backColor.height = 480;
        backDepth.backBuffer = 1;
        backDepth.width = 640;
        backDepth.height = 480;
        backDepth.format = 2;
        m_BackBufferColor = &backColor;
        m_BackBufferDepth = &backDepth;
        bound.color[0] = &backColor;
        bound.depth = &backDepth;
    }
    ~RenderTargetRecordingDevice() override
    {
        // Members are destroyed before the base class destructor runs, so the base pointers are
        // cleared here to keep them from outliving the records they point to.
        m_BackBufferColor = nullptr;
        m_BackBufferDepth = nullptr;
    }
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                 int depth, TextureDimension dimension,
                                                 RenderTextureFormat format, uint32_t flags) override
    {
        // A simulated failure returns an empty handle before anything is allocated, so
        // liveSurfaces does not change.
        if (failColor)
            return RenderSurfaceHandle();
        // The record stays on the heap until DestroyRenderSurface deletes it; the device keeps no
        // list of its own. The requested values are stored as given, so a test can read them back
        // from the handle.
        RenderSurfaceBase* surface = new RenderSurfaceBase();
        surface->colorSurface = 1;
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        surface->depth = depth;
        surface->dim = dimension;
        surface->format = format;
        surface->flags = flags;
        ++liveSurfaces;
        return RenderSurfaceHandle(surface);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                 TextureDimension dimension, DepthBufferFormat format,
                                                 uint32_t flags) override
    {
        // Unlike the colour version, this one has no failure switch and leaves colorSurface at its
        // default.
        RenderSurfaceBase* surface = new RenderSurfaceBase();
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        surface->dim = dimension;
        surface->format = format;
        surface->flags = flags;
        ++liveSurfaces;
        return RenderSurfaceHandle(surface);
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        // A surface may still be bound when it is destroyed. Its slots are pointed back at the
        // back buffer before the delete, so that bound holds no dangling pointer for
        // GetActiveRenderColorSurface to return. The handle must come from one of the create
        // methods, since the back buffer records are members and cannot be deleted.
        if (bound.depth == surface.object)
            bound.depth = &backDepth;
        for (RenderSurfaceBase*& color : bound.color)
            if (color == surface.object)
                color = &backColor;
        delete surface.object;
        surface.Reset();
        --liveSurfaces;
    }
    void SetRenderTargets(const RenderSurfaceSetup& setup) override
    {
        bound = setup;
        ++bindCount;
        // The load actions are copied now because the code that binds resets them on the surfaces
        // right after this call. Reading them later through bound would give 0. A missing surface
        // is recorded as -1, which differs from a reset action.
        colorLoadAtBind = setup.color[0] != nullptr ? setup.color[0]->loadAction : -1;
        depthLoadAtBind = setup.depth != nullptr ? setup.depth->loadAction : -1;
    }
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override
    {
        return RenderSurfaceHandle(bound.color[index]);
    }
    int GetActiveRenderTargetCount() override { return bound.colorCount; }
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        // Just the two pointers are noted, in call order; the surface records themselves are left
        // alone.
        resolves.emplace_back(source.object, destination.object);
    }
    void DiscardContents(RenderSurfaceHandle& surface) override { discards.push_back(surface.object); }
    void SetViewport(const RectInt& rect) override { viewport = rect; }

    RenderSurfaceBase backColor;
    RenderSurfaceBase backDepth;
    RenderSurfaceSetup bound;
    int bindCount = 0;
    int colorLoadAtBind = -1;
    int depthLoadAtBind = -1;
    // Surfaces created and not yet destroyed, without the two back buffer records. It returns to 0
    // once every created surface is released.
    int liveSurfaces = 0;
    bool failColor = false;
    RectInt viewport;
    std::vector<std::pair<RenderSurfaceBase*, RenderSurfaceBase*>> resolves;
    std::vector<RenderSurfaceBase*> discards;
};

// Base fixture for tests that need real RenderTexture objects. GoogleTest builds a new fixture for
// each test, so the device's counters and lists start fresh each time.
class RenderTextureTestBase : public ::testing::Test
{
protected:
    // Runs once per test suite and not once per test. RenderTexture is registered before the
    // classes are initialised, and MakeRenderTexture later produces objects by that class ID.
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        RenderTexture::RegisterClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        m_Previous = SetGfxDevice(&m_Device);
        // The copy has to be taken before the adjustments below, because caps is a reference to
        // the global record and not a copy of it.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supportsRenderTextures = true;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat),
                  true);
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        caps.supportsRenderToCubemap = true;
        caps.supportsMultisampling = true;
        for (auto& table : caps.colorSampleCountMask)
            std::fill(std::begin(table), std::end(table), 0x1FEu);
        std::fill(std::begin(caps.depthSampleCountMask), std::end(caps.depthSampleCountMask), 0x1FEu);
        caps.supportsNativeDepthTexture = false;
        caps.supportsNativeShadowMap = false;
        // Render textures count as top-down here, which is why the activation tests expect an
        // inverted projection for textures and a normal one for the screen.
        caps.usesBottomUpRenderTextures = false;
        m_SavedRTCaps = GetRenderTextureDeviceCaps();
        m_SavedHooks = GetRenderTextureCameraHooks();
        SetRenderTextureCameraHooks(RenderTextureCameraHooks());
        // The active record and the captured log are shared between tests, so both are emptied to
        // make checks for no active texture and message counts start from nothing.
        RenderTexture::ClearActiveRecord();
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        // The order matters: the active record is dropped before the textures it may name are
        // destroyed, and the textures go while m_Device is still installed, so their surfaces
        // return to the device that made them. The previous device comes back last. GoogleTest
        // also runs this after a failed ASSERT in the test body, so settings do not leak into the
        // next test.
        RenderTexture::ClearActiveRecord();
        for (RenderTexture* texture : m_Textures)
        {
            texture->MainThreadCleanup();
            Object::DestroySingleObject(texture);
        }
        m_Textures.clear();
        SetRenderTextureCameraHooks(m_SavedHooks);
        GetRenderTextureDeviceCaps() = m_SavedRTCaps;
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(m_Previous);
    }
    // Produces a texture and awakens it as one created from code. The fixture owns the result and
    // destroys it in TearDown, so tests must not destroy it themselves.
    RenderTexture* MakeRenderTexture()
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(RenderTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Textures.push_back(texture);
        return texture;
    }
    static bool LoggedRT(const std::string& text)
    {
        for (const std::string& line : logcapture::Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    static int CountLoggedRT(const std::string& text)
    {
        int count = 0;
        for (const std::string& line : logcapture::Lines())
            if (line.find(text) != std::string::npos)
                ++count;
        return count;
    }

    RenderTargetRecordingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    GraphicsCaps m_SavedCaps;
    RenderTextureDeviceCaps m_SavedRTCaps;
    RenderTextureCameraHooks m_SavedHooks;
    std::vector<RenderTexture*> m_Textures;
};
