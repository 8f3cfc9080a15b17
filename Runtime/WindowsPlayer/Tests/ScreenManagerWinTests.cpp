#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"

#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/WindowsPlayer/Display/D3DDisplayBackEnd.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/WindowsPlayer/Display/ScreenTexture.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The answers of the window-resize path to the size messages the window received.
std::vector<bool> gScreenWinResizeAnswers;
bool gScreenWinForwardResizes = false;

win32::LRESULT ScreenWinResizeForwardingProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                                             win32::LPARAM lParam)
{
    if (message == win32::WM_SIZE && gScreenWinForwardResizes && GetScreenManagerWinPtr() != nullptr)
        gScreenWinResizeAnswers.push_back(
            GetScreenManagerWinPtr()->OnWindowResized(int(lParam & 0xFFFF), int((lParam >> 16) & 0xFFFF)));
    return win32::DefWindowProc(window, message, wParam, lParam);
}

bool ScreenWinTestNames(std::string& company, std::string& product)
{
    company = "Screen Test Company";
    product = "Screen Test Game";
    return true;
}

// The null device (nothing is switched on a display), a window whose size messages reach the
// resize path, and a private preferences store.
class ScreenManagerWinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelva-screen-win-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Store = pattern;
        registry::SetStoreFolder(m_Store);
        SetPlayerPrefsNamesFunction(ScreenWinTestNames);
        gScreenWinResizeAnswers.clear();
        gScreenWinForwardResizes = false;
        win32::WindowClass windowClass;
        windowClass.windowProcedure = ScreenWinResizeForwardingProc;
        windowClass.className = u"Test.ScreenWinWindow";
        ASSERT_NE(win32::RegisterClass(windowClass), 0);
        m_Window = win32::CreateWindowEx(0, u"Test.ScreenWinWindow", u"", 0, 40, 30, 320, 240, nullptr,
                                         nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        InitScreenManager();
        m_Screen = GetScreenManagerWinPtr();
        ASSERT_TRUE(m_Screen->SetWindow(m_Window));
    }
    void TearDown() override
    {
        gScreenWinForwardResizes = false;
        win32::ClipCursor(nullptr);
        ReleaseScreenManager();
        win32::DestroyWindow(m_Window);
        win32::UnregisterClass(u"Test.ScreenWinWindow", nullptr);
        if (m_Settings != nullptr)
        {
            StoreManagerInContext(ManagerContext::kPlayerSettings, nullptr);
            Object::DestroySingleObject(m_Settings);
        }
        SetPlayerPrefsNamesFunction(nullptr);
        registry::SetStoreFolder(std::string());
        std::system(("rm -rf '" + m_Store + "'").c_str());
    }
    PlayerSettings* UsePlayerSettings()
    {
        Object::StaticInitialize();
        shelltest::EnsureFactory<PlayerSettings>();
        m_Settings = shelltest::Make<PlayerSettings>();
        if (m_Settings != nullptr)
            StoreManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
        return m_Settings;
    }
    std::string m_Store;
    win32::HWND m_Window = nullptr;
    ScreenManagerWin* m_Screen = nullptr;
    PlayerSettings* m_Settings = nullptr;
};

// A Direct3D device that counts how often its context is held, as the threaded client's is
// while its worker is stopped.
class ContextCountingDevice : public GfxDevice
{
public:
    explicit ContextCountingDevice(GfxDeviceRenderer renderer) : GfxDevice(renderer) {}
    void AcquireContext() override { ++held; }
    void ReleaseContext() override { --held; }
    int held = 0;
};
ContextCountingDevice* gCountingDevice = nullptr;
std::vector<int> gHeldDuringSwitch;
bool RecordHeldContext(int, win32::HWND, int, int, bool, bool, GfxDisplaySettings, int*)
{
    gHeldDuringSwitch.push_back(gCountingDevice->held);
    return true;
}

