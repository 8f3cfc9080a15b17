#pragma once
// Shadow maps of spot and directional lights: the map's size and format, the casters and
// their shadow-caster passes, the light's view and projection (one frustum for a spot light,
// one orthographic slice for a directional light), the draw into a temporary "Shadowmap"
// texture and the world-to-shadow matrix the receivers read. Installed into the render loops
// through ShadowMapHooks by the player's start-up.

#include "Runtime/Camera/Shadows/ShadowInterfaces.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3.h"

struct VisibleLight;
class ChannelAssigns;
class GfxDevice;
namespace Zelva
{
class Material;
}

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

// The split fractions and distances of `count` cascades (1, 2 or 4) between near and the
// shadow distance: d[k] = near + f[k] x (shadowDistance - near); entries past the count up to
// index 4 are each the previous one x 1.01.
void ComputeCascadeSplits(int count, float split2, const Vector3f& split4, float nearPlane,
                          float shadowDistance, float fractions[5], float distances[5]);
// The map's width and height for its side: two cascades sit side by side in a map of half
// the height.
void ComputeShadowMapExtent(int size, int cascadeCount, int& width, int& height);

// The planes that cull a light's shadow casters (at most 10): the view frustum's planes that
// face the light (left, right, bottom, top, near, far; bit i of excludeMask leaves plane i
// out), then the silhouette planes through the frustum edges between a facing and a
// non-facing plane and the light. lightVector is the light's direction for a directional
// light, else its position. corners: the frustum's corners, index bit 0 right, bit 1 top,
// bit 2 far. Returns the plane count.
int BuildCasterCullingPlanes(const Plane frustum[6], const Vector3f corners[8], int lightType,
                             const Vector3f& lightVector, uint32_t excludeMask, Plane out[10]);

// A point light's six cube-face views (faces +X, -X, +Y, -Y, +Z, -Z: face basis times the
// translation by -position) and their projection (90 degrees, aspect 1, near
// min(range x 0.01, 0.01), far range x 1.01).
void ComputePointLightFaceMatrices(const Vector3f& position, float range, Matrix4x4f views[6],
                                   Matrix4x4f& projection);
// The cube format of a point light's map: the first supported of formats 14, 12 and 15; -1
// when none is.
int ChoosePointShadowMapFormat();

// The render-texture format of a spot or directional map: the shadow-map format where the
// device samples shadow maps natively, else the depth format.
int ChooseShadowMapFormat();

// The screen-space collection of a directional light's map with the collector material (the
// material of "Hidden/Internal-PrePassCollectShadows"): keywords of the collection pass, a
// screen-sized "Screenspace ShadowMap" cleared to (1, 0, 1, 0), the light's events 2 and 3, the
// far-plane quad, the map back to the pool (unless the camera renders stereo) and the lit
// passes' keywords. Null when no texture could be made.
RenderTexture* CollectScreenSpaceShadowsWith(Zelva::Material& collector, Camera& camera,
                                             const VisibleLight& light, RenderTexture* shadowMap,
                                             int shadowType, ShaderLab::ShaderPassContext& context);
// Quads at the viewport corners, depth 0.1, carrying their corner as texture coordinate and
// the view-space position of the far-plane point under the corner as normal.
void DrawFullScreenFarPlaneQuad(GfxDevice& device, const Camera& camera, const ChannelAssigns* channels);

// Installs PrepareShadowMap, CreateAndRenderShadowMap and their release into the loops.
void InstallShadowMapRendering();
