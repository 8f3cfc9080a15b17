// Calls across the scripting bridge against a direct C++ virtual call, in the same run: an
// internal call from C# into the engine (the managed loop calls it 1024 times per
// iteration), and a ScriptingInvocation of an empty managed method. Prints calls per
// second and the ratios. Runs on the test data folder the build lays out beside it.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/engine/ScriptingBenchmarkSupport.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace
{
constexpr int kCallsPerIteration = 1024;

struct VirtualBase
{
    virtual ~VirtualBase() = default;
    virtual int AddOne(int value) const { return value; }
};
struct VirtualDerived : VirtualBase
{
    int AddOne(int value) const override { return value + 1; }
};

int32_t EngineAddOne(int32_t value)
{
    return value + 1;
}

MonoClass* s_CallTarget = nullptr;

bool StartScripting()
{
    const std::string data = BenchmarkMonoDataFolder();
    if (!LoadBenchmarkMonoRuntime(data))
        return false;
    MonoFunctionTable& mono = gMonoFunctions;
    mono.mono_add_internal_call("CallTarget::EngineAddOne", reinterpret_cast<const void*>(&EngineAddOne));
    MonoImageOpenStatus status = 0;
    MonoAssembly* scripts = mono.mono_assembly_open((data + "/Managed/Assembly-CSharp.dll").c_str(), &status);
    if (scripts == nullptr)
        return false;
    s_CallTarget = mono.mono_class_from_name(mono.mono_assembly_get_image(scripts), "", "CallTarget");
    return s_CallTarget != nullptr;
}

void BM_VirtualCall(benchmark::State& state)
{
    VirtualDerived derived;
    VirtualBase* base = &derived;
    benchmark::DoNotOptimize(base);
    for (auto _ : state)
    {
        int total = 0;
        for (int i = 0; i < kCallsPerIteration; ++i)
        {
            total = base->AddOne(total);
            benchmark::DoNotOptimize(base);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void BM_InternalCallFromManaged(benchmark::State& state)
{
    ScriptingMethodMono method = scripting_class_get_method_from_name(s_CallTarget, "CallEngine", 1);
    int32_t count = kCallsPerIteration;
    void* arguments[] = {&count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* result =
            gMonoFunctions.mono_runtime_invoke(method.method, nullptr, arguments, &exception);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

void BM_InvocationOfEmptyMethod(benchmark::State& state)
{
    ScriptingMethodMono method = scripting_class_get_method_from_name(s_CallTarget, "Empty", 0);
    for (auto _ : state)
    {
        for (int i = 0; i < kCallsPerIteration; ++i)
        {
            ScriptingInvocation invocation(method);
            benchmark::DoNotOptimize(invocation.Invoke());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

BENCHMARK(BM_VirtualCall)->MinTime(0.3);
BENCHMARK(BM_InternalCallFromManaged)->MinTime(0.3);
BENCHMARK(BM_InvocationOfEmptyMethod)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    if (!RunScriptingBenchmarks(argc, argv, &StartScripting, reporter))
        return 1;
    const double baseline = reporter.functionTimes["BM_VirtualCall"];
    for (const char* name : {"BM_VirtualCall", "BM_InternalCallFromManaged", "BM_InvocationOfEmptyMethod"})
    {
        auto found = reporter.functionTimes.find(name);
        if (found == reporter.functionTimes.end() || found->second <= 0 || baseline <= 0)
            continue;
        const double nanosecondsPerCall = found->second / kCallsPerIteration;
        std::printf("%s: %.3g calls/s, %.2f ns per call, %.1f x the virtual call\n", name + 3,
                    1e9 / nanosecondsPerCall, nanosecondsPerCall, found->second / baseline);
    }
    benchmark::Shutdown();
    CleanupMono();
    UnloadMonoRuntime();
    return 0;
}
