// One dispatch of the behaviour manager over 10,000 registered behaviours against a plain
// loop of virtual calls over the same behaviours (an array of pointers in dispatch order),
// in the same run: the ratio is the cost of the list walk that tolerates changes during
// the calls. Prints the ratio.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
constexpr int kBehaviours = 10000;
constexpr int kExecutionOrders = 4;

uint64_t g_Work = 0;

class BenchBehaviour : public Behaviour
{
public:
    BenchBehaviour(int order) : Behaviour(kMemBaseObject, kCreateObjectDefault), m_Node(this), m_Order(order)
    {
    }
    void AddToManager() override { GetBehaviourManager().AddBehaviour(m_Node, m_Order); }
    void RemoveFromManager() override { GetBehaviourManager().RemoveBehaviour(m_Node); }
    void Update() override { g_Work += static_cast<uint64_t>(m_Order) + 1; }

private:
    BehaviourListNode m_Node;
    int m_Order;
};

struct Fixture
{
    // The baseline walks the same behaviours in the same order through a plain array.
    std::vector<Behaviour*> behaviours;

    Fixture()
    {
        Behaviour::InitializeClass();
        for (int i = 0; i < kBehaviours; ++i)
        {
            void* memory = malloc_internal(sizeof(BenchBehaviour), 16, kMemBaseObject, kAllocateOptionNone,
                                           __FILE__, __LINE__);
            BenchBehaviour* behaviour = new (memory) BenchBehaviour(i % kExecutionOrders);
            // Registered as a behaviour that became enabled and active.
            behaviour->AddToManager();
            behaviours.push_back(behaviour);
        }
        // The first dispatch moves the pending lists to the active ones; the array follows
        // the dispatch order (by execution order, then by registration).
        GetBehaviourManager().Update();
        std::vector<Behaviour*> ordered;
        for (int order = 0; order < kExecutionOrders; ++order)
            for (int i = order; i < kBehaviours; i += kExecutionOrders)
                ordered.push_back(behaviours[i]);
        behaviours.swap(ordered);
    }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_BehaviourManagerUpdate(benchmark::State& state)
{
    GetFixture();
    for (auto _ : state)
    {
        GetBehaviourManager().Update();
        benchmark::DoNotOptimize(g_Work);
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

void BM_VirtualCallLoop(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
    {
        for (Behaviour* behaviour : f.behaviours)
            behaviour->Update();
        benchmark::DoNotOptimize(g_Work);
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

BENCHMARK(BM_BehaviourManagerUpdate)->MinTime(0.3);
BENCHMARK(BM_VirtualCallLoop)->MinTime(0.3);

} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_BehaviourManagerUpdate");
    auto base = reporter.functionTimes.find("BM_VirtualCallLoop");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("BehaviourManagerUpdate / VirtualCallLoop (10000 behaviours): %.3f (%+.1f%%)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
