#pragma once
// What the OpenGL back ends keep of the player window: the offscreen framebuffer the frame
// is rendered into when the game image is smaller than the full-screen window (the
// player's display set-up makes it and sets gCurrentOffscreenFramebuffer), and the reset
// after a resolution switch.

#include <cstdint>

// An OpenGL framebuffer with its attachments, as the display set-up makes it. Names are
// the GL names of the current master-sharing context; 0 for none.
struct GLFramebufferRecord
{
    uint32_t framebuffer = 0;
    uint32_t colour = 0; // renderbuffer or 2D texture, as colourIsRenderbuffer says
    bool colourIsRenderbuffer = false;
    uint32_t depth = 0; // renderbuffer
    int width = 0;
    int height = 0;
    // For a multisampled colour buffer, the single-sampled framebuffer of the same size it
    // is resolved into before it is shown; null otherwise.
    const GLFramebufferRecord* resolve = nullptr;
    // Where the image goes in the window (window pixels, origin bottom left); a zero width
    // or height stands for the whole client area.
    int destinationX = 0;
    int destinationY = 0;
    int destinationWidth = 0;
    int destinationHeight = 0;
};

// The process-wide current offscreen framebuffer (null while rendering goes to the window).
// Presenting the current context with one set stretches its image (resolved first when
// multisampled) into the destination rectangle of the window's default framebuffer, the
// rest black, swaps, and binds the offscreen framebuffer again for the next frame.
extern GLFramebufferRecord* gCurrentOffscreenFramebuffer;

// After a resolution switch, before the window's new context is made
// (SetupGLContextForWindow): the device forgets its cached state (it described the
// context just dropped) and the master context is active again, so that the new window
// context is created beside it. Nothing without a master context.
void ResetGLWindowState();
