// Scene culling of 100 000 renderers: RunSceneCulling with its range jobs on the job queue
// against the same node, frustum and layer tests over the whole list on one thread.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"

#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr int kCullBenchNodes = 100000;

// One instance stands behind every node, so its methods are stubs. GetLayer returns 0 for all of
// them; the layers that vary are stored in the nodes.
class CullBenchRenderer : public BaseRenderer
{
public:
    CullBenchRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override {}
};

// The nodes and bounds arrays run in parallel: index i describes one renderer in both. Every node
// points at the renderer member and Setup hands out raw pointers into the vectors, so the scene
// must stay where it was built, unresized, while any parameters made from it are in use.
struct CullBenchScene
{
    CullBenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;

    CullBenchScene()
    {
        nodes.resize(kCullBenchNodes);
        bounds.resize(kCullBenchNodes);
        // A fixed seed gives the same scene in every run, so timings can be compared.
        unsigned seed = 12345u;
        for (int i = 0; i < kCullBenchNodes; ++i)
        {
            auto next = [&seed]
            {
                // Relies on unsigned arithmetic wrapping at 2^32. The shift leaves 24 bits, which
                // a float holds exactly, and dividing by 2^24 gives a value in [0, 1): a shifted
                // value of 8388608 gives 0.5.
                seed = seed * 1664525u + 1013904223u;
                return static_cast<float>(seed >> 8) / 16777216.0f;
            };
            nodes[i].renderer = &renderer;
            // Layers cycle from 0 to 7, so each layer gets 12500 nodes, including the two that
            // Setup treats specially.
            nodes[i].layer = i % 8;
            // Each coordinate of the first vector lies in [-200, 200); a draw of 0.5 gives 0. The
            // nodes thus spread beyond the view box on all sides, and the frustum test has both
            // hits and misses.
            bounds[i] =
                AABB(Vector3f(next() * 400.0f - 200.0f, next() * 400.0f - 200.0f, next() * 400.0f - 200.0f),
                     Vector3f(1.0f, 1.0f, 1.0f));
        }
    }

    void Setup(SceneCullingParameters& parameters) const
    {
        // A box-shaped view of [-100, 100] on x and y, 0 to 150 on z.
        const Plane planes[6] = {Plane(1, 0, 0, 100),  Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100),
                                 Plane(0, -1, 0, 100), Plane(0, 0, 1, 0),    Plane(0, 0, -1, 150)};
        // A point p is inside a plane when normal · p + distance is not negative: the last plane
        // gives 150 - z, which keeps z up to 150.
        parameters.SetPlanes(planes, 6);
        // Clears bit 7, so the nodes with i % 8 == 7, one in eight, are masked out wherever they
        // stand.
        parameters.cullingMask = 0xFFFFFFFFu & ~(1u << 7);
        parameters.layerCullMode = kLayerCullSpherical;
        // Layer 3 alone is given a distance here, so nodes 3, 11, 19 and so on bring the per-layer
        // distance into the test.
        parameters.layerCullDistances[3] = 80.0f;
        parameters.renderers[kCullListDynamic].nodes = nodes.data();
        parameters.renderers[kCullListDynamic].bounds = bounds.data();
        parameters.renderers[kCullListDynamic].count = kCullBenchNodes;
    }
};

const CullBenchScene& GetCullBenchScene()
{
    static CullBenchScene scene;
    return scene;
}

// Runs one complete cull into fresh results. Setup has to come first, because each visible list is
// allocated from the count it sets, and the lists must exist before RunSceneCulling fills them.
// Setup and allocation are inside the time measured by the queue benchmark.
int RunCullBenchOnQueue(const CullBenchScene& scene)
{
    CullResults results;
    scene.Setup(results.parameters);
    for (int list = 0; list < kCullListCount; ++list)
        AllocateVisibleList(results, list, results.parameters.renderers[list].count);
    RunSceneCulling(results, nullptr, nullptr);
    return results.visible[kCullListDynamic].size;
}

void BM_RunSceneCullingOnJobQueue(benchmark::State& state)
{
    const CullBenchScene& scene = GetCullBenchScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunCullBenchOnQueue(scene));
}

void BM_NodeFrustumLayerTestsOneThread(benchmark::State& state)
{
    const CullBenchScene& scene = GetCullBenchScene();
    SceneCullingParameters parameters;
    scene.Setup(parameters);
    // Room for every node, the most a range can yield. It is allocated once, outside the timed
    // loop.
    std::vector<int> visible(kCullBenchNodes);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(CullNodeRangeWithFrustum(parameters, parameters.renderers[kCullListDynamic],
                                                          0, kCullBenchNodes, visible.data()));
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_RunSceneCullingOnJobQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeFrustumLayerTestsOneThread)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The queue must exist before the first RunCullBenchOnQueue call below, and both ways out of
    // main destroy it.
    CreateJobQueueForCores(static_cast<int>(std::thread::hardware_concurrency()));
    // Both forms must find the same renderers before their timing means anything.
    const CullBenchScene& scene = GetCullBenchScene();
    SceneCullingParameters parameters;
    scene.Setup(parameters);
    std::vector<int> visible(kCullBenchNodes);
    const int single = CullNodeRangeWithFrustum(parameters, parameters.renderers[kCullListDynamic], 0,
                                                kCullBenchNodes, visible.data());
    const int queued = RunCullBenchOnQueue(scene);
    // A zero count fails too: two empty results would agree, yet the timing would cover a cull
    // that finds nothing.
    if (single != queued || single == 0)
    {
        std::printf("scene culling found %d renderers on the queue and %d on one thread\n", queued, single);
        DestroyJobQueue();
        return 1;
    }
    std::printf("%d of %d renderers visible, %u workers\n", single, kCullBenchNodes,
                GetJobQueueThreadCount());

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RunSceneCullingOnJobQueue", "BM_NodeFrustumLayerTestsOneThread");
    // Looked up with find because a benchmark filter on the command line can leave this one out;
    // the summary line is then skipped.
    auto queuedTime = reporter.functionTimes.find("BM_RunSceneCullingOnJobQueue");
    if (queuedTime != reporter.functionTimes.end())
        std::printf("RunSceneCulling: %.3f ms per cull of %d renderers\n", queuedTime->second,
                    kCullBenchNodes);
    benchmark::Shutdown();
    DestroyJobQueue();
    return 0;
}
