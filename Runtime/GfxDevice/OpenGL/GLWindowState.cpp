/*
 * Defines the pointer to the current offscreen framebuffer, and a reset that skips the device step
 * when no device exists.
 */
#include "Runtime/GfxDevice/OpenGL/GLWindowState.h"

#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"
#include "Runtime/GfxDevice/GfxDevice.h"

GLFramebufferRecord* gCurrentOffscreenFramebuffer = nullptr;

void ResetGLWindowState()
{
    if (GetMasterGraphicsContext() == nullptr)
        return;
    if (IsGfxDevice())
        GetRealGfxDevice().InvalidateState();
    ActivateMasterGraphicsContext();
}
