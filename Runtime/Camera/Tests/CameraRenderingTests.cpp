// The camera's culling and rendering sequence: the rendering path and HDR decisions, the
// guards against culling or rendering a camera from inside its own cull or render, and the
// order in which a render hands its lists to the path loops.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Rendering/Shadows/ShadowMaps.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Tests/SceneTestDoubles.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Foundation/Tests/NullTerrainManager.h"
#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Lighting/ShadowMapCache.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A device of a chosen renderer that reports its HDR format and counts clears.
class CameraRenderingDevice : public shaderlabtest::ShaderLabRecordingDevice
{
public:
    explicit CameraRenderingDevice(GfxDeviceRenderer renderer) : ShaderLabRecordingDevice(renderer) {}
    // Keeps the flags of each clear in order but only the last colour, so a test that shares the
    // device between cases has to empty clearFlags itself. The depth and stencil values are not
    // kept.
    void Clear(uint32_t flags, const ColorRGBAf& color, float, int) override
    {
        clearFlags.push_back(flags);
        clearColor = color;
    }
    // This number is also the index the HDR test uses in supportsRenderTextureFormat, so the two
    // have to change together.
    RenderTextureFormat GetDefaultHDRRTFormat() const override { return 2; }
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    std::vector<uint32_t> clearFlags;
    RectInt viewport{0, 0, 0, 0};
    ColorRGBAf clearColor;
};

// Graphics capabilities changed for one test and put back afterwards.
class CameraCapsScope
{
public:
    // Copies the whole structure by value, so the scope must be opened before a test changes any
    // capability. The destructor puts the copy back even when an ASSERT leaves the test early.
    CameraCapsScope() : m_Saved(GetGraphicsCaps()) {}
    ~CameraCapsScope() { GetGraphicsCaps() = m_Saved; }

private:
    GraphicsCaps m_Saved;
};

// Quality settings of one level with the given anti-aliasing, in the manager context.
class CameraQualityScope
{
public:
    // Builds a manager with a single quality level and makes level 0 current, so that the index is
    // valid for the one entry in the list. Until the scope ends, code that asks the manager
    // context for quality settings gets this object.
    explicit CameraQualityScope(int antiAliasing)
    {
        m_Quality =
            static_cast<QualitySettings*>(QualitySettings::PRODUCE(kMemBaseObject, kCreateObjectDefault));
        Object::CalculateCachedClassID(m_Quality);
        m_Quality->Reset();
        m_Quality->m_QualitySettings.assign(1, QualitySetting());
        m_Quality->m_QualitySettings[0].antiAliasing = antiAliasing;
        m_Quality->m_CurrentQuality = 0;
        StoreManagerInContext(ManagerContext::kQualitySettings, m_Quality);
    }
    // The context slot is emptied before the object is destroyed, so nothing can reach it through
    // the context afterwards. The slot becomes null rather than returning to an earlier value, so
    // these scopes must not be nested.
    ~CameraQualityScope()
    {
        StoreManagerInContext(ManagerContext::kQualitySettings, nullptr);
        Object::DestroySingleObject(m_Quality);
    }

private:
    QualitySettings* m_Quality;
};

// What the installed path loops were asked to do, in order.
std::vector<std::string> s_CameraPassCalls;

// Writes one line per call, with optional words only for the flags that are set: an opaque call
// that clears and covers queues 0 to 2500 reads "forward opaque clear [0,2501)". The tests compare
// these strings exactly, so a change in wording or spacing has to be made in their tables too.
void CameraRecordForward(RenderLoop& loop, RenderObjectDataContainer&, bool opaque, bool noBatching,
                         bool clearFirst)
{
    s_CameraPassCalls.push_back(std::string("forward ") + (opaque ? "opaque" : "transparent") +
                                (noBatching ? " nobatch" : "") + (clearFirst ? " clear" : "") + " [" +
                                std::to_string(loop.queueStart) + "," + std::to_string(loop.queueEnd) + ")");
}
void CameraRecordVertexLit(RenderLoop&, RenderObjectDataContainer&, bool opaque, bool clearFirst)
{
    s_CameraPassCalls.push_back(std::string("vertex ") + (opaque ? "opaque" : "transparent") +
                                (clearFirst ? " clear" : ""));
}
// Stands in for both deferred loops, so the log does not tell deferred lighting from deferred
// shading.
void CameraRecordDeferred(RenderLoop&, RenderObjectDataContainer& objects,
                          RenderObjectDataContainer& forwardObjects, RenderTexture*&, RenderTexture*&, bool&)
{
    s_CameraPassCalls.push_back("deferred");
    // Everything the deferred loop cannot draw goes to the forward pass.
    for (const RenderObjectData& data : objects)
        forwardObjects.push_back(data);
}
void CameraRecordAfterDepth(RenderLoop&, RenderTexture*, RenderTexture*, bool, RenderObjectDataContainer&,
                            Shader*, int)
{
    s_CameraPassCalls.push_back("depth after transparent");
}

class CameraRecordingPassesScope
{
public:
    // Saves the installed loops, replaces them with the recorders and empties the shared log, so
    // each scope starts with no calls. The destructor puts the saved loops back but leaves the log
    // as it is.
    CameraRecordingPassesScope()
    {
        m_Saved = GetRenderLoopPasses();
        RenderLoopPasses passes;
        passes.forward = &CameraRecordForward;
        passes.vertexLit = &CameraRecordVertexLit;
        passes.deferredShading = &CameraRecordDeferred;
        passes.deferredLighting = &CameraRecordDeferred;
        passes.afterTransparentDepth = &CameraRecordAfterDepth;
        SetRenderLoopPasses(passes);
        s_CameraPassCalls.clear();
    }
    ~CameraRecordingPassesScope() { SetRenderLoopPasses(m_Saved); }

private:
    RenderLoopPasses m_Saved;
};

