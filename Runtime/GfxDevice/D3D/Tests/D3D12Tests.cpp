/*
 * Drives the Direct3D 12 back end end to end and checks it through what it leaves behind: recorded
 * command-list calls, tracked resource states, descriptor contents, reference counts and captured
 * log text. The fixture sets up two monitors, a window and an empty command line, and its helpers
 * create the device, switch the resolution and bind programs and targets, in that order, before a
 * test draws. Calls are recorded first and take effect on resource memory once the list is
 * submitted, so tests either inspect the list or run it and then read memory. Adapters, libraries,
 * sample limit, feature support and arguments are process-wide, which is why a test or the
 * teardown puts them back. Many checks compare against a count taken just before the step, because
 * caches, blocks and queues can carry entries from earlier work.
 */
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12DynamicVBO.h"
#include "Runtime/GfxDevice/D3D/D3D12GpuPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3D12PipelineStates.h"
#include "Runtime/GfxDevice/D3D/D3D12RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

#include <memory>

using namespace d3d;

namespace
{
// Replaces the process's command line with the given options. The caller passes the options alone,
// because the program name is put in front here; SetArguments({}) therefore leaves an argument
// count of 1, and {"-force-multigpu", "3"} gives 3. Devices take their settings from this command
// line, so it has to be called before CreateDevice or InitializeD3D12.
void SetArguments(std::vector<const char*> arguments)
{
    // Index 0 holds the program's name by convention. Without this entry the first option would
    // sit there and be taken for the name.
    arguments.insert(arguments.begin(), "zelva_runner");
    SetupArgv(static_cast<int>(arguments.size()), arguments.data());
}

win32::LRESULT Proc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

// Holds the window and the device of one test. gtest builds a new fixture object for each test,
// but the adapters, registered libraries, window class, sample limit and arguments that SetUp
// changes belong to the process, so TearDown has to undo them for the next test.
class D3D12Test : public ::testing::Test
{
protected:
    // The adapters have to be in place before a device is made, as the load picks its adapter and
    // output from them. A failed ASSERT here makes gtest skip the test body but still run
    // TearDown, so TearDown can meet a fixture without a device.
    void SetUp() override
    {
        SetArguments({});
        // The tests that need a smaller limit lower it to 4 themselves after this. With 8 as the
        // start, a request for 8 samples is cut only where a test asked for that.
        SetMaxSampleCountForTests(8);
        // Two outputs on the first adapter, so that "adapter" 1 names one.
        AdapterDesc adapter;
        adapter.description = "test adapter";
        MonitorDesc primary;
        primary.deviceName = "\\\\.\\DISPLAY1";
        primary.modes = {{1280, 720, 60, 1, 32}, {1920, 1080, 60, 1, 32}};
        // The second monitor starts as a copy, so it offers the same two modes; its name, its
        // primary flag and its desktop rectangle are what differ.
        MonitorDesc second = primary;
        second.deviceName = "\\\\.\\DISPLAY2";
        second.primary = false;
        second.desktopRect = {1920, 0, 3200, 1024};
        // The order matters: index 0 is the primary monitor and index 1 the second, and the
        // adapter test looks the second one up with GetMonitorHandle(0, 1).
        adapter.monitors = {primary, second};
        SetAdaptersForTests({adapter});
        win32::WindowClass windowClass;
        windowClass.windowProcedure = Proc;
        windowClass.className = u"Test.D3D12Window";
        // RegisterClass answers 0 on failure. Each test registers this same class name, so
        // TearDown has to unregister it before the next SetUp runs.
        ASSERT_NE(win32::RegisterClass(windowClass), 0);
        m_Window = win32::CreateWindowEx(0, u"Test.D3D12Window", u"main", 0, 0, 0, 800, 600, nullptr, nullptr,
                                         nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
    }
    // The order goes from the users to what they use: the global device pointer first, then the
    // device object, then the loaded libraries and the window. CleanupD3D12 is needed as well as
    // the reset, because some tests call InitializeD3D12 without making a device object.
    void TearDown() override
    {
        // The global pointer has to stop naming the device before the reset destroys it. A null
        // m_Device means that the test made no device or gave it up itself, and such a test has
        // put the previous device back on its own.
        if (m_Device != nullptr)
            SetGfxDevice(m_Previous);
        m_Device.reset();
        CleanupD3D12();
        // The test of missing libraries ends with a d3d12.dll registered that exports a single
        // function. Registering both modules here gives the following tests the full set again.
        RegisterDXGIModule();
        RegisterD3D12Module();
        SetMaxSampleCountForTests(8);
        win32::DestroyWindow(m_Window);
        win32::UnregisterClass(u"Test.D3D12Window", nullptr);
        SetAdaptersForTests({});
        SetArguments({});
    }
    // Makes the device from the current command line and installs it as the process's device,
    // keeping the one it replaces for the teardown. A test that makes a second device has to reset
    // the first and put m_Previous back beforehand; otherwise m_Previous would end up naming the
    // old test device instead of the one from before the test.
    void CreateDevice()
    {
        GfxDevice* device = CreateGfxDeviceD3D12(DisplaySettingsFromCommandLine());
        ASSERT_NE(device, nullptr);
        // The factory returns the base type. The tests need the Direct3D 12 class for its
        // inspection methods, and the unique_ptr takes over ownership.
        m_Device.reset(static_cast<GfxDeviceD3D12*>(device));
        m_Previous = SetGfxDevice(m_Device.get());
    }
    // Asks for a resolution on the fixture's window at 60 Hz and returns whether it succeeded. It
    // needs a device from CreateDevice. The surfaces, and with them pointers read from Chain()
    // earlier, may be replaced by the call, so tests fetch them again afterwards unless they hold
    // a reference.
    bool Switch(int width, int height, bool exclusive, int samples, int vSync = 1)
    {
        // The value -7 matches none of the results the tests expect (0 and 4), so an entry that
        // the call leaves unwritten shows up as a failure and cannot pass with the value of an
        // earlier switch.
        m_Results[0] = m_Results[1] = m_Results[2] = m_Results[3] = -7;
        return SetResolutionD3D12(m_Device.get(), m_Window, width, height, exclusive, false,
                                  DisplaySettingsForSwitch(width, height, 60, vSync, samples), m_Results);
    }
    SwapChainD3D12& Chain() { return m_Device->GetSwapChain(); }
    // A device with a window, two programs bound and the back buffer as target: draws apply.
    void CreateDrawingDevice()
    {
        // The order is needed: the swap chain exists after the switch, and the colour surface
        // bound below comes from it. One sample is requested, so that surface stands for the back
        // buffer itself and not for a separate multisampled texture.
        CreateDevice();
        ASSERT_TRUE(Switch(800, 600, false, 1));
        m_Vertex.bytecode = *GetBuiltinShaderBytecode(0);
        m_Pixel.bytecode = *GetBuiltinShaderBytecode(1);
        // The array is indexed by shader type and starts as null, so the stages other than vertex
        // and fragment stay unbound. It holds plain pointers to two fixture members, which exist
        // for the whole test.
        D3D12ShaderProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = &m_Vertex;
        programs[kShaderFragment] = &m_Pixel;
        m_Device->GetBindingState().SetShaders(programs, nullptr, nullptr);
        D3D12RenderTargetSet targets;
        targets.color[0] = Chain().GetColorSurface(0);
        targets.colorCount = 1;
        m_Device->GetBindingState().SetRenderTargets(targets);
        // A full-size viewport, matching the 800 x 600 of the switch above.
        m_Device->SetViewport(RectInt(0, 0, 800, 600));
    }
    // Looks the list up anew on each call, because a submission, a flush or a present can replace
    // the current context or empty its list. A list pointer kept across one of those may no longer
    // show what is being recorded.
    ID3D12GraphicsCommandList* List() { return m_Device->GetCurrentContext()->GetMainList(); }
    // Finds the newest recorded call of that name, or null if the current list has none. The
    // pointer leads into the list's own vector, so it is to be read before anything else is
    // recorded or submitted; growing or clearing the vector would invalidate it.
    const D3D12Call* LastCall(const char* name)
    {
        const std::vector<D3D12Call>& calls = List()->GetCalls();
        // Walking from the end makes the newest call win. That matters in tests that record
        // several draws of the same kind and check the arguments of the one just made.
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->name == name)
                return &*call;
        return nullptr;
    }

    // Members and not locals of CreateDrawingDevice, since the binding state receives their
    // addresses and draws use them after that helper has returned.
    D3D12ShaderProgram m_Vertex;
    D3D12ShaderProgram m_Pixel;

    win32::HWND m_Window = nullptr;
    std::unique_ptr<GfxDeviceD3D12> m_Device;
    GfxDevice* m_Previous = nullptr;
    // Filled by Switch with -7 and then by SetResolutionD3D12. The values stay readable after the
    // call, so a test can check them next to the state of the swap chain.
    int m_Results[4] = {};
};

// The debug layer, once a test of the process enabled it, stays for the process (as the system's
// does): the test runs in a process of its own (its name says so).
TEST_F(D3D12Test, LoadingCreatesDeviceQueueAndReadsTheCapabilitiesInItsOwnProcess)
{
    // No option was set, so this is the plain load: no debug layer, no info queue and a factory
    // without creation flags. The expectations also fix what the default simulated adapter offers,
    // namely feature level 12_0 and binding tier 2, on which the binding-tier test relies.
    CreateDevice();
    ASSERT_NE(GetD3D12Device(), nullptr);
    ASSERT_NE(GetD3D12CommandQueue(), nullptr);
    const D3D12_COMMAND_QUEUE_DESC queue = GetD3D12CommandQueue()->GetDesc();
    EXPECT_EQ(queue.Type, D3D12_COMMAND_LIST_TYPE_DIRECT);
    EXPECT_EQ(queue.Flags, D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT);
    EXPECT_EQ(GetD3D12FeatureLevel(), D3D_FEATURE_LEVEL_12_0);
    EXPECT_EQ(GetD3D12ResourceBindingTier(), 2u);
    // These sizes are the steps between neighbouring descriptors in a heap, and they differ by
    // heap type. Code that walks a heap has to multiply an index by the size of that type: entry 3
    // of a view heap lies 96 bytes in, entry 3 of a depth heap 24.
    EXPECT_EQ(GetD3D12DescriptorSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV), 32u);
    EXPECT_EQ(GetD3D12DescriptorSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV), 8u);
    EXPECT_NE(GetD3D12SerializeRootSignature(), nullptr);
    EXPECT_EQ(GetD3D12Factory()->GetCreationFlags(), 0u);
    EXPECT_EQ(GetD3D12Output(), nullptr); // "adapter" 0
    EXPECT_FALSE(IsD3D12DebugLayerEnabled());
    EXPECT_EQ(GetD3D12Device()->GetInfoQueue(), nullptr);
    // Destroying the device object alone has to release the Direct3D device and the factory, which
    // is why the checks come before the teardown's CleanupD3D12. With m_Device null the teardown
    // leaves the global device alone, so the previous one is put back here.
    m_Device.reset();
    SetGfxDevice(m_Previous);
    EXPECT_EQ(GetD3D12Device(), nullptr);
    EXPECT_EQ(GetD3D12Factory(), nullptr);
}

TEST_F(D3D12Test, AdapterOutputWarpAndDebugOptions)
{
    // The first number is the "adapter" option, which chooses an output, and the second is the
    // "gpu" option, which chooses the adapter; -1 leaves the latter open. Output 1 is then the
    // second monitor set up in SetUp, and the next check compares the monitor handles.
    ASSERT_TRUE(InitializeD3D12(SwitchesWithDeviceIndices(1, -1)));
    ASSERT_NE(GetD3D12Output(), nullptr);
    EXPECT_EQ(GetD3D12Output()->GetMonitor(), GetMonitorHandle(0, 1));
    CleanupD3D12();

    // The software adapter ignores "gpu" and "adapter" and has no output.
    SetArguments({"-force-driver-type-warp"});
    // The same indices (1, 9) are used again below without the option. Here a "gpu" index of 9
    // with a single adapter does not matter; there it makes the load fail.
    ASSERT_TRUE(InitializeD3D12(SwitchesWithDeviceIndices(1, 9)));
    EXPECT_TRUE(GetD3D12Adapter()->IsSoftware());
    EXPECT_EQ(GetD3D12Output(), nullptr);
    CleanupD3D12();

    // A "gpu" index beyond the last adapter fails the load and releases everything.
    SetArguments({});
    EXPECT_FALSE(InitializeD3D12(SwitchesWithDeviceIndices(1, 9)));
    EXPECT_EQ(GetD3D12Factory(), nullptr);
    EXPECT_EQ(GetD3D12Device(), nullptr);

    // The debug layer: a debug factory and the three message identifiers filtered.
    SetArguments({"-force-d3d12-debug"});
    // The enabled debug layer stays on for the process, so a step placed after this one would run
    // with it. The device is left loaded and is released by the teardown's CleanupD3D12.
    ASSERT_TRUE(InitializeD3D12(SwitchesWithDeviceIndices(1, 0)));
    EXPECT_EQ(GetD3D12Factory()->GetCreationFlags(), DXGI_CREATE_FACTORY_DEBUG);
    ASSERT_NE(GetD3D12Device()->GetInfoQueue(), nullptr);
    // One filter is expected that carries all three identifiers, not three filters with one each.
    // The next check compares the list in order.
    ASSERT_EQ(GetD3D12Device()->GetInfoQueue()->GetStorageFilters().size(), 1u);
    EXPECT_EQ(GetD3D12Device()->GetInfoQueue()->GetStorageFilters()[0], (std::vector<UINT>{820, 821, 679}));
}

// Takes each library away in turn and expects the load to fail cleanly: no device and no factory
// left. It ends with a library that is present but lacks an entry point, which is a different
// failure from a missing one.
TEST_F(D3D12Test, MissingLibrariesFailTheLoad)
{
    for (const char* library : {"d3d12.dll", "dxgi.dll"})
    {
        SCOPED_TRACE(library);
        // The load and cleanup come first, because a first load registers the libraries itself. If
        // the library were unregistered before that, the load under test would simply put it back.
        InitializeD3D12(GfxDeviceSwitchesFromCommandLine()); // registers our libraries on first use
        CleanupD3D12();
        win32::UnregisterBuiltinModule(library);
        EXPECT_FALSE(InitializeD3D12(GfxDeviceSwitchesFromCommandLine()));
        EXPECT_EQ(CreateGfxDeviceD3D12(DisplaySettingsFromCommandLine()), nullptr);
        EXPECT_EQ(GetD3D12Factory(), nullptr);
        // Both libraries are registered again in each round, so the second round lacks dxgi.dll
        // alone and is not failing because d3d12.dll is still missing.
        RegisterDXGIModule();
        RegisterD3D12Module();
    }
    // A library without the entry points the back end looks up.
    static const win32::BuiltinExport kDebugOnly[] = {
        {"D3D12GetDebugInterface", reinterpret_cast<void*>(&D3D12GetDebugInterface)}, {nullptr, nullptr}};
    // Replaces the full library by one with a single export, so the module is found but the lookup
    // of the other functions fails. The table ends with a null pair and is static, so it exists
    // for as long as this registration, which lasts until the teardown.
    win32::RegisterBuiltinModule("d3d12.dll", kDebugOnly);
    EXPECT_FALSE(InitializeD3D12(GfxDeviceSwitchesFromCommandLine()));
    EXPECT_EQ(GetD3D12Adapter(), nullptr);
}

