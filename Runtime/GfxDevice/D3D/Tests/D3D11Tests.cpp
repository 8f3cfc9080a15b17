/*
 * Exercises the Direct3D 11 device from its creation through capabilities, swap chain and
 * presenting to secondary displays. The machine is simulated: setters ending in ForTests describe
 * adapters, sample limits and creation results, and creation reads them together with the command
 * line. A test therefore sets its options first, then calls CreateDevice, then Switch to get a
 * swap chain, and only then looks at back buffers or presents. Most results come from process-wide
 * getters such as GetD3D11SwapChain and GetEngineBackBuffer, so teardown destroys the device and
 * restores the settings for the next test.
 */
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Mono/PluginInterface.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace d3d;

namespace
{
// Replaces the process's command line. Slot 0 gets the program name, as in a real argument array,
// so an empty list means no options. The list is taken by value, and the insertion leaves the
// caller's copy unchanged.
void SetArguments(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "zelva_runner");
    SetupArgv(static_cast<int>(arguments.size()), arguments.data());
}

// The machine: one adapter driving a 1920 x 1080 primary monitor and a 1280 x 1024 monitor
// to its right.
std::vector<AdapterDesc> TwoMonitors()
{
    AdapterDesc adapter;
    adapter.description = "test adapter";
    // 1 << 30 bytes is 1 GiB, which the capability record reports as 1024 MB.
    adapter.dedicatedVideoMemory = 1ull << 30;
    MonitorDesc primary;
    primary.deviceName = "\\\\.\\DISPLAY1";
    primary.desktopRect = {0, 0, 1920, 1080};
    primary.modes = {{1280, 720, 60, 1, 32}, {1920, 1080, 60, 1, 32}};
    // Copying the primary monitor carries over every field that is not set again below, so a field
    // added to the primary also reaches the second monitor.
    MonitorDesc second = primary;
    second.deviceName = "\\\\.\\DISPLAY2";
    second.primary = false;
    // The rectangle holds edges and not a size: 3200 - 1920 gives the width of 1280.
    second.desktopRect = {1920, 0, 3200, 1024};
    second.currentMode = {1280, 1024, 60, 1, 32};
    second.modes = {{1280, 1024, 60, 1, 32}};
    adapter.monitors = {primary, second};
    return {adapter};
}

win32::LRESULT Proc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

// A fresh process-wide state per test: options, the machine, the player window class, the
// main window and, when asked, the device.
class D3D11Test : public ::testing::Test
{
protected:
    // Stops short of creating the device, so that a test can still change options or the simulated
    // hardware, which creation reads.
    void SetUp() override
    {
        SetArguments({});
        SetIsBatchmode(false);
        SetAdaptersForTests(TwoMonitors());
        SetMaxSampleCountForTests(8);
        SetD3D11HardwareCreationResultForTests(S_OK);
        win32::WindowClass windowClass;
        windowClass.windowProcedure = Proc;
        windowClass.className = u"ZelvaWndClass";
        windowClass.instance = GetInstanceHandle();
        // The Direct3D 9 tests of the process leave the player's class registered (without an
        // instance, with their own procedure): this test's class takes its place.
        win32::UnregisterClass(u"ZelvaWndClass", nullptr);
        ASSERT_NE(win32::RegisterClass(windowClass), 0);
        m_Window = win32::CreateWindowEx(0, u"ZelvaWndClass", u"main", 0, 0, 0, 800, 600, nullptr, nullptr,
                                         GetInstanceHandle(), nullptr);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        // The device goes first, while its window and the simulated adapters still exist.
        m_Device.reset();
        ShutdownD3D11();
        ForgetD3D11LibrariesForTests();
        // Some tests unregister or replace the two built-in libraries, so both are registered
        // again for whatever runs next.
        RegisterDXGIModule();
        RegisterD3D11Module();
        SetDXGIFactory2SupportedForTests(true);
        SetMaxSampleCountForTests(8);
        SetD3D11HardwareCreationResultForTests(S_OK);
        SetD3D11FeatureSupportForTests(D3D11FeatureSupport());
        SetDXGIWindowedStereoForTests(false);
        GetGraphicsCaps() = GraphicsCaps();
        // Windows refuses to unregister a class while a window of it exists, so the window has to
        // be destroyed first.
        win32::DestroyWindow(m_Window);
        win32::UnregisterClass(u"ZelvaWndClass", GetInstanceHandle());
        SetAdaptersForTests({});
        SetIsBatchmode(false);
        SetArguments({});
    }
    // Creates the device from the current command line, so options and simulated hardware must be
    // set before this call. The first index selects the output and the second the adapter; the
    // default of -1 names no adapter.
    void CreateDevice(int adapterIndex = 0, int gpuIndex = -1)
    {
        GfxDevice* device = CreateGfxDeviceD3D11(DisplaySettingsFromCommandLine(adapterIndex, gpuIndex));
        ASSERT_NE(device, nullptr);
        m_Device.reset(static_cast<GfxDeviceD3D11*>(device));
    }
    // Takes the window size and the rendering size separately. When they differ, or when the
    // sample settings call for it, the engine renders into a back buffer of its own instead of the
    // swap chain's.
    bool Switch(int windowWidth, int windowHeight, int width, int height, bool exclusive, bool stereo,
                int samples, int vSync = 1, int refresh = 60)
    {
        // The value -7 matches none of the expected results, so numbers left over from an earlier
        // switch cannot pass for new ones.
        m_Results[0] = m_Results[1] = m_Results[2] = m_Results[3] = -7;
        return SetResolutionD3D11(m_Device.get(), m_Window, windowWidth, windowHeight, exclusive, stereo,
                                  DisplaySettingsForSwitch(width, height, refresh, vSync, samples),
                                  m_Results);
    }
    // Returns a borrowed pointer. GetBuffer adds a reference, and keeping it would make a later
    // resize fail, because DXGI needs all references to its buffers released.
    ID3D11Texture2D* SwapChainBuffer()
    {
        ID3D11Texture2D* buffer = nullptr;
        GetD3D11SwapChain()->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer));
        buffer->Release(); // the swap chain keeps it alive
        return buffer;
    }
    // Returns the view for comparison only, or null when nothing is bound. OMGetRenderTargets adds
    // a reference, which is given back here so that the test does not prolong the view's life.
    ID3D11RenderTargetView* BoundTarget()
    {
        ID3D11RenderTargetView* view = nullptr;
        GetD3D11Context()->OMGetRenderTargets(1, &view, nullptr);
        if (view != nullptr)
            view->Release();
        return view;
    }
    void ExpectResultsFilled()
    {
        EXPECT_EQ(m_Results[0], 4);
        EXPECT_EQ(m_Results[1], 4);
        EXPECT_EQ(m_Results[2], 4);
        EXPECT_EQ(m_Results[3], 0);
    }

    // Outlives the device, which is destroyed before it in TearDown.
    win32::HWND m_Window = nullptr;
    std::unique_ptr<GfxDeviceD3D11> m_Device;
    int m_Results[4] = {};
};