// The handlers the tests hook into the will-render-object and pre-render messages.
Camera* s_CameraUnderTest = nullptr;
CullResults* s_CameraNestedResults = nullptr;
int s_CameraNestedCalls = 0;

// Tries to cull the camera under test again from inside a message sent during its cull. It counts
// each call, but without both pointers set it does nothing more, so tests that do not set them are
// unaffected.
void CameraNestedCullHandler(void*, int, MessageData&)
{
    ++s_CameraNestedCalls;
    if (s_CameraUnderTest != nullptr && s_CameraNestedResults != nullptr)
    {
        CameraCullingParameters params;
        params.camera = s_CameraUnderTest;
        s_CameraUnderTest->CustomCull(params, *s_CameraNestedResults);
    }
}

// The same idea for rendering: when the pre-render message reaches the camera under test, it asks
// that camera to render again. The receiver is compared first, so a message to another camera is
// only counted.
void CameraNestedRenderHandler(void* receiver, int, MessageData&)
{
    ++s_CameraNestedCalls;
    if (receiver == s_CameraUnderTest && s_CameraNestedResults != nullptr)
    {
        ShaderLab::ShaderPassContext context;
        s_CameraUnderTest->Render(*s_CameraNestedResults, context, 0);
    }
}

// The camera class with the two test handlers added to its message table.
void EnsureCameraRenderingHandlers()
{
    // The class set-up runs on each call, but the shader system and the handlers are set up once
    // per process. The flag is tested after the lighting classes are ensured, so those are checked
    // even when the handlers are in place.
    static bool done = false;
    camtest::EnsureCameraClass();
    // Lights take part in the culls; their class set-up restarts the message registration,
    // so it comes first and the light's handler is registered again with the camera's.
    lighttest::EnsureLightingClasses();
    if (done)
        return;
    done = true;
    InitializeShaderSystem();
    // The plus sign turns the lambda, which captures nothing, into a plain function pointer. The
    // two test handlers are registered after the classes' own initialisation, so they are added to
    // the tables that it sets up.
    gotest::RegisterMessageHandlersWith(
        +[]
        {
            Light::InitializeClass();
            Camera::InitializeClass();
            Zelva::GameObject::RegisterMessageHandler(Camera::GetClassIDStatic(), kOnWillRenderObject,
                                                      &CameraNestedCullHandler, 0);
            Zelva::GameObject::RegisterMessageHandler(Camera::GetClassIDStatic(), kPreRender,
                                                      &CameraNestedRenderHandler, 0);
        });
}

class CameraRenderingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCameraRenderingHandlers();
        camtest::UseDisplays(1);
        // Drops whatever the class set-up logged, so that the tests count only messages from their
        // own work.
        m_Log.Clear();
        s_CameraUnderTest = nullptr;
        s_CameraNestedResults = nullptr;
        s_CameraNestedCalls = 0;
    }
    void TearDown() override
    {
        // The pointers are cleared before anything is destroyed, because they refer to a camera
        // and to results local to the finished test. The game objects go before the renderer scene
        // that may still list their renderers.
        s_CameraUnderTest = nullptr;
        s_CameraNestedResults = nullptr;
        for (Zelva::GameObject* go : m_Owners)
            gotest::DestroyWithComponents(go);
        DestroyRendererScene();
    }
    // A camera at the origin looking along +z into a 64 x 32 target.
    Camera* NewCamera()
    {
        // The owner is put into m_Owners, so TearDown destroys the camera and tests must not. The
        // checks are EXPECT rather than ASSERT because the ASSERT macros cannot be used in a
        // function that returns a value.
        Zelva::GameObject* owner = nullptr;
        Camera* camera = camtest::NewSceneCamera(owner);
        owner->Activate();
        m_Owners.push_back(owner);
        camtest::AimAt(*camera, m_Surfaces);
        EXPECT_TRUE(camera->IsValidToRender());
        EXPECT_TRUE(camera->IsActive());
        EXPECT_TRUE(camera->GetEnabled());
        return camera;
    }
    // A light of range 3 on its own active game object at the position.
    Light* PlaceLight(LightType type, const Vector3f& position, int shadows = kShadowNone)
    {
        // The light belongs to its game object, which TearDown destroys through m_Owners. With a
        // range of 3, a point light at (1,0,5) reaches a box around (0,0,5), while one at z = -50
        // ends at z = -47 and stays far behind the camera.
        Zelva::GameObject* owner = gotest::NewSceneObject("light");
        m_Owners.push_back(owner);
        Light* light = lighttest::NewObjectOf<Light>();
        light->Reset();
        light->SetType(type);
        light->SetRange(3.0f);
        light->SetShadows(shadows);
        owner->AddComponentInternal(light);
        owner->QueryComponentTransform()->SetPosition(position);
        owner->Activate();
        return light;
    }
    // The renderer's node in the scene, added when activation did not add it.
    static int SceneHandleOf(BaseRenderer* renderer)
    {
        // The search comes first so that a renderer which joined the scene on activation is not
        // added a second time. The handle it returns is the node's index.
        RendererScene& scene = GetRendererScene();
        for (int i = 0; i < scene.GetNodeCount(); ++i)
            if (scene.GetNodes()[i].renderer == renderer)
                return i;
        return scene.AddRenderer(renderer);
    }
    camtest::TargetSurfaces m_Surfaces{64, 32};
    // Entries of the type logged since set-up whose text starts with the text.
    int CameraRenderingLogCount(LogType type, const std::string& text) const
    {
        // Looking backwards from position 0 can match only at the very start, so this is a prefix
        // test, and the callers can leave out the rest of a long message.
        int count = 0;
        for (const logcapture::Entry& entry : m_Log.Entries())
            count += entry.type == type && entry.message.rfind(text, 0) == 0 ? 1 : 0;
        return count;
    }

    logcapture::ScopedCapture m_Log;
    std::vector<Zelva::GameObject*> m_Owners;
};

