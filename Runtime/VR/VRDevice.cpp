/*
 * Implements tracking poses, the state common to devices, and the stereo and split devices.
 * Setters in the base store a changed value and then call a virtual hook, which the derived
 * devices override. Camera data comes through one shared set of hooks, read afresh at each use.
 * SetupCamera stores the camera and has the device compute its eye matrices, which the eye queries
 * return later. The split device also takes two textures there, renders into them through
 * SetActiveEye and gives them up in EndFrame, or in the next BeginFrame if the frame was not
 * shown.
 */
#include "Runtime/VR/VRDevice.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/VR/VRModule.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <cmath>

namespace
{
VRCameraHooks s_CameraHooks;

const char* const kNotSupported =
    "Virtual Reality is not supported in this project. Enable Virtual Reality Supported in Player Settings.";
} // namespace

void SetVRCameraHooks(const VRCameraHooks& hooks)
{
    // Copies the function pointers, so the caller's struct need not outlive the call. Passing a
    // default VRCameraHooks removes the hooks, after which ReadCamera fails.
    s_CameraHooks = hooks;
}

const VRCameraHooks& GetVRCameraHooks()
{
    return s_CameraHooks;
}

// Tracking state.

void VRTrackingState::ResetNodes()
{
    for (int node = 0; node < kNodeCount; ++node)
    {
        m_Positions[node] = Vector3f(0.0f, 0.0f, 0.0f);
        m_Rotations[node] = Quaternionf::identity();
    }
}

void VRTrackingState::SetNodePose(int node, const Vector3f& position, const Quaternionf& rotation)
{
    if (node < 0 || node >= kNodeCount)
        return;
    m_Positions[node] = position;
    m_Rotations[node] = rotation;
}

// The pointer leads into the map and is valid until RestoreCameraTransforms clears it. A result
// also proves that the transform is not null, which GetEyeViewMatrix relies on.
const VRTrackingState::SavedPose* VRTrackingState::FindSaved(const Transform* transform) const
{
    if (transform == nullptr)
        return nullptr;
    auto found = m_Saved.find(transform->GetInstanceID());
    return found != m_Saved.end() ? &found->second : nullptr;
}

Vector3f VRTrackingState::GetLocalPosition(int node, const Transform* parent) const
{
    if (node < 0 || node >= kNodeCount)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (const SavedPose* saved = FindSaved(parent))
        return saved->position + RotateVectorByQuat(saved->rotation, m_Positions[node]);
    return m_Positions[node];
}

Quaternionf VRTrackingState::GetLocalRotation(int node, const Transform* parent) const
{
    if (node < 0 || node >= kNodeCount)
        return Quaternionf::identity();
    if (const SavedPose* saved = FindSaved(parent))
        return saved->rotation * m_Rotations[node];
    return m_Rotations[node];
}

Matrix4x4f VRTrackingState::GetEyeViewMatrix(int node, const Transform* parent) const
{
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity();
    // A node out of range keeps the zero pose, but the z flip and the parent's part below still
    // apply.
    if (node >= 0 && node < kNodeCount)
    {
        position = m_Positions[node];
        rotation = m_Rotations[node];
    }
    Matrix4x4f view;
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f rotationMatrix;
    QuaternionToMatrix(Conjugate(rotation), rotationMatrix);
    view *= rotationMatrix;
    view.Translate(-position);
    if (const SavedPose* saved = FindSaved(parent))
    {
        // Works on a copy, as the saved matrix must stay unscaled for the next call. Elements 12
        // to 14 are the translation.
        Matrix4x4f inverse = saved->inverseTR;
        const Vector3f scale = parent->GetWorldScaleLossy();
        inverse[12] *= scale.x;
        inverse[13] *= scale.y;
        inverse[14] *= scale.z;
        view *= inverse;
        view *= parent->GetWorldToLocalMatrixNoScale();
    }
    return view;
}

void VRTrackingState::MoveCamera(Transform& transform)
{
    const int32_t id = transform.GetInstanceID();
    // Saves once only: on later calls the transform already holds a tracked pose, and saving that
    // would lose the pose to restore.
    if (m_Saved.find(id) == m_Saved.end())
    {
        SavedPose saved;
        saved.position = transform.GetLocalPosition();
        saved.rotation = transform.GetLocalRotation();
        saved.inverseTR.SetTRInverse(saved.position, saved.rotation);
        m_Saved.emplace(id, saved);
    }
    const Transform* parent = transform.GetParent();
    transform.SetLocalPositionAndRotation(GetLocalPosition(3, parent), GetLocalRotation(3, parent));
}

