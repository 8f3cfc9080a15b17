// The job queue against a general-purpose task library in the same run: a fan-out/fan-in of
// 10,000 empty jobs (one for-each group, then a wait) against a task group of 10,000 empty
// tasks, and a parallel for over 1,000,000 elements (the queue's block ranges against the
// library's parallel for), each also against a serial loop. The lock-free stack's push/pop
// runs against a mutex-guarded vector with 1 and 4 threads. Prints the ratios; the goal is
// at most 1.3 times the task library's time. The fan-out's goal is judged on the case that
// runs both sides in turns: a change of the machine's load between two separate cases would
// fall on one side only. The parallel for's goals (at most 1.3 times the library's time, and
// never slower than the serial loop) are judged likewise, on a case that runs all three in
// turns.

#include "Runtime/Foundation/Jobs/AtomicContainers.h"
#include "Runtime/Foundation/Jobs/JobFence.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "Benchmarks/RatioReporter.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr unsigned kFanOutJobs = 10000;
constexpr unsigned kElements = 1000000;

std::vector<float>& Elements()
{
    static std::vector<float> data(kElements, 1.0f);
    return data;
}

void EmptyJob(void*, unsigned index)
{
    benchmark::DoNotOptimize(index);
}

// The one body all three parallel-for variants run over a range, never inlined, so each
// runs the very same code and only the scheduling differs. Bounds and base pointer are
// locals: with -fno-strict-aliasing, a loop that reads them through a pointer reloads them
// after every store, and the job queue's variant (which reads its range from the user data)
// timed those reloads. Blocks of four are written out so that the compiler's cheapest
// vectorisation (which takes no loop whose count it cannot divide) still vectorises them.
__attribute__((noinline)) void TouchRange(float* data, unsigned begin, unsigned end)
{
    float* p = data + begin;
    float* const stop = data + end;
    for (; stop - p >= 4; p += 4)
    {
        p[0] = p[0] * 0.5f + 1.0f;
        p[1] = p[1] * 0.5f + 1.0f;
        p[2] = p[2] * 0.5f + 1.0f;
        p[3] = p[3] * 0.5f + 1.0f;
    }
    for (; p < stop; ++p)
        *p = *p * 0.5f + 1.0f;
}

void BM_JobQueueFanOut(benchmark::State& state)
{
    JobQueue* queue = GetJobQueue();
    for (auto _ : state)
    {
        JobGroupID id = queue->ScheduleJobsForEach(&EmptyJob, nullptr, kFanOutJobs, nullptr, JobGroupID(),
                                                   JobQueue::kNormalJobQueuePriority);
        queue->WaitForJobGroup(id, false);
    }
}

void BM_TaskGroupFanOut(benchmark::State& state)
{
    tbb::task_group group;
    for (auto _ : state)
    {
        for (unsigned i = 0; i < kFanOutJobs; ++i)
            group.run([i] { benchmark::DoNotOptimize(i); });
        group.wait();
    }
}

// Both fan-outs in every iteration, each timed on its own and in turns first: a change of the
// machine's load falls on both alike.
double s_QueueFanOutSeconds = 0.0;
double s_TaskGroupFanOutSeconds = 0.0;
void BM_FanOutInTurns(benchmark::State& state)
{
    JobQueue* queue = GetJobQueue();
    tbb::task_group group;
    bool queueFirst = true;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
        {
            const bool ours = (side == 0) == queueFirst;
            const auto start = std::chrono::steady_clock::now();
            if (ours)
            {
                JobGroupID id = queue->ScheduleJobsForEach(&EmptyJob, nullptr, kFanOutJobs, nullptr,
                                                           JobGroupID(), JobQueue::kNormalJobQueuePriority);
                queue->WaitForJobGroup(id, false);
            }
            else
            {
                for (unsigned i = 0; i < kFanOutJobs; ++i)
                    group.run([i] { benchmark::DoNotOptimize(i); });
                group.wait();
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (ours ? s_QueueFanOutSeconds : s_TaskGroupFanOutSeconds) += seconds;
        }
        queueFirst = !queueFirst;
    }
}

void BM_SerialFanOut(benchmark::State& state)
{
    for (auto _ : state)
        for (unsigned i = 0; i < kFanOutJobs; ++i)
            EmptyJob(nullptr, i);
}

struct ParallelForData
{
    float* data;
    JobRange ranges[16];
};

void RangeJob(void* userData, unsigned index)
{
    ParallelForData* d = static_cast<ParallelForData*>(userData);
    const JobRange range = d->ranges[index];
    TouchRange(d->data, range.startIndex, range.startIndex + range.rangeSize);
}

