#pragma once
// The screen manager of the player's window: the display set-up of the window it drives,
// resolution switches by renderer type, the window-resize path and the cursor's visibility
// and lock. With the null device (batch mode) nothing is switched on a display: the sizes
// are recorded and stored.

#include "Platform/Win32/Window.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/Display/WindowDisplaySetup.h"

class ScreenManagerWin : public ScreenManager
{
public:
    ScreenManagerWin();
    ~ScreenManagerWin() override;

    // Attaches the window (its client size becomes the current and windowed size); always
    // true. Null detaches.
    bool SetWindow(win32::HWND window);
    win32::HWND GetWindow() const { return m_DisplaySetup.window; }

    bool ApplyPendingResolution() override;
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    std::vector<Resolution> GetResolutions(int preferredRefreshRate) override;
    Resolution GetCurrentResolution() override;
    bool GetShowCursor() override { return m_CursorRequestedVisible; }
    void SetShowCursor(bool visible) override;
    int GetCursorLockMode() override { return m_CursorLockMode; }
    void SetCursorLockMode(int mode) override;
    int GetWidth() override { return m_DisplaySetup.currentWidth; }
    int GetHeight() override { return m_DisplaySetup.currentHeight; }
    float GetDPI() override;
    bool IsFullScreen() override { return m_DisplaySetup.isFullscreen; }
    bool IsStereoscopic() override { return m_DisplaySetup.isStereo; }
    // True once the main window was made a window of display 0's size for extra displays.
    bool IsDesktopPopup() override { return m_DisplaySetup.isDesktopPopup; }
    void SetDesktopPopup(bool prepared) { m_DisplaySetup.isDesktopPopup = prepared; }

    // A size change of the window; false when ignored (during a switch or in full screen).
    bool OnWindowResized(int width, int height);
    // Whether the cursor is shown now (the state last applied).
    bool IsCursorShown() const { return m_CursorShown; }
    bool IsSwitching() const { return m_Switching; }
    const WindowDisplaySetup& GetDisplaySetup() const { return m_DisplaySetup; }
    // The display record applied last (by a resolution switch or a change of quality
    // level), for readers that come later; the default record before the first one.
    const GfxDisplaySettings& GetDisplaySettings() const { return m_DisplaySettings; }
    // Keeps the record as the last one applied and hands it to the device.
    void SetDisplaySettings(const GfxDisplaySettings& display);
    // The display record of the current quality level (samples, vertical sync), the player
    // settings (colour space, the OpenGL pixel formats' stereo), the command line (the device
    // switches, "enable-stereoscopic3d") and the size, full screen and refresh rate of the
    // record applied last. Stores nothing.
    GfxDisplaySettings BuildDisplaySettings() const;
    // BuildDisplaySettings kept as the record applied and handed to the device: the current
    // quality level's values count from the moment they are chosen, also before the frame's
    // end applies a pending request.
    void RefreshDisplaySettings();
    // Stores the request for the frame's end and refreshes the record (RefreshDisplaySettings).
    void RequestResolution(int width, int height, bool fullscreen, int refreshRate) override;

private:
    WindowDisplaySetup m_DisplaySetup;
    GfxDisplaySettings m_DisplaySettings;
    bool m_Switching = false;
    bool m_CursorRequestedVisible = true;
    bool m_CursorShown = true;
    int m_CursorLockMode = 0;
};

// The global screen manager as the Windows one (null when none exists or it is another kind).
ScreenManagerWin* GetScreenManagerWinPtr();
// The record becomes the device's (and, behind the threaded client, the real device's);
// nothing without a device.
void HandDisplaySettingsToGfxDevice(const GfxDisplaySettings& display);
// Creates the global screen manager as a ScreenManagerWin (engine initialisation) and
// installs how its screen texture is made.
void InitScreenManager();

// Set while a resize that a window message reported is handled (the switch then leaves the
// window's size alone).
bool IsResizeFromWindowMessage();
void SetResizeFromWindowMessage(bool value);

// Start-up: the stored or default resolution applied to the window; false when it fails. A
// stored size below one pixel is the default size, and a side is at most kMaxDisplaySide.
bool ApplyInitialResolution();
// The largest side of a display the player sets a resolution for.
constexpr int kMaxDisplaySide = 16384;
// The common tail of every size change: the device's frame statistics get the size, and the
// size and full-screen state are stored for the next start.
void StoreScreenResolution(int width, int height, bool fullscreen, int antiAliasing, int depth, int stencil,
                           int extra);

// The display record a device is made with (each device creator asks for it): the screen
// manager's record for the current level (ScreenManagerWin::BuildDisplaySettings), or the
// record of size 0 without a Windows screen manager.
GfxDisplaySettings DisplaySettingsForNewDevice();
// The quality level loaded or changed without a resolution request: the screen manager's
// record takes its display values and the device gets it (without a Windows screen manager
// the device alone).
void RefreshDisplaySettingsOfCurrentLevel();
// The quality level's display values (anti-aliasing, vertical sync) take effect with a new
// resolution request: the pending request's size, full screen and refresh rate where set,
// else the current ones.
void RequestDisplayForQualityLevel();
