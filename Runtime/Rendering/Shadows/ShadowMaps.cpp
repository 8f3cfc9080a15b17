/*
 * Renders shadow maps for the directional, spot and point lights of a camera's cull, and can turn
 * a directional map into a screen-space shadow texture. Control arrives through installed hooks:
 * caster culling is scheduled as jobs and finished, then a map is prepared per light, drawn into a
 * pooled texture, and its job object released. Preparing filters the culled casters to those with
 * a shadow-caster pass, picks a size and starts a worker job that computes the matrices. That
 * worker writes into the same object that drawing reads, so drawing and release first wait on its
 * fence. Culling jobs likewise hold addresses inside each light's culling object, which must stay
 * in place until they end.
 */
#include "Runtime/Rendering/Shadows/ShadowMaps.h"

#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CameraView.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/CameraRenderRecord.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderingCommandBuffer.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Math/FrustumHelpers.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// One material slot of a caster that has a shadow-caster pass.
struct ShadowCasterPart
{
    // Taken from the renderer's own mapping of slot to subset, and handed to the batch in place of
    // the slot number.
    int subsetIndex;
    Zelva::Material* material;
    Shader* shader;
    // This index and passIndex were checked against the parsed shader when the part was collected.
    // Drawing looks the pass up again from them without another check.
    int subShaderIndex;
    int passIndex;
};

// A caster: its renderer, bounds, the cascades it may cast into and its parts
// [firstPart, endPart).
struct ShadowCasterRenderer
{
    BaseRenderer* renderer;
    AABB bounds;
    // Bit i set means cascade i draws the caster. It starts as 1, which is also the bit spot maps
    // draw with; the directional set-up narrows or widens it. Cube maps ignore it and use
    // visibleInFace.
    uint32_t cascadeMask;
    // Indices into ShadowMapJob::parts. The range holds at least one part, because a caster that
    // yields none is dropped during preparation.
    int firstPart;
    int endPart;
    // Point lights: inside the frustum of the cube face being drawn.
    bool visibleInFace;
    // The renderer's LOD fade (0 outside a fading LOD group).
    float lodFade;
};

// The prepared map: the shared part the loops read, plus what drawing needs.
struct ShadowMapJob : ShadowMapRenderData
{
    // Size of the whole map, with all cascade tiles included. For a cube map it is the size of one
    // face.
    int width = 0;
    int height = 0;
    int format = kRTFormatDepth;
    int lightType = kLightDirectional;
    int shadowType = kShadowHard;
    int cascadeColumns = 1;
    int cascadeRows = 1;
    int tileWidth = 0;
    int tileHeight = 0;
    // Cascade i covers the fractions from entry i to entry i + 1, which is why four cascades need
    // five entries.
    float splitFractions[5] = {0, 1, 1, 1, 1};
    // Filled for directional lights only, in the first cascadeCount entries. A slice whose fit
    // failed stays in its place with enabled false.
    CascadeSlice slices[4];
    // For a directional light this and the projection copy the first enabled cascade; its drawing
    // uses each slice's own matrices instead.
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f faceViews[6];
    bool isCube = false;
    // Spot and point lights store their position with w = 1. Directional lights store their
    // forward direction with w = 0.
    Vector4f lightPosition;
    float bias = 0.05f;
    float normalBias = 0.4f;
    float projectionNear = 0.0f;
    float projectionFar = 1.0f;
    // The light's record (null for a light made without one), in the render's list.
    const LightRenderData* light = nullptr;
    // The view the map is made for, its render's quality level (null: none) and
    // dynamic-batching switch.
    CameraView* camera = nullptr;
    const QualitySetting* quality = nullptr;
    bool dynamicBatching = true;
    // The set-up job reads the view from this copy and does not go to the camera.
    ShadowCullingContext culling;
    // For directional lights the set-up job rewrites the cascade masks in here, so the list must
    // not be read or changed before the fence is synced.
    std::vector<ShadowCasterRenderer> casters;
    std::vector<ShadowCasterPart> parts;
    // The casters within the camera's shadow frustum (directional lights).
    MinMaxAABB casterBounds;
    // Sync this before reading anything the set-up job writes and before deleting the object.
    JobFence setupFence;
};

// Smears the highest set bit of v - 1 into all lower bits and adds one. 7295 becomes 8192 and 4096
// stays 4096; anything above 2^31 wraps to 0.
uint32_t NextPow2(uint32_t v)
{
    if (v == 0)
        return 0;
    // Without this step an exact power of two would double: 4096 would come out as 8192.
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
        // Half scale plus half offset: -1 maps to 0, 0 to 0.5 and 1 to 1.
        m.Get(i, i) = 0.5f;
        m.Get(i, 3) = 0.5f;
    }
    return m;
}

// The test is a negated "min <= max on every axis", so a box with a NaN coordinate counts as
// empty, while a box shrunk to a single point does not.
bool BoundsEmpty(const MinMaxAABB& box)
{
    return !(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z);
}

// The index bits choose the side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is therefore
// (high.x, low.y, high.z).
void BoxCorners(const Vector3f& low, const Vector3f& high, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z);
}

// The shadow-caster pass of each material slot of the renderer: the material's shader and
// its active sub-shader, or with a replacement shader the sub-shader the replacement rule
// picks (no match skips the slot).
void CollectCasterParts(BaseRenderer& renderer, Shader* replacement, int replacementTag,
                        std::vector<ShadowCasterPart>& parts)
{
    // A slot that fails a check adds nothing. The caller compares the size of `parts` before and
    // after to learn whether the renderer can cast at all.
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
    {
        Zelva::Material* material =
            PPtr<Zelva::Material>::FromInstanceID(renderer.GetMaterial(slot).GetInstanceID());
        if (material == nullptr)
            continue;
        Shader* materialShader = dynamic_zelva_object_cast<Shader>(material->GetShader());
        Shader* shader = replacement != nullptr ? replacement : materialShader;
        ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
            continue;
        int subShaderIndex = parsed->GetActiveSubShaderIndex();
        if (replacement != nullptr)
        {
            // With no replacement tag there is nothing to look up on the material, and -1 stands
            // for "no override".
            const int overrideValue = replacementTag >= 0 ? material->GetOverrideTag(replacementTag) : -1;
            subShaderIndex =
                ReplacementSubShaderIndex(materialShader, replacement, replacementTag, overrideValue);
            // A negative index means no sub-shader matched. The upper check keeps GetSubShader
            // below within its range.
            if (subShaderIndex < 0 || size_t(subShaderIndex) >= parsed->GetSubShaderCount())
                continue;
        }
        ShaderLab::SubShader& subShader = parsed->GetSubShader(size_t(subShaderIndex));
        const int pass = subShader.GetShadowCasterPassIndex();
        // The sub-shader must both be marked as casting and name a pass that exists; the pass
        // index is used later without being checked again.
        if (!subShader.CastsShadows() || pass < 0 || size_t(pass) >= subShader.GetPassCount())
            continue;
        parts.push_back({renderer.GetSubsetIndex(slot), material, shader, subShaderIndex, pass});
    }
}

// The rotation part of the light's transform: right, up and forward axes in columns 0-2.
Matrix4x4f LightRotation(const VisibleLight& light)
{
    // The columns of the inverted matrix still carry the light's scale, so x and y are normalised
    // before use. The third axis is taken from light.forward, not from the matrix.
    Matrix4x4f lightToWorld;
    Matrix4x4f::Invert_Full(light.worldToLocal, lightToWorld);
    const Vector3f x =
        Normalize(Vector3f(lightToWorld.Get(0, 0), lightToWorld.Get(1, 0), lightToWorld.Get(2, 0)));
    const Vector3f y =
        Normalize(Vector3f(lightToWorld.Get(0, 1), lightToWorld.Get(1, 1), lightToWorld.Get(2, 1)));
    Matrix4x4f rotation;
    rotation.SetPositionAndOrthoNormalBasis(Vector3f(0.0f, 0.0f, 0.0f), x, y, Normalize(light.forward));
    return rotation;
}

// A spot light's view: scale (1, 1, -1) x the light's world-to-local matrix without scale.
Matrix4x4f SpotLightView(const VisibleLight& light)
{
    Matrix4x4f lightToWorld = LightRotation(light);
    // LightRotation returns a matrix at the origin, so the position has to be put in before
    // inverting.
    lightToWorld.SetPosition(light.position);
    Matrix4x4f worldToLight, flipZ, view;
    Matrix4x4f::Invert_Full(lightToWorld, worldToLight);
    // The light looks along its local +z while the projection expects depth along -z. A point 5
    // units in front of the light gets view z = -5.
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(&flipZ, &worldToLight, &view);
    return view;
}

// Cotangent of half the spot angle: 90 degrees gives 1, 60 degrees gives about 1.73. When the
// tangent is not positive, as for an angle of 0, it falls back to 1, the value for 90 degrees.
float SpotCotangent(const VisibleLight& light)
{
    const float tangent = std::tan(light.spotAngle * 0.5f * 3.14159265358979f / 180.0f);
    return tangent > 0.0f ? 1.0f / tangent : 1.0f;
}

void SetupSpotSlice(ShadowMapJob& job, const VisibleLight& light)
{
    job.view = SpotLightView(light);
    // Near sits at 4 % of the range: a range of 10 gives depths from 0.4 to 10.
    job.projectionNear = light.range * 0.04f;
    job.projectionFar = light.range;
    job.projection.SetPerspectiveCotan(SpotCotangent(light), job.projectionNear, job.projectionFar);
    job.lightPosition = Vector4f(light.position.x, light.position.y, light.position.z, 1.0f);
}

// The caster planes of a light for the camera's view up to the shadow distance.
int CasterPlanesForLight(const ShadowCullingContext& context, const VisibleLight& light, Plane out[10])
{
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // Corner order is bit 0 right, bit 1 top, bit 2 far, the order BuildCasterCullingPlanes
        // indexes its edges by.
        const Vector3f clip(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
        Vector3f world(0.0f, 0.0f, 0.0f);
        const Matrix4x4f& m = context.clipToWorld;
        const float w = m.Get(3, 0) * clip.x + m.Get(3, 1) * clip.y + m.Get(3, 2) * clip.z + m.Get(3, 3);
        // The perspective divide is done by hand here. When w is too close to zero to divide by,
        // the corner keeps the world origin.
        if (std::fabs(w) > 1e-7f)
            world = m.MultiplyPoint3(clip) / w;
        // Far corners are pulled toward the eye to the shadow distance: a distance of 50 with a
        // far plane of 200 moves them to a quarter of the way. Orthographic corners do not lie on
        // rays through the eye, so they are left where they are.
        if (!context.orthographic && (i & 4) != 0)
            world = context.eyePosition + (world - context.eyePosition) * context.shadowDistanceOverFar;
        corners[i] = world;
    }
    // BuildCasterCullingPlanes reads this argument as a direction for directional lights and as a
    // position for the others, so the two must be chosen by the same type test.
    const Vector3f lightVector = light.type == kLightDirectional ? light.forward : light.position;
    return BuildCasterCullingPlanes(context.shadowCullPlanes, corners, light.type, lightVector, 0, out);
}

