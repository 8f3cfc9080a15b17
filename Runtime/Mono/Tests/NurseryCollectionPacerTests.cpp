#include "Runtime/Mono/NurseryCollectionPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
constexpr int64_t kKB = 1024;
constexpr int64_t kMB = 1024 * 1024;

// A nursery as the runtime keeps it: the main thread's bytes fill it, and it is emptied (the
// count goes up) the moment it would take more than it holds, in the middle of a frame.
struct SimulatedRun
{
    int64_t collectionsInFrames = 0; // the runtime's own, after the warm frames
    int64_t frameEndCollections = 0; // the pacer's, after the warm frames
    int64_t usableLearnt = 0;
};

// What a frame leaves alive at its end (what a collection then moves), and the frames in
// which a script collects.
struct FrameHabits
{
    std::function<int64_t(int)> aliveAtEnd = [](int) { return int64_t(0); };
    std::function<bool(int)> scriptCollects = [](int) { return false; };
};

SimulatedRun Simulate(int64_t configured, int64_t usable, int frames, int warmFrames,
                      const std::function<int64_t(int)>& frameBytes,
                      const FrameHabits& habits = FrameHabits())
{
    NurseryCollectionPacer pacer(configured);
    SimulatedRun run;
    int64_t allocated = 3 * kMB; // what start-up made; the nursery holds part of it
    int64_t fill = kMB;
    int64_t collections = 5;
    for (int frame = 0; frame < frames; ++frame)
    {
        const bool counted = frame >= warmFrames;
        int64_t bytes = frameBytes(frame);
        // The frame's allocation in 4 KB pieces, as the runtime hands out its buffers.
        while (bytes > 0)
        {
            const int64_t piece = std::min(bytes, 4 * kKB);
            if (fill + piece > usable)
            {
                ++collections;
                fill = 0;
                if (counted)
                    ++run.collectionsInFrames;
            }
            fill += piece;
            allocated += piece;
            bytes -= piece;
        }
        if (habits.scriptCollects(frame))
        {
            ++collections;
            fill = 0;
        }
        if (pacer.ShouldCollectAtFrameEnd(allocated, collections))
        {
            const int64_t moved = std::min(habits.aliveAtEnd(frame), fill);
            ++collections;
            fill = 0;
            pacer.NurseryCollectedAtFrameEnd(allocated, collections, moved);
            if (counted)
                ++run.frameEndCollections;
        }
    }
    run.usableLearnt = pacer.GetUsableNurseryBytes();
    return run;
}

TEST(NurseryCollectionPacer, CollectsAtTheFrameEndOnceTheRuntimeHasShownTheNursery)
{
    struct Case
    {
        const char* name;
        int64_t configured;
        int64_t usable; // what the main thread may make between two collections
        int64_t frameBytes;
        int64_t minimumFrameEnd; // frame-end collections over 1,000 frames after 100 warm ones
    };
    const Case cases[] = {
        // 1,000 MB through a nursery that takes 7 MB: the runtime alone would collect 143 times.
        {"1 MB a frame", 8 * kMB, 7 * kMB, kMB, 140},
        {"256 KB a frame", 8 * kMB, 7 * kMB, 256 * kKB, 34},
        {"the runtime's 4 MB nursery", 4 * kMB, 3 * kMB + 512 * kKB, kMB, 280},
        // Pinned objects take most of it: learnt within the warm frames.
        {"a nursery mostly pinned", 8 * kMB, 3 * kMB, 512 * kKB, 160},
        // What the parameters say is below what the runtime gives: the pacer stays below it.
        {"a nursery larger than configured", 4 * kMB, 8 * kMB, 512 * kKB, 120},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SimulatedRun run =
            Simulate(c.configured, c.usable, 1100, 100, [&](int) { return c.frameBytes; });
        EXPECT_EQ(run.collectionsInFrames, 0);
        EXPECT_GE(run.frameEndCollections, c.minimumFrameEnd);
        // Two frames early at most: one for what a frame leaves open of the runtime's collection, one
        // for the collection that leaves the next frame room.
        const int64_t framesPerCollection = std::min(c.usable, c.configured) / c.frameBytes;
        EXPECT_LE(run.frameEndCollections, 1000 / (framesPerCollection - 2) + 1);
        EXPECT_LE(run.usableLearnt, std::min(c.usable, c.configured));
    }
}

