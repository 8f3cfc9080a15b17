#pragma once
// The mouse cursor of the player window. A texture set as the cursor becomes a system cursor
// of the system cursor size (32-bit colour with alpha), cached per texture and set whenever
// the window asks for its cursor while the mouse is inside it. In software mode no system
// cursor is made: the texture code draws the texture at the mouse position, reading the
// texture and the hot spot from here. Main thread only.

#include "Platform/Win32/Cursor.h"

#include <cstdint>

class Texture2D;
class Vector2f;

struct CursorEntry
{
    win32::HCURSOR handle = nullptr; // null in software mode
    int32_t softwareTexture = 0;     // instance ID of the texture drawn in software mode
    float hotspotX = 0.0f;           // in cursor pixels (software mode: texture pixels)
    float hotspotY = 0.0f;
};

// Cursor modes of the script API: 0 automatic (a system cursor), 1 software; other values
// make a system cursor that is never rejected from the cache.
constexpr int kCursorModeAuto = 0;
constexpr int kCursorModeSoftware = 1;

// The script API's cursor setter. A null texture shows the default cursor.
void SetCursorImage(Texture2D* texture, float hotspotX, float hotspotY, int mode);
// The player settings' default cursor; null: the system arrow.
void SetDefaultCursor(Texture2D* texture, float hotspotX, float hotspotY);
const CursorEntry& GetCurrentCursor();
// Sets the current cursor on the system when the cursor is inside the window.
void ApplyCurrentCursor();
// How many times the cursor was set on the system (the window asking for it included).
int GetCursorApplyCount();
// WM_SETCURSOR and WM_MOUSEMOVE inside the window apply the cursor; true for WM_SETCURSOR
// (the window procedure reports it handled), false outside the window and for the rest.
bool HandleCursorMessage(unsigned message);
// Whether the current cursor is one of the player's own (a texture's, or none in software
// mode) rather than the system arrow the window shows anyway.
bool UsesCustomCursor();
// The software-mode texture of the current cursor (null when none or destroyed).
Texture2D* GetSoftwareCursorTexture();
void GetCursorHotspot(float& x, float& y);
// Engine clean-up: destroys every cursor made; the next use starts afresh.
void DestroyCursors();

CursorEntry CreateCursorEntry(Texture2D* texture, float hotspotX, float hotspotY, int mode);
// A cursor from RGBA32 pixels (width x height, bottom row first) with the hot spot
// truncated to whole pixels; null when the system refuses it.
win32::HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, float hotspotX,
                                      float hotspotY);

// The player settings' default cursor hook (instance ID of the texture, hot spot); the
// player installs it at start-up.
void SetDefaultCursorFromSettings(int32_t textureInstanceID, const Vector2f& hotspot);
