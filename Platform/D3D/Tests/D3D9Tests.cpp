/*
 * Exercises the Direct3D 9 layer against a made-up machine with one adapter and two monitors, so
 * its expected counts, modes and formats follow from that table. The fixture installs the machine,
 * creates the object and a window, and leaves it to each test whether to create a device. From
 * there the tests follow a device through creation, reset, loss and drawing, with GetBackBuffer
 * used to see what the device really holds. Outstanding references matter throughout: a surface or
 * swap chain that is still held makes Reset fail, so the order of the Release calls is part of
 * what is tested.
 */
#include "Platform/D3D/D3D9.h"
#include "Platform/Win32/Module.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace d3d;

namespace
{
// Handles nothing itself; a window class needs a procedure, and the default one is enough for
// windows that only serve as a target.
win32::LRESULT TestWindowProcedure(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                   win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

// Gives a window whose client area is exactly the size asked for, because a popup style has no
// frame or caption. The tests count on this when a back buffer size of 0 is replaced by the client
// size. The caller owns the window and has to destroy it.
win32::HWND MakeWindow(int width, int height)
{
    win32::WindowClass windowClass;
    windowClass.windowProcedure = &TestWindowProcedure;
    windowClass.className = u"D3D9Tests.Window";
    // The result is left unchecked because the class stays registered between tests, and a
    // repeated registration still leaves a usable class for CreateWindowEx.
    win32::RegisterClass(windowClass); // EEXIST after the first test
    return win32::CreateWindowEx(0, u"D3D9Tests.Window", u"", win32::WS_POPUP, 0, 0, width, height, nullptr,
                                 nullptr, nullptr, nullptr);
}

// Two monitors on one adapter: the second one has a 10-bit mode, a mode without a refresh
// rate and a 16-bit desktop.
std::vector<AdapterDesc> TwoMonitorMachine()
{
    AdapterDesc adapter;
    adapter.description = "Test adapter";
    adapter.vendorID = 0x10DE;
    adapter.deviceID = 0x1234;
    MonitorDesc first;
    first.deviceName = "\\\\.\\DISPLAY1";
    first.currentMode = {1280, 720, 60, 1, 32};
    // Three 32-bit modes and one 16-bit mode. The mode counts and the index of the 75 Hz entry
    // used by the tests depend on this list and its order.
    first.modes = {
        {640, 480, 60, 1, 32}, {1280, 720, 60, 1, 32}, {1280, 720, 75, 1, 32}, {800, 600, 60, 1, 16}};
    MonitorDesc second;
    second.deviceName = "\\\\.\\DISPLAY2";
    second.primary = false;
    // Starts where the first monitor's 1280 pixels end and is 2304 - 1280 = 1024 wide, in line
    // with the current mode.
    second.desktopRect = {1280, 0, 2304, 768};
    second.currentMode = {1024, 768, 60, 1, 16};
    // The depth of 30 is what gets counted as D3DFMT_A2R10G10B10; the 0/0 rate is the case without
    // a denominator.
    second.modes = {{1024, 768, 0, 0, 16}, {1024, 768, 60, 1, 30}};
    adapter.monitors = {first, second};
    return {adapter};
}

// Owns the object, the device and the window for one test. The pointers start as null so that
// TearDown can tell what was really created, even when an assertion ends SetUp early.
class D3D9Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the object is created, so that what the object reports is this machine.
        SetAdaptersForTests(TwoMonitorMachine());
        m_Object = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_Object, nullptr);
        m_Window = MakeWindow(800, 600);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        // Goes from the dependent to what it depends on: the device first, then the object that
        // made it, then the window it presents into.
        if (m_Device != nullptr)
            m_Device->Release();
        if (m_Object != nullptr)
            m_Object->Release();
        if (m_Window != nullptr)
            win32::DestroyWindow(m_Window);
        // An empty list takes the two monitors away again, so they do not leak into tests that run
        // later.
        SetAdaptersForTests({});
    }

    // The valid starting point from which tests change a field or two, so that a refusal can be
    // put down to that change. A size of 0 by 0 is allowed and asks for the client size of the
    // device window.
    D3DPRESENT_PARAMETERS Windowed(std::uint32_t width, std::uint32_t height) const
    {
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = width;
        params.BackBufferHeight = height;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = m_Window;
        params.Windowed = 1;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return params;
    }
    // Takes the parameters by value, so anything written back is lost to the caller; a test that
    // wants to see it calls the device directly. The new device goes into m_Device, which TearDown
    // releases, so a test calls this once at most.
    HRESULT Create(D3DPRESENT_PARAMETERS params)
    {
        return m_Object->CreateDevice(0, D3DDEVTYPE_HAL, m_Window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &params, &m_Device);
    }
    // Reads the size and format of the current back buffer and gives its reference back at once,
    // since a reference kept here would make the next Reset fail. If the buffer can't be had, the
    // result is an empty description and the caller's comparisons fail instead of a null pointer
    // being followed.
    D3DSURFACE_DESC BackBufferDesc()
    {
        IDirect3DSurface9* backBuffer = nullptr;
        // EXPECT rather than ASSERT, because the fatal form returns without a value and this
        // method has one to return.
        EXPECT_EQ(m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), S_OK);
        D3DSURFACE_DESC desc{};
        if (backBuffer != nullptr)
        {
            backBuffer->GetDesc(&desc);
            backBuffer->Release();
        }
        return desc;
    }

    IDirect3D9* m_Object = nullptr;
    // Stays null in tests that never create a device.
    IDirect3DDevice9* m_Device = nullptr;
    win32::HWND m_Window = nullptr;
};
} // namespace

