// The head-set device over the kit layer (Platform/OVRPlugin), loaded by path as a native
// plug-in: loading and its failures, the status bits, eye textures and their indices, the
// render scale, the render-thread events, the eye surfaces and the tracked poses.
#include "Platform/Win32/Module.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/VR/Tests/VRTestSupport.h"
#include "Runtime/VR/VRDeviceOculus.h"

#include <cmath>
#include <string>

using vrtest::RecordingGfxDevice;

namespace
{
// Path of the test kit in use. The resolver and the control calls both read it, so the device and
// the test talk to the same library.
std::string s_PluginPath;
// Redirects just the name the device asks for; other plug-in names pass through unchanged.
std::string ResolveToTestKit(const std::string& name)
{
    return name == "OVRPlugin" ? s_PluginPath : name;
}

// Finds one of the kit's test exports. The cast is unchecked, so the caller's Function type must
// match the export's real signature, and the path must be loadable or the expectation fails.
template <typename Function> Function Control(const char* path, const char* name)
{
    win32::HMODULE module = win32::LoadLibraryA(path);
    EXPECT_NE(module, nullptr) << path;
    return reinterpret_cast<Function>(win32::GetProcAddress(module, name));
}

// Gives each test a freshly reset kit and a recording graphics device. Tests set the kit's answers
// first, then call Create, and read back what the kit was asked through its call log.
class OculusTest : public vrtest::VRFixture
{
protected:
    void SetUp() override
    {
        VRFixture::SetUp();
        UseKit(ZELVA_OVR_PLUGIN);
        // The recording device is a member of the fixture, so the earlier device is kept here and
        // put back before the fixture goes away.
        m_Previous = SetGfxDevice(&m_Gfx);
    }
    void TearDown() override
    {
        // The head-set device goes first, while the graphics device and the kit it uses are still
        // in place; only then are the plug-ins unloaded.
        DestroyVRDevice();
        SetGfxDevice(m_Previous);
        SetNativePluginPathResolver(nullptr);
        CleanupNativePlugins();
        VRFixture::TearDown();
    }

    void UseKit(const char* path)
    {
        // The path comes first because the resolver reads it at load time. Cleaning up the loaded
        // plug-ins makes the next Create resolve the name afresh, and the reset clears answers and
        // status left by an earlier test or row.
        s_PluginPath = path;
        CleanupNativePlugins();
        SetNativePluginPathResolver(&ResolveToTestKit);
        Control<OvrpTestResetFunction>(path, "ovrpTest_Reset")();
    }
    // Replaces the kit's status bits as a whole: setting the present bit alone takes the ready bit
    // away.
    void SetStatus(uint32_t status)
    {
        Control<OvrpTestSetStatusFunction>(s_PluginPath.c_str(), "ovrpTest_SetStatus")(status);
    }
    // Fixes the answer of one kit entry, named without its prefix; the tests use 0 for a refusal.
    // UseKit resets it, so it has to be called after UseKit.
    void SetResult(const char* entry, int value)
    {
        Control<OvrpTestSetResultFunction>(s_PluginPath.c_str(), "ovrpTest_SetResult")(entry, value);
    }
    // The log is one string of calls in order, each written as its name, its arguments and a
    // semicolon, so a test can check order and adjacency with a single comparison.
    std::string Calls()
    {
        return Control<OvrpTestGetCallsFunction>(s_PluginPath.c_str(), "ovrpTest_GetCalls")();
    }
    void ClearCalls() { Control<OvrpTestClearCallsFunction>(s_PluginPath.c_str(), "ovrpTest_ClearCalls")(); }

    // Creates the device through the module; the console lines go to the out value.
    VRDeviceOculus* Create(std::string* console = nullptr)
    {
        // The output is captured even when the caller does not want it, and each capture must be
        // ended before the next begins.
        testing::internal::CaptureStdout();
        CreateVRDevice(kVRDeviceOculus);
        const std::string output = testing::internal::GetCapturedStdout();
        if (console != nullptr)
            *console = output;
        // A failed creation leaves the none device in place, so the type is checked before the
        // cast and null tells the test that the head-set device was not made.
        VRDevice* device = GetVRDevice();
        return device != nullptr && device->GetDeviceType() == kVRDeviceOculus
                   ? static_cast<VRDeviceOculus*>(device)
                   : nullptr;
    }

    RecordingGfxDevice m_Gfx;
    GfxDevice* m_Previous = nullptr;
};
} // namespace

