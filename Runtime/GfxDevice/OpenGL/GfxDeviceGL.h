#pragma once
// The legacy desktop OpenGL device (renderer type 0): a compatibility-profile context at
// the legacy API level, made by CreateGfxDeviceGL on the hidden master window and drawing
// into the player window's context. It keeps a cache of the GL state it has set (the
// context it describes, the bound buffers and program, the active texture unit); every
// context activation of the registry invalidates it (GraphicsContextGL.h).
//
// What this device does today: creation (master context, entry points, capabilities, the
// driver's debug output), state invalidation, clearing, viewport and scissor, frames,
// presentation, screen read-back and the context hooks of the registry. The other
// operations keep the base device's neutral bodies.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GraphicsContextGL.h"

#include <cstdint>

class GfxDeviceGL : public GfxDevice, public GLContextDeviceHooks
{
public:
    GfxDeviceGL();
    ~GfxDeviceGL() override;

    void InvalidateState() override;
    int GetDeviceLevel() const override { return kGfxLevelLegacy; }
    // Colour, depth and stencil of the bound target; the depth mask is opened for a depth
    // clear (and forgotten by the cache).
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override;
    // The projection is never flipped on this device.
    void SetInvertProjectionMatrix(bool enable) override {}
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    void PresentBackBuffer() override;
    void FinishRendering() override;
    // The bottom-left origin rectangle of the bound framebuffer as RGBA32 rows, bottom first.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;

    // GLContextDeviceHooks: a context the registry activated becomes current on this
    // device's thread without invalidating or resetting anything.
    void SetActiveContext(void* context) override;
    void ResetBoundProgramsAndBuffers() override;

    // Outside a frame another context may have changed the buffer bindings: the cached ones
    // are forgotten. Every buffer bind goes through this first.
    void ResetBufferBindingsOutsideFrame();

    // The state cache, for the layers of this device and their tests.
    const GraphicsContext& GetOwningContext() const { return m_OwningContext; }
    int GetBoundIndexBuffer() const { return m_BoundIndexBuffer; }
    int GetBoundVertexBuffer() const { return m_BoundVertexBuffer; }
    int GetCurrentProgram() const { return m_CurrentProgram; }
    int GetActiveTextureUnit() const { return m_ActiveTextureUnit; }

private:
    GraphicsContext m_OwningContext;
    uint32_t m_RenderTargetFramebuffer = 0;
    uint32_t m_ResolveFramebuffer = 0;
    int m_BoundIndexBuffer = -1;
    int m_BoundVertexBuffer = -1;
    int m_DepthWrite = -1;
    int m_ScissorEnabled = -1;
    int m_CurrentProgram = -1;
    int m_ActiveTextureUnit = -1;
    int m_TextureUnits[32];
    bool m_OddNegativeScale = false;
    RectInt m_Viewport{0, 0, 0, 0};
    RectInt m_Scissor{0, 0, 0, 0};
};

// Creates the device: the master context at the legacy level, the entry points, the
// capability record (GLCapsGL.h) and the debug output; null when the master context cannot
// be made.
GfxDevice* CreateGfxDeviceGL();

// With "GL_ARB_debug_output": synchronous debug output with every message enabled, each one
// printed by GLDebugCallback. Nothing without the extension.
void EnableGLDebugOutput();
// Prints "GLDebug: <source>: <type>(<severity>) <id>: <message>" (an unknown value prints
// as an empty name).
void GLDebugCallback(unsigned source, unsigned type, unsigned id, unsigned severity, int length,
                     const char* message, const void* userData);
