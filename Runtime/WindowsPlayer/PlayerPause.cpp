/*
 * Holds the player's pause state and passes pause, focus and quit changes on to audio, time,
 * input, cursor, VR and the active game objects. A pause normally goes from running through
 * kPlayerPausing to kPlayerPaused, and scripts are told only at the two ends. Focus messages also
 * pass a gate that is decided once from the content's version. The quit notification asks the
 * scripts first and shuts services down only after they have had the chance to cancel.
 */
#include "Runtime/WindowsPlayer/PlayerPause.h"

#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"

#include <string>

// Content built by engines up to this version predates the focus message.
const char kFocusMessageThresholdVersion[] = "3.0.0f1";

namespace
{
int gPauseState = kPlayerRunning;
// -1 not decided yet, 0 closed, 1 open.
int gFocusGate = -1;

void SendBoolToAllActive(const MessageIdentifier& message, bool value)
{
    MessageData data;
    data.SetBool(value);
    SendMessageToAllActiveGameObjects(message, data);
}

void SetAudioPaused(bool paused)
{
    if (IAudio* audio = GetIAudio())
        audio->SetPausedByPlayer(paused);
}

void TellTimeManagerAboutPause(bool paused)
{
    if (TimeManager* time = GetTimeManager())
        time->SetPause(paused);
}
} // namespace

int GetPlayerPause()
{
    return gPauseState;
}

// Changes the state alone: no message is sent, and audio, time, input and cursor stay as they are.
void SetPlayerPauseDirect(int state)
{
    gPauseState = state;
}

void SetPlayerPause(int state, bool sendMessage)
{
    // A paused player cannot go back to kPlayerPausing, which would give it another frame. Without
    // build settings the request is dropped and the state stays unchanged.
    if (state == gPauseState || (gPauseState == kPlayerPaused && state == kPlayerPausing) ||
        GetBuildSettings() == nullptr)
        return;

    // Audio and time already stop at kPlayerPausing, before the last frame runs; the later step to
    // kPlayerPaused just repeats the same values.
    SetAudioPaused(state != kPlayerRunning);
    TellTimeManagerAboutPause(state != kPlayerRunning);
    if (state == kPlayerPaused)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetAllowCursorLock(false);
        }
    }
    else if (state == kPlayerRunning)
        ResetInput();

    // Stored before the message goes out, so a script that handles it reads the new state.
    gPauseState = state;
    if (sendMessage && (state == kPlayerRunning || state == kPlayerPaused))
        SendBoolToAllActive(kPlayerPause, state == kPlayerPaused);
    if (state == kPlayerRunning || state == kPlayerPaused)
        if (IVRDevice* vr = GetIVRDevice())
            vr->SetPause(state == kPlayerPaused);
}

bool IsFocusMessageGateOpen()
{
    if (gFocusGate < 0)
    {
        BuildSettings* build = GetBuildSettings();
        // The gate stays undecided here, so a later call tries again once build settings exist.
        if (build == nullptr)
            return false;
        // The comparison is strict: content built with exactly the threshold version keeps the
        // gate closed.
        gFocusGate = build->GetPackedVersion() > PackVersionNumber(kFocusMessageThresholdVersion) ? 1 : 0;
    }
    return gFocusGate == 1;
}

void ResetFocusMessageGate()
{
    gFocusGate = -1;
}

void SetPlayerFocus(bool focused)
{
    if (GetBuildSettings() == nullptr)
        return;
    // Input is reset whether or not the gate is open, since a key released while another window
    // has focus would otherwise seem held.
    if (!focused)
        ResetInput();
    if (IsFocusMessageGateOpen())
        SendBoolToAllActive(kPlayerFocus, focused);
}

void PlayerSendPauseAndFocus()
{
    // Sent without a state change, because SetPlayerPause would return early and newly loaded
    // objects would not learn the current state.
    SendBoolToAllActive(kPlayerPause, gPauseState == kPlayerPaused);
    ScreenManager* screen = GetScreenManagerPtr();
    SetPlayerFocus(screen != nullptr ? screen->HasWindowFocus() : true);
}

bool NotifyPlayerQuit(bool forced)
{
    if (GetPlayerSettings() == nullptr)
        return true;

    InputManager* input = GetInputManager();
    // Raised before the message so that finding it cleared afterwards means a script cancelled. A
    // forced quit ignores that, and without an input manager there is no way to cancel.
    if (input != nullptr)
        input->SetShouldQuit(true);
    MessageData none;
    SendMessageToAllActiveGameObjects(kPlayerQuit, none);
    // A script cancels by clearing the flag while it handles the message.
    if (!forced && input != nullptr && !input->GetShouldQuit())
        return false;

    // From here on the quit is accepted; nothing above has stopped a service, so a cancelled quit
    // can simply carry on.
    if (IAudio* audio = GetIAudio())
    {
        audio->StopAll();
        audio->StopVideoTextures();
    }
    for (int slot : {static_cast<int>(ManagerContext::kNetworkManager),
                     static_cast<int>(ManagerContext::kMasterServerInterface)})
        if (GameManager* manager = dynamic_zelva_object_cast<GameManager>(GetManagerPtrFromContext(slot)))
            manager->NetworkOnApplicationQuit();

    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        // Gives the user back a visible, unlocked cursor.
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetCursorLockMode(0);
        screen->SetAllowCursorLock(false);
    }
    StopPreloadManager();
    return true;
}
