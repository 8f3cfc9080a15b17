// RebuildTexturesImmediately of a procedural material whose 1024 x 1024 RAW output is read from
// its output cache file (loading behaviour 4), against the same material computed by the kit
// each time (behaviour 1). Both are readable, so every rebuild produces every output. Prints
// the time ratio.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/ProceduralTexture.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// Both materials are built once in main and then shared by every iteration. The benchmark
// functions dereference them unchecked, so main assigns them before it runs any benchmark.
ProceduralMaterial* g_Cached = nullptr;
ProceduralMaterial* g_Computed = nullptr;
std::string g_Root;

template <class T> T* Produce()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Builds a one-output material from scratch and returns it with its load work waited for. The ids
// tie the parts together: 11 is the graph's input and the material input's identifier, 21 is the
// output and the texture that input alters. Change one and its partner must follow. The two
// callers pass different hashes, 1 and 2, which keeps the otherwise equal materials apart.
ProceduralMaterial* MakeMaterial(int behavior, uint8_t hash)
{
    const SubstanceKitGraph graph = SubstanceKitMakeFillGraph("Fill", 11, "color", 21, 10);
    SubstanceArchive* archive = Produce<SubstanceArchive>();
    archive->GetPackageData()->m_PackageBytes = SubstanceKitWritePackage({graph});
    archive->AwakeFromLoad(kDidLoadFromDisk);
    ProceduralMaterial* material = Produce<ProceduralMaterial>();
    material->SetName("Bench");
    material->SetPrototypeName("Fill");
    material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
    ProceduralTexture* texture = Produce<ProceduralTexture>();
    TextureOutputDescription& description = texture->GetOutputDescription();
    // The cast comes before the shift because shifting a 32-bit int by 32 is undefined. Both
    // halves hold 21, giving 90194313237.
    description.substanceTextureUID = (uint64_t(21) << 32) | 21;
    description.format = 1;
    description.mipmaps = 1;
    // The link runs both ways: the texture stores the material's instance id before it awakes, and
    // the material lists the texture before its own awake.
    texture->SetSubstanceMaterialPPtr(material->GetInstanceID());
    texture->AwakeFromLoad(kDidLoadFromDisk);
    material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
    SubstanceInput input;
    input.name = "color";
    input.internalType = 3;
    input.internalIdentifier = 11;
    input.value.scalar[1] = 0.5f;
    input.alteredTexturesUID.insert(21);
    material->GetData().inputs.push_back(input);
    // Flags, loading behaviour and hash are all set ahead of AwakeFromLoad, so the load sees the
    // final settings.
    material->SetFlags(kProceduralReadable);
    material->SetLoadingBehavior(behavior);
    material->GetData().hash.bytes[0] = hash;
    material->AwakeFromLoad(kDidLoadFromDisk);
    // Waiting here keeps load work out of the timed loops and lets main check for the cache file
    // straight afterwards.
    GetSubstanceSystem()->WaitForMaterial(material);
    return material;
}

void BM_RebuildFromCache(benchmark::State& state)
{
    for (auto _ : state)
        g_Cached->RebuildTexturesImmediately();
}

void BM_RebuildComputed(benchmark::State& state)
{
    for (auto _ : state)
        g_Computed->RebuildTexturesImmediately();
}
BENCHMARK(BM_RebuildFromCache)->MinTime(0.2);
BENCHMARK(BM_RebuildComputed)->MinTime(0.2);
} // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    // The process id gives simultaneous runs separate folders, so one run's cleanup cannot delete
    // another's cache.
    g_Root = (std::filesystem::temp_directory_path() / ("zelva-procedural-bench-" + std::to_string(getpid())))
                 .string();
    std::filesystem::create_directories(g_Root);
    DataPathQueries queries;
    // The lambda captures nothing and reads g_Root when called, so the string must outlive every
    // path query.
    queries.userLocalLowFolder = [] { return g_Root; };
    SetDataPathQueries(queries);
    Object::StaticInitialize();
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    Zelva::Material::RegisterClass();
    RegisterProceduralMaterialClasses();
    // Classes are registered first, since this call works on those registered so far.
    Object::InitializeAllClasses();
    Zelva::Material::InitializeClass();
    Texture::InitializeClass();
    MaterialShaderAccess access;
    access.getDefaultShader = []() -> Object* { return nullptr; };
    SetMaterialShaderAccess(access);
    if (!InitializeGfxDevice(true))
    {
        std::printf("no device: nothing measured\n");
        return 0;
    }
    CreateSubstanceSystem();
    g_Cached = MakeMaterial(kSubstanceCache, 1);
    g_Computed = MakeMaterial(kSubstanceGenerate, 2);
    // Without a cache file the ratio would not measure cache reads, so this ends with a failure
    // code, while a missing device ends with 0.
    if (!g_Cached->IsCachedDataAvailable())
    {
        std::printf("the cached material has no cache file: nothing measured\n");
        return 1;
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_RebuildFromCache");
    auto base = reporter.functionTimes.find("BM_RebuildComputed");
    // A benchmark filter can leave either name out of the results, hence both lookups are checked
    // before dividing. A ratio of 0.25 prints as -75.0%.
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        const double ratio = ours->second / base->second;
        std::printf("RebuildFromCache / RebuildComputed: time %.4f (%+.1f%%)\n", ratio,
                    (ratio - 1.0) * 100.0);
    }
    // Outstanding work finishes before the system goes away, and the folder is deleted only after
    // that.
    GetSubstanceSystem()->WaitForAll();
    DestroySubstanceSystem();
    std::filesystem::remove_all(g_Root);
    benchmark::Shutdown();
    return 0;
}
