#include "Runtime/WindowsPlayer/Tests/ManagedRuntimeOnce.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Platform/Win32/Window.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/PlayerApplicationSettings.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Every call the frame makes that a test can see, in order: "s<slot>" for a slot, "d<mode>"
// for a delayed call of that mode.
std::vector<std::string> g_Calls;

template <int N> void RecordSlot()
{
    g_Calls.push_back("s" + std::to_string(N));
}

template <int... N> void FillSlots(std::integer_sequence<int, N...>)
{
    ((gPlayerLoopCallbacks[N] = &RecordSlot<N>), ...);
}

void RecordDelayedCall(Object*, void* userData)
{
    g_Calls.push_back("d" + std::to_string(reinterpret_cast<intptr_t>(userData)));
}

// A real-time clock the test moves; sleeping advances it by the requested time.
double g_Now = 0.0;
std::vector<double> g_Sleeps;
double FakeNow()
{
    return g_Now;
}
bool FakeSleep(double seconds)
{
    g_Sleeps.push_back(seconds);
    g_Now += seconds;
    return true;
}
bool NotInteractive()
{
    return false;
}

// A device whose validity and present mode the test sets.
class TestDevice : public GfxDevice
{
public:
    TestDevice() : GfxDevice(kGfxRendererNull) {}
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override { return valid || recovers; }
    void SetPresentMode(GfxPresentMode mode) { m_PresentMode = mode; }
    bool valid = true;
    bool recovers = false; // the check of the frame start lets the frame run
};

template <typename T> T* MakeManager(int slot)
{
    T::RegisterClass();
    Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    object->AwakeFromLoad(kDefaultAwakeFromLoad);
    StoreManagerInContext(slot, object);
    return static_cast<T*>(object);
}

class PlayerLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Object::StaticInitialize();
        // The behaviour managers are made where missing: a player's clean-up in an earlier test
        // of the process destroyed them.
        Behaviour::InitializeClass();
        g_Now = 0.0;
        g_Sleeps.clear();
        TimeManager::SetRealtimeSource(&FakeNow);
        TimeManager::SetSleepFunction(&FakeSleep);
        TimeManager::SetInteractiveQuery(&NotInteractive);
        m_Time = MakeManager<TimeManager>(ManagerContext::kTimeManager);
        m_Calls = MakeManager<DelayedCallManager>(ManagerContext::kDelayedCallManager);
        m_Input = MakeManager<InputManager>(ManagerContext::kInputManager);
        m_Previous = SetGfxDevice(&m_Device);
        FillSlots(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
        g_Calls.clear();
        m_Log.Clear();
    }

    void TearDown() override
    {
        gPlayerLoopCallbacks = PlayerLoopCallbacks{};
        SetGfxDevice(m_Previous);
        for (int slot : {ManagerContext::kTimeManager, ManagerContext::kDelayedCallManager,
                         ManagerContext::kInputManager, ManagerContext::kQualitySettings})
        {
            if (Object* manager = GetManagerPtrFromContext(slot))
            {
                StoreManagerInContext(slot, nullptr);
                Object::DestroySingleObject(manager);
            }
        }
        TimeManager::SetRealtimeSource(nullptr);
        TimeManager::SetSleepFunction(nullptr);
        TimeManager::SetInteractiveQuery(nullptr);
        SetTargetFrameRate(-1);
    }

    // One delayed call per mode that the frame runs (4, 1, 2, 32), due at once; each records
    // its mode when called.
    void QueueDelayedCalls()
    {
        for (intptr_t mode : {4, 1, 2, 32})
            CallDelayed(&RecordDelayedCall, PPtr<Object>(m_Calls), -1.0f, reinterpret_cast<void*>(mode), 0.0f,
                        nullptr, static_cast<int>(mode));
    }

    // Runs frames until the time manager's clocks are past their reset (the first frame after
    // a reset grants one fixed step and holds the frame time).
    void WarmUp(bool batchMode = true)
    {
        PlayerLoop(batchMode);
        PlayerLoop(batchMode);
        g_Calls.clear();
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    InputManager* m_Input = nullptr;
    // The errors and warnings logged since set-up.
    std::vector<std::string> Errors() const { return m_Log.Lines(LogType_Error); }
    std::vector<std::string> Warnings() const { return m_Log.Lines(LogType_Warning); }

    logcapture::ScopedCapture m_Log;
    TestDevice m_Device;
    GfxDevice* m_Previous = nullptr;
};

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

