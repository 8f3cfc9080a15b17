// The unused-asset collection over 100,000 loaded objects, a tenth of them unreferenced,
// against one pass over the instance-ID table that copies its live entries (the least a
// collection must do). Prints the ratio.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/SceneLoading/UnloadUnusedAssets.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Fills the object table with a lasting world of roots and their assets, then adds loose assets
// that nothing refers to. The collection benchmark needs fresh loose assets for every iteration,
// while the copy benchmark makes them once and collects them when it is done. Both leave just the
// lasting world behind, which lets them run in either order and be called repeatedly. Results go
// to stderr because main redirects stdout.
constexpr int kUnusedBenchRoots = 10000;
constexpr int kUnusedBenchAssetsPerRoot = 8;
constexpr int kUnusedBenchUnreferenced = 10000;

// A kept object (hide flag 32) referencing its assets.
class UnusedBenchRoot : public EditorExtension
{
    // The ID 308 is repeated in the registration and in the Produce call; all three have to agree.
    ZELVA_DECLARE_OBJECT_CLASS(UnusedBenchRoot, "UnusedBenchRoot", EditorExtension, 308, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    UnusedBenchRoot(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // Transferring m_Assets is what makes the references visible to code that walks an object's
    // serialized data. Left out, the assets would look unreferenced.
    template <class T> void Transfer(T& transfer)
    {
        EditorExtension::Transfer(transfer);
        transfer.Transfer(m_Assets, "m_Assets");
    }
    std::vector<PPtr<Object>> m_Assets;
};

// Used for kept and loose objects alike; the sole difference between them is whether a root lists
// the object.
class UnusedBenchAsset : public EditorExtension
{
    ZELVA_DECLARE_OBJECT_CLASS(UnusedBenchAsset, "UnusedBenchAsset", EditorExtension, 309, false, false)
    ZELVA_DECLARE_OBJECT_SERIALIZE()
public:
    UnusedBenchAsset(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    template <class T> void Transfer(T& transfer) { EditorExtension::Transfer(transfer); }
};
} // namespace

// These macros stand at global scope, so the unnamed namespace is closed before them and reopened
// after.
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(UnusedBenchRoot)
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(UnusedBenchAsset)

namespace
{
// Both benchmarks call this, and the library may enter a benchmark function several times while it
// settles the iteration count. The flag stops a second world from being added. The result is
// 10,000 roots and 80,000 assets, 90,000 kept objects.
void MakeUnusedBenchWorld()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    Object::StaticInitialize();
    // Both classes have to be registered before InitializeAllClasses runs, and that before the
    // first Produce.
    RegisterInitializeClassCallback(308, &UnusedBenchRoot::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(309, &UnusedBenchAsset::RegisterClass, nullptr, nullptr, nullptr);
    Object::InitializeAllClasses();
    for (int i = 0; i < kUnusedBenchRoots; ++i)
    {
        auto* root =
            static_cast<UnusedBenchRoot*>(Object::Produce(308, 0, kMemBaseObject, kCreateObjectDefault));
        root->SetHideFlags(32);
        for (int j = 0; j < kUnusedBenchAssetsPerRoot; ++j)
            root->m_Assets.push_back(
                PPtr<Object>(Object::Produce(309, 0, kMemBaseObject, kCreateObjectDefault)));
    }
}

// The returned pointers are dropped on purpose: with no root listing them, these 10,000 objects
// bring the total to 100,000.
void MakeUnusedBenchGarbage()
{
    for (int i = 0; i < kUnusedBenchUnreferenced; ++i)
        Object::Produce(309, 0, kMemBaseObject, kCreateObjectDefault);
}

void BM_UnloadUnusedAssets(benchmark::State& state)
{
    MakeUnusedBenchWorld();
    int unloaded = 0;
    for (auto _ : state)
    {
        // Each collection removes the loose objects, so new ones are needed every time; the pause
        // keeps their creation out of the result.
        state.PauseTiming();
        MakeUnusedBenchGarbage();
        state.ResumeTiming();
        unloaded = UnloadUnusedAssetsImmediate(false).unloaded;
    }
    // Checks the last iteration. A higher count would mean kept objects were lost or old garbage
    // was still around, a lower one that some garbage survived.
    if (unloaded != kUnusedBenchUnreferenced)
        state.SkipWithError("the collection did not unload exactly the unreferenced objects");
    // After the loop the loaded count covers the survivors alone, so the garbage is added back to
    // get the objects handled per iteration.
    state.SetItemsProcessed(state.iterations() * (Object::GetLoadedObjectCount() + kUnusedBenchUnreferenced));
}

// The baseline: one pass over the same table (the kept world and the garbage) copying its
// live entries.
void BM_InstanceIDTableCopy(benchmark::State& state)
{
    MakeUnusedBenchWorld();
    MakeUnusedBenchGarbage();
    std::vector<std::pair<Object*, uint32_t>> copy;
    for (auto _ : state)
    {
        const InstanceIdToObjectPtrHashMap& table = *Object::GetIDToPointerMapInternal();
        // The vector lives outside the loop, so after the first pass the reserve finds enough
        // capacity and allocation drops out of the measurement.
        copy.clear();
        copy.reserve(table.size());
        for (const auto& entry : table)
            if (InstanceIdToObjectPtrHashMap::IsLiveKey(entry.first) && entry.second != nullptr)
                copy.emplace_back(entry.second, static_cast<uint32_t>(entry.second->GetClassID()));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(copy.size()));
    // Removes the loose objects again; otherwise each further call would add 10,000 more and upset
    // the count checked by the other benchmark.
    UnloadUnusedAssetsImmediate(false);
}

BENCHMARK(BM_InstanceIDTableCopy)->MinTime(0.3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnloadUnusedAssets)->MinTime(0.3)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    // The collection's two report lines per run go to the null device, not between the rows.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::fprintf(stderr, "stdout stays open: the report lines appear between the rows\n");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // stdout is already redirected here, so the result rows have to go elsewhere.
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.functionTimes.find("BM_UnloadUnusedAssets");
    const auto base = reporter.functionTimes.find("BM_InstanceIDTableCopy");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        // A ratio of 12 prints as 12.000 (+1100.0%).
        const double ratio = ours->second / base->second;
        std::fprintf(stderr, "UnloadUnusedAssets / InstanceIDTableCopy: %.3f (%+.1f%%)\n", ratio,
                     (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
