// The crowd's frame update for 2000 agents walking across a 20 x 20-tile generated mesh: with
// 3 worker threads (16 slices) against no worker (one slice on the calling thread), the same
// agents and the same frames in the same run. Prints the ratio (below 1: faster than the
// baseline).
#include "Benchmarks/RatioReporter.h"

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
const int kTiles = 20;
const int kAgents = 2000;

struct CrowdSetup
{
    std::vector<navtest::Blob> blobs;
    dtNavMesh* mesh = nullptr;
    dtCrowd* crowd = nullptr;

    CrowdSetup()
    {
        navtest::TileOptions base;
        mesh = dtAllocNavMesh();
        mesh->init(navtest::GridParams(base));
        blobs.reserve(kTiles * kTiles);
        for (int ty = 0; ty < kTiles; ++ty)
            for (int tx = 0; tx < kTiles; ++tx)
            {
                navtest::TileOptions o = base;
                o.tileX = tx;
                o.tileY = ty;
                blobs.push_back(navtest::MakeGridTile(o));
                if (dtStatusFailed(mesh->addTile(blobs.back().data(), blobs.back().size, 0, 0, nullptr)))
                    std::abort();
            }
        reset();
    }

    // A new crowd: agents on a 50 x 40 lattice, each heading to the mirrored point, with all
    // paths already found (the measured frames do not wait on the path queue).
    void reset()
    {
        delete crowd;
        crowd = new dtCrowd();
        if (!crowd->init(kAgents) || !crowd->setNavMesh(mesh, nullptr, 5.0f, 4096))
            std::abort();
        crowd->setPathIterationBudget(1 << 30);
        dtCrowdAgentParams p{};
        p.radius = 0.4f;
        p.height = 2.0f;
        p.maxAcceleration = 8.0f;
        p.maxSpeed = 3.5f;
        p.walkableMask = 0xffffffffu;
        p.priority = 49;
        p.updateFlags = DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_AUTO_BRAKING;
        p.obstacleAvoidanceType = 4;
        const float world = kTiles * 4.0f;
        for (int i = 0; i < kAgents; ++i)
        {
            const float x = 1.0f + (i % 50) * 1.55f, z = 1.0f + (i / 50) * 1.95f;
            int h = -1;
            if (!crowd->addAgent(Vector3f(x, 0, z), p, &h))
                std::abort();
            crowd->setDestination(h, Vector3f(world - x, 0, world - z));
        }
        for (int k = 0; k < 200 && crowd->getWaitingCount() > 0; ++k)
            crowd->updateMoveRequests();
    }

    ~CrowdSetup()
    {
        delete crowd;
        dtFreeNavMesh(mesh);
    }
};

CrowdSetup* s_setup = nullptr;

void RunFrames(benchmark::State& state, unsigned workers)
{
    if (workers > 0)
        CreateJobQueue(workers);
    s_setup->reset();
    for (auto _ : state)
        s_setup->crowd->update(0.02f);
    state.counters["slices"] = s_setup->crowd->getLastSliceCount();
    if (workers > 0)
        DestroyJobQueue();
}

void BM_CrowdUpdateThreeWorkers(benchmark::State& state)
{
    RunFrames(state, 3);
}

void BM_CrowdUpdateNoWorker(benchmark::State& state)
{
    RunFrames(state, 0);
}

BENCHMARK(BM_CrowdUpdateThreeWorkers)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_CrowdUpdateNoWorker)->Unit(benchmark::kMillisecond)->Iterations(30);
} // namespace

int main(int argc, char** argv)
{
    dtInstallMallocAllocHooks();
    s_setup = new CrowdSetup();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_CrowdUpdateThreeWorkers", "BM_CrowdUpdateNoWorker");
    benchmark::Shutdown();
    delete s_setup;
    dtRemoveAllocHooks();
    return 0;
}
