// Texture2D.SetPixels32 of a 1024x1024 block called from C# against a managed array copy of
// the same bytes, in the same run; prints the ratio. The engine starts in-process on the null
// device over the sample game, as the player starts it, and the script-binding test assembly
// supplies the managed callers.

#include "Benchmarks/engine/ScriptBenchmarkEngine.h"

int main(int argc, char** argv)
{
    MemoryManager::ThreadInitialize(0);
    static ScriptBenchmarkEngine engine("TextureBenchmarkProbe");
    MonoObject* target = ScriptBenchmarkEngine::Call(engine.Method("MakeTexture", 0), nullptr, true);
    MonoObject* source = ScriptBenchmarkEngine::Call(engine.Method("MakeColors", 0), nullptr, true);
    MonoObject* copy = ScriptBenchmarkEngine::Call(engine.Method("MakeColors", 0), nullptr, true);
    const bool ready = engine.started && target != nullptr && source != nullptr && copy != nullptr;
    return RunScriptRatioBenchmarks(
        argc, argv, ready, {"BM_SetPixels32Block", engine.Method("SetBlock", 2), {target, source}},
        {"BM_ManagedArrayCopy", engine.Method("CopyBlock", 2), {source, copy}}, int64_t(1024) * 1024 * 4);
}