// The frame's whole order with two granted fixed steps: the frame start, the fixed steps
// (slot 6 only before the first), the update phase, the late phase, the renderers, the
// render step (batch mode: no slots 13 and 42) and the frame tail.
const char* const kBatchFrameWithTwoFixedSteps = "s18 s17 s39 s34 s35 s36 s19 s14 d4 s30 "
                                                 "s31 s6 s25 s10 s2 s8 s28 d1 "
                                                 "s31 s25 s10 s2 s8 s28 "
                                                 "s3 s7 s43 s0 s32 s23 d2 s1 s26 s10 s27 "
                                                 "s20 s14 s15 s16 s38 s40 s24 s22 s5 s21 s33 s29 s11 s12 "
                                                 "d32 s41";

// The same frame when no fixed step is granted and no delayed call is queued.
std::vector<std::string> WithoutFixedStepsAndDelayedCalls(const std::vector<std::string>& frame)
{
    std::vector<std::string> kept;
    bool inFixed = false;
    for (const std::string& call : frame)
    {
        if (call == "s31")
            inFixed = true;
        if (call == "s3")
            inFixed = false;
        if (!inFixed && call[0] != 'd')
            kept.push_back(call);
    }
    return kept;
}

TEST_F(PlayerLoopTest, EverySlotRunsAtItsPlaceWithTwoFixedSteps)
{
    WarmUp();
    QueueDelayedCalls();
    g_Now += 0.045; // two steps of 0.02 are due
    PlayerLoop(true);

    EXPECT_EQ(Join(g_Calls), kBatchFrameWithTwoFixedSteps);
    EXPECT_EQ(GetPlayerFrameStats().fixedStepCount, 2);
    EXPECT_FALSE(IsPlayerLoopInFrame());
    EXPECT_TRUE(Errors().empty());
    // Slots 9 and 37 are filled but never called.
    for (const char* never : {"s9", "s37", "s4", "s13", "s42"})
        EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), never), 0) << never;
}

TEST_F(PlayerLoopTest, WithoutAFixedStepTheFixedPhaseSlotsAreSkipped)
{
    WarmUp();
    g_Now += 0.005; // less than one fixed step
    PlayerLoop(true);

    const std::vector<std::string> fixedOnly = {"s31", "s6", "s25", "s2", "s8", "s28"};
    const std::vector<std::string> kept =
        WithoutFixedStepsAndDelayedCalls(Split(kBatchFrameWithTwoFixedSteps));
    EXPECT_EQ(Join(g_Calls), Join(kept));
    EXPECT_EQ(GetPlayerFrameStats().fixedStepCount, 0);
    for (const std::string& slot : fixedOnly)
        EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), slot), 0) << slot;
    // The animation slot still runs once, after Update; slots 3 and 7 still run.
    EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "s10"), 1);
    EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "s3"), 1);
    EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "s7"), 1);
}

TEST_F(PlayerLoopTest, OutsideBatchModeTheRenderStepRunsTheCanvasAndGUISlots)
{
    WarmUp(false);
    PlayerLoop(false);
    const std::string calls = Join(g_Calls);
    EXPECT_NE(calls.find("s11 s12 s13 s42 s41"), std::string::npos) << calls;
    // Batch mode leaves them out and keeps every simulation slot.
    g_Calls.clear();
    PlayerLoop(true);
    EXPECT_NE(Join(g_Calls).find("s11 s12 s41"), std::string::npos) << Join(g_Calls);
}

TEST_F(PlayerLoopTest, AZeroTimeScaleRunsSlot4BeforeTheDirectorsPendingWork)
{
    WarmUp();
    m_Time->SetTimeScale(0.0f);
    PlayerLoop(true);
    const std::string calls = Join(g_Calls);
    EXPECT_NE(calls.find("s19 s14 s4 s30"), std::string::npos) << calls;
    m_Time->SetTimeScale(1.0f);
    g_Calls.clear();
    PlayerLoop(true);
    EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "s4"), 0);
}

