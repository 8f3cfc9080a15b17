// The carved-tile rebuild of one 16 x 16-cell tile (cells of 0.25, a tile of 4 x 4) with eight
// boxes spread over it, against the same tile with one box, in the same run. Prints the ratio of
// the eight-box rebuild to the one-box rebuild.
#include "Benchmarks/RatioReporter.h"

#include "Runtime/Navigation/CarvedTileRebuild.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/ObstacleShapes.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"

#include <cstdio>
#include <vector>

namespace
{
// main builds one tile and two lists of box shapes, and both benchmarks pass through Rebuild with
// the same tile and settings, so only the number of boxes differs. These globals have to be filled
// before the benchmarks run, and the tile is deleted after they end.
navtest::Blob* s_tile = nullptr;
std::vector<NavMeshCarveShape> s_eight;
std::vector<NavMeshCarveShape> s_one;

NavMeshCarveShape Box(float x, float z)
{
    NavMeshCarveShape s{};
    s.shape = 1;
    s.center = Vector3f(x, 0.5f, z);
    s.extents = Vector3f(0.2f, 0.5f, 0.15f);
    s.xAxis = Vector3f(1, 0, 0);
    s.yAxis = Vector3f(0, 1, 0);
    s.zAxis = Vector3f(0, 0, 1);
    s.bounds = MinMaxAABB(s.center - s.extents, s.center + s.extents);
    return s;
}

void Rebuild(benchmark::State& state, const std::vector<NavMeshCarveShape>& shapes)
{
    for (auto _ : state)
    {
        unsigned char* data = nullptr;
        int size = 0;
        const int status =
            RebuildCarvedTile(data, size, s_tile->data(), s_tile->size, static_cast<int>(shapes.size()),
                              shapes.data(), 2.0f, 0.3f, 4.0f);
        benchmark::DoNotOptimize(status);
        // Each pass gets a new output buffer, so it is released here, inside the timing, and
        // memory does not grow with the iterations.
        dtFree(data);
    }
}

void BM_RebuildCarvedTileEightBoxes(benchmark::State& state)
{
    Rebuild(state, s_eight);
}
void BM_RebuildCarvedTileOneBox(benchmark::State& state)
{
    Rebuild(state, s_one);
}

BENCHMARK(BM_RebuildCarvedTileEightBoxes);
BENCHMARK(BM_RebuildCarvedTileOneBox);
} // namespace

int main(int argc, char** argv)
{
    // The hooks go in before the tile is built and come out after it is deleted, so they are in
    // place for every allocation and free in between.
    dtInstallMallocAllocHooks();
    navtest::TileOptions options;
    options.cells = 16;
    options.cellWorld = 0.25f;
    s_tile = new navtest::Blob(navtest::MakeGridTile(options));
    // Centres sorted as a tile job sorts them (x, then z).
    const float places[8][2] = {{0.7f, 0.9f}, {0.8f, 2.9f}, {1.6f, 1.9f}, {1.9f, 3.3f},
                                {2.4f, 0.6f}, {2.6f, 2.4f}, {3.2f, 1.3f}, {3.4f, 3.1f}};
    // The list keeps the sorted order of the table. The boxes together span x 0.5 to 3.6 and z
    // 0.45 to 3.45.
    for (const auto& p : places)
        s_eight.push_back(Box(p[0], p[1]));
    s_one.push_back(Box(2.0f, 2.0f));
    unsigned char* data = nullptr;
    int size = 0;
    const int status =
        RebuildCarvedTile(data, size, s_tile->data(), s_tile->size, 8, s_eight.data(), 2.0f, 0.3f, 4.0f);
    // The output starts with its dtMeshHeader, which gives the polygon count; with no output the
    // count is printed as 0.
    std::printf("eight boxes: status %d, %d polygons in %d bytes\n", status,
                data != nullptr ? reinterpret_cast<dtMeshHeader*>(data)->polyCount : 0, size);
    dtFree(data);
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RebuildCarvedTileEightBoxes", "BM_RebuildCarvedTileOneBox");
    benchmark::Shutdown();
    delete s_tile;
    dtRemoveAllocHooks();
    return 0;
}