TEST_F(D3D9Test, LibraryExportsTheObjectOnlyForItsVersion)
{
    win32::HMODULE library = win32::LoadLibraryA("d3d9.dll");
    ASSERT_NE(library, nullptr);
    const auto create =
        reinterpret_cast<Direct3DCreate9Function>(win32::GetProcAddress(library, "Direct3DCreate9"));
    ASSERT_NE(create, nullptr);
    // The function returns the object itself and has no error code, so a version mismatch shows up
    // as null.
    EXPECT_EQ(create(31), nullptr);
    IDirect3D9* object = create(D3D_SDK_VERSION);
    ASSERT_NE(object, nullptr);
    // The exported function reaches the same two-monitor machine as the direct call in SetUp.
    EXPECT_EQ(object->GetAdapterCount(), 2u);
    object->Release();
    win32::FreeLibrary(library);
}

TEST_F(D3D9Test, AdaptersAreTheMonitorsWithTheirModesByFormat)
{
    // An adapter here is a monitor: ordinal 0 is DISPLAY1 and ordinal 1 is DISPLAY2, although both
    // hang on one AdapterDesc.
    EXPECT_EQ(m_Object->GetAdapterCount(), 2u);
    EXPECT_EQ(m_Object->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 3u);
    EXPECT_EQ(m_Object->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    EXPECT_EQ(m_Object->GetAdapterModeCount(0, D3DFMT_A2R10G10B10), 0u);
    EXPECT_EQ(m_Object->GetAdapterModeCount(1, D3DFMT_A2R10G10B10), 1u);
    // Ordinal 2 is past the end. The method returns a count, so it answers 0 instead of an error.
    EXPECT_EQ(m_Object->GetAdapterModeCount(2, D3DFMT_X8R8G8B8), 0u);

    D3DDISPLAYMODE mode{};
    // The index runs within the modes of the given format, here 640 x 480, 1280 x 720 at 60 and
    // 1280 x 720 at 75.
    ASSERT_EQ(m_Object->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), S_OK);
    EXPECT_EQ(mode.Width, 1280u);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    // The monitor has a fourth mode, but it is a 16-bit one, so index 3 is already out of range
    // for this format.
    EXPECT_EQ(m_Object->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 3, &mode), D3DERR_INVALIDCALL);
    // A mode without a refresh denominator reports the default rate 0.
    ASSERT_EQ(m_Object->EnumAdapterModes(1, D3DFMT_R5G6B5, 0, &mode), S_OK);
    EXPECT_EQ(mode.RefreshRate, 0u);

    // The format follows from the depth of the current mode: 16 bits become D3DFMT_R5G6B5.
    ASSERT_EQ(m_Object->GetAdapterDisplayMode(1, &mode), S_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(m_Object->GetAdapterDisplayMode(2, &mode), D3DERR_INVALIDCALL);

    // The same monitor named in two ways: by ordinal 1, and by adapter 0 with monitor 1.
    EXPECT_EQ(m_Object->GetAdapterMonitor(1), GetMonitorHandle(0, 1));
    ASSERT_NE(GetMonitorDesc(m_Object->GetAdapterMonitor(1)), nullptr);
    EXPECT_EQ(GetMonitorDesc(m_Object->GetAdapterMonitor(1))->deviceName, "\\\\.\\DISPLAY2");
    EXPECT_EQ(m_Object->GetAdapterMonitor(2), nullptr);

    D3DADAPTER_IDENTIFIER9 identifier{};
    // The identifier mixes two sources: the description and vendor come from the shared adapter,
    // the device name from the monitor behind the ordinal.
    ASSERT_EQ(m_Object->GetAdapterIdentifier(1, 0, &identifier), S_OK);
    EXPECT_STREQ(identifier.Description, "Test adapter");
    EXPECT_STREQ(identifier.DeviceName, "\\\\.\\DISPLAY2");
    EXPECT_EQ(identifier.VendorId, 0x10DEu);
}

