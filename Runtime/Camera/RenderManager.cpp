/*
 * Walks the depth-sorted camera lists and culls and renders one camera at a time, publishing it as
 * the current camera for the code that its draw calls. While a walk runs, m_InsideRenderOrCull
 * sends additions and removals to two waiting lists, so the list being iterated keeps its nodes;
 * the walk clears the flag and then applies them. The singleton is created on first use, registers
 * itself as the cameras' manager and lets the render pipeline read its queue hooks. Render-object
 * behaviours have a separate walk that allows removal from inside a call.
 */
#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Rendering/RenderingCommandBuffer.h"

#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"

#include <algorithm>

namespace
{
RenderManager* s_RenderManagerInstance = nullptr;
CameraRenderObserver s_CameraRenderObserver = nullptr;

bool CameraTargetResolvesToTexture(const Camera& camera)
{
    // A target counts as a texture only when the installed query finds its size; the size itself
    // is dropped. With no target ID or no query installed, the camera goes to the on-screen list.
    const RenderTextureRef target = camera.GetTargetTexture();
    const CameraRenderTextureQueries& queries = GetCameraRenderTextureQueries();
    if (target.GetInstanceID() == 0 || queries.getSize == nullptr)
        return false;
    int width = 0, height = 0;
    return queries.getSize(target.GetInstanceID(), &width, &height);
}

void EraseCameraFromList(RenderManager::CameraContainer& list, const PPtr<Camera>& camera)
{
    list.remove(camera);
}

// In front of the first camera of greater depth; equal depths keep the order of addition.
void InsertCameraByDepth(RenderManager::CameraContainer& list, Camera& camera)
{
    // Depth is read at insertion and the list is not re-sorted later, so a camera takes a new
    // place when AddCamera runs for it again. Adding depth 1 to depths 0, 1, 2 stops at the 2 and
    // gives 0, 1, 1, 2.
    const float depth = camera.GetDepth();
    auto it = list.begin();
    for (; it != list.end(); ++it)
    {
        Camera* other = *it;
        if (other != nullptr && other->GetDepth() > depth)
            break;
    }
    list.insert(it, PPtr<Camera>(&camera));
}
} // namespace

RenderManager::RenderManager() = default;

RenderManager::~RenderManager()
{
    // Another manager may have been registered since, so only this object's own registration is
    // cleared.
    if (GetCameraManagerInterface() == this)
        SetCameraManagerInterface(nullptr);
}

void RenderManager::AddCamera(Camera& camera)
{
    const PPtr<Camera> ref(&camera);
    if (m_InsideRenderOrCull)
    {
        // A later add cancels a waiting removal. A camera queued twice still ends up listed once,
        // because the direct path below erases it before inserting.
        EraseCameraFromList(m_CamerasToRemove, ref);
        m_CamerasToAdd.push_back(ref);
        return;
    }
    // Erasing from both draw lists first lets a repeated call move a known camera, for instance to
    // the other list after its target changed.
    EraseCameraFromList(m_CamerasToAdd, ref);
    EraseCameraFromList(m_CamerasToRemove, ref);
    EraseCameraFromList(m_Cameras, ref);
    EraseCameraFromList(m_OffscreenCameras, ref);
    InsertCameraByDepth(CameraTargetResolvesToTexture(camera) ? m_OffscreenCameras : m_Cameras, camera);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const PPtr<Camera> ref(&camera);
    EraseCameraFromList(m_CamerasToAdd, ref);
    EraseCameraFromList(m_CamerasToRemove, ref);
    if (m_InsideRenderOrCull)
    {
        // The camera stays in its draw list until the walk ends. Its waiting addition was dropped
        // above, so the last request wins.
        m_CamerasToRemove.push_back(ref);
    }
    else
    {
        EraseCameraFromList(m_Cameras, ref);
        EraseCameraFromList(m_OffscreenCameras, ref);
    }
    if (m_CurrentCamera == ref)
        m_CurrentCamera = m_Cameras.empty() ? PPtr<Camera>() : m_Cameras.front();
}

