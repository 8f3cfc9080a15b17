/*
 * Finds the renderers one view can see and turns them into visible records, then adds light lists
 * for a view that needs lighting. Before RunSceneCulling, PrepareOcclusion must come first, then
 * PrepareRendererLists, then ScheduleOcclusionQueries, since each relies on the state the previous
 * one left in CullResults. Worker jobs then follow a chain of fences: occlusion queries, node
 * ranges of each list, packing of each list, and last the record job. The thread that called
 * RunSceneCulling waits for them, invokes callbacks and does the lighting work. If occlusion is
 * unavailable or a query fails, useOcclusion goes false and the lists are culled against the
 * planes instead.
 */
#include "Runtime/Rendering/SceneCulling.h"

#include "Runtime/Rendering/Shadows/ShadowInterfaces.h"

#include "Runtime/Rendering/CameraView.h"
#include "Runtime/Rendering/CameraRenderRecord.h"
#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/LightLists.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

// The per-cull job records: the ranges of each list with their kept counts, and the
// occlusion query buffers with the failure flag.
struct SceneCullingListJob
{
    CullResults* results = nullptr;
    int list = 0;
    // Sized before the jobs are scheduled and left alone until they finish, because running jobs
    // index into it.
    dynamic_array<JobRange> ranges{kMemTempJobAlloc};
    // Parallel to ranges: each range job writes only its own entry, so no lock is needed, and the
    // combine job reads them all afterwards.
    dynamic_array<int> keptCounts{kMemTempJobAlloc};
};

// The jobs receive raw pointers into this record, so it must stay in place and alive until the
// fences are synced.
struct SceneCullingJobData
{
    SceneCullingListJob lists[kCullListCount];
    dynamic_array<UmbraQueryBuffer*> queryBuffers{kMemTempJobAlloc};
    // Counted up by query jobs that may run at the same time, and read once they are all done; one
    // failure is enough to drop occlusion.
    std::atomic<int> queryFailures{0};
    CullResults* results = nullptr;
};

namespace
{
const JobRange& CullingRangeOf(const SceneCullingListJob& job, unsigned index)
{
    return job.ranges[index];
}

// Node and layer tests over indices[0, count) in place; returns the kept count.
int FilterCullingIndicesByNodeAndLayer(const SceneCullingParameters& parameters, const RendererCullData& list,
                                       int* indices, int count)
{
    // kept never passes i, so the survivors can overwrite the front of the same array without
    // losing an index still to be read.
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = indices[i];
        // Indices that do not fit the current list are dropped before they are used to address
        // nodes and bounds.
        if (index < 0 || index >= list.count)
            continue;
        const SceneNode& node = list.nodes[index];
        if (SceneNodePassesNodeTest(parameters, node) &&
            SceneNodePassesLayerDistance(parameters, node, list.bounds[index]))
            indices[kept++] = index;
    }
    return kept;
}

// Lets the optional callback shorten the index list in place and returns the new count; without a
// callback every index stays. It is called from the range jobs, so the callback and its user data
// can be in use for several ranges at once.
int ApplyCustomCullingFilter(const SceneCullingParameters& parameters, const RendererCullData& list,
                             int* indices, int count)
{
    if (parameters.customFilter == nullptr)
        return count;
    IndexList part;
    part.indices = indices;
    part.size = count;
    part.reservedSize = count;
    parameters.customFilter(list.nodes, list.bounds, part, parameters.customFilterUserData);
    // The size comes back from the callback, so it is held to what was passed in: with count 10, a
    // size of 12 gives 10 and a size of -1 gives 0.
    return std::clamp(part.size, 0, count);
}