// A Direct3D switch resets the real device on the calling thread: the device's context (the
// threaded worker's) is held for the reset and given back after it.
TEST_F(ScreenManagerWinTest, DirectXSwitchesHoldTheDeviceContextForTheReset)
{
    for (GfxDeviceRenderer renderer : {kGfxRendererD3D9, kGfxRendererD3D11})
    {
        gCountingDevice = new ContextCountingDevice(renderer);
        delete SetGfxDevice(gCountingDevice);
        DisplayBackEndHooks hooks;
        hooks.setResolution = RecordHeldContext;
        SetDisplayBackEndHooks(hooks);
        gHeldDuringSwitch.clear();
        EXPECT_TRUE(m_Screen->SetResolutionImmediate(800, 600, false, 0)) << renderer;
        ASSERT_FALSE(gHeldDuringSwitch.empty()) << renderer;
        for (int held : gHeldDuringSwitch)
            EXPECT_EQ(held, 1) << renderer;
        EXPECT_EQ(gCountingDevice->held, 0) << renderer;
        SetDisplayBackEndHooks(DisplayBackEndHooks{});
        delete SetGfxDevice(nullptr);
        gCountingDevice = nullptr;
    }
}

// The records the switches hand to the back end, and the stereo each asks of the swap chains.
std::vector<GfxDisplaySettings> gHandedRecords;
std::vector<bool> gSwitchStereo;
bool RecordHandedRecord(int, win32::HWND, int, int, bool, bool stereo, GfxDisplaySettings display, int*)
{
    gHandedRecords.push_back(display);
    gSwitchStereo.push_back(stereo);
    return true;
}

// Each switch builds its record with the size, full-screen state and refresh rate asked for,
// hands it by value to the back end and keeps it, as the device does, for later readers.
TEST_F(ScreenManagerWinTest, AResolutionSwitchHandsItsRecordDownAndKeepsIt)
{
    delete SetGfxDevice(new ContextCountingDevice(kGfxRendererD3D11));
    DisplayBackEndHooks hooks;
    hooks.setResolution = RecordHandedRecord;
    SetDisplayBackEndHooks(hooks);
    const struct
    {
        const char* name;
        int width, height;
        bool fullScreen;
        int refreshRate;
    } cases[] = {
        {"a window", 800, 600, false, 0},
        {"full screen with a preferred rate", 1024, 768, true, 60},
        {"back to a smaller window", 640, 480, false, 75},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gHandedRecords.clear();
        ASSERT_TRUE(m_Screen->SetResolutionImmediate(c.width, c.height, c.fullScreen, c.refreshRate));
        ASSERT_EQ(gHandedRecords.size(), 1u);
        EXPECT_EQ(gHandedRecords[0].width, c.width);
        EXPECT_EQ(gHandedRecords[0].height, c.height);
        EXPECT_EQ(gHandedRecords[0].fullScreen, c.fullScreen);
        const GfxDisplaySettings& kept = m_Screen->GetDisplaySettings();
        EXPECT_EQ(kept.width, c.width);
        EXPECT_EQ(kept.height, c.height);
        EXPECT_EQ(kept.fullScreen, c.fullScreen);
        EXPECT_EQ(kept.refreshRate, c.refreshRate);
        const GfxDisplaySettings& device = GetGfxDevice().GetDisplaySettings();
        EXPECT_EQ(device.width, c.width);
        EXPECT_EQ(device.fullScreen, c.fullScreen);
        EXPECT_EQ(device.refreshRate, c.refreshRate);
    }
    // A resize of the window is applied without a switch: the kept record takes its size.
    gHandedRecords.clear();
    ASSERT_TRUE(m_Screen->OnWindowResized(700, 500));
    EXPECT_TRUE(gHandedRecords.empty()) << "no new switch";
    EXPECT_EQ(m_Screen->GetDisplaySettings().width, 700);
    EXPECT_EQ(m_Screen->GetDisplaySettings().height, 500);
    EXPECT_EQ(GetGfxDevice().GetDisplaySettings().width, 700);
    SetDisplayBackEndHooks(DisplayBackEndHooks{});
    delete SetGfxDevice(nullptr);
}