// Directional light: one slice per cascade in the atlas, each slot of a disabled cascade
// holding the first enabled cascade's matrix, then the casters narrowed to their cascades.
void SetupDirectionalCascades(ShadowMapJob& job, const VisibleLight& light, const MinMaxAABB& casterBounds)
{
    const QualitySetting* quality = job.quality;
    CascadeFitSettings settings;
    // Without a quality level the sphere fit (projection 1) is used, with no near-plane offset.
    settings.projection = quality != nullptr ? quality->shadowProjection : 1;
    settings.nearPlaneOffset = quality != nullptr ? quality->shadowNearPlaneOffset : 0.0f;
    settings.cascadeCount = job.cascadeCount;
    // The atlas is 1 x 1, 2 x 1 or 2 x 2 tiles for 1, 2 or 4 cascades. With two cascades a 2048 x
    // 1024 map gives two tiles of 1024 x 1024.
    job.cascadeColumns = job.cascadeCount >= 2 ? 2 : 1;
    job.cascadeRows = job.cascadeCount == 4 ? 2 : 1;
    job.tileWidth = job.width / job.cascadeColumns;
    job.tileHeight = job.height / job.cascadeRows;
    settings.tileWidth = job.tileWidth;
    settings.tileHeight = job.tileHeight;
    const Matrix4x4f rotation = LightRotation(light);
    int firstEnabled = -1;
    // All four slots are reset, not just those in use. A squared radius of minus infinity means
    // that no point can have a smaller squared distance, so an unused sphere contains nothing.
    for (int i = 0; i < 4; ++i)
    {
        job.splitSpheres[i] = Vector4f(0.0f, 0.0f, 0.0f, -INFINITY);
        job.worldToShadow[i] = Matrix4x4f();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                job.worldToShadow[i].Get(r, c) = 0.0f;
    }
    for (int i = 0; i < job.cascadeCount; ++i)
    {
        CascadeSlice& slice = job.slices[i];
        // A failed fit leaves the zero matrix and empty sphere in the slot; the matrix is replaced
        // further down if another cascade succeeded.
        if (!SetupCascadeSlice(job.culling, casterBounds, job.receiverBounds, job.splitFractions, i, settings,
                               rotation, slice))
            continue;
        // Must match the tile placement in CreateAndRenderShadowMapImpl, or receivers would read
        // another cascade's tile. Cascade 3 of 4 lands in column 1, row 1.
        const int column = i % job.cascadeColumns, row = i / job.cascadeColumns;
        Matrix4x4f atlas;
        atlas.SetIdentity();
        // Scales the slice's [0, 1] texture space down to one tile and shifts it there. For
        // cascade 1 of 2, x becomes 0.5 * x + 0.5 and y is unchanged.
        atlas.Get(0, 0) = 1.0f / float(job.cascadeColumns);
        atlas.Get(1, 1) = 1.0f / float(job.cascadeRows);
        atlas.Get(0, 3) = float(column) / float(job.cascadeColumns);
        atlas.Get(1, 3) = float(row) / float(job.cascadeRows);
        // The atlas matrix is the left factor, so it applies after the slice's own world-to-shadow
        // transform.
        MultiplyMatrices4x4(&atlas, &slice.worldToShadow, &job.worldToShadow[i]);
        // The w component holds the radius squared, so it can be compared with a squared distance
        // without a root.
        job.splitSpheres[i] = Vector4f(slice.splitCenter.x, slice.splitCenter.y, slice.splitCenter.z,
                                       slice.splitRadius * slice.splitRadius);
        if (firstEnabled < 0)
            firstEnabled = i;
    }
    // With no cascade enabled the matrices stay zero, and drawing later gives the light no map.
    if (firstEnabled >= 0)
        for (int i = 0; i < 4; ++i)
            if (i >= job.cascadeCount || !job.slices[i].enabled)
                job.worldToShadow[i] = job.worldToShadow[firstEnabled];

    std::vector<ShadowCasterCascades> cascades(job.casters.size());
    // The current mask is copied in too, because the assignment returns early in one case and then
    // leaves the masks as they came.
    for (size_t i = 0; i < job.casters.size(); ++i)
        cascades[i] = {job.casters[i].bounds, job.casters[i].cascadeMask};
    AssignCastersToCascades(cascades.data(), int(cascades.size()), job.slices, job.cascadeCount, rotation,
                            Normalize(light.forward), job.culling, settings.projection);
    for (size_t i = 0; i < job.casters.size(); ++i)
        job.casters[i].cascadeMask = cascades[i].cascadeMask;
    // When nothing could be fitted this falls back to slice 0 just to have an entry to read; the
    // map is not drawn in that case.
    const CascadeSlice& first = job.slices[firstEnabled >= 0 ? firstEnabled : 0];
    job.view = first.view;
    job.projection = first.projection;
    job.projectionNear = first.projectionNear;
    job.projectionFar = first.projectionFar;
    job.lightPosition = Vector4f(light.forward.x, light.forward.y, light.forward.z, 0.0f);
}

// A spot light's frustum as planes: scale (1, 1, -1) x perspective (cotangent of half the
// angle, near 0.0001, far the range) x the light's world-to-local matrix without scale.
void SpotCasterPlanes(const VisibleLight& light, Plane planes[6])
{
    const Matrix4x4f view = SpotLightView(light);
    Matrix4x4f projection, clip;
    // The near distance is much smaller than the 4 % of the range used for drawing, so this volume
    // also takes in casters very close to the light.
    projection.SetPerspectiveCotan(SpotCotangent(light), 0.0001f, light.range);
    MultiplyMatrices4x4(&projection, &view, &clip);
    ExtractProjectionPlanes(clip, planes);
}

// Static lightmap indices from here up are markers, not lightmaps.
constexpr uint16_t kFirstLightmapMarker = 0xFFFE;

// A caster's LOD fade, as scene culling gives it to visible renderers.
float CasterLODFade(const SceneCullingParameters& parameters, const SceneNode& node)
{
    // A zero mask marks a renderer outside any LOD group. Missing LOD data, or a set or group
    // index past its end, is also treated as not fading.
    if (node.lodMask == 0 || parameters.lodData == nullptr || node.lodDataSet >= parameters.lodDataCount)
        return 0.0f;
    const LODDataRecord& lod = parameters.lodData[node.lodDataSet];
    if (lod.fades == nullptr || lod.selectedMasks == nullptr || node.lodGroupIndex >= lod.count)
        return 0.0f;
    return ComputeRendererLODFade(uint32_t(node.lodMask), lod.selectedMasks[node.lodGroupIndex],
                                  lod.fades[node.lodGroupIndex]);
}

} // namespace

// The caster culling's parts that ShadowedLight holds (outside an anonymous namespace: the
// light, which LightCulling.h names, holds them).
// What every range of a light's caster culling reads.
struct CasterCullSetup
{
    const VisibleLight* light = nullptr;
    // Sized to the limit BuildCasterCullingPlanes keeps; only the first planeCount entries are
    // filled.
    Plane planes[10];
    int planeCount = 0;
    Plane spotPlanes[6];
    SceneCullingParameters nodeParameters;
    // A mixed-mode light whose cull asks for it: lightmapped renderers cast no shadow.
    bool excludeLightmapped = false;
    // A directional light of an occlusion-culled view: the occlusion module decides which
    // casters can throw a visible shadow (through the light's query), not the caster planes.
    IUmbra* umbra = nullptr;
    // Non-null selects the occlusion path in the range jobs. ReleaseOcclusion clears it together
    // with the owning pointer, so neither outlives the workspace.
    const UmbraShadowCasterWorkspace* workspace = nullptr;
    // Written by the query job and read by the range jobs. The fence between them is what makes
    // the value ready in time.
    int lightQueryValue = 0;
};

// The shadow-caster query of one directional light: run as its own job before the ranges.
struct CasterOcclusionQuery
{
    IUmbra* umbra = nullptr;
    UmbraShadowCasterWorkspace* workspace = nullptr;
    int queryFlags = 0;
    const UmbraOcclusionData* data = nullptr;
    const UmbraSceneBuffer* portalStates = nullptr;
    Vector3f lightDirection = Vector3f(0.0f, 0.0f, 0.0f);
    const RendererCullData* lists = nullptr;
    // Two entries per renderer, minimum then maximum, list after list. It is a member so that the
    // storage stays with the query.
    std::vector<Vector3f> pointPairs;
    // Where the query job stores its result for the range jobs.
    CasterCullSetup* setup = nullptr;
};

// Every renderer's bounds of the five lists as (min, max) pairs, then the query.
static void CasterOcclusionQueryJob(void* userData)
{
    // Runs on a worker. It reads the renderer lists and writes only its own point array and the
    // setup's lightQueryValue.
    CasterOcclusionQuery& query = *static_cast<CasterOcclusionQuery*>(userData);
    query.pointPairs.clear();
    for (int l = 0; l < kCullListCount; ++l)
        for (int i = 0; i < query.lists[l].count; ++i)
        {
            const AABB& bounds = query.lists[l].bounds[i];
            query.pointPairs.push_back(bounds.GetMin());
            query.pointPairs.push_back(bounds.GetMax());
        }
    // The count passed is in boxes, not points: three renderers give six points and a count of 3.
    query.setup->lightQueryValue = query.umbra->QueryShadowCasterVisibility(
        query.workspace, query.queryFlags, query.data, query.portalStates, query.lightDirection,
        query.pointPairs.data(), int(query.pointPairs.size() / 2));
}

// A caster the culling kept: its renderer, bounds and LOD fade.
struct CulledCaster
{
    BaseRenderer* renderer;
    AABB bounds;
    float lodFade;
};

// One renderer list's ranges: each writes the indices it keeps at its own start.
struct CasterCullList
{
    const CasterCullSetup* setup = nullptr;
    const RendererCullData* list = nullptr;
    // One array of ranges and one of kept counts, indexed alike. Each job writes only its own
    // count, so no lock is needed.
    JobRange ranges[16];
    int keptCounts[16] = {};
    int rangeCount = 0;
    // Sized to the whole list before the jobs start. After they finish it has gaps between the
    // ranges, which FinishCasterCulling closes.
    std::vector<int> kept;
};

