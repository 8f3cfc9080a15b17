// One dispatch of the behaviour manager over 10,000 script behaviours (each Update reached
// through the engine: the manager's list walk, the behaviour's start and liveness checks and
// one managed invocation) against a C# loop making the same 10,000 Update calls inside the
// managed runtime, in the same run. Prints the ratio. Runs on the test data folder the
// build lays out beside it.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kBehaviours = 10000;

std::string DataFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string exe = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
    const size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/../MonoTestData";
}

template <typename T> T* Make()
{
    T* object =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

MonoArray* s_Instances = nullptr;
uint32_t s_InstancesHandle = 0;
ScriptingMethodMono s_UpdateAll;

bool StartScripting()
{
    const std::string data = DataFolder();
    if (!LoadMonoRuntime({data + "/Managed", data + "/Mono"}, data + "/Mono/etc", data + "/Mono/libmono.so"))
        return false;
    // The engine's classes as start-up registers and initialises them.
    Object::StaticInitialize();
    Object::InitializeAllClasses();
    Zelva::GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Zelva::GameObject::InitializeMessageHandlers();

    SetMonoManagerDataFolder(data);
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = {"ZelvaEngine.dll", "", "Assembly-CSharp.dll"};
    if (manager->ReloadAssembly() != MonoManager::kAssembliesLoaded)
        return false;

    MonoScript* script = Make<MonoScript>();
    script->Init("", "BenchUpdateScript", "", "Assembly-CSharp.dll", false);
    script->AwakeFromLoad(kDidLoadFromDisk);
    MonoClass* klass = script->GetClass();
    if (klass == nullptr)
        return false;
    s_Instances = scripting_array_new(klass, sizeof(void*), kBehaviours);
    s_InstancesHandle = gMonoFunctions.mono_gchandle_new(reinterpret_cast<MonoObject*>(s_Instances), 1);
    for (int i = 0; i < kBehaviours; ++i)
    {
        Zelva::GameObject* go = Make<Zelva::GameObject>();
        Transform* transform = Make<Transform>();
        go->AddComponentInternal(transform);
        MonoBehaviour* behaviour = Make<MonoBehaviour>();
        go->AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(script));
        go->Activate();
        scripting_array_set_object(s_Instances, static_cast<uint32_t>(i), behaviour->GetInstance());
    }
    // The first dispatch starts every behaviour and moves them to the active lists.
    GetBehaviourManager().Update();
    s_UpdateAll = scripting_class_get_method_from_name(
        scripting_class_find("Assembly-CSharp.dll", "", "BenchUpdateLoop"), "UpdateAll", 1);
    return !s_UpdateAll.IsEmpty();
}

void BM_ManagedLoopUpdate(benchmark::State& state)
{
    void* arguments[] = {s_Instances};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(
            gMonoFunctions.mono_runtime_invoke(s_UpdateAll.method, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

void BM_BehaviourManagerScriptUpdate(benchmark::State& state)
{
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}

BENCHMARK(BM_ManagedLoopUpdate)->MinTime(0.3);
BENCHMARK(BM_BehaviourManagerScriptUpdate)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    if (!StartScripting())
    {
        std::fprintf(stderr,
                     "The managed runtime or the test scripts in %s could not be loaded; build the tests "
                     "(ZELVA_TESTS) first.\n",
                     DataFolder().c_str());
        return 1;
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double baseline = reporter.functionTimes["BM_ManagedLoopUpdate"];
    const double engine = reporter.functionTimes["BM_BehaviourManagerScriptUpdate"];
    if (baseline > 0 && engine > 0)
        std::printf("10000 script Updates: engine dispatch %.1f ns per behaviour, managed loop %.1f ns per "
                    "call; the engine takes %.2f x the managed loop\n",
                    engine / kBehaviours, baseline / kBehaviours, engine / baseline);
    benchmark::Shutdown();
    gMonoFunctions.mono_gchandle_free(s_InstancesHandle);
    return 0;
}
