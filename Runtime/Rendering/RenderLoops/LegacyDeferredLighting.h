#pragma once
// The legacy deferred lighting loop (rendering path 2, a light pre-pass): the objects with a
// pre-pass base pass are drawn into a normals-and-specular buffer, every light is accumulated
// into a light buffer, then the same objects are drawn again with their final pass, which
// reads the light buffer. Objects without a base pass are handed back for the forward loop.

#include "Runtime/Rendering/RenderLoop.h"

class RenderTexture;
struct VisibleLightList;
namespace Zelva
{
class Material;
}

enum
{
    kBuiltinRenderTextureBasePassDepth = 6,
    kBuiltinRenderTextureNormalsSpec = 7,
    kBuiltinRenderTextureLightBuffer = 8,
    kFakeLightBufferSize = 16
};

// The process-wide legacy lighting material, kept on the graphics settings' legacy-deferred
// shader (null without settings, when none is configured or it has too few passes). Pass 0
// lights in LDR, pass 1 in HDR.
Zelva::Material* GetLegacyDeferredLightingMaterial(const GraphicsSettings* settings);
// Forgets the material (start-up clean-up callback).
void ResetLegacyDeferredLightingMaterial(void* unusedUserData = nullptr);

// Whether the device draws the base pass's depth a second time into its own texture (OpenGL
// ES 2, and OpenGL without a depth-stencil texture).
bool DeviceNeedsBasePassDepth();

// The loop; outputs as the deferred shading loop's: depthResult is the normals-and-specular
// buffer, or the base-pass depth texture or the depth copy (depthCopied true).
void RenderDeferredLighting(RenderLoop& loop, RenderObjectDataContainer& objects,
                            RenderObjectDataContainer& forwardObjects, RenderTexture*& depthResult,
                            RenderTexture*& depthNormalsResult, const VisibleLightList& lights,
                            bool& depthCopied);

// Installs the loop in the render-loop dispatch (player start-up) and removes it.
void InstallLegacyDeferredRenderLoop();
void RemoveLegacyDeferredRenderLoop();
