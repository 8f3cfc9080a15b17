// World matrix of a leaf ten levels deep: the cached read, the refill after the root's cache
// is dirtied, and the uncached world position, each against multiplying the ten local
// matrices directly in the same run. Prints the ratios.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Measures one chain of parented transforms that is built on first use and then shared by the four
// benchmark functions. The fixture keeps the transforms and a separate copy of their local
// matrices, so the baseline never touches the transform cache. The reporter gathers the time of
// each function, and main divides the first three by the baseline after the run.
constexpr int kDepth = 10;

struct Fixture
{
    std::vector<Transform*> chain;
    std::vector<Matrix4x4f> locals;

    // Classes have to be registered and initialised before the first transform is allocated.
    Fixture()
    {
        Object::StaticInitialize();
        Object::InitializeAllClasses();
        Transform* father = nullptr;
        for (int i = 0; i < kDepth; ++i)
        {
            Transform* t = static_cast<Transform*>(Object::AllocateAndAssignInstanceID(
                Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
            t->Reset();
            // The values vary with depth so that no two links share a matrix: link 0 sits at (1,
            // 0, 0) with scale (1, 1, 0.9), link 9 at (10, 4.5, -2.25) with scale (1.9, 1, 0.9).
            t->SetLocalPosition(Vector3f(1.0f + i, 0.5f * i, -0.25f * i));
            t->SetLocalRotation(NormalizeSafe(Quaternionf(0.1f * i, 0.2f, 0.05f * i, 1.0f)));
            t->SetLocalScale(Vector3f(1.0f + 0.1f * i, 1.0f, 0.9f));
            if (father != nullptr)
                t->SetParent(father, Transform::kKeepLocalValues);
            chain.push_back(t);
            father = t;
        }
        for (Transform* t : chain)
        {
            // Entry i belongs to chain[i], root first; the baseline relies on that order, because
            // matrix products do not commute.
            Matrix4x4f m;
            m.SetTRS(t->GetLocalPosition(), t->GetLocalRotation(), t->GetLocalScale());
            locals.push_back(m);
        }
    }
    Transform& Leaf() { return *chain.back(); }
};

Fixture& GetFixture()
{
    // Built on the first call, so after main has initialised the memory manager for this thread.
    static Fixture fixture;
    return fixture;
}

void BM_CachedWorldMatrix(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Matrix4x4f m;
    // Fills the cache before timing starts, so the loop measures reads alone.
    f.Leaf().CalculateTransformMatrix(m);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(f.Leaf().CalculateTransformMatrix(m));
        benchmark::DoNotOptimize(m);
    }
}

void BM_WorldMatrixAfterRootDirty(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Matrix4x4f m;
    for (auto _ : state)
    {
        // Dirtying the root is part of the measured time, as it must happen before every refill.
        f.chain.front()->SetCacheDirty();
        benchmark::DoNotOptimize(f.Leaf().CalculateTransformMatrix(m));
        benchmark::DoNotOptimize(m);
    }
}

void BM_WorldPosition(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Leaf().GetPosition());
}

// The baseline: the product of the ten local matrices, root first.
void BM_DirectProduct(benchmark::State& state)
{
    Fixture& f = GetFixture();
    Matrix4x4f m;
    for (auto _ : state)
    {
        m = f.locals[0];
        // m is both the left operand and the destination, so the multiply has to accept that
        // overlap.
        for (int i = 1; i < kDepth; ++i)
            MultiplyMatrices4x4(&m, &f.locals[i], &m);
        benchmark::DoNotOptimize(m);
    }
}

BENCHMARK(BM_CachedWorldMatrix)->MinTime(0.2);
BENCHMARK(BM_WorldMatrixAfterRootDirty)->MinTime(0.2);
BENCHMARK(BM_WorldPosition)->MinTime(0.2);
BENCHMARK(BM_DirectProduct)->MinTime(0.2);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* measured[] = {"BM_CachedWorldMatrix", "BM_WorldMatrixAfterRootDirty", "BM_WorldPosition"};
    auto base = reporter.functionTimes.find("BM_DirectProduct");
    for (const char* name : measured)
    {
        auto ours = reporter.functionTimes.find(name);
        // A benchmark left out by a command-line filter has no entry, and its ratio is skipped.
        if (ours == reporter.functionTimes.end() || base == reporter.functionTimes.end() || base->second <= 0)
            continue;
        const double ratio = ours->second / base->second;
        // Adding 3 drops the "BM_" prefix; a ratio of 0.25 prints as 0.250 (-75.0%).
        std::printf("%s / DirectProduct: %.3f (%+.1f%%)\n", name + 3, ratio, (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
