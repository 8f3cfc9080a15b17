// One GI update of 64 systems of 64 x 64 texels (albedo and emission inputs, a changed
// environment each round so every system is solved again), on 4 "EnlightenWorker" threads
// against 1, in the same run. Prints the ratio (4 workers / 1 worker).
#include "../RatioReporter.h"
#include "Runtime/Lighting/GIUpdateManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Times HLRTManager updates for a set of systems built by hand, with the worker count as the one
// difference between the benchmarks. RunUpdates installs the output callbacks, creates a manager,
// adds a system per core and posts its input buffers, all before the timed loop. Each round then
// sets a changed environment, applies it and updates. The callbacks direct a system's output to
// its own slice of one static texel array. Afterwards the manager is destroyed first and the cores
// are freed.
const int kSystemCount = 64;
const int kSize = 64;

std::vector<std::uint8_t>& AtlasTexels()
{
    // 64 * 64 * 64 * 4 bytes, 1 MiB in all, shared by both benchmarks.
    static std::vector<std::uint8_t> texels(std::size_t(kSystemCount) * kSize * kSize * 4, 0);
    return texels;
}

GIAtlasTextures gAtlas;

void* BenchOutput(const Hash128& id, GIAtlasTextures** atlas, int)
{
    // The id's first 64 bits are the system number, which picks a slice of 64 * 64 * 4 = 16384
    // bytes: system 3 starts at byte 49152. Numbers from 64 up would fall outside the array.
    const std::uint64_t n = HashToGeoGuid(id).u64[0];
    *atlas = &gAtlas;
    return AtlasTexels().data() + n * kSize * kSize * 4;
}

int BenchAtlasSize(const Hash128&)
{
    return kSize;
}

// Builds a zeroed 48-byte header with the tag at byte 0, the size at bytes 4 and 8 and the id at
// byte 16. The id is the number RunUpdates also puts in the command's guid, so the two must stay
// in step.
Enlighten::KitObject* MakeCore(std::uint64_t id)
{
    Enlighten::KitObject* core = new Enlighten::KitObject();
    core->headerSize = 48;
    core->header = Geo::GeoAlignedAlloc(48, 16, __FILE__, __LINE__, "bench");
    std::memset(core->header, 0, 48);
    unsigned char* h = static_cast<unsigned char*>(core->header);
    const std::int32_t size = kSize;
    std::memcpy(h, &Enlighten::kKitHeaderTag, 4);
    std::memcpy(h + 4, &size, 4);
    std::memcpy(h + 8, &size, 4);
    std::memcpy(h + 16, &id, 8);
    return core;
}

void RunUpdates(benchmark::State& state, int workers)
{
    SetGISystemOutputFunctions(&BenchOutput, &BenchAtlasSize);
    HLRTManager* manager = CreateGIUpdateManager(workers, nullptr);
    std::vector<Enlighten::KitObject*> cores;
    std::vector<std::uint8_t> albedo(kSize * kSize * 4, 120), emission(kSize * kSize * 4, 3);
    for (int n = 0; n < kSystemCount; ++n)
    {
        cores.push_back(MakeCore(std::uint64_t(n)));
        manager->AddSystem(manager->CreateSystem(cores.back(), nullptr, nullptr, 1));
        Enlighten::GeoGuid guid;
        guid.u64[0] = std::uint64_t(n);
        // The command carries the buffer addresses as integers, so albedo and emission must stay
        // alive and unmoved while it is pending.
        GISystemCommand upload(GeoGuidToHash(guid), &Enlighten::CpuSystem::SetInputBuffers,
                               std::uint64_t(uintptr_t(albedo.data())),
                               std::uint64_t(uintptr_t(emission.data())));
        manager->PostCommand(upload);
    }
    std::vector<float> cube(8 * 8 * 6 * 4, 0.5f);
    float level = 0.5f;
    for (auto _ : state)
    {
        // Climbs in steps of 0.1 and drops back to 0.5 once above 2, so two rounds in a row do not
        // get the same level.
        level = level > 2.0f ? 0.5f : level + 0.1f;
        cube[0] = level; // a new environment: every system changes
        manager->SetEnvironment(Enlighten::GeoGuid(), 8, cube.data());
        manager->ApplyEnvironment();
        manager->Update();
    }
    benchmark::DoNotOptimize(AtlasTexels().data());
    // The systems were created from the cores, so the manager goes before they are freed.
    DestroyGIUpdateManager(manager);
    for (Enlighten::KitObject* core : cores)
        Enlighten::FreeKitObject(core);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSystemCount);
}

void BM_GIUpdateFourWorkers(benchmark::State& state)
{
    RunUpdates(state, 4);
}
void BM_GIUpdateOneWorker(benchmark::State& state)
{
    RunUpdates(state, 1);
}
// Wall-clock time is needed because the solving happens on worker threads, which the main thread's
// CPU time would leave out.
BENCHMARK(BM_GIUpdateFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GIUpdateOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_GIUpdateFourWorkers", "BM_GIUpdateOneWorker");
    benchmark::Shutdown();
    return 0;
}