namespace
{
// Culls one range of a list in two stages: a broad test against planes or the occlusion query,
// then per-renderer rules on what is left. Calls for different ranges run side by side, sharing a
// read-only setup.
void CullCasterRange(void* userData, unsigned rangeIndex)
{
    CasterCullList& cull = *static_cast<CasterCullList*>(userData);
    const CasterCullSetup& setup = *cull.setup;
    const VisibleLight& light = *setup.light;
    const JobRange& range = cull.ranges[rangeIndex];
    // A range can keep at most its own size, so writing from its own start index never reaches the
    // next range's part of the array.
    int* out = cull.kept.data() + range.startIndex;
    int candidates = 0;
    if (setup.workspace != nullptr)
    {
        // All indices of the range are offered to the occlusion module, which returns how many
        // remain; the survivors are read back from the same array.
        for (unsigned i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
            out[candidates++] = int(i);
        candidates = setup.umbra->CullShadowCasters(setup.workspace, cull.list->bounds, out, candidates,
                                                    setup.lightQueryValue);
    }
    else
    {
        for (unsigned i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
            if (IntersectAABBPlanes(cull.list->bounds[i], setup.planes, setup.planeCount))
                out[candidates++] = int(i);
    }
    // Compacts in place: count never passes k, so an entry is always read before its position is
    // overwritten.
    int count = 0;
    for (int k = 0; k < candidates; ++k)
    {
        const int i = out[k];
        const SceneNode& node = cull.list->nodes[i];
        const AABB& bounds = cull.list->bounds[i];
        // The scene's node test (layer, presence, LOD selection) with the layers the light
        // reaches, then the renderer must cast shadows.
        if (!SceneNodePassesNodeTest(setup.nodeParameters, node) ||
            node.renderer->GetShadowCastingMode() == kShadowCastingOff)
            continue;
        // An index below the marker values means the renderer has a real baked lightmap.
        if (setup.excludeLightmapped && node.renderer->GetLightmapIndex() < kFirstLightmapMarker)
            continue;
        if (light.type == kLightPoint)
        {
            // Treats the box as a sphere around its centre. A range of 10 and an extent of (3, 4,
            // 0) give a reach of 15. Squares are compared to spare a root; the test may keep a box
            // that just misses the light, but does not drop one that touches it.
            const float reach = light.range + Magnitude(bounds.GetExtent());
            if (SqrMagnitude(bounds.GetCenter() - light.position) > reach * reach)
                continue;
        }
        else if (light.type == kLightSpot && !IntersectAABBPlanes(bounds, setup.spotPlanes, 6))
            continue;
        out[count++] = i;
    }
    cull.keptCounts[rangeIndex] = count;
}

} // namespace

// A shadowed light of a camera's cull: its caster culling and what it found.
struct ShadowedLight
{
    // Borrowed from the cull results' light list, which must keep the light in place while this
    // object is in use.
    const VisibleLight* visibleLight = nullptr;
    ShadowCullingContext context;
    CasterCullSetup setup;
    // The running jobs are given the addresses of these entries.
    CasterCullList lists[kCullListCount];
    JobFence fences[kCullListCount];
    CasterOcclusionQuery occlusion;
    JobFence occlusionFence;
    // In list order; filled when the jobs are finished.
    std::vector<CulledCaster> casters;
    // Set as the last step of FinishCasterCulling. Until then `casters` must not be read.
    bool finished = false;

    ShadowedLight() = default;
    // Copying is forbidden because the lists, the query and the jobs hold pointers to members of
    // this very object; a copy's pointers would still lead to the original.
    ShadowedLight(const ShadowedLight&) = delete;
    ShadowedLight& operator=(const ShadowedLight&) = delete;
    ~ShadowedLight()
    {
        // The range jobs read the occlusion workspace, so they must end before it is destroyed.
        for (JobFence& fence : fences)
            SyncFence(fence);
        ReleaseOcclusion();
    }
    // The range jobs must already be finished when this is called. Calling it twice does nothing
    // the second time, as happens when FinishCasterCulling ran and the destructor follows.
    void ReleaseOcclusion()
    {
        // The query job may still be using the workspace, whether or not range jobs were scheduled
        // after it.
        SyncFence(occlusionFence);
        if (occlusion.workspace != nullptr)
            occlusion.umbra->DestroyShadowCasterWorkspace(occlusion.workspace);
        occlusion.workspace = nullptr;
        setup.workspace = nullptr;
    }
};

namespace
{
// Starts the range jobs of every renderer list that has entries.
void ScheduleCasterCulling(ShadowedLight& shadowed, const CullResults& results, const VisibleLight& light,
                           const CameraView& camera, const ShadowCullingContext& context)
{
    shadowed.visibleLight = &light;
    CasterCullSetup& setup = shadowed.setup;
    setup.light = &light;
    setup.planeCount = CasterPlanesForLight(context, light, setup.planes);
    // A caster must be on a layer that both the camera and the light accept.
    setup.nodeParameters.cullingMask = camera.GetCullingMask() & light.cullingMask;
    // LOD selection is taken from the camera's cull, so shadows come from the same LOD level the
    // camera chose.
    setup.nodeParameters.lodData = results.parameters.lodData;
    setup.nodeParameters.lodDataCount = results.parameters.lodDataCount;
    setup.excludeLightmapped = results.parameters.excludeLightmappedShadowCasters && light.data != nullptr &&
                               light.data->BakeLightmappingMode() == 1;
    if (light.type == kLightSpot)
        SpotCasterPlanes(light, setup.spotPlanes);
    // The query is made here, on the main thread, before any of the light's jobs.
    IUmbra* umbra = GetIUmbra();
    // If any condition fails, or no workspace can be created, setup.workspace stays null and the
    // range jobs use the caster planes.
    if (light.type == kLightDirectional && results.useOcclusion &&
        results.parameters.occlusionData != nullptr && umbra != nullptr)
        if (UmbraShadowCasterWorkspace* workspace = umbra->CreateShadowCasterWorkspace())
        {
            CasterOcclusionQuery& query = shadowed.occlusion;
            query.umbra = umbra;
            query.workspace = workspace;
            query.queryFlags = results.parameters.occlusionQueryOption;
            query.data = results.parameters.occlusionData;
            query.portalStates = results.parameters.occlusionBuffer;
            // Negated, so this vector points from the scene toward the light.
            query.lightDirection = -light.forward;
            query.lists = results.parameters.renderers;
            query.setup = &setup;
            setup.umbra = umbra;
            // Set before any job is scheduled, since the range jobs choose their path by this
            // pointer.
            setup.workspace = workspace;
            ScheduleJobFence(shadowed.occlusionFence, &CasterOcclusionQueryJob, &query);
        }
    for (int l = 0; l < kCullListCount; ++l)
    {
        CasterCullList& cull = shadowed.lists[l];
        cull.setup = &setup;
        cull.list = &results.parameters.renderers[l];
        // An empty list keeps a range count of zero, so finishing finds nothing to gather from it.
        if (cull.list->count <= 0)
            continue;
        // Must happen before scheduling: the jobs write through the data pointer, and a later
        // resize could move it.
        cull.kept.resize(size_t(cull.list->count));
        cull.rangeCount =
            int(ConfigureBlockRangesWithMinCount(cull.ranges, unsigned(cull.list->count), 4096));
        // With occlusion the ranges wait for the query, because they need its returned value and
        // the workspace it filled.
        if (setup.workspace != nullptr)
            ScheduleJobForEachFenceDepends(shadowed.fences[l], &CullCasterRange, &cull,
                                           unsigned(cull.rangeCount), shadowed.occlusionFence, nullptr);
        else
            ScheduleJobForEachFence(shadowed.fences[l], &CullCasterRange, &cull, unsigned(cull.rangeCount),
                                    nullptr);
    }
}

// Waits for the jobs, moves each list's kept indices together, tells the engine-wide
// shadow-caster callbacks, and keeps the survivors with their bounds and LOD fades, in list
// order.
void FinishCasterCulling(ShadowedLight& shadowed, const CullResults& results)
{
    // All lists are waited for before the occlusion workspace goes, since range jobs of any list
    // may be reading it.
    for (JobFence& fence : shadowed.fences)
        SyncFence(fence);
    shadowed.ReleaseOcclusion();
    IndexList culled[kCullListCount];
    for (int l = 0; l < kCullListCount; ++l)
    {
        CasterCullList& cull = shadowed.lists[l];
        // Example: range 0 starts at 0 and kept 3, range 1 starts at 4096 and kept 2; the second
        // pair moves to positions 3 and 4. `size` never exceeds the source's start, so no entry
        // still to be moved is overwritten.
        int size = 0;
        for (int r = 0; r < cull.rangeCount; ++r)
        {
            const int* from = cull.kept.data() + cull.ranges[r].startIndex;
            std::copy(from, from + cull.keptCounts[r], cull.kept.data() + size);
            size += cull.keptCounts[r];
        }
        // The index list only borrows this memory, so it is valid until `kept` is freed at the end
        // of this function.
        culled[l].indices = cull.kept.data();
        culled[l].size = size;
        culled[l].reservedSize = int(cull.kept.size());
    }
    // Called once per light, after the gaps are closed and while the index arrays still exist.
    GlobalCallbacks::Get().shadowCastersCulled.Invoke(culled, results.parameters.renderers);
    shadowed.casters.clear();
    for (int l = 0; l < kCullListCount; ++l)
    {
        CasterCullList& cull = shadowed.lists[l];
        for (int k = 0; k < culled[l].size; ++k)
        {
            const int i = culled[l].indices[k];
            const SceneNode& node = cull.list->nodes[i];
            shadowed.casters.push_back(
                {node.renderer, cull.list->bounds[i], CasterLODFade(results.parameters, node)});
        }
        // Swapping with an empty vector gives the memory back; clear() would keep the capacity for
        // as long as the light lives.
        std::vector<int>().swap(cull.kept);
    }
    shadowed.finished = true;
}

// The shadowed lights of one cull, owned by the cull results.
struct ShadowCasterCulling
{
    // Held by pointer so that growing the vector does not move a light whose jobs are already
    // running and whose address a VisibleLight stores.
    std::vector<std::unique_ptr<ShadowedLight>> lights;
};

// A light gets a shadow map in this frame only when it casts shadows into the view, the
// quality level has shadows for spot and point lights, and the camera can do shadows.
void ScheduleCasterCullingImpl(CullResults& results, const CameraView& camera)
{
    // Dropping the last reference to the previous set destroys its lights, and their destructors
    // wait for jobs still running.
    results.shadowCasterCulling.reset();
    if (!camera.CalculateCanDoShadows())
        return;
    const QualitySetting* quality = ViewQuality(camera);
    auto owner = std::make_shared<ShadowCasterCulling>();
    ShadowCullingContext context;
    bool contextReady = false;
    for (VisibleLight& light : results.visibleLights.lights)
    {
        // Cleared before the checks, so a light that is turned down here has no culling attached.
        // PrepareShadowMapImpl then culls for it on the spot.
        light.shadowedLight = nullptr;
        if (!light.hasShadows || !light.castsShadowsInView || !light.lightsView || light.data == nullptr)
            continue;
        if (light.type != kLightDirectional && (quality == nullptr || quality->shadows == 0))
            continue;
        if (light.type != kLightDirectional && light.type != kLightSpot && light.type != kLightPoint)
            continue;
        // The context depends on the camera alone. It is worked out for the first accepted light
        // and copied to the others, and not at all when no light qualifies.
        if (!contextReady)
        {
            SetupShadowCullingContext(camera, camera.GetCameraToWorldMatrix().GetPosition(), context);
            contextReady = true;
        }
        owner->lights.push_back(std::make_unique<ShadowedLight>());
        ShadowedLight& shadowed = *owner->lights.back();
        shadowed.context = context;
        // Passes the light's own copy of the context, not the local one.
        ScheduleCasterCulling(shadowed, results, light, camera, shadowed.context);
        light.shadowedLight = &shadowed;
    }
    // With no lights the results keep a null pointer, which FinishCasterCullingImpl takes as
    // nothing to do.
    if (!owner->lights.empty())
        results.shadowCasterCulling = owner;
}

void FinishCasterCullingImpl(CullResults& results)
{
    // The stored pointer must be one made by ScheduleCasterCullingImpl, since the cast does not
    // check the type.
    auto* owner = static_cast<ShadowCasterCulling*>(results.shadowCasterCulling.get());
    if (owner == nullptr)
        return;
    for (std::unique_ptr<ShadowedLight>& light : owner->lights)
        FinishCasterCulling(*light, results);
}

// The set-up job: the light's view and projection (cube faces, the spot frustum or the
// directional cascades) and the receivers' world-to-shadow matrices.
void ShadowMapSetupJob(void* userData)
{
    // Runs on a worker. Between scheduling and the sync of setupFence the job object belongs to
    // this function.
    ShadowMapJob& job = *static_cast<ShadowMapJob*>(userData);
    const VisibleLight& light = *job.visibleLight;
    if (light.type == kLightDirectional)
    {
        // The cascades fill every matrix slot themselves, so the shared code at the end is
        // skipped.
        SetupDirectionalCascades(job, light, job.casterBounds);
        return;
    }
    if (light.type == kLightSpot)
        SetupSpotSlice(job, light);
    else
    {
        ComputePointLightFaceMatrices(light.position, light.range, job.faceViews, job.projection);
        // The common view and the world-to-shadow matrices use face 0; drawing takes each face's
        // own view.
        job.view = job.faceViews[0];
        // These repeat the depths ComputePointLightFaceMatrices builds into the projection and
        // must change together with it. A range of 10 gives 0.01 and 10.1; a range of 0.5 gives a
        // near of 0.005.
        job.projectionNear = std::min(light.range * 0.01f, 0.01f);
        job.projectionFar = light.range * 1.01f;
        job.lightPosition = Vector4f(light.position.x, light.position.y, light.position.z, 1.0f);
    }
    Matrix4x4f clipFromWorld;
    MultiplyMatrices4x4(&job.projection, &job.view, &clipFromWorld);
    const Matrix4x4f texture = ShadowTextureMatrix();
    // Order of application to a world point, right to left: view, projection, then the move from
    // [-1, 1] to [0, 1].
    MultiplyMatrices4x4(&texture, &clipFromWorld, &job.worldToShadow[0]);
    // There is only one map, so every cascade slot reads it the same way.
    for (int i = 1; i < 4; ++i)
        job.worldToShadow[i] = job.worldToShadow[0];
}

// Returns null when the light needs no map or cannot have one. Otherwise the caller gets an object
// that must go through ReleaseShadowMapImpl. It keeps pointers to the light and the camera, so
// both must outlive it.
ShadowMapRenderData* PrepareShadowMapImpl(CullResults& results, CameraView* camera, const VisibleLight& light,
                                          const MinMaxAABB& receiverBounds)
{
    if (BoundsEmpty(receiverBounds) || light.data == nullptr || !IsGfxDevice())
        return nullptr;
    if (light.type != kLightDirectional && light.type != kLightSpot && light.type != kLightPoint)
        return nullptr;
    // Checked up front because the format chooser returns -1 when nothing fits, and that value
    // must not end up in job->format.
    if (light.type == kLightPoint &&
        (!GetGraphicsCaps().supportsRenderToCubemap || ChoosePointShadowMapFormat() < 0))
        return nullptr;
    if (camera == nullptr)
        return nullptr;

    // Every return of null from here on deletes the job itself. No worker knows of it yet, so
    // those paths have no fence to wait for.
    ShadowMapJob* job = new ShadowMapJob();
    job->visibleLight = &light;
    job->light = light.data;
    job->receiverBounds = receiverBounds;
    job->lightType = light.type;
    const ShadowSettings& settings = light.data->shadows;
    job->bias = settings.m_Bias;
    job->normalBias = settings.m_NormalBias;
    job->shadowType = settings.m_Type;
    job->camera = camera;
    job->quality = ViewQuality(*camera);
    job->dynamicBatching = camera->GetRenderRecord().dynamicBatching;
    SetupShadowCullingContext(*camera, camera->GetCameraToWorldMatrix().GetPosition(), job->culling);

    // Cascades only for a directional light seen in perspective, and only where the map is
    // collected into screen space (the receivers then never sample across tiles).
    const QualitySetting* quality = job->quality;
    // Quality values are brought down to 1, 2 or 4 cascades: a setting of 3 gives 2, and one of 8
    // gives 4.
    job->cascadeCount = 1;
    if (light.type == kLightDirectional && !camera->GetOrthographic() && UsesScreenSpaceShadows() &&
        quality != nullptr)
        job->cascadeCount = quality->shadowCascades >= 4 ? 4 : (quality->shadowCascades >= 2 ? 2 : 1);
    ComputeCascadeSplits(job->cascadeCount, quality != nullptr ? quality->shadowCascade2Split : 1.0f / 3.0f,
                         quality != nullptr ? quality->shadowCascade4Split : Vector3f(0.0667f, 0.2f, 0.4667f),
                         job->culling.cameraNear, job->culling.shadowDistance, job->splitFractions,
                         job->splitDistances);

    // Casters: what the camera's cull found for this light (or, for a light it did not
    // prepare, culled now), then those whose materials have a shadow-caster pass.
    std::vector<CulledCaster> culledNow;
    // Points either at the light's stored result or at culledNow, which is why culledNow is
    // declared outside the branch.
    const std::vector<CulledCaster>* culled = nullptr;
    // A culling that is scheduled but not finished is not used, since its caster list is still
    // empty.
    if (light.shadowedLight != nullptr && light.shadowedLight->finished)
        culled = &light.shadowedLight->casters;
    else
    {
        // The local object is finished before it leaves scope, and only its caster list is taken
        // over. Finishing also runs the engine-wide callbacks for this light.
        ShadowedLight now;
        ScheduleCasterCulling(now, results, light, *camera, job->culling);
        FinishCasterCulling(now, results);
        culledNow.swap(now.casters);
        culled = &culledNow;
    }
    // Stays at its initial value for spot and point lights, whose depth range comes from the
    // light's range.
    MinMaxAABB casterBounds;
    for (const CulledCaster& caster : *culled)
    {
        const int before = int(job->parts.size());
        CollectCasterParts(*caster.renderer, results.replacementShader, results.replacementTag, job->parts);
        // No slot had a usable shadow-caster pass, so the renderer is left out altogether.
        if (int(job->parts.size()) == before)
            continue;
        // Starts with cascade bit 0 and visible in the face. Cascade set-up and the cube loop
        // overwrite these where they apply.
        job->casters.push_back(
            {caster.renderer, caster.bounds, 1u, before, int(job->parts.size()), true, caster.lodFade});
        // Only casters within the camera's shadow frustum decide a directional map's depth.
        if (light.type == kLightDirectional &&
            IntersectAABBPlanes(caster.bounds, job->culling.shadowCullPlanes, 6))
            casterBounds.Encapsulate(MinMaxAABB(caster.bounds));
    }
    if (job->casters.empty())
    {
        delete job;
        return nullptr;
    }

    const GraphicsCaps& caps = GetGraphicsCaps();
    ShadowMapSizeInputs inputs;
    inputs.lightType = light.type;
    // The size calculation multiplies these by the camera's pixel size, so the light's coverage on
    // screen decides how large its map is.
    inputs.screenRectWidth = light.screenRect[2];
    inputs.screenRectHeight = light.screenRect[3];
    inputs.cameraWidth = job->culling.viewWidth;
    inputs.cameraHeight = job->culling.viewHeight;
    inputs.videoMemoryMB = caps.videoMemoryMB;
    inputs.maxRenderTextureSize = caps.maxRenderTextureSize;
    inputs.maxCubeMapSize = caps.maxCubeMapSize;
    // Without a quality level the lowest resolution, 0, stands in for it, which matters only when
    // the light has none of its own.
    const int shift = ComputeShadowResolutionShift(settings.m_Resolution,
                                                   quality != nullptr ? quality->shadowResolution : 0);
    ComputeShadowMapExtent(ComputeShadowMapSize(inputs, shift), job->cascadeCount, job->width, job->height);
    job->format = light.type == kLightPoint ? ChoosePointShadowMapFormat() : ChooseShadowMapFormat();
    job->isCube = light.type == kLightPoint;
    // Within 30 % of the video memory not yet in use.
    const int64_t budgetKB = int64_t(
        double(int64_t(caps.videoMemoryMB * 1024.0f) - RenderTexture::GetTotalRenderTextureMemory() / 1024) *
        0.3);
    // Halves both sides until the estimate drops below the budget. With 4096 MB of memory and 1096
    // MB in use the budget is 900 MB. If more is in use than the card reports, the budget is
    // negative and the loop runs down to the size limit, giving no map.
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
        // With two cascades the height is half the width and reaches the limit first, as in 16 x 8
        // going to 8 x 4. The check after the loop then drops the map.
        if (job->height <= 4)
            break;
    }
    // Also catches a map that was this small before any halving.
    if (job->width <= 4 || job->height <= 4)
    {
        delete job;
        return nullptr;
    }
    // The light's matrices are worked out on a worker while the loop goes on; drawing and
    // release wait for them.
    job->casterBounds = casterBounds;
    // The last write before the worker takes over: nothing on the job may be changed after this
    // without waiting.
    ScheduleJobFence(job->setupFence, &ShadowMapSetupJob, job);
    return job;
}

// The casters whose mask has `cascadeBit`, in sort-key order, drawn through one batch: parts
// with the same key high word, property block and LOD fade share a pass set-up; two-sided
// casters draw with culling off; particle, trail, line and particle-system renderers draw
// without the normal offset.
void DrawCasters(ShadowMapJob& job, uint32_t cascadeBit, const Vector4f& shadowBias,
                 ShaderLab::ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    std::vector<ShadowCasterSortKey> keys;
    // This is the camera's matrix, not the light's. It only feeds the sort depth, so a caster gets
    // the same key in every cascade.
    const Matrix4x4f& toClip = job.culling.shadowWorldToClip;
    for (int c = 0; c < int(job.casters.size()); ++c)
    {
        const ShadowCasterRenderer& caster = job.casters[size_t(c)];
        // For cube maps the caller has just set visibleInFace for the current face, and the
        // cascade bit passed in plays no part.
        const bool inMap = job.isCube ? caster.visibleInFace : (caster.cascadeMask & cascadeBit) != 0;
        if (!inMap)
            continue;
        const Vector3f center = caster.bounds.GetCenter();
        const float clipZ = toClip.Get(2, 0) * center.x + toClip.Get(2, 1) * center.y +
                            toClip.Get(2, 2) * center.z + toClip.Get(2, 3);
        const float clipW = toClip.Get(3, 0) * center.x + toClip.Get(3, 1) * center.y +
                            toClip.Get(3, 2) * center.z + toClip.Get(3, 3);
        // A centre level with the eye has w near zero and no usable depth; it sorts as nearest.
        const float depth = std::fabs(clipW) > 1e-7f ? clipZ / clipW : 0.0f;
        const bool twoSided = caster.renderer->GetShadowCastingMode() == kShadowCastingTwoSided;
        // One key per part, not per caster: a renderer with three casting materials can land in
        // three different groups. The key carries both indices so that drawing can find its way
        // back.
        for (int p = caster.firstPart; p < caster.endPart; ++p)
            keys.push_back(MakeShadowCasterSortKey(caster.renderer->GetMeshIDSmall(), depth, twoSided,
                                                   job.parts[size_t(p)].material->GetShadowCasterHash(), c,
                                                   p));
    }
    // The comparison ignores the caster and part indices, so a stable sort is what keeps equal
    // keys in collection order from one frame to the next.
    std::stable_sort(keys.begin(), keys.end());
    // Counts parts for each call, so a part drawn in two cascades or two cube faces counts twice.
    device.GetFrameStats().shadowCasters += int(keys.size());

    DeviceMVPMatricesState saved(device);
    // In force for every caster drawn below and put back to zero after the last flush.
    device.SetGlobalDepthBias(1.0f, 1.0f);
    int forcedCull = -1;
    BatchRenderer batch(device);
    batch.SetDynamicBatchingAllowed(job.dynamicBatching);
    // Kept from the last pass set-up. If that gave null, the parts sharing the set-up are skipped
    // as well.
    const ChannelAssigns* channels = nullptr;
    bool first = true;
    uint32_t previousHigh = 0, previousPropertiesHash = 0;
    float previousFade = 0.0f;
    for (const ShadowCasterSortKey& key : keys)
    {
        ShadowCasterRenderer& caster = job.casters[size_t(key.caster)];
        const ShadowCasterPart& part = job.parts[size_t(key.part)];
        BaseRenderer* renderer = caster.renderer;
        const TransformInfo& transform = renderer->GetTransformInfo();
        const uint32_t propertiesHash = renderer->GetCustomPropertiesHash();
        // All four conditions must hold, because pass state, property block and fade constants
        // were last set for the previous group. `first` keeps the zero starting values from
        // passing for a real group.
        const bool sameBinding = !first && key.high == previousHigh &&
                                 propertiesHash == previousPropertiesHash &&
                                 FadeValuesMatch(caster.lodFade, previousFade);
        // A shader that must see each object's fade on its own draws it unbatched.
        if (sameBinding && part.shader->IsBatchingDisabled(caster.lodFade != 0.0f))
            batch.Flush();
        if (!sameBinding)
        {
            // The batch holds draws made for the old state. They must go out before the fade, cull
            // mode or pass changes, or they would be drawn with the new settings.
            batch.Flush();
            SetLODFadeConstants(device, GetGlobalPassKeywords(), caster.lodFade);
            previousFade = caster.lodFade;
            // 0 forces culling off for two-sided casters; -1 leaves the cull mode to the shader.
            const int wantedCull = renderer->GetShadowCastingMode() == kShadowCastingTwoSided ? 0 : -1;
            if (wantedCull != forcedCull)
            {
                device.SetForceCullMode(wantedCull);
                forcedCull = wantedCull;
            }
            const RendererType type = renderer->GetRendererType();
            // Relies on these renderer types lying next to each other in the enumeration; a type
            // inserted between them would also lose its normal offset.
            const bool withoutNormalOffset = type >= kRendererParticle && type <= kRendererParticleSystem;
            if (withoutNormalOffset)
                SetDeviceBuiltinVector("zelva_LightShadowBias",
                                       Vector4f(shadowBias.x, shadowBias.y, 0.0f, shadowBias.w));
            ShaderLab::ParsedShader* parsed = part.shader->GetShaderLabShader();
            ShaderLab::Pass* pass =
                parsed->GetSubShader(size_t(part.subShaderIndex)).GetPass(size_t(part.passIndex));
            // Uses the pass found from the stored indices. The returned channels describe the
            // vertex inputs for the whole group.
            channels = part.material->SetPassFast(pass, context, GetGlobalPassKeywords(), part.shader,
                                                  part.passIndex, false);
            // The full bias comes back right after the pass set-up, so that the next group starts
            // from it.
            if (withoutNormalOffset)
                SetDeviceBuiltinVector("zelva_LightShadowBias", shadowBias);
            // Recorded only when a pass was set, so later parts are compared with what is really
            // bound.
            previousHigh = key.high;
            previousPropertiesHash = propertiesHash;
            first = false;
        }
        if (channels != nullptr)
            batch.Add(renderer, transform, part.subsetIndex, channels);
    }
    // The last group is still waiting in the batch and needs the depth bias and cull mode that are
    // reset next.
    batch.Flush();
    device.SetGlobalDepthBias(0.0f, 0.0f);
    if (forcedCull != -1)
        device.SetForceCullMode(-1);
}

RenderTexture* CreateAndRenderShadowMapImpl(ShadowMapRenderData& data, ShaderLab::ShaderPassContext& context)
{
    // Relies on every prepared map being a ShadowMapJob, which is what PrepareShadowMapImpl
    // creates.
    ShadowMapJob& job = static_cast<ShadowMapJob&>(data);
    // Matrices, slices and caster masks come from the set-up job, so nothing below may run ahead
    // of this.
    SyncFence(job.setupFence);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr || !IsGfxDevice())
        return nullptr;
    // No cascade could be fitted: there is no matrix the receivers could read the map with,
    // so the light goes without shadows.
    if (job.lightType == kLightDirectional && std::none_of(job.slices, job.slices + job.cascadeCount,
                                                           [](const CascadeSlice& s) { return s.enabled; }))
        return nullptr;
    // On success the texture goes to the caller and stays taken from the pool; it is not given
    // back by ReleaseShadowMapImpl.
    RenderTexture* texture =
        pool->GetTempBuffer(job.width, job.height, 2, job.format, job.isCube ? kTempBufferCubemap : 0, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");
    // Comparison maps are sampled bilinearly where the receivers filter them (screen-space
    // collection, soft shadows); hard shadows read single texels. (This device layer has no
    // flags that force or forbid shadow-map filtering.)
    const bool filtered =
        job.format == kRTFormatShadowMap && (UsesScreenSpaceShadows() || job.shadowType == kShadowSoft);
    texture->SetFilterMode(filtered ? 1 : 0);
    // If creation fails the texture must go back to the pool here, since the caller only sees
    // null.
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    GfxDevice& device = GetGfxDevice();
    // Remembered because both ways out of the drawing below have to restore it.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    {
        DeviceMVPMatricesState saved(device);
        RenderEventsContext* events = job.light != nullptr ? FindLightRenderEvents(job.light->instanceID) : nullptr;
        if (job.isCube)
        {
            // Six faces seen from inside the light: back faces are inverted while they draw.
            const bool backface = device.GetUserBackfaceMode();
            device.SetUserBackfaceMode(!backface);
            const Vector3f p(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z);
            // Undoes the 1 % the far plane was extended by: a far of 10.1 gives a range of 10, and
            // 0.1 goes into w as its reciprocal.
            const float range = job.projectionFar / 1.01f;
            SetDeviceBuiltinVector("_LightPositionRange",
                                   Vector4f(p.x, p.y, p.z, range > 0.0f ? 1.0f / range : 0.0f));
            SetDeviceBuiltinVector("_WorldSpaceLightPos0", job.lightPosition);
            for (int face = 0; face < 6; ++face)
            {
                RenderTexture::SetActive(texture, 0, face, 0);
                device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
                // Runs once per map, not once per face, with face 0 already bound and cleared.
                if (face == 0 && events != nullptr)
                    events->ExecuteCommandBuffers(kLightEventBeforeShadowMap, context, job.camera);
                // Set after the command buffers, so face 0 does not depend on matrices they may
                // leave behind.
                device.SetProjectionMatrix(job.projection);
                device.SetViewMatrix(job.faceViews[face]);
                // The face's four side planes decide which casters it draws.
                Matrix4x4f faceClip;
                // Tested again for every face, and overwriting the flag each time. A caster that
                // straddles two faces is drawn into both.
                MultiplyMatrices4x4(&job.projection, &job.faceViews[face], &faceClip);
                Plane sides[6];
                ExtractProjectionPlanes(faceClip, sides);
                for (ShadowCasterRenderer& caster : job.casters)
                    caster.visibleInFace = IntersectAABBPlanes(caster.bounds, sides, 4);
                SetDeviceBuiltinVector("_ShadowProjectionParams",
                                       Vector4f(0.0f, job.projectionNear, job.projectionFar, 0.0f));
                // Cube faces draw with no depth bias and no normal offset in the shader constant.
                DrawCasters(job, 1u, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), context);
            }
            // Restored before the closing command buffers, so they run with the caller's facing.
            device.SetUserBackfaceMode(backface);
            if (events != nullptr)
                events->ExecuteCommandBuffers(kLightEventAfterShadowMap, context, job.camera);
            device.SetWireframe(wireframe);
            return texture;
        }
        RenderTexture::SetActive(texture);
        device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
        if (events != nullptr)
            events->ExecuteCommandBuffers(kLightEventBeforeShadowMap, context, job.camera);
        SetDeviceBuiltinVector("_WorldSpaceLightPos0", job.lightPosition);
        if (job.lightType == kLightDirectional)
        {
            // Soft shadows filtered in screen space sample a wider footprint: a larger normal
            // offset keeps them off the receivers.
            const bool wideNormalOffset = job.shadowType == kShadowSoft &&
                                          GetGraphicsCaps().shaderCaps >= 30 && UsesScreenSpaceShadows() &&
                                          CanUseSoftShadows(job.quality);
            // A normal bias of 0.4 becomes 1.0 texel in the wide case.
            const float normalBias = wideNormalOffset ? job.normalBias * 2.5f : job.normalBias;
            for (int i = 0; i < job.cascadeCount; ++i)
            {
                const CascadeSlice& slice = job.slices[i];
                // The tile keeps its cleared depth of 1.
                if (!slice.enabled)
                    continue;
                device.SetProjectionMatrix(slice.projection);
                device.SetViewMatrix(slice.view);
                // Read back from the device instead of from the slice, so the bias uses the matrix
                // as the device holds it.
                const float p22 = device.GetProjectionMatrix().Get(2, 2);
                // The depth bias is turned from world units into clip depth. With p22 = -2 / (far
                // - near), near 1 and far 21 give -0.1, and a bias of 0.05 becomes 0.005. The
                // normal offset is scaled by the larger texel side, so coarser cascades push
                // casters further.
                const Vector4f bias(-job.bias * p22, 1.0f,
                                    std::max(slice.texelSizeX, slice.texelSizeY) * normalBias, 0.0f);
                SetDeviceBuiltinVector("zelva_LightShadowBias", bias);
                SetDeviceBuiltinVector("_ShadowProjectionParams",
                                       Vector4f(0.0f, slice.projectionNear, slice.projectionFar, 0.0f));
                // Same column and row rule as the atlas matrix in SetupDirectionalCascades; the
                // two must stay in step.
                const int column = i % job.cascadeColumns, row = i / job.cascadeColumns;
                RectInt tile(column * job.tileWidth, row * job.tileHeight, job.tileWidth, job.tileHeight);
                // A single cascade keeps a border of one texel.
                if (job.cascadeCount == 1)
                    tile = RectInt(tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2);
                device.SetViewport(tile);
                // Only casters whose mask has this cascade's bit are drawn.
                DrawCasters(job, 1u << i, bias, context);
            }
        }
        else
        {
            device.SetProjectionMatrix(job.projection);
            device.SetViewMatrix(job.view);
            // OpenGL devices keep clip-space depth from -1 to 1: twice the bias.
            const GfxDeviceRenderer renderer = device.GetRenderer();
            const bool openGLDepth = renderer == kGfxRendererOpenGL || renderer == kGfxRendererOpenGLES20 ||
                                     renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
            const Vector4f bias(openGLDepth ? job.bias * 2.0f : job.bias, 0.0f, 0.0f, 0.0f);
            SetDeviceBuiltinVector("zelva_LightShadowBias", bias);
            SetDeviceBuiltinVector("_ShadowProjectionParams",
                                   Vector4f(0.0f, job.projectionNear, job.projectionFar, 0.0f));
            // Spot casters still have the mask 1 they were prepared with, so bit 0 selects all of
            // them.
            DrawCasters(job, 1u, bias, context);
        }
        if (events != nullptr)
            events->ExecuteCommandBuffers(kLightEventAfterShadowMap, context, job.camera);
    }
    device.SetWireframe(wireframe);
    return texture;
}