// Checks the swap chain after a switch for three sample counts. With a limit of 4, a request for 8
// becomes 4 and a request for 3 becomes 2, the next lower count that is supported; 1 stays 1 and
// makes the colour surface share the back buffer.
TEST_F(D3D12Test, ResolutionChangeMakesThreeBuffersAndDropsUnsupportedSampleCounts)
{
    CreateDevice();
    SetMaxSampleCountForTests(4);
    ASSERT_TRUE(Switch(800, 600, false, 8));
    EXPECT_EQ(m_Results[0], 4);
    EXPECT_EQ(m_Results[1], 4);
    EXPECT_EQ(m_Results[2], 4);
    EXPECT_EQ(m_Results[3], 0);
    EXPECT_EQ(Chain().GetSampleCount(), 4);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(Chain().GetBackBuffer(i), nullptr);
        // Starts with a state other than the expected one, so that a lookup that leaves the
        // variable alone cannot look like PRESENT. All three buffers must be known to the global
        // state table before a first transition is recorded for them.
        D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_RENDER_TARGET;
        ASSERT_TRUE(GetResourceState(Chain().GetBackBuffer(i), &state));
        EXPECT_EQ(state, D3D12_RESOURCE_STATE_PRESENT);
    }
    // Multisampled: the colour surface is a texture of its own, the resolve surface holds
    // the back buffer.
    RenderSurfaceD3D12* color = Chain().GetColorSurface(0);
    EXPECT_TRUE(color->ownsResource);
    // The resource itself is typeless so that views of different formats, such as linear and sRGB,
    // can be made from it. A typed format is then named wherever an operation needs one, as in the
    // resolve checked by the present test.
    EXPECT_EQ(color->resource->GetDesc().SampleDesc.Count, 4u);
    EXPECT_EQ(color->resource->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_TYPELESS);
    EXPECT_EQ(Chain().GetResolveSurface(0)->resource, Chain().GetBackBuffer(Chain().GetBackBufferIndex()));
    EXPECT_EQ(Chain().GetDepthSurface(0)->resource->GetDesc().Format, DXGI_FORMAT_D24_UNORM_S8_UINT);

    ASSERT_TRUE(Switch(800, 600, false, 3));
    EXPECT_EQ(Chain().GetSampleCount(), 2);
    ASSERT_TRUE(Switch(800, 600, false, 1));
    // With one sample nothing has to be resolved, so the surface borrows the swap chain's buffer
    // and must not own it. An owning surface would release a buffer that belongs to the swap
    // chain.
    EXPECT_FALSE(Chain().GetColorSurface(0)->ownsResource);
    EXPECT_EQ(Chain().GetColorSurface(0)->resource, Chain().GetBackBuffer(Chain().GetBackBufferIndex()));
}

// The index after frame n is n modulo 3, so the four presents give 1, 2, 0 and 1. The fourth frame
// is there to show the cycle going on after the wrap.
TEST_F(D3D12Test, PresentCyclesThroughTheThreeBuffers)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, false, 1, 0));
    for (int frame = 1; frame <= 4; ++frame)
    {
        m_Device->PresentFrame(nullptr);
        EXPECT_EQ(Chain().GetBackBufferIndex(), frame % 3);
        // With one sample the colour surface has to be pointed at the new back buffer on each
        // present. If it kept the old one, the next frame would draw into a buffer that is being
        // shown. The line after compares the device's own index with the one the swap chain
        // reports.
        EXPECT_EQ(Chain().GetColorSurface(0)->resource, Chain().GetBackBuffer(frame % 3));
        EXPECT_EQ(static_cast<int>(Chain().GetSwapChain()->GetCurrentBackBufferIndex()), frame % 3);
    }
    EXPECT_EQ(Chain().GetSwapChain()->GetLastPresentFlags(), DXGI_PRESENT_RESTART); // vSync 0
    // The vertical sync setting reaches the present through the display settings of the switch: 0
    // presents with the restart flag, 1 presents without flags and with a sync interval of 1.
    ASSERT_TRUE(Switch(800, 600, false, 1, 1));
    m_Device->PresentFrame(nullptr);
    EXPECT_EQ(Chain().GetSwapChain()->GetLastPresentFlags(), 0u);
    EXPECT_EQ(Chain().GetSwapChain()->GetLastSyncInterval(), 1u);
}

TEST_F(D3D12Test, WindowResizeChangesTheBuffersOnlyWhenTheSizeDiffers)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, false, 1));
    ID3D12Resource* buffer = Chain().GetBackBuffer(0);
    // The extra reference keeps the buffer alive during the call. Without it a replaced buffer
    // could be freed and a new one could land at the same address, and the comparison of pointers
    // would then prove nothing.
    buffer->AddRef();
    ResizeSwapChainD3D12(800, 600); // same size: nothing replaced
    EXPECT_EQ(Chain().GetBackBuffer(0), buffer);
    // This has to come before the resize below, because DXGI refuses to resize the buffers while a
    // reference to one of them is still held outside the swap chain.
    buffer->Release();

    ResizeSwapChainD3D12(1024, 768);
    DXGI_SWAP_CHAIN_DESC desc;
    Chain().GetSwapChain()->GetDesc(&desc);
    EXPECT_EQ(desc.BufferDesc.Width, 1024u);
    EXPECT_EQ(desc.BufferCount, 3u);
    EXPECT_EQ(Chain().GetBackBuffer(0)->GetDesc().Width, 1024u);
    // A change of size has to reach each place that stores it: the swap chain's description, the
    // buffers, the surface's own width and the depth texture. A depth texture of the old size
    // could not be used together with the new colour target.
    EXPECT_EQ(Chain().GetColorSurface(0)->width, 1024);
    EXPECT_EQ(Chain().GetDepthSurface(0)->resource->GetDesc().Width, 1024u);
    EXPECT_EQ(Chain().GetColorSurface(0)->resource, Chain().GetBackBuffer(Chain().GetBackBufferIndex()));
}

// Goes from a window to exclusive full screen and back on one swap chain. The chain pointer is
// compared after the first change, since the way into full screen has to reuse the chain and only
// resize its buffers.
TEST_F(D3D12Test, ExclusiveFullScreenInAndOut)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, false, 1));
    IDXGISwapChain3* swapChain = Chain().GetSwapChain();
    // Starts as true so that the call has to write false for the next check to pass. The later
    // checks alternate between true and false for the same effect.
    bool fullscreen = true;
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    ASSERT_TRUE(Switch(1280, 720, true, 1));
    EXPECT_EQ(Chain().GetSwapChain(), swapChain);
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(swapChain->GetOutputMode().Width, 1280u);
    EXPECT_EQ(Chain().GetBackBuffer(0)->GetDesc().Width, 1280u);
    EXPECT_EQ(m_Results[0], 4);
    ASSERT_TRUE(Switch(800, 600, false, 1));
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    EXPECT_EQ(Chain().GetBackBuffer(0)->GetDesc().Width, 800u);
    // Without a Direct3D 12 device there is no swap chain to set up.
    GfxDevice other(kGfxRendererNull);
    const GfxDisplaySettings display = DisplaySettingsForSwitch(800, 600, 60, 1, 1);
    // Window, size and settings are ones that have worked above, so the device argument alone
    // decides the result: another renderer's device and a null device are both refused.
    EXPECT_FALSE(SetResolutionD3D12(&other, m_Window, 800, 600, false, false, display, m_Results));
    EXPECT_FALSE(SetResolutionD3D12(nullptr, m_Window, 800, 600, false, false, display, m_Results));
}
// Looks at the steps that lead up to a present, without presenting. With four samples the colour
// texture is resolved into the back buffer in the frame's own list; with one sample a state
// transition is enough.
TEST_F(D3D12Test, MultisampledPresentResolvesThroughTheFramesList)
{
    CreateDevice();
    SetMaxSampleCountForTests(4);
    ASSERT_TRUE(Switch(800, 600, false, 4));
    D3D12CommandContext* context = m_Device->GetCurrentContext();
    ASSERT_NE(context, nullptr);
    ID3D12Resource* color = Chain().GetColorSurface(0)->resource;
    ID3D12Resource* backBuffer = Chain().GetBackBuffer(Chain().GetBackBufferIndex());
    // This only records into the context, so the list can be read here before the submission takes
    // it away. The two resources are looked up before this call, and the expectations below refer
    // to them by address.
    Chain().PrepareForPresent(*context);
    const std::vector<D3D12Call>& calls = context->GetMainList()->GetCalls();
    // The loop below checks the arguments of the calls it finds and would pass without a match, so
    // the count has to be fixed to one first. The arguments are destination, destination
    // subresource, source, source subresource and format; the typed format is needed because the
    // colour texture is typeless.
    ASSERT_EQ(context->GetMainList()->CountCalls("ResolveSubresource"), 1u);
    for (const D3D12Call& call : calls)
        if (call.name == "ResolveSubresource")
            EXPECT_EQ(call.args, (std::vector<std::uint64_t>{reinterpret_cast<std::uintptr_t>(backBuffer), 0,
                                                             reinterpret_cast<std::uintptr_t>(color), 0,
                                                             DXGI_FORMAT_R8G8B8A8_UNORM}));
    // The back buffer goes RESOLVE_DEST -> PRESENT in the list; the entry states are the
    // fix-up list's, so the global table ends as the list left the two resources.
    ASSERT_EQ(calls.back().name, "ResourceBarrier");
    EXPECT_EQ(calls.back().args[0], reinterpret_cast<std::uintptr_t>(backBuffer));
    EXPECT_EQ(calls.back().args[2], static_cast<std::uint64_t>(D3D12_RESOURCE_STATE_RESOLVE_DEST));
    EXPECT_EQ(calls.back().args[3], static_cast<std::uint64_t>(D3D12_RESOURCE_STATE_PRESENT));
    // The list keeps the states of its resources to itself while it records. The global table
    // takes them over on submission, so the lookups below would still show the older states
    // without this line.
    m_Device->SubmitCommandList(context, GfxDeviceD3D12::kSubmitRecycle);
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    ASSERT_TRUE(GetResourceState(backBuffer, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_PRESENT);
    ASSERT_TRUE(GetResourceState(color, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);

    // Single-sampled: no resolve, only the PRESENT transition of the colour surface's buffer.
    ASSERT_TRUE(Switch(800, 600, false, 1));
    context = m_Device->GetCurrentContext();
    // Nothing was drawn since the switch, so the table is set by hand to what a frame would have
    // left. The buffer then really has to change from RENDER_TARGET to PRESENT.
    SetResourceState(Chain().GetColorSurface(0)->resource, D3D12_RESOURCE_STATE_RENDER_TARGET);
    Chain().PrepareForPresent(*context);
    m_Device->SubmitCommandList(context, GfxDeviceD3D12::kSubmitRecycle);
    EXPECT_EQ(context->GetMainList()->CountCalls("ResolveSubresource"), 0u);
    ASSERT_TRUE(GetResourceState(Chain().GetColorSurface(0)->resource, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_PRESENT);
}

// Surfaces replaced by a switch may still be read by the GPU, so their textures go into a queue
// and are released some presents later. The test holds a reference on each texture to observe when
// the queue lets go of its own.
TEST_F(D3D12Test, ReplacedSurfaceTexturesWaitForTheFrameFence)
{
    CreateDevice();
    SetMaxSampleCountForTests(4);
    ASSERT_TRUE(Switch(800, 600, false, 4));
    ID3D12Resource* color = Chain().GetColorSurface(0)->resource;
    ID3D12Resource* depth = Chain().GetDepthSurface(0)->resource;
    color->AddRef();
    depth->AddRef();
    const std::size_t before = GetDeferredReleaseCount();
    // The switch from four samples to one replaces the colour and the depth texture, which makes
    // two queued entries.
    ASSERT_TRUE(Switch(800, 600, false, 1));
    // The multisampled colour texture and the depth texture are queued, not released.
    EXPECT_EQ(GetDeferredReleaseCount(), before + 2);
    // AddRef returns the new count: one reference from the queue, one taken by the test above and
    // this one make 3. A texture released too early would give 2. The Release that follows removes
    // only the reference taken here.
    EXPECT_EQ(color->AddRef(), 3u);
    color->Release();
    // Two frames may still be in flight: they go with the third present.
    m_Device->PresentFrame(nullptr);
    m_Device->PresentFrame(nullptr);
    EXPECT_EQ(GetDeferredReleaseCount(), before + 2);
    m_Device->PresentFrame(nullptr);
    EXPECT_EQ(GetDeferredReleaseCount(), before);
    // The queue's reference is gone after the third present, so the test's is the last one and its
    // release brings the count to 0. A larger number would mean that something else still holds
    // the texture.
    EXPECT_EQ(color->Release(), 0u);
    EXPECT_EQ(depth->Release(), 0u);
}

// A missing value, a value that is no number and values below 1 all end at 1, and 9 is cut to 4; 3
// lies inside the range and is kept. The active index stays 0 for all of them.
TEST_F(D3D12Test, ForcedGpuCountIsClampedToOneToFour)
{
    const struct
    {
        std::vector<const char*> arguments;
        int count;
    } kCases[] = {{{}, 1},
                  {{"-force-multigpu", "0"}, 1},
                  {{"-force-multigpu", "-2"}, 1},
                  {{"-force-multigpu", "two"}, 1},
                  {{"-force-multigpu", "3"}, 3},
                  {{"-force-multigpu", "9"}, 4}};
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.arguments.empty() ? "absent" : entry.arguments[1]);
        SetArguments(entry.arguments);
        // A new device is made in each round, after the arguments are set, since it reads them
        // while it is created.
        CreateDevice();
        EXPECT_EQ(m_Device->GetActiveGPUCount(), entry.count);
        EXPECT_EQ(m_Device->GetActiveGPUIndex(), 0);
        // The previous device is put back before the reset, so the global pointer does not name a
        // destroyed device. It also makes the next CreateDevice store the real previous device
        // again in m_Previous.
        SetGfxDevice(m_Previous);
        m_Device.reset();
    }
}

// Some operations have no implementation behind them and must still give the engine a defined
// answer: a log line, a null pointer, a tile size of 0 or a plain success.
TEST_F(D3D12Test, UnsupportedOperationsLogOrAnswerEmpty)
{
    CreateDevice();
    testing::internal::CaptureStdout();
    m_Device->RegisterNativeTexture(5, 1234, kTexDim2D);
    // The same call is repeated to show that the message is written each time and not just once
    // for the process; the expected log holds the line twice.
    m_Device->RegisterNativeTexture(5, 1234, kTexDim2D);
    m_Device->UpdateNativeTexture(5, nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "d3d12: RegisterNativeTexture is not implemented.\n"
                   "d3d12: RegisterNativeTexture is not implemented.\n"
                   "d3d12: UpdateNativeTexture is not implemented.\n");
    EXPECT_EQ(m_Device->GetNativeTexturePointer(5), nullptr);
    const SparseTextureInfo sparse = m_Device->CreateSparseTexture(6, 256, 256, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(sparse.tileWidth, 0);
    EXPECT_EQ(sparse.tileHeight, 0);
    EXPECT_TRUE(m_Device->ActivateDisplay(1));
    EXPECT_TRUE(m_Device->SetRenderTargetDisplay(1));
    EXPECT_EQ(m_Device->GetNativeGfxDevice(), static_cast<void*>(GetD3D12Device()));
    EXPECT_EQ(m_Device->GetFrameStartState(), 1);
}

// Sets states through the device and reads them back both from its getters and from the key that
// chooses the pipeline. A state that reached the getter but not the key would draw with the wrong
// pipeline.
TEST_F(D3D12Test, StateOperationsFillTheBindingState)
{
    CreateDevice();
    // A reference into the live binding state, not a copy, so the checks further down see what the
    // setters in between have written.
    const D3D12DrawState& draw = m_Device->GetBindingState().GetDrawState();
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.Get(0, 0) = 2.0f;
    m_Device->SetProjectionMatrix(projection);
    EXPECT_EQ(m_Device->GetProjectionMatrix().Get(0, 0), 2.0f);

    m_Device->SetWireframe(true);
    m_Device->SetSRGBWrite(true);
    m_Device->SetOddNegativeScale(true);
    m_Device->SetForceCullMode(1);
    m_Device->SetGlobalDepthBias(1.5f, 2.0f);
    // The stencil reference is not part of a state object, so the value 7 has to be stored
    // although the state passed along is null.
    m_Device->SetStencilState(nullptr, 7);
    EXPECT_TRUE(m_Device->GetWireframe());
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    EXPECT_NE(draw.key.flags & kPipelineFlagOddNegativeScale, 0u);
    EXPECT_EQ(draw.key.cullOverride, 1);
    EXPECT_EQ(draw.key.depthBias, 1.5f);
    EXPECT_EQ(draw.key.slopeScaledDepthBias, 2.0f);
    EXPECT_EQ(draw.stencilRef, 7u);

    // Viewport and scissor: a set scissor survives a new viewport; disabling makes it the
    // viewport again.
    m_Device->SetViewport(RectInt(0, 0, 640, 480));
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    m_Device->SetScissorRect(RectInt(10, 20, 30, 40));
    // The scissor of 30 x 40 was set before this viewport and has to keep its width of 30. While
    // no scissor is enabled, the scissor rectangle follows the viewport, which is what the check
    // after DisableScissor compares.
    m_Device->SetViewport(RectInt(0, 0, 320, 240));
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(m_Device->GetScissorRect().width, 30);
    EXPECT_EQ(draw.scissor.width, 30);
    EXPECT_EQ(m_Device->GetViewport().width, 320);
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    EXPECT_EQ(draw.scissor, draw.viewport);

    // Buffer 42 was not created here. A bound id is enough for the target to count as active, and
    // clearing the targets takes that back.
    m_Device->SetRandomWriteTargetBuffer(1, 42);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));

    // Invalidation: identity transforms; the culling settings are back to none.
    m_Device->InvalidateState();
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(m_Device->GetProjectionMatrix().GetPtr()[i], identity.GetPtr()[i]);
        EXPECT_EQ(m_Device->GetDeviceProjectionMatrix().GetPtr()[i], identity.GetPtr()[i]);
        EXPECT_EQ(m_Device->GetWorldMatrix().GetPtr()[i], identity.GetPtr()[i]);
    }
    EXPECT_EQ(draw.key.cullOverride, -1);
    EXPECT_EQ(m_Device->GetForcedCullMode(), -1);
    EXPECT_FALSE(m_Device->IsScissorEnabled());
}

