/*
 * Drives an Oculus head-set through a table of entry points resolved at run time from a plug-in
 * library. Initialize fills the table and installs the tracking state; after that the main-thread
 * methods queue integer codes and frame numbers on the graphics device, and the OnRenderThread
 * methods turn them into kit calls while holding ownership of the real device. Starting a scene
 * initialises the kit, creates its window and then the eye textures; stopping undoes this, with
 * the window going before the kit. Within a frame, BeginFrame raises the frame index that selects
 * each eye's texture, poses move the cameras, and EndFrame submits and waits. The static table and
 * the device's flags are shared by both sides, so the fence waits are part of the ordering.
 */
#include "Runtime/VR/VRDeviceOculus.h"

#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/MathUtility.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/VR/VRModule.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shared by the device and its tracking state, which keeps a pointer to this object. Its contents
// may be replaced by a later Initialize, but its address stays the same, so that pointer sees the
// new entries.
OVRPluginTable s_Table;
VRAdapterIdentifierQuery s_AdapterQuery = nullptr;
VRDirect3D11Hooks s_D3D11Hooks;

const char* const kCapsFailed = "Could not set Oculus caps. VR disabled.";

// Handed to the kit at initialisation as its log callback. Levels up to 1 are logged as plain
// messages and from 2 up as warnings, so a kit message is not raised as an error here.
void LogFromKit(int32_t level, const char* text)
{
    ZELVA_LOG_WITH_FILE(text, __LINE__, level <= 1 ? kLogModeLog : kLogModeWarning, 0);
}

// Writes out even on failure, so a missing symbol leaves a null entry in the table. Callers get
// false as well and can keep resolving.
template <typename Function> bool Resolve(win32::HMODULE module, const char* name, Function& out)
{
    out = reinterpret_cast<Function>(win32::GetProcAddress(module, name));
    if (out != nullptr)
        return true;
    ZELVA_LOG_WITH_FILE(Format("VR: Oculus could not be loaded: Failed to load symbol %s.", name).c_str(),
                        __LINE__, kLogModeWarning, 0);
    return false;
}

// Every entry point in table order; each missing one is logged and the rest still resolved.
bool ResolveTable(win32::HMODULE module, OVRPluginTable& table)
{
    bool ok = true;
    // The &= operator evaluates its right side even when ok is already false; a chain of && would
    // stop at the first missing symbol and leave later ones unreported.
    ok &= Resolve(module, "ovrp_Initialize", table.Initialize);
    ok &= Resolve(module, "ovrp_Shutdown", table.Shutdown);
    ok &= Resolve(module, "ovrp_PreInitialize", table.PreInitialize);
    ok &= Resolve(module, "ovrp_SetupDistortionWindow", table.SetupDistortionWindow);
    ok &= Resolve(module, "ovrp_DestroyDistortionWindow", table.DestroyDistortionWindow);
    ok &= Resolve(module, "ovrp_RecreateEyeTexture", table.RecreateEyeTexture);
    ok &= Resolve(module, "ovrp_ReleaseEyeTexture", table.ReleaseEyeTexture);
    ok &= Resolve(module, "ovrp_GetEyePose", table.GetEyePose);
    ok &= Resolve(module, "ovrp_GetEyeFrustum", table.GetEyeFrustum);
    ok &= Resolve(module, "ovrp_GetEyeTextureSize", table.GetEyeTextureSize);
    ok &= Resolve(module, "ovrp_GetNativePointer", table.GetNativePointer);
    ok &= Resolve(module, "ovrp_GetBufferCount", table.GetBufferCount);
    ok &= Resolve(module, "ovrp_Update", table.Update);
    ok &= Resolve(module, "ovrp_BeginFrame", table.BeginFrame);
    ok &= Resolve(module, "ovrp_EndEye", table.EndEye);
    ok &= Resolve(module, "ovrp_EndFrame", table.EndFrame);
    ok &= Resolve(module, "ovrp_GetString", table.GetString);
    ok &= Resolve(module, "ovrp_GetFloat", table.GetFloat);
    ok &= Resolve(module, "ovrp_SetFloat", table.SetFloat);
    ok &= Resolve(module, "ovrp_SetCaps", table.SetCaps);
    ok &= Resolve(module, "ovrp_GetCaps", table.GetCaps);
    ok &= Resolve(module, "ovrp_RecenterPose", table.RecenterPose);
    ok &= Resolve(module, "ovrp_GetAdapterId", table.GetAdapterId);
    // Looked up without Resolve because its absence is acceptable: nothing is logged, and the
    // older status call below is tried instead. Loading fails only when both are missing.
    table.GetStatus2 =
        reinterpret_cast<OvrpGetStatus2Function>(win32::GetProcAddress(module, "ovrp_GetStatus2"));
    table.GetStatus = nullptr;
    table.usesStatus2 = table.GetStatus2 != nullptr;
    if (!table.usesStatus2)
    {
        table.GetStatus =
            reinterpret_cast<OvrpGetStatusFunction>(win32::GetProcAddress(module, "ovrp_GetStatus"));
        if (table.GetStatus == nullptr)
        {
            ZELVA_LOG_WITH_FILE("VR: Oculus could not be loaded: ovrp_GetStatus.", __LINE__, kLogModeError,
                                0);
            ok = false;
        }
    }
    return ok;
}

