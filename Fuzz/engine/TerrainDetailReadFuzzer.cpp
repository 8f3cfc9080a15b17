// Reads arbitrary bytes as a stored terrain asset, aimed at its splat and detail layers:
// through the streamed reader in both byte orders and through the tolerant reader with the
// current layout. Whatever the data says, the detail map that survives has patch count² patches
// whose count blocks match their layer lists, the splat resolutions stay inside the setters'
// range, and reading rectangles, counting patch meshes and dropping invalid layers stay inside
// the arrays (the sanitizer watches); what it writes reads back whole.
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
void ExerciseDetails(DetailDatabase& details)
{
    const int P = details.GetPatchCount(), S = details.GetPatchSamples();
    if (P < 0 || P > DetailDatabase::kMaxPatchCount || S < DetailDatabase::kMinPatchSamples ||
        S > DetailDatabase::kMaxPatchSamples)
        abort();
    const size_t block = size_t(S) * size_t(S);
    for (int y = 0; y < P; ++y)
        for (int x = 0; x < P; ++x)
        {
            const DetailPatch& patch = details.GetPatch(x, y);
            if (patch.numberOfObjects.size() != patch.layerIndices.size() * block)
                abort();
        }
    if (P == 0)
        return;
    // A window of at most 32 x 32 samples at the map's far corner and at its start.
    const int resolution = details.GetResolution();
    const int w = resolution < 32 ? resolution : 32;
    std::vector<int> counts(size_t(w) * size_t(w), 0);
    std::vector<int> layers(details.GetDetailPrototypes().size() + 1, 0);
    for (int origin : {0, resolution - w})
    {
        details.GetSupportedLayers(origin, origin, w, w, layers.data());
        for (int prototype = -1; prototype <= int(details.GetDetailPrototypes().size()); ++prototype)
            details.GetLayer(origin, origin, w, w, prototype, counts.data());
    }
    int vertices = 0, indices = 0;
    const int limit = P < 4 ? P : 4;
    for (int y = 0; y < limit; ++y)
        for (int x = 0; x < limit; ++x)
            for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
            {
                details.CountPatchVertices(details.GetPatch(x, y), DetailRenderMode(mode), 1.0f, vertices,
                                           indices);
                if (vertices < 0 || vertices > DetailDatabase::kMaxPatchVertices || indices < 0)
                    abort();
            }
    details.RemoveInvalidLayers();
    for (int y = 0; y < P; ++y)
        for (int x = 0; x < P; ++x)
            for (uint8_t index : details.GetPatch(x, y).layerIndices)
                if (index >= details.GetDetailPrototypes().size())
                    abort();
}

void ExerciseSplats(SplatDatabase& splats)
{
    const int alpha = splats.GetAlphamapResolution(), base = splats.GetBaseMapResolution();
    if (alpha < SplatDatabase::kMinResolution || alpha > SplatDatabase::kMaxResolution ||
        base < SplatDatabase::kMinResolution || base > SplatDatabase::kMaxResolution)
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
    ExerciseSplats(terrain.GetSplatDatabase());
    ExerciseDetails(terrain.GetDetailDatabase());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0).StartWriting(cacher);
    terrain.VirtualRedirectTransfer(writer);
    if (!writer.GetCachedWriter().FinishWriting())
        abort();
    const int patches = terrain.GetDetailDatabase().GetPatchCount();
    MemoryCacheReader again(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).StartReading(again, 0, bytes.size());
    terrain.VirtualRedirectTransfer(reader);
    if (reader.GetCachedReader().IsOutOfBounds() || reader.GetCachedReader().End() != bytes.size())
        abort();
    if (terrain.GetDetailDatabase().GetPatchCount() != patches)
        abort();
    return 0;
}