// Culls one range of one list. Survivors are written from the range's own startIndex in the shared
// visible array, and a range never keeps more than it holds, so parallel ranges cannot overwrite
// each other; the gaps left between them are closed by SceneCullingCombineJob.
void SceneCullingRangeJob(void* userData, unsigned rangeIndex)
{
    SceneCullingListJob& job = *static_cast<SceneCullingListJob*>(userData);
    CullResults& results = *job.results;
    const SceneCullingParameters& parameters = results.parameters;
    const RendererCullData& list = parameters.renderers[job.list];
    const JobRange& range = CullingRangeOf(job, rangeIndex);
    // Set before the early return below, so the combine step finds a valid count on every path.
    job.keptCounts[rangeIndex] = 0;
    if (job.list == kCullListStatic && results.useOcclusion)
        return; // the combine step filters the merged static indices
    int* out = results.visible[job.list].indices + range.startIndex;
    int kept;
    if (results.useOcclusion)
    {
        // Dynamic objects against the occlusion query's visibility.
        kept = 0;
        // This branch relies on the occlusion query's visibility where the other one tests the
        // planes. Each stage packs its survivors to the front of out, so the next stage sees fewer
        // indices.
        const int end = static_cast<int>(range.startIndex + range.rangeSize);
        for (int i = static_cast<int>(range.startIndex); i < end; ++i)
            if (SceneNodePassesNodeTest(parameters, list.nodes[i]))
                out[kept++] = i;
        IUmbra* umbra = GetIUmbra();
        if (umbra != nullptr && results.occlusionQueryBuffer != nullptr)
            kept = umbra->TestDynamicObjects(umbra->GetVisibility(results.occlusionQueryBuffer), list.bounds,
                                             out, kept);
        int passed = 0;
        for (int i = 0; i < kept; ++i)
            if (SceneNodePassesLayerDistance(parameters, list.nodes[out[i]], list.bounds[out[i]]))
                out[passed++] = out[i];
        kept = ApplyCustomCullingFilter(parameters, list, out, passed);
    }
    else
    {
        kept = CullNodeRangeWithFrustum(parameters, list, static_cast<int>(range.startIndex),
                                        static_cast<int>(range.rangeSize), out);
    }
    job.keptCounts[rangeIndex] = kept;
}

// Closes the gaps between the ranges of one list once all its range jobs are done. With ranges
// starting at 0 and 100 that kept 30 and 20 nodes, the 20 indices at 100 move to 30 and the size
// becomes 50. Ranges are taken in order, so the order of the indices is preserved.
void SceneCullingCombineJob(void* userData)
{
    SceneCullingListJob& job = *static_cast<SceneCullingListJob*>(userData);
    CullResults& results = *job.results;
    IndexList& visible = results.visible[job.list];
    if (job.list == kCullListStatic && results.useOcclusion)
    {
        visible.size = FilterCullingIndicesByNodeAndLayer(results.parameters, results.parameters.renderers[0],
                                                          visible.indices, visible.size);
        return;
    }
    int size = 0;
    for (size_t r = 0; r < job.ranges.size(); ++r)
    {
        const int* from = visible.indices + job.ranges[r].startIndex;
        const int kept = job.keptCounts[r];
        // Source and target can overlap when little was culled, which is why this is memmove: 50
        // indices moving from 64 to 60 share most of their slots. Nothing moves while the list is
        // still packed.
        if (from != visible.indices + size)
            std::memmove(visible.indices + size, from, sizeof(int) * static_cast<size_t>(kept));
        size += kept;
    }
    visible.size = size;
}

// Runs one share of the occlusion query, chosen by index out of jobCount, into a buffer of its
// own. A missing module, a buffer that could not be created and a nonzero query result all count
// as failures.
void SceneCullingOcclusionQueryJob(void* userData, unsigned index)
{
    SceneCullingJobData& data = *static_cast<SceneCullingJobData*>(userData);
    CullResults& results = *data.results;
    IUmbra* umbra = GetIUmbra();
    const int jobCount = static_cast<int>(data.queryBuffers.size());
    if (umbra == nullptr || data.queryBuffers[index] == nullptr ||
        umbra->QueryVisibility(data.queryBuffers[index], results.parameters.occlusionBuffer,
                               results.parameters, results.parameters.occlusionQueryOption,
                               static_cast<int>(index), jobCount) != 0)
        data.queryFailures.fetch_add(1);
}

