// The video texture's YUV to RGB conversion of a 1280 x 720 frame (integer tables, 2 x 2
// blocks, rows bottom-up into the image buffer) against a straightforward per-pixel
// conversion in floats with the same coefficients into the same layout.
#include "Benchmarks/RatioReporter.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
// Both dimensions are even, so the halved chroma planes cover the frame exactly: 640 x 360 samples
// against 1280 x 720 of luma.
const int kWidth = 1280;
const int kHeight = 720;

struct Planes
{
    // The constructor sizes v from u.size(), and members are initialised in declaration order, so
    // u has to stay declared before v.
    std::vector<uint8_t> y, u, v;
    Planes() : y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size())
    {
        // Each row starts 3 higher than the one above, modulo 256: i = 1280 gives 8960 + 3, which
        // is 3 after the mask. The values cover 0 to 255, so the conversions also have to clamp.
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t((i * 7 + i / kWidth * 3) & 0xFF);
        for (size_t i = 0; i < u.size(); ++i)
        {
            u[i] = uint8_t((i * 5) & 0xFF);
            v[i] = uint8_t((i * 11 + 64) & 0xFF);
        }
    }
    // The frame only points into the vectors, so it is valid no longer than this Planes object.
    // SourcePlanes() hands out a static one for that reason.
    YUVFrame Frame() const
    {
        YUVFrame frame;
        frame.y = y.data();
        frame.u = u.data();
        frame.v = v.data();
        frame.yStride = kWidth;
        frame.uvStride = kWidth / 2;
        frame.width = kWidth;
        frame.height = kHeight;
        return frame;
    }
};

const Planes& SourcePlanes()
{
    static const Planes planes;
    return planes;
}

MovieTexture* BenchTexture()
{
    // Runs once. main calls this before the benchmarks start, so the engine's start-up is not
    // timed. Classes are registered and initialised before Produce asks for one, and the texture
    // is kept until the process ends.
    static MovieTexture* texture = []
    {
        Object::StaticInitialize();
        RegisterModule_Audio();
        ClassRegistrationContext context;
        ModuleManager::Get().InvokeRegisterClasses(context);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        InitializeGfxDevice(true);
        // The object is made from its class number and static_cast checks nothing, so 152 has to
        // remain the number of MovieTexture.
        MovieTexture* made =
            static_cast<MovieTexture*>(Object::Produce(152, 0, kMemBaseObject, kCreateObjectDefault));
        made->InitVideoMemory(kWidth, kHeight);
        return made;
    }();
    return texture;
}

// The baseline: each pixel on its own, in floats, clamped and rounded down.
void ConvertPerPixelFloat(const Planes& planes, uint8_t* image)
{
    for (int row = 0; row < kHeight; ++row)
    {
        // Rows are stored bottom-up: source row 0 lands at byte 719 * 5120 = 3,681,280, the start
        // of the last image row.
        uint8_t* out = image + size_t(kHeight - 1 - row) * kWidth * 4;
        for (int column = 0; column < kWidth; ++column)
        {
            const float y = 1.164f * (float(planes.y[size_t(row) * kWidth + column]) - 16.0f);
            // Four pixels in a 2 x 2 block share one chroma sample: row 3, column 5 reads index 1
            // * 640 + 2 = 642.
            const size_t chroma = size_t(row / 2) * (kWidth / 2) + column / 2;
            const float u = float(planes.u[chroma]) - 128.0f;
            const float v = float(planes.v[chroma]) - 128.0f;
            // Red, green and blue go to bytes 1 to 3; byte 0 is left as the caller filled it. The
            // clamp has to come before the cast, since converting an out-of-range float to uint8_t
            // is undefined: y = v = 255 gives about 481 and is stored as 255.
            out[4 * column + 1] = uint8_t(std::clamp(y + 1.596f * v, 0.0f, 255.0f));
            out[4 * column + 2] = uint8_t(std::clamp(y - 0.391f * u - 0.813f * v, 0.0f, 255.0f));
            out[4 * column + 3] = uint8_t(std::clamp(y + 2.018f * u, 0.0f, 255.0f));
        }
    }
}

void BM_CopyYUVFrame(benchmark::State& state)
{
    MovieTexture* texture = BenchTexture();
    const YUVFrame frame = SourcePlanes().Frame();
    for (auto _ : state)
    {
        texture->CopyYUVFrame(frame);
        benchmark::DoNotOptimize(texture->GetImageBuffer());
        benchmark::ClobberMemory();
    }
}

void BM_PerPixelFloatConversion(benchmark::State& state)
{
    // Byte 0 of each pixel is not written by the conversion, so the fill supplies it. The buffer
    // is allocated outside the loop to keep that cost out of the timing.
    std::vector<uint8_t> image(size_t(kWidth) * kHeight * 4, 255);
    for (auto _ : state)
    {
        ConvertPerPixelFloat(SourcePlanes(), image.data());
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_CopyYUVFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerPixelFloatConversion)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The two conversions agree (within the float formula's rounding) before they are timed.
    MovieTexture* texture = BenchTexture();
    if (texture->GetImageBuffer() == nullptr)
    {
        std::printf("no image buffer\n");
        return 1;
    }
    texture->CopyYUVFrame(SourcePlanes().Frame());
    std::vector<uint8_t> reference(size_t(kWidth) * kHeight * 4, 255);
    ConvertPerPixelFloat(SourcePlanes(), reference.data());
    const uint8_t* image = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer());
    int worst = 0;
    // All four bytes of each pixel are compared, so byte 0 of the texture's pixels also has to be
    // close to the 255 filled in above.
    for (size_t i = 0; i < reference.size(); ++i)
        worst = std::max(worst, std::abs(int(image[i]) - int(reference[i])));
    // The largest difference of any single byte decides: 200 against 203 passes, 200 against 204
    // stops the program before anything is timed.
    if (worst > 3)
    {
        std::printf("the conversions differ by %d\n", worst);
        return 1;
    }

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_CopyYUVFrame", "BM_PerPixelFloatConversion");
    benchmark::Shutdown();
    return 0;
}