// Stereo is decided by two rules that differ on purpose: the switch asks the swap chains for it
// only when the device offers it, the game asks for it and the user's preference keeps it; the
// OpenGL pixel formats (the record's stereo) whenever the game or the command line asks.
TEST_F(ScreenManagerWinTest, TheSwitchAndThePixelFormatsDecideStereoEachByItsOwnRule)
{
    delete SetGfxDevice(new ContextCountingDevice(kGfxRendererD3D11));
    DisplayBackEndHooks hooks;
    hooks.setResolution = RecordHandedRecord;
    SetDisplayBackEndHooks(hooks);
    PlayerSettings* settings = UsePlayerSettings();
    ASSERT_NE(settings, nullptr);
    const bool hadStereoCaps = GetGraphicsCaps().hasStereoscopic3D;
    const struct
    {
        const char* name;
        bool deviceOffers, gameAsks, commandLineAsks;
        int preference; // -1: not stored
        bool switchStereo, pixelFormatStereo;
    } cases[] = {
        {"nobody asks", true, false, false, -1, false, false},
        {"the game asks, the device offers", true, true, false, -1, true, true},
        {"the game asks, the device does not offer", false, true, false, -1, false, true},
        {"the game asks, the user turned it off", true, true, false, 0, false, true},
        {"only the command line asks", true, false, true, -1, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().hasStereoscopic3D = c.deviceOffers;
        settings->m_Stereoscopic3D = c.gameAsks;
        const char* argv[] = {"zelva_runner", "-enable-stereoscopic3d"};
        SetupArgv(c.commandLineAsks ? 2 : 1, argv);
        PlayerPrefs::DeleteKey("Screenmanager Stereo 3D");
        if (c.preference >= 0)
            PlayerPrefs::SetInt("Screenmanager Stereo 3D", c.preference);
        gSwitchStereo.clear();
        gHandedRecords.clear();
        ASSERT_TRUE(m_Screen->SetResolutionImmediate(800, 600, false, 0));
        ASSERT_EQ(gSwitchStereo.size(), 1u);
        EXPECT_EQ(gSwitchStereo[0], c.switchStereo);
        EXPECT_EQ(gHandedRecords[0].stereo, c.pixelFormatStereo);
        EXPECT_EQ(DisplaySettingsForNewDevice().stereo, c.pixelFormatStereo);
    }
    const char* plain[] = {"zelva_runner"};
    SetupArgv(1, plain);
    GetGraphicsCaps().hasStereoscopic3D = hadStereoCaps;
    SetDisplayBackEndHooks(DisplayBackEndHooks{});
    delete SetGfxDevice(nullptr);
}

TEST_F(ScreenManagerWinTest, AResizeArrivingDuringASwitchIsIgnored)
{
    gScreenWinForwardResizes = true;
    // The switch places the window, which reports its new size while the switch runs.
    ASSERT_TRUE(m_Screen->SetResolutionImmediate(800, 600, false, 0));
    ASSERT_FALSE(gScreenWinResizeAnswers.empty());
    for (bool answer : gScreenWinResizeAnswers)
        EXPECT_FALSE(answer);
    EXPECT_FALSE(m_Screen->IsSwitching());
    EXPECT_EQ(m_Screen->GetWidth(), 800);
    EXPECT_EQ(m_Screen->GetHeight(), 600);
    // A resize afterwards is the window's own and is taken.
    gScreenWinResizeAnswers.clear();
    ASSERT_TRUE(win32::SetWindowPos(m_Window, nullptr, 0, 0, 700, 500, win32::SWP_NOZORDER));
    ASSERT_FALSE(gScreenWinResizeAnswers.empty());
    EXPECT_TRUE(gScreenWinResizeAnswers.back());
    EXPECT_EQ(m_Screen->GetWidth(), 700);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 700);
}