// The paths are 0 vertex-lit, 1 forward, 2 deferred lighting and 3 deferred shading. One missing
// requirement at a time is enough to turn a deferred request into 1, and so does the unset path
// -1, while 0 and 1 stay as asked.
TEST_F(CameraRenderingTest, RenderingPathFallsBackToForwardWhereDeferredCannotRun)
{
    CameraCapsScope caps;
    Camera* camera = NewCamera();
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    // This entry of the depth row makes depth depend on x as well, which tilts the near plane. It
    // is the one change that also takes shadows away.
    oblique.Get(2, 0) = 0.25f;
    struct Case
    {
        const char* what;
        int path;
        bool orthographic, deferredCaps, renderTextures, obliqueProjection;
        int expected;
    };
    const Case cases[] = {
        {"vertex-lit stays", 0, false, true, true, false, 0},
        {"forward stays", 1, false, true, true, false, 1},
        {"deferred lighting kept", 2, false, true, true, false, 2},
        {"deferred shading kept", 3, false, true, true, false, 3},
        {"orthographic deferred renders forward", 3, true, true, true, false, 1},
        {"orthographic deferred lighting renders forward", 2, true, true, true, false, 1},
        {"device without the deferred loops", 3, false, false, true, false, 1},
        {"no render textures", 2, false, true, false, false, 1},
        {"oblique projection", 3, false, true, true, true, 1},
        {"player settings absent", -1, false, true, true, false, 1},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().hasPrePassRenderLoop = GetGraphicsCaps().hasDeferredRenderLoop = c.deferredCaps;
        GetGraphicsCaps().supportsRenderTextures = c.renderTextures;
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        // One camera serves all the rows, so the projection must be reset for each ordinary row;
        // otherwise an oblique matrix would carry over to the row after it.
        if (c.obliqueProjection)
            camera->SetProjectionMatrix(oblique);
        else
            camera->ResetProjectionMatrix();
        EXPECT_EQ(c.expected, camera->CalculateRenderingPath()) << c.what;
        // Shadow support follows the projection alone here: an orthographic camera and a device
        // without the deferred loops still allow shadows.
        EXPECT_EQ(!c.obliqueProjection, camera->CalculateCanDoShadows()) << c.what;
    }
}

// Checks the decision together with its reason: the list of warnings must match exactly, so an
// extra warning fails a row too. Vertex-lit with anti-aliasing is the row that loses HDR without a
// warning, and a camera that did not ask for HDR also gets none.
TEST_F(CameraRenderingTest, HDRNeedsTheFormatAndNoForwardAntiAliasingAndWarnsWhy)
{
    CameraCapsScope caps;
    const std::string forwardAA =
        "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will "
        "render "
        "without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
    const std::string noFormat = "HDR RenderTexture format is not supported on this platform. This camera "
                                 "will render without HDR buffers.";
    const std::string noMixed = "HDR in combination with Deferred Shading Rendering Path requires mixed bit "
                                "depth MRTs, which are not "
                                "available on this platform. This camera will render without HDR buffers.";
    struct Case
    {
        const char* what;
        GfxDeviceRenderer renderer;
        int path, antiAliasing;
        bool hdr, formatSupported, expected;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"forward without anti-aliasing", kGfxRendererOpenGLCore, 1, 0, true, true, true, {}},
        {"forward with anti-aliasing", kGfxRendererOpenGLCore, 1, 4, true, true, false, {forwardAA}},
        {"vertex-lit with anti-aliasing: off, no warning",
         kGfxRendererOpenGLCore,
         0,
         4,
         true,
         true,
         false,
         {}},
        {"deferred lighting keeps HDR with anti-aliasing",
         kGfxRendererOpenGLCore,
         2,
         4,
         true,
         true,
         true,
         {}},
        {"format unsupported", kGfxRendererOpenGLCore, 1, 0, true, false, false, {noFormat}},
        {"deferred shading without mixed depths", kGfxRendererOpenGLES20, 3, 0, true, true, false, {noMixed}},
        {"deferred shading with mixed depths", kGfxRendererOpenGLCore, 3, 0, true, true, true, {}},
        {"HDR not asked for", kGfxRendererOpenGLCore, 1, 0, false, true, false, {}},
    };
    for (const Case& c : cases)
    {
        // Each row needs its own device, since the renderer decides whether deferred shading can
        // mix bit depths. The quality scope and the capabilities are in place before the camera is
        // created and asked.
        CameraRenderingDevice device(c.renderer);
        CameraQualityScope quality(c.antiAliasing);
        GetGraphicsCaps().hasPrePassRenderLoop = GetGraphicsCaps().hasDeferredRenderLoop = true;
        GetGraphicsCaps().supportsRenderTextures = true;
        GetGraphicsCaps().supportsRenderTextureFormat[2] = c.formatSupported;
        Camera* camera = NewCamera();
        camera->SetRenderingPath(c.path);
        camera->SetHDR(c.hdr);
        EXPECT_EQ(c.expected, camera->CalculateUsingHDR()) << c.what;
        EXPECT_EQ(c.warnings, camera->GetHDRWarnings()) << c.what;
    }
}

