// Write and read of 10,000 script objects with 20 mixed fields through the engine's script
// data commands (streamed writer and reader, one cached command list per back end) against a
// hand-written C# BinaryWriter/BinaryReader loop over the same fields inside the managed
// runtime, in the same run. Prints the ratios. Runs on the test data folder the build lays
// out beside it.

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/engine/ScriptingBenchmarkSupport.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kObjects = 10000;

// Managed array holding the objects that all four benchmarks work on. The pinned handle below
// keeps it alive and at a fixed address, so this raw pointer stays valid until main frees the
// handle; the array in turn keeps its elements alive.
MonoArray* s_Objects = nullptr;
uint32_t s_ObjectsHandle = 0;
MonoClass* s_Class = nullptr;
// Passed to every TransferScriptData call, for writing and reading alike, so the command lists are
// kept between objects and iterations. main destroys them at the end.
MonoScriptCache s_Cache;
ScriptingMethodMono s_WriteAll;
ScriptingMethodMono s_ReadAll;
// Holds the output of the latest WriteAllObjects call, which is also the input of
// BM_ScriptDataRead.
dynamic_array<uint8_t> s_Bytes;

// Prepares the shared state before any benchmark runs. A missing class or method gives false, so
// the benchmarks never see a null class or an empty method.
bool StartScripting()
{
    if (!StartBenchmarkScriptingEngine(BenchmarkMonoDataFolder()))
        return false;
    s_Class = scripting_class_find("Assembly-CSharp.dll", "", "BenchFieldsScript");
    MonoClass* loop = scripting_class_find("Assembly-CSharp.dll", "", "BenchFieldsLoop");
    if (s_Class == nullptr || loop == nullptr)
        return false;
    s_Cache.klass = s_Class;
    s_Objects = scripting_array_new(s_Class, sizeof(void*), kObjects);
    s_ObjectsHandle = gMonoFunctions.mono_gchandle_new(reinterpret_cast<MonoObject*>(s_Objects), 1);
    for (int i = 0; i < kObjects; ++i)
    {
        MonoObject* object = scripting_object_new(s_Class);
        // Construction is a step of its own after allocation; it runs before the object is stored,
        // so the fields have their initial values by the time they are written.
        scripting_object_invoke_default_constructor_logged(object);
        scripting_array_set_object(s_Objects, static_cast<uint32_t>(i), object);
    }
    // The 1 is the parameter count, matching the one-element argument arrays used for the calls.
    s_WriteAll = scripting_class_get_method_from_name(loop, "WriteAll", 1);
    s_ReadAll = scripting_class_get_method_from_name(loop, "ReadAll", 1);
    return !s_WriteAll.IsEmpty() && !s_ReadAll.IsEmpty();
}

// Each iteration makes a single call into the runtime and the loop over the objects runs in
// managed code, so the cost of entering is spread over 10000 objects.
void RunManaged(const ScriptingMethodMono& method, benchmark::State& state)
{
    void* arguments[] = {s_Objects};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(
            gMonoFunctions.mono_runtime_invoke(method.method, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void WriteAllObjects()
{
    // Without this, every iteration would start with the bytes of the one before.
    s_Bytes.clear();
    MemoryCacheWriter cacher(s_Bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    // Objects are written back to back in index order with nothing between them, so a reader has
    // to visit them in the same order.
    for (int i = 0; i < kObjects; ++i)
        TransferScriptData(writer, scripting_array_get_object(s_Objects, static_cast<uint32_t>(i)), s_Class,
                           &s_Cache);
    // Completes the cached writing; s_Bytes is to be read only after this.
    writer.GetCachedWriter().FinishWriting();
}

void BM_ManagedLoopWrite(benchmark::State& state)
{
    RunManaged(s_WriteAll, state);
}

void BM_ScriptDataWrite(benchmark::State& state)
{
    for (auto _ : state)
        WriteAllObjects();
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_ManagedLoopRead(benchmark::State& state)
{
    void* arguments[] = {s_Objects};
    MonoObject* exception = nullptr;
    // One untimed write comes before the managed reads, just as BM_ScriptDataRead calls
    // WriteAllObjects, so neither read benchmark depends on a write benchmark that a filter may
    // leave out.
    gMonoFunctions.mono_runtime_invoke(s_WriteAll.method, nullptr, arguments, &exception);
    RunManaged(s_ReadAll, state);
}

void BM_ScriptDataRead(benchmark::State& state)
{
    WriteAllObjects();
    for (auto _ : state)
    {
        // Every iteration reads the same bytes from offset 0 with a new reader, so setting up the
        // reader is part of the measured time.
        MemoryCacheReader cacher(s_Bytes.data(), s_Bytes.size());
        StreamedBinaryRead<false> reader;
        reader.Init(0).StartReading(cacher, 0, s_Bytes.size());
        for (int i = 0; i < kObjects; ++i)
            TransferScriptData(reader, scripting_array_get_object(s_Objects, static_cast<uint32_t>(i)),
                               s_Class, &s_Cache);
        reader.GetCachedReader().End();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(BM_ManagedLoopWrite)->MinTime(0.3);
BENCHMARK(BM_ScriptDataWrite)->MinTime(0.3);
BENCHMARK(BM_ManagedLoopRead)->MinTime(0.3);
BENCHMARK(BM_ScriptDataRead)->MinTime(0.3);
} // namespace

int main(int argc, char** argv)
{
    RatioReporter reporter;
    if (!RunScriptingBenchmarks(argc, argv, &StartScripting, reporter))
        return 1;
    const char* const pairs[2][3] = {{"write", "BM_ScriptDataWrite", "BM_ManagedLoopWrite"},
                                     {"read", "BM_ScriptDataRead", "BM_ManagedLoopRead"}};
    for (const auto& pair : pairs)
    {
        // Indexing adds a zero for a benchmark that did not run, and the test below then skips the
        // pair.
        const double engine = reporter.functionTimes[pair[1]];
        const double baseline = reporter.functionTimes[pair[2]];
        if (engine > 0 && baseline > 0)
            std::printf(
                "10000 script objects, 20 fields, %s: engine commands %.1f ns per object, managed "
                "BinaryWriter/Reader loop %.1f ns per object; the engine takes %.2f x the managed loop\n",
                pair[0], engine / kObjects, baseline / kObjects, engine / baseline);
    }
    benchmark::Shutdown();
    // The command lists and the array handle are released only now, after the last benchmark that
    // uses them.
    DestroySerializationCommandCache(s_Cache.serializationCommands);
    gMonoFunctions.mono_gchandle_free(s_ObjectsHandle);
    return 0;
}
