// The stereo and split devices over a camera the tests describe, the tracking state's poses,
// camera moves and restores, and the head-set device's view of one eye in the window.
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/VR/Tests/VRTestSupport.h"

#include <cmath>

using vrtest::FixedScreen;
using vrtest::RecordingGfxDevice;
using vrtest::VRFixture;

namespace
{
// The camera the hooks describe, and the target textures they were given.
VRCameraState s_Camera;
std::vector<const VREyeTexture*> s_Targets;
Camera* const kCamera = reinterpret_cast<Camera*>(0x1000);

bool DescribeCamera(Camera* camera, VRCameraState& out)
{
    if (camera != kCamera)
        return false;
    out = s_Camera;
    return true;
}
void RecordTarget(Camera*, const VREyeTexture* texture)
{
    s_Targets.push_back(texture);
}
void VisitTheCamera(void (*visit)(Camera*, void*), void* context)
{
    visit(kCamera, context);
}

class CameraFixture : public VRFixture
{
protected:
    void SetUp() override
    {
        VRFixture::SetUp();
        s_Camera = VRCameraState();
        s_Camera.worldToCamera.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
        s_Camera.projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        s_Camera.fieldOfView = 60.0f;
        s_Camera.aspect = 1.5f;
        s_Camera.nearPlane = 0.3f;
        s_Camera.farPlane = 100.0f;
        s_Camera.stereoSeparation = 0.064f;
        s_Targets.clear();
        VRCameraHooks hooks;
        hooks.getState = &DescribeCamera;
        hooks.setTargetTexture = &RecordTarget;
        hooks.visitCameras = &VisitTheCamera;
        SetVRCameraHooks(hooks);
        m_Previous = SetGfxDevice(&m_Gfx);
    }
    void TearDown() override
    {
        SetGfxDevice(m_Previous);
        ReleaseScreenManager();
        VRFixture::TearDown();
    }
    RecordingGfxDevice m_Gfx;
    GfxDevice* m_Previous = nullptr;
};
} // namespace

TEST_F(CameraFixture, TheStereoDeviceMovesEachEyeByHalfTheSeparation)
{
    VRDeviceStereo device;
    device.SetupCamera(kCamera);
    VREyeRenderParameters left, right;
    device.GetEyeRenderParameters(left, 0);
    device.GetEyeRenderParameters(right, 1);
    EXPECT_FLOAT_EQ(left.view[12], 1.032f);
    EXPECT_FLOAT_EQ(right.view[12], 0.968f);
    EXPECT_FLOAT_EQ(left.view[13], 2.0f);
    EXPECT_FLOAT_EQ(left.position.x, -1.032f); // the inverse view's translation
    EXPECT_FLOAT_EQ(right.position.x, -0.968f);
    EXPECT_EQ(left.projection[0], s_Camera.projection[0]);
    EXPECT_FLOAT_EQ(left.fieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(left.aspect, 1.5f);

    // Culling once for both eyes: pulled back by d so both frusta fit.
    Matrix4x4f view, projection;
    float separation = 0.0f;
    device.GetCullingParameters(view, projection, separation);
    const float d = 0.032f / std::tan(Deg2Rad(30.0f));
    EXPECT_FLOAT_EQ(separation, -0.064f);
    EXPECT_FLOAT_EQ(view[14], 3.0f - d);
    Matrix4x4f expected;
    expected.SetPerspective(60.0f, 1.5f, 0.3f + d, 100.0f + d);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projection[i], expected[i]) << i;

    device.SetActiveEye(1);
    device.SetActiveEye(0);
    EXPECT_EQ(m_Gfx.stereoTargets, (std::vector<int>{1, 0}));

    s_Camera.stereoMirrorMode = true;
    device.AfterCameraRendered();
    EXPECT_TRUE(Logged("StereoMirrorMode not yet supported with Stereo renderer."));

    // Enabled is the screen's stereoscopic state.
    EXPECT_FALSE(device.GetEnabled());
    SetScreenManager(new FixedScreen(800, 600, true));
    EXPECT_TRUE(device.GetEnabled());
    EXPECT_TRUE(device.IsActive());
}

TEST_F(CameraFixture, TheSplitDeviceRendersEachEyeIntoAPooledTextureShownOnItsHalf)
{
    // The pool's textures are render-texture objects.
    classtest::UseOwnFactories<RenderTexture>();
    Object::InitializeAllClasses();
    CreateTempRenderTexturePool();
    SetScreenManager(new FixedScreen(1280, 720, false));
    VRDeviceSplit device;
    EXPECT_TRUE(device.GetEnabled()); // its own flag, not the screen's stereo state
    device.SetupCamera(kCamera);
    ASSERT_NE(device.GetEyeTexture(0), nullptr);
    ASSERT_NE(device.GetEyeTexture(1), nullptr);
    EXPECT_EQ(device.GetEyeTexture(0)->width, 1280);
    EXPECT_EQ(device.GetEyeTexture(1)->height, 720);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 2);
    // A second set-up in the same frame keeps the textures.
    device.SetupCamera(kCamera);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 2);

    device.SetActiveEye(0);
    device.SetActiveEye(1);
    ASSERT_EQ(s_Targets.size(), 2u);
    EXPECT_EQ(s_Targets[0], device.GetEyeTexture(0));
    EXPECT_EQ(s_Targets[1], device.GetEyeTexture(1));
    EXPECT_TRUE(device.GetEyeTexture(0)->created);

    s_Camera.stereoMirrorMode = true;
    device.AfterCameraRendered();
    EXPECT_FALSE(Logged("StereoMirrorMode not yet supported"));
    device.EndFrame();
    EXPECT_FLOAT_EQ(device.GetLastShownEye(0).xFrom, 0.0f);
    EXPECT_FLOAT_EQ(device.GetLastShownEye(0).xTo, 0.5f);
    EXPECT_FLOAT_EQ(device.GetLastShownEye(1).xFrom, 0.5f);
    EXPECT_FLOAT_EQ(device.GetLastShownEye(1).xTo, 1.0f);
    // Both textures went back to the pool: the next frame takes the same two textures.
    EXPECT_EQ(device.GetEyeTexture(0), nullptr);
    device.SetupCamera(kCamera);
    EXPECT_EQ(GetTempRenderTexturePool()->GetCreatedCount(), 2);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 2);

    // A frame that took textures but was not shown gives them back at the next frame start.
    device.BeginFrame();
    EXPECT_EQ(device.GetEyeTexture(1), nullptr);
    device.SetupCamera(kCamera);
    EXPECT_EQ(GetTempRenderTexturePool()->GetCreatedCount(), 2);
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 2);
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    CleanupTempRenderTexturePool();
}