// The worker may still be writing into the object, even when the map was never drawn, so the fence
// comes before the delete.
void ReleaseShadowMapImpl(ShadowMapRenderData* data)
{
    ShadowMapJob* job = static_cast<ShadowMapJob*>(data);
    SyncFence(job->setupFence);
    delete job;
}
} // namespace

// Turns a resolution level into a number of halvings: level 3 gives 0 and level 0 gives 3, an
// eighth of the full size.
int ComputeShadowResolutionShift(int lightResolution, int qualityResolution)
{
    // -1 on the light means that it follows the quality level.
    const int resolution = lightResolution == -1 ? qualityResolution : lightResolution;
    // A stored resolution outside 0-3 would shift by a negative amount or past the size.
    return 3 - std::clamp(resolution, 0, 3);
}

// Estimates the pixels wanted, rounds up to a power of two, halves it per missing resolution level
// and limits the result. The limit comes after the halving, so two levels can give the same size
// when the estimate is above the maximum.
int ComputeShadowMapSize(const ShadowMapSizeInputs& in, int resolutionShift)
{
    const bool large = in.videoMemoryMB >= 480.0f;
    // Clamped again because this function can be called with a shift that did not come from
    // ComputeShadowResolutionShift.
    const int shift = std::clamp(resolutionShift, 0, 3);
    auto limited = [](uint32_t v, int shiftBy, int minimum, int maximum)
    {
        const int size = int(NextPow2(v) >> shiftBy);
        // The minimum is tested first, so it wins even where the device maximum is lower.
        return size < minimum ? minimum : std::min(size, maximum);
    };
    switch (in.lightType)
    {
    case kLightDirectional:
    {
        // 3.8 as its single-precision value, the product taken exactly: 1920 gives 7295.
        const uint32_t v = uint32_t(double(int(std::max(in.cameraWidth, in.cameraHeight))) * double(3.8f));
        // For a width of 1920 the estimate rounds up to 8192. On a large card shifts 0 and 1 both
        // end at 4096, while shift 3 gives 1024.
        return limited(v, shift, 32, std::min(large ? 4096 : 2048, in.maxRenderTextureSize));
    }
    case kLightSpot:
    {
        // A light covering a quarter of a 1920-pixel width wants 2 * 480 = 960, which rounds up to
        // 1024.
        const uint32_t v = uint32_t(
            2.0f * std::max(in.screenRectWidth * in.cameraWidth, in.screenRectHeight * in.cameraHeight));
        return limited(v, shift, 16, std::min(large ? 2048 : 1024, in.maxRenderTextureSize));
    }
    case kLightPoint:
    {
        // No factor of two here: the same quarter of the width gives 480 and so 512 per face.
        const uint32_t v =
            uint32_t(std::max(in.screenRectWidth * in.cameraWidth, in.screenRectHeight * in.cameraHeight));
        return limited(v, shift, 16, std::min(large ? 1024 : 512, in.maxCubeMapSize));
    }
    default:
        return 128;
    }
}

