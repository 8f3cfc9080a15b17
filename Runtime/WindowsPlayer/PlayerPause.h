#pragma once
// The player's pause state and the script messages about pausing, focus and quitting:
// "OnApplicationPause"(bool), "OnApplicationFocus"(bool) and "OnApplicationQuit" go to
// every active game object. Main thread only. The script-visible run-in-background setting,
// target frame rate and level count are in PlayerApplicationSettings.h.

enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPausing = 1, // the message loop makes it paused at its next idle pass
    kPlayerPaused = 2,
};

int GetPlayerPause();
// Nothing when the state is unchanged, when paused would fall back to pausing, or without
// build settings. Otherwise pauses (state not 0) or resumes audio, tells the time manager
// that the next frame follows a pause, hides the cursor's inside state and disallows cursor
// lock (paused) or resets the input (running), stores the state and, with sendMessage and a
// state of 0 or 2, sends "OnApplicationPause"(state == 2).
void SetPlayerPause(int state, bool sendMessage);
// Stores the state and nothing else (the shutdown sets paused, a cancelled quit running).
void SetPlayerPauseDirect(int state);

// Nothing without build settings. Losing the focus resets the input; then, when the content
// is newer than the focus-message threshold version, "OnApplicationFocus"(focused).
void SetPlayerFocus(bool focused);
// After the first scene loaded: "OnApplicationPause"(paused), then SetPlayerFocus(true).
void PlayerSendPauseAndFocus();

// Sends "OnApplicationQuit" with the input manager's quit-requested flag set; a script that
// cancels clears the flag. Returns false when not forced and cancelled. Otherwise stops
// audio, lets the network managers quit, shows and frees the cursor, stops the preload
// manager, true. Without player settings the quit is accepted at once.
bool NotifyPlayerQuit(bool forced);

// The content version at or below which no "OnApplicationFocus" is sent.
extern const char kFocusMessageThresholdVersion[];
// Whether "OnApplicationFocus" is sent: decided once, on first use, from the build settings.
bool IsFocusMessageGateOpen();
// Forgets the decision (tests that change the content version).
void ResetFocusMessageGate();
