// Standalone, cube-map and stereo rendering of a camera (see CameraStandaloneRender.h).

#include "Runtime/Camera/CameraStandaloneRender.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Lighting/ShadowMapCache.h"
#include "Runtime/Meshes/RendererUpdate.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

namespace
{
// The rows of each face's view rotation, faces +X, -X, +Y, -Y, +Z, -Z.
const float kCubeFaceRows[kCubeFaceCount][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

ShaderLab::ShaderPassContext GlobalPassContext()
{
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    return context;
}

int CullFlagsFor(const Camera& camera, int flags)
{
    return flags | (camera.GetUseOcclusionCulling() ? kCullFlagOcclusionCull : 0);
}

// Begins a device frame when none is open; the caller ends it when this returned true.
bool BeginFrameIfNeeded()
{
    if (!IsGfxDevice() || GetGfxDevice().IsInsideFrame())
        return false;
    GetGfxDevice().BeginFrame();
    return true;
}

void EndFrameIf(bool began)
{
    if (began && IsGfxDevice())
        GetGfxDevice().EndFrame();
}
} // namespace

void GetCubemapFaceViewMatrix(int face, const Vector3f& position, Matrix4x4f& out)
{
    const float(&rows)[3][3] = kCubeFaceRows[face >= 0 && face < kCubeFaceCount ? face : 0];
    out.SetBasisTransposed(Vector3f(rows[0][0], rows[0][1], rows[0][2]),
                           Vector3f(rows[1][0], rows[1][1], rows[1][2]),
                           Vector3f(rows[2][0], rows[2][1], rows[2][2]));
    out.Translate(-position);
}

void SaveCameraRenderState(SavedCameraRenderState& state)
{
    CameraManagerInterface* manager = GetCameraManagerInterface();
    Camera* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    state.currentCamera = current != nullptr ? current->GetInstanceID() : 0;
    RenderTexture* active = RenderTexture::GetActive();
    state.activeRenderTexture = active != nullptr ? active->GetInstanceID() : 0;
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    state.viewport = device.GetViewport();
    state.sRGBWrite = device.GetSRGBWrite();
    state.view = device.GetViewMatrix();
    state.world = device.GetWorldMatrix();
    state.projection = device.GetProjectionMatrix();
}

void RestoreCameraRenderState(const SavedCameraRenderState& state, ShaderLab::ShaderPassContext& context)
{
    Camera* camera = dynamic_zelva_object_cast<Camera>(Object::IDToPointer(state.currentCamera));
    if (CameraManagerInterface* manager = GetCameraManagerInterface())
        manager->SetCurrentCamera(camera);
    if (camera != nullptr)
        camera->SetupRender(context, 0);
    RenderTexture* texture =
        dynamic_zelva_object_cast<RenderTexture>(Object::IDToPointer(state.activeRenderTexture));
    RenderTexture::SetActive(texture, 0, -1, 0);
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetSRGBWrite(state.sRGBWrite);
    device.SetViewport(state.viewport);
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    device.SetWorldMatrix(state.world);
    UpdateCameraWorldClipPlanes(device);
}

void Camera::StandaloneCull(Shader* replacement, const std::string& tag, CullResults& results)
{
    CameraCullingParameters params;
    params.camera = this;
    params.replacementShader = replacement;
    params.replacementTag = tag.empty() ? -1 : GetShaderTagID(tag);
    params.cullFlags = CullFlagsFor(*this, kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting);
    CustomCull(params, results);
}

void Camera::StandaloneRender(unsigned flags, Shader* replacement, const std::string& tag)
{
    flags |= kRenderFlagExplicitlyInvoked;
    UpdateAllRenderers();
    // UI canvases lay out before a render asked outside the frame's camera loop.
    CallPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate);
    CallPlayerLoopSlot(kPlayerLoopCanvasPostLateUpdate2);
    GlobalCallbacks::Get().cameraStandaloneRender.Invoke(*this);

    const bool restore = (flags & kRenderFlagDontRestoreRenderState) == 0;
    SavedCameraRenderState saved;
    if (restore)
        SaveCameraRenderState(saved);
    if (CameraManagerInterface* manager = GetCameraManagerInterface())
        manager->SetCurrentCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();

