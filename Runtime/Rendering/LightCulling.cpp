/*
 * Turns the scene's light records into one camera's list of visible lights. Lights are first
 * filtered and split: directional ones go straight into the list, while spot and point lights are
 * culled as spheres in parallel jobs, optionally thinned by the occlusion module, and given a
 * screen rectangle. A final step on the calling thread turns the survivors into records. The list
 * order is fixed: main directional, other directional, visible spots, visible points, off-view
 * spots, off-view points. Local lights are known by their index in the gathered arrays throughout,
 * so those arrays must stay in step.
 */
#include "Runtime/Rendering/LightCulling.h"

#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/FrustumHelpers.h"
#include "Runtime/Foundation/Math/Intersection.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <limits>

void VisibleLightList::Clear()
{
    *this = VisibleLightList();
}

Texture* LightTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    PPtr<Texture> texture;
    texture.SetInstanceID(instanceID);
    return texture;
}

// Fills only what follows from the light itself. The caller still has to set what depends on the
// view, such as bounds, screen rectangle, fade and the view flags.
void FillVisibleLight(const LightRenderData& light, VisibleLight& out)
{
    // The record points at the light instead of copying it, so the light data must outlive the
    // record.
    out.data = &light;
    out.lightmapBakeType = light.LightmapBakeType();
    out.cullingMask = light.cullingMask;
    out.hasCookie = LightTexture(light.cookieID) != nullptr;
    out.renderMode = light.renderMode;
    out.type = light.type;
    out.position = light.position;
    out.range = light.range;
    out.luminance = LightLuminance(light.color, light.intensity);
    out.hasShadows = light.HasShadows();
    out.color = light.finalColor;
    out.forward = light.forward;
    out.spotAngle = light.spotAngle;
    out.worldToLocal = light.worldToLocal;
}

// Entry i of local, spheres and localShadows describes the same light; directional lights get no
// sphere because they are not culled by position.
void GatherCameraLights(std::span<const LightRenderData> lights, uint32_t cameraCullingMask,
                        std::vector<const LightRenderData*>& directional,
                        std::vector<const LightRenderData*>& local, std::vector<LightCullSphere>& spheres,
                        std::vector<bool>& localShadows)
{
    for (const LightRenderData& light : lights)
    {
        const int type = light.type;
        if (type == kLightBakedOnly)
            continue;
        // A light that is actually lightmapped passes only in lightmapping mode 1; one that is not
        // passes in any mode.
        if (light.actuallyLightmapped && light.lightmappingMode != 1)
            continue;
        // The masks must share at least one bit: a light mask of binary 0100 against a camera mask
        // of 0011 gives 0 and is skipped.
        if ((light.cullingMask & cameraCullingMask) == 0 || light.intensity < 0.001f || !light.renderable)
            continue;
        if (type == kLightDirectional)
        {
            directional.push_back(&light);
        }
        else if (type == kLightSpot || type == kLightPoint)
        {
            LightCullSphere sphere;
            sphere.position = light.position;
            // A spot's sphere is centred on its apex, so the range is stretched by the inverse
            // cosine to reach the rim of the cone's far end. With an inverse cosine of 2, a range
            // of 10 gives a radius of 20.
            sphere.radius = type == kLightPoint ? light.range : light.range * light.invCosHalfSpotAngle;
            spheres.push_back(sphere);
            local.push_back(&light);
            localShadows.push_back(light.HasShadows());
        }
        else
        {
            // Nothing has been appended at this point, so a rejected light leaves the parallel
            // arrays in step.
            ErrorStringObject("Unsupported light type", light.instanceID);
        }
    }
}

