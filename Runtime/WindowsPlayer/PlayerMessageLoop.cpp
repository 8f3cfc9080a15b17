/*
 * Fetches window messages and lets the window procedure turn them into state that the loop reads
 * on its next pass: started, quitting, window active, pause and splash. That state decides whether
 * the loop blocks for a message, skips the pass, draws the splash or runs a frame. A quit passes
 * through RequestPlayerQuit, whether it comes from closing the window or from the input manager's
 * flag, and ends when WM_QUIT is fetched. Messages the procedure does not finish itself go on to
 * input, cursor, IME and default handling, in that order.
 */
#include "Runtime/WindowsPlayer/PlayerMessageLoop.h"

#include "Platform/Win32/KernelObjects.h"
#include "Platform/Win32/MessageQueue.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/WindowsPlayer/Display/SplashScreen.h"
#include "Runtime/WindowsPlayer/Display/WindowDisplaySetup.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"
#include "Runtime/WindowsPlayer/PlayerApplicationSettings.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"

using namespace win32;

const char16_t kPlayerWindowClassName[] = u"ZelvaWndClass";

namespace
{
// Only the pointer is kept, so an installed table must stay alive until it is replaced or set to
// null.
const PlayerShellSteps* gSteps = nullptr;

unsigned LowWord(std::uintptr_t value)
{
    return static_cast<unsigned>(value & 0xFFFF);
}

unsigned HighWord(std::uintptr_t value)
{
    return static_cast<unsigned>((value >> 16) & 0xFFFF);
}

bool IsOpenGLFamily(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGL || renderer == kGfxRendererOpenGLES20 ||
           renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

bool ExtraDisplaysActive()
{
    for (int i = 0; i < GetDisplayDeviceCount(); ++i)
        if (i != GetPrimaryDisplayIndex() && IsDisplayActive(i))
            return true;
    return false;
}

void HandleResize(HWND window, int width, int height)
{
    ScreenManagerWin* screen = GetScreenManagerWinPtr();
    if (screen == nullptr || screen->GetWindow() != window)
        return;
    // In a window, an unchanged size needs no work, which also covers the end of a pure move. In
    // full screen even an equal size is passed on.
    if (!screen->IsFullScreen() && width == screen->GetWidth() && height == screen->GetHeight())
        return;
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererD3D9 && ExtraDisplaysActive())
        return;
    // The flag is put back to its earlier value instead of false, so a resize nested in another
    // one does not clear it for the outer call.
    const bool previous = IsResizeFromWindowMessage();
    SetResizeFromWindowMessage(true);
    screen->OnWindowResized(width, height);
    SetResizeFromWindowMessage(previous);
}

void HandleActivate(HWND window, WPARAM wParam)
{
    ScreenManager* screen = GetScreenManagerPtr();
    // The low word of wParam holds the activation state; the high word is nonzero when the window
    // is minimized.
    if (LowWord(wParam) == WA_INACTIVE)
    {
        PlayerSettings* settings = GetPlayerSettings();
        const bool visibleInBackground = settings != nullptr && settings->visibleInBackground;
        // A repeated deactivation finds the window already inactive and skips the pause request,
        // as does one that arrives during the quit.
        if (IsPlayerWindowActive() && !IsPlayerQuitting())
        {
            if (screen != nullptr)
                screen->SetAllowCursorLock(false);
            // Requests kPlayerPausing, not kPlayerPaused: the message loop runs one more frame and
            // completes the pause itself.
            if (!GetRunInBackground())
                SetPlayerPause(kPlayerPausing, true);
        }
        if (screen != nullptr && screen->IsFullScreen() && !visibleInBackground)
            ShowWindow(window, SW_MINIMIZE);
        SetPlayerFocus(false);
        InputDeactivate();
        // Cleared last, because the test above needs the old value to recognise the first
        // deactivation.
        SetPlayerWindowActive(false);
        return;
    }
    // Only a real change from inactive to active resumes the player and raises the window.
    if (!IsPlayerWindowActive() && screen != nullptr)
    {
        SetPlayerPause(kPlayerRunning, true);
        screen->SetAllowCursorLock(true);
        SetWindowPos(window, HwndTop(), 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    }
    // A window activated while minimized gets neither input nor focus yet, though it is still
    // marked active below.
    if (HighWord(wParam) == 0)
    {
        InputActivate();
        SetPlayerFocus(true);
    }
    SetPlayerWindowActive(true);
}

// Redraws the last picture while paused.
void HandlePaint()
{
    // In the other pause states the loop's own frames draw the picture, so nothing is painted
    // here.
    if (!IsPlayerStarted() || GetPlayerPause() != kPlayerPaused)
        return;
    if (IsPlayerSplashActive())
    {
        DrawSplashFrame();
        return;
    }
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    if (device.IsValidState())
    {
        GetRenderManager().RenderOffscreenCameras();
        GetRenderManager().RenderCameras(0);
        if (PlayerLoopCallback repaint = gPlayerLoopCallbacks[kPlayerLoopIMGUIRepaint])
            repaint();
        DrawSoftwareCursor();
    }
    // Runs even when the device state is not valid, so that every BeginFrame has its EndFrame.
    device.EndFrame();
    device.PresentFrame(nullptr);
}

void HandleClose(HWND window)
{
    // No quit message is requested here, because DestroyWindow below sends WM_DESTROY and that
    // case posts it. A quit that is already under way also returns true, so the window is still
    // destroyed.
    if (!RequestPlayerQuit(false))
        return;
    // An OpenGL context belongs to its window: clean up while the window still exists.
    if (IsGfxDevice() && IsOpenGLFamily(GetGfxDevice().GetRenderer()))
        CallPlayerCleanupOnce();
    if (GetCloseSignalWindow() == window)
        UninstallCloseSignals();
    DestroyWindow(window);
    // Has to follow DestroyWindow, since a class cannot be unregistered while one of its windows
    // exists.
    UnregisterClass(kPlayerWindowClassName, GetInstanceHandle());
    if (GetPlayerMainWindow() == window)
        SetPlayerMainWindow(nullptr);
}

LRESULT CommonTail(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsPlayerStarted() && !IsPlayerSplashActive())
    {
        bool handled = false;
        const LRESULT result = HandleInputMessage(window, message, wParam, lParam, &handled);
        // Queued before the result is looked at, so a message the input back end has handled still
        // becomes an event.
        QueueInputEventFromMessage(window, message, wParam, lParam);
        // A custom cursor takes precedence over the input result; returning 1 for WM_SETCURSOR
        // keeps the default handling from setting its own cursor.
        if (UsesCustomCursor() && (message == WM_SETCURSOR || message == WM_MOUSEMOVE) &&
            HandleCursorMessage(message))
            return 1;
        if (handled)
            return result;
    }
    LRESULT imeResult = 0;
    if (HandleIMEMessage(window, message, wParam, lParam, &imeResult))
        return imeResult;
    return DefWindowProc(window, message, wParam, lParam);
}
} // namespace