// ---- device creation

TEST_F(D3D11Test, FeatureLevelListPutsForcedLevelsFirstInTheirFixedOrder)
{
    // In the last row the forced levels come out as 9.1, 10.1 although the options name 10.1
    // first. The three default levels follow without removing duplicates, so 10.1 appears twice.
    const struct
    {
        std::vector<const char*> options;
        std::vector<D3D_FEATURE_LEVEL> levels;
    } cases[] = {
        {{}, {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}},
        {{"-force-feature-level-9-3"},
         {D3D_FEATURE_LEVEL_9_3, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0}},
        {{"-force-feature-level-10-1", "-force-feature-level-9-1"},
         {D3D_FEATURE_LEVEL_9_1, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
          D3D_FEATURE_LEVEL_10_0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        SetArguments(c.options);
        EXPECT_EQ(BuildD3D11FeatureLevels(GfxDeviceSwitchesFromCommandLine()), c.levels);
    }
    // The first requested level is granted.
    SetArguments({"-force-feature-level-9-3"});
    CreateDevice();
    EXPECT_EQ(GetD3D11Device()->GetFeatureLevel(), D3D_FEATURE_LEVEL_9_3);
    // The index rises with the feature level from 9.1 at 0, so 9.3 gives 2 and 11.0 gives 5.
    EXPECT_EQ(GetD3D11FeatureLevelIndex(), 2);
    EXPECT_EQ(GetGraphicsCaps().d3d11FeatureLevel, 2) << "shaders read the level from the record";
}

TEST_F(D3D11Test, CreationKeepsDeviceContextFactoriesAndNewerInterfacesUntilTheDeviceGoes)
{
    SetArguments({"-force-d3d11-nothreads"});
    CreateDevice();
    ASSERT_NE(GetD3D11Device(), nullptr);
    EXPECT_NE(GetD3D11Context(), nullptr);
    // The newer interfaces are the same objects seen through a later interface, hence the equal
    // pointers.
    EXPECT_EQ(GetD3D11Device1(), GetD3D11Device());
    EXPECT_EQ(GetD3D11Context2(), GetD3D11Context());
    EXPECT_NE(GetDXGIFactory(), nullptr);
    EXPECT_NE(GetDXGIFactory2(), nullptr);
    EXPECT_EQ(GetD3D11FeatureLevelIndex(), 5);
    EXPECT_EQ(GetGraphicsCaps().d3d11FeatureLevel, 5);
    // The single no-threads option has to set both creation flags.
    EXPECT_EQ(GetD3D11Device()->GetCreationFlags(),
              D3D11_CREATE_DEVICE_SINGLETHREADED |
                  D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS);
    EXPECT_EQ(GetD3D11AdapterLuid(), 0x1000u); // the first adapter's
    EXPECT_EQ(GetD3D11FullscreenOutput(), nullptr);
    // The process-wide getters must return null once the device is gone, so that no later code
    // finds a released object through them.
    m_Device.reset();
    EXPECT_EQ(GetD3D11Device(), nullptr);
    EXPECT_EQ(GetD3D11Context(), nullptr);
    EXPECT_EQ(GetDXGIFactory(), nullptr);
}

namespace
{
// The plugin callback is a plain function pointer without user data, so what it records has to
// live outside the test. The test clears the list before it registers.
std::vector<int> s_DeviceEvents;
void ZELVA_PLUGIN_CALLCONV RecordDeviceEvent(int eventType)
{
    s_DeviceEvents.push_back(eventType);
}
} // namespace

TEST_F(D3D11Test, NativePluginsHearTheDeviceCreatedAndGoing)
{
    s_DeviceEvents.clear();
    // Registered before the device exists, since the initialize event is sent during creation.
    GlobalCallbacks::Get().pluginDeviceEvent.Register(&RecordDeviceEvent);
    CreateDevice();
    EXPECT_EQ(s_DeviceEvents, (std::vector<int>{kZelvaGfxDeviceEventInitialize}));
    EXPECT_EQ(GetPluginRendererType(), kGfxRendererD3D11);
    m_Device.reset();
    EXPECT_EQ(s_DeviceEvents,
              (std::vector<int>{kZelvaGfxDeviceEventInitialize, kZelvaGfxDeviceEventShutdown}));
    // The callback list belongs to the process. Left registered, this function would also record
    // the devices of later tests.
    GlobalCallbacks::Get().pluginDeviceEvent.Unregister(&RecordDeviceEvent);
}

TEST_F(D3D11Test, AdapterAndOutputOptionsChooseTheHardware)
{
    // "adapter" 1: the adapter's second output becomes the full-screen output.
    CreateDevice(1);
    ASSERT_NE(GetD3D11FullscreenOutput(), nullptr);
    // Adapter 0, output 1: the index given to CreateDevice counts outputs of the adapter, starting
    // at 0.
    EXPECT_EQ(GetD3D11FullscreenOutput()->GetMonitor(), GetMonitorHandle(0, 1));
    m_Device.reset();

    // "gpu" naming an adapter that does not exist: no adapter, the hardware driver type,
    // and no full-screen output.
    CreateDevice(1, 4);
    EXPECT_EQ(GetD3D11FullscreenOutput(), nullptr);
    EXPECT_EQ(GetD3D11Device()->GetSwapChainAdapter()->GetIndex(), 0);
}

namespace
{
// A head-set whose display hangs on the adapter it names.
class AdapterHeadset : public IVRDevice
{
public:
    void SetPause(bool) override {}
    bool PacesFrames() const override { return false; }
    // Hands out the adapter identifier as two 32-bit halves, the low one first, or null when the
    // head-set names no adapter. The pointer leads into this object, so the object has to outlive
    // its use.
    const std::uint32_t* GetGraphicsAdapterId() override { return named ? halves : nullptr; }
    bool named = true;
    std::uint32_t halves[2] = {0, 0};
};
} // namespace

TEST_F(D3D11Test, AVRDeviceChoosesTheAdapterItsDisplayHangsOn)
{
    // The same adapter listed twice, so only the identifier can tell which one was chosen.
    SetAdaptersForTests({TwoMonitors()[0], TwoMonitors()[0]}); // identifiers 0x1000 and 0x1001
    AdapterHeadset headset;
    // The registered pointer is to a local object, so it has to be withdrawn before the test
    // returns.
    SetIVRDevice(&headset);
    struct Case
    {
        bool named;
        std::uint32_t halves[2];
        std::uint64_t used;
    };
    // The second row shares the low half 0x1001 with a real adapter but has 1 in the high half. It
    // must not match, which shows that both halves are compared.
    const Case cases[] = {
        {true, {0x1001u, 0u}, 0x1001u},
        {true, {0x1001u, 1u}, 0x1000u}, // no such adapter: the default one
        {false, {0u, 0u}, 0x1000u},
    };
    for (const Case& c : cases)
    {
        headset.named = c.named;
        headset.halves[0] = c.halves[0];
        headset.halves[1] = c.halves[1];
        CreateDevice();
        EXPECT_EQ(GetD3D11AdapterLuid(), c.used) << c.halves[0] << "," << c.halves[1];
        m_Device.reset();
        // Library and factory state is taken down as well, so that the next round starts its
        // adapter choice from the beginning.
        ShutdownD3D11();
    }
    SetIVRDevice(nullptr);
}

TEST_F(D3D11Test, MissingLibraryOrEntryFailsAndLeavesNothingBehind)
{
    LoadDXGIFactory(); // our libraries are registered by the first use
    // Drops what was already loaded, so that the next initialization has to look the library up
    // again and notices that it is gone.
    ForgetD3D11LibrariesForTests();
    win32::UnregisterBuiltinModule("d3d11.dll");
    EXPECT_FALSE(InitializeD3D11(GfxDeviceSwitchesFromCommandLine()));
    EXPECT_EQ(CreateGfxDeviceD3D11(DisplaySettingsFromCommandLine()), nullptr);
    EXPECT_EQ(GetD3D11Device(), nullptr);
    EXPECT_EQ(GetDXGIFactory(), nullptr);

    // The library is present here but lacks the wanted entry, a different failure from a missing
    // library. The null name ends the table, and static storage keeps the table alive while it is
    // registered.
    static const win32::BuiltinExport kNoEntry[] = {{"SomethingElse", nullptr}, {nullptr, nullptr}};
    win32::RegisterBuiltinModule("d3d11.dll", kNoEntry);
    ForgetD3D11LibrariesForTests();
    EXPECT_FALSE(InitializeD3D11(GfxDeviceSwitchesFromCommandLine()));
    EXPECT_EQ(GetDXGIFactory(), nullptr);

    // Without "dxgi.dll" no adapter is chosen, and the factory comes from the device.
    ForgetD3D11LibrariesForTests();
    // Puts the working library back in place of the one without the entry, so that only "dxgi.dll"
    // is missing in the last part.
    RegisterD3D11Module();
    win32::UnregisterBuiltinModule("dxgi.dll");
    CreateDevice();
    EXPECT_NE(GetDXGIFactory(), nullptr);
}

TEST_F(D3D11Test, HardwareFailureFallsBackToSoftwareOnlyInBatchMode)
{
    // A failure code has the top bit set and does not fit a signed HRESULT as a literal, hence the
    // cast.
    SetD3D11HardwareCreationResultForTests(static_cast<HRESULT>(0x887A0004u));
    EXPECT_EQ(CreateGfxDeviceD3D11(DisplaySettingsFromCommandLine()), nullptr);
    EXPECT_EQ(GetD3D11Device(), nullptr);

    // The hardware failure set above is still in force, so the device made next can only be the
    // software one.
    SetIsBatchmode(true);
    CreateDevice(1);
    EXPECT_TRUE(GetD3D11Device()->GetSwapChainAdapter()->IsSoftware());
    EXPECT_EQ(GetD3D11FullscreenOutput(), nullptr); // released with the adapter
    m_Device.reset();

    SetIsBatchmode(false);
    SetD3D11HardwareCreationResultForTests(S_OK);
    // With this option the software driver is used even though hardware creation would succeed and
    // batch mode is off.
    SetArguments({"-force-driver-type-warp"});
    CreateDevice(1);
    EXPECT_TRUE(GetD3D11Device()->GetSwapChainAdapter()->IsSoftware());
}

// ---- capabilities

TEST_F(D3D11Test, WarpAtLevel10_1ReportsItsLimitsAndLogsTheDirect3DBlock)
{
    SetArguments({"-force-driver-type-warp", "-force-feature-level-10-1"});
    // Capturing has to start before CreateDevice, because the block is logged during creation.
    testing::internal::CaptureStdout();
    CreateDevice();
    const std::string log = testing::internal::GetCapturedStdout();
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.fixedVersionString, "Direct3D 11.0 [level 10.1]");
    EXPECT_EQ(caps.vendorString, "Microsoft");
    EXPECT_EQ(caps.rendererString, "Zelva in-memory software adapter");
    EXPECT_EQ(caps.d3d11FeatureLevel, 4);
    EXPECT_EQ(caps.shaderCaps, 41);
    EXPECT_EQ(caps.maxTextureSize, 8192);
    EXPECT_EQ(caps.maxRenderTextureSize, 8192);
    EXPECT_EQ(caps.supportedRenderTargetCount, 8);
    // Compute support starts at feature level 11.0, so it has to be false at 10.1.
    EXPECT_FALSE(caps.supportsComputeShaders);
    EXPECT_TRUE(caps.supportsInstancing);
    EXPECT_TRUE(caps.SRGBFrameBufferSupport);
    EXPECT_EQ(caps.npotSupport, 2);
    EXPECT_EQ(caps.videoMemoryMB, 128.0f); // no dedicated or shared memory
    EXPECT_EQ(caps.defaultStreamChannelMask, 142u);
    EXPECT_TRUE(caps.hasTimerQuery);
    // The block is searched as one string, so the order of its lines and their spacing are part of
    // what is checked.
    EXPECT_NE(log.find("Direct3D:\n    Version:  Direct3D 11.0 [level 10.1]\n"
                       "    Renderer: Zelva in-memory software adapter (ID=0x8c)\n"
                       "    Vendor:   Microsoft\n    VRAM:     128 MB\n"),
              std::string::npos)
        << log;
}

TEST_F(D3D11Test, Level9_3DeviceAndAdreno3Workaround)
{
    std::vector<AdapterDesc> machine = TwoMonitors();
    machine[0].description = "Qualcomm Adreno 305";
    machine[0].vendorID = 0x4d4f4351;
    // The changed machine has to be in place before CreateDevice, which reads the adapter's
    // description and vendor from it.
    SetAdaptersForTests(machine);
    SetArguments({"-force-feature-level-9-3"});
    CreateDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.fixedVersionString, "Direct3D 11.0 [level 9.3]");
    EXPECT_EQ(caps.vendorString, "Qualcomm");
    EXPECT_EQ(caps.shaderCaps, 20);
    EXPECT_EQ(caps.supportedRenderTargetCount, 4);
    EXPECT_EQ(caps.npotSupport, 1);
    EXPECT_TRUE(caps.supportsInstancing);
    EXPECT_FALSE(caps.SRGBFrameBufferSupport);
    EXPECT_FALSE(caps.hasHDRRendering);
    EXPECT_TRUE(caps.d3d11Adreno3Workaround);
    EXPECT_TRUE(caps.textures3DNeedMipmaps);
    EXPECT_EQ(caps.videoMemoryMB, 1024.0f);
}