// A thread that takes over the device must not inherit half-recorded work. An idle context is kept
// as it is; one that has recorded something is submitted and replaced.
TEST_F(D3D12Test, TakingThreadOwnershipSubmitsOnlyARecordingContext)
{
    CreateDevice();
    D3D12CommandContext* context = m_Device->GetCurrentContext();
    const std::size_t executions = GetD3D12CommandQueue()->GetExecutions().size();
    m_Device->AcquireThreadOwnership();
    EXPECT_EQ(m_Device->GetCurrentContext(), context);
    EXPECT_EQ(GetD3D12CommandQueue()->GetExecutions().size(), executions);
    m_Device->ReleaseThreadOwnership();

    ASSERT_TRUE(Switch(800, 600, false, 1));
    context = m_Device->GetCurrentContext();
    // One transition is enough to make the context a recording one. It also leaves a local state
    // behind, whose way into the global table the last check follows.
    context->Transition(Chain().GetBackBuffer(0), D3D12_RESOURCE_STATE_RENDER_TARGET);
    m_Device->AcquireThreadOwnership();
    // Submitted and replaced by a fresh context (the pool may hand the same one back reset).
    EXPECT_EQ(GetD3D12CommandQueue()->GetExecutions().size(), executions + 1);
    ASSERT_NE(m_Device->GetCurrentContext(), nullptr);
    EXPECT_EQ(m_Device->GetCurrentContext()->GetState(), D3D12CommandList::kIdle);
    EXPECT_FALSE(m_Device->GetCurrentContext()->HasLocalStates());
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    ASSERT_TRUE(GetResourceState(Chain().GetBackBuffer(0), &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_RENDER_TARGET);
}
// Follows two chunks of dynamic geometry from their memory to the recorded draw. Ten vertices of
// 24 bytes take 240 bytes and six 16-bit indices take 12, and each part starts at the next
// multiple of 1024 of one mapped upload buffer.
TEST_F(D3D12Test, DynamicChunksAreCarvedOutOfUploadMemoryAndDrawnFromIt)
{
    CreateDrawingDevice();
    DynamicVBOD3D12& geometry = static_cast<DynamicVBOD3D12&>(m_Device->GetDynamicVBO());
    // Other users of the process may hold chunk records already, so the live count is compared
    // with this value and not with zero.
    const std::size_t liveBefore = GetD3D12LiveChunkRecordCount();
    DynamicVBOChunkHandle handle;
    ASSERT_TRUE(geometry.GetChunk(24, 10, 6, kPrimitiveTriangles, handle));
    const D3D12ChunkRecord* record = static_cast<const D3D12ChunkRecord*>(handle.chunk);
    ASSERT_EQ(geometry.GetUploadBuffers().size(), 1u);
    const D3D12UploadBuffer* buffer = geometry.GetUploadBuffers()[0];
    // Vertices at 0, indices at the next 1024-byte boundary of the same mapped buffer.
    EXPECT_EQ(handle.vbPtr, static_cast<void*>(buffer->mapped));
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(handle.ibPtr), buffer->mapped + 1024);
    EXPECT_EQ(record->vertexAddress, buffer->resource->GetGPUVirtualAddress());
    EXPECT_EQ(record->indexAddress, record->vertexAddress + 1024);
    EXPECT_EQ(record->vertexBytes, 240u);
    EXPECT_EQ(record->indexBytes, 12u);
    EXPECT_EQ(GetD3D12LiveChunkRecordCount(), liveBefore + 1);
    // A second chunk continues after the first one's indices.
    DynamicVBOChunkHandle second;
    // The first chunk's indices end at 1024 + 12 = 1036, so the next part starts at 2048. The
    // strip has no indices and therefore gets a null index pointer.
    ASSERT_TRUE(geometry.GetChunk(16, 4, 0, kPrimitiveTriangleStrip, second));
    EXPECT_EQ(static_cast<const D3D12ChunkRecord*>(second.chunk)->vertexAddress,
              record->vertexAddress + 2048);
    EXPECT_EQ(second.ibPtr, nullptr);

    // Eight of the ten vertices were written, but the vertex view below still covers the 240 bytes
    // that were reserved. The draw takes its length from the six indices passed here.
    geometry.ReleaseChunk(handle, 8, 6);
    ChannelAssigns channels;
    geometry.DrawChunk(handle, channels, nullptr);
    const D3D12Call* vertices = LastCall("IASetVertexBuffers");
    const D3D12Call* indices = LastCall("IASetIndexBuffer");
    const D3D12Call* draw = LastCall("DrawIndexedInstanced");
    ASSERT_TRUE(vertices != nullptr && indices != nullptr && draw != nullptr);
    // The arguments are the slot, the GPU address, the size in bytes and the stride. Both views
    // have to use the addresses of the chunk's record, so nothing is copied to another buffer
    // before the draw.
    EXPECT_EQ(vertices->args, (std::vector<std::uint64_t>{0, record->vertexAddress, 240, 24}));
    EXPECT_EQ(indices->args, (std::vector<std::uint64_t>{record->indexAddress, 12, DXGI_FORMAT_R16_UINT}));
    EXPECT_EQ(draw->args, (std::vector<std::uint64_t>{6, 1, 0, 0, 0}));
    geometry.ReleaseChunk(second, 4, 0);
    geometry.DrawChunk(second, channels, nullptr);
    ASSERT_NE(LastCall("DrawInstanced"), nullptr);
    EXPECT_EQ(LastCall("DrawInstanced")->args, (std::vector<std::uint64_t>{4, 1, 0, 0}));

    // The frame's end gives the upload buffer back and recycles the records that got memory.
    m_Device->PresentFrame(nullptr);
    // The record pointer taken above must not be read from here on, because the end of the frame
    // gives the memory back and recycles the records.
    EXPECT_TRUE(geometry.GetUploadBuffers().empty());
    geometry.EndFrame();
    EXPECT_EQ(GetD3D12LiveChunkRecordCount(), liveBefore);
    // Nothing to draw is refused without a record left behind.
    EXPECT_FALSE(geometry.GetChunk(24, 0, 0, kPrimitiveTriangles, handle));
    EXPECT_EQ(handle.vbPtr, nullptr);
    EXPECT_EQ(GetD3D12LiveChunkRecordCount(), liveBefore);
}

// Covers two limits. A large request for frame geometry must succeed where a plain request would
// be stopped, and the small records that describe chunks must be reused once a frame is over.
TEST_F(D3D12Test, DynamicMemoryIgnoresTheUploadLimitAndRecordsComeFromBlocks)
{
    CreateDrawingDevice();
    DynamicVBOD3D12& geometry = static_cast<DynamicVBOD3D12&>(m_Device->GetDynamicVBO());
    DynamicVBOChunkHandle handle;
    // 40 MiB in one chunk: beyond the 32 MiB the plain pool requests stop at.
    ASSERT_TRUE(geometry.GetChunk(4, 10u << 20, 0, kPrimitivePoints, handle));
    EXPECT_GE(m_Device->GetUploadBytes(), 40ull << 20);
    ASSERT_TRUE(geometry.GetChunk(4, 1u << 20, 0, kPrimitivePoints, handle));
    EXPECT_EQ(geometry.GetUploadBuffers().size(), 2u); // the first has no room left
    EXPECT_GT(m_Device->GetUploadBytes(), 32ull << 20);

    // Records: pointer-width links after the base chunk; 255 to a block.
    EXPECT_EQ(sizeof(D3D12ChunkRecord), sizeof(DynamicVBOChunk) + 24 + sizeof(void*));
    const std::size_t blocks = GetD3D12ChunkRecordBlockCount();
    // The blocks an earlier run of the process left serve first: records are taken until one
    // more block is made (at most all those blocks hold and one block more).
    for (std::size_t i = 0;
         i < (blocks + 1) * kD3D12ChunkRecordsPerBlock + 1 && GetD3D12ChunkRecordBlockCount() < blocks + 1;
         ++i)
        ASSERT_TRUE(geometry.GetChunk(16, 1, 0, kPrimitivePoints, handle));
    EXPECT_GE(GetD3D12ChunkRecordBlockCount(), blocks + 1);
    const std::size_t grown = GetD3D12ChunkRecordBlockCount();
    geometry.EndFrame();
    // One record more than a block holds is taken, so a single block could not serve them. The
    // block count must still not grow, because EndFrame has returned the records of the loop
    // above.
    for (int i = 0; i < kD3D12ChunkRecordsPerBlock + 1; ++i)
        ASSERT_TRUE(geometry.GetChunk(16, 1, 0, kPrimitivePoints, handle));
    EXPECT_EQ(GetD3D12ChunkRecordBlockCount(), grown); // recycled records are reused
    geometry.EndFrame();
}

// Checks the number of primitives each topology reports, and that a draw without a pipeline is
// dropped and answers 0.
TEST_F(D3D12Test, DrawsCountPrimitivesAndSkipWithoutAPipeline)
{
    CreateDrawingDevice();
    D3D12_VERTEX_BUFFER_VIEW vertices;
    vertices.BufferLocation = 0x10000;
    vertices.SizeInBytes = 1024;
    vertices.StrideInBytes = 16;
    D3D12_INDEX_BUFFER_VIEW indices;
    // Six quad indices hold one whole quad, which counts as 2 triangles. Seven triangle indices
    // give 2 and leave one over, five line indices give 2 lines, a line strip of 4 gives 3, and a
    // triangle strip of 2 gives none.
    const struct
    {
        GfxPrimitiveType topology;
        std::uint32_t count;
        int primitives;
    } kCases[] = {{kPrimitiveTriangleStrip, 2, 0}, {kPrimitiveQuads, 6, 2},     {kPrimitiveTriangles, 7, 2},
                  {kPrimitiveLines, 5, 2},         {kPrimitiveLineStrip, 4, 3}, {kPrimitivePoints, 3, 3}};
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.topology);
        DrawBuffersRange range;
        range.topology = entry.topology;
        // An index view is passed, so the count comes from indexCount; the eight vertices must not
        // influence it.
        range.indexCount = entry.count;
        range.vertexCount = 8;
        EXPECT_EQ(m_Device->DrawDynamicGeometry(vertices, &indices, range, nullptr), entry.primitives);
        ASSERT_NE(LastCall("IASetPrimitiveTopology"), nullptr);
        EXPECT_EQ(LastCall("IASetPrimitiveTopology")->args[0],
                  static_cast<std::uint64_t>(PrimitiveTopologyFor(entry.topology, false)));
    }
    // All six cases are recorded, the strip with two indices included. The number of primitives is
    // what the call reports; it does not decide whether the draw is issued.
    EXPECT_EQ(List()->CountCalls("DrawIndexedInstanced"), 6u);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    EXPECT_EQ(LastCall("DrawInstanced")->args, (std::vector<std::uint64_t>{3, 2, 0, 0}));

    // A pipeline state that cannot be made skips the draw (each draw tries again).
    D3D12ShaderProgram other;
    other.bytecode = *GetBuiltinShaderBytecode(0);
    D3D12ShaderProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = &other;
    programs[kShaderFragment] = &m_Pixel;
    m_Device->GetBindingState().SetShaders(programs, nullptr, nullptr);
    DrawBuffersRange range;
    range.vertexCount = 3;
    testing::internal::CaptureStdout();
    // The injected result is used up by one call, so it is set again before the second draw. Both
    // attempts log, which shows that a failed pipeline is not remembered as a result.
    SetD3D11NextResultForTests("CreateGraphicsPipelineState", E_FAIL);
    EXPECT_EQ(m_Device->DrawDynamicGeometry(vertices, nullptr, range, nullptr), 0);
    SetD3D11NextResultForTests("CreateGraphicsPipelineState", E_FAIL);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "d3d12: could not create a pipeline state object [80004005]\n"
              "d3d12: could not create a pipeline state object [80004005]\n");
    // The one call is the instanced draw from before the failure; neither of the failed draws has
    // been recorded.
    EXPECT_EQ(List()->CountCalls("DrawInstanced"), 1u);
}

// Equal descriptions must give the same object, so that states can be compared by pointer. The
// second half checks the same for constant buffer shadows, which are found by number and size.
TEST_F(D3D12Test, StateObjectsAndShadowsAreInterned)
{
    CreateDevice();
    GfxBlendState blend;
    DeviceBlendState* first = m_Device->CreateBlendState(blend);
    EXPECT_EQ(m_Device->CreateBlendState(blend), first);
    // The local description is changed after the first object was made. The new description must
    // give a second object, and the first must still show alphaToMask 0, as it keeps its own copy.
    blend.alphaToMask = 1;
    EXPECT_NE(m_Device->CreateBlendState(blend), first);
    EXPECT_EQ(first->sourceState.alphaToMask, 0);
    GfxRasterState raster;
    raster.cullMode = 0;
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(raster));
    EXPECT_EQ(m_Device->CreateRasterState(raster)->sourceState.cullMode, 0);
    EXPECT_EQ(m_Device->CreateDepthState(GfxDepthState()), m_Device->CreateDepthState(GfxDepthState()));
    EXPECT_EQ(m_Device->CreateStencilState(GfxStencilState()),
              m_Device->CreateStencilState(GfxStencilState()));

    // The key of a shadow is the size shifted left by 16 bits, combined with the buffer's number:
    // number 3 with 20 bytes gives 0x140003. A new shadow starts dirty, so its first use uploads
    // it.
    D3D12ConstantBufferShadow* shadow = m_Device->SetConstantBufferInfo(3, 20);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->size, 20u);
    EXPECT_TRUE(shadow->dirty);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shadow->data) % 16, 0u);
    EXPECT_EQ(m_Device->SetConstantBufferInfo(3, 20), shadow);
    EXPECT_EQ(m_Device->GetConstantBufferShadows().at((20u << 16) | 3u), shadow);
    // The same number with another size is a separate shadow, because programs may declare one
    // buffer with different sizes.
    EXPECT_NE(m_Device->SetConstantBufferInfo(3, 32), shadow);
    // A size the key cannot hold is refused.
    EXPECT_EQ(m_Device->SetConstantBufferInfo(4, 0x10000), nullptr);
    EXPECT_EQ(m_Device->SetConstantBufferInfo(4, 0), nullptr);
}
// A buffer's mode decides the heap it lives in. Modes that the processor writes share the upload
// heap and keep the resource; a static buffer lives in the default heap and is filled through a
// copy.
TEST_F(D3D12Test, BuffersKeepTheirResourceWithinAHeapClass)
{
    CreateDevice();
    VertexBuffer* engine = m_Device->CreateVertexBuffer();
    VertexBufferD3D12* buffer = static_cast<VertexBufferD3D12*>(engine);
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 256, nullptr, 0);
    ID3D12Resource* first = buffer->GetResource();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetHeapType(), static_cast<UINT>(D3D12_HEAP_TYPE_UPLOAD));
    // Resources on an upload heap have to stay in GENERIC_READ for their whole life, so this is
    // the state the table must start with.
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    ASSERT_TRUE(GetResourceState(first, &state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_GENERIC_READ);
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 256, nullptr, 0);
    EXPECT_EQ(buffer->GetResource(), first);
    // 1 -> 2: the same heap class, the resource and the stored mode 1 stay.
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeDynamicNoDiscard, kGfxBufferModeStatic, 256, nullptr,
                                 0);
    EXPECT_EQ(buffer->GetResource(), first);
    EXPECT_EQ(buffer->GetD3D12Mode(), 1);
    // 1 -> 0: a default-heap buffer, written through upload memory and one GPU copy.
    const std::uint8_t data[256] = {7};
    const std::uint64_t uploads = m_Device->GetFrameStats().vertexUploads;
    // The default heap cannot be mapped, so the 256 bytes go through upload memory. The size and
    // the usage are the same as before; the change of mode alone forces the new resource.
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeStatic, kGfxBufferModeStatic, 256, data, 0);
    ASSERT_NE(buffer->GetResource(), nullptr);
    EXPECT_NE(buffer->GetResource(), first);
    EXPECT_EQ(buffer->GetD3D12Mode(), 0);
    EXPECT_EQ(buffer->GetResource()->GetHeapType(), static_cast<UINT>(D3D12_HEAP_TYPE_DEFAULT));
    const D3D12Call* copy = LastCall("CopyBufferRegion");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->args[0], reinterpret_cast<std::uintptr_t>(buffer->GetResource()));
    EXPECT_EQ(copy->args.back(), 256u);
    EXPECT_EQ(m_Device->GetFrameStats().vertexUploads, uploads + 1);
    D3D12CommandList::LocalState local;
    // The copy needs the buffer as a copy destination and has to bring it back to GENERIC_READ for
    // the draws that follow. The list is not submitted yet, so that state is found in the context
    // and not in the global table.
    ASSERT_TRUE(m_Device->GetCurrentContext()->GetLocalState(buffer->GetResource(), &local));
    EXPECT_EQ(local.current, static_cast<std::uint16_t>(D3D12_RESOURCE_STATE_GENERIC_READ));
    m_Device->DeleteVertexBuffer(engine);
}