TEST(PlayerLoopTableTest, TheTableIs44PointersAndStartsEmpty)
{
    SKIP_IF_PLAYER_RAN_BEFORE();
    // Slot k is the k-th pointer: 44 pointers of 8 bytes on this 64-bit build (352 bytes).
    EXPECT_EQ(sizeof(PlayerLoopCallbacks), 352u);
    EXPECT_EQ(reinterpret_cast<const char*>(&gPlayerLoopCallbacks[kPlayerLoopIMGUIInput]) -
                  reinterpret_cast<const char*>(&gPlayerLoopCallbacks),
              43 * 8);
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        EXPECT_EQ(gPlayerLoopCallbacks[slot], nullptr) << slot;
}

TEST_F(PlayerLoopTest, ANullSlotIsSkipped)
{
    WarmUp();
    gPlayerLoopCallbacks = PlayerLoopCallbacks{};
    gPlayerLoopCallbacks[kPlayerLoopWind] = &RecordSlot<32>;
    PlayerLoop(true);
    EXPECT_EQ(Join(g_Calls), "s32");
}

void ReenterLoop()
{
    g_Calls.push_back("enter");
    PlayerLoop(true);
    g_Calls.push_back("leave");
}

TEST_F(PlayerLoopTest, ReentryLogsAnErrorAndTheInnerCallStopsAtTheGuard)
{
    WarmUp();
    const int frames = GetPlayerLoopFrameCount();
    gPlayerLoopCallbacks[kPlayerLoopDirectorPhase2] = &ReenterLoop;
    PlayerLoop(true);
    EXPECT_EQ(GetPlayerLoopFrameCount(), frames + 1); // the inner call does not count
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "PlayerLoop called recursively!");
    // The inner call runs the frame-rate step and slots 18 and 17, then returns.
    const std::string calls = Join(g_Calls);
    EXPECT_NE(calls.find("s32 enter s18 s17 leave s1"), std::string::npos) << calls;
    EXPECT_FALSE(IsPlayerLoopInFrame());
    // The next frame runs normally.
    m_Log.Clear();
    gPlayerLoopCallbacks[kPlayerLoopDirectorPhase2] = &RecordSlot<23>;
    PlayerLoop(true);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(PlayerLoopTest, ALostDeviceSkipsTheFrameAfterTheVRSlot)
{
    WarmUp();
    const int frames = GetPlayerLoopFrameCount();
    m_Device.valid = false;
    PlayerLoop(true);
    EXPECT_EQ(GetPlayerLoopFrameCount(), frames); // a skipped frame does not count
    EXPECT_EQ(Join(g_Calls), "s18 s17 s39");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], "Skipped frame because GfxDevice is in invalid state (device lost)");
    EXPECT_FALSE(IsPlayerLoopInFrame());
    m_Device.valid = true;
}

TEST_F(PlayerLoopTest, AnInvalidDeviceThatLetsTheFrameRunSkipsTheDeviceSlots)
{
    WarmUp();
    m_Device.valid = false;
    m_Device.recovers = true;
    PlayerLoop(true);
    m_Device.valid = true;
    m_Device.recovers = false;
    // Slots 5 and 29 need a valid device; the rest of the frame runs.
    std::vector<std::string> expected;
    for (const std::string& call : Split(kBatchFrameWithTwoFixedSteps))
        if (call != "s5" && call != "s29")
            expected.push_back(call);
    const std::vector<std::string> withoutFixed = WithoutFixedStepsAndDelayedCalls(expected);
    EXPECT_EQ(Join(g_Calls), Join(withoutFixed));
    EXPECT_TRUE(Warnings().empty());
}

void TakeTextFieldFocus()
{
    GetInputManager()->SetTextFieldInput(true);
}

TEST_F(PlayerLoopTest, TheFrameTailForgetsPerFrameInputAndEmptiesTheEventQueue)
{
    WarmUp();
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    GetGUIEventQueue().AddEvent(event);
    const int space = KeyNameToKeyCode("space");
    m_Input->SetKeyState(space, true);
    PlayerLoop(true);
    EXPECT_EQ(GetGUIEventQueue().GetEventCount(), 0);
    EXPECT_FALSE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetKey(space)); // still held
    // "Jump" saw the key during the frame's input processing.
    EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Jump"), 1.0f);

    // A text field taking the focus in the GUI input pass resets the axes and held keys.
    gPlayerLoopCallbacks[kPlayerLoopIMGUIInput] = &TakeTextFieldFocus;
    PlayerLoop(true);
    EXPECT_FALSE(m_Input->GetKey(space));
    EXPECT_FLOAT_EQ(m_Input->GetAxisRaw("Jump"), 0.0f);
}

