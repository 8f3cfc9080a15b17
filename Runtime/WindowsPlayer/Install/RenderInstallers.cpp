#include "Runtime/WindowsPlayer/Install/PlayerWiring.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStandaloneRender.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Rendering/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/Shadows/ShadowMaps.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/Shaders/ShaderLabGrabPass.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <cstdint>

// Renderer components reach the renderer scene (a layer above them) through these.
void InstallRendererSceneHooks()
{
    RendererSceneHooks hooks;
    hooks.addRenderer = [](BaseRenderer* renderer) { return GetRendererScene().AddRenderer(renderer); };
    hooks.removeRenderer = [](int handle) { GetRendererScene().RemoveRenderer(handle); };
    hooks.setDirty = [](int handle) { GetRendererScene().SetDirty(handle); };
    hooks.setBounds = [](int handle, const AABB& bounds)
    {
        GetRendererScene().GetBounds()[handle] = bounds;
        GetRendererScene().GetNodes()[handle].boundsDirty = false;
    };
    hooks.setWillRender = [](int handle, bool wants)
    { GetRendererScene().GetNodes()[handle].wantsWillRenderMessage = wants; };
    hooks.setLayer = [](int handle, int layer) { GetRendererScene().GetNodes()[handle].layer = layer; };
    hooks.setLOD = [](int handle, uint16_t lodGroupIndex, int lodMask)
    {
        SceneNode& node = GetRendererScene().GetNodes()[handle];
        node.lodDataSet = 0;
        node.lodGroupIndex = lodGroupIndex;
        node.lodMask = lodMask;
    };
    SetRendererSceneHooks(hooks);
}

namespace
{
// Grab passes copy what the rendering camera has drawn: the active render texture's size (or
// the camera's target rectangle), its HDR mode and its render rectangle.
void InstallGrabPassCameraProvider()
{
    ShaderLab::SetGrabPassCameraProvider(
        [](ShaderLab::GrabPassCamera& grab)
        {
            Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
            if (camera == nullptr)
                return false;
            if (RenderTexture* active = RenderTexture::GetActive())
            {
                grab.width = active->GetWidth();
                grab.height = active->GetHeight();
            }
            else
            {
                const Rectf target = camera->GetCameraTargetRect();
                grab.width = static_cast<int>(target.width + 0.5f);
                grab.height = static_cast<int>(target.height + 0.5f);
            }
            grab.hdr = camera->GetUsingHDR();
            const RectInt area = RectfToRectInt(camera->GetRenderRectangle());
            grab.copyX = area.x;
            grab.copyY = area.y;
            grab.copyWidth = area.width;
            grab.copyHeight = area.height;
            return true;
        });
}

// Render textures ask the camera layer for the current camera's viewport (viewport-relative
// temporary textures, the back buffer's viewport) and the screen size.
bool GetCurrentCameraViewportForRenderTextures(RectInt& viewport)
{
    Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    viewport = camera->GetScreenViewportRectInt();
    return true;
}

bool GetRenderingCameraRectForRenderTextures(Rectf& rect)
{
    Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
    if (camera == nullptr || !camera->IsCurrentlyRendering())
        return false;
    rect = camera->GetScreenViewportRect();
    return true;
}

bool GetScreenSizeForRenderTextures(int& width, int& height)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
}

// Cameras drawing into a render texture's surface lose their target before it goes.
void DropCamerasTargetingSurface(RenderSurfaceBase* surface)
{
    if (RenderManagerExists())
        GetRenderManager().RenderSurfaceReleased(RenderSurfaceHandle(surface));
}

void InstallRenderTextureCameraHooks()
{
    RenderTextureCameraHooks hooks;
    hooks.getCurrentCameraViewport = &GetCurrentCameraViewportForRenderTextures;
    hooks.getRenderingCameraRect = &GetRenderingCameraRectForRenderTextures;
    hooks.getScreenSize = &GetScreenSizeForRenderTextures;
    hooks.surfaceWillBeDestroyed = &DropCamerasTargetingSurface;
    SetRenderTextureCameraHooks(hooks);
}