void VRTrackingState::RestoreCameraTransforms()
{
    for (const auto& entry : m_Saved)
    {
        // Looked up by ID because the transform may have been destroyed since it was saved; the
        // cast then gives null and the entry is skipped.
        Object* object = Object::IDToPointer(entry.first);
        if (Transform* transform = dynamic_cast<Transform*>(object))
            transform->SetLocalPositionAndRotation(entry.second.position, entry.second.rotation);
    }
    // Emptying the map makes the next MoveCamera save a fresh pose.
    m_Saved.clear();
    ResetNodes();
}

// The common base.

VRDevice::VRDevice() = default;

VRDevice::~VRDevice()
{
    delete_internal(m_TrackingState, kMemVR);
}

void VRDevice::SetTrackingState(VRTrackingState* state)
{
    // Setting the same state again must stop here, or the delete below would free the object being
    // kept.
    if (state == m_TrackingState)
        return;
    delete_internal(m_TrackingState, kMemVR);
    m_TrackingState = state;
}

void VRDevice::RequestReload()
{
    // Asks for the device's own type again with the second argument true, where the script setter
    // passes false.
    RequestVRDevice(static_cast<VRDeviceType>(GetDeviceType()), true);
}

void VRDevice::SetupCamera(Camera* camera)
{
    // Stored first, since PrepareCamera reads it back through GetCamera.
    m_Camera = camera;
    PrepareCamera();
}

void VRDevice::OnEnabledChanged()
{
    if (!m_Enabled)
        RestoreCameraTransforms();
}

void VRDevice::OnRestoreCameraTransforms()
{
    if (m_TrackingState != nullptr)
        m_TrackingState->RestoreCameraTransforms();
}

void VRDevice::SetEnabled(bool enabled)
{
    // Only enabling is refused; a project without VR support can still switch a device off.
    if (!IsVRSupportedByProject() && enabled)
    {
        ZELVA_LOG_WITH_FILE(kNotSupported, __LINE__, kLogModeWarning, 0);
        return;
    }
    // Compares the stored flag, not GetEnabled, which the none and stereo devices override; for
    // them a change here does not alter what GetEnabled reports.
    if (enabled == m_Enabled)
        return;
    // Must precede the hook, which reads the new value to decide whether to restore the cameras.
    m_Enabled = enabled;
    OnEnabledChanged();
}

void VRDevice::SetShowDeviceView(bool show)
{
    if (show == m_ShowDeviceView)
        return;
    m_ShowDeviceView = show;
    OnShowDeviceViewChanged();
}

void VRDevice::SetRenderScale(float scale)
{
    // The comparison is with the stored value, so steps too small to count alone still take effect
    // once their sum passes the tolerance.
    if (std::fabs(scale - m_RenderScale) <= 0.000001f)
        return;
    m_RenderScale = scale;
    OnRenderScaleChanged();
}

// Stereo.

bool VRDeviceStereo::ReadCamera(VRCameraState& out) const
{
    const VRCameraHooks& hooks = GetVRCameraHooks();
    // The tests run in order, so the hook is never called without a camera. On false, callers
    // leave their results as they were.
    return GetCamera() != nullptr && hooks.getState != nullptr && hooks.getState(GetCamera(), out);
}

void VRDeviceStereo::PrepareCamera()
{
    VRCameraState camera;
    if (!ReadCamera(camera))
        return;
    const float half = camera.stereoSeparation * 0.5f;
    for (int eye = 0; eye < 2; ++eye)
    {
        m_Eyes[eye].view = camera.worldToCamera;
        // Element 12 is the view's x translation. With a separation of 0.022, eye 0 gets +0.011
        // and eye 1 gets -0.011; moving the world right puts the eye to the left.
        m_Eyes[eye].view[12] += eye == 0 ? half : -half;
        m_Eyes[eye].projection = camera.projection;
    }
}

void VRDeviceStereo::SetActiveEye(int eye)
{
    if (IsGfxDevice())
        GetGfxDevice().SetStereoTarget(eye);
}

void VRDeviceStereo::OnCameraRendered()
{
    VRCameraState camera;
    if (ReadCamera(camera) && camera.stereoMirrorMode)
        ZELVA_LOG_WITH_FILE("StereoMirrorMode not yet supported with Stereo renderer.", __LINE__,
                            kLogModeWarning, 0);
}

void VRDeviceStereo::GetEyeRenderParameters(VREyeRenderParameters& out, int eye)
{
    // Any value other than 1 means eye 0, so the index stays within the two records.
    const EyeRecord& record = m_Eyes[eye == 1 ? 1 : 0];
    out.view = record.view;
    out.projection = record.projection;
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(record.view, inverse);
    // The view maps world to eye, so the eye's world position is the translation of its inverse.
    out.position = inverse.GetPosition();
    VRCameraState camera;
    if (ReadCamera(camera))
    {
        out.fieldOfView = camera.fieldOfView;
        out.aspect = camera.aspect;
    }
}

