// The VR module: the configured device type, creating and replacing the current device, the
// requests of scripts and scene loads, the property setters and the registrations.
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/VR/Tests/VRTestSupport.h"

#include <map>
#include <memory>

using vrtest::RecordingGfxDevice;
using vrtest::VRFixture;

namespace
{
// Takes an int so that the tests can also pass values with no enumerator, such as 5 or -1. The
// capture has to start before CreateVRDevice, because the result line is printed during that call.
// The string is empty when creation prints nothing. Googletest allows one stdout capture at a
// time, so calls must not be nested.
std::string CreateAndCaptureConsole(int type)
{
    testing::internal::CaptureStdout();
    CreateVRDevice(static_cast<VRDeviceType>(type));
    return testing::internal::GetCapturedStdout();
}

// Not the opposite of FrameSlotsEmpty: with one or two of the three slots set, both functions
// return false. A partial registration therefore fails whichever check a test uses.
bool FrameSlotsFilled()
{
    return gPlayerLoopCallbacks[kPlayerLoopVRPostLateUpdate] != nullptr &&
           gPlayerLoopCallbacks[kPlayerLoopVRPostLateUpdate2] != nullptr &&
           gPlayerLoopCallbacks[kPlayerLoopVRPostRender] != nullptr;
}

bool FrameSlotsEmpty()
{
    return gPlayerLoopCallbacks[kPlayerLoopVRPostLateUpdate] == nullptr &&
           gPlayerLoopCallbacks[kPlayerLoopVRPostLateUpdate2] == nullptr &&
           gPlayerLoopCallbacks[kPlayerLoopVRPostRender] == nullptr;
}

// Counts the hooks a device gets from its setters and the module.
class CountingDevice : public VRDevice
{
public:
    int GetDeviceType() const override { return kVRDeviceSplit; }
    void OnEnabledChanged() override
    {
        // Counts first and then forwards, so the base still handles the change of the enabled
        // state. The other two hooks only count.
        ++enabledChanges;
        VRDevice::OnEnabledChanged();
    }
    void OnShowDeviceViewChanged() override { ++viewChanges; }
    void OnRenderScaleChanged() override { ++scaleChanges; }
    int enabledChanges = 0;
    int viewChanges = 0;
    int scaleChanges = 0;
};

// Kept at namespace scope because the pause query is installed as a plain function pointer, which
// cannot carry a captured variable. The value outlives a test, so whoever sets it has to put it
// back to 0.
int s_Paused = 0;
int PauseState()
{
    return s_Paused;
}
} // namespace