// Runs a kit call on the calling (render) thread as the real device's owner.
class RealDeviceOwnership
{
public:
    // The device is looked up once and kept, so the destructor releases the same one that was
    // acquired. With no graphics device the pointer is null and both ends do nothing.
    RealDeviceOwnership() : m_Device(IsGfxDevice() ? &GetRealGfxDevice() : nullptr)
    {
        if (m_Device != nullptr)
            m_Device->AcquireThreadOwnership();
    }
    // Releasing here covers every return path, which the early returns in OnRenderThreadEvent rely
    // on.
    ~RealDeviceOwnership()
    {
        if (m_Device != nullptr)
            m_Device->ReleaseThreadOwnership();
    }
    // A copy would release the same ownership a second time.
    RealDeviceOwnership(const RealDeviceOwnership&) = delete;
    RealDeviceOwnership& operator=(const RealDeviceOwnership&) = delete;

private:
    GfxDevice* m_Device;
};

// Blocks the caller on a fence inserted behind the work queued so far. Callers use it where the
// next step depends on an event having been handled.
void WaitForRenderThread()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.WaitOnCPUFence(device.InsertCPUFence());
}

void InvokeEvent(int code)
{
    if (IsGfxDevice())
        GetGfxDevice().InvokeVRDeviceEvent(code);
}

// The value -1 stands for no device; GetOVRPluginApiCode has no case for it and so maps it to 0.
int CurrentRendererType()
{
    return IsGfxDevice() ? int(GetGfxDevice().GetRenderer()) : -1;
}

// Mirrors the z axis to change handedness: turns about x and y reverse, while a turn about z keeps
// its sense. It must stay paired with the z negation in ToEnginePosition, or positions and
// rotations would disagree.
Quaternionf ToEngineRotation(const OvrpPose& pose)
{
    return Quaternionf(-pose.rotation[0], -pose.rotation[1], pose.rotation[2], pose.rotation[3]);
}

Vector3f ToEnginePosition(const OvrpPose& pose)
{
    return Vector3f(pose.position[0], pose.position[1], -pose.position[2]);
}

// Lives on the stack of MoveCameras and is valid only while the camera visit runs, so the visitor
// must not keep it.
struct MoveContext
{
    VRTrackingState* tracking;
};

// Visitor called for each camera. Cameras that render to no eye (mask 0) or have no transform are
// left where they are, so ordinary scene cameras do not follow the head.
void MoveTrackedCamera(Camera* camera, void* context)
{
    VRCameraState state;
    const VRCameraHooks& hooks = GetVRCameraHooks();
    if (camera == nullptr || hooks.getState == nullptr || !hooks.getState(camera, state))
        return;
    if (state.targetEyeMask == 0 || state.transform == nullptr)
        return;
    static_cast<MoveContext*>(context)->tracking->MoveCamera(*state.transform);
}
} // namespace

// The two kit calls differ in shape: GetStatus2 is asked about one bit, while GetStatus returns
// the whole mask to be tested here. On an empty table both pointers are null and the answer is
// false, which is why IsReady can be called before a load.
bool OVRPluginTable::HasStatus(uint32_t bit) const
{
    if (usesStatus2)
        return GetStatus2 != nullptr && GetStatus2(bit) != 0;
    return GetStatus != nullptr && (GetStatus() & bit) != 0;
}

const OVRPluginTable& GetOVRPluginTable()
{
    return s_Table;
}

