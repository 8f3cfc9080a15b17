/*
 * Forwards the shadow-map steps to the function pointers kept in one file-wide hook table, and
 * works out on its own the shader state and range tests that go with them. Keywords are written to
 * the global pass keyword set and receiver constants to the device's built-in parameters, so they
 * stay in force until a later call changes them. The fade sphere is computed in one place and
 * feeds both the shader constants and the CPU test of receivers, which keeps the two in step. A
 * null quality level is accepted throughout and selects the plain variant: no soft shadows, no
 * stable projection, a fade centred on the camera.
 */
#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"

#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/CameraRenderRecord.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
ShadowMapHooks s_ShadowMapHooks;

// The values index the table in ShadowKeywordIndex, so a new keyword needs an entry at the same
// position there, before the count. It also belongs in the list that SetShadowsOffKeywords clears.
enum ShadowKeyword
{
    kShadowKeywordOff,
    kShadowKeywordDepth,
    kShadowKeywordScreen,
    kShadowKeywordCube,
    kShadowKeywordSoft,
    kShadowKeywordSplitSpheres,
    kShadowKeywordNative,
    kShadowKeywordSingleCascade,
    kShadowKeywordCount
};

// The shadow keywords are built-in keywords, registered first and in this order, so their
// indices are fixed: the pass code sets them for every object and must not look their texts up.
int ShadowKeywordIndex(ShadowKeyword keyword)
{
    static constexpr int kIndices[kShadowKeywordCount] = {
        kShaderKeywordShadowsOff,    kShaderKeywordShadowsDepth,        kShaderKeywordShadowsScreen,
        kShaderKeywordShadowsCube,   kShaderKeywordShadowsSoft,         kShaderKeywordShadowsSplitSpheres,
        kShaderKeywordShadowsNative, kShaderKeywordShadowsSingleCascade};
    return kIndices[keyword];
}

void SetShadowKeyword(ShaderKeywordSet& keywords, ShadowKeyword keyword, bool on)
{
    if (on)
        keywords.Enable(ShadowKeywordIndex(keyword));
    else
        keywords.Disable(ShadowKeywordIndex(keyword));
}

bool StableShadowProjection(const QualitySetting* quality)
{
    return quality != nullptr && quality->shadowProjection == 1;
}

// Without a graphics device, or for a name that is no built-in matrix, the value is dropped
// silently. The device test comes first, so the device is fetched only when it exists.
void SetDeviceBuiltinMatrix(const char* name, const Matrix4x4f& value)
{
    int slot = -1;
    if (!IsGfxDevice() || !FindBuiltinMatrixParam(name, &slot))
        return;
    GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(slot, value);
}

