#pragma once
// The player's script-visible application settings ("ZelvaEngine.Application"): the target
// frame rate the frame loop's frame-rate wait reads, the run-in-background setting of the
// player settings and the level count of the build settings. The frame rate the time manager
// holds for the script API (TimeManager::GetVSyncTiedFrameRate) is a different value: the
// frame loop derives it each frame. Main thread only.

// "ZelvaEngine.Application::get_runInBackground": the player settings' value, false without.
bool GetRunInBackground();
// "ZelvaEngine.Application::set_runInBackground": switching it on while paused or pausing
// resumes at once with "OnApplicationPause"(false).
void SetRunInBackground(bool value);
// "ZelvaEngine.Application::get_targetFrameRate" / set_targetFrameRate (stored unchanged;
// -1 initially). The frame loop's frame-rate wait reads it.
int GetTargetFrameRate();
void SetTargetFrameRate(int value);
// "ZelvaEngine.Application::get_levelCount": the build settings' scene count (0 without).
int GetLevelCount();
