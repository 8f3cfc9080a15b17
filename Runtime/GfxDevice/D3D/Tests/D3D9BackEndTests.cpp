/*
 * Runs the Direct3D 9 back end against a described machine, one adapter with two monitors, and
 * checks formats, device creation, resets, loss and recovery, and extra displays. Tests that need
 * a device initialise the Direct3D object first, then install a device object, then switch the
 * resolution, which creates the device the first time and resets it later. Results are read back
 * from the back end's records, the present parameters, the surfaces themselves and the log on
 * standard output. The device, the Direct3D object, the adapter list and the hooks are shared by
 * the whole process, so whatever a test changes has to be put back before the next one starts.
 */
#include "Platform/D3D/D3D9.h"
#include "Platform/Win32/Module.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"

#include <gtest/gtest.h>

#include <string>

using namespace d3d;

namespace
{
win32::LRESULT TestWindowProcedure(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                   win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

// The player's window class, which secondary-display windows use too.
win32::HWND MakeWindow(int width, int height)
{
    win32::WindowClass windowClass;
    windowClass.windowProcedure = &TestWindowProcedure;
    windowClass.className = u"ZelvaWndClass";
    win32::RegisterClass(windowClass); // EEXIST after the first test
    // A popup window has no caption or border, so its client area is the full width and height
    // asked for.
    return win32::CreateWindowEx(0, u"ZelvaWndClass", u"", win32::WS_POPUP, 0, 0, width, height, nullptr,
                                 nullptr, nullptr, nullptr);
}

// A primary 1920 x 1080 monitor and a second one to its right.
std::vector<AdapterDesc> TestMachine(std::uint32_t desktopBits = 32)
{
    AdapterDesc adapter;
    adapter.description = "Test adapter";
    MonitorDesc primary;
    primary.deviceName = "\\\\.\\DISPLAY1";
    // desktopBits changes the current mode only. The mode list below stays the same, so a machine
    // with a 16-bit desktop still lists its 32-bit modes.
    primary.currentMode = {1920, 1080, 60, 1, desktopBits};
    // Each entry serves a check: 640 x 350 falls below the size limit of the mode list, 1280 x 720
    // comes with two refresh rates, and the 16-bit and 30-bit entries give the adapter its R5G6B5
    // and A2R10G10B10 formats. Removing one changes the lists that the enumeration test expects.
    primary.modes = {{640, 350, 70, 1, 32},  {640, 480, 60, 1, 32},   {1280, 720, 60, 1, 32},
                     {1280, 720, 75, 1, 32}, {1920, 1080, 60, 1, 32}, {1024, 768, 60, 1, 16},
                     {1024, 768, 60, 1, 30}};
    MonitorDesc second;
    second.deviceName = "\\\\.\\DISPLAY2";
    second.primary = false;
    // Left, top, right, bottom: the monitor starts where the primary ends and is 2944 - 1920 =
    // 1024 wide.
    second.desktopRect = {1920, 0, 2944, 768};
    second.currentMode = {1024, 768, 60, 1, 32};
    second.modes = {{1024, 768, 60, 1, 32}};
    adapter.monitors = {primary, second};
    return {adapter};
}

// Ends the running capture and returns its text. Googletest allows one capture of standard output
// at a time, so every CaptureStdout needs exactly one call of this before the next capture; a test
// that searches the text twice has to keep the string.
std::string Captured()
{
    return ::testing::internal::GetCapturedStdout();
}

// Gives each test the described machine and a window, and undoes afterwards whatever the test
// built on them. It owns m_Device; m_Previous is only remembered so that it can be installed
// again.
class D3D9BackEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The machine has to be in place before a test initialises Direct3D, as the adapters are
        // enumerated from it.
        SetAdaptersForTests(TestMachine());
        m_Window = MakeWindow(1920, 1080);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        // The previous device may itself be null, so m_Installed is what tells that a device was
        // installed. The previous one goes back before the delete, otherwise the process would
        // still point at a destroyed object.
        if (m_Previous != nullptr || m_Installed)
            SetGfxDevice(m_Previous);
        delete m_Device;
        // Teardown runs from the inside out: the Direct3D device goes before the object that
        // created it, and the window they present into goes last.
        DestroyD3DDevice();
        CleanupD3D9();
        win32::DestroyWindow(m_Window);
        // A test may have removed or replaced the d3d9.dll module, so the regular one is
        // registered again for the next test.
        RegisterD3D9Module();
        SetAdaptersForTests({});
    }