TEST_F(D3D11Test, VendorNamesAndVideoMemory)
{
    // An unknown vendor is shown by its number in hexadecimal, without a prefix.
    EXPECT_EQ(GetD3DVendorString(0x1234), "Unknown (ID=1234)");
    EXPECT_EQ(GetD3DVendorString(0x10de), "NVIDIA");
    EXPECT_EQ(GetD3DVendorString(0x4144564e), "NVIDIA");
    EXPECT_EQ(GetD3DVendorString(0), "REFERENCE");
    // Without dedicated memory, half of the shared memory counts: 3 GiB is 3072 MB, which gives
    // 1536.
    EXPECT_EQ(GetD3D11VideoMemoryMB(0, 3ull << 30), 1536);
    // Any dedicated memory makes the shared part irrelevant, and the result does not go below 128:
    // 64 MB is raised to 128 instead of being replaced by 1536.
    EXPECT_EQ(GetD3D11VideoMemoryMB(64ull << 20, 3ull << 30), 128);
    EXPECT_EQ(GetD3D11VideoMemoryMB(2ull << 30, 0), 2048);
    EXPECT_EQ(GetD3D11VersionString(D3D_FEATURE_LEVEL_12_1), "Direct3D 11.0 [level 12.1]");
    // A level outside the indexed ones gives 0, the same index as level 9.1, although its name is
    // still printed correctly.
    EXPECT_EQ(GetD3D11FeatureLevelIndexOf(D3D_FEATURE_LEVEL_12_1), 0);
}

