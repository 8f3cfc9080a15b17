// The 2D solver's small-block pool against the labelled allocator (kMemPhysics2D) on the same
// churn of mixed sizes up to 640 bytes, and its broad-phase pair search over 2000 moved
// proxies against an all-pairs test of the same fat boxes. Prints both ratios (below 1:
// faster than the baseline) and the two pair counts, which must be equal.

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Physics2D/Solver/SolverBroadPhase2D.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <random>
#include <vector>

namespace
{
// Makes two unrelated comparisons: allocation churn replayed from one Script, and overlap pairs
// counted over one ProxyField. Both inputs come from constant seeds and are built once on first
// use, so the two sides of a comparison get the same work. The pair benchmarks leave their counts
// in globals, which main reads after the run to print whether they agree.
constexpr int kSlots = 256;
constexpr int kStepsPerIteration = 1024;
constexpr int kProxyCount = 2000;

// Two parallel arrays: step i frees whatever slot[i] holds and puts a block of size[i] bytes
// there.
struct Script
{
    std::vector<unsigned short> slot;
    std::vector<unsigned short> size;
    Script()
    {
        std::mt19937 random(12345u);
        for (int i = 0; i < kStepsPerIteration; ++i)
        {
            slot.push_back(static_cast<unsigned short>(random() % kSlots));
            // Adding 1 gives sizes from 1 to 640, never 0, so the benchmarks can write to the
            // first byte of every block.
            size.push_back(static_cast<unsigned short>(1 + random() % 640));
        }
    }
};

const Script& GetScript()
{
    static Script script;
    return script;
}

void BM_SmallBlockPool2D(benchmark::State& state)
{
    const Script& script = GetScript();
    SmallBlockPool2D pool;
    // All slots start as null with size 0, so the first visit to a slot frees a null block. Later
    // iterations free what earlier ones left, which keeps the pool partly filled throughout.
    void* slots[kSlots] = {};
    int sizes[kSlots] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kStepsPerIteration; ++i)
        {
            int s = script.slot[i];
            // The pool is told the size on freeing, so the old size must be used before the next
            // line overwrites it.
            pool.Free(slots[s], sizes[s]);
            sizes[s] = script.size[i];
            slots[s] = pool.Allocate(sizes[s]);
            static_cast<char*>(slots[s])[0] = 1;
            benchmark::DoNotOptimize(slots[s]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kStepsPerIteration);
}

void BM_LabelledAllocator(benchmark::State& state)
{
    const Script& script = GetScript();
    void* slots[kSlots] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kStepsPerIteration; ++i)
        {
            int s = script.slot[i];
            free_alloc_internal(slots[s], kMemPhysics2D);
            slots[s] = malloc_internal(script.size[i], 16, kMemPhysics2D, 0, __FILE__, __LINE__);
            static_cast<char*>(slots[s])[0] = 1;
            benchmark::DoNotOptimize(slots[s]);
        }
    }
    // Releases the blocks still held, outside the timed loop. A slot the script never picked is
    // still null here.
    for (void* p : slots)
        free_alloc_internal(p, kMemPhysics2D);
    state.SetItemsProcessed(state.iterations() * kStepsPerIteration);
}

// 2000 unit-ish boxes scattered over a 200 x 200 field, each moved once so that its fat box
// is stretched along its motion, as after a step of a busy scene.
struct ProxyField
{
    SolverBroadPhase2D broadPhase;
    std::vector<int> ids;
    ProxyField()
    {
        std::mt19937 random(777u);
        std::uniform_real_distribution<float> position(0.0f, 200.0f);
        std::uniform_real_distribution<float> extent(0.2f, 1.5f);
        std::uniform_real_distribution<float> motion(-1.0f, 1.0f);
        for (int i = 0; i < kProxyCount; ++i)
        {
            Aabb2D box;
            box.lower = Vector2f(position(random), position(random));
            box.upper = box.lower + Vector2f(extent(random), extent(random));
            // The user pointer is only a tag; i + 1 keeps it from being null for the first proxy.
            ids.push_back(broadPhase.AddProxy(box, reinterpret_cast<void*>(static_cast<intptr_t>(i + 1))));
            Vector2f d(motion(random), motion(random));
            box.lower += d;
            box.upper += d;
            // The box is already shifted by d when it is passed, and d tells the broad phase which
            // way it moved.
            broadPhase.UpdateProxy(ids.back(), box, d);
        }
    }
};

ProxyField& GetField()
{
    static ProxyField field;
    return field;
}

// The receiver for GatherPairs, which reports through OnPair; the pair's pointers are ignored and
// only the number is kept.
struct PairCount
{
    long count = 0;
    void OnPair(void*, void*) { ++count; }
};

// Each holds the count of its benchmark's latest iteration and stays 0 if that benchmark is
// filtered out.
long g_TreePairs = 0;
long g_AllPairs = 0;

void BM_GatherPairs(benchmark::State& state)
{
    ProxyField& field = GetField();
    for (auto _ : state)
    {
        // The search covers proxies marked as moved, so all are marked again each iteration to
        // repeat the full work. The marking is part of the measured time.
        for (int id : field.ids)
            field.broadPhase.MarkMoved(id);
        PairCount sink;
        field.broadPhase.GatherPairs(&sink);
        g_TreePairs = sink.count;
        benchmark::DoNotOptimize(sink.count);
    }
}

void BM_AllPairsBoxTest(benchmark::State& state)
{
    ProxyField& field = GetField();
    std::vector<Aabb2D> boxes;
    // Copies the fat boxes, not the tight ones, since those are what the broad phase compares;
    // done before timing so that the loop measures only the tests.
    for (int id : field.ids)
        boxes.push_back(field.broadPhase.FatBox(id));
    for (auto _ : state)
    {
        long count = 0;
        // Starting j at i + 1 tests each unordered pair once and no box against itself: 2000 ×
        // 1999 / 2 = 1,999,000 tests.
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                count += Overlap2D(boxes[i], boxes[j]) ? 1 : 0;
        g_AllPairs = count;
        benchmark::DoNotOptimize(count);
    }
}

BENCHMARK(BM_SmallBlockPool2D)->MinTime(0.3);
BENCHMARK(BM_LabelledAllocator)->MinTime(0.3);
BENCHMARK(BM_GatherPairs)->MinTime(0.3);
BENCHMARK(BM_AllPairsBoxTest)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SmallBlockPool2D", "BM_LabelledAllocator");
    reporter.PrintRatio("BM_GatherPairs", "BM_AllPairsBoxTest");
    std::printf("pairs: GatherPairs %ld, all-pairs %ld (%s)\n", g_TreePairs, g_AllPairs,
                g_TreePairs == g_AllPairs ? "equal" : "DIFFERENT");
    benchmark::Shutdown();
    return 0;
}
