// Control-ID requests of one OnGUI pass: 1,000 controls asking in the order of the previous
// pass (every ID found again) against the same pass with the first hint changed (the search
// finds none, so every control gets a fresh ID appended). Both start from a copy of the same
// 1,000-entry list, so the copy costs both the same; the ratio is printed at the end.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <benchmark/benchmark.h>

namespace
{
const int kControls = 1000;

ObjectGUIState& PreviousPass()
{
    static ObjectGUIState list;
    if (list.m_IDs.empty())
    {
        GUIState& state = GetGUIState();
        state.BeginOnGUI(list);
        for (int i = 0; i < kControls; ++i)
            state.GetControlID(1000 + i, 1);
        state.EndOnGUI();
    }
    return list;
}

void RunPass(benchmark::State& run, int firstHint)
{
    GUIState& state = GetGUIState();
    const ObjectGUIState& previous = PreviousPass();
    for (auto _ : run)
    {
        ObjectGUIState list(previous);
        state.BeginOnGUI(list);
        benchmark::DoNotOptimize(state.GetControlID(firstHint, 1));
        for (int i = 1; i < kControls; ++i)
            benchmark::DoNotOptimize(state.GetControlID(1000 + i, 1));
        state.EndOnGUI();
    }
    run.SetItemsProcessed(run.iterations() * kControls);
}

void BM_ControlIDsInThePreviousOrder(benchmark::State& run)
{
    RunPass(run, 1000);
}

void BM_ControlIDsFirstHintChanged(benchmark::State& run)
{
    RunPass(run, 7);
}

BENCHMARK(BM_ControlIDsInThePreviousOrder);
BENCHMARK(BM_ControlIDsFirstHintChanged);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    CreateGUIState();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ControlIDsFirstHintChanged", "BM_ControlIDsInThePreviousOrder");
    benchmark::Shutdown();
    DestroyGUIState();
    return 0;
}
