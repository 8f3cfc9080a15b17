#pragma once
// The configuration dialog before the first scene (resolution, windowed mode, quality,
// monitor, stereo, input bindings). Whether it is asked for follows the player settings; the
// preferences it edits get their defaults and the stored bindings are loaded when it is asked
// for. The dialog runs on the window layer's dialogs; where no window can be shown to a
// person (the layer has no viewer: no display) it is not shown and the start goes on with the
// stored or default choices, as when the settings do not ask for it.

#include "Platform/Win32/Dialog.h"

#include <string>
#include <vector>

// The dialog resources: the main dialog, its two tab pages and the capture prompt, and the
// controls the procedure reaches.
enum
{
    kScreenSelectorDialog = 9,
    kScreenSelectorGraphicsPage = 107,
    kScreenSelectorInputPage = 108,
    kScreenSelectorCapturePrompt = 109,
    kScreenSelectorPicture = 1001,
    kScreenSelectorWindowed = 1009,
    kScreenSelectorResolution = 1010,
    kScreenSelectorQuality = 1011,
    kScreenSelectorStereo = 1012,
    kScreenSelectorMonitor = 1013,
    kScreenSelectorTabs = 1016,
    kScreenSelectorInputList = 1017,
    kScreenSelectorPrompt = 1018,
};
// Registers the four dialog templates (idempotent).
void RegisterScreenSelectorDialogs();
win32::INT_PTR ScreenSelectorDialogProc(win32::HWND dialog, win32::UINT message, win32::WPARAM wParam,
                                        win32::LPARAM lParam);
// The page windows of the running dialog (0 "Graphics", 1 "Input"); null when none runs.
win32::HWND GetScreenSelectorPage(int page);
// The modal capture of one input binding for a row of the input list: the key code (key
// rows) or whether a joystick axis was found (joystick rows, stored into joystick and axis).
struct CapturedBinding
{
    bool found = false;
    int keyCode = 0;
    int joystick = 0;
    int axis = 0;
};
CapturedBinding CaptureInputBinding(win32::HWND dialog, int row);
// The input list's rows: (axis index, negative direction) per row.
std::vector<std::pair<int, bool>> GetScreenSelectorInputRows();
// Reads the stored bindings ("__Input Key Pos" + name ..., "__Input Joystick Number " + name,
// "__Input Joystick Axis " + name) into the input manager's axes.
void LoadScreenSelectorInputBindings();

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
