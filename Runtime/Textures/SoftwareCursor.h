#pragma once
// The software cursor: the cursor texture drawn by the engine itself at the mouse position,
// after the frame and whenever the window procedure repaints.
//
// What it needs lives above the textures: the cursor texture and its hotspot, the mouse
// position and the cursor's visibility belong to the player shell, the pixel projection to
// the cameras and the GUI texture drawing to the text and UI module. The player installs
// these at start-up; while any is missing nothing is drawn.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"

class GfxDevice;
class Texture;

struct SoftwareCursorHooks
{
    // The current cursor texture set by scripts, or null; its hotspot in pixels.
    Texture* (*getCursorTexture)() = nullptr;
    void (*getCursorHotspot)(float& x, float& y) = nullptr;
    // Whether the screen manager shows the cursor.
    bool (*isCursorVisible)() = nullptr;
    // The mouse position in window pixels (origin bottom-left).
    void (*getMousePosition)(float& x, float& y) = nullptr;
    // Saves the world, view and projection matrices and sets the whole-window viewport with a
    // pixel projection; restoreMatrices takes the returned state back.
    void* (*saveMatricesAndSetupPixelMatrix)(GfxDevice& device) = nullptr;
    void (*restoreMatrices)(void* state) = nullptr;
    // Draws the whole texture into a screen rectangle with a colour; a negative height draws
    // it flipped.
    void (*drawGUITexture)(const Rectf& screenRect, Texture* texture, const ColorRGBAf& color) = nullptr;
};
void SetSoftwareCursorHooks(const SoftwareCursorHooks& hooks);
const SoftwareCursorHooks& GetSoftwareCursorHooks();

// The rectangle the cursor texture is drawn into: its top-left corner at the mouse position
// moved left by the hotspot's x and up by its y, the texture's device width wide and its
// device height downwards (a negative height).
Rectf SoftwareCursorRect(float mouseX, float mouseY, float hotspotX, float hotspotY, int width, int height);

// Draws the cursor texture at the mouse position, with colour (0.5, 0.5, 0.5, 0.5) under a
// pixel projection, when a cursor texture is set and the cursor is visible; the device's
// matrices are restored afterwards.
void DrawSoftwareCursor();
