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

#include "Benchmarks/engine/ScriptingBenchmarkSupport.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kBehaviours = 10000;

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
    if (!StartBenchmarkScriptingEngine(BenchmarkMonoDataFolder()))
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
    RatioReporter reporter;
    if (!RunScriptingBenchmarks(argc, argv, &StartScripting, reporter))
        return 1;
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