void BM_JobQueueParallelFor(benchmark::State& state)
{
    JobQueue* queue = GetJobQueue();
    ParallelForData d;
    d.data = Elements().data();
    for (auto _ : state)
    {
        const unsigned count = ConfigureBlockRangesWithMinCount(d.ranges, kElements, 1024);
        JobGroupID id = queue->ScheduleJobsForEach(&RangeJob, &d, count, nullptr, JobGroupID(),
                                                   JobQueue::kNormalJobQueuePriority);
        queue->WaitForJobGroup(id, false);
        benchmark::ClobberMemory();
    }
}

void BM_TbbParallelFor(benchmark::State& state)
{
    float* data = Elements().data();
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<unsigned>(0, kElements, 1024),
                          [data](const tbb::blocked_range<unsigned>& r)
                          { TouchRange(data, r.begin(), r.end()); });
        benchmark::ClobberMemory();
    }
}

void BM_SerialParallelFor(benchmark::State& state)
{
    float* data = Elements().data();
    for (auto _ : state)
    {
        TouchRange(data, 0, kElements);
        benchmark::ClobberMemory();
    }
}

// The three parallel-for variants in every iteration, each timed on its own, in an order that
// turns with every iteration: on a loaded machine the load changes from one moment to the next,
// and separate cases would each meet a different load.
double s_ParallelForSeconds[3] = {0.0, 0.0, 0.0}; // the queue, the library, the serial loop
// Each side's single times, for their medians and slowest tenths.
std::vector<double> s_ParallelForTimes[3];
void BM_ParallelForInTurns(benchmark::State& state)
{
    JobQueue* queue = GetJobQueue();
    ParallelForData d;
    d.data = Elements().data();
    float* data = d.data;
    unsigned turn = 0;
    for (auto _ : state)
    {
        for (unsigned step = 0; step < 3; ++step)
        {
            const unsigned side = (turn + step) % 3;
            const auto start = std::chrono::steady_clock::now();
            if (side == 0)
            {
                const unsigned count = ConfigureBlockRangesWithMinCount(d.ranges, kElements, 1024);
                JobGroupID id = queue->ScheduleJobsForEach(&RangeJob, &d, count, nullptr, JobGroupID(),
                                                           JobQueue::kNormalJobQueuePriority);
                queue->WaitForJobGroup(id, false);
            }
            else if (side == 1)
                tbb::parallel_for(tbb::blocked_range<unsigned>(0, kElements, 1024),
                                  [data](const tbb::blocked_range<unsigned>& r)
                                  { TouchRange(data, r.begin(), r.end()); });
            else
                TouchRange(data, 0, kElements);
            benchmark::ClobberMemory();
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            s_ParallelForSeconds[side] += seconds;
            s_ParallelForTimes[side].push_back(seconds);
        }
        turn = (turn + 1) % 3;
    }
}

// Stacks: every thread pushes its own nodes and pops one back, 64 at a time.
struct BenchNode : AtomicStackNode
{
    unsigned value;
};
constexpr int kNodesPerThread = 64;

AtomicStack g_Stack;
std::mutex g_MutexStackLock;
std::vector<BenchNode*> g_MutexStack;

void BM_AtomicStackPushPop(benchmark::State& state)
{
    std::vector<BenchNode> nodes(kNodesPerThread);
    for (auto _ : state)
    {
        for (BenchNode& node : nodes)
            g_Stack.Push(&node);
        for (int i = 0; i < kNodesPerThread; ++i)
            benchmark::DoNotOptimize(g_Stack.Pop());
    }
    state.SetItemsProcessed(state.iterations() * kNodesPerThread * 2);
}

void BM_MutexVectorStackPushPop(benchmark::State& state)
{
    std::vector<BenchNode> nodes(kNodesPerThread);
    if (state.thread_index() == 0)
        g_MutexStack.reserve(1024);
    for (auto _ : state)
    {
        for (BenchNode& node : nodes)
        {
            std::lock_guard<std::mutex> lock(g_MutexStackLock);
            g_MutexStack.push_back(&node);
        }
        for (int i = 0; i < kNodesPerThread; ++i)
        {
            std::lock_guard<std::mutex> lock(g_MutexStackLock);
            BenchNode* node = nullptr;
            if (!g_MutexStack.empty())
            {
                node = g_MutexStack.back();
                g_MutexStack.pop_back();
            }
            benchmark::DoNotOptimize(node);
        }
    }
    state.SetItemsProcessed(state.iterations() * kNodesPerThread * 2);
}

