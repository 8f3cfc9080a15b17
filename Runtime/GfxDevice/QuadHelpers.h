#pragma once
// Small helpers between texture code and the device: drawing a textured unit quad (blits,
// splash screens), drawing a clearing quad over the current viewport (for clears the device
// cannot do for a partial viewport) and binding a set of render surfaces while handing over
// their pending load and store actions.

#include "Runtime/GfxDevice/GfxDevice.h"

// The unit square through immediate mode, white, with texture coordinates up to (uMax, vMax);
// flipV puts v = vMax on the bottom edge and 0 on the top one. The caller sets matrices and
// the material pass beforehand.
void DrawUnitQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipV, float uMax, float vMax);

// What the clearing quad needs of the layers above textures: the built-in clear shader (one
// pass per combination of the three clear bits) lives with the shaders, the full-screen
// orthographic projection with the cameras. The player installs these at start-up; while
// any is missing DrawClearQuad draws nothing.
struct ClearQuadHooks
{
    // The pass count of the clear shader's active sub-shader; -1 when there is no clear shader.
    int (*clearShaderPassCount)() = nullptr;
    // Applies a pass of the clear shader's active sub-shader with the context's properties;
    // the channel assignment the pass asks for (null when it has none).
    const ChannelAssigns* (*applyClearShaderPass)(int pass,
                                                  const ShaderLab::ShaderPassContext& context) = nullptr;
    // Saves the world, view and projection matrices and loads the full-screen orthographic
    // projection with near -1 and far 100; restoreMatrices takes the returned state back.
    void* (*saveMatricesAndLoadOrtho)(GfxDevice& device) = nullptr;
    void (*restoreMatrices)(void* state) = nullptr;
};
void SetClearQuadHooks(const ClearQuadHooks& hooks);
const ClearQuadHooks& GetClearQuadHooks();

// The clear shader's passes: one per value of the three clear bits.
constexpr int kClearShaderPassCount = 8;

// Clears the current viewport of the current device by drawing a quad in `color` with the
// clear shader's pass clearFlags & 7 (colour, depth and stencil bits), wireframe off and under
// the full-screen projection; wireframe and matrices are restored afterwards. Nothing is drawn
// without a clear shader of exactly 8 passes.
void DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color, const ShaderLab::ShaderPassContext& context);

// Binds colorCount (clamped to 0..8) colour surfaces and the depth surface. Each surface's
// pending actions are what the back end reads during this bind; they read 0 afterwards.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                                  RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace,
                                  uint32_t flags);
