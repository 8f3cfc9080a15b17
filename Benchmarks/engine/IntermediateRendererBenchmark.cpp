// One frame of scripted draws: 10,000 mesh draws queued on the global list with
// AddMeshIntermediateRenderer and destroyed by Clear(0), against the same renderers made and
// freed by the general allocator (plain new and delete) and kept in the same two arrays, in
// the same run. Prints the ratio.

#include "Runtime/Rendering/IntermediateRenderers.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Meshes/IntermediateRenderer.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <vector>

namespace
{
// Times creating and destroying a frame's worth of mesh renderers, once through the engine's
// global list and once with plain new and delete. Both cases use the same matrices, material ID
// and layers, and both create and destroy within a single iteration, so each one starts from an
// empty list. main must set up the renderer system before the first draw is added, and prints the
// ratio at the end.
constexpr int kDrawsPerFrame = 10000;

// Places the draws on a grid of 100 by 100: draw 1234 lands at (34, 12, 0).
Matrix4x4f DrawMatrix(int i)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(float(i % 100), float(i / 100), 0.0f));
    return m;
}

void BM_IntermediateRenderersFromPools(benchmark::State& state)
{
    IntermediateRenderers& queue = GetGlobalIntermediateRenderers();
    for (auto _ : state)
    {
        // The draws go to the global list that queue refers to, though it is not passed. The mask
        // keeps layers within 0 to 31, so draw 33 uses layer 1.
        for (int i = 0; i < kDrawsPerFrame; ++i)
            AddMeshIntermediateRenderer(DrawMatrix(i), nullptr, PPtr<Material>::FromInstanceID(2), i & 31,
                                        kShadowCastingOn, true, 0, nullptr);
        benchmark::DoNotOptimize(queue.GetSceneNodes());
        // Part of the timed work, since freeing is half of what is compared. It also keeps the
        // list from growing with each iteration.
        queue.Clear(0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDrawsPerFrame);
}

void BM_IntermediateRenderersPlainNewDelete(benchmark::State& state)
{
    // Both arrays live outside the loop, so the baseline does not build them anew for each frame.
    dynamic_array<SceneNode> nodes{MemLabelId(kMemRendererId)};
    dynamic_array<AABB> bounds{MemLabelId(kMemRendererId)};
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            // The leading :: selects the global operator new even where the class defines its own,
            // which is what makes this the general allocator's side.
            MeshIntermediateRenderer* renderer = ::new MeshIntermediateRenderer();
            renderer->Initialize(DrawMatrix(i), nullptr, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
                                 PPtr<Material>::FromInstanceID(2), i & 31, kShadowCastingOn, true, 0);
            SceneNode node;
            node.renderer = renderer;
            node.layer = renderer->GetLayer();
            AABB box;
            renderer->GetWorldAABB(box);
            nodes.push_back(node);
            bounds.push_back(box);
        }
        benchmark::DoNotOptimize(nodes.data());
        // Global new must be paired with global delete, and the cast goes back to the concrete
        // type that was allocated.
        for (SceneNode& node : nodes)
            ::delete static_cast<MeshIntermediateRenderer*>(node.renderer);
        // The nodes now point to freed renderers, so they are dropped before the next iteration
        // fills the arrays again.
        nodes.resize_uninitialized(0);
        bounds.resize_uninitialized(0);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDrawsPerFrame);
}
} // namespace

BENCHMARK(BM_IntermediateRenderersFromPools)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntermediateRenderersPlainNewDelete)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Comes before any benchmark can create a renderer.
    IntermediateRendererStaticInitialize();
    std::printf("%d mesh draws per frame, block size %zu bytes\n", kDrawsPerFrame,
                sizeof(MeshIntermediateRenderer));
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "5");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A value below 1 means the engine's list was faster than plain new and delete.
    reporter.PrintRatio("BM_IntermediateRenderersFromPools", "BM_IntermediateRenderersPlainNewDelete");
    benchmark::Shutdown();
    return 0;
}
