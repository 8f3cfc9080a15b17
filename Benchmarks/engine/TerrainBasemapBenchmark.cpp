// The terrain base map at 1024 x 1024 from four layers (256 x 256 textures with mipmaps,
// each tiled 8 times across the terrain) over a 1024 x 1024 alpha map: the splat layer's
// whole regeneration (weights read out of the alpha texture, 16.16 fixed-point sampling and
// blending, mip chains) against a plain float blend of the same weights and the same layer
// pixels (float texture coordinates, float weights, one float sum per channel), in the same
// run. Prints the ratio.

#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Times two ways of flattening tiled terrain layers into one colour image. The Scene makes the
// layer textures and the weights once, gives them to the terrain's SplatDatabase and keeps its own
// copies of both. The first case marks the base map dirty and has the database rebuild it; the
// second runs FloatBlend over the copies and writes to out. Because both start from the same
// texels and weights, the pixel patterns and weight formula can change freely, but the sizes and
// the tiling must stay in step between the two.
constexpr int kResolution = 1024;
constexpr int kLayers = 4;
constexpr int kTextureSize = 256;
constexpr float kTiles = 8.0f;

struct Scene
{
    TerrainData* data = nullptr;
    // Top-level texels of each layer, row by row, so FloatBlend can read them without going
    // through the texture.
    std::vector<std::vector<ColorRGBA32>> layerPixels;
    // Interleaved by layer: the weight of layer l at (x, y) is at (y * 1024 + x) * 4 + l, so x =
    // 2, y = 1, l = 3 is element 4107.
    std::vector<float> weights;
    std::vector<uint8_t> out;
    Scene()
    {
        terraintest::EnsureTerrain();
        data = terraintest::NewTerrainData(33, Vector3f(800, 50, 800));
        SplatDatabase& splats = data->GetSplatDatabase();
        std::vector<SplatPrototype> prototypes;
        for (int l = 0; l < kLayers; ++l)
        {
            auto* texture = static_cast<Texture2D*>(
                Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            texture->Reset();
            texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            texture->InitTexture(kTextureSize, kTextureSize, kTexFormatRGBA32, kTexture2DMipmap, 1, -1, 0);
            std::vector<ColorRGBA32> pixels;
            // Gives each layer its own gradient. The casts wrap modulo 256: in layer 1, x = 200
            // gives 400, which is stored as 144.
            for (int y = 0; y < kTextureSize; ++y)
                for (int x = 0; x < kTextureSize; ++x)
                    pixels.push_back(
                        ColorRGBA32(uint8_t(x * (l + 1)), uint8_t(y * (l + 2)), uint8_t(40 * l), 255));
            texture->SetPixels32(0, pixels.data(), static_cast<int>(pixels.size()));
            texture->UpdateImageData();
            layerPixels.push_back(pixels);
            SplatPrototype p;
            p.texture = PPtr<Texture2D>(texture);
            // The tile size is in world units, and 800 is the terrain's width and depth from
            // above: 800 / 8 = 100 units per tile, hence eight repeats along each side. Changing
            // the terrain's size means changing this too.
            p.tileSize = Vector2f(800.0f / kTiles, 800.0f / kTiles);
            prototypes.push_back(p);
        }
        splats.SetAlphamapResolution(kResolution);
        splats.SetBaseMapResolution(kResolution);
        splats.SetSplatPrototypes(prototypes);
        // Weights that sum to one: a smooth mix of the four layers.
        weights.resize(size_t(kResolution) * kResolution * kLayers);
        for (int y = 0; y < kResolution; ++y)
            for (int x = 0; x < kResolution; ++x)
            {
                // Each raw weight lies between 0 and 2, and dividing by the sum normalises them.
                // At x = 0, y = 0 every sine is 0, so all four are 1 and each layer gets 0.25.
                float w[kLayers], sum = 0.0f;
                for (int l = 0; l < kLayers; ++l)
                    sum += w[l] = 1.0f + std::sin(float(x) * 0.01f * float(l + 1) + float(y) * 0.007f);
                for (int l = 0; l < kLayers; ++l)
                    weights[(size_t(y) * kResolution + x) * kLayers + l] = w[l] / sum;
            }
        // Comes after the resolution and the prototypes are set, because the array is laid out for
        // exactly that size and number of layers.
        splats.SetAlphamaps(0, 0, kResolution, kResolution, weights.data());
        out.resize(size_t(kResolution) * kResolution * 4);
    }

    // Takes the nearest texel of each layer, with no filtering and no mip levels. For pixel (0, 0)
    // the texel is (1, 1) and the weights are 0.25 each: red averages 1, 2, 3, 4 to 2.5, green 2,
    // 3, 4, 5 to 3.5 and blue 0, 40, 80, 120 to 60, so the stored pixel is (2, 3, 60, 255).
    void FloatBlend()
    {
        // Texels per output pixel: 8 * 256 / 1024 = 2. Sampling at pixel centres, x = 0 reads
        // texel 1, x = 127 reads 255, and x = 128 gives 257, which wraps to 1 and starts the next
        // tile.
        const float step = kTiles * kTextureSize / float(kResolution);
        uint8_t* o = out.data();
        for (int y = 0; y < kResolution; ++y)
        {
            const int ty = int(std::fmod((float(y) + 0.5f) * step, float(kTextureSize)));
            for (int x = 0; x < kResolution; ++x, o += 4)
            {
                const int tx = int(std::fmod((float(x) + 0.5f) * step, float(kTextureSize)));
                const float* w = &weights[(size_t(y) * kResolution + x) * kLayers];
                float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int l = 0; l < kLayers; ++l)
                {
                    const ColorRGBA32& c = layerPixels[l][size_t(ty) * kTextureSize + tx];
                    sum[0] += c.r * w[l];
                    sum[1] += c.g * w[l];
                    sum[2] += c.b * w[l];
                    sum[3] += c.a * w[l];
                }
                // The cast drops the fraction rather than rounding. The upper bound keeps a sum
                // that rounding has pushed past 255 within the byte's range.
                for (int k = 0; k < 4; ++k)
                    o[k] = uint8_t(std::min(sum[k], 255.0f));
            }
        }
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_TerrainBasemapFixedPoint(benchmark::State& state)
{
    SplatDatabase& splats = TheScene().data->GetSplatDatabase();
    for (auto _ : state)
    {
        // Set again in every iteration, as the call below recalculates only a dirty base map.
        splats.SetBasemapDirty(true);
        splats.RecalculateBasemapIfDirty();
        benchmark::DoNotOptimize(splats.GetBasemap());
    }
}

void BM_TerrainBasemapFloatBlend(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        scene.FloatBlend();
        benchmark::DoNotOptimize(scene.out.data());
    }
}

BENCHMARK(BM_TerrainBasemapFixedPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainBasemapFloatBlend)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Builds the scene here, so its cost falls outside the first timed case.
    Scene& scene = TheScene();
    Texture2D* basemap = scene.data->GetSplatDatabase().GetBasemap();
    // Prints 0 x 0 when there is no base map, instead of dereferencing null.
    std::printf("base map %d x %d from %d layers\n", basemap != nullptr ? basemap->GetDataWidth() : 0,
                basemap != nullptr ? basemap->GetDataHeight() : 0, kLayers);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    // Initialize takes the count by pointer and lowers it as it removes the flags it recognises,
    // so it needs a variable of its own.
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_TerrainBasemapFixedPoint", "BM_TerrainBasemapFloatBlend");
    benchmark::Shutdown();
    return 0;
}