// The outer cull sends the will-render-object message, the handler calls CustomCull on the same
// camera, and that call must be refused with one error. The outer cull then has to finish as if
// nothing had happened, with the box as its single visible record.
TEST_F(CameraRenderingTest, CullingTheCameraFromItsOwnWillRenderObjectHandlerIsRefused)
{
    // The camera's game object also holds a renderer in front of it: the will-render-object
    // message reaches the camera's own handler while the camera culls.
    Camera* camera = NewCamera();
    Zelva::GameObject& holder = camera->GetGameObject();
    scenetest::ComponentBoxRenderer* renderer =
        scenetest::NewComponentBoxRenderer(AABB(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    holder.AddComponentInternal(renderer);
    // The active renderer joined the scene itself.
    RendererScene& scene = GetRendererScene();
    int handle = -1;
    for (int i = 0; i < scene.GetNodeCount(); ++i)
        if (scene.GetNodes()[i].renderer == renderer)
            handle = i;
    if (handle < 0)
        handle = scene.AddRenderer(renderer);
    ASSERT_GE(handle, 0);
    // The node asks for the message here; it is what makes the cull call the handler at all.
    scene.GetNodes()[handle].wantsWillRenderMessage = true;

    CullResults nested;
    s_CameraUnderTest = camera;
    s_CameraNestedResults = &nested;
    CullResults results;
    camera->Cull(results);
    // The results are read only after this wait, as cull work may still be running when Cull
    // returns.
    WaitForCullResults(results);

    EXPECT_EQ(1, s_CameraNestedCalls);
    EXPECT_EQ(
        1, CameraRenderingLogCount(LogType_Error, "Recursive culling with the same camera is not possible."));
    EXPECT_TRUE(results.culled);
    // The refused call must leave its own results untouched, and the camera must have dropped its
    // culling mark by the end, or later culls would be refused as well.
    EXPECT_FALSE(nested.culled);
    EXPECT_FALSE(camera->IsCurrentlyCulling());
    ASSERT_EQ(1u, results.visibleRecords.size());
    EXPECT_EQ(renderer, results.visibleRecords[0].renderer);
    // The culled view's lighting request follows the camera's own cull.
    EXPECT_TRUE(results.parameters.needsLighting);

    // The pointer refers to a local of this test, so it is cleared before that object goes out of
    // scope.
    s_CameraNestedResults = nullptr;
    scene.RemoveRenderer(handle);
}

TEST_F(CameraRenderingTest, ACullThatNeedsLightingListsTheCameraLightsForEveryVisibleRecord)
{
    // Creates a light manager only when there is none, and remembers it, so that the end of the
    // test removes just what this test added.
    const bool ownsLightManager = GetLightManager() == nullptr;
    if (ownsLightManager)
        CreateLightManager();
    Camera* camera = NewCamera();
    // A box 5 units in front of the camera, a directional light and a point light beside the
    // box; a second point light far behind the camera reaches nothing in view.
    Zelva::GameObject* boxOwner = gotest::NewSceneObject("box");
    m_Owners.push_back(boxOwner);
    scenetest::ComponentBoxRenderer* box =
        scenetest::NewComponentBoxRenderer(AABB(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    boxOwner->AddComponentInternal(box);
    boxOwner->Activate();
    RendererScene& scene = GetRendererScene();
    const int handle = SceneHandleOf(box);
    ASSERT_GE(handle, 0);
    Light* sun = PlaceLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f));
    Light* lamp = PlaceLight(kLightPoint, Vector3f(1.0f, 0.0f, 5.0f));
    PlaceLight(kLightPoint, Vector3f(0.0f, 0.0f, -50.0f));

    CullResults results;
    camera->Cull(results);
    WaitForCullResults(results);
    ASSERT_EQ(1u, results.visibleRecords.size());
    EXPECT_EQ(box, results.visibleRecords[0].renderer);
    ASSERT_EQ(2u, results.visibleLights.lights.size()) << "the light behind the camera is culled";
    EXPECT_TRUE(results.visibleLights.hasMainLight);
    ASSERT_NE(nullptr, results.visibleLights.lights[0].data);
    ASSERT_NE(nullptr, results.visibleLights.lights[1].data);
    // The directional light comes first in the visible list and the point light second, whatever
    // their distance from the box. The lights are recognised by instance ID rather than by
    // pointer.
    EXPECT_EQ(sun->GetInstanceID(), results.visibleLights.lights[0].data->instanceID);
    EXPECT_EQ(lamp->GetInstanceID(), results.visibleLights.lights[1].data->instanceID);
    // The box's list holds both lights, the nearer point light first.
    ASSERT_EQ((std::vector<int>{0, 2}), results.lightOffsets);
    // The offsets hold one entry more than there are records: record i owns the pairs from offset
    // i up to offset i+1. With one box lit by two lights this gives {0, 2}. The pairs are checked
    // for falling importance, not for which light each one names.
    ASSERT_EQ(2u, results.lightPairs.size());
    EXPECT_GE(results.lightPairs[0].importance, results.lightPairs[1].importance);

    // A cull that does not ask for lighting leaves the lights alone.
    CameraCullingParameters unlit;
    unlit.camera = camera;
    // No flags means no lighting request, so the box is still found but the lights, offsets and
    // pairs all stay empty.
    unlit.cullFlags = 0;
    CullResults plain;
    camera->CustomCull(unlit, plain);
    WaitForCullResults(plain);
    EXPECT_EQ(1u, plain.visibleRecords.size());
    EXPECT_TRUE(plain.visibleLights.lights.empty());
    EXPECT_TRUE(plain.lightOffsets.empty());
    EXPECT_TRUE(plain.lightPairs.empty());

    scene.RemoveRenderer(handle);
    // The box and the lights are switched off while the light manager still exists, because
    // TearDown destroys them only after it may be gone. The camera is left active.
    for (Zelva::GameObject* owner : m_Owners)
        if (owner != &camera->GetGameObject())
            owner->Deactivate(Zelva::kNormalDeactivate);
    if (ownsLightManager)
        DestroyLightManager();
}

// The handler is given the same results that the outer render draws. If the inner render were let
// through, the recorded calls would appear twice; the exact list of three shows that just the
// outer one reached the loops.
TEST_F(CameraRenderingTest, RenderingFromOnPreRenderIsRefusedWithAWarningAndTheOuterRenderGoesOn)
{
    CameraRenderingDevice device(kGfxRendererOpenGLCore);
    CameraRecordingPassesScope passes;
    Camera* camera = NewCamera();
    camera->SetRenderingPath(kRenderPathForward);
    CullResults results;
    camera->Cull(results);
    WaitForCullResults(results);
    ASSERT_TRUE(results.culled);

    s_CameraUnderTest = camera;
    s_CameraNestedResults = &results;
    ShaderLab::ShaderPassContext context;
    camera->Render(results, context, 0);

    EXPECT_EQ(1, s_CameraNestedCalls);
    EXPECT_EQ(
        1, CameraRenderingLogCount(LogType_Warning,
                                   "Attempting to render from a camera that is currently rendering. Create a "
                                   "copy of the camera (Camera.CopyFrom) if you wish to do this."));
    // The two forward ranges meet without a gap: opaque ends before queue 2501 and transparent
    // starts there. Only the opaque call clears, so the transparent pass draws over its result.
    EXPECT_EQ((std::vector<std::string>{"forward opaque clear [0,2501)", "forward transparent [2501,5000)",
                                        "depth after transparent"}),
              s_CameraPassCalls);
    EXPECT_FALSE(camera->IsCurrentlyRendering());
    EXPECT_TRUE(device.IsInsideFrame());

    // A replacement-shader render sends no pre-render message.
    s_CameraNestedCalls = 0;
    // The results can be rendered a second time. The handler is still set up, so a count of 0
    // shows that no message was sent rather than that it was ignored.
    camera->Render(results, context, kRenderFlagStandalone);
    EXPECT_EQ(0, s_CameraNestedCalls);
}

// Compares the full order of loop calls for each path. Paths 2 and 3 give the same list because
// they share a recorder, and the orthographic row for path 3 must match plain forward, which shows
// that the fallback also governs the loops that are called.
TEST_F(CameraRenderingTest, EachRenderingPathHandsItsListsToItsLoops)
{
    CameraCapsScope caps;
    GetGraphicsCaps().hasPrePassRenderLoop = GetGraphicsCaps().hasDeferredRenderLoop = true;
    GetGraphicsCaps().supportsRenderTextures = true;
    CameraRenderingDevice device(kGfxRendererOpenGLCore);
    struct Case
    {
        int path;
        bool orthographic;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, false, {"vertex opaque clear", "vertex transparent", "depth after transparent"}},
        {1,
         false,
         {"forward opaque clear [0,2501)", "forward transparent [2501,5000)", "depth after transparent"}},
        {3, false, {"deferred", "forward transparent [2501,5000)", "depth after transparent"}},
        {2, false, {"deferred", "forward transparent [2501,5000)", "depth after transparent"}},
        {3,
         true,
         {"forward opaque clear [0,2501)", "forward transparent [2501,5000)", "depth after transparent"}},
    };
    for (const Case& c : cases)
    {
        // A scope per row empties the log, so each comparison sees the calls of one render.
        CameraRecordingPassesScope passes;
        Camera* camera = NewCamera();
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        CullResults results;
        camera->Cull(results);
        WaitForCullResults(results);
        ShaderLab::ShaderPassContext context;
        camera->Render(results, context, 0);
        EXPECT_EQ(c.calls, s_CameraPassCalls) << c.path << (c.orthographic ? " orthographic" : "");
    }
}

// With an empty set of loops installed, the clears that reach the device come from the render
// itself. The table ties each clear setting to the flags expected: everything, depth and stencil
// without colour, or no clear at all.
TEST_F(CameraRenderingTest, WithoutAnInstalledLoopTheOpaquePassStillClearsTheTarget)
{
    CameraRenderingDevice device(kGfxRendererOpenGLCore);
    const RenderLoopPasses saved = GetRenderLoopPasses();
    SetRenderLoopPasses(RenderLoopPasses());
    struct Case
    {
        int clearFlags;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {Camera::kSkybox, {kGfxClearAll}}, // no skybox material: the colour too
        {Camera::kSolidColor, {kGfxClearAll}},
        {Camera::kDepthOnly, {kGfxClearDepth | kGfxClearStencil}},
        {Camera::kDontClear, {}},
    };
    for (const Case& c : cases)
    {
        // The device outlives the rows, so the flags of the previous row are removed first.
        device.clearFlags.clear();
        Camera* camera = NewCamera();
        camera->SetRenderingPath(kRenderPathForward);
        camera->SetClearFlags(c.clearFlags);
        camera->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        CullResults results;
        camera->Cull(results);
        WaitForCullResults(results);
        ShaderLab::ShaderPassContext context;
        camera->Render(results, context, 0);
        EXPECT_EQ(c.expected, device.clearFlags) << c.clearFlags;
        // A row without a clear has nothing to compare: the device would still hold the colour
        // from an earlier row. The depth-only row is compared, since the background colour is
        // passed along there too.
        if (!c.expected.empty())
            EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), device.clearColor) << c.clearFlags;
    }
    SetRenderLoopPasses(saved);
}
// A vector of the device's built-in values by name.
Vector4f CameraBuiltinVector(GfxDevice& device, const char* name)
{
    // A name that is not found fails the test and yields -1 in all four components, so that the
    // caller can carry on without reading an invalid slot.
    int slot = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, &slot)) << name;
    return slot >= 0 ? device.GetBuiltinParamValues().GetVectorParam(slot)
                     : Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
}