// The GPU may still read a buffer that was drawn this frame, so writing all of it takes a new
// resource. A buffer that is no longer in use is written in place.
TEST_F(D3D12Test, WholeMapsOfABufferInUseTakeANewResource)
{
    CreateDrawingDevice();
    VertexBuffer* engine = m_Device->CreateVertexBuffer();
    VertexBufferD3D12* buffer = static_cast<VertexBufferD3D12*>(engine);
    m_Device->UpdateVertexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 256, nullptr, 0);
    ID3D12Resource* first = buffer->GetResource();
    VertexStreamSource stream;
    stream.buffer = engine;
    stream.stride = 16;
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, ChannelAssigns());
    ASSERT_NE(LastCall("IASetVertexBuffers"), nullptr);
    EXPECT_EQ(LastCall("IASetVertexBuffers")->args,
              (std::vector<std::uint64_t>{0, first->GetGPUVirtualAddress(), 256, 16}));
    EXPECT_EQ(LastCall("DrawInstanced")->args, (std::vector<std::uint64_t>{3, 1, 0, 0}));
    // The frame that is being recorded will finish with the next fence value, so the buffer is
    // marked with the current value plus one. It counts as in use until the fence gets there.
    EXPECT_EQ(buffer->GetLastUse(), m_Device->GetFrameFence().GetValue() + 1);

    // Drawn this frame: a whole map discards into a new resource.
    ASSERT_NE(m_Device->BeginWriteVertices(engine, 0, 0), nullptr);
    m_Device->EndWriteVertices(engine, 256);
    ID3D12Resource* second = buffer->GetResource();
    EXPECT_NE(second, first);
    // Once the GPU is past that frame the resource is written in place.
    m_Device->PresentFrame(nullptr);
    ASSERT_NE(m_Device->BeginWriteVertices(engine, 0, 256), nullptr);
    m_Device->EndWriteVertices(engine, 256);
    EXPECT_EQ(buffer->GetResource(), second);

    // A partial map: the address plus the offset, unmapped with exactly the written range.
    void* base = nullptr;
    // Mapped and unmapped directly to learn the base address the next check adds the offset to.
    // The pair is balanced, so the map count checked below can still reach 0.
    ASSERT_TRUE(SUCCEEDED(second->Map(0, nullptr, &base)));
    second->Unmap(0, nullptr);
    // Offset 16 and length 64 give the range [16, 80). The unmap has to report exactly this range
    // as written, and afterwards the buffer's own begin and end meet again, meaning that no write
    // is open.
    std::uint8_t* at = static_cast<std::uint8_t*>(m_Device->BeginWriteVertices(engine, 16, 64));
    EXPECT_EQ(at, static_cast<std::uint8_t*>(base) + 16);
    EXPECT_EQ(buffer->GetWriteBegin(), 16u);
    EXPECT_EQ(buffer->GetWriteEnd(), 80u);
    m_Device->EndWriteVertices(engine, 64);
    ASSERT_FALSE(second->GetWrittenRanges().empty());
    EXPECT_EQ(second->GetWrittenRanges().back().Begin, 16u);
    EXPECT_EQ(second->GetWrittenRanges().back().End, 80u);
    EXPECT_EQ(buffer->GetWriteBegin(), buffer->GetWriteEnd());
    EXPECT_EQ(second->GetMapCount(), 0);
    // Outside the buffer: refused.
    testing::internal::CaptureStdout();
    // 240 + 64 = 304 lies beyond the 256 bytes. The request is refused before anything is mapped,
    // and the message names the range it worked out.
    EXPECT_EQ(m_Device->BeginWriteVertices(engine, 240, 64), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "d3d12: mapping [240, 304) is outside a buffer of size 256\n");
    m_Device->DeleteVertexBuffer(engine);
}

// Forces a creation and then a map to fail. The whole log is compared at the end, so calls that
// should stay silent are checked along with those that should write.
TEST_F(D3D12Test, AFailedBufferCreationLeavesNoResourceAndRefusesMaps)
{
    CreateDevice();
    IndexBuffer* engine = m_Device->CreateIndexBuffer();
    IndexBufferD3D12* buffer = static_cast<IndexBufferD3D12*>(engine);
    testing::internal::CaptureStdout();
    // The failure applies to the next creation only. The second UpdateIndexBuffer below, with the
    // same arguments, therefore succeeds, which also shows that a failed buffer can be filled
    // later.
    SetD3D11NextResultForTests("CreateCommittedResource", E_OUTOFMEMORY);
    m_Device->UpdateIndexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 128, nullptr, 0);
    EXPECT_EQ(buffer->GetResource(), nullptr);
    EXPECT_EQ(buffer->GetD3D12Mode(), kD3D12BufferModeReleased);
    EXPECT_EQ(buffer->GetNativeSize(), 0);
    EXPECT_EQ(m_Device->BeginWriteIndices(engine, 0, 8), nullptr);
    // Ends a write that was not begun. It must do nothing and log nothing, because callers may end
    // a write without looking at the pointer they got.
    m_Device->EndWriteIndices(engine, 8);
    // A failed map of an existing buffer is reported with its result.
    m_Device->UpdateIndexBuffer(engine, kGfxBufferModeDynamic, kGfxBufferModeStatic, 128, nullptr, 0);
    ASSERT_NE(buffer->GetResource(), nullptr);
    SetD3D11NextResultForTests("Map", E_FAIL);
    EXPECT_EQ(m_Device->BeginWriteIndices(engine, 4, 8), nullptr);
    // The line is formatted at run time because it contains the address of the resource, and the
    // look of %p differs between platforms.
    char expected[160];
    std::snprintf(expected, sizeof(expected), "d3d12: failed to map buffer %p of size %i [0x%X].\n",
                  static_cast<void*>(buffer->GetResource()), 128, 0x80004005u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("d3d12: failed to create a buffer of size 128 [0x8007000E]\n"
                          "d3d12: attempting to map a null buffer\n") +
                  expected);
    // Deleting hands the resource to the frame fence's queue.
    const std::size_t deferred = GetDeferredReleaseCount();
    m_Device->DeleteIndexBuffer(engine);
    EXPECT_EQ(GetDeferredReleaseCount(), deferred + 1);
}
// A program text consists of a profile, a marker, eight letters for four counts and then the
// bytecode. The cases show which parts are read before a text is given up: the profile class is
// kept even when the counts are missing.
TEST_F(D3D12Test, ProgramTextsGiveProfileCountsAndBytecode)
{
    CreateDevice();
    // Counts b,a a,c a,a a,a: 16 views, 2 constant buffers; the bytecode may be broken by
    // line breaks, spaces and bytes above 0x7F.
    GpuProgramD3D12 program(kShaderVertex, "vs_5_0#root12:baacaaaa#ab cd\nef\xC3\xA9pp");
    EXPECT_TRUE(program.Parsed());
    EXPECT_EQ(program.GetType(), kShaderVertex);
    EXPECT_EQ(program.GetProfileClass(), GpuProgramD3D12::kProfile50);
    EXPECT_EQ(program.shaderResourceCount, 16);
    EXPECT_EQ(program.constantBufferCount, 2);
    EXPECT_EQ(program.samplerCount, 0);
    EXPECT_EQ(program.randomWriteCount, 0);
    EXPECT_EQ(program.GetBytecode(), (std::vector<std::uint8_t>{0x01, 0x23, 0x45, 0xFF}));
    EXPECT_EQ(program.bytecode.BytecodeLength, 4u);
    // The bytecode descriptor points into the program's own vector, so it is valid for as long as
    // the program exists and its vector is left unchanged.
    EXPECT_EQ(program.bytecode.pShaderBytecode, program.GetBytecode().data());

    const struct
    {
        const char* text;
        int profileClass;
        bool parsed;
    } kCases[] = {{"ps_4_0_level_9_1 root12:aaaaaaaa abcd", GpuProgramD3D12::kProfileLevel91, true},
                  {"ps_4_0_level_9_3 root12:aaaaaaaa abcd", GpuProgramD3D12::kProfileLevel93, true},
                  {"ps_dx11 root12:aaaaaaaa abcd", GpuProgramD3D12::kProfile40, true},
                  {"ps_4_0 root12:aaaaaaaa abcd", GpuProgramD3D12::kProfile40, true},
                  {"ps_6_0 root12:aaaaaaaa abcd", 0, false},                    // unknown profile
                  {"ps_5_0 abcdefgh abcd", GpuProgramD3D12::kProfile50, false}, // no "root12:"
                  {"ps_5_0 root12:ba", GpuProgramD3D12::kProfile50, false},     // ends within the counts
                  {"p", 0, false}};
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.text);
        GpuProgramD3D12 other(kShaderFragment, entry.text);
        EXPECT_EQ(other.Parsed(), entry.parsed);
        EXPECT_EQ(other.GetProfileClass(), entry.profileClass);
        // A text that fails at any point must leave no bytecode and no counts behind, whatever had
        // been read by then.
        EXPECT_EQ(other.GetBytecode().empty(), !entry.parsed);
        if (!entry.parsed)
        {
            EXPECT_EQ(other.bytecode.pShaderBytecode, nullptr);
            EXPECT_EQ(other.shaderResourceCount + other.constantBufferCount + other.samplerCount, 0);
        }
    }
    // An odd letter at the end is dropped.
    EXPECT_EQ(GpuProgramD3D12(kShaderFragment, "ps_5_0 root12:aaaaaaaa abc").GetBytecode().size(), 1u);
}

// A program that needs more bindings than the hardware tier allows is reported but still made. The
// first part uses tier 2, the second a device whose tier is set to 1.
TEST_F(D3D12Test, ProgramsBeyondTheBindingTierAreLoggedAndStillMade)
{
    CreateDevice();
    ASSERT_EQ(GetD3D12ResourceBindingTier(), 2u);
    testing::internal::CaptureStdout();
    std::unique_ptr<GpuProgramD3D12> program(
        CreateGpuProgramD3D12(kShaderFragment, "ps_5_0 root12:aaapaaaa abcd"));
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_NE(program, nullptr);
    // The second pair of letters, "ap", stands for 0 x 16 + 15 = 15 constant buffers, one more
    // than the 14 of the limit.
    EXPECT_EQ(program->constantBufferCount, 15);
    EXPECT_NE(log.find("Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: 15."),
              std::string::npos);
    EXPECT_FALSE(program->GetBytecode().empty());

    // Tier 1: only the first exceeded limit is reported.
    m_Device.reset();
    SetGfxDevice(m_Previous);
    D3D12FeatureSupport support;
    support.resourceBindingTier = 1;
    SetD3D12FeatureSupportForTests(support);
    CreateDevice();
    testing::internal::CaptureStdout();
    // This text exceeds two limits, with 12 x 16 + 8 = 200 views and 15 buffers, while the next
    // two exceed one each. 17 samplers come from "bb", which is 1 x 16 + 1.
    GpuProgramD3D12 both(kShaderFragment, "ps_5_0 root12:miapaaaa abcd"); // 200 views, 15 buffers
    GpuProgramD3D12 views(kShaderFragment, "ps_5_0 root12:miaaaaaa abcd");
    GpuProgramD3D12 samplers(kShaderFragment, "ps_5_0 root12:aaaabbaa abcd");
    log = testing::internal::GetCapturedStdout();
    // Put back to the defaults right after use, since the setting belongs to the process and the
    // devices of later tests would otherwise report tier 1.
    SetD3D12FeatureSupportForTests(D3D12FeatureSupport());
    EXPECT_NE(log.find("tier 1 only supports 14 CBVs per shader stage. Shader uses: 15."), std::string::npos);
    EXPECT_NE(log.find("tier 1 only supports 128 SRVs per shader stage. Shader uses: 200."),
              std::string::npos);
    EXPECT_NE(log.find("tier 1 only supports 16 samplers per shader stage. Shader uses: 17."),
              std::string::npos);
    // The search starts one character behind the first "SRVs", so it finds only a second message
    // of that kind. None may be there: the program over both limits reports its buffers and stops.
    EXPECT_EQ(log.find("SRVs per shader stage. Shader uses: 200.", log.find("SRVs") + 1), std::string::npos);
}

// Follows a parameter value from the stream of the caller into the shadow of its constant buffer,
// and then destroys the program while it is bound.
TEST_F(D3D12Test, AppliedProgramsWriteIntoTheShadowsAndDestroyLate)
{
    CreateDevice();
    GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderVertex, "vs_5_0 root12:aaabaaaa abcd");
    GpuProgramParameters params;
    params.AddConstantBuffer(9, 32, 0);
    params.AddValueParam(4, 1, 3, 1234, 0); // integers: truncated; three columns
    // The parameters have to be complete before GetValuesSize is asked, as the stream below is
    // sized from it.
    params.MakeReady();
    const float values[4] = {1.9f, -2.5f, 7.0f, 99.0f};
    std::vector<std::uint8_t> stream(params.GetValuesSize() + 64, 0);
    std::memcpy(stream.data(), values, 16);
    // The three arrays run in parallel and are indexed by shader type. Entries left null mean that
    // the stage has no program.
    GpuProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    const GpuProgramParameters* allParams[kShaderTypeCount] = {};
    allParams[kShaderVertex] = &params;
    uint8_t* buffers[kShaderTypeCount] = {};
    buffers[kShaderVertex] = stream.data();
    m_Device->SetShadersThreadable(programs, allParams, buffers);
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    D3D12ConstantBufferShadow* shadow = m_Device->GetConstantBufferShadows().at((32u << 16) | 9u);
    ASSERT_NE(shadow, nullptr);
    std::int32_t written[4];
    // The value starts at byte 4 of the buffer. Four integers are read although three were
    // written, so that the fourth shows whether the write went beyond its 12 bytes.
    std::memcpy(written, shadow->data + 4, 16);
    EXPECT_EQ(written[0], 1);
    // The conversion cuts off towards zero, so -2.5 becomes -2 and not -3.
    EXPECT_EQ(written[1], -2);
    EXPECT_EQ(written[2], 7);
    EXPECT_EQ(written[3], 0); // three columns: 12 bytes
    ASSERT_EQ(program->constantBuffers.size(), 1u);
    EXPECT_EQ(program->constantBuffers[0].nameID, 9);

    const std::size_t deferred = GetDeferredReleaseCount();
    // A bound program has to leave the stage before it goes, or the next draw would use it. Its
    // release waits in the deferred queue, because lists in flight may still refer to it.
    m_Device->DestroyGpuProgram(program);
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_EQ(GetDeferredReleaseCount(), deferred + 1);
}
// The engine's layout lists the channels a mesh has, while a program may read any of the eight.
// The declaration therefore describes all eight, and the missing ones point at some valid place.
TEST_F(D3D12Test, DeclarationsDeclareEveryChannelAndSkinningAddsBones)
{
    CreateDevice();
    // vertex, normal, uv0 as floats at 0, 12 and 24 of stream 0.
    std::uint8_t layout[32] = {};
    const std::uint8_t vertex[4] = {0, 0, 0, 3}, normal[4] = {0, 12, 0, 3}, uv0[4] = {0, 24, 0, 2};
    std::memcpy(layout + 0, vertex, 4);
    std::memcpy(layout + 4, normal, 4);
    std::memcpy(layout + 12, uv0, 4);
    VertexDeclaration* engine =
        m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout));
    ASSERT_NE(engine, nullptr);
    // The same layout gives the same object, so a declaration can be compared by pointer and is
    // built once.
    EXPECT_EQ(m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout)), engine);
    const VertexDeclarationD3D12* declaration = dynamic_cast<const VertexDeclarationD3D12*>(engine);
    ASSERT_NE(declaration, nullptr);
    const dynamic_array<D3D12_INPUT_ELEMENT_DESC>& elements = declaration->GetElements();
    ASSERT_EQ(elements.size(), 8u);
    EXPECT_STREQ(elements[0].SemanticName, "POSITION");
    EXPECT_EQ(elements[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(elements[0].AlignedByteOffset, 0u);
    EXPECT_STREQ(elements[1].SemanticName, "NORMAL");
    EXPECT_EQ(elements[1].AlignedByteOffset, 12u);
    EXPECT_STREQ(elements[3].SemanticName, "TEXCOORD");
    EXPECT_EQ(elements[3].SemanticIndex, 0u);
    EXPECT_EQ(elements[3].Format, DXGI_FORMAT_R32G32_FLOAT);
    EXPECT_EQ(elements[3].AlignedByteOffset, 24u);
    // These are the channels the layout leaves out. They read four bytes at offset 0 of stream 0,
    // which exist in any case; their values are not meaningful to the program.
    for (int i : {2, 4, 5, 6, 7})
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(elements[i].AlignedByteOffset, 0u);
        EXPECT_EQ(elements[i].InputSlot, 0u);
    }
    EXPECT_STREQ(elements[7].SemanticName, "TANGENT");
    // The pipeline's input layout: the plain elements, or with the bone stream in slot 1.
    EXPECT_EQ(declaration->GetInputLayout(0).NumElements, 8u);
    EXPECT_EQ(declaration->GetInputLayout(1).NumElements, 9u);
    // Four bones need weights and indices, so two elements join the eight. One bone needs indices
    // only, which makes 9, and a count of 3 is not supported and gives the plain layout.
    const D3D12_INPUT_LAYOUT_DESC four = declaration->GetInputLayout(4);
    ASSERT_EQ(four.NumElements, 10u);
    const D3D12_INPUT_ELEMENT_DESC* bones =
        static_cast<const D3D12_INPUT_ELEMENT_DESC*>(four.pInputElementDescs);
    EXPECT_STREQ(bones[9].SemanticName, "BLENDINDICES");
    EXPECT_EQ(bones[9].Format, DXGI_FORMAT_R32G32B32A32_SINT);
    // Four float weights take 16 bytes, so the indices start there. Slot 1 keeps both apart from
    // the mesh's own data in slot 0.
    EXPECT_EQ(bones[9].AlignedByteOffset, 16u);
    EXPECT_EQ(bones[9].InputSlot, 1u);
    EXPECT_EQ(declaration->GetInputLayout(4).pInputElementDescs, four.pInputElementDescs); // kept
    EXPECT_EQ(declaration->GetInputLayout(3).NumElements, 8u);

    // A half-float position of three components has no format.
    const std::uint8_t half[4] = {0, 0, 1, 3};
    std::memcpy(layout, half, 4);
    testing::internal::CaptureStdout();
    const VertexDeclarationD3D12* odd = dynamic_cast<const VertexDeclarationD3D12*>(
        m_Device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsLayout*>(layout)));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("d3d12: no matching vertex declaration type!"),
              std::string::npos);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetElements()[0].Format, DXGI_FORMAT_UNKNOWN);
}