TEST_F(D3D9Test, DeviceTypeAndFormatChecks)
{
    // Windowed: only the desktop's format; full screen: formats the adapter has modes of.
    EXPECT_EQ(m_Object->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 1), S_OK);
    // The first monitor's desktop is 32-bit, so a 16-bit format is refused in a window.
    EXPECT_EQ(m_Object->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 1),
              D3DERR_NOTAVAILABLE);
    // The same formats pass in full screen thanks to the single 800 x 600 16-bit mode.
    EXPECT_EQ(m_Object->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0), S_OK);
    // The display format alone is fine, as the check before shows; the back buffer format has to
    // fit it too. A8R8G8B8 goes with X8R8G8B8, which differs only in alpha, but not with R5G6B5.
    EXPECT_EQ(m_Object->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, 0),
              D3DERR_NOTAVAILABLE);
    // Only the second monitor has a 10-bit mode, and ordinal 0 doesn't borrow it.
    EXPECT_EQ(m_Object->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_A2R10G10B10, D3DFMT_A2R10G10B10, 0),
              D3DERR_NOTAVAILABLE);
    // The format is the desktop's own, so it is the reference device type that gets refused.
    EXPECT_EQ(m_Object->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_Object->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                          D3DRTYPE_SURFACE, D3DFMT_D24S8),
              S_OK);
    EXPECT_EQ(m_Object->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                          D3DRTYPE_SURFACE, D3DFMT_D24X4S4),
              D3DERR_NOTAVAILABLE);
    // Holds the number of quality levels. The failing call for 6 samples has to write 0 over the 1
    // left by the call for 4 samples.
    std::uint32_t levels = 0;
    EXPECT_EQ(m_Object->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, 4, &levels), S_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(m_Object->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, 6, &levels),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(levels, 0u);
}

