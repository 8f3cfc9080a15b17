// The crowd's neighbour search: 1000 agents spread over a 100 x 100 area are put in the
// proximity grid as the crowd does each update (the bounds of their motion over the prediction
// time, cells of the mean item extent), then every agent asks for at most 64 ids around itself.
// The baseline tests every agent's bounds against each query rectangle. Prints the ratio
// (below 1: faster than the baseline).
#include "Benchmarks/RatioReporter.h"

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/ProximityGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Ids are stored as uint16_t in both benchmarks, so the agent count has to stay within 65536.
const int kAgents = 1000;
const float kRadius = 0.5f;
const float kHorizon = 2.0f;
const float kMaxSpeed = 3.5f;
const int kMaxIds = 64;

struct Bounds
{
    float minX, minZ, maxX, maxZ;
};

// Parallel arrays: index i is the same agent in all of them, and also the id given to the grid.
struct Agents
{
    std::vector<float> x, z, vx, vz;
    std::vector<Bounds> bounds;

    Agents()
    {
        // A fixed seed gives every run the same crowd. The unsigned multiplication wraps modulo
        // 2^32, which is well defined.
        uint32_t seed = 12345u;
        auto next = [&seed]()
        {
            seed = seed * 1664525u + 1013904223u;
            // Dropping 8 bits leaves 24, which a float holds exactly. Dividing by 2^24 gives a
            // value from 0 up to but not including 1.
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < kAgents; ++i)
        {
            x.push_back(next() * 100.0f);
            z.push_back(next() * 100.0f);
            vx.push_back(next() * 4.0f - 2.0f);
            vz.push_back(next() * 4.0f - 2.0f);
            // The box covers the start and end of the motion, whichever way it goes. With x = 10
            // and vx = -2, ex is 6 and the box runs from 5.5 to 10.5.
            const float ex = x[i] + vx[i] * kHorizon, ez = z[i] + vz[i] * kHorizon;
            bounds.push_back({std::min(x[i], ex) - kRadius, std::min(z[i], ez) - kRadius,
                              std::max(x[i], ex) + kRadius, std::max(z[i], ez) + kRadius});
        }
    }

    // Sizes the cells from the mean box width and depth, then adds every agent. The cell size goes
    // in through clear, so that call has to precede the adds.
    void fill(dtProximityGrid& grid) const
    {
        float sumX = 0.0f, sumZ = 0.0f;
        for (int i = 0; i < kAgents; ++i)
        {
            // This equals maxX - minX without reading the bounds: for vx = -2 it is 2 * 2 + 1 = 5,
            // matching 10.5 - 5.5.
            sumX += std::fabs(vx[i]) * kHorizon + 2.0f * kRadius;
            sumZ += std::fabs(vz[i]) * kHorizon + 2.0f * kRadius;
        }
        grid.clear(std::max(1.0f, sumX / kAgents), std::max(1.0f, sumZ / kAgents));
        for (int i = 0; i < kAgents; ++i)
            grid.addItem(static_cast<uint16_t>(i), bounds[i].minX, bounds[i].minZ, bounds[i].maxX,
                         bounds[i].maxZ);
    }
};

Agents* s_agents = nullptr;
dtProximityGrid* s_grid = nullptr;

// Times queries alone, because main fills the grid once beforehand. The range is 3.5 * 2 + 0.5 =
// 7.5, so each query is a 15 x 15 square centred on the agent.
void BM_ProximityGridQuery(benchmark::State& state)
{
    uint16_t ids[kMaxIds];
    const float range = kMaxSpeed * kHorizon + kRadius;
    for (auto _ : state)
    {
        int total = 0;
        for (int i = 0; i < kAgents; ++i)
            total += s_grid->queryItems(s_agents->x[i] - range, s_agents->z[i] - range,
                                        s_agents->x[i] + range, s_agents->z[i] + range, ids, kMaxIds);
        benchmark::DoNotOptimize(total);
    }
}

void BM_LinearBoundsScan(benchmark::State& state)
{
    uint16_t ids[kMaxIds];
    const float range = kMaxSpeed * kHorizon + kRadius;
    for (auto _ : state)
    {
        int total = 0;
        for (int i = 0; i < kAgents; ++i)
        {
            const float minX = s_agents->x[i] - range, maxX = s_agents->x[i] + range;
            const float minZ = s_agents->z[i] - range, maxZ = s_agents->z[i] + range;
            int n = 0;
            // The scan stops at 64 hits, the same cap the grid query gets, so neither side
            // collects more ids than the other.
            for (int j = 0; j < kAgents && n < kMaxIds; ++j)
            {
                const Bounds& b = s_agents->bounds[j];
                // Touching edges count as overlap: a query ending at x = 57.5 accepts a box
                // starting at 57.5. An agent also finds itself, as its box contains its own
                // position.
                if (b.minX <= maxX && b.maxX >= minX && b.minZ <= maxZ && b.maxZ >= minZ)
                    ids[n++] = static_cast<uint16_t>(j);
            }
            total += n;
        }
        // Keeps the id writes from being optimised away, since nothing else reads the array.
        benchmark::DoNotOptimize(ids);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_ProximityGridQuery);
BENCHMARK(BM_LinearBoundsScan);
} // namespace

int main(int argc, char** argv)
{
    // The hooks go in before the grid is allocated and come out after it is freed, so both use the
    // same allocator.
    dtInstallMallocAllocHooks();
    s_agents = new Agents();
    s_grid = dtAllocProximityGrid();
    // The pool gets 8000 entries, eight per agent on average. The null test comes first, so init
    // is not called on a failed allocation.
    if (s_grid == nullptr || !s_grid->init(kAgents * 8))
        return 1;
    s_agents->fill(*s_grid);
    std::printf("grid: %d pool items for %d agents\n", s_grid->getItemCountInUse(), kAgents);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ProximityGridQuery", "BM_LinearBoundsScan");
    benchmark::Shutdown();
    dtFreeProximityGrid(s_grid);
    delete s_agents;
    dtRemoveAllocHooks();
    return 0;
}
