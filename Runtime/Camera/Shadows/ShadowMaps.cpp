/*
 * Prepares and draws the depth map that a light's shadows are read from, and plugs these steps
 * into the shadow map hooks. Preparation picks the casters seen from the current camera, a size
 * that fits the memory budget and the light's matrices, and keeps them in a heap-allocated job.
 * Drawing turns that job into a pooled render texture, and release deletes the job but not the
 * texture. The screen-space collection for directional lights is a separate entry that takes a
 * finished map. The sizing, plane and matrix helpers below the anonymous namespace do the
 * arithmetic for these steps.
 */
#include "Runtime/Camera/Shadows/ShadowMaps.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GfxDeviceMatrices.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// One caster: its renderer and every material slot that has a shadow-caster pass.
struct ShadowCasterPart
{
    // The pointers are borrowed: nothing here frees them, so renderer, material and shader must
    // outlive the job that lists them.
    BaseRenderer* renderer;
    int subsetIndex;
    Zelva::Material* material;
    Shader* shader;
    int passIndex;
};

// The prepared map: the shared part the loops read, plus what drawing needs.
struct ShadowMapJob : ShadowMapRenderData
{
    // Size of the map in texels; for a point light, of one cube face.
    int width = 0;
    int height = 0;
    int format = kRTFormatDepth;
    int lightType = kLightDirectional;
    Matrix4x4f view;
    Matrix4x4f projection;
    // Filled for point lights only, one view per cube face; the other types use view.
    Matrix4x4f faceViews[6];
    bool isCube = false;
    // Spot and point lights store their position with w = 1, directional lights their forward axis
    // with w = 0.
    Vector4f lightPosition;
    float bias = 0.05f;
    float normalBias = 0.4f;
    // World units per texel, the larger of the two axes. Set for directional lights only, where it
    // scales the normal bias.
    float texelSize = 0.0f;
    // Depth range passed to shaders in _ShadowProjectionParams. For a directional light the
    // projection matrix itself starts at 0, not at this near value.
    float projectionNear = 0.0f;
    float projectionFar = 1.0f;
    // Used while drawing to find the command buffers attached to the light.
    const Light* light = nullptr;
    std::vector<ShadowCasterPart> parts;
};

const QualitySetting* Quality()
{
    // Null when no quality settings exist, so callers need a fallback.
    const QualitySettings* settings = GetQualitySettings();
    return settings != nullptr ? &settings->GetCurrent() : nullptr;
}

uint32_t NextPow2(uint32_t v)
{
    // Rounds up to a power of two by copying the highest set bit into all lower bits and adding
    // one. The decrement keeps exact powers: 8 becomes 7 and returns to 8, while 5 becomes 4, then
    // 7, then 8. Values above 2^31 wrap to 0.
    if (v == 0)
        return 0;
    --v;
    for (uint32_t shift = 1; shift < 32; shift <<= 1)
        v |= v >> shift;
    return v + 1;
}

// The texture transform: clip space [-1, 1] to [0, 1] on x, y and z.
Matrix4x4f ShadowTextureMatrix()
{
    Matrix4x4f m;
    m.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        m.Get(i, i) = 0.5f;
        m.Get(i, 3) = 0.5f;
    }
    return m;
}

bool BoundsEmpty(const MinMaxAABB& box)
{
    // Written as a negated test so that a NaN bound also counts as empty. A box with equal minimum
    // and maximum is not empty.
    return !(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z);
}

void BoxCorners(const Vector3f& low, const Vector3f& high, Vector3f corners[8])
{
    // Bit 0 of the index picks high x, bit 1 high y and bit 2 high z, so corner 5 is high x, low
    // y, high z.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z);
}

// The shadow-caster pass of each material slot of the renderer.
void CollectCasterParts(BaseRenderer& renderer, std::vector<ShadowCasterPart>& parts)
{
    // May append nothing, or several parts for one renderer. Slots without a material, a parsed
    // shader or a usable caster pass are skipped, so drawing can use the stored pointers and pass
    // index without testing them again.
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
    {
        Zelva::Material* material =
            PPtr<Zelva::Material>::FromInstanceID(renderer.GetMaterial(slot).GetInstanceID());
        if (material == nullptr)
            continue;
        Shader* shader = dynamic_zelva_object_cast<Shader>(material->GetShader());
        ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
            continue;
        ShaderLab::SubShader& subShader = parsed->GetActiveSubShader();
        const int pass = subShader.GetShadowCasterPassIndex();
        if (!subShader.CastsShadows() || pass < 0 || size_t(pass) >= subShader.GetPassCount())
            continue;
        parts.push_back({&renderer, renderer.GetSubsetIndex(slot), material, shader, pass});
    }
}