TEST_F(D3D9Test, CreationChecksItsPresentParameters)
{
    // One change to otherwise valid parameters and the result it must lead to. The change is a
    // plain function pointer, so the lambdas in the table can't capture anything.
    struct Case
    {
        const char* what;
        void (*change)(D3DPRESENT_PARAMETERS&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"windowed", [](D3DPRESENT_PARAMETERS&) {}, S_OK},
        {"full screen on a listed mode at its rate",
         [](D3DPRESENT_PARAMETERS& p)
         {
             p.Windowed = 0;
             p.BackBufferWidth = 1280;
             p.BackBufferHeight = 720;
             p.FullScreen_RefreshRateInHz = 75;
             // Accepted in full screen; the same interval is refused for a window further down.
             p.PresentationInterval = D3DPRESENT_INTERVAL_TWO;
         },
         S_OK},
        {"full screen on a size the monitor lacks",
         [](D3DPRESENT_PARAMETERS& p)
         {
             // Creation demands an exact size from the mode list and does not pick the nearest
             // one.
             p.Windowed = 0;
             p.BackBufferWidth = 1000;
             p.BackBufferHeight = 700;
         },
         D3DERR_INVALIDCALL},
        {"full screen at a rate the mode lacks",
         [](D3DPRESENT_PARAMETERS& p)
         {
             p.Windowed = 0;
             p.BackBufferWidth = 1280;
             p.BackBufferHeight = 720;
             // The list has 1280 x 720 at 60 and 75 only, so the size matches and the rate does
             // not.
             p.FullScreen_RefreshRateInHz = 50;
         },
         D3DERR_INVALIDCALL},
        {"a refresh rate in a window", [](D3DPRESENT_PARAMETERS& p) { p.FullScreen_RefreshRateInHz = 60; },
         D3DERR_INVALIDCALL},
        {"every second blank in a window",
         [](D3DPRESENT_PARAMETERS& p) { p.PresentationInterval = D3DPRESENT_INTERVAL_TWO; },
         D3DERR_INVALIDCALL},
        {"no window", [](D3DPRESENT_PARAMETERS& p) { p.hDeviceWindow = nullptr; }, D3DERR_INVALIDCALL},
        {"four back buffers", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 4; }, D3DERR_INVALIDCALL},
        {"multisampling without discarding",
         [](D3DPRESENT_PARAMETERS& p)
         {
             // Four samples are supported for this format, so the refusal comes from the swap
             // effect.
             p.SwapEffect = D3DSWAPEFFECT_FLIP;
             p.MultiSampleType = 4;
         },
         D3DERR_INVALIDCALL},
        {"an unsupported sample count", [](D3DPRESENT_PARAMETERS& p) { p.MultiSampleType = 3; },
         D3DERR_INVALIDCALL},
        {"a colour format as automatic depth",
         [](D3DPRESENT_PARAMETERS& p)
         {
             p.EnableAutoDepthStencil = 1;
             p.AutoDepthStencilFormat = D3DFMT_A8R8G8B8;
         },
         D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built anew for each row, so no change carries over into the next one.
        D3DPRESENT_PARAMETERS params = Windowed(640, 480);
        c.change(params);
        // The device window may be missing when the focus window stands in; here neither is.
        win32::HWND focus = params.hDeviceWindow;
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(m_Object->CreateDevice(0, D3DDEVTYPE_HAL, focus, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                         &params, &device),
                  c.expected);
        // The out pointer has to stay null on failure. A device that was created is released
        // before the next row makes its own.
        EXPECT_EQ(device != nullptr, c.expected == S_OK);
        if (device != nullptr)
            device->Release();
    }
    // Exactly one kind of vertex processing.
    D3DPRESENT_PARAMETERS params = Windowed(640, 480);
    // Neither kind is given here, and both at once in the next call; each is refused.
    EXPECT_EQ(m_Object->CreateDevice(0, D3DDEVTYPE_HAL, m_Window, 0, &params, &m_Device), D3DERR_INVALIDCALL);
    EXPECT_EQ(
        m_Object->CreateDevice(0, D3DDEVTYPE_HAL, m_Window,
                               D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               &params, &m_Device),
        D3DERR_INVALIDCALL);
    // TearDown releases whatever is in m_Device, so a refused creation must leave it null.
    EXPECT_EQ(m_Device, nullptr);
}