    // Windowed at the given size, the engine at the same size unless told otherwise.
    bool Switch(int width, int height, bool exclusive, int refreshRate = 0, int vsync = 0,
                int antiAliasing = 0, int engineWidth = -1, int engineHeight = -1)
    {
        // Any negative engine size means the window's size. Switch(800, 600, false, 0, 0, 4, 640,
        // 480) therefore asks for a 640 x 480 engine in an 800 x 600 window with four samples,
        // while Switch(800, 600, false) makes both sizes equal. The last output receives the
        // sample count of the presented back buffer.
        return InitializeOrResetD3DDevice(
            m_Device, m_Window, width, height, engineWidth < 0 ? width : engineWidth,
            engineHeight < 0 ? height : engineHeight, refreshRate, exclusive, vsync, antiAliasing,
            &m_Outputs[0], &m_Outputs[1], &m_Outputs[2], &m_Outputs[3]);
    }
    // A device object for the back end, installed as the process's device.
    void InstallDevice()
    {
        m_Device = new GfxDeviceD3D9();
        // SetGfxDevice hands back the device it replaces, which TearDown needs for restoring it.
        m_Previous = SetGfxDevice(m_Device);
        m_Installed = true;
    }
    static D3DSURFACE_DESC DescOf(IDirect3DSurface9* surface)
    {
        // A null surface yields a zeroed description, so a missing surface shows up as a failed
        // comparison, such as width 0 against 640, and not as a crash.
        D3DSURFACE_DESC desc{};
        if (surface != nullptr)
            surface->GetDesc(&desc);
        return desc;
    }
    // Returns a borrowed pointer, meant for comparing with the recorded surfaces or for a quick
    // look at its description. It needs an existing device and holds no reference, so the result
    // must not be kept across a switch.
    static IDirect3DSurface9* CurrentTarget()
    {
        IDirect3DSurface9* surface = nullptr;
        GetD3DDevice()->GetRenderTarget(0, &surface);
        if (surface != nullptr)
            surface->Release(); // the device keeps its own reference
        return surface;
    }

    win32::HWND m_Window = nullptr;
    GfxDeviceD3D9* m_Device = nullptr;
    GfxDevice* m_Previous = nullptr;
    bool m_Installed = false;
    // Starts at -1, a value no test expects, so an output that was never written fails its check.
    int m_Outputs[4] = {-1, -1, -1, -1};
};

// Takes the place of Direct3DCreate9 for the case where the function is found but gives no object.
IDirect3D9* CreateNothing(std::uint32_t)
{
    return nullptr;
}
// Export tables end with a pair of nulls. This one holds nothing else, so the library loads but
// every lookup in it fails.
const win32::BuiltinExport kNoExports[] = {{nullptr, nullptr}};
const win32::BuiltinExport kNullObjectExports[] = {
    {"Direct3DCreate9", reinterpret_cast<void*>(&CreateNothing)}, {nullptr, nullptr}};
} // namespace

