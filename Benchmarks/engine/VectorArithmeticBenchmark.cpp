// One million Vector3 additions, dot products and normalisations in a game script against the
// same arithmetic written on plain C# floats, in the same run; prints the ratio, which shows
// that the value types' members are managed code and make no call into the engine. The
// engine starts in-process on the null device over the sample game; the script is
// Runtime/Mono/Managed/Tests/VectorArithmetic.cs, compiled beside the managed case tables.

#include "Benchmarks/engine/ScriptBenchmarkEngine.h"

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    static ScriptBenchmarkEngine engine("VectorArithmetic", "managed/bench/VectorArithmetic.dll");
    static int rounds = 1000000;
    // Three floats are read and written per round.
    return RunScriptRatioBenchmarks(
        argc, argv, engine.started,
        {"BM_Vector3Arithmetic", engine.Method("WithVector3", 1), {&rounds, nullptr}},
        {"BM_PlainFloatArithmetic", engine.Method("WithFloats", 1), {&rounds, nullptr}},
        int64_t(rounds) * 12);
}
