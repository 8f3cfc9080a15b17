// Render manager: the camera lists by depth and target, changes made while the cameras
// render, the current camera, released render targets, render-queue hooks and the
// render-object walk.

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// The one instance ID that the size query below accepts as a render texture. Every off-screen
// camera in these tests targets it, so the tests need no real RenderTexture object.
const int32_t kManagerTestTextureID = 90017;

// Answers the size query of the cameras. It writes 64 x 32 for whatever ID it gets and tells the
// known texture from others by the result alone, so a caller has to look at the result before it
// uses the size.
bool ManagerTestTextureSize(int32_t instanceID, int* width, int* height)
{
    *width = 64;
    *height = 32;
    return instanceID == kManagerTestTextureID;
}

// Cameras in the order the observer saw them. It is file-wide because the observer is a free
// function without state of its own. It grows over several render calls in one test; only SetUp
// empties it.
std::vector<Camera*> s_ManagerTestRendered;
// Optional action that runs inside a camera's render, so that a test can change the manager while
// its loop is running. The tests' lambdas capture locals by reference, so the action must not run
// once the test body has ended.
std::function<void(Camera&)> s_ManagerTestDuringRender;

void ManagerTestObserveRender(Camera& camera)
{
    // Recorded before the action runs, so a camera counts as rendered even when the action takes
    // it out of the manager.
    s_ManagerTestRendered.push_back(&camera);
    // Calling an empty std::function throws, and most renders in these tests have no action.
    if (s_ManagerTestDuringRender)
        s_ManagerTestDuringRender(camera);
}

class RenderManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CameraRenderTextureQueries queries;
        queries.getSize = &ManagerTestTextureSize;
        SetCameraRenderTextureQueries(queries);
        SetCameraRenderObserver(&ManagerTestObserveRender);
        s_ManagerTestRendered.clear();
        s_ManagerTestDuringRender = nullptr;
    }
    void TearDown() override
    {
        // The hooks go before the cameras: while the cameras are destroyed, neither the observer
        // nor an action with dead captures can be reached.
        SetCameraRenderObserver(nullptr);
        s_ManagerTestDuringRender = nullptr;
        SetCameraRenderTextureQueries(CameraRenderTextureQueries());
        for (Camera* camera : m_Cameras)
            Object::DestroySingleObject(camera);
    }

    // Makes a camera that the fixture owns but that is in no manager yet. Depth and target are set
    // here, before the test calls AddCamera, so the manager sorts it by its final values.
    Camera* NewCamera(float depth, bool offscreen = false)
    {
        Camera* camera = camtest::NewLooseCamera();
        camera->SetDepth(depth);
        if (offscreen)
            camera->SetTargetTexture(RenderTextureRef::FromInstanceID(kManagerTestTextureID));
        m_Cameras.push_back(camera);
        return camera;
    }

    // Turns the references into plain pointers, so that a list can be compared with an expected
    // vector by identity and order.
    static std::vector<Camera*> Resolved(const RenderManager::CameraContainer& list)
    {
        std::vector<Camera*> cameras;
        for (const PPtr<Camera>& ref : list)
            cameras.push_back(ref);
        return cameras;
    }

    // The off-screen-first order in the recorded list comes from the order of these two calls.
    void RenderAll(RenderManager& manager)
    {
        manager.RenderOffscreenCameras();
        manager.RenderCameras(0);
    }

    // Destroyed in TearDown, when the managers local to the test bodies are already gone. A test
    // must not destroy these cameras itself.
    std::vector<Camera*> m_Cameras;
};
TEST_F(RenderManagerTest, TheReflectionProbesUpdateAfterTheOnscreenCameras)
{
    // A probe added since the last rebuild has no entry until the probes update.
    CreateReflectionProbes();
    ReflectionProbes& probes = *GetReflectionProbes();
    auto* probe = static_cast<ReflectionProbe*>(
        Object::AllocateAndAssignInstanceID(ReflectionProbe::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    probe->Reset();
    probes.AddProbe(*probe);
    // Rebuilding here gives the probe an entry; removing and adding it again then leaves it
    // registered without one, which the index -1 confirms.
    probes.RebuildProbeData();
    probes.RemoveProbe(*probe);
    probes.AddProbe(*probe);
    EXPECT_EQ(probe->GetManagerIndex(), -1);
    RenderManager manager;
    manager.RenderOffscreenCameras();
    EXPECT_EQ(probe->GetManagerIndex(), -1);
    // The manager has no cameras at all, yet this call still updates the probes. The sole probe
    // then gets index 0.
    manager.RenderCameras(0);
    EXPECT_EQ(probe->GetManagerIndex(), 0);
    // Removal and rebuild come before the destruction, so the probe data no longer refer to the
    // probe when it dies.
    probes.RemoveProbe(*probe);
    probes.RebuildProbeData();
    Object::DestroySingleObject(probe);
}
} // namespace

TEST_F(RenderManagerTest, EqualDepthsRenderInEnablingOrderAndOffscreenCamerasFirst)
{
    RenderManager manager;
    Camera* a = NewCamera(1.0f);
    Camera* b = NewCamera(1.0f);
    Camera* back = NewCamera(-1.0f);
    Camera* texture = NewCamera(5.0f, true);
    Camera* c = NewCamera(1.0f);
    for (Camera* camera : {a, b, back, texture, c})
        manager.AddCamera(*camera);

    // The depths were added as 1, 1, -1, 5, 1. The camera at -1 comes first, then a, b, c in the
    // order of their AddCamera calls. The camera at depth 5 is missing because its target puts it
    // in the other list.
    EXPECT_EQ(Resolved(manager.GetOnscreenCameras()), (std::vector<Camera*>{back, a, b, c}));
    EXPECT_EQ(Resolved(manager.GetOffscreenCameras()), (std::vector<Camera*>{texture}));
    RenderAll(manager);
    EXPECT_EQ(s_ManagerTestRendered, (std::vector<Camera*>{texture, back, a, b, c}));

    // Adding again re-sorts: a now goes after the other cameras of depth 1.
    manager.AddCamera(*a);
    EXPECT_EQ(Resolved(manager.GetOnscreenCameras()), (std::vector<Camera*>{back, b, c, a}));
}

TEST_F(RenderManagerTest, ACameraGivenATargetTextureDuringTheLoopMovesAfterTheLoop)
{
    RenderManager manager;
    Camera* a = NewCamera(0.0f);
    Camera* b = NewCamera(1.0f);
    manager.AddCamera(*a);
    manager.AddCamera(*b);
    s_ManagerTestDuringRender = [&](Camera& camera)
    {
        // b renders too, and without this check it would move off screen as well.
        if (&camera != a)
            return;
        // What the camera does when its target changes: leave the manager, then join again.
        camera.SetTargetTexture(RenderTextureRef::FromInstanceID(kManagerTestTextureID));
        // No manager is installed as the cameras' interface in this test, so the two calls are
        // made by hand. Inside the loop they only wait, which is why the list still reads a, b
        // right after them.
        manager.RemoveCamera(camera);
        manager.AddCamera(camera);
        EXPECT_EQ(Resolved(manager.GetOnscreenCameras()), (std::vector<Camera*>{a, b}));
    };
    manager.RenderCameras(0);
    // b is neither skipped nor drawn twice by the change that a made in front of it.
    EXPECT_EQ(s_ManagerTestRendered, (std::vector<Camera*>{a, b}));
    EXPECT_EQ(Resolved(manager.GetOnscreenCameras()), (std::vector<Camera*>{b}));
    EXPECT_EQ(Resolved(manager.GetOffscreenCameras()), (std::vector<Camera*>{a}));
    EXPECT_FALSE(manager.IsInsideCameraLoop());
}

TEST_F(RenderManagerTest, RemovalDuringTheLoopWaitsAndIsAppliedBeforeAdditions)
{
    RenderManager manager;
    Camera* a = NewCamera(0.0f);
    Camera* b = NewCamera(1.0f);
    manager.AddCamera(*a);
    manager.AddCamera(*b);
    s_ManagerTestDuringRender = [&](Camera& camera)
    {
        // a renders first, so this removes the camera the loop is about to reach.
        if (&camera == a)
            manager.RemoveCamera(*b);
    };
    manager.RenderCameras(0);
    // b was still in the list while the loop ran.
    EXPECT_EQ(s_ManagerTestRendered, (std::vector<Camera*>{a, b}));
    EXPECT_EQ(Resolved(manager.GetOnscreenCameras()), (std::vector<Camera*>{a}));

    // Removed and re-added in one loop: the addition wins.
    s_ManagerTestDuringRender = [&](Camera& camera)
    {
        // The waiting removal is applied first and empties the list, then the waiting addition
        // brings the camera back. In the opposite order the list would end up empty.
        manager.RemoveCamera(camera);
        manager.AddCamera(camera);
    };
    manager.RenderCameras(0);
    EXPECT_EQ(Resolved(manager.GetOnscreenCameras()), (std::vector<Camera*>{a}));
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnscreenOneCurrent)
{
    RenderManager manager;
    Camera* texture = NewCamera(0.0f, true);
    Camera* a = NewCamera(2.0f);
    Camera* b = NewCamera(1.0f);
    manager.AddCamera(*texture);
    manager.AddCamera(*a);
    manager.AddCamera(*b);

    // Nothing renders in this test, so the current camera is set by hand. The on-screen list is b
    // (depth 1), a (depth 2); with a gone, b is its first entry.
    manager.SetCurrentCamera(a);
    manager.RemoveCamera(*a);
    EXPECT_EQ(manager.GetCurrentCamera(), b);
    // Removing another camera leaves the current one.
    manager.RemoveCamera(*texture);
    EXPECT_EQ(manager.GetCurrentCamera(), b);
    // No on-screen camera left: null, even with an off-screen one.
    manager.AddCamera(*texture);
    manager.RemoveCamera(*b);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);
}

