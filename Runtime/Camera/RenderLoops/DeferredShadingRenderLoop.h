#pragma once
// The deferred shading loop (the opaque pass of rendering path 3): draws every opaque object
// that has a deferred pass into a geometry buffer of four colour targets sharing the camera
// target's depth-stencil buffer, marks each pixel's lighting class in the stencil buffer,
// runs the camera's lighting events, resolves the lighting target into the camera target
// (LDR) and hands the objects without a deferred pass back for the forward loop.

#include "Runtime/Camera/RenderLoop.h"

#include <cstdint>

class RenderTexture;
struct VisibleLightList;
namespace Zelva
{
class Material;
}

enum
{
    kGBufferTargetCount = 4,
    kGBufferStencilDeferred = 0x80,
    kGBufferStencilNoLightmapOrProbes = 0x40,
    kGBufferStencilBeyondShadowDistance = 0x20,
    kGBufferStencilWriteMask = 0xEF,
    kLayerStencilBitCount = 4,
    // Built-in render texture types of the G-buffer targets (target i is 10 + i).
    kBuiltinRenderTextureGBuffer0 = 10
};

// The stencil bits of layers some light does not light: the first four such layers (lowest
// first) get bits 3, 2, 1 and 0; every other layer -1. count keeps counting past four.
struct LayerStencilBits
{
    int8_t bits[32];
    uint32_t excludedMask = 0;
    int count = 0;
};
// From the culling masks of the scene's lights (a zero mask takes no part).
LayerStencilBits BuildLayerStencilBits(const uint32_t* cullingMasks, int count);
// From the light manager's list (no manager: no excluded layer).
LayerStencilBits BuildSceneLayerStencilBits();
// The stencil bits of the layers a light with this culling mask does not light.
uint32_t LightLayerStencilBits(const LayerStencilBits& bits, uint32_t cullingMask);
// The G-buffer's stencil reference of an object.
uint32_t GBufferStencilReference(bool lightmappedOrProbeLit, bool inShadowRange, int layerBit);
// The render-texture format of G-buffer target i (2 and 3 use ARGB2101010 when supported).
int GBufferTargetFormat(int index);

// The process-wide deferred shading material, kept on the graphics settings' shader (null
// when none is configured or it has too few passes).
Zelva::Material* GetDeferredShadingMaterial();

// The loop. Outputs are reset at entry; forwardObjects receives the objects without a
// deferred pass in sorted order; depthResult is G-buffer target 0.
void RenderDeferredShading(RenderLoop& loop, RenderObjectDataContainer& objects,
                           RenderObjectDataContainer& forwardObjects, RenderTexture*& depthResult,
                           RenderTexture*& depthNormalsResult, const VisibleLightList& lights,
                           bool& depthCopied);

// Installs the loop in the render-loop dispatch (player start-up) and removes it.
void InstallDeferredShadingRenderLoop();
void RemoveDeferredShadingRenderLoop();