TEST_F(OculusTest, TheKitLoadsAndTheDeviceReportsNoHeadSetUntilOneIsPresent)
{
    std::string console;
    VRDeviceOculus* device = Create(&console);
    // A null device would crash the checks below, so the test stops here and prints the console
    // output as the reason.
    ASSERT_NE(device, nullptr) << console;
    EXPECT_NE(console.find("[VRDevice] Successfully created device oculus."), std::string::npos);
    EXPECT_NE(Calls().find("PreInitialize()"), std::string::npos);
    EXPECT_EQ(device->GetPluginName(), "OVRPlugin");
    EXPECT_TRUE(device->RendersToEyeTextures());

    // The kit as it ships: neither ready nor present.
    EXPECT_FALSE(device->IsPresent());
    EXPECT_FALSE(device->IsActive());
    EXPECT_FALSE(device->PacesFrames());
    EXPECT_EQ(device->GetNativePtr(), nullptr);
    EXPECT_EQ(device->GetDeviceModel(), "");
    device->Recenter(); // not ready: the kit is not asked
    EXPECT_EQ(Calls().find("RecenterPose"), std::string::npos);

    // The device is not made again: the new bits show at once, because the status is asked of the
    // kit on each query.
    SetStatus(kOvrpStatusReady | kOvrpStatusPresent);
    EXPECT_TRUE(device->IsPresent());
    EXPECT_TRUE(device->PacesFrames());
    EXPECT_NE(device->GetNativePtr(), nullptr);
    EXPECT_EQ(device->GetDeviceModel(), "Zelva Linux Head-set Kit");
    device->Recenter();
    EXPECT_NE(Calls().find("RecenterPose()"), std::string::npos);

    // A kit that answers no model string gives the empty name.
    Control<OvrpTestSetModelFunction>(s_PluginPath.c_str(), "ovrpTest_SetModel")(nullptr);
    EXPECT_EQ(device->GetDeviceModel(), "");
}

TEST_F(OculusTest, LoadFailuresEndOnTheNoneDeviceWithTheirMessages)
{
    // A null message means that only the fallback is checked, not what was logged.
    struct Case
    {
        const char* path;
        const char* logged;
    };
    const Case cases[] = {
        {ZELVA_OVR_PLUGIN_NO_ENDEYE, "VR: Oculus could not be loaded: Failed to load symbol ovrp_EndEye."},
        {"/nonexistent/OVRPlugin.so", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.path);
        // The path is set directly instead of through UseKit, whose reset call would have to load
        // the library and would fail for the path that does not exist.
        s_PluginPath = c.path;
        CleanupNativePlugins();
        // Cleared in each row so that a message logged by an earlier one cannot satisfy this
        // check.
        objtest::LoggedMessages().clear();
        std::string console;
        EXPECT_EQ(Create(&console), nullptr) << c.path;
        EXPECT_NE(console.find("[VRDevice] Initialization of device oculus failed."), std::string::npos)
            << c.path;
        ASSERT_NE(GetVRDevice(), nullptr);
        EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceNone);
        if (c.logged != nullptr)
            EXPECT_TRUE(Logged(c.logged)) << c.path;
    }

    // A kit whose initialisation refuses: the none device as well.
    UseKit(ZELVA_OVR_PLUGIN);
    // The device calls this entry while it is being created, so the refusal must be in place
    // before Create.
    SetResult("PreInitialize", 0);
    EXPECT_EQ(Create(), nullptr);
}

TEST_F(OculusTest, WithoutTheSecondStatusFunctionThePlainStatusBitsAreRead)
{
    UseKit(ZELVA_OVR_PLUGIN_NO_STATUS2);
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    // Confirms that the kit without the second function was really loaded; otherwise the status
    // checks below would pass on the usual path and prove nothing about this one.
    EXPECT_FALSE(GetOVRPluginTable().usesStatus2);
    EXPECT_FALSE(device->IsPresent());
    SetStatus(kOvrpStatusReady | kOvrpStatusPresent);
    EXPECT_TRUE(device->IsPresent());
    SetStatus(kOvrpStatusPresent); // present but not ready
    EXPECT_FALSE(device->IsPresent());
}

