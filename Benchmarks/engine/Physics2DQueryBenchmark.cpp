// RaycastAll across 1000 box colliders (a 40 x 25 grid) against casting the same ray at every
// fixture's shape directly, in the same run. Prints the ratio and both hit counts (equal).

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/PhysicsQuery2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// The box centres run from (0, 0) to (78, 48), so the ray starts outside one corner and ends
// beyond the opposite one, a length of about 99.3.
const Vector2f kStart(-3.0f, -2.5f);
const Vector2f kEnd(81.0f, 50.5f);

struct Fixture
{
    // Every box's fixture, kept so the baseline can reach the shapes without a query.
    std::vector<SolverFixture2D*> fixtures;
    Fixture()
    {
        phys2dtest::Ensure2D();
        phys2dtest::Settings().SetQueriesStartInColliders(false);
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 25; ++y)
            {
                Zelva::GameObject* go = gotest::NewSceneObject("box");
                go->QueryComponentTransform()->SetLocalPosition(Vector3f(x * 2.0f, y * 2.0f, 0.0f));
                BoxCollider2D* box = phys2dtest::Add<BoxCollider2D>(go);
                go->Activate();
                // Read after Activate and without a test for an empty list, so the collider must
                // have its fixture by this point.
                fixtures.push_back(box->GetFixtures()[0]);
            }
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// Each holds the count from its benchmark's last iteration for main to print, and stays 0 if that
// benchmark was filtered out.
int s_QueryHits = 0;
int s_DirectHits = 0;

// The engine's query: one traversal of the broad phase, the exact tests on what it returns.
void BM_RaycastAll(benchmark::State& state)
{
    // Builds the scene before the timed loop starts.
    GetFixture();
    // Declared outside the loop, so the iterations share one result array.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    const Vector2f delta = kEnd - kStart;
    const float distance = Magnitude(delta);
    for (auto _ : state)
    {
        // The direction is not normalised, as the length is passed separately. A mask of -1 has
        // every bit set and the depth range is unbounded, so neither narrows the result.
        s_QueryHits =
            PhysicsQuery2D::RaycastAll(kStart, delta, distance, -1, -INFINITY, INFINITY, false, hits);
        benchmark::DoNotOptimize(hits.data());
    }
}

// The baseline: the ray at every fixture's shape.
void BM_CastAtEveryShape(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    RayQuery2D input;
    input.p1 = kStart;
    input.p2 = kEnd;
    // A limit of 1 lets the ray run all the way from p1 to p2, the same segment the engine's query
    // covers.
    input.fractionLimit = 1.0f;
    for (auto _ : state)
    {
        int count = 0;
        for (SolverFixture2D* f : fixture.fixtures)
        {
            RayHit2D output;
            // The body's transform places the shape in the world. The hit details are dropped, as
            // only the count is compared.
            if (f->m_Shape->CastRay(&output, input, f->m_Body->m_Xf, 0))
                ++count;
        }
        s_DirectHits = count;
        benchmark::DoNotOptimize(count);
    }
}

BENCHMARK(BM_RaycastAll)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CastAtEveryShape)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RaycastAll", "BM_CastAtEveryShape");
    // Equal counts show that both methods found the same number of boxes, without which the ratio
    // would mean little.
    std::printf("hits: RaycastAll %d, every shape %d\n", s_QueryHits, s_DirectHits);
    benchmark::Shutdown();
    return 0;
}