// Builds the volume a caster must touch to throw a shadow into the frustum. Frustum planes that
// block shadow travel are kept, the ones on the light's side are dropped, and new planes close the
// gap along the outline. With light shining straight down on a level view the bottom plane stays
// and the top goes, so an object above the view is kept and one below is culled.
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
    // A local copy, because a plane the light nearly touches may be moved below.
    Plane planes[6];
    bool facing[6], usable[6];
    int count = 0;
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = frustum[i];
        usable[i] = true;
        // Plane normals point into the frustum. Light travelling against a normal is leaving
        // through that plane, so nothing beyond it can throw a shadow back in.
        if (directional)
            facing[i] = Dot(lightVector, planes[i].normal) < 0.0f;
        else
        {
            // Signed distance of the light from the plane. A light on the inner side cannot have
            // casters beyond that plane shadowing the frustum.
            const float g = Dot(lightVector, planes[i].normal) + planes[i].distance;
            facing[i] = g > -0.01f;
            if (facing[i])
            {
                // Within 0.01 of the plane, a plane through the light and one of its edges would
                // nearly coincide with it or be badly defined, so such edges are not used.
                usable[i] = !(g < 0.01f);
                // A light just outside would otherwise lie beyond its own culling plane: at g =
                // -0.005 the plane moves out by 0.005.
                if (g < 0.0f)
                    planes[i].distance -= g; // through the light
            }
        }
        // An excluded plane is only left out of the result. Its facing is still recorded, because
        // the outline test of the planes next to it needs it.
        if (facing[i] && (excludeMask & (1u << i)) == 0 && count < 10)
            out[count++] = planes[i];
    }
    // The edge shared by two planes, as corner indices (bit 0 right, bit 1 top, bit 2 far).
    auto addSilhouette = [&](int a, int b, int c0, int c1)
    {
        // An edge belongs to the outline only when exactly one of its two planes was kept. The
        // count check keeps writes within the ten entries.
        if (count >= 10 || facing[a] == facing[b] || !usable[a] || !usable[b])
            return;
        const Vector3f p0 = corners[c0], p1 = corners[c1];
        Vector3f normal;
        if (directional)
        {
            // The plane contains the edge and the light direction. An edge parallel to the light
            // spans no plane, so its near-zero cross product is skipped.
            normal = Cross(p1 - p0, lightVector);
            const float length = Magnitude(normal);
            if (length < 0.001f)
                return;
            normal = normal / length;
        }
        else
        {
            // For a positional light the plane passes through the edge and the light itself. It is
            // undefined when the light lies on the edge's line.
            normal = Cross(p1 - p0, lightVector - p0);
            const float length = Magnitude(normal);
            if (length < 1e-6f)
                return;
            normal = normal / length;
        }
        // The sum of the neighbouring inward normals points into the frustum, so it settles which
        // of the two directions is the inner one.
        if (Dot(normal, planes[a].normal + planes[b].normal) < 0.0f)
            normal = -normal;
        // The distance is chosen so that p0, and with it the whole edge, lies on the plane.
        out[count++] = Plane(normal, -Dot(normal, p0));
    };
    // Side edges in the order left-bottom, bottom-right, right-top, top-left.
    const int sides[4] = {kLeft, kBottom, kRight, kTop};
    // Each pair joins a near corner with the far corner behind it; 0 and 4 are bottom left, near
    // and far.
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
        // Far corners have bit 2 set, so adding 4 turns a near rim edge into the matching far one.
        const int far = end == kFar ? 4 : 0;
        for (int i = 0; i < 4; ++i)
            addSilhouette(end, sides[i], rim[i][0] + far, rim[i][1] + far);
    }
    return count;
}