// The index of a skinning program is the channel set plus four for each step in the bone count (1,
// 2, 4). The sets 0x01, 0x03, 0x83 and 0x81 have the places 0 to 3, so 0x03 with 2 bones gives 1 +
// 4 = 5, and 0x81 with 4 bones gives 3 + 8 = 11.
TEST_F(D3D12Test, SkinningEntriesFollowTheChannelSetAndBones)
{
    const struct
    {
        std::uint32_t mask;
        int bones;
        int index;
        // The output stride is the sum of the channels: 12 bytes for the position, 12 for the
        // normal and 16 for the tangent. The set 0x83 has all three and gives 40, 0x81 has no
        // normal and gives 28.
        int stride;
    } kCases[] = {{0x01, 1, 0, 12}, {0x03, 2, 5, 24}, {0x83, 4, 10, 40}, {0x81, 4, 11, 28}, {0x81, 1, 3, 28}};
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.mask);
        const D3D12SkinningEntry chosen = SelectD3D12SkinningEntry(entry.mask, entry.bones);
        EXPECT_EQ(chosen.index, entry.index);
        EXPECT_EQ(chosen.stride, entry.stride);
    }
    testing::internal::CaptureStdout();
    // The mask 0x07 contains a channel that skinning does not write. The choice falls back to the
    // position alone for the same bone count: place 0 + 4 for two bones, with a stride of 12.
    const D3D12SkinningEntry fallback = SelectD3D12SkinningEntry(0x07, 2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unsupported vertex format for GPU skinning."),
              std::string::npos);
    EXPECT_EQ(fallback.index, 4);
    EXPECT_EQ(fallback.stride, 12);
}
// Per-object matrices are not in the values passed with the program. They are filled in just
// before the draw from the device's current world matrix, and the inverse is worked out there.
TEST_F(D3D12Test, BeforeADrawTheProgramsGetTheirPerObjectMatrices)
{
    CreateDevice();
    GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderVertex, "vs_5_0 root12:aaabaaaa abcd");
    GpuProgramParameters params;
    // Two matrices of 4 x 4 floats take 64 bytes each and fill the 128 bytes exactly, the second
    // one starting at byte 64.
    params.AddConstantBuffer(5, 128, 0);
    params.AddMatrixParam(0, 0, 100, 4, 4, 0, nullptr, "_Object2World");
    params.AddMatrixParam(64, 0, 101, 4, 4, 0, nullptr, "_World2Object");
    params.MakeReady();
    ASSERT_NE(m_Device->SetConstantBufferInfo(5, 128), nullptr);
    std::vector<std::uint8_t> stream(params.GetValuesSize() + 16, 0);
    // Index 1 is the vertex stage; index 0 belongs to no program here.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* allParams[kShaderTypeCount] = {nullptr, &params};
    uint8_t* buffers[kShaderTypeCount] = {nullptr, stream.data()};
    m_Device->SetShadersThreadable(programs, allParams, buffers);

    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 3) = 5.0f; // a translation along x
    m_Device->SetWorldMatrix(world);
    D3D12ConstantBufferShadow* shadow = m_Device->GetConstantBufferShadows().at((128u << 16) | 5u);
    // Binding the program may already have marked the shadow. Cleared here, the mark checked below
    // must come from BeforeDrawCall.
    shadow->dirty = false;
    m_Device->BeforeDrawCall();
    EXPECT_TRUE(shadow->dirty);
    float written[32];
    std::memcpy(written, shadow->data, sizeof(written));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(written[i], world.GetPtr()[i]) << i;
    // The second matrix starts at float 16, and its element 12 is the x translation, as the
    // matrices are stored by columns. The world matrix moves by 5, so its inverse moves by -5.
    EXPECT_EQ(written[16 + 12], -5.0f); // world-to-object moves back
    m_Device->DestroyGpuProgram(program);
}
// A property list overrides values of the program that is bound. The test mixes one entry that
// fits, one whose target does not fit the buffer and one whose source lies outside the list's
// values.
TEST_F(D3D12Test, PropertyListsWriteIntoTheBoundProgramsShadows)
{
    CreateDevice();
    GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderFragment, "ps_5_0 root12:aaabaaaa abcd");
    GpuProgramParameters params;
    params.AddConstantBuffer(9, 32, 0);
    params.AddValueParam(4, 1, 3, 1234, 0); // an integer vector of three columns at 4
    // A 4 x 4 matrix at byte 16 would end at byte 80, but the buffer has 32 bytes.
    params.AddMatrixParam(16, 0, 1235, 4, 4, 0);
    params.MakeReady();
    std::vector<std::uint8_t> stream(params.GetValuesSize() + 16, 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, nullptr, program};
    const GpuProgramParameters* allParams[kShaderTypeCount] = {nullptr, nullptr, &params};
    uint8_t* buffers[kShaderTypeCount] = {nullptr, nullptr, stream.data()};
    m_Device->SetShadersThreadable(programs, allParams, buffers);

    // The first four floats belong to the vector and the next sixteen to the matrix, which is why
    // the matrix entry has the byte offset 16. Together they make 80 bytes.
    float values[20] = {1.9f, -2.5f, 7.5f, 9.0f};
    for (int i = 0; i < 16; ++i)
        values[4 + i] = static_cast<float>(i);
    ShaderPropertyListEntry entries[3];
    entries[0].nameId = 1234;
    entries[0].columnCount = 3; // only the first value, then zeros
    entries[1].nameId = 1235;
    entries[1].kind = kShaderPropertyMatrix;
    entries[1].valueOffset = 16;
    entries[2].nameId = 1234;
    entries[2].valueOffset = 72; // beyond the values: skipped
    ShaderPropertyList list;
    list.entries = entries;
    list.count = 3;
    list.values = reinterpret_cast<const std::uint8_t*>(values);
    list.valueSize = sizeof(values);
    D3D12ConstantBufferShadow* shadow = m_Device->GetConstantBufferShadows().at((32u << 16) | 9u);
    // The known pattern makes each written byte visible, zeros included. The cast is needed
    // because the shadow shows its data as read-only to its users.
    std::memset(const_cast<std::uint8_t*>(shadow->data), 0x55, 32);
    shadow->dirty = false;
    m_Device->ApplyShaderPropertyList(list);
    EXPECT_TRUE(shadow->dirty);
    std::int32_t ints[4];
    std::memcpy(ints, shadow->data + 4, 16);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(ints[2], 0);
    // These four bytes lie at 16 to 19 of the buffer, directly behind the vector and at the very
    // start of the matrix. The untouched pattern therefore speaks for both: the vector stopped in
    // time and the matrix was not written.
    EXPECT_EQ(ints[3], 0x55555555); // 12 bytes written
    // The matrix parameter at 16 is cut to the shadow's 32 bytes: nothing is written.
    EXPECT_EQ(shadow->data[16], 0x55);
    m_Device->DestroyGpuProgram(program);
}
} // namespace

// ---- textures, surfaces, read-backs, compute and skinning

namespace
{
// What the queue executes: the current context's recorded work runs (copies included).
void RunRecordedWork(GfxDeviceD3D12& device)
{
    device.FlushCommandList(device.GetCurrentContext());
}

// Looks up what was written into a descriptor of the heap type that holds buffer and texture
// views. The tests check for null where a missing view is a possible outcome.
const D3D12DescriptorContent* ViewAt(D3D12_CPU_DESCRIPTOR_HANDLE handle)
{
    return FindD3D12Descriptor(handle, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
}

// Collects all calls of one name in the order in which they were recorded. As with LastCall, the
// pointers lead into the list and last until the next call is recorded.
std::vector<const D3D12Call*> CallsNamed(ID3D12GraphicsCommandList* list, const char* name)
{
    std::vector<const D3D12Call*> found;
    for (const D3D12Call& call : list->GetCalls())
        if (call.name == name)
            found.push_back(&call);
    return found;
}
} // namespace

// Direct3D 12 wants rows in upload memory at multiples of 256 bytes and each subresource at a
// multiple of 512. The cases trace both rules for a plain and for a block-compressed format.
TEST_F(D3D12Test, FootprintsAlignRowsTo256AndPlacementsTo512)
{
    CreateDevice();
    ID3D12Device* device = GetD3D12Device();
    // Level 0 of the first case has rows of 400 bytes at a pitch of 512, and 10 of them end at
    // 5120. Level 1 is 50 x 5 with a pitch of 256 and ends at 5120 + 1280 = 6400, so level 2 moves
    // up to 6656.
    const struct
    {
        DXGI_FORMAT format;
        int width, height, mips;
        std::vector<std::uint64_t> offsets;
        std::vector<UINT> pitches, rows;
        // The last row counts with its own bytes and not with the whole pitch. Level 2 is 25 x 2
        // texels, so the total is 6656 + 256 + 100 = 7012; a buffer sized as rows times pitch
        // would come out larger.
        std::uint64_t total;
    } kCases[] = {
        // 100 x 10 RGBA: 400-byte rows at a 512 pitch; the next level starts on a 512 boundary.
        {DXGI_FORMAT_R8G8B8A8_UNORM,
         100,
         10,
         3,
         {0, 5120, 6656},
         {512, 256, 256},
         {10, 5, 2},
         6656 + 256 + 100},
        // 8 x 8 block-compressed: 2 block rows, then 4 x 4 blocks down to 1 x 1.
        {DXGI_FORMAT_BC1_UNORM, 8, 8, 4, {0, 512, 1024, 1536}, {256, 256, 256, 256}, {2, 1, 1, 1}, 1536 + 8},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.format);
        const D3D12_RESOURCE_DESC desc =
            BuildTexture2DResourceDesc(test.format, test.width, test.height, 1, test.mips, 1, 0, 0, 0, 0);
        std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> layouts(test.mips);
        std::vector<UINT> rows(test.mips);
        std::uint64_t total = 0;
        device->GetCopyableFootprints(&desc, 0, test.mips, 0, layouts.data(), rows.data(), nullptr, &total);
        for (int i = 0; i < test.mips; ++i)
        {
            EXPECT_EQ(layouts[i].Offset, test.offsets[i]) << i;
            EXPECT_EQ(layouts[i].Footprint.RowPitch, test.pitches[i]) << i;
            EXPECT_EQ(rows[i], test.rows[i]) << i;
        }
        EXPECT_EQ(total, test.total);
    }
    // A format without a layout: the total says so.
    D3D12_RESOURCE_DESC unknown = BuildTexture2DResourceDesc(DXGI_FORMAT_UNKNOWN, 4, 4, 1, 1, 1, 0, 0, 0, 0);
    // Starts at 0, so the call has to write the largest 64-bit value itself. That value marks a
    // layout that could not be worked out, and it has to be tested before it is used as a size.
    std::uint64_t total = 0;
    device->GetCopyableFootprints(&unknown, 0, 1, 0, nullptr, nullptr, nullptr, &total);
    EXPECT_EQ(total, ~std::uint64_t(0));
}

// Follows texture data from the caller through upload memory into the resource, for compressed
// levels, for a format that has to be converted and for a part of a level.
TEST_F(D3D12Test, TextureLevelsGoThroughUploadMemoryAndOneCopyEach)
{
    CreateDevice();
    // 8 x 8 DXT1 with 4 mips: 32 + 8 + 8 + 8 bytes; the 2 x 2 and 1 x 1 levels are one block each.
    std::vector<std::uint8_t> data(56);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i + 1);
    m_Device->UploadTexture2D(301, kTexDim2D, data.data(), 56, 8, 8, kTexFormatDXT1, 4, 0, 0, 0);
    ID3D12Resource* texture = static_cast<ID3D12Resource*>(m_Device->GetNativeTexturePointer(301));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDesc().Format, DXGI_FORMAT_BC1_UNORM);
    EXPECT_EQ(texture->GetDesc().MipLevels, 4);
    EXPECT_EQ(texture->GetDebugName(), "Texture2D-301-8x8");
    // One copy for each level. Argument 0 is the destination, 2 its subresource and 8 the offset
    // of the data in the upload buffer; the pointers are read before the work is run below.
    const std::vector<const D3D12Call*> copies = CallsNamed(List(), "CopyTextureRegion");
    ASSERT_EQ(copies.size(), 4u);
    for (std::uint64_t level = 0; level < 4; ++level)
    {
        EXPECT_EQ(copies[level]->args[0], reinterpret_cast<std::uintptr_t>(texture));
        EXPECT_EQ(copies[level]->args[2], level);             // subresource
        EXPECT_EQ(copies[level]->args[8] % 512, 0u) << level; // placement in the upload buffer
    }
    RunRecordedWork(*m_Device);
    // Level 0: two block rows of 16 bytes; levels 2 and 3: one 8-byte 4 x 4 block each.
    EXPECT_EQ(texture->SubresourceMemory(0), std::vector<std::uint8_t>(data.begin(), data.begin() + 32));
    // The levels follow one another in the source at 0, 32, 40 and 48. A level smaller than a
    // block still takes a whole 8-byte block, which is why levels 2 and 3 do not shrink any
    // further.
    EXPECT_EQ(texture->SubresourceMemory(2), std::vector<std::uint8_t>(data.begin() + 40, data.begin() + 48));
    EXPECT_EQ(texture->SubresourceMemory(3), std::vector<std::uint8_t>(data.begin() + 48, data.begin() + 56));
    const TextureD3D12* record = FindTextureD3D12(301);
    ASSERT_NE(record, nullptr);
    const D3D12DescriptorContent* view = ViewAt(record->shaderResourceView.handle);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shaderResource.ViewDimension, D3D12_SRV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(view->shaderResource.Texture.MipLevels, 4u);

    // RGB24 is uploaded as RGBA with opaque alpha.
    const std::uint8_t rgb[6] = {10, 20, 30, 40, 50, 60};
    m_Device->UploadTexture2D(302, kTexDim2D, rgb, 6, 2, 1, kTexFormatRGB24, 1, 0, 0, 0);
    ID3D12Resource* colour = static_cast<ID3D12Resource*>(m_Device->GetNativeTexturePointer(302));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    RunRecordedWork(*m_Device);
    EXPECT_EQ(colour->SubresourceMemory(0), (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));

    // A sub-rectangle lands at its place; one outside the level is refused.
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    // The rectangle is one pixel at (1, 0) of level 0, so bytes 4 to 7 change and the first pixel
    // has to stay. The call after it starts at x = 2 in a texture 2 pixels wide and is refused.
    m_Device->UploadTextureSubData2D(302, pixel, 4, 0, 1, 0, 1, 1, kTexFormatRGBA32, 0);
    RunRecordedWork(*m_Device);
    EXPECT_EQ(colour->SubresourceMemory(0), (std::vector<std::uint8_t>{10, 20, 30, 255, 1, 2, 3, 4}));
    testing::internal::CaptureStdout();
    m_Device->UploadTextureSubData2D(302, pixel, 4, 0, 2, 0, 1, 1, kTexFormatRGBA32, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("is outside mip 0 of texture id=302"),
              std::string::npos);

    // Deleting hands the resource to the frame fence and forgets the id.
    const std::size_t deferred = GetDeferredReleaseCount();
    m_Device->DeleteTexture(301);
    EXPECT_EQ(FindTextureD3D12(301), nullptr);
    EXPECT_EQ(GetDeferredReleaseCount(), deferred + 1);
}