int GetOVRPluginApiCode(int renderer)
{
    switch (renderer)
    {
    case kGfxRendererOpenGL:
    case kGfxRendererOpenGLCore:
        return 1;
    case kGfxRendererD3D9:
        return 3;
    case kGfxRendererD3D11:
        return 5;
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
        return 2;
    default:
        return 0;
    }
}

// Groups the textures by eye. With 3 buffers, eye 0 has 0 to 2 and eye 1 has 3 to 5, so eye 1,
// buffer 2 gives 2 + 1 * 3 = 5. Dividing by the count gives the eye back and the remainder gives
// the buffer; the surface methods depend on that inverse.
int GetOculusEyeTextureIndex(int eye, int buffer, int bufferCount)
{
    return buffer + eye * bufferCount;
}

void FitEyeTextureToWindow(int windowWidth, int windowHeight, int textureWidth, int textureHeight,
                           float scale[2], float offset[2])
{
    // Identity values are written first, so a window or texture with no area gives the full
    // texture instead of a division by zero.
    scale[0] = scale[1] = 1.0f;
    offset[0] = offset[1] = 0.0f;
    if (windowWidth <= 0 || windowHeight <= 0 || textureWidth <= 0 || textureHeight <= 0)
        return;
    // The ratio of window aspect to texture aspect decides which axis is cropped. A 1920x1080
    // window and a square texture give c = 1.778, so the vertical scale is 0.5625 with offset
    // 0.21875, showing the middle band. A square window and a 2:1 texture give c = 0.5, so the
    // horizontal scale is 0.5 with offset 0.25.
    const float c = (float(windowWidth) / float(windowHeight)) / (float(textureWidth) / float(textureHeight));
    if (c < 1.0f)
    {
        scale[0] = c;
        offset[0] = (1.0f - c) * 0.5f;
    }
    else
    {
        scale[1] = 1.0f / c;
        offset[1] = (1.0f - 1.0f / c) * 0.5f;
    }
}

float ClampOculusRenderScale(float scale)
{
    // A NaN scale becomes the least one rather than reaching the kit.
    if (!(scale >= 0.01f))
        return 0.01f;
    return std::min(scale, 4.0f);
}

void SetVRAdapterIdentifierQuery(VRAdapterIdentifierQuery query)
{
    s_AdapterQuery = query;
}

void SetVRDirect3D11Hooks(const VRDirect3D11Hooks& hooks)
{
    s_D3D11Hooks = hooks;
}

// Tracking.

void VRTrackingStateOculus::UpdatePoses(int frame)
{
    if (m_Table == nullptr || m_Table->Update == nullptr || m_Table->GetEyePose == nullptr)
        return;
    // The kit is updated for this frame before the eye poses are read, so both eyes come from the
    // same update.
    m_Table->Update(frame);
    Vector3f positions[2];
    Quaternionf rotations[2];
    for (int eye = 0; eye < 2; ++eye)
    {
        const OvrpPose pose = m_Table->GetEyePose(eye);
        positions[eye] = ToEnginePosition(pose);
        rotations[eye] = ToEngineRotation(pose);
        SetNodePose(eye, positions[eye], rotations[eye]);
    }
    // A quaternion and its negation are the same rotation. If the two eyes arrive with opposite
    // signs their sum nearly cancels, so the second is flipped into the first one's hemisphere
    // before adding. The normalised sum is then the rotation half way between them.
    Quaternionf second = rotations[1];
    if (Dot(rotations[0], second) < 0.0f)
        second = -second;
    const Quaternionf halfway = NormalizeSafe(rotations[0] + second);
    const Vector3f middle = (positions[0] + positions[1]) * 0.5f;
    SetNodePose(2, middle, halfway);
    SetNodePose(3, middle, halfway);
}

// The device.

VRDeviceOculus::VRDeviceOculus() = default;

// Repeats the shutdown steps in case they were not run earlier. After a completed shutdown the
// texture list is empty and the kit is no longer ready, so the repeat sends no events.
VRDeviceOculus::~VRDeviceOculus()
{
    BeforeShutdown();
    DestroyEyeTextures();
}

bool VRDeviceOculus::IsReady() const
{
    return s_Table.HasStatus(kOvrpStatusReady);
}

// Narrower than IsReady: the device must also be enabled and the kit must report the head-set. A
// ready kit can therefore still be not present.
bool VRDeviceOculus::IsPresent() const
{
    return GetEnabled() && IsReady() && s_Table.HasStatus(kOvrpStatusPresent);
}

