#pragma once
// Shared set-up of the message-loop, pause and batch-window tests: the settings, build and
// input managers in their context slots, a game object whose component records the
// application messages, an audio module that records its calls, and engine steps (clean-up,
// frame) that the tests script.

#include "Platform/Win32/MessageQueue.h"
#include "Platform/Win32/Thread.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/PlayerMessageLoop.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <functional>
#include <string>
#include <vector>

namespace shelltest
{
// What happened, in order: "pause:1", "focus:0", "quit", "frame", "cleanup:0", ...
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

inline int Count(const std::string& event)
{
    int count = 0;
    for (const std::string& e : Events())
        count += e == event ? 1 : 0;
    return count;
}

// Set by a test: the script handler of "OnApplicationQuit" cancels the quit.
inline bool& ScriptCancelsQuit()
{
    static bool cancels = false;
    return cancels;
}

inline void OnPause(void*, int, MessageData& data)
{
    Events().push_back(std::string("pause:") + (data.GetBool() ? "1" : "0"));
}
inline void OnFocus(void*, int, MessageData& data)
{
    Events().push_back(std::string("focus:") + (data.GetBool() ? "1" : "0") + "@state" +
                       std::to_string(GetPlayerPause()));
}
inline void OnQuit(void*, int, MessageData&)
{
    Events().push_back("quit");
    if (ScriptCancelsQuit() && GetInputManager() != nullptr)
        GetInputManager()->SetShouldQuit(false);
}

class RecordingAudio : public IAudio
{
public:
    void SetPause(bool paused) override { Events().push_back(std::string("audio:") + (paused ? "1" : "0")); }
    void FixedUpdate() override {}
    void Update() override {}
    void LateUpdate() override {}
    void StopAll() override { Events().push_back("audio:stop"); }
    void VisitAudioSources(AudioSourceVisitor, void*) override {}
};

class RecordingVRDevice : public IVRDevice
{
public:
    void SetPause(bool paused) override { Events().push_back(std::string("vr:") + (paused ? "1" : "0")); }
    bool PacesFrames() const override { return false; }
};

// The frame and the clean-up the loop calls; a test sets what they do.
struct ScriptedSteps
{
    std::function<void(int frame)> onFrame;
    std::function<bool(bool forced)> cleanup = [](bool) { return true; };
    std::function<void()> cleanupOnce = [] {};
    int frames = 0;
};
inline ScriptedSteps*& CurrentSteps()
{
    static ScriptedSteps* steps = nullptr;
    return steps;
}
inline bool StepCleanup(bool forced)
{
    Events().push_back(std::string("cleanup:") + (forced ? "1" : "0") +
                       (IsPlayerStarted() ? "+started" : ""));
    return CurrentSteps()->cleanup(forced);
}
inline void StepCleanupOnce()
{
    Events().push_back("cleanupOnce");
    CurrentSteps()->cleanupOnce();
}
inline void StepLoadFirstLevel()
{
    Events().push_back("loadFirstLevel");
}
inline void StepFrame(bool batchMode)
{
    ScriptedSteps& steps = *CurrentSteps();
    ++steps.frames;
    Events().push_back(std::string("frame@state") + std::to_string(GetPlayerPause()) +
                       (batchMode ? "b" : ""));
    if (steps.onFrame)
        steps.onFrame(steps.frames);
}

// Puts back the flags a test may change. The quitting and cleaned-up flags are never cleared
// in a process: CTest runs every test in a process of its own.
inline void ResetShellFlags()
{
    SetPlayerWindowActive(true);
    SetPlayerStarted(false);
    SetPlayerSplashActive(false);
    SetPlayerMainWindow(nullptr);
}

template <typename T> T* Make()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Registers a manager class with its factory, also when the shared class table registered
// a plain record for it first.
template <typename T> void EnsureFactory()
{
    T::RegisterClass();
    classtest::FillFactories<T>();
}

class PlayerShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A quit accepted by an earlier test of the same process cannot be undone.
        if (IsPlayerQuitting() || IsPlayerCleanedUp())
            GTEST_SKIP() << "needs a process of its own (as CTest runs it): an earlier test quit the player";
        m_Prepared = true;
        // Player preferences written by size changes go to a folder of the test's own (of this
        // process: other test programs, and other runs of this one, use the store at the same time).
        m_ConfigFolder = ::testing::TempDir() + "quit-shell-config-" + std::to_string(getpid());
        setenv("XDG_CONFIG_HOME", m_ConfigFolder.c_str(), 1);

