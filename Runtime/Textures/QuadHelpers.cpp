/*
 * Draws one textured quad through the device's immediate mode, and gathers loose render surfaces
 * into one setup that the device binds, after which the pending load and store actions of those
 * surfaces are cleared.
 */
#include "Runtime/Textures/QuadHelpers.h"

#include <algorithm>

void DrawUnitQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipV, float uMax, float vMax)
{
    const float vBottom = flipV ? vMax : 0.0f;
    const float vTop = flipV ? 0.0f : vMax;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Each texture coordinate is set before the vertex it belongs to; the corners run from (0, 0)
    // up to (0, 1), across to (1, 1) and down to (1, 0).
    device.ImmediateTexCoordAll(0.0f, vBottom, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, vTop, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vTop, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(uMax, vBottom, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                                  RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace, uint32_t flags)
{
    GfxRenderTargetSetup setup;
    // A null array counts as no colour targets, and a request for 10 surfaces is cut to 8 so that
    // setup.color is not overrun.
    const int count =
        colorSurfaces != nullptr ? std::clamp(colorCount, 0, int(kMaxSupportedRenderTargets)) : 0;
    for (int i = 0; i < count; ++i)
        setup.color[i] = colorSurfaces[i];
    setup.depth = depthSurface;
    setup.colorCount = count;
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.flags = flags;
    // The device's setup carries no actions of its own: the back ends read them from the
    // surfaces while binding, so they are cleared only once the bind is done.
    device.SetRenderTargets(setup);
    for (int i = 0; i < count; ++i)
        if (RenderSurfaceBase* surface = setup.color[i])
            surface->loadAction = surface->storeAction = 0;
    if (depthSurface != nullptr)
        depthSurface->loadAction = depthSurface->storeAction = 0;
}
