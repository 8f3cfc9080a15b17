// The raycast service's batched intersect of 1000 short segments among 200 boxes against the
// same 1000 segments as single Raycast calls of the physics manager, in the same run. Prints
// the ratio.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr int kBoxes = 200;
constexpr int kRays = 1000;

struct Fixture
{
    dynamic_array<BatchedRaycast> rays;
    Fixture()
    {
        phystest::EnsurePhysics();
        physx::PxSetCallLogEnabled(false);
        // A 20 x 10 grid of unit boxes, 2 apart, in one plane.
        for (int i = 0; i < kBoxes; ++i)
        {
            Zelva::GameObject* go =
                phystest::NewBody("box", Vector3f((i % 20) * 2.0f, (i / 20) * 2.0f, 0.0f));
            phystest::AddComponent<BoxCollider>(go);
            phystest::Activate(go);
        }
        // Short segments through the plane, close together like a particle system's.
        uint32_t seed = 12345;
        auto next = [&seed]()
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < kRays; ++i)
        {
            const Vector3f start(next() * 38.0f, next() * 18.0f, -0.8f);
            rays.push_back(BatchedRaycast(i, start, start + Vector3f(next() * 0.2f, next() * 0.2f, 1.6f)));
        }
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_BatchIntersect(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    IRaycast* service = GetRaycastInterface();
    dynamic_array<BatchedRaycastResult> results;
    for (auto _ : state)
    {
        results.clear();
        benchmark::DoNotOptimize(service->BatchIntersect(fixture.rays, results, 0xFFFFFFFFu, false, 0));
    }
}

void BM_SingleRaycasts(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    PhysicsManager& manager = phystest::Manager();
    for (auto _ : state)
    {
        int hits = 0;
        for (const BatchedRaycast& ray : fixture.rays)
        {
            const Vector3f d = ray.end - ray.start;
            const float length = Magnitude(d);
            RaycastHit hit;
            hits += manager.Raycast(Ray(ray.start, d / length), length, hit, 0xFFFFFFFFu, 0) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}

BENCHMARK(BM_BatchIntersect)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleRaycasts)->MinTime(0.5)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_BatchIntersect");
    auto base = reporter.functionTimes.find("BM_SingleRaycasts");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("BatchIntersect / SingleRaycasts: %.3f (%+.1f%%)\n", ratio, (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
