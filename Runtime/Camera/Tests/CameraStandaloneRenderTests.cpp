// Rendering a camera outside the frame loop: the cube-map targets it refuses and why, the
// faces of a mask rendered with the forward path and the camera put back afterwards, the face
// view matrices, stereo frames through a test VR device (one cull, a render per eye), and
// what a render now keeps or restores of the device state.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStandaloneRender.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Camera/Tests/ShaderObjectTestSupport.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// What the tests watch: renders (with the camera's view and field of view at that moment and
// whether it was in its stereo frame), pre-cull callbacks and the path loops that ran.
struct Seen
{
    // Counts pre-cull callbacks, not renders, so a test can tell one cull shared by two eyes from
    // one cull for each face.
    int culls = 0;
    std::vector<Matrix4x4f> renderViews;
    std::vector<float> renderFovs;
    std::vector<bool> renderStereo;
    std::vector<Camera*> renderCameras;
    std::vector<std::string> passes;
};
// The hooks below are plain functions with no user argument, so they all write to this one record.
// SetUp empties it, and a test that has several phases assigns a new Seen before each one so that
// counts do not add up across them.
Seen s_Seen;

// Compares element by element with an absolute tolerance of 1e-6, which suits the small
// translations and rotations used here and would be strict for large values.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > 1e-6f)
            return false;
    return true;
}

// Runs from the beforeCameraRender callback, while the overrides of a face or an eye are still in
// place; after the call returns, the camera has its own settings again and they could no longer be
// seen. The four vectors grow together, so one index describes one render in all of them.
void SeeRender(Camera* camera)
{
    s_Seen.renderViews.push_back(camera->GetWorldToCameraMatrix());
    s_Seen.renderFovs.push_back(camera->GetFov());
    s_Seen.renderStereo.push_back(camera->IsRenderingStereo());
    s_Seen.renderCameras.push_back(camera);
}
// Script callbacks other than pre-cull also arrive here and add nothing.
void SeeScript(Camera&, CameraScriptCallback which)
{
    s_Seen.culls += which == kCameraScriptPreCull ? 1 : 0;
}
// Takes the place of the forward path and draws nothing. The opaque and the transparent part
// arrive as separate calls, so a forward render leaves two entries in passes.
void SeeForward(RenderLoop&, RenderObjectDataContainer&, bool opaque, bool, bool)
{
    s_Seen.passes.push_back(opaque ? "forward opaque" : "forward transparent");
}
// Registered for both deferred shading and deferred lighting, so an entry "deferred" means that
// either of them was chosen. The texture references and the flag are left as they came in.
void SeeDeferred(RenderLoop&, RenderObjectDataContainer&, RenderObjectDataContainer&, RenderTexture*&,
                 RenderTexture*&, bool&)
{
    s_Seen.passes.push_back("deferred");
}