BENCHMARK(BM_JobQueueFanOut)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_TaskGroupFanOut)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_SerialFanOut)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_FanOutInTurns)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_JobQueueParallelFor)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_TbbParallelFor)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_SerialParallelFor)->MinTime(0.3)->UseRealTime();
BENCHMARK(BM_ParallelForInTurns)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_AtomicStackPushPop)->MinTime(0.2)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MutexVectorStackPushPop)->MinTime(0.2)->Threads(1)->Threads(4)->UseRealTime();

void PrintRatio(RatioReporter& reporter, const char* label, const std::string& ours, const std::string& base)
{
    auto o = reporter.times.find(ours);
    auto b = reporter.times.find(base);
    if (o == reporter.times.end() || b == reporter.times.end() || b->second <= 0)
    {
        std::printf("%s: not measured\n", label);
        return;
    }
    std::printf("%s: %.3f\n", label, o->second / b->second);
}
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // Both sides use the same number of threads: the queue's workers plus the waiting
    // caller, and the library's arena of the same size, taken from the processors this
    // process may run on (so `taskset -c 4-7` gives 3 workers + the caller on both sides).
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        cores = unsigned(CPU_COUNT(&allowed));
    CreateJobQueueForCores(int(cores));
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, GetJobQueueThreadCount() + 1);

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("threads: %u workers + the caller\n", GetJobQueueThreadCount());
    const std::string suffix = "/min_time:0.300/real_time";
    PrintRatio(reporter, "JobQueue fan-out / task_group (10000 empty jobs, separate cases)",
               "BM_JobQueueFanOut" + suffix, "BM_TaskGroupFanOut" + suffix);
    if (s_TaskGroupFanOutSeconds > 0.0)
        std::printf(
            "JobQueue fan-out / task_group, in turns (10000 empty jobs, goal <= 1.3, judged here): %.3f\n",
            s_QueueFanOutSeconds / s_TaskGroupFanOutSeconds);
    PrintRatio(reporter, "JobQueue fan-out / serial loop", "BM_JobQueueFanOut" + suffix,
               "BM_SerialFanOut" + suffix);
    PrintRatio(reporter, "JobQueue parallel for / parallel_for (1M elements, separate cases)",
               "BM_JobQueueParallelFor" + suffix, "BM_TbbParallelFor" + suffix);
    PrintRatio(reporter, "JobQueue parallel for / serial loop (separate cases)",
               "BM_JobQueueParallelFor" + suffix, "BM_SerialParallelFor" + suffix);
    if (s_ParallelForSeconds[1] > 0.0 && s_ParallelForSeconds[2] > 0.0)
    {
        const double library = s_ParallelForSeconds[0] / s_ParallelForSeconds[1];
        const double serial = s_ParallelForSeconds[0] / s_ParallelForSeconds[2];
        std::printf("JobQueue parallel for / parallel_for, in turns (1M elements, goal <= 1.3, judged here): "
                    "%.3f%s\n",
                    library, library <= 1.3 ? "" : "  ABOVE GOAL");
        std::printf("JobQueue parallel for / serial loop, in turns (goal <= 1.0, judged here): %.3f%s\n",
                    serial, serial <= 1.0 ? "" : "  ABOVE GOAL");
        // Where the time goes: a parallel for that waits for a thread that lost its processor
        // shows in the mean and the slowest tenth, not in the median.
        const char* sides[3] = {"the queue", "the library", "the serial loop"};
        for (int side = 0; side < 3; ++side)
        {
            std::vector<double>& times = s_ParallelForTimes[side];
            std::sort(times.begin(), times.end());
            std::printf(
                "  in turns, %-15s: mean %7.1f us, median %7.1f us, 90th percentile %7.1f us (%zu runs)\n",
                sides[side], 1e6 * s_ParallelForSeconds[side] / double(times.size()),
                1e6 * times[times.size() / 2], 1e6 * times[times.size() * 9 / 10], times.size());
        }
    }
    for (const char* threadCount : {"1", "4"})
    {
        const std::string tail = std::string("/min_time:0.200/real_time/threads:") + threadCount;
        const std::string label = std::string("AtomicStack / mutex+vector push-pop, threads ") + threadCount;
        PrintRatio(reporter, label.c_str(), "BM_AtomicStackPushPop" + tail,
                   "BM_MutexVectorStackPushPop" + tail);
    }
    benchmark::Shutdown();
    DestroyJobQueue();
    return 0;
}
