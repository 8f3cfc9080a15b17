#include "Platform/Win32/Module.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

#include <memory>

using namespace d3d;

namespace
{
void SetArguments(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "zelva_runner");
    SetupArgv(static_cast<int>(arguments.size()), arguments.data());
}

win32::LRESULT Proc(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

class D3D12Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetArguments({});
        gD3DGpuIndex = -1;
        gD3DAdapterIndex = 0;
        SetMaxSampleCountForTests(8);
        // Two outputs on the first adapter, so that "adapter" 1 names one.
        AdapterDesc adapter;
        adapter.description = "test adapter";
        MonitorDesc primary;
        primary.deviceName = "\\\\.\\DISPLAY1";
        primary.modes = {{1280, 720, 60, 1, 32}, {1920, 1080, 60, 1, 32}};
        MonitorDesc second = primary;
        second.deviceName = "\\\\.\\DISPLAY2";
        second.primary = false;
        second.desktopRect = {1920, 0, 3200, 1024};
        adapter.monitors = {primary, second};
        SetAdaptersForTests({adapter});
        win32::WindowClass windowClass;
        windowClass.windowProcedure = Proc;
        windowClass.className = u"Test.D3D12Window";
        ASSERT_NE(win32::RegisterClass(windowClass), 0);
        m_Window = win32::CreateWindowEx(0, u"Test.D3D12Window", u"main", 0, 0, 0, 800, 600, nullptr, nullptr,
                                         nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
            SetGfxDevice(m_Previous);
        m_Device.reset();
        CleanupD3D12();
        RegisterDXGIModule();
        RegisterD3D12Module();
        SetMaxSampleCountForTests(8);
        win32::DestroyWindow(m_Window);
        win32::UnregisterClass(u"Test.D3D12Window", nullptr);
        SetAdaptersForTests({});
        SetArguments({});
    }
    void CreateDevice()
    {
        GfxDevice* device = CreateGfxDeviceD3D12();
        ASSERT_NE(device, nullptr);
        m_Device.reset(static_cast<GfxDeviceD3D12*>(device));
        m_Previous = SetGfxDevice(m_Device.get());
    }
    bool Switch(int width, int height, bool exclusive, int samples, int vSync = 1)
    {
        m_Results[0] = m_Results[1] = m_Results[2] = m_Results[3] = -7;
        return SetResolutionD3D12(m_Device.get(), m_Window, width, height, width, height, 60, exclusive,
                                  false, vSync, samples, m_Results);
    }
    SwapChainD3D12& Chain() { return m_Device->GetSwapChain(); }

    win32::HWND m_Window = nullptr;
    std::unique_ptr<GfxDeviceD3D12> m_Device;
    GfxDevice* m_Previous = nullptr;
    int m_Results[4] = {};
};

TEST_F(D3D12Test, LoadingCreatesDeviceQueueAndReadsTheCapabilities)
{
    CreateDevice();
    ASSERT_NE(GetD3D12Device(), nullptr);
    ASSERT_NE(GetD3D12CommandQueue(), nullptr);
    const D3D12_COMMAND_QUEUE_DESC queue = GetD3D12CommandQueue()->GetDesc();
    EXPECT_EQ(queue.Type, D3D12_COMMAND_LIST_TYPE_DIRECT);
    EXPECT_EQ(queue.Flags, D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT);
    EXPECT_EQ(GetD3D12FeatureLevel(), D3D_FEATURE_LEVEL_12_0);
    EXPECT_EQ(GetD3D12ResourceBindingTier(), 2u);
    EXPECT_EQ(GetD3D12DescriptorSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV), 32u);
    EXPECT_EQ(GetD3D12DescriptorSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV), 8u);
    EXPECT_NE(GetD3D12SerializeRootSignature(), nullptr);
    EXPECT_EQ(GetD3D12Factory()->GetCreationFlags(), 0u);
    EXPECT_EQ(GetD3D12Output(), nullptr); // "adapter" 0
    EXPECT_FALSE(IsD3D12DebugLayerEnabled());
    EXPECT_EQ(GetD3D12Device()->GetInfoQueue(), nullptr);
    m_Device.reset();
    SetGfxDevice(m_Previous);
    EXPECT_EQ(GetD3D12Device(), nullptr);
    EXPECT_EQ(GetD3D12Factory(), nullptr);
}

TEST_F(D3D12Test, AdapterOutputWarpAndDebugOptions)
{
    gD3DAdapterIndex = 1;
    ASSERT_TRUE(InitializeD3D12());
    ASSERT_NE(GetD3D12Output(), nullptr);
    EXPECT_EQ(GetD3D12Output()->GetMonitor(), GetMonitorHandle(0, 1));
    CleanupD3D12();

    // The software adapter ignores "gpu" and "adapter" and has no output.
    gD3DGpuIndex = 9;
    SetArguments({"-force-driver-type-warp"});
    ASSERT_TRUE(InitializeD3D12());
    EXPECT_TRUE(GetD3D12Adapter()->IsSoftware());
    EXPECT_EQ(GetD3D12Output(), nullptr);
    CleanupD3D12();

    // A "gpu" index beyond the last adapter fails the load and releases everything.
    SetArguments({});
    EXPECT_FALSE(InitializeD3D12());
    EXPECT_EQ(GetD3D12Factory(), nullptr);
    EXPECT_EQ(GetD3D12Device(), nullptr);

    // The debug layer: a debug factory and the three message identifiers filtered.
    gD3DGpuIndex = 0;
    SetArguments({"-force-d3d12-debug"});
    ASSERT_TRUE(InitializeD3D12());
    EXPECT_EQ(GetD3D12Factory()->GetCreationFlags(), DXGI_CREATE_FACTORY_DEBUG);
    ASSERT_NE(GetD3D12Device()->GetInfoQueue(), nullptr);
    ASSERT_EQ(GetD3D12Device()->GetInfoQueue()->GetStorageFilters().size(), 1u);
    EXPECT_EQ(GetD3D12Device()->GetInfoQueue()->GetStorageFilters()[0], (std::vector<UINT>{820, 821, 679}));
}

