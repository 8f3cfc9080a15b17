// Depths of canvas draw entries: the 120-unit grid of ComputeDrawEntryDepths against an
// all-pairs overlap search that gives the same depths, over 10,000 flat elements scattered
// on a 1920 x 1080 canvas with four materials and two textures. main checks that both give
// the same depths, then prints the ratio of the grid to the baseline.

#include "Benchmarks/RatioReporter.h"
#include "Runtime/UI/CanvasBatchData.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace
{
// One set of flat entries, built once from a constant seed, feeds both ways of finding depths, so
// the timings and the check in main work on identical input. main makes the check first and
// returns 1 before a benchmark starts if a depth differs. Only then do the registered benchmarks
// run through RatioReporter, which prints the ratio from their names.
const int kEntryCount = 10000;

std::vector<UIDrawEntry> MakeEntries()
{
    // The constant seed gives the same entries in every run of one build, so runs can be compared.
    std::mt19937 random(116);
    std::uniform_real_distribution<float> x(0.0f, 1900.0f);
    std::uniform_real_distribution<float> y(0.0f, 1060.0f);
    std::uniform_real_distribution<float> size(8.0f, 64.0f);
    std::vector<UIDrawEntry> entries(kEntryCount);
    for (int i = 0; i < kEntryCount; ++i)
    {
        UIDrawEntry& e = entries[size_t(i)];
        const float x0 = x(random);
        const float y0 = y(random);
        // An entry near the edge is cut at the canvas border: x0 = 1890 with a size of 64 ends at
        // 1920, not 1954. As x0 stays below 1900, a cut entry is still about 20 wide and no
        // rectangle is empty.
        const float x1 = std::min(1920.0f, x0 + size(random));
        const float y1 = std::min(1080.0f, y0 + size(random));
        // The last two components hold the opposite edges negated. An entry from x = 100 to 150
        // stores 100 and -150 as minima, 150 and -100 as maxima, so an overlap test is four "less
        // than" comparisons of the same form.
        const float rectMin[4] = {x0, y0, -x1, -y1};
        const float rectMax[4] = {x1, y1, -x0, -y0};
        std::copy(rectMin, rectMin + 4, e.rectMin);
        std::copy(rectMax, rectMax + 4, e.rectMax);
        e.materialID = 1 + int32_t(random() % 4);
        e.textureID = 1 + TextureID(random() % 2);
        e.position = i;
        e.visible = true;
    }
    return entries;
}

const std::vector<UIDrawEntry>& Entries()
{
    static const std::vector<UIDrawEntry> s_Entries = MakeEntries();
    return s_Entries;
}

// Every earlier entry is compared with every later one (the entries are all flat).
std::vector<int> AllPairsDepths(const std::vector<UIDrawEntry>& entries)
{
    std::vector<int> depths(entries.size(), 0);
    // Entries go in draw order, so depths[j] is final for every j < i. For 10,000 entries that
    // makes 49,995,000 pairs.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const UIDrawEntry& entry = entries[i];
        int depth = 0;
        for (size_t j = 0; j < i; ++j)
        {
            const UIDrawEntry& under = entries[j];
            // An entry below can raise the depth to depths[j] + 1 at most. With depth already 3,
            // one at depth 2 cannot change it, so the rectangle test is skipped without changing
            // the result.
            if (depths[j] + 1 <= depth)
                continue;
            // The comparisons are strict, so rectangles that only share an edge do not overlap.
            const bool overlaps = under.rectMin[0] < entry.rectMax[0] &&
                                  under.rectMin[1] < entry.rectMax[1] &&
                                  under.rectMin[2] < entry.rectMax[2] && under.rectMin[3] < entry.rectMax[3];
            if (overlaps)
                depth = std::max(depth, depths[j] + (DrawEntriesBreakBatch(under, entry) ? 1 : 0));
        }
        depths[i] = depth;
    }
    return depths;
}

void BM_CanvasDepthGrid(benchmark::State& state)
{
    const std::vector<UIDrawEntry>& entries = Entries();
    for (auto _ : state)
    {
        // The result vector is created and freed inside the timed loop, as it is in the all-pairs
        // benchmark.
        std::vector<UIDepthKey> keys = ComputeDrawEntryDepths(entries.data(), int(entries.size()));
        benchmark::DoNotOptimize(keys.data());
    }
}

void BM_CanvasDepthAllPairs(benchmark::State& state)
{
    const std::vector<UIDrawEntry>& entries = Entries();
    for (auto _ : state)
    {
        std::vector<int> depths = AllPairsDepths(entries);
        benchmark::DoNotOptimize(depths.data());
    }
}
} // namespace

BENCHMARK(BM_CanvasDepthGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasDepthAllPairs)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const std::vector<UIDrawEntry>& entries = Entries();
    const std::vector<UIDepthKey> keys = ComputeDrawEntryDepths(entries.data(), int(entries.size()));
    const std::vector<int> baseline = AllPairsDepths(entries);
    int largest = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The comparison is by index, so keys[i] has to belong to entries[i].
        if (keys[i].depth != baseline[i])
        {
            std::printf("the depths differ at entry %zu: grid %d, all pairs %d\n", i, keys[i].depth,
                        baseline[i]);
            return 1;
        }
        largest = std::max(largest, baseline[i]);
    }
    std::printf("%zu flat entries on 1920 x 1080, the same depths (largest %d)\n", entries.size(), largest);

    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "5");
    // The last element of args is not counted, just as argc leaves out the null that ends argv.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_CanvasDepthGrid", "BM_CanvasDepthAllPairs");
    benchmark::Shutdown();
    return 0;
}