std::string VRDeviceOculus::GetDeviceModel() const
{
    if (!IsPresent() || s_Table.GetString == nullptr)
        return std::string();
    const char* model = s_Table.GetString(kOvrpStringModel);
    return model != nullptr ? std::string(model) : std::string();
}

void* VRDeviceOculus::GetNativePtr() const
{
    return IsPresent() && s_Table.GetNativePointer != nullptr ? s_Table.GetNativePointer() : nullptr;
}

void VRDeviceOculus::Recenter()
{
    if (IsReady() && s_Table.RecenterPose != nullptr)
        s_Table.RecenterPose();
}

const uint32_t* VRDeviceOculus::GetGraphicsAdapterId()
{
    return s_Table.GetAdapterId != nullptr ? s_Table.GetAdapterId() : nullptr;
}

bool VRDeviceOculus::Initialize()
{
    // A table of an earlier load is not used for this one, whatever happens below.
    s_Table = OVRPluginTable();
    win32::HMODULE module = nullptr;
    FindNativePlugin(GetPluginName().c_str(), &module);
    if (module == nullptr)
        return false;
    // Resolved into a local table and copied only when complete, so a library with missing symbols
    // leaves the shared table empty and HasStatus answering false.
    OVRPluginTable table;
    if (!ResolveTable(module, table))
        return false;
    s_Table = table;
    if (s_Table.PreInitialize() == 0)
        return false;
    SetTrackingState(new (kMemVR, false, 16, __FILE__, __LINE__) VRTrackingStateOculus(&s_Table));
    return true;
}

void VRDeviceOculus::AfterGraphicsInitialized()
{
    uint32_t current[2] = {0, 0};
    // The message appears only when both sides can be compared: the kit names an adapter, a query
    // is installed and the query succeeds. A difference in either half counts as another adapter.
    if (const uint32_t* wanted = GetGraphicsAdapterId())
        if (s_AdapterQuery != nullptr && s_AdapterQuery(current) &&
            (wanted[0] != current[0] || wanted[1] != current[1]))
            ZELVA_LOG_WITH_FILE(
                "[VR Oculus] Must relaunch zelva in order for oculus to obtain correct graphics resources.",
                __LINE__, kLogModeError, 0);
    PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && GetQualitySettings() != nullptr)
    {
        settings->runInBackground = false;
        settings->d3d11FullscreenMode = 1;
    }
}

void VRDeviceOculus::BeforeShutdown()
{
    DestroyEyeTextures();
    if (IsGfxDevice() && IsReady())
    {
        InvokeEvent(-4);
        InvokeEvent(-2);
        // Both events need this object and the kit, so they must be finished before the caller
        // goes on to tear either down.
        WaitForRenderThread();
    }
}

void VRDeviceOculus::OnStartForScene()
{
    if (!IsWorldPlaying() || GetVRPlayerPause() != kVRPlayerRunning)
        RequestReload();
    RestoreCameraTransforms();
    // Event -1 initialises the kit and -3 creates its window. The order matters because the window
    // handler does nothing until the kit is ready.
    InvokeEvent(-1);
    InvokeEvent(-3);
    // The presence test below reads the kit's status, which is meaningful only after the queued
    // initialisation has run.
    WaitForRenderThread();
    if (IsPresent())
    {
        MakeEyeTextures();
        ReadEyeFrustum();
    }
    else
        ClearEnabledField();
}

void VRDeviceOculus::OnStopForScene()
{
    RestoreCameraTransforms();
    DestroyEyeTextures();
    // The window goes before the kit: the handler of -4 acts only while the kit is ready, so
    // shutting down first would leave m_WindowCreated set and a later -3 would create no window.
    InvokeEvent(-4);
    InvokeEvent(-2);
}

void VRDeviceOculus::OnSetWindowPaused(bool paused)
{
    if (!paused && IsGfxDevice() && !GetGfxDevice().HandleInvalidState())
        ZELVA_LOG_WITH_FILE(
            "Could not recreate Oculus VR window because GfxDevice is in an invalid state (device lost)",
            __LINE__, kLogModeLog, 0);
    // Pausing removes the kit's window and resuming creates it again. The handlers check
    // m_WindowCreated, so repeated notifications do not create or destroy it twice.
    InvokeEvent(paused ? -4 : -3);
}