    CullResults results;
    StandaloneCull(replacement, tag, results);
    const bool beganFrame = BeginFrameIfNeeded();
    if (IsGfxDevice() && GetGfxDevice().IsValidState())
    {
        if (replacement != nullptr)
            flags |= kRenderFlagStandalone;
        ShaderLab::ShaderPassContext context = GlobalPassContext();
        Render(results, context, nullptr, static_cast<int>(flags));
        if (restore)
            RestoreCameraRenderState(saved, context);
    }
    WaitForCullResults(results);
    EndFrameIf(beganFrame);
}

void Camera::StandaloneSetup(ShaderLab::ShaderPassContext& context)
{
    if (CameraManagerInterface* manager = GetCameraManagerInterface())
        manager->SetCurrentCamera(this);
    SetupRender(context, kRenderFlagExplicitlyInvoked | kRenderFlagSetRenderTarget);
}

bool Camera::StandaloneRenderToCubemap(Texture* target, int faceMask, CullingFilterFunc filter,
                                       void* userData)
{
    Cubemap* cubemap = dynamic_zelva_object_cast<Cubemap>(target);
    RenderTexture* cubeTexture =
        cubemap == nullptr ? dynamic_zelva_object_cast<RenderTexture>(target) : nullptr;
    if (cubemap != nullptr)
    {
        if (!cubemap->GetIsReadable())
        {
            ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        // An unknown stored format reads as ARGB32.
        const int format = cubemap->GetTextureFormat();
        if (format != kTexFormatARGB32 && format != kTexFormatRGB24)
        {
            ErrorStringObject("Unsupported cubemap format - needs to be ARGB32 or RGB24", GetInstanceID());
            return false;
        }
    }
    else if (cubeTexture != nullptr)
    {
        if (cubeTexture->GetDimension() != kTexDimCube)
        {
            ErrorStringObject("Render texture must be a cubemap", GetInstanceID());
            return false;
        }
    }
    else
    {
        ErrorStringObject("A valid Cubemap texture or render texture must be provided", GetInstanceID());
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!RenderTexture::IsEnabled() || !caps.supportsRenderTextures || !caps.supportsRenderToCubemap ||
        !IsGfxDevice())
        return false;

    const bool beganFrame = BeginFrameIfNeeded();
    GfxDevice& device = GetGfxDevice();
    const int size = cubemap != nullptr ? cubemap->GetDataWidth() : cubeTexture->GetWidth();
    const RenderTextureFormat colorFormat =
        cubemap != nullptr ? device.GetDefaultRTFormat() : cubeTexture->GetColorFormat();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* temporary =
        pool != nullptr ? pool->GetTempBuffer(size, size, DepthBufferFormat(2), colorFormat, 0, 0, 1)
                        : nullptr;
    if (temporary == nullptr)
    {
        ErrorStringObject("Error while rendering to cubemap - failed to get temporary render texture",
                          GetInstanceID());
        EndFrameIf(beganFrame);
        return false;
    }

    SavedCameraRenderState saved;
    SaveCameraRenderState(saved);
    if (CameraManagerInterface* manager = GetCameraManagerInterface())
        manager->SetCurrentCamera(this);
    const RenderTextureRef previousTarget = m_TargetTexture;
    m_TargetTexture = RenderTextureRef::FromInstanceID(temporary->GetInstanceID());
    CameraTemporarySettings settings;
    GetTemporarySettings(settings);
    // Faces render with the forward path: the deferred paths' screen-space buffers assume
    // the camera's own target.
    const int renderingPath =
        CalculateRenderingPath() >= kRenderPathPrePass ? kRenderPathForward : m_RenderingPath;
    CameraTemporarySettings faceSettings = {renderingPath, 90.0f, 1.0f, false};
    SetTemporarySettings(faceSettings);
    device.SetUserBackfaceMode(true);

    const Vector3f position = GetTransformPosition();
    for (int face = 0; face < kCubeFaceCount; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        RenderTexture::SetActive(temporary, 0, -1, 0);
        Matrix4x4f view;
        GetCubemapFaceViewMatrix(face, position, view);
        SetWorldToCameraMatrix(view);

        CullResults results;
        results.parameters.customFilter = filter;
        results.parameters.customFilterUserData = userData;
        CameraCullingParameters params;
        params.camera = this;
        params.cullFlags =
            CullFlagsFor(*this, kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting);
        CustomCull(params, results);
        ShaderLab::ShaderPassContext context = GlobalPassContext();
        Render(results, context, nullptr, kRenderFlagExplicitlyInvoked | kRenderFlagSetRenderTarget);

        if (cubemap != nullptr)
        {
            RenderTexture::SetActive(temporary, 0, -1, 0);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix(), false);
        }
        else
        {
            RenderTexture::SetActive(cubeTexture, 0, face, 0);
            ImageFilters::Blit(temporary, cubeTexture, GetBlitCopyMaterial(), -1, true, face);
        }
        WaitForCullResults(results);
    }

    SetTemporarySettings(settings);
    m_ImplicitWorldToCameraMatrix = true;
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    m_TargetTexture = previousTarget;
    ShaderLab::ShaderPassContext context = GlobalPassContext();
    RestoreCameraRenderState(saved, context);
    device.SetUserBackfaceMode(false);
    pool->ReleaseTempBuffer(temporary);

    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpace(static_cast<TextureColorSpace>(1));
        cubemap->Apply(false, false);
    }
    EndFrameIf(beganFrame);
    return true;
}

