// Mesh.vertices = array of 60,000 positions from C# against Array.Copy of the same array, in
// the same run; prints the ratio. The engine starts in-process on the null device over the
// sample game, and the script-binding test assembly supplies the managed callers.

#include "Benchmarks/engine/ScriptBenchmarkEngine.h"

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    static ScriptBenchmarkEngine engine("MeshBenchmarkProbe");
    MonoObject* target = ScriptBenchmarkEngine::Call(engine.Method("MakeMesh", 0), nullptr, true);
    MonoObject* source = ScriptBenchmarkEngine::Call(engine.Method("MakePositions", 0), nullptr, true);
    MonoObject* copy = ScriptBenchmarkEngine::Call(engine.Method("MakePositions", 0), nullptr, true);
    const bool ready = engine.started && target != nullptr && source != nullptr && copy != nullptr;
    return RunScriptRatioBenchmarks(
        argc, argv, ready, {"BM_MeshSetVertices", engine.Method("SetVertices", 2), {target, source}},
        {"BM_ManagedPositionCopy", engine.Method("CopyVertices", 2), {source, copy}}, int64_t(60000) * 12);
}