// Plain functions of their arguments, so neither the fixture nor a kit is needed.
TEST(OculusFormulas, ApiCodesEyeTextureIndicesViewFitAndRenderScale)
{
    // Renderers the kit has no code for, and the invalid value -1, both give 0.
    const std::pair<int, int> api[] = {
        {kGfxRendererOpenGL, 1}, {kGfxRendererOpenGLCore, 1}, {kGfxRendererD3D9, 3},
        {kGfxRendererD3D11, 5},  {kGfxRendererOpenGLES20, 2}, {kGfxRendererOpenGLES3x, 2},
        {kGfxRendererNull, 0},   {kGfxRendererD3D12, 0},      {-1, 0}};
    for (const auto& c : api)
        EXPECT_EQ(GetOVRPluginApiCode(c.first), c.second) << c.first;

    // Three buffers, frame 7: eye 1 renders into texture 7 mod 3 + 3.
    EXPECT_EQ(GetOculusEyeTextureIndex(1, 7 % 3, 3), 4);
    // Eye 0 owns the first three textures and eye 1 the next three, so with 7 mod 3 = 1 eye 0 gets
    // 0 * 3 + 1 = 1.
    EXPECT_EQ(GetOculusEyeTextureIndex(0, 7 % 3, 3), 1);

    struct Fit
    {
        int window[2];
        int texture[2];
        float scale[2];
        float offset[2];
    };
    // The longer window side keeps scale 1 and the other shrinks by the aspect, centred. For 1920
    // x 1080 and a square texture the height is 1080 / 1920 = 0.5625 and the offset (1 - 0.5625) /
    // 2 = 0.21875; for 1000 x 2000 the width is 0.5 with offset 0.25.
    const Fit fits[] = {
        {{1920, 1080}, {1000, 1000}, {1.0f, 0.5625f}, {0.0f, 0.21875f}},
        {{1000, 2000}, {1000, 1000}, {0.5f, 1.0f}, {0.25f, 0.0f}},
        {{800, 800}, {1000, 1000}, {1.0f, 1.0f}, {0.0f, 0.0f}},
        {{0, 0}, {1000, 1000}, {1.0f, 1.0f}, {0.0f, 0.0f}}, // no window yet: unscaled
    };
    for (const Fit& f : fits)
    {
        float scale[2], offset[2];
        FitEyeTextureToWindow(f.window[0], f.window[1], f.texture[0], f.texture[1], scale, offset);
        EXPECT_FLOAT_EQ(scale[0], f.scale[0]) << f.window[0] << "x" << f.window[1];
        EXPECT_FLOAT_EQ(scale[1], f.scale[1]) << f.window[0] << "x" << f.window[1];
        EXPECT_FLOAT_EQ(offset[0], f.offset[0]) << f.window[0] << "x" << f.window[1];
        EXPECT_FLOAT_EQ(offset[1], f.offset[1]) << f.window[0] << "x" << f.window[1];
    }

    // The range is 0.01 to 4. The last row matters because every ordered comparison with a NaN is
    // false, so a clamp can let it through; it has to come out as the least scale.
    const std::pair<float, float> scales[] = {{10.0f, 4.0f}, {0.0f, 0.01f}, {-3.0f, 0.01f},
                                              {1.5f, 1.5f},  {4.0f, 4.0f},  {std::nanf(""), 0.01f}};
    for (const auto& c : scales)
        EXPECT_FLOAT_EQ(ClampOculusRenderScale(c.first), c.second) << c.first;
}

TEST_F(OculusTest, StartingForASceneInitialisesTheKitOnTheRenderThreadAndMakesTheEyeTextures)
{
    m_Settings->virtualRealitySupported = true;
    Control<OvrpTestSetBufferCountFunction>(s_PluginPath.c_str(), "ovrpTest_SetBufferCount")(3);
    Control<OvrpTestSetEyeTextureSizeFunction>(s_PluginPath.c_str(), "ovrpTest_SetEyeTextureSize")(1000,
                                                                                                   1000);
    // Only the present bit is set here, yet the device must count as present once StartForScene
    // has initialised the kit.
    SetStatus(kOvrpStatusPresent);
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    // The render scale the kit gets at its initialisation is clamped as a later change is.
    device->SetRenderScale(10.0f);
    ClearCalls();
    const int ownedBefore = m_Gfx.acquired;

    device->StartForScene();
    const std::string calls = Calls();
    EXPECT_NE(calls.find("Initialize(1)"), std::string::npos) << calls; // OpenGL core
    // The scale 10 asked for above reaches the kit as 4.
    EXPECT_NE(calls.find("SetFloat(12,4)"), std::string::npos) << calls;
    EXPECT_NE(calls.find("SetCaps(0x0)"), std::string::npos) << calls; // OpenGL: caps 0
    EXPECT_NE(calls.find("Update(-1)"), std::string::npos) << calls;
    EXPECT_NE(calls.find("SetupDistortionWindow()"), std::string::npos) << calls;
    EXPECT_TRUE(device->IsDistortionWindowCreated());
    EXPECT_EQ(m_Gfx.maxBufferedFrames, 0);
    // The start must have taken ownership of the graphics device at least once, and the equal
    // counts show that each taking was matched by a release.
    EXPECT_GT(m_Gfx.acquired, ownedBefore);
    EXPECT_EQ(m_Gfx.acquired, m_Gfx.released);

    // Three buffers: six eye textures of the kit's size, each with its own texture id.
    ASSERT_TRUE(device->IsPresent());
    EXPECT_EQ(device->GetBufferCount(), 3);
    ASSERT_EQ(device->GetEyeTextureCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_NE(device->GetEyeTexture(i), nullptr);
        EXPECT_EQ(device->GetEyeTexture(i)->width, 1000);
        EXPECT_TRUE(device->GetEyeTexture(i)->created);
    }
    EXPECT_NE(device->GetEyeTexture(0)->textureID, device->GetEyeTexture(5)->textureID);
    EXPECT_FLOAT_EQ(device->GetFieldOfView(), 90.0f);
    EXPECT_NEAR(device->GetAspect(), 1.0f, 1e-6f);

    // Seven frames: eye 1 of frame 7 renders into texture 4; each frame begins on the
    // render thread with its index. Eye 0 is shown in the 1920 x 1080 window fitted by aspect.
    SetScreenManager(new vrtest::FixedScreen(1920, 1080, false));
    // The frame index starts at 0 and moves on by one for each begun frame, so seven rounds end on
    // 7, and the kit sees frames numbered from 1.
    for (int frame = 0; frame < 7; ++frame)
    {
        device->BeginFrame();
        device->EndFrame();
    }
    EXPECT_EQ(device->GetFrameIndex(), 7);
    EXPECT_FLOAT_EQ(device->GetLastViewScale()[0], 1.0f);
    EXPECT_FLOAT_EQ(device->GetLastViewScale()[1], 0.5625f);
    EXPECT_FLOAT_EQ(device->GetLastViewOffset()[0], 0.0f);
    EXPECT_FLOAT_EQ(device->GetLastViewOffset()[1], 0.21875f);
    ReleaseScreenManager();
    device->SetActiveEye(1);
    EXPECT_EQ(device->GetActiveEyeTextureIndex(), 4);
    EXPECT_NE(Calls().find("BeginFrame(7)"), std::string::npos);
    EXPECT_NE(Calls().find("EndFrame(7)"), std::string::npos);
    device->EndEye(1);
    EXPECT_NE(Calls().find("EndEye(1)"), std::string::npos);

    // A later render scale: 0 goes to the kit as the least scale, and the textures are remade.
    ClearCalls();
    device->SetRenderScale(0.0f);
    // Both calls are searched as one string, so they must follow each other directly and in this
    // order.
    EXPECT_NE(Calls().find("SetFloat(13,1);SetFloat(12,0.01)"), std::string::npos) << Calls();
    EXPECT_EQ(device->GetEyeTextureCount(), 6);

    // Stopping: the window goes and the kit shuts down.
    ClearCalls();
    device->StopForScene();
    // The window has to go before the kit shuts down; the joined string fails if the order is
    // reversed or another call comes between.
    EXPECT_NE(Calls().find("DestroyDistortionWindow();Shutdown()"), std::string::npos) << Calls();
    EXPECT_FALSE(device->IsDistortionWindowCreated());
    EXPECT_EQ(device->GetEyeTextureCount(), 0);
}