TEST_F(ScreenManagerWinTest, ARequestOfOnlyFullScreenKeepsTheSizeAndRefreshRate)
{
    ASSERT_TRUE(m_Screen->SetResolutionImmediate(800, 600, false, 75));
    EXPECT_FALSE(m_Screen->ApplyPendingResolution()); // nothing requested
    m_Screen->RequestFullscreen(true);
    m_Screen->RequestFullscreen(true);
    EXPECT_TRUE(m_Screen->ApplyPendingResolution());
    EXPECT_TRUE(m_Screen->IsFullScreen());
    const Resolution current = m_Screen->GetCurrentResolution();
    EXPECT_EQ(current.width, 800);
    EXPECT_EQ(current.height, 600);
    EXPECT_EQ(current.refreshRate, 75);
    EXPECT_FALSE(m_Screen->ApplyPendingResolution()); // the request was used up
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 1);
    // Back to the window at the same size.
    m_Screen->RequestFullscreen(false);
    EXPECT_TRUE(m_Screen->ApplyPendingResolution());
    EXPECT_FALSE(m_Screen->IsFullScreen());
    EXPECT_EQ(m_Screen->GetWidth(), 800);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
}

TEST_F(ScreenManagerWinTest, LockingCentresTheCursorOnTheLowerIntegerTowardZero)
{
    struct Case
    {
        int x, y, width, height;
        int centreX, centreY;
    };
    const Case cases[] = {
        {40, 30, 321, 241, 200, 150},       // (40 + 361) / 2 = 200.5
        {0, 0, 320, 240, 160, 120},         //
        {-321, -241, 321, 241, -160, -120}, // (-321 + 0) / 2 = -160.5; the floor would be -161
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        m_Screen->SetCursorLockMode(0);
        ASSERT_TRUE(win32::SetWindowPos(m_Window, nullptr, c.x, c.y, c.width, c.height, win32::SWP_NOZORDER));
        m_Screen->SetCursorLockMode(1);
        win32::Point cursor{};
        ASSERT_TRUE(win32::GetCursorPos(&cursor));
        EXPECT_EQ(cursor.x, c.centreX) << c.x;
        EXPECT_EQ(cursor.y, c.centreY) << c.x;
        win32::Rect clip{};
        ASSERT_TRUE(win32::GetClipCursor(&clip));
        EXPECT_EQ(clip.left, c.centreX) << c.x;
        EXPECT_EQ(clip.right, c.centreX) << c.x;
        EXPECT_EQ(clip.top, c.centreY) << c.x;
    }
}

TEST_F(ScreenManagerWinTest, TheFirstFullScreenStartWithNativeResolutionTakesTheDesktopsMode)
{
    PlayerSettings* settings = UsePlayerSettings();
    ASSERT_NE(settings, nullptr);
    settings->defaultScreenWidth = 640;
    settings->defaultScreenHeight = 480;
    settings->defaultIsFullScreen = true;
    settings->defaultIsNativeResolution = true;

    // First start: no size preferences, so the desktop's 1920 x 1080.
    ASSERT_TRUE(ApplyInitialResolution());
    EXPECT_TRUE(m_Screen->IsFullScreen());
    EXPECT_EQ(m_Screen->GetWidth(), 1920);
    EXPECT_EQ(m_Screen->GetHeight(), 1080);
    EXPECT_TRUE(PlayerPrefs::HasKey("Screenmanager Resolution Width"));

    // Later starts use the stored sizes.
    ASSERT_TRUE(PlayerPrefs::SetInt("Screenmanager Resolution Width", 1280));
    ASSERT_TRUE(PlayerPrefs::SetInt("Screenmanager Resolution Height", 720));
    ASSERT_TRUE(ApplyInitialResolution());
    EXPECT_EQ(m_Screen->GetWidth(), 1280);
    EXPECT_EQ(m_Screen->GetHeight(), 720);

    // Windowed by default, or without native resolution: the default size.
    struct Case
    {
        bool fullscreen, native;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}})
    {
        PlayerPrefs::DeleteAll();
        settings->defaultIsFullScreen = c.fullscreen;
        settings->defaultIsNativeResolution = c.native;
        ASSERT_TRUE(ApplyInitialResolution());
        EXPECT_EQ(m_Screen->IsFullScreen(), c.fullscreen);
        EXPECT_EQ(m_Screen->GetWidth(), 640) << c.fullscreen << c.native;
        EXPECT_EQ(m_Screen->GetHeight(), 480) << c.fullscreen << c.native;
    }
}