TEST_F(PlayerLoopTest, TheTargetRateCapsAt1000AndFollowsTheVSyncCount)
{
    const struct
    {
        int vSync;
        int target;
        int refresh;
        float rate;
    } cases[] = {
        {0, -1, 60, 1000.0f}, {0, 0, 60, 1000.0f}, {0, 5000, 60, 1000.0f},
        {0, 30, 60, 30.0f},   {2, -1, 60, 30.0f},  {1, 10, 60, 60.0f},
        {2, 60, 0, 30.0f},    {3, -1, -5, 20.0f},  {1, -1, 2000, 1000.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CalculatePlayerTargetFrameRate(c.vSync, c.target, c.refresh), c.rate)
            << c.vSync << " " << c.target << " " << c.refresh;
}

class PacingHeadset : public IVRDevice
{
public:
    void SetPause(bool) override {}
    bool PacesFrames() const override { return paces; }
    bool paces = true;
};

TEST_F(PlayerLoopTest, AHeadsetThatPacesTheFramesReplacesTheWait)
{
    PacingHeadset headset;
    SetIVRDevice(&headset);
    PlayerWaitForTargetFrameRate();
    g_Sleeps.clear();
    const int frames = m_Time->GetFrameCount();
    PlayerWaitForTargetFrameRate();
    EXPECT_TRUE(g_Sleeps.empty());
    EXPECT_EQ(m_Time->GetFrameCount(), frames + 1);
    headset.paces = false;
    PlayerWaitForTargetFrameRate();
    EXPECT_EQ(g_Sleeps.size(), 1u);
    SetIVRDevice(nullptr);
}

TEST_F(PlayerLoopTest, TheFrameRateStepWaitsForTheComputedRate)
{
    // Target -1 and no vSync: the frame still waits to at most 1000 frames per second.
    SetTargetFrameRate(-1);
    PlayerWaitForTargetFrameRate();
    g_Sleeps.clear();
    PlayerWaitForTargetFrameRate();
    ASSERT_EQ(g_Sleeps.size(), 1u);
    EXPECT_NEAR(g_Sleeps[0], 1.0 / 1000.0 - 0.0001, 1e-9);
    EXPECT_EQ(m_Time->GetVSyncTiedFrameRate(), 0); // no vSync: the time manager's rate is 0

    // vSync count 2 on a display of 60 Hz (the screen reports no rate: 60 is taken): 30 fps.
    QualitySettings* quality = MakeManager<QualitySettings>(ManagerContext::kQualitySettings);
    ASSERT_GT(quality->GetQualityLevelCount(), 0);
    quality->m_QualitySettings[quality->GetCurrentIndex()].vSyncCount = 2;
    g_Sleeps.clear();
    PlayerWaitForTargetFrameRate();
    ASSERT_EQ(g_Sleeps.size(), 1u);
    EXPECT_NEAR(g_Sleeps[0], 1.0 / 30.0 - 0.0001, 1e-9);
    EXPECT_EQ(m_Time->GetVSyncTiedFrameRate(), 30);

    // The benchmark switch leaves the wait out but still advances the frame clock.
    SetPlayerSkipFrameRateWait(true);
    g_Sleeps.clear();
    const int frames = m_Time->GetFrameCount();
    PlayerWaitForTargetFrameRate();
    SetPlayerSkipFrameRateWait(false);
    EXPECT_TRUE(g_Sleeps.empty());
    EXPECT_EQ(m_Time->GetFrameCount(), frames + 1);
}
win32::LRESULT PlainWindowProc(win32::HWND window, win32::UINT message, win32::WPARAM wParam,
                               win32::LPARAM lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

// Presentation needs the screen manager's window to be visible.
class PlayerLoopPresentTest : public PlayerLoopTest
{
protected:
    void SetUp() override
    {
        PlayerLoopTest::SetUp();
        // The screen manager stores its sizes as preferences: keep them in a folder of this
        // process's own.
        setenv("XDG_CONFIG_HOME",
               (testing::TempDir() + "player-loop-config-" + std::to_string(getpid())).c_str(), 1);
        win32::WindowClass windowClass;
        windowClass.windowProcedure = &PlainWindowProc;
        windowClass.className = u"Test.PlayerLoopWindow";
        win32::RegisterClass(windowClass);
        m_Window = win32::CreateWindowEx(0, u"Test.PlayerLoopWindow", u"loop", win32::WS_VISIBLE, 0, 0, 64,
                                         32, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        InitScreenManager();
        GetScreenManagerWinPtr()->SetWindow(m_Window);
        gPlayerLoopCallbacks = PlayerLoopCallbacks{};
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        win32::DestroyWindow(m_Window);
        win32::UnregisterClass(u"Test.PlayerLoopWindow", nullptr);
        unsetenv("XDG_CONFIG_HOME");
        PlayerLoopTest::TearDown();
    }
    uint64_t Presented() { return m_Device.GetFrameStats().framesPresented; }

    win32::HWND m_Window = nullptr;
};

TEST_F(PlayerLoopPresentTest, ADirectDeviceShowsAFrameAtTheStartOfTheNextOne)
{
    WarmUp(false);
    const uint64_t before = Presented();
    PlayerLoop(false);
    // Frame N is rendered and left pending; frame N+1 presents it after the frame-rate step.
    EXPECT_TRUE(IsPlayerFramePresentPending());
    EXPECT_EQ(Presented(), before + 1); // the frame pending from the warm-up
    PlayerLoop(false);
    EXPECT_EQ(Presented(), before + 2);
    EXPECT_TRUE(IsPlayerFramePresentPending());

    // A resolution change presents at the end of that frame.
    GetScreenManager().RequestResolution(32, 16, false, 0);
    PlayerLoop(false);
    // The pending frame at the start, then the frame itself after the switch cleared it.
    EXPECT_EQ(Presented(), before + 3);
    EXPECT_TRUE(IsPlayerResolutionChanged());
    // The next frame has nothing pending at its start and presents at its end.
    PlayerLoop(false);
    EXPECT_FALSE(IsPlayerResolutionChanged());
    EXPECT_EQ(Presented(), before + 4);
    EXPECT_FALSE(IsPlayerFramePresentPending());

    // An invisible window presents nothing; the frame stays pending.
    win32::ShowWindow(m_Window, win32::SW_HIDE);
    PlayerLoop(false);
    PlayerLoop(false);
    EXPECT_EQ(Presented(), before + 4);
    EXPECT_TRUE(IsPlayerFramePresentPending());
}

TEST_F(PlayerLoopPresentTest, TheFrameTellsTheScreenManagerWhetherTheCursorIsInsideTheWindow)
{
    const struct
    {
        int x;
        int y;
        bool inside;
    } cases[] = {{10, 10, true},  {63, 31, true},    {64, 10, false},
                 {10, 32, false}, {200, 200, false}, {0, 0, true}};
    for (const auto& c : cases)
    {
        win32::SetCursorPos(c.x, c.y);
        PlayerLoop(false);
        EXPECT_EQ(GetScreenManager().GetCursorInsideWindow(), c.inside) << c.x << "," << c.y;
    }
    // Batch mode does not look at the cursor.
    win32::SetCursorPos(10, 10);
    PlayerLoop(false);
    win32::SetCursorPos(200, 200);
    PlayerLoop(true);
    EXPECT_TRUE(GetScreenManager().GetCursorInsideWindow());
}

TEST_F(PlayerLoopPresentTest, AThreadedDevicePresentsAtTheEndOfTheFrameAndBatchModeNever)
{
    m_Device.SetPresentMode(kGfxPresentThreadedClient);
    WarmUp(false);
    const uint64_t before = Presented();
    PlayerLoop(false);
    EXPECT_EQ(Presented(), before + 1);
    EXPECT_FALSE(IsPlayerFramePresentPending());
    // The present reset the statistics of the phases before it and the fixed step count.
    EXPECT_EQ(GetPlayerFrameStats().updateTicks, 0u);
    EXPECT_EQ(GetPlayerFrameStats().fixedStepCount, 0);

    PlayerLoop(true);
    PlayerLoop(true);
    EXPECT_EQ(Presented(), before + 1);
    m_Device.SetPresentMode(kGfxPresentDirect);
}
} // namespace