TEST_F(D3D9Test, ResetWaitsForReleasedResourcesAndKeepsTheNewBackBuffer)
{
    ASSERT_EQ(Create(Windowed(640, 480)), S_OK);
    EXPECT_EQ(BackBufferDesc().Width, 640u);

    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTarget(320, 240, D3DFMT_A8R8G8B8, 0, 0, 0, &target, nullptr), S_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), S_OK);
    // Only the render target counts; the reference to the back buffer is not part of this number,
    // yet it blocks a reset as well.
    EXPECT_EQ(m_Device->GetLiveResourceCountForTests(), 1);

    // A render target alive blocks the reset, and the device then waits for one.
    D3DPRESENT_PARAMETERS params = Windowed(1024, 768);
    params.BackBufferFormat = D3DFMT_R5G6B5;
    EXPECT_EQ(m_Device->Reset(&params), D3DERR_INVALIDCALL);
    // The refused reset leaves the device unusable until one succeeds, even though it was never
    // lost.
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    target->Release();
    // So does an outside reference to the back buffer.
    EXPECT_EQ(m_Device->Reset(&params), D3DERR_INVALIDCALL);
    backBuffer->Release();

    // The same parameters as in the two refused attempts, so only the released references make the
    // difference.
    ASSERT_EQ(m_Device->Reset(&params), S_OK);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), S_OK);
    const D3DSURFACE_DESC desc = BackBufferDesc();
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 768u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    // A reset has to bind the new back buffer as target 0 and fit the viewport to it; a stale one
    // would still say 640.
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(m_Device->GetRenderTarget(0, &current), S_OK);
    D3DSURFACE_DESC currentDesc{};
    current->GetDesc(&currentDesc);
    EXPECT_EQ(currentDesc.Width, 1024u);
    // Without this the reference would block the next reset.
    current->Release();
    D3DVIEWPORT9 viewport{};
    m_Device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 1024u);

    // A zero size in a window takes the window's client size, written back to the caller.
    D3DPRESENT_PARAMETERS automatic = Windowed(0, 0);
    // The window was made 800 x 600 in SetUp, which is where the expected numbers come from.
    ASSERT_EQ(m_Device->Reset(&automatic), S_OK);
    EXPECT_EQ(automatic.BackBufferWidth, 800u);
    EXPECT_EQ(automatic.BackBufferHeight, 600u);
    EXPECT_EQ(BackBufferDesc().Height, 600u);
    // Counts successful resets only: 1024 x 768 and the automatic size, not the two refusals.
    EXPECT_EQ(m_Device->GetResetCountForTests(), 2u);

    // Bad parameters fail without changing the back buffer.
    D3DPRESENT_PARAMETERS bad = Windowed(1000, 700);
    // 1000 x 700 would do in a window, but full screen needs a listed mode.
    bad.Windowed = 0;
    EXPECT_EQ(m_Device->Reset(&bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(BackBufferDesc().Width, 800u);
}

TEST_F(D3D9Test, DeviceLossRunsThroughNotResetBackToOperational)
{
    ASSERT_EQ(Create(Windowed(640, 480)), S_OK);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

    // While the loss lasts even Reset answers D3DERR_DEVICELOST, so a caller has to poll
    // TestCooperativeLevel until it says D3DERR_DEVICENOTRESET.
    m_Device->LoseDeviceForTests();
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS params = Windowed(640, 480);
    EXPECT_EQ(m_Device->Reset(&params), D3DERR_DEVICELOST);

    m_Device->EndDeviceLossForTests();
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Present gives the same answer in both states; only TestCooperativeLevel tells that a reset
    // is now possible.
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    ASSERT_EQ(m_Device->Reset(&params), S_OK);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), S_OK);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

    IDirect3DSwapChain9* swapChain = nullptr;
    ASSERT_EQ(m_Device->GetSwapChain(0, &swapChain), S_OK);
    // One present before the loss and one after the reset. The two refused ones don't count, and
    // the reset keeps the earlier count.
    EXPECT_EQ(swapChain->GetPresentCountForTests(), 2u);
    swapChain->Release();
}

TEST_F(D3D9Test, AdditionalSwapChainsPresentIntoTheirWindowAndBlockAReset)
{
    ASSERT_EQ(Create(Windowed(640, 480)), S_OK);
    win32::HWND second = MakeWindow(320, 200);
    ASSERT_NE(second, nullptr);

    // The zero size must be taken from the window named in the parameters, 320 x 200, and not from
    // the fixture's 800 x 600 window.
    D3DPRESENT_PARAMETERS params = Windowed(0, 0);
    params.hDeviceWindow = second;
    IDirect3DSwapChain9* swapChain = nullptr;
    ASSERT_EQ(m_Device->CreateAdditionalSwapChain(&params, &swapChain), S_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), S_OK);
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Height, 200u);
    backBuffer->Release();
    EXPECT_EQ(swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(swapChain->GetPresentCountForTests(), 1u);

    D3DPRESENT_PARAMETERS reset = Windowed(640, 480);
    // The back buffer reference is already gone, so it is the swap chain itself that blocks the
    // reset; the same call passes once it is released.
    EXPECT_EQ(m_Device->Reset(&reset), D3DERR_INVALIDCALL);
    swapChain->Release();
    EXPECT_EQ(m_Device->Reset(&reset), S_OK);

    D3DPRESENT_PARAMETERS fullscreen = params;
    // An additional swap chain can only be windowed.
    fullscreen.Windowed = 0;
    EXPECT_EQ(m_Device->CreateAdditionalSwapChain(&fullscreen, &swapChain), D3DERR_INVALIDCALL);
    // The fixture knows only its own window, so this one is destroyed here, after its swap chain
    // is gone.
    win32::DestroyWindow(second);
}

