// Loading a 1024 x 1024 RGB PNG into a Texture2D (decoded to ARGB32, bottom row first)
// against libpng's simplified read of the same bytes into ARGB rows, in the same run.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageEncoder.h"
#include "Runtime/Textures/ImageFileLoading.h"
#include "Runtime/Textures/Texture2D.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Makes one PNG in memory and decodes it in two ways, through the engine's texture loader and
// through libpng. The encoded bytes and the target texture are created on first use and shared by
// main and the benchmark cases. main decodes once with each path and compares the bytes, ending
// with an error code on any difference, so the timings are taken only for equal output.
constexpr int kImageLoadBenchSide = 1024;

// A photo-like image: smooth gradients with a little noise, so that the filters and the
// deflate stream have real work to do.
const std::vector<uint8_t>& ImageLoadBenchPNG()
{
    static std::vector<uint8_t> bytes = []
    {
        Image image(kImageLoadBenchSide, kImageLoadBenchSide, kTexFormatRGB24);
        // The fixed seed makes the same image, and so the same PNG, on each run.
        uint32_t state = 1357;
        for (int y = 0; y < kImageLoadBenchSide; ++y)
            for (int x = 0; x < kImageLoadBenchSide; ++x)
            {
                // A linear congruential step that relies on unsigned overflow to wrap. Its top
                // three bits are used, giving noise from 0 to 7.
                state = state * 1664525u + 1013904223u;
                const int noise = int(state >> 29);
                uint8_t* p = image.GetRowPtr(y) + x * 3;
                // The gradient covers 0 to 255 over the 1024 columns, so adding noise can pass 255
                // and wrap: at x = 1020, 255 + 7 = 262 is stored as 6. This can happen only from x
                // = 996 on.
                p[0] = uint8_t((x >> 2) + noise);
                p[1] = uint8_t((y >> 2) + noise);
                p[2] = uint8_t(((x + y) >> 3) + noise);
            }
        std::vector<uint8_t> encoded;
        ConvertImageToPNGBuffer(image, encoded);
        return encoded;
    }();
    return bytes;
}

Texture2D& ImageLoadBenchTexture()
{
    static Texture2D* texture = []
    {
        Object::StaticInitialize();
        // The class is registered before the classes are initialized, and both precede Produce,
        // which creates the texture by class ID. The graphics device is also ready before any
        // image is loaded.
        Texture2D::RegisterClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        InitializeGfxDevice(true);
        Texture2D* made = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        return made;
    }();
    return *texture;
}

void BM_LoadImageIntoTexture2D(benchmark::State& state)
{
    const std::vector<uint8_t>& png = ImageLoadBenchPNG();
    Texture2D& texture = ImageLoadBenchTexture();
    for (auto _ : state)
    {
        // main has already loaded this image into the texture, so the loop measures reloading at
        // an unchanged size.
        LoadImageIntoTexture2D(texture, png.data(), png.size(), 0, false);
        benchmark::DoNotOptimize(texture.GetImageData(0));
        benchmark::ClobberMemory();
    }
    // Counts decoded bytes, 1024 * 1024 * 4 = 4,194,304 per load, not the size of the PNG. The
    // libpng case counts the same amount.
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageLoadBenchSide * kImageLoadBenchSide * 4);
}

void BM_LibpngSimplifiedRead(benchmark::State& state)
{
    const std::vector<uint8_t>& png = ImageLoadBenchPNG();
    // Allocated outside the loop, so the baseline pays for decoding only.
    std::vector<uint8_t> pixels(size_t(kImageLoadBenchSide) * kImageLoadBenchSide * 4);
    for (auto _ : state)
    {
        // libpng wants a zeroed structure with the version set for each read, and finishing the
        // read releases what it attached, so it is made afresh each time.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, png.data(), png.size());
        // Set between the two calls because the first one fills in the file's own format, and the
        // second converts to whatever stands here.
        image.format = PNG_FORMAT_ARGB;
        // A negative stride writes the rows bottom first, as the texture load does.
        png_image_finish_read(&image, nullptr, pixels.data(), -int(kImageLoadBenchSide * 4), nullptr);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
} // namespace

BENCHMARK(BM_LoadImageIntoTexture2D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngSimplifiedRead)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Both paths must give the same pixels before their timings mean anything.
    const std::vector<uint8_t>& png = ImageLoadBenchPNG();
    Texture2D& texture = ImageLoadBenchTexture();
    std::vector<uint8_t> pixels(size_t(kImageLoadBenchSide) * kImageLoadBenchSide * 4);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, png.data(), png.size());
    image.format = PNG_FORMAT_ARGB;
    const bool read =
        png_image_finish_read(&image, nullptr, pixels.data(), -int(kImageLoadBenchSide * 4), nullptr);
    // The order matters: the load runs only if libpng succeeded, and format and width are checked
    // before memcmp, so that the bytes are compared only when their layout agrees.
    if (!read || !LoadImageIntoTexture2D(texture, png.data(), png.size(), 0, false) ||
        texture.GetTextureFormat() != kTexFormatARGB32 || texture.GetDataWidth() != kImageLoadBenchSide ||
        std::memcmp(texture.GetImageData(0), pixels.data(), pixels.size()) != 0)
    {
        std::printf("PNG loading disagrees with libpng's simplified read\n");
        return 1;
    }

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_LoadImageIntoTexture2D", "BM_LibpngSimplifiedRead");
    benchmark::Shutdown();
    return 0;
}
