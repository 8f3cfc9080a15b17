// Calls across the scripting bridge against a direct C++ virtual call, in the same run: an
// internal call from C# into the engine (the managed loop calls it 1024 times per
// iteration), and a ScriptingInvocation of an empty managed method. The internal call is
// registered the engine's way (a binding table) and compared with the same empty internal
// call added with mono_add_internal_call in a plain embedding of the same runtime library,
// with the same managed loop: one process holds one runtime, so the plain embedding runs in a
// child of this program, forked before the engine starts its own, and each of its iterations
// is timed inside the child and interleaved with the engine's. Prints calls per second and the
// ratios (goal: the engine's internal call at most 2 times the plain embedding's). Runs on the
// test data folder the build lays out beside it.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/engine/ScriptingBenchmarkSupport.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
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

// The engine's way of adding internal calls: a binding table.
#define CALL_TARGET_BINDINGS(X) X("CallTarget::EngineAddOne", EngineAddOne)
ZELVA_DEFINE_BINDING_TABLE(kCallTargetBindings, CALL_TARGET_BINDINGS)

MonoClass* s_CallTarget = nullptr;

// The plain embedding: the system's runtime library loaded by its name, the empty internal
// call added with mono_add_internal_call, the managed loop called through mono_runtime_invoke.
// Runs in the child; every byte read from `commands` runs the loop once and answers the
// nanoseconds it took and the loop's result on `answers`.
struct BareAnswer
{
    int64_t nanoseconds;
    int32_t result;
};

int32_t BareAddOne(int32_t value)
{
    return value + 1;
}

int ServePlainEmbedding(int commands, int answers)
{
    typedef void* (*InitFunction)(const char*, const char*);
    typedef void (*SetPathFunction)(const char*);
    typedef void (*AddCallFunction)(const char*, const void*);
    typedef void* (*OpenFunction)(void*, const char*);
    typedef void* (*ImageFunction)(void*);
    typedef void* (*ClassFunction)(void*, const char*, const char*);
    typedef void* (*MethodFunction)(void*, const char*, int);
    typedef void* (*InvokeFunction)(void*, void*, void**, void**);
    typedef void* (*UnboxFunction)(void*);
    void* runtime = dlopen("libmonosgen-2.0.so.1", RTLD_NOW | RTLD_LOCAL);
    BareAnswer failed{-1, 0};
    if (runtime == nullptr)
    {
        // Every request is answered with the failure.
        for (char command = 0; read(commands, &command, 1) == 1;)
            if (write(answers, &failed, sizeof(failed)) != sizeof(failed))
                break;
        return 1;
    }
    auto resolve = [runtime](const char* name) { return dlsym(runtime, name); };
    auto setPath = reinterpret_cast<SetPathFunction>(resolve("mono_set_assemblies_path"));
    auto init = reinterpret_cast<InitFunction>(resolve("mono_jit_init_version"));
    auto addCall = reinterpret_cast<AddCallFunction>(resolve("mono_add_internal_call"));
    auto open = reinterpret_cast<OpenFunction>(resolve("mono_domain_assembly_open"));
    auto image = reinterpret_cast<ImageFunction>(resolve("mono_assembly_get_image"));
    auto findClass = reinterpret_cast<ClassFunction>(resolve("mono_class_from_name"));
    auto findMethod = reinterpret_cast<MethodFunction>(resolve("mono_class_get_method_from_name"));
    auto invoke = reinterpret_cast<InvokeFunction>(resolve("mono_runtime_invoke"));
    auto unbox = reinterpret_cast<UnboxFunction>(resolve("mono_object_unbox"));
    void* method = nullptr;
    if (setPath && init && addCall && open && image && findClass && findMethod && invoke && unbox)
    {
        const std::string managed = BenchmarkMonoDataFolder() + "/Managed";
        setPath(managed.c_str());
        void* domain = init("Plain Embedding", "v4.0.30319");
        addCall("CallTarget::EngineAddOne", reinterpret_cast<const void*>(&BareAddOne));
        void* assembly =
            domain != nullptr ? open(domain, (managed + "/Assembly-CSharp.dll").c_str()) : nullptr;
        void* klass = assembly != nullptr ? findClass(image(assembly), "", "CallTarget") : nullptr;
        method = klass != nullptr ? findMethod(klass, "CallEngine", 1) : nullptr;
    }
    char command = 0;
    while (read(commands, &command, 1) == 1)
    {
        BareAnswer answer = failed;
        if (method != nullptr)
        {
            int32_t count = kCallsPerIteration;
            void* arguments[] = {&count};
            void* exception = nullptr;
            const auto start = std::chrono::steady_clock::now();
            void* result = invoke(method, nullptr, arguments, &exception);
            const auto end = std::chrono::steady_clock::now();
            answer.nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
            answer.result =
                result != nullptr && exception == nullptr ? *static_cast<int32_t*>(unbox(result)) : -1;
        }
        if (write(answers, &answer, sizeof(answer)) != sizeof(answer))
            break;
    }
    return 0;
}