TEST_F(RenderManagerTest, DisabledCamerasAndInactiveDisplaysAreNotRendered)
{
    // Two displays exist, but with multiple displays switched off the camera on display 1 is
    // passed over.
    camtest::UseDisplays(2);
    SetMultipleDisplaysEnabled(false);
    RenderManager manager;
    Camera* a = NewCamera(0.0f);
    Camera* second = NewCamera(1.0f);
    second->SetTargetDisplay(1);
    Camera* disabled = NewCamera(2.0f);
    disabled->SetEnabled(false);
    for (Camera* camera : {a, second, disabled})
        manager.AddCamera(*camera);
    manager.RenderCameras(0);
    // The disabled camera is visited (set current) but not culled; display 1 is not active.
    EXPECT_EQ(s_ManagerTestRendered, (std::vector<Camera*>{a, disabled}));
    // At depth 2 the disabled camera is visited last, so it is the one left current after the
    // loop.
    EXPECT_EQ(manager.GetCurrentCamera(), disabled);
}

TEST_F(RenderManagerTest, ReleasingATargetSurfaceTakesTheCamerasTarget)
{
    RenderManager manager;
    Camera* texture = NewCamera(0.0f);
    camtest::TargetSurfaces surfaces(64, 32);
    RenderSurfaceHandle color = surfaces.Color();
    const int32_t textures[1] = {kManagerTestTextureID};
    // The camera gets the surfaces together with the texture ID, so a released surface can be
    // matched to it. This happens before AddCamera, which therefore puts it in the off-screen
    // list.
    texture->SetTargetTextureBuffers(RenderTextureRef::FromInstanceID(kManagerTestTextureID), 1, &color,
                                     surfaces.Depth(), textures);
    manager.AddCamera(*texture);
    ASSERT_EQ(Resolved(manager.GetOffscreenCameras()), (std::vector<Camera*>{texture}));

    // The captured lines are shared, so older ones could satisfy or spoil the checks below.
    logcapture::Lines().clear();
    camtest::TargetSurfaces other(64, 32);
    // These surfaces have the same size as the camera's, so a match by size instead of by handle
    // would show up here.
    manager.RenderSurfaceReleased(other.Color());
    EXPECT_FALSE(logcapture::Has("Releasing render texture"));
    // Releasing the depth surface alone is enough to warn and to clear the whole target.
    manager.RenderSurfaceReleased(surfaces.Depth());
    EXPECT_TRUE(logcapture::Has("Releasing render texture that is set as Camera.targetTexture!"));
    EXPECT_TRUE(texture->GetTargetTexture().IsNull());
}