TEST(D3D9Formats, BitsPerPixelStencilBitsAndSampleCounts)
{
    struct Case
    {
        D3DFORMAT format;
        int bits;
        int stencil;
    };
    // Sizes are storage per pixel as the engine counts it. DXT1 packs 4 x 4 pixels into 8 bytes,
    // so 64 / 16 = 4 bits, and R8G8B8 counts as 32, not 24. Stencil bits are a separate column
    // because depth formats of equal size differ in them: D24S8 has 8, D24X4S4 has 4 and D24X8 has
    // none.
    const Case cases[] = {
        {D3DFMT_UNKNOWN, 0, 0},
        {D3DFMT_NULL, 0, 0},
        {D3DFMT_DXT1, 4, 0},
        {D3DFMT_A8, 8, 0},
        {D3DFMT_L8, 8, 0},
        {D3DFMT_DXT3, 8, 0},
        {D3DFMT_DXT5, 8, 0},
        {D3DFMT_R5G6B5, 16, 0},
        {D3DFMT_A4R4G4B4, 16, 0},
        {D3DFMT_X4R4G4B4, 16, 0},
        {D3DFMT_A8L8, 16, 0},
        {D3DFMT_D16_LOCKABLE, 16, 0},
        {D3DFMT_D15S1, 16, 1},
        {D3DFMT_D16, 16, 0},
        {D3DFMT_L16, 16, 0},
        {D3DFMT_R16F, 16, 0},
        {D3DFMT_DF16, 16, 0},
        {D3DFMT_R8G8B8, 32, 0},
        {D3DFMT_X8R8G8B8, 32, 0},
        {D3DFMT_A2B10G10R10, 32, 0},
        {D3DFMT_A8B8G8R8, 32, 0},
        {D3DFMT_A2R10G10B10, 32, 0},
        {D3DFMT_D24S8, 32, 8},
        {D3DFMT_D24X8, 32, 0},
        {D3DFMT_D24X4S4, 32, 4},
        {D3DFMT_G16R16F, 32, 0},
        {D3DFMT_R32F, 32, 0},
        {D3DFMT_INTZ, 32, 8},
        {D3DFMT_A16B16G16R16F, 64, 0},
        {D3DFMT_G32R32F, 64, 0},
        {D3DFMT_A32B32G32R32F, 128, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(GetD3D9FormatBits(c.format), c.bits);
        // Known formats must stay silent, including the two that count as 0 bits; a size of 0
        // alone does not mean the format is unknown.
        EXPECT_EQ(Captured().find("Unknown D3D format"), std::string::npos);
        EXPECT_EQ(GetD3D9StencilBits(c.format), c.stencil);
    }
    // A format outside the table is logged in hexadecimal and counts as 32 bits.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(GetD3D9FormatBits(D3DFMT_D32), 32);
    // D3DFMT_D32 has the value 71, which is 47 in hexadecimal.
    EXPECT_NE(Captured().find("Unknown D3D format 47"), std::string::npos);

    // Counts of 0 and 1 both mean no multisampling. From 2 up to 16 the Direct3D type has the same
    // number as the count, and 17 lies past the last type, so it is logged and falls back to none.
    EXPECT_EQ(SampleCountToD3D(0), D3DMULTISAMPLE_NONE);
    EXPECT_EQ(SampleCountToD3D(1), D3DMULTISAMPLE_NONE);
    EXPECT_EQ(SampleCountToD3D(2), 2u);
    EXPECT_EQ(SampleCountToD3D(16), 16u);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(SampleCountToD3D(17), D3DMULTISAMPLE_NONE);
    EXPECT_NE(Captured().find("Unknown sample count"), std::string::npos);
}

TEST(D3D9Formats, ResultTexts)
{
    EXPECT_STREQ(GetD3D9ErrorText(D3DERR_DEVICELOST), "device lost");
    EXPECT_STREQ(GetD3D9ErrorText(D3DERR_INVALIDCALL), "invalid call");
    // This is a success code, yet it has a text of its own and must not be reported as S_OK.
    EXPECT_STREQ(GetD3D9ErrorText(D3DOK_NOAUTOGEN), "no mipmap autogen");
    EXPECT_STREQ(GetD3D9ErrorText(E_OUTOFMEMORY), "out of memory");
    EXPECT_STREQ(GetD3D9ErrorText(S_OK), "S_OK");
    // A code without a text is printed with its eight hexadecimal digits. The cast is needed
    // because HRESULT is signed and the constant does not fit its positive range.
    EXPECT_STREQ(GetD3D9ErrorText(static_cast<HRESULT>(0x8876ABCDu)), "unknown error, code 0x8876ABCD");
}

TEST_F(D3D9BackEndTest, LibraryFailuresAreLoggedAndLeaveNoObject)
{
    struct Case
    {
        const win32::BuiltinExport* exports; // null: no library at all
        const char* line;
    };
    // The cases follow the steps of start-up: load the library, look up the function, call it.
    // Each one fails a step later than the one before and must log its own line.
    const Case cases[] = {
        {nullptr, "d3d: no D3D9 installed\n"},
        {kNoExports, "d3d: Direct3DCreate9 not found\n"},
        {kNullObjectExports, "d3d: no 9.0c available\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        if (c.exports == nullptr)
            win32::UnregisterBuiltinModule("d3d9.dll");
        else
            win32::RegisterBuiltinModule("d3d9.dll", c.exports);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(InitializeD3D9(D3DDEVTYPE_HAL));
        EXPECT_NE(Captured().find(c.line), std::string::npos);
        EXPECT_EQ(GetD3D9Object(), nullptr);
        // Creating the whole graphics device has to fail in the same way and return null, so that
        // a caller can tell that this back end is not available.
        EXPECT_EQ(CreateGfxDeviceD3D9(false, nullptr, 0, 0), nullptr);
    }
    // An earlier failure must not stick: once the module is back, the same call succeeds in the
    // same process.
    RegisterD3D9Module();
    EXPECT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL));
    EXPECT_NE(GetD3D9Object(), nullptr);
}