// Uses a position, near and far that differ in each component, so that swapped values show up. The
// viewport must match the 64 x 32 target of the fixture's surfaces.
TEST_F(CameraRenderingTest, SettingUpARenderWritesTheViewportMatricesAndCameraShaderValues)
{
    // The name tables exist from shader start-up on (a test elsewhere may have freed them).
    if (!FindBuiltinVectorParam("_WorldSpaceCameraPos", nullptr))
        InitializeBuiltinParamNames();
    CameraRenderingDevice device(kGfxRendererOpenGLCore);
    Camera* camera = NewCamera();
    camera->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    camera->SetNear(0.5f);
    camera->SetFar(100.0f);
    CullResults results;
    camera->Cull(results);
    WaitForCullResults(results);
    ShaderLab::ShaderPassContext context;
    camera->Render(results, context, kRenderFlagSetRenderTarget);

    EXPECT_EQ(0, device.viewport.x);
    EXPECT_EQ(0, device.viewport.y);
    EXPECT_EQ(64, device.viewport.width);
    EXPECT_EQ(32, device.viewport.height);
    struct Case
    {
        const char* name;
        Vector4f expected;
    };
    // With near 0.5 and far 100 the ratio far / near is 200. The depth parameters are then 1 - 200
    // = -199, 200, and both divided by far: -1.99 and 2. The last projection parameter is 1 / far
    // = 0.01, and the screen parameters add one texel, 1/64 and 1/32, to 1.
    const Case cases[] = {
        {"_WorldSpaceCameraPos", Vector4f(1.0f, 2.0f, 3.0f, 0.0f)},
        {"_ProjectionParams", Vector4f(1.0f, 0.5f, 100.0f, 0.01f)},
        {"_ScreenParams", Vector4f(64.0f, 32.0f, 1.0f + 1.0f / 64.0f, 1.0f + 1.0f / 32.0f)},
        {"_ZBufferParams", Vector4f(-199.0f, 200.0f, -1.99f, 2.0f)},
        {"zelva_OrthoParams", Vector4f(5.0f * camera->GetAspect(), 5.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        const Vector4f value = CameraBuiltinVector(device, c.name);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], value[i]) << c.name << " " << i;
    }
    // The view-space forms: _WorldToCamera takes the camera's position to the origin with +z ahead.
    int slot = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("_WorldToCamera", &slot));
    // The camera stands at (1,2,3) without rotation, so the point (1,2,7) lies straight ahead at a
    // distance of 4 and must come out as (0,0,4).
    const Vector3f ahead =
        device.GetBuiltinParamValues().GetMatrixParam(slot).MultiplyPoint3(Vector3f(1.0f, 2.0f, 7.0f));
    EXPECT_NEAR(0.0f, ahead.x, 1e-5f);
    EXPECT_NEAR(0.0f, ahead.y, 1e-5f);
    EXPECT_NEAR(4.0f, ahead.z, 1e-5f);
}
std::vector<RenderSurfaceBase*> s_CameraBoundColors;
RenderSurfaceBase* s_CameraBoundDepth = nullptr;

