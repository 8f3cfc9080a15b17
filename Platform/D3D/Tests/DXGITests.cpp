/*
 * Checks the DXGI layer, and the Direct3D 11 and 12 entry points next to it, against two made-up
 * adapters with three monitors between them. The fixture installs the adapters, then creates a
 * window, a factory and a Direct3D 11 device, from which MakeSwapChain builds the swap chains
 * under test. The tests go from listing outputs and modes to resizing, presenting and full screen,
 * and watch which references keep a buffer alive. Adapters, the factory switch and registered
 * modules are shared by the whole process, so tests that change them put them back. The last two
 * tests do without the fixture and cover module lookup and a record's size.
 */
#include "Platform/D3D/D3D11.h"
#include "Platform/D3D/D3D12.h"
#include "Platform/D3D/DXGI.h"
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Window.h"

#include <gtest/gtest.h>

using namespace d3d;

namespace
{
// Derives the current mode from the rectangle, always at 60 Hz and 32 bits: {1920, 0, 3200, 1024}
// gives 1280 x 1024. That mode is not added to the list, so the list holds exactly what the caller
// passes.
MonitorDesc Monitor(const char* name, win32::Rect rect, bool primary, std::vector<DisplayModeDesc> modes)
{
    MonitorDesc monitor;
    monitor.deviceName = name;
    monitor.desktopRect = rect;
    monitor.primary = primary;
    monitor.currentMode = DisplayModeDesc{static_cast<std::uint32_t>(rect.right - rect.left),
                                          static_cast<std::uint32_t>(rect.bottom - rect.top), 60, 1, 32};
    monitor.modes = std::move(modes);
    return monitor;
}

// Two adapters: the first drives two monitors, the second one.
std::vector<AdapterDesc> TwoAdapters()
{
    AdapterDesc first;
    first.description = "first";
    // 128 MiB. The suffix makes the shift 64 bits wide, which the second adapter's 2ull << 30
    // needs, as it no longer fits a signed 32-bit int.
    first.dedicatedVideoMemory = 128ull << 20;
    first.dedicatedSystemMemory = 0;
    first.sharedSystemMemory = 1ull << 30;
    // Three modes of 32 bits, one of 16 and one of 30, so each format depth selects a different
    // part. 59940/1000 is 59.94 Hz, close to the 60 Hz mode of the same size but distinct from it.
    first.monitors.push_back(Monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true,
                                     {{1920, 1080, 60, 1, 32},
                                      {1280, 720, 60, 1, 32},
                                      {1280, 720, 59940, 1000, 32},
                                      {1024, 768, 60, 1, 16},
                                      {2560, 1440, 144, 1, 30}}));
    first.monitors.push_back(
        Monitor("\\\\.\\DISPLAY2", {1920, 0, 3200, 1024}, false, {{1280, 1024, 75, 1, 32}}));
    AdapterDesc second;
    second.description = "second";
    second.dedicatedVideoMemory = 2ull << 30;
    second.monitors.push_back(
        Monitor("\\\\.\\DISPLAY3", {0, 1080, 800, 1680}, false, {{800, 600, 0, 0, 32}}));
    return {first, second};
}

