// The pixel blitter against its baselines in the same run: a BGRA32 to RGBA32 conversion of a
// 1024 x 1024 image against memcpy of the same bytes, and the bilinear 1024^2 to 512^2
// reduction against stb's resizer (triangle filter, linear colour space, clamped edges).
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Textures/Blitter.h"

// The resizer's implementation is compiled once, into the texture library.
#include <stb/stb_image_resize.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Times two blits, a channel swap at full size and a reduction to half size, each beside a
// baseline that handles the same pixels. All benchmarks start from one fixed noise image, which
// they copy before their timed loops. Images are passed to the blitter as views that borrow the
// vectors' memory. main checks the channel swap on a pixel before running the benchmarks and
// printing the two ratios.
constexpr int kBlitSide = 1024;
constexpr int kHalfSide = 512;

const std::vector<uint8_t>& BlitSourcePixels()
{
    static std::vector<uint8_t> pixels = []
    {
        // Four bytes per pixel plus 16 bytes past the last row, so the vector's size is larger
        // than the image: 4194320 bytes against 4194304.
        std::vector<uint8_t> bytes(size_t(kBlitSide) * kBlitSide * 4 + 16);
        uint32_t state = 12345;
        for (uint8_t& byte : bytes)
        {
            // A linear congruential generator that wraps at 32 bits. The fixed start value gives
            // the same image in every run, and the top byte is used because the low bits of such a
            // generator repeat with short periods.
            state = state * 1664525u + 1013904223u;
            byte = uint8_t(state >> 24);
        }
        return bytes;
    }();
    return pixels;
}

// The view borrows the vector's memory, so the vector must outlive it and must not be resized.
// Rows are packed tightly at 4 bytes per pixel, so the format has to be a 32-bit one.
BlitterImage BlitView(std::vector<uint8_t>& bytes, int side, int format)
{
    BlitterImage image;
    image.width = side;
    image.height = side;
    image.rowBytes = side * 4;
    image.format = format;
    image.data = bytes.data();
    return image;
}

void BM_BlitterConvertBGRAToRGBA(benchmark::State& state)
{
    std::vector<uint8_t> source = BlitSourcePixels();
    std::vector<uint8_t> destination(source.size());
    const BlitterImage from = BlitView(source, kBlitSide, kBlitterBGRA32);
    const BlitterImage to = BlitView(destination, kBlitSide, kBlitterRGBA32);
    for (auto _ : state)
    {
        Blitter::Blit(to, from, Blitter::kBlitCopy);
        benchmark::DoNotOptimize(destination.data());
        // Makes the compiler treat the written pixels as observed, so it cannot drop the work of a
        // pass that the next one overwrites.
        benchmark::ClobberMemory();
    }
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<uint8_t> source = BlitSourcePixels();
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state)
    {
        // Uses the image size rather than source.size(), which would add the 16 spare bytes.
        std::memcpy(destination.data(), source.data(), size_t(kBlitSide) * kBlitSide * 4);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

void BM_BlitterBilinearHalve(benchmark::State& state)
{
    std::vector<uint8_t> source = BlitSourcePixels();
    std::vector<uint8_t> destination(size_t(kHalfSide) * kHalfSide * 4 + 16);
    // Both views have the same format, so the time covers the resize without a channel swap.
    const BlitterImage from = BlitView(source, kBlitSide, kBlitterBGRA32);
    const BlitterImage to = BlitView(destination, kHalfSide, kBlitterBGRA32);
    for (auto _ : state)
    {
        Blitter::Blit(to, from, Blitter::kBlitBilinear);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

void BM_StbResizeHalve(benchmark::State& state)
{
    std::vector<uint8_t> source = BlitSourcePixels();
    std::vector<uint8_t> destination(size_t(kHalfSide) * kHalfSide * 4 + 16);
    for (auto _ : state)
    {
        // No alpha channel is named, so all four channels are filtered alike with no alpha
        // weighting, and the linear colour space avoids sRGB conversion.
        stbir_resize_uint8_generic(source.data(), kBlitSide, kBlitSide, kBlitSide * 4, destination.data(),
                                   kHalfSide, kHalfSide, kHalfSide * 4, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                   STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_BlitterConvertBGRAToRGBA)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlitterBilinearHalve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbResizeHalve)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The conversion must be right before its timing means anything.
    std::vector<uint8_t> source = BlitSourcePixels();
    std::vector<uint8_t> converted(source.size());
    Blitter::Blit(BlitView(converted, kBlitSide, kBlitterRGBA32), BlitView(source, kBlitSide, kBlitterBGRA32),
                  Blitter::kBlitCopy);
    // BGRA to RGBA swaps bytes 0 and 2 and keeps alpha in byte 3, so source bytes 10, 20, 30, 40
    // must become 30, 20, 10, 40.
    if (converted[0] != source[2] || converted[2] != source[0] || converted[3] != source[3])
    {
        std::printf("blitter conversion is wrong\n");
        return 1;
    }

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions, so renaming a benchmark means changing it
    // here too.
    reporter.PrintRatio("BM_BlitterConvertBGRAToRGBA", "BM_MemcpySameBytes");
    reporter.PrintRatio("BM_BlitterBilinearHalve", "BM_StbResizeHalve");
    benchmark::Shutdown();
    return 0;
}