// Covers the upload of each kind of texture and two ways to fail. A wrong dimension is refused
// before a record is made; a format without a counterpart leaves a record whose resource is null.
TEST_F(D3D12Test, TextureFormatsDimensionsAndFailures)
{
    CreateDevice();
    const std::uint8_t data[64 * 4] = {};
    // Upload flag bit 2 asks for BGRA: with sRGB data that is B8G8R8A8_UNORM_SRGB.
    m_Device->UploadTexture2D(311, kTexDim2D, data, 16, 2, 2, kTexFormatRGBA32, 1, 1u << 2, 0, 1);
    ID3D12Resource* bgra = static_cast<ID3D12Resource*>(m_Device->GetNativeTexturePointer(311));
    ASSERT_NE(bgra, nullptr);
    EXPECT_EQ(static_cast<int>(bgra->GetDesc().Format), 91);
    // Another size re-creates the texture.
    m_Device->UploadTexture2D(311, kTexDim2D, data, 64, 4, 4, kTexFormatRGBA32, 1, 1u << 2, 0, 1);
    ID3D12Resource* larger = static_cast<ID3D12Resource*>(m_Device->GetNativeTexturePointer(311));
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger->GetDesc().Width, 4u);

    // A cube map: six faces, named by id and size.
    std::vector<std::uint8_t> faces(6 * 64 * 64 * 4);
    m_Device->UploadTextureCube(7, faces.data(), static_cast<int>(faces.size()), 64 * 64 * 4, 64,
                                kTexFormatRGBA32, 1, 0, 0);
    ID3D12Resource* cube = static_cast<ID3D12Resource*>(m_Device->GetNativeTexturePointer(7));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDebugName(), "TextureCube-7-64x64");
    EXPECT_EQ(cube->GetDesc().DepthOrArraySize, 6);
    // Nothing has been submitted in this test yet, so the list still holds the two uploads of
    // texture 311 along with the six faces of the cube.
    EXPECT_EQ(CallsNamed(List(), "CopyTextureRegion").size(), 2u + 6u);
    // A 3D texture: R8G8B8A8 rows converted at a 256-byte pitch.
    m_Device->UploadTexture3D(312, data, 2 * 2 * 2 * 4, 2, 2, 2, kTexFormatRGBA32, 1, 0);
    ID3D12Resource* volume = static_cast<ID3D12Resource*>(m_Device->GetNativeTexturePointer(312));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetDebugName(), "Texture3D-312-2x2x2");
    ASSERT_NE(LastCall("CopyTextureRegion"), nullptr);

    // Dimension 3 to the 2D upload is an error, nothing is made.
    testing::internal::CaptureStdout();
    m_Device->UploadTexture2D(313, kTexDim3D, data, 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Incorrect texture dimension!"), std::string::npos);
    EXPECT_EQ(FindTextureD3D12(313), nullptr);
    // An unknown format is logged and the creation fails with its line; the record stays.
    testing::internal::CaptureStdout();
    // Format 40 is not in the table of formats. Two lines are expected, one from the choice of the
    // format and one from the creation that fails because of it.
    m_Device->UploadTexture2D(314, kTexDim2D, data, 16, 2, 2, 40, 1, 0, 0, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Invalid argument passed to GetUploadFormat. Returning unknown\n"), std::string::npos);
    EXPECT_NE(log.find("d3d12: failed to create 2D texture id=314 w=2 h=2 mips=1 d3dfmt=0"),
              std::string::npos);
    ASSERT_NE(FindTextureD3D12(314), nullptr);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(314), nullptr);
    // Sampler settings follow SetTextureParams.
    m_Device->SetTextureParams(311, kTexDim2D, 1, 1, 4, 0.5f, false, 0);
    EXPECT_EQ(FindTextureD3D12(311)->sampler.GetKey().filter, 1);
    EXPECT_EQ(FindTextureD3D12(311)->sampler.GetKey().wrap, 1);
}

// The first half checks that records come from a pool that grows by whole blocks. The second half
// deletes a texture while it is bound and expects the slot to be emptied.
TEST_F(D3D12Test, TextureRecordsComeFromBlocksAndBoundTexturesLeaveTheSlots)
{
    CreateDrawingDevice();
    TextureD3D12Pool& pool = TextureD3D12Pool::Get();
    const std::size_t blocks = pool.GetBlockCount();
    std::vector<TextureD3D12*> records;
    // The blocks an earlier run of the process left serve first: records are taken until one
    // more block is made (at most all those blocks hold and one block more).
    for (std::size_t i = 0;
         i < (blocks + 1) * TextureD3D12Pool::kRecordsPerBlock + 1 && pool.GetBlockCount() < blocks + 1; ++i)
        records.push_back(pool.Allocate());
    EXPECT_GE(pool.GetBlockCount(), blocks + 1);
    // The records were taken from the pool without being registered under an id, so they have to
    // be given back by hand.
    for (TextureD3D12* record : records)
        pool.Free(record);

    const std::uint8_t data[16] = {};
    m_Device->UploadTexture2D(321, kTexDim2D, data, 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    GfxTextureParam param;
    param.nameIndex = 3;
    param.samplerUnit = 3;
    param.textureID = 321;
    m_Device->SetTextures(kShaderFragment, 1, &param);
    // The tables hold one entry for each real stage and the shader types start at 1, hence the
    // index minus one. It is a reference, so it shows the slot as it is after the deletion below.
    const D3D12StageBindings& stage = m_Device->GetBindingState().GetTables().stages[kShaderFragment - 1];
    EXPECT_EQ(stage.shaderResources[3].handle.ptr, FindTextureD3D12(321)->shaderResourceView.handle.ptr);
    EXPECT_EQ(stage.shaderResources[3].resource, m_Device->GetNativeTexturePointer(321));
    m_Device->DeleteTexture(321);
    // A deleted texture leaves the null view in its slot, because a draw may still copy the slot's
    // descriptor. The stale handle would describe a resource that is on its way out.
    EXPECT_EQ(stage.shaderResources[3].handle.ptr, GetD3D12NullDescriptors().texture.ptr);
    EXPECT_EQ(stage.shaderResources[3].resource, nullptr);
}

// A renderer's property block over the pass just bound: its texture takes the shader-resource
// slot of the program's texture of that name and dimension, its float reaches the constant
// buffer's shadow; a texture for a name the program lacks binds nothing.
TEST_F(D3D12Test, PropertyBlocksBindTheirTexturesAndWriteTheirValues)
{
    CreateDrawingDevice();
    GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderFragment, "ps_5_0 root12:aaabaaaa abcd");
    GpuProgramParameters params;
    params.AddConstantBuffer(9, 32, 0);
    params.AddValueParam(0, 0, 1, 1234, 0);
    // The program's texture with the name 1236 sits at slot 3. A property block names textures by
    // name, so this entry is what turns the name into a slot.
    params.AddTextureParam(3, 3, 1236, kTexDim2D);
    params.MakeReady();
    std::vector<std::uint8_t> stream(params.GetValuesSize() + 16, 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, nullptr, program};
    const GpuProgramParameters* allParams[kShaderTypeCount] = {nullptr, nullptr, &params};
    uint8_t* buffers[kShaderTypeCount] = {nullptr, nullptr, stream.data()};
    m_Device->SetShadersThreadable(programs, allParams, buffers);
    const std::uint8_t data[16] = {};
    for (TextureID id : {331, 332})
        m_Device->UploadTexture2D(id, kTexDim2D, data, 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    const D3D12StageBindings& stage = m_Device->GetBindingState().GetTables().stages[kShaderFragment - 1];
    // Makes sure that the texture is not in the slot yet, so its later presence is due to the
    // property block.
    ASSERT_NE(stage.shaderResources[3].resource, m_Device->GetNativeTexturePointer(331));

    ShaderLab::FastPropertyName scalar, texture, absent;
    scalar.index = 1234;
    texture.index = 1236;
    absent.index = 1237;
    MaterialPropertyBlock block;
    // The name without a match comes first. It must be passed over and must not keep the two
    // entries after it from being applied.
    block.AddPropertyTexture(absent, kTexDim2D, 332);
    block.AddPropertyTexture(texture, kTexDim2D, 331);
    block.AddPropertyFloat(scalar, 2.5f);
    m_Device->SetMaterialProperties(block);
    EXPECT_EQ(stage.shaderResources[3].resource, m_Device->GetNativeTexturePointer(331));
    // Slot 3 was checked above; these are the slots in front of it, where the unmatched texture
    // might have ended up if its entry were bound by position.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_NE(stage.shaderResources[slot].resource, m_Device->GetNativeTexturePointer(332)) << slot;
    D3D12ConstantBufferShadow* shadow = m_Device->GetConstantBufferShadows().at((32u << 16) | 9u);
    float written;
    std::memcpy(&written, shadow->data, sizeof(written));
    EXPECT_EQ(written, 2.5f);
    m_Device->DestroyGpuProgram(program);
}

// Creates render targets and depth targets and looks at the resources behind them. The middle part
// lets the device fill a mip chain, which happens when the target is left and not when it is
// bound.
TEST_F(D3D12Test, RenderSurfacesAndTheirMipChains)
{
    CreateDrawingDevice();
    // Formats without a resource format are refused.
    EXPECT_FALSE(m_Device->CreateRenderColorSurface(400, 64, 64, 1, 1, kTexDim2D, 4, 0).IsValid());
    // 256 x 128 with mip maps and automatic generation: 9 levels, 8 source views.
    RenderSurfaceHandle target =
        m_Device->CreateRenderColorSurface(401, 256, 128, 1, 1, kTexDim2D, 0, (1u << 1) | (1u << 7));
    ASSERT_TRUE(target.IsValid());
    RenderSurfaceRecordD3D12* surface = AsD3D12Surface(target.object);
    ASSERT_NE(surface->native.resource, nullptr);
    EXPECT_EQ(surface->native.resource->GetDesc().MipLevels, 9);
    EXPECT_EQ(static_cast<int>(surface->native.resource->GetDesc().Format), 27);
    EXPECT_EQ(surface->native.resource->GetDebugName(), "RenderTexture-2D-256x128");
    EXPECT_EQ(surface->mipViews.size(), 8u);
    ASSERT_NE(FindTextureD3D12(401), nullptr);
    // The surface and the texture record with the same id share one resource: drawing goes through
    // the first, sampling through the second.
    EXPECT_EQ(FindTextureD3D12(401)->resource, surface->native.resource);

    RenderSurfaceSetup setup;
    setup.color[0] = target.object;
    m_Device->SetRenderTargets(setup);
    const std::size_t drawsBefore = List()->CountCalls("DrawIndexedInstanced");
    const std::size_t viewportsBefore = CallsNamed(List(), "RSSetViewports").size();
    RenderSurfaceSetup back;
    back.color[0] = m_Device->GetBackBufferColorSurface().object;
    // Switching to the back buffer is what triggers the levels. The counts were taken just before,
    // so the 8 draws and 8 viewports are those of the mip chain.
    m_Device->SetRenderTargets(back);
    EXPECT_EQ(List()->CountCalls("DrawIndexedInstanced") - drawsBefore, 8u);
    const std::vector<const D3D12Call*> viewports = CallsNamed(List(), "RSSetViewports");
    ASSERT_EQ(viewports.size() - viewportsBefore, 8u);
    // Viewport records: count, then x, y, width, height, min, max as float bits.
    auto size = [](const D3D12Call* call, int index)
    {
        float value;
        const std::uint32_t bits = static_cast<std::uint32_t>(call->args[1 + index]);
        std::memcpy(&value, &bits, 4);
        return value;
    };
    EXPECT_EQ(size(viewports[viewportsBefore], 2), 128.0f); // level 1: 128 x 64
    EXPECT_EQ(size(viewports[viewportsBefore], 3), 64.0f);
    // Level 7 is 2 x 1 and level 8 is 1 x 1. The height has to be held at 1, since halving it
    // again would give an empty viewport.
    EXPECT_EQ(size(viewports.back(), 2), 1.0f); // level 8: 1 x 1 (the height stayed 1 from level 7)
    EXPECT_EQ(size(viewports.back(), 3), 1.0f);
    // The source level leaves the render-target state for the draw and comes back.
    const std::vector<const D3D12Call*> barriers = CallsNamed(List(), "ResourceBarrier");
    bool sawLastSource = false;
    // Looks for the barrier that makes level 7 readable, the last level that serves as a source.
    // Argument 1 is the subresource, so a single level changes state while the next one stays a
    // render target.
    for (const D3D12Call* barrier : barriers)
        if (barrier->args[0] == reinterpret_cast<std::uintptr_t>(surface->native.resource) &&
            barrier->args[1] == 7 && barrier->args[3] == D3D12_RESOURCE_STATE_GENERIC_READ)
            sawLastSource = true;
    EXPECT_TRUE(sawLastSource);
    // The blits draw the process's quad.
    const D3D12_VERTEX_BUFFER_VIEW quad = m_Device->GetQuadVertexBufferView(0);
    EXPECT_EQ(quad.SizeInBytes, 80u);
    EXPECT_EQ(quad.StrideInBytes, 20u);
    EXPECT_EQ(m_Device->GetQuadIndexBufferView(0).Format, DXGI_FORMAT_R16_UINT);
    EXPECT_EQ(m_Device->GetQuadIndexBufferView(1).SizeInBytes, 0u);

    // A depth surface without texture denies shader access; a shadow map is 16-bit.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 64, 64, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(depth.IsValid());
    ID3D12Resource* depthResource = AsD3D12Surface(depth.object)->native.resource;
    ASSERT_NE(depthResource, nullptr);
    EXPECT_NE(depthResource->GetDesc().Flags & D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE, 0u);
    EXPECT_EQ(static_cast<int>(depthResource->GetDesc().Format), 44);
    RenderSurfaceHandle shadow = m_Device->CreateRenderDepthSurface(402, 64, 64, 1, kTexDim2D, 2, 1u << 3);
    ASSERT_TRUE(shadow.IsValid());
    EXPECT_EQ(static_cast<int>(AsD3D12Surface(shadow.object)->native.resource->GetDesc().Format), 53);
    EXPECT_NE(FindTextureD3D12(402)->sampler.GetKey().flags & kSamplerFlagComparison, 0);

    const std::size_t deferred = GetDeferredReleaseCount();
    // The handle is passed by reference and comes back empty. The surface and its texture record
    // share one resource, so exactly one entry may join the queue; two would release it twice.
    m_Device->DestroyRenderSurface(target);
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(FindTextureD3D12(401), nullptr);
    EXPECT_EQ(GetDeferredReleaseCount(), deferred + 1);
    m_Device->DestroyRenderSurface(depth);
    m_Device->DestroyRenderSurface(shadow);
}

// The way of a resolve depends on the samples of the source: a multisampled one is resolved, a
// single-sampled one is copied whole. Mismatched surfaces are refused with a message.
TEST_F(D3D12Test, ResolvesCopyOrResolveAndRefuseMismatches)
{
    CreateDrawingDevice();
    RenderSurfaceHandle multi = m_Device->CreateRenderColorSurface(410, 32, 32, 4, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle single = m_Device->CreateRenderColorSurface(411, 32, 32, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle other = m_Device->CreateRenderColorSurface(412, 32, 32, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle small = m_Device->CreateRenderColorSurface(413, 16, 32, 1, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(414, 32, 32, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(multi.IsValid() && single.IsValid() && other.IsValid() && depth.IsValid());
    m_Device->ResolveColorSurface(multi, single);
    const D3D12Call* resolve = LastCall("ResolveSubresource");
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(resolve->args.back(), static_cast<std::uint64_t>(DXGI_FORMAT_R8G8B8A8_UNORM));
    // Both surfaces have one sample, the same size and the same format, as a copy of a whole
    // resource requires.
    m_Device->ResolveColorSurface(single, other);
    const D3D12Call* copy = LastCall("CopyResource");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->args[0], reinterpret_cast<std::uintptr_t>(AsD3D12Surface(other.object)->native.resource));

    const struct
    {
        RenderSurfaceHandle source, destination;
        const char* message;
    } kMismatches[] = {{single, depth, "RenderTexture: Resolving non-color surfaces."},
                       {single, small, "RenderTexture: Resolving surfaces of different sizes."}};
    for (const auto& test : kMismatches)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - kMismatches) << ": " << test.message);
        // The number of recorded calls is compared and not just the resolves, so a refused resolve
        // must not leave even a state transition in the list.
        const std::size_t calls = List()->GetCalls().size();
        testing::internal::CaptureStdout();
        m_Device->ResolveColorSurface(test.source, test.destination);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(test.message), std::string::npos)
            << test.message;
        EXPECT_EQ(List()->GetCalls().size(), calls);
    }
    // The loop goes over pointers, because destroying a surface also empties the caller's handle,
    // and a copy in the list would leave the originals set.
    for (RenderSurfaceHandle* handle : {&multi, &single, &other, &small, &depth})
        m_Device->DestroyRenderSurface(*handle);
}

// The engine counts rows from the bottom and Direct3D from the top, so a read-back has to choose
// its rows from the end and reverse them. The later parts check which formats can be captured.
TEST_F(D3D12Test, CaptureAndReadbackFlipRowsAndChooseFormats)
{
    CreateDrawingDevice();
    // A 4 x 16 target whose row r (top-down) holds the value r in every byte.
    RenderSurfaceHandle target = m_Device->CreateRenderColorSurface(420, 4, 16, 1, 1, kTexDim2D, 0, 0);
    ASSERT_TRUE(target.IsValid());
    ID3D12Resource* resource = AsD3D12Surface(target.object)->native.resource;
    std::vector<std::uint8_t>& pixels = resource->SubresourceMemory(0);
    ASSERT_EQ(pixels.size(), 4u * 4u * 16u);
    // A row has 4 pixels of 4 bytes, so i / 16 is the number of the row. Each byte of the result
    // then tells which row it came from.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i / 16);
    RenderSurfaceSetup setup;
    setup.color[0] = target.object;
    m_Device->SetRenderTargets(setup);
    // 4 x 2 at (0, 0): the bottom two rows (14 and 15); row 15 becomes the image's row 0.
    std::uint8_t captured[4 * 2 * 4] = {};
    // The rectangle starts at the bottom left, so of the 16 rows the last two are meant. Row 15 is
    // the lowest and comes first in the result, filling its bytes 0 to 15; row 14 fills 16 to 31.
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 4, 2, captured));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(captured[i], 15) << i;
    for (int i = 16; i < 32; ++i)
        EXPECT_EQ(captured[i], 14) << i;
    // Outside the target: refused.
    EXPECT_FALSE(m_Device->CaptureScreenshot(2, 0, 4, 2, captured));
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 15, 4, 2, captured));
    // Readback into an image at (1, 1); a rectangle that does not fit the image is refused.
    std::vector<std::uint8_t> image(8 * 4 * 4, 0);
    ImageReference destination(8, 4, 32, kTexFormatARGB32, image.data());
    ASSERT_TRUE(m_Device->ReadbackImage(destination, 0, 0, 4, 2, 1, 1));
    // The image has rows of 8 x 4 = 32 bytes, so pixel (1, 1) starts at byte 32 + 4 = 36. The
    // second row of the rectangle follows one image row further on.
    EXPECT_EQ(image[1 * 32 + 4], 15);
    EXPECT_EQ(image[2 * 32 + 4], 14);
    // Starting at x = 6, four pixels would end at 10, and the image is 8 pixels wide.
    EXPECT_FALSE(m_Device->ReadbackImage(destination, 0, 0, 4, 2, 6, 0));

    // BGRA targets are captured with red and blue put back; half-float ones only read back.
    RenderSurfaceHandle bgra = m_Device->CreateRenderColorSurface(421, 1, 1, 1, 1, kTexDim2D, 20, 0);
    RenderSurfaceHandle half = m_Device->CreateRenderColorSurface(422, 2, 2, 1, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(bgra.IsValid() && half.IsValid());
    // A typeless BGRA render texture is not captured, a B8G8R8A8_UNORM target is.
    setup.color[0] = bgra.object;
    m_Device->SetRenderTargets(setup);
    std::uint8_t one[4] = {};
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 1, 1, one));
    ID3D12Resource* unorm = nullptr;
    D3D12_HEAP_PROPERTIES heap;
    const D3D12_RESOURCE_DESC desc = BuildTexture2DResourceDesc(
        DXGI_FORMAT_B8G8R8A8_UNORM, 1, 1, 1, 1, 1, 0, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 0, 0);
    // The resource is made directly on the device, because the render textures of the engine are
    // typeless. The reference it returns belongs to the test.
    ASSERT_TRUE(SUCCEEDED(
        GetD3D12Device()->CreateCommittedResource(&heap, 0, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                  IID_ID3D12Resource, reinterpret_cast<void**>(&unorm))));
    unorm->SubresourceMemory(0) = {1, 2, 3, 4}; // blue, green, red, alpha
    // A surface built by hand around the resource. It sets only what a capture reads and is a
    // local, so another target has to be bound before the test body ends.
    RenderSurfaceD3D12 swapped;
    swapped.resource = unorm;
    swapped.width = swapped.height = 1;
    swapped.viewFormat = swapped.linearFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
    D3D12RenderTargetSet targets;
    targets.color[0] = &swapped;
    targets.colorCount = 1;
    m_Device->GetBindingState().SetRenderTargets(targets);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 1, 1, one));
    // The source bytes are blue, green, red and alpha. Red and blue change places, while green and
    // alpha stay.
    EXPECT_EQ(std::vector<std::uint8_t>(one, one + 4), (std::vector<std::uint8_t>{3, 2, 1, 4}));
    // The state table knows resources by their address. The entry has to go before the release, or
    // a later resource at the same address would be taken for this one.
    ForgetResource(unorm);
    unorm->Release();
    setup.color[0] = half.object;
    m_Device->SetRenderTargets(setup);
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 2, 2, captured));
    // Filled with 0xEE, so the zero checked below must have been written by the read-back. A pixel
    // of four half floats takes 8 bytes.
    std::vector<std::uint8_t> halfImage(2 * 2 * 8, 0xEE);
    ImageReference halfDestination(2, 2, 16, 17, halfImage.data()); // RGBA half
    EXPECT_TRUE(m_Device->ReadbackImage(halfDestination, 0, 0, 2, 2, 0, 0));
    EXPECT_EQ(halfImage[0], 0); // the target's zeros
    // Each read-back waited once for the GPU and left no read-back buffer behind.
    m_Device->SetRenderTargets(RenderSurfaceSetup());
    for (RenderSurfaceHandle* handle : {&target, &bgra, &half})
        m_Device->DestroyRenderSurface(*handle);
}

