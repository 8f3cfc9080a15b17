// One particle system of about 10,000 particles (initial and shape modules, a cone emitter
// renewing its particles every second): the frame update's step as a job on the engine job
// queue (started by the update slot and waited for by the sync) against the same step run
// serially on the main thread, in the same run. Prints the ratio.

#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestSupport.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr double kFrame = 1.0 / 60.0;

struct Fixture
{
    particletest::FrameClock* clock;
    ParticleSystem* system;
    Fixture()
    {
        if (!JobQueueExists())
            CreateJobQueue(2);
        clock = new particletest::FrameClock();
        system = particletest::NewSceneSystem("bench");
        system->GetInitialModule().maxNumParticles = 10000;
        system->GetInitialModule().startLifetime.SetScalar(1.0f);
        system->GetInitialModule().gravityModifier = 0.0f;
        system->GetEmissionModule().rate.SetScalar(10000.0f);
        system->GetShapeModule().type = kShapeConeDisc;
        system->Play();
        for (int i = 0; i < 90; ++i) // fill to the limit
            clock->Frame(kFrame);
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// The frame update: preparation, one job on a worker, the wait and the frame's finish.
void BM_StepOnJobQueue(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
    {
        f.clock->Advance(kFrame);
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::SyncJobs();
        ParticleSystem::EndUpdateAll();
    }
    state.counters["particles"] = double(f.system->GetParticles().Count());
}

// The baseline: the same preparation and step called on the main thread.
void BM_StepSerial(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
    {
        f.clock->Advance(kFrame);
        f.system->PrepareFrame(float(kFrame), false);
        f.system->StepSimulation(float(kFrame), false);
        f.system->FinishFrame();
    }
    state.counters["particles"] = double(f.system->GetParticles().Count());
}

BENCHMARK(BM_StepOnJobQueue)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepSerial)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_StepOnJobQueue");
    auto base = reporter.functionTimes.find("BM_StepSerial");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("StepOnJobQueue / StepSerial: %.3f (%+.1f%%)\n", ratio, (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
