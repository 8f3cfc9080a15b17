/*
 * Checks how the Direct3D display hooks fill a WindowDisplaySetup with modes and switch its
 * resolution. The fixture installs the hooks, and the listing tests then set a current device,
 * because its renderer decides where the modes come from and which depths they carry. The last
 * test goes further: it attaches a window, switches its size and reads the result back from the
 * Direct3D 11 back buffer. Device, hooks and module table outlive a test, so TearDown puts them
 * back for the next one.
 */
#include "Runtime/WindowsPlayer/Display/D3DDisplayBackEnd.h"

#include "Platform/D3D/D3D9.h"
#include "Platform/D3D/DXGI.h"
#include "Platform/Win32/Display.h"
#include "Platform/Win32/Module.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/WindowsPlayer/Display/WindowDisplaySetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
class D3DDisplayBackEndTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallD3DDisplayBackEnd(); }
    void TearDown() override
    {
        // Undoes what any of the tests may have set, whichever one ran: only the first starts
        // Direct3D 9, and the DXGI module is registered again because the second takes it out of
        // the module table.
        CleanupD3D9();
        delete SetGfxDevice(nullptr);
        SetDisplayBackEndHooks(DisplayBackEndHooks{});
        d3d::RegisterDXGIModule();
    }
    // SetGfxDevice hands back the device it replaces and the caller owns that one, so deleting the
    // result keeps replaced devices from leaking.
    void UseRenderer(GfxDeviceRenderer renderer) { delete SetGfxDevice(new GfxDevice(renderer)); }

    // Leaves out the formats but keeps the list's order, so a comparison with kDefaultSizes checks
    // the order of the modes as well as their sizes.
    static std::vector<std::pair<int, int>> Sizes(const WindowDisplaySetup& setup)
    {
        std::vector<std::pair<int, int>> sizes;
        for (const DisplayMode& mode : setup.modes)
            sizes.emplace_back(mode.width, mode.height);
        return sizes;
    }
};

const std::vector<std::pair<int, int>> kDefaultSizes = {{640, 480},  {800, 600},   {1024, 768},
                                                        {1280, 720}, {1280, 1024}, {1920, 1080}};

TEST_F(D3DDisplayBackEndTest, Direct3D9ListsTheAdapterModesOfEveryAdapterFormat)
{
    UseRenderer(kGfxRendererD3D9);
    ASSERT_TRUE(InitializeD3D9(d3d::D3DDEVTYPE_HAL));
    WindowDisplaySetup setup;
    setup.EnumerateDisplayModes();
    // Fatal, since the checks below index into the modes and would read past the end of a shorter
    // list.
    ASSERT_EQ(Sizes(setup), kDefaultSizes);
    // The monitor offers every size in 32 and 16 bits: one format per adapter format that
    // lists it, refresh rate and depth from the adapter.
    ASSERT_EQ(setup.modes[0].formats.size(), 2u);
    EXPECT_EQ(setup.modes[0].formats[0].bitsPerPixel, 32);
    EXPECT_EQ(setup.modes[0].formats[0].refreshRate, 60);
    EXPECT_EQ(setup.modes[0].formats[1].bitsPerPixel, 16);
    EXPECT_EQ(setup.desktopWidth, 1920);
    EXPECT_EQ(setup.desktopRefreshRate, 60);
    EXPECT_EQ(setup.GetBestRefreshRate(5, 0), 60);
}

TEST_F(D3DDisplayBackEndTest, DXGIListsThe32BitModesOfThePrimaryMonitorAndFallsBackWithoutTheLibrary)
{
    UseRenderer(kGfxRendererD3D11);
    WindowDisplaySetup setup;
    setup.EnumerateDisplayModes();
    ASSERT_EQ(Sizes(setup), kDefaultSizes);
    // Mode 2 is 1024 x 768. One format here against two in the fallback tells the two sources
    // apart, as both give the same six sizes.
    ASSERT_EQ(setup.modes[2].formats.size(), 1u);
    EXPECT_EQ(setup.modes[2].formats[0].bitsPerPixel, 32);
    EXPECT_EQ(setup.modes[2].formats[0].refreshRate, 60);

    // Without "dxgi.dll" the desktop's own display settings give the list (both depths).
    win32::UnregisterBuiltinModule("dxgi.dll");
    UseRenderer(kGfxRendererD3D12);
    // A fresh setup, so nothing listed through DXGI above can carry over into this result.
    WindowDisplaySetup fallback;
    fallback.EnumerateDisplayModes();
    ASSERT_EQ(Sizes(fallback), kDefaultSizes);
    EXPECT_EQ(fallback.modes[2].formats.size(), 2u);
}

TEST_F(D3DDisplayBackEndTest, Direct3D11SwitchesThroughItsBackEnd)
{
    GfxDevice* device = CreateGfxDeviceD3D11(GfxDisplaySettings());
    ASSERT_NE(device, nullptr);
    delete SetGfxDevice(device);
    win32::WindowClass windowClass;
    windowClass.windowProcedure = win32::DefWindowProc;
    windowClass.className = u"Test.D3DDisplayWindow";
    win32::RegisterClass(windowClass);
    win32::HWND window = win32::CreateWindowEx(0, u"Test.D3DDisplayWindow", u"", 0, 0, 0, 640, 480, nullptr,
                                               nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    WindowDisplaySetup setup;
    setup.AttachWindow(window);
    int results[4] = {4, 4, 4, 0};
    GfxDisplaySettings display;
    display.width = 800;
    display.height = 600;
    const bool switched = setup.SwitchResolution(kGfxRendererD3D11, false, false, display, results);
    EXPECT_TRUE(switched);
    EXPECT_EQ(setup.currentWidth, 800);
    EXPECT_EQ(setup.currentHeight, 600);
    // The back end hands on the back buffer's outputs (bytes per pixel of colour, front and
    // depth buffers) and the device records the new back buffer.
    EXPECT_EQ(results[0], 4);
    EXPECT_EQ(results[3], 0);
    int width = 0, height = 0;
    GetD3D11BackBufferSize(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    // A window resize only resizes the swap chain's buffers.
    ASSERT_NE(GetDisplayBackEndHooks().resizeSwapChain, nullptr);
    // Calls the hook directly, without the setup object, so the back buffer's size, 800 x 600
    // until now, is what shows the effect.
    GetDisplayBackEndHooks().resizeSwapChain(kGfxRendererD3D11, window, 1024, 768);
    GetD3D11BackBufferSize(&width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    // The window goes before its class, because Win32 refuses to unregister a class that still has
    // windows.
    win32::DestroyWindow(window);
    win32::UnregisterClass(u"Test.D3DDisplayWindow", nullptr);
}
} // namespace
