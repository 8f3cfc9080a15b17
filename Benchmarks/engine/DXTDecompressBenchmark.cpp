// DXT5 decoding of a 1024 x 1024 image (64 Ki blocks, 1 MiB in, 4 MiB of RGBA32 out) against
// a plain copy of the 4 MiB output in the same run.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr int kDXTBenchSide = 1024;

const std::vector<uint8_t>& DXTBenchBlocks()
{
    static std::vector<uint8_t> blocks = []
    {
        std::vector<uint8_t> bytes(size_t(kDXTBenchSide / 4) * (kDXTBenchSide / 4) * 16);
        uint32_t state = 2468;
        for (uint8_t& byte : bytes)
        {
            state = state * 1664525u + 1013904223u;
            byte = uint8_t(state >> 24);
        }
        return bytes;
    }();
    return blocks;
}

void BM_DecompressDXT5Image(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = DXTBenchBlocks();
    std::vector<uint8_t> pixels(size_t(kDXTBenchSide) * kDXTBenchSide * 4);
    for (auto _ : state)
    {
        DecompressDXTImage(kTexFormatDXT5, kDXTBenchSide, kDXTBenchSide, blocks.data(), kDXTBenchSide,
                           pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void BM_CopyDXT5OutputBytes(benchmark::State& state)
{
    std::vector<uint8_t> source(size_t(kDXTBenchSide) * kDXTBenchSide * 4, 0x5A);
    std::vector<uint8_t> pixels(source.size());
    for (auto _ : state)
    {
        std::memcpy(pixels.data(), source.data(), pixels.size());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
} // namespace

BENCHMARK(BM_DecompressDXT5Image)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyDXT5OutputBytes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The decoder must be right before its timing means anything: a block of end points
    // 0xF800 / 0x001F and alphas 255 / 0 (every alpha index 1) decodes to the known entries.
    const uint8_t block[16] = {255,  0,    0x49, 0x92, 0x24, 0x49, 0x92, 0x24,
                               0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    uint8_t out[16 * 4];
    if (!DecompressDXTImage(kTexFormatDXT5, 4, 4, block, 4, out) || out[4 * 2] != 170 ||
        out[4 * 2 + 2] != 85 || out[4 * 3] != 85 || out[3] != 0)
    {
        std::printf("DXT5 decoding is wrong\n");
        return 1;
    }

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_DecompressDXT5Image", "BM_CopyDXT5OutputBytes");
    benchmark::Shutdown();
    return 0;
}