// The render loops read the active target through built-in slot 1 and return the
// temporary textures of their slots to the pool.
void InstallRenderLoopTextureHooks()
{
    RenderLoopPasses passes = GetRenderLoopPasses();
    passes.getActiveRenderTexture = []() { return RenderTexture::GetActive(); };
    passes.releaseTempTexture = [](RenderTexture* texture)
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(texture);
    };
    SetRenderLoopPasses(passes);
    // A camera's render binds its target surfaces through the render textures.
    CameraRenderServices services = GetCameraRenderServices();
    services.setActiveTargets =
        [](int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, const int32_t* textureIDs)
    {
        RenderTexture* textures[kMaxCameraColorTargets] = {};
        const int bound = count < kMaxCameraColorTargets ? count : kMaxCameraColorTargets;
        for (int i = 0; i < bound; ++i)
            textures[i] =
                textureIDs != nullptr ? PPtr<RenderTexture>::FromInstanceID(textureIDs[i]) : nullptr;
        RenderTexture::SetActive(bound, colors, depth, textures, 0, -1, kRTActiveKeepViewport);
    };
    // A camera with an enabled GUI layer draws the screen-space GUI elements.
    services.renderGUILayer = &RenderCameraGUILayer;
    SetCameraRenderServices(services);
    // A camera knows its target texture by instance ID; its size, surfaces and release come
    // from the render-texture class.
    CameraRenderTextureQueries queries;
    queries.getSize = [](int32_t instanceID, int* width, int* height)
    {
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID);
        if (texture == nullptr)
            return false;
        *width = texture->GetWidth();
        *height = texture->GetHeight();
        return true;
    };
    queries.getColorSurface = [](int32_t instanceID)
    {
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID);
        return texture != nullptr ? texture->GetColorSurfaceHandle() : RenderSurfaceHandle();
    };
    queries.getDepthSurface = [](int32_t instanceID)
    {
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID);
        return texture != nullptr ? texture->GetDepthSurfaceHandle() : RenderSurfaceHandle();
    };
    queries.release = [](int32_t instanceID)
    {
        if (RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID))
            texture->Release();
    };
    queries.create = [](int32_t instanceID)
    {
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID);
        return texture != nullptr && RenderTexture::IsEnabled() &&
               (texture->IsCreated() || texture->Create());
    };
    SetCameraRenderTextureQueries(queries);
}
} // namespace

void InstallRenderingCameraQueries()
{
    InstallGrabPassCameraProvider();
    InstallRenderTextureCameraHooks();
    InstallRenderLoopTextureHooks();
    // Immediate mesh draws view the scene from the current camera when there is one.
    SetDrawUtilCurrentCameraViewQuery(
        [](Matrix4x4f& worldToCamera)
        {
            Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
            if (camera == nullptr)
                return false;
            worldToCamera = camera->GetWorldToCameraMatrix();
            return true;
        });
}

void UninstallRenderingCameraQueries()
{
    SetDrawUtilCurrentCameraViewQuery(nullptr);
    SetCameraRenderTextureQueries(CameraRenderTextureQueries());
    ShaderLab::SetGrabPassCameraProvider(nullptr);
}

void InstallRenderLoops()
{
    // Forward-path cameras and every transparent list draw through the forward loop.
    InstallForwardRenderLoop();
    // Vertex-lit cameras draw through the vertex-lit loop.
    InstallVertexLitRenderLoop();
    // Deferred-shading cameras fill the G-buffer through the deferred loop.
    InstallDeferredShadingRenderLoop();
    // Legacy deferred lighting cameras draw through the light pre-pass loop.
    InstallLegacyDeferredRenderLoop();
    InstallShadowMapRendering();
}