// Directional light: one orthographic slice covering the receivers in x and y and every
// caster and receiver in depth, its position snapped to whole texels.
void FitDirectionalSlice(ShadowMapJob& job, const VisibleLight& light, const MinMaxAABB& casters)
{
    // The inverse matrix holds the light's axes in its columns. They are normalised to remove any
    // scale, so the dot products below measure world units.
    Matrix4x4f lightToWorld;
    Matrix4x4f::Invert_Full(light.worldToLocal, lightToWorld);
    Vector3f x(lightToWorld.Get(0, 0), lightToWorld.Get(1, 0), lightToWorld.Get(2, 0));
    Vector3f y(lightToWorld.Get(0, 1), lightToWorld.Get(1, 1), lightToWorld.Get(2, 1));
    Vector3f z = light.forward;
    x = Normalize(x);
    y = Normalize(y);
    z = Normalize(z);
    Vector3f corners[8];
    BoxCorners(job.receiverBounds.m_Min, job.receiverBounds.m_Max, corners);
    // Only the receivers set the width and height. Light rays run parallel to z, so a caster
    // outside this rectangle cannot shade anything inside it.
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const Vector3f& c : corners)
    {
        minX = std::min(minX, Dot(c, x));
        maxX = std::max(maxX, Dot(c, x));
        minY = std::min(minY, Dot(c, y));
        maxY = std::max(maxY, Dot(c, y));
    }
    // Depth has to include the casters too, because a caster may stand far in front of the
    // receivers along the light's axis.
    MinMaxAABB all = casters;
    all.Encapsulate(job.receiverBounds.m_Min);
    all.Encapsulate(job.receiverBounds.m_Max);
    BoxCorners(all.m_Min, all.m_Max, corners);
    float minZ = INFINITY, maxZ = -INFINITY;
    for (const Vector3f& c : corners)
    {
        minZ = std::min(minZ, Dot(c, z));
        maxZ = std::max(maxZ, Dot(c, z));
    }
    // The lower limit keeps a flat receiver box from giving a texel size of zero, which would make
    // the fmod below return NaN.
    const float width = std::max(maxX - minX, 1e-3f);
    const float height = std::max(maxY - minY, 1e-3f);
    const float texelX = width / float(job.width), texelY = height / float(job.height);
    float cx = (minX + maxX) * 0.5f, cy = (minY + maxY) * 0.5f;
    // Moving the centre in whole texels keeps shadow edges from crawling as the fitted area
    // shifts. With a texel of 0.1, a centre of 12.34 becomes 12.3. The shift stays below one
    // texel, which the extra texel on each side of the projection covers.
    cx -= std::fmod(cx, texelX);
    cy -= std::fmod(cy, texelY);
    // Half the depth range. For depths 0 to 20, zh and zc are both 10, so the eye stands at -1,
    // the geometry lies 1 to 21 units in front of it and the far plane is at 23, with room to
    // spare at both ends.
    const float zh = std::max((maxZ - minZ) * 0.5f, 1e-3f);
    const float zc = (minZ + maxZ) * 0.5f;
    // The light stands behind every caster and looks along its forward axis.
    const Vector3f eye = x * cx + y * cy + z * (zc - zh * 1.1f);
    Matrix4x4f placed;
    placed.SetPositionAndOrthoNormalBasis(eye, x, y, z);
    Matrix4x4f worldToLight;
    Matrix4x4f::Invert_Full(placed, worldToLight);
    // The light looks along its own +z, while the projection expects visible points at negative z.
    // The flip is applied after the world-to-light transform.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(&flipZ, &worldToLight, &job.view);
    job.projectionNear = zh * 0.1f;
    job.projectionFar = zh * 2.2f + zh * 0.1f;
    job.projection.SetOrtho(-width * 0.5f - texelX, width * 0.5f + texelX, -height * 0.5f - texelY,
                            height * 0.5f + texelY, 0.0f, job.projectionFar);
    job.texelSize = std::max(texelX, texelY);
    job.lightPosition = Vector4f(z.x, z.y, z.z, 0.0f);
}

void SetupSpotSlice(ShadowMapJob& job, const VisibleLight& light)
{
    // The basis is rebuilt from normalised axes and the light's position, so a scale in the
    // light's transform does not reach the view matrix.
    Matrix4x4f lightToWorld;
    Matrix4x4f::Invert_Full(light.worldToLocal, lightToWorld);
    const Vector3f x =
        Normalize(Vector3f(lightToWorld.Get(0, 0), lightToWorld.Get(1, 0), lightToWorld.Get(2, 0)));
    const Vector3f y =
        Normalize(Vector3f(lightToWorld.Get(0, 1), lightToWorld.Get(1, 1), lightToWorld.Get(2, 1)));
    const Vector3f z = Normalize(light.forward);
    Matrix4x4f placed;
    placed.SetPositionAndOrthoNormalBasis(light.position, x, y, z);
    Matrix4x4f worldToLight;
    Matrix4x4f::Invert_Full(placed, worldToLight);
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(&flipZ, &worldToLight, &job.view);
    // spotAngle is the full cone in degrees. An angle of 60 gives a half angle of 30 and a
    // cotangent of about 1.73; 90 gives 1. The test on the tangent avoids a division by zero for a
    // closed cone.
    const float halfAngle = light.spotAngle * 0.5f * 3.14159265358979f / 180.0f;
    const float cotangent = std::tan(halfAngle) > 0.0f ? 1.0f / std::tan(halfAngle) : 1.0f;
    // The near plane follows the range to keep depth precision in proportion: a range of 10 gives
    // 0.4 to 10.
    job.projectionNear = light.range * 0.04f;
    job.projectionFar = light.range;
    job.projection.SetPerspectiveCotan(cotangent, job.projectionNear, job.projectionFar);
    job.lightPosition = Vector4f(light.position.x, light.position.y, light.position.z, 1.0f);
}