void SetPlayerShellSteps(const PlayerShellSteps* steps)
{
    gSteps = steps;
}

bool CallPlayerCleanup(bool forced)
{
    // Each entry falls back on its own, so a table may replace just one step.
    if (gSteps != nullptr && gSteps->cleanup != nullptr)
        return gSteps->cleanup(forced);
    return PlayerCleanup(forced);
}

void CallPlayerCleanupOnce()
{
    if (gSteps != nullptr && gSteps->cleanupOnce != nullptr)
        gSteps->cleanupOnce();
    else
        PlayerCleanupOnce();
}

void CallPlayerLoadFirstLevel()
{
    if (gSteps != nullptr && gSteps->loadFirstLevel != nullptr)
        gSteps->loadFirstLevel();
    else
        PlayerLoadFirstLevel();
}

void CallPlayerLoop(bool batchMode)
{
    if (gSteps != nullptr && gSteps->playerLoop != nullptr)
        gSteps->playerLoop(batchMode);
    else
        PlayerLoop(batchMode);
}

bool RequestPlayerQuit(bool postQuitMessage)
{
    // Returns before the post, so a second request never queues another WM_QUIT, even with
    // postQuitMessage set.
    if (IsPlayerCleanedUp() || IsPlayerQuitting())
        return true;
    // Cleared before the cleanup so that messages arriving meanwhile neither repaint nor reach the
    // input back end; a cancelled quit sets it again.
    SetPlayerStarted(false);
    if (CallPlayerCleanup(false))
    {
        SetPlayerQuitting();
        if (postQuitMessage)
            PostQuitMessage(0);
        return true;
    }
    SetPlayerStarted(true);
    return false;
}

