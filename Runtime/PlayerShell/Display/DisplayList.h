#pragma once
// The displays attached to the desktop: at most 8 records, one per monitor of the window
// layer's machine description, and the primary one. Without the "multidisplay" option the
// records are sorted by monitor position and the primary display is the one at (0, 0); with
// it the enumeration order stays and display 0 is primary. A game renders to extra displays
// only when its build enables multiple displays; otherwise no display reports itself active
// and none can be activated (DisplayActivation.h). Main thread only.

#include "Platform/Win32/Window.h"

#include <vector>

struct DisplayDevice
{
    // The display's window (the main window for the primary display once activated).
    win32::HWND window = nullptr;
    int deviceIndex = 0; // the enumeration index
    int nativeWidth = 0;
    int nativeHeight = 0;
    int renderingWidth = 0;
    int renderingHeight = 0;
    int monitorX = 0;
    int monitorY = 0;
    int windowX = 0;
    int windowY = 0;
    int refreshRate = 0; // requested at activation
    char deviceName[32] = {};
    bool available = false; // the monitor enumeration found the device
    bool active = false;
    bool firstEnumerated = false;
};
const int kMaxDisplayDevices = 8;

void EnumerateDisplays();
// Replaces the list (tests); the first record marked primary by `primaryIndex`.
void SetDisplaysForTests(const std::vector<DisplayDevice>& displays, int primaryIndex);
// The record to update (the back ends store a secondary display's window); null past the end.
DisplayDevice* GetDisplayDeviceForUpdate(int index);
int GetDisplayDeviceCount();
int GetPrimaryDisplayIndex();
// Null for an index outside the list.
const DisplayDevice* GetDisplayDevice(int index);

// The build setting that lets a game render to more than one display (off by default).
void SetMultipleDisplaysEnabled(bool enabled);
bool IsMultipleDisplaysEnabled();

// False for an index outside the list and while multiple displays are not enabled.
bool IsDisplayActive(int index);
// The display's rendering size; the outputs stay unchanged for an index outside the list and
// while multiple displays are not enabled.
void GetDisplayRenderingSize(int index, int* width, int* height);
// The count of extra displays activated (successfully or not); ActivateDisplay counts.
int GetActivatedExtraDisplayCount();
void CountActivatedExtraDisplay();
// Moves and sizes the display's window (rendering size at most the native size; below 1 the
// current one) at its monitor position plus the offsets; always false.
bool SetDisplayParams(int index, int width, int height, int xOffset, int yOffset);
// The first active display whose window holds the point, with y counting upwards from the
// bottom of display 0, and the point relative to that display's window (y upwards from its
// bottom edge); 0 and the outputs unchanged when none holds it.
int DisplayFromPoint(int x, int y, int* relativeX, int* relativeY);
// The display indexes the scripts' display list is built from: [0, 1, ..., count - 1], made
// anew by BuildDisplayListForScripts (PassDisplayListToScripts, DisplayActivation.h).
const std::vector<int>& BuildDisplayListForScripts();
const std::vector<int>& GetDisplayListPassedToScripts();
// The taskbar's full-screen marking has no counterpart here: nothing is created, so there is
// nothing to release.
void ReleaseTaskbarList();
// Clears the list, the activation count and the enabled setting (tests and engine clean-up).
void ResetDisplayListForTests();