void SceneCullingOcclusionCombineJob(void* userData)
{
    SceneCullingJobData& data = *static_cast<SceneCullingJobData*>(userData);
    CullResults& results = *data.results;
    IUmbra* umbra = GetIUmbra();
    // A single failed share discards the whole query, since a partial merge would lack the objects
    // of that share. Otherwise the merge fills the static visible list, which
    // SceneCullingCombineJob later filters by node and layer.
    if (umbra == nullptr || data.queryFailures.load() != 0)
        results.useOcclusion = false;
    else
        umbra->MergeQueryBuffers(data.queryBuffers.data(), static_cast<int>(data.queryBuffers.size()),
                                 results.visible[kCullListStatic]);
    // Buffer 0 belongs to the results; the others were made for this cull.
    if (umbra != nullptr)
        for (size_t i = 1; i < data.queryBuffers.size(); ++i)
            if (data.queryBuffers[i] != nullptr)
                umbra->ReleaseQueryBuffer(data.queryBuffers[i]);
    // Removes the entries for the released buffers, so no stale pointer remains in the list.
    data.queryBuffers.resize_uninitialized(data.queryBuffers.empty() ? 0 : 1);
}

// Builds one record per visible index, list by list, after every list has been packed. It is a
// single job, so it can append to the result arrays without locking. The placement is not filled
// in here; RunSceneCulling does that after the callbacks.
void SceneCullingVisibleRecordJob(void* userData)
{
    CullResults& results = *static_cast<CullResults*>(userData);
    const GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    size_t total = 0;
    for (int list = 0; list < kCullListCount; ++list)
        total += static_cast<size_t>(std::max(results.visible[list].size, 0));
    // The exact total is known, so the records are appended without regrowing the array.
    results.visibleRecords.reserve(total);
    for (int list = 0; list < kCullListCount; ++list)
    {
        const RendererCullData& data = results.parameters.renderers[list];
        const IndexList& visible = results.visible[list];
        for (int i = 0; i < visible.size; ++i)
        {
            const SceneNode& node = data.nodes[visible.indices[i]];
            if (node.wantsWillRenderMessage)
                results.willRenderRenderers.push_back(node.renderer);
            // A null renderer gets type -1, which keeps it out of the per-type lists; types nobody
            // listens to are not collected either.
            const int type =
                node.renderer != nullptr ? static_cast<int>(node.renderer->GetRendererType()) : -1;
            if (type >= 0 && type < GlobalCallbacks::kRendererTypeCallbackCount &&
                callbacks.rendererCulled[type].AnyRegistered())
                results.rendererTypeLists[type].push_back(node.renderer);
            VisibleRendererRecord record;
            record.renderer = node.renderer;
            // Both indices are checked before the LOD arrays are read; a node that fails a check,
            // or has no LOD mask, keeps the record's default fade.
            if (node.lodMask != 0 && results.parameters.lodData != nullptr &&
                node.lodDataSet < results.parameters.lodDataCount)
            {
                const LODDataRecord& lod = results.parameters.lodData[node.lodDataSet];
                if (lod.fades != nullptr && lod.selectedMasks != nullptr && node.lodGroupIndex < lod.count)
                    record.lodFade =
                        ComputeRendererLODFade(uint32_t(node.lodMask), lod.selectedMasks[node.lodGroupIndex],
                                               lod.fades[node.lodGroupIndex]);
            }
            results.visibleRecords.push_back(record);
        }
    }
}
} // namespace

// Copies the planes and rebuilds the optimized form from them. The plane test in
// CullNodeRangeWithFrustum reads only the optimized form, so writing to planes directly would
// leave the two out of step. A count outside 0 to kMaxCullingPlanes is clamped.
void CullingParameters::SetPlanes(const Plane* source, int count)
{
    planeCount = std::clamp(count, 0, static_cast<int>(kMaxCullingPlanes));
    for (int i = 0; i < planeCount; ++i)
        planes[i] = source[i];
    optimizedPlaneCount = PrepareOptimizedPlanes(planes, planeCount, optimizedPlanes);
}

