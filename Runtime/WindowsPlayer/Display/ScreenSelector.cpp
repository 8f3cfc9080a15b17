#include "Runtime/WindowsPlayer/Display/ScreenSelector.h"

#include "Platform/Win32/Input.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/Display/DisplayList.h"
#include "Runtime/WindowsPlayer/PlayerPrefs.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int kScreenSelectorAltKey = 0x12; // the Alt key's virtual-key code

void WriteIntPrefWhenMissing(const char* key, int value)
{
    if (!PlayerPrefs::HasKey(key))
        PlayerPrefs::SetInt(key, value);
}
} // namespace

bool ShouldShowScreenSelector(int displayResolutionDialog, bool modifierHeld, bool optionGiven)
{
    if (displayResolutionDialog == 1)
        return true;
    return displayResolutionDialog == 2 && (modifierHeld || optionGiven);
}

void WriteScreenSelectorDefaults()
{
    if (const PlayerSettings* settings = GetPlayerSettings())
    {
        WriteIntPrefWhenMissing("Screenmanager Resolution Width", settings->defaultScreenWidth);
        WriteIntPrefWhenMissing("Screenmanager Resolution Height", settings->defaultScreenHeight);
        WriteIntPrefWhenMissing("Screenmanager Is Fullscreen mode", settings->defaultIsFullScreen ? 1 : 0);
    }
    if (const QualitySettings* quality = GetQualitySettings())
        WriteIntPrefWhenMissing("ZelvaGraphicsQuality", quality->GetCurrentIndex());
    WriteIntPrefWhenMissing("ZelvaSelectMonitor", GetPrimaryDisplayIndex());
}

bool ShowScreenSelector()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return true;
    const bool modifierHeld = win32::GetKeyState(win32::VK_SHIFT) < 0 ||
                              win32::GetKeyState(win32::VK_CONTROL) < 0 ||
                              win32::GetKeyState(kScreenSelectorAltKey) < 0;
    if (!ShouldShowScreenSelector(settings->displayResolutionDialog, modifierHeld,
                                  HasARGV("show-screen-selector")))
        return true;
    WriteScreenSelectorDefaults();
    // No window can be shown to a person here: the start goes on with the stored choices.
    return true;
}

std::vector<std::string> GetScreenSelectorMonitorEntries(int displayCount)
{
    std::vector<std::string> entries;
    for (int i = 0; i < displayCount; ++i)
    {
        const char* suffix = "";
        if (displayCount >= 2 && i == 0)
            suffix = " (Left)";
        else if (displayCount >= 2 && i == displayCount - 1)
            suffix = " (Right)";
        char text[64];
        std::snprintf(text, sizeof(text), "Display %i%s", i + 1, suffix);
        entries.push_back(text);
    }
    return entries;
}

std::string FormatScreenSelectorResolution(int width, int height)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%i x %i%s", width, height, width < height ? " (rotated)" : "");
    return text;
}

bool PickCapturedJoystickAxis(const std::vector<std::vector<float>>& snapshot,
                              const std::vector<std::vector<float>>& current, int& joystick, int& axis)
{
    float largest = 0.3f;
    bool found = false;
    for (std::size_t j = 1; j < current.size() && j < snapshot.size(); ++j)
        for (std::size_t a = 0; a < current[j].size() && a < snapshot[j].size(); ++a)
        {
            const float change = std::fabs(current[j][a] - snapshot[j][a]);
            if (change > largest)
            {
                largest = change;
                joystick = static_cast<int>(j);
                axis = static_cast<int>(a);
                found = true;
            }
        }
    return found;
}