// A device that keeps what it is given (matrices, viewport) and allows cube render textures.
class StandaloneDevice : public shaderlabtest::ShaderLabRecordingDevice
{
public:
    // The setters and getters below work on plain members, so a render that saves the device state
    // reads back exactly what a test put there, and the test can read what the render left behind.
    StandaloneDevice() : ShaderLabRecordingDevice(kGfxRendererOpenGLCore) {}
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RectInt GetViewport() const override { return viewport; }
    void SetViewMatrix(const Matrix4x4f& m) override { view = m; }
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    void SetProjectionMatrix(const Matrix4x4f& m) override { projection = m; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    // Four different values that match no target size used here, so finding them again after a
    // render shows that the viewport was restored.
    RectInt viewport{1, 2, 3, 4};
    Matrix4x4f view, world, projection;
};

// A head-set that answers the stereo calls with fixed matrices and records them in order.
class TestHeadset : public IVRDevice
{
public:
    // Constructing the head-set makes it the current VR device, so a test switches stereo on by
    // declaring one. The culling view and the two eye views all differ, which lets a recorded view
    // be traced to the call that supplied it.
    TestHeadset()
    {
        cullView.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f));
        eyeViews[0].SetTranslate(Vector3f(0.03f, 0.0f, 0.0f));
        eyeViews[1].SetTranslate(Vector3f(-0.03f, 0.0f, 0.0f));
        SetIVRDevice(this);
    }
    // Clears the global pointer, which would otherwise dangle once the test's local head-set goes
    // out of scope.
    ~TestHeadset() override { SetIVRDevice(nullptr); }
    void SetPause(bool) override {}
    bool PacesFrames() const override { return false; }
    bool IsActive() const override { return true; }
    // A null camera is recorded under another name, so it would fail the comparison of the call
    // list.
    void SetupCamera(Camera* camera) override { calls.push_back(camera != nullptr ? "setup" : "setup none"); }
    // The field of view of 110 differs from the 100 given for the eyes, so an eye rendered with
    // the culling values would show. The separation of 0.06 is the distance between the eye views
    // at 0.03 and -0.03.
    void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) override
    {
        calls.push_back("culling");
        view = cullView;
        projection.SetPerspective(110.0f, 1.0f, 0.3f, 1000.0f);
        separation = 0.06f;
    }
    void SetActiveEye(int eye) override { calls.push_back("eye " + std::to_string(eye)); }
    // Not written to calls, so the expected order says nothing about when or how often the eye
    // parameters are asked for.
    void GetEyeRenderParameters(VREyeRenderParameters& out, int eye) override
    {
        out.view = eyeViews[eye];
        out.projection.SetPerspective(100.0f, 0.9f, 0.3f, 1000.0f);
        out.fieldOfView = 100.0f;
        out.aspect = 0.9f;
    }
    void EndEye(int eye) override { calls.push_back("end eye " + std::to_string(eye)); }
    void AfterCameraRendered() override { calls.push_back("done"); }
    Matrix4x4f cullView;
    Matrix4x4f eyeViews[2];
    std::vector<std::string> calls;
};

// Replaces process-wide state for the length of a test: graphics caps, render loop passes, camera
// services, the before-render callback and the temporary texture pool. Whatever SetUp replaces
// must be put back in TearDown, or it leaks into the tests that run next in the same process.
class CameraStandaloneRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        camtest::EnsureShaderAndMaterialClasses();
        lighttest::EnsureLightingClasses();
        camtest::UseDisplays(1);
        // The copy has to be taken before the lines below change the caps, since TearDown writes
        // it back whole.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supportsRenderTextures = caps.supportsRenderToCubemap = true;
        // Both deferred paths are declared available, so that a camera set to deferred really
        // resolves to it and a forced forward render can be noticed.
        caps.hasDeferredRenderLoop = caps.hasPrePassRenderLoop = true;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat),
                  true);
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        RenderTexture::SetEnabled(true);
        camtest::ProduceHeldRegistering<RenderTexture>();
        CreateTempRenderTexturePool();
        m_SavedPasses = GetRenderLoopPasses();
        RenderLoopPasses passes;
        passes.forward = &SeeForward;
        // One function serves both deferred paths, because the tests only need to know that
        // forward was not used.
        passes.deferredShading = passes.deferredLighting = &SeeDeferred;
        SetRenderLoopPasses(passes);
        m_SavedServices = GetCameraRenderServices();
        // Starts from the installed services and swaps a single entry, so the other services keep
        // working as they did.
        CameraRenderServices services = m_SavedServices;
        services.invokeScriptCallback = &SeeScript;
        SetCameraRenderServices(services);
        GlobalCallbacks::Get().beforeCameraRender.Register(&SeeRender);
        // Done after the hooks are installed, so nothing recorded during set-up counts towards a
        // test.
        s_Seen = Seen();
        logcapture::Lines().clear();
    }
    // The recording hooks come out first, then the game objects go, while the renderer scene and
    // the texture pool still exist. The pool gives back its buffers before it is removed. The
    // device is a fixture member and so outlives all of these steps.
    void TearDown() override
    {
        GlobalCallbacks::Get().beforeCameraRender.Unregister(&SeeRender);
        SetCameraRenderServices(m_SavedServices);
        SetRenderLoopPasses(m_SavedPasses);
        for (Zelva::GameObject* owner : m_Owners)
            gotest::DestroyWithComponents(owner);
        DestroyRendererScene();
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        CleanupTempRenderTexturePool();
        GetGraphicsCaps() = m_SavedCaps;
    }
    // A camera at (1, 2, 3) into a 64 x 32 target.
    Camera* NewCamera()
    {
        // The game object goes into m_Owners and is destroyed in TearDown, so callers keep a plain
        // pointer and must not delete it. Cameras made in one test all share the same target
        // surfaces.
        Zelva::GameObject* owner = nullptr;
        Camera* camera = camtest::NewSceneCamera(owner);
        owner->Activate();
        owner->QueryComponentTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        m_Owners.push_back(owner);
        camtest::AimAt(*camera, m_Surfaces);
        return camera;
    }
    camtest::Held<Cubemap> NewCubemap(TextureFormat format, bool readable)
    {
        camtest::Held<Cubemap> cubemap = camtest::ProduceHeldRegistering<Cubemap>();
        // A failed initialisation is reported, but the cubemap is still returned, as a helper with
        // a return value cannot use the ASSERT macros.
        EXPECT_TRUE(cubemap->InitTexture(8, 8, format, 0, 6, 1, 0));
        cubemap->SetIsReadable(readable);
        return cubemap;
    }
    // Sets only the dimension and the size of 8 x 8; the texture is not created on the device
    // here, which is left to the render that uses it.
    camtest::Held<RenderTexture> NewRenderTexture(TextureDimension dimension)
    {
        camtest::Held<RenderTexture> texture = camtest::ProduceHeldRegistering<RenderTexture>();
        texture->SetDimension(dimension);
        texture->SetWidth(8);
        texture->SetHeight(8);
        return texture;
    }
    // Declared first, so it is built before the target surfaces and destroyed after them.
    StandaloneDevice m_Device;
    camtest::TargetSurfaces m_Surfaces{64, 32};
    std::vector<Zelva::GameObject*> m_Owners;
    GraphicsCaps m_SavedCaps;
    RenderLoopPasses m_SavedPasses;
    CameraRenderServices m_SavedServices;
};
} // namespace

