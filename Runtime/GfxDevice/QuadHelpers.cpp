/*
 * Draws quads through the device's immediate mode and binds groups of render surfaces. The clear
 * shader and the projection reach DrawClearQuad through function pointers in one shared table,
 * which SetClearQuadHooks replaces as a whole, so a clear draws nothing until a full set is
 * installed. The bind reads the surfaces' load and store actions first and resets them afterwards.
 */
#include "Runtime/GfxDevice/QuadHelpers.h"

#include <algorithm>

namespace
{
ClearQuadHooks g_ClearQuadHooks;
}

void DrawUnitQuad(GfxDevice& device, const ChannelAssigns* channels, bool flipV, float uMax, float vMax)
{
    // Only v is flipped: with vMax 0.5 and flipV set, the bottom edge gets 0.5 and the top edge 0.
    const float vBottom = flipV ? vMax : 0.0f;
    const float vTop = flipV ? 0.0f : vMax;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    // Colour and texture coordinate are current values that the next vertex picks up, so they have
    // to be set before it. The colour is set once and holds for all four corners.
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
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

void SetClearQuadHooks(const ClearQuadHooks& hooks)
{
    g_ClearQuadHooks = hooks;
}

const ClearQuadHooks& GetClearQuadHooks()
{
    return g_ClearQuadHooks;
}

void DrawClearQuad(uint32_t clearFlags, const ColorRGBAf& color, const ShaderLab::ShaderPassContext& context)
{
    const ClearQuadHooks& hooks = g_ClearQuadHooks;
    if (hooks.clearShaderPassCount == nullptr || hooks.applyClearShaderPass == nullptr ||
        hooks.saveMatricesAndLoadOrtho == nullptr || hooks.restoreMatrices == nullptr || !IsGfxDevice())
        return;
    // A clear shader of another shape does not have the pass the clear bits select.
    if (hooks.clearShaderPassCount() != kClearShaderPassCount)
        return;
    // The mask drops higher bits and keeps the pass index within 0 to 7: flags of 13 select pass
    // 13 & 7 = 5.
    const ChannelAssigns* channels = hooks.applyClearShaderPass(int(clearFlags & 7u), context);

    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    void* matrices = hooks.saveMatricesAndLoadOrtho(device);

    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();

    device.SetWireframe(wireframe);
    hooks.restoreMatrices(matrices);
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colorSurfaces,
                                  RenderSurfaceBase* depthSurface, int mipLevel, int cubeFace, uint32_t flags)
{
    GfxRenderTargetSetup setup;
    // A null array counts as no colour surfaces whatever colorCount says; a negative count becomes
    // 0.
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
    // Null slots are skipped. Without the reset, a later bind of the same surface would find the
    // old actions still pending.
    for (int i = 0; i < count; ++i)
        if (RenderSurfaceBase* surface = setup.color[i])
            surface->loadAction = surface->storeAction = 0;
    if (depthSurface != nullptr)
        depthSurface->loadAction = depthSurface->storeAction = 0;
}