namespace
{
// The creator is a plain function pointer and cannot carry context, so the device it makes is left
// here for the test to inspect. The test does not delete it.
RecordingGfxDevice* s_WorkerDevice = nullptr;
GfxDevice* CreateWorkerDevice(bool, int)
{
    s_WorkerDevice = new RecordingGfxDevice(kGfxRendererD3D11);
    return s_WorkerDevice;
}
} // namespace

TEST_F(OculusTest, WithTheThreadedDeviceTheKitRunsOnTheWorkerAndTheMainThreadWaitsForIt)
{
    const GfxDeviceCreator previousCreator = GetGfxDeviceCreator(kGfxRendererD3D11);
    // Must be set before the client is created, because the client asks this creator for the
    // device that its worker drives.
    SetGfxDeviceCreator(kGfxRendererD3D11, &CreateWorkerDevice);
    GfxDevice* client = CreateGfxDeviceClient(kGfxRendererD3D11, kGfxCreateThreaded);
    ASSERT_NE(client, nullptr);
    ASSERT_NE(s_WorkerDevice, nullptr);
    SetGfxDevice(client);

    SetStatus(kOvrpStatusPresent);
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    device->StartForScene();
    // The main thread waited for the worker: the kit is initialised and its window made.
    EXPECT_TRUE(device->IsDistortionWindowCreated());
    // The test itself does not wait for the worker, so these hold only if StartForScene returned
    // after the worker had finished.
    EXPECT_TRUE(device->IsActive());
    EXPECT_TRUE(device->PacesFrames());
    EXPECT_NE(Calls().find("Initialize(5)"), std::string::npos) << Calls(); // Direct3D 11
    EXPECT_NE(Calls().find("SetCaps(0x4)"), std::string::npos) << Calls();
    ClearCalls();
    // Ending both eyes between begin and end gives four commands a frame, and the comparison below
    // is exact, so a missing, extra or reordered call fails. The log is read straight after the
    // loop, so the last EndFrame must already have been carried out.
    for (int frame = 0; frame < 3; ++frame)
    {
        device->BeginFrame();
        device->EndEye(0);
        device->EndEye(1);
        device->EndFrame();
    }
    // In command order on the worker.
    EXPECT_EQ(Calls(), "BeginFrame(1);EndEye(0);EndEye(1);EndFrame(1);"
                       "BeginFrame(2);EndEye(0);EndEye(1);EndFrame(2);"
                       "BeginFrame(3);EndEye(0);EndEye(1);EndFrame(3);");

    // Destroyed before the owners are read, so that the threads which took the device during
    // shut-down are checked as well.
    DestroyVRDevice();
    {
        // The worker writes this list, so it is read under its lock. The list must not be empty,
        // or the loop would pass without checking anything.
        std::lock_guard<std::mutex> guard(s_WorkerDevice->ownersLock);
        ASSERT_FALSE(s_WorkerDevice->owners.empty());
        for (const std::thread::id& owner : s_WorkerDevice->owners)
            EXPECT_NE(owner, std::this_thread::get_id());
    }
    // The recording device is made current before the client is deleted, so the global pointer
    // does not name a destroyed device.
    SetGfxDevice(&m_Gfx);
    delete client;
    s_WorkerDevice = nullptr;
    // The creator and the threading mode are process-wide and would otherwise carry over into
    // later tests.
    SetGfxDeviceCreator(kGfxRendererD3D11, previousCreator);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST_F(OculusTest, ABufferCountOutsideTheUsableRangeIsHeldToIt)
{
    // The second number is the count of eye textures, two for each buffer: 1000 buffers are held
    // to 64, giving 128 textures, while zero or a negative count gives none.
    const std::pair<int, int> cases[] = {{-3, 0}, {0, 0}, {1000, 128}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.first);
        UseKit(ZELVA_OVR_PLUGIN);
        Control<OvrpTestSetBufferCountFunction>(s_PluginPath.c_str(), "ovrpTest_SetBufferCount")(c.first);
        SetStatus(kOvrpStatusPresent);
        VRDeviceOculus* device = Create();
        ASSERT_NE(device, nullptr);
        device->StartForScene();
        EXPECT_EQ(device->GetEyeTextureCount(), c.second) << c.first;
        // Without textures no frame begins and no eye is chosen.
        device->BeginFrame();
        device->SetActiveEye(1);
        RenderSurfaceBase surface;
        // With no textures BeginFrame leaves the index at 0 and choosing an eye leaves -1, so no
        // index into an empty list is handed out.
        if (c.second == 0)
        {
            EXPECT_EQ(device->GetFrameIndex(), 0);
            EXPECT_EQ(device->GetActiveEyeTextureIndex(), -1);
            EXPECT_FALSE(device->CreateEyeTextureSurface(5, &surface, 0, 0));
        }
    }
}

