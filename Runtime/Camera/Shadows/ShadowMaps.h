#pragma once
// Shadow maps of spot and directional lights: the map's size and format, the casters and
// their shadow-caster passes, the light's view and projection (one frustum for a spot light,
// one orthographic slice for a directional light), the draw into a temporary "Shadowmap"
// texture and the world-to-shadow matrix the receivers read. Installed into the render loops
// through ShadowMapHooks by the player's start-up.

#include "Runtime/Camera/Shadows/ShadowInterfaces.h"

struct VisibleLight;

// What the size of a light's map depends on.
struct ShadowMapSizeInputs
{
    int lightType = 1;            // 0 spot, 1 directional, 2 point
    float screenRectWidth = 0.0f; // the light's normalized screen rectangle
    float screenRectHeight = 0.0f;
    float cameraWidth = 0.0f; // the camera's pixel size
    float cameraHeight = 0.0f;
    float videoMemoryMB = 0.0f;
    int maxRenderTextureSize = 4096;
    int maxCubeMapSize = 4096;
};

// 3 - the light's resolution (the quality level's when the light's is -1), clamped to 0-3.
int ComputeShadowResolutionShift(int lightResolution, int qualityResolution);
// The side of the light's map in texels.
int ComputeShadowMapSize(const ShadowMapSizeInputs& inputs, int resolutionShift);

// The render-texture format of a spot or directional map: the shadow-map format where the
// device samples shadow maps natively, else the depth format.
int ChooseShadowMapFormat();

// Installs PrepareShadowMap, CreateAndRenderShadowMap and their release into the loops.
void InstallShadowMapRendering();
