#pragma once
// The cursor of the player window: the default and the current cursor image and the
// cursor messages of the main window procedure. Without a real window there is no system
// cursor to set: the entries are recorded and applying them counts.

class Texture2D;

struct CursorEntry
{
    Texture2D* texture = nullptr;
    float hotspotX = 0.0f;
    float hotspotY = 0.0f;
    int mode = 0; // 0 auto, 1 forced software
};

void SetCursorImage(Texture2D* texture, float hotspotX, float hotspotY, int mode);
void SetDefaultCursor(Texture2D* texture, float hotspotX, float hotspotY);
const CursorEntry& GetCurrentCursor();
// Applies the current cursor when the cursor is inside the window.
void ApplyCurrentCursor();
// How many times the cursor was applied (a real window sets it on the system).
int GetCursorApplyCount();
// WM_SETCURSOR and WM_MOUSEMOVE inside the window apply the cursor; true for WM_SETCURSOR.
bool HandleCursorMessage(unsigned message);
// Whether the screen manager draws its own cursor (a cursor image was set).
bool UsesCustomCursor();
Texture2D* GetSoftwareCursorTexture();
void DestroyCursors();