TEST(VRDeviceTypeNames, TheFiveNamesAndUnknownOutsideThem)
{
    // Covers the five valid types 0 to 4, the first value past them, a negative one and one far
    // outside. The last two would expose a table lookup that is bounded at one end only.
    const std::pair<int, const char*> cases[] = {{0, "none"},     {1, "stereo"},    {2, "split"},
                                                 {3, "oculus"},   {4, "morpheus"},  {5, "unknown"},
                                                 {-1, "unknown"}, {1000, "unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetDeviceTypeName(c.first), c.second) << c.first;
}

TEST_F(VRFixture, ConfiguredTypeComesFromTheSettingsTheOptionAndStereo3D)
{
    struct Case
    {
        bool vrSupported;
        std::vector<const char*> args;
        bool stereo3D;
        int type;
    };
    // The rows show the order of precedence: stereoscopic 3D first, then the option, then the
    // project setting. An option that is present but not usable does not fall back to the project
    // setting: with VR supported, "splits" gives none, while no option at all gives oculus.
    const Case cases[] = {
        {false, {}, false, kVRDeviceNone},
        {true, {}, false, kVRDeviceOculus},
        // The option selects a device also in a project without VR.
        {false, {"-vrmode", "split"}, false, kVRDeviceSplit},
        {false, {"-vrmode", "Oculus"}, false, kVRDeviceOculus},
        {false, {"-VRMODE", "STEREO"}, false, kVRDeviceStereo},
        {true, {"-vrmode", "morpheus"}, false, kVRDeviceMorpheus},
        // Names outside the five, partial names and an option without value: none.
        {true, {"-vrmode", "splits"}, false, kVRDeviceNone},
        {true, {"-vrmode", "spl"}, false, kVRDeviceNone},
        {true, {"-vrmode", "none"}, false, kVRDeviceNone},
        {true, {"-vrmode"}, false, kVRDeviceNone},
        // Stereoscopic 3D with the preference at its default replaces any name.
        {false, {}, true, kVRDeviceStereo},
        {true, {"-vrmode", "split"}, true, kVRDeviceStereo},
    };
    for (const Case& c : cases)
    {
        // All three inputs are written for each row, so no row depends on what the one before it
        // left behind.
        m_Settings->virtualRealitySupported = c.vrSupported;
        m_Settings->m_Stereoscopic3D = c.stereo3D;
        SetArguments(c.args);
        // The size test guards args[1]: rows with no arguments, or with -vrmode and no value, have
        // no second element and print "-" in its place.
        EXPECT_EQ(GetConfiguredVRDeviceType(), c.type)
            << c.vrSupported << " " << (c.args.size() > 1 ? c.args[1] : "-") << " " << c.stereo3D;
    }
}

TEST_F(VRFixture, CreatingADeviceInstallsItAndFillsTheFrameSlotsForTypesOneToThree)
{
    const std::string split = CreateAndCaptureConsole(kVRDeviceSplit);
    EXPECT_NE(split.find("[VRDevice] Successfully created device split.\n"), std::string::npos) << split;
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceSplit);
    EXPECT_EQ(GetIVRDevice(), GetVRDevice());
    EXPECT_EQ(GetVRDevice()->GetDeviceName(), "split");
    EXPECT_TRUE(FrameSlotsFilled());

    // The split device is still installed here, so this call covers replacing a device without a
    // DestroyVRDevice in between.
    const std::string stereo = CreateAndCaptureConsole(kVRDeviceStereo);
    EXPECT_NE(stereo.find("Successfully created device stereo."), std::string::npos);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceStereo);

    // Morpheus, values outside the table and none: the none device, no line, no slots.
    for (int type : {int(kVRDeviceMorpheus), 5, -1, int(kVRDeviceNone)})
    {
        // The slots were seen filled for the split device, so finding them empty here means they
        // were cleared on the way, not that they were never set.
        const std::string console = CreateAndCaptureConsole(type);
        EXPECT_EQ(console, "") << type;
        ASSERT_NE(GetVRDevice(), nullptr) << type;
        EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceNone) << type;
        EXPECT_EQ(GetVRDevice()->GetDeviceName(), "none");
        EXPECT_FALSE(GetVRDevice()->IsPresent());
        EXPECT_FALSE(GetVRDevice()->GetEnabled());
        EXPECT_TRUE(FrameSlotsEmpty()) << type;
    }

    // The loop ends on the none device with empty slots. A split device is created again so that
    // the slots have something to lose; otherwise the check after DestroyVRDevice would pass
    // without it clearing anything. Destroying leaves a null pointer, whereas a type that cannot
    // be created leaves the none device.
    CreateVRDevice(kVRDeviceSplit);
    DestroyVRDevice();
    EXPECT_EQ(GetVRDevice(), nullptr);
    EXPECT_EQ(GetIVRDevice(), nullptr);
    EXPECT_TRUE(FrameSlotsEmpty());
}