struct PlainEmbeddingChild
{
    pid_t pid = -1;
    int commands = -1;
    int answers = -1;
};
PlainEmbeddingChild s_Child;

// Forks the child before anything else of the program runs (no runtime, no threads yet).
void StartPlainEmbeddingChild()
{
    int toChild[2];
    int toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(toChild[1]);
        close(toParent[0]);
        _exit(ServePlainEmbedding(toChild[0], toParent[1]));
    }
    close(toChild[0]);
    close(toParent[1]);
    if (pid < 0)
    {
        close(toChild[1]);
        close(toParent[0]);
        return;
    }
    s_Child = PlainEmbeddingChild{pid, toChild[1], toParent[0]};
}

void StopPlainEmbeddingChild()
{
    if (s_Child.pid < 0)
        return;
    close(s_Child.commands);
    close(s_Child.answers);
    waitpid(s_Child.pid, nullptr, 0);
    s_Child = PlainEmbeddingChild();
}

bool AskPlainEmbedding(BareAnswer& answer)
{
    const char command = 'r';
    return s_Child.pid >= 0 && write(s_Child.commands, &command, 1) == 1 &&
           read(s_Child.answers, &answer, sizeof(answer)) == sizeof(answer) && answer.nanoseconds >= 0;
}

bool StartScripting()
{
    const std::string data = BenchmarkMonoDataFolder();
    if (!LoadBenchmarkMonoRuntime(data))
        return false;
    MonoFunctionTable& mono = gMonoFunctions;
    RegisterBindingTable(kCallTargetBindings);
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
    MonoObject* exception = nullptr;
    MonoObject* result = gMonoFunctions.mono_runtime_invoke(method.method, nullptr, arguments, &exception);
    if (exception != nullptr || result == nullptr ||
        *static_cast<int32_t*>(gMonoFunctions.mono_object_unbox(result)) != kCallsPerIteration)
        state.SkipWithError("the managed loop gave another result than its call count");
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}

// The baseline: the same loop in the plain embedding of the child, timed there.
void BM_PlainEmbeddingInternalCall(benchmark::State& state)
{
    for (auto _ : state)
    {
        BareAnswer answer;
        if (!AskPlainEmbedding(answer) || answer.result != kCallsPerIteration)
        {
            state.SkipWithError("the plain embedding could not run the managed loop");
            break;
        }
        state.SetIterationTime(static_cast<double>(answer.nanoseconds) * 1e-9);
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
BENCHMARK(BM_PlainEmbeddingInternalCall)->MinTime(0.3)->UseManualTime();
BENCHMARK(BM_InvocationOfEmptyMethod)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    StartPlainEmbeddingChild();
    RatioReporter reporter;
    if (!RunScriptingBenchmarks(argc, argv, &StartScripting, reporter))
    {
        StopPlainEmbeddingChild();
        return 1;
    }
    StopPlainEmbeddingChild();
    const double baseline = reporter.functionTimes["BM_VirtualCall"];
    for (const char* name : {"BM_VirtualCall", "BM_InternalCallFromManaged", "BM_PlainEmbeddingInternalCall",
                             "BM_InvocationOfEmptyMethod"})
    {
        auto found = reporter.functionTimes.find(name);
        if (found == reporter.functionTimes.end() || found->second <= 0 || baseline <= 0)
            continue;
        const double nanosecondsPerCall = found->second / kCallsPerIteration;
        std::printf("%s: %.3g calls/s, %.2f ns per call, %.1f x the virtual call\n", name + 3,
                    1e9 / nanosecondsPerCall, nanosecondsPerCall, found->second / baseline);
    }
    auto ours = reporter.functionTimes.find("BM_InternalCallFromManaged");
    auto plain = reporter.functionTimes.find("BM_PlainEmbeddingInternalCall");
    if (ours != reporter.functionTimes.end() && plain != reporter.functionTimes.end() && plain->second > 0)
        std::printf("InternalCallFromManaged / PlainEmbeddingInternalCall: %.3f (goal <= 2)\n",
                    ours->second / plain->second);
    else
        std::printf("InternalCallFromManaged / PlainEmbeddingInternalCall: not measured\n");
    benchmark::Shutdown();
    CleanupMono();
    UnloadMonoRuntime();
    return 0;
}
