// Instance-ID look-up in the object table against std::unordered_map, and the class-ID type
// test (Object::IsDerivedFrom) against a virtual call, in the same run. Prints the ratios.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kObjects = 20000;
constexpr int kLookupsPerIteration = 1024;

// The 14 here is the number that Fixture passes to the registration callback and to
// Object::Produce; the three have to stay the same.
class BenchThing : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(BenchThing, "BenchThing", EditorExtension, 14, false, false)
public:
    BenchThing(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

// The virtual-call baseline: a type answer through the operation table.
struct VirtualBase
{
    virtual ~VirtualBase() = default;
    virtual bool IsThing() const { return false; }
};
// Overrides the answer so that calls through VirtualBase have two possible targets.
struct VirtualThing : VirtualBase
{
    bool IsThing() const override { return true; }
};

// The vectors run in parallel: position i in each belongs to the same object number, so one index
// from Pick serves all four benchmarks. The objects are kept until the program ends.
struct Fixture
{
    std::vector<Object*> objects;
    std::vector<int32_t> ids;
    std::unordered_map<int32_t, Object*> baselineMap;
    std::vector<VirtualBase*> virtuals;

    Fixture()
    {
        // The order matters: the object system starts, the class is registered, the class tables
        // are built, and only then can objects of class 14 be produced.
        Object::StaticInitialize();
        // InitializeAllClasses needs one hook entry to build the matrix.
        RegisterInitializeClassCallback(14, &BenchThing::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        for (int i = 0; i < kObjects; ++i)
        {
            Object* object = Object::Produce(14, 0, kMemBaseObject, kCreateObjectDefault);
            objects.push_back(object);
            ids.push_back(object->GetInstanceID());
            // The map gets the same IDs and pointers as the object table, so both look-ups search
            // for keys that exist and should give the same answers.
            baselineMap.emplace(object->GetInstanceID(), object);
            // Alternates the two types, odd positions getting VirtualThing. Visited in scattered
            // order, the calls keep switching target.
            virtuals.push_back(i % 2 ? static_cast<VirtualBase*>(new VirtualThing) : new VirtualBase);
        }
    }
};

Fixture& GetFixture()
{
    // Built by whichever benchmark runs first, before its timed loop, and then shared by the rest.
    static Fixture fixture;
    return fixture;
}

// A scattered visiting order, the same for every variant.
inline size_t Pick(unsigned step)
{
    // The multiplication wraps at 32 bits before the remainder is taken. Steps 0, 1 and 2 pick
    // positions 0, 15761 and 4226, so neighbouring steps land far apart in the arrays.
    return (step * 2654435761u) % kObjects;
}

void BM_ObjectTableLookup(benchmark::State& state)
{
    Fixture& f = GetFixture();
    // Carries on across iterations, so successive batches of 1024 visit different objects instead
    // of repeating one small set that stays in the cache.
    unsigned step = 0;
    for (auto _ : state)
        for (int i = 0; i < kLookupsPerIteration; ++i, ++step)
            benchmark::DoNotOptimize(Object::IDToPointer(f.ids[Pick(step)]));
    state.SetItemsProcessed(state.iterations() * kLookupsPerIteration);
}

void BM_UnorderedMapLookup(benchmark::State& state)
{
    Fixture& f = GetFixture();
    unsigned step = 0;
    for (auto _ : state)
        for (int i = 0; i < kLookupsPerIteration; ++i, ++step)
        {
            auto found = f.baselineMap.find(f.ids[Pick(step)]);
            // The test for a missing key is part of the measured work, as a caller of the map
            // would need it, although each key here is present.
            benchmark::DoNotOptimize(found != f.baselineMap.end() ? found->second : nullptr);
        }
    state.SetItemsProcessed(state.iterations() * kLookupsPerIteration);
}

// Every object is of the same class, so the answer never changes. As in the virtual-call case,
// each test first loads a pointer through Pick, so that cost is on both sides of the ratio.
void BM_IsDerivedFrom(benchmark::State& state)
{
    Fixture& f = GetFixture();
    unsigned step = 0;
    for (auto _ : state)
        for (int i = 0; i < kLookupsPerIteration; ++i, ++step)
            benchmark::DoNotOptimize(f.objects[Pick(step)]->IsDerivedFrom(18));
    state.SetItemsProcessed(state.iterations() * kLookupsPerIteration);
}

void BM_VirtualCall(benchmark::State& state)
{
    Fixture& f = GetFixture();
    unsigned step = 0;
    for (auto _ : state)
        for (int i = 0; i < kLookupsPerIteration; ++i, ++step)
            benchmark::DoNotOptimize(f.virtuals[Pick(step)]->IsThing());
    state.SetItemsProcessed(state.iterations() * kLookupsPerIteration);
}

BENCHMARK(BM_ObjectTableLookup)->MinTime(0.3);
BENCHMARK(BM_UnorderedMapLookup)->MinTime(0.3);
BENCHMARK(BM_IsDerivedFrom)->MinTime(0.3);
BENCHMARK(BM_VirtualCall)->MinTime(0.3);

} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These cases set only a minimum time, so the reported names carry no real-time or thread
    // part. The text has to follow the MinTime value used at registration, or the look-ups below
    // find nothing.
    const char* suffix = "/min_time:0.300";
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_ObjectTableLookup", "BM_UnorderedMapLookup"},
        {"BM_IsDerivedFrom", "BM_VirtualCall"},
    };
    for (const auto& pair : pairs)
    {
        auto ours = reporter.times.find(std::string(pair.first) + suffix);
        auto base = reporter.times.find(std::string(pair.second) + suffix);
        // A case left out by a command-line filter has no time, so its pair is skipped; the last
        // test avoids dividing by zero.
        if (ours == reporter.times.end() || base == reporter.times.end() || base->second <= 0)
            continue;
        const double ratio = ours->second / base->second;
        // Adding 3 skips the BM_ prefix in the printed names.
        std::printf("%s / %s: %.3f (%+.1f%%)\n", pair.first + 3, pair.second + 3, ratio,
                    (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
