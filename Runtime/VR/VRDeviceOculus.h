#pragma once
// The head-mounted display device over the head-set kit library "OVRPlugin", found and
// loaded like a native plug-in and used through the entry points it exports. Each eye renders
// into its own set of textures (two per kit buffer), the stereo cameras follow the tracked
// head, and frame begin, eye end and frame end reach the kit on the render thread through the
// graphics device (InvokeVRDeviceEvent / Query / Update).

#include "Platform/OVRPlugin/OVRPluginInterface.h"
#include "Runtime/VR/VRDevice.h"

#include <vector>

// The kit's entry points, resolved by name (one table per process).
struct OVRPluginTable
{
    OvrpInitializeFunction Initialize = nullptr;
    OvrpShutdownFunction Shutdown = nullptr;
    OvrpPreInitializeFunction PreInitialize = nullptr;
    OvrpSetupDistortionWindowFunction SetupDistortionWindow = nullptr;
    OvrpDestroyDistortionWindowFunction DestroyDistortionWindow = nullptr;
    OvrpRecreateEyeTextureFunction RecreateEyeTexture = nullptr;
    OvrpReleaseEyeTextureFunction ReleaseEyeTexture = nullptr;
    OvrpGetEyePoseFunction GetEyePose = nullptr;
    OvrpGetEyeFrustumFunction GetEyeFrustum = nullptr;
    OvrpGetEyeTextureSizeFunction GetEyeTextureSize = nullptr;
    OvrpGetNativePointerFunction GetNativePointer = nullptr;
    OvrpGetBufferCountFunction GetBufferCount = nullptr;
    OvrpUpdateFunction Update = nullptr;
    OvrpBeginFrameFunction BeginFrame = nullptr;
    OvrpEndEyeFunction EndEye = nullptr;
    OvrpEndFrameFunction EndFrame = nullptr;
    OvrpGetStringFunction GetString = nullptr;
    OvrpGetFloatFunction GetFloat = nullptr;
    OvrpSetFloatFunction SetFloat = nullptr;
    OvrpSetCapsFunction SetCaps = nullptr;
    OvrpGetCapsFunction GetCaps = nullptr;
    OvrpRecenterPoseFunction RecenterPose = nullptr;
    OvrpGetAdapterIdFunction GetAdapterId = nullptr;
    OvrpGetStatus2Function GetStatus2 = nullptr;
    OvrpGetStatusFunction GetStatus = nullptr;
    bool usesStatus2 = false;

    // The status bit (kOvrpStatusReady, kOvrpStatusPresent); false before the table is filled.
    bool HasStatus(uint32_t bit) const;
};
const OVRPluginTable& GetOVRPluginTable();

// The graphics API code the kit is initialised with: OpenGL and OpenGL core 1, Direct3D 9 3,
// Direct3D 11 5, OpenGL ES 2 and 3 2, others 0.
int GetOVRPluginApiCode(int renderer);
// Index of the texture of eye and buffer among the eye textures: buffer + eye * bufferCount.
int GetOculusEyeTextureIndex(int eye, int buffer, int bufferCount);
// "_MainTex" scale and offset that fit a texture into the window by aspect.
void FitEyeTextureToWindow(int windowWidth, int windowHeight, int textureWidth, int textureHeight,
                           float scale[2], float offset[2]);
// The render scale the kit is given: clamped to 0.01 to 4.0.
float ClampOculusRenderScale(float scale);

// The identifier (two halves) of the adapter the graphics device uses, when the back end
// knows one; the player or the Direct3D back end installs it.
typedef bool (*VRAdapterIdentifierQuery)(uint32_t halves[2]);
void SetVRAdapterIdentifierQuery(VRAdapterIdentifierQuery query);

// The Direct3D 11 work around the kit's end of frame, on the render thread: before it, flush
// the immediate context and wait for the GPU to finish (an event query polled every 0.5 ms,
// at most 2000 times); after the device's ownership is released, flush once more. The player
// installs them; each does nothing while no Direct3D 11 device is in use.
struct VRDirect3D11Hooks
{
    void (*flushAndWaitForGpu)() = nullptr;
    void (*flush)() = nullptr;
};
void SetVRDirect3D11Hooks(const VRDirect3D11Hooks& hooks);