TEST_F(D3D9BackEndTest, ReferenceDeviceAndAdapterIndexChecks)
{
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(InitializeD3D9(D3DDEVTYPE_REF));
    EXPECT_NE(Captured().find("d3d: no support for this device type (accelerated/ref)\n"), std::string::npos);
    EXPECT_EQ(GetD3D9Object(), nullptr);

    // Each monitor counts as a Direct3D adapter of its own, so the one card with two monitors has
    // the indices 0 and 1.
    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL, 1));
    EXPECT_EQ(GetD3D9AdapterIndex(), 1u);
    // The object is released between attempts so that the next call starts afresh with its own
    // index.
    CleanupD3D9();
    // An index beyond the adapters, or below 0, falls back to the first.
    for (int beyond : {7, -1})
    {
        ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL, beyond));
        EXPECT_EQ(GetD3D9AdapterIndex(), 0u) << beyond;
        CleanupD3D9();
    }
}

TEST_F(D3D9BackEndTest, EnumerationFindsCombosAndTheObjectListsTheModes)
{
    // A 16-bit desktop still offers the 32-bit combinations for full screen.
    SetAdaptersForTests(TestMachine(16));
    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL));
    const D3D9Enumeration* enumeration = GetD3D9Enumeration();
    ASSERT_NE(enumeration, nullptr);
    // The chosen adapter format is the 32-bit one, although the desktop itself runs in R5G6B5, as
    // the end of this test confirms.
    EXPECT_EQ(GetD3D9AdapterFormat(), D3DFMT_X8R8G8B8);
    const std::vector<D3DFORMAT> expectedFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
    EXPECT_EQ(enumeration->adapterFormats, expectedFormats);
    bool fullscreen32 = false, windowed16 = false, windowed32 = false;
    // A windowed combination has to use the desktop's format, while full screen may change it.
    // With a 16-bit desktop the 32-bit back buffer must therefore turn up for full screen, and no
    // windowed combination may have the 32-bit adapter format.
    for (const D3D9DeviceCombo& combo : enumeration->combos)
    {
        fullscreen32 = fullscreen32 || (combo.windowed == 0 && combo.backBufferFormat == D3DFMT_A8R8G8B8);
        windowed16 = windowed16 || (combo.windowed != 0 && combo.adapterFormat == D3DFMT_R5G6B5);
        windowed32 = windowed32 || (combo.windowed != 0 && combo.adapterFormat == D3DFMT_X8R8G8B8);
        // Stops the test when the list is empty, because the next line reads its first element.
        ASSERT_FALSE(combo.depthStencilFormats.empty());
        EXPECT_EQ(combo.depthStencilFormats[0], D3DFMT_D24S8);
        const std::vector<int> samples = {0, 2, 4, 8};
        EXPECT_EQ(combo.sampleCounts, samples);
    }
    EXPECT_TRUE(fullscreen32);
    EXPECT_TRUE(windowed16);
    EXPECT_FALSE(windowed32);

    // The display-mode list of the player reads the same object: sizes from 512 x 384 up,
    // with the colour depth of each adapter format.
    IDirect3D9* object = GetD3D9Object();
    std::vector<std::string> modes;
    // Modes are asked for one format at a time, so the result is grouped by format in this order.
    // No monitor mode has X1R5G5B5, which adds nothing to the list.
    for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10})
        for (std::uint32_t i = 0; i < object->GetAdapterModeCount(GetD3D9AdapterIndex(), format); ++i)
        {
            D3DDISPLAYMODE mode{};
            ASSERT_EQ(object->EnumAdapterModes(GetD3D9AdapterIndex(), format, i, &mode), S_OK);
            if (mode.Width > 511 && mode.Height > 383)
                modes.push_back(std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "@" +
                                std::to_string(mode.RefreshRate) + ":" +
                                std::to_string(GetD3D9FormatBits(format)));
        }
    // Of the primary's seven modes, 640 x 350 is dropped because 350 is not above 383. The 30-bit
    // 1024 x 768 mode appears with 32, since A2R10G10B10 takes 32 bits per pixel.
    const std::vector<std::string> expectedModes = {"640x480@60:32",   "1280x720@60:32", "1280x720@75:32",
                                                    "1920x1080@60:32", "1024x768@60:16", "1024x768@60:32"};
    EXPECT_EQ(modes, expectedModes);
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(object->GetAdapterDisplayMode(GetD3D9AdapterIndex(), &desktop), S_OK);
    EXPECT_EQ(desktop.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(object->GetAdapterMonitor(GetD3D9AdapterIndex()), GetPrimaryMonitor());
}