TEST_F(VRFixture, DestroyingWaitsForTheRenderThreadWhenADeviceExists)
{
    RecordingGfxDevice gfx;
    // The recording device lives on the stack, so the previous one has to be put back before the
    // test returns. The checks in between are EXPECTs, which continue after a failure, so the
    // restoring line is still reached.
    GfxDevice* previous = SetGfxDevice(&gfx);
    CreateVRDevice(kVRDeviceSplit);
    DestroyVRDevice();
    // The count spans both calls above: creating the split device and destroying it add up to a
    // single fence.
    EXPECT_EQ(gfx.fences, 1u);
    EXPECT_EQ(gfx.waited, 1u);
    DestroyVRDevice(); // nothing left: no second fence
    EXPECT_EQ(gfx.fences, 1u);
    SetGfxDevice(previous);
}

TEST_F(VRFixture, AnOculusDeviceWithoutItsLibraryGivesTheNoneDevice)
{
    // Removing the path resolver and the plugins already loaded keeps the outcome from depending
    // on what an earlier test set up.
    SetNativePluginPathResolver(nullptr);
    CleanupNativePlugins();
    const std::string console = CreateAndCaptureConsole(kVRDeviceOculus);
    EXPECT_NE(console.find("[VRDevice] Initialization of device oculus failed.\n"), std::string::npos)
        << console;
    // The fallback to the none device is silent: the console holds the failure line for oculus and
    // no success line for the replacement.
    EXPECT_EQ(console.find("Successfully"), std::string::npos);
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceNone);
    EXPECT_TRUE(FrameSlotsEmpty());
}

TEST_F(VRFixture, RequestsNeedAVRProjectAndATypeBelowFive)
{
    InitializeVRModule();
    CreateVRDevice(kVRDeviceSplit);

    m_Settings->virtualRealitySupported = false;
    RequestVRDevice(kVRDeviceStereo, false);
    EXPECT_FALSE(IsVRDeviceRequestPending());
    EXPECT_TRUE(
        Logged("Virtual Reality is not supported in this project. Enable Virtual Reality Supported in "
               "Player Settings."));

    m_Settings->virtualRealitySupported = true;
    struct Case
    {
        int type;
        bool force;
        bool pending;
    };
    const Case cases[] = {
        {kVRDeviceSplit, false, false}, // the current type
        {kVRDeviceSplit, true, true},   // forced: requested again
        {kVRDeviceStereo, false, true},
        {5, false, false},
        {42, true, false},
        {-1, false, true}, // ends on the none device
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // Restarting the module drops the request of the previous row. Without it the pending
        // stereo request of row 2 would make row 3, the refused type 5, look pending. The split
        // device survives the restart, which row 0 needs for its "current type" case. Rows count
        // from 0.
        ShutdownVRModule();
        InitializeVRModule();
        RequestVRDevice(static_cast<VRDeviceType>(c.type), c.force);
        EXPECT_EQ(IsVRDeviceRequestPending(), c.pending) << c.type << " " << c.force;
        // The requested type is kept as it was given, so the last row reads back -1. It turns into
        // the none device only when the device is created.
        if (c.pending)
            EXPECT_EQ(GetRequestedVRDeviceType(), c.type);
    }

    // The pending -1 request: the device changes at the next frame start.
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceSplit);
    // Runs the request through the slot that InitializeVRModule filled in the last pass of the
    // loop, as a real frame would, instead of calling RecreatePendingVRDevice directly.
    CallPlayerLoopSlot(kPlayerLoopVRFrameStart);
    EXPECT_FALSE(IsVRDeviceRequestPending());
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceNone);
    EXPECT_TRUE(FrameSlotsEmpty());
}

TEST_F(VRFixture, APendingRequestWaitsWhileThePlayerIsPausedOrTheDeviceIsTheNullDevice)
{
    m_Settings->virtualRealitySupported = true;
    InitializeVRModule();
    CreateVRDevice(kVRDeviceSplit);
    RequestVRDevice(kVRDeviceStereo, false);

    SetVRPlayerPauseQuery(&PauseState);
    s_Paused = 2;
    RecreatePendingVRDevice();
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceSplit);
    // The pause is lifted before the null graphics device goes in, so that each obstacle is tested
    // alone. The pending check further down covers both waits, since the request is made only
    // once.
    s_Paused = 0;

    RecordingGfxDevice nullDevice(kGfxRendererNull);
    GfxDevice* previous = SetGfxDevice(&nullDevice);
    RecreatePendingVRDevice();
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceSplit);
    EXPECT_TRUE(IsVRDeviceRequestPending());
    SetGfxDevice(previous);

    // No new request is made: the one from before the two waits is still stored and now takes
    // effect.
    RecreatePendingVRDevice();
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceStereo);
    EXPECT_FALSE(IsVRDeviceRequestPending());
}