// Renders the same results twice, first without and then with the flag, and records what the
// target service receives. The first render must bind nothing, and the second must bind the
// fixture's one colour surface and its depth surface.
TEST_F(CameraRenderingTest, OnlyARenderAskedToSetTheTargetBindsTheCameraSurfaces)
{
    CameraRenderingDevice device(kGfxRendererOpenGLCore);
    const CameraRenderServices saved = GetCameraRenderServices();
    CameraRenderServices services = saved;
    // Only this service is replaced; the others are copied from the installed set, so the render
    // still works as usual. The lambda captures nothing, which is why it writes to variables at
    // file level.
    services.setActiveTargets =
        [](int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, const int32_t*)
    {
        s_CameraBoundColors.clear();
        for (int i = 0; i < count; ++i)
            s_CameraBoundColors.push_back(colors[i].object);
        s_CameraBoundDepth = depth.object;
    };
    SetCameraRenderServices(services);
    s_CameraBoundColors.clear();
    s_CameraBoundDepth = nullptr;

    Camera* camera = NewCamera();
    CullResults results;
    camera->Cull(results);
    WaitForCullResults(results);
    ShaderLab::ShaderPassContext context;
    camera->Render(results, context, 0);
    EXPECT_TRUE(s_CameraBoundColors.empty());
    // A render without stereo output leaves no cached shadow maps behind.
    camera->GetShadowCache().Add(77, CachedShadowMap());
    // One entry was put into the cache by hand just before, so a count of 0 afterwards shows that
    // the render emptied it.
    camera->Render(results, context, kRenderFlagSetRenderTarget);
    EXPECT_EQ(0u, camera->GetShadowCache().GetCount());
    EXPECT_EQ(std::vector<RenderSurfaceBase*>{&m_Surfaces.color}, s_CameraBoundColors);
    EXPECT_EQ(&m_Surfaces.depth, s_CameraBoundDepth);
    SetCameraRenderServices(saved);
}
// Compositing on the screen needs a back buffer and, besides that, either a clear that keeps the
// old colours or multisampled quality. With a solid clear the result changes from false to true
// when anti-aliasing goes from 0 to 4, while a texture target gives false even without a clear.
TEST_F(CameraRenderingTest, CompositingOnTheScreenNeedsABackBufferTargetAndAClearThatKeepsIt)
{
    CameraCapsScope caps;
    GetGraphicsCaps().supportsMultisampling = true;
    RenderSurfaceBase backColor;
    backColor.backBuffer = 1;
    backColor.colorSurface = 1;
    backColor.width = 64;
    backColor.height = 32;
    RenderSurfaceBase backDepth;
    backDepth.backBuffer = 1;
    struct Case
    {
        const char* what;
        int path, antiAliasing, clearFlags;
        bool backBuffer, needsRT, screen;
    };
    const Case cases[] = {
        {"forward, skybox clear", 1, 0, Camera::kSkybox, true, false, false},
        {"forward, solid clear", 1, 0, Camera::kSolidColor, true, false, false},
        {"forward, depth-only clear keeps the screen", 1, 0, Camera::kDepthOnly, true, false, true},
        {"forward, no clear keeps the screen", 1, 0, Camera::kDontClear, true, false, true},
        {"forward, multisampled quality", 1, 4, Camera::kSolidColor, true, false, true},
        {"into a texture surface", 1, 0, Camera::kDontClear, false, false, false},
        {"vertex-lit", 0, 0, Camera::kDepthOnly, true, false, true},
    };
    for (const Case& c : cases)
    {
        CameraQualityScope quality(c.antiAliasing);
        Camera* camera = NewCamera();
        // Rows without a back buffer keep the texture surfaces that NewCamera has already set.
        if (c.backBuffer)
        {
            RenderSurfaceHandle color(&backColor);
            camera->SetTargetBuffers(1, &color, RenderSurfaceHandle(&backDepth), nullptr);
        }
        camera->SetRenderingPath(c.path);
        camera->SetClearFlags(c.clearFlags);
        const bool needsRT = camera->CalculateNeedsToRenderIntoRT();
        EXPECT_EQ(c.needsRT, needsRT) << c.what;
        EXPECT_EQ(c.screen, camera->GetUsesScreenForCompositing(needsRT)) << c.what;
        // A render into a texture never composites on the screen.
        EXPECT_FALSE(camera->GetUsesScreenForCompositing(true)) << c.what;
    }
}
} // namespace

