// Reads arbitrary bytes as a stored terrain asset (its "Heightmap" with the layers before it):
// through the streamed reader in both byte orders and through the tolerant reader with the
// current layout, natively and byte-swapped. Whatever the data says, the heightmap that
// survives is empty or has arrays that match its width, height and levels, and every query,
// edit, patch recomputation and vertex fill on it stays inside its arrays (the sanitizer
// watches); what it writes reads back to the same grid. The splat layer read before it keeps
// its resolutions inside the setters' range, and its layer weights (over alpha textures that
// do not resolve here) come out as zeros of the expected size.
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Fuzz/engine/TerrainFuzzing.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Terrain/TerrainData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void Exercise(Heightmap& map)
{
    const int w = map.GetWidth(), h = map.GetHeight();
    if (w == 0)
    {
        if (!map.GetRawHeights().empty() || !map.GetPrecomputedErrors().empty())
            abort();
        return;
    }
    if (map.GetRawHeights().size() != size_t(w) * size_t(h) ||
        map.GetPrecomputedErrors().size() != size_t(map.GetPatchCount()) ||
        map.GetMinMaxPatchHeights().size() != 2 * size_t(map.GetPatchCount()))
        abort();
    float sink = 0.0f;
    for (float x : {-1.0f, 0.0f, 0.37f, 1.0f, 2.0f})
    {
        sink += map.GetInterpolatedHeight(x, 1.0f - x);
        sink += map.GetInterpolatedNormal(x, x).y;
        sink += map.GetSteepness(x, 0.5f);
    }
    sink += map.GetHeight(-5, w + 5);
    for (int level = 0; level <= map.GetLevels(); ++level)
    {
        const int size = 1 << (map.GetLevels() - level);
        sink += map.GetPatchBounds(size - 1, size - 1, level).GetExtent().y;
        sink += map.GetPrecomputedError(0, size - 1, level);
    }
    std::vector<float> block(4);
    map.GetHeights(w - 2, h - 2, 2, 2, block.data());
    // Small grids: patch errors pending after a delayed edit are computed again, and a patch's
    // vertices are filled.
    if (w <= 129)
    {
        map.SetHeights(w - 2, h - 2, 2, 2, block.data(), true);
        dynamic_array<int> recomputed;
        map.RecomputeInvalidPatches(recomputed);
        std::vector<Vector3f> positions(289), normals(289);
        std::vector<float> uvs(289 * 2);
        map.FillPatchVertices(positions.data(), sizeof(Vector3f), normals.data(), sizeof(Vector3f),
                              uvs.data(), 2 * sizeof(float), 0, 0, map.GetLevels(), nullptr);
        sink += positions[288].y;
    }
    if (sink == 12345.678f)
        abort(); // keeps the reads
}
void ExerciseSplats(SplatDatabase& splats)
{
    const int alpha = splats.GetAlphamapResolution(), base = splats.GetBaseMapResolution();
    if (alpha < SplatDatabase::kMinResolution || alpha > SplatDatabase::kMaxResolution ||
        base < SplatDatabase::kMinResolution || base > SplatDatabase::kMaxResolution)
        abort();
    const size_t layers = size_t(splats.GetAlphamapLayers());
    if (size_t(alpha) * size_t(alpha) * layers > (size_t(1) << 22))
        return;
    std::vector<uint8_t> weights;
    splats.GetAlphamapWeights(weights, false);
    const size_t a = size_t(splats.GetAlphamapResolution());
    if (weights.size() != a * a * layers)
        abort();
    for (uint8_t w : weights)
        if (w != 0)
            abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TerrainData& terrain = FuzzedTerrainData();
    const uint8_t mode = data[0] & 3;
    ReadFuzzedObject(terrain, mode, data + 1, size - 1, FuzzedTerrainDataTree(), mode == 3);
    Heightmap& map = terrain.GetHeightmap();
    Exercise(map);
    ExerciseSplats(terrain.GetSplatDatabase());

    const std::vector<int16_t> heights(map.GetRawHeights().begin(), map.GetRawHeights().end());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    terrain.VirtualRedirectTransfer(writer);
    if (!writer.GetCachedWriter().FinishWriting())
        abort();
    MemoryCacheReader again(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(again, 0, bytes.size());
    terrain.VirtualRedirectTransfer(reader);
    if (reader.GetCachedReader().IsOutOfBounds() || reader.GetCachedReader().End() != bytes.size())
        abort();
    if (std::vector<int16_t>(map.GetRawHeights().begin(), map.GetRawHeights().end()) != heights)
        abort();
    return 0;
}
