/*
 * Checks the pause, focus, quit and run-in-background functions by calling them directly, without
 * a message loop. A test puts the player into a known state, clears the shared Events() list,
 * makes the call, and compares the new state and the exact order of audio, script and device
 * events. Settings come from managers looked up in ManagerContext. Some tests take a manager out
 * to check the answer without it, and do so last because the steps before depend on it.
 */
#include "Runtime/WindowsPlayer/Tests/PlayerShellTestSupport.h"

#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/PlayerApplicationSettings.h"

using namespace shelltest;

namespace
{
using Strings = std::vector<std::string>;

class PlayerPauseTest : public PlayerShellTest
{
};

TEST_F(PlayerPauseTest, PauseStateChangesFollowTheirRules)
{
    struct Case
    {
        int from;
        int to;
        // Decides about the script message alone: the last row passes false and still pauses the
        // audio, but records no "pause:1".
        bool sendMessage;
        int expected;
        Strings events;
    };
    const Case cases[] = {
        // Pausing pauses audio but says nothing yet; the message comes with the step to paused.
        {kPlayerRunning, kPlayerPausing, true, kPlayerPausing, {"audio:1"}},
        {kPlayerPausing, kPlayerPaused, true, kPlayerPaused, {"audio:1", "pause:1"}},
        // Paused cannot fall back to pausing; an unchanged state does nothing.
        {kPlayerPaused, kPlayerPausing, true, kPlayerPaused, {}},
        {kPlayerRunning, kPlayerRunning, true, kPlayerRunning, {}},
        {kPlayerPaused, kPlayerRunning, true, kPlayerRunning, {"audio:0", "pause:0"}},
        {kPlayerRunning, kPlayerPaused, false, kPlayerPaused, {"audio:1"}},
    };
    for (const Case& c : cases)
    {
        // The starting state is set first and the list cleared afterwards, so that only the change
        // under test is compared.
        SetPlayerPauseDirect(c.from);
        Events().clear();
        SetPlayerPause(c.to, c.sendMessage);
        EXPECT_EQ(GetPlayerPause(), c.expected) << c.from << "->" << c.to;
        EXPECT_EQ(Events(), c.events) << c.from << "->" << c.to;
    }

    // A VR device follows the running and paused states.
    RecordingVRDevice vr;
    SetIVRDevice(&vr);
    SetPlayerPauseDirect(kPlayerRunning);
    Events().clear();
    SetPlayerPause(kPlayerPausing, true);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerPause(kPlayerRunning, false);
    // The device is a local, so it is unhooked before the test can leave its scope.
    SetIVRDevice(nullptr);
    // The step to pausing tells the device nothing; "vr:1" comes with the step to paused, after
    // the script message. The resume passes false, so "vr:0" follows "audio:0" with no "pause:0"
    // between them.
    EXPECT_EQ(Events(), (Strings{"audio:1", "audio:1", "pause:1", "vr:1", "audio:0", "vr:0"}));

    // Without build settings nothing happens at all.
    StoreManagerInContext(ManagerContext::kBuildSettings, nullptr);
    SetPlayerPauseDirect(kPlayerRunning);
    Events().clear();
    // The change is refused as a whole: the state stays at running, and not even the audio is
    // touched.
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(Events().empty());
}

TEST_F(PlayerPauseTest, PausedHidesTheCursorStateAndResumingResetsInput)
{
    ScreenManager& screen = GetScreenManager();
    // Set to true first, so that the false read after the pause is the work of the pause.
    screen.SetCursorInsideWindow(true);
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_FALSE(screen.GetCursorInsideWindow());
    EXPECT_FALSE(screen.GetAllowCursorLock());

    m_Input->SetKeyState('a', true);
    ASSERT_TRUE(m_Input->GetKey('a'));
    // Resuming forgets held keys; otherwise a key whose release went unnoticed during the pause
    // would read as down from then on.
    SetPlayerPause(kPlayerRunning, true);
    EXPECT_FALSE(m_Input->GetKey('a'));
}

TEST_F(PlayerPauseTest, FocusMessagesReachOnlyContentNewerThanTheThreshold)
{
    struct Case
    {
        const char* version;
        Strings events;
    };
    // The comparison is strict: content of exactly the threshold version gets no focus messages,
    // and only newer content does.
    const Case cases[] = {
        {"2.6.1f3", {}},
        {kFocusMessageThresholdVersion, {}},
        {"3.0.0f2", {"focus:1@state0", "focus:0@state0"}},
        {"5.0.0f1", {"focus:1@state0", "focus:0@state0"}},
    };
    for (const Case& c : cases)
    {
        SetContentVersion(c.version);
        Events().clear();
        SetPlayerFocus(true);
        SetPlayerFocus(false);
        EXPECT_EQ(Events(), c.events) << c.version;
    }
    // Losing the focus resets the input.
    m_Input->SetKeyState('b', true);
    // Independent of the messages above, the loss of focus has to release held keys.
    SetPlayerFocus(false);
    EXPECT_FALSE(m_Input->GetKey('b'));
}

TEST_F(PlayerPauseTest, PauseAndFocusAfterTheFirstScene)
{
    // Both messages are sent even though the player is running and nothing has changed, so a new
    // scene's scripts learn the current states.
    PlayerSendPauseAndFocus();
    EXPECT_EQ(Events(), (Strings{"pause:0", "focus:1@state0"}));
}

TEST_F(PlayerPauseTest, QuitNotificationSetsTheFlagAndCanBeCancelledUnlessForced)
{
    ScreenManager& screen = GetScreenManager();
    screen.SetCursorLockMode(1);
    // An accepted quit tells the scripts first and then stops the audio, and it also unlocks and
    // shows the cursor.
    EXPECT_TRUE(NotifyPlayerQuit(false));
    EXPECT_TRUE(m_Input->GetShouldQuit());
    EXPECT_EQ(Events(), (Strings{"quit", "audio:stop"}));
    EXPECT_EQ(screen.GetCursorLockMode(), 0);
    EXPECT_FALSE(screen.GetAllowCursorLock());
    EXPECT_TRUE(screen.GetShowCursor());

    // A script that clears the flag during "OnApplicationQuit" cancels a quit that is not forced.
    ScriptCancelsQuit() = true;
    Events().clear();
    EXPECT_FALSE(NotifyPlayerQuit(false));
    EXPECT_FALSE(m_Input->GetShouldQuit());
    // The missing "audio:stop" shows that the script is asked before anything is shut down, so a
    // cancelled quit leaves the audio playing.
    EXPECT_EQ(Events(), (Strings{"quit"}));

    Events().clear();
    // The script still clears the flag here, but a forced quit does not heed it and goes on to
    // stop the audio.
    EXPECT_TRUE(NotifyPlayerQuit(true));
    EXPECT_EQ(Events(), (Strings{"quit", "audio:stop"}));

    // Without player settings the quit is accepted at once, without a message.
    StoreManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    Events().clear();
    EXPECT_TRUE(NotifyPlayerQuit(false));
    EXPECT_TRUE(Events().empty());
}

TEST_F(PlayerPauseTest, RunInBackgroundResumesAPausedPlayerAtOnce)
{
    EXPECT_FALSE(GetRunInBackground());
    SetPlayerPauseDirect(kPlayerPaused);
    // The resume happens inside the setter, with no wait for a reactivation or an idle pass.
    SetRunInBackground(true);
    EXPECT_TRUE(GetRunInBackground());
    EXPECT_TRUE(m_PlayerSettings->runInBackground);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(Events(), (Strings{"audio:0", "pause:0"}));

    // Switching it on while running, or to its current value, sends nothing.
    SetRunInBackground(false);
    Events().clear();
    // The first call changes the setting while the player runs and the second changes nothing, so
    // neither has a pause to lift.
    SetRunInBackground(true);
    SetRunInBackground(true);
    EXPECT_TRUE(Events().empty());

    StoreManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    EXPECT_FALSE(GetRunInBackground());
}

TEST_F(PlayerPauseTest, ScriptValuesOfTheApplication)
{
    EXPECT_EQ(GetTargetFrameRate(), -1);
    // Rates are stored as given: neither the large value nor the negative one is clamped.
    for (int rate : {0, 30, 5000, -7})
    {
        SetTargetFrameRate(rate);
        EXPECT_EQ(GetTargetFrameRate(), rate);
    }
    // The rate is process-wide and other tests start from -1, so it is put back.
    SetTargetFrameRate(-1);

    m_BuildSettings->scenes = {"Assets/A.scene", "Assets/B.scene", "Assets/C.scene"};
    EXPECT_EQ(GetLevelCount(), 3);
    // Without build settings the count is 0 instead of an error.
    StoreManagerInContext(ManagerContext::kBuildSettings, nullptr);
    EXPECT_EQ(GetLevelCount(), 0);
}
} // namespace
