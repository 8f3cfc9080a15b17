#pragma once
// The displays the player can render to: at most 8, one per monitor of the window layer's
// machine description, the primary one first found by its flag.

#include "Platform/Win32/Window.h"

#include <vector>

struct DisplayDevice
{
    // The display's window (the main window for the primary display once activated).
    win32::HWND window = nullptr;
    int deviceIndex = 0;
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
