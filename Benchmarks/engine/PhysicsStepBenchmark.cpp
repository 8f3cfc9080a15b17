// The fixed-step hook of the 3D physics module on 1000 boxes resting on a floor (kept awake,
// so every step solves and writes every body back) against the bare step of the same Bullet
// world, in the same run, repeated in interleaved order, and both steps in turns within one
// case. Prints the ratios (goal, judged on the steps in turns: at most 1.15).

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kSide = 32; // 1024 boxes
constexpr float kStep = 0.02f;

struct Fixture
{
    std::vector<Zelva::GameObject*> objects;
    Fixture()
    {
        phystest::EnsurePhysics();
        physx::PxSetCallLogEnabled(false);
        Zelva::GameObject* floor = phystest::NewBody("floor", Vector3f(0.0f, 0.0f, 0.0f));
        phystest::AddComponent<BoxCollider>(floor)->SetSize(Vector3f(kSide * 2.0f, 1.0f, kSide * 2.0f));
        phystest::Activate(floor);
        for (int x = 0; x < kSide; ++x)
            for (int z = 0; z < kSide; ++z)
            {
                Zelva::GameObject* go =
                    phystest::NewBody("box", Vector3f((x - kSide / 2) * 2.0f, 1.0f, (z - kSide / 2) * 2.0f));
                phystest::AddComponent<BoxCollider>(go);
                Rigidbody* body = phystest::AddComponent<Rigidbody>(go);
                phystest::Activate(go);
                body->GetActor()->setSleepThreshold(0.0f);
                objects.push_back(go);
            }
        // Let them settle on the floor.
        for (int i = 0; i < 100; ++i)
            phystest::Manager().FixedUpdate();
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// The engine's fixed step through its frame-loop slot: the kit's step job, poses written back
// to the transforms, the event queues delivered.
void BM_FixedStepHook(benchmark::State& state)
{
    GetFixture();
    for (auto _ : state)
        CallPlayerLoopSlot(kPlayerLoopPhysicsFixedUpdate);
}

// The baseline: Bullet's own step of the same world.
void BM_BareBulletStep(benchmark::State& state)
{
    GetFixture();
    physx::PxScene& scene = *GetPhysicsScene();
    for (auto _ : state)
        physx::PxStepWorldDirectly(scene, kStep);
}

// Both steps of the same world in every iteration, each timed on its own and in turns first:
// a change of the machine's load falls on both alike. The goal is judged on these sums.
double s_HookSeconds = 0.0;
double s_BareSeconds = 0.0;
void BM_HookAndBareStepInTurns(benchmark::State& state)
{
    GetFixture();
    physx::PxScene& scene = *GetPhysicsScene();
    bool hookFirst = true;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
        {
            const bool hook = (side == 0) == hookFirst;
            const auto start = std::chrono::steady_clock::now();
            if (hook)
                CallPlayerLoopSlot(kPlayerLoopPhysicsFixedUpdate);
            else
                physx::PxStepWorldDirectly(scene, kStep);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (hook ? s_HookSeconds : s_BareSeconds) += seconds;
        }
        hookFirst = !hookFirst;
    }
}

BENCHMARK(BM_FixedStepHook)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBulletStep)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HookAndBareStepInTurns)->MinTime(0.5)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_FixedStepHook");
    auto base = reporter.functionTimes.find("BM_BareBulletStep");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("FixedStepHook / BareBulletStep (medians of the separate cases): %.3f (%+.1f%%)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    if (s_BareSeconds > 0.0)
    {
        const double ratio = s_HookSeconds / s_BareSeconds;
        std::printf("FixedStepHook / BareBulletStep (steps in turns): %.3f (%+.1f%%, goal <= 1.15)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
