// A transform's world position read and written from C# through its bindings, 1,000,000
// times per iteration, against the same loop over a managed Vector3 field, in the same run.
// Prints nanoseconds per get-and-set and the ratio. Runs on the test data folder the build
// lays out beside it.

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/engine/ScriptingBenchmarkSupport.h"

#include <cstdio>
#include <string>

namespace
{
// Starts the scripting engine, looks up a managed class with two loop methods and makes one game
// object whose transform is handed to script. Both benchmark functions go through the same invoke
// helper and differ in the method name and argument list. StartScripting has to succeed before
// either runs, since they use the class and wrapper it leaves in the two statics. The loop count
// is passed to the managed side and later divides the times.
constexpr int kLoopsPerIteration = 1000000;

MonoClass* s_Loops = nullptr;
MonoObject* s_Transform = nullptr;

// Each step needs the one before: the engine, then the script assembly, then its class and a
// wrapped transform. A missing assembly, class or wrapper gives false, and main then returns 1.
bool StartScripting()
{
    if (!StartBenchmarkScriptingEngine(BenchmarkMonoDataFolder()))
        return false;
    MonoImageOpenStatus status = 0;
    MonoAssembly* scripts = gMonoFunctions.mono_assembly_open(
        (BenchmarkMonoDataFolder() + "/Managed/Assembly-CSharp.dll").c_str(), &status);
    if (scripts == nullptr)
        return false;
    s_Loops = gMonoFunctions.mono_class_from_name(gMonoFunctions.mono_assembly_get_image(scripts), "",
                                                  "TransformLoops");
    Zelva::GameObject& gameObject = CreateGameObjectForScript("Moved");
    s_Transform = Scripting::ScriptingWrapperFor(gameObject.QueryComponentTransform());
    return s_Loops != nullptr && s_Transform != nullptr;
}

void RunLoop(benchmark::State& state, const char* name, bool withTransform)
{
    // The parameter count, 2 or 1, has to match the argument array chosen below.
    ScriptingMethodMono method = scripting_class_get_method_from_name(s_Loops, name, withTransform ? 2 : 1);
    int32_t count = kLoopsPerIteration;
    // Mono takes a reference argument as the object pointer itself and a value type by address,
    // hence s_Transform beside &count.
    void* transformArguments[] = {s_Transform, &count};
    void* fieldArguments[] = {&count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = gMonoFunctions.mono_runtime_invoke(
            method.method, nullptr, withTransform ? transformArguments : fieldArguments, &exception);
        if (exception != nullptr)
        {
            // A raised exception ends the function at once, so a partly run loop is not reported
            // as a time.
            state.SkipWithError("the managed loop raised");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kLoopsPerIteration);
}

void BM_ManagedVector3Field(benchmark::State& state)
{
    RunLoop(state, "ThroughField", false);
}

void BM_TransformPositionBinding(benchmark::State& state)
{
    RunLoop(state, "ThroughTransform", true);
}

BENCHMARK(BM_ManagedVector3Field)->MinTime(0.3);
BENCHMARK(BM_TransformPositionBinding)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    if (!RunScriptingBenchmarks(argc, argv, &StartScripting, reporter))
        return 1;
    // Indexing yields zero for a benchmark that did not run, and the test below then prints
    // nothing.
    const double field = reporter.functionTimes["BM_ManagedVector3Field"];
    const double binding = reporter.functionTimes["BM_TransformPositionBinding"];
    if (field > 0 && binding > 0)
    {
        // One iteration is a million rounds: 5,000,000 ns per iteration prints as 5.00 ns.
        std::printf("managed Vector3 field:        %.2f ns per get and set\n", field / kLoopsPerIteration);
        std::printf("transform.position binding:   %.2f ns per get and set\n", binding / kLoopsPerIteration);
        std::printf("ratio binding / field: %.1f\n", binding / field);
    }
    benchmark::Shutdown();
    CleanupMono();
    UnloadMonoRuntime();
    return 0;
}
