/*
 * Keeps one set of function pointers, installed as a whole, and draws the cursor through it. The
 * draw tests the hooks, the device, the texture and the visibility before it touches any matrix,
 * so each early return leaves the device state as it was.
 */
#include "Runtime/Textures/SoftwareCursor.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/Texture.h"

namespace
{
SoftwareCursorHooks s_CursorHooks;

bool AllCursorHooksInstalled(const SoftwareCursorHooks& hooks)
{
    return hooks.getCursorTexture != nullptr && hooks.getCursorHotspot != nullptr &&
           hooks.isCursorVisible != nullptr && hooks.getMousePosition != nullptr &&
           hooks.saveMatricesAndSetupPixelMatrix != nullptr && hooks.restoreMatrices != nullptr &&
           hooks.drawGUITexture != nullptr;
}
} // namespace

void SetSoftwareCursorHooks(const SoftwareCursorHooks& hooks)
{
    s_CursorHooks = hooks;
}

const SoftwareCursorHooks& GetSoftwareCursorHooks()
{
    return s_CursorHooks;
}

Rectf SoftwareCursorRect(float mouseX, float mouseY, float hotspotX, float hotspotY, int width, int height)
{
    // With y growing upwards, a mouse at (100, 200), hotspot (4, 6) and a 32 by 32 texture give x
    // 96, y 206, height -32: the image runs down from 206 to 174.
    return Rectf(mouseX - hotspotX, mouseY + hotspotY, float(width), -float(height));
}

void DrawSoftwareCursor()
{
    const SoftwareCursorHooks& hooks = s_CursorHooks;
    if (!AllCursorHooksInstalled(hooks) || !IsGfxDevice())
        return;
    Texture* texture = hooks.getCursorTexture();
    if (texture == nullptr || !hooks.isCursorVisible())
        return;

    float hotspotX = 0.0f, hotspotY = 0.0f, mouseX = 0.0f, mouseY = 0.0f;
    hooks.getCursorHotspot(hotspotX, hotspotY);
    hooks.getMousePosition(mouseX, mouseY);
    // The saved state has to reach restoreMatrices below, so no return may come in between.
    void* saved = hooks.saveMatricesAndSetupPixelMatrix(GetGfxDevice());
    hooks.drawGUITexture(
        SoftwareCursorRect(mouseX, mouseY, hotspotX, hotspotY, texture->GetGLWidth(), texture->GetGLHeight()),
        texture, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    hooks.restoreMatrices(saved);
}
