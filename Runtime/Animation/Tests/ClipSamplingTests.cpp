// Clip sampling: clip time, the streamed key cache, dense interpolation, constants, and stored
// data that does not hold together.

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Tests/EvaluationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace evaltest;

// The clip runs from 2 to 4, so a result is checked as 2 + 2 * effective: an effective 0.25 must
// give time 2.5. The effective time is the fraction of one pass, and reversed play mirrors it, as
// 2.25 gives 0.25 forwards and 1 - 0.25 = 0.75 backwards.
TEST(ClipSampling, ComputeClipTime)
{
    struct Case
    {
        const char* name;
        float n, offset;
        bool loop;
        float speed;
        bool negative;
        float effective, cycles;
    };
    // Speed -0.0f is not below zero in a comparison, so its row passes only if the sign itself is
    // looked at. The offset is added before wrapping: 0.5 + 0.75 = 1.25 gives 0.25 and one cycle.
    // A negative n wraps upwards, -0.25 to 0.75.
    const Case cases[] = {
        {"loop", 2.25f, 0.0f, true, 1.0f, false, 0.25f, 2.0f},
        {"loop reversed", 2.25f, 0.0f, true, -1.0f, false, 0.75f, 2.0f},
        {"negative zero speed plays reversed", 0.25f, 0.0f, true, -0.0f, false, 0.75f, 0.0f},
        {"no loop is clamped and ignores the offset", 1.7f, 0.4f, false, 1.0f, false, 1.0f, 2.0f},
        {"loop with offset", 0.5f, 0.75f, true, 1.0f, false, 0.25f, 1.0f},
        {"negative time flag", -0.25f, 0.0f, true, 1.0f, true, 0.75f, -0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No row expects -1, so an output the function leaves unwritten fails the test.
        float effective = -1.0f, cycles = -1.0f;
        const float time =
            ComputeClipTime(c.n, 2.0f, 4.0f, c.offset, c.loop, c.speed, &effective, &cycles, c.negative);
        EXPECT_FLOAT_EQ(c.effective, effective);
        EXPECT_FLOAT_EQ(c.cycles, cycles);
        EXPECT_FLOAT_EQ(2.0f + 2.0f * c.effective, time);
    }
}

TEST(ClipSampling, StreamedKeysAreCachedForwardAndReread)
{
    ClipData data;
    // Curve 0: value 1 + 2u from 0; curve 1: 10 from 0, 20 from 0.5; the last frame lies past
    // every sampled time.
    AddFrame(data.stream, 0.0f, {{0, 0, 0, 2, 1}, {1, 0, 0, 0, 10}});
    // This frame has no key for curve 0, which must go on with the first frame's coefficients: 1 +
    // 2 * 0.5 = 2 at time 0.5.
    AddFrame(data.stream, 0.5f, {{1, 0, 0, 0, 20}});
    AddFrame(data.stream, 100.0f, {});
    data.Link(2, 0, 0, 0.0f);
    CountingAllocator allocator;
    ClipMemory* memory = CreateClipMemory(data.clip, 2, allocator);
    ClipOutput* output = CreateClipOutput(data.clip, allocator);
    ASSERT_EQ(2u, output->count);
    // Negative infinity lies before every finite time, so the first sample always counts as a move
    // forward and starts reading the stream.
    EXPECT_TRUE(std::isinf(memory->cacheTime) && memory->cacheTime < 0);

    SampleClip(data.clip, 0.5f, *memory, *output);
    EXPECT_FLOAT_EQ(2.0f, output->values[0]);
    EXPECT_FLOAT_EQ(20.0f, output->values[1]) << "a frame at the sample time applies";
    const uint32_t afterHalf = memory->cursor;
    // The cursor counts bytes. A frame takes two words plus five for each key, so two keys and
    // then one make 12 + 7 = 19 words, or 76 bytes.
    EXPECT_EQ((2 + 10 + 2 + 5) * 4u, afterHalf);

    // The same time again reads nothing: a stream changed behind the cache is not seen.
    data.stream[12 + 2 + 4] = Word(99.0f); // the second frame's d
    SampleClip(data.clip, 0.5f, *memory, *output);
    EXPECT_FLOAT_EQ(20.0f, output->values[1]);
    EXPECT_EQ(afterHalf, memory->cursor);

    // Going back resets the cache and rereads from the first frame.
    SampleClip(data.clip, 0.25f, *memory, *output);
    EXPECT_FLOAT_EQ(1.5f, output->values[0]);
    EXPECT_FLOAT_EQ(10.0f, output->values[1]);
    // Only the first frame is consumed at 0.25; the frame at 0.5 stays unread until a later sample
    // reaches it.
    EXPECT_EQ((2 + 10) * 4u, memory->cursor);
    EXPECT_FLOAT_EQ(1.5f, SampleClipCurve(data.clip, 0.25f, *memory, 0));
    // Single-curve sampling moves the same cache on. It now reads the second frame again and meets
    // the changed word, hence 99 and not 20.
    EXPECT_FLOAT_EQ(99.0f, SampleClipCurve(data.clip, 0.75f, *memory, 1));
    DestroyClipMemory(memory, allocator);
    DestroyClipOutput(output, allocator);
}

TEST(ClipSampling, DenseAndConstantCurves)
{
    ClipData data;
    // Two dense curves over three frames at 2 fps from 1 s, then three constants.
    data.dense = {0, 100, 1, 200, 3, 400};
    data.constants = {7, 8, 9};
    // The samples are stored frame by frame, one value per curve, so frame 1 holds 1 and 200. With
    // no streamed curves, the dense ones take outputs 0 and 1 and the constants outputs 2 to 4.
    data.Link(0, 3, 2, 2.0f, 1.0f);
    CountingAllocator allocator;
    const size_t before = allocator.Allocations();
    ClipMemory* full = CreateClipMemory(data.clip, 5, allocator);
    EXPECT_EQ(before + 1, allocator.Allocations()) << "no key array without streamed curves";
    EXPECT_EQ(nullptr, full->keys);
    // Five wanted curves less the two dense ones leave three constants.
    EXPECT_EQ(3, full->constantCount);
    ClipOutput* output = CreateClipOutput(data.clip, allocator);
    struct Case
    {
        const char* name;
        float time, first, second;
    };
    // The frame position is (time - 1) * 2. Time 1.75 gives 1.5, halfway between 1 and 3 and
    // between 200 and 400. Times past the end hold the last frame, but time 0.75 gives -0.5 and
    // carries the first segment backwards: 100 - 0.5 * 100 = 50.
    const Case cases[] = {{"on frame 1", 1.5f, 1.0f, 200.0f},
                          {"between frames 1 and 2", 1.75f, 2.0f, 300.0f},
                          {"after the last frame", 9.0f, 3.0f, 400.0f},
                          {"before the first frame extrapolates", 0.75f, -0.5f, 50.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SampleClip(data.clip, c.time, *full, *output);
        EXPECT_FLOAT_EQ(c.first, output->values[0]);
        EXPECT_FLOAT_EQ(c.second, output->values[1]);
        EXPECT_FLOAT_EQ(9.0f, output->values[4]);
        EXPECT_FLOAT_EQ(c.second, SampleClipCurve(data.clip, c.time, *full, 1));
    }
    EXPECT_FLOAT_EQ(8.0f, SampleClipCurve(data.clip, 0.0f, *full, 3));

    // A wanted count of the streamed and dense curves copies no constant.
    ClipMemory* noConstants = CreateClipMemory(data.clip, 2, allocator);
    EXPECT_EQ(0, noConstants->constantCount);
    // The marker shows that sampling leaves this output alone, since a copied constant would put 7
    // here.
    output->values[2] = -1.0f;
    SampleClip(data.clip, 1.0f, *noConstants, *output);
    EXPECT_FLOAT_EQ(-1.0f, output->values[2]);
    DestroyClipMemory(full, allocator);
    DestroyClipMemory(noConstants, allocator);
    DestroyClipOutput(output, allocator);
}

TEST(ClipSampling, StoredDataThatDoesNotHoldTogether)
{
    CountingAllocator allocator;
    struct Case
    {
        const char* name;
        std::vector<uint32_t> stream;
        std::vector<float> dense;
        int32_t frames;
        float expected0, expectedDense;
    };
    std::vector<uint32_t> keyPastCount, cutFrame, hugeCount;
    // The bad key comes first, so the walk has to step over all its words to reach the good key
    // for curve 0.
    AddFrame(keyPastCount, 0.0f, {{7, 0, 0, 0, 5}, {0, 0, 0, 0, 3}});
    AddFrame(cutFrame, 0.0f, {{0, 0, 0, 0, 3}});
    AddFrame(cutFrame, 0.5f, {{0, 0, 0, 0, 4}});
    cutFrame.resize(cutFrame.size() - 2); // the second frame's key is cut short
    AddFrame(hugeCount, 0.0f, {{0, 0, 0, 0, 3}});
    // This count times 20 bytes a key is 0x500000000, whose low 32 bits are zero. A size computed
    // in 32 bits would seem to fit, so the row also covers overflow in the bounds test.
    hugeCount.insert(hugeCount.end(), {Word(0.25f), 0x40000000u});
    const Case cases[] = {
        {"a key naming a curve past the count is skipped", keyPastCount, {1, 2}, 2, 3.0f, 1.5f},
        {"a frame cut short ends the walk", cutFrame, {1, 2}, 2, 3.0f, 1.5f},
        {"a key count past the data ends the walk", hugeCount, {1, 2}, 2, 3.0f, 1.5f},
        // The dense clip claims four frames but stores two: the missing frames read 0.
        {"dense frames past the sample array read 0", hugeCount, {1, 2}, 4, 3.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClipData data;
        data.stream = c.stream;
        data.dense = c.dense;
        data.Link(1, c.frames, 1, 1.0f);
        // Each row needs its own memory, because a cache kept from the row before would hide what
        // this stream gives.
        ClipMemory* memory = CreateClipMemory(data.clip, 2, allocator);
        ClipOutput* output = CreateClipOutput(data.clip, allocator);
        // Time 2.5 falls between frames 2 and 3, both missing from the array. The other rows
        // sample halfway between the stored 1 and 2, which gives 1.5.
        const float time = c.frames == 4 ? 2.5f : 0.5f;
        SampleClip(data.clip, time, *memory, *output);
        EXPECT_FLOAT_EQ(c.expected0, output->values[0]);
        EXPECT_FLOAT_EQ(c.expectedDense, output->values[1]);
        EXPECT_LE(memory->cursor, c.stream.size() * 4);
        EXPECT_FLOAT_EQ(0.0f, SampleClipCurve(data.clip, time, *memory, 12)) << "an index past every curve";
        DestroyClipMemory(memory, allocator);
        DestroyClipOutput(output, allocator);
    }
}