TEST(NurseryCollectionPacer, LeavesTheCollectionsToTheRuntimeWhereTheirPlaceGainsNothing)
{
    struct Case
    {
        const char* name;
        int64_t frameBytes;
        int64_t maximumFrameEnd;
    };
    const Case cases[] = {
        {"no garbage", 0, 0},
        // 2 MB over the run: the nursery is never close to full.
        {"a little garbage", 2 * kKB, 0},
        // 16 MB: two collections, as the runtime alone would take (at its time or a frame early).
        {"some garbage", 16 * kKB, 3},
        // A collection moves as much wherever it falls.
        {"half the nursery a frame", 4 * kMB, 0},
        {"more than the nursery a frame", 10 * kMB, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SimulatedRun run = Simulate(8 * kMB, 7 * kMB, 1050, 50, [&](int) { return c.frameBytes; });
        EXPECT_LE(run.frameEndCollections, c.maximumFrameEnd);
    }
}

TEST(NurseryCollectionPacer, OddFramesAndCollectionsOfOthersDoNotUndoWhatWasLearnt)
{
    FrameHabits everyHundredFrames;
    everyHundredFrames.scriptCollects = [](int frame) { return frame % 100 == 17; };
    // A tenth of a frame outlives it: still worth collecting at its end.
    FrameHabits someKept;
    someKept.aliveAtEnd = [](int) { return kMB / 20; };
    struct Case
    {
        const char* name;
        std::function<int64_t(int)> frameBytes;
        FrameHabits habits;
        int64_t minimumFrameEnd;
    };
    const Case cases[] = {
        // Frame 300 makes 6 MB: the runtime collects in it, which says nothing of the nursery.
        {"one large frame", [](int frame) { return frame == 300 ? 6 * kMB : kMB / 2; }, FrameHabits(),
         1000 / 14},
        // With the nursery nearly empty; their own collections stand in for some of the pacer's.
        {"a script's collections", [](int) { return kMB / 2; }, everyHundredFrames, 1000 / 14 - 10},
        {"a little of each frame kept", [](int) { return kMB / 2; }, someKept, 1000 / 14},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SimulatedRun run = Simulate(8 * kMB, 7 * kMB, 1050, 50, c.frameBytes, c.habits);
        // The large frame's own collection, at most.
        EXPECT_LE(run.collectionsInFrames, 1);
        // Still about a collection every 13 frames: the estimate was not halved.
        EXPECT_GE(run.usableLearnt, 6 * kMB);
        EXPECT_GE(run.frameEndCollections, c.minimumFrameEnd);
    }
}

TEST(NurseryCollectionPacer, FramesWhoseObjectsOutliveThemAreLeftToTheRuntime)
{
    // Each frame's objects stay alive until the next frame's replace them: a collection at a
    // frame's end moves a whole frame, as one in the middle of a frame does, and only comes
    // earlier. The runtime alone empties the nursery 143 times over the 1,000 frames.
    FrameHabits kept;
    kept.aliveAtEnd = [](int) { return kMB; };
    const SimulatedRun run = Simulate(
        8 * kMB, 7 * kMB, 1100, 100, [](int) { return kMB; }, kept);
    // A try after 8, 16, 32 and then every 64 of the runtime's collections.
    EXPECT_LE(run.frameEndCollections, 5);
    EXPECT_GE(run.collectionsInFrames, 135);
    EXPECT_LE(run.collectionsInFrames + run.frameEndCollections, 150);
}

TEST(NurseryCollectionPacer, AFirstCallOnlyStartsCounting)
{
    NurseryCollectionPacer pacer(8 * kMB);
    // Whatever the totals, nothing is known yet of the nursery's fill.
    EXPECT_FALSE(pacer.ShouldCollectAtFrameEnd(100 * kMB, 3));
    EXPECT_FALSE(pacer.ShouldCollectAtFrameEnd(100 * kMB + kMB, 3));
    EXPECT_EQ(pacer.GetNextFrameEstimate(), kMB);
    EXPECT_EQ(pacer.GetRuntimeCollections(), 0);
}
} // namespace