void VRDeviceOculus::OnEnabledChanged()
{
    if (GetEnabled())
    {
        // Enabling with a kit that is not ready asks for a reload, whereas a ready kit without a
        // head-set drops the enabled field again.
        if (!IsReady())
            RequestReload();
        else if (!s_Table.HasStatus(kOvrpStatusPresent))
            ClearEnabledField();
    }
    VRDevice::OnEnabledChanged();
}

void VRDeviceOculus::OnRenderScaleChanged()
{
    if (!IsActive())
        return;
    s_Table.SetFloat(kOvrpFloatEyeTextureScale, 1.0f);
    s_Table.SetFloat(kOvrpFloatRenderScale, ClampOculusRenderScale(GetRenderScale()));
    // The old textures must go first, because MakeEyeTextures returns early while the first one
    // exists. Making them anew also asks the kit for the sizes at the new scale.
    DestroyEyeTextures();
    MakeEyeTextures();
}

void VRDeviceOculus::MakeEyeTextures()
{
    // The first texture stands for the whole set, so repeated calls keep the existing textures.
    if (!m_EyeTextures.empty() && m_EyeTextures[0] != nullptr && m_EyeTextures[0]->created)
        return;
    if (s_Table.GetBufferCount == nullptr)
        return;
    // A kit that reports no buffers gets none, and one that reports an absurd count is held
    // to a sane number of textures.
    m_BufferCount = std::clamp(s_Table.GetBufferCount(), 0, 64);
    for (VREyeTexture* texture : m_EyeTextures)
        delete_internal(texture, kMemVR);
    // Slots start as null and stay null if setting the caps fails below. Readers must therefore
    // test the pointer as well as the index.
    m_EyeTextures.assign(size_t(m_BufferCount) * 2, nullptr);

    const PlayerSettings* settings = GetPlayerSettings();
    const bool linear = settings != nullptr && settings->m_ActiveColorSpace == 1;
    uint32_t caps = s_Table.GetCaps();
    // Bit 0x1 follows the colour space choice in both directions, so a value left from an earlier
    // setting is cleared too. The other bits, apart from 0x200, keep what the kit reported.
    caps = linear ? (caps | 0x1u) : (caps & ~0x1u);
    caps &= ~0x200u;
    if (s_Table.SetCaps(caps) == 0)
    {
        ZELVA_LOG_WITH_FILE(kCapsFailed, __LINE__, kLogModeWarning, 0);
        SetEnabled(false);
        return;
    }
    int antiAliasing = 1;
    if (const QualitySettings* quality = GetQualitySettings())
        antiAliasing = std::max(1, int(quality->GetCurrent().antiAliasing));
    for (size_t i = 0; i < m_EyeTextures.size(); ++i)
    {
        // The divisor cannot be zero here, since with no buffers the list is empty and the loop
        // does not run. With 2 buffers, indices 0 and 1 belong to eye 0 and 2 and 3 to eye 1.
        const int eye = int(i) / m_BufferCount;
        const OvrpSize size = s_Table.GetEyeTextureSize(eye);
        VREyeTexture* texture = new (kMemVR, false, 16, __FILE__, __LINE__) VREyeTexture();
        texture->width = size.width;
        texture->height = size.height;
        texture->sRGB = linear;
        texture->antiAliasing = antiAliasing;
        // This ID is the link to the graphics device: CreateEyeTextureSurface later finds the slot
        // by comparing it with the surface's ID.
        texture->textureID = GfxDevice::CreateTextureID();
        texture->created = true;
        m_EyeTextures[i] = texture;
        WaitForRenderThread();
    }
}

// The device owns the texture records and deletes them, after giving back the ID each one holds.
// Surfaces are only borrowed, so their pointers are dropped without being deleted.
void VRDeviceOculus::DestroyEyeTextures()
{
    for (VREyeTexture* texture : m_EyeTextures)
    {
        if (texture == nullptr)
            continue;
        if (IsGfxDevice())
            GetGfxDevice().FreeTextureID(texture->textureID);
        delete_internal(texture, kMemVR);
    }
    m_EyeTextures.clear();
    m_EyeSurfaces.clear();
}

const VREyeTexture* VRDeviceOculus::GetEyeTexture(int index) const
{
    return index >= 0 && index < int(m_EyeTextures.size()) ? m_EyeTextures[size_t(index)] : nullptr;
}