TEST_F(D3D11Test, FormatSupportFollowsTheLevel)
{
    const struct
    {
        const char* option;
        int index;
    } levels[] = {{"-force-feature-level-9-1", 0},
                  {"-force-feature-level-9-3", 2},
                  {"-force-feature-level-10-0", 3},
                  {"-force-feature-level-10-1", 4},
                  {"-force-feature-level-11-0", 5}};
    for (const auto& level : levels)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&level - levels) << ": " << level.option);
        // The record outlives the device, so it is reset for each row; otherwise a capability
        // found at one level could linger into the next.
        GetGraphicsCaps() = GraphicsCaps();
        SetArguments({level.option});
        CreateDevice();
        const GraphicsCaps& caps = GetGraphicsCaps();
        ASSERT_EQ(caps.d3d11FeatureLevel, level.index) << level.option;
        EXPECT_FALSE(caps.supportsRenderTextureFormat[4]) << level.option; // never
        // The thresholds differ per capability. Level 10.0, index 3, has the native depth texture
        // and texture format 6 but neither this render-texture format nor compute shaders.
        EXPECT_EQ(caps.supportsRenderTextureFormat[10], level.index >= 4) << level.option;
        EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
        EXPECT_TRUE(caps.supportsRenderTextureFormat[7]) << "the default formats keep what they had";
        EXPECT_EQ(caps.supportsNativeDepthTexture, level.index >= 3);
        EXPECT_EQ(caps.supportsTextureFormat[6], level.index >= 2);
        EXPECT_TRUE(caps.supportsTextureFormat[9]);
        EXPECT_FALSE(caps.supportsTextureFormat[22]);
        EXPECT_EQ(caps.supportsComputeShaders, level.index >= 5);
        m_Device.reset();
    }
}