TEST_F(D3D9BackEndTest, ResolutionSwitchCreatesThenResetsAndFillsTheResults)
{
    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL));
    InstallDevice();

    ASSERT_TRUE(Switch(640, 480, false));
    // Kept to show later that a switch resets this same device and does not create another.
    IDirect3DDevice9* device = GetD3DDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetBehaviorFlagsForTests() & D3DCREATE_HARDWARE_VERTEXPROCESSING,
              D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(m_Outputs[0], 4);
    EXPECT_EQ(m_Outputs[1], 4);
    EXPECT_EQ(m_Outputs[2], 4);
    EXPECT_EQ(m_Outputs[3], 0);
    // A reference to the live records: after each later switch it shows the new surfaces without
    // being fetched again.
    const D3D9BackBuffers& records = GetD3D9BackBuffers();
    EXPECT_FALSE(IsD3D9RenderingOffscreen());
    EXPECT_EQ(records.engineBackBuffer.surface, CurrentTarget());
    EXPECT_EQ(DescOf(records.engineBackBuffer.surface).Width, 640u);
    EXPECT_EQ(DescOf(records.depth.surface).Format, D3DFMT_D24S8);
    EXPECT_EQ(GetD3D9DepthBufferKind(), 2);
    EXPECT_TRUE(IsD3D9DepthBound());
    // A vertical-sync count of 0 presents without waiting.
    EXPECT_EQ(GetD3D9PresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);

    // Exclusive full screen at 75 Hz, every second blank, four samples: the same device is
    // reset with a new back buffer.
    // Four samples fit the anti-aliasing budget of a GPU with multi-sampling and 512 MB.
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps savedCaps = caps;
    caps.supportsMultisampling = true;
    caps.videoMemoryMB = 512.0f;
    const bool switched = Switch(1280, 720, true, 75, 2, 4);
    // The capabilities are global and are put back before the result is asserted, because a
    // failing ASSERT leaves the test at once and would skip the restoring.
    caps.supportsMultisampling = savedCaps.supportsMultisampling;
    caps.videoMemoryMB = savedCaps.videoMemoryMB;
    ASSERT_TRUE(switched);
    EXPECT_EQ(GetD3DDevice(), device);
    EXPECT_EQ(device->GetResetCountForTests(), 1u);
    const D3DPRESENT_PARAMETERS& params = GetD3D9PresentParameters();
    EXPECT_EQ(params.Windowed, 0);
    // 75 Hz can be asked for because the primary monitor lists 1280 x 720 at that rate; exclusive
    // full screen is tied to listed modes.
    EXPECT_EQ(params.FullScreen_RefreshRateInHz, 75u);
    EXPECT_EQ(params.PresentationInterval, D3DPRESENT_INTERVAL_TWO);
    const D3DSURFACE_DESC backBuffer = DescOf(records.engineBackBuffer.surface);
    EXPECT_EQ(backBuffer.Width, 1280u);
    EXPECT_EQ(backBuffer.Height, 720u);
    EXPECT_EQ(backBuffer.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(backBuffer.MultiSampleType, 4u);
    // Direct3D 9 requires the depth surface to have the same multisampling as the render target it
    // is used with, so both must follow the switch.
    EXPECT_EQ(DescOf(records.depth.surface).MultiSampleType, 4u);
    EXPECT_EQ(DescOf(records.depth.surface).Width, 1280u);
    EXPECT_EQ(m_Outputs[3], 4);

    // Back in a window, a vertical-sync count of 2 waits for one blank only.
    ASSERT_TRUE(Switch(800, 600, false, 0, 2, 0));
    EXPECT_EQ(GetD3D9PresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(DescOf(CurrentTarget()).Width, 800u);
    EXPECT_EQ(m_Outputs[3], 0);

    // A scene open during the switch is ended for the reset and begun again.
    ASSERT_TRUE(BeginD3D9Scene());
    ASSERT_TRUE(Switch(640, 480, false));
    EXPECT_TRUE(IsD3D9InsideScene());
    // Direct3D refuses a second BeginScene while a scene is open. This proves that the scene is
    // open on the device too, and not just in the back end's own flag.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EndD3D9Scene();
}

TEST_F(D3D9BackEndTest, OffscreenEngineSizeRendersIntoItsOwnTargetAndStretchesIntoTheWindow)
{
    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL));
    InstallDevice();
    // An 800 x 600 window showing a 640 x 480 game with four samples.
    ASSERT_TRUE(Switch(800, 600, false, 0, 0, 4, 640, 480));
    // The engine's 640 x 480 differs from the window's 800 x 600, so the engine gets a target of
    // its own.
    ASSERT_TRUE(IsD3D9RenderingOffscreen());
    const D3D9BackBuffers& records = GetD3D9BackBuffers();
    const D3DSURFACE_DESC real = DescOf(records.realBackBuffer.surface);
    const D3DSURFACE_DESC engine = DescOf(records.engineBackBuffer.surface);
    EXPECT_EQ(real.Width, 800u);
    // The four samples belong to the engine's target only. The presented buffer and the resolve
    // surface have none, and the depth surface follows the engine's size, not the window's.
    EXPECT_EQ(real.MultiSampleType, 0u);
    EXPECT_EQ(engine.Width, 640u);
    EXPECT_EQ(engine.Height, 480u);
    EXPECT_EQ(engine.MultiSampleType, 4u);
    EXPECT_EQ(DescOf(records.resolve.surface).MultiSampleType, 0u);
    EXPECT_EQ(DescOf(records.depth.surface).Width, 640u);
    EXPECT_EQ(records.engineBackBuffer.surface, CurrentTarget());
    EXPECT_EQ(m_Outputs[3], 0); // the presented back buffer has no antialiasing

    // Clears the bound target, which is the engine's. The other two surfaces can show this colour
    // only if the blit carries it there.
    ASSERT_EQ(GetD3DDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), S_OK);
    // The picture is centred in the window: 80 + 640 + 80 = 800 and 60 + 480 + 60 = 600. The image
    // passes from the multisampled target through the resolve surface into the real back buffer,
    // and both stops are checked.
    BlitOffscreenToBackBuffer(80, 60, 640, 480);
    EXPECT_EQ(records.resolve.surface->GetColorForTests(), 0xFF00FF00u);
    EXPECT_EQ(records.realBackBuffer.surface->GetColorForTests(), 0xFF00FF00u);

    // Switching back to the window's own size renders straight into the device's back buffer;
    // the offscreen surfaces are gone (a reset would have refused them otherwise).
    ASSERT_TRUE(Switch(800, 600, false));
    EXPECT_FALSE(IsD3D9RenderingOffscreen());
    EXPECT_EQ(GetD3DDevice()->GetLiveResourceCountForTests(), 1); // the depth surface
}