TEST_F(CameraStandaloneRenderTest, CubeMapTargetsThatCannotTakeTheFacesAreRefusedWithTheirMessage)
{
    // One camera serves all the rows, as a refused call is expected to end before anything is
    // rendered.
    Camera* camera = NewCamera();
    camtest::Held<Cubemap> rgba32 = NewCubemap(kTexFormatRGBA32, true);
    camtest::Held<Cubemap> unreadable = NewCubemap(kTexFormatARGB32, false);
    camtest::Held<Texture2D> flat = camtest::ProduceHeldRegistering<Texture2D>();
    camtest::Held<RenderTexture> flatTexture = NewRenderTexture(kTexDim2D);
    struct Case
    {
        const char* what;
        Texture* target;
        const char* message;
    };
    const Case cases[] = {
        {"null", nullptr, "A valid Cubemap texture or render texture must be provided"},
        {"2D texture", flat.get(), "A valid Cubemap texture or render texture must be provided"},
        {"2D render texture", flatTexture.get(), "Render texture must be a cubemap"},
        {"format 4", rgba32.get(), "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        {"not readable", unreadable.get(), "Unable to render to cubemap, make sure it's marked as'Readable'"},
    };
    for (const Case& c : cases)
    {
        // The first two rows expect the same text, so without this the second could pass on the
        // message logged by the first.
        logcapture::Lines().clear();
        // Mask 63 has the six low bits set and asks for every face, so the refusal cannot come
        // from an empty mask.
        EXPECT_FALSE(camera->StandaloneRenderToCubemap(c.target, 63)) << c.what;
        EXPECT_TRUE(logcapture::Has(c.message)) << c.what;
    }
    // Checked once after all the rows: none of the refused targets got as far as a render.
    EXPECT_TRUE(s_Seen.renderViews.empty());

    // Without cube render-texture support the answer is false without a message.
    GetGraphicsCaps().supportsRenderToCubemap = false;
    // Same format and readability as the cubemap that the next test renders into successfully, so
    // the missing capability is the only reason left for the refusal.
    camtest::Held<Cubemap> good = NewCubemap(kTexFormatARGB32, true);
    logcapture::Lines().clear();
    EXPECT_FALSE(camera->StandaloneRenderToCubemap(good.get(), 63));
    EXPECT_TRUE(logcapture::Lines().empty());
}

TEST_F(CameraStandaloneRenderTest, TheMaskedFacesRenderForwardAndTheCameraComesBackAsItWas)
{
    camtest::Held<Cubemap> cubemap = NewCubemap(kTexFormatARGB32, true);
    camtest::Held<RenderTexture> cube = NewRenderTexture(kTexDimCube);
    struct Case
    {
        Texture* target;
        int mask;
        int renders;
    };
    // One bit selects one face: 63 gives all six, 0x21 is bits 0 and 5 and gives two, 4 is bit 2
    // and gives one. A mask of 0 renders nothing and still counts as success.
    const Case cases[] = {
        {cubemap.get(), 0, 0}, {cubemap.get(), 63, 6}, {cube.get(), 0x21, 2}, {cube.get(), 4, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // A new camera for each row, so that a setting left behind by one row cannot hide in the
        // next.
        Camera* camera = NewCamera();
        camera->SetRenderingPath(kRenderPathDeferred);
        camera->SetFov(50.0f);
        // Without this the later check for "deferred" would prove nothing, since a camera that
        // fell back to forward by itself would pass it too.
        ASSERT_EQ(kRenderPathDeferred, camera->CalculateRenderingPath());
        // Taken after the field of view is set to 50, so it is the matrix the camera must show
        // again once the 90 degree faces are done.
        const Matrix4x4f projection = camera->GetProjectionMatrix();
        s_Seen = Seen();
        EXPECT_TRUE(camera->StandaloneRenderToCubemap(c.target, c.mask)) << c.mask;
        ASSERT_EQ(c.renders, int(s_Seen.renderViews.size())) << c.mask;
        // Each face looks another way and is culled on its own, unlike the two eyes of a stereo
        // frame.
        EXPECT_EQ(c.renders, s_Seen.culls);
        // Each face: 90 degrees, the face's view from the camera's position, the forward path.
        int rendered = 0;
        for (int face = 0; face < 6; ++face)
        {
            // Skipped faces leave no record, so rendered moves on only for faces in the mask. With
            // 0x21, face 5 is compared with the record at index 1.
            if ((c.mask & (1 << face)) == 0)
                continue;
            Matrix4x4f view;
            GetCubemapFaceViewMatrix(face, Vector3f(1.0f, 2.0f, 3.0f), view);
            EXPECT_TRUE(SameMatrix(view, s_Seen.renderViews[rendered])) << face;
            EXPECT_EQ(90.0f, s_Seen.renderFovs[rendered]);
            ++rendered;
        }
        for (const std::string& pass : s_Seen.passes)
            EXPECT_NE("deferred", pass);
        // One opaque and one transparent entry for each render: six faces give 12 and the empty
        // mask gives 0.
        EXPECT_EQ(c.renders * 2, int(s_Seen.passes.size()));
        EXPECT_EQ(kRenderPathDeferred, camera->GetRenderingPath());
        EXPECT_EQ(50.0f, camera->GetFov());
        // The implicit flags matter as much as the values: a matrix or aspect left explicit could
        // look right now and then stop following the transform or the target.
        EXPECT_TRUE(camera->IsImplicitAspect());
        EXPECT_TRUE(camera->IsImplicitWorldToCameraMatrix());
        EXPECT_TRUE(camera->GetTargetTexture().IsNull());
        EXPECT_TRUE(SameMatrix(projection, camera->GetProjectionMatrix()));
        // Temporary textures taken from the pool for the faces have all been handed back.
        EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
    }
}

TEST(CameraCubemapFaces, EachFaceLooksAlongItsAxisFromThePosition)
{
    const Vector3f position(1.0f, -2.0f, 5.0f);
    const Vector3f axes[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                              Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    // For face 0 the point two units ahead is (3, -2, 5), which must come out as (0, 0, -2) in
    // view space. Using a position away from the origin makes a wrong order of rotation and
    // translation visible.
    for (int face = 0; face < 6; ++face)
    {
        Matrix4x4f view;
        GetCubemapFaceViewMatrix(face, position, view);
        // The camera looks down its -z: the face's axis lies straight ahead, the position at
        // the origin.
        const Vector3f ahead = view.MultiplyPoint3(position + axes[face] * 2.0f);
        EXPECT_NEAR(0.0f, ahead.x, 1e-6f) << face;
        EXPECT_NEAR(0.0f, ahead.y, 1e-6f) << face;
        EXPECT_NEAR(-2.0f, ahead.z, 1e-6f) << face;
        const Vector3f origin = view.MultiplyPoint3(position);
        EXPECT_NEAR(0.0f, Magnitude(origin), 1e-6f) << face;
    }
}

TEST_F(CameraStandaloneRenderTest, AStereoFrameCullsOnceAndRendersEachEyeWithItsMatrices)
{
    Camera* camera = NewCamera();
    // Differs from the 100 degrees of the eyes, so the checks can tell an eye's setting from the
    // camera's own.
    camera->SetFov(45.0f);
    {
        // Without a head-set nothing is culled or rendered.
        camera->RenderStereo(kRenderFlagSetRenderTarget);
        EXPECT_EQ(0, s_Seen.culls);
        EXPECT_TRUE(s_Seen.renderViews.empty());
    }
    // From here to the end of the test a VR device is present, and the same call that did nothing
    // above now renders.
    TestHeadset headset;
    camera->RenderStereo(kRenderFlagSetRenderTarget);
    EXPECT_EQ(1, s_Seen.culls);
    // Asserted rather than expected, because the loop below indexes the records of both eyes.
    ASSERT_EQ(2u, s_Seen.renderViews.size());
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_TRUE(SameMatrix(headset.eyeViews[eye], s_Seen.renderViews[eye])) << eye;
        EXPECT_EQ(100.0f, s_Seen.renderFovs[eye]);
        EXPECT_TRUE(s_Seen.renderStereo[eye]);
    }
    // Each eye is made active, rendered and ended before the next begins. Eye 0 is then made
    // active once more before the head-set is told that the camera is done, so the frame does not
    // end with eye 1 selected.
    const std::vector<std::string> calls = {"setup", "culling",   "eye 0", "end eye 0",
                                            "eye 1", "end eye 1", "eye 0", "done"};
    EXPECT_EQ(calls, headset.calls);
    // The camera's own settings and matrices are back.
    EXPECT_FALSE(camera->IsRenderingStereo());
    EXPECT_EQ(45.0f, camera->GetFov());
    EXPECT_TRUE(camera->IsImplicitAspect());
    EXPECT_TRUE(camera->IsImplicitWorldToCameraMatrix());
    EXPECT_TRUE(camera->IsImplicitProjectionMatrix());
    // The frame ends on the back buffer.
    EXPECT_EQ(1, camera->GetTargetColorBufferCount());
    // NewCamera aimed the camera at the 64 x 32 surfaces, so the back buffer here is the work of
    // the stereo frame and not the starting state.
    EXPECT_EQ(m_Device.GetBackBufferColorSurface(), camera->GetTargetColorBuffer(0));

    // Mirror mode renders the left eye only.
    headset.calls.clear();
    // Drops the records of the two-eye frame, which would otherwise be counted along with the
    // mirror frame.
    s_Seen = Seen();
    camera->SetStereoMirrorMode(true);
    camera->RenderStereo(kRenderFlagSetRenderTarget);
    EXPECT_EQ(1, s_Seen.culls);
    EXPECT_EQ(1u, s_Seen.renderViews.size());
}

TEST_F(CameraStandaloneRenderTest, ARenderNowPutsTheDeviceStateBackUnlessAskedNotTo)
{
    camtest::RecordingCameraManager manager;
    // Never rendered; it only stands as the current camera, so that a change of current camera and
    // its return can be seen.
    Camera* other = NewCamera();
    Camera* camera = NewCamera();
    camera->SetFov(30.0f);
    // The restoring pass has to come first: the loop sets the matrices and the current camera
    // again for each pass, but not the viewport, which is expected to have its starting value.
    for (bool restore : {true, false})
    {
        manager.current = other;
        Matrix4x4f view;
        // A translation that the camera at (1, 2, 3) would not produce, so equality afterwards
        // means the saved matrix came back. View and world get the same matrix and are compared
        // with it separately.
        view.SetTranslate(Vector3f(7.0f, 8.0f, 9.0f));
        m_Device.SetViewMatrix(view);
        m_Device.SetWorldMatrix(view);
        s_Seen = Seen();
        camera->StandaloneRender(restore ? kRenderFlagSetRenderTarget
                                         : kRenderFlagSetRenderTarget | kRenderFlagDontRestoreRenderState,
                                 nullptr, std::string());
        EXPECT_EQ(1, s_Seen.culls) << restore;
        ASSERT_EQ(1u, s_Seen.renderViews.size()) << restore;
        EXPECT_EQ(30.0f, s_Seen.renderFovs[0]);
        if (restore)
        {
            // The previous camera is current again and the saved matrices are back.
            EXPECT_EQ(other, manager.current);
            EXPECT_TRUE(SameMatrix(view, m_Device.GetViewMatrix()));
            EXPECT_TRUE(SameMatrix(view, m_Device.GetWorldMatrix()));
            EXPECT_EQ(RectInt(1, 2, 3, 4), m_Device.viewport);
        }
        else
        {
            EXPECT_EQ(camera, manager.current);
            // Without the restore, the device keeps the view matrix of the camera that has just
            // rendered.
            EXPECT_TRUE(SameMatrix(camera->GetWorldToCameraMatrix(), m_Device.GetViewMatrix()));
        }
    }
    // The set-up for immediate drawing makes the camera current and loads its matrices only.
    manager.current = other;
    s_Seen = Seen();
    ShaderLab::ShaderPassContext context;
    camera->StandaloneSetup(context);
    EXPECT_EQ(camera, manager.current);
    EXPECT_EQ(0, s_Seen.culls);
    EXPECT_TRUE(s_Seen.renderViews.empty());
    EXPECT_TRUE(SameMatrix(camera->GetProjectionMatrix(), m_Device.GetProjectionMatrix()));
}

TEST_F(CameraStandaloneRenderTest, ARealTimeProbeRendersItsMaskedFacesThroughTheHiddenProbeCamera)
{
    // The probe camera's game object is made by class name, as in the player.
    classtest::FillFactories<Transform>();
    // Fills in the probe render hooks that the test calls below; until then there is no function
    // to call.
    InstallCameraLightingHooks();
    Zelva::GameObject* owner = gotest::NewSceneObject("probe");
    m_Owners.push_back(owner);
    owner->QueryComponentTransform()->SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    // The probe goes with its game object.
    ReflectionProbe* probe = camtest::ProduceHeldRegistering<ReflectionProbe>().release();
    owner->AddComponentInternal(probe);
    probe->SetNearClip(0.5f);
    probe->SetFarClip(50.0f);
    probe->SetClearFlags(2);
    probe->SetCullingMask(5);
    // The red value is no multiple of 1/255: 0.1234 * 255 is about 31.47, so passing through a
    // byte gives 31 / 255, about 0.1216. The alpha of 0.25 must not reach the camera.
    probe->SetBackgroundColor(ColorRGBAf(0.1234f, 0.5f, 0.9f, 0.25f));
    camtest::Held<RenderTexture> cube = NewRenderTexture(kTexDimCube);
    ASSERT_NE(nullptr, GetReflectionProbeRenderHooks().renderCubeProbe);
    GetReflectionProbeRenderHooks().renderCubeProbe(*probe, *cube, 0x11, false);

    // Faces 0 and 4 from the probe's position, by a disabled hidden camera with its settings.
    ASSERT_EQ(2u, s_Seen.renderCameras.size());
    Camera* camera = s_Seen.renderCameras[0];
    EXPECT_EQ(camera, s_Seen.renderCameras[1]);
    for (int i = 0; i < 2; ++i)
    {
        Matrix4x4f view;
        // Turns the record index into the face number: 0 stays 0 and 1 becomes 4, the two bits of
        // mask 0x11.
        GetCubemapFaceViewMatrix(i * 4, Vector3f(4.0f, 5.0f, 6.0f), view);
        EXPECT_TRUE(SameMatrix(view, s_Seen.renderViews[i])) << i;
    }
    EXPECT_STREQ("Reflection Probes Camera", camera->GetGameObject().GetName());
    EXPECT_EQ(61, int(camera->GetGameObject().GetHideFlags()));
    // Being disabled does not stop the camera from rendering when it is asked directly, as the two
    // renders above show.
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(0.5f, camera->GetNear());
    EXPECT_EQ(50.0f, camera->GetFar());
    EXPECT_EQ(2, camera->GetClearFlags());
    EXPECT_EQ(5u, camera->GetCullingMask());
    EXPECT_FALSE(camera->GetUseOcclusionCulling());
    const ColorRGBAf background = camera->GetBackgroundColor();
    // The expected value takes the same route through a byte, so the comparison can be exact.
    EXPECT_EQ(NormalizedFloatToByte(0.1234f) / 255.0f, background.r);
    EXPECT_EQ(1.0f, background.a);

    // A second probe render reuses the camera; removing the hooks destroys it.
    GetReflectionProbeRenderHooks().renderCubeProbe(*probe, *cube, 1, true);
    // The record was not reset, so this is the two faces from before plus the one face of mask 1.
    ASSERT_EQ(3u, s_Seen.renderCameras.size());
    EXPECT_EQ(camera, s_Seen.renderCameras[2]);
    // Read while the camera is still alive, because the pointer must not be used after the hooks
    // are removed. Looking up the id afterwards shows that the object is gone.
    const int32_t id = camera->GetInstanceID();
    RemoveCameraLightingHooks();
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(nullptr, GetReflectionProbeRenderHooks().renderCubeProbe);
}

TEST_F(CameraStandaloneRenderTest, ACardProbeIsSeenOnceByAnOrthographicCameraInFrontOfIt)
{
    classtest::FillFactories<Transform>();
    InstallCameraLightingHooks();
    Zelva::GameObject* owner = gotest::NewSceneObject("card");
    m_Owners.push_back(owner);
    Transform* transform = owner->QueryComponentTransform();
    transform->SetPosition(Vector3f(0.0f, 1.0f, 2.0f));
    // Unequal width and height, so that the aspect taken from the card differs from that of a
    // square target.
    transform->SetLocalScale(Vector3f(4.0f, 2.0f, 1.0f));
    // release() gives up the holder's ownership, leaving the game object as the one that destroys
    // the probe in TearDown.
    ReflectionProbe* probe = camtest::ProduceHeldRegistering<ReflectionProbe>().release();
    owner->AddComponentInternal(probe);
    probe->SetType(kReflectionProbeTypeCard);
    probe->SetNearClip(0.5f);
    camtest::Held<RenderTexture> card = NewRenderTexture(kTexDim2D);
    GetReflectionProbeRenderHooks().renderCardProbe(*probe, *card, false);

    ASSERT_EQ(1u, s_Seen.renderCameras.size());
    Camera* camera = s_Seen.renderCameras[0];
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(2.0f, camera->GetOrthographicSize());
    // The card is 4 wide and 2 high, which gives 2; the 8 x 8 target alone would give 1.
    EXPECT_EQ(2.0f, camera->GetAspect());
    // The near distance in front of the card along its z axis, looking back at it.
    const Transform* eye = camera->GetGameObject().QueryComponentTransform();
    // The card stands at z 2 and the near distance is 0.5, so the eye is at 2.5.
    EXPECT_NEAR(2.5f, eye->GetPosition().z, 1e-5f);
    // The eye is on the larger z side of the card, so its own forward axis must point along world
    // -z to see it.
    const Vector3f forward = eye->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(-1.0f, forward.z, 1e-5f);
    // The target is only borrowed for the render.
    EXPECT_TRUE(camera->GetTargetTexture().IsNull());
    // The hidden camera is not in m_Owners, so TearDown would not destroy it; removing the hooks
    // does.
    RemoveCameraLightingHooks();
}