class VRTrackingStateOculus : public VRTrackingState
{
public:
    explicit VRTrackingStateOculus(const OVRPluginTable* table) : m_Table(table) { ResetNodes(); }
    // "ovrp_Update", then the eye poses into nodes 0 and 1 (converted to the engine's
    // handedness), their midpoint and half-way rotation into nodes 2 and 3.
    void UpdatePoses(int frame) override;

private:
    const OVRPluginTable* m_Table;
};

class VRDeviceOculus : public VRDevice
{
public:
    VRDeviceOculus();
    ~VRDeviceOculus() override;

    const uint32_t* GetGraphicsAdapterId() override;
    void BeginFrame() override;
    void UpdatePoses() override;
    void EndEye(int eye) override;
    void EndFrame() override;
    void AfterGraphicsInitialized() override;
    void BeforeShutdown() override;
    void OnRenderThreadEvent(int code) override;
    void* OnRenderThreadEndEye(int eye) override;
    void OnRenderThreadEndFrame(int frame) override;
    void SetActiveEye(int eye) override;
    bool CreateEyeTextureSurface(int api, RenderSurfaceBase* surface, int unused, int last) override;
    bool ReleaseEyeTextureSurface(int unused, RenderSurfaceBase* surface) override;
    void GetEyeRenderParameters(VREyeRenderParameters& out, int eye) override;
    void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) override;
    bool PacesFrames() const override { return IsActive(); }
    bool RendersToEyeTextures() const override { return true; }
    std::string GetPluginName() const override { return "OVRPlugin"; }

    int GetDeviceType() const override { return kVRDeviceOculus; }
    std::string GetDeviceModel() const override;
    bool Initialize() override;
    void PrepareCamera() override;
    void OnEnabledChanged() override;
    void OnRenderScaleChanged() override;
    void OnStartForScene() override;
    void OnStopForScene() override;
    void OnSetWindowPaused(bool paused) override;
    bool IsPresent() const override;
    void* GetNativePtr() const override;
    void GetLocalPosition(Vector3f& out, int node) const override;
    void GetLocalRotation(Quaternionf& out, int node) const override;
    void Recenter() override;

    // State the tests read.
    int GetFrameIndex() const { return m_FrameIndex; }
    int GetBufferCount() const { return m_BufferCount; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetAspect() const { return m_Aspect; }
    bool IsDistortionWindowCreated() const { return m_WindowCreated; }
    int GetEyeTextureCount() const { return int(m_EyeTextures.size()); }
    const VREyeTexture* GetEyeTexture(int index) const;
    // The eye-texture index SetActiveEye chose last (-1 before).
    int GetActiveEyeTextureIndex() const { return m_ActiveEyeTexture; }
    // The "_MainTex" scale and offset the last shown device view used.
    const float* GetLastViewScale() const { return m_LastViewScale; }
    const float* GetLastViewOffset() const { return m_LastViewOffset; }

private:
    bool IsReady() const;
    void MakeEyeTextures();
    void DestroyEyeTextures();
    void ReadEyeFrustum();
    void MoveCameras(int frame);
    void RunOnRenderThread(int code);

    std::vector<VREyeTexture*> m_EyeTextures;
    std::vector<RenderSurfaceBase*> m_EyeSurfaces;
    float m_FieldOfView = 60.0f;
    float m_Aspect = 1.7777778f;
    int m_FrameIndex = 0;
    int m_BufferCount = 0;
    bool m_FrameBegunMain = false;
    bool m_FrameBegunRender = false;
    bool m_WindowCreated = false;
    bool m_ReloadNeeded = false;
    int m_ActiveEyeTexture = -1;
    float m_LastViewScale[2] = {1.0f, 1.0f};
    float m_LastViewOffset[2] = {0.0f, 0.0f};
};