TEST_F(D3D9BackEndTest, FailingResetIsLoggedAndTheNextSwitchRecovers)
{
    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL));
    InstallDevice();
    ASSERT_TRUE(Switch(640, 480, false));
    // 1000 x 700 is no mode of the monitor: exclusive full screen cannot run there.
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(Switch(1000, 700, true));
    EXPECT_NE(Captured().find("D3D device reset failed [invalid call]"), std::string::npos);
    // After a failed reset the device still exists but accepts no normal work until a reset
    // succeeds.
    EXPECT_EQ(GetD3DDevice()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The surfaces were released for the reset and are not made again when it fails, so code
    // reading the records has to expect null here.
    EXPECT_EQ(GetD3D9BackBuffers().engineBackBuffer.surface, nullptr);

    // A listed mode, so the next switch resets the same device successfully without any extra
    // recovery step.
    ASSERT_TRUE(Switch(1920, 1080, true));
    EXPECT_EQ(GetD3DDevice()->TestCooperativeLevel(), S_OK);
    EXPECT_EQ(DescOf(GetD3D9BackBuffers().engineBackBuffer.surface).Width, 1920u);
}

TEST_F(D3D9BackEndTest, CreationFailureIsLogged)
{
    // No device object is installed here. The call below passes null for it and for all four
    // outputs, so it also covers a caller that wants no results.
    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL));
    ::testing::internal::CaptureStdout();
    // No window to present into.
    EXPECT_FALSE(InitializeOrResetD3DDevice(nullptr, nullptr, 640, 480, 640, 480, 0, false, 0, 0, nullptr,
                                            nullptr, nullptr, nullptr));
    // Kept in a string because reading the capture ends it and two lines are looked for.
    const std::string log = Captured();
    // The flags and the sync interval are printed in hexadecimal: 40 is hardware vertex processing
    // and 80000000 is immediate presentation. The formats are decimal: 21 is A8R8G8B8 and 75 is
    // D24S8.
    EXPECT_NE(log.find("d3d: creation params: flags=40 swap=1 vsync=80000000 w=640 h=480 fmt=21 bbcount=1 "
                       "dsformat=75 pflags=0\n"),
              std::string::npos);
    EXPECT_NE(log.find("d3d: failed to create device [invalid call]\n"), std::string::npos);
    EXPECT_EQ(GetD3DDevice(), nullptr);
}