void RenderManager::ApplyPendingCameraChanges()
{
    // Must run with m_InsideRenderOrCull already false, or both calls would queue the changes
    // again. The swap into a local list is needed because RemoveCamera and AddCamera edit the
    // member lists during these loops. References that no longer resolve to a camera are skipped.
    CameraContainer removals;
    removals.swap(m_CamerasToRemove);
    for (const PPtr<Camera>& ref : removals)
        if (Camera* camera = ref)
            RemoveCamera(*camera);
    CameraContainer additions;
    additions.swap(m_CamerasToAdd);
    for (const PPtr<Camera>& ref : additions)
        if (Camera* camera = ref)
            AddCamera(*camera);
}

void SetCameraRenderObserver(CameraRenderObserver observer)
{
    s_CameraRenderObserver = observer;
}

void RenderManager::RenderOneCamera(Camera* camera)
{
    // The observer runs before the enabled check, so it also sees a camera that then draws
    // nothing.
    if (s_CameraRenderObserver != nullptr)
        s_CameraRenderObserver(*camera);
    if (!camera->GetEnabled())
        return;
    CullResults results;
    camera->Cull(results);
    // A cull callback may have disabled the camera.
    if (camera->GetEnabled())
    {
        ShaderLab::ShaderPassContext context;
        camera->Render(results, context, kRenderFlagSetRenderTarget);
    }
    // Reached even when the render was skipped, so the wait is over before the local results go
    // out of scope.
    WaitForCullResults(results);
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRenderOrCull = true;
    for (const PPtr<Camera>& ref : m_OffscreenCameras)
    {
        Camera* camera = ref;
        m_CurrentCamera = camera;
        if (camera != nullptr)
            RenderOneCamera(camera);
    }
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
    // Lights destroyed since the last frame drop their command buffers.
    PurgeDeadLightRenderEvents();
}

void RenderManager::RenderCameras(int)
{
    m_InsideRenderOrCull = true;
    RendererScene& scene = GetRendererScene();
    for (const PPtr<Camera>& ref : m_Cameras)
    {
        Camera* camera = ref;
        if (camera == nullptr)
            continue;
        // Display 0 is drawn without a check; a camera on another display is skipped while that
        // display is inactive.
        const int display = camera->GetTargetDisplay();
        if (display != 0 && !IsDisplayActive(display))
            continue;
        scene.RebuildOcclusionIfDirty();
        m_CurrentCamera = camera;
        // A stereo camera renders both eyes from one cull.
        if (camera->GetEnabled() && camera->GetStereoEnabled())
            camera->RenderStereo(kRenderFlagSetRenderTarget);
        else
            RenderOneCamera(camera);
        scene.FlushPendingRemovals();
    }
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
    // After the frame's cameras: every-frame probes, the probe data and the real-time steps.
    if (ReflectionProbes* probes = GetReflectionProbes())
        probes->Update();
}

void RenderManager::ClearCameraIntermediateRenderers()
{
    // A frame that renders nothing still destroys what scripts queued on the cameras.
    for (const CameraContainer* list : {&m_OffscreenCameras, &m_Cameras})
        for (const PPtr<Camera>& ref : *list)
            if (Camera* camera = ref)
                camera->ClearIntermediateRenderers(0);
    GetRendererScene().UpdateDirtyBounds();
}

void RenderManager::WindowSizeChanged()
{
    // Only on-screen cameras are told; an off-screen camera draws into a texture that has its own
    // size.
    for (const PPtr<Camera>& ref : m_Cameras)
        if (Camera* camera = ref)
            camera->WindowSizeHasChanged();
}

