#pragma once
// Rendering to extra displays: activating a display of the list (DisplayList.h) on the real
// graphics device, the main window's preparation for it, and the OpenGL back end's windows
// on extra displays. Main thread only.

#include "Runtime/PlayerShell/Display/DisplayList.h"

#include <vector>

// Index 0 takes the screen manager's window; a further display gets the requested rendering
// size (each dimension at most the native one; width or height 0 keeps the current size) and
// is opened on the real graphics device, whose answer becomes its active flag. False for an
// index outside the list, a display the monitor enumeration did not find, while multiple
// displays are not enabled, or when the main window cannot be prepared.
bool ActivateDisplay(int index, int width, int height, int refreshRate);
// Once per run: the main window becomes a window of display 0's native size (the screen
// manager's desktop-popup state), which is the answer; later calls answer the stored state.
bool PrepareDesktopPopup();
// Start-up: hands the scripts' "Display" class the display indexes (its
// "RecreateDisplayList" with a managed array [0, 1, ..., count - 1]); without the scripting
// runtime only the list is kept (GetDisplayListPassedToScripts).
void PassDisplayListToScripts();

// The OpenGL back end's windows on extra displays, one record per display.
struct GraphicsContext;
struct DisplayWindowGL
{
    win32::HWND window = nullptr;
    int width = 0;
    int height = 0;
    int displayIndex = 0;
    GraphicsContext* context = nullptr;
};
class GfxDevice;
// One empty record per display of the list.
void ResizeDisplayWindowList(std::vector<DisplayWindowGL>& list);
// For an available display other than the first-enumerated one that has no window yet: a
// visible popup "Zelva Secondary Display" of the player's window class at the monitor
// position and rendering size, with its own OpenGL context (the current quality level's
// anti-aliasing). False (and no window left) on any failure.
bool CreateDisplayWindow(std::vector<DisplayWindowGL>& list, int index);
// Makes the record's context current and sets the device's viewport to the window; false
// without a context.
bool MakeDisplayWindowCurrent(std::vector<DisplayWindowGL>& list, GfxDevice& device, int index);
// Makes each display window's context current in turn, then the main context again.
void ActivateDisplayWindowContexts(std::vector<DisplayWindowGL>& list);
// Removes every record's context from the context registry, deletes it and destroys the
// window; the records are cleared.
void DestroyDisplayWindows(std::vector<DisplayWindowGL>& list);
