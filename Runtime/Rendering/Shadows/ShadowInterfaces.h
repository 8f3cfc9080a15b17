#pragma once
// What the render loops ask of shadow rendering: the shadow keywords of a pass, the shadow
// fade constants, the shadow-range test of receivers and the life of a light's shadow map
// (prepare, draw, collect into screen space, release). Drawing shadow maps is the work of the
// shadow-map module, which installs itself through ShadowMapHooks; while nothing is installed
// no light gets a shadow map, and the loops draw every light without shadows.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Plane.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"

#include <cstdint>

class CameraView;
class RenderTexture;
struct CullResults;
struct QualitySetting;
struct VisibleLight;
namespace ShaderLab
{
class ShaderPassContext;
}

// A light's shadow map prepared for drawing: the light, the receivers' bounds it must cover
// and, once drawn, its cascade matrices and split values.
struct ShadowMapRenderData
{
    const VisibleLight* visibleLight = nullptr;
    MinMaxAABB receiverBounds;
    Matrix4x4f worldToShadow[4];
    // The near distance of cascade 0, then the far distance of cascades 0 to 3.
    float splitDistances[5] = {0, 0, 0, 0, 0};
    // Per cascade: bounding-sphere centre and squared radius.
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 1;
};

// The shadow-map module's entry points. A null entry means the step is not available.
struct ShadowMapHooks
{
    // Null when the light gets no shadow map this frame.
    ShadowMapRenderData* (*prepareShadowMap)(CullResults& cullResults, CameraView* view,
                                             const VisibleLight& light,
                                             const MinMaxAABB& receiverBounds) = nullptr;
    // Draws the casters into a temporary texture and fills the data's matrices; null when no
    // texture could be made.
    RenderTexture* (*createAndRenderShadowMap)(ShadowMapRenderData& data,
                                               ShaderLab::ShaderPassContext& context) = nullptr;
    // Frees what prepareShadowMap returned.
    void (*releaseShadowMap)(ShadowMapRenderData* data) = nullptr;
    // Starts culling the shadow casters of every shadowed light of a camera's cull, right
    // after its lights are culled, and finishes it (the jobs waited for and their results
    // kept in the cull results) before the cull ends.
    void (*scheduleCasterCulling)(CullResults& cullResults, const CameraView& camera) = nullptr;
    void (*finishCasterCulling)(CullResults& cullResults) = nullptr;
    // Collects a directional light's shadow map into a screen-space texture (null: none).
    RenderTexture* (*collectScreenSpaceShadows)(CameraView& camera, const VisibleLight& light,
                                                RenderTexture* shadowMap, int shadowType,
                                                ShaderLab::ShaderPassContext& context) = nullptr;
    // Whether the collection can run now (its shader is there); null: whenever it is installed.
    bool (*screenSpaceCollectionAvailable)() = nullptr;
};
void SetShadowMapHooks(const ShadowMapHooks& hooks);
const ShadowMapHooks& GetShadowMapHooks();

// For the view being rendered (null: none, and no shadow map).
ShadowMapRenderData* PrepareShadowMap(CullResults& cullResults, CameraView* view, const VisibleLight& light,
                                      const MinMaxAABB& receiverBounds);
RenderTexture* CreateAndRenderShadowMap(ShadowMapRenderData& data, ShaderLab::ShaderPassContext& context);
// Null does nothing.
void ReleaseShadowMap(ShadowMapRenderData* data);
// Nothing while no shadow-map module is installed.
void ScheduleShadowCasterCulling(CullResults& cullResults, const CameraView& camera);
void FinishShadowCasterCulling(CullResults& cullResults);
RenderTexture* CollectScreenSpaceShadows(CameraView& camera, const VisibleLight& light,
                                         RenderTexture* shadowMap, int shadowType,
                                         ShaderLab::ShaderPassContext& context);
// Whether directional shadows are collected into screen space: only when a collection step
// is installed and can run.
bool UsesScreenSpaceShadows();

// Keywords of a light drawn without shadows: SHADOWS_OFF on, every other shadow keyword off.
void SetShadowsOffKeywords(ShaderLab::ShaderPassContext& context);
// Keywords of a light drawn with its shadow map: SHADOWS_SOFT for soft shadows when allowed,
// SHADOWS_SPLIT_SPHERES for a shadowed directional light with the quality level's stable
// projection, and one of SHADOWS_SCREEN (screenSpace), SHADOWS_CUBE (point light) or
// SHADOWS_DEPTH, with SHADOWS_NATIVE where the device samples shadow maps natively.
// SHADOWS_SINGLE_CASCADE is left as it is. quality is the render's quality level (null: none).
void SetShadowKeywords(ShaderLab::ShaderPassContext& context, int lightType, int shadowType, bool screenSpace,
                       bool softAllowed, const QualitySetting* quality);
// The quality level of the render the view draws, from its record (null without quality
// settings).
const QualitySetting* ViewQuality(const CameraView& camera);
// The quality level (null: none) allows soft shadows and has a shadow distance.
bool CanUseSoftShadows(const QualitySetting* quality);

// 0.4 for an orthographic camera, else 0.4 x clamp(1 - fieldOfView / 180, 0, 1).
float GetShadowFadeShift(const CameraView& camera);
// The sphere shadows fade out at: (centre, type) and the shadow and fade distances. With the
// quality level's stable projection (the level of the view's render record) the centre is pushed forward by
// shift x distance and the fade distance shrinks by the same fraction (type 1); else it is the camera
// position (type 0).
void GetShadowFadeSphere(const CameraView& camera, Vector4f& centerAndType, float& shadowDistance,
                         float& fadeDistance);
// _LightShadowData: (1 - strength, far / shadowDistance, fade scale, fade offset); without a
// fade distance (+infinity, 0, 1).
Vector4f ComputeLightShadowData(const CameraView& camera, float strength, float shadowDistance,
                                float fadeDistance);

// What the receiver test reads of the camera: the plane at the shadow distance (positive on
// the camera's side) and the fade sphere.
struct ShadowRangeContext
{
    Plane farPlane;
    Vector3f fadeCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float fadeRadius = 1e15f;
    float fadeRadiusSq = 1e30f;
    bool useFadeSphere = false;
};
// The fade sphere is used with the stable projection of the view's render record.
void SetupShadowRangeContext(const CameraView& camera, ShadowRangeContext& context);
// Without the fade sphere: the box is not wholly beyond the shadow-distance plane. With it:
// the box centre lies inside the sphere, or the box and the sphere intersect.
bool BoundsInShadowRange(const ShadowRangeContext& context, const AABB& bounds);

// The receiver constants of the cascades after the first: zelva_World2Shadow1-3, the split
// distances and spheres, the cascade scales and SHADOWS_SINGLE_CASCADE.
void SetShadowReceiverParams(const Matrix4x4f* cascadeMatrices, int cascadeCount,
                             const float splitDistances[5], const Vector4f splitSpheres[4],
                             ShaderLab::ShaderPassContext& context);