// Gives each test its own window, factory and device on the two adapters, and takes them down
// again afterwards.
class DXGITest : public ::testing::Test
{
protected:
    static constexpr const char16_t* kClass = u"Test.DXGIWindow";
    static win32::LRESULT Proc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                               win32::LPARAM lParam)
    {
        return win32::DefWindowProc(window, message, wParam, lParam);
    }
    void SetUp() override
    {
        // Installed first, since the factory and the device are created on top of these adapters.
        SetAdaptersForTests(TwoAdapters());
        win32::WindowClass windowClass;
        windowClass.windowProcedure = Proc;
        windowClass.className = kClass;
        // Must succeed each time, which works because TearDown unregisters the class.
        ASSERT_NE(win32::RegisterClass(windowClass), 0);
        // The tests take 640 x 480 as the client size of this window when they ask for buffers of
        // size 0.
        m_Window =
            win32::CreateWindowEx(0, kClass, u"dxgi", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        ASSERT_TRUE(SUCCEEDED(CreateDXGIFactory1(IID_IDXGIFactory, reinterpret_cast<void**>(&m_Factory))));
        ASSERT_TRUE(SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                                D3D11_SDK_VERSION, &m_Device, nullptr, nullptr)));
    }
    void TearDown() override
    {
        // The COM objects go before the window, and the window before its class, because a class
        // can't be unregistered while a window of it exists.
        m_Device->Release();
        m_Factory->Release();
        win32::DestroyWindow(m_Window);
        win32::UnregisterClass(kClass, nullptr);
        SetAdaptersForTests({});
    }
    // Returns a swap chain the caller must release, or null on failure, with the reason left in
    // m_LastResult. The defaults make the plain one-buffer chain; the flip model needs a higher
    // count.
    IDXGISwapChain* MakeSwapChain(UINT count = 1, DXGI_SWAP_EFFECT effect = DXGI_SWAP_EFFECT_DISCARD)
    {
        DXGI_SWAP_CHAIN_DESC desc;
        desc.BufferDesc.Width = 640;
        desc.BufferDesc.Height = 480;
        desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = count;
        desc.OutputWindow = m_Window;
        desc.SwapEffect = effect;
        IDXGISwapChain* swapChain = nullptr;
        m_LastResult = m_Factory->CreateSwapChain(m_Device, &desc, &swapChain);
        return swapChain;
    }
    win32::HWND m_Window = nullptr;
    IDXGIFactory* m_Factory = nullptr;
    ID3D11Device* m_Device = nullptr;
    // Result of the latest MakeSwapChain call, for tests that want to know why they got null.
    HRESULT m_LastResult = S_OK;
};

