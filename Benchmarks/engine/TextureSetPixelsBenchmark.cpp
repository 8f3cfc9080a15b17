// Texture2D.SetPixels32 of a 1024x1024 block called from C# against a managed array copy of
// the same bytes, in the same run; prints the ratio. The engine starts in-process on the null
// device over the sample game, as the player starts it, and the script-binding test assembly
// supplies the managed callers.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/ErrorDetails.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
struct Engine
{
    Engine()
    {
        char pattern[] = "/tmp/zelva-texture-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            folder = made;
        const char* argv[] = {"zelva_runner", "-batchmode"};
        SetupArgv(2, argv);
        SetIsBatchmode(true);
        RuntimeInitialize();
        started = !folder.empty() && Start();
        std::printf("engine %s\n", started ? "started" : "NOT started");
    }
    ~Engine()
    {
        if (started)
            PlayerCleanupOnce();
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    bool Start()
    {
        std::error_code ignored;
        const std::filesystem::path build =
            std::filesystem::canonical("/proc/self/exe", ignored).parent_path().parent_path();
        SampleGameOptions options;
        options.dataFolder = folder;
        options.engineAssembly = (build / "managed" / "ZelvaEngine.dll").string();
        options.monoRuntime = (build / "lib" / "libmono.so").string();
        const std::string probePath = (build / "BindingsTestData" / "Managed" / "BindingsProbe.dll").string();
        std::string error;
        if (!std::filesystem::exists(probePath) || !BuildSampleGame(options, error))
        {
            std::printf("%s or the sample is missing (build zelva_WindowsPlayer_tests first) %s\n",
                        probePath.c_str(), error.c_str());
            return false;
        }
        AddPlayerScriptBindingTables();
        const PlayerMonoPaths mono = MakePlayerMonoPaths(folder);
        if (!LoadMonoRuntime({mono.managedFolder, mono.monoFolder}, mono.configFolder, mono.libraryPath) ||
            !PlayerInitEngineNoGraphics(folder, folder) || !InitializeGfxDevice(true) ||
            !PlayerInitEngineGraphics())
        {
            std::printf("start-up failed: %s\n", GetErrorDetails().c_str());
            return false;
        }
        MonoAssembly* probe =
            gMonoFunctions.mono_domain_assembly_open(gMonoFunctions.mono_domain_get(), probePath.c_str());
        MonoClass* klass =
            probe != nullptr ? gMonoFunctions.mono_class_from_name(
                                   gMonoFunctions.mono_assembly_get_image(probe), "", "TextureBenchmarkProbe")
                             : nullptr;
        if (klass == nullptr)
            return false;
        setBlock = gMonoFunctions.mono_class_get_method_from_name(klass, "SetBlock", 2);
        copyBlock = gMonoFunctions.mono_class_get_method_from_name(klass, "CopyBlock", 2);
        texture = Call(gMonoFunctions.mono_class_get_method_from_name(klass, "MakeTexture", 0), nullptr);
        colors = Call(gMonoFunctions.mono_class_get_method_from_name(klass, "MakeColors", 0), nullptr);
        copy = Call(gMonoFunctions.mono_class_get_method_from_name(klass, "MakeColors", 0), nullptr);
        if (texture == nullptr || colors == nullptr || copy == nullptr || setBlock == nullptr ||
            copyBlock == nullptr)
            return false;
        // The objects stay alive for the run: they are pinned by handles.
        gMonoFunctions.mono_gchandle_new(texture, 1);
        gMonoFunctions.mono_gchandle_new(colors, 1);
        gMonoFunctions.mono_gchandle_new(copy, 1);
        return true;
    }

    static MonoObject* Call(MonoMethod* method, void** arguments)
    {
        if (method == nullptr)
            return nullptr;
        MonoException* exception = nullptr;
        MonoObject* result = gMonoFunctions.mono_runtime_invoke(method, nullptr, arguments, &exception);
        return exception == nullptr ? result : nullptr;
    }

    std::string folder;
    bool started = false;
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
