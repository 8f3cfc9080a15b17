// The 2D solver's step of a hanging chain of 100 links joined by revolute joints against the
// same chain joined by rigid distance joints (anchor to anchor, length 0.2 between the link
// ends), in the same run. Both chains never sleep, so every step solves every joint. Prints
// the ratio (revolute over distance).

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Physics2D/Solver/SolverJointKinds2D.h"
#include "Runtime/Physics2D/Solver/SolverShapes2D.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <memory>
#include <vector>

namespace
{
constexpr int kLinks = 100;
constexpr float kStep = 0.02f;
constexpr float kHalfLength = 0.25f;

enum class Kind
{
    kRevolute,
    kDistance
};

// A chain of boxes from a static anchor body, laid out horizontally so that it swings.
std::unique_ptr<SolverWorld2D> MakeChain(Kind kind)
{
    SolverTunables2D tunables;
    SetSolverTunables2D(tunables);
    auto world = std::make_unique<SolverWorld2D>(Vector2f(0.0f, -10.0f));
    SolverBodyDef2D groundDef;
    SolverBody2D* previous = world->CreateBody(&groundDef);
    SolverPolygonShape2D shape;
    shape.MakeBox(kHalfLength, 0.05f);
    for (int i = 0; i < kLinks; ++i)
    {
        SolverBodyDef2D def;
        def.type = kSolverDynamicBody;
        def.position = Vector2f((2 * i + 1) * kHalfLength, 0.0f);
        def.sleepAllowed = false;
        SolverBody2D* link = world->CreateBody(&def);
        SolverFixtureDef2D fixture;
        fixture.shape = &shape;
        fixture.density = 1.0f;
        link->CreateFixture(&fixture);
        const Vector2f pivot(2 * i * kHalfLength, 0.0f);
        if (kind == Kind::kRevolute)
        {
            RevoluteSolverJointDef2D joint;
            joint.bodyA = previous;
            joint.bodyB = link;
            joint.localAnchorA = MulT(previous->m_Xf, pivot);
            joint.localAnchorB = MulT(link->m_Xf, pivot);
            world->CreateJoint(&joint);
        }
        else
        {
            DistanceSolverJointDef2D joint;
            joint.bodyA = previous;
            joint.bodyB = link;
            joint.localAnchorA = MulT(previous->m_Xf, pivot);
            joint.localAnchorB = MulT(link->m_Xf, pivot + Vector2f(0.01f, 0.0f));
            joint.length = 0.01f;
            world->CreateJoint(&joint);
        }
        previous = link;
    }
    // Let the chain fall into motion first.
    for (int i = 0; i < 20; ++i)
        world->Simulate(kStep, 8, 3);
    return world;
}

void BM_RevoluteChainStep(benchmark::State& state)
{
    std::unique_ptr<SolverWorld2D> world = MakeChain(Kind::kRevolute);
    for (auto _ : state)
        world->Simulate(kStep, 8, 3);
}

// The baseline: the same chain over distance joints.
void BM_DistanceChainStep(benchmark::State& state)
{
    std::unique_ptr<SolverWorld2D> world = MakeChain(Kind::kDistance);
    for (auto _ : state)
        world->Simulate(kStep, 8, 3);
}

BENCHMARK(BM_RevoluteChainStep)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistanceChainStep)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RevoluteChainStep", "BM_DistanceChainStep");
    benchmark::Shutdown();
    return 0;
}