void AddDirectionalVisibleLights(const LightRenderData* const* lights, int count, VisibleLightList& list)
{
    // A negative index means there is no main light. Otherwise that light is appended first and
    // skipped in the loop: three lights with main index 1 end up in the order 1, 0, 2.
    const int mainIndex = FindBrightestLightIndex(lights, count);
    list.hasMainLight = mainIndex >= 0;
    // AddLocalVisibleLights subtracts this count to number the local lights, so the directional
    // lights must be added before them.
    list.directionalCount = count;
    list.anyDirectionalShadows = false;
    auto append = [&list](const LightRenderData* light)
    {
        VisibleLight record;
        FillVisibleLight(*light, record);
        // A directional light has no position to cull by, so it covers the whole view: an
        // unbounded box, the full 0 to 1 rectangle and no fading.
        record.castsShadowsInView = true;
        record.lightsView = true;
        record.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f::infinityVec);
        record.screenRect[0] = 0.0f;
        record.screenRect[1] = 0.0f;
        record.screenRect[2] = 1.0f;
        record.screenRect[3] = 1.0f;
        record.fade = 1.0f;
        record.offView = false;
        list.lights.push_back(record);
    };
    if (mainIndex >= 0)
        append(lights[mainIndex]);
    for (int i = 0; i < count; ++i)
    {
        // Tested before the main light is skipped, so its shadows count as well.
        if (lights[i]->HasShadows())
            list.anyDirectionalShadows = true;
        if (i != mainIndex)
            append(lights[i]);
    }
}

// Sorts each sphere by how far its centre lies behind the planes. With radius 10, a distance of 4
// is visible, 10 is off view with fade 1, 15 is off view with fade 0.5, and 20 is dropped. A zero
// radius never reaches the division, since no distance satisfies both tests. The indices written
// refer to the whole array, not to the range.
void CullLocalLightRange(const LightCullSphere* spheres, int start, int count, const Plane* planes,
                         int planeCount, std::vector<int>& visible, std::vector<OffViewLight>& offView)
{
    for (int i = start; i < start + count; ++i)
    {
        const float radius = spheres[i].radius;
        const float behind = DistanceBehindPlanes(spheres[i].position, planes, planeCount);
        if (radius > behind)
            visible.push_back(i);
        else if (2.0f * radius > behind)
            offView.push_back(OffViewLight{i, 1.0f - (behind - radius) / radius});
    }
}

