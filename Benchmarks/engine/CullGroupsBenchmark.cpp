// Culling groups over 100 000 script spheres: CullGroups on the job queue (at least 256
// spheres per job) against the same band and plane tests on the calling thread.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"

#include <cstdio>
#include <thread>
#include <vector>

namespace
{
// Times one culling pass over a single enabled group in two forms, chosen by the last argument of
// CullGroupsWith. One bench object, built on first use, is shared by main and both benchmarks, so
// the two forms work on the same spheres, bands and planes. main starts the job queue, compares
// the visible counts of the two forms, and goes on to the timings only if they match.
constexpr int kCullGroupBenchSpheres = 100000;
constexpr int32_t kCullGroupBenchCamera = 77;

struct CullGroupBench
{
    std::vector<CullingGroupSphere> spheres;
    // Declared after the spheres, so it is destroyed before them: it is handed a pointer into that
    // vector, which is not resized after the constructor.
    CullingGroup group;
    CullingParameters parameters;

    CullGroupBench()
    {
        unsigned seed = 12345u;
        auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits divided by 2^24 lie in [0, 1) and fit a float exactly, so
            // coordinates run from -200 to just below 200. The fixed seed and wrapping unsigned
            // arithmetic repeat the same scene in each run.
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < kCullGroupBenchSpheres; ++i)
            spheres.push_back(
                {next() * 400.0f - 200.0f, next() * 400.0f - 200.0f, next() * 400.0f - 200.0f, 1.0f});
        group.SetBoundingSpheres(spheres.data(), kCullGroupBenchSpheres);
        const float distances[] = {20.0f, 50.0f, 100.0f, 150.0f};
        group.SetBoundingDistances(distances, 4);
        group.SetTargetCamera(kCullGroupBenchCamera);
        group.SetEnabled(true);
        // With the inside taken as normal · p + distance >= 0, the planes keep x and y within -100
        // to 100 and z within 0 to 150, a small part of the 400-unit cube.
        const Plane planes[6] = {Plane(1, 0, 0, 100),  Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100),
                                 Plane(0, -1, 0, 100), Plane(0, 0, 1, 0),    Plane(0, 0, -1, 150)};
        parameters.SetPlanes(planes, 6);
    }
    int Visible() const
    {
        int count = 0;
        for (int i = 0; i < kCullGroupBenchSpheres; ++i)
            count += group.IsVisible(i) ? 1 : 0;
        return count;
    }
};

CullGroupBench& GetCullGroupBench()
{
    static CullGroupBench bench;
    return bench;
}

void BM_CullGroupsOnJobQueue(benchmark::State& state)
{
    CullGroupBench& bench = GetCullGroupBench();
    for (auto _ : state)
    {
        CullGroupsWith(bench.parameters, kCullGroupBenchCamera, true);
        benchmark::ClobberMemory();
    }
}

void BM_CullGroupsCallingThread(benchmark::State& state)
{
    CullGroupBench& bench = GetCullGroupBench();
    for (auto _ : state)
    {
        CullGroupsWith(bench.parameters, kCullGroupBenchCamera, false);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_CullGroupsOnJobQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CullGroupsCallingThread)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    CreateJobQueueForCores(static_cast<int>(std::thread::hardware_concurrency()));
    // Both forms must agree before their timing means anything.
    CullGroupBench& bench = GetCullGroupBench();
    CullGroupsWith(bench.parameters, kCullGroupBenchCamera, false);
    // Must be counted before the next pass, since both passes leave their results in the same
    // group.
    const int single = bench.Visible();
    CullGroupsWith(bench.parameters, kCullGroupBenchCamera, true);
    const int queued = bench.Visible();
    // Two passes that find nothing would also agree, so a count of zero is refused as well.
    if (single != queued || single == 0)
    {
        std::printf("culling groups found %d visible spheres on the queue and %d on one thread\n", queued,
                    single);
        DestroyJobQueue();
        return 1;
    }
    std::printf("%d of %d spheres visible, %u workers\n", single, kCullGroupBenchSpheres,
                GetJobQueueThreadCount());

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_CullGroupsOnJobQueue", "BM_CullGroupsCallingThread");
    benchmark::Shutdown();
    bench.group.SetEnabled(false);
    DestroyJobQueue();
    return 0;
}
