// Light-probe interpolation for 10 000 slowly moving points in a tetrahedralized 10 x 10 x 10
// probe grid: each point keeping the cell it ended in last time (as renderers do) against the
// same queries started from no cell (-1, the walk begins at the first cell). Prints the ratio.

#include "../RatioReporter.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/Tests/LightProbeGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kPointCount = 10000;
constexpr int kGridSize = 10;

struct MovingPoint
{
    Vector3f position;
    Vector3f velocity;
    int hint;
};

LightProbes& Grid()
{
    static LightProbes* probes = []
    {
        LightProbes* made = new LightProbes(kMemBaseObject, kCreateObjectDefault);
        lightprobegrid::BuildGrid(*made, kGridSize);
        return made;
    }();
    return *probes;
}

// The points start spread through the grid; each frame moves them 0.01 units, bouncing off
// the grid's faces.
std::vector<MovingPoint> StartPoints()
{
    std::vector<MovingPoint> points(kPointCount);
    uint32_t seed = 12345u;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (MovingPoint& point : points)
    {
        point.position = Vector3f(0.5f + next() * 8.0f, 0.5f + next() * 8.0f, 0.5f + next() * 8.0f);
        point.velocity = Normalize(Vector3f(next() - 0.5f, next() - 0.5f, next() - 0.5f)) * 0.01f;
        point.hint = -1;
    }
    return points;
}

void Move(MovingPoint& point)
{
    point.position += point.velocity;
    for (int axis = 0; axis < 3; ++axis)
        if (point.position[axis] < 0.05f || point.position[axis] > float(kGridSize - 1) - 0.05f)
            point.velocity[axis] = -point.velocity[axis];
}

void RunFrames(benchmark::State& state, bool keepHint)
{
    LightProbes& probes = Grid();
    std::vector<MovingPoint> points = StartPoints();
    SphericalHarmonicsL2 probe;
    Vector4f weights;
    float t = 0.0f;
    float sink = 0.0f;
    for (auto _ : state)
    {
        for (MovingPoint& point : points)
        {
            Move(point);
            int cell = keepHint ? point.hint : -1;
            probes.GetInterpolatedProbeAtPosition(point.position, 1.0f, cell, weights, t, probe);
            point.hint = cell;
            sink += probe.sh[0];
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPointCount);
}

void BM_ProbeWalkKeepingHint(benchmark::State& state)
{
    RunFrames(state, true);
}
void BM_ProbeWalkFromNoHint(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_ProbeWalkKeepingHint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeWalkFromNoHint)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Both ways must find the same cells before the timings mean anything.
    LightProbes& probes = Grid();
    std::vector<MovingPoint> points = StartPoints();
    for (MovingPoint& point : points)
    {
        Move(point);
        int kept = point.hint, fresh = -1;
        Vector4f weights;
        float t = 0.0f;
        SphericalHarmonicsL2 a, b;
        probes.GetInterpolatedProbeAtPosition(point.position, 1.0f, kept, weights, t, a);
        probes.GetInterpolatedProbeAtPosition(point.position, 1.0f, fresh, weights, t, b);
        if (std::fabs(a.sh[0] - b.sh[0]) > 1e-4f || std::fabs(a.sh[0] - point.position.x) > 1e-3f)
        {
            std::printf("probe walk mismatch at (%g, %g, %g)\n", point.position.x, point.position.y,
                        point.position.z);
            return 1;
        }
    }

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ProbeWalkKeepingHint", "BM_ProbeWalkFromNoHint");
    benchmark::Shutdown();
    return 0;
}
