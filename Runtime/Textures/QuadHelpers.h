#pragma once
// Small helpers between texture code and the device: drawing a textured unit quad (blits,
// splash screens) and binding a set of render surfaces while handing over their pending load
// and store actions.

#include "Runtime/GfxDevice/GfxDevice.h"

// The unit square through immediate mode, white, with texture coordinates up to (uMax, vMax);
// flipV puts v = vMax on the bottom edge and 0 on the top one. The caller sets matrices and
// the material pass beforehand.
void DrawUnitQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipV, float uMax, float vMax);

// Binds colorCount (clamped to 0..8) colour surfaces and the depth surface. Each surface's
// pending actions are what the back end reads during this bind; they read 0 afterwards.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                                  RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace,
                                  uint32_t flags);