// Clips the light's volume at the near plane, projects what is left and returns its bounds as a 0
// to 1 rectangle. The corner count selects the shape: 8 is a box, and anything else is read as the
// 5-point pyramid.
LightScreenRect ComputeLightScreenRect(const Vector3f* corners, int cornerCount, float range,
                                       const LightCullingCamera& camera)
{
    // The volume's faces: a box's six quadrilaterals (corner order of GetAABBCorners) or the
    // pyramid's base and four sides (apex first, base corners in turn).
    static const uint8_t kBoxFaces[24] = {0, 1, 3, 2, 4, 5, 7, 6, 0, 1, 5, 4,
                                          2, 3, 7, 6, 0, 2, 6, 4, 1, 3, 7, 5};
    static const uint8_t kBoxCounts[6] = {4, 4, 4, 4, 4, 4};
    static const uint8_t kPyramidFaces[16] = {1, 2, 3, 4, 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    static const uint8_t kPyramidCounts[5] = {4, 3, 3, 3, 3};
    const bool box = cornerCount == 8;
    const uint8_t* faces = box ? kBoxFaces : kPyramidFaces;
    const int indexCount = box ? 24 : 16;
    Vector3f polygons[24];
    for (int i = 0; i < indexCount; ++i)
        polygons[i] = corners[faces[i]];

    const Vector3f& view = camera.viewDirection;
    const Vector3f nearPoint = camera.position + view * camera.nearPlane;
    // The clip plane is moved slightly forward by an amount that grows with the coordinates, so it
    // is not lost in float rounding. A range of 10 and a near point 990 along the view direction
    // give a push of 0.1.
    const float push = (range + std::fabs(Dot(nearPoint, view))) * 0.0001f;
    const Vector3f planePoint = nearPoint + view * push;
    const Plane nearPlane(view, -Dot(view, planePoint));

    MinMaxAABB bounds;
    CalculateClippedHullClipSpaceBounds(polygons, box ? kBoxCounts : kPyramidCounts, box ? 6 : 5, nearPlane,
                                        camera.worldToClip, bounds);
    LightScreenRect rect;
    // A minimum above the maximum means nothing was left after clipping, so the default rectangle
    // is returned. The negated form also catches NaN, which a plain greater-than test would let
    // through.
    if (!(bounds.m_Min.x <= bounds.m_Max.x) || !(bounds.m_Min.y <= bounds.m_Max.y))
        return rect;
    // Clip space runs from -1 to 1 and the rectangle from 0 to 1: bounds of -0.5 to 0.5 become a
    // start of 0.25 and a width of 0.5.
    rect.x = (bounds.m_Min.x + 1.0f) * 0.5f;
    rect.width = (bounds.m_Max.x - bounds.m_Min.x) * 0.5f;
    rect.y = (bounds.m_Min.y + 1.0f) * 0.5f;
    rect.height = (bounds.m_Max.y - bounds.m_Min.y) * 0.5f;
    // Extent along one axis is enough here; AddLocalVisibleLights applies the stricter test on
    // both width and height.
    rect.onScreen = bounds.m_Min.x < bounds.m_Max.x || bounds.m_Min.y < bounds.m_Max.y;
    return rect;
}

namespace
{
// Corners of a point light's box (8) or a spot light's pyramid (apex, then the far square).
int LightCullingVolumeCorners(const LightRenderData& light, Vector3f corners[8])
{
    const Vector3f position = light.position;
    const float range = light.range;
    if (light.type == kLightPoint)
    {
        AABB box(position, Vector3f(range, range, range));
        GetAABBCorners(box, corners);
        return 8;
    }
    // The pyramid is laid out in the light's own space, and the record stores only the
    // world-to-local matrix, so it is inverted here.
    Matrix4x4f localToWorld;
    Matrix4x4f::Invert_Full(light.worldToLocal, localToWorld);
    GetPyramidPoints(light.range, light.cotanHalfSpotAngle, localToWorld, corners);
    return 5;
}
// Shared by the range jobs and the combining job. It lives on the stack of CullCameraLights and
// mostly borrows that function's arrays, so it is valid only until the fence there is synced.
struct LightCullingJobData
{
    const LightCullingCamera* camera = nullptr;
    const LightRenderData* const* local = nullptr;
    const LightCullSphere* spheres = nullptr;
    // The spheres as (centre, radius) and a light-query flag per light, for the occlusion
    // module; empty when the cull has no occlusion.
    std::vector<Vector4f> occlusionSpheres;
    std::vector<uint8_t> occlusionFlags;
    LightScreenRect* screenRects = nullptr;
    LocalLightCullOutput* output = nullptr;
    // The per-range arrays have 16 slots, so rangeCount must not exceed 16.
    JobRange ranges[16];
    unsigned rangeCount = 0;
    std::vector<int> visible[16];
    std::vector<OffViewLight> offView[16];
};

// Culls one range, thins its visible list by occlusion, then computes rectangles for the
// survivors. Off-view lights skip both later steps and keep their default rectangle.
void LightCullingRangeJob(void* userData, unsigned index)
{
    auto& job = *static_cast<LightCullingJobData*>(userData);
    const JobRange& range = job.ranges[index];
    CullLocalLightRange(job.spheres, int(range.startIndex), int(range.rangeSize), job.camera->planes,
                        job.camera->planeCount, job.visible[index], job.offView[index]);
    if (!job.occlusionSpheres.empty())
        if (IUmbra* umbra = GetIUmbra())
        {
            std::vector<int>& visible = job.visible[index];
            const int kept =
                umbra->CullLights(job.camera->occlusion, job.occlusionSpheres.data(),
                                  job.occlusionFlags.data(), visible.data(), int(visible.size()));
            // The module's count is clamped because a larger one would pad the list with zeros,
            // which would be read as light 0.
            visible.resize(size_t(std::clamp(kept, 0, int(visible.size()))));
        }
    for (int light : job.visible[index])
    {
        Vector3f corners[8];
        const int count = LightCullingVolumeCorners(*job.local[light], corners);
        job.screenRects[light] =
            ComputeLightScreenRect(corners, count, job.local[light]->range, *job.camera);
    }
}

// Joining by range index, not by finishing order, makes the resulting light order the same from
// run to run.
void LightCullingCombineJob(void* userData)
{
    auto& job = *static_cast<LightCullingJobData*>(userData);
    for (unsigned i = 0; i < job.rangeCount; ++i)
    {
        job.output->visible.insert(job.output->visible.end(), job.visible[i].begin(), job.visible[i].end());
        job.output->offView.insert(job.output->offView.end(), job.offView[i].begin(), job.offView[i].end());
    }
}
} // namespace

// Writes the records for culled local lights, visible ones before off-view ones. It expects the
// directional lights to be in the list already and a rectangle entry for each local light.
void AddLocalVisibleLights(const LightCullingCamera& camera, const LightRenderData* const* local,
                           const LightCullSphere* spheres, LocalLightCullOutput& culled,
                           VisibleLightList& list)
{
    const bool shadowsPossible = camera.shadowDistance > camera.nearPlane;
    // Subtracting the eye's own depth turns a projection on the view direction into a distance in
    // front of the camera.
    const float eyeDepth = Dot(camera.position, camera.viewDirection);
    // A copy, because visible lights that turn out to have no on-screen rectangle are added to it
    // below.
    std::vector<OffViewLight> offView = culled.offView;

    auto fill = [&](int index, bool lightsView, bool isOffView, float fade)
    {
        const LightRenderData& light = *local[index];
        VisibleLight record;
        FillVisibleLight(light, record);
        record.lightsView = lightsView;
        record.offView = isOffView;
        record.fade = fade;
        // Numbers local lights from 0: with 2 directional lights and 5 records in the list, the
        // next one gets 3. Off-view lights continue the same numbering.
        record.visibleIndex = static_cast<int>(list.lights.size()) - list.directionalCount;
        const LightScreenRect& rect = culled.screenRects[index];
        record.screenRect[0] = rect.x;
        record.screenRect[1] = rect.y;
        record.screenRect[2] = rect.width;
        record.screenRect[3] = rect.height;
        const float n = camera.nearPlane, f = camera.farPlane, range = record.range;
        const float z = Dot(record.position, camera.viewDirection) - eyeDepth;
        float nearestDepth;
        if (record.type == kLightPoint)
        {
            // Only the near and far tests use the widened range; the bounds keep the real one. A
            // range of 10 at depth 12 counts from -0.7, so it intersects a near plane at 0.3
            // although the sphere itself starts at 2.
            const float m = range * 1.27f;
            record.intersectsNear = n * 1.001f >= z - m;
            record.intersectsFar = z + m >= f * 0.999f;
            record.bounds = AABB(record.position, Vector3f(range, range, range));
            nearestDepth = z - range;
        }
        else
        {
            Vector3f corners[8];
            LightCullingVolumeCorners(light, corners);
            // Starting from opposite infinities lets the first corner set both limits.
            float minDepth = std::numeric_limits<float>::infinity(), maxDepth = -minDepth;
            Vector3f lo = corners[0], hi = corners[0];
            for (int i = 0; i < 5; ++i)
            {
                const float depth = Dot(corners[i], camera.viewDirection) - eyeDepth;
                minDepth = std::min(minDepth, depth);
                maxDepth = std::max(maxDepth, depth);
                lo = Vector3f(std::min(lo.x, corners[i].x), std::min(lo.y, corners[i].y),
                              std::min(lo.z, corners[i].z));
                hi = Vector3f(std::max(hi.x, corners[i].x), std::max(hi.y, corners[i].y),
                              std::max(hi.z, corners[i].z));
            }
            record.intersectsNear = n * 1.001f >= minDepth;
            record.intersectsFar = maxDepth >= f * 0.999f;
            record.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
            // The pyramid and the sphere each give a nearest depth, and the larger is the tighter
            // estimate: corners from 5 and a sphere from 6 give 6.
            nearestDepth = std::max(minDepth, z - spheres[index].radius);
            // A spot starting beyond the far plane is still appended, so counts and indices keep
            // matching, but it has an empty rectangle and does not light the view.
            if (nearestDepth > f)
            {
                for (float& value : record.screenRect)
                    value = 0.0f;
                record.lightsView = false;
            }
        }
        // With a shadow distance of 50, a light whose nearest depth is 60 casts no shadow in view,
        // and one at 40 does.
        record.castsShadowsInView = shadowsPossible && camera.shadowDistance > nearestDepth;
        // A light of this bake type counts as lighting the view only while its shadows reach it;
        // otherwise it stays in the list, switched off as above.
        if (record.lightmapBakeType == 1 && !record.castsShadowsInView)
        {
            for (float& value : record.screenRect)
                value = 0.0f;
            record.lightsView = false;
        }
        list.lights.push_back(record);
    };

    // Going through the list once per type groups spots before points while keeping the culling
    // order within each type.
    const int types[2] = {kLightSpot, kLightPoint};
    for (int type : types)
        for (int index : culled.visible)
        {
            if (local[index]->type != type)
                continue;
            // There are three outcomes: no extent at all moves the light to the off-view group at
            // full fade, a usable area makes it visible, and a sliver is dropped. A rectangle 0.2
            // wide and 0 high is on screen yet ends up in neither group.
            const LightScreenRect& rect = culled.screenRects[index];
            if (!rect.onScreen)
                offView.push_back(OffViewLight{index, 1.0f});
            else if (rect.width > 1e-5f && rect.height > 1e-5f)
            {
                fill(index, true, false, 1.0f);
                (type == kLightSpot ? list.spotCount : list.pointCount) += 1;
            }
        }
    for (int type : types)
        for (const OffViewLight& entry : offView)
        {
            if (local[entry.index]->type != type)
                continue;
            fill(entry.index, false, true, entry.fade);
            (type == kLightSpot ? list.offViewSpotCount : list.offViewPointCount) += 1;
        }
}

void CullCameraLights(const LightCullingCamera& camera, VisibleLightList& list)
{
    list.Clear();
    if (camera.lights.Empty())
        return;
    // The gathered pointers, and later each record's data pointer, refer to the lights held here,
    // so this must be set before gathering.
    list.records = camera.lights;
    std::vector<const LightRenderData*> directional, local;
    std::vector<LightCullSphere> spheres;
    std::vector<bool> localShadows;
    GatherCameraLights(list.records.Span(), camera.cullingMask, directional, local, spheres, localShadows);
    // A light yields at most one record, so this is an upper bound and the list does not
    // reallocate while it is filled.
    list.lights.reserve(directional.size() + local.size());
    AddDirectionalVisibleLights(directional.data(), static_cast<int>(directional.size()), list);

    LocalLightCullOutput culled;
    // Sized before the jobs start, because they write through a raw pointer to this storage;
    // lights not given a rectangle keep the default one.
    culled.screenRects.resize(local.size());
    if (!local.empty())
    {
        // Ranges of at least 16 lights culled on the job queue; each range writes only its
        // own lists and rectangles, the combining job joins the lists in range order.
        LightCullingJobData job;
        job.camera = &camera;
        job.local = local.data();
        job.spheres = spheres.data();
        job.screenRects = culled.screenRects.data();
        job.output = &culled;
        if (camera.occlusion != nullptr && GetIUmbra() != nullptr)
        {
            // Every local light goes through the module's light query, which keeps the order.
            job.occlusionSpheres.reserve(spheres.size());
            for (const LightCullSphere& sphere : spheres)
                job.occlusionSpheres.emplace_back(sphere.position, sphere.radius);
            job.occlusionFlags.assign(spheres.size(), 1);
        }
        job.rangeCount = ConfigureBlockRangesWithMinCount(job.ranges, unsigned(local.size()), 16);
        JobFence fence;
        ScheduleJobForEachFence(fence, &LightCullingRangeJob, &job, job.rangeCount, &LightCullingCombineJob);
        // The jobs use local variables of this function, and the next step reads their output, so
        // the wait must come before the block ends.
        SyncFence(fence);
    }
    AddLocalVisibleLights(camera, local.data(), spheres.data(), culled, list);
}