// The caster planes of a light for the camera's view up to the shadow distance.
int CasterPlanesForLight(const Camera& camera, const VisibleLight& light, Plane out[10])
{
    // Only the part of the view up to the shadow distance can show shadows, so both the planes and
    // the corners below are cut to it.
    const float shadowDistance = camera.CalculateShadowDistance();
    Plane frustum[6];
    float baseFar = 0.0f;
    camera.CalculateFrustumPlanes(frustum, camera.GetWorldToClipMatrix(), shadowDistance, baseFar, true);
    Matrix4x4f clipToWorld;
    camera.GetClipToWorldMatrix(clipToWorld);
    const Vector3f eye = camera.GetCameraToWorldMatrix().GetPosition();
    const float far = camera.GetProjectionFar();
    // Scales the far corners towards the eye. With a far plane of 1000 and a shadow distance of
    // 150 the fraction is 0.15, which puts those corners at depth 150.
    const float farFraction = far > 0.0f ? shadowDistance / far : 1.0f;
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // The index bits mean right, top and far, the order BuildCasterCullingPlanes expects of
        // its corners.
        const Vector3f clip(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
        Vector3f world(0.0f, 0.0f, 0.0f);
        const float w = clipToWorld.Get(3, 0) * clip.x + clipToWorld.Get(3, 1) * clip.y +
                        clipToWorld.Get(3, 2) * clip.z + clipToWorld.Get(3, 3);
        // The perspective divide is left out when w is almost zero, as it would give infinite
        // coordinates.
        if (std::fabs(w) > 1e-7f)
            world = clipToWorld.MultiplyPoint3(clip) / w;
        if (!camera.GetOrthographic() && (i & 4) != 0)
            world = eye + (world - eye) * farFraction;
        corners[i] = world;
    }
    // A directional light is described by its direction, the other types by their position;
    // BuildCasterCullingPlanes reads the vector according to the type.
    const Vector3f lightVector = light.type == kLightDirectional ? light.forward : light.position;
    return BuildCasterCullingPlanes(frustum, corners, light.type, lightVector, 0, out);
}