TEST_F(D3D11Test, FeatureQueriesAndSampleMasks)
{
    D3D11FeatureSupport support;
    support.logicOps = true;
    support.tiledResourcesTier = 3;
    SetD3D11FeatureSupportForTests(support);
    SetDXGIWindowedStereoForTests(true);
    // Limits the sample counts before creation, since the masks are filled while the device is
    // created.
    SetMaxSampleCountForTests(4);
    CreateDevice();
    // Refers to the process-wide record, so it stays valid when the device is replaced and shows
    // the second device's values further down.
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_TRUE(caps.hasBlendLogicOps);
    // The simulated device offers tier 3, but the record stops at 2.
    EXPECT_EQ(caps.sparseTextureTier, 2);
    EXPECT_TRUE(caps.hasWindowedStereo);
    // Bit n stands for n samples. With a limit of 4 the bits for 2 and 4 are set, and one sample
    // is not listed.
    EXPECT_EQ(caps.colorSampleCountMask[0][0], (1u << 2) | (1u << 4));
    EXPECT_EQ(caps.colorSampleCountMask[1][0], (1u << 2) | (1u << 4));
    EXPECT_EQ(caps.colorSampleCountMask[0][21], 0u);
    EXPECT_EQ(caps.depthSampleCountMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(caps.depthSampleCountMask[2], (1u << 2) | (1u << 4));
    m_Device.reset();

    // Failing queries leave the capabilities false or 0.
    support.queryFails = true;
    // The logicOps and tier fields keep their earlier values, so the false and 0 below come from
    // the failed query and not from missing support.
    support.timestampQueries = false;
    SetD3D11FeatureSupportForTests(support);
    CreateDevice();
    EXPECT_FALSE(caps.hasBlendLogicOps);
    EXPECT_EQ(caps.sparseTextureTier, 0);
    EXPECT_FALSE(caps.hasTimerQuery);
}

// ---- swap chain

TEST_F(D3D11Test, SameSizeWithoutAntiAliasingRendersStraightIntoTheSwapChainBuffer)
{
    CreateDevice();
    // Equal window and rendering sizes with one sample need no scaling and no resolve, so the
    // engine can draw into the swap chain's own buffer. The last argument asks for a sync interval
    // of 2.
    ASSERT_TRUE(Switch(800, 600, 800, 600, false, false, 1, 2));
    ExpectResultsFilled();
    EXPECT_FALSE(IsD3D11BackBufferIntermediate());
    EXPECT_FALSE(IsD3D11BackBufferSizeDifferent());
    EXPECT_EQ(GetD3D11SyncInterval(), 2);
    RenderColorSurfaceD3D11* engine = GetEngineBackBuffer(0);
    EXPECT_EQ(engine->texture, SwapChainBuffer());
    // Both getters return the same record here; with an intermediate back buffer they differ.
    EXPECT_EQ(GetSwapChainBackBuffer(0), engine);
    EXPECT_EQ(engine->texture->GetDebugName(), "SwapChain-BackBuffer-Texture-800x600");
    ASSERT_NE(engine->FindView(0), nullptr);
    ASSERT_NE(engine->FindView(kD3D11SecondaryViewKey), nullptr);
    EXPECT_EQ(engine->FindView(0)->GetDebugName(), "SwapChain-BackBuffer-RTV-800x600");
    EXPECT_NE(engine->shaderResourceView, nullptr); // feature level 11.0: the buffer is shader input
    EXPECT_EQ(GetBackBufferDepthSurface(0)->width, 800);
    // The switch also binds the new back buffer, so drawing can start without setting a target.
    EXPECT_EQ(BoundTarget(), engine->FindView(0));
    int width = 0, height = 0;
    GetD3D11BackBufferSize(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(GetD3D11Context()->GetResolveCount(), 0);
    m_Device->PresentFrame(nullptr);
    EXPECT_EQ(GetD3D11Context()->GetResolveCount(), 0); // nothing to blit
    // The frame is presented even though there was nothing to copy first.
    EXPECT_EQ(GetD3D11SwapChain()->GetPresentCount(), 1u);
    EXPECT_EQ(GetD3D11SwapChain()->GetLastSyncInterval(), 2u);
}

TEST_F(D3D11Test, WindowResizeGivesTheBackBufferTheNewSize)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, 800, 600, false, false, 1));
    // Remembered to show that the resize works on the existing swap chain and does not create
    // another.
    IDXGISwapChain* swapChain = GetD3D11SwapChain();
    ResizeSwapChainD3D11(m_Device.get(), m_Window, 1024, 700);
    EXPECT_EQ(GetD3D11SwapChain(), swapChain); // the same swap chain, new buffers
    RenderColorSurfaceD3D11* engine = GetEngineBackBuffer(0);
    EXPECT_EQ(engine->texture, SwapChainBuffer());
    EXPECT_EQ(engine->texture->Desc().Width, 1024u);
    EXPECT_EQ(engine->texture->Desc().Height, 700u);
    EXPECT_EQ(engine->width, 1024);
    EXPECT_EQ(GetBackBufferDepthSurface(0)->texture->Desc().Width, 1024u);
    // The old views belonged to the old buffers, so the bound target must be the newly made view.
    EXPECT_EQ(BoundTarget(), engine->FindView(0));
    int width = 0, height = 0;
    GetD3D11BackBufferSize(&width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 700);
}

