#pragma once
// What the benchmarks over the managed runtime share: the runtime and test scripts the test build
// leaves beside the benchmark programs, the engine start-up they need, and the run itself.
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

// The runtime and the compiled test scripts: MonoTestData of the build folder.
inline std::string BenchmarkMonoDataFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string exe = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
    const size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/../MonoTestData";
}

inline bool LoadBenchmarkMonoRuntime(const std::string& data)
{
    return LoadMonoRuntime({data + "/Managed", data + "/Mono"}, data + "/Mono/etc", data + "/Mono/libmono.so");
}

// The runtime, the engine's classes as start-up registers and initialises them, and a script
// manager with the engine assembly and the test scripts loaded.
inline bool StartBenchmarkScriptingEngine(const std::string& data)
{
    if (!LoadBenchmarkMonoRuntime(data))
        return false;
    Object::StaticInitialize();
    Object::InitializeAllClasses();
    Zelva::GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Zelva::GameObject::InitializeMessageHandlers();
    SetMonoManagerDataFolder(data);
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = {"ZelvaEngine.dll", "", "Assembly-CSharp.dll"};
    return manager->ReloadAssembly() == MonoManager::kAssembliesLoaded;
}

// Starts scripting through `start` and runs the benchmarks, each repeated three times in
// interleaved order, into `reporter`. False, with a message, when scripting could not start.
inline bool RunScriptingBenchmarks(int argc, char** argv, bool (*start)(), RatioReporter& reporter)
{
    MemoryManager::ThreadInitialize(0);
    if (!start())
    {
        std::fprintf(stderr,
                     "The managed runtime or the test scripts in %s could not be loaded; build the tests "
                     "(ZELVA_TESTS) first.\n",
                     BenchmarkMonoDataFolder().c_str());
        return false;
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}