// The tests that need no bounds: layer, removal state and LOD selection.
bool SceneNodePassesNodeTest(const SceneCullingParameters& parameters, const SceneNode& node)
{
    // Layer 5 needs bit 32 of the mask; the & 31 keeps the shift within the mask's 32 bits.
    if ((parameters.cullingMask & (1u << (node.layer & 31))) == 0)
        return false;
    if (node.renderer == nullptr || node.pendingRemoval)
        return false;
    // A zero mask marks a node that no LOD selection governs, so it passes here.
    if (node.lodMask == 0)
        return true;
    // A node that does have an LOD mask is culled when its selection data cannot be found.
    if (parameters.lodData == nullptr || node.lodDataSet >= parameters.lodDataCount)
        return false;
    const LODDataRecord& record = parameters.lodData[node.lodDataSet];
    if (record.selectedMasks == nullptr || node.lodGroupIndex >= record.count)
        return false;
    // Only the low 8 bits of the node's mask count. With a selected mask of 6, a node with mask 2
    // passes and one with mask 1 does not.
    return (node.lodMask & 0xFF & record.selectedMasks[node.lodGroupIndex]) != 0;
}

// Applies the layer's own cull distance. The value is read differently by mode: as the distance
// term of a plane, or as a radius around cullPosition where 0 means no limit.
bool SceneNodePassesLayerDistance(const CullingParameters& parameters, const SceneNode& node,
                                  const AABB& bounds)
{
    const float distance = parameters.layerCullDistances[node.layer & 31];
    switch (parameters.layerCullMode)
    {
    case kLayerCullPlanar:
    {
        // The layer plane borrows the far plane's normal, so without a far plane there is no
        // direction to test along and the node passes.
        if (parameters.planeCount <= kCullingFarPlane)
            return true;
        const Plane layerPlane(parameters.planes[kCullingFarPlane].normal, distance);
        return IntersectAABBPlanes(bounds, &layerPlane, 1);
    }
    case kLayerCullSpherical:
        if (distance == 0.0f)
            return true;
        // Compares squares to avoid a root and looks only at the box's centre, not its size. With
        // a distance of 50, a centre 40 away stays (1600 against 2500) and one 60 away goes
        // (3600); exactly 50 stays.
        return !(SqrMagnitude(bounds.GetCenter() - parameters.cullPosition) > distance * distance);
    default:
        return true;
    }
}

// Writes the list indices, not offsets from start, of the nodes that pass, and returns how many.
// out needs room for count entries, since every node may pass.
int CullNodeRangeWithFrustum(const SceneCullingParameters& parameters, const RendererCullData& list,
                             int start, int count, int* out)
{
    int kept = 0;
    const int end = start + count;
    for (int i = start; i < end; ++i)
    {
        const SceneNode& node = list.nodes[i];
        if (!SceneNodePassesNodeTest(parameters, node))
            continue;
        const AABB& box = list.bounds[i];
        // With no optimized planes the plane test is skipped, so no node is rejected by it.
        if (parameters.optimizedPlaneCount > 0 &&
            !IntersectAABBOptimizedPlanes(box, parameters.optimizedPlanes, parameters.optimizedPlaneCount))
            continue;
        if (!SceneNodePassesLayerDistance(parameters, node, box))
            continue;
        out[kept++] = i;
    }
    return ApplyCustomCullingFilter(parameters, list, out, kept);
}

CullResults::CullResults()
    : visibleRecords(kMemTempJobAlloc), willRenderRenderers(kMemTempJobAlloc), terrainNodes(kMemTempJobAlloc),
      terrainBounds(kMemTempJobAlloc), jobData(new SceneCullingJobData())
{
    for (auto& list : rendererTypeLists)
        list.set_memory_label(kMemTempJobAlloc);
    for (auto& storage : visibleStorage)
        storage.set_memory_label(kMemTempJobAlloc);
    // The jobs reach the results through this back pointer, so the object must stay at its address
    // while jobs are running.
    jobData->results = this;
}

CullResults::~CullResults()
{
    // The jobs write into members of this object and use the query buffer, so they must finish
    // before anything is released.
    WaitForCullResults(*this);
    if (occlusionQueryBuffer != nullptr)
        if (IUmbra* umbra = GetIUmbra())
            umbra->ReleaseQueryBuffer(occlusionQueryBuffer);
}

// Waits for the stages in the order they depend on each other.
void WaitForCullResults(CullResults& results)
{
    SyncFence(results.occlusionFence);
    SyncFence(results.cullingFence);
    SyncFence(results.visibleRecordsFence);
}

