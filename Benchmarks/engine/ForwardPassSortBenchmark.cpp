// The forward loop's job-parallel pass sort of 50,000 entries (the calling thread and up to
// four worker jobs) against the same introspective sort on the calling thread alone, in the
// same run, with the opaque pass order. Both must give the same order before their timing
// means anything. Prints the ratio.

#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Measures SortForwardPassEntries with four job slots against none. One static scene holds the
// render objects and a shuffled list of entries that point at them, and each sort works on a fresh
// copy of that list. main creates the job queue first, sorts two copies and compares them entry by
// entry, and only then runs the benchmarks. The queue has to exist before the first sort and is
// destroyed on both ways out of main.
constexpr size_t kSortBenchObjects = 25000; // two passes each: 50,000 entries

struct SortBenchScene
{
    SortBenchScene()
    {
        // The fixed seed gives the same objects on each run, so timings from separate runs of one
        // build can be compared.
        std::mt19937 random(1234);
        // Sized in full before the entries are made, because they keep pointers to the elements
        // and a later growth could move them. Copying the scene would likewise leave its entries
        // pointing at the old one.
        objects.resize(kSortBenchObjects);
        for (RenderObjectData& object : objects)
        {
            // A few queues, lightmaps and batches, and distances spread over the view.
            object.queue = int16_t(2000 + int(random() % 3) * 50);
            object.lightmapIndices = uint32_t(random() % 8);
            object.staticBatchIndex = int32_t(random() % 4);
            // Keys run from 0 down to -999.99.
            object.distanceKey = -float(random() % 100000) * 0.01f;
            object.distanceSortPriority = uint16_t(random() % 2);
        }
        for (size_t i = 0; i < objects.size(); ++i)
            for (int pass = 0; pass < 2; ++pass)
            {
                ForwardPassEntry entry;
                entry.object = &objects[i];
                entry.objectIndex = int(i);
                entry.passIndex = pass;
                entry.firstPass = pass == 0;
                // Pass 0 carries the first-of-object and multi-pass flags; pass 1 carries the
                // number 1 and the multi-pass flag.
                entry.flags =
                    uint32_t(pass) | (pass == 0 ? kForwardPassFirstOfObject : 0u) | kForwardPassMultiPass;
                unsorted.push_back(entry);
            }
        std::shuffle(unsorted.begin(), unsorted.end(), random);
    }
    std::vector<RenderObjectData> objects;
    std::vector<ForwardPassEntry> unsorted;
};

const SortBenchScene& GetSortBenchScene()
{
    static const SortBenchScene scene;
    return scene;
}

// Sorts in place. The fence must be synced before entries is read or freed, since jobs may still
// be working on it until then.
void SortCopy(std::vector<ForwardPassEntry>& entries, int slots)
{
    JobFence fence;
    SortForwardPassEntries(entries.data(), entries.size(), true, true, fence, slots);
    SyncFence(fence);
}

void RunSort(benchmark::State& state, int slots)
{
    const SortBenchScene& scene = GetSortBenchScene();
    std::vector<ForwardPassEntry> entries;
    for (auto _ : state)
    {
        // Restores the unsorted order outside the timing; without it, the second iteration would
        // sort a list that is already sorted.
        state.PauseTiming();
        entries = scene.unsorted;
        state.ResumeTiming();
        SortCopy(entries, slots);
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.unsorted.size()));
}

void BM_ForwardPassSortOnJobs(benchmark::State& state)
{
    RunSort(state, 4);
}

void BM_ForwardPassSortCallingThread(benchmark::State& state)
{
    RunSort(state, 0);
}
} // namespace

BENCHMARK(BM_ForwardPassSortOnJobs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardPassSortCallingThread)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    CreateJobQueueForCores(static_cast<int>(std::thread::hardware_concurrency()));
    const SortBenchScene& scene = GetSortBenchScene();
    std::vector<ForwardPassEntry> onJobs = scene.unsorted;
    std::vector<ForwardPassEntry> alone = scene.unsorted;
    SortCopy(onJobs, 4);
    SortCopy(alone, 0);
    // objectIndex and passIndex together identify one entry, so equal pairs at each position mean
    // the same order.
    for (size_t i = 0; i < onJobs.size(); ++i)
        if (onJobs[i].objectIndex != alone[i].objectIndex || onJobs[i].passIndex != alone[i].passIndex)
        {
            std::printf("the two sorts differ at entry %zu\n", i);
            DestroyJobQueue();
            return 1;
        }
    std::printf("%zu forward pass entries, %u workers\n", scene.unsorted.size(), GetJobQueueThreadCount());

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "5");
    // The vector holds one element more than the count handed on, so its last element is not taken
    // as an argument.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_ForwardPassSortOnJobs", "BM_ForwardPassSortCallingThread");
    benchmark::Shutdown();
    DestroyJobQueue();
    return 0;
}