TEST_F(D3D11Test, ResizeRefusedWhileSomeoneHoldsTheBackBufferKeepsRecordsTruthful)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, 800, 600, false, false, 1));
    ID3D11Texture2D* held = GetEngineBackBuffer(0)->texture;
    // DXGI refuses to resize buffers while a reference to one of them is outstanding, so this
    // extra reference is enough to make the resize fail.
    held->AddRef(); // e.g. a capture that did not let go
    ResizeSwapChainD3D11(m_Device.get(), m_Window, 1024, 700);
    // The swap chain kept its buffer: the records say so instead of claiming the new size.
    RenderColorSurfaceD3D11* engine = GetEngineBackBuffer(0);
    // After the refusal the records must describe the unchanged 800 x 600 buffer. With the new
    // size recorded, the viewport and depth surface would no longer fit the real texture.
    EXPECT_EQ(engine->texture, held);
    EXPECT_EQ(engine->width, 800);
    EXPECT_EQ(GetBackBufferDepthSurface(0)->width, 800);
    int width = 0, height = 0;
    GetD3D11BackBufferSize(&width, &height);
    EXPECT_EQ(width, 800);
    held->Release();
    // Once released, the next resize goes through.
    ResizeSwapChainD3D11(m_Device.get(), m_Window, 1024, 700);
    EXPECT_EQ(GetEngineBackBuffer(0)->texture->Desc().Width, 1024u);
}

TEST_F(D3D11Test, SmallerBackBufferUsesASeparateEngineBackBuffer)
{
    CreateDevice();
    // The swap chain follows the 800 x 600 window and the engine draws at 640 x 480, so presenting
    // has to scale.
    ASSERT_TRUE(Switch(800, 600, 640, 480, false, false, 1));
    EXPECT_TRUE(IsD3D11BackBufferIntermediate());
    EXPECT_TRUE(IsD3D11BackBufferSizeDifferent());
    EXPECT_EQ(GetD3D11SwapChainSampleCount(), 1);
    RenderColorSurfaceD3D11* engine = GetEngineBackBuffer(0);
    RenderColorSurfaceD3D11* swap = GetSwapChainBackBuffer(0);
    ASSERT_NE(engine, swap);
    EXPECT_EQ(swap->texture, SwapChainBuffer());
    EXPECT_EQ(swap->texture->Desc().Width, 800u);
    EXPECT_EQ(engine->texture->Desc().Width, 640u);
    EXPECT_NE(engine->textureID, 0);
    // The flag marks the surface the engine renders to, which is its own one here and not the swap
    // chain's.
    EXPECT_TRUE(engine->backBuffer);
    EXPECT_FALSE(swap->backBuffer);
    EXPECT_EQ(swap->texture->clearCount, 2);          // both views of the swap-chain buffer cleared
    EXPECT_EQ(GetResolveTarget(0)->texture, nullptr); // single-sampled: no resolve copy
}

TEST_F(D3D11Test, SampleCountDropsToWhatTheFormatSupports)
{
    CreateDevice();
    // Lowered after the device exists, so the switch has to check the sample count itself: the
    // requested 8 becomes 4.
    SetMaxSampleCountForTests(4);
    ASSERT_TRUE(Switch(800, 600, 800, 600, false, false, 8));
    EXPECT_EQ(GetEngineBackBuffer(0)->samples, 4);
    EXPECT_EQ(GetD3D11SwapChainSampleCount(), 4); // multisampled swap chain, no intermediate
    EXPECT_FALSE(IsD3D11BackBufferIntermediate());
    EXPECT_EQ(SwapChainBuffer()->Desc().SampleDesc.Count, 4u);
    EXPECT_EQ(GetEngineBackBuffer(0)->FindView(0)->GetDesc().ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DMS);
    // 3 samples do not exist: 2.
    ASSERT_TRUE(Switch(800, 600, 800, 600, false, false, 3));
    // The count goes down to the next one available and not up to 4.
    EXPECT_EQ(GetEngineBackBuffer(0)->samples, 2);
}