// Returns null when there is nothing to draw or no room for a map. Otherwise the caller owns the
// result and hands it back through releaseShadowMap. The job keeps the address of the light, so
// the light must outlive it.
ShadowMapRenderData* PrepareShadowMapImpl(CullResults& results, const VisibleLight& light,
                                          const MinMaxAABB& receiverBounds)
{
    if (BoundsEmpty(receiverBounds) || light.light == nullptr || !IsGfxDevice())
        return nullptr;
    if (light.type != kLightDirectional && light.type != kLightSpot && light.type != kLightPoint)
        return nullptr;
    // Without cube render targets or a usable format a point light gets no map, which also keeps
    // the format -1 out of the job.
    if (light.type == kLightPoint &&
        (!GetGraphicsCaps().supportsRenderToCubemap || ChoosePointShadowMapFormat() < 0))
        return nullptr;
    // Culling layers, planes and map size come from the current camera, so this has to run while a
    // camera is set as current.
    Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return nullptr;

    ShadowMapJob* job = new ShadowMapJob();
    job->visibleLight = &light;
    job->light = light.light;
    job->receiverBounds = receiverBounds;
    job->lightType = light.type;
    const ShadowSettings& settings = light.light->GetShadowSettings();
    job->bias = settings.m_Bias;
    job->normalBias = settings.m_NormalBias;

    // Casters: every renderer of the scene's lists that casts shadows on a layer the light
    // reaches, is not culled by the light's caster planes (the view up to the shadow distance
    // extended towards the light) and, for a spot light, lies within its range.
    const uint32_t layers = camera->GetCullingMask() & light.cullingMask;
    Plane casterPlanes[10];
    const int casterPlaneCount = CasterPlanesForLight(*camera, light, casterPlanes);
    MinMaxAABB casterBounds;
    for (const RendererCullData& list : results.parameters.renderers)
        for (int i = 0; i < list.count; ++i)
        {
            // The layer is masked to 0-31 to keep the shift within the 32-bit mask. Both the
            // camera and the light must include the layer.
            const SceneNode& node = list.nodes[i];
            BaseRenderer* renderer = node.renderer;
            if (renderer == nullptr || node.pendingRemoval ||
                renderer->GetShadowCastingMode() == kShadowCastingOff ||
                (layers & (1u << (node.layer & 31))) == 0)
                continue;
            const AABB& bounds = list.bounds[i];
            if (!IntersectAABBPlanes(bounds, casterPlanes, casterPlaneCount))
                continue;
            // Compares squared distances with the range plus the radius of a sphere around the
            // bounds, for point lights as well as spot lights. With a range of 10 and an extent of
            // (3, 0, 4), radius 5, a caster is kept up to a distance of 15.
            if (light.type != kLightDirectional && SqrMagnitude(bounds.GetCenter() - light.position) >
                                                       (light.range + Magnitude(bounds.GetExtent())) *
                                                           (light.range + Magnitude(bounds.GetExtent())))
                continue;
            // The bounds grow only if the renderer added a part, so one without a shadow-caster
            // pass does not stretch the light's depth range.
            const size_t before = job->parts.size();
            CollectCasterParts(*renderer, job->parts);
            if (job->parts.size() != before)
                casterBounds.Encapsulate(MinMaxAABB(bounds));
        }
    // The job is a plain pointer, so each early return from here on has to delete it.
    if (job->parts.empty())
    {
        delete job;
        return nullptr;
    }

    const GraphicsCaps& caps = GetGraphicsCaps();
    const QualitySetting* quality = Quality();
    ShadowMapSizeInputs inputs;
    inputs.lightType = light.type;
    // The screen rectangle holds fractions of the view; ComputeShadowMapSize multiplies them by
    // the camera's pixel size.
    inputs.screenRectWidth = light.screenRect[2];
    inputs.screenRectHeight = light.screenRect[3];
    const Rectf pixels = camera->GetScreenViewportRect();
    inputs.cameraWidth = pixels.width;
    inputs.cameraHeight = pixels.height;
    inputs.videoMemoryMB = caps.videoMemoryMB;
    inputs.maxRenderTextureSize = caps.maxRenderTextureSize;
    inputs.maxCubeMapSize = caps.maxCubeMapSize;
    const int shift = ComputeShadowResolutionShift(settings.m_Resolution,
                                                   quality != nullptr ? quality->shadowResolution : 0);
    // One cascade: the cascaded atlas needs the screen-space collection, which this module
    // does not run (see ComputeCascadeSplits for the split layout).
    job->cascadeCount = 1;
    ComputeShadowMapExtent(ComputeShadowMapSize(inputs, shift), job->cascadeCount, job->width, job->height);
    job->format = light.type == kLightPoint ? ChoosePointShadowMapFormat() : ChooseShadowMapFormat();
    job->isCube = light.type == kLightPoint;
    // Within 30 % of the video memory not yet in use.
    const int64_t budgetKB = int64_t(
        double(int64_t(caps.videoMemoryMB * 1024.0f) - RenderTexture::GetTotalRenderTextureMemory() / 1024) *
        0.3);
    // Each round halves both sides and so cuts the memory to about a quarter. When render textures
    // already use up the video memory, the budget is zero or negative: a width of 2048 is then
    // halved down to 4 and the light gets no map.
    while (GetRenderTextureMemorySize(job->width, job->height, 1, job->format, 2,
                                      job->isCube ? kTexDimCube : kTexDim2D, false) /
                   1024 >=
               budgetKB &&
           job->width > 4)
    {
        job->width /= 2;
        job->height /= 2;
        if (job->width < 5)
        {
            delete job;
            return nullptr;
        }
        if (job->height <= 4)
            break;
    }
    // Catches a height that reached 4 while the width was still larger, which leaves the loop
    // through the break.
    if (job->width <= 4 || job->height <= 4)
    {
        delete job;
        return nullptr;
    }
    if (light.type == kLightDirectional)
        FitDirectionalSlice(*job, light, casterBounds);
    else if (light.type == kLightSpot)
        SetupSpotSlice(*job, light);
    else
    {
        ComputePointLightFaceMatrices(light.position, light.range, job->faceViews, job->projection);
        // The shared view and world-to-shadow matrix of a point light describe face 0 only;
        // drawing uses faceViews.
        job->view = job->faceViews[0];
        // These two values must match the projection made by ComputePointLightFaceMatrices. A
        // range of 10 gives 0.01 and 10.1.
        job->projectionNear = std::min(light.range * 0.01f, 0.01f);
        job->projectionFar = light.range * 1.01f;
        job->lightPosition = Vector4f(light.position.x, light.position.y, light.position.z, 1.0f);
    }
    Matrix4x4f clipFromWorld;
    // Matrices apply from right to left: world to view, view to clip, then clip to texture
    // coordinates.
    MultiplyMatrices4x4(&job->projection, &job->view, &clipFromWorld);
    const Matrix4x4f texture = ShadowTextureMatrix();
    MultiplyMatrices4x4(&texture, &clipFromWorld, &job->worldToShadow[0]);
    // With one cascade all four entries are the same, so a reader that indexes by cascade gets a
    // valid matrix whichever it picks.
    for (int i = 1; i < 4; ++i)
        job->worldToShadow[i] = job->worldToShadow[0];
    return job;
}

