#pragma once
// The player's engine started in-process on the null device over the sample game, as the
// player starts it, with a class of the script-binding test assembly (or of another assembly
// of the build folder) whose static methods the script benchmarks call.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"
#include "Tools/SampleGameBuilder/SampleGameBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class ScriptBenchmarkEngine
{
public:
    // probeAssembly: the assembly's path relative to the build folder.
    explicit ScriptBenchmarkEngine(const char* probeClass,
                                   const char* probeAssembly = "BindingsTestData/Managed/BindingsProbe.dll")
        : assemblyPath(probeAssembly)
    {
        char pattern[] = "/tmp/zelva-script-bench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            folder = made;
        const char* argv[] = {"zelva_runner", "-batchmode"};
        SetupArgv(2, argv);
        SetIsBatchmode(true);
        RuntimeInitialize();
        started = !folder.empty() && Start(probeClass);
        std::printf("engine %s\n", started ? "started" : "NOT started");
    }
    ~ScriptBenchmarkEngine()
    {
        if (started)
            PlayerCleanupOnce();
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    // A static method of the probe class, null when missing.
    MonoMethod* Method(const char* name, int arguments) const
    {
        return probe != nullptr ? gMonoFunctions.mono_class_get_method_from_name(probe, name, arguments)
                                : nullptr;
    }
    // The method's result (null on an exception), kept alive for the run when `keep` is set.
    static MonoObject* Call(MonoMethod* method, void** arguments, bool keep = false)
    {
        if (method == nullptr)
            return nullptr;
        MonoException* exception = nullptr;
        MonoObject* result = gMonoFunctions.mono_runtime_invoke(method, nullptr, arguments, &exception);
        if (exception != nullptr)
            return nullptr;
        if (keep && result != nullptr)
            gMonoFunctions.mono_gchandle_new(result, 1);
        return result;
    }

    std::string folder;
    bool started = false;
    MonoClass* probe = nullptr;

private:
    std::string assemblyPath;

    bool Start(const char* probeClass)
    {
        std::error_code ignored;
        const std::filesystem::path build =
            std::filesystem::canonical("/proc/self/exe", ignored).parent_path().parent_path();
        SampleGameOptions options;
        options.dataFolder = folder;
        options.engineAssembly = (build / "managed" / "ZelvaEngine.dll").string();
        options.monoRuntime = (build / "lib" / "libmono.so").string();
        const std::string probePath = (build / assemblyPath).string();
        std::string error;
        if (!std::filesystem::exists(probePath) || !BuildSampleGame(options, error))
        {
            std::printf("%s or the sample is missing (build the whole build folder first) %s\n",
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
        MonoAssembly* assembly =
            gMonoFunctions.mono_domain_assembly_open(gMonoFunctions.mono_domain_get(), probePath.c_str());
        probe = assembly != nullptr ? gMonoFunctions.mono_class_from_name(
                                          gMonoFunctions.mono_assembly_get_image(assembly), "", probeClass)
                                    : nullptr;
        return probe != nullptr;
    }
};

// One managed static method with its two arguments, timed as a benchmark of that name.
struct ScriptBenchmarkCall
{
    const char* name;
    MonoMethod* method;
    void* arguments[2];
};

// Times the measured call and its baseline interleaved (three repetitions), each processing
// `bytes` per iteration, and prints measured / baseline. A start-up failure skips both.
inline int RunScriptRatioBenchmarks(int argc, char** argv, bool started, ScriptBenchmarkCall measured,
                                    ScriptBenchmarkCall baseline, int64_t bytes)
{
    for (ScriptBenchmarkCall* call : {&measured, &baseline})
        benchmark::RegisterBenchmark(call->name,
                                     [call, started, bytes](benchmark::State& state)
                                     {
                                         if (!started || call->method == nullptr)
                                         {
                                             state.SkipWithError("the engine did not start");
                                             return;
                                         }
                                         for (auto _ : state)
                                             ScriptBenchmarkEngine::Call(call->method, call->arguments);
                                         state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
                                     })
            ->Unit(benchmark::kMicrosecond);
    RatioReporter reporter;
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio(measured.name, baseline.name);
    return 0;
}
