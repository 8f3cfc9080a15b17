#include "Runtime/WindowsPlayer/Platform/ScreenBridge.h"

#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/WindowsPlayer/Platform/ScreenBridgeModule.h"

#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// A device whose frame is a pattern with alpha 0, so the bridge's alpha fill shows.
class CapturingDevice : public GfxDevice
{
public:
    CapturingDevice() : GfxDevice(kGfxRendererNull) {}
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        ++captures;
        for (int i = 0; i < width * height; ++i)
        {
            rgba32[i * 4 + 0] = static_cast<uint8_t>(i);
            rgba32[i * 4 + 1] = 7;
            rgba32[i * 4 + 2] = 9;
            rgba32[i * 4 + 3] = 0;
        }
        return true;
    }
    int captures = 0;
};

class ScreenBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The screen manager stores its sizes as preferences: keep them in a folder of our own.
        m_ConfigHome = testing::TempDir() + "screen-bridge-config-" + std::to_string(getpid());
        setenv("XDG_CONFIG_HOME", m_ConfigHome.c_str(), 1);
        Object::StaticInitialize();
        // The shared class table of another test may have made the bridge's record without a
        // factory; the module registers the class only when it has no record.
        if (Object::ClassIDToRTTI(NScreenBridge::GetClassIDStatic()) != nullptr)
            classtest::FillFactories<NScreenBridge>();
        InputManager::RegisterClass();
        m_Input = static_cast<InputManager*>(
            Object::Produce(InputManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        StoreManagerInContext(ManagerContext::kInputManager, m_Input);
        m_Previous = SetGfxDevice(&m_Device);
        m_Id = 40000 + getpid() % 20000;
    }

    void TearDown() override
    {
        CleanupNScreenModule();
        if (GetScreenManagerPtr() != nullptr)
            ReleaseScreenManager();
        SetGfxDevice(m_Previous);
        StoreManagerInContext(ManagerContext::kInputManager, nullptr);
        Object::DestroySingleObject(m_Input);
        const char* argv[] = {"player"};
        SetupArgv(1, argv);
        unsetenv("XDG_CONFIG_HOME");
    }

    void StartWithBridgeOption()
    {
        const std::string id = std::to_string(m_Id);
        const char* argv[] = {"player", "-batchmode", "-nscreenid", id.c_str()};
        SetupArgv(4, argv);
    }

    std::string m_ConfigHome;
    InputManager* m_Input = nullptr;
    CapturingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    int m_Id = 0;
};

TEST_F(ScreenBridgeTest, WithoutTheOptionNothingIsCreatedAndTheSlotStaysEmpty)
{
    const char* argv[] = {"player", "-batchmode"};
    SetupArgv(2, argv);
    InitializeNScreenModule();
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(GetNScreenBridgeId(), -1);
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopScreenBridge], nullptr);
    UpdateNScreenBridge(); // nothing to exchange
    CloseNScreenBridge();
}

TEST_F(ScreenBridgeTest, WithoutAHostTheBridgeStaysClosedForTheExchange)
{
    StartWithBridgeOption();
    InitializeNScreenModule();
    ASSERT_NE(GetNScreenBridge(), nullptr);
    EXPECT_EQ(GetNScreenBridge()->GetHideFlags(), 61);
    // The host's lock does not exist: the channel does not open, the exchange does nothing.
    EXPECT_EQ(GetNScreenBridge()->sharedMemory->GetHeader(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopScreenBridge], &UpdateNScreenBridge);
    UpdateNScreenBridge();
    CleanupNScreenModule();
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopScreenBridge], nullptr);
}

// The player's clean-up destroys every object (the bridge among them) before the modules
// clean up: the module then finds no bridge, destroys nothing twice and still empties its slot.
TEST_F(ScreenBridgeTest, AfterTheObjectsCleanUpTheModuleLeavesTheDestroyedBridgeAlone)
{
    StartWithBridgeOption();
    InitializeNScreenModule();
    ASSERT_NE(GetNScreenBridge(), nullptr);
    Object::DestroySingleObject(GetNScreenBridge());
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(GetNScreenBridgeId(), -1);
    GlobalCallbacks::Get().playerQuit.Invoke();
    UpdateNScreenBridge();
    CleanupNScreenModule();
    EXPECT_EQ(gPlayerLoopCallbacks[kPlayerLoopScreenBridge], nullptr);
    // A second start after the clean-up makes a bridge of its own.
    InitializeNScreenModule();
    EXPECT_NE(GetNScreenBridge(), nullptr);
}

