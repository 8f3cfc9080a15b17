// A profiler push/pop pair on a known name against its floor: the two reads of the same clock
// that the pair itself makes. Prints the ratio pair / clock reads.
#include <benchmark/benchmark.h>
#include <cstdio>

#include "Benchmarks/RatioReporter.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Clock.h"
#include "Plugin/kernel/Profiler/Profiler.h"

namespace
{
void BM_TwoClockReads(benchmark::State& state)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(nbprv::Internal::GetPerformanceCounter());
        benchmark::DoNotOptimize(nbprv::Internal::GetPerformanceCounter());
    }
}

void BM_PushPopKnownName(benchmark::State& state)
{
    // The first pair makes the node; every measured pair finds it.
    nbprv::ProfilerPushQuery("Benchmark.Region");
    nbprv::ProfilerPopQuery("Benchmark.Region");
    for (auto _ : state)
    {
        nbprv::ProfilerPushQuery("Benchmark.Region");
        nbprv::ProfilerPopQuery("Benchmark.Region");
    }
}

BENCHMARK(BM_TwoClockReads);
BENCHMARK(BM_PushPopKnownName);
} // namespace

int main(int argc, char** argv)
{
    nbprv::LogDisableOutputs(nbprv::LogOutput::All);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double clock = reporter.functionTimes["BM_TwoClockReads"];
    const double pair = reporter.functionTimes["BM_PushPopKnownName"];
    if (clock > 0)
        std::printf("profiler push/pop: %.1f ns, two clock reads: %.1f ns, ratio push-pop/clock: %.2f\n",
                    pair, clock, pair / clock);
    return 0;
}
