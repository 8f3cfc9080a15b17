#pragma once
// The VR devices' common base and the three devices that need no head-set kit: none, stereo
// (the graphics device's stereo buffers) and split (each eye into a texture, both shown side
// by side). The Oculus device is in VRDeviceOculus.h. Main thread unless noted.

#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"

#include <cstdint>
#include <map>
#include <string>

class Transform;

// A fixed int underneath: a script's value outside the types is held as it is (and gets the
// none device), and VRModule.h declares the type without this header.
enum VRDeviceType : int
{
    kVRDeviceNone = 0,
    kVRDeviceStereo = 1,
    kVRDeviceSplit = 2,
    kVRDeviceOculus = 3,
    kVRDeviceMorpheus = 4, // a name only: requesting it gives the none device
    kVRDeviceTypeCount = 5
};

// "none", "stereo", "split", "oculus", "morpheus"; "unknown" for any other value.
const char* GetDeviceTypeName(int type);

// What the devices read of a stereo camera. This build has no camera component: the camera
// subsystem answers through VRCameraHooks, and without hooks a device sees no camera.
struct VRCameraState
{
    Transform* transform = nullptr; // the camera's own transform
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    float fieldOfView = 60.0f; // degrees
    float aspect = 1.0f;
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    float stereoSeparation = 0.022f;
    int targetEyeMask = 3;
    bool stereoMirrorMode = false;
    bool hdr = false;
};

// An eye texture a device renders one eye into.
struct VREyeTexture
{
    int width = 0;
    int height = 0;
    TextureID textureID = 0;
    bool created = false;
    bool sRGB = false;
    int antiAliasing = 1;
    int poolIndex = -1; // instance ID of the temporary pool's render texture, -1 when not pooled
};

struct VRCameraHooks
{
    // The camera's state; false when the camera cannot be read.
    bool (*getState)(Camera* camera, VRCameraState& out) = nullptr;
    // Sets (null: restores) the camera's target texture.
    void (*setTargetTexture)(Camera* camera, const VREyeTexture* texture) = nullptr;
    // Visits the render manager's cameras.
    void (*visitCameras)(void (*visit)(Camera* camera, void* context), void* context) = nullptr;
};
void SetVRCameraHooks(const VRCameraHooks& hooks);
const VRCameraHooks& GetVRCameraHooks();

// The tracked poses of the four nodes (0 and 1 the eyes, 2 and 3 the point between them) and
// the camera transforms that tracking moved, with their poses before the first move.
class VRTrackingState
{
public:
    enum
    {
        kNodeCount = 4
    };
    virtual ~VRTrackingState() = default;

    // Refreshes the node poses for the frame (nothing here; the Oculus state asks the kit).
    virtual void UpdatePoses(int frame) {}

    void ResetNodes();
    void SetNodePose(int node, const Vector3f& position, const Quaternionf& rotation);
    // The node pose, relative to the parent's saved pose when it has one; a node above 3 gives
    // (0, 0, 0) and identity.
    Vector3f GetLocalPosition(int node, const Transform* parent) const;
    Quaternionf GetLocalRotation(int node, const Transform* parent) const;
    // Scale (1, 1, -1) times the rotation of the node rotation's conjugate, translated by the
    // negated node position; with a saved parent pose, times the saved inverse matrix (its
    // translation scaled by the parent's world scale) and the parent's world-to-local matrix
    // without scale.
    Matrix4x4f GetEyeViewMatrix(int node, const Transform* parent) const;

    // Saves the transform's pose the first time, then sets its local pose to node 3's
    // relative to its parent.
    void MoveCamera(Transform& transform);
    // Puts every saved transform that still exists back, forgets them and resets the nodes.
    void RestoreCameraTransforms();
    size_t GetSavedPoseCount() const { return m_Saved.size(); }

private:
    struct SavedPose
    {
        Vector3f position;
        Quaternionf rotation;
        Matrix4x4f inverseTR;
    };
    const SavedPose* FindSaved(const Transform* transform) const;

    Vector3f m_Positions[kNodeCount];
    Quaternionf m_Rotations[kNodeCount];
    std::map<int32_t, SavedPose> m_Saved;
};

class VRDevice : public IVRDevice
{
public:
    VRDevice();
    ~VRDevice() override;