TEST_F(D3D12Test, MissingLibrariesFailTheLoad)
{
    for (const char* library : {"d3d12.dll", "dxgi.dll"})
    {
        SCOPED_TRACE(library);
        InitializeD3D12(); // registers our libraries on first use
        CleanupD3D12();
        win32::UnregisterBuiltinModule(library);
        EXPECT_FALSE(InitializeD3D12());
        EXPECT_EQ(CreateGfxDeviceD3D12(), nullptr);
        EXPECT_EQ(GetD3D12Factory(), nullptr);
        RegisterDXGIModule();
        RegisterD3D12Module();
    }
    // A library without the entry points the back end looks up.
    static const win32::BuiltinExport kDebugOnly[] = {
        {"D3D12GetDebugInterface", reinterpret_cast<void*>(&D3D12GetDebugInterface)}, {nullptr, nullptr}};
    win32::RegisterBuiltinModule("d3d12.dll", kDebugOnly);
    EXPECT_FALSE(InitializeD3D12());
    EXPECT_EQ(GetD3D12Adapter(), nullptr);
}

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
        D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_RENDER_TARGET;
        ASSERT_TRUE(GetResourceState(Chain().GetBackBuffer(i), &state));
        EXPECT_EQ(state, D3D12_RESOURCE_STATE_PRESENT);
    }
    // Multisampled: the colour surface is a texture of its own, the resolve surface holds
    // the back buffer.
    RenderSurfaceD3D12* color = Chain().GetColorSurface(0);
    EXPECT_TRUE(color->ownsResource);
    EXPECT_EQ(color->resource->GetDesc().SampleDesc.Count, 4u);
    EXPECT_EQ(color->resource->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_TYPELESS);
    EXPECT_EQ(Chain().GetResolveSurface(0)->resource, Chain().GetBackBuffer(Chain().GetBackBufferIndex()));
    EXPECT_EQ(Chain().GetDepthSurface(0)->resource->GetDesc().Format, DXGI_FORMAT_D24_UNORM_S8_UINT);

    ASSERT_TRUE(Switch(800, 600, false, 3));
    EXPECT_EQ(Chain().GetSampleCount(), 2);
    ASSERT_TRUE(Switch(800, 600, false, 1));
    EXPECT_FALSE(Chain().GetColorSurface(0)->ownsResource);
    EXPECT_EQ(Chain().GetColorSurface(0)->resource, Chain().GetBackBuffer(Chain().GetBackBufferIndex()));
}

TEST_F(D3D12Test, PresentCyclesThroughTheThreeBuffers)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, false, 1, 0));
    for (int frame = 1; frame <= 4; ++frame)
    {
        m_Device->PresentFrame(nullptr);
        EXPECT_EQ(Chain().GetBackBufferIndex(), frame % 3);
        EXPECT_EQ(Chain().GetColorSurface(0)->resource, Chain().GetBackBuffer(frame % 3));
        EXPECT_EQ(static_cast<int>(Chain().GetSwapChain()->GetCurrentBackBufferIndex()), frame % 3);
    }
    EXPECT_EQ(Chain().GetSwapChain()->GetLastPresentFlags(), DXGI_PRESENT_RESTART); // vSync 0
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
    buffer->AddRef();
    ResizeSwapChainD3D12(800, 600); // same size: nothing replaced
    EXPECT_EQ(Chain().GetBackBuffer(0), buffer);
    buffer->Release();

    ResizeSwapChainD3D12(1024, 768);
    DXGI_SWAP_CHAIN_DESC desc;
    Chain().GetSwapChain()->GetDesc(&desc);
    EXPECT_EQ(desc.BufferDesc.Width, 1024u);
    EXPECT_EQ(desc.BufferCount, 3u);
    EXPECT_EQ(Chain().GetBackBuffer(0)->GetDesc().Width, 1024u);
    EXPECT_EQ(Chain().GetColorSurface(0)->width, 1024);
    EXPECT_EQ(Chain().GetDepthSurface(0)->resource->GetDesc().Width, 1024u);
    EXPECT_EQ(Chain().GetColorSurface(0)->resource, Chain().GetBackBuffer(Chain().GetBackBufferIndex()));
}

TEST_F(D3D12Test, ExclusiveFullScreenInAndOut)
{
    CreateDevice();
    ASSERT_TRUE(Switch(800, 600, false, 1));
    IDXGISwapChain3* swapChain = Chain().GetSwapChain();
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
    EXPECT_FALSE(SetResolutionD3D12(&other, m_Window, 800, 600, 800, 600, 60, false, false, 1, 1, m_Results));
    EXPECT_FALSE(
        SetResolutionD3D12(nullptr, m_Window, 800, 600, 800, 600, 60, false, false, 1, 1, m_Results));
}
} // namespace