void DrawCasters(ShadowMapJob& job, ShaderLab::ShaderPassContext& context)
{
    // Expects the render target, view and projection to be set already. For a cube map it runs
    // once per face, and later calls find the parts already sorted.
    GfxDevice& device = GetGfxDevice();
    // Identical materials draw one after another.
    std::stable_sort(job.parts.begin(), job.parts.end(),
                     [](const ShadowCasterPart& a, const ShadowCasterPart& b)
                     { return a.material->GetShadowCasterHash() < b.material->GetShadowCasterHash(); });
    // The bias keeps surfaces from shadowing themselves. It is global device state, so it is reset
    // after the loop to leave later drawing unaffected.
    device.SetGlobalDepthBias(1.0f, 1.0f);
    for (const ShadowCasterPart& part : job.parts)
    {
        ShaderLab::ParsedShader* parsed = part.shader->GetShaderLabShader();
        // The index was checked against the sub-shader active at collection, so the active
        // sub-shader must not change between preparing and drawing.
        ShaderLab::Pass* pass = parsed->GetActiveSubShader().GetPass(size_t(part.passIndex));
        const ChannelAssigns* channels = part.material->SetPassFast(pass, context, GetGlobalPassKeywords(),
                                                                    part.shader, part.passIndex, false);
        // No channels means the pass could not be set, and the part is left out rather than drawn
        // with the previous part's state.
        if (channels == nullptr)
            continue;
        const TransformInfo& info = part.renderer->GetTransformInfo();
        SetupObjectMatrix(info.worldMatrix, int(info.transformType));
        part.renderer->Render(part.subsetIndex, *channels);
    }
    device.SetGlobalDepthBias(0.0f, 0.0f);
}

// The data must come from PrepareShadowMapImpl, because it is cast to the job type without a
// check. The returned texture belongs to the temporary pool and has to be released there; null
// means no map was drawn.
RenderTexture* CreateAndRenderShadowMapImpl(ShadowMapRenderData& data, ShaderLab::ShaderPassContext& context)
{
    ShadowMapJob& job = static_cast<ShadowMapJob&>(data);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr || !IsGfxDevice())
        return nullptr;
    RenderTexture* texture =
        pool->GetTempBuffer(job.width, job.height, 2, job.format, job.isCube ? kTempBufferCubemap : 0, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");
    texture->SetFilterMode(job.format == kRTFormatShadowMap ? 1 : 0);
    // On failure the texture goes back to the pool here, since the caller receives no pointer to
    // release.
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    GfxDevice& device = GetGfxDevice();
    // In wireframe mode casters would leave only their outlines in the depth map. The old mode is
    // restored on both ways out.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    {
        // Puts the device matrices back at the end of this block, including the early return for
        // cube maps.
        DeviceMVPMatricesState saved(device);
        RenderEventsContext* events = job.light != nullptr ? FindLightRenderEvents(*job.light) : nullptr;
        if (job.isCube)
        {
            // Six faces seen from inside the light: back faces are inverted while they draw.
            const bool backface = device.GetUserBackfaceMode();
            device.SetUserBackfaceMode(!backface);
            const Vector3f p(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z);
            // Undoes the one per cent added to the far plane: 10.1 gives a range of 10, and the
            // shader receives 1/10 in w.
            const float range = job.projectionFar / 1.01f;
            SetDeviceBuiltinVector("_LightPositionRange",
                                   Vector4f(p.x, p.y, p.z, range > 0.0f ? 1.0f / range : 0.0f));
            SetDeviceBuiltinVector("_WorldSpaceLightPos0", job.lightPosition);
            for (int face = 0; face < 6; ++face)
            {
                RenderTexture::SetActive(texture, 0, face, 0);
                // Clearing to 1, the farthest depth, makes texels without a caster count as lit.
                device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
                // Runs once per map rather than once per face, after the first clear so that what
                // the command buffers draw is kept.
                if (face == 0 && events != nullptr)
                    events->ExecuteCommandBuffers(kLightEventBeforeShadowMap, context);
                // Set after the command buffers, which may have changed the matrices.
                device.SetProjectionMatrix(job.projection);
                device.SetViewMatrix(job.faceViews[face]);
                SetDeviceBuiltinVector("_ShadowProjectionParams",
                                       Vector4f(0.0f, job.projectionNear, job.projectionFar, 0.0f));
                DrawCasters(job, context);
            }
            device.SetUserBackfaceMode(backface);
            if (events != nullptr)
                events->ExecuteCommandBuffers(kLightEventAfterShadowMap, context);
            // This branch returns early, so it repeats the wireframe reset found at the end of the
            // function.
            device.SetWireframe(wireframe);
            return texture;
        }
        RenderTexture::SetActive(texture);
        device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
        if (events != nullptr)
            events->ExecuteCommandBuffers(kLightEventBeforeShadowMap, context);
        device.SetProjectionMatrix(job.projection);
        device.SetViewMatrix(job.view);
        SetDeviceBuiltinVector("_WorldSpaceLightPos0", job.lightPosition);
        if (job.lightType == kLightDirectional)
        {
            // Scales a bias in world units to clip-space depth. For a far plane of 23 the element
            // is -2/23, so a bias of 0.05 becomes about 0.0043. The normal bias is scaled by the
            // texel size, since coarser maps need a larger offset.
            const float p22 = job.projection.Get(2, 2);
            SetDeviceBuiltinVector("zelva_LightShadowBias",
                                   Vector4f(-job.bias * p22, 1.0f, job.texelSize * job.normalBias, 0.0f));
            // One cascade: the tile keeps a border of one texel.
            device.SetViewport(RectInt(1, 1, job.width - 2, job.height - 2));
        }
        else
        {
            // OpenGL devices keep clip-space depth from -1 to 1: twice the bias.
            const GfxDeviceRenderer renderer = device.GetRenderer();
            const bool openGLDepth = renderer == kGfxRendererOpenGL || renderer == kGfxRendererOpenGLES20 ||
                                     renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
            SetDeviceBuiltinVector("zelva_LightShadowBias",
                                   Vector4f(openGLDepth ? job.bias * 2.0f : job.bias, 0.0f, 0.0f, 0.0f));
        }
        SetDeviceBuiltinVector("_ShadowProjectionParams",
                               Vector4f(0.0f, job.projectionNear, job.projectionFar, 0.0f));
        DrawCasters(job, context);
        if (events != nullptr)
            events->ExecuteCommandBuffers(kLightEventAfterShadowMap, context);
    }
    device.SetWireframe(wireframe);
    return texture;
}

