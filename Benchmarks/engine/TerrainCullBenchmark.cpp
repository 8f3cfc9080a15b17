// The per-camera terrain pass over one 1025 x 1025 terrain (6 levels, 4096 finest patches)
// with a camera flying over it: CullAllTerrains choosing the patches by screen-space error,
// against the same pass with the level of detail fixed at the finest level (every patch
// drawn at full resolution), in the same run. Each pass queues its node renderers on the
// camera, which are then cleared; queuing makes no device calls, so the batch-mode null
// device is all it needs. Prints the ratio.

#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
struct Scene
{
    Zelva::GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    camtest::TargetSurfaces surfaces{1280, 720};
    Terrain* terrain = nullptr;
    Scene()
    {
        terraintest::EnsureTerrain();
        TerrainData* data = terraintest::NewTerrainData(1025, Vector3f(2000, 300, 2000));
        std::vector<float> heights(size_t(1025) * 1025);
        for (int x = 0; x < 1025; ++x)
            for (int z = 0; z < 1025; ++z)
                heights[size_t(z) * 1025 + x] =
                    0.5f + 0.2f * std::sin(float(x) * 0.021f) * std::cos(float(z) * 0.017f) +
                    0.05f * std::sin(float(x + 3 * z) * 0.13f);
        data->GetHeightmap().SetHeights(0, 0, 1025, 1025, heights.data(), false);
        terrain = terraintest::NewTerrain(data, Vector3f(0, 0, 0));
        camera = camtest::NewSceneCamera(cameraObject);
        camtest::AimAt(*camera, surfaces);
    }
    // One pass with the camera at step i of a loop over the terrain.
    int Pass(int i)
    {
        const float t = float(i % 360) * 3.1415927f / 180.0f;
        cameraObject->QueryComponentTransform()->SetPosition(
            Vector3f(1000.0f + 700.0f * std::cos(t), 200.0f, 1000.0f + 700.0f * std::sin(t)));
        CullingParameters parameters;
        parameters.cullingMask = ~0u;
        GetITerrainManager()->CullAllTerrains(*camera, parameters);
        const int queued = camera->GetIntermediateRenderers().GetRendererCount();
        camera->ClearIntermediateRenderers();
        return queued;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Run(benchmark::State& state, bool fixedFinest)
{
    Scene& scene = TheScene();
    scene.terrain->m_HeightmapMaximumLOD = 0;
    scene.terrain->m_HeightmapPixelError = fixedFinest ? 1e-9f : 5.0f;
    int i = 0;
    int64_t queued = 0;
    for (auto _ : state)
        queued += scene.Pass(i++);
    // Renderers queued per pass: one per drawn patch beyond the base-map distance (the
    // built-in shader sets give no splat passes nearer).
    state.counters["renderers"] = benchmark::Counter(double(queued) / double(state.iterations()));
}

void BM_TerrainCullByScreenError(benchmark::State& state)
{
    Run(state, false);
}

void BM_TerrainCullFinestLevel(benchmark::State& state)
{
    Run(state, true);
}
} // namespace

BENCHMARK(BM_TerrainCullByScreenError)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainCullFinestLevel)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    TheScene();
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "5");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_TerrainCullByScreenError", "BM_TerrainCullFinestLevel");
    benchmark::Shutdown();
    return 0;
}
