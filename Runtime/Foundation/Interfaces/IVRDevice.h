#pragma once
// The VR device as the rest of the engine sees it: the frame loop (the kPlayerLoopVR... frame
// slots), camera rendering (a stereo camera renders once per eye through the device), the
// graphics back ends (eye texture surfaces, adapter choice, frame pacing) and the script API.
// While the VR module (Runtime/VR) is absent GetIVRDevice() is null and the callers skip it.
//
// The operations are in the device's slot order. The VR module's devices derive from its
// VRDevice base, which gives every operation the module's behaviour; the bodies here are the
// plain "nothing / false / null" answers, so a device that watches only a few calls (test
// doubles) overrides just those.
//
// The slot (GetIVRDevice, SetIVRDevice): null until the VR module installs its implementation
// (as a rule from its setup callback) and null again after its clean-up. Callers check for null
// and fall back; no accessor logs. Setters run on the main thread; getters take no lock.

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>
#include <string>

class Camera;
struct RenderSurfaceBase;

// What a stereo camera renders one eye with: view (world-to-camera) and projection
// matrices, the eye position, the field of view (degrees) and the aspect.
struct VREyeRenderParameters
{
    Matrix4x4f view;
    Matrix4x4f projection;
    Vector3f position;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
};

class IVRDevice
{
public:
    IVRDevice() = default;
    IVRDevice(const IVRDevice&) = default;
    IVRDevice& operator=(const IVRDevice&) = default;
    virtual ~IVRDevice() = default;

    // The adapter identifier (two 32-bit halves) the Direct3D back end creates its device on,
    // or null for the default adapter.
    virtual const uint32_t* GetGraphicsAdapterId() { return nullptr; }
    // Frame slots kPlayerLoopVRPostLateUpdate (after LateUpdate), kPlayerLoopVRPostLateUpdate2
    // (after that one), kPlayerLoopVRPostRender (after rendering).
    virtual void BeginFrame() {}
    virtual void UpdatePoses() {}
    // After a stereo camera rendered one eye.
    virtual void EndEye(int eye) {}
    virtual void EndFrame() {}
    // End of engine graphics initialisation, and after a re-creation of the device.
    virtual void AfterGraphicsInitialized() {}
    // Player clean-up, and before a re-creation.
    virtual void BeforeShutdown() {}
    // Asks the module for the current device type again (forced).
    virtual void RequestReload() {}
    // Events the graphics device forwards from its render thread (InvokeVRDeviceEvent,
    // InvokeVRDeviceQuery, InvokeVRDeviceUpdate).
    virtual void OnRenderThreadEvent(int eventId) {}
    virtual void* OnRenderThreadEndEye(int eye) { return nullptr; }
    virtual void OnRenderThreadEndFrame(int frame) {}
    // Camera::RenderStereo: first, per eye and with 0 at the end, last.
    virtual void SetupCamera(Camera* camera) {}
    // Scene integration (load modes 2 and 4 start, mode 3 stops, mode 0 restores).
    virtual void StartForScene() {}
    virtual void StopForScene() {}
    // The player's window is paused (true, pause state 2) or resumed (false, state 0).
    virtual void SetPause(bool paused) = 0;
    virtual void RestoreCameraTransforms() {}
    virtual void SetActiveEye(int eye) {}
    virtual void AfterCameraRendered() {}
    // A back end creating (releasing) a render texture flagged VR asks the device for its
    // surface; false: the back end makes (frees) it itself.
    virtual bool CreateEyeTextureSurface(int api, RenderSurfaceBase* surface, int unused, int last)
    {
        return false;
    }
    virtual bool ReleaseEyeTextureSurface(int unused, RenderSurfaceBase* surface) { return false; }
    virtual void GetEyeRenderParameters(VREyeRenderParameters& out, int eye) {}
    virtual void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) {}
    // True when the head-set paces the frames itself: the frame loop then does not wait for
    // the target frame rate, nor the threaded client for the previous present.
    virtual bool PacesFrames() const = 0;
    // True when the device renders into its own eye textures: the back buffer then needs no
    // multi-sampling.
    virtual bool RendersToEyeTextures() const { return false; }
    virtual bool IsActive() const { return false; }
    virtual bool GetEnabled() const { return false; }
    virtual bool WantsSplashCamera() const { return false; }
    virtual std::string GetPluginName() const { return std::string(); }
    virtual std::string GetDeviceName() const { return std::string(); }
};

IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* value);