TEST_F(D3D9BackEndTest, LostDeviceIsMarkedAndRecoveredByAReset)
{
    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL));
    InstallDevice();
    ASSERT_TRUE(Switch(640, 480, false));
    IDirect3DDevice9* device = GetD3DDevice();

    // A switch while the device is lost: not an error, the surfaces wait for the recovery.
    device->LoseDeviceForTests();
    ASSERT_TRUE(Switch(1280, 720, false));
    // The switch reports success, so callers have to ask for the loss separately; until recovery
    // there are no surfaces to draw into.
    EXPECT_TRUE(IsD3D9DeviceLost());
    EXPECT_FALSE(m_Device->IsValidState());
    EXPECT_EQ(GetD3D9BackBuffers().engineBackBuffer.surface, nullptr);

    // Every recovery attempt first releases the render textures' surfaces.
    static int releases;
    // Static, so the hook can count without capturing anything, and set to 0 here because the
    // value would survive a repeated run in the same process.
    releases = 0;
    GfxDeviceResourceReloadHooks hooks;
    hooks.releaseRenderTextures = [] { ++releases; };
    SetGfxDeviceResourceReloadHooks(hooks);
    ::testing::internal::CaptureStdout();
    // While the loss lasts, the attempt returns false and changes nothing but the released
    // textures, so it can be repeated until it succeeds.
    EXPECT_FALSE(m_Device->HandleInvalidState());
    EXPECT_NE(Captured().find("  HandleD3DDeviceLost: still lost\n"), std::string::npos);
    EXPECT_TRUE(IsD3D9DeviceLost());
    EXPECT_EQ(releases, 1);

    // From here the device can be reset but is not yet usable; the next attempt has to do the
    // reset itself.
    device->EndDeviceLossForTests();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(m_Device->HandleInvalidState());
    const std::string log = Captured();
    EXPECT_NE(log.find("  HandleD3DDeviceLost: needs reset, doing it\n"), std::string::npos);
    EXPECT_NE(log.find("D3Dwindow device not lost anymore\n"), std::string::npos);
    EXPECT_FALSE(IsD3D9DeviceLost());
    EXPECT_TRUE(m_Device->IsValidState());
    EXPECT_EQ(releases, 2);
    // The hooks outlive the test, so the empty set is put back.
    SetGfxDeviceResourceReloadHooks(GfxDeviceResourceReloadHooks());
    // The kept parameters of the switch made while lost hold now.
    EXPECT_EQ(DescOf(GetD3D9BackBuffers().engineBackBuffer.surface).Width, 1280u);
    EXPECT_EQ(GetD3D9BackBuffers().engineBackBuffer.surface, CurrentTarget());
}