// Gives the cascade borders as fractions and as distances from the camera. With near 1, distance
// 151 and splits of about 0.0667, 0.2 and 0.4667 the borders lie near 1, 11, 31, 71 and 151.
void ComputeCascadeSplits(int count, float split2, const Vector3f& split4, float nearPlane,
                          float shadowDistance, float fractions[5], float distances[5])
{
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
    // Written after the splits for every count, so the last cascade always ends at the shadow
    // distance; for a single cascade it is the only split.
    fractions[count] = 1.0f;
    for (int k = 0; k <= count; ++k)
        distances[k] = nearPlane + fractions[k] * (shadowDistance - nearPlane);
    // Entries past the last cascade keep growing by 1 %, so they lie beyond the real borders. With
    // two cascades fractions 3 and 4 are 1.01 and 1.0201.
    for (int k = count + 1; k < 5; ++k)
    {
        fractions[k] = fractions[k - 1] * 1.01f;
        distances[k] = distances[k - 1] * 1.01f;
    }
}

// Two cascades sit side by side, so halving the height keeps their tiles square: 2048 gives 2048 x
// 1024. Four cascades fill a 2 x 2 square.
void ComputeShadowMapExtent(int size, int cascadeCount, int& width, int& height)
{
    width = size;
    height = cascadeCount == 2 ? size / 2 : size;
}

// Each corner carries its view-space point on the far plane in the normal. Interpolated over the
// quad this is a ray to the far plane, which a shader can scale by depth to recover a position.
void DrawFullScreenFarPlaneQuad(GfxDevice& device, const CameraView& camera, const ChannelAssigns* channels)
{
    Matrix4x4f flipZ, view;
    // Negates z, so the points in front of the camera get positive depth.
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(&flipZ, &camera.GetWorldToCameraMatrix(), &view);
    const float far = camera.GetFar();
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& corner : corners)
    {
        const Vector3f onFar =
            view.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], far)));
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateNormal(onFar.x, onFar.y, onFar.z);
        // Positions run from 0 to 1, so the caller must have loaded a full-screen orthographic
        // matrix whose depth range includes 0.1.
        device.ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device.ImmediateEnd();
}

// Draws one full-screen pass that reads the shadow map and leaves the result in a pooled texture,
// which the caller receives. Outside stereo it also returns the shadow map to the pool, so the
// caller must not use that map after a successful call.
RenderTexture* CollectScreenSpaceShadowsWith(Zelva::Material& collector, CameraView& camera,
                                             const VisibleLight& light, RenderTexture* shadowMap,
                                             int shadowType, ShaderLab::ShaderPassContext& context)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr || !IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    ShaderKeywordSet& keywords = GetGlobalPassKeywords();
    const QualitySetting* quality = ViewQuality(camera);
    const bool soft = shadowType == kShadowSoft && CanUseSoftShadows(quality);
    // The collection pass samples the map itself: depth, native where supported, not soft.
    SetShadowKeywords(context, kLightDirectional, shadowType, false, false, quality);
    RenderTexture* collected = pool->GetTempBuffer(-1, -1, 0, kRTFormatARGB32, 0, 0, 1);
    if (collected == nullptr)
        return nullptr;
    collected->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(collected);
    // If no collecting pass can be set up, nothing is drawn and the texture is returned holding
    // this colour.
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.0f), 1.0f, 0);
    {
        DeviceMVPMatricesState saved(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
        // Has to be in the global sheet before the pass is set up, since the collector finds the
        // map by this name.
        if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
            sheet->SetTexture(PropertyNameToID("_ShadowMapTexture"), shadowMap);
        RenderEventsContext* events = light.data != nullptr ? FindLightRenderEvents(light.data->instanceID) : nullptr;
        if (events != nullptr)
            events->ExecuteCommandBuffers(kLightEventBeforeScreenspaceMask, context, &camera);
        // Soft shadows use the sub-shader filtering with 5 x 5 taps when there is one.
        int subShader = 0;
        Shader* shader = dynamic_zelva_object_cast<Shader>(collector.GetShader());
        ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (soft && GetGraphicsCaps().shaderCaps >= 30 && parsed != nullptr)
        {
            const int tag = GetShaderTagID("ShadowmapFilter");
            const int value = GetShaderTagID("PCF_5x5");
            // The first match wins. Without one, sub-shader 0 stays selected.
            for (size_t i = 0; i < parsed->GetSubShaderCount(); ++i)
                if (parsed->GetSubShader(i).GetTag(tag) == value)
                {
                    subShader = int(i);
                    break;
                }
        }
        // The index and the pass count are checked first because pass 0 of that sub-shader is
        // requested by number.
        if (parsed != nullptr && size_t(subShader) < parsed->GetSubShaderCount() &&
            parsed->GetSubShader(size_t(subShader)).GetPassCount() > 0)
            if (const ChannelAssigns* channels =
                    collector.SetPassSlow(0, context, keywords, subShader, false))
                DrawFullScreenFarPlaneQuad(device, camera, channels);
        // Placed after the draw that samples the map. In stereo the map is left taken, for the
        // caller to release.
        if (!camera.GetStereoEnabled() && shadowMap != nullptr)
            pool->ReleaseTempBuffer(shadowMap);
        // The lit passes read the collected texture.
        SetShadowKeywords(context, kLightDirectional, shadowType, true, soft, quality);
        // These buffers run with the lit-pass keywords already set.
        if (events != nullptr)
            events->ExecuteCommandBuffers(kLightEventAfterScreenspaceMask, context, &camera);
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
    // The third row of a basis is the negated viewing direction. Face 0 has (-1, 0, 0), so a point
    // on the light's +x side gets a negative view z, which is in front.
    for (int face = 0; face < 6; ++face)
    {
        Matrix4x4f basis;
        basis.SetIdentity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                basis.Get(row, column) = kBases[face][row][column];
        Matrix4x4f translate;
        // Moves the light to the origin first; as the right factor below, it applies before the
        // rotation.
        translate.SetTranslate(-position);
        MultiplyMatrices4x4(&basis, &translate, &views[face]);
    }
    // 90 degrees at aspect 1 makes the six faces meet without gap or overlap. The far plane lies 1
    // % past the range, so surfaces right at the range are not clipped.
    projection.SetPerspective(90.0f, 1.0f, std::min(range * 0.01f, 0.01f), range * 1.01f);
}

int ChoosePointShadowMapFormat()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The list is in order of preference. The index is checked against the table size before the
    // lookup, and -1 tells the caller that no point shadow map is possible.
    for (int format : {14, 12, 15})
        if (format < kGraphicsCapsRenderTextureFormatCount && caps.supportsRenderTextureFormat[format])
            return format;
    return -1;
}