TEST_F(RenderManagerTest, RenderQueueHooksAreRemovedWithAllTheirEntries)
{
    RenderManager manager;
    RenderQueueHook halo, projector;
    manager.AddRenderQueueHook(&halo, 3000);
    manager.AddRenderQueueHook(&projector, 2501);
    // The same hook sits under two queue values, 2501 and 2600. One removal has to take both,
    // leaving only the entry at 3000.
    manager.AddRenderQueueHook(&projector, 2600);
    manager.RemoveRenderQueueHook(&projector);
    ASSERT_EQ(manager.GetRenderQueueHooks().size(), 1u);
    EXPECT_EQ(manager.GetRenderQueueHooks().begin()->first, 3000);
    EXPECT_EQ(manager.GetRenderQueueHooks().begin()->second, &halo);
}

TEST_F(RenderManagerTest, RenderObjectWalkSkipsRemovedAndDefersAddedBehaviours)
{
    struct WalkBehaviour : RenderObjectBehaviour
    {
        std::vector<int>* log = nullptr;
        int id = 0;
        std::function<void()> action;
        void CallRenderObject() override
        {
            // Logged before the action, so the log shows the order in which the walk reached the
            // behaviours.
            log->push_back(id);
            if (action)
                action();
        }
    };
    RenderManager manager;
    std::vector<int> log;
    WalkBehaviour one, two, three, late;
    WalkBehaviour* all[] = {&one, &two, &three, &late};
    for (int i = 0; i < 4; ++i)
    {
        all[i]->log = &log;
        all[i]->id = i + 1;
    }
    // Runs while the walk is at its first entry: two is still ahead and must be skipped, and late
    // must wait for the next walk.
    one.action = [&]
    {
        manager.RemoveRenderObjectBehaviour(&two);
        manager.AddRenderObjectBehaviour(&late);
    };
    manager.AddRenderObjectBehaviour(&one);
    manager.AddRenderObjectBehaviour(&two);
    manager.AddRenderObjectBehaviour(&three);
    manager.RunRenderObjectCallbacks();
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    one.action = nullptr;
    log.clear();
    manager.RunRenderObjectCallbacks();
    // late (4) runs between one and three, where two used to be, so the walk order is not simply
    // the order of adding.
    EXPECT_EQ(log, (std::vector<int>{1, 4, 3}));
}

TEST_F(RenderManagerTest, ActiveCamerasJoinTheInstalledManagerAndMoveListsWithTheirTarget)
{
    RenderManager manager;
    // From here on cameras join and leave this manager by themselves; the test makes no AddCamera
    // or RemoveCamera call.
    SetCameraManagerInterface(&manager);
    Zelva::GameObject* owner = nullptr;
    Camera* camera = camtest::NewSceneCamera(owner);
    camera->GetGameObject().Activate();
    EXPECT_EQ(Resolved(manager.GetOnscreenCameras()), (std::vector<Camera*>{camera}));

    // Inside the loop the camera's own remove-and-add waits for the loop's end.
    s_ManagerTestDuringRender = [&](Camera& rendered)
    {
        rendered.SetTargetTexture(RenderTextureRef::FromInstanceID(kManagerTestTextureID));
        EXPECT_EQ(Resolved(manager.GetOnscreenCameras()), (std::vector<Camera*>{camera}));
    };
    manager.RenderCameras(0);
    EXPECT_TRUE(manager.GetOnscreenCameras().empty());
    EXPECT_EQ(Resolved(manager.GetOffscreenCameras()), (std::vector<Camera*>{camera}));

    // Disabling leaves both lists.
    camera->SetEnabled(false);
    EXPECT_TRUE(manager.GetOffscreenCameras().empty());
    // The installed pointer refers to a local manager, so it is cleared before that manager goes
    // out of scope, and before the camera is destroyed with its owner.
    SetCameraManagerInterface(nullptr);
    gotest::DestroyWithComponents(owner);
}