// A multisampled target cannot be copied into a read-back buffer or another texture directly. Each
// use therefore has to resolve it first, and the kind of the destination decides between a copy
// and a draw.
TEST_F(D3D12Test, MultisampledTargetsAreResolvedBeforeTheReadAndGrabsCopyOrDraw)
{
    CreateDrawingDevice();
    RenderSurfaceHandle multi = m_Device->CreateRenderColorSurface(430, 8, 8, 4, 1, kTexDim2D, 0, 0);
    RenderSurfaceHandle same = m_Device->CreateRenderColorSurface(431, 8, 8, 1, 1, kTexDim2D, 20, 0);
    RenderSurfaceHandle wide = m_Device->CreateRenderColorSurface(432, 8, 8, 1, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(multi.IsValid() && same.IsValid() && wide.IsValid());
    RenderSurfaceSetup setup;
    setup.color[0] = multi.object;
    m_Device->SetRenderTargets(setup);
    std::uint8_t pixels[4 * 4 * 4];
    // The resolve, copy and wait run in one submission: the list is empty again afterwards.
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 4, 4, pixels));
    EXPECT_EQ(List()->CountCalls("ResolveSubresource"), 0u);

    // Same bits per pixel (RGBA8 into BGRA8): a region copy; another size: a quad.
    m_Device->GrabIntoRenderTexture(same, RenderSurfaceHandle(), 0, 0, 8, 8);
    ASSERT_NE(LastCall("ResolveSubresource"), nullptr);
    const D3D12Call* copy = LastCall("CopyTextureRegion");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->args[0], reinterpret_cast<std::uintptr_t>(AsD3D12Surface(same.object)->native.resource));
    const std::size_t draws = List()->CountCalls("DrawIndexedInstanced");
    // The destination has a pixel of another size, so the hardware has to convert and a quad is
    // drawn. The draws are counted from just before the call.
    m_Device->GrabIntoRenderTexture(wide, RenderSurfaceHandle(), 0, 0, 8, 8);
    EXPECT_EQ(List()->CountCalls("DrawIndexedInstanced"), draws + 1);
    m_Device->SetRenderTargets(RenderSurfaceSetup());
    for (RenderSurfaceHandle* handle : {&multi, &same, &wide})
        m_Device->DestroyRenderSurface(*handle);
}

// Creates the three kinds of compute buffer, checks their views, and then moves a counter and some
// data through them and back to the processor.
TEST_F(D3D12Test, ComputeBuffersHaveTheirViewsCountersAndReadBack)
{
    CreateDevice();
    // 100 elements of 16 bytes make the 1600 that the debug name shows. The views count elements
    // and not bytes, so they have to report 100 with a stride of 16.
    m_Device->CreateComputeBuffer(500, 100, 16, 0);
    ComputeBufferD3D12* structured = m_Device->LookupComputeBuffer(500);
    ASSERT_NE(structured, nullptr);
    ASSERT_NE(structured->buffer->GetResource(), nullptr);
    EXPECT_NE(structured->buffer->GetResource()->GetDesc().Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
              0u);
    EXPECT_EQ(structured->buffer->GetResource()->GetDebugName(), "ComputeBuffer-1600");
    const D3D12DescriptorContent* access = ViewAt(structured->unorderedAccessView.handle);
    const D3D12DescriptorContent* view = ViewAt(structured->shaderResourceView.handle);
    ASSERT_TRUE(access != nullptr && view != nullptr);
    EXPECT_EQ(access->unorderedAccess.Buffer.NumElements, 100u);
    EXPECT_EQ(access->unorderedAccess.Buffer.StructureByteStride, 16u);
    EXPECT_EQ(access->unorderedAccess.Format, DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(access->counter, nullptr);
    EXPECT_EQ(view->shaderResource.Buffer.NumElements, 100u);
    EXPECT_EQ(view->shaderResource.Shader4ComponentMapping, 0x1688u);

    // Eight elements of 4 bytes, 32 bytes in all. A raw view addresses the memory without a
    // structure, which Direct3D expresses by a typeless 32-bit format and the raw flag.
    m_Device->CreateComputeBuffer(501, 8, 4, 1);
    const D3D12DescriptorContent* raw = ViewAt(m_Device->LookupComputeBuffer(501)->shaderResourceView.handle);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->shaderResource.Format, DXGI_FORMAT_R32_TYPELESS);
    EXPECT_EQ(raw->shaderResource.Buffer.Flags, D3D12_BUFFER_SRV_FLAG_RAW);

    // An append buffer's counter starts at 0 and is copied as 4 bytes.
    m_Device->CreateComputeBuffer(502, 4, 4, 2);
    ComputeBufferD3D12* append = m_Device->LookupComputeBuffer(502);
    ASSERT_NE(append->counter, nullptr);
    EXPECT_EQ(ViewAt(append->unorderedAccessView.handle)->counter, append->counter->GetResource());
    const std::uint8_t filled[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    m_Device->SetComputeBufferData(501, filled, sizeof(filled)); // only the buffer's 32 bytes
    // Copies the counter of buffer 502, which is still 0, over the bytes 4 to 7 of buffer 501. The
    // neighbouring bytes hold 0xFF, so the four zeros stand out in the read-back below.
    m_Device->CopyComputeBufferCount(502, 501, 4);
    const D3D12Call* copy = LastCall("CopyBufferRegion");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->args,
              (std::vector<std::uint64_t>{
                  reinterpret_cast<std::uintptr_t>(m_Device->LookupComputeBuffer(501)->buffer->GetResource()),
                  4, reinterpret_cast<std::uintptr_t>(append->counter->GetResource()), 0, 4}));
    // Reading back more than the buffer holds copies only the buffer's size.
    std::uint8_t back[48];
    // The array is larger than the buffer, and its bytes from 32 on have to keep this pattern.
    // Byte 12 must turn to 0, because just the first twelve bytes uploaded were 0xFF.
    std::memset(back, 0xAB, sizeof(back));
    m_Device->GetComputeBufferData(501, back, sizeof(back));
    EXPECT_EQ(std::vector<std::uint8_t>(back, back + 12),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(back[12], 0);
    EXPECT_EQ(back[32], 0xAB);
    EXPECT_EQ(back[47], 0xAB);
    // A count past the destination's end is refused.
    testing::internal::CaptureStdout();
    const std::size_t copies = List()->CountCalls("CopyBufferRegion");
    // The counter takes 4 bytes, so it would end at 30 + 4 = 34 in a buffer of 32. The copy is
    // refused as a whole and not shortened.
    m_Device->CopyComputeBufferCount(502, 501, 30);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("does not fit compute buffer 501"),
              std::string::npos);
    EXPECT_EQ(List()->CountCalls("CopyBufferRegion"), copies);

    const std::size_t deferred = GetDeferredReleaseCount();
    m_Device->DestroyComputeBuffer(502);
    EXPECT_EQ(m_Device->LookupComputeBuffer(502), nullptr);
    EXPECT_EQ(GetDeferredReleaseCount(), deferred + 2); // the buffer and its counter
}