TEST_F(DXGITest, EachOutputListsItsOwnModesOfTheFormatsDepth)
{
    // An output, a format and the sizes it must list, in the order of the monitor's own list.
    struct Case
    {
        UINT adapter, output;
        DXGI_FORMAT format;
        std::vector<std::pair<UINT, UINT>> sizes;
    };
    // The format matters only by its depth, so the plain and the sRGB format give the same list.
    // 1280 x 720 appears twice because its two refresh rates are separate modes. A depth format
    // can't be displayed and gives an empty list, which still counts as success.
    const Case cases[] = {
        {0, 0, DXGI_FORMAT_R8G8B8A8_UNORM, {{1920, 1080}, {1280, 720}, {1280, 720}}},
        {0, 0, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, {{1920, 1080}, {1280, 720}, {1280, 720}}},
        {0, 0, DXGI_FORMAT_B5G6R5_UNORM, {{1024, 768}}},
        {0, 0, DXGI_FORMAT_R10G10B10A2_UNORM, {{2560, 1440}}},
        {0, 0, DXGI_FORMAT_D24_UNORM_S8_UINT, {}},
        {0, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {{1280, 1024}}},
        {1, 0, DXGI_FORMAT_R8G8B8A8_UNORM, {{800, 600}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "adapter " << c.adapter << " output " << c.output << " format " << c.format);
        IDXGIAdapter* adapter = nullptr;
        ASSERT_EQ(m_Factory->EnumAdapters(c.adapter, &adapter), S_OK);
        IDXGIOutput* output = nullptr;
        ASSERT_EQ(adapter->EnumOutputs(c.output, &output), S_OK);
        // A value no row expects, so a call that forgets to write the count is noticed. With a
        // null buffer the call only counts.
        UINT count = 99;
        ASSERT_EQ(output->GetDisplayModeList(c.format, 0, &count, nullptr), S_OK);
        // Fatal on a mismatch, because the loop below indexes the expected sizes with this count.
        ASSERT_EQ(count, c.sizes.size());
        // One element more than needed keeps data() from being null for the empty list, where the
        // second call would turn into another counting call.
        std::vector<DXGI_MODE_DESC> modes(count + 1);
        ASSERT_EQ(output->GetDisplayModeList(c.format, 0, &count, modes.data()), S_OK);
        for (UINT i = 0; i < count; ++i)
        {
            EXPECT_EQ(modes[i].Width, c.sizes[i].first);
            EXPECT_EQ(modes[i].Height, c.sizes[i].second);
            EXPECT_EQ(modes[i].Format, c.format);
        }
        DXGI_OUTPUT_DESC desc;
        ASSERT_EQ(output->GetDesc(&desc), S_OK);
        // Ties the output to its monitor, so a list from the wrong output can't pass unnoticed.
        EXPECT_EQ(desc.Monitor, GetMonitorHandle(c.adapter, c.output));
        output->Release();
        adapter->Release();
    }
}

TEST_F(DXGITest, ModeListKeepsRefreshRationalsAndReportsAShortBuffer)
{
    IDXGIAdapter* adapter = nullptr;
    ASSERT_EQ(m_Factory->EnumAdapters(0, &adapter), S_OK);
    IDXGIOutput* output = nullptr;
    ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
    DXGI_MODE_DESC modes[3];
    // Room for two of three matching modes: the call reports the shortage and leaves the count at
    // the two it had room for.
    UINT count = 2;
    EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes), DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(count, 2u);
    count = 3;
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, modes), S_OK);
    // The fraction comes through as listed, neither reduced nor rounded to 60.
    EXPECT_EQ(modes[2].RefreshRate.Numerator, 59940u);
    EXPECT_EQ(modes[2].RefreshRate.Denominator, 1000u);
    output->Release();

    // Past the last output and the last adapter: not found.
    EXPECT_EQ(adapter->EnumOutputs(2, &output), DXGI_ERROR_NOT_FOUND);
    // The failed call has to clear the pointer, which until then still held the released output.
    EXPECT_EQ(output, nullptr);
    adapter->Release();
    EXPECT_EQ(m_Factory->EnumAdapters(2, &adapter), DXGI_ERROR_NOT_FOUND);
    // The software adapter has no outputs.
    ASSERT_EQ(m_Factory->EnumWarpAdapter(IID_IDXGIAdapter, reinterpret_cast<void**>(&adapter)), S_OK);
    EXPECT_EQ(adapter->EnumOutputs(0, &output), DXGI_ERROR_NOT_FOUND);
    adapter->Release();
}

// The LUID is what tells adapters apart, so the two must differ.
TEST_F(DXGITest, AdapterDescriptionsCarryMemoryAndDistinctIdentifiers)
{
    DXGI_ADAPTER_DESC descs[2];
    for (UINT i = 0; i < 2; ++i)
    {
        IDXGIAdapter* adapter = nullptr;
        ASSERT_EQ(m_Factory->EnumAdapters(i, &adapter), S_OK);
        ASSERT_EQ(adapter->GetDesc(&descs[i]), S_OK);
        adapter->Release();
    }
    // The narrow text of the adapter arrives as wide characters; the first letter also shows that
    // index 0 is the adapter called "first".
    EXPECT_EQ(descs[0].Description[0], u'f');
    EXPECT_EQ(descs[0].DedicatedVideoMemory, 128ull << 20);
    EXPECT_EQ(descs[0].SharedSystemMemory, 1ull << 30);
    EXPECT_EQ(descs[1].DedicatedVideoMemory, 2ull << 30);
    EXPECT_NE(descs[0].AdapterLuid.LowPart, descs[1].AdapterLuid.LowPart);
}