void ReleaseShadowMapImpl(ShadowMapRenderData* data)
{
    // Deletes through the job type the object was allocated as; null is allowed. The drawn texture
    // is not touched.
    delete static_cast<ShadowMapJob*>(data);
}
} // namespace

int ComputeShadowResolutionShift(int lightResolution, int qualityResolution)
{
    // A light value of -1 defers to the quality setting. The result is the number of halvings:
    // resolution 3 gives 0 and keeps the full size, resolution 0 gives 3 and an eighth of it.
    const int resolution = lightResolution == -1 ? qualityResolution : lightResolution;
    // A stored resolution outside 0-3 would shift by a negative amount or past the size.
    return 3 - std::clamp(resolution, 0, 3);
}

int ComputeShadowMapSize(const ShadowMapSizeInputs& in, int resolutionShift)
{
    const bool large = in.videoMemoryMB >= 480.0f;
    const int shift = std::clamp(resolutionShift, 0, 3);
    auto limited = [](uint32_t v, int shiftBy, int minimum, int maximum)
    {
        // The minimum is tested first, so it wins over a smaller device limit and also covers a
        // light with no screen area, whose v is 0. For v = 7295 the next power is 8192; a shift of
        // 1 gives 4096.
        const int size = int(NextPow2(v) >> shiftBy);
        return size < minimum ? minimum : std::min(size, maximum);
    };
    switch (in.lightType)
    {
    case kLightDirectional:
    {
        // 3.8 as its single-precision value, the product taken exactly: 1920 gives 7295.
        const uint32_t v = uint32_t(double(int(std::max(in.cameraWidth, in.cameraHeight))) * double(3.8f));
        return limited(v, shift, 32, std::min(large ? 4096 : 2048, in.maxRenderTextureSize));
    }
    case kLightSpot:
    {
        // A light covering half of a 1920 x 1080 view in both directions gives 2 x 960 = 1920,
        // rounded up to 2048 before the shift.
        const uint32_t v = uint32_t(
            2.0f * std::max(in.screenRectWidth * in.cameraWidth, in.screenRectHeight * in.cameraHeight));
        return limited(v, shift, 16, std::min(large ? 2048 : 1024, in.maxRenderTextureSize));
    }
    case kLightPoint:
    {
        // Lacks the factor of two of spot lights, as the result is the size of one of six faces:
        // the same half-screen light gives 960, rounded up to 1024.
        const uint32_t v =
            uint32_t(std::max(in.screenRectWidth * in.cameraWidth, in.screenRectHeight * in.cameraHeight));
        return limited(v, shift, 16, std::min(large ? 1024 : 512, in.maxCubeMapSize));
    }
    default:
        // Other light types get a fixed size; PrepareShadowMapImpl rejects them before asking.
        return 128;
    }
}

