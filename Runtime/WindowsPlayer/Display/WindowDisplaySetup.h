#pragma once
// The window's display set-up: the window, its windowed and full-screen sizes, refresh
// rate and full-screen state, and the display mode list; plus the window-style and IME
// helpers of the main window.

#include "Platform/Win32/Window.h"

#include <utility>
#include <vector>

struct DisplayMode
{
    int width;
    int height;
    int refreshRate;
};

struct WindowDisplaySetup
{
    win32::HWND window = nullptr;
    int currentWidth = 0;
    int currentHeight = 0;
    int windowedWidth = 0;
    int windowedHeight = 0;
    int fullscreenWidth = 0;
    int fullscreenHeight = 0;
    int refreshRate = 0;
    bool fullscreen = false;
    std::vector<DisplayMode> modes;
    bool modesEnumerated = false;

    // Stores the window and takes its client size as the current and windowed size.
    void AttachWindow(win32::HWND window);
    // WM_SIZE: current and windowed size.
    void SetWindowSize(int width, int height);
    // Fills the mode list once: without a display, the one mode of the desktop size the
    // window layer reports (the windowed size, else 640 x 480).
    void EnumerateDisplayModes();
    // Index of the mode, or -1; FindOrAddDisplayMode appends a missing one.
    int FindOrAddDisplayMode(int width, int height);
    int FindClosestDisplayMode(int width, int height, bool fullscreen);
    int GetBestRefreshRate(int modeIndex, int preferredRate);
    void GetDisplayModeSizes(std::vector<std::pair<int, int>>& sizes);
    // Records a switch (the null device changes no display mode).
    bool SwitchResolution(int width, int height, bool fullscreen, int refreshRate);
};

// The style of the windowed main window.
std::uint32_t GetWindowedWindowStyle();
// True for the OpenGL core and ES renderers (8, 11, 17).
bool IsOpenGLCoreOrESRenderer(int renderer);
// 0: the platform is not Windows NT.
int GetWindowsVersion();
// The IME messages of the main window; true when consumed (result set). There is no input
// method here: nothing is consumed.
bool HandleIMEMessage(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam,
                      win32::LRESULT* result);