// UpdateDepthTextures switches a global shader keyword according to the quality setting and the
// path the camera really uses. The orthographic row asks for path 3 but renders forward, so it has
// no scene depth and the keyword must be off.
TEST_F(CameraRenderingTest, SoftParticlesSeeTheSceneDepthOnlyWhereThereIsOne)
{
    CameraCapsScope caps;
    CameraQualityScope quality(0);
    Camera* camera = NewCamera();
    GetGraphicsCaps().hasPrePassRenderLoop = GetGraphicsCaps().hasDeferredRenderLoop = true;
    GetGraphicsCaps().supportsRenderTextures = true;
    const int keyword = GetSoftParticlesKeyword();
    ASSERT_GE(keyword, 0);
    struct Case
    {
        const char* what;
        bool soft;
        int path;
        bool orthographic;
        int depthMode;
        bool expected;
    };
    // No render textures can be drawn here (no temporary pool): a forward camera never gets
    // its depth texture, the deferred paths always have their own scene depth.
    const Case cases[] = {
        {"deferred shading", true, 3, false, 0, true},
        {"deferred lighting", true, 2, false, 0, true},
        {"soft particles off", false, 3, false, 0, false},
        {"forward without a depth texture", true, 1, false, 1, false},
        {"orthographic deferred renders forward", true, 3, true, 0, false},
    };
    CullResults results;
    for (const Case& c : cases)
    {
        GetQualitySettings()->m_QualitySettings[0].softParticles = c.soft;
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        camera->SetDepthTextureMode(c.depthMode);
        // Each row starts with the keyword on, so the rows that expect false pass only when the
        // update really turns it off.
        GetGlobalPassKeywords().Enable(keyword);
        camera->UpdateDepthTextures(results);
        EXPECT_EQ(GetGlobalPassKeywords().IsEnabled(keyword), c.expected) << c.what;
    }
    // The keyword set is global and outlives the test, so it is left switched off for the tests
    // that follow.
    GetGlobalPassKeywords().Disable(keyword);
}