// Builds the volume in which a caster can shade the view. It keeps the frustum planes through
// which light leaves, drops those through which it enters, and closes the gap with planes swept
// from the edges between the two kinds. Normals point into the volume. Returns the number of
// planes written, at most 10. The exclude mask uses the plane order left, right, bottom, top,
// near, far.
int BuildCasterCullingPlanes(const Plane frustum[6], const Vector3f corners[8], int lightType,
                             const Vector3f& lightVector, uint32_t excludeMask, Plane out[10])
{
    enum
    {
        kLeft,
        kRight,
        kBottom,
        kTop,
        kNear,
        kFar
    };
    const bool directional = lightType == kLightDirectional;
    Plane planes[6];
    bool facing[6], usable[6];
    int count = 0;
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = frustum[i];
        usable[i] = true;
        // Light travelling along (0, -1, 0) against a bottom plane with normal (0, 1, 0) gives -1,
        // so the plane is kept: casters below it cannot shade the view. The top plane gives 1 and
        // is dropped, because casters above it can.
        if (directional)
            facing[i] = Dot(lightVector, planes[i].normal) < 0.0f;
        else
        {
            // Signed distance from the light to the plane. A light on the inner side means that
            // anything beyond the plane is farther out than the view and cannot shade it.
            const float g = Dot(lightVector, planes[i].normal) + planes[i].distance;
            facing[i] = g > -0.01f;
            if (facing[i])
            {
                // A light within 0.01 of the plane gives no reliable direction for a swept plane,
                // so the edges of this plane are left out.
                usable[i] = !(g < 0.01f);
                // Moves the plane outwards when the light lies just behind it: with g = -0.004 the
                // distance grows by 0.004 and the light then lies on the plane.
                if (g < 0.0f)
                    planes[i].distance -= g; // through the light
            }
        }
        if (facing[i] && (excludeMask & (1u << i)) == 0 && count < 10)
            out[count++] = planes[i];
    }
    // The edge shared by two planes, as corner indices (bit 0 right, bit 1 top, bit 2 far).
    auto addSilhouette = [&](int a, int b, int c0, int c1)
    {
        // Only an edge between a kept and a dropped plane is on the outline seen from the light.
        if (count >= 10 || facing[a] == facing[b] || !usable[a] || !usable[b])
            return;
        const Vector3f p0 = corners[c0], p1 = corners[c1];
        Vector3f normal;
        if (directional)
        {
            // The plane contains the edge and the light's direction. An edge almost parallel to
            // the light spans no plane and is skipped.
            normal = Cross(p1 - p0, lightVector);
            const float length = Magnitude(normal);
            if (length < 0.001f)
                return;
            normal = normal / length;
        }
        else
        {
            // For a light with a position, the plane runs through the edge and the light itself.
            normal = Cross(p1 - p0, lightVector - p0);
            const float length = Magnitude(normal);
            if (length < 1e-6f)
                return;
            normal = normal / length;
        }
        // The cross product may point either way; both frustum normals point inwards, so their sum
        // tells which side is inside.
        if (Dot(normal, planes[a].normal + planes[b].normal) < 0.0f)
            normal = -normal;
        out[count++] = Plane(normal, -Dot(normal, p0));
    };
    // Side edges in the order left-bottom, bottom-right, right-top, top-left.
    const int sides[4] = {kLeft, kBottom, kRight, kTop};
    // The corners follow the index bits: left-bottom joins corner 0 with the same corner on the
    // far side, 4. The modulo in the loop pairs the last side, top, with left again.
    const int sideEdges[4][2] = {{0, 4}, {1, 5}, {3, 7}, {2, 6}};
    for (int i = 0; i < 4; ++i)
        if ((excludeMask & (1u << sides[i])) == 0)
            addSilhouette(sides[i], sides[(i + 1) % 4], sideEdges[i][0], sideEdges[i][1]);
    // The near and far rims against left, bottom, right and top.
    const int rim[4][2] = {{0, 2}, {0, 1}, {1, 3}, {2, 3}};
    for (int end : {kNear, kFar})
    {
        if ((excludeMask & (1u << end)) != 0)
            continue;
        // Adding 4 sets the far bit, so the near rim's corner pairs serve for the far rim as well.
        const int far = end == kFar ? 4 : 0;
        for (int i = 0; i < 4; ++i)
            addSilhouette(end, sides[i], rim[i][0] + far, rim[i][1] + far);
    }
    return count;
}

void ComputeCascadeSplits(int count, float split2, const Vector3f& split4, float nearPlane,
                          float shadowDistance, float fractions[5], float distances[5])
{
    // Only 1, 2 and 4 cascades exist, so a count of 3 is treated as 2.
    count = count >= 4 ? 4 : (count >= 2 ? 2 : 1);
    fractions[0] = 0.0f;
    if (count == 2)
        fractions[1] = split2;
    else if (count == 4)
    {
        fractions[1] = split4.x;
        fractions[2] = split4.y;
        fractions[3] = split4.z;
    }
    fractions[count] = 1.0f;
    // Fractions run from the near plane to the shadow distance. With near 1, distance 101 and a
    // two-way split at 0.3, the distances are 1, 31 and 101.
    for (int k = 0; k <= count; ++k)
        distances[k] = nearPlane + fractions[k] * (shadowDistance - nearPlane);
    // The entries past the last cascade keep growing by one per cent, so the arrays stay in
    // ascending order and the unused ranges begin beyond the shadow distance: 101 is followed by
    // 102.01.
    for (int k = count + 1; k < 5; ++k)
    {
        fractions[k] = fractions[k - 1] * 1.01f;
        distances[k] = distances[k - 1] * 1.01f;
    }
}

void ComputeShadowMapExtent(int size, int cascadeCount, int& width, int& height)
{
    width = size;
    // Two cascades lie side by side in a map half as high, so 2048 gives 2048 x 1024 with two
    // square tiles. One or four cascades use the full square.
    height = cascadeCount == 2 ? size / 2 : size;
}

void DrawFullScreenFarPlaneQuad(GfxDevice& device, const Camera& camera, const ChannelAssigns* channels)
{
    // Expects a projection that maps 0 to 1 onto the screen, as set by
    // CollectScreenSpaceShadowsWith, and a pass already applied. The flip turns the camera's view
    // space so that points in front have positive z.
    Matrix4x4f flipZ, view;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(&flipZ, &camera.GetWorldToCameraMatrix(), &view);
    const float far = camera.GetFar();
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& corner : corners)
    {
        // Each vertex carries its view-space point on the far plane in the normal. Interpolated
        // over the quad, this gives each pixel a ray from which a shader can rebuild a position
        // out of depth.
        const Vector3f onFar =
            view.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], far)));
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateNormal(onFar.x, onFar.y, onFar.z);
        device.ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device.ImmediateEnd();
}

