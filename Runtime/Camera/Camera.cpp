/*
 * Implements the scene camera: it holds the view settings, derives matrices from them on demand,
 * and drives a frame from culling through drawing to cleanup. Setters store a value and raise
 * dirty flags, and the const getters rebuild a cached matrix when its flag is up and no explicit
 * matrix has replaced it. A frame needs a cull first: CustomCull fills a CullResults and marks it
 * culled, and Render returns without drawing for results that lack the mark. Render then makes
 * depth textures, binds the target in SetupRender, runs the render loop, applies image filters and
 * gives temporary resources back. The camera manager, render texture access, script callbacks and
 * GUI drawing are reached through replaceable file-level hooks, which are tested for null before
 * they are called here.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/LODGroupManager.h"

#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/DepthTextures.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ShadowMapCache.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabGrabPass.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <cmath>
#include <cstring>

namespace
{
// Replaced as a whole by SetCameraRenderTextureQueries. Entries may be null: each use in here
// tests its entry first and falls back, for example to the back buffer surfaces in
// SetTargetTexture.
CameraRenderTextureQueries s_CameraRenderTextureQueries;
CameraManagerInterface* s_CameraManager = nullptr;
// The keyword indices are -1 until InitializeClass looks them up and again after CleanupClass, so
// users must test for >= 0 before enabling or disabling one, as UpdateDepthTextures does.
int s_SoftParticlesKeyword = -1;
int s_HDRKeyword = -1;
int s_GammaColorSpaceKeyword = -1;

// Stored as the floats 49/255, 77/255, 121/255, 5/255 round to.
const ColorRGBAf kCameraDefaultBackground(0.19215687f, 0.3019608f, 0.47450981f, 0.019607844f);

// Zeroes both outputs before anything else, so a caller that ignores a false result still sees 0 x
// 0 and not leftover values. A null reference or a missing query gives false; otherwise the
// query's own answer is passed on.
bool CameraRenderTextureSize(RenderTextureRef texture, int& width, int& height)
{
    width = height = 0;
    if (texture.IsNull() || s_CameraRenderTextureQueries.getSize == nullptr)
        return false;
    return s_CameraRenderTextureQueries.getSize(texture.GetInstanceID(), &width, &height);
}

// Cameras can be constructed before a graphics device exists. The handle is then a default one,
// which is why later code tests IsValid before it looks at the surface object.
RenderSurfaceHandle CameraBackBufferColor()
{
    return IsGfxDevice() ? GetGfxDevice().GetBackBufferColorSurface() : RenderSurfaceHandle();
}

RenderSurfaceHandle CameraBackBufferDepth()
{
    return IsGfxDevice() ? GetGfxDevice().GetBackBufferDepthSurface() : RenderSurfaceHandle();
}

// The cast is unchecked and relies on InitializeClass registering this handler for the Camera
// class ID alone. Registering it for another class would reinterpret a foreign object.
void CameraTransformChangedHandler(void* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->TransformChanged();
}
} // namespace

// The whole table is copied over the old one. An installer that wants to change one entry should
// start from GetCameraRenderTextureQueries, or the other entries are lost.
void SetCameraRenderTextureQueries(const CameraRenderTextureQueries& queries)
{
    s_CameraRenderTextureQueries = queries;
}

const CameraRenderTextureQueries& GetCameraRenderTextureQueries()
{
    return s_CameraRenderTextureQueries;
}

// Only the pointer is kept, and nothing here deletes it. Cameras that are already added are not
// moved over, so the manager belongs in place before the first AddToManager.
void SetCameraManagerInterface(CameraManagerInterface* manager)
{
    s_CameraManager = manager;
}

CameraManagerInterface* GetCameraManagerInterface()
{
    return s_CameraManager;
}

int GetSoftParticlesKeyword()
{
    return s_SoftParticlesKeyword;
}
int GetHDRKeyword()
{
    return s_HDRKeyword;
}
int GetGammaColorSpaceKeyword()
{
    return s_GammaColorSpaceKeyword;
}

// The values for the serialized settings are repeated in Reset, so a changed default has to be
// changed in both places. The dirty and implicit flags all start true, which makes the first call
// of each matrix getter build its matrix from the settings. m_TargetEye is a bit mask, and 3 has
// both the bits that GetStereoEyeBegin and GetStereoEyeEnd test.
Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ClearFlags(kSkybox), m_BackGroundColor(kCameraDefaultBackground),
      m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f), m_NearClip(0.3f), m_FarClip(1000.0f),
      m_FieldOfView(60.0f), m_Orthographic(false), m_OrthographicSize(5.0f), m_Depth(0.0f),
      m_CullingMask(0xFFFFFFFFu), m_RenderingPath(kRenderPathUsePlayerSettings), m_TargetDisplay(0),
      m_TargetEye(3), m_HDR(false), m_OcclusionCulling(true), m_StereoConvergence(10.0f),
      m_StereoSeparation(0.022f), m_StereoMirrorMode(false), m_ShadowCache(CreateShadowMapCache()),
      m_RenderLoop(nullptr), m_IntermediateRenderers(new IntermediateRenderers()),
      m_RenderEvents(new RenderEventsContext(kCameraEventCount)), m_TargetColorBufferCount(1),
      m_EventMask(0xFFFFFFFFu), m_Aspect(1.0f), m_OpaqueSortMode(kOpaqueSortDefault),
      m_TransparencySortMode(kTransparencySortDefault), m_DepthTextureMode(0),
      m_DirtyWorldToCameraMatrix(true), m_DirtyProjectionMatrix(true), m_DirtyWorldToClipMatrix(true),
      m_DirtyNonObliqueProjectionMatrix(true), m_ImplicitWorldToCameraMatrix(true),
      m_ImplicitProjectionMatrix(true), m_ImplicitNonObliqueProjectionMatrix(true), m_ImplicitAspect(true),
      m_LayerCullSpherical(false), m_UsingHDR(false), m_IsRendering(false), m_IsRenderingStereo(false),
      m_IsCulling(false), m_ClearStencilAfterLightingPass(false), m_CameraType(kGameCameraType)
{
    m_TargetColorBuffer[0] = CameraBackBufferColor();
    m_TargetDepthBuffer = CameraBackBufferDepth();
    // A texture ID of 0 means that the color buffer does not come from a render texture;
    // SetTargetTextureBuffers and ApplyRenderTexture depend on that.
    std::memset(m_TargetColorTextures, 0, sizeof(m_TargetColorTextures));
    std::memset(m_LayerCullDistances, 0, sizeof(m_LayerCullDistances));
    // Made last because the render loop is handed this camera: by now the members it could reach
    // are initialized.
    m_RenderLoop = CreateRenderLoop(*this);
}

// The render loop was created with a reference to this camera, so it goes first, while the members
// it may refer to still exist. The camera owns the loop, the intermediate renderers, the render
// events and the shadow cache, which is why CopyFrom does not copy those pointers.
Camera::~Camera()
{
    DeleteRenderLoop(m_RenderLoop);
    m_RenderLoop = nullptr;
    delete m_IntermediateRenderers;
    m_IntermediateRenderers = nullptr;
    m_RenderEvents->RemoveAllCommandBuffers();
    delete m_RenderEvents;
    m_RenderEvents = nullptr;
    DestroyShadowMapCache(m_ShadowCache);
    m_ShadowCache = nullptr;
}

void Camera::MainThreadCleanup()
{
    // The scene's LOD selection for this camera goes; command buffers and the target
    // texture's surfaces are released.
    GetLODGroupManager().RemoveCamera(GetInstanceID());
    m_RenderEvents->RemoveAllCommandBuffers();
    // Applies to m_TargetTexture alone. Textures behind buffers given to SetTargetBuffers are
    // recorded by ID only and are not released here.
    if (!m_TargetTexture.IsNull() && s_CameraRenderTextureQueries.release != nullptr)
        s_CameraRenderTextureQueries.release(m_TargetTexture.GetInstanceID());
    Behaviour::MainThreadCleanup();
}

void Camera::InitializeClass()
{
    // Transform changes reach the camera through this message. Without the registration, a moved
    // object would leave the cached view matrix clean and the camera would go on rendering from
    // its old place.
    Zelva::GameObject::RegisterMessageHandler(Camera::GetClassIDStatic(), kTransformChanged,
                                              &CameraTransformChangedHandler, kMessageParamInt);
    // Data saved with the older field name still loads, because it is mapped to the name that
    // Transfer uses today.
    RegisterAllowNameConversion(Camera::GetClassStringStatic(), "is ortho graphic", "orthographic");
    s_SoftParticlesKeyword = FindOrCreateShaderKeyword("SOFTPARTICLES_ON");
    s_HDRKeyword = FindOrCreateShaderKeyword("ZELVA_HDR_ON");
    s_GammaColorSpaceKeyword = FindOrCreateShaderKeyword("ZELVA_COLORSPACE_GAMMA");
}

void Camera::CleanupClass()
{
    s_SoftParticlesKeyword = s_HDRKeyword = s_GammaColorSpaceKeyword = -1;
}

namespace
{
void RegisterCameraClassOnly()
{
    Camera::RegisterClass();
}
} // namespace

// The static flag turns repeated calls into no-ops, so the class callbacks are registered once
// however many modules ask for it.
void RegisterCameraClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(Camera::GetClassIDStatic(), &RegisterCameraClassOnly,
                                    &Camera::InitializeClass, nullptr, &Camera::CleanupClass);
}

// One template serves reading and writing, so field names, order and alignment together form the
// stored format and cannot be changed without regard to existing data. Runtime state such as the
// aspect, explicit matrices, layer cull distances and the event mask is not transferred; a loaded
// camera has those from its constructor and from AwakeFromLoad.
template <class TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", 0x800);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 0x200800);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 0x800);
    transfer.Transfer(m_Orthographic, "orthographic");
    // The bool before this takes one byte. Aligning here puts the following float back on its
    // boundary, and the reader has to skip the same padding that the writer added.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    // The same after the two bools m_HDR and m_OcclusionCulling: adding another bool belongs
    // before this call, so that the floats below stay aligned.
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Camera)

void Camera::Reset()
{
    // Puts the serialized settings back to the constructor's values. The fields are written
    // directly and not through the setters, so the dirty flags have to be raised by hand at the
    // end.
    Behaviour::Reset();
    m_ClearFlags = kSkybox;
    m_BackGroundColor = kCameraDefaultBackground;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_Depth = 0.0f;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_RenderingPath = kRenderPathUsePlayerSettings;
    m_TargetTexture = RenderTextureRef();
    m_HDR = false;
    m_OcclusionCulling = true;
    m_StereoConvergence = 10.0f;
    m_StereoSeparation = 0.022f;
    m_StereoMirrorMode = false;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

// Repairs loaded or edited values. The path is clamped to the enum range from
// kRenderPathUsePlayerSettings to kRenderPathDeferred, so a new path has to lie between them or
// the limits must move. A perspective camera needs a near plane above zero, while an orthographic
// one may have it at or behind the camera. The far plane is kept at least 0.01 beyond the near
// one: near 0.3 with far 0.2 gives far 0.31.
void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_RenderingPath < kRenderPathUsePlayerSettings)
        m_RenderingPath = kRenderPathUsePlayerSettings;
    if (m_RenderingPath > kRenderPathDeferred)
        m_RenderingPath = kRenderPathDeferred;
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Written so that a NaN far plane is replaced as well.
    if (!(m_FarClip >= m_NearClip + 0.01f))
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // When the data did not come from disk, the camera may already be registered with a different
    // depth or target. Removing and adding it again lets the manager file it by the new values.
    if ((mode & kDidLoadFromDisk) == 0 && IsAddedToManager() && s_CameraManager != nullptr)
    {
        s_CameraManager->RemoveCamera(*this);
        s_CameraManager->AddCamera(*this);
    }
    // Loading writes the fields without going through the setters, so the caches have to be marked
    // stale here. An aspect that was set explicitly is kept; an implicit one is worked out again
    // from the loaded viewport.
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = m_DirtyWorldToCameraMatrix = true;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::AddToManager()
{
    if (s_CameraManager != nullptr)
        s_CameraManager->AddCamera(*this);
    if (m_ImplicitAspect)
        ResetAspect();
    // Starting from the present position keeps the first velocity from being measured against a
    // place the camera had before it was enabled.
    m_LastPosition = GetTransformPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Displays are numbered from 0, so with two displays a target of 2 already disables the
    // camera. The widening to 64 bits lets the index be compared with the count as a signed
    // number.
    if (static_cast<int64_t>(m_TargetDisplay) >= GetDisplayDeviceCount())
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    if (s_CameraManager != nullptr)
        s_CameraManager->RemoveCamera(*this);
}

bool Camera::IsAddedToRenderManager() const
{
    return IsAddedToManager() && s_CameraManager != nullptr;
}

// Falls back to the origin when there is no game object or transform, so callers need no null test
// of their own.
Vector3f Camera::GetTransformPosition() const
{
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// View space looks down -z, so the viewing direction is the negated z axis of the camera-to-world
// matrix. Going through the matrix makes an explicit view matrix count, where the transform's
// rotation would not. If the axis is too short to normalize, the result is the zero vector, and
// callers that divide by a projection onto it must expect that.
Vector3f Camera::GetViewingDirection() const
{
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const float length = Magnitude(forward);
    return length > 0.00001f ? forward / length : Vector3f(0.0f, 0.0f, 0.0f);
}

void Camera::SetLayerCullDistances(const float distances[kNumLayers])
{
    // The size comes from the member because the parameter is just a pointer; the caller must
    // supply kNumLayers floats. An entry of 0 stands for the camera's far plane in planar culling,
    // see CalculateFarCullDistances.
    std::memcpy(m_LayerCullDistances, distances, sizeof(m_LayerCullDistances));
}

// No range check is made here: IsValidToRender later refuses a field of view close to zero. With
// an explicit projection matrix set, the value is stored but has no effect on the projection until
// ResetProjectionMatrix. The near, far, size and orthographic setters work in the same way.
void Camera::SetFov(float fov)
{
    m_FieldOfView = fov;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::SetNear(float nearClip)
{
    m_NearClip = nearClip;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::SetFar(float farClip)
{
    m_FarClip = farClip;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

// Also pins the aspect: with m_ImplicitAspect off, window, viewport and target changes leave it
// alone until ResetAspect is called.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    m_ImplicitAspect = false;
}

// Takes the aspect from the clamped pixel rectangle. The left half of a 1920 x 1080 target is 960
// x 1080 and gives about 0.889. A height of zero gives 1, which avoids a division by zero while no
// screen or target is known.
void Camera::ResetAspect()
{
    const Rectf rect = GetScreenViewportRect();
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    m_ImplicitAspect = true;
}

void Camera::WindowSizeHasChanged()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

// The rectangle is stored as given, even if it reaches outside 0..1. GetScreenViewportRect clamps
// it when pixels are needed, and IsValidToRender rejects one that lies wholly outside.
void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
}

// Converts pixels to fractions of the current target, so the camera keeps its share when the
// target is resized. On 1920 x 1080, a rectangle of 960 x 540 at the origin becomes (0, 0, 0.5,
// 0.5). An empty target yields an empty rectangle, and the camera then does not render.
void Camera::SetScreenViewportRect(const Rectf& pixelRect)
{
    const Rectf target = GetCameraTargetRect();
    if (target.width > 0.0f && target.height > 0.0f)
        m_NormalizedViewPortRect = Rectf(pixelRect.x / target.width, pixelRect.y / target.height,
                                         pixelRect.width / target.width, pixelRect.height / target.height);
    else
        m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    // From here on, GetWorldToCameraMatrix returns this matrix as it stands. Later transform
    // changes still raise the dirty flag, but it is ignored until ResetWorldToCameraMatrix.
    m_ImplicitWorldToCameraMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
    // The cache still holds the explicit matrix, so turning the implicit flag on is not enough:
    // without the dirty flag the getter would go on returning it.
    m_DirtyWorldToCameraMatrix = m_DirtyWorldToClipMatrix = true;
}

// The matrix stays in force until ResetProjectionMatrix, whatever the field of view or clip planes
// are set to meanwhile. An oblique one does not touch m_NonObliqueProjectionMatrix, so the skybox
// goes on with the implicit projection or the last explicit one that was not oblique.
void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
    // A matrix without an oblique near plane also serves the skybox.
    if (matrix.Get(2, 0) == 0.0f && matrix.Get(2, 1) == 0.0f)
    {
        m_NonObliqueProjectionMatrix = matrix;
        m_ImplicitNonObliqueProjectionMatrix = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = m_DirtyNonObliqueProjectionMatrix = true;
    m_ImplicitProjectionMatrix = m_ImplicitNonObliqueProjectionMatrix = true;
}

// Only the view depends on the transform, so the projection stays cached and just the product of
// both is marked along with the view.
void Camera::TransformChanged()
{
    m_DirtyWorldToCameraMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    // Only a registered camera is re-sorted: one that is active and enabled but not added yet
    // (not awoken) would otherwise enter the manager's lists twice.
    if (IsAddedToManager())
    {
        // Going through the pair also runs the rest of AddToManager, so the velocity restarts at
        // zero and the target display is checked again.
        RemoveFromManager();
        AddToManager();
    }
}

// Resolves a texture to its surfaces and hands them on. A null texture keeps the back buffer
// surfaces chosen at the start, which is how a camera is returned to the screen.
void Camera::SetTargetTexture(RenderTextureRef texture)
{
    RenderSurfaceHandle color = CameraBackBufferColor();
    RenderSurfaceHandle depth = CameraBackBufferDepth();
    if (!texture.IsNull() && s_CameraRenderTextureQueries.getColorSurface != nullptr)
        color = s_CameraRenderTextureQueries.getColorSurface(texture.GetInstanceID());
    if (!texture.IsNull() && s_CameraRenderTextureQueries.getDepthSurface != nullptr)
        depth = s_CameraRenderTextureQueries.getDepthSurface(texture.GetInstanceID());
    const int32_t textures[1] = {texture.GetInstanceID()};
    SetTargetTextureBuffers(texture, 1, &color, depth, textures);
}

void Camera::SetTargetBuffers(int count, const RenderSurfaceHandle* colorBuffers,
                              RenderSurfaceHandle depthBuffer, const int32_t* colorTextures)
{
    SetTargetTextureBuffers(RenderTextureRef(), count, colorBuffers, depthBuffer, colorTextures);
}

// Checks everything before it changes anything, so each error return leaves the camera with the
// targets it had. Color and depth buffers must come either all from render textures or all from
// the screen, and must agree in size.
void Camera::SetTargetBuffersScript(int count, const ScriptRenderBuffer* colorBuffers,
                                    const ScriptRenderBuffer& depthBuffer)
{
    // The arrays hold at most eight targets; a script's count outside 1..8 changes nothing.
    if (count < 1 || count > kMaxCameraColorTargets || colorBuffers == nullptr)
    {
        ErrorStringObject("Camera.SetTargetBuffers needs between 1 and 8 color buffers.", GetInstanceID());
        return;
    }
    RenderSurfaceHandle colors[kMaxCameraColorTargets];
    int32_t textures[kMaxCameraColorTargets] = {};
    int fromTextures = 0;
    for (int i = 0; i < count; ++i)
    {
        // A buffer without a valid surface stands for the screen, so the back buffer takes its
        // place before the checks below.
        colors[i] = colorBuffers[i].surface.IsValid() ? colorBuffers[i].surface : CameraBackBufferColor();
        textures[i] = colorBuffers[i].renderTextureInstanceID;
        if (textures[i] != 0)
            ++fromTextures;
    }
    const RenderSurfaceHandle depth =
        depthBuffer.surface.IsValid() ? depthBuffer.surface : CameraBackBufferDepth();
    // Either none or all of the color buffers may carry a texture ID: with three buffers, counts
    // of 0 and 3 pass and 1 and 2 are refused.
    if (fromTextures != 0 && fromTextures != count)
    {
        ErrorStringObject("You're trying to mix color buffers from RenderTexture and from screen.",
                          GetInstanceID());
        return;
    }
    // The depth buffer must have the same kind of origin as the color buffers. Both sides are
    // turned into a yes or no first, because the left side is a count and the right side an ID.
    if ((fromTextures != 0) != (depthBuffer.renderTextureInstanceID != 0))
    {
        ErrorStringObject("You're trying to mix color and depth buffers from RenderTexture and from screen.",
                          GetInstanceID());
        return;
    }
    // A surface that is still invalid counts as 0 x 0. Without a graphics device the back buffer
    // handles are all like that, so they compare as equal and no null object is read.
    auto width = [](RenderSurfaceHandle surface) { return surface.IsValid() ? surface.object->width : 0; };
    auto height = [](RenderSurfaceHandle surface) { return surface.IsValid() ? surface.object->height : 0; };
    bool sameSize = width(depth) == width(colors[0]) && height(depth) == height(colors[0]);
    for (int i = 1; i < count; ++i)
        sameSize = sameSize && width(colors[i]) == width(colors[0]) && height(colors[i]) == height(colors[0]);
    if (!sameSize)
    {
        ErrorStringObject("Camera.SetTargetBuffers can only accept RenderBuffers with same size.",
                          GetInstanceID());
        return;
    }
    SetTargetTextureBuffers(RenderTextureRef(), count, colors, depth, textures);
}

// Every change made through the target setters ends here. A null texture with explicit buffers is
// how SetTargetBuffers stores its targets, so there the surfaces and not the texture say what the
// target is.
void Camera::SetTargetTextureBuffers(RenderTextureRef texture, int count,
                                     const RenderSurfaceHandle* colorBuffers, RenderSurfaceHandle depthBuffer,
                                     const int32_t* colorTextures)
{
    if (count < 1)
        count = 1;
    if (count > kMaxCameraColorTargets)
        count = kMaxCameraColorTargets;
    // Setting the same texture again is a no-op. When both are null, the targets may still differ,
    // so the count, the depth buffer and each color buffer are compared; this avoids needless
    // removal and re-adding in the manager.
    if (texture == m_TargetTexture)
    {
        if (!texture.IsNull())
            return;
        bool same = count == m_TargetColorBufferCount && depthBuffer == m_TargetDepthBuffer;
        for (int i = 0; same && i < count; ++i)
            same = colorBuffers[i] == m_TargetColorBuffer[i];
        if (same)
            return;
    }

    // Both facts have to be read now: the fields are overwritten just below, and the manager's
    // current camera is asked for before this camera is removed from its lists.
    const bool wasCurrent = s_CameraManager != nullptr && s_CameraManager->GetCurrentCamera() == this;
    const bool hadTarget = !m_TargetTexture.IsNull() || m_TargetColorTextures[0] != 0;

    m_TargetTexture = texture;
    // Runs over the whole array, not just over count, so going from four buffers to one leaves no
    // old surfaces or IDs in slots 1 to 3.
    for (int i = 0; i < kMaxCameraColorTargets; ++i)
    {
        m_TargetColorBuffer[i] = i < count ? colorBuffers[i] : RenderSurfaceHandle();
        m_TargetColorTextures[i] = i < count && colorTextures != nullptr ? colorTextures[i] : 0;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depthBuffer;

    // The implicit aspect depends on the target's size, so it can be worked out only after the new
    // target is stored.
    if (m_ImplicitAspect)
        ResetAspect();

    if (IsAddedToRenderManager())
    {
        // Off-screen and on-screen cameras are listed apart: the camera moves lists.
        s_CameraManager->RemoveCamera(*this);
        s_CameraManager->AddCamera(*this);
        const bool hasTarget = !m_TargetTexture.IsNull() || m_TargetColorTextures[0] != 0;
        // Removal may have cost the camera its place as the current one. It is put back when it
        // went from one off-screen target to another, but not when it moved to or from the screen.
        if (wasCurrent && hadTarget && hasTarget)
            s_CameraManager->SetCurrentCamera(this);
    }
}

// Used by later culls that bring no replacement shader of their own. An empty tag reaches the cull
// results as tag ID -1.
void Camera::SetReplacementShader(PPtr<Shader> shader, const std::string& tag)
{
    m_ReplacementShader = shader;
    m_ReplacementTag = tag;
}

// Counterpart of GetTemporarySettings: a caller saves, changes and then restores. The aspect is
// assigned together with its implicit flag because SetAspect would turn an implicit aspect into a
// fixed one.
void Camera::SetTemporarySettings(const CameraTemporarySettings& settings)
{
    m_RenderingPath = settings.renderingPath;
    m_FieldOfView = settings.fieldOfView;
    m_Aspect = settings.aspect;
    m_ImplicitAspect = settings.implicitAspect;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::GetTemporarySettings(CameraTemporarySettings& settings) const
{
    settings.renderingPath = m_RenderingPath;
    settings.fieldOfView = m_FieldOfView;
    settings.aspect = m_Aspect;
    settings.implicitAspect = m_ImplicitAspect;
}

// Reads the members and not the getters, so an implicit matrix may be saved while stale. That does
// no harm: RestoreMatrixState marks everything dirty, implicit matrices are then rebuilt, and
// explicit ones are exact in the members.
void Camera::SaveMatrixState(MatrixState& state) const
{
    state.worldToCamera = m_WorldToCameraMatrix;
    state.projection = m_ProjectionMatrix;
    state.nonObliqueProjection = m_NonObliqueProjectionMatrix;
    state.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    state.implicitProjection = m_ImplicitProjectionMatrix;
    state.implicitNonObliqueProjection = m_ImplicitNonObliqueProjectionMatrix;
}

void Camera::RestoreMatrixState(const MatrixState& state)
{
    m_WorldToCameraMatrix = state.worldToCamera;
    m_ProjectionMatrix = state.projection;
    m_NonObliqueProjectionMatrix = state.nonObliqueProjection;
    m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_ImplicitProjectionMatrix = state.implicitProjection;
    m_ImplicitNonObliqueProjectionMatrix = state.implicitNonObliqueProjection;
    // For the matrices restored as explicit, the getters ignore these flags. The world-to-clip
    // product is not part of the saved state, so it has to be computed again.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix =
        m_DirtyNonObliqueProjectionMatrix = true;
}

// Called once by each Render, so the distance is the one covered since this camera last rendered,
// multiplied by the inverse frame time: 0.5 units at 60 frames per second give 30 units per
// second. Without a time manager the velocity is zero.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetTransformPosition();
    const TimeManager* time = GetTimeManager();
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    m_LastPosition = position;
}

// The orthographic size is half the height of the view. Size 5 with aspect 1.5 gives a box from
// -7.5 to 7.5 across and from -5 to 5 upwards.
void Camera::BuildImplicitProjection(float nearClip, float farClip, Matrix4x4f& out) const
{
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                     m_OrthographicSize, nearClip, farClip);
    else
        out.SetPerspective(m_FieldOfView, m_Aspect, nearClip, farClip);
}

// A const getter that fills a cache. The z flip turns the transform's space, which looks along +z,
// into view space, which looks along -z: a point 3 units ahead has local z 3 and view z -3. The
// matrix without scale is used so that a scaled object does not stretch the picture.
const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_ImplicitWorldToCameraMatrix && m_DirtyWorldToCameraMatrix)
    {
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        Zelva::GameObject* gameObject = GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
        const Matrix4x4f worldToLocal =
            transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f();
        MultiplyMatrices4x4(&flip, &worldToLocal, &m_WorldToCameraMatrix);
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

// Inverts in full on each call, since an explicit view matrix need not be a plain rotation and
// translation. Nothing is cached, so a loop should keep the result.
Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f result;
    Matrix4x4f::Invert_Full(GetWorldToCameraMatrix(), result);
    return result;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ImplicitProjectionMatrix && m_DirtyProjectionMatrix)
    {
        BuildImplicitProjection(m_NearClip, m_FarClip, m_ProjectionMatrix);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

// Wherever this code marks the view or the projection dirty, it marks the product as well, so the
// one flag decides whether to multiply. A new setter has to keep to this, or culling and picking
// would use an old matrix.
const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // The parts first: each may have been marked dirty on its own.
    const Matrix4x4f& projection = GetProjectionMatrix();
    const Matrix4x4f& view = GetWorldToCameraMatrix();
    if (m_DirtyWorldToClipMatrix)
    {
        MultiplyMatrices4x4(&projection, &view, &m_WorldToClipMatrix);
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

void Camera::GetClipToWorldMatrix(Matrix4x4f& out) const
{
    // A singular matrix leaves zeros, so every unprojection through it fails.
    Matrix4x4f::Invert_Full(GetWorldToClipMatrix(), out);
}

// Works from the field of view or size and the aspect even when an explicit projection is set, and
// leaves the cached matrix and its flags alone.
void Camera::GetImplicitProjectionMatrix(float overrideNear, Matrix4x4f& out) const
{
    BuildImplicitProjection(overrideNear, m_FarClip, out);
}

void Camera::GetImplicitProjectionMatrix(float overrideNear, float overrideFar, Matrix4x4f& out) const
{
    BuildImplicitProjection(overrideNear, overrideFar, out);
}

// Gives the sky a projection with its own near distance but the same angles of view, and without
// any oblique near plane. In the implicit case it is simply built again with the other near
// distance.
void Camera::GetSkyboxProjectionMatrix(float nearClip, Matrix4x4f& out) const
{
    if (m_ImplicitNonObliqueProjectionMatrix)
    {
        if (m_DirtyNonObliqueProjectionMatrix)
        {
            BuildImplicitProjection(m_NearClip, m_FarClip, m_NonObliqueProjectionMatrix);
            m_DirtyNonObliqueProjectionMatrix = false;
        }
        BuildImplicitProjection(nearClip, m_FarClip, out);
        return;
    }
    // The stored frustum read back at the camera's near distance and scaled to the new one.
    const Matrix4x4f& m = m_NonObliqueProjectionMatrix;
    // For a frustum matrix, c is the width and b the height of the near rectangle, while a and e
    // are the shares of them on the right and upper side. So (a - 1) * c is the left edge and a *
    // c the right one. With m00 = 1, m02 = 0 and n = 0.3, c is 0.6 and the edges are -0.3 and 0.3.
    const float n = m_NearClip;
    const float a = (m.Get(0, 2) + 1.0f) * 0.5f;
    const float c = 2.0f * n / m.Get(0, 0);
    const float e = (m.Get(1, 2) + 1.0f) * 0.5f;
    const float b = 2.0f * n / m.Get(1, 1);
    // The edges of a frustum grow in proportion to the distance, so scaling them keeps the angles.
    // Going from 0.3 to 0.6 doubles the edges above to -0.6 and 0.6.
    const float s = nearClip / n;
    out.SetPerspective((a - 1.0f) * c * s, a * c * s, e * b * s, (e - 1.0f) * b * s, nearClip, m_FarClip);
}

// Reads the near distance back out of an explicit projection. If the upper left 3 x 3 part has
// anything off its diagonal, as with an oblique or off-axis z row, there is no single distance to
// read and the setting is returned instead.
float Camera::GetProjectionNear() const
{
    if (m_ImplicitProjectionMatrix)
        return m_NearClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0f)
                return m_NearClip;
    // The near plane is the sum of matrix rows 2 and 3, from the clip condition z >= -w. For a
    // perspective with near 1 and far 3, the rows hold -2, -3 and -1, 0: the normal has length 3,
    // and -(-3 + 0) / 3 gives 1.
    const Vector3f normal(m.Get(2, 0) + m.Get(3, 0), m.Get(2, 1) + m.Get(3, 1), m.Get(2, 2) + m.Get(3, 2));
    return -(m.Get(2, 3) + m.Get(3, 3)) / Magnitude(normal);
}

float Camera::GetProjectionFar() const
{
    if (m_ImplicitProjectionMatrix)
        return m_FarClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && m.Get(row, column) != 0.0f)
                return m_FarClip;
    // The far plane is row 3 minus row 2, from z <= w. With the same perspective of near 1 and far
    // 3, the normal is -1 + 2 = 1 and the distance (0 + 3) / 1 = 3.
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(normal);
}

// Planes 4 and 5 are the near and the far one. baseFar returns the camera's own position measured
// along the viewing direction, so that CalculateFarCullDistances can add a distance for each layer
// to it.
void Camera::CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float farDistance,
                                    float& baseFar, bool forceImplicitNearFar) const
{
    ExtractProjectionPlanes(worldToClip, planes);
    if (!m_ImplicitWorldToCameraMatrix && !forceImplicitNearFar)
    {
        // With an explicit view matrix the transform does not tell where the view starts. The
        // offset is taken from the extracted far plane by removing the far distance from it.
        baseFar = planes[5].distance - farDistance;
        return;
    }
    const Vector3f forward = GetViewingDirection();
    const Vector3f position = GetTransformPosition();
    const float along = Dot(forward, position);
    // Near and far are placed from the transform and the settings, not from the projection matrix.
    // A camera at z = 10 looking along +z with near 0.3 and far 1000 gets distances -10.3 and
    // 1010, so it accepts z from 10.3 to 1010, and baseFar is 10.
    planes[4] = Plane(forward, -along - m_NearClip);
    planes[5] = Plane(-forward, along + farDistance);
    baseFar = along;
}

// Turns distances from the camera into plane distances in world space. With baseFar 10, a layer
// distance of 50 becomes 60, and a layer left at 0 uses the far clip distance.
void Camera::CalculateFarCullDistances(float distances[kNumLayers], float baseFar) const
{
    for (int i = 0; i < kNumLayers; ++i)
    {
        const float layerDistance = m_LayerCullDistances[i] == 0.0f ? m_FarClip : m_LayerCullDistances[i];
        distances[i] = baseFar + layerDistance;
    }
}

// Fills the part that does not depend on how the planes were made. A negative plane count is taken
// as zero, and the pixel height is cut to a whole number. The layer cull mode is set to none, so a
// caller with layer distances must set its own mode afterwards.
void Camera::CalculateCustomCullingParameters(CullingParameters& params, const Plane* planes, int count) const
{
    params.isOrthographic = m_Orthographic;
    params.position = GetTransformPosition();
    params.fieldOfView = m_FieldOfView;
    params.orthographicSize = m_OrthographicSize;
    const float pixelHeight = GetScreenViewportRect().height;
    params.pixelHeight = pixelHeight > 0.0f ? static_cast<int>(pixelHeight) : 0;
    params.SetPlanes(planes, count < 0 ? 0 : count);
    params.layerCullMode = kLayerCullNone;
    params.cullingMask = m_CullingMask.m_Bits;
}

void Camera::CalculateCullingParameters(CullingParameters& params) const
{
    params.worldToClipMatrix = GetWorldToClipMatrix();
    params.cullPosition = GetTransformPosition();
    Plane planes[6];
    float baseFar = 0.0f;
    CalculateFrustumPlanes(planes, params.worldToClipMatrix, m_FarClip, baseFar, false);
    CalculateCustomCullingParameters(params, planes, 6);
    // This has to follow the call above, which resets the mode. Spherical culling takes the
    // distances as they were set, measured from cullPosition; planar culling needs them as plane
    // distances along the view.
    if (m_LayerCullSpherical)
    {
        std::memcpy(params.layerCullDistances, m_LayerCullDistances, sizeof(m_LayerCullDistances));
        params.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        CalculateFarCullDistances(params.layerCullDistances, baseFar);
        params.layerCullMode = kLayerCullPlanar;
    }
}

// Shadows cannot reach beyond the far plane: a quality setting of 150 with far 100 gives 100. A
// result of zero or less makes CalculateCanDoShadows say no.
float Camera::CalculateShadowDistance() const
{
    const QualitySettings* quality = GetQualitySettings();
    const float shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : m_FarClip;
    return shadowDistance < m_FarClip ? shadowDistance : m_FarClip;
}

// Measures the horizontal extent of the view at the far distance by unprojecting the two corners
// on the y = rect.y edge of the viewport. If neither corner can be unprojected, both come back as
// the origin and the length is 0.
float Camera::CalculateFarPlaneWorldSpaceLength() const
{
    const Rectf rect = GetScreenViewportRect();
    const Vector3f a = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    return Magnitude(a - b);
}

float Camera::CalculateNearPlaneWorldSpaceLength() const
{
    const Rectf rect = GetScreenViewportRect();
    const Vector3f a = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_NearClip));
    const Vector3f b = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_NearClip));
    return Magnitude(a - b);
}

// Picks the target that pixel coordinates refer to, in order: the target texture, an off-screen
// color buffer set directly, a secondary display that exists, the main screen. The rectangle is
// empty when none of them is there, which ResetAspect and SetScreenViewportRect handle.
Rectf Camera::GetCameraTargetRect() const
{
    int width = 0;
    int height = 0;
    if (CameraRenderTextureSize(m_TargetTexture, width, height))
        return Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    // Covers SetTargetBuffers, where m_TargetTexture is null: the size then comes from the first
    // color surface. Back buffer surfaces are passed over so that the display or screen size
    // applies.
    const RenderSurfaceHandle color = m_TargetColorBuffer[0];
    if (color.IsValid() && color.object->backBuffer == 0)
        return Rectf(0.0f, 0.0f, static_cast<float>(color.object->width),
                     static_cast<float>(color.object->height));
    if (m_TargetDisplay != 0 && static_cast<int64_t>(m_TargetDisplay) < GetDisplayDeviceCount())
    {
        GetDisplayRenderingSize(static_cast<int>(m_TargetDisplay), &width, &height);
        return Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    }
    if (ScreenManager* screen = GetScreenManagerPtr())
        return Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()),
                     static_cast<float>(screen->GetHeight()));
    return Rectf();
}

// The viewport in pixels of the target. Clamping matters because the normalized rectangle is
// stored unchecked and the device viewport must stay within the target.
Rectf Camera::GetScreenViewportRect() const
{
    const Rectf target = GetCameraTargetRect();
    const Rectf& n = m_NormalizedViewPortRect;
    Rectf rect(n.x * target.width, n.y * target.height, n.width * target.width, n.height * target.height);
    rect.Clamp(Rectf(0.0f, 0.0f, target.width, target.height));
    return rect;
}

RectInt Camera::GetScreenViewportRectInt() const
{
    return RectfToRectInt(GetScreenViewportRect());
}

// A current target other than m_TargetTexture, such as an image filter's texture, is used over its
// full size. The camera's viewport applies just to its own target or the screen.
Rectf Camera::GetRenderRectangle() const
{
    int width = 0;
    int height = 0;
    if (!m_CurrentTargetTexture.IsNull() && m_CurrentTargetTexture != m_TargetTexture &&
        CameraRenderTextureSize(m_CurrentTargetTexture, width, height))
        return Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    return GetScreenViewportRect();
}

// The gate used by CustomCull, Render, DoRender and UpdateDepthTextures. It refuses empty or
// wholly outside viewports, for example x = 1, a near plane at or past the far one, and values
// that would give a projection without an inverse. Perspective needs a near plane above zero;
// orthographic only needs a size that is not zero.
bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    if (r.width <= 0.00001f || r.height <= 0.00001f)
        return false;
    if (r.x >= 1.0f || r.x + r.width <= 0.0f)
        return false;
    if (r.y >= 1.0f || r.y + r.height <= 0.0f)
        return false;
    if (m_NearClip >= m_FarClip)
        return false;
    if (!m_Orthographic)
    {
        if (m_NearClip <= 0.0f)
            return false;
        if (std::fabs(m_FieldOfView) < 0.000001f)
            return false;
    }
    else if (std::fabs(m_OrthographicSize) < 0.000001f)
        return false;
    return true;
}

bool Camera::GetStereoEnabled() const
{
    IVRDevice* vrDevice = GetIVRDevice();
    const bool vr = vrDevice != nullptr && vrDevice->IsActive() && m_TargetEye != 0;
    // A camera that draws into a texture counts as mono, unless it is being rendered for stereo at
    // the moment.
    if (!m_TargetTexture.IsNull() && !m_IsRenderingStereo)
        return false;
    ScreenManager* screen = GetScreenManagerPtr();
    return (screen != nullptr && screen->IsStereoscopic()) || vr;
}

// Works with GetStereoEyeEnd on the bits of m_TargetEye, 1 for left and 2 for right. Mask 1 gives
// left and end 1, mask 2 gives right and end 2, mask 3 gives left and end 2. Mirror mode ignores
// the mask and stays with left and end 1.
int Camera::GetStereoEyeBegin() const
{
    return !m_StereoMirrorMode && (m_TargetEye & 1) == 0 ? kStereoscopicEyeRight : kStereoscopicEyeLeft;
}

int Camera::GetStereoEyeEnd() const
{
    return !m_StereoMirrorMode && (m_TargetEye & 2) != 0 ? 2 : 1;
}

// An explicit sort mode wins. By default, sorting is left out on the GPU family named below,
// because its tile-based hardware removes hidden opaque surfaces itself and front-to-back order
// would gain little.
bool Camera::GetShouldUseOpaqueDepthSorting() const
{
    if (m_OpaqueSortMode == kOpaqueSortFrontToBack)
        return true;
    if (m_OpaqueSortMode == kOpaqueSortDefault)
        return !GetGraphicsCaps().isPowerVRGPU;
    return false;
}

// Returns pixels in x and y, and in z the world distance along the viewing direction, not a depth
// buffer value. ScreenToWorldPoint takes the same form, so the two can be chained. Points behind a
// perspective camera still succeed and show by a negative z.
Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok) const
{
    const RectInt rect = GetScreenViewportRectInt();
    const Vector4f clip = GetWorldToClipMatrix().MultiplyVector4(Vector4f(point, 1.0f));
    // A w near zero means that the point lies in the plane through the camera, where the division
    // has no meaningful result. The returned origin can also be a real answer, so callers who care
    // must look at ok.
    if (std::fabs(clip.w) <= 0.0000001f)
    {
        if (ok != nullptr)
            *ok = false;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    // Maps -1..1 to pixels: a clip ratio of 0 on a 1920 wide viewport at x = 0 gives (0 + 1) *
    // 1920 * 0.5 = 960.
    const float x =
        (clip.x / clip.w + 1.0f) * static_cast<float>(rect.width) * 0.5f + static_cast<float>(rect.x);
    const float y =
        (clip.y / clip.w + 1.0f) * static_cast<float>(rect.height) * 0.5f + static_cast<float>(rect.y);
    const float z = Dot(GetViewingDirection(), point - GetTransformPosition());
    if (ok != nullptr)
        *ok = true;
    return Vector3f(x, y, z);
}

// Unprojects the pixel at one fixed depth and then slides the result along the view ray until it
// is point.z away along the viewing direction. This avoids turning point.z into a clip depth,
// which would depend on the kind of projection. The ok flag starts false and is raised once the
// divisions are known to be possible.
Vector3f Camera::ScreenToWorldPoint(const Vector3f& point, bool* ok) const
{
    if (ok != nullptr)
        *ok = false;
    const RectInt rect = GetScreenViewportRectInt();
    if (rect.width <= 0 || rect.height <= 0)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float u = (point.x - static_cast<float>(rect.x)) * 2.0f / static_cast<float>(rect.width) - 1.0f;
    const float v = (point.y - static_cast<float>(rect.y)) * 2.0f / static_cast<float>(rect.height) - 1.0f;
    Matrix4x4f clipToWorld;
    GetClipToWorldMatrix(clipToWorld);
    // The depth of 0.95 is just a helper value inside the clip range: its effect is removed below
    // by measuring how far away the unprojected point really is.
    const Vector4f h = clipToWorld.MultiplyVector4(Vector4f(u, v, 0.95f, 1.0f));
    // A world-to-clip matrix without an inverse ends here as well, since the zero matrix it leaves
    // makes w zero.
    if (std::fabs(h.w) <= 0.0000001f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f q(h.x / h.w, h.y / h.w, h.z / h.w);
    const Vector3f forward = GetViewingDirection();
    const Vector3f position = GetTransformPosition();
    const float d = Dot(forward, q - position);
    if (std::fabs(d) < 0.000001f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (ok != nullptr)
        *ok = true;
    // The inverse of an orthographic projection keeps (0, 0, 0, 1) as its last row, while that of
    // a perspective one does not. The test looks at the matrix and not at m_Orthographic, so
    // explicit projections are recognized too.
    const bool perspective = clipToWorld.Get(3, 0) != 0.0f || clipToWorld.Get(3, 1) != 0.0f ||
                             clipToWorld.Get(3, 2) != 0.0f || clipToWorld.Get(3, 3) != 1.0f;
    // In perspective the rays meet at the camera, so the offset is scaled: with d = 20 and point.z
    // = 10, the point halfway to q is returned. In orthographic view the rays are parallel, and q
    // is moved back along the viewing direction by 20 - 10 = 10 units.
    if (perspective)
        return position + (q - position) * (point.z / d);
    return q - forward * (d - point.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = GetScreenViewportRect();
    return Vector3f((point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z);
}

// The inverse of ScreenToViewportPoint; z passes through both unchanged. The viewport center (0.5,
// 0.5) of a full 1920 x 1080 camera is the pixel (960, 540).
Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf rect = GetScreenViewportRect();
    return Vector3f(point.x * rect.width + rect.x, point.y * rect.height + rect.y, point.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) const
{
    return ScreenToWorldPoint(ViewportToScreenPoint(point));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point) const
{
    Matrix4x4f inverseProjection;
    Matrix4x4f::Invert_Full(GetProjectionMatrix(), inverseProjection);
    const Vector4f ndc(2.0f * point.x - 1.0f, 2.0f * point.y - 1.0f,
                       2.0f * (point.z - m_NearClip) / m_FarClip - 1.0f, 1.0f);
    const Vector4f h = inverseProjection.MultiplyVector4(ndc);
    Vector3f result(0.0f, 0.0f, 0.0f);
    if (std::fabs(h.w) > 0.0000001f)
        result = Vector3f(h.x / h.w, h.y / h.w, h.z / h.w);
    // Depth is passed through as given, as in the other conversions; the unprojection supplies x
    // and y.
    result.z = point.z;
    return result;
}

// The ray starts on the near plane. In orthographic view each pixel has the same direction. In
// perspective the direction comes from a second point of the same pixel 1000 units deeper, and the
// length of that step drops out when it is normalized. If the unprojection fails, the ray starts
// at the camera and points along world +z, with no sign of the failure to the caller.
Ray Camera::ScreenPointToRay(const Vector2f& point) const
{
    bool okOrigin = false;
    const Vector3f origin = ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip), &okOrigin);
    if (okOrigin)
    {
        if (m_Orthographic)
            return Ray(origin, GetViewingDirection());
        bool okSecond = false;
        const Vector3f second =
            ScreenToWorldPoint(Vector3f(point.x, point.y, m_NearClip + 1000.0f), &okSecond);
        if (okSecond)
            return Ray(origin, NormalizeSafe(second - origin));
    }
    return Ray(GetTransformPosition(), Vector3f(0.0f, 0.0f, 1.0f));
}

Ray Camera::ViewportPointToRay(const Vector2f& point) const
{
    const Vector3f screen = ViewportToScreenPoint(Vector3f(point.x, point.y, 0.0f));
    return ScreenPointToRay(Vector2f(screen.x, screen.y));
}

void Camera::CopyFrom(const Camera& other)
{
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    Zelva::GameObject* otherGameObject = other.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    Transform* otherTransform =
        otherGameObject != nullptr ? otherGameObject->QueryComponentTransform() : nullptr;
    // Needs both transforms. The scale is copied as a local value, but position and rotation
    // through the non-local accessors, so the camera ends up in the same place even under a
    // different parent.
    if (transform != nullptr && otherTransform != nullptr)
    {
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPosition(otherTransform->GetPosition());
        transform->SetRotation(NormalizeSafe(otherTransform->GetRotation()));
    }
    if (gameObject != nullptr && otherGameObject != nullptr)
        gameObject->SetLayer(static_cast<int>(otherGameObject->GetLayer()));

    // Settings are copied field by field. Owned objects, namely the render loop, shadow cache,
    // intermediate renderers, render events and depth textures, stay with their camera: sharing
    // the pointers would have both destructors delete them.
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_CullingMask = other.m_CullingMask;
    m_EventMask = other.m_EventMask;
    m_Depth = other.m_Depth;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    m_OrthographicSize = other.m_OrthographicSize;
    m_FieldOfView = other.m_FieldOfView;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_Aspect = other.m_Aspect;
    // Each cached matrix travels with its dirty and implicit flags, because a matrix means nothing
    // without them. This also has to come after the transform was set, whose change message raises
    // dirty flags of its own.
    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_DirtyWorldToCameraMatrix = other.m_DirtyWorldToCameraMatrix;
    m_DirtyProjectionMatrix = other.m_DirtyProjectionMatrix;
    m_DirtyWorldToClipMatrix = other.m_DirtyWorldToClipMatrix;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ImplicitProjectionMatrix = other.m_ImplicitProjectionMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_Orthographic = other.m_Orthographic;
    m_TargetTexture = other.m_TargetTexture;
    m_CurrentTargetTexture = other.m_CurrentTargetTexture;
    m_TargetColorBufferCount = other.m_TargetColorBufferCount;
    for (int i = 0; i < kMaxCameraColorTargets; ++i)
    {
        m_TargetColorBuffer[i] = other.m_TargetColorBuffer[i];
        m_TargetColorTextures[i] = other.m_TargetColorTextures[i];
    }
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_ClearStencilAfterLightingPass = other.m_ClearStencilAfterLightingPass;
    m_StereoSeparation = other.m_StereoSeparation;
    m_StereoConvergence = other.m_StereoConvergence;
    m_StereoMirrorMode = other.m_StereoMirrorMode;
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_RenderingPath = other.m_RenderingPath;
    std::memcpy(m_LayerCullDistances, other.m_LayerCullDistances, sizeof(m_LayerCullDistances));
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_CameraType = other.m_CameraType;
}

namespace
{
// The default table lets command buffers run without any setup. SetCameraRenderServices replaces
// the whole table, so an installer has to supply executeCommandBuffers itself or take it over from
// GetCameraRenderServices.
CameraRenderServices MakeDefaultCameraRenderServices()
{
    CameraRenderServices services;
    services.executeCommandBuffers = [](CameraView& camera, int event) { camera.InvokeRenderEventCB(event); };
    return services;
}
CameraRenderServices s_CameraRenderServices = MakeDefaultCameraRenderServices();

// The projection's (row 2, column 0) and (row 2, column 1) elements: an oblique projection
// has them non-zero and cannot use the deferred paths or shadows.
bool CameraProjectionIsNotOblique(const Matrix4x4f& projection)
{
    return projection.Get(2, 0) == 0.0f && projection.Get(2, 1) == 0.0f;
}

int CameraQualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

bool CameraDeviceSupportsHDRFormat()
{
    if (!IsGfxDevice())
        return false;
    const int format = GetGfxDevice().GetDefaultHDRRTFormat();
    // The range test guards the array access that follows: a negative or unknown format is
    // reported as unsupported and not used as an index.
    return format >= 0 && format < kGraphicsCapsRenderTextureFormatCount &&
           GetGraphicsCaps().supportsRenderTextureFormat[format];
}

// Render targets of different bit depths bound together: the desktop core and Direct3D 11/12
// devices have them.
bool CameraDeviceHasMixedBitDepthTargets()
{
    if (!IsGfxDevice())
        return false;
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    return renderer == kGfxRendererOpenGLCore || renderer == kGfxRendererD3D11 ||
           renderer == kGfxRendererD3D12;
}

bool CameraDeviceHasMultisampledTextures()
{
    return GetGraphicsCaps().supportsMultisampling;
}

void CameraInvokeScript(Camera& camera, CameraScriptCallback which)
{
    if (s_CameraRenderServices.invokeScriptCallback != nullptr)
        s_CameraRenderServices.invokeScriptCallback(camera, which);
}

const char* const kHDRForwardAAWarning =
    "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render "
    "without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
const char* const kHDRFormatWarning = "HDR RenderTexture format is not supported on this platform. This "
                                      "camera will render without HDR buffers.";
const char* const kHDRMixedDepthWarning =
    "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which are not "
    "available on this platform. This camera will render without HDR buffers.";
} // namespace

void SetCameraRenderServices(const CameraRenderServices& services)
{
    s_CameraRenderServices = services;
}

const CameraRenderServices& GetCameraRenderServices()
{
    return s_CameraRenderServices;
}

// Takes a snapshot of the values a render needs. Render makes one when its caller passes none; a
// caller may pass its own to draw with another view or projection without changing the camera.
void ExtractCameraRenderingParams(const Camera& camera, CameraRenderingParams& params)
{
    params.worldToCamera = camera.GetWorldToCameraMatrix();
    params.projection = camera.GetProjectionMatrix();
    Zelva::GameObject* gameObject = camera.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    params.position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    params.fieldOfView = camera.GetFov();
    params.aspect = camera.GetAspect();
}

// Resolves the player settings first, then checks whether the path can run. The two deferred paths
// need support from the device, render textures, a perspective camera and a projection that is not
// oblique; if one of these is missing, the camera falls back to forward. Any other path is
// returned unchecked.
int Camera::CalculateRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == kRenderPathUsePlayerSettings)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        path = settings != nullptr ? settings->m_RenderingPath : kRenderPathForward;
    }
    if (path != kRenderPathPrePass && path != kRenderPathDeferred)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool pathSupported =
        path == kRenderPathPrePass ? caps.hasPrePassRenderLoop : caps.hasDeferredRenderLoop;
    if (pathSupported && !m_Orthographic && caps.supportsRenderTextures &&
        CameraProjectionIsNotOblique(GetProjectionMatrix()))
        return path;
    return kRenderPathForward;
}

// Says whether HDR will really be used, not just asked for. The format must be supported; outside
// the deferred paths quality anti-aliasing rules it out; and the deferred shading path also needs
// targets of mixed bit depth. The path tested is the resolved one, so an orthographic camera set
// to deferred is judged as forward.
bool Camera::CalculateUsingHDR() const
{
    if (!m_HDR || !CameraDeviceSupportsHDRFormat())
        return false;
    const int path = CalculateRenderingPath();
    const bool deferred = path == kRenderPathPrePass || path == kRenderPathDeferred;
    if (CameraQualityAntiAliasing() != 0 && !deferred)
        return false;
    return path != kRenderPathDeferred || CameraDeviceHasMixedBitDepthTargets();
}

// Does not look at m_HDR, so it can be asked before HDR is switched on. The conditions are
// independent, and more than one message may be returned.
std::vector<std::string> Camera::GetHDRWarnings() const
{
    std::vector<std::string> warnings;
    const int path = CalculateRenderingPath();
    if (CameraQualityAntiAliasing() > 0 && path == kRenderPathForward)
        warnings.push_back(kHDRForwardAAWarning);
    if (!CameraDeviceSupportsHDRFormat())
        warnings.push_back(kHDRFormatWarning);
    if (path == kRenderPathDeferred && !CameraDeviceHasMixedBitDepthTargets())
        warnings.push_back(kHDRMixedDepthWarning);
    return warnings;
}

// The deferred paths need an intermediate target in any case. In the others, multisampling on a
// capable device takes precedence, and after that an opaque image filter is the reason for one.
bool Camera::CalculateNeedsToRenderIntoRT() const
{
    const int path = CalculateRenderingPath();
    if (path == kRenderPathPrePass || path == kRenderPathDeferred)
        return true;
    if (CameraDeviceHasMultisampledTextures() && CameraQualityAntiAliasing() > 1)
        return false;
    return GetImageFilters(*m_RenderLoop).HasOpaqueFilters();
}

// True when the camera can draw straight into the back buffer. Besides the multisampled case, this
// holds for clear modes that keep the earlier picture: an intermediate texture would not contain
// what previous cameras drew.
bool Camera::GetUsesScreenForCompositing(bool needsRT) const
{
    if (needsRT || !m_TargetTexture.IsNull())
        return false;
    const RenderSurfaceHandle color = m_TargetColorBuffer[0];
    if (!color.IsValid() || !color.object->backBuffer)
        return false;
    if (CameraQualityAntiAliasing() > 1 && CameraDeviceHasMultisampledTextures())
        return true;
    return m_ClearFlags != kSkybox && m_ClearFlags != kSolidColor;
}

int Camera::CalculateAntiAliasingForRT() const
{
    // The target texture's own anti-aliasing is not reported by the render-texture queries;
    // a camera with a target renders without multisampling.
    return 1;
}

// Takes part in the choice of depth textures too: UpdateDepthTextures asks for the screen-space
// shadow depth only if this holds.
bool Camera::CalculateCanDoShadows() const
{
    return CalculateShadowDistance() > 0.0f && CameraProjectionIsNotOblique(GetProjectionMatrix());
}

// The plain entry: lighting is requested, occlusion culling follows the camera's setting, and no
// force flag is set, so an inactive camera is not culled.
void Camera::Cull(CullResults& results)
{
    CameraCullingParameters params;
    params.camera = this;
    params.cullFlags = kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CustomCull(params, results);
}

// Fills the values that can be known before any renderer list exists. Occlusion needs both the
// flag and baked data in the scene; useOcclusion is derived from the resulting pointer, so later
// steps can trust it without testing again.
void Camera::PrepareCullingParameters(const CameraCullingParameters& params, int renderingPath,
                                      CullResults& results)
{
    RendererScene& scene = GetRendererScene();
    UmbraOcclusionData* occlusion =
        (params.cullFlags & kCullFlagOcclusionCull) != 0 ? scene.GetOcclusionData() : nullptr;
    PrepareOcclusion(results, occlusion, scene.GetOcclusionBuffer());
    SceneCullingParameters& scp = results.parameters;
    // Comes before the assignments below, which add to the same record the things that the camera
    // itself does not know.
    CalculateCullingParameters(scp);
    scp.occlusionOutput = results.visible;
    scp.singleOcclusionJob = params.singleOcclusionJob;
    scp.occlusionQueryOption = params.occlusionQueryOption;
    scp.occlusionData = occlusion;
    scp.occlusionBuffer = scene.GetOcclusionBuffer();
    scp.cameraType = m_CameraType;
    scp.needsLighting = (params.cullFlags & kCullFlagNeedsLighting) != 0;
    scp.isForwardPath = renderingPath == kRenderPathForward;
    scp.renderingPath = renderingPath;
    results.useOcclusion = occlusion != nullptr;
}

// Kept apart from PrepareCullingParameters because CustomCull first lets the terrains queue
// renderers and brings the bounds up to date. The LOD data also depends on terrainNodes being
// filled.
void Camera::PrepareCullingParametersRendererArrays(const CameraCullingParameters&, CullResults& results)
{
    PrepareRendererLists(results, m_IntermediateRenderers->GetCullData());
    PrepareLODCullingData(results);
}

void Camera::PrepareSceneCullingParameters(const CameraCullingParameters& params, int renderingPath,
                                           CullResults& results)
{
    PrepareCullingParameters(params, renderingPath, results);
    PrepareCullingParametersRendererArrays(params, results);
}

void Camera::PrepareLODCullingData(CullResults& results)
{
    // The scene's LOD manager is data set 0, the terrain tree renderers' managers the sets they
    // hold. Culls run one at a time on the main thread, and the records are only read by this
    // cull's scene culling.
    static LODDataRecord s_LODData[kMaxLODDataSets];
    const TimeManager* time = GetTimeManager();
    const double realTime = time != nullptr ? time->GetRealtime() : 0.0;
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    s_LODData[0] =
        GetLODGroupManager().PrepareLODData(results.parameters, GetInstanceID(), realTime, deltaTime);
    // The count is the highest set in use plus one, not the number of managers. With managers in
    // slots 1 and 3, slot 2 holds an empty record and the count is 4, so the set numbers stored
    // with the nodes stay valid as indices.
    int count = 1;
    if (ITerrainManager* terrains = GetITerrainManager();
        terrains != nullptr && !results.terrainNodes.empty())
    {
        LODGroupManager* managers[kMaxLODDataSets] = {};
        terrains->CollectTreeLODData(*this, managers, kMaxLODDataSets);
        for (int set = 1; set < kMaxLODDataSets; ++set)
        {
            // The array is static and still holds the last cull's records, so each slot is emptied
            // before it is known whether it is used.
            s_LODData[set] = LODDataRecord();
            if (managers[set] == nullptr)
                continue;
            s_LODData[set] =
                managers[set]->PrepareLODData(results.parameters, GetInstanceID(), realTime, deltaTime);
            count = set + 1;
        }
    }
    results.parameters.lodData = s_LODData;
    results.parameters.lodDataCount = count;
}

// Runs a complete cull in a fixed order: callbacks, camera parameters, terrains, occlusion
// queries, renderer bounds and lists, culling groups, then the scene cull. Each early return
// leaves results.culled untouched, and Render draws nothing for results that were not culled.
void Camera::CustomCull(const CameraCullingParameters& params, CullResults& results)
{
    if (m_IsCulling)
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    SendMessage(kPreCull);
    CameraInvokeScript(*this, kCameraScriptPreCull);
    // Tested after the callbacks because they may switch the camera off. The force flag lets a
    // caller cull an inactive camera all the same.
    if (!(IsActive() && GetEnabled()) && (params.cullFlags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return;
    // There is no return between this and the reset at the end. A new early exit has to clear the
    // flag, or each later cull of this camera would be refused as recursive.
    m_IsCulling = true;
    PrepareCullingParameters(params, CalculateRenderingPath(), results);
    // The terrains queue their patches as this camera's one-frame renderers, which the
    // renderer arrays below take in.
    results.terrainNodes.clear();
    results.terrainBounds.clear();
    if (ITerrainManager* terrains = GetITerrainManager();
        terrains != nullptr && results.parameters.cullingMask != 0)
    {
        terrains->CullAllTerrains(*this, results.parameters);
        // The renderers of the terrains' LOD-group trees are culled as the terrain list.
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        terrains->CollectTreeCullingBounds(*this, nodes, bounds);
        results.terrainNodes.assign(nodes.begin(), nodes.end());
        results.terrainBounds.assign(bounds.begin(), bounds.end());
    }
    if (results.useOcclusion)
        ScheduleOcclusionQueries(results);
    // Renderer changes are flushed first and the scene's bounds after them, so that the lists
    // built next are tested against this frame's positions.
    Renderer::UpdateAllRenderersInternal(false);
    GetRendererScene().UpdateDirtyBounds();
    PrepareCullingParametersRendererArrays(params, results);
    results.replacementShader = nullptr;
    results.replacementTag = -1;
    // A shader passed with the parameters wins over the camera's own. Render later leaves out the
    // flare layer and the render object callbacks when either is in use.
    if (params.replacementShader != nullptr)
    {
        results.replacementShader = params.replacementShader;
        results.replacementTag = params.replacementTag;
    }
    else if (Shader* replacement = m_ReplacementShader)
    {
        results.replacementShader = replacement;
        results.replacementTag = m_ReplacementTag.empty() ? -1 : GetShaderTagID(m_ReplacementTag);
    }
    // Script culling groups are tested before the renderer lists are culled; with occlusion
    // culling their visibility comes from this cull's occlusion query.
    CullingGroupOcclusion occlusion;
    if (results.useOcclusion)
    {
        // Without occlusion these pointers keep their defaults, and the groups are tested by the
        // culling parameters alone. The fence is passed by address, so the results must stay in
        // place during the call.
        occlusion.umbra = GetIUmbra();
        occlusion.queryBuffer = results.occlusionQueryBuffer;
        occlusion.fence = &results.occlusionFence;
    }
    CullGroups(results.parameters, GetInstanceID(), &occlusion);
    // The cull's light and shadow-caster culling read the scene's lights and the quality level
    // from the record; the render builds it again.
    BuildRenderRecord();
    RunSceneCulling(results, this, this);
    results.culled = true;
    m_IsCulling = false;
}

// Draws one culled frame. The standalone flag leaves out the pre-render and post-render callbacks
// and the GUI layer. The flag for keeping intermediate renderers leaves the one-frame renderers in
// place for another render.
void Camera::Render(CullResults& results, ShaderLab::ShaderPassContext& context,
                    const CameraRenderingParams* params, int flags)
{
    if (!IsValidToRender() || !results.culled)
        return;
    // A callback during the render could ask the same camera to render again, which would
    // overwrite its target, its record and its depth textures halfway through. The inner call is
    // refused with a warning.
    if (m_IsRendering)
    {
        WarningStringObject(
            "Attempting to render from a camera that is currently rendering. Create a copy of the "
            "camera (Camera.CopyFrom) if you wish to do this.",
            GetInstanceID());
        return;
    }
    if (IsGfxDevice() && !GetGfxDevice().IsInsideFrame())
        GetGfxDevice().BeginFrame();
    m_IsRendering = true;
    UpdateVelocity();
    if (s_CameraManager != nullptr)
        s_CameraManager->SetCurrentCamera(this);
    GlobalCallbacks::Get().beforeCameraRender.Invoke(this);
    if ((flags & kRenderFlagStandalone) == 0)
    {
        SendMessage(kPreRender);
        CameraInvokeScript(*this, kCameraScriptPreRender);
    }
    // Declared outside the block because params may point at it for the rest of the function.
    CameraRenderingParams extracted;
    if (params == nullptr)
    {
        ExtractCameraRenderingParams(*this, extracted);
        params = &extracted;
    }
    // Must come before SetupRender: the depth passes activate their own textures and set the
    // device state, and SetupRender then binds the camera's real target over that.
    UpdateDepthTextures(results);
    SetupRender(context, *params, flags | kRenderFlagPrepareImageFilters);
    DoRender(results, nullptr, flags);
    const bool runLayers = (flags & kRenderFlagExplicitlyInvoked) != 0 || GetEnabled();
    if (runLayers)
    {
        if (results.replacementShader == nullptr)
            DoRenderPostLayers();
        // The filters run after the post layers, so flares and render object callbacks are part of
        // the picture they work on. A camera that is disabled and was not explicitly invoked gets
        // neither.
        RenderImageFiltersStep(*m_RenderLoop,
                               PPtr<RenderTexture>::FromInstanceID(m_TargetTexture.GetInstanceID()), false);
    }
    m_CurrentTargetTexture = m_TargetTexture;
    // Cleared before the GUI layer, which is drawn after the image filters and straight into the
    // camera's own target, not into a filter's texture.
    m_IsRendering = false;
    if (runLayers && (flags & kRenderFlagStandalone) == 0)
        DoRenderGUILayer();
    // Jobs of the cull may still be using the results. Cleanup walks the visible lights and the
    // intermediate renderers go after it, so both have to wait for the jobs.
    WaitForCullResults(results);
    CleanupAfterRendering(&results);
    if ((flags & kRenderFlagKeepIntermediateRenderers) == 0)
        ClearIntermediateRenderers(0);
}

void Camera::ClearIntermediateRenderers(int firstIndex)
{
    m_IntermediateRenderers->Clear(firstIndex);
}

bool Camera::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    return m_RenderEvents->AddCommandBuffer(event, buffer);
}

void Camera::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    m_RenderEvents->RemoveCommandBuffer(event, buffer);
}

void Camera::RemoveCommandBuffers(int event)
{
    m_RenderEvents->RemoveCommandBuffers(event);
}

void Camera::RemoveAllCommandBuffers()
{
    m_RenderEvents->RemoveAllCommandBuffers();
}

RenderingCommandBuffer* const* Camera::GetCommandBuffers(int event, int& count) const
{
    return m_RenderEvents->GetCommandBuffers(event, count);
}

int Camera::GetCommandBufferCount() const
{
    return m_RenderEvents->GetCommandBufferCount();
}

// Each call gets a fresh context over the global property sheet, so what a command buffer sets in
// its context does not leak into the next event through the context itself.
void Camera::InvokeRenderEventCB(int event)
{
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    m_RenderEvents->ExecuteCommandBuffers(event, context, this);
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    GetImageFilters(*m_RenderLoop).Add(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    GetImageFilters(*m_RenderLoop).Remove(filter);
}

// Starts from an empty record so that nothing of the last frame or cull stays behind, such as
// lights that have since gone. The hook for command buffers is copied here, so newly installed
// services take effect with the next record.
void Camera::BuildRenderRecord()
{
    CameraRenderRecord& record = m_RenderLoop->record;
    record = CameraRenderRecord();
    record.executeCommandBuffers = GetCameraRenderServices().executeCommandBuffers;
    FillRecordSettings(record, GetRenderSettings(), GetQualitySettings(), GetLightmapSettings(),
                       GetGraphicsSettings(), GetBuildSettings());
    if (LightManager* lights = GetLightManager())
        record.lights = lights->GetRenderRecords();
}

// A caller's function takes the place of the normal render loop, while the record, the callbacks
// and the shader cleanup around it stay the same.
void Camera::DoRender(CullResults& results, RenderFunction function, int flags)
{
    if (!IsValidToRender())
        return;
    BuildRenderRecord();
    if (function != nullptr)
        function(*this, *m_RenderLoop, results);
    else
        DoRenderLoop(*m_RenderLoop, results.parameters.renderingPath, results, m_ShadowCache, false);
    if ((flags & kRenderFlagStandalone) == 0)
    {
        SendMessage(kPostRender);
        CameraInvokeScript(*this, kCameraScriptPostRender);
    }
    if (s_CameraRenderServices.renderGIDebugView != nullptr && ((flags & 1) != 0 || GetEnabled()))
        s_CameraRenderServices.renderGIDebugView();
    // Queued pass removals wait until the loop and the post-render callbacks are through, so
    // passes do not disappear while this is drawing with them.
    Shader::ProcessPendingShaderPassRemovals();
}

void Camera::SetupRender(ShaderLab::ShaderPassContext& context, int flags)
{
    CameraRenderingParams params;
    ExtractCameraRenderingParams(*this, params);
    SetupRender(context, params, flags);
}

// Chooses the texture to draw into, binds it if asked, and loads the matrices and shader values.
// With flags 0, as in the depth passes, nothing is bound and the filters are not prepared, so the
// texture the caller made active stays active.
void Camera::SetupRender(ShaderLab::ShaderPassContext&, const CameraRenderingParams& params, int flags)
{
    m_UsingHDR = CalculateUsingHDR();
    const bool needsRT = CalculateNeedsToRenderIntoRT();
    ImageFilters& filters = GetImageFilters(*m_RenderLoop);
    if ((flags & kRenderFlagPrepareImageFilters) != 0)
        filters.Prepare(needsRT, m_UsingHDR, CalculateAntiAliasingForRT());
    m_CurrentTargetTexture = RenderTextureRef();
    if (!GetUsesScreenForCompositing(needsRT))
    {
        RenderTexture* filterTarget = (flags & kRenderFlagSetRenderTargetFinal) != 0
                                          ? filters.GetLastTarget()
                                          : filters.GetFirstTarget();
        if (filterTarget != nullptr)
        {
            // A camera that does not clear color expects to draw over what its texture already
            // shows. As drawing goes to a filter's texture instead, the old picture has to be
            // copied there first.
            if (!m_TargetTexture.IsNull() && (m_ClearFlags == kDepthOnly || m_ClearFlags == kDontClear))
                BlitOrGrab(PPtr<RenderTexture>::FromInstanceID(m_TargetTexture.GetInstanceID()), filterTarget,
                           this);
            m_CurrentTargetTexture = RenderTextureRef::FromInstanceID(filterTarget->GetInstanceID());
        }
    }
    if (m_CurrentTargetTexture.IsNull())
        m_CurrentTargetTexture = m_TargetTexture;
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if ((flags & kRenderFlagSetRenderTarget) != 0)
    {
        // The target texture is made on demand the first time the camera draws into it.
        if (!m_CurrentTargetTexture.IsNull() && s_CameraRenderTextureQueries.create != nullptr &&
            !s_CameraRenderTextureQueries.create(m_CurrentTargetTexture.GetInstanceID()))
            m_CurrentTargetTexture = RenderTextureRef();
        // The return value decides the viewport: on the back buffer it is the camera's screen
        // rectangle, otherwise the render rectangle, which covers an intermediate texture in full.
        const bool backBuffer = ApplyRenderTexture();
        if (m_TargetDisplay == 0)
            device.SetViewport(RectfToRectInt(backBuffer ? GetScreenViewportRect() : GetRenderRectangle()));
    }
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    // Comes last because it reads back from the device whether the projection is flipped, so the
    // target and the matrices have to be set by then.
    SetCameraShaderProps(params);
}

void Camera::SetCameraShaderProps(const CameraRenderingParams& params)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // A name that is not a built-in parameter is skipped silently, so a misspelled one shows up as
    // a shader value that does not change.
    const auto setVector = [&values](const char* name, const Vector4f& value)
    {
        int slot = -1;
        if (FindBuiltinVectorParam(name, &slot))
            values.SetVectorParam(slot, value);
    };
    const auto setMatrix = [&values](const char* name, const Matrix4x4f& value)
    {
        int slot = -1;
        if (FindBuiltinMatrixParam(name, &slot))
            values.SetMatrixParam(slot, value);
    };

    setVector("_WorldSpaceCameraPos",
              Vector4f(params.position.x, params.position.y, params.position.z, 0.0f));
    // The view matrix looks down -z; flipping z gives the transform's world-to-local.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToCamera;
    MultiplyMatrices4x4(&flipZ, &params.worldToCamera, &worldToCamera);
    Matrix4x4f cameraToWorld;
    Matrix4x4f::Invert_Full(worldToCamera, cameraToWorld);
    setMatrix("_WorldToCamera", worldToCamera);
    setMatrix("_CameraToWorld", cameraToWorld);
    UpdateCameraWorldClipPlanes(device);

    // Taken from the projection where it can be read, so with an explicit matrix shaders get that
    // matrix's distances and not the clip settings.
    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    const float flip = device.GetInvertProjectionMatrix() ? -1.0f : 1.0f;
    // With near 0.3 and far 1000 this is (1, 0.3, 1000, 0.001), and x becomes -1 when the device
    // renders upside down.
    setVector("_ProjectionParams",
              Vector4f(flip, nearPlane, farPlane, farPlane != 0.0f ? 1.0f / farPlane : 1.0f));
    const Rectf pixels = GetScreenViewportRect();
    const float w = pixels.width;
    const float h = pixels.height;
    // z and w are one plus a pixel's share, about 1.00052 and 1.00093 for 1920 x 1080, so shaders
    // get the size of a texel by subtracting 1.
    setVector("_ScreenParams", Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h));
    const float farOverNear = nearPlane != 0.0f ? farPlane / nearPlane : 1.0f;
    const float inverseFar = farPlane != 0.0f ? 1.0f / farPlane : 1.0f;
    // Lets shaders turn a depth value z into linear depth as 1 / (x * z + y). With near 1 and far
    // 100, x is -99 and y is 100: z = 0 gives 0.01, which is near over far, and z = 1 gives 1. The
    // last two numbers are the same divided by far, for depth in world units.
    setVector("_ZBufferParams", Vector4f(1.0f - farOverNear, farOverNear, (1.0f - farOverNear) * inverseFar,
                                         farOverNear * inverseFar));
    const Matrix4x4f& projection = params.projection;
    // A last row of (0, 0, 0, 1) leaves w at 1, which marks an orthographic matrix even when it
    // was set explicitly.
    const bool orthographicProjection = projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f &&
                                        projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f;
    setVector("zelva_OrthoParams", Vector4f(m_OrthographicSize * params.aspect, m_OrthographicSize, 0.0f,
                                            orthographicProjection ? 1.0f : 0.0f));
    setMatrix("zelva_CameraProjection", projection);
    Matrix4x4f inverseProjection;
    Matrix4x4f::Invert_Full(projection, inverseProjection);
    setMatrix("zelva_CameraInvProjection", inverseProjection);
}

// Binds the current target texture if there is one, else the camera's stored buffers, which may be
// several color targets. Returns true when drawing goes to the back buffer.
bool Camera::ApplyRenderTexture()
{
    RenderSurfaceHandle color = m_TargetColorBuffer[0];
    if (!m_CurrentTargetTexture.IsNull())
    {
        // The current target texture's own surfaces, one colour buffer.
        const int32_t id = m_CurrentTargetTexture.GetInstanceID();
        color = s_CameraRenderTextureQueries.getColorSurface != nullptr
                    ? s_CameraRenderTextureQueries.getColorSurface(id)
                    : RenderSurfaceHandle();
        const RenderSurfaceHandle depth = s_CameraRenderTextureQueries.getDepthSurface != nullptr
                                              ? s_CameraRenderTextureQueries.getDepthSurface(id)
                                              : RenderSurfaceHandle();
        if (s_CameraRenderServices.setActiveTargets != nullptr && color.IsValid())
            s_CameraRenderServices.setActiveTargets(1, &color, depth, &id);
    }
    else
    {
        if (s_CameraRenderServices.setActiveTargets != nullptr && color.IsValid())
            s_CameraRenderServices.setActiveTargets(m_TargetColorBufferCount, m_TargetColorBuffer,
                                                    m_TargetDepthBuffer, m_TargetColorTextures);
        // Records which texture is now being drawn into. For the screen the ID is 0, so the
        // reference becomes null again.
        m_CurrentTargetTexture = RenderTextureRef::FromInstanceID(m_TargetColorTextures[0]);
    }
    return color.IsValid() && color.object->backBuffer;
}

namespace
{
// Clears the camera's render rectangle only: a scissor limits the clear, then goes.
void CameraClearInRectangle(const Camera& camera, uint32_t flags, const ColorRGBAf& color)
{
    // A camera that does not clear passes 0 and leaves here without touching the scissor state.
    if (flags == 0 || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetScissorRect(RectfToRectInt(camera.GetRenderRectangle()));
    device.Clear(flags, color, 1.0f, 0);
    device.DisableScissor();
}
} // namespace

void Camera::Clear()
{
    uint32_t flags = 0;
    switch (m_ClearFlags)
    {
    case kSkybox:
        // The sky covers the colour; without a sky material the colour is cleared too.
        flags = GetSkyboxMaterial() != nullptr ? (kGfxClearDepth | kGfxClearStencil) : kGfxClearAll;
        break;
    case kSolidColor:
        flags = kGfxClearAll;
        break;
    case kDepthOnly:
        flags = kGfxClearDepth | kGfxClearStencil;
        break;
    default:
        break;
    }
    CameraClearInRectangle(*this, flags, m_BackGroundColor);
    // Called whatever the clear mode: RenderSkybox checks the mode and the material itself.
    RenderSkybox();
}

// For callers that draw the sky later or not at all, so the skybox mode clears the color as well.
// With colorOnly the depth and stencil bits are removed: a depth-only camera is then left with 0,
// and nothing is cleared.
void Camera::ClearNoSkybox(bool colorOnly)
{
    uint32_t flags = kGfxClearAll;
    if (m_ClearFlags == kDepthOnly)
        flags = kGfxClearDepth | kGfxClearStencil;
    else if (m_ClearFlags == kDontClear)
        flags = 0;
    if (colorOnly)
        flags &= ~static_cast<uint32_t>(kGfxClearDepth | kGfxClearStencil);
    // The background color is stored as a gamma value. In linear color space it has to be
    // converted, or it would come out too bright.
    const ColorRGBAf color =
        GetActiveColorSpace() == 1 ? GammaToLinearSpace(m_BackGroundColor) : m_BackGroundColor;
    CameraClearInRectangle(*this, flags, color);
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kSkybox)
        return;
    Zelva::Material* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    // The events around the sky fire only when a sky is drawn, so command buffers attached to them
    // do not run for other clear modes or without a material.
    InvokeRenderEventCB(kCameraEventBeforeSkybox);
    DrawSkybox(material, *this);
    InvokeRenderEventCB(kCameraEventAfterSkybox);
}

// An enabled Skybox component with a material on the same object overrides the scene's sky. If any
// of these conditions fails, the render settings decide, and the result may still be null.
Zelva::Material* Camera::GetSkyboxMaterial() const
{
    if (const Zelva::GameObject* go = GetGameObjectPtr())
        if (const Skybox* skybox = go->QueryComponent<Skybox>())
            if (skybox->GetEnabled())
                if (Zelva::Material* material = skybox->GetMaterial())
                    return material;
    return GetRenderSettingsSkyboxMaterial();
}

// Works out which depth textures this frame needs and renders them. The decision is made on a
// local copy of m_DepthTextureMode, so what shadows or the path add or remove does not stick to
// the camera's setting.
void Camera::UpdateDepthTextures(const CullResults& results)
{
    int mode = m_DepthTextureMode;
    const int path = CalculateRenderingPath();
    const bool deferred = path == kRenderPathPrePass || path == kRenderPathDeferred;
    // Soft particles read the scene depth: on for the deferred paths (they always have it),
    // else only when the depth texture is rendered below.
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    // The keyword set is global, so the previous camera's choice would still apply. It is switched
    // off first and on again below if this camera has depth to read.
    if (s_SoftParticlesKeyword >= 0)
        keywords.Disable(s_SoftParticlesKeyword);
    const QualitySettings* quality = GetQualitySettings();
    const bool softParticles = !m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;
    if (softParticles && deferred && s_SoftParticlesKeyword >= 0)
        keywords.Enable(s_SoftParticlesKeyword);
    const bool depthReadable = GetGraphicsCaps().hasDepthTexture;
    // Without readable depth textures, the deferred paths cannot offer their own depth buffer to
    // shaders, so a separate depth texture is rendered for them.
    if (deferred && !depthReadable)
        mode |= kDepthTexDepthBit;
    // The screen-space shadow collector reads the forward camera's depth texture. A
    // replacement shader blocks it: the shader runtime keeps no flag telling which replacement
    // shaders draw passes the collector could use.
    if (!deferred && UsesScreenSpaceShadows() && results.replacementShader == nullptr &&
        results.visibleLights.anyDirectionalShadows && CalculateCanDoShadows())
        mode |= kDepthTexDepthBit;
    // The deferred paths render their own depth textures.
    if (deferred && depthReadable)
        mode &= ~kDepthTexDepthBit;
    if (deferred)
        mode &= ~kDepthTexDepthNormalsBit;
    // Leaves when nothing is requested or when the device, the format or the pool is missing. In
    // forward rendering the soft particle keyword then stays off, because there would be no
    // texture behind it.
    if (mode == 0 || !IsGfxDevice() || !IsValidToRender() || !RenderTexture::IsEnabled() ||
        !GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatDepth] ||
        GetTempRenderTexturePool() == nullptr)
        return;
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    if (softParticles && (mode & kDepthTexDepthBit) != 0 && s_SoftParticlesKeyword >= 0)
        keywords.Enable(s_SoftParticlesKeyword);
    if ((mode & kDepthTexDepthBit) != 0)
        RenderDepthTexture(results, context);
    if ((mode & kDepthTexDepthNormalsBit) != 0)
        RenderDepthNormalsTexture(results, context);
    // The OpenGL devices bind the camera's target again after rendering into the textures.
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
        renderer == kGfxRendererOpenGLCore)
        RenderTexture::SetActive(PPtr<RenderTexture>::FromInstanceID(m_CurrentTargetTexture.GetInstanceID()),
                                 0, -1, 0);
}

void Camera::RenderDepthTexture(const CullResults& results, ShaderLab::ShaderPassContext& context)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // A texture left over from an earlier pass of the same frame goes back to the pool first;
    // overwriting the pointer would lose it.
    if (m_DepthTexture != nullptr)
        pool->ReleaseTempBuffer(m_DepthTexture);
    m_DepthTexture = pool->GetTempBuffer(-1, -1, 2, kRTFormatDepth, 0, 0, 1);
    if (m_DepthTexture == nullptr)
        return;
    m_DepthTexture->SetName("Camera DepthTexture");
    m_DepthTexture->SetFilterMode(0);
    RenderTexture::SetActive(m_DepthTexture);
    GetGfxDevice().Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    // Flags of 0 keep the depth texture bound and load only the camera's matrices and shader
    // values for the pass.
    SetupRender(context, 0);
    InvokeRenderEventCB(kCameraEventBeforeDepthTexture);
    RenderDepthFromNodes(results.visibleRecords.data(), results.visibleRecords.size(),
                         results.replacementShader, results.replacementTag, false, this, context);
    // Published in the property sheet of the context, which UpdateDepthTextures sets to the global
    // one, so shaders drawn later in the frame find the texture by this name.
    if (ShaderLab::PropertySheet* sheet = const_cast<ShaderLab::PropertySheet*>(context.properties))
        sheet->SetTexture(PropertyNameToID("_CameraDepthTexture"), m_DepthTexture);
    InvokeRenderEventCB(kCameraEventAfterDepthTexture);
}

// Same course as RenderDepthTexture, but each visible object is drawn with one replacement shader,
// matched by the RenderType tag. Without that shader nothing is rendered and no texture is taken
// from the pool.
void Camera::RenderDepthNormalsTexture(const CullResults& results, ShaderLab::ShaderPassContext& context)
{
    Shader* shader = GetCameraDepthNormalsShader();
    if (shader == nullptr)
        return;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (m_DepthNormalsTexture != nullptr)
        pool->ReleaseTempBuffer(m_DepthNormalsTexture);
    m_DepthNormalsTexture = pool->GetTempBuffer(-1, -1, 2, kRTFormatARGB32, 0, 0, 1);
    if (m_DepthNormalsTexture == nullptr)
        return;
    m_DepthNormalsTexture->SetName("Camera DepthNormalsTexture");
    m_DepthNormalsTexture->SetFilterMode(0);
    RenderTexture::SetActive(m_DepthNormalsTexture);
    ClearRenderTargetInViewport(kGfxClearAll, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, context);
    SetupRender(context, 0);
    InvokeRenderEventCB(kCameraEventBeforeDepthNormalsTexture);
    RenderReplacementFromNodes(results.visibleRecords.data(), results.visibleRecords.size(), shader,
                               "RenderType", this, context);
    if (ShaderLab::PropertySheet* sheet = const_cast<ShaderLab::PropertySheet*>(context.properties))
        sheet->SetTexture(PropertyNameToID("_CameraDepthNormalsTexture"), m_DepthNormalsTexture);
    InvokeRenderEventCB(kCameraEventAfterDepthNormalsTexture);
}

// The pointers are cleared even if the pool has gone: a pointer kept here would be returned to the
// pool a second time by the next render.
void Camera::CleanupDepthTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (RenderTexture** texture : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (*texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(*texture);
        *texture = nullptr;
    }
}

const CameraRenderRecord& Camera::GetRenderRecord() const
{
    return m_RenderLoop->record;
}

// Returns what this render borrowed. Null results skip just the lights; the camera's own resources
// are still released. A light may have gone since the cull or have no command buffers, so both its
// data and its events are tested.
void Camera::CleanupAfterRendering(const CullResults* results)
{
    // Temporary textures obtained by the lights' and the camera's command buffers go back.
    if (results != nullptr)
        for (const VisibleLight& light : results->visibleLights.lights)
            if (light.data != nullptr)
                if (RenderEventsContext* events = FindLightRenderEvents(light.data->instanceID))
                    events->ReleaseTemporaryTextures();
    m_RenderEvents->ReleaseTemporaryTextures();
    ReleaseBuiltinTextures(*m_RenderLoop);
    // The next camera's grab passes copy its own picture: this camera's grabs go back to the pool.
    ShaderLab::ReleaseGrabPassTextures();
    CleanupDepthTextures();
    // A second stereo eye reuses this render's shadow maps.
    if (!GetStereoEnabled())
        ClearShadowMapCache(*m_ShadowCache);
}

void Camera::DoRenderPostLayers()
{
    if (s_CameraRenderServices.renderFlareLayer != nullptr)
        s_CameraRenderServices.renderFlareLayer(*this);
    // The existence test comes first so that a render without a render manager skips the callbacks
    // and does not ask for the manager.
    if (RenderManagerExists())
        GetRenderManager().RunRenderObjectCallbacks();
}

void Camera::DoRenderGUILayer()
{
    if (s_CameraRenderServices.renderGUILayer != nullptr)
        s_CameraRenderServices.renderGUILayer(*this);
}

// Lets code without a camera work in screen coordinates: null gives the full screen, and without a
// screen manager the rectangle is empty, so callers should be ready for a width of 0.
Rectf GetCameraOrScreenRect(const Camera* camera)
{
    if (camera != nullptr)
        return camera->GetScreenViewportRect();
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return Rectf();
    return Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
}