TEST_F(D3D11Test, MultisampledSmallerBackBufferResolvesIntoTheScaledResolveSurface)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, 640, 480, false, false, 4));
    RenderColorSurfaceD3D11* resolve = GetResolveTarget(0);
    // A resolve needs source and destination of equal size, so 640 x 480 samples cannot go
    // straight into the 800 x 600 swap chain buffer. They are resolved into this surface first and
    // scaled afterwards.
    ASSERT_NE(resolve, GetSwapChainBackBuffer(0));
    ASSERT_NE(resolve->texture, nullptr);
    EXPECT_EQ(resolve->samples, 1);
    EXPECT_EQ(resolve->texture->Desc().Width, 640u);
    EXPECT_EQ(GetEngineBackBuffer(0)->samples, 4);
    m_Device->PresentFrame(nullptr);
    EXPECT_EQ(resolve->texture->resolveCount, 1);
    EXPECT_EQ(GetSwapChainBackBuffer(0)->texture->resolveCount, 0);
}

TEST_F(D3D11Test, StereoNeedsTheNewerFactoryAndResolvesEachEyeIntoItsSlice)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, 800, 600, false, true, 4));
    EXPECT_EQ(GetD3D11EyeCount(), 2);
    EXPECT_TRUE(IsD3D11BackBufferIntermediate());
    // Stereo swap chains use the flip presentation model, which does not take multisampled
    // buffers. The four samples therefore live in the engine's own back buffer, and the swap chain
    // has one.
    EXPECT_EQ(GetD3D11SwapChainSampleCount(), 1);
    for (int eye = 0; eye < 2; ++eye)
    {
        ID3D11RenderTargetView* view = GetSwapChainBackBuffer(eye)->FindView(0);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetDesc().ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DARRAY);
        // Both eyes share one texture array, eye 0 in slice 0 and eye 1 in slice 1.
        EXPECT_EQ(view->GetDesc().FirstArraySlice, static_cast<UINT>(eye));
    }
    m_Device->PresentFrame(nullptr);
    EXPECT_EQ(SwapChainBuffer()->resolveCount, 2); // straight into the swap chain's slices
    m_Device.reset();

    // Set before CreateDevice, which obtains the factory interfaces.
    SetDXGIFactory2SupportedForTests(false);
    CreateDevice();
    EXPECT_FALSE(Switch(800, 600, 800, 600, false, true, 1));
    // A refused stereo request must leave no half-made swap chain, so that the plain switch after
    // it can succeed.
    EXPECT_EQ(GetD3D11SwapChain(), nullptr);
    EXPECT_TRUE(Switch(800, 600, 800, 600, false, false, 1)); // the older path without stereo
}

TEST_F(D3D11Test, ExclusiveFullScreenInAndOutFillsTheResultsEachTime)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, 800, 600, false, false, 1));
    ExpectResultsFilled();
    IDXGISwapChain* swapChain = GetD3D11SwapChain();
    // Starts with the opposite of the expected answer, so the check fails if the call writes
    // nothing.
    bool fullscreen = true;
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);

    // TwoMonitors lists 1280 x 720 among the primary monitor's modes, so the output can take
    // exactly this size.
    ASSERT_TRUE(Switch(1280, 720, 1280, 720, true, false, 1));
    ExpectResultsFilled();
    // With the sample count unchanged, going full screen keeps the swap chain and only changes its
    // mode and buffers.
    EXPECT_EQ(GetD3D11SwapChain(), swapChain);
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(swapChain->GetOutputMode().Width, 1280u);
    EXPECT_EQ(swapChain->GetOutputMode().Height, 720u);
    EXPECT_EQ(GetEngineBackBuffer(0)->texture->Desc().Width, 1280u);

    ASSERT_TRUE(Switch(800, 600, 800, 600, false, false, 1));
    ExpectResultsFilled();
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(GetEngineBackBuffer(0)->texture->Desc().Width, 800u);

    // A new sample count makes a new swap chain, created windowed then taken full screen.
    ASSERT_TRUE(Switch(1920, 1080, 1920, 1080, true, false, 2));
    EXPECT_NE(GetD3D11SwapChain(), nullptr);
    GetD3D11SwapChain()->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);
    // These flags stop DXGI from watching the window and reacting to Alt+Enter on its own, which
    // would change the mode without the engine's records following.
    EXPECT_EQ(GetDXGIFactory()->GetWindowAssociationFlags(),
              DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
}

TEST_F(D3D11Test, PresentLimitsTheFramesTheGPUMayQueue)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, 800, 600, false, false, 1));
    m_Device->PresentToSwapChain();
    m_Device->PresentToSwapChain();
    EXPECT_EQ(m_Device->GetQueuedFrameQueryCount(), 1u); // the default: one frame ahead
    // With no frame allowed to queue, the present waits until the GPU has finished, and no query
    // is left over.
    m_Device->SetMaxBufferedFrames(0);
    m_Device->PresentToSwapChain();
    EXPECT_EQ(m_Device->GetQueuedFrameQueryCount(), 0u);
    // A negative limit ends with an empty queue as well.
    m_Device->SetMaxBufferedFrames(-1);
    m_Device->PresentToSwapChain();
    EXPECT_EQ(m_Device->GetQueuedFrameQueryCount(), 0u);
    EXPECT_EQ(GetD3D11SwapChain()->GetPresentCount(), 4u);
}

// ---- secondary displays

class D3D11DisplaysTest : public D3D11Test
{
protected:
    // Extends the base setup with a display list and, unlike the base, already creates the device
    // and a windowed swap chain.
    void SetUp() override
    {
        D3D11Test::SetUp();
        DisplayDevice primary;
        // The first two entries repeat the sizes of the simulated monitors. The third has no
        // monitor behind it and serves as the display that cannot be opened.
        primary.nativeWidth = primary.renderingWidth = 1920;
        primary.nativeHeight = primary.renderingHeight = 1080;
        primary.available = true;
        DisplayDevice second;
        second.deviceIndex = 1;
        second.nativeWidth = second.renderingWidth = 1280;
        second.nativeHeight = second.renderingHeight = 1024;
        second.monitorX = 1920;
        second.available = true;
        DisplayDevice unplugged;
        unplugged.deviceIndex = 2;
        unplugged.nativeWidth = 1024;
        unplugged.nativeHeight = 768;
        unplugged.available = false;
        // The list is in place before the device is created.
        SetDisplaysForTests({primary, second, unplugged}, 0);
        CreateDevice();
        ASSERT_TRUE(Switch(800, 600, 800, 600, false, false, 1, 1));
    }
    void TearDown() override
    {
        // The base teardown runs first because it destroys the device, and with it the extra
        // windows, while the display list still exists.
        D3D11Test::TearDown();
        SetDisplaysForTests({}, 0);
    }
};