// Returns a pooled texture that the caller must release, or null. With a camera that is not
// stereo, the shadow map goes back to the pool here and must not be released again; after a null
// return, or with a stereo camera, it still belongs to the caller.
RenderTexture* CollectScreenSpaceShadowsWith(Zelva::Material& collector, Camera& camera,
                                             const VisibleLight& light, RenderTexture* shadowMap,
                                             int shadowType, ShaderLab::ShaderPassContext& context)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr || !IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    const bool soft = shadowType == kShadowSoft && CanUseSoftShadows();
    // The collection pass samples the map itself: depth, native where supported, not soft.
    SetShadowKeywords(context, kLightDirectional, shadowType, false, false);
    RenderTexture* collected = pool->GetTempBuffer(-1, -1, 0, kRTFormatARGB32, 0, 0, 1);
    if (collected == nullptr)
        return nullptr;
    collected->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(collected);
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
    {
        // Restores the camera's matrices at the end of the block, after the quad has been drawn
        // with the full-screen projection.
        DeviceMVPMatricesState saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
        // The map has to be in the global sheet before the collector's pass is applied below,
        // since that pass reads it.
        if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
            sheet->SetTexture(PropertyNameToID("_ShadowMapTexture"), shadowMap);
        RenderEventsContext* events = light.light != nullptr ? FindLightRenderEvents(*light.light) : nullptr;
        if (events != nullptr)
            events->ExecuteCommandBuffers(kLightEventBeforeScreenspaceMask, context);
        // Soft shadows use the sub-shader filtering with 5 x 5 taps when there is one.
        int subShader = 0;
        Shader* shader = dynamic_zelva_object_cast<Shader>(collector.GetShader());
        ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (soft && GetGraphicsCaps().shaderCaps >= 30 && parsed != nullptr)
        {
            const int tag = GetShaderTagID("ShadowmapFilter");
            const int value = GetShaderTagID("PCF_5x5");
            // The first matching sub-shader wins; without a match sub-shader 0 stays selected.
            for (size_t i = 0; i < parsed->GetSubShaderCount(); ++i)
                if (parsed->GetSubShader(i).GetTag(tag) == value)
                {
                    subShader = int(i);
                    break;
                }
        }
        // If the collector has no usable pass nothing is drawn, and the texture is returned with
        // its cleared contents.
        if (parsed != nullptr && size_t(subShader) < parsed->GetSubShaderCount() &&
            parsed->GetSubShader(size_t(subShader)).GetPassCount() > 0)
            if (const ChannelAssigns* channels =
                    collector.SetPassSlow(0, context, keywords, subShader, false))
                DrawFullScreenFarPlaneQuad(device, camera, channels);
        // The map is given back only after the quad that samples it has been drawn.
        if (!camera.GetStereoEnabled() && shadowMap != nullptr)
            pool->ReleaseTempBuffer(shadowMap);
        // The lit passes read the collected texture.
        SetShadowKeywords(context, kLightDirectional, shadowType, true, soft);
        if (events != nullptr)
            events->ExecuteCommandBuffers(kLightEventAfterScreenspaceMask, context);
    }
    return collected;
}

void ComputePointLightFaceMatrices(const Vector3f& position, float range, Matrix4x4f views[6],
                                   Matrix4x4f& projection)
{
    // Rows x, y, z of each face's basis.
    static const float kBases[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    // The translation moves the light to the origin before the basis turns the face. For face 0 a
    // point one unit along +x lands at view z = -1, so that face looks along +x; the others follow
    // as -x, +y, -y, +z and -z.
    for (int face = 0; face < 6; ++face)
    {
        Matrix4x4f basis;
        basis.SetIdentity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                basis.Get(row, column) = kBases[face][row][column];
        Matrix4x4f translate;
        translate.SetTranslate(-position);
        MultiplyMatrices4x4(&basis, &translate, &views[face]);
    }
    // A square view of 90 degrees makes the six faces meet without gaps or overlap. The far plane
    // lies one per cent past the range, so geometry right at the range is not clipped.
    projection.SetPerspective(90.0f, 1.0f, std::min(range * 0.01f, 0.01f), range * 1.01f);
}

int ChoosePointShadowMapFormat()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Takes the first supported format in order of preference. The bound check keeps the index
    // inside the capability table, and -1 tells PrepareShadowMapImpl that no map can be made.
    for (int format : {14, 12, 15})
        if (format < kGraphicsCapsRenderTextureFormatCount && caps.supportsRenderTextureFormat[format])
            return format;
    return -1;
}

int ChooseShadowMapFormat()
{
    // Used for directional and spot lights. The drawing step also compares the format with
    // kRTFormatShadowMap to choose the texture's filter mode.
    return GetGraphicsCaps().supportsNativeShadowMap ? kRTFormatShadowMap : kRTFormatDepth;
}

void InstallShadowMapRendering()
{
    // Starts from the hooks already installed and replaces three of them, so the other entries
    // keep their values.
    ShadowMapHooks hooks = GetShadowMapHooks();
    hooks.prepareShadowMap = &PrepareShadowMapImpl;
    hooks.createAndRenderShadowMap = &CreateAndRenderShadowMapImpl;
    hooks.releaseShadowMap = &ReleaseShadowMapImpl;
    SetShadowMapHooks(hooks);
}
