// Texture2D.SetPixels32 of a 1024x1024 block called from C# against a managed array copy of
// the same bytes, in the same run; prints the ratio. The engine starts in-process on the null
// device over the sample game, as the player starts it, and the script-binding test assembly
// supplies the managed callers.

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"
#include "Benchmarks/engine/ScriptBenchmarkEngine.h"

#include <vector>

namespace
{
struct Engine : ScriptBenchmarkEngine
{
    Engine() : ScriptBenchmarkEngine("TextureBenchmarkProbe")
    {
        if (!started)
            return;
        setBlock = Method("SetBlock", 2);
        copyBlock = Method("CopyBlock", 2);
        texture = Call(Method("MakeTexture", 0), nullptr, true);
        colors = Call(Method("MakeColors", 0), nullptr, true);
        copy = Call(Method("MakeColors", 0), nullptr, true);
        started = texture != nullptr && colors != nullptr && copy != nullptr && setBlock != nullptr &&
                  copyBlock != nullptr;
    }

    MonoMethod* setBlock = nullptr;
    MonoMethod* copyBlock = nullptr;
    MonoObject* texture = nullptr;
    MonoObject* colors = nullptr;
    MonoObject* copy = nullptr;
};

Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

void BM_SetPixels32Block(benchmark::State& state)
{
    Engine& engine = GetEngine();
    if (!engine.started)
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    void* arguments[] = {engine.texture, engine.colors};
    for (auto _ : state)
        Engine::Call(engine.setBlock, arguments);
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_SetPixels32Block)->Unit(benchmark::kMicrosecond);

void BM_ManagedArrayCopy(benchmark::State& state)
{
    Engine& engine = GetEngine();
    if (!engine.started)
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    void* arguments[] = {engine.colors, engine.copy};
    for (auto _ : state)
        Engine::Call(engine.copyBlock, arguments);
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_ManagedArrayCopy)->Unit(benchmark::kMicrosecond);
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
    reporter.PrintRatio("BM_SetPixels32Block", "BM_ManagedArrayCopy");
    return 0;
}