TEST_F(VRFixture, ALoadedSceneStartsTheDeviceOrAsksForTheConfiguredType)
{
    InitializeVRModule();
    SetArguments({"-vrmode", "split"});
    // Creating the device from the configured type makes the two agree, split and split, which is
    // the state the first scene load needs.
    CreateVRDevice(GetConfiguredVRDeviceType());
    AwakeFromLoadQueue objects(kMemTempAlloc);

    // The configured type in a project without VR: started, still enabled.
    OnVRSceneLoaded(100, objects, kVRSceneLoadStartDevice);
    EXPECT_TRUE(GetVRDevice()->GetEnabled());
    EXPECT_FALSE(IsVRDeviceRequestPending());

    // Another configured type: the device is disabled and the configured one requested.
    m_Settings->virtualRealitySupported = true;
    SetArguments({"-vrmode", "stereo"});
    OnVRSceneLoaded(100, objects, kVRSceneLoadStartDevice2);
    // The split device stays installed but disabled. The load only files a request for stereo, and
    // the replacement is left to RecreatePendingVRDevice.
    EXPECT_FALSE(GetVRDevice()->GetEnabled());
    EXPECT_TRUE(IsVRDeviceRequestPending());
    EXPECT_EQ(GetRequestedVRDeviceType(), kVRDeviceStereo);

    // Back to the device's own type in a VR project while disabled: enabled again.
    SetArguments({"-vrmode", "split"});
    OnVRSceneLoaded(100, objects, kVRSceneLoadStartDevice);
    EXPECT_TRUE(GetVRDevice()->GetEnabled());

    // Modes without a step leave the device alone; without a device nothing happens.
    OnVRSceneLoaded(100, objects, static_cast<VRSceneLoadMode>(1));
    OnVRSceneLoaded(100, objects, kVRSceneLoadStopDevice);
    OnVRSceneLoaded(100, objects, kVRSceneLoadRestoreCameras);
    // The device is destroyed first to show that a scene load does not create one, even in a mode
    // that starts the device.
    DestroyVRDevice();
    OnVRSceneLoaded(100, objects, kVRSceneLoadStartDevice);
    EXPECT_EQ(GetVRDevice(), nullptr);
}

