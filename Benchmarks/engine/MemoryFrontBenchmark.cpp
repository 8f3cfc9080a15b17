// Small-block churn through the labelled allocation front against plain malloc/free, and
// against the allocator kMemDefault routes to called directly, on 1 and 4 threads. Prints
// the front's time relative to both.

#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
// Each thread keeps up to 256 live blocks. The count is a power of two and the slot step below
// (37) is odd, so 256 consecutive steps touch every slot once, and one iteration of 1024 steps
// makes four full passes.
constexpr int kSlots = 256;
constexpr int kStepsPerIteration = 1024;

inline size_t SizeFor(unsigned step)
{
    // The product wraps at 32 bits and the shift keeps its top byte, 0 to 255. Step 0 gives 16
    // bytes; step 1 gives top byte 158, so 174 bytes. Top bytes 241 to 255 fold back to 0 to 14,
    // so sizes 16 to 30 come up a little more often.
    return 16 + (step * 2654435761u >> 24) % 241; // 16 to 256 bytes
}

struct PlainMalloc
{
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

struct RoutedAllocator
{
    static BaseAllocator* Get()
    {
        // Looked up on the first call only, so the timed loop pays for the allocator's own work
        // and a static-initialised check, not for finding the allocator each time.
        static BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemDefault);
        return allocator;
    }
    static void* Allocate(size_t size) { return Get()->Allocate(size, 16); }
    static void Free(void* p)
    {
        if (p != nullptr)
            Get()->TryDeallocate(p);
    }
};

struct LabelFront
{
    static void* Allocate(size_t size)
    {
        // Size, alignment 16 and label match what RoutedAllocator uses, so the gap between the two
        // cases is the cost of the front itself.
        return malloc_internal(size, 16, kMemDefault, 0, __FILE__, __LINE__);
    }
    static void Free(void* p) { free_alloc_internal(p, kMemDefault); }
};

// Replaces one block per step, so frees hit blocks of mixed sizes that were allocated 256 steps
// earlier.
template <typename Allocator> void Churn(benchmark::State& state)
{
    // Slots start null, so the first 256 steps free a null pointer; every Allocator passed here
    // has to accept that.
    void* slots[kSlots] = {};
    // Gives each thread its own starting point in the size and slot sequence: thread 0 begins at
    // slot 0, thread 1 at step 7919, which is slot 139.
    unsigned step = unsigned(state.thread_index()) * 7919u;
    for (auto _ : state)
    {
        for (int i = 0; i < kStepsPerIteration; ++i, ++step)
        {
            void*& slot = slots[(step * 37u) % kSlots];
            Allocator::Free(slot);
            slot = Allocator::Allocate(SizeFor(step));
            benchmark::DoNotOptimize(slot);
        }
    }
    // Returns the blocks still held, outside the timed loop, so the next case does not start with
    // this one's leftovers.
    for (void*& slot : slots)
        Allocator::Free(slot);
    state.SetItemsProcessed(state.iterations() * kStepsPerIteration);
}

void BM_PlainMallocFree(benchmark::State& state)
{
    Churn<PlainMalloc>(state);
}
void BM_RoutedAllocator(benchmark::State& state)
{
    Churn<RoutedAllocator>(state);
}
void BM_LabelFrontMallocFree(benchmark::State& state)
{
    Churn<LabelFront>(state);
}

BENCHMARK(BM_PlainMallocFree)->Threads(1)->Threads(4)->UseRealTime()->MinTime(0.3);
BENCHMARK(BM_RoutedAllocator)->Threads(1)->Threads(4)->UseRealTime()->MinTime(0.3);
BENCHMARK(BM_LabelFrontMallocFree)->Threads(1)->Threads(4)->UseRealTime()->MinTime(0.3);

} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    // Each case leaves the heap in a different state: repeat them interleaved and compare
    // medians, or whichever case runs first on a fresh heap looks faster.
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int threads : {1, 4})
    {
        // Has to match the name the library builds from the MinTime, UseRealTime and Threads
        // settings at registration. If those change and this does not, the look-ups find nothing
        // and no ratio is printed.
        std::string suffix = "/min_time:0.300/real_time/threads:" + std::to_string(threads);
        auto front = reporter.times.find("BM_LabelFrontMallocFree" + suffix);
        if (front == reporter.times.end())
            continue;
        const std::pair<const char*, const char*> baselines[] = {{"BM_PlainMallocFree", "plain malloc"},
                                                                 {"BM_RoutedAllocator", "routed allocator"}};
        for (const auto& baseline : baselines)
        {
            auto base = reporter.times.find(baseline.first + suffix);
            if (base == reporter.times.end() || base->second <= 0)
                continue;
            // Above 1 means the front is slower: 1.25 prints as 1.250 (+25.0%).
            double ratio = front->second / base->second;
            std::printf("label front / %s, %d thread%s: %.3f (%+.1f%%)\n", baseline.second, threads,
                        threads == 1 ? "" : "s", ratio, (ratio - 1.0) * 100.0);
        }
    }
    benchmark::Shutdown();
    return 0;
}