// Only eye 0 is read and its values serve both eyes. The aspect is a ratio of half-angle tangents,
// not of angles: 100 degrees across and 90 down gives 1.192 / 1 = 1.19, where dividing the angles
// would give 1.11. A zero vertical angle keeps the previous aspect.
void VRDeviceOculus::ReadEyeFrustum()
{
    if (s_Table.GetEyeFrustum == nullptr)
        return;
    const OvrpFrustum frustum = s_Table.GetEyeFrustum(0);
    m_FieldOfView = frustum.verticalFov * kRad2Deg;
    const float vertical = std::tan(frustum.verticalFov * 0.5f);
    if (vertical != 0.0f)
        m_Aspect = std::tan(frustum.horizontalFov * 0.5f) / vertical;
}

void VRDeviceOculus::MoveCameras(int frame)
{
    VRTrackingState* tracking = GetTrackingState();
    if (tracking == nullptr)
        return;
    // Poses are refreshed before the cameras are visited, since each camera is moved from the
    // stored nodes.
    tracking->UpdatePoses(frame);
    const VRCameraHooks& hooks = GetVRCameraHooks();
    if (hooks.visitCameras == nullptr)
        return;
    MoveContext context{tracking};
    hooks.visitCameras(&MoveTrackedCamera, &context);
}

void VRDeviceOculus::BeginFrame()
{
    if (!IsActive() || !IsWorldPlaying() || m_EyeTextures.empty())
        return;
    // Raised before the event is sent, so the first frame is 1 and the kit sees the same number
    // that later selects the textures. A non-negative code is what marks the event as a frame
    // begin.
    ++m_FrameIndex;
    InvokeEvent(m_FrameIndex);
    m_FrameBegunMain = true;
}

void VRDeviceOculus::UpdatePoses()
{
    if (!IsReady())
        return;
    if (IsActive())
    {
        // Set below while the kit is ready but the device is neither active nor present. Once the
        // device is active again, the flag causes one reload and is cleared.
        if (m_ReloadNeeded)
        {
            m_ReloadNeeded = false;
            RequestReload();
        }
        if (IsWorldPlaying() && GetVRPlayerPause() == kVRPlayerRunning)
        {
            ReadEyeFrustum();
            // Before BeginFrame the poses are for the coming frame, after it for the current one.
            // With index 7 and no frame begun the kit is asked for 8; once BeginFrame has raised
            // the index to 8 it is asked for 8 again.
            MoveCameras(m_FrameBegunMain ? m_FrameIndex : m_FrameIndex + 1);
        }
    }
    else if (!IsPresent())
        m_ReloadNeeded = true;
}

void VRDeviceOculus::PrepareCamera()
{
    if (IsActive())
        UpdatePoses();
}

void VRDeviceOculus::EndEye(int eye)
{
    if (IsActive() && IsWorldPlaying() && IsGfxDevice())
        GetGfxDevice().InvokeVRDeviceQuery(eye);
}

void VRDeviceOculus::EndFrame()
{
    if (!m_FrameBegunMain || !IsActive() || !IsWorldPlaying())
        return;
    if (GetShowDeviceView() && m_BufferCount > 0)
    {
        // The shown view is eye 0 in this frame's buffer, the same index SetActiveEye computes.
        // With frame 7 and 3 buffers that is texture 1.
        const VREyeTexture* texture =
            GetEyeTexture(GetOculusEyeTextureIndex(0, m_FrameIndex % m_BufferCount, m_BufferCount));
        ScreenManager* screen = GetScreenManagerPtr();
        if (texture != nullptr && screen != nullptr)
            FitEyeTextureToWindow(screen->GetWidth(), screen->GetHeight(), texture->width, texture->height,
                                  m_LastViewScale, m_LastViewOffset);
    }
    if (IsGfxDevice())
        GetGfxDevice().InvokeVRDeviceUpdate(m_FrameIndex);
    // Cleared so that a second EndFrame without a new BeginFrame submits nothing. The wait after
    // it keeps the main thread from starting the next frame while this one is still being
    // submitted.
    m_FrameBegunMain = false;
    WaitForRenderThread();
}