TEST_F(D3D9Test, ClearAndStretchRectMoveTheColourAndCheckTheirSurfaces)
{
    ASSERT_EQ(Create(Windowed(640, 480)), S_OK);
    IDirect3DSurface9* offscreen = nullptr;
    // Four samples here and none in the surface below, with equal size and format, which makes
    // that one a valid target for a whole resolve.
    ASSERT_EQ(m_Device->CreateRenderTarget(320, 240, D3DFMT_A8R8G8B8, 4, 0, 0, &offscreen, nullptr), S_OK);
    IDirect3DSurface9* resolve = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTarget(320, 240, D3DFMT_A8R8G8B8, 0, 0, 0, &resolve, nullptr), S_OK);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), S_OK);

    ASSERT_EQ(m_Device->SetRenderTarget(0, offscreen), S_OK);
    // No depth surface is bound: a depth clear is refused.
    EXPECT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Clear works on the bound target, so the colour lands in the multisampled surface and is then
    // followed through two copies.
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), S_OK);
    EXPECT_EQ(offscreen->GetColorForTests(), 0xFF102030u);

    // A multisampled surface resolves only whole into one of its size, then stretches.
    const win32::Rect part{0, 0, 100, 100};
    // Resolving and stretching in one step is refused: 320 x 240 does not match 640 x 480.
    EXPECT_EQ(m_Device->StretchRect(offscreen, nullptr, backBuffer, nullptr, D3DTEXF_LINEAR),
              D3DERR_INVALIDCALL);
    // Both rectangles are equal, so the sizes agree and only the partial resolve is left as the
    // reason.
    EXPECT_EQ(m_Device->StretchRect(offscreen, &part, resolve, &part, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_Device->StretchRect(offscreen, nullptr, resolve, nullptr, D3DTEXF_POINT), S_OK);
    // One pixel beyond the 640 wide back buffer is enough for a refusal; the rectangle is not
    // clipped.
    const win32::Rect outside{0, 0, 641, 480};
    EXPECT_EQ(m_Device->StretchRect(resolve, nullptr, backBuffer, &outside, D3DTEXF_LINEAR),
              D3DERR_INVALIDCALL);
    // 560 x 420 pixels inside the back buffer, so the resolved 320 x 240 surface is really
    // stretched.
    const win32::Rect inside{40, 30, 600, 450};
    ASSERT_EQ(m_Device->StretchRect(resolve, nullptr, backBuffer, &inside, D3DTEXF_LINEAR), S_OK);
    EXPECT_EQ(backBuffer->GetColorForTests(), 0xFF102030u);

    // Target 0 can't be unbound.
    EXPECT_EQ(m_Device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    // Scenes neither nest nor end twice: each call is valid only in the state the other one
    // leaves.
    EXPECT_EQ(m_Device->BeginScene(), S_OK);
    EXPECT_EQ(m_Device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->EndScene(), S_OK);
    EXPECT_EQ(m_Device->EndScene(), D3DERR_INVALIDCALL);
    backBuffer->Release();
    resolve->Release();
    offscreen->Release();
}

TEST(D3D9Layout, PresentParametersHoldTheWindowHandleAtAPointerBoundary)
{
    // Fourteen 32-bit fields and a window handle: on 64 bits the handle moves to offset 32
    // (four bytes of padding before it) and the record is 64 bytes (56 with 32-bit handles).
    EXPECT_EQ(offsetof(D3DPRESENT_PARAMETERS, SwapEffect), 24u);
    // SwapEffect ends at 28, and an 8-byte handle needs a multiple of 8, hence 32. Windowed
    // follows at 32 + 8 = 40, and the last field at 60 ends the record at 64 with no padding
    // behind it.
    EXPECT_EQ(offsetof(D3DPRESENT_PARAMETERS, hDeviceWindow), 32u);
    EXPECT_EQ(offsetof(D3DPRESENT_PARAMETERS, Windowed), 40u);
    EXPECT_EQ(offsetof(D3DPRESENT_PARAMETERS, PresentationInterval), 60u);
    EXPECT_EQ(sizeof(D3DPRESENT_PARAMETERS), 64u);
    // No pointers: the same on every platform.
    EXPECT_EQ(offsetof(D3DADAPTER_IDENTIFIER9, DriverVersion), 1056u);
    // The texts take 512 + 512 + 32 = 1056 bytes. The version, four numbers, the GUID and the WHQL
    // level add 8 + 16 + 16 + 4, which makes 1100, and the alignment of the 64-bit version rounds
    // that up to 1104.
    EXPECT_EQ(sizeof(D3DADAPTER_IDENTIFIER9), 1104u);
    EXPECT_EQ(sizeof(D3DDISPLAYMODE), 16u);
}