// Gives a list room for reserve indices and marks it empty. The range jobs write at their range's
// startIndex, so the room must cover the whole list, not just the expected survivors. The contents
// start uninitialized, and only the first size entries mean anything.
void AllocateVisibleList(CullResults& results, int list, int reserve)
{
    reserve = std::max(reserve, 0);
    results.visibleStorage[list].resize_uninitialized(static_cast<size_t>(reserve));
    results.visible[list].indices = results.visibleStorage[list].data();
    results.visible[list].size = 0;
    results.visible[list].reservedSize = reserve;
}

// Sets up the query buffer and the static visible list it fills. With no occlusion data or no
// module it returns with useOcclusion false, and PrepareRendererLists then allocates the static
// list itself.
void PrepareOcclusion(CullResults& results, UmbraOcclusionData* occlusionData, UmbraSceneBuffer* sceneBuffer)
{
    results.parameters.occlusionData = occlusionData;
    results.parameters.occlusionBuffer = sceneBuffer;
    results.occlusionQueryBuffer = nullptr;
    results.useOcclusion = false;
    IUmbra* umbra = GetIUmbra();
    if (occlusionData == nullptr || umbra == nullptr)
        return;
    // Sized by the static object count of the occlusion data, because the query writes this list.
    // It must exist before the query buffer is created with a pointer to it.
    AllocateVisibleList(results, kCullListStatic, umbra->GetStaticObjectCount(occlusionData));
    results.occlusionQueryBuffer =
        umbra->CreateQueryBuffer(occlusionData, &results.visible[kCullListStatic], kMemTempJobAlloc);
    results.parameters.occlusionOutput = &results.visible[kCullListStatic];
    results.useOcclusion = true;
}

// Points the culling lists at the scene's arrays without copying the nodes, so the scene must not
// regrow or reorder them while the jobs run.
void PrepareRendererLists(CullResults& results, const RendererCullData& cameraIntermediate)
{
    RendererScene& scene = GetRendererScene();
    RendererCullData* lists = results.parameters.renderers;
    const int staticCount = scene.StaticNodeCount();
    lists[kCullListStatic].nodes = scene.GetNodes();
    lists[kCullListStatic].bounds = scene.GetBounds();
    lists[kCullListStatic].count = staticCount;
    lists[kCullListDynamic].nodes = scene.FirstDynamicNode();
    lists[kCullListDynamic].bounds = scene.FirstDynamicBounds();
    lists[kCullListDynamic].count = scene.DynamicNodeCount();
    lists[kCullListSceneIntermediate].nodes = scene.GetFrameRendererNodes();
    lists[kCullListSceneIntermediate].bounds = scene.GetFrameRendererBounds();
    lists[kCullListSceneIntermediate].count = scene.GetFrameRendererCount();
    lists[kCullListCameraIntermediate] = cameraIntermediate;
    // The terrain module is absent in this build: its list stays empty.
    lists[kCullListTerrain].nodes = results.terrainNodes.data();
    lists[kCullListTerrain].bounds = results.terrainBounds.data();
    lists[kCullListTerrain].count = static_cast<int>(results.terrainNodes.size());

    for (int list = kCullListDynamic; list < kCullListCount; ++list)
        AllocateVisibleList(results, list, lists[list].count);
    // With a query buffer, the static list was already allocated to the occlusion data's size and
    // handed to that buffer, so it is left as it is.
    if (results.occlusionQueryBuffer == nullptr)
        AllocateVisibleList(results, kCullListStatic, lists[kCullListStatic].count);
}

void ScheduleOcclusionQueries(CullResults& results)
{
    if (!results.useOcclusion)
        return;
    IUmbra* umbra = GetIUmbra();
    SceneCullingJobData& data = *results.jobData;
    data.queryFailures.store(0);
    data.queryBuffers.clear();
    if (umbra == nullptr || results.occlusionQueryBuffer == nullptr)
    {
        results.useOcclusion = false;
        return;
    }
    // Six shares when the queue has at least 3 threads and a single job was not requested,
    // otherwise one job does the whole query.
    const int jobCount =
        (GetJobQueueThreadCount() >= 3 && results.parameters.singleOcclusionJob == 0) ? 6 : 1;
    data.queryBuffers.push_back(results.occlusionQueryBuffer);
    // The extra buffers get no output list of their own; their results reach the static list
    // through the merge. A null buffer is still added, and its query job reports the failure.
    for (int j = 1; j < jobCount; ++j)
        data.queryBuffers.push_back(
            umbra->CreateQueryBuffer(results.parameters.occlusionData, nullptr, kMemTempJobAlloc));
    ScheduleJobForEachFence(results.occlusionFence, &SceneCullingOcclusionQueryJob, &data,
                            static_cast<unsigned>(jobCount), &SceneCullingOcclusionCombineJob);
}

