// A camera's occlusion query over a tome of 10,000 objects in 64 clusters (an 8 x 8 grid of
// rooms joined by gates), split into 6 jobs on the job queue and merged, against the same
// query as one job on the calling thread, in the same run. Both must list the same objects
// before their timing means anything. Prints the ratio.

#include "Runtime/Foundation/Interfaces/IUmbra.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/LightingEffects/OcclusionCulling.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
// Both the number of query buffers the scene makes and the job count QueryJob passes to the query.
// RunQuery therefore takes either 1 or this value: with 3, the jobs would run parts 0 to 2 of 6
// and the rest would go unqueried.
const int kJobs = 6;

struct QueryScene
{
    // Builds in order of dependence: the tome from the room data, then the query buffers from the
    // tome. The camera parameters come last, as only the queries read them.
    QueryScene()
    {
        umbra = CreateOcclusionCulling();
        std::vector<OcclusionKit::Box> clusters;
        std::vector<OcclusionKit::TomeObject> objects;
        std::vector<OcclusionKit::TomeGate> gates;
        for (int z = 0; z < 8; ++z)
            for (int x = 0; x < 8; ++x)
            {
                // Rooms are 10 units a side and numbered row by row: x = 3, z = 2 is cluster 19,
                // spanning x 30 to 40 and z 20 to 30.
                const float x0 = float(x) * 10.0f, z0 = float(z) * 10.0f;
                clusters.push_back(OcclusionKit::Box{{x0, 0, z0}, {x0 + 10, 10, z0 + 10}});
                const uint32_t c = uint32_t(z * 8 + x);
                // Gates go only towards +x and +z, so each pair of neighbours gets one gate, 112
                // in all. A gate's box reaches half a unit into both rooms. Its id is 10000 plus
                // the gates made so far, which keeps it clear of the object ids 0 to 9999.
                if (x < 7)
                    gates.push_back(OcclusionKit::TomeGate{{{x0 + 9.5f, 2, z0 + 4}, {x0 + 10.5f, 8, z0 + 6}},
                                                           c,
                                                           c + 1,
                                                           uint32_t(10000 + gates.size())});
                if (z < 7)
                    gates.push_back(OcclusionKit::TomeGate{{{x0 + 4, 2, z0 + 9.5f}, {x0 + 6, 8, z0 + 10.5f}},
                                                           c,
                                                           c + 8,
                                                           uint32_t(10000 + gates.size())});
            }
        for (uint32_t i = 0; i < 10000; ++i)
        {
            // Deals the objects round the rooms: 10000 = 156 * 64 + 16, so the first 16 rooms hold
            // 157 objects and the others 156.
            const uint32_t c = i % 64;
            const OcclusionKit::Box& room = clusters[c];
            // The offsets run from 0.5 to 8.5, so a box 0.4 wide stays inside its room. Object 10
            // lands in cluster 10 (x = 2, z = 1) with dx 7.5 and dz 4.5, so it spans x 27.5 to
            // 27.9 and z 14.5 to 14.9.
            const float dx = float((i * 7) % 9) + 0.5f, dz = float((i * 13) % 9) + 0.5f;
            objects.push_back(
                OcclusionKit::TomeObject{{{room.min[0] + dx, 1, room.min[2] + dz},
                                          {room.min[0] + dx + 0.4f, 2, room.min[2] + dz + 0.4f}},
                                         c,
                                         i});
        }
        bytes = OcclusionKit::BuildTome(clusters, objects, gates);
        tome = umbra->LoadTome(bytes.data(), bytes.size());
        // Room for every object, so even a query that sees them all fits. The output points into
        // this vector, which must not be resized afterwards.
        storage.resize(10000);
        output.indices = storage.data();
        output.reservedSize = 10000;
        // Only the first buffer is tied to the output list. It is also the one the single job
        // query uses.
        buffers.push_back(umbra->CreateQueryBuffer(tome, &output, kMemTempJobAlloc));
        for (int i = 1; i < kJobs; ++i)
            buffers.push_back(umbra->CreateQueryBuffer(tome, nullptr, kMemTempJobAlloc));
        // A camera in the corner room looking along the grid's diagonal (planes facing inwards).
        parameters.position = Vector3f(5, 5, 5);
        // These keep x >= 0, z >= 0 and y from 0 to 10, which holds the whole grid, so the planes
        // alone reject no object.
        const Plane planes[4] = {Plane(1, 0, 0, 0), Plane(0, 0, 1, 0), Plane(0, 1, 0, 0),
                                 Plane(0, -1, 0, 10)};
        for (int i = 0; i < 4; ++i)
            parameters.planes[i] = planes[i];
        parameters.planeCount = 4;
    }
    // Releases in the reverse order of creation: the buffers were made from the tome, and both
    // came from umbra.
    ~QueryScene()
    {
        for (UmbraQueryBuffer* buffer : buffers)
            umbra->ReleaseQueryBuffer(buffer);
        umbra->DestroyOcclusionData(tome);
        DestroyOcclusionCulling(umbra);
    }

