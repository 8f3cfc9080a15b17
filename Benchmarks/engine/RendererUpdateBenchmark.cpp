// The renderers' update pass over 100 000 renderers of which 100 changed: the update list
// visits only the listed ones, against a loop that calls UpdateRenderer on every renderer.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/Meshes/Renderer.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kUpdateBenchRenderers = 100000;
// Divides kUpdateBenchRenderers exactly, which gives the listing a stride of 100000 / 100 = 1000.
constexpr int kUpdateBenchChanged = 100;

// Counts its own updates, so main can tell how many renderers a pass reached. Both benchmarks go
// through this override and so pay for the same extra increment.
class UpdateBenchRenderer : public Renderer
{
public:
    UpdateBenchRenderer() : Renderer(kRendererMesh, kMemBaseObject, kCreateObjectDefault) {}
    void Render(int, const ChannelAssigns&) override {}
    void UpdateRenderer() override
    {
        ++updates;
        Renderer::UpdateRenderer();
    }
    int updates = 0;
};

// The lambda builds the renderers on the first call; later calls return the same vector. main's
// check and both benchmarks therefore share one set of objects.
std::vector<std::unique_ptr<UpdateBenchRenderer>>& GetUpdateBenchRenderers()
{
    static std::vector<std::unique_ptr<UpdateBenchRenderer>> renderers = []
    {
        std::vector<std::unique_ptr<UpdateBenchRenderer>> made;
        made.reserve(kUpdateBenchRenderers);
        for (int i = 0; i < kUpdateBenchRenderers; ++i)
            made.push_back(std::make_unique<UpdateBenchRenderer>());
        return made;
    }();
    return renderers;
}

// Lists every 1000th renderer, as their changes would.
void ListChangedUpdateBenchRenderers()
{
    // With a stride of 1000 the indices run 0, 1000, up to 99000: 100 different renderers, none
    // listed twice, which main's count relies on.
    std::vector<std::unique_ptr<UpdateBenchRenderer>>& renderers = GetUpdateBenchRenderers();
    for (int i = 0; i < kUpdateBenchChanged; ++i)
        renderers[size_t(i) * (kUpdateBenchRenderers / kUpdateBenchChanged)]->UpdateManagerState(true);
}

void BM_UpdateAllRenderersInternal(benchmark::State& state)
{
    GetUpdateBenchRenderers();
    for (auto _ : state)
    {
        // The listing sits inside the timed loop, so its 100 UpdateManagerState calls are part of
        // the measured time.
        ListChangedUpdateBenchRenderers();
        Renderer::UpdateAllRenderersInternal(true);
        benchmark::ClobberMemory();
    }
}

void BM_UpdateRendererOnAll(benchmark::State& state)
{
    std::vector<std::unique_ptr<UpdateBenchRenderer>>& renderers = GetUpdateBenchRenderers();
    for (auto _ : state)
    {
        for (const std::unique_ptr<UpdateBenchRenderer>& renderer : renderers)
            renderer->UpdateRenderer();
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_UpdateAllRenderersInternal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateRendererOnAll)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The pass must update exactly the listed renderers before its timing means anything.
    std::vector<std::unique_ptr<UpdateBenchRenderer>>& renderers = GetUpdateBenchRenderers();
    ListChangedUpdateBenchRenderers();
    Renderer::UpdateAllRenderersInternal(true);
    // The counters start at zero and one pass has run, so the sum over all renderers must be
    // exactly 100.
    int updated = 0;
    for (const std::unique_ptr<UpdateBenchRenderer>& renderer : renderers)
        updated += renderer->updates;
    if (updated != kUpdateBenchChanged)
    {
        std::printf("the update pass updated %d renderers instead of %d\n", updated, kUpdateBenchChanged);
        return 1;
    }
    std::printf("%d of %d renderers listed\n", kUpdateBenchChanged, kUpdateBenchRenderers);

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_UpdateAllRenderersInternal", "BM_UpdateRendererOnAll");
    benchmark::Shutdown();
    // Destroys the renderers while main still runs. Left to static destruction, they would go in
    // an order not fixed against statics of other translation units.
    renderers.clear();
    return 0;
}