int PlayerMessageLoop()
{
    MSG message{};
    // Makes sure the thread's queue exists.
    PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);
    // The peek leaves its message in the queue but copies it here. A copied WM_QUIT would end the
    // loop at its first test, before it was fetched.
    message = MSG{};
    // Asks for a timer resolution of one millisecond; timeEndPeriod after the loop must give back
    // the same value.
    timeBeginPeriod(1);
    while (message.message != WM_QUIT)
    {
        // Blocking is right only when no frame is due. With run-in-background off, a deactivated
        // player is first in kPlayerPausing, so this pass still polls and runs the last frame; the
        // next one finds kPlayerPaused and sleeps in GetMessage.
        const bool nonBlocking = IsPlayerWindowActive() || (!IsPlayerQuitting() && GetRunInBackground()) ||
                                 GetPlayerPause() == kPlayerPausing;
        bool fetched;
        if (nonBlocking)
            fetched = PeekMessage(&message, nullptr, 0, 0, PM_REMOVE);
        else
            // A fetch error (-1) counts as a fetched message; WM_QUIT (0) ends the loop.
            fetched = GetMessage(&message, nullptr, 0, 0) != 0;
        // Leaves before dispatching, with the quit message still in the variable for the return
        // value.
        if (message.message == WM_QUIT)
            break;
        if (fetched)
        {
            DispatchPlayerMessage(message);
            // Goes back for the next message, so a frame runs only once the queue is empty.
            continue;
        }
        if (IsPlayerQuitting())
            continue;

        if (IsGfxDevice())
        {
            GfxDevice& device = GetGfxDevice();
            // Slows the passes to about ten a second while the D3D9 device is not usable; the pass
            // itself goes on.
            if (device.GetRenderer() == kGfxRendererD3D9 && !device.IsValidState())
                Sleep(100);
        }

        InputManager* input = GetInputManager();
        if (input != nullptr && input->GetShouldQuit())
        {
            // On success the quit message is posted and the next passes only drain the queue;
            // a cancelled quit goes on with this frame.
            if (RequestPlayerQuit(true))
                continue;
        }

        if (IsPlayerSplashActive())
        {
            DrawSplashFrame();
            if (IsSplashFinished())
            {
                SetPlayerSplashActive(false);
                // The level is loaded before the pause and focus state is sent, because those
                // messages go to the active game objects.
                CallPlayerLoadFirstLevel();
                PlayerSendPauseAndFocus();
            }
            continue;
        }

        if (GetPlayerPause() == kPlayerPaused)
            continue;
        // The last frame before the pause still runs.
        if (GetPlayerPause() == kPlayerPausing)
            SetPlayerPause(kPlayerPaused, true);

        // Input is processed before the frame that reads it, and the touch frame is closed after
        // it.
        InputProcess();
        CallPlayerLoop(IsBatchmode());
        InputFinishTouchFrame();
    }
    timeEndPeriod(1);
    return static_cast<int>(static_cast<std::intptr_t>(message.wParam));
}

// A case that breaks still reaches CommonTail, and so the default handling; a case that returns
// ends the message here.
LRESULT PlayerMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The single-instance guard of this platform is a lock file: it has no identity message
    // to answer here.
    switch (message)
    {
    // Covers each way the window can be destroyed, and supplies the WM_QUIT that HandleClose
    // leaves out.
    case WM_DESTROY:
        SetPlayerQuitting();
        SetPlayerStarted(false);
        PostQuitMessage(0);
        break;
    // The size is packed into lParam, width low and height high: 0x02D00500 gives 0x0500 = 1280 by
    // 0x02D0 = 720. Minimizing is skipped so it does not resize the screen.
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            HandleResize(window, static_cast<int>(LowWord(static_cast<std::uintptr_t>(lParam))),
                         static_cast<int>(HighWord(static_cast<std::uintptr_t>(lParam))));
        break;
    case WM_ACTIVATE:
        HandleActivate(window, wParam);
        break;
    case WM_PAINT:
        HandlePaint();
        // Needed even when nothing was drawn: Windows keeps producing WM_PAINT while part of the
        // window is invalid, so the queue would never look empty and no frame would run.
        ValidateRect(window, nullptr);
        return 0;
    case WM_CLOSE:
        HandleClose(window);
        return 0;
    // Reports the background as erased, so Windows does not paint over the picture.
    case WM_ERASEBKGND:
        return 1;
    case WM_GETMINMAXINFO:
        if (auto* info = reinterpret_cast<MinMaxInfo*>(lParam))
            info->minTrackSize = Point{128, 128};
        break;
    case WM_WINDOWPOSCHANGING:
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+Enter toggles full screen; the key's auto-repeat (bit 30) does not.
        if (wParam == VK_RETURN && (static_cast<std::uintptr_t>(lParam) & (1u << 30)) == 0)
        {
            if (ScreenManager* screen = GetScreenManagerPtr())
                screen->SetIsFullscreen(!screen->IsFullScreen());
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam internally, so they are masked off before the
        // comparison.
        switch (wParam & 0xFFF0)
        {
        case SC_KEYMENU:
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
            return 0;
        default:
            break;
        }
        break;
    // Applies the final client size once the user lets go of the window border or title bar.
    case WM_EXITSIZEMOVE:
    {
        Rect client{};
        if (GetClientRect(window, &client))
            HandleResize(window, client.right - client.left, client.bottom - client.top);
        break;
    }
    default:
        break;
    }
    return CommonTail(window, message, wParam, lParam);
}