int ChooseShadowMapFormat()
{
    return GetGraphicsCaps().supportsNativeShadowMap ? kRTFormatShadowMap : kRTFormatDepth;
}

// -1 means that culling has not been finished for the light, as distinct from 0 for a light with
// no casters. The count is taken before materials are checked, so fewer casters may be drawn.
int GetCulledShadowCasterCount(const VisibleLight& light)
{
    if (light.shadowedLight == nullptr || !light.shadowedLight->finished)
        return -1;
    return int(light.shadowedLight->casters.size());
}

namespace
{
// The collection material, made on first use from the shader "Hidden/Internal-PrePassCollectShadows"
// (the script mapper's, else the built-in resources') and kept for the life of the process. Data
// without the shader has no screen-space collection: receivers then read the shadow map.
Zelva::Material* s_CollectShadowsMaterial = nullptr;
// Set once the search has a final answer, including "no shader", so a missing shader is not
// searched for on every call.
bool s_CollectShadowsLookedUp = false;

Zelva::Material* CollectShadowsMaterial()
{
    if (s_CollectShadowsLookedUp)
        return s_CollectShadowsMaterial;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader("Hidden/Internal-PrePassCollectShadows");
    if (shader == nullptr)
    {
        // Zero while the built-in resource table is not read yet: asked again later.
        const int32_t id = GetBuiltinResourceManager().FindResourceID(
            Shader::GetClassIDStatic(), "Internal-PrePassCollectShadows.shader");
        // Returns without setting the looked-up flag, which is what makes a later call try again.
        if (id == 0)
            return nullptr;
        shader = PPtr<Shader>::FromInstanceID(id);
    }
    // From here the outcome is fixed, whether or not the shader could be loaded.
    s_CollectShadowsLookedUp = true;
    if (shader != nullptr)
        s_CollectShadowsMaterial = Zelva::Material::CreateMaterial(shader, 61); // hidden, not saved
    return s_CollectShadowsMaterial;
}

// Asking can create the material as a side effect, because the lookup does its work on first use.
bool ScreenSpaceCollectionAvailable()
{
    return CollectShadowsMaterial() != nullptr;
}

RenderTexture* CollectScreenSpaceShadowsImpl(CameraView& camera, const VisibleLight& light,
                                             RenderTexture* shadowMap, int shadowType,
                                             ShaderLab::ShaderPassContext& context)
{
    Zelva::Material* collector = CollectShadowsMaterial();
    // Nothing has been touched at this point, so the shadow map still belongs to the caller.
    if (collector == nullptr)
        return nullptr;
    return CollectScreenSpaceShadowsWith(*collector, camera, light, shadowMap, shadowType, context);
}
} // namespace

void InstallShadowMapRendering()
{
    // Starts from the hooks already installed and replaces only its own entries, so others set
    // elsewhere survive.
    ShadowMapHooks hooks = GetShadowMapHooks();
    hooks.collectScreenSpaceShadows = &CollectScreenSpaceShadowsImpl;
    hooks.screenSpaceCollectionAvailable = &ScreenSpaceCollectionAvailable;
    hooks.prepareShadowMap = &PrepareShadowMapImpl;
    hooks.createAndRenderShadowMap = &CreateAndRenderShadowMapImpl;
    hooks.releaseShadowMap = &ReleaseShadowMapImpl;
    hooks.scheduleCasterCulling = &ScheduleCasterCullingImpl;
    hooks.finishCasterCulling = &FinishCasterCullingImpl;
    SetShadowMapHooks(hooks);
}

// Checks that each far corner lies on the ray from the eye through its near corner, at far / near
// times the distance. Skewed or otherwise custom projections fail this, and the shadow set-up then
// uses another matrix.
bool IsRegularPerspectiveFrustum(const Matrix4x4f& clipToWorld, const Vector3f& eye, float nearPlane,
                                 float farPlane)
{
    // Written as a negation so that NaN fails too; it also guards the division by nearPlane below.
    if (!(nearPlane > 0.0f))
        return false;
    Vector3f corners[8];
    GetFrustumCorners(clipToWorld, corners);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& nearCorner = corners[i];
        const Vector3f& farCorner = corners[i + 4];
        const Vector3f predicted = eye + (nearCorner - eye) * (farPlane / nearPlane);
        // Both sides are squared, so 0.01 allows an error of a tenth of the edge's length.
        if (SqrMagnitude(predicted - farCorner) > 0.01f * SqrMagnitude(farCorner - nearCorner))
            return false;
    }
    return true;
}

// Gathers everything the shadow steps need to know about a view, so that later steps can run
// without the camera. The order matters: the plane extraction needs the shadow matrix chosen
// before it and delivers the distance used after it.
void SetupShadowCullingContext(const CameraView& camera, const Vector3f& eyePosition,
                               ShadowCullingContext& out)
{
    const Rectf pixels = camera.GetScreenViewportRect();
    out.viewWidth = pixels.width;
    out.viewHeight = pixels.height;
    out.shadowDistance = camera.CalculateShadowDistance();
    out.cameraNear = camera.GetProjectionNear();
    out.cameraFar = camera.GetProjectionFar();
    // A shadow distance of 50 with a far plane of 200 gives 0.25.
    out.shadowDistanceOverFar = out.cameraFar > 0.0f ? out.shadowDistance / out.cameraFar : 1.0f;
    out.orthographic = camera.GetOrthographic();
    out.worldToClip = camera.GetWorldToClipMatrix();
    out.eyePosition = eyePosition;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // The camera looks along its negative z axis, so the third column is negated.
    const Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float forwardLength = Magnitude(forward);
    // A camera matrix scaled to nothing gives a zero direction instead of a division by a tiny
    // length.
    out.viewDir = forwardLength > 1e-5f ? forward / forwardLength : Vector3f(0.0f, 0.0f, 0.0f);

    Matrix4x4f clipToWorld;
    Matrix4x4f::Invert_Full(out.worldToClip, clipToWorld);
    // A regular perspective view keeps its own matrix. Orthographic and irregular ones get one
    // built from the camera's implicit projection.
    if (!out.orthographic &&
        IsRegularPerspectiveFrustum(clipToWorld, eyePosition, out.cameraNear, out.cameraFar))
        out.shadowWorldToClip = out.worldToClip;
    else
    {
        Matrix4x4f projection;
        camera.GetImplicitProjectionMatrix(out.cameraNear, out.cameraFar, projection);
        MultiplyMatrices4x4(&projection, &camera.GetWorldToCameraMatrix(), &out.shadowWorldToClip);
    }
    // The inverse of the shadow matrix, not of worldToClip: slice corners taken from it must agree
    // with the planes taken from the same matrix.
    Matrix4x4f::Invert_Full(out.shadowWorldToClip, out.clipToWorld);
    // Also writes baseFarDistance, which the next line adds to the far distance.
    camera.CalculateFrustumPlanes(out.shadowCullPlanes, out.shadowWorldToClip, out.shadowDistance,
                                  out.baseFarDistance, true);
    out.farPlaneDistance = out.cameraFar + out.baseFarDistance;

    ShadowRangeContext range;
    SetupShadowRangeContext(camera, range);
    out.useFadeSphere = range.useFadeSphere;
    out.fadeCenter = range.fadeCenter;
    out.fadeRadius = range.fadeRadius;
    out.fadeRadiusSq = range.fadeRadiusSq;

    // The far corner of the implicit projection, per unit of depth.
    out.fadeShift = GetShadowFadeShift(camera);
    Matrix4x4f implicitProjection, inverse;
    camera.GetImplicitProjectionMatrix(out.cameraNear, out.cameraFar, implicitProjection);
    Matrix4x4f::Invert_Full(implicitProjection, inverse);
    Vector3f farCorner;
    inverse.PerspectiveMultiplyPoint3(Vector3f(1.0f, 1.0f, 1.0f), farCorner);
    // Length of the corner ray per unit of depth. A square 90-degree view has a corner direction
    // of (1, 1, -1), so 1.73. A corner without depth falls back to 1.
    out.farCornerRayLength =
        std::fabs(farCorner.z) > 1e-7f ? Magnitude(farCorner / std::fabs(farCorner.z)) : 1.0f;
}

namespace
{
Vector3f Column3(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}
} // namespace