    void RequestReload() override;
    void SetupCamera(Camera* camera) override;
    void StartForScene() override { OnStartForScene(); }
    void StopForScene() override { OnStopForScene(); }
    void SetPause(bool paused) override { OnSetWindowPaused(paused); }
    void RestoreCameraTransforms() override { OnRestoreCameraTransforms(); }
    void AfterCameraRendered() override { OnCameraRendered(); }
    bool PacesFrames() const override { return false; }
    bool IsActive() const override { return GetEnabled() && IsPresent(); }
    bool GetEnabled() const override { return m_Enabled; }
    std::string GetDeviceName() const override { return GetDeviceTypeName(GetDeviceType()); }

    virtual int GetDeviceType() const = 0;
    virtual std::string GetDeviceModel() const { return std::string(); }
    virtual bool Initialize() { return true; }
    virtual void PrepareCamera() {}
    virtual void OnCameraRendered() {}
    virtual void OnEnabledChanged();
    virtual void OnShowDeviceViewChanged() {}
    virtual void OnRenderScaleChanged() {}
    virtual void OnStartForScene() {}
    virtual void OnStopForScene() {}
    virtual void OnSetWindowPaused(bool paused) {}
    virtual void OnRestoreCameraTransforms();
    virtual bool IsPresent() const { return true; }
    virtual void* GetNativePtr() const { return nullptr; }
    virtual void GetLocalPosition(Vector3f& out, int node) const { out = Vector3f(0.0f, 0.0f, 0.0f); }
    virtual void GetLocalRotation(Quaternionf& out, int node) const { out = Quaternionf::identity(); }
    virtual void Recenter() {}

    // "Virtual Reality is not supported ..." when enabling in a project without VR; else
    // stores a changed flag and calls OnEnabledChanged.
    void SetEnabled(bool enabled);
    void SetShowDeviceView(bool show);
    // Stores a value that differs by more than 0.000001 and calls OnRenderScaleChanged.
    void SetRenderScale(float scale);
    bool GetShowDeviceView() const { return m_ShowDeviceView; }
    float GetRenderScale() const { return m_RenderScale; }
    Camera* GetCamera() const { return m_Camera; }
    VRTrackingState* GetTrackingState() const { return m_TrackingState; }

protected:
    // Takes ownership (deleted with the device).
    void SetTrackingState(VRTrackingState* state);
    // Clears the enabled field without OnEnabledChanged.
    void ClearEnabledField() { m_Enabled = false; }

private:
    VRTrackingState* m_TrackingState = nullptr;
    Camera* m_Camera = nullptr;
    bool m_Enabled = true;
    bool m_ShowDeviceView = true;
    float m_RenderScale = 1.0f;
};

class VRDeviceNone : public VRDevice
{
public:
    int GetDeviceType() const override { return kVRDeviceNone; }
    bool IsPresent() const override { return false; }
    bool GetEnabled() const override { return false; }
};

// Eye matrices from the camera: the view's x translation moved by half the stereo separation
// per eye, the camera's projection for both.
class VRDeviceStereo : public VRDevice
{
public:
    int GetDeviceType() const override { return kVRDeviceStereo; }
    void PrepareCamera() override;
    void SetActiveEye(int eye) override;
    void OnCameraRendered() override;
    void GetEyeRenderParameters(VREyeRenderParameters& out, int eye) override;
    void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) override;
    // The screen manager's stereoscopic state.
    bool GetEnabled() const override;

protected:
    struct EyeRecord
    {
        Matrix4x4f view;
        Matrix4x4f projection;
    };
    // The camera's state, when a camera was set up and the hooks answer.
    bool ReadCamera(VRCameraState& out) const;
    EyeRecord m_Eyes[2];
};

class VRDeviceSplit : public VRDeviceStereo
{
public:
    ~VRDeviceSplit() override;
    int GetDeviceType() const override { return kVRDeviceSplit; }
    bool GetEnabled() const override { return VRDevice::GetEnabled(); }
    void PrepareCamera() override;
    void SetActiveEye(int eye) override;
    void BeginFrame() override;
    void EndFrame() override;
    // Mirror mode copies eye 0's texture into eye 1's; this build has no texture blit, so the
    // split device leaves eye 1 as rendered (and, unlike the stereo device, gives no warning).
    void OnCameraRendered() override {}

    // The screen rectangle (x from, x to) eye 0 and eye 1 were last shown in.
    struct ShownEye
    {
        float xFrom = 0.0f;
        float xTo = 0.0f;
        TextureID texture = 0;
    };
    const ShownEye& GetLastShownEye(int eye) const { return m_Shown[eye & 1]; }
    const VREyeTexture* GetEyeTexture(int eye) const { return m_Textures[eye & 1]; }

private:
    void ReleaseTextures();
    VREyeTexture* m_Textures[2] = {nullptr, nullptr};
    ShownEye m_Shown[2];
};
