/*
 * Reads and writes settings that live in manager objects looked up on each call, so a missing
 * manager gives false or 0 and drops a write; only the target frame rate is held here and needs no
 * manager.
 */
#include "Runtime/WindowsPlayer/PlayerApplicationSettings.h"

#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"

namespace
{
int gTargetFrameRate = -1;
} // namespace

bool GetRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->runInBackground;
}

void SetRunInBackground(bool value)
{
    PlayerSettings* settings = GetPlayerSettings();
    // An unchanged value ends here, so setting true again while paused does not resume.
    if (settings == nullptr || settings->runInBackground == value)
        return;
    settings->runInBackground = value;
    // The player's ordinary resume: audio, time, input, "OnApplicationPause"(false) and VR.
    if (value && GetPlayerPause() != kPlayerRunning)
        SetPlayerPause(kPlayerRunning, true);
}

int GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int value)
{
    gTargetFrameRate = value;
}

int GetLevelCount()
{
    BuildSettings* build = GetBuildSettings();
    return build != nullptr ? build->GetSceneCount() : 0;
}
