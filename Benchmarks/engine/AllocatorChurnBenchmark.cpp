// Small-block churn (16-256 bytes, freed in random order) on 1 and 4 threads through the
// labelled front and through the dual-thread allocator behind kMemDefault, against glibc
// malloc and mimalloc in the same run. Prints the ratios (below 1: faster than the baseline).
//
// mimalloc's shared library replaces malloc when linked, which would turn the glibc
// baseline into mimalloc as well; it is loaded privately at run time instead and only its
// mi_ functions are called.

#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <random>
#include <type_traits>
#include <string>
#include <vector>

namespace
{
constexpr int kSlots = 256;
constexpr int kStepsPerIteration = 1024;

using MiMalloc = void* (*)(size_t);
using MiFree = void (*)(void*);
MiMalloc g_MiMalloc = nullptr;
MiFree g_MiFree = nullptr;

bool LoadMimalloc()
{
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    g_MiMalloc = reinterpret_cast<MiMalloc>(dlsym(library, "mi_malloc"));
    g_MiFree = reinterpret_cast<MiFree>(dlsym(library, "mi_free"));
    return g_MiMalloc != nullptr && g_MiFree != nullptr;
}

struct GlibcMalloc
{
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

struct Mimalloc
{
    static void* Allocate(size_t size) { return g_MiMalloc(size); }
    static void Free(void* p) { g_MiFree(p); }
};

struct LabelFront
{
    static void* Allocate(size_t size)
    {
        return malloc_internal(size, 16, kMemDefault, 0, __FILE__, __LINE__);
    }
    static void Free(void* p) { free_alloc_internal(p, kMemDefault); }
};

struct DualThread
{
    static BaseAllocator* Get()
    {
        static BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemDefault);
        return allocator;
    }
    static void* Allocate(size_t size) { return Get()->Allocate(size, 16); }
    static void Free(void* p)
    {
        if (p != nullptr)
            Get()->Deallocate(p);
    }
};

// The same random slot and size sequence for every allocator (per thread).
struct Script
{
    std::vector<unsigned short> slot;
    std::vector<unsigned short> size;
    explicit Script(int thread)
    {
        std::mt19937 random(unsigned(thread) * 7919u + 1);
        for (int i = 0; i < kStepsPerIteration; ++i)
        {
            slot.push_back(static_cast<unsigned short>(random() % kSlots));
            size.push_back(static_cast<unsigned short>(16 + random() % 241));
        }
    }
};

template <typename Allocator> void Churn(benchmark::State& state)
{
    if (std::is_same_v<Allocator, Mimalloc> && g_MiMalloc == nullptr)
    {
        state.SkipWithError("libmimalloc.so.2 not found");
        return;
    }
    Script script(state.thread_index());
    void* slots[kSlots] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kStepsPerIteration; ++i)
        {
            void*& slot = slots[script.slot[i]];
            Allocator::Free(slot);
            slot = Allocator::Allocate(script.size[i]);
            static_cast<char*>(slot)[0] = 1;
            benchmark::DoNotOptimize(slot);
        }
    }
    for (void*& slot : slots)
        if (slot != nullptr)
            Allocator::Free(slot);
    state.SetItemsProcessed(state.iterations() * kStepsPerIteration);
}

void BM_GlibcMalloc(benchmark::State& state)
{
    Churn<GlibcMalloc>(state);
}
void BM_Mimalloc(benchmark::State& state)
{
    Churn<Mimalloc>(state);
}
void BM_LabelFront(benchmark::State& state)
{
    Churn<LabelFront>(state);
}
void BM_DualThreadAllocator(benchmark::State& state)
{
    Churn<DualThread>(state);
}

BENCHMARK(BM_GlibcMalloc)->Threads(1)->Threads(4)->UseRealTime()->MinTime(0.3);
BENCHMARK(BM_Mimalloc)->Threads(1)->Threads(4)->UseRealTime()->MinTime(0.3);
BENCHMARK(BM_LabelFront)->Threads(1)->Threads(4)->UseRealTime()->MinTime(0.3);
BENCHMARK(BM_DualThreadAllocator)->Threads(1)->Threads(4)->UseRealTime()->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    if (!LoadMimalloc())
        std::printf("libmimalloc.so.2 could not be loaded: no mimalloc baseline\n");
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int threads : {1, 4})
    {
        std::string suffix = "/min_time:0.300/real_time/threads:" + std::to_string(threads);
        for (const char* measured : {"BM_LabelFront", "BM_DualThreadAllocator"})
        {
            auto m = reporter.times.find(measured + suffix);
            if (m == reporter.times.end())
                continue;
            for (const char* baseline : {"BM_Mimalloc", "BM_GlibcMalloc"})
            {
                auto b = reporter.times.find(baseline + suffix);
                if (b == reporter.times.end() || b->second <= 0)
                    continue;
                double ratio = m->second / b->second;
                std::printf("%s / %s, %d thread%s: %.3f\n", measured + 3, baseline + 3, threads,
                            threads == 1 ? "" : "s", ratio);
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
