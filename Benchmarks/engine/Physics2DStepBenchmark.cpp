// The 2D physics manager's fixed step on 500 boxes resting on a ground box (kept awake, so
// every step solves, writes every body back to its transform and dispatches the stay
// messages) against the solver world's bare step of the same scene, in the same run. Prints
// the ratio.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Solver/SolverWorld2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr int kBoxes = 500;
constexpr float kStep = 0.02f;

struct Fixture
{
    Fixture()
    {
        phys2dtest::Ensure2D();
        Zelva::GameObject* ground = gotest::NewSceneObject("ground");
        phys2dtest::Add<BoxCollider2D>(ground)->SetSize(Vector2f(kBoxes * 1.5f + 10.0f, 1.0f));
        ground->Activate();
        for (int i = 0; i < kBoxes; ++i)
        {
            Zelva::GameObject* go = gotest::NewSceneObject("box");
            go->QueryComponentTransform()->SetLocalPosition(Vector3f((i - kBoxes / 2) * 1.5f, 1.0f, 0.0f));
            Rigidbody2D* body = phys2dtest::Add<Rigidbody2D>(go);
            phys2dtest::Add<BoxCollider2D>(go);
            go->Activate();
            // Never asleep: every step does the whole work.
            body->GetBody()->m_Flags &= ~SolverBody2D::kMaySleep;
        }
        for (int i = 0; i < 100; ++i)
            phys2dtest::Manager().SimulateFixedStep();
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// The manager's fixed step: the world step, the write-back and the message dispatch.
void BM_SimulateFixedStep(benchmark::State& state)
{
    GetFixture();
    for (auto _ : state)
        phys2dtest::Manager().SimulateFixedStep();
}

// The baseline: the solver world's own step of the same scene.
void BM_SolverWorldSimulate(benchmark::State& state)
{
    GetFixture();
    SolverWorld2D& world = *Physics2DWorldState::GetWorld();
    for (auto _ : state)
        world.Simulate(kStep, 8, 3);
}

BENCHMARK(BM_SimulateFixedStep)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverWorldSimulate)->MinTime(0.5)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SimulateFixedStep", "BM_SolverWorldSimulate");
    benchmark::Shutdown();
    return 0;
}
