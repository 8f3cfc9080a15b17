#pragma once
// The engine's screen state: the resolution and full-screen state scripts request and read,
// the cursor's visibility, lock and inside-window state and the orientation flags. One
// global instance, created by the engine's initialisation as the platform's ScreenManagerWin.
// Main thread only.

#include "Runtime/Foundation/Math/Rect.h"

#include <cstdint>
#include <vector>

class Object;

struct Resolution
{
    int width;
    int height;
    int refreshRate; // hertz, 0 when the platform does not report it
};

class ScreenManager
{
public:
    ScreenManager() = default;
    // Destroys the screen texture when it still exists.
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Stores a request for the end of the frame (full screen as 0 or 1).
    virtual void RequestResolution(int width, int height, bool fullscreen, int refreshRate);
    // Applies a stored request (the frame tail); false when there was none.
    virtual bool ApplyPendingResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate);
    virtual std::vector<Resolution> GetResolutions(int preferredRefreshRate);
    virtual Resolution QueryCurrentResolution() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution() { return {GetWidth(), GetHeight(), 0}; }
    virtual bool GetShowCursor() { return true; }
    virtual void SetShowCursor(bool) {}
    virtual int GetCursorLockMode() { return 0; }
    virtual void SetCursorLockMode(int) {}
    virtual int GetSleepTimeout() { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool HasWindowFocus() { return true; }
    virtual void SetHasWindowFocus(bool) {}
    virtual bool GetCursorInsideWindow() { return m_CursorInsideWindow; }
    // Stores the flag, then re-applies the cursor visibility.
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // (0, 0, width, height) of the screen as floats.
    Rectf GetScreenRect()
    {
        return Rectf(0.0f, 0.0f, static_cast<float>(GetWidth()), static_cast<float>(GetHeight()));
    }
    virtual float GetDPI() { return 0.0f; }
    virtual bool IsFullScreen() { return m_IsFullscreenFlag; }
    virtual bool IsStereoscopic() { return false; }
    virtual bool IsDesktopPopup() { return false; }
    virtual void RequestOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    virtual void SetIsOrientationEnabled(int bit, bool enabled);

    // The script setter: stores a full-screen request when it differs from the pending one
    // (or, with none pending, from the current state).
    void RequestFullscreen(bool fullscreen);
    // Switches at once (the Alt+Enter toggle) when different from the current state.
    void SetIsFullscreen(bool fullscreen);
    // Storing false also unlocks the cursor.
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    bool GetIsOrientationEnabled(int bit) const { return (m_OrientationEnabledMask & bit) != 0; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    // The pending resolution request, each -1 when none is set.
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetRequestedFullscreen() const { return m_RequestedFullscreen; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }

    // The set-up of the copy of an offscreen image to the screen: on first use the texture that
    // stands for the screen is made (hidden, never saved or unloaded); every call gives it the
    // screen's width and height. Answers the texture (null when no maker is installed). The
    // copy material over it is not made: the project has no material class yet.
    Object* PrepareScreenBlit();
    Object* GetScreenTexture() const;

protected:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullscreen = -1;
    int m_RequestedRefreshRate = -1;
    bool m_AllowCursorHide = true;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_IsFullscreenFlag = false;
    int m_OrientationEnabledMask = 0;
    int m_ScreenOrientation = 1;
    int m_RequestedOrientation = 0;
    // The screen texture by instance ID: the engine's object clean-up may destroy it first.
    std::int32_t m_ScreenTextureID = 0;
};

// How the screen texture is made and sized: the texture classes live above the player shell,
// so the player's screen manager installs them (InitScreenManager).
struct ScreenTextureHooks
{
    // A texture without pixel data, with an instance ID, reset, woken from load and with the
    // hide flags hidden, never saved and never unloaded; null on failure.
    Object* (*create)() = nullptr;
    // Width, height and texel size 1/width, 1/height.
    void (*setSize)(Object* texture, int width, int height) = nullptr;
};
void SetScreenTextureHooks(const ScreenTextureHooks& hooks);

// Index of the entry nearest to (width, height) by |dw| + |dh| (the first on ties); -1 for
// an empty list.
int FindClosestResolution(const std::vector<Resolution>& resolutions, int width, int height);

// The global instance; GetScreenManagerPtr is null before InitScreenManager and after
// ReleaseScreenManager. GetScreenManager must only be called while it exists.
ScreenManager& GetScreenManager();
ScreenManager* GetScreenManagerPtr();
// Installs the global instance (the player's platform screen manager, made by
// InitScreenManager in ScreenManagerWin.h); ReleaseScreenManager deletes it.
void SetScreenManager(ScreenManager* manager);
void ReleaseScreenManager();
