#pragma once
// The configuration dialog before a windowed start (resolution, full screen, quality,
// monitor, input bindings). Whether it is asked for follows the player settings; the
// preferences it edits get their defaults when it is asked for. The dialog itself needs
// windows a person can see and dialog controls, which the window layer does not offer
// (its windows are records): an asked-for dialog is not shown and the start goes on with
// the stored or default choices, as when the settings do not ask for it. The texts and
// choices the dialog would make are here.

#include <string>
#include <vector>

// True to continue the start, false when the user chose "Quit".
bool ShowScreenSelector();

// displayResolutionDialog 1: always; 2: when Shift, Ctrl or Alt is held or the option
// "show-screen-selector" is given; other values: never.
bool ShouldShowScreenSelector(int displayResolutionDialog, bool modifierHeld, bool optionGiven);
// Writes the defaults of the preferences the dialog edits that do not exist yet: resolution
// and full-screen mode from the player settings, the current quality level, the primary
// display.
void WriteScreenSelectorDefaults();
// The monitor combo's entries: "Display 1" ... with " (Left)" on the first and " (Right)" on
// the last when there are at least two.
std::vector<std::string> GetScreenSelectorMonitorEntries(int displayCount);
// A resolution entry: "%i x %i", with " (rotated)" when narrower than high.
std::string FormatScreenSelectorResolution(int width, int height);
// The joystick axis a capture takes: over every joystick's axes (entry 0 of the lists, the
// combined joystick, is skipped), the one whose change from the snapshot is largest and
// above 0.3 (the first on ties). False when none moved that far.
bool PickCapturedJoystickAxis(const std::vector<std::vector<float>>& snapshot,
                              const std::vector<std::vector<float>>& current, int& joystick, int& axis);