Vector3f CameraForward(const CameraView& camera)
{
    // View space looks along -z.
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // The third column of the camera-to-world matrix is the camera's z axis in world space;
    // negated, it is the view direction.
    Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float length = Magnitude(forward);
    // Normalizing removes any scale in the matrix. A column of almost no length gives the zero
    // vector instead of a division by zero, and the fade sphere then stays centred on the camera.
    return length > 1e-5f ? forward / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

const QualitySetting* ViewQuality(const CameraView& camera)
{
    return camera.GetRenderRecord().quality;
}

// Replaces the whole table, so an entry left null in the argument switches that step off, and a
// default-constructed table uninstalls the module. A prepared map is released through the table
// installed at that time, so swap tables only while no prepared map is outstanding.
void SetShadowMapHooks(const ShadowMapHooks& hooks)
{
    s_ShadowMapHooks = hooks;
}

const ShadowMapHooks& GetShadowMapHooks()
{
    return s_ShadowMapHooks;
}

ShadowMapRenderData* PrepareShadowMap(CullResults& cullResults, CameraView* view, const VisibleLight& light,
                                      const MinMaxAABB& receiverBounds)
{
    // A missing hook gives the same null as a light that gets no shadow map, so callers have one
    // case to handle.
    if (s_ShadowMapHooks.prepareShadowMap == nullptr)
        return nullptr;
    return s_ShadowMapHooks.prepareShadowMap(cullResults, view, light, receiverBounds);
}

RenderTexture* CreateAndRenderShadowMap(ShadowMapRenderData& data, ShaderLab::ShaderPassContext& context)
{
    if (s_ShadowMapHooks.createAndRenderShadowMap == nullptr)
        return nullptr;
    return s_ShadowMapHooks.createAndRenderShadowMap(data, context);
}

void ReleaseShadowMap(ShadowMapRenderData* data)
{
    if (data != nullptr && s_ShadowMapHooks.releaseShadowMap != nullptr)
        s_ShadowMapHooks.releaseShadowMap(data);
}

void ScheduleShadowCasterCulling(CullResults& cullResults, const CameraView& camera)
{
    if (s_ShadowMapHooks.scheduleCasterCulling != nullptr)
        s_ShadowMapHooks.scheduleCasterCulling(cullResults, camera);
}

void FinishShadowCasterCulling(CullResults& cullResults)
{
    if (s_ShadowMapHooks.finishCasterCulling != nullptr)
        s_ShadowMapHooks.finishCasterCulling(cullResults);
}

// Checks only that the hook is installed; whether the collection can run at the moment is answered
// by UsesScreenSpaceShadows.
RenderTexture* CollectScreenSpaceShadows(CameraView& camera, const VisibleLight& light,
                                         RenderTexture* shadowMap, int shadowType,
                                         ShaderLab::ShaderPassContext& context)
{
    if (s_ShadowMapHooks.collectScreenSpaceShadows == nullptr)
        return nullptr;
    return s_ShadowMapHooks.collectScreenSpaceShadows(camera, light, shadowMap, shadowType, context);
}

bool UsesScreenSpaceShadows()
{
    return s_ShadowMapHooks.collectScreenSpaceShadows != nullptr &&
           (s_ShadowMapHooks.screenSpaceCollectionAvailable == nullptr ||
            s_ShadowMapHooks.screenSpaceCollectionAvailable());
}

void SetShadowsOffKeywords(ShaderLab::ShaderPassContext&)
{
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    SetShadowKeyword(keywords, kShadowKeywordOff, true);
    // Keywords persist from the previous light, so each of the others is cleared explicitly. This
    // includes the single-cascade keyword, which SetShadowKeywords does not touch.
    for (ShadowKeyword keyword :
         {kShadowKeywordDepth, kShadowKeywordScreen, kShadowKeywordCube, kShadowKeywordSoft,
          kShadowKeywordSplitSpheres, kShadowKeywordNative, kShadowKeywordSingleCascade})
        SetShadowKeyword(keywords, keyword, false);
}

void SetShadowKeywords(ShaderLab::ShaderPassContext&, int lightType, int shadowType, bool screenSpace,
                       bool softAllowed, const QualitySetting* quality)
{
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    const bool nativeShadowMaps = GetGraphicsCaps().supportsNativeShadowMap;
    SetShadowKeyword(keywords, kShadowKeywordOff, false);
    SetShadowKeyword(keywords, kShadowKeywordSoft, shadowType == kShadowSoft && softAllowed);
    SetShadowKeyword(keywords, kShadowKeywordSplitSpheres,
                     lightType == kLightDirectional && shadowType != kShadowNone &&
                         StableShadowProjection(quality));
    bool native = false;
    // Depth is the fallback mode. The screen-space choice is tested before the light type, so it
    // wins even for a point light; a spot light with native support ends with the depth and native
    // keywords.
    ShadowKeyword mode = kShadowKeywordDepth;
    if (screenSpace)
    {
        mode = kShadowKeywordScreen;
        // In screen mode the native keyword is set only while no collection step can run; with a
        // working collection it stays off even on a device that supports native shadow maps.
        native = nativeShadowMaps && !UsesScreenSpaceShadows();
    }
    else if (lightType == kLightPoint)
    {
        mode = kShadowKeywordCube;
    }
    else
    {
        native = nativeShadowMaps;
    }
    // Writing all three modes leaves exactly one enabled, whatever the previous light had set.
    for (ShadowKeyword keyword : {kShadowKeywordDepth, kShadowKeywordScreen, kShadowKeywordCube})
        SetShadowKeyword(keywords, keyword, keyword == mode);
    SetShadowKeyword(keywords, kShadowKeywordNative, native);
}

bool CanUseSoftShadows(const QualitySetting* quality)
{
    return quality != nullptr && quality->shadows > 1 && quality->shadowDistance > 0.0f;
}

float GetShadowFadeShift(const CameraView& camera)
{
    if (camera.GetOrthographic())
        return 0.4f;
    // A wider view pushes the sphere less far forward: 60 degrees gives 0.4 x (1 - 60 / 180) =
    // 0.267, and 180 degrees or more gives 0.
    return 0.4f * std::clamp(1.0f - camera.GetFov() / 180.0f, 0.0f, 1.0f);
}

void GetShadowFadeSphere(const CameraView& camera, Vector4f& centerAndType, float& shadowDistance,
                         float& fadeDistance)
{
    shadowDistance = camera.CalculateShadowDistance();
    const Vector3f position = camera.GetCameraToWorldMatrix().GetPosition();
    const QualitySetting* quality = ViewQuality(camera);
    if (quality != nullptr && quality->shadowProjection != 0)
    {
        const float shift = GetShadowFadeShift(camera);
        // Moving the centre forward and shrinking the radius by the same amount keeps the sphere's
        // far end at the shadow distance. With distance 150 and shift 0.267 the centre lies 40
        // ahead and the radius is 110, which again reaches 150.
        const Vector3f center = position + CameraForward(camera) * (shift * shadowDistance);
        centerAndType = Vector4f(center.x, center.y, center.z, 1.0f);
        fadeDistance = (1.0f - shift) * shadowDistance;
    }
    else
    {
        centerAndType = Vector4f(position.x, position.y, position.z, 0.0f);
        fadeDistance = shadowDistance;
    }
}

Vector4f ComputeLightShadowData(const CameraView& camera, float strength, float shadowDistance,
                                float fadeDistance)
{
    if (fadeDistance > 0.0f)
    {
        // The fade takes up the last fifth of the shadow distance, ending at the fade distance.
        // For 100 and 100 it starts at 80, so scale is 0.05 and offset is -4: distance x scale +
        // offset is 0 at 80 and 1 at 100.
        const float start = fadeDistance - 0.2f * shadowDistance;
        const float scale = 1.0f / (fadeDistance - start);
        return Vector4f(1.0f - strength, camera.GetFar() / shadowDistance, scale, -start * scale);
    }
    // Scale 0 with offset 1 makes the fade term 1 at any distance, and returning here avoids
    // dividing by a zero shadow distance.
    return Vector4f(1.0f - strength, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
}

void SetupShadowRangeContext(const CameraView& camera, ShadowRangeContext& context)
{
    const Vector3f position = camera.GetCameraToWorldMatrix().GetPosition();
    const Vector3f forward = CameraForward(camera);
    const float shadowDistance = camera.CalculateShadowDistance();
    // The normal points back at the camera. With the camera at the origin looking along +z and a
    // distance of 100, a point at z = 90 measures +10 and one at z = 130 measures -30.
    context.farPlane.SetNormalAndPosition(-forward, position + forward * shadowDistance);
    const QualitySetting* quality = ViewQuality(camera);
    // Must stay the same condition as in GetShadowFadeSphere, so that the receiver test and the
    // shader's fade type agree.
    context.useFadeSphere = quality != nullptr && quality->shadowProjection != 0;
    if (context.useFadeSphere)
    {
        Vector4f centerAndType;
        float distance = 0.0f;
        float fade = 0.0f;
        GetShadowFadeSphere(camera, centerAndType, distance, fade);
        context.fadeCenter = Vector3f(centerAndType.x, centerAndType.y, centerAndType.z);
        context.fadeRadius = fade;
    }
    else
    {
        context.fadeCenter = Vector3f(0.0f, 0.0f, 0.0f);
        // An effectively unlimited radius whose square, 1e30, still fits in a float.
        context.fadeRadius = 1e15f;
    }
    context.fadeRadiusSq = context.fadeRadius * context.fadeRadius;
}

bool BoundsInShadowRange(const ShadowRangeContext& context, const AABB& bounds)
{
    const Vector3f& center = bounds.GetCenter();
    const Vector3f& extent = bounds.GetExtent();
    if (!context.useFadeSphere)
    {
        const Vector3f& n = context.farPlane.GetNormal();
        // Half the box's size along the plane normal. A centre 3 beyond the plane with a reach of
        // 4 gives +1, so the box still counts as in range.
        const float reach = std::fabs(n.x) * extent.x + std::fabs(n.y) * extent.y + std::fabs(n.z) * extent.z;
        return context.farPlane.GetDistanceToPoint(center) + reach >= 0.0f;
    }
    // Quick accept: a box whose centre is inside the sphere needs no per-axis work.
    if (SqrMagnitude(center - context.fadeCenter) < context.fadeRadiusSq)
        return true;
    // Squared distance from the sphere centre to the box.
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The gap between the sphere centre and the box on this axis, negative when the centre
        // lies within the box's span, which adds nothing. For offsets (12, 1, 0) and extents of 3
        // the gaps are 9, -2 and -3, so the squared distance is 81 and a sphere of radius 10
        // touches the box.
        const float d = std::fabs(context.fadeCenter[axis] - center[axis]) - extent[axis];
        if (d > 0.0f)
            squared += d * d;
    }
    return squared <= context.fadeRadiusSq;
}

void SetShadowReceiverParams(const Matrix4x4f* cascadeMatrices, int cascadeCount,
                             const float splitDistances[5], const Vector4f splitSpheres[4],
                             ShaderLab::ShaderPassContext&)
{
    static const char* const kCascadeMatrixNames[3] = {"zelva_World2Shadow1", "zelva_World2Shadow2",
                                                       "zelva_World2Shadow3"};
    // All four matrices and spheres are read whatever cascadeCount says, so the caller must pass
    // full arrays even for a single cascade.
    for (int i = 1; i < 4; ++i)
        SetDeviceBuiltinMatrix(kCascadeMatrixNames[i - 1], cascadeMatrices[i]);
    SetDeviceBuiltinVector("_LightSplitsNear", Vector4f(splitDistances[0], splitDistances[1],
                                                        splitDistances[2], splitDistances[3]));
    // The same array shifted by one, since each cascade's far distance is the next one's near
    // distance.
    SetDeviceBuiltinVector("_LightSplitsFar", Vector4f(splitDistances[1], splitDistances[2],
                                                       splitDistances[3], splitDistances[4]));
    static const char* const kSphereNames[4] = {"zelva_ShadowSplitSpheres0", "zelva_ShadowSplitSpheres1",
                                                "zelva_ShadowSplitSpheres2", "zelva_ShadowSplitSpheres3"};
    for (int i = 0; i < 4; ++i)
        SetDeviceBuiltinVector(kSphereNames[i], splitSpheres[i]);
    SetDeviceBuiltinVector("zelva_ShadowSplitSqRadii", Vector4f(splitSpheres[0].w, splitSpheres[1].w,
                                                                splitSpheres[2].w, splitSpheres[3].w));
    // Each cascade's texel scale against cascade 0, from the first column of its 3x3 part.
    float scales[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    auto columnLength = [](const Matrix4x4f& m)
    { return std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0)); };
    const float first = columnLength(cascadeMatrices[0]);
    // A later cascade covering twice the width has half the column length, so lengths of 0.1 and
    // 0.05 give a scale of about 2. The small term keeps the ratio finite for an all-zero matrix.
    for (int i = 1; i < 4; ++i)
        scales[i] = (first + 1e-6f) / (columnLength(cascadeMatrices[i]) + 1e-6f);
    SetDeviceBuiltinVector("zelva_ShadowCascadeScales", Vector4f(scales[0], scales[1], scales[2], scales[3]));
    SetShadowKeyword(GetGlobalPassKeywords(), kShadowKeywordSingleCascade, cascadeCount < 2);
}
