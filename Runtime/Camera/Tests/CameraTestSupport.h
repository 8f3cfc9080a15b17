#pragma once
// Set-up shared by the camera tests: class 20 with its real factory and class hooks, cameras
// on game objects with transforms, a render target of a chosen pixel size (a colour surface
// that is not the back buffer) and a render manager stand-in that records what the camera
// asks of it.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/Rendering/Tests/PipelineTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace camtest
{
inline void UseDisplays(int count);

// The camera's message handlers (its transform-change handler among them).
inline void RegisterCameraHandlers()
{
    Camera::InitializeClass();
}

// Class 20 ready to produce, and a desktop of one display unless a test chose others (a
// camera whose target display is not below the display count disables itself).
inline void EnsureCameraClass()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (GetDisplayDeviceCount() == 0)
        UseDisplays(1);
    gotest::EnsureGameObjectClasses();
    classtest::UseOwnFactories<Camera>();
    gotest::RegisterMessageHandlersWith(&RegisterCameraHandlers);
}

// A camera without a game object.
inline Camera* NewLooseCamera()
{
    EnsureCameraClass();
    auto* camera = static_cast<Camera*>(
        Object::Produce(Camera::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    return camera;
}

// A camera on a game object with a transform; the game object is returned through `owner`.
inline Camera* NewSceneCamera(Zelva::GameObject*& owner, const char* name = "camera")
{
    EnsureCameraClass();
    owner = gotest::NewSceneObject(name);
    Camera* camera = NewLooseCamera();
    owner->AddComponentInternal(camera);
    return camera;
}

using pipetest::TargetSurfaces;

// Points the camera at the surfaces, so its target is width x height pixels.
inline void AimAt(Camera& camera, TargetSurfaces& surfaces)
{
    RenderSurfaceHandle color = surfaces.Color();
    camera.SetTargetBuffers(1, &color, surfaces.Depth(), nullptr);
}

// Records the render manager calls in order ("add", "remove", "current").
class RecordingCameraManager : public CameraManagerInterface
{
public:
    RecordingCameraManager() { SetCameraManagerInterface(this); }
    ~RecordingCameraManager() override { SetCameraManagerInterface(nullptr); }
    void AddCamera(Camera& camera) override
    {
        calls.push_back("add");
        cameras.push_back(&camera);
    }
    void RemoveCamera(Camera& camera) override
    {
        calls.push_back("remove");
        for (size_t i = 0; i < cameras.size(); ++i)
            if (cameras[i] == &camera)
            {
                cameras.erase(cameras.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        if (current == &camera)
            current = nullptr;
    }
    Camera* GetCurrentCamera() override { return current; }
    void SetCurrentCamera(Camera* camera) override
    {
        calls.push_back("current");
        current = camera;
    }
    std::vector<std::string> calls;
    std::vector<Camera*> cameras;
    Camera* current = nullptr;
};

// Stands in for the desktop's displays: `count` displays of 800 x 600.
inline void UseDisplays(int count)
{
    std::vector<DisplayDevice> displays(static_cast<size_t>(count));
    for (DisplayDevice& display : displays)
    {
        display.nativeWidth = display.renderingWidth = 800;
        display.nativeHeight = display.renderingHeight = 600;
        display.available = true;
    }
    SetDisplaysForTests(displays, 0);
}
} // namespace camtest