TEST_F(VRFixture, SettersCallTheDeviceOnlyOnAChange)
{
    CountingDevice device;
    // Enabling in a project without VR is refused with the message.
    device.SetEnabled(false);
    // A new device starts enabled, so this first call is already a change. The refused enable
    // below adds nothing, and the two accepted ones add one between them, which gives the total of
    // 2.
    EXPECT_EQ(device.enabledChanges, 1);
    objtest::LoggedMessages().clear();
    device.SetEnabled(true);
    EXPECT_FALSE(device.GetEnabled());
    EXPECT_TRUE(Logged("Virtual Reality is not supported in this project."));
    m_Settings->virtualRealitySupported = true;
    device.SetEnabled(true);
    device.SetEnabled(true);
    EXPECT_TRUE(device.GetEnabled());
    EXPECT_EQ(device.enabledChanges, 2);

    // The view is shown from the start, so true is no change and only the following false reaches
    // the hook.
    device.SetShowDeviceView(true);
    EXPECT_EQ(device.viewChanges, 0);
    device.SetShowDeviceView(false);
    EXPECT_EQ(device.viewChanges, 1);
    EXPECT_FALSE(device.GetShowDeviceView());

    // The scale starts at 1.0 and is compared with a tolerance: a difference of about 0.0000005
    // does not reach the hook, while the step to 1.5 does.
    device.SetRenderScale(1.0000005f);
    EXPECT_EQ(device.scaleChanges, 0);
    EXPECT_FLOAT_EQ(device.GetRenderScale(), 1.0f);
    device.SetRenderScale(1.5f);
    EXPECT_EQ(device.scaleChanges, 1);
    EXPECT_FLOAT_EQ(device.GetRenderScale(), 1.5f);

    // The base: present, so active while enabled; no model, no pointer, identity poses.
    EXPECT_TRUE(device.IsActive());
    EXPECT_EQ(device.GetDeviceModel(), "");
    EXPECT_EQ(device.GetNativePtr(), nullptr);
    EXPECT_FALSE(device.PacesFrames());
    EXPECT_FALSE(device.RendersToEyeTextures());
    EXPECT_FALSE(device.CreateEyeTextureSurface(0, nullptr, 0, 0));
    // Both outputs start with values other than the expected ones, so the checks prove that the
    // base class writes them instead of leaving them alone.
    Vector3f position(1.0f, 2.0f, 3.0f);
    Quaternionf rotation(1.0f, 0.0f, 0.0f, 0.0f);
    device.GetLocalPosition(position, 0);
    device.GetLocalRotation(rotation, 0);
    EXPECT_EQ(position, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(rotation, Quaternionf::identity());
}

TEST_F(VRFixture, TheModuleRegistersItsCallbacksAndCreatesTheConfiguredDeviceWithTheGraphicsDevice)
{
    ModuleManager& modules = ModuleManager::Get();
    // The module manager is shared by the whole process and may already hold registrations, so the
    // test compares growth by one and not absolute counts.
    const uint32_t classes = modules.GetRegisterClassesCallbacks().GetNumRegistered();
    const uint32_t icalls = modules.GetRegisterICallsCallbacks().GetNumRegistered();
    const uint32_t inits = modules.GetInitCallbacks().GetNumRegistered();
    const uint32_t cleanups = modules.GetCleanupCallbacks().GetNumRegistered();
    RegisterModule_VR();
    EXPECT_EQ(modules.GetRegisterClassesCallbacks().GetNumRegistered(), classes + 1);
    EXPECT_EQ(modules.GetRegisterICallsCallbacks().GetNumRegistered(), icalls + 1);
    EXPECT_EQ(modules.GetInitCallbacks().GetNumRegistered(), inits + 1);
    EXPECT_EQ(modules.GetCleanupCallbacks().GetNumRegistered(), cleanups + 1);

    InitializeVRModule();
    // This slot belongs to the module and lasts from InitializeVRModule to ShutdownVRModule. The
    // three slots checked by FrameSlotsFilled come and go with the device.
    EXPECT_NE(gPlayerLoopCallbacks[kPlayerLoopVRFrameStart], nullptr);
    // The option has to be in place before the callback is invoked, because the configured type is
    // worked out when the graphics device is created.
    SetArguments({"-vrmode", "split"});
    GlobalCallbacks::Get().createGfxDevice.Invoke();
    ASSERT_NE(GetVRDevice(), nullptr);
    EXPECT_EQ(GetVRDevice()->GetDeviceType(), kVRDeviceSplit);
    // The clean-up callback is DestroyVRDevice.
    modules.GetCleanupCallbacks().GetCallback(modules.GetCleanupCallbacks().GetNumRegistered() - 1)();
    EXPECT_EQ(GetVRDevice(), nullptr);
    ShutdownVRModule();
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopVRFrameStart], nullptr);
}

namespace
{
// The methods are kept non-const: they are called through function pointers, and a
// reinterpret_cast from a pointer to const data to one is rejected by clang.
std::map<std::string, void*> s_Calls;
void RecordCall(const char* name, const void* method)
{
    // Keyed by name, so a name registered twice takes one entry and lowers the count that the test
    // checks.
    s_Calls[name] = const_cast<void*>(method);
}
} // namespace