TEST_F(DXGITest, ResizeBuffersFailsWhileABufferIsStillHeldAndSucceedsOnceReleased)
{
    IDXGISwapChain* swapChain = MakeSwapChain();
    ASSERT_NE(swapChain, nullptr);
    ID3D11Texture2D* buffer = nullptr;
    ASSERT_EQ(swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)), S_OK);
    ID3D11RenderTargetView* view = nullptr;
    // The view takes a reference of its own, so the release below does not free the buffer.
    ASSERT_EQ(m_Device->CreateRenderTargetView(buffer, nullptr, &view), S_OK);
    buffer->Release();

    // The view still holds the old buffer: the resize is refused and nothing changes.
    EXPECT_EQ(swapChain->ResizeBuffers(0, 800, 600, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    DXGI_SWAP_CHAIN_DESC desc;
    swapChain->GetDesc(&desc);
    // A refused resize must leave the description as it was.
    EXPECT_EQ(desc.BufferDesc.Width, 640u);

    // Bound to the context, the view keeps the buffer alive even after its own release.
    ID3D11DeviceContext* context = nullptr;
    m_Device->GetImmediateContext(&context);
    // The context now holds the view and the view holds the buffer, a chain that outlives the
    // release of the view pointer.
    context->OMSetRenderTargets(1, &view, nullptr);
    view->Release();
    EXPECT_EQ(swapChain->ResizeBuffers(0, 800, 600, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    // Unbinding drops the last reference in that chain, and only then can the resize below
    // succeed.
    context->OMSetRenderTargets(0, nullptr, nullptr);
    context->Release();

    // A count of 0 and an unknown format mean that the present ones are kept.
    ASSERT_EQ(swapChain->ResizeBuffers(0, 800, 600, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    // Fetched again because the resize replaced the buffers; the pointer from before is no longer
    // valid.
    ASSERT_EQ(swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)), S_OK);
    D3D11_TEXTURE2D_DESC texture;
    buffer->GetDesc(&texture);
    EXPECT_EQ(texture.Width, 800u);
    EXPECT_EQ(texture.Height, 600u);
    // Must happen before the next resize, for the same reason as above.
    buffer->Release();

    // Size 0 takes the window's client area.
    ASSERT_EQ(swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    swapChain->GetDesc(&desc);
    // The resize to 800 x 600 changed the buffers but not the window, so its client area is still
    // 640 x 480.
    EXPECT_EQ(desc.BufferDesc.Width, 640u);
    EXPECT_EQ(desc.BufferDesc.Height, 480u);
    swapChain->Release();
}

TEST_F(DXGITest, FlipModelNeedsTwoBuffersAndCyclesThemOnPresent)
{
    // With one buffer there is nothing to flip to, so creation fails.
    EXPECT_EQ(MakeSwapChain(1, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL), nullptr);
    EXPECT_EQ(m_LastResult, DXGI_ERROR_INVALID_CALL);
    IDXGISwapChain* swapChain = MakeSwapChain(3, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL);
    ASSERT_NE(swapChain, nullptr);
    EXPECT_EQ(swapChain->GetCurrentBackBufferIndex(), 0u);
    // The index moves on by one with each present and wraps after the third buffer: 0, 1, 2, 0.
    for (UINT expected : {1u, 2u, 0u})
    {
        ASSERT_EQ(swapChain->Present(1, 0), S_OK);
        EXPECT_EQ(swapChain->GetCurrentBackBufferIndex(), expected);
    }
    // The two-buffer minimum holds for a resize as well, so the chain can't be shrunk below it
    // later.
    EXPECT_EQ(swapChain->ResizeBuffers(1, 0, 0, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    // The sync interval goes from 0 to 4.
    EXPECT_EQ(swapChain->Present(5, 0), DXGI_ERROR_INVALID_CALL);
    // The refused present is not counted, which leaves the three from the loop.
    EXPECT_EQ(swapChain->GetPresentCount(), 3u);
    swapChain->Release();
    // A window that does not exist takes no swap chain.
    win32::HWND window = m_Window;
    // MakeSwapChain reads the window from the member, so the invalid handle is put there for one
    // call. The real one has to come back before TearDown destroys it.
    m_Window = reinterpret_cast<win32::HWND>(static_cast<std::uintptr_t>(0x7777));
    EXPECT_EQ(MakeSwapChain(), nullptr);
    m_Window = window;
}

TEST_F(DXGITest, FullScreenTargetsTheClosestListedModeAndWindowedTargetsTheWindow)
{
    IDXGISwapChain* swapChain = MakeSwapChain();
    ASSERT_NE(swapChain, nullptr);
    DXGI_MODE_DESC mode;
    // No monitor lists 1000 x 700: a window takes it as it is, while full screen has to settle for
    // a listed mode.
    mode.Width = 1000;
    mode.Height = 700;
    ASSERT_EQ(swapChain->ResizeTarget(&mode), S_OK);
    win32::Rect client;
    win32::GetClientRect(m_Window, &client);
    EXPECT_EQ(client.right - client.left, 1000);
    EXPECT_EQ(client.bottom - client.top, 700);

    // With no output given, the swap chain finds one itself: the window lies on the first monitor,
    // so that is the one expected below.
    ASSERT_EQ(swapChain->SetFullscreenState(true, nullptr), S_OK);
    bool fullscreen = false;
    IDXGIOutput* output = nullptr;
    swapChain->GetFullscreenState(&fullscreen, &output);
    EXPECT_TRUE(fullscreen);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetMonitor(), GetMonitorHandle(0, 0));
    // GetFullscreenState hands out a reference, which the caller has to release.
    output->Release();
    ASSERT_EQ(swapChain->ResizeTarget(&mode), S_OK);
    // 1024 x 768 would be nearer, but it is a 16-bit mode and the buffers are 32-bit, so 1280 x
    // 720 is chosen over 1920 x 1080.
    EXPECT_EQ(swapChain->GetOutputMode().Width, 1280u); // the closest 32-bit mode to 1000 x 700
    EXPECT_EQ(swapChain->GetOutputMode().Height, 720u);
    mode.Width = 1280;
    mode.Height = 720;
    // Two modes share this size, and the given rate decides for 60/1 against 59940/1000.
    mode.RefreshRate = DXGI_RATIONAL{60, 1};
    ASSERT_EQ(swapChain->ResizeTarget(&mode), S_OK);
    EXPECT_EQ(swapChain->GetOutputMode().RefreshRate.Numerator, 60u);

    // DXGI wants a swap chain back in a window before its last release.
    ASSERT_EQ(swapChain->SetFullscreenState(false, nullptr), S_OK);
    swapChain->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    swapChain->Release();
}

TEST_F(DXGITest, FactoriesWithoutDXGI12RefuseTheNewerInterfaceAndItsSwapChains)
{
    IDXGIFactory2* factory2 = nullptr;
    ASSERT_EQ(m_Factory->QueryInterface(IID_IDXGIFactory2, reinterpret_cast<void**>(&factory2)), S_OK);
    factory2->Release();
    // The switch applies to the whole process, not to this factory, which already existed and gave
    // out the interface a moment ago. It has to be turned on again below, or later tests would run
    // without the newer interface.
    SetDXGIFactory2SupportedForTests(false);
    EXPECT_EQ(m_Factory->QueryInterface(IID_IDXGIFactory2, reinterpret_cast<void**>(&factory2)),
              E_NOINTERFACE);
    // The refused query clears the pointer, which still held the released interface.
    EXPECT_EQ(factory2, nullptr);
    DXGI_SWAP_CHAIN_DESC1 desc;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    IDXGISwapChain1* swapChain = nullptr;
    // Checks for failure of any kind, not for one particular code.
    EXPECT_TRUE(
        FAILED(m_Factory->CreateSwapChainForHwnd(m_Device, m_Window, &desc, nullptr, nullptr, &swapChain)));
    SetDXGIFactory2SupportedForTests(true);
    // Stereo needs the flip model.
    desc.Stereo = true;
    EXPECT_EQ(m_Factory->CreateSwapChainForHwnd(m_Device, m_Window, &desc, nullptr, nullptr, &swapChain),
              DXGI_ERROR_INVALID_CALL);
    // Two buffers and the flip effect together meet the condition that the call before missed.
    desc.BufferCount = 2;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    ASSERT_EQ(m_Factory->CreateSwapChainForHwnd(m_Device, m_Window, &desc, nullptr, nullptr, &swapChain),
              S_OK);
    ID3D11Texture2D* buffer = nullptr;
    ASSERT_EQ(swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer)), S_OK);
    EXPECT_EQ(buffer->Desc().ArraySize, 2u); // one slice per eye
    buffer->Release();
    swapChain->Release();
}

// Runs without the fixture, so it registers the modules it looks up.
TEST(DXGIModule, TheLibrariesAreFoundByNameUntilRemoved)
{
    RegisterDXGIModule();
    RegisterD3D11Module();
    RegisterD3D12Module();
    // The upper-case entry shows that the lookup ignores case, as Windows does with file names.
    const struct
    {
        const wchar_t* library;
        const char* exportName;
    } kExports[] = {{L"dxgi.dll", "CreateDXGIFactory"},           {L"dxgi.dll", "CreateDXGIFactory1"},
                    {L"DXGI.DLL", "CreateDXGIFactory2"},          {L"d3d11.dll", "D3D11CreateDevice"},
                    {L"d3d12.dll", "D3D12CreateDevice"},          {L"d3d12.dll", "D3D12GetDebugInterface"},
                    {L"d3d12.dll", "D3D12SerializeRootSignature"}};
    for (const auto& entry : kExports)
    {
        win32::HMODULE module = win32::LoadLibraryW(entry.library);
        ASSERT_NE(module, nullptr) << entry.exportName;
        EXPECT_NE(win32::GetProcAddress(module, entry.exportName), nullptr) << entry.exportName;
        win32::FreeLibrary(module);
    }
    win32::HMODULE dxgi = win32::LoadLibraryW(L"dxgi.dll");
    // A factory made through the looked-up address shows that the export has the signature of its
    // function type, not just an address.
    auto create = reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(win32::GetProcAddress(dxgi, "CreateDXGIFactory"));
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(create(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    factory->Release();
    win32::FreeLibrary(dxgi);

    // Removing the module stands for a system without DXGI: loading it then gives null.
    win32::UnregisterBuiltinModule("dxgi.dll");
    EXPECT_EQ(win32::LoadLibraryW(L"dxgi.dll"), nullptr);
    // Registered again, so that code running later in the same process still finds it.
    RegisterDXGIModule();
    dxgi = win32::LoadLibraryW(L"dxgi.dll");
    EXPECT_NE(dxgi, nullptr);
    win32::FreeLibrary(dxgi);
}

TEST(D3D12Layout, OptionsRecordHasTheSizeTheDeviceChecks)
{
    // Fixed-width fields: the size is the same on 32 and 64 bits.
    EXPECT_EQ(sizeof(D3D12_FEATURE_DATA_D3D12_OPTIONS), 60u);
    ID3D12Device* device = nullptr;
    ASSERT_EQ(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device,
                                reinterpret_cast<void**>(&device)),
              S_OK);
    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    // 56 bytes is one 32-bit field short of 60. The device accepts only the exact size, so a
    // caller built with a different record is refused instead of getting a partly filled one.
    EXPECT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, 56), E_INVALIDARG);
    EXPECT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options)), S_OK);
    // The record started out as zeros, so this value was written by the call.
    EXPECT_EQ(options.ResourceBindingTier, 2u);
    device->Release();
}
} // namespace