// A dispatch chooses its root layout from the highest slots that are bound. The test dispatches
// twice with different bindings and then checks what the destruction of the parts leaves behind.
TEST_F(D3D12Test, DispatchesBuildTheirKeyFromTheBindingBlock)
{
    CreateDevice();
    const std::uint8_t code[] = {1, 2, 3, 4};
    ComputeProgramHandle program = m_Device->CreateComputeProgram(code, sizeof(code));
    ASSERT_TRUE(program.IsValid());
    const std::uint32_t sizes[3] = {16, 16, 16};
    ConstantBufferHandle buffers[3];
    m_Device->CreateComputeConstantBuffers(3, sizes, buffers);
    const int slots[3] = {0, 1, 2};
    const std::uint32_t offsets[3] = {0, 16, 32};
    std::uint8_t data[48];
    for (int i = 0; i < 48; ++i)
        data[i] = static_cast<std::uint8_t>(i);
    // The mask 0x7 marks all three buffers as changed. Each takes 16 bytes from its own offset, so
    // the second one starts with the value 16.
    m_Device->UpdateComputeConstantBuffers(3, buffers, 0x7, sizeof(data), data, sizes, offsets, slots);
    const D3D12ConstantBufferShadow* second = static_cast<D3D12ConstantBufferShadow*>(buffers[1].object);
    EXPECT_EQ(second->data[0], 16);
    m_Device->CreateComputeBuffer(510, 4, 4, 0);
    const ComputeBufferID outputs[1] = {510};
    const std::uint32_t outputSlots[1] = {1};
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                     1, outputs, nullptr, nullptr, outputSlots, nullptr);
    m_Device->DispatchComputeProgram(program, 2, 3, 4);
    EXPECT_EQ(LastCall("Dispatch")->args, (std::vector<std::uint64_t>{2, 3, 4}));
    // Slots 0 to 2 give a count of 3 constant buffers. The output sits at slot 1, and a table that
    // reaches slot 1 needs two entries.
    const ShaderResourceLayout& first = m_Device->GetCurrentContext()->GetRecordedComputeState().layout;
    EXPECT_EQ(first.constantBuffers[0], 3);
    EXPECT_EQ(first.randomWrites, 0x80 | 2);

    // A later program binding only slot 0, with a changed mask of 0: no new data, count stays 3.
    data[0] = 99;
    // The mask is 0, so the changed first byte must not reach the buffer, which keeps its 0. The
    // slots the program does not use are emptied, while the count in the layout stays at 3.
    m_Device->UpdateComputeConstantBuffers(1, buffers, 0, sizeof(data), data, sizes, offsets, slots);
    EXPECT_EQ(static_cast<D3D12ConstantBufferShadow*>(buffers[0].object)->data[0], 0);
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                                     0, nullptr, nullptr, nullptr, nullptr, nullptr);
    m_Device->DispatchComputeProgram(program, 1, 1, 1);
    const ShaderResourceLayout& later = m_Device->GetCurrentContext()->GetRecordedComputeState().layout;
    EXPECT_EQ(later.constantBuffers[0], 3);
    EXPECT_EQ(m_Device->GetComputeBindings().tables.stages[0].constantBuffers[1], nullptr);
    // A null program dispatches nothing.
    const std::size_t dispatches = List()->CountCalls("Dispatch");
    m_Device->DispatchComputeProgram(ComputeProgramHandle(), 1, 1, 1);
    EXPECT_EQ(List()->CountCalls("Dispatch"), dispatches);

    // Destroying a bound buffer has to clear its slot too, otherwise the next dispatch would read
    // a shadow that no longer exists.
    m_Device->DestroyComputeConstantBuffers(3, buffers);
    EXPECT_EQ(m_Device->GetComputeBindings().tables.stages[0].constantBuffers[0], nullptr);
    // The program and the pipelines built from it leave through the deferred queue.
    const std::size_t deferred = GetDeferredReleaseCount();
    const std::size_t pipelines = GetComputePipelineCount();
    m_Device->DestroyComputeProgram(program);
    EXPECT_FALSE(program.IsValid());
    // The two dispatches differed in their outputs and so built two pipelines. With the program
    // itself that makes three entries in the deferred queue.
    EXPECT_EQ(GetComputePipelineCount(), pipelines - 2); // two layouts, two pipelines
    EXPECT_EQ(GetDeferredReleaseCount(), deferred + 3);
}

// An indirect draw reads its counts from a buffer on the GPU. The test checks the recorded call,
// the state the buffer is brought into and the range of the arguments.
TEST_F(D3D12Test, IndirectDrawsReadTheirArgumentsFromAComputeBuffer)
{
    CreateDrawingDevice();
    const std::size_t calls = List()->GetCalls().size();
    // The id is not registered at this point, so the draw has to drop out before it records
    // anything.
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 520, 0); // not registered
    EXPECT_EQ(List()->GetCalls().size(), calls);
    m_Device->CreateComputeBuffer(520, 4, 4, 1u << 8);
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 520, 0);
    const D3D12Call* indirect = LastCall("ExecuteIndirect");
    ASSERT_NE(indirect, nullptr);
    ID3D12Resource* arguments = m_Device->LookupComputeBuffer(520)->buffer->GetResource();
    // The arguments are the command signature, the largest number of commands and the buffer. One
    // draw needs four 32-bit values, which explains the stride of 16 and the buffer of 4 x 4
    // bytes.
    EXPECT_EQ(indirect->args[1], 1u);
    EXPECT_EQ(indirect->args[2], reinterpret_cast<std::uintptr_t>(arguments));
    const auto* signature = reinterpret_cast<const ID3D12CommandSignature*>(indirect->args[0]);
    EXPECT_EQ(signature->GetByteStride(), 16u);
    D3D12CommandList::LocalState local;
    // The transition is still inside the open list, so the state is asked from the context. The
    // GPU may read arguments only from a buffer in this state.
    ASSERT_TRUE(m_Device->GetCurrentContext()->GetLocalState(arguments, &local));
    EXPECT_EQ(local.current, static_cast<std::uint16_t>(D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT));
    // Arguments past the buffer's end are refused.
    testing::internal::CaptureStdout();
    // From offset 4 the 16 bytes would end at 20, and the buffer has 16.
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 520, 4);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("do not fit compute buffer 520"),
              std::string::npos);
}

// Skinning on the GPU draws one point for each vertex and writes the result into the destination.
// The test checks the bone buffer first, then the streams, the pipeline and the program that are
// chosen.
TEST_F(D3D12Test, SkinningUploadsBoneRowsAndDrawsPointsIntoTheDestination)
{
    CreateDrawingDevice();
    GPUSkinPoseBuffer* poses = m_Device->CreateSkinPoseBuffer();
    GPUSkinningBufferD3D12* bones = dynamic_cast<GPUSkinningBufferD3D12*>(poses);
    ASSERT_NE(bones, nullptr);
    Matrix4x4f matrices[2];
    matrices[0].SetIdentity();
    matrices[1].SetIdentity();
    matrices[1].Get(0, 3) = 5.0f; // a translation in x
    m_Device->UpdateSkinPoseBuffer(poses, matrices, 2);
    ID3D12Resource* first = bones->bones;
    ASSERT_NE(first, nullptr);
    // A bone is stored as three rows of four floats, the fourth row of its matrix being constant.
    // Two bones take 2 x 48 = 96 bytes.
    EXPECT_EQ(first->GetDesc().Width, 96u);
    RunRecordedWork(*m_Device);
    float rows[24];
    std::memcpy(rows, first->Memory().data(), sizeof(rows));
    EXPECT_EQ(rows[0], 1.0f);
    // Bone 1 starts at float 12, and its first row ends with the x translation, so the 5 is at
    // float 15. The engine keeps its matrices by columns, and the upload has turned them into
    // rows.
    EXPECT_EQ(rows[12 + 3], 5.0f); // bone 1, row 0, column 3
    EXPECT_EQ(ViewAt(bones->view.handle)->shaderResource.Buffer.StructureByteStride, 48u);
    // The same count keeps the buffer; another count replaces it after the frame.
    m_Device->UpdateSkinPoseBuffer(poses, matrices, 2);
    EXPECT_EQ(bones->bones, first);
    const std::size_t deferred = GetDeferredReleaseCount();
    // A smaller count takes a new buffer too, since the view is tied to the number of bones. The
    // old one may still be in use and waits in the queue; the line after the checks goes back to
    // two bones for the draw.
    m_Device->UpdateSkinPoseBuffer(poses, matrices, 1);
    EXPECT_NE(bones->bones, first);
    EXPECT_EQ(GetDeferredReleaseCount(), deferred + 1);
    m_Device->UpdateSkinPoseBuffer(poses, matrices, 2);

    // Vertex and normal with 2 bones: entry 5, 24-byte outputs, influences 16 bytes apart.
    VertexBuffer* source = m_Device->CreateVertexBuffer();
    VertexBuffer* influences = m_Device->CreateVertexBuffer();
    VertexBuffer* destination = m_Device->CreateVertexBuffer();
    // Three vertices with a position and a normal, 12 bytes each. The influences have two weights
    // and two indices, which is 16 bytes for a vertex.
    m_Device->UpdateVertexBuffer(source, kGfxBufferModeStatic, kGfxBufferModeStatic, 3 * 24, nullptr, 0);
    m_Device->UpdateVertexBuffer(influences, kGfxBufferModeStatic, kGfxBufferModeStatic, 3 * 16, nullptr, 0);
    m_Device->UpdateVertexBuffer(destination, kGfxBufferModeStatic, kGfxBufferModeStatic, 3 * 24, nullptr, 0);
    VertexStreamSource stream;
    stream.buffer = source;
    stream.stride = 24;
    m_Device->SkinOnGPU(stream, influences, poses, destination, 3, 2, 0x03, true);
    const D3D12Call* draw = LastCall("DrawInstanced");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->args, (std::vector<std::uint64_t>{3, 1, 0, 0}));
    const std::vector<const D3D12Call*> streams = CallsNamed(List(), "IASetVertexBuffers");
    ASSERT_GE(streams.size(), 2u);
    // The streams are set in this order: the mesh with its stride of 24, then the influences with
    // 16. Both are the last two calls of that name in the list.
    EXPECT_EQ(streams[streams.size() - 2]->args.back(), 24u);
    EXPECT_EQ(streams.back()->args.back(), 16u);
    const ID3D12PipelineState* pipeline = m_Device->GetCurrentContext()->GetRecordedDrawState().pipelineState;
    ASSERT_NE(pipeline, nullptr);
    // This length is entry 5 of the table below, which identifies the chosen program as the one
    // for position and normal with two bones.
    EXPECT_EQ(pipeline->GetGraphicsDesc().VS.BytecodeLength, 1940u);
    EXPECT_EQ(pipeline->GetGraphicsDesc().InputLayout.NumElements, 10u); // 8 channels + weights + indices
    EXPECT_EQ(pipeline->GetGraphicsDesc().PrimitiveTopologyType, D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT);
    // The program table holds the twelve sizes.
    const std::size_t kSizes[12] = {1316, 1564, 1884, 1628, 1692, 1940, 2260, 2004, 2172, 2420, 2740, 2484};
    for (int entry = 0; entry < 12; ++entry)
        EXPECT_EQ(GetD3D12SkinningProgram(entry)->BytecodeLength, kSizes[entry]) << entry;
    // A destination too small for the vertices is not written.
    const std::size_t draws = List()->CountCalls("DrawInstanced");
    // Four vertices of 24 bytes need 96 bytes, and the destination has 72. The draw is left out
    // entirely, since writing past the end would damage other memory.
    m_Device->SkinOnGPU(stream, influences, poses, destination, 4, 2, 0x03, true);
    EXPECT_EQ(List()->CountCalls("DrawInstanced"), draws);
    m_Device->DeleteSkinPoseBuffer(poses);
    for (VertexBuffer* buffer : {source, influences, destination})
        m_Device->DeleteVertexBuffer(buffer);
}

// Works on the command list directly, without the back end in between. Copies are clipped to what
// both resources hold, and they run in their recorded order once the list is executed.
TEST_F(D3D12Test, LayerCopiesRunOnExecutionClippedToBothResources)
{
    CreateDevice();
    ID3D12Device* device = GetD3D12Device();
    D3D12_HEAP_PROPERTIES heap;
    // Makes a resource whose one reference belongs to the caller; they are released at the end. It
    // uses EXPECT and not ASSERT, as an ASSERT cannot be used in a function that returns a value.
    auto make = [device, &heap](const D3D12_RESOURCE_DESC& desc)
    {
        ID3D12Resource* resource = nullptr;
        EXPECT_TRUE(SUCCEEDED(device->CreateCommittedResource(&heap, 0, &desc, D3D12_RESOURCE_STATE_COMMON,
                                                              nullptr, IID_ID3D12Resource,
                                                              reinterpret_cast<void**>(&resource))));
        return resource;
    };
    ID3D12Resource* texture =
        make(BuildTexture2DResourceDesc(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 1, 1, 0, 0, 0, 0));
    ID3D12Resource* small = make(BuildBufferResourceDesc(8, 0, 0));
    ID3D12Resource* large = make(BuildBufferResourceDesc(64, 0, 0));
    for (std::size_t i = 0; i < 64; ++i)
        large->Memory()[i] = static_cast<std::uint8_t>(i);
    ID3D12GraphicsCommandList* list = List();
    // 64 bytes into an 8-byte buffer at 4: only 4 land; nothing runs before execution.
    list->CopyBufferRegion(small, 4, large, 0, 64);
    EXPECT_EQ(small->Memory(), std::vector<std::uint8_t>(8, 0));
    // A footprint row into the texture's last column: the box is clipped to the texture.
    D3D12_TEXTURE_COPY_LOCATION to;
    to.pResource = texture;
    D3D12_TEXTURE_COPY_LOCATION from;
    from.pResource = large;
    from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    from.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, 4, 1, 1, 256};
    // The footprint is four pixels wide, but at column 3 of a 4 x 4 texture one pixel is left. It
    // lands at (3 x 4 + 3) x 4 = 60, so the last four bytes of the texture become 0, 1, 2, 3.
    list->CopyTextureRegion(&to, 3, 3, 0, &from, nullptr);
    // A source box past the texture's end reads nothing outside it.
    D3D12_TEXTURE_COPY_LOCATION back;
    back.pResource = large;
    back.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    back.PlacedFootprint.Offset = 32;
    back.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, 8, 1, 1, 32};
    // The box runs from 3 to 9 in both directions, and the texture ends at 4, so one pixel
    // remains. It is the pixel written by the copy before, which shows that the copies run in
    // order.
    D3D12_BOX box;
    box.left = 3;
    box.top = 3;
    box.right = 9;
    box.bottom = 9;
    box.back = 1;
    list->CopyTextureRegion(&back, 0, 0, 0, &to, &box);
    RunRecordedWork(*m_Device);
    EXPECT_EQ(small->Memory(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 2, 3}));
    const std::vector<std::uint8_t>& pixels = texture->SubresourceMemory(0);
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + 60, pixels.end()),
              (std::vector<std::uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 60),
              std::vector<std::uint8_t>(60, 0));
    // The clipped read-back: one pixel (the texture's last) at offset 32; the rest untouched.
    EXPECT_EQ(std::vector<std::uint8_t>(large->Memory().begin() + 32, large->Memory().begin() + 40),
              (std::vector<std::uint8_t>{0, 1, 2, 3, 36, 37, 38, 39}));

    // Command signatures: a stride is needed; creation failures can be injected.
    ID3D12CommandSignature* signature = nullptr;
    D3D12_COMMAND_SIGNATURE_DESC desc;
    // The description still has a stride of 0, which is refused. The second attempt has a stride,
    // so its failure is the injected one, and the output pointer has to stay null.
    EXPECT_EQ(device->CreateCommandSignature(&desc, nullptr, IID_ID3D12CommandSignature,
                                             reinterpret_cast<void**>(&signature)),
              E_INVALIDARG);
    desc.ByteStride = 16;
    SetD3D11NextResultForTests("CreateCommandSignature", E_OUTOFMEMORY);
    EXPECT_EQ(device->CreateCommandSignature(&desc, nullptr, IID_ID3D12CommandSignature,
                                             reinterpret_cast<void**>(&signature)),
              E_OUTOFMEMORY);
    EXPECT_EQ(signature, nullptr);
    // The work that used these resources has been executed above, so no recorded copy refers to
    // them any more when they go.
    for (ID3D12Resource* resource : {texture, small, large})
        resource->Release();
}

// A program can name a compute buffer as a parameter. The value in the stream is then the buffer's
// id, and binding the program has to put the view of that buffer into the slot.
TEST_F(D3D12Test, ProgramBufferParametersBindComputeBufferViews)
{
    CreateDevice();
    m_Device->CreateComputeBuffer(530, 8, 16, 0);
    GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderVertex, "vs_5_0 root12:aaabaaaa abcd");
    GpuProgramParameters params;
    params.AddBufferParam(5, 77);
    params.MakeReady();
    std::vector<std::uint8_t> stream(params.GetValuesSize() + 16, 0);
    const std::int32_t id = 530;
    // The id is written into the last four bytes of the values, where the value of this one
    // parameter lies. The vector is a little longer than the values, so the position is worked out
    // from GetValuesSize and not from the vector's end.
    std::memcpy(stream.data() + params.GetValuesSize() - 4, &id, 4);
    GpuProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = program;
    const GpuProgramParameters* allParams[kShaderTypeCount] = {};
    allParams[kShaderVertex] = &params;
    uint8_t* buffers[kShaderTypeCount] = {};
    buffers[kShaderVertex] = stream.data();
    m_Device->SetShadersThreadable(programs, allParams, buffers);
    // Bound by reference, so the same variable shows the slot after the second binding below.
    const D3D12ShaderResourceSlot& slot =
        m_Device->GetBindingState().GetTables().stages[kShaderVertex - 1].shaderResources[5];
    EXPECT_EQ(slot.handle.ptr, m_Device->LookupComputeBuffer(530)->shaderResourceView.handle.ptr);
    EXPECT_EQ(m_Device->GetBindingState().GetBufferID(kShaderVertex, 5), 530);
    // An id that is not registered binds the null view.
    m_Device->SetComputeBufferForStage(kShaderVertex, 5, 531);
    EXPECT_EQ(slot.handle.ptr, GetD3D12NullDescriptors().texture.ptr);
    m_Device->DestroyGpuProgram(program);
}