    IUmbra* umbra = nullptr;
    std::vector<uint8_t> bytes;
    UmbraOcclusionData* tome = nullptr;
    std::vector<int> storage;
    IndexList output;
    std::vector<UmbraQueryBuffer*> buffers;
    CullingParameters parameters;
};

QueryScene& GetScene()
{
    // Never deleted, so the scene stays valid for every repetition and its destructor does not run
    // at exit, after main has destroyed the job queue.
    static QueryScene* scene = new QueryScene();
    return *scene;
}

// The index picks both the part of the query and the buffer it fills, so no two jobs write to the
// same buffer.
void QueryJob(void* userData, unsigned index)
{
    QueryScene& scene = *static_cast<QueryScene*>(userData);
    scene.umbra->QueryVisibility(scene.buffers[index], nullptr, scene.parameters, 0, int(index), kJobs);
}

// One query in `jobs` jobs, merged; the number of visible objects.
int RunQuery(QueryScene& scene, int jobs)
{
    if (jobs == 1)
        scene.umbra->QueryVisibility(scene.buffers[0], nullptr, scene.parameters, 0, 0, 1);
    else
    {
        JobFence fence;
        ScheduleJobForEachFence(fence, &QueryJob, &scene, unsigned(jobs), 0);
        // The jobs must be done before the merge reads their buffers, and before the fence goes
        // out of scope.
        SyncFence(fence);
    }
    // Runs for a single job too, so both timings include a merge.
    scene.umbra->MergeQueryBuffers(scene.buffers.data(), jobs, scene.output);
    return scene.output.size;
}

// The visible objects, sorted, of one query in `jobs` jobs (the check before timing; the
// timed loops leave the sort out, as a cull uses the merged list as it is).
std::vector<int> VisibleObjects(QueryScene& scene, int jobs)
{
    RunQuery(scene, jobs);
    // A copy, because the next query reuses the output's storage.
    std::vector<int> visible(scene.output.indices, scene.output.indices + scene.output.size);
    std::sort(visible.begin(), visible.end());
    return visible;
}

void BM_OcclusionQuerySixJobs(benchmark::State& state)
{
    QueryScene& scene = GetScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunQuery(scene, kJobs));
    // Counts the objects in the tome, not the visible ones, so the items rate is the same measure
    // for both benchmarks.
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}

void BM_OcclusionQueryOneJob(benchmark::State& state)
{
    QueryScene& scene = GetScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunQuery(scene, 1));
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
} // namespace

BENCHMARK(BM_OcclusionQuerySixJobs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OcclusionQueryOneJob)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Must come before the first split query, which schedules its jobs on this queue.
    CreateJobQueueForCores(static_cast<int>(std::thread::hardware_concurrency()));
    QueryScene& scene = GetScene();
    const std::vector<int> split = VisibleObjects(scene, kJobs);
    const std::vector<int> alone = VisibleObjects(scene, 1);
    // Two empty lists would be equal and prove nothing, so an empty result fails as well.
    if (split != alone || split.empty())
    {
        std::printf("the split and single queries differ (%zu and %zu objects)\n", split.size(),
                    alone.size());
        DestroyJobQueue();
        return 1;
    }
    std::printf("%zu of 10000 objects visible, %u workers\n", split.size(), GetJobQueueThreadCount());

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "5");
    // Leaves out the vector's last entry. Initialize takes the count by pointer and lowers it as
    // it consumes the flags it knows.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the functions registered with BENCHMARK above.
    reporter.PrintRatio("BM_OcclusionQuerySixJobs", "BM_OcclusionQueryOneJob");
    benchmark::Shutdown();
    DestroyJobQueue();
    return 0;
}