TEST_F(ScreenBridgeTest, TheExchangeSwitchesTheSizeThenWritesOpaquePixelsAndTakesTheInput)
{
    // The host creates the block and its lock first.
    NScreenSharedMem host("ZelvaRemoteGameNScreen" + std::to_string(m_Id),
                          kNScreenPixelAreaSize + kNScreenHeaderSize, true);
    ASSERT_TRUE(host.Open());
    NScreenSharedHeader& header = *host.GetHeader();
    header.requestedWidth = 32;
    header.requestedHeight = 16;
    header.mouseX = 100;
    header.mouseY = 50;
    header.mouseButton = 1;
    header.mouseButtonEvent = 0;
    const int a = KeyNameToKeyCode("a"), b = KeyNameToKeyCode("b"), c = KeyNameToKeyCode("c");
    header.keyEventCount = 3;
    header.keyCodes[0] = a;
    header.keyEventKinds[0] = 4;
    header.keyCodes[1] = b;
    header.keyEventKinds[1] = 6; // neither down nor up: skipped
    header.keyCodes[2] = c;
    header.keyEventKinds[2] = 5;
    host.GetPixels()[3] = 17;

    InitScreenManager();
    StartWithBridgeOption();
    InitializeNScreenModule();
    ASSERT_EQ(GetNScreenBridgeId(), m_Id);
    ASSERT_NE(GetNScreenBridge()->sharedMemory->GetHeader(), nullptr);
    EXPECT_EQ(GlobalCallbacks::Get().playerQuit.GetCallback(
                  GlobalCallbacks::Get().playerQuit.GetNumRegistered() - 1),
              &CloseNScreenBridge);

    // Frame 1: the requested size differs from the screen's: switch, no pixels.
    gPlayerLoopCallbacks[kPlayerLoopScreenBridge]();
    EXPECT_EQ(GetScreenManager().GetWidth(), 32);
    EXPECT_EQ(GetScreenManager().GetHeight(), 16);
    EXPECT_EQ(m_Device.captures, 0);
    EXPECT_EQ(host.GetPixels()[3], 17);
    EXPECT_TRUE(m_Input->GetMouseButton(1));
    EXPECT_TRUE(m_Input->GetKeyDown(a));
    EXPECT_FALSE(m_Input->GetKey(b));
    EXPECT_EQ(header.keyEventCount, 0);
    float x, y;
    m_Input->GetMousePosition(x, y);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 50.0f);
    m_Input->GetMouseDelta(x, y);
    EXPECT_EQ(x, 100.0f); // the first bridged position counts from (0, 0)
    EXPECT_EQ(y, 50.0f);

    // Frame 2: sizes agree: the frame is copied with every alpha byte 255.
    header.mouseX = 110;
    header.mouseY = 45;
    header.mouseButtonEvent = 1;
    UpdateNScreenBridge();
    EXPECT_EQ(m_Device.captures, 1);
    const uint8_t* pixels = host.GetPixels();
    bool opaque = true;
    for (int i = 0; i < 32 * 16; ++i)
        opaque = opaque && pixels[i * 4 + 3] == 255;
    EXPECT_TRUE(opaque);
    EXPECT_EQ(pixels[5 * 4], 5);
    EXPECT_EQ(pixels[5 * 4 + 1], 7);
    m_Input->GetMouseDelta(x, y);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, -5.0f);
    EXPECT_TRUE(m_Input->GetMouseButtonUp(1));

    // Reset: input reset, default axes back, the host's fields cleared.
    m_Input->GetAxes().clear();
    header.resetInput = 1;
    header.mouseButtonEvent = 0;
    header.keyEventCount = 40; // more than the arrays hold: only 32 are read
    for (int i = 0; i < kNScreenMaxKeyEvents; ++i)
    {
        header.keyCodes[i] = a;
        header.keyEventKinds[i] = 4;
    }
    UpdateNScreenBridge();
    EXPECT_EQ(header.resetInput, 0);
    EXPECT_EQ(header.mouseButtonEvent, 2);
    EXPECT_EQ(header.keyEventCount, 0);
    EXPECT_FALSE(m_Input->GetAnyKey());
    EXPECT_EQ(m_Input->GetAxes().size(), 18u);

    // Closing twice is harmless; the exchange then does nothing.
    CloseNScreenBridge();
    CloseNScreenBridge();
    EXPECT_EQ(GetNScreenBridgeId(), -1);
    header.mouseX = 1;
    UpdateNScreenBridge();
    m_Input->GetMousePosition(x, y);
    EXPECT_EQ(x, 110.0f);
}

} // namespace

// A block under the bridge's name that another user made is refused; the user's own is used.
TEST(ScreenBridgeOwnerTest, ABlockOfAnotherUserIsRefused)
{
    const std::string name = "ZelvaBridgeOwnerTest" + std::to_string(getpid());
    const int descriptor = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(descriptor, 0);
    if (fchown(descriptor, 65534, 65534) != 0)
    {
        close(descriptor);
        shm_unlink(("/" + name).c_str());
        GTEST_SKIP() << "the block cannot be given to another user here (not run as root)";
    }
    NScreenSharedMem foreign(name, 4096, true);
    EXPECT_FALSE(foreign.Open());
    foreign.Close();

    ASSERT_EQ(fchown(descriptor, geteuid(), getegid()), 0);
    NScreenSharedMem own(name, 4096, true);
    EXPECT_TRUE(own.Open());
    own.Close();
    close(descriptor);
    shm_unlink(("/" + name).c_str());
}
