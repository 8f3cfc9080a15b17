// The readback conversion of a 1920 x 1080 RGBA8 capture into a four-channel engine image
// (alpha first, rows bottom-up) against a plain copy of the same bytes with the rows
// reversed. Prints the ratio of the times.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/GfxDevice/D3D/D3D11Readback.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Compares the engine's readback conversion with the cheapest work that still moves and flips the
// same rows, a memcpy per row. Both benchmarks read and write one shared pair of buffers, built on
// first use, so they touch the same memory. main prints the ratio only if both have a time.
const int kWidth = 1920;
const int kHeight = 1080;
const int kPitch = kWidth * 4;

struct Buffers
{
    std::vector<std::uint8_t> source = std::vector<std::uint8_t>(static_cast<size_t>(kPitch) * kHeight);
    std::vector<std::uint8_t> destination = std::vector<std::uint8_t>(static_cast<size_t>(kPitch) * kHeight);
    Buffers()
    {
        // Gives a repeatable pattern that wraps at 256: index 9 gives 279, stored as 23. As 31 is
        // odd, any 256 neighbouring bytes hold each value once.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<std::uint8_t>(i * 31u);
    }
};
Buffers& GetBuffers()
{
    static Buffers buffers;
    return buffers;
}

void BM_ReadbackConversion(benchmark::State& state)
{
    Buffers& b = GetBuffers();
    ImageReference image(kWidth, kHeight, kPitch, 5, b.destination.data());
    for (auto _ : state)
    {
        ConvertReadbackRows(image, kWidth, kHeight, 0, 0, b.source.data(), kPitch, false, false);
        benchmark::DoNotOptimize(b.destination.data());
        // Makes the compiler treat the written pixels as used, so the work cannot be dropped as
        // dead stores.
        benchmark::ClobberMemory();
    }
}

void BM_RowReversedCopy(benchmark::State& state)
{
    Buffers& b = GetBuffers();
    for (auto _ : state)
    {
        // Source row 0 lands in row 1079, at byte 1079 * 7680 = 8286720, and the last source row
        // lands at offset 0.
        for (int r = 0; r < kHeight; ++r)
            std::memcpy(b.destination.data() + static_cast<size_t>(kHeight - 1 - r) * kPitch,
                        b.source.data() + static_cast<size_t>(r) * kPitch, kPitch);
        benchmark::DoNotOptimize(b.destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadbackConversion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowReversedCopy)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "5");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ours = reporter.functionTimes.find("BM_ReadbackConversion");
    auto base = reporter.functionTimes.find("BM_RowReversedCopy");
    if (ours != reporter.functionTimes.end() && base != reporter.functionTimes.end() && base->second > 0)
    {
        // 3 ms against 2 ms prints as 1.500 (+50.0%), the extra cost of conversion over copying.
        const double ratio = ours->second / base->second;
        std::printf("ReadbackConversion / RowReversedCopy: %.3f (%+.1f%%)\n", ratio, (ratio - 1.0) * 100.0);
    }
    benchmark::Shutdown();
    return 0;
}