// A stored size no display can have (a damaged preferences file, or "-screen-width 2147483647")
// starts the player all the same: a side past the largest display's is that side, a size
// below one pixel is the default size.
TEST_F(ScreenManagerWinTest, AStoredSizeNoDisplayCanHaveStillStartsWithinTheDisplaysBounds)
{
    PlayerSettings* settings = UsePlayerSettings();
    ASSERT_NE(settings, nullptr);
    settings->defaultScreenWidth = 640;
    settings->defaultScreenHeight = 480;
    settings->defaultIsFullScreen = false;
    const struct
    {
        const char* name;
        int width, height;
        bool fullscreen;
    } cases[] = {
        {"largest width, windowed", INT_MAX, 600, false},
        {"largest sizes, full screen", INT_MAX, INT_MAX, true},
        {"smallest width, windowed", INT_MIN, 600, false},
        {"smallest sizes, full screen", INT_MIN, INT_MIN, true},
        {"no width", 0, 600, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PlayerPrefs::SetInt("Screenmanager Resolution Width", c.width));
        ASSERT_TRUE(PlayerPrefs::SetInt("Screenmanager Resolution Height", c.height));
        ASSERT_TRUE(PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", c.fullscreen ? 1 : 0));
        ASSERT_TRUE(ApplyInitialResolution());
        EXPECT_GE(m_Screen->GetWidth(), 1);
        EXPECT_LE(m_Screen->GetWidth(), kMaxDisplaySide);
        EXPECT_GE(m_Screen->GetHeight(), 1);
        EXPECT_LE(m_Screen->GetHeight(), kMaxDisplaySide);
        if (c.width < 1)
        {
            EXPECT_EQ(m_Screen->GetWidth(), 640);
            EXPECT_EQ(m_Screen->GetHeight(), 480);
        }
        // The size in force is stored again, so the next start finds a sound one.
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), m_Screen->GetWidth());
    }
}

TEST_F(ScreenManagerWinTest, TheScreenBlitMakesOneScreenTextureOfTheScreensSize)
{
    Object::StaticInitialize();
    ASSERT_TRUE(m_Screen->SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(m_Screen->GetScreenTexture(), nullptr);
    Object* first = m_Screen->PrepareScreenBlit();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetInstanceID(), 0);
    EXPECT_EQ(Object::IDToPointer(first->GetInstanceID()), first);
    EXPECT_EQ(first->GetHideFlags(), kScreenTextureHideFlags);
    ASSERT_EQ(first->GetClassID(), ScreenTexture::GetClassIDStatic());
    ScreenTexture* texture = static_cast<ScreenTexture*>(first);
    EXPECT_EQ(texture->GetDataWidth(), 800);
    EXPECT_EQ(texture->GetDataHeight(), 600);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);

    // After a resize both calls answer the same texture, now of the new size.
    gScreenWinForwardResizes = true;
    ASSERT_TRUE(win32::SetWindowPos(m_Window, nullptr, 0, 0, 1024, 512, win32::SWP_NOZORDER));
    ASSERT_EQ(m_Screen->GetWidth(), 1024);
    EXPECT_EQ(m_Screen->PrepareScreenBlit(), first);
    EXPECT_EQ(m_Screen->PrepareScreenBlit(), first);
    EXPECT_EQ(texture->GetDataWidth(), 1024);
    EXPECT_EQ(texture->GetDataHeight(), 512);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 1024.0f);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 512.0f);

    // The screen manager's end takes the texture with it.
    const int32_t id = first->GetInstanceID();
    ReleaseScreenManager();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    InitScreenManager();
    m_Screen = GetScreenManagerWinPtr();
    ASSERT_TRUE(m_Screen->SetWindow(m_Window));
}
} // namespace