// Schedules the range, combine and record jobs, waits for them, then runs everything that needs
// the calling thread. The callbacks and messages come before the placement is read, so changes
// they make to a transform reach the records.
void RunSceneCulling(CullResults& results, const CameraView* view, const Camera* camera)
{
    SceneCullingJobData& data = *results.jobData;
    SceneCullingParameters& parameters = results.parameters;

    // 1. The renderer lists, in ranges, after the occlusion queries.
    int nonEmpty = 0;
    // The combined fence is told up front how many job groups will join it, so this test must
    // match the one that skips empty lists in the loop below.
    for (int list = 0; list < kCullListCount; ++list)
        if (parameters.renderers[list].count > 0)
            ++nonEmpty;
    if (nonEmpty > 0)
    {
        BeginCombinedFence(results.cullingFence, static_cast<unsigned>(nonEmpty));
        for (int list = 0; list < kCullListCount; ++list)
        {
            const int count = parameters.renderers[list].count;
            if (count <= 0)
                continue;
            SceneCullingListJob& job = data.lists[list];
            job.results = &results;
            job.list = list;
            if (list == kCullListStatic && results.useOcclusion)
            {
                // One range spans the whole list because the occlusion combine job can still clear
                // useOcclusion before the range job runs; that single job then culls all static
                // nodes against the planes.
                job.ranges.resize_uninitialized(1);
                job.ranges[0] = JobRange{0, static_cast<std::uint32_t>(count), 1};
            }
            else
            {
                // Room for up to 16 ranges, cut down to the number actually filled in;
                // kCullingMinNodesPerJob keeps short lists from being split too finely.
                job.ranges.resize_uninitialized(16);
                const unsigned rangeCount = ConfigureBlockRangesWithMinCount(
                    job.ranges.data(), static_cast<unsigned>(count), kCullingMinNodesPerJob);
                job.ranges.resize_uninitialized(rangeCount);
            }
            job.keptCounts.resize_initialized(job.ranges.size(), 0);
            // Waiting on occlusionFence means the range jobs see the final useOcclusion and, where
            // it held, the merged static indices.
            AddForEachJobToCombinedFence(results.cullingFence, &SceneCullingRangeJob, &job,
                                         static_cast<unsigned>(job.ranges.size()), results.occlusionFence,
                                         &SceneCullingCombineJob);
        }
        EndCombinedFence(results.cullingFence);
    }

    // 2. The visible records.
    ScheduleJobFenceDepends(results.visibleRecordsFence, &SceneCullingVisibleRecordJob, &results,
                            results.cullingFence);

    // 4. Main-thread completion.
    SyncFence(results.occlusionFence);
    SyncFence(results.cullingFence);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The visible lists are final by now, but the record job may still be reading them.
    callbacks.afterCull.Invoke(results.visible, parameters.renderers);
    // Everything below reads the arrays that the record job fills.
    SyncFence(results.visibleRecordsFence);
    for (int type = 0; type < GlobalCallbacks::kRendererTypeCallbackCount; ++type)
    {
        dynamic_array<BaseRenderer*>& renderers = results.rendererTypeLists[type];
        if (!renderers.empty())
            callbacks.rendererCulled[type].Invoke(renderers.data(), static_cast<unsigned>(renderers.size()),
                                                  camera);
    }
    // The will-render-object message goes to each renderer component's game object; the
    // scene refuses additions and defers removals meanwhile.
    if (!results.willRenderRenderers.empty())
    {
        RendererScene& scene = GetRendererScene();
        scene.Lock();
        for (BaseRenderer* renderer : results.willRenderRenderers)
            if (Renderer* component = dynamic_cast<Renderer*>(renderer))
                component->SendMessage(kOnWillRenderObject);
        scene.Unlock();
    }
    // The records take the placement as it is now, updated first where it changed.
    for (VisibleRendererRecord& record : results.visibleRecords)
        if (record.renderer != nullptr)
            record.transformInfo = record.renderer->GetTransformInfo();
    // A view that needs lighting culls the lights it sees and gives every visible record its
    // light list.
    results.visibleLights.Clear();
    // Cleared even when no lighting is needed, so pairs and offsets from an earlier cull cannot be
    // taken for this one's.
    results.lightPairs.clear();
    results.lightOffsets.clear();
    if (parameters.needsLighting && view != nullptr)
    {
        LightCullingCamera lightCamera;
        // The third column is the camera's backward axis, hence the negation below: an identity
        // matrix gives the direction (0, 0, -1).
        const Matrix4x4f cameraToWorld = view->GetCameraToWorldMatrix();
        lightCamera.position = cameraToWorld.GetPosition();
        // View space looks along -z.
        lightCamera.viewDirection =
            Vector3f(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
        lightCamera.nearPlane = view->GetProjectionNear();
        lightCamera.farPlane = view->GetProjectionFar();
        lightCamera.shadowDistance = view->CalculateShadowDistance();
        lightCamera.worldToClip = parameters.worldToClipMatrix;
        lightCamera.planes = parameters.planes;
        lightCamera.planeCount = parameters.planeCount;
        lightCamera.cullingMask = parameters.cullingMask;
        lightCamera.lights = view->GetRenderRecord().lights;
        // useOcclusion is checked again because a failed query leaves the buffer without a usable
        // result.
        if (results.useOcclusion && results.occlusionQueryBuffer != nullptr)
            if (IUmbra* umbra = GetIUmbra())
                lightCamera.occlusion = umbra->GetVisibility(results.occlusionQueryBuffer);
        CullCameraLights(lightCamera, results.visibleLights);
        // The shadowed lights' casters are culled on the workers while the light lists are
        // built; they are finished before the cull ends, as the scene may change after it.
        ScheduleShadowCasterCulling(results, *view);
        // The light bits and offsets are matched to the records by position, so the records must
        // not be reordered or removed from here on.
        const int count = static_cast<int>(results.visibleRecords.size());
        const std::vector<bool> needsLights =
            ComputeNeedsLightsBits(parameters.renderingPath, results.visibleRecords.data(), count);
        BuildPerObjectLightLists(parameters.renderingPath, results.visibleRecords.data(), count,
                                 results.visibleLights, needsLights, results.lightPairs,
                                 results.lightOffsets);
        FinishShadowCasterCulling(results);
    }
    results.culled = true;
}

// Turns a LOD group's fade into the value for one renderer. With a single LOD selected the result
// is the negated fade (0.3 gives -0.3), or 0 for a negative fade. With several selected, a
// renderer that belongs to all of them does not fade and gets 0.
float ComputeRendererLODFade(uint32_t rendererMask, uint32_t selectedMask, float fade)
{
    if (rendererMask == 0)
        return 0.0f;
    if (std::popcount(selectedMask) == 1)
        return fade >= 0.0f ? -fade : 0.0f;
    if ((rendererMask & selectedMask) == selectedMask)
        return 0.0f;
    // The power of two just above the highest selected bit, so a quarter of it is the bit below
    // that highest one. A selected mask of 6 gives 8, and 8 / 4 is 2.
    const uint32_t above = std::bit_ceil(selectedMask + 1);
    // The two sides get complementary values: with selected mask 6 and fade 0.3, a renderer with
    // mask 2 gets 0.3 and one with mask 4 gets 0.7.
    float v = (rendererMask & (above / 4)) != 0 ? fade : 1.0f - fade;
    // Keeps a running fade clear of 0, 0.5 and 1, so it cannot be mistaken for the 0 that means no
    // fade: 0 becomes 0.0001, 0.5 becomes 0.4999 and 1 becomes 0.9999.
    if (v <= 0.5f)
        v = std::clamp(v, 0.0001f, 0.4999f);
    else
        v = std::clamp(v, 0.5001f, 0.9999f);
    return v;
}