TEST_F(D3D9BackEndTest, ExtraDisplayGetsAWindowAndSwapChainThatSurviveAReset)
{
    DisplayDevice primary;
    primary.available = true;
    primary.nativeWidth = 1920;
    primary.nativeHeight = 1080;
    DisplayDevice second;
    second.deviceIndex = 1;
    second.available = true;
    second.nativeWidth = 1024;
    second.nativeHeight = 768;
    second.monitorX = 1920;
    // Its available flag is left at the default, unlike the two above, which makes it a known
    // display that cannot be opened.
    DisplayDevice missing;
    missing.deviceIndex = 2;
    missing.nativeWidth = 800;
    missing.nativeHeight = 600;
    SetDisplaysForTests({primary, second, missing}, 0);

    ASSERT_TRUE(InitializeD3D9(D3DDEVTYPE_HAL));
    InstallDevice();
    ASSERT_TRUE(Switch(1920, 1080, false));
    // The fixture's window is already counted, so later checks compare with this number and not
    // with a fixed one.
    const int windowsBefore = win32::CountThreadWindows();

    EXPECT_FALSE(m_Device->OpenExtraDisplay(0)); // the primary display
    EXPECT_FALSE(m_Device->OpenExtraDisplay(2)); // no monitor behind it
    // The list has three displays, so 3 is the first index past its end.
    EXPECT_FALSE(m_Device->OpenExtraDisplay(3));
    EXPECT_EQ(win32::CountThreadWindows(), windowsBefore);

    ASSERT_TRUE(m_Device->OpenExtraDisplay(1));
    EXPECT_FALSE(m_Device->OpenExtraDisplay(1)); // already open
    EXPECT_EQ(win32::CountThreadWindows(), windowsBefore + 1);
    // A reference into the device's own list. It shows the new swap chain after a recovery, but is
    // no longer valid once the device is deleted.
    const SecondaryDisplayD3D9& display = m_Device->GetSecondaryDisplays()[1];
    ASSERT_NE(display.window, nullptr);
    EXPECT_EQ(GetDisplayDevice(1)->window, display.window);
    EXPECT_TRUE(win32::IsWindowVisible(display.window));
    EXPECT_EQ(win32::GetWindowLongPtr(display.window, win32::GWL_STYLE) & win32::WS_POPUP, win32::WS_POPUP);
    win32::Rect placed{};
    win32::GetWindowRect(display.window, &placed);
    // The window lies at the display's monitorX and takes its native width, so it covers the
    // second monitor.
    EXPECT_EQ(placed.left, 1920);
    EXPECT_EQ(placed.right - placed.left, 1024);
    ASSERT_NE(display.swapChain, nullptr);
    ASSERT_NE(display.color, nullptr);
    ASSERT_NE(display.depth, nullptr);
    EXPECT_EQ(DescOf(display.color->surface).Width, 1024u);
    EXPECT_EQ(DescOf(display.depth->surface).Height, 768u);

    EXPECT_FALSE(m_Device->SetDisplayTarget(2));
    // A refused display must leave the current target alone.
    EXPECT_EQ(CurrentTarget(), GetD3D9BackBuffers().engineBackBuffer.surface);
    ASSERT_TRUE(m_Device->SetDisplayTarget(1));
    EXPECT_EQ(CurrentTarget(), display.color->surface);
    D3DVIEWPORT9 viewport{};
    GetD3DDevice()->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 1024u);
    // The display's surfaces stand behind the engine-facing back-buffer handle, and the
    // viewport is flipped within the display's own height.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, m_Device->BackBufferColorHandle());
    // Flipped against the primary's 1080 lines, a full-height viewport of 768 would start at 1080
    // - 768 = 312 instead of 0.
    EXPECT_EQ(viewport.Y, 0u);

    m_Device->PresentSecondaryDisplays();
    EXPECT_EQ(display.swapChain->GetPresentCountForTests(), 1u);
    // Presenting also returns to the main back buffer, so later drawing does not end up on the
    // extra display.
    EXPECT_EQ(CurrentTarget(), GetD3D9BackBuffers().engineBackBuffer.surface);

    // Loss and recovery: the swap chain is released for the reset and made again.
    GetD3DDevice()->LoseDeviceForTests();
    m_Device->PresentSecondaryDisplays();
    // Nothing is presented while the device is lost; the count stays where it was.
    EXPECT_EQ(display.swapChain->GetPresentCountForTests(), 1u);
    GetD3DDevice()->EndDeviceLossForTests();
    ASSERT_TRUE(m_Device->HandleInvalidState());
    ASSERT_NE(display.swapChain, nullptr);
    // A count of 0 shows that this is a new swap chain, as the old one had already presented once.
    EXPECT_EQ(display.swapChain->GetPresentCountForTests(), 0u);
    EXPECT_EQ(DescOf(display.color->surface).Width, 1024u);
    m_Device->PresentSecondaryDisplays();
    EXPECT_EQ(display.swapChain->GetPresentCountForTests(), 1u);

    // Destroying the device closes the display's window.
    SetGfxDevice(m_Previous);
    // With these fields cleared, TearDown neither installs the previous device a second time nor
    // deletes this one again.
    m_Installed = false;
    m_Previous = nullptr;
    delete m_Device;
    m_Device = nullptr;
    EXPECT_EQ(win32::CountThreadWindows(), windowsBefore);
    EXPECT_EQ(GetDisplayDevice(1)->window, nullptr);
    // The display list is shared by the whole process, so it is emptied for the tests that follow.
    SetDisplaysForTests({}, 0);
}