TEST_F(VRFixture, TheBindingsReachTheCurrentDevice)
{
    // The real function is put back straight after the registration, before the first check, so
    // nothing later in the process records into the map.
    auto saved = gMonoFunctions.mono_add_internal_call;
    gMonoFunctions.mono_add_internal_call = &RecordCall;
    s_Calls.clear();
    RegisterVRBindings();
    gMonoFunctions.mono_add_internal_call = saved;
    EXPECT_EQ(s_Calls.size(), 15u);
    for (const auto& call : s_Calls)
        EXPECT_NE(call.second, nullptr) << call.first;

    m_Settings->virtualRealitySupported = true;
    InitializeVRModule();
    CreateVRDevice(kVRDeviceSplit);
    // These types have to match the registered functions exactly, since calling through a
    // mismatched function pointer is undefined behaviour. Booleans cross the boundary as one byte,
    // hence the comparisons with 1 and 0.
    typedef int32_t (*GetInt)();
    typedef void (*SetInt)(int32_t);
    typedef uint8_t (*GetBool)();
    typedef void (*SetFloat)(float);
    typedef float (*GetFloat)();
    typedef void (*GetPosition)(int32_t, Vector3f*);
    // Looking up a name that is not in the map inserts a null pointer, and the call would then go
    // through it. The names in this test must match the registered ones letter by letter.
    EXPECT_EQ(reinterpret_cast<GetInt>(s_Calls["ZelvaEngine.VR.VRSettings::get_loadedDevice"])(),
              kVRDeviceSplit);
    EXPECT_EQ(reinterpret_cast<GetBool>(s_Calls["ZelvaEngine.VR.VRDevice::get_isPresent"])(), 1);
    reinterpret_cast<SetFloat>(s_Calls["ZelvaEngine.VR.VRSettings::set_renderScale"])(2.0f);
    EXPECT_FLOAT_EQ(reinterpret_cast<GetFloat>(s_Calls["ZelvaEngine.VR.VRSettings::get_renderScale"])(),
                    2.0f);
    // Node 7 is not a tracked node. The call still writes its output, turning the fives into
    // zeros, so a script does not read stale values.
    Vector3f position(5.0f, 5.0f, 5.0f);
    reinterpret_cast<GetPosition>(s_Calls["ZelvaEngine.VR.InputTracking::GetLocalPosition"])(7, &position);
    EXPECT_EQ(position, Vector3f(0.0f, 0.0f, 0.0f));

    // loadedDevice: a type of 5 or more is ignored, another one applies at the next frame.
    reinterpret_cast<SetInt>(s_Calls["ZelvaEngine.VR.VRSettings::set_loadedDevice"])(9);
    EXPECT_FALSE(IsVRDeviceRequestPending());
    reinterpret_cast<SetInt>(s_Calls["ZelvaEngine.VR.VRSettings::set_loadedDevice"])(kVRDeviceStereo);
    // Stands in for the next frame start: until this call the split device remains the loaded one.
    RecreatePendingVRDevice();
    EXPECT_EQ(reinterpret_cast<GetInt>(s_Calls["ZelvaEngine.VR.VRSettings::get_loadedDevice"])(),
              kVRDeviceStereo);

    // Without a device the calls answer as the none device.
    DestroyVRDevice();
    EXPECT_EQ(reinterpret_cast<GetInt>(s_Calls["ZelvaEngine.VR.VRSettings::get_loadedDevice"])(),
              kVRDeviceNone);
    // The same call returned 1 while the split device was installed, so the answer follows the
    // current device and copes with there being none.
    EXPECT_EQ(reinterpret_cast<GetBool>(s_Calls["ZelvaEngine.VR.VRDevice::get_isPresent"])(), 0);
}
