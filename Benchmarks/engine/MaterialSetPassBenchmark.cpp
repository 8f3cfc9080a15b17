// Material pass set-up on the threaded client over the null device: SetPassFast answered
// from the material's recorded display list (a cache hit) against SetPassSlow of the same
// pass without recording, which applies the pass (programs, parameters, render state) every
// time. One iteration is 64 set-ups; the device thread is waited for after each batch.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabParser.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// The shader asset of the benchmark (class ID 17 is free in the engine table).
class BenchShaderAsset : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(BenchShaderAsset, "BenchShaderAsset", NamedObject, 17, false, false)
public:
    BenchShaderAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    // The asset owns the parsed form. Pass pointers taken from it stay valid only while the asset
    // lives and this is not reset.
    std::unique_ptr<ShaderLab::ParsedShader> parsed;
};

// One subshader with one pass, which is why both benchmarks use index 0. The vertex program reads
// _Color and _Gloss and the fragment program reads _Color, so a set-up has parameters to apply as
// well as blend and depth state.
const char* const kBenchShader = R"(
Shader "Bench/SetPass" {
  Properties {
    _Color ("Color", Color) = (1, 0.5, 0.25, 1)
    _Gloss ("Gloss", Float) = 0.5
    _MainTex ("Base", 2D) = "white" {}
  }
  SubShader {
    Pass {
      Blend SrcAlpha OneMinusSrcAlpha
      ZWrite Off
      Program "vp" { SubProgram "gles " { Bind "vertex" Vertex Vector 0 [_Color] Float 16 [_Gloss] "vertex" } }
      Program "fp" { SubProgram "gles " { Vector 0 [_Color] "fragment" } }
    }
  }
}
)";

// Owns the device, shader and material of one benchmark call. Start fills the members in order and
// may stop early; the destructor checks each for null, so a partial set-up is also torn down.
struct BenchMaterialSetup
{
    GfxDevice* device = nullptr;
    GfxDevice* previous = nullptr;
    BenchShaderAsset* shader = nullptr;
    Zelva::Material* material = nullptr;

    bool Start()
    {
        device = CreateGfxDeviceClient(kGfxRendererNull, kGfxCreateThreaded);
        if (device == nullptr)
            return false;
        // The new device becomes current before the shader and material are made, and the old one
        // is kept for the destructor to put back.
        previous = SetGfxDevice(device);
        shader = static_cast<BenchShaderAsset*>(
            Object::Produce(BenchShaderAsset::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        ShaderErrors errors;
        // The intermediate tree lasts only until Start returns; the asset keeps just the parsed
        // result.
        std::unique_ptr<ShaderLab::ParserShader> tree;
        shader->parsed.reset(
            ShaderLab::ParseShader(kBenchShader, std::strlen(kBenchShader), tree, errors, kGfxRendererNull));
        if (shader->parsed == nullptr)
            return false;
        material = static_cast<Zelva::Material*>(
            Object::Produce(Zelva::Material::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // The shader is handed over as an object, so the access functions set in
        // BenchEnsureClasses must already be in place.
        material->SetShader(shader);
        material->SetColor(ShaderLab::FastPropertyName("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        return true;
    }
    ~BenchMaterialSetup()
    {
        // The device runs threaded, so its queued work is finished before anything that work may
        // use is destroyed.
        if (device != nullptr)
            device->FinishRendering();
        if (material != nullptr)
        {
            // The material cleans up while its shader and device still exist, and the shader is
            // destroyed only after the material that refers to it.
            material->MainThreadCleanup();
            Object::DestroySingleObject(material);
        }
        if (shader != nullptr)
            Object::DestroySingleObject(shader);
        if (device != nullptr)
        {
            // The previous device is restored first, so the current device never points at a
            // deleted one.
            SetGfxDevice(previous);
            delete device;
            SetGfxThreadingMode(kGfxThreadingModeDirect);
        }
    }
};

// Registration is process-wide, while the library may call each benchmark function several times,
// so the flag lets only the first call through.
void BenchEnsureClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    InitializePropertyNameTable(nullptr);
    Object::StaticInitialize();
    // Base classes are registered before the classes derived from them, and all of them before
    // InitializeAllClasses.
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    Zelva::Material::RegisterClass();
    BenchShaderAsset::RegisterClass();
    Object::InitializeAllClasses();
    Zelva::Material::InitializeClass();
    MaterialShaderAccess access;
    // Tells materials how to get from a shader object to its parsed form. An object of another
    // class gives null, and the asset keeps ownership of the pointer returned.
    access.getParsedForm = [](Object* object) -> ShaderLab::ParsedShader*
    {
        BenchShaderAsset* asset = dynamic_zelva_object_cast<BenchShaderAsset>(object);
        return asset != nullptr ? asset->parsed.get() : nullptr;
    };
    access.getDefaultShader = []() -> Object* { return nullptr; };
    SetMaterialShaderAccess(access);
}

void BM_SetPassFastCacheHit(benchmark::State& state)
{
    BenchEnsureClasses();
    BenchMaterialSetup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no device client or shader");
        return;
    }
    ShaderLab::ShaderPassContext context;
    ShaderLab::Pass* pass = setup.shader->parsed->GetSubShader(0).GetPass(0);
    const ShaderKeywordSet keywords;
    // This first set-up is not timed. It records the display list, so that the calls in the loop
    // find it filled.
    setup.material->SetPassFast(pass, context, keywords, setup.shader, 0, true);
    const Zelva::MaterialCachedPass* entry = setup.material->GetCachedPass(pass);
    // Without a filled entry the loop would time something other than cache hits, so the benchmark
    // stops with an error.
    if (entry == nullptr || (entry->order[0] & Zelva::MaterialCachedPass::kFilledBit) == 0)
    {
        state.SkipWithError("the pass was not recorded");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(
                setup.material->SetPassFast(pass, context, keywords, setup.shader, 0, true));
        // Waiting inside the timed loop counts the device thread's share of the work and keeps
        // commands from piling up between iterations.
        setup.device->FinishRendering();
    }
    // Counts single set-ups: 1,000 iterations report 64,000 items.
    state.SetItemsProcessed(state.iterations() * 64);
}

void BM_SetPassSlow(benchmark::State& state)
{
    BenchEnsureClasses();
    BenchMaterialSetup setup;
    if (!setup.Start())
    {
        state.SkipWithError("no device client or shader");
        return;
    }
    ShaderLab::ShaderPassContext context;
    const ShaderKeywordSet keywords;
    for (auto _ : state)
    {
        // The final false turns recording off, so no call leaves a list for the next one to reuse.
        // The fast benchmark passes true in that place.
        for (int i = 0; i < 64; ++i)
            benchmark::DoNotOptimize(setup.material->SetPassSlow(0, context, keywords, 0, false));
        setup.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

BENCHMARK(BM_SetPassFastCacheHit)->MinTime(0.2);
BENCHMARK(BM_SetPassSlow)->MinTime(0.2);
} // namespace

int main(int argc, char** argv)
{
    // The memory manager is initialized before the argument list and the benchmarks allocate
    // anything.
    MemoryManager::ThreadInitialize(0);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_SetPassFastCacheHit", "BM_SetPassSlow");
    benchmark::Shutdown();
    return 0;
}
