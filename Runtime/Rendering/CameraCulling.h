#pragma once
// What one camera cull and one camera render are asked to do: the culling request, the
// matrices a render uses, the render flags, and the services of other layers the camera's
// sequence calls (script callbacks, the GUI layer, lens flares, the skybox draw). Each
// service is installed by its owner at start-up; a missing one is skipped.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class Camera;
class CameraView;
class Shader;
struct CullResults;
namespace Zelva
{
class Material;
}

// Cull flag bits of CameraCullingParameters::cullFlags.
enum CameraCullFlags
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4
};

struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTag = -1;
    int cullFlags = kCullFlagNeedsLighting;
    int singleOcclusionJob = 0;
    int occlusionQueryOption = 0;
};

// The matrices a render uses.
struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
};

// Bits of the flags passed to Camera::Render, DoRender and SetupRender.
enum CameraRenderFlags
{
    kRenderFlagExplicitlyInvoked = 1,
    kRenderFlagSetRenderTarget = 2,
    kRenderFlagPrepareImageFilters = 4,
    kRenderFlagDontRestoreRenderState = 8,
    kRenderFlagSetRenderTargetFinal = 16,
    kRenderFlagStandalone = 32,
    kRenderFlagKeepIntermediateRenderers = 64
};

// The managed camera callbacks ("FireOnPreCull", "FireOnPreRender", "FireOnPostRender").
enum CameraScriptCallback
{
    kCameraScriptPreCull = 0,
    kCameraScriptPreRender = 1,
    kCameraScriptPostRender = 2
};

struct CameraRenderServices
{
    // Calls the managed static camera callback when the scripting manager exists.
    void (*invokeScriptCallback)(Camera& camera, CameraScriptCallback which) = nullptr;
    // Makes the colour surfaces, the depth surface and their render textures (instance IDs,
    // 0 for none) the active targets (the render textures' binding).
    void (*setActiveTargets)(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                             const int32_t* textureInstanceIDs) = nullptr;
    // Draws a skybox material for a camera (the skybox module).
    void (*renderSkybox)(Zelva::Material& skybox, const Camera& camera) = nullptr;
    // Renders the lens flares when the camera's game object has an enabled flare layer.
    void (*renderFlareLayer)(Camera& camera) = nullptr;
    // Runs the command buffers attached to the camera for one of its render events (the
    // forward loop's 10 and 11 around opaque objects, 16 and 17 around transparent ones).
    // By default the camera's own command buffers of that event run.
    void (*executeCommandBuffers)(CameraView& camera, int eventType) = nullptr;
    // Renders the GUI elements when the camera's game object has an enabled GUI layer
    // (class 92); installed by the player, nothing is drawn without it.
    void (*renderGUILayer)(Camera& camera) = nullptr;
    // Draws the GI debug view over the camera's finished picture (the lighting effects).
    void (*renderGIDebugView)() = nullptr;
};
void SetCameraRenderServices(const CameraRenderServices& services);
const CameraRenderServices& GetCameraRenderServices();

// Fills the matrices a render uses from the camera.
void ExtractCameraRenderingParams(const Camera& camera, CameraRenderingParams& params);
