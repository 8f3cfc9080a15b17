// The raycast service's batched intersect of 1000 short segments among 200 boxes against the
// same 1000 segments as single Raycast calls of the physics manager, in the same run. Prints
// the ratio.
//
// Then the cost of queries as the scene grows: 1000 short rays and 1000 small sphere overlaps
// in empty space, with 300, 3000 and 30000 colliders far away. The queries ask the broad phase,
// so the cost should barely grow; the same queries with the kit walking every actor are the
// reference. Prints the growth from 300 to 30000 and the ratio to the walk.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <cstring>
#include <string>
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

// The far scene: up to 30000 boxes and spheres at least 100 units from where the queries are,
// of which the first `count` are active; and the 1000 short rays and small spheres near the
// queries' place.
constexpr int kMostFar = 30000;
const Vector3f kQueryPlace(-500.0f, 0.0f, 0.0f);

struct FarScene
{
    std::vector<Zelva::GameObject*> objects;
    int active = 0;
    std::vector<Ray> rays;
    std::vector<Vector3f> centres;

    FarScene()
    {
        GetFixture();
        uint32_t seed = 777;
        auto next = [&seed]()
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        for (int i = 0; i < kMostFar; ++i)
        {
            // A shell between 100 and 400 units out, all round the queries' place.
            Vector3f direction(next() - 0.5f, next() - 0.5f, next() - 0.5f);
            direction = Magnitude(direction) > 1e-3f ? direction / Magnitude(direction) : Vector3f(1, 0, 0);
            Zelva::GameObject* go =
                phystest::NewBody("far", kQueryPlace + direction * (100.0f + 300.0f * next()));
            if (i % 2 == 0)
                phystest::AddComponent<BoxCollider>(go);
            else
                phystest::AddComponent<SphereCollider>(go);
            objects.push_back(go);
        }
        for (int i = 0; i < kRays; ++i)
        {
            const Vector3f start = kQueryPlace + Vector3f(next() * 40.0f - 20.0f, next() * 40.0f - 20.0f,
                                                          next() * 40.0f - 20.0f);
            Vector3f direction(next() - 0.5f, next() - 0.5f, next() - 0.5f);
            direction = Magnitude(direction) > 1e-3f ? direction / Magnitude(direction) : Vector3f(1, 0, 0);
            rays.push_back(Ray(start, direction));
            centres.push_back(start);
        }
    }
    // Activates or deactivates the far colliders until `count` are in the scene.
    void Use(int count)
    {
        while (active < count)
            phystest::Activate(objects[active++]);
        while (active > count)
            objects[--active]->Deactivate(Zelva::kNormalDeactivate);
    }
};

FarScene& GetFarScene()
{
    static FarScene scene;
    return scene;
}

// state.range(0) far colliders; state.range(1) 1 walks every actor (the reference).
void BM_ShortRaycasts(benchmark::State& state)
{
    FarScene& scene = GetFarScene();
    scene.Use(static_cast<int>(state.range(0)));
    physx::PxSetQueriesWalkEveryActor(state.range(1) != 0);
    PhysicsManager& manager = phystest::Manager();
    for (auto _ : state)
    {
        int hits = 0;
        for (const Ray& ray : scene.rays)
        {
            RaycastHit hit;
            hits += manager.Raycast(ray, 1.0f, hit, 0xFFFFFFFFu, 0) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    physx::PxSetQueriesWalkEveryActor(false);
}

void BM_SmallOverlaps(benchmark::State& state)
{
    FarScene& scene = GetFarScene();
    scene.Use(static_cast<int>(state.range(0)));
    physx::PxSetQueriesWalkEveryActor(state.range(1) != 0);
    PhysicsManager& manager = phystest::Manager();
    for (auto _ : state)
    {
        size_t found = 0;
        for (const Vector3f& centre : scene.centres)
            found += manager.OverlapSphere(centre, 1.0f, 0xFFFFFFFFu, 0).size();
        benchmark::DoNotOptimize(found);
    }
    physx::PxSetQueriesWalkEveryActor(false);
}

BENCHMARK(BM_ShortRaycasts)
    ->ArgsProduct({{300, 3000, 30000}, {0, 1}})
    ->ArgNames({"far", "walk"})
    ->MinTime(0.3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallOverlaps)
    ->ArgsProduct({{300, 3000, 30000}, {0, 1}})
    ->ArgNames({"far", "walk"})
    ->MinTime(0.3)
    ->Unit(benchmark::kMillisecond);

// The median time of the case whose run name starts with the prefix, or 0.
double TimeOf(const RatioReporter& reporter, const std::string& prefix)
{
    for (const auto& entry : reporter.times)
        if (entry.first.compare(0, prefix.size(), prefix) == 0)
            return entry.second;
    return 0.0;
}

void PrintGrowth(const RatioReporter& reporter, const char* name)
{
    const std::string base = std::string("BM_") + name;
    const double small = TimeOf(reporter, base + "/far:300/walk:0/");
    const double large = TimeOf(reporter, base + "/far:30000/walk:0/");
    const double walked = TimeOf(reporter, base + "/far:30000/walk:1/");
    if (small > 0 && large > 0)
        std::printf("%s with 30000 far colliders / with 300: %.3f (at most 2 wanted)\n", name, large / small);
    if (large > 0 && walked > 0)
        std::printf("%s with 30000 far colliders, broad phase / walk over every actor: %.4f\n", name,
                    large / walked);
}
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
    PrintGrowth(reporter, "ShortRaycasts");
    PrintGrowth(reporter, "SmallOverlaps");
    benchmark::Shutdown();
    return 0;
}
