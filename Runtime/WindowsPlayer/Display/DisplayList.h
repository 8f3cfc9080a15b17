#pragma once
// The displays the player can render to. Without a display system there is one display,
// the main one, of the main window's size.

#include <vector>

struct DisplayDevice
{
    int width;
    int height;
    int refreshRate;
    bool active;
    bool primary;
};

void EnumerateDisplays();
int GetDisplayDeviceCount();
int GetPrimaryDisplayIndex();
const DisplayDevice* GetDisplayDevice(int index);
bool IsDisplayActive(int index);
void GetDisplayRenderingSize(int index, int* width, int* height);
// Only the primary display can be active here: false for any other index.
bool ActivateDisplay(int index, int width, int height, int refreshRate);
bool SetDisplayParams(int index, int width, int height, int xOffset, int yOffset);
int DisplayFromPoint(int x, int y, int* relativeX, int* relativeY);
// The display indexes the scripts' display list is built from (start-up).
void PassDisplayListToScripts();
const std::vector<int>& GetDisplayListPassedToScripts();
bool PrepareDesktopPopup();
void ReleaseTaskbarList();
