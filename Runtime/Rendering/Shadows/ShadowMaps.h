#pragma once
// Shadow maps of spot and directional lights: the map's size and format, the casters and
// their shadow-caster passes, the light's view and projection (one frustum for a spot light,
// one orthographic slice for a directional light), the draw into a temporary "Shadowmap"
// texture and the world-to-shadow matrix the receivers read. Installed into the render loops
// through ShadowMapHooks by the player's start-up.

#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"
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

// What shadow culling and the cascade fit read of the culled camera.
struct ShadowCullingContext
{
    // Inverse of shadowWorldToClip.
    Matrix4x4f clipToWorld;
    // The camera's world-to-clip matrix when its frustum is a regular perspective, else its
    // implicit projection for the same near and far planes times its world-to-camera matrix
    // (an oblique projection culls with the frustum it would have without the oblique plane).
    Matrix4x4f shadowWorldToClip;
    Matrix4x4f worldToClip;
    Vector3f eyePosition = Vector3f(0.0f, 0.0f, 0.0f);
    // Normalized forward direction; zero when the camera's forward axis is degenerate.
    Vector3f viewDir = Vector3f(0.0f, 0.0f, 0.0f);
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    // Left, right, bottom, top, near, far, the far plane at the shadow distance.
    Plane shadowCullPlanes[6];
    float baseFarDistance = 0.0f;
    float farPlaneDistance = 0.0f;
    Vector3f fadeCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float fadeRadius = 1e15f;
    float fadeRadiusSq = 1e30f;
    bool useFadeSphere = false;
    float shadowDistance = 0.0f;
    float cameraNear = 0.0f;
    float cameraFar = 1.0f;
    float shadowDistanceOverFar = 1.0f;
    bool orthographic = false;
    // GetShadowFadeShift of the camera and the length of the far corner ray per unit of
    // depth (from the inverse of the camera's implicit projection): the stable fit's coverage.
    float fadeShift = 0.0f;
    float farCornerRayLength = 1.0f;
};
void SetupShadowCullingContext(const CameraView& camera, const Vector3f& eyePosition,
                               ShadowCullingContext& out);
// Whether the frustum of clipToWorld is the perspective frustum seen from eye: each far corner
// lies where its near corner's ray from the eye reaches the far plane (within 10 %).
bool IsRegularPerspectiveFrustum(const Matrix4x4f& clipToWorld, const Vector3f& eye, float nearPlane,
                                 float farPlane);

// One cascade of a directional light's map.
struct CascadeSlice
{
    bool enabled = false;
    Matrix4x4f lightToWorld;
    Matrix4x4f projection;
    Matrix4x4f view;
    // Texture scale-bias x projection x view (the atlas transform is applied by the caller).
    Matrix4x4f worldToShadow;
    Vector3f splitCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float splitRadius = 0.0f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    // Along the view.
    float sliceNear = 0.0f;
    float sliceFar = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
};

// How the slices are fitted: the quality level's shadowProjection (0 close fit, 1 stable
// fit) and shadowNearPlaneOffset, the cascade count and one cascade tile's size in texels.
struct CascadeFitSettings
{
    int projection = 1;
    float nearPlaneOffset = 0.0f;
    int cascadeCount = 1;
    int tileWidth = 1;
    int tileHeight = 1;
};

// Fits cascade `index` between split fractions[index] and fractions[index + 1]. lightRotation's
// first three columns are the light's right, up and forward axes. False (slice disabled) when
// the casters are empty, the shadow distance does not reach past the near plane or, with close
// fit, no part of the slice can hold a receiver.
bool SetupCascadeSlice(const ShadowCullingContext& context, const MinMaxAABB& casterBounds,
                       const MinMaxAABB& receiverBounds, const float fractions[5], int index,
                       const CascadeFitSettings& settings, const Matrix4x4f& lightRotation,
                       CascadeSlice& slice);

// A caster's bounds and the cascades it may cast into (bit i: cascade i).
struct ShadowCasterCascades
{
    AABB bounds;
    uint32_t cascadeMask = 1;
};
// Narrows each caster's mask to the cascades it can reach: nothing for close fit with one
// cascade; with stable fit the caster's circle in light x, y must overlap the cascade's split
// circle; with more than one cascade the caster must lie in front of the cascade's own caster
// planes (near and far moved to the slice, their silhouettes towards the light).
void AssignCastersToCascades(ShadowCasterCascades* casters, int casterCount, const CascadeSlice slices[4],
                             int cascadeCount, const Matrix4x4f& lightRotation,
                             const Vector3f& lightDirection, const ShadowCullingContext& context,
                             int projection);

// The order casters are drawn in: high word first (bit 31 two-sided, bits 0-30 the material's
// shadow-caster hash), then the low word (mesh identifier << 16 | depth bucket of 14 bits).
struct ShadowCasterSortKey
{
    uint32_t high = 0;
    uint32_t low = 0;
    int caster = 0;
    int part = 0;
};
// clipDepth: the caster centre's depth in the camera's clip space, clamped to 0-1 here.
ShadowCasterSortKey MakeShadowCasterSortKey(uint32_t meshID, float clipDepth, bool twoSided,
                                            uint32_t shadowCasterHash, int caster, int part);
bool operator<(const ShadowCasterSortKey& a, const ShadowCasterSortKey& b);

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
RenderTexture* CollectScreenSpaceShadowsWith(Zelva::Material& collector, CameraView& camera,
                                             const VisibleLight& light, RenderTexture* shadowMap,
                                             int shadowType, ShaderLab::ShaderPassContext& context);
// Quads at the viewport corners, depth 0.1, carrying their corner as texture coordinate and
// the view-space position of the far-plane point under the corner as normal.
void DrawFullScreenFarPlaneQuad(GfxDevice& device, const CameraView& camera, const ChannelAssigns* channels);

// How many casters the camera's cull kept for the light (before their materials are looked
// at); -1 when that cull did not cull the light's casters.
int GetCulledShadowCasterCount(const VisibleLight& light);

// Installs the caster culling of the camera's cull, PrepareShadowMap, CreateAndRenderShadowMap
// and their release into the loops.
void InstallShadowMapRendering();
