#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"

#include "Platform/Win32/Window.h"
#include "Runtime/WindowsPlayer/Display/ScreenManager.h"

namespace
{
CursorEntry gDefaultCursor;
CursorEntry gCurrentCursor;
int gApplyCount = 0;
} // namespace

void SetCursorImage(Texture2D* texture, float hotspotX, float hotspotY, int mode)
{
    if (texture == nullptr)
        gCurrentCursor = gDefaultCursor;
    else
        gCurrentCursor = CursorEntry{texture, hotspotX, hotspotY, mode};
    ApplyCurrentCursor();
}

void SetDefaultCursor(Texture2D* texture, float hotspotX, float hotspotY)
{
    gDefaultCursor = CursorEntry{texture, hotspotX, hotspotY, 0};
    gCurrentCursor = gDefaultCursor;
    ApplyCurrentCursor();
}

const CursorEntry& GetCurrentCursor()
{
    return gCurrentCursor;
}

void ApplyCurrentCursor()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr && screen->GetCursorInsideWindow())
        ++gApplyCount;
}

int GetCursorApplyCount()
{
    return gApplyCount;
}

bool HandleCursorMessage(unsigned message)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr || !screen->GetCursorInsideWindow())
        return false;
    if (message != win32::WM_SETCURSOR && message != win32::WM_MOUSEMOVE)
        return false;
    ApplyCurrentCursor();
    return message == win32::WM_SETCURSOR;
}

bool UsesCustomCursor()
{
    return gCurrentCursor.texture != nullptr;
}

Texture2D* GetSoftwareCursorTexture()
{
    return gCurrentCursor.mode == 1 ? gCurrentCursor.texture : nullptr;
}

void DestroyCursors()
{
    gDefaultCursor = CursorEntry{};
    gCurrentCursor = CursorEntry{};
}