TEST_F(D3D11DisplaysTest, ActivationOpensAPopupWithItsOwnSwapChainOnce)
{
    DXGI_OUTPUT_DESC desc;
    IDXGIAdapter* adapter = FindAdapterForDisplay(1, &desc);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(desc.DesktopCoordinates.left, 1920);
    // The returned adapter carries a reference that the caller has to release.
    adapter->Release();
    EXPECT_EQ(FindAdapterForDisplay(2, nullptr), nullptr); // beyond the outputs

    // Counting the thread's windows also reveals one that a refused activation might leave behind.
    const int windowsBefore = win32::CountThreadWindows();
    ASSERT_TRUE(m_Device->OpenExtraDisplay(1));
    SecondaryDisplayD3D11& display = m_Device->GetSecondaryDisplays()[1];
    ASSERT_NE(display.window, nullptr);
    EXPECT_EQ(win32::CountThreadWindows(), windowsBefore + 1);
    win32::Rect rect;
    win32::GetWindowRect(display.window, &rect);
    // The popup sits at the display's monitorX and covers its whole native size.
    EXPECT_EQ(rect.left, 1920);
    EXPECT_EQ(rect.right - rect.left, 1280);
    EXPECT_EQ(rect.bottom - rect.top, 1024);
    EXPECT_TRUE(win32::IsWindowVisible(display.window));
    EXPECT_EQ(static_cast<std::uint32_t>(win32::GetWindowLongPtr(display.window, win32::GWL_STYLE)) &
                  win32::WS_POPUP,
              win32::WS_POPUP);
    EXPECT_EQ(win32::GetWindowText(display.window), u"Zelva Secondary Display");
    // The window is entered in the display list too, so code without access to the device can find
    // it.
    EXPECT_EQ(GetDisplayDevice(1)->window, display.window);
    ASSERT_NE(display.colorSurface, nullptr);
    EXPECT_EQ(display.colorSurface->width, 1280);
    ASSERT_NE(display.depthSurface, nullptr);
    EXPECT_TRUE(display.depthSurface->backBuffer);

    // Once only; a display without a monitor never gets a window.
    EXPECT_FALSE(m_Device->OpenExtraDisplay(1));
    EXPECT_EQ(m_Device->GetSecondaryDisplays()[1].window, display.window);
    EXPECT_FALSE(m_Device->OpenExtraDisplay(2));
    // Index 7 is past the end of the three-entry list and has to be refused like the unplugged
    // display.
    EXPECT_FALSE(m_Device->OpenExtraDisplay(7));
    EXPECT_EQ(win32::CountThreadWindows(), windowsBefore + 1);

    // The handle is copied because the display record belongs to the device and goes away with it.
    win32::HWND window = display.window;
    m_Device.reset();
    EXPECT_FALSE(win32::IsWindow(window));
}

TEST_F(D3D11DisplaysTest, DisplayTargetBindsOnlyActiveDisplays)
{
    ID3D11RenderTargetView* mainView = BoundTarget();
    ASSERT_NE(mainView, nullptr);
    // A refused request must leave the current target bound, so the caller can simply continue
    // drawing to the main window.
    EXPECT_FALSE(m_Device->SetDisplayTarget(1)); // not active yet
    EXPECT_EQ(BoundTarget(), mainView);
    ASSERT_TRUE(m_Device->OpenExtraDisplay(1));
    ASSERT_TRUE(m_Device->SetDisplayTarget(1));
    EXPECT_EQ(BoundTarget(), m_Device->GetSecondaryDisplays()[1].colorSurface->FindView(0));
    // Binding the display also sets the viewport to its size; the 800 x 600 one would cover only a
    // part of it.
    EXPECT_EQ(GetD3D11Context()->GetViewport().Width, 1280.0f);
    EXPECT_EQ(GetD3D11Context()->GetViewport().Height, 1024.0f);
}

TEST_F(D3D11DisplaysTest, SecondaryDisplaysPresentFirstWithoutVerticalSync)
{
    ASSERT_TRUE(m_Device->OpenExtraDisplay(1));
    ASSERT_TRUE(m_Device->SetDisplayTarget(1));
    m_Device->PresentToSwapChain();
    IDXGISwapChain* extra = m_Device->GetSecondaryDisplays()[1].swapChain;
    IDXGISwapChain* main = GetD3D11SwapChain();
    ASSERT_EQ(extra->GetPresentCount(), 1u);
    // An interval of 0 keeps the extra display from waiting for its own vertical sync. Only the
    // main swap chain, presented last with interval 1, paces the frame.
    EXPECT_EQ(extra->GetLastSyncInterval(), 0u);
    EXPECT_EQ(main->GetLastSyncInterval(), 1u);
    EXPECT_LT(extra->GetLastPresentSequence(), main->GetLastPresentSequence());
    // The main window's back buffer is the target again.
    EXPECT_EQ(BoundTarget(), GetEngineBackBuffer(0)->FindView(0));
}
} // namespace