// Counts casters per visible light after a cull: 1 for the directional light, since one of the two
// boxes casts no shadows, and -1 for the point light. The value -1 means that no caster cull took
// place for that light.
TEST_F(CameraRenderingTest, ACullCullsTheShadowCastersOfItsShadowedLightsOnly)
{
    const bool ownsLightManager = GetLightManager() == nullptr;
    if (ownsLightManager)
        CreateLightManager();
    // The hooks are global, so the ones in place are kept and put back at the end. The real shadow
    // map hooks are installed before the first cull, which is where the casters are gathered.
    const ShadowMapHooks savedHooks = GetShadowMapHooks();
    InstallShadowMapRendering();
    Camera* camera = NewCamera();
    // Two boxes in front of the camera, one of them casting no shadows; a directional light
    // with shadows and a point light without.
    Zelva::GameObject* boxOwner = gotest::NewSceneObject("boxes");
    m_Owners.push_back(boxOwner);
    scenetest::ComponentBoxRenderer* caster =
        scenetest::NewComponentBoxRenderer(AABB(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    scenetest::ComponentBoxRenderer* plain =
        scenetest::NewComponentBoxRenderer(AABB(Vector3f(1.0f, 0.0f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    plain->SetShadowCastingMode(kShadowCastingOff);
    boxOwner->AddComponentInternal(caster);
    boxOwner->AddComponentInternal(plain);
    boxOwner->Activate();
    RendererScene& scene = GetRendererScene();
    const int handles[2] = {SceneHandleOf(caster), SceneHandleOf(plain)};
    Light* sun = PlaceLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), kShadowHard);
    Light* lamp = PlaceLight(kLightPoint, Vector3f(1.0f, 0.0f, 5.0f));

    CullResults results;
    camera->Cull(results);
    WaitForCullResults(results);
    ASSERT_EQ(2u, results.visibleLights.lights.size());
    for (const VisibleLight& light : results.visibleLights.lights)
    {
        ASSERT_NE(nullptr, light.data);
        // The light is identified by its instance ID, so the test does not depend on the order of
        // the visible lights.
        if (light.data->instanceID == sun->GetInstanceID())
            EXPECT_EQ(GetCulledShadowCasterCount(light), 1) << "the box that casts shadows";
        else
        {
            EXPECT_EQ(light.data->instanceID, lamp->GetInstanceID());
            EXPECT_EQ(GetCulledShadowCasterCount(light), -1) << "a light without shadows culls no casters";
        }
    }
    // An oblique projection can do no shadows: no casters are culled.
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    oblique.Get(2, 0) = 0.25f;
    camera->SetProjectionMatrix(oblique);
    // A fresh results object is used, so counts from the first cull cannot be mistaken for those
    // of the tilted one. The light's shadow setting is unchanged; the projection alone makes the
    // difference.
    CullResults tilted;
    camera->Cull(tilted);
    WaitForCullResults(tilted);
    for (const VisibleLight& light : tilted.visibleLights.lights)
        EXPECT_EQ(GetCulledShadowCasterCount(light), -1);
    camera->ResetProjectionMatrix();

    for (int handle : handles)
        scene.RemoveRenderer(handle);
    // As in the lighting test, the boxes and lights are switched off before a light manager made
    // by this test is destroyed.
    for (Zelva::GameObject* owner : m_Owners)
        if (owner != &camera->GetGameObject())
            owner->Deactivate(Zelva::kNormalDeactivate);
    SetShadowMapHooks(savedHooks);
    if (ownsLightManager)
        DestroyLightManager();
}

// A terrain module that records the passes it is asked for and queues one box for the camera,
// as the terrain's patches are queued.
class CullingTerrainManager : public NullTerrainManager
{
public:
    void CullAllTerrains(Camera& camera, const CullingParameters& parameters) override
    {
        // Keeps one mask per call, so the length of the list is also the number of passes run.
        masks.push_back(parameters.cullingMask);
        Matrix4x4f identity;
        identity.SetIdentity();
        // The box reaches from z = 4.5 to 5.5, straight ahead of a camera at the origin, and is
        // queued for the camera being culled. It must be added during the pass to be part of the
        // same cull.
        AddMeshIntermediateRendererWithBounds(identity, nullptr,
                                              AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)),
                                              PPtr<Material>(), 0, kShadowCastingOff, false, 0, &camera);
    }
    std::vector<uint32_t> masks;
};

// Goes through three states on one camera: module present, module present with an empty culling
// mask, and no module. The number of recorded masks shows whether the pass ran, and the visible
// records show whether the box it queued was culled with the scene.
TEST_F(CameraRenderingTest, CullingRunsTheTerrainPassWhenTheModuleIsThere)
{
    Camera* camera = NewCamera();
    CullingTerrainManager terrains;
    ITerrainManager* previous = GetITerrainManager();
    SetITerrainManager(&terrains);
    CullResults results;
    camera->Cull(results);
    WaitForCullResults(results);
    EXPECT_EQ(terrains.masks, (std::vector<uint32_t>{camera->GetCullingMask()}));
    EXPECT_EQ(1u, results.visibleRecords.size()) << "what the pass queued is culled with the camera";
    // Removes the box queued by the first cull; the last check expects no visible records, so
    // nothing may be left over from it.
    camera->ClearIntermediateRenderers();

    camera->SetCullingMask(0);
    CullResults none;
    camera->Cull(none);
    WaitForCullResults(none);
    EXPECT_EQ(terrains.masks.size(), 1u) << "a culling mask of 0 skips the pass";

    // Without the module the camera culls as before.
    SetITerrainManager(nullptr);
    // All layers are visible again, so the empty result below comes from the missing module and
    // not from the mask.
    camera->SetCullingMask(~0u);
    CullResults plain;
    camera->Cull(plain);
    WaitForCullResults(plain);
    EXPECT_TRUE(plain.visibleRecords.empty());
    // The manager used above is a local object, so the global pointer must not refer to it once
    // the test has ended; the earlier value goes back.
    SetITerrainManager(previous);
}