namespace
{
// The adapter in use, kept at file level because the query is a plain function pointer without
// context.
uint32_t s_Adapter[2] = {0, 0};
bool CurrentAdapter(uint32_t halves[2])
{
    halves[0] = s_Adapter[0];
    halves[1] = s_Adapter[1];
    return true;
}
} // namespace

TEST_F(OculusTest, AfterGraphicsStartTheDisplaysAdapterIsComparedAndThePlayerKeptInFront)
{
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    SetVRAdapterIdentifierQuery(&CurrentAdapter);
    auto setAdapter = Control<OvrpTestSetAdapterIdFunction>(s_PluginPath.c_str(), "ovrpTest_SetAdapterId");
    const char* const relaunch =
        "[VR Oculus] Must relaunch zelva in order for oculus to obtain correct graphics resources.";
    struct Case
    {
        bool kitKnowsAdapter;
        uint32_t kit[2];
        uint32_t used[2];
        bool logged;
    };
    // The two logging rows differ from the kit's pair in one half each, so comparing a single half
    // would miss one of them. In the last row the kit knows no adapter, and nothing is logged
    // although the values differ.
    const Case cases[] = {
        {true, {7, 9}, {7, 9}, false},
        {true, {7, 9}, {7, 8}, true}, // the halves are compared both
        {true, {7, 9}, {6, 9}, true},
        {false, {0, 0}, {1, 1}, false},
    };
    for (const Case& c : cases)
    {
        // A null pointer makes the kit answer that it does not know the display's adapter.
        setAdapter(c.kitKnowsAdapter ? c.kit : nullptr);
        s_Adapter[0] = c.used[0];
        s_Adapter[1] = c.used[1];
        objtest::LoggedMessages().clear();
        device->AfterGraphicsInitialized();
        EXPECT_EQ(Logged(relaunch), c.logged) << c.used[0] << "," << c.used[1];
    }
    SetVRAdapterIdentifierQuery(nullptr);

    // With quality settings the player stops running in the background.
    classtest::MakeProducible<QualitySettings>();
    Object* quality =
        Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    // Both settings start at the opposite of what is expected, so the later checks prove that the
    // call changed them.
    m_Settings->runInBackground = true;
    m_Settings->d3d11FullscreenMode = 0;
    device->AfterGraphicsInitialized();
    EXPECT_TRUE(m_Settings->runInBackground); // no quality settings yet
    StoreManagerInContext(ManagerContext::kQualitySettings, quality);
    device->AfterGraphicsInitialized();
    EXPECT_FALSE(m_Settings->runInBackground);
    EXPECT_EQ(m_Settings->d3d11FullscreenMode, 1);
    // The context lets go of the object before it is destroyed, so no later lookup can find a dead
    // manager.
    StoreManagerInContext(ManagerContext::kQualitySettings, nullptr);
    Object::DestroySingleObject(quality);
}