void Camera::RenderStereo(int flags)
{
    const Rectf viewport = m_NormalizedViewPortRect;
    MatrixState matrices;
    SaveMatrixState(matrices);
    // The eyes set their own field of view and aspect; the camera's come back after each eye.
    CameraTemporarySettings settings;
    GetTemporarySettings(settings);
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr)
        return;
    m_IsRenderingStereo = true;
    vr->SetupCamera(this);

    CullResults results;
    Matrix4x4f cullView, cullProjection;
    float separation = 0.0f;
    vr->GetCullingParameters(cullView, cullProjection, separation);
    SetWorldToCameraMatrix(cullView);
    SetProjectionMatrix(cullProjection);
    CameraCullingParameters params;
    params.camera = this;
    params.cullFlags = CullFlagsFor(*this, kCullFlagNeedsLighting);
    CustomCull(params, results);

    const int eyeEnd = GetStereoEyeEnd();
    for (int eye = GetStereoEyeBegin(); eye < eyeEnd; ++eye)
    {
        vr->SetActiveEye(eye);
        VREyeRenderParameters eyeParams;
        vr->GetEyeRenderParameters(eyeParams, eye);
        CameraRenderingParams renderParams;
        renderParams.worldToCamera = eyeParams.view;
        renderParams.projection = eyeParams.projection;
        renderParams.position = eyeParams.position;
        renderParams.fieldOfView = eyeParams.fieldOfView;
        renderParams.aspect = eyeParams.aspect;
        SetAspect(eyeParams.aspect);
        SetWorldToCameraMatrix(eyeParams.view);
        SetProjectionMatrix(eyeParams.projection);
        m_FieldOfView = eyeParams.fieldOfView;
        m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
        ShaderLab::ShaderPassContext context = GlobalPassContext();
        // The intermediate renderers stay for the next eye.
        Render(results, context, &renderParams,
               eye + 1 < eyeEnd ? (flags | kRenderFlagKeepIntermediateRenderers) : flags);
        vr->EndEye(eye);
        m_NormalizedViewPortRect = viewport;
        SetTemporarySettings(settings);
        if (m_ImplicitAspect)
            ResetAspect();
    }

    vr->SetActiveEye(0);
    if (IsGfxDevice())
    {
        RenderSurfaceHandle color = GetGfxDevice().GetBackBufferColorSurface();
        SetTargetTextureBuffers(RenderTextureRef(), 1, &color, GetGfxDevice().GetBackBufferDepthSurface(),
                                nullptr);
    }
    vr->AfterCameraRendered();
    m_CurrentTargetTexture = m_TargetTexture;
    ApplyRenderTexture();
    ClearShadowMapCache(*m_ShadowCache);

    m_NormalizedViewPortRect = viewport;
    if (m_ImplicitAspect)
        ResetAspect();
    RestoreMatrixState(matrices);
    m_IsRenderingStereo = false;
    WaitForCullResults(results);
}