        Object::StaticInitialize();
        EnsureFactory<PlayerSettings>();
        EnsureFactory<BuildSettings>();
        EnsureFactory<InputManager>();
        EnsureFactory<TimeManager>();
        gotest::BeginMessageRegistration();
        Object::InitializeAllClasses();
        Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kPlayerPause, &OnPause,
                                                  kMessageParamBool);
        Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kPlayerFocus, &OnFocus,
                                                  kMessageParamBool);
        Zelva::GameObject::RegisterMessageHandler(gotest::kTestComponentA, kPlayerQuit, &OnQuit, 0);
        Zelva::GameObject::InitializeMessageHandlers();

        m_PlayerSettings = Make<PlayerSettings>();
        m_BuildSettings = Make<BuildSettings>();
        m_Input = Make<InputManager>();
        ASSERT_NE(m_PlayerSettings, nullptr);
        ASSERT_NE(m_BuildSettings, nullptr);
        ASSERT_NE(m_Input, nullptr);
        m_PlayerSettings->runInBackground = false;
        m_PlayerSettings->visibleInBackground = false;
        SetContentVersion("5.0.0f1");
        StoreManagerInContext(ManagerContext::kPlayerSettings, m_PlayerSettings);
        StoreManagerInContext(ManagerContext::kBuildSettings, m_BuildSettings);
        StoreManagerInContext(ManagerContext::kInputManager, m_Input);

        m_Listener = gotest::NewGameObject("listener");
        m_Listener->AddComponentInternal(gotest::NewComponent(gotest::kTestComponentA, "listener"));
        m_Listener->Activate();

        SetIAudio(&m_Audio);
        InitScreenManager();
        ResetShellFlags();
        SetPlayerPauseDirect(kPlayerRunning);
        SetPlayerShellSteps(&kSteps);
        CurrentSteps() = &m_Steps;
        ScriptCancelsQuit() = false;
        win32::ResetThreadMessageQueue();
        Events().clear();
    }

    void TearDown() override
    {
        if (!m_Prepared)
            return;
        SetPlayerShellSteps(nullptr);
        CurrentSteps() = nullptr;
        ReleaseScreenManager();
        SetIAudio(nullptr);
        gotest::DestroyWithComponents(m_Listener);
        for (int slot :
             {ManagerContext::kPlayerSettings, ManagerContext::kBuildSettings, ManagerContext::kInputManager})
            StoreManagerInContext(slot, nullptr);
        Object::DestroySingleObject(m_PlayerSettings);
        Object::DestroySingleObject(m_BuildSettings);
        Object::DestroySingleObject(m_Input);
        ResetFocusMessageGate();
        ResetShellFlags();
        SetPlayerPauseDirect(kPlayerRunning);
        win32::ResetThreadMessageQueue();
        std::error_code ignored;
        std::filesystem::remove_all(m_ConfigFolder, ignored);
    }

    // Runs the message loop with a watchdog: a loop that does not end within ten seconds
    // gets a WM_QUIT with code 99 (and the test fails) instead of hanging.
    int RunLoop()
    {
        std::atomic<bool> done{false};
        const std::uint32_t loopThread = win32::GetCurrentThreadId();
        std::thread watchdog(
            [&]
            {
                for (int i = 0; i < 1000 && !done; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!done)
                {
                    m_TimedOut = true;
                    win32::PostThreadMessage(loopThread, win32::WM_QUIT, 99, 0);
                }
            });
        const int result = PlayerMessageLoop();
        done = true;
        watchdog.join();
        return result;
    }

    void SetContentVersion(const char* version)
    {
        m_BuildSettings->m_Version = version;
        m_BuildSettings->m_IntVersion = PackVersionNumber(version);
        ResetFocusMessageGate();
    }

    static constexpr PlayerShellSteps kSteps{&StepCleanup, &StepCleanupOnce, &StepLoadFirstLevel, &StepFrame};
    std::string m_ConfigFolder;
    PlayerSettings* m_PlayerSettings = nullptr;
    BuildSettings* m_BuildSettings = nullptr;
    InputManager* m_Input = nullptr;
    Zelva::GameObject* m_Listener = nullptr;
    RecordingAudio m_Audio;
    ScriptedSteps m_Steps;
    std::atomic<bool> m_TimedOut{false};
    bool m_Prepared = false;
};
} // namespace shelltest
