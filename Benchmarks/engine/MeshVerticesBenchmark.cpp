// Mesh.vertices = array of 60,000 positions from C# against Array.Copy of the same array, in
// the same run; prints the ratio. The engine starts in-process on the null device over the
// sample game, and the script-binding test assembly supplies the managed callers.

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"
#include "Benchmarks/engine/ScriptBenchmarkEngine.h"

#include <vector>

namespace
{
struct Engine : ScriptBenchmarkEngine
{
    Engine() : ScriptBenchmarkEngine("MeshBenchmarkProbe")
    {
        if (!started)
            return;
        setVertices = Method("SetVertices", 2);
        copyVertices = Method("CopyVertices", 2);
        mesh = Call(Method("MakeMesh", 0), nullptr, true);
        positions = Call(Method("MakePositions", 0), nullptr, true);
        copy = Call(Method("MakePositions", 0), nullptr, true);
        started = mesh != nullptr && positions != nullptr && copy != nullptr && setVertices != nullptr &&
                  copyVertices != nullptr;
    }

    MonoMethod* setVertices = nullptr;
    MonoMethod* copyVertices = nullptr;
    MonoObject* mesh = nullptr;
    MonoObject* positions = nullptr;
    MonoObject* copy = nullptr;
};

Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

constexpr int64_t kPositionBytes = 60000 * 12;

void BM_MeshSetVertices(benchmark::State& state)
{
    Engine& engine = GetEngine();
    if (!engine.started)
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    void* arguments[] = {engine.mesh, engine.positions};
    for (auto _ : state)
        Engine::Call(engine.setVertices, arguments);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPositionBytes);
}
BENCHMARK(BM_MeshSetVertices)->Unit(benchmark::kMicrosecond);

void BM_ManagedPositionCopy(benchmark::State& state)
{
    Engine& engine = GetEngine();
    if (!engine.started)
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    void* arguments[] = {engine.positions, engine.copy};
    for (auto _ : state)
        Engine::Call(engine.copyVertices, arguments);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPositionBytes);
}
BENCHMARK(BM_ManagedPositionCopy)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    GetEngine();
    RatioReporter reporter;
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_MeshSetVertices", "BM_ManagedPositionCopy");
    return 0;
}