// Codes from 0 up are frame numbers to begin. Of the negative ones, -1 initialises the kit, -2
// shuts it down, -3 creates its window and -4 destroys it; others are ignored.
void VRDeviceOculus::OnRenderThreadEvent(int code)
{
    // Only a device whose kit loaded gets events; a table left empty answers none.
    if (s_Table.Initialize == nullptr)
        return;
    if (code >= 0)
    {
        m_FrameBegunRender = true;
        RealDeviceOwnership owner;
        s_Table.BeginFrame(code);
        return;
    }
    switch (code)
    {
    case -1:
    {
        // A kit that is already ready is left as it is, so starting another scene does not
        // initialise it twice.
        if (IsReady())
            return;
        RealDeviceOwnership owner;
        const int api = GetOVRPluginApiCode(CurrentRendererType());
        if (s_Table.Initialize(api, &LogFromKit) == 0)
        {
            ZELVA_LOG_WITH_FILE("Bad config or LibOVR not found. VR disabled.", __LINE__, kLogModeWarning, 0);
            SetEnabled(false);
            return;
        }

        // The kit gets the clamped scale here too, as OnRenderScaleChanged sends it.
        s_Table.SetFloat(kOvrpFloatRenderScale, ClampOculusRenderScale(GetRenderScale()));
        uint32_t caps = s_Table.GetCaps();
        // OpenGL starts from no caps at all, Direct3D 9 and 11 add bit 0x4 to those reported, and
        // other back ends pass the reported caps back unchanged.
        if (api == 1)
            caps = 0;
        else if (api == 3 || api == 5)
            caps |= 0x4u;
        if (s_Table.SetCaps(caps) != 0)
        {
            s_Table.Update(-1);
            if (IsGfxDevice())
                GetRealGfxDevice().SetMaxBufferedFrames(0);
        }
        else
        {
            ZELVA_LOG_WITH_FILE(kCapsFailed, __LINE__, kLogModeWarning, 0);
            SetEnabled(false);
        }
        return;
    }
    case -2:
    {
        RealDeviceOwnership owner;
        if (IsReady())
            s_Table.Shutdown();
        return;
    }
    case -3:
    {
        RealDeviceOwnership owner;
        // The flag records the kit's own answer, so a failed setup stays false and a later -3
        // tries again.
        if (!m_WindowCreated && IsReady())
            m_WindowCreated = s_Table.SetupDistortionWindow() != 0;
        return;
    }
    case -4:
    {
        RealDeviceOwnership owner;
        if (m_WindowCreated && IsReady())
        {
            s_Table.DestroyDistortionWindow();
            m_WindowCreated = false;
        }
        return;
    }
    default:
        return;
    }
}

void* VRDeviceOculus::OnRenderThreadEndEye(int eye)
{
    if (s_Table.EndEye == nullptr)
        return nullptr;
    RealDeviceOwnership owner;
    s_Table.EndEye(eye);
    return nullptr;
}

void VRDeviceOculus::OnRenderThreadEndFrame(int frame)
{
    // Nothing is submitted until the eye textures exist and a begin event has been handled on this
    // thread.
    if (m_EyeTextures.empty() || m_EyeTextures[0] == nullptr || !m_EyeTextures[0]->created ||
        !m_FrameBegunRender || s_Table.EndFrame == nullptr)
        return;
    {
        // The inner block ends the ownership before the final flush below; the flush and GPU wait
        // ahead of EndFrame happen while it is still held.
        RealDeviceOwnership owner;
        if (s_D3D11Hooks.flushAndWaitForGpu != nullptr)
            s_D3D11Hooks.flushAndWaitForGpu();
        s_Table.EndFrame(frame);
    }
    if (s_D3D11Hooks.flush != nullptr)
        s_D3D11Hooks.flush();
}

void VRDeviceOculus::SetActiveEye(int eye)
{
    if (m_BufferCount <= 0)
        return;
    m_ActiveEyeTexture = GetOculusEyeTextureIndex(eye, m_FrameIndex % m_BufferCount, m_BufferCount);
    const VRCameraHooks& hooks = GetVRCameraHooks();
    if (GetCamera() != nullptr && hooks.setTargetTexture != nullptr)
        hooks.setTargetTexture(GetCamera(), GetEyeTexture(m_ActiveEyeTexture));
}

bool VRDeviceOculus::CreateEyeTextureSurface(int api, RenderSurfaceBase* surface, int unused, int last)
{
    if (surface == nullptr || m_BufferCount <= 0)
        return false;
    // Kept parallel to m_EyeTextures, so one index names both a texture and its surface.
    m_EyeSurfaces.resize(m_EyeTextures.size(), nullptr);
    for (size_t i = 0; i < m_EyeTextures.size(); ++i)
    {
        if (m_EyeTextures[i] == nullptr || m_EyeTextures[i]->textureID != surface->textureID)
            continue;
        m_EyeSurfaces[i] = surface;
        const int eye = int(i) / m_BufferCount;
        const int buffer = int(i) % m_BufferCount;
        // The sRGB flag is bit 2 of the surface flags: flags of 4 give 1, flags of 3 give 0.
        const int sRGB = int((surface->flags >> 2) & 1u);
        return s_Table.RecreateEyeTexture(eye, buffer, api, surface->width, surface->height, surface->samples,
                                          sRGB, last) != 0;
    }
    return false;
}

