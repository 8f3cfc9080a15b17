#pragma once
// The render manager: the enabled cameras in draw order (off-screen ones, with a target
// texture, apart from on-screen ones; each list by ascending depth, equal depths in the order
// the cameras were added), the camera being rendered, the once-per-frame render of all
// cameras, the render-queue hooks the render loops run while drawing, and the behaviours that
// want a call after a camera drew its layers.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialization/PPtr.h"

#include <list>
#include <map>
#include <vector>

// A script behaviour that wants the render-object call. The scripting layer owns the call
// (start-up methods first when not yet started, only while the game object is active).
class RenderObjectBehaviour
{
public:
    virtual ~RenderObjectBehaviour() = default;
    virtual void CallRenderObject() = 0;
};

class RenderManager : public CameraManagerInterface
{
public:
    typedef std::list<PPtr<Camera>> CameraContainer;
    typedef RenderQueueHookMap RenderQueueHooks;

    RenderManager();
    ~RenderManager() override;

    // Inside the camera loop the change waits until the loop ends (removals first).
    void AddCamera(Camera& camera) override;
    void RemoveCamera(Camera& camera) override;
    Camera* GetCurrentCamera() override { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) override { m_CurrentCamera = camera; }

    void RenderOffscreenCameras();
    // The on-screen cameras of every active display (the callers pass display 0).
    void RenderCameras(int displayIndex = 0);
    // Frames that do not render: the cameras drop their one-frame renderers.
    void ClearCameraIntermediateRenderers();
    void WindowSizeChanged();
    // A render texture's surface is about to go: cameras drawing into it lose their target.
    void RenderSurfaceReleased(RenderSurfaceHandle surface);

    void AddRenderQueueHook(RenderQueueHook* hook, int queue);
    void RemoveRenderQueueHook(RenderQueueHook* hook);
    const RenderQueueHooks& GetRenderQueueHooks() const { return m_RenderQueueHooks; }

    void AddRenderObjectBehaviour(RenderObjectBehaviour* behaviour);
    void RemoveRenderObjectBehaviour(RenderObjectBehaviour* behaviour);
    void RunRenderObjectCallbacks();

    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffscreenCameras; }
    bool IsInsideCameraLoop() const { return m_InsideRenderOrCull; }

private:
    void ApplyPendingCameraChanges();
    void RenderOneCamera(Camera* camera);

    PPtr<Camera> m_CurrentCamera;
    CameraContainer m_Cameras;
    CameraContainer m_OffscreenCameras;
    CameraContainer m_CamerasToAdd;
    CameraContainer m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    RenderQueueHooks m_RenderQueueHooks;
    std::list<RenderObjectBehaviour*> m_RenderObjectBehaviours;
    // The behaviours still to be called while RunRenderObjectCallbacks walks.
    std::list<RenderObjectBehaviour*>* m_PendingRenderObjectWalk = nullptr;
};

// Called with each camera the render-all loops are about to cull and render (tests watch the
// draw order through it); null by default.
typedef void (*CameraRenderObserver)(Camera& camera);
void SetCameraRenderObserver(CameraRenderObserver observer);

// The singleton: created at engine start-up (installing itself as the cameras' manager),
// destroyed at shutdown.
RenderManager& GetRenderManager();
void CreateRenderManager();
void DestroyRenderManager();
bool RenderManagerExists();