namespace
{
std::vector<std::string> s_Direct3DSteps;
std::string (*s_ReadCalls)() = nullptr;
// Stores the kit's call log as it stands when the hook runs, so each step shows whether the kit
// had already ended the frame.
void RecordWait()
{
    s_Direct3DSteps.push_back("wait:" + s_ReadCalls());
}
void RecordFlush()
{
    s_Direct3DSteps.push_back("flush:" + s_ReadCalls());
}
std::string ReadKitCalls()
{
    return Control<OvrpTestGetCallsFunction>(s_PluginPath.c_str(), "ovrpTest_GetCalls")();
}
} // namespace

TEST_F(OculusTest, TheKitsEndOfFrameWaitsForTheGpuAndIsFlushedAfter)
{
    SetStatus(kOvrpStatusPresent);
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    device->StartForScene();
    VRDirect3D11Hooks hooks;
    hooks.flushAndWaitForGpu = &RecordWait;
    hooks.flush = &RecordFlush;
    SetVRDirect3D11Hooks(hooks);
    // Set before the frame ends, because both recorders call through this pointer.
    s_ReadCalls = &ReadKitCalls;
    s_Direct3DSteps.clear();
    device->BeginFrame();
    // Empties the log after BeginFrame, so the wait step records an empty log unless the kit's
    // EndFrame came too early.
    ClearCalls();
    const int released = m_Gfx.released;
    device->EndFrame();
    // Default hooks replace the recorders as soon as the frame is over, so nothing later adds to
    // the steps.
    SetVRDirect3D11Hooks(VRDirect3D11Hooks());
    // The wait runs before the kit ends the frame, the flush after it (and after the device's
    // ownership was given back).
    EXPECT_EQ(s_Direct3DSteps, (std::vector<std::string>{"wait:", "flush:EndFrame(1);"}));
    EXPECT_EQ(m_Gfx.released, released + 1);
}

namespace
{
Transform* s_CameraTransform = nullptr;
// Serves only as an identity: the hooks compare it and pass it on without reading through it, so
// it needs no real camera behind it.
Camera* const kTrackedCamera = reinterpret_cast<Camera*>(0x2000);
// The out value is filled for whichever camera is asked about, but only the tracked one is
// reported as known.
bool DescribeTrackedCamera(Camera* camera, VRCameraState& out)
{
    out = VRCameraState();
    out.transform = s_CameraTransform;
    out.nearPlane = 0.5f;
    out.farPlane = 50.0f;
    return camera == kTrackedCamera;
}
void VisitTrackedCamera(void (*visit)(Camera*, void*), void* context)
{
    visit(kTrackedCamera, context);
}
} // namespace