void VRDeviceStereo::GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation)
{
    VRCameraState camera;
    if (!ReadCamera(camera))
        return;
    view = camera.worldToCamera;
    separation = -camera.stereoSeparation;
    // Distance to pull the view back so that one frustum serves both eyes. The separation was just
    // negated, so the second minus makes this positive: 0.022 at 60 degrees gives 0.011 / 0.577,
    // about 0.019.
    const float d = (-separation * 0.5f) / std::tan(Deg2Rad(camera.fieldOfView) * 0.5f);
    view[14] -= d;
    // Adding the same distance keeps both clip planes where they were in the world: a near plane
    // of 0.3 becomes about 0.319 from the moved viewpoint.
    projection.SetPerspective(camera.fieldOfView, camera.aspect, camera.nearPlane + d, camera.farPlane + d);
}

bool VRDeviceStereo::GetEnabled() const
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && screen->IsStereoscopic();
}

// Split.

VRDeviceSplit::~VRDeviceSplit()
{
    ReleaseTextures();
}

void VRDeviceSplit::ReleaseTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // A reference to the slot, so that clearing it below lets PrepareCamera fill it again.
    for (VREyeTexture*& texture : m_Textures)
    {
        if (texture == nullptr)
            continue;
        // The pool may be gone when the destructor runs, and an index of -1 means it never
        // supplied a buffer.
        if (pool != nullptr && texture->poolIndex != -1)
            pool->ReleaseTempBuffer(texture->poolIndex);
        delete_internal(texture, kMemVR);
        texture = nullptr;
    }
}

void VRDeviceSplit::PrepareCamera()
{
    VRDeviceStereo::PrepareCamera();
    VRCameraState camera;
    if (!ReadCamera(camera))
        return;
    ScreenManager* screen = GetScreenManagerPtr();
    const int width = screen != nullptr ? screen->GetWidth() : 0;
    const int height = screen != nullptr ? screen->GetHeight() : 0;
    const PlayerSettings* settings = GetPlayerSettings();
    const bool linear = settings != nullptr && settings->m_ActiveColorSpace == 1;
    // Formats of the temporary pool: 0 the default, 2 the default HDR format.
    const int format = camera.hdr ? 2 : 0;
    for (VREyeTexture*& texture : m_Textures)
    {
        // A slot already filled is kept, so another camera set up in the same frame shares the
        // pair, with the size and format chosen for the first.
        if (texture != nullptr)
            continue;
        texture = new (kMemVR, false, 16, __FILE__, __LINE__) VREyeTexture();
        texture->width = width;
        texture->height = height;
        texture->sRGB = linear;
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        {
            RenderTexture* pooled = pool->GetTempBuffer(width, height, kDepthFormat24, format, 0,
                                                        kTempBufferColorSpaceDefault, 1);
            // The pool's buffer is remembered by instance ID, which ReleaseTextures hands back.
            texture->poolIndex = pooled != nullptr ? pooled->GetInstanceID() : -1;
        }
    }
}

void VRDeviceSplit::SetActiveEye(int eye)
{
    VREyeTexture* texture = m_Textures[eye == 1 ? 1 : 0];
    // No texture exists before PrepareCamera has read a camera, or after EndFrame has released the
    // pair.
    if (texture == nullptr)
        return;
    texture->created = true;
    const VRCameraHooks& hooks = GetVRCameraHooks();
    if (GetCamera() != nullptr && hooks.setTargetTexture != nullptr)
        hooks.setTargetTexture(GetCamera(), texture);
}

void VRDeviceSplit::BeginFrame()
{
    // Textures a frame took but did not show go back to the pool.
    ReleaseTextures();
}

void VRDeviceSplit::EndFrame()
{
    // Each eye over its half of the screen: eye 0 on the left, eye 1 on the right.
    for (int eye = 0; eye < 2; ++eye)
    {
        ShownEye& shown = m_Shown[eye];
        // Eye 0 covers 0 to 0.5 and eye 1 covers 0.5 to 1.
        shown.xFrom = float(eye) * 0.5f;
        shown.xTo = shown.xFrom + 0.5f;
        shown.texture = m_Textures[eye] != nullptr ? m_Textures[eye]->textureID : 0;
    }
    // Must follow the loop, which reads the texture IDs; the shown records hold copies and stay
    // readable until the next EndFrame.
    ReleaseTextures();
}
