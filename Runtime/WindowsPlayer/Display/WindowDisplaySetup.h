#pragma once
// The window's display set-up: the display modes the desktop offers for the active renderer
// (enumerated once, sorted), the main window, the game resolution, the window (back-buffer)
// size and the letterbox that maps the game image into it, and the resolution switch with
// its fall-back order through which every renderer passes. Plus the window-style and IME
// helpers of the main window.

#include "Platform/Win32/Display.h"
#include "Platform/Win32/Window.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"

#include <cstdint>
#include <utility>
#include <vector>

// One refresh rate and colour depth offered for a size (0 Hz: the driver default).
struct DisplayModeFormat
{
    int refreshRate;
    int bitsPerPixel;
};

struct DisplayMode
{
    int width;
    int height;
    // In the order the enumeration found them; duplicates are kept.
    std::vector<DisplayModeFormat> formats;
};

struct WindowDisplaySetup
{
    std::vector<DisplayMode> modes;
    win32::HWND window = nullptr;
    bool modesEnumerated = false;
    int desktopWidth = 0;
    int desktopHeight = 0;
    int desktopRefreshRate = 0;
    int virtualX = 0;
    int virtualY = 0;
    int virtualWidth = 0;
    int virtualHeight = 0;
    int currentWidth = 0;
    int currentHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    int windowedWidth = 0;
    int windowedHeight = 0;
    bool isFullscreen = false;
    bool isStereo = false;
    bool isDesktopPopup = false;
    int letterboxX = 0;
    int letterboxY = 0;
    int letterboxWidth = 0;
    int letterboxHeight = 0;
    float letterboxScaleX = 1.0f;
    float letterboxScaleY = 1.0f;
    // The OpenGL renderers render into an offscreen framebuffer of the game resolution while
    // the window is larger than the game image.
    bool offscreenActive = false;
    int offscreenWidth = 0;
    int offscreenHeight = 0;
    // The refresh rate of the last switch (0: the default).
    int refreshRate = 0;

    // Reads the virtual screen and the desktop mode.
    WindowDisplaySetup();

    // Stores the window and takes its client size as the current and windowed size.
    void AttachWindow(win32::HWND window);
    // WM_SIZE: current and windowed size; the letterbox covers the window when windowed.
    void SetWindowSize(int width, int height);
    // Fills the mode list once, by the device's renderer: the Direct3D 9 object's adapter
    // modes, the DXGI outputs of the primary monitor, or the desktop's display settings.
    // Nothing without a device.
    void EnumerateDisplayModes();
    // Index of the mode of exactly that size; otherwise -1 when the player settings refuse
    // its aspect ratio, else the index of a new mode without formats.
    int FindOrAddDisplayMode(int width, int height);
    int FindClosestDisplayMode(int width, int height, bool fullscreen);
    // The rate offered with every colour depth of the mode that is closest to the preferred
    // one (0: the desktop's); 0 when none or for an index outside the list.
    int GetBestRefreshRate(int modeIndex, int preferredRate);
    void GetDisplayModeSizes(std::vector<std::pair<int, int>>& sizes);
    // The resolution switch of every renderer: the back end's resolution change (Direct3D)
    // or the display-settings test (OpenGL), retried downwards, without stereo, then
    // windowed; false with the error details once every attempt failed. The four result
    // slots receive the Direct3D back buffer's outputs. The display record gives the size, the
    // full-screen state and the preferred refresh rate asked for, the vertical sync and the
    // samples (fitted to video memory here); each attempt hands the back end a copy with the
    // attempt's size, rate, full-screen state and fitted samples.
    bool SwitchResolution(int renderer, bool exclusive, bool stereo, GfxDisplaySettings display,
                          int results[4]);
    // Without a display device (the null device of batch mode) nothing is switched on a
    // display: the requested size becomes the current one, so scripts read back what they set.
    void RecordResolution(int width, int height, bool fullscreen, int refreshRate);
    // The window's style and placement for the new mode.
    void ApplyWindowMode(bool wasFullscreen, bool fullscreen, bool exclusive, int width, int height);
    void PlaceWindow(int width, int height, bool fullscreen, bool exclusive);
    void UpdateWindowStyle(bool fullscreen);
    // The monitor the player runs on: the display of the "monitor" option (1-based, unset
    // once the screen selector used it), of the "ZelvaSelectMonitor" preference, else the
    // primary display, clamped to the display list; its monitor position and rendering size
    // (x, y, width, height). The desktop's size at (0, 0) while the list is empty.
    win32::Rect GetSelectedMonitorRect();

    // The desktop fields from the primary display's current settings.
    void ReadDesktopMode();
    // Nothing accepted: the screen's size at the default rate and the desktop's depth.
    void AddScreenModeWhenEmpty();
    // Sorts the modes: landscape or square before portrait, each by width, then height.
    void SortModes();
};

// A mode record's refresh rate: its frequency when the record has one, 1 (the hardware
// default) read as 0; 0 without the field.
int GetDevModeRefreshRate(const win32::DevMode& mode);
// The style of the windowed main window.
std::uint32_t GetWindowedWindowStyle();
// True for the OpenGL core and ES renderers (8, 11, 17).
bool IsOpenGLCoreOrESRenderer(int renderer);
// True for every OpenGL renderer (0, 8, 11, 17).
bool IsOpenGLRenderer(int renderer);
// 0: the platform is not Windows NT.
int GetWindowsVersion();
// The IME messages of the main window; true when consumed (result set). There is no input
// method here: nothing is consumed.
bool HandleIMEMessage(win32::HWND window, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam,
                      win32::LRESULT* result);

// The Direct3D back ends' resolution changes and mode lists, reached through the renderer
// type (Runtime/GfxDevice/D3D installs them when it is linked): false/nothing when absent.
struct DisplayBackEndHooks
{
    // The back buffer of display.width x display.height at display.refreshRate (0: the
    // default) in a window of windowWidth x windowHeight, presenting every display.vSyncCount
    // blanks with display.samples samples.
    bool (*setResolution)(int renderer, win32::HWND window, int windowWidth, int windowHeight, bool exclusive,
                          bool stereo, GfxDisplaySettings display, int results[4]) = nullptr;
    // Adds the renderer's display modes through FindOrAddDisplayMode and fills the desktop
    // fields; false when the renderer's source is missing (the desktop's settings are used).
    bool (*enumerateModes)(int renderer, WindowDisplaySetup& setup) = nullptr;
    // A window resize without a new resolution: the swap chain's buffers take the size.
    void (*resizeSwapChain)(int renderer, win32::HWND window, int width, int height) = nullptr;
};
void SetDisplayBackEndHooks(const DisplayBackEndHooks& hooks);
const DisplayBackEndHooks& GetDisplayBackEndHooks();
