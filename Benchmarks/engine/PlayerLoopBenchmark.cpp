// One batch-mode frame of the player loop (PlayerLoop(true)) with the engine's per-frame
// managers in place (time, delayed calls, input, quality settings, the behaviour managers,
// the null graphics device) against an empty loop that calls the same filled frame slots
// directly, in the same run. The frame-rate wait is left out (SetPlayerSkipFrameRateWait);
// everything else of the frame runs. Two slot sets: the ones start-up fills in this build
// (none: every module that fills slots is absent, the screen bridge only with "nscreenid"),
// and all 44 slots filled with counting hooks, as a build with every module would. Prints
// the ratio and the time per frame (goal: under 0.1 ms per frame).

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/WindowsPlayer/GfxDevice.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/PlayerLoop.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace
{
uint64_t g_Hooks = 0;

template <int N> void CountingHook()
{
    g_Hooks += N + 1;
}

template <int... N> void FillAllSlots(PlayerLookCallbacks& table, std::integer_sequence<int, N...>)
{
    ((table[N] = &CountingHook<N>), ...);
}

template <typename T> void CreateManager(int slot)
{
    T::RegisterClass();
    Object* manager = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    manager->Reset();
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    StoreManagerInContext(slot, manager);
}

// The engine state a batch-mode player has when its frames start.
struct Engine
{
    Engine()
    {
        Object::StaticInitialize();
        Behaviour::InitializeClass();
        CreateManager<TimeManager>(ManagerContext::kTimeManager);
        CreateManager<DelayedCallManager>(ManagerContext::kDelayedCallManager);
        CreateManager<InputManager>(ManagerContext::kInputManager);
        CreateManager<QualitySettings>(ManagerContext::kQualitySettings);
        InitializeGfxDevice(true);
        SetPlayerSkipFrameRateWait(true);
        FillAllSlots(allSlots, std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    }

    PlayerLookCallbacks startupSlots = {}; // what start-up fills in this build: nothing
    PlayerLookCallbacks allSlots = {};
};

Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

// The baseline: every filled slot of the table called once per frame.
void CallFilledSlots(const PlayerLookCallbacks& table)
{
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        if (PlayerLoopCallback callback = table[slot])
            callback();
}

void BM_PlayerLoopStartupSlots(benchmark::State& state)
{
    gPlayerLoopCallbacks = GetEngine().startupSlots;
    for (auto _ : state)
        PlayerLoop(true);
}

void BM_EmptyLoopStartupSlots(benchmark::State& state)
{
    const PlayerLookCallbacks& table = GetEngine().startupSlots;
    for (auto _ : state)
    {
        CallFilledSlots(table);
        benchmark::ClobberMemory();
    }
}

void BM_PlayerLoopAllSlots(benchmark::State& state)
{
    gPlayerLoopCallbacks = GetEngine().allSlots;
    for (auto _ : state)
    {
        PlayerLoop(true);
        benchmark::DoNotOptimize(g_Hooks);
    }
}

void BM_EmptyLoopAllSlots(benchmark::State& state)
{
    const PlayerLookCallbacks& table = GetEngine().allSlots;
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
    std::printf("PlayerLoop(true) per frame, %s: %.3f us (goal under 100 us)\n", label, o->second / 1000.0);
    if (b->second > 0.0)
        std::printf("PlayerLoop / empty loop over the same slots, %s: %.1f (%.3f us vs %.3f us)\n", label,
                    o->second / b->second, o->second / 1000.0, b->second / 1000.0);
    else
        std::printf(
            "PlayerLoop / empty loop over the same slots, %s: the empty loop takes no measurable time\n",
            label);
}
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_PlayerLoopStartupSlots", "BM_EmptyLoopStartupSlots",
               "slots start-up fills (none)");
    PrintRatio(reporter, "BM_PlayerLoopAllSlots", "BM_EmptyLoopAllSlots", "all 44 slots filled");
    benchmark::Shutdown();
    return 0;
}
