// One batch-mode frame of the player loop (PlayerLoop(true)) on the sample game against an
// empty loop that calls the same filled frame slots directly, in the same run. The engine
// starts in-process the way the player does: the sample's data folder is written by the
// sample-game builder, the player's binding tables are registered, the scripting runtime is
// loaded, the engine initialises without and
// with graphics (the null device), the global managers and the first scene load from
// "mainData". The frame-rate wait is left out (SetPlayerSkipFrameRateWait); everything else
// of the frame runs.
//
// Two slot sets: the ones start-up fills for the sample (in this build every module that
// fills slots is absent and the screen bridge needs "nscreenid", so none), and all 44 slots
// filled with counting hooks, as a build with every module would. Prints the ratios and the
// time per frame (goal: under 0.1 ms per frame).

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace
{
uint64_t g_Hooks = 0;

template <int N> void CountingHook()
{
    g_Hooks += N + 1;
}

template <int... N> void FillAllSlots(PlayerLoopCallbacks& table, std::integer_sequence<int, N...>)
{
    ((table[N] = &CountingHook<N>), ...);
}

// The sample started as the player starts it; false with the reason printed. The data folder
// is written by the builder program, as run.sh does: the builder registers the classes it
// writes, which the engine's start-up registers again in this process.
bool StartSample(const std::string& folder)
{
    // The build folder holds bench/<this program>, bin/zelva_sample_builder,
    // managed/ZelvaEngine.dll and lib/libmono.so.
    std::error_code ignored;
    const std::filesystem::path build =
        std::filesystem::canonical("/proc/self/exe", ignored).parent_path().parent_path();
    const std::filesystem::path builder = build / "bin" / "zelva_sample_builder";
    const std::filesystem::path engine = build / "managed" / "ZelvaEngine.dll";
    const std::filesystem::path runtime = build / "lib" / "libmono.so";
    for (const std::filesystem::path& needed : {builder, engine, runtime})
        if (!std::filesystem::exists(needed))
        {
            std::printf("sample: %s missing (build zelva_runner_sample first)\n", needed.c_str());
            return false;
        }
    const pid_t child = fork();
    if (child == 0)
    {
        // The builder's own lines stay out of the benchmark's output.
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            _exit(126);
        execl(builder.c_str(), builder.c_str(), folder.c_str(), "--engine-assembly", engine.c_str(),
              "--mono-runtime", runtime.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::printf("sample: the builder failed (status %d)\n", status);
        return false;
    }
    const PlayerMonoPaths mono = MakePlayerMonoPaths(folder);
    // As the player does: its core binding tables register before the runtime starts.
    AddPlayerScriptBindingTables();
    if (!LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath) ||
        !PlayerInitEngineNoGraphics(folder, folder) || !InitializeGfxDevice(true) ||
        !PlayerInitEngineGraphics())
    {
        std::printf("sample: start-up failed: %s\n", GetErrorDetails().c_str());
        return false;
    }
    PlayerLoadFirstLevel();
    return true;
}

struct Sample
{
    Sample()
    {
        char pattern[] = "/tmp/zelva-loop-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            folder = made;
        const char* argv[] = {"zelva_runner", "-batchmode"};
        SetupArgv(2, argv);
        SetIsBatchmode(true);
        RuntimeInitialize();
        started = !folder.empty() && StartSample(folder);
        SetPlayerSkipFrameRateWait(true);
        startupSlots = gPlayerLoopCallbacks;
        int filled = 0;
        for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
            filled += startupSlots[slot] != nullptr ? 1 : 0;
        std::printf("sample %s; slots filled by start-up: %d\n", started ? "started" : "NOT started", filled);
        allSlots = startupSlots;
        FillAllSlots(allSlots, std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    }
    ~Sample()
    {
        if (started)
            PlayerCleanupOnce();
        if (!folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    std::string folder;
    bool started = false;
    PlayerLoopCallbacks startupSlots = {};
    PlayerLoopCallbacks allSlots = {};
};

Sample& GetSample()
{
    static Sample sample;
    return sample;
}

// The baseline: every filled slot of the table called once per frame.
void CallFilledSlots(const PlayerLoopCallbacks& table)
{
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        if (PlayerLoopCallback callback = table[slot])
            callback();
}

void BM_PlayerLoopStartupSlots(benchmark::State& state)
{
    if (!GetSample().started)
    {
        state.SkipWithError("the sample did not start");
        return;
    }
    gPlayerLoopCallbacks = GetSample().startupSlots;
    for (auto _ : state)
        PlayerLoop(true);
}

void BM_EmptyLoopStartupSlots(benchmark::State& state)
{
    const PlayerLoopCallbacks& table = GetSample().startupSlots;
    for (auto _ : state)
    {
        CallFilledSlots(table);
        benchmark::ClobberMemory();
    }
}

void BM_PlayerLoopAllSlots(benchmark::State& state)
{
    if (!GetSample().started)
    {
        state.SkipWithError("the sample did not start");
        return;
    }
    gPlayerLoopCallbacks = GetSample().allSlots;
    for (auto _ : state)
    {
        PlayerLoop(true);
        benchmark::DoNotOptimize(g_Hooks);
    }
    gPlayerLoopCallbacks = GetSample().startupSlots;
}

void BM_EmptyLoopAllSlots(benchmark::State& state)
{
    const PlayerLoopCallbacks& table = GetSample().allSlots;
    for (auto _ : state)
    {
        CallFilledSlots(table);
        benchmark::DoNotOptimize(g_Hooks);
    }
}

BENCHMARK(BM_PlayerLoopStartupSlots)->MinTime(0.3);
BENCHMARK(BM_EmptyLoopStartupSlots)->MinTime(0.3);
BENCHMARK(BM_PlayerLoopAllSlots)->MinTime(0.3);
BENCHMARK(BM_EmptyLoopAllSlots)->MinTime(0.3);

void PrintRatio(const RatioReporter& reporter, const char* ours, const char* base, const char* label)
{
    auto o = reporter.functionTimes.find(ours);
    auto b = reporter.functionTimes.find(base);
    if (o == reporter.functionTimes.end() || b == reporter.functionTimes.end())
        return;
    // Adjusted real times are in nanoseconds (the default unit).
    std::printf("PlayerLoop(true) per frame on the sample, %s: %.3f us (goal under 100 us)\n", label,
                o->second / 1000.0);
    if (b->second > 0.0)
        std::printf("PlayerLoop / empty loop over the same slots, %s: %.1f (%.3f us vs %.3f us)\n", label,
                    o->second / b->second, o->second / 1000.0, b->second / 1000.0);
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    GetSample();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_PlayerLoopStartupSlots", "BM_EmptyLoopStartupSlots", "slots start-up fills");
    PrintRatio(reporter, "BM_PlayerLoopAllSlots", "BM_EmptyLoopAllSlots", "all 44 slots filled");
    benchmark::Shutdown();
    return 0;
}