void RenderManager::RenderSurfaceReleased(RenderSurfaceHandle surface)
{
    // An invalid handle could compare equal to the unset buffers of unrelated cameras.
    if (!surface.IsValid())
        return;
    std::vector<Camera*> affected;
    for (const PPtr<Camera>& ref : m_OffscreenCameras)
    {
        Camera* camera = ref;
        if (camera != nullptr &&
            (camera->GetTargetColorBuffer(0) == surface || camera->GetTargetDepthBuffer() == surface))
            affected.push_back(camera);
    }
    // Losing the target moves the camera between the lists: done after the walk.
    for (Camera* camera : affected)
    {
        ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!",
                          camera->GetInstanceID());
        camera->SetTargetTexture(RenderTextureRef());
    }
}

void RenderManager::AddRenderQueueHook(RenderQueueHook* hook, int queue)
{
    m_RenderQueueHooks.insert(std::make_pair(queue, hook));
}

void RenderManager::RemoveRenderQueueHook(RenderQueueHook* hook)
{
    // The map is keyed by queue, so the hook is searched for by value and erased from every queue
    // it was added to. erase returns the next entry, which keeps the iterator usable.
    for (auto it = m_RenderQueueHooks.begin(); it != m_RenderQueueHooks.end();)
    {
        if (it->second == hook)
            it = m_RenderQueueHooks.erase(it);
        else
            ++it;
    }
}

void RenderManager::AddRenderObjectBehaviour(RenderObjectBehaviour* behaviour)
{
    // Removing first keeps a behaviour listed once; adding it again moves it to the end.
    RemoveRenderObjectBehaviour(behaviour);
    m_RenderObjectBehaviours.push_back(behaviour);
}

void RenderManager::RemoveRenderObjectBehaviour(RenderObjectBehaviour* behaviour)
{
    m_RenderObjectBehaviours.remove(behaviour);
    if (m_PendingRenderObjectWalk != nullptr)
        m_PendingRenderObjectWalk->remove(behaviour);
}

void RenderManager::RunRenderObjectCallbacks()
{
    // Each behaviour goes back to the real list just before its call: one removed by an
    // earlier call is not visited, one added during the walk waits for the next walk.
    std::list<RenderObjectBehaviour*> pending;
    // The swap empties the member list, so additions made by a call land there and not in the list
    // being walked.
    pending.swap(m_RenderObjectBehaviours);
    while (!pending.empty())
    {
        RenderObjectBehaviour* behaviour = pending.front();
        m_RenderObjectBehaviours.splice(m_RenderObjectBehaviours.end(), pending, pending.begin());
        // A removal during the call also takes the behaviour out of `pending`.
        std::list<RenderObjectBehaviour*>* outerWalk = m_PendingRenderObjectWalk;
        // The outer pointer is saved because a call may start another walk. Restoring it also puts
        // the member back to null after the outermost walk, before the local list it points to is
        // destroyed.
        m_PendingRenderObjectWalk = &pending;
        behaviour->CallRenderObject();
        m_PendingRenderObjectWalk = outerWalk;
    }
}

RenderManager& GetRenderManager()
{
    if (s_RenderManagerInstance == nullptr)
        CreateRenderManager();
    return *s_RenderManagerInstance;
}

void CreateRenderManager()
{
    if (s_RenderManagerInstance != nullptr)
        return;
    s_RenderManagerInstance = new RenderManager();
    SetCameraManagerInterface(s_RenderManagerInstance);
    // The pipeline reads the render-queue hooks through this; it answers nothing once the
    // manager is destroyed.
    RenderPipelineCameraHooks hooks;
    hooks.renderQueueHooks = []() -> const RenderQueueHookMap* {
        return s_RenderManagerInstance != nullptr ? &s_RenderManagerInstance->GetRenderQueueHooks() : nullptr;
    };
    SetRenderPipelineCameraHooks(hooks);
}

void DestroyRenderManager()
{
    // The destructor clears the camera manager registration if it still points here; the static is
    // then reset so that a later GetRenderManager creates a new object.
    delete s_RenderManagerInstance;
    s_RenderManagerInstance = nullptr;
}

bool RenderManagerExists()
{
    // Lets callers test for the manager without creating it, which GetRenderManager would do.
    return s_RenderManagerInstance != nullptr;
}
