#pragma once
// The VR module's interface as the player shell and the frame loop use it. The VR module
// installs its implementation with SetIVRDevice (ModuleInterfaces.h) and fills frame slots
// 38-41; while it is absent GetIVRDevice() is null and the callers skip it.

class IVRDevice
{
public:
    virtual ~IVRDevice() = default;

    // The player pauses (true) or resumes (false).
    virtual void SetPause(bool paused) = 0;
    // True when the headset paces the frames itself: the frame loop then does not wait for
    // the target frame rate.
    virtual bool PacesFrames() const = 0;
    // True when the device renders into its own eye textures: the back buffer then needs no
    // multi-sampling.
    virtual bool RendersToEyeTextures() const { return false; }
    // Events the graphics device forwards from its render thread.
    virtual void OnRenderThreadEvent(int eventId) {}
    virtual void OnRenderThreadEndFrame(int eventId) {}
    virtual void* OnRenderThreadEndEye(int eventId) { return nullptr; }
};