TEST_F(OculusTest, EachFramesPosesMoveTheStereoCamerasToTheHead)
{
    Zelva::GameObject* head = gotest::NewSceneObject("head");
    s_CameraTransform = head->QueryComponentTransform();
    VRCameraHooks hooks;
    hooks.getState = &DescribeTrackedCamera;
    hooks.visitCameras = &VisitTrackedCamera;
    SetVRCameraHooks(hooks);
    auto setPose = Control<OvrpTestSetEyePoseFunction>(s_PluginPath.c_str(), "ovrpTest_SetEyePose");
    // The eyes lie 0.03 to either side of x = 0 at height 1.7, so their midpoint is (0, 1.7, 0),
    // which is where the camera is expected below.
    setPose(0, OvrpPose{{0.0f, 0.0f, 0.0f, 1.0f}, {-0.03f, 1.7f, 0.0f}});
    setPose(1, OvrpPose{{0.0f, 0.0f, 0.0f, 1.0f}, {0.03f, 1.7f, 0.0f}});
    Control<OvrpTestSetEyeFrustumFunction>(s_PluginPath.c_str(), "ovrpTest_SetEyeFrustum")(Deg2Rad(100.0f),
                                                                                           Deg2Rad(90.0f));
    SetStatus(kOvrpStatusPresent);
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    device->StartForScene();
    ASSERT_TRUE(device->IsActive());

    device->BeginFrame();
    device->EndFrame(); // frame 1 done
    // Before the next frame has begun the poses are those of the coming frame, after its
    // begin those of the frame itself.
    ClearCalls();
    device->UpdatePoses();
    EXPECT_EQ(Calls(), "Update(2);");
    EXPECT_TRUE(CompareApproximately(s_CameraTransform->GetLocalPosition(), Vector3f(0.0f, 1.7f, 0.0f)));
    device->BeginFrame();
    // BeginFrame writes to the log as well, so it is cleared to leave only what UpdatePoses asks
    // for.
    ClearCalls();
    device->UpdatePoses();
    EXPECT_EQ(Calls(), "Update(2);");
    EXPECT_FLOAT_EQ(device->GetFieldOfView(), 90.0f);
    // The field of view is the vertical angle, 90 degrees, and the aspect is the ratio of the
    // half-angle tangents: tan 50 / tan 45, about 1.19, and not 100 / 90.
    EXPECT_NEAR(device->GetAspect(), std::tan(Deg2Rad(50.0f)) / std::tan(Deg2Rad(45.0f)), 1e-5f);

    // An eye renders with the device's frustum and the camera's planes.
    device->SetupCamera(kTrackedCamera);
    VREyeRenderParameters eye;
    device->GetEyeRenderParameters(eye, 1);
    Matrix4x4f expected;
    // The near and far planes are those DescribeTrackedCamera reports, so the comparison shows
    // that they came from the camera and not from the device.
    expected.SetPerspective(90.0f, device->GetAspect(), 0.5f, 50.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(eye.projection[i], expected[i]) << i;
    EXPECT_NEAR(eye.position.x, 0.03f, 1e-5f);
    EXPECT_NEAR(eye.position.y, 1.7f, 1e-5f);

    // Stopping puts the camera back where it was.
    device->StopForScene();
    EXPECT_EQ(s_CameraTransform->GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    // The tree owns the transform, so the file-level pointer is cleared with it and the hook
    // cannot hand out a destroyed one.
    gotest::DestroyTree(head);
    s_CameraTransform = nullptr;
}

TEST_F(OculusTest, EnablingAsksForAReloadBeforeTheKitIsReadyAndStaysOffWithoutAHeadSet)
{
    m_Settings->virtualRealitySupported = true;
    InitializeVRModule();
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    // Switched off first, so that the next call really changes the state.
    device->SetEnabled(false);

    // Not ready: the device is asked for again (forced) and stays enabled meanwhile.
    device->SetEnabled(true);
    EXPECT_TRUE(device->GetEnabled());
    EXPECT_TRUE(IsVRDeviceRequestPending());
    EXPECT_EQ(GetRequestedVRDeviceType(), kVRDeviceOculus);

    // Ready without a head-set: enabling does not hold.
    ShutdownVRModule();
    InitializeVRModule();
    SetStatus(kOvrpStatusReady);
    device->SetEnabled(false);
    device->SetEnabled(true);
    EXPECT_FALSE(device->GetEnabled());
    EXPECT_FALSE(IsVRDeviceRequestPending());

    // Ready with a head-set.
    SetStatus(kOvrpStatusReady | kOvrpStatusPresent);
    device->SetEnabled(true);
    EXPECT_TRUE(device->GetEnabled());
    EXPECT_TRUE(device->IsActive());
}

TEST_F(OculusTest, KitRefusalsDisableTheDevice)
{
    m_Settings->virtualRealitySupported = true;
    struct Case
    {
        const char* entry;
        const char* logged;
    };
    // Starting calls both entries, so the second row must get past a successful Initialize before
    // SetCaps refuses.
    const Case cases[] = {
        {"Initialize", "Bad config or LibOVR not found. VR disabled."},
        {"SetCaps", "Could not set Oculus caps. VR disabled."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases) << ": " << c.entry);
        UseKit(ZELVA_OVR_PLUGIN);
        SetStatus(kOvrpStatusPresent);
        VRDeviceOculus* device = Create();
        ASSERT_NE(device, nullptr);
        // Set after Create, because these entries are called by the event below and not during
        // creation.
        SetResult(c.entry, 0);
        objtest::LoggedMessages().clear();
        // The event is run directly on the test's thread, so its effects can be checked as soon as
        // it returns.
        device->OnRenderThreadEvent(-1);
        EXPECT_TRUE(Logged(c.logged)) << c.entry;
        EXPECT_FALSE(device->GetEnabled()) << c.entry;
        EXPECT_FALSE(device->IsActive()) << c.entry;
    }
}

TEST_F(OculusTest, PausingRemovesTheWindowAndResumingOnALostDeviceSaysSo)
{
    SetStatus(kOvrpStatusReady | kOvrpStatusPresent);
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    // Resuming is enough to make the window; no scene has been started here.
    device->SetPause(false);
    EXPECT_TRUE(device->IsDistortionWindowCreated());
    device->SetPause(true);
    EXPECT_FALSE(device->IsDistortionWindowCreated());

    // The recording device now reports itself invalid, which is the state of a lost device.
    m_Gfx.valid = false;
    objtest::LoggedMessages().clear();
    device->SetPause(false);
    EXPECT_TRUE(
        Logged("Could not recreate Oculus VR window because GfxDevice is in an invalid state (device lost)"));
    EXPECT_TRUE(device->IsDistortionWindowCreated()); // the window is still requested
}

TEST_F(OculusTest, TheBackEndsEyeSurfacesGoToTheKitWithTheirEyeAndBuffer)
{
    Control<OvrpTestSetBufferCountFunction>(s_PluginPath.c_str(), "ovrpTest_SetBufferCount")(2);
    SetStatus(kOvrpStatusPresent);
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    device->StartForScene();
    ASSERT_EQ(device->GetEyeTextureCount(), 4);

    RenderSurfaceBase surface;
    // With two buffers an index splits into eye and buffer by division: 3 / 2 = 1 and 3 mod 2 = 1.
    // The surface is matched to its eye texture by this texture id.
    surface.textureID = device->GetEyeTexture(3)->textureID; // eye 1, buffer 1
    surface.width = 640;
    surface.height = 480;
    surface.samples = 4;
    surface.flags = 0x4; // sRGB
    ClearCalls();
    EXPECT_TRUE(device->CreateEyeTextureSurface(5, &surface, 99, 7));
    // The kit gets eye, buffer, the first argument 5, the size, the samples, the sRGB flag reduced
    // to 1, and the last argument 7. The 99 does not appear in the call.
    EXPECT_NE(Calls().find("RecreateEyeTexture(1,1,5,640,480,4,1,7)"), std::string::npos) << Calls();

    SetResult("RecreateEyeTexture", 0);
    EXPECT_FALSE(device->CreateEyeTextureSurface(5, &surface, 99, 7)); // the back end makes it
    RenderSurfaceBase other;
    // An id that belongs to none of the eye textures, so the surface is not the kit's to make.
    other.textureID = -5;
    EXPECT_FALSE(device->CreateEyeTextureSurface(5, &other, 0, 0));
    EXPECT_FALSE(device->CreateEyeTextureSurface(5, nullptr, 0, 0));

    ClearCalls();
    // Returns false even though the kit was told to release its texture, so the result does not
    // tell whether the kit was called.
    EXPECT_FALSE(device->ReleaseEyeTextureSurface(0, &surface));
    EXPECT_NE(Calls().find("ReleaseEyeTexture(1,1)"), std::string::npos) << Calls();
}

TEST_F(OculusTest, TrackedPosesAreConvertedAndTheCentreIsBetweenTheEyes)
{
    SetStatus(kOvrpStatusReady | kOvrpStatusPresent);
    VRDeviceOculus* device = Create();
    ASSERT_NE(device, nullptr);
    auto setPose = Control<OvrpTestSetEyePoseFunction>(s_PluginPath.c_str(), "ovrpTest_SetEyePose");
    // Both eyes share one rotation, and it is deliberately not of unit length: the squares add up
    // to 0.95. The eye's components below come back unscaled, while node 2 must have length 1.
    setPose(0, OvrpPose{{0.1f, 0.2f, 0.3f, 0.9f}, {-0.03f, 1.6f, 0.5f}});
    setPose(1, OvrpPose{{0.1f, 0.2f, 0.3f, 0.9f}, {0.03f, 1.6f, 0.5f}});
    ClearCalls();
    device->GetTrackingState()->UpdatePoses(12);
    EXPECT_NE(Calls().find("Update(12)"), std::string::npos);

    Vector3f position;
    Quaternionf rotation;
    device->GetLocalPosition(position, 0);
    device->GetLocalRotation(rotation, 0);
    EXPECT_FLOAT_EQ(position.x, -0.03f);
    EXPECT_FLOAT_EQ(position.z, -0.5f); // z negated
    EXPECT_FLOAT_EQ(rotation.x, -0.1f); // x and y negated
    EXPECT_FLOAT_EQ(rotation.y, -0.2f);
    EXPECT_FLOAT_EQ(rotation.z, 0.3f);
    // Node 3 lies midway between the eyes: (-0.03 + 0.03) / 2 = 0 in x, with the height they
    // share.
    device->GetLocalPosition(position, 3);
    EXPECT_NEAR(position.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(position.y, 1.6f);
    device->GetLocalRotation(rotation, 2);
    EXPECT_NEAR(Magnitude(rotation), 1.0f, 1e-5f);
    // Nodes beyond the four: origin and identity.
    device->GetLocalPosition(position, 4);
    EXPECT_EQ(position, Vector3f(0.0f, 0.0f, 0.0f));

    // The culling separation is the distance between the eyes along their horizontal axis.
    Matrix4x4f view, projection;
    float separation = 0.0f;
    // The eyes are 0.06 apart in x, but the head is turned, so the distance along its own
    // horizontal axis may be shorter. Only the upper bound, with a small tolerance, is checked.
    device->GetCullingParameters(view, projection, separation);
    EXPECT_GT(separation, 0.0f);
    EXPECT_LE(separation, 0.06f + 1e-5f);
}