// Fits an orthographic light volume around one depth slice of the view. Projection 1 uses the
// slice's bounding sphere, 0 the part of the slice that meets the receivers, other values the
// slice corners. On false the slice stays disabled and its other fields must not be relied on.
bool SetupCascadeSlice(const ShadowCullingContext& context, const MinMaxAABB& casterBounds,
                       const MinMaxAABB& receiverBounds, const float fractions[5], int index,
                       const CascadeFitSettings& settings, const Matrix4x4f& lightRotation,
                       CascadeSlice& slice)
{
    slice.enabled = false;
    // Index 3 is the last allowed, since fractions[index + 1] is read as well.
    if (BoundsEmpty(casterBounds) || index < 0 || index >= 4)
        return false;

    // How much of the view depth the cascades cover.
    const float n = context.cameraNear, f = context.cameraFar, d = context.shadowDistance;
    float k = 1.0f;
    if (settings.projection == 1)
    {
        // Working in units of the shadow distance, k is the depth where the view's corner ray
        // leaves a sphere centred u ahead of the eye with radius 1 - u. With u = 0 and e = 3 it is
        // 0.577, so the cascades end at 57.7 % of the distance, beyond which the corners lie
        // outside the sphere.
        const float u = context.fadeShift;
        const float e = context.farCornerRayLength * context.farCornerRayLength;
        k = (std::sqrt((1.0f - u) * (1.0f - u) * e - u * u * e + u * u) + u) / e;
    }
    // Expresses the covered depth as a share of the range from near to far. With near 1, far 101,
    // distance 51 and k = 1 it is 0.5.
    const float coverage = f > n ? (k * d - n) / (f - n) : 0.0f;
    // The shadows end at or before the near plane, so there is nothing to cover.
    if (coverage <= 1e-5f)
        return false;
    // Rescales the split fraction to the whole view: a split of 0.2 at coverage 0.5 gives 0.1,
    // which is a depth of 11 for near 1 and far 101.
    const float a = fractions[index] * coverage;
    const float b = fractions[index + 1] * coverage;
    slice.sliceNear = a * (f - n) + n;
    slice.sliceFar = b * (f - n) + n;
    Vector3f viewCorners[8], corners[8];
    GetFrustumCorners(context.clipToWorld, viewCorners);
    SliceFrustumCorners(viewCorners, a, b, corners);

    const Vector3f x = Normalize(Column3(lightRotation, 0));
    const Vector3f y = Normalize(Column3(lightRotation, 1));
    const Vector3f z = Normalize(Column3(lightRotation, 2));

    dynamic_array<Vector3f> clipped(kMemTempAlloc);
    if (settings.projection == 0)
    {
        // This fit is built from the receivers alone, so without them, or when none of them meet
        // the slice, there is no cascade.
        if (BoundsEmpty(receiverBounds))
            return false;
        CalculateBoundedFrustumHullPoints(corners, z, receiverBounds, clipped);
        if (clipped.empty())
            return false;
    }

    // Depth range in light space over the casters and the receivers. Light-space coordinates
    // are taken from the world origin, so texel snapping below does not move with the casters.
    MinMaxAABB all = casterBounds;
    // Receivers are added so that their depths also fall inside the map's range. An empty box is
    // left out, as its corners would spoil the bounds.
    if (!BoundsEmpty(receiverBounds))
    {
        all.Encapsulate(receiverBounds.m_Min);
        all.Encapsulate(receiverBounds.m_Max);
    }
    Vector3f boxCorners[8];
    BoxCorners(all.m_Min, all.m_Max, boxCorners);
    float zMin = INFINITY, zMax = -INFINITY;
    for (const Vector3f& c : boxCorners)
    {
        zMin = std::min(zMin, Dot(c, z));
        zMax = std::max(zMax, Dot(c, z));
    }
    const float zc = (zMin + zMax) * 0.5f;
    // The floor keeps a scene that is flat along the light from giving a volume without depth.
    const float zh = std::max((zMax - zMin) * 0.5f, 1e-4f);

    // Extent in light x and y.
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    auto grow = [&](const Vector3f& p)
    {
        minX = std::min(minX, Dot(p, x));
        maxX = std::max(maxX, Dot(p, x));
        minY = std::min(minY, Dot(p, y));
        maxY = std::max(maxY, Dot(p, y));
    };
    float width = 0.0f, height = 0.0f, cx = 0.0f, cy = 0.0f;
    if (settings.projection == 1)
    {
        Vector3f center;
        float radius = 0.0f;
        BoundingSphereOfFrustumCorners(corners, center, radius);
        const float centerDepth = std::fabs(Dot(center - context.eyePosition, context.viewDir));
        // The sphere reaches deeper than the slice it encloses, and receivers inside it may use
        // this cascade. The far distance is moved out to match, up to the shadow distance, and the
        // caster assignment later relies on it.
        slice.sliceFar = std::min(centerDepth + radius, d);
        slice.splitCenter = center;
        slice.splitRadius = radius;
        // A sphere's width does not change when the camera turns, so the texel size stays constant
        // and the snapping below can hold the shadows still.
        width = height = 2.0f * radius;
        cx = Dot(center, x);
        cy = Dot(center, y);
    }
    else
    {
        if (settings.projection == 0)
            for (const Vector3f& p : clipped)
                grow(p);
        else
            for (const Vector3f& p : corners)
                grow(p);
        width = maxX - minX;
        height = maxY - minY;
        cx = (minX + maxX) * 0.5f;
        cy = (minY + maxY) * 0.5f;
        Vector3f center(0.0f, 0.0f, 0.0f);
        // The mean of the eight corners, each weighted 1/8.
        for (const Vector3f& p : corners)
            center += p * 0.125f;
        float radius = 0.0f;
        // The largest corner distance, so the sphere encloses the whole slice.
        for (const Vector3f& p : corners)
            radius = std::max(radius, Magnitude(p - center));
        slice.splitCenter = center;
        slice.splitRadius = radius;
    }
    // Keeps the texel size above zero, because it is a divisor in the snapping.
    width = std::max(width, 1e-4f);
    height = std::max(height, 1e-4f);
    const float tileW = float(std::max(settings.tileWidth, 1));
    const float tileH = float(std::max(settings.tileHeight, 1));
    // Ten texels of margin between the tiles of an atlas.
    if (settings.cascadeCount >= 2)
    {
        // A width of 100 on a tile of 1000 texels grows by 1.0 to 101, which leaves five texels on
        // each side.
        width += width / tileW * 10.0f;
        height += height / tileH * 10.0f;
    }
    // Computed after the margin, so it is the true size of a texel in the final volume.
    slice.texelSizeX = width / tileW;
    slice.texelSizeY = height / tileH;
    // Whole texels only: a light that moves with the camera keeps its shadows still.
    cx -= std::fmod(cx, slice.texelSizeX);
    // fmod keeps the sign, so values move toward zero: with a texel of 0.25, 10.37 becomes 10.25
    // and -10.37 becomes -10.25.
    cy -= std::fmod(cy, slice.texelSizeY);
    // The origin sits 1.1 half-depths in front of the middle. With a middle of 50 and a half-depth
    // of 20 it lies at 28, near is 2 and far 44, and the box from 30 to 70 takes up depths 2 to
    // 42.
    const Vector3f position = x * cx + y * cy + z * (zc - zh * 1.1f);
    slice.lightToWorld.SetPositionAndOrthoNormalBasis(position, x, y, z);

    slice.projectionFar = zh * 2.2f;
    // A positive offset moves the near plane toward the light to take in more casters. The result
    // may be negative, which an orthographic projection allows.
    slice.projectionNear = settings.nearPlaneOffset > 0.0f ? zh * 0.1f - settings.nearPlaneOffset : zh * 0.1f;
    slice.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f,
                              slice.projectionNear, slice.projectionFar);
    Matrix4x4f worldToLight, flipZ;
    Matrix4x4f::Invert_Full(slice.lightToWorld, worldToLight);
    // Same flip as for spot lights: the light looks along +z, the projection expects -z.
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    MultiplyMatrices4x4(&flipZ, &worldToLight, &slice.view);
    Matrix4x4f clipFromWorld;
    MultiplyMatrices4x4(&slice.projection, &slice.view, &clipFromWorld);
    const Matrix4x4f texture = ShadowTextureMatrix();
    MultiplyMatrices4x4(&texture, &clipFromWorld, &slice.worldToShadow);
    slice.enabled = true;
    return true;
}

// Clears the bit of each cascade that a caster cannot reach. The tests only remove casters proven
// to miss, so a mask may hold a cascade the caster does not really touch.
void AssignCastersToCascades(ShadowCasterCascades* casters, int casterCount, const CascadeSlice slices[4],
                             int cascadeCount, const Matrix4x4f& lightRotation,
                             const Vector3f& lightDirection, const ShadowCullingContext& context,
                             int projection)
{
    cascadeCount = std::clamp(cascadeCount, 1, 4);
    // The one case that leaves the incoming masks alone; they must already select cascade 0.
    if (projection == 0 && cascadeCount == 1)
        return;
    // Two cascades give binary 11, four give 1111.
    const uint32_t all = (1u << cascadeCount) - 1u;
    for (int i = 0; i < casterCount; ++i)
        casters[i].cascadeMask = all;
    const Vector3f x = Normalize(Column3(lightRotation, 0));
    const Vector3f y = Normalize(Column3(lightRotation, 1));
    if (projection == 1)
        for (int c = 0; c < cascadeCount; ++c)
        {
            if (!slices[c].enabled)
                continue;
            // The distance is measured across the light's direction only. Depth along the light is
            // ignored because a caster far up the light can still shadow the sphere.
            const float sx = Dot(slices[c].splitCenter, x), sy = Dot(slices[c].splitCenter, y);
            for (int i = 0; i < casterCount; ++i)
            {
                const Vector3f center = casters[i].bounds.GetCenter();
                const float dx = Dot(center, x) - sx, dy = Dot(center, y) - sy;
                // Both the caster, as a sphere around its box, and the cascade's sphere count
                // toward the reach.
                const float reach = Magnitude(casters[i].bounds.GetExtent()) + slices[c].splitRadius;
                if (dx * dx + dy * dy > reach * reach)
                    casters[i].cascadeMask &= ~(1u << c);
            }
        }
    // The depth slicing that follows only tells several cascades apart.
    if (cascadeCount < 2)
        return;
    // Frustum corners in the order BuildCasterCullingPlanes reads (bit 0 right, bit 1 top,
    // bit 2 far) from the helper's order (near face (-,-), (+,-), (+,+), (-,+), then far).
    static const int kFromHelper[8] = {0, 1, 3, 2, 4, 5, 7, 6};
    Vector3f viewCorners[8];
    GetFrustumCorners(context.clipToWorld, viewCorners);
    const float n = context.cameraNear, f = context.cameraFar;
    for (int c = 0; c < cascadeCount; ++c)
    {
        if (!slices[c].enabled)
            continue;
        Plane frustum[6];
        // The side planes are copied although they are not returned, since the outline between
        // them and the near and far planes depends on which way they face.
        for (int p = 0; p < 6; ++p)
            frustum[p] = context.shadowCullPlanes[p];
        // The two planes measure depth from the eye along the view. For a slice from 10 to 30 a
        // point at depth 12 is 2 inside the near plane and 18 inside the far one.
        const float along = Dot(context.viewDir, context.eyePosition);
        frustum[4] = Plane(context.viewDir, -along - slices[c].sliceNear);
        frustum[5] = Plane(-context.viewDir, along + slices[c].sliceFar);
        // The fractions are worked out again from the slice's distances because the sphere fit may
        // have moved sliceFar away from the original split.
        const float a = f > n ? (slices[c].sliceNear - n) / (f - n) : 0.0f;
        const float b = f > n ? (slices[c].sliceFar - n) / (f - n) : 1.0f;
        Vector3f sliced[8], corners[8];
        SliceFrustumCorners(viewCorners, a, b, sliced);
        for (int i = 0; i < 8; ++i)
            corners[i] = sliced[kFromHelper[i]];
        Plane planes[10];
        // Side planes left out: only near, far and their silhouettes.
        const int count =
            BuildCasterCullingPlanes(frustum, corners, kLightDirectional, lightDirection, 0xF, planes);
        for (int i = 0; i < casterCount; ++i)
            if (!IntersectAABBPlanes(casters[i].bounds, planes, count))
                casters[i].cascadeMask &= ~(1u << c);
    }
}

// Packs what decides the draw order into two words. The high word groups parts that can share a
// pass set-up; the low word orders them by mesh and then by depth inside the group.
ShadowCasterSortKey MakeShadowCasterSortKey(uint32_t meshID, float clipDepth, bool twoSided,
                                            uint32_t shadowCasterHash, int caster, int part)
{
    ShadowCasterSortKey key;
    // Centres before or behind the camera's depth range are brought to its ends, so the conversion
    // to an integer stays within 14 bits.
    const float t = std::clamp(clipDepth, 0.0f, 1.0f);
    // The mesh ID takes the upper 16 bits and the depth the lowest 14; a depth of 0.5 is stored as
    // 8191. IDs that agree in their low 16 bits only affect the order.
    key.low = ((meshID & 0xFFFFu) << 16) | (uint32_t(t * 16383.0f) & 0x3FFFu);
    // Two-sided casters have the top bit and so sort last, which lets the cull mode change just
    // once along the sorted list. DrawCasters takes equal high words as the same pass set-up, so
    // materials that need their own must differ in the low 31 bits of the hash.
    key.high = (twoSided ? 0x80000000u : 0u) | (shadowCasterHash & 0x7FFFFFFFu);
    key.caster = caster;
    key.part = part;
    return key;
}

// Compares the packed words only. Parts with equal words count as equivalent, and their order is
// left to the stable sort in DrawCasters.
bool operator<(const ShadowCasterSortKey& a, const ShadowCasterSortKey& b)
{
    if (a.high != b.high)
        return a.high < b.high;
    return a.low < b.low;
}