bool VRDeviceOculus::ReleaseEyeTextureSurface(int unused, RenderSurfaceBase* surface)
{
    if (surface == nullptr || m_BufferCount <= 0)
        return false;
    for (size_t i = 0; i < m_EyeSurfaces.size(); ++i)
    {
        if (m_EyeSurfaces[i] != surface)
            continue;
        // The slot is emptied only when the kit reports success, so after a failed release the
        // surface is still recorded and can be tried again.
        if (s_Table.ReleaseEyeTexture(int(i) / m_BufferCount, int(i) % m_BufferCount) != 0)
            m_EyeSurfaces[i] = nullptr;
    }
    return false;
}

void VRDeviceOculus::GetEyeRenderParameters(VREyeRenderParameters& out, int eye)
{
    VRCameraState camera;
    const VRCameraHooks& hooks = GetVRCameraHooks();
    const bool hasCamera =
        GetCamera() != nullptr && hooks.getState != nullptr && hooks.getState(GetCamera(), camera);
    // Tracked poses are relative to the camera's parent, not to the camera, whose own transform is
    // already moved by the head. Using the camera itself would apply the head motion twice.
    const Transform* parent =
        hasCamera && camera.transform != nullptr ? camera.transform->GetParent() : nullptr;
    if (VRTrackingState* tracking = GetTrackingState())
        out.view = tracking->GetEyeViewMatrix(eye, parent);
    out.projection.SetPerspective(m_FieldOfView, m_Aspect, camera.nearPlane, camera.farPlane);
    // The view matrix maps world to eye, so the eye's world position is the translation of its
    // inverse. Without a tracking state, out.view keeps what it held on entry and the position
    // follows from that.
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(out.view, inverse);
    out.position = inverse.GetPosition();
    out.fieldOfView = m_FieldOfView;
    out.aspect = m_Aspect;
}

void VRDeviceOculus::GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation)
{
    VRTrackingState* tracking = GetTrackingState();
    if (tracking == nullptr)
        return;
    VRCameraState camera;
    const VRCameraHooks& hooks = GetVRCameraHooks();
    const bool hasCamera =
        GetCamera() != nullptr && hooks.getState != nullptr && hooks.getState(GetCamera(), camera);
    const Transform* parent =
        hasCamera && camera.transform != nullptr ? camera.transform->GetParent() : nullptr;
    view = tracking->GetEyeViewMatrix(2, parent);
    const Vector3f left = tracking->GetLocalPosition(0, nullptr);
    const Vector3f right = tracking->GetLocalPosition(1, nullptr);
    const Vector3f axis =
        RotateVectorByQuat(tracking->GetLocalRotation(2, nullptr), Vector3f(1.0f, 0.0f, 0.0f));
    // Only the part of the eye offset along the head's right axis counts, and the absolute value
    // makes the order of the eyes irrelevant.
    separation = std::fabs(Dot(right - left, axis));
    // One culling view stands in for both eyes by moving back from the midpoint. With eyes 0.064
    // apart and a 90 degree field of view, d = 0.032 / tan(45) = 0.032; at 60 degrees it is about
    // 0.055.
    const float d = (separation * 0.5f) / std::tan(Deg2Rad(m_FieldOfView) * 0.5f);
    // Moves the view back by d along its own depth axis. Near and far grow by the same d, so both
    // planes stay where they were in the scene.
    view[14] -= d;
    projection.SetPerspective(m_FieldOfView, m_Aspect, camera.nearPlane + d, camera.farPlane + d);
}

void VRDeviceOculus::GetLocalPosition(Vector3f& out, int node) const
{
    const VRTrackingState* tracking = GetTrackingState();
    out = tracking != nullptr ? tracking->GetLocalPosition(node, nullptr) : Vector3f(0.0f, 0.0f, 0.0f);
}

void VRDeviceOculus::GetLocalRotation(Quaternionf& out, int node) const
{
    const VRTrackingState* tracking = GetTrackingState();
    out = tracking != nullptr ? tracking->GetLocalRotation(node, nullptr) : Quaternionf::identity();
}