TEST_F(CameraFixture, WithoutACameraTheDevicesLeaveTheirAnswersAlone)
{
    SetVRCameraHooks(VRCameraHooks());
    VRDeviceSplit device;
    device.SetupCamera(kCamera);
    EXPECT_EQ(device.GetEyeTexture(0), nullptr);
    Matrix4x4f view, projection;
    view[0] = 7.0f;
    float separation = 5.0f;
    device.GetCullingParameters(view, projection, separation);
    EXPECT_EQ(view[0], 7.0f);
    EXPECT_EQ(separation, 5.0f);
    VRDeviceNone none;
    VREyeRenderParameters out;
    out.aspect = 3.0f;
    none.GetEyeRenderParameters(out, 0);
    EXPECT_EQ(out.aspect, 3.0f);
}

TEST_F(CameraFixture, TrackingMovesACameraRelativeToItsParentAndRestoresItsPose)
{
    Zelva::GameObject* rig = gotest::NewSceneObject("rig");
    Zelva::GameObject* head = gotest::NewSceneObject("head", rig);
    Transform* headTransform = head->QueryComponentTransform();
    Transform* rigTransform = rig->QueryComponentTransform();
    headTransform->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));

    VRTrackingState tracking;
    tracking.ResetNodes();
    const Quaternionf turn = EulerToQuaternion(Vector3f(0.0f, Deg2Rad(90.0f), 0.0f));
    tracking.SetNodePose(3, Vector3f(0.1f, 0.2f, 0.3f), turn);

    // Without a saved pose for the parent the node pose is the local pose.
    tracking.MoveCamera(*headTransform);
    EXPECT_TRUE(CompareApproximately(headTransform->GetLocalPosition(), Vector3f(0.1f, 0.2f, 0.3f)));
    EXPECT_TRUE(CompareApproximately(headTransform->GetLocalRotation(), turn));
    EXPECT_EQ(tracking.GetSavedPoseCount(), 1u);
    // A second move does not save over the first pose.
    tracking.SetNodePose(3, Vector3f(0.5f, 0.0f, 0.0f), Quaternionf::identity());
    tracking.MoveCamera(*headTransform);
    EXPECT_EQ(tracking.GetSavedPoseCount(), 1u);

    // A parent with a saved pose: its saved position plus the node position turned by its
    // saved rotation.
    rigTransform->SetLocalPositionAndRotation(Vector3f(10.0f, 0.0f, 0.0f), turn);
    tracking.MoveCamera(*rigTransform);
    const Vector3f relative = tracking.GetLocalPosition(3, rigTransform);
    EXPECT_NEAR(relative.x, 10.0f, 1e-5f);
    EXPECT_NEAR(relative.z, -0.5f, 1e-5f);
    EXPECT_TRUE(CompareApproximately(tracking.GetLocalRotation(3, rigTransform), turn));
    // Nodes outside the four.
    EXPECT_EQ(tracking.GetLocalPosition(4, nullptr), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(tracking.GetLocalRotation(-1, nullptr), Quaternionf::identity());

    // Restoring puts both back and forgets them.
    tracking.RestoreCameraTransforms();
    EXPECT_EQ(headTransform->GetLocalPosition(), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(headTransform->GetLocalRotation(), Quaternionf::identity());
    EXPECT_TRUE(CompareApproximately(rigTransform->GetLocalPosition(), Vector3f(10.0f, 0.0f, 0.0f)));
    EXPECT_EQ(tracking.GetSavedPoseCount(), 0u);
    EXPECT_EQ(tracking.GetLocalPosition(3, nullptr), Vector3f(0.0f, 0.0f, 0.0f));
    gotest::DestroyTree(rig);
}

TEST_F(CameraFixture, TheEyeViewMatrixLooksAlongTheNodeWithZFlipped)
{
    VRTrackingState tracking;
    tracking.ResetNodes();
    tracking.SetNodePose(0, Vector3f(1.0f, 2.0f, 3.0f), Quaternionf::identity());
    const Matrix4x4f view = tracking.GetEyeViewMatrix(0, nullptr);
    // The node's own position maps to the origin; a point in front of it to negative z.
    const Vector3f origin = view.MultiplyPoint3(Vector3f(1.0f, 2.0f, 3.0f));
    const Vector3f ahead = view.MultiplyPoint3(Vector3f(1.0f, 2.0f, 5.0f));
    EXPECT_TRUE(CompareApproximately(origin, Vector3f(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(CompareApproximately(ahead, Vector3f(0.0f, 0.0f, -2.0f)));
}
