// The audio kit over its own outputs: what the mixer computes (gains, pan law, groups, DSP
// order, interpolation, DSP-clock starts and ends, 3D roll-off and Doppler), the WAV writer's file,
// the output chosen by ZELVA_AUDIO_OUTPUT, and the decoders' answers to good and bad data.

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitInternal.h"
#include "Platform/AudioKit/Tests/AudioKitTestSupport.h"
#include "Runtime/Foundation/Tests/FileSizeLimit.h"
#include "Runtime/Foundation/Tests/PeakResidentGrowth.h"
#include <SDL.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace AudioKit;

namespace
{
std::vector<std::string> g_Diagnostics;

// A system on the no-sound output (manual clock, moved one buffer per update), initialised.
struct KitFixture : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_EQ(System_Create(&system), kResultOK);
        ASSERT_EQ(system->setOutput(kOutputNoSound), kResultOK);
        ASSERT_EQ(system->setDSPBufferSize(256, 4), kResultOK);
        ASSERT_EQ(system->init(32, 0, nullptr), kResultOK);
        ASSERT_EQ(system->getMasterChannelGroup(&master), kResultOK);
    }
    void TearDown() override
    {
        if (system != nullptr)
            system->release();
    }
    Sound* MakeSound(const std::vector<uint8_t>& file, uint32_t mode = 0, int suggested = 0)
    {
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(file.size());
        info.suggestedsoundtype = suggested;
        Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(file.data()), mode | kModeOpenMemory,
                                      &info, &sound),
                  kResultOK);
        return sound;
    }
    // The master head's output of the last block (stereo interleaved).
    std::vector<float> LastBlock()
    {
        std::vector<float> left(256), right(256), out;
        master->getWaveData(left.data(), 256, 0);
        master->getWaveData(right.data(), 256, 1);
        for (int i = 0; i < 256; ++i)
        {
            out.push_back(left[size_t(i)]);
            out.push_back(right[size_t(i)]);
        }
        return out;
    }
    audiotest::BlockPerUpdateClock outputClock{256, 48000};
    System* system = nullptr;
    ChannelGroup* master = nullptr;
};

// A constant mono 16-bit sound of `frames` frames.
std::vector<uint8_t> ConstantWav(int16_t value, int frames, uint32_t rate = 48000)
{
    audiotest::WavShape shape;
    shape.rate = rate;
    return audiotest::MakeWav(shape, audiotest::Pcm16Bytes(std::vector<int16_t>(size_t(frames), value)));
}

TEST_F(KitFixture, GainsFollowVolumeGroupsAndThePanLaw)
{
    Sound* sound = MakeSound(ConstantWav(16384, 4096)); // 0.5
    ChannelGroup* parent = nullptr;
    ChannelGroup* child = nullptr;
    ASSERT_EQ(system->createChannelGroup("parent", &parent), kResultOK);
    ASSERT_EQ(system->createChannelGroup("child", &child), kResultOK);
    ASSERT_EQ(parent->addGroup(child), kResultOK);
    parent->setVolume(0.5f);
    child->setVolume(0.8f);

    struct Case
    {
        float volume;
        float pan;
        float left;
        float right;
    };
    // left x min(1, 1 - p), right x min(1, 1 + p), times 0.5 x 0.8 of the groups.
    const Case cases[] = {{1.0f, 0.0f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.05f, 0.1f}, {1.0f, -1.0f, 0.2f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(sound, true, &channel), kResultOK);
        channel->setChannelGroup(child);
        channel->setVolume(c.volume);
        channel->setPan(c.pan);
        channel->setPaused(false);
        system->update();
        const std::vector<float> block = LastBlock();
        EXPECT_NEAR(block[10], c.left, 1e-6) << c.volume << " " << c.pan;
        EXPECT_NEAR(block[11], c.right, 1e-6) << c.volume << " " << c.pan;
        float left = 0, right = 0;
        channel->getAudibility(&left, &right);
        EXPECT_NEAR(left, c.left * 2.0f, 1e-6);
        channel->stop();
    }
    // A muted group silences its channels; a paused one holds them where they are.
    Channel* channel = nullptr;
    system->playSound(sound, false, &channel);
    channel->setChannelGroup(child);
    parent->setMute(true);
    system->update();
    EXPECT_EQ(LastBlock()[0], 0.0f);
    parent->setMute(false);
    parent->setPaused(true);
    unsigned int before = 0, after = 0;
    channel->getPosition(&before, kTimeUnitPCM);
    system->update();
    channel->getPosition(&after, kTimeUnitPCM);
    EXPECT_EQ(before, after);
}

// Units added to a group run in the order added: x2 then +1 gives 2x + 1.
Result Double(DSPState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    for (unsigned int i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = in[i] * 2.0f;
    return kResultOK;
}
Result AddOne(DSPState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    for (unsigned int i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = in[i] + 1.0f;
    return kResultOK;
}

TEST_F(KitFixture, GroupUnitsRunInOrderAndRefuseLoops)
{
    Sound* sound = MakeSound(ConstantWav(8192, 4096)); // 0.25
    ChannelGroup* group = nullptr;
    system->createChannelGroup("fx", &group);
    DSPDescription first = {};
    std::snprintf(first.name, sizeof(first.name), "double");
    first.read = &Double;
    DSPDescription second = first;
    std::snprintf(second.name, sizeof(second.name), "add one");
    second.read = &AddOne;
    DSP* a = nullptr;
    DSP* b = nullptr;
    ASSERT_EQ(system->createDSP(&first, &a), kResultOK);
    ASSERT_EQ(system->createDSP(&second, &b), kResultOK);
    ASSERT_EQ(group->addDSP(a, nullptr), kResultOK);
    ASSERT_EQ(group->addDSP(b, nullptr), kResultOK);
    Channel* channel = nullptr;
    system->playSound(sound, false, &channel);
    // A channel joining after the units still passes through both.
    channel->setChannelGroup(group);
    system->update();
    EXPECT_NEAR(LastBlock()[4], 0.25f * 2.0f + 1.0f, 1e-6);
    b->setBypass(true);
    system->update();
    EXPECT_NEAR(LastBlock()[4], 0.5f, 1e-6);

    // The head's input is the last unit; a link back up the chain is refused.
    DSP* head = nullptr;
    group->getDSPHead(&head);
    DSP* below = nullptr;
    head->getInput(0, &below, nullptr);
    EXPECT_EQ(below, b);
    EXPECT_EQ(a->addInput(head, nullptr), kResultDSPConnection);
    EXPECT_EQ(a->addInput(a, nullptr), kResultDSPConnection);
    // A group cannot become its own ancestor.
    ChannelGroup* inner = nullptr;
    system->createChannelGroup("inner", &inner);
    group->addGroup(inner);
    EXPECT_NE(inner->addGroup(group), kResultOK);
}

Result Negate(DSPState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    for (unsigned int i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = -in[i];
    return kResultOK;
}
Result NegativeZero(DSPState*, float*, float* out, unsigned int length, int inChannels, int)
{
    for (unsigned int i = 0; i < length * unsigned(inChannels); ++i)
        out[i] = -0.0f;
    return kResultOK;
}

// A group whose head would only copy its one input (gain 1, mix 1) passes the block on; its
// wave data, and that of the groups above it doing the same, must still be the block the head
// would have held: the input's samples as mixed at 1 (a -0 shows as +0), kept once the input
// is cut off, and silence once the group mixes nothing.
TEST_F(KitFixture, AGroupPassingItsInputThroughShowsThatBlockInItsWaveData)
{
    Sound* sound = MakeSound(ConstantWav(8192, 4096)); // 0.25
    struct Case
    {
        const char* name;
        DSPReadCallback unit; // a user unit in the inner group, or none
        float expected;
    };
    const Case cases[] = {{"the channel alone", nullptr, 0.25f},
                          {"a unit negating it", &Negate, -0.25f},
                          {"a unit writing -0", &NegativeZero, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChannelGroup* outer = nullptr;
        ChannelGroup* inner = nullptr;
        ASSERT_EQ(system->createChannelGroup("outer", &outer), kResultOK);
        ASSERT_EQ(system->createChannelGroup("inner", &inner), kResultOK);
        ASSERT_EQ(outer->addGroup(inner), kResultOK);
        DSP* unit = nullptr;
        if (c.unit != nullptr)
        {
            DSPDescription description = {};
            std::snprintf(description.name, sizeof(description.name), "%s", c.name);
            description.read = c.unit;
            ASSERT_EQ(system->createDSP(&description, &unit), kResultOK);
            ASSERT_EQ(inner->addDSP(unit, nullptr), kResultOK);
        }
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(sound, false, &channel), kResultOK);
        channel->setChannelGroup(inner);
        system->update();
        const auto expectWave = [&](float expected, const char* when)
        {
            for (ChannelGroup* group : {inner, outer, master})
            {
                std::vector<float> wave(256, 1.0f);
                ASSERT_EQ(group->getWaveData(wave.data(), 256, 1), kResultOK);
                for (size_t i : {size_t(0), size_t(100), size_t(255)})
                {
                    EXPECT_EQ(wave[i], expected) << when << ", frame " << i;
                    // A -0 passed on shows as the +0 a copy would have held.
                    EXPECT_FALSE(expected == 0.0f && std::signbit(wave[i])) << when << ", frame " << i;
                }
            }
        };
        expectWave(c.expected, "mixed");
        // Cut off from its channel and its unit (released), the group keeps the block until it
        // mixes another.
        channel->stop();
        if (unit != nullptr)
        {
            ASSERT_EQ(unit->release(), kResultOK);
        }
        expectWave(c.expected, "cut off");
        system->update();
        expectWave(0.0f, "mixed again");
        inner->release();
        outer->release();
    }
}

uint64_t g_PassedFrames = 0;
// Passes its input through and counts the frames it read.
Result PassThroughCounting(DSPState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    std::memcpy(out, in, sizeof(float) * length * unsigned(inChannels));
    g_PassedFrames += length;
    return kResultOK;
}

TEST_F(KitFixture, BlocksInWhichNothingCanSoundAreNotMixed)
{
    g_PassedFrames = 0;
    DSPDescription description = {};
    std::snprintf(description.name, sizeof(description.name), "counting");
    description.read = &PassThroughCounting;
    DSP* counting = nullptr;
    ASSERT_EQ(system->createDSP(&description, &counting), kResultOK);
    uint64_t skipped = 0;
    ASSERT_EQ(counting->setSkippableWhenSilent(true, &skipped), kResultOK);
    ASSERT_EQ(master->addDSP(counting, nullptr), kResultOK);
    auto silence = [&]
    {
        for (float sample : LastBlock())
            if (sample != 0.0f)
                return false;
        return true;
    };
    auto clock = [&]
    {
        uint64_t at = 0;
        system->getDSPClock(&at);
        return at;
    };

    // The first silent block is mixed; after it the unit is left unread, its frames counted.
    for (int i = 0; i < 3; ++i)
        system->update();
    EXPECT_EQ(g_PassedFrames, 256u);
    EXPECT_EQ(skipped, 512u);
    EXPECT_EQ(clock(), 768u);
    EXPECT_TRUE(silence());

    // A sound of 384 frames: its two blocks are mixed, then one silent block, then none.
    Sound* sound = MakeSound(ConstantWav(8192, 384)); // 0.25
    ASSERT_EQ(system->playSound(sound, false, nullptr), kResultOK);
    system->update();
    EXPECT_NEAR(LastBlock()[4], 0.25f, 1e-6);
    system->update();
    EXPECT_NEAR(LastBlock()[2 * 100], 0.25f, 1e-6);
    EXPECT_EQ(LastBlock()[2 * 200], 0.0f);
    system->update();
    EXPECT_TRUE(silence());
    EXPECT_EQ(g_PassedFrames, 4 * 256u);
    system->update();
    EXPECT_EQ(g_PassedFrames, 4 * 256u);
    EXPECT_EQ(g_PassedFrames + skipped, 7 * 256u);
    EXPECT_EQ(clock(), 7 * 256u);

    // A unit that sounds from silence is read every block.
    DSPDescription adding = description;
    adding.read = &AddOne;
    DSP* one = nullptr;
    ASSERT_EQ(system->createDSP(&adding, &one), kResultOK);
    ASSERT_EQ(master->addDSP(one, nullptr), kResultOK);
    for (int i = 0; i < 2; ++i)
    {
        system->update();
        EXPECT_EQ(LastBlock()[6], 1.0f);
    }
    // Bypassed, it no longer sounds: one silent block is mixed, the next is not.
    one->setBypass(true);
    system->update();
    EXPECT_TRUE(silence());
    const uint64_t read = g_PassedFrames;
    system->update();
    EXPECT_EQ(g_PassedFrames, read);
    EXPECT_EQ(clock(), 11 * 256u);

    // An effect of the kit's own rings on after the sound: its repeat two blocks after a
    // silent one is heard. A 1-frame impulse of 0.5 through an echo of 10 ms (480 frames).
    DSP* echo = nullptr;
    ASSERT_EQ(system->createDSPByType(kDSPTypeEcho, &echo), kResultOK);
    for (const auto& [index, value] :
         std::vector<std::pair<int, float>>{{0, 10.0f}, {1, 0.5f}, {3, 1.0f}, {4, 1.0f}})
        echo->setParameter(index, value);
    ASSERT_EQ(master->addDSP(echo, nullptr), kResultOK);
    ASSERT_EQ(system->playSound(MakeSound(ConstantWav(16384, 1)), false, nullptr), kResultOK);
    system->update();
    EXPECT_EQ(LastBlock()[0], 0.5f);
    system->update();
    EXPECT_EQ(LastBlock()[2 * (480 - 256)], 0.5f);
    system->update();
    EXPECT_TRUE(silence());
    system->update();
    EXPECT_EQ(LastBlock()[2 * (960 - 768)], 0.25f);
}

TEST_F(KitFixture, PitchAndFrequencyResampleLinearly)
{
    // A ramp 0, 1000, 2000, ... read at half speed interpolates the midpoints.
    std::vector<int16_t> ramp;
    for (int i = 0; i < 2000; ++i)
        ramp.push_back(int16_t(i * 10));
    audiotest::WavShape shape;
    Sound* sound = MakeSound(audiotest::MakeWav(shape, audiotest::Pcm16Bytes(ramp)));
    ChannelGroup* group = nullptr;
    system->createChannelGroup("slow", &group);
    group->setPitch(0.5f);
    Channel* channel = nullptr;
    system->playSound(sound, false, &channel);
    channel->setChannelGroup(group);
    system->update();
    const std::vector<float> block = LastBlock();
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(block[size_t(i) * 2], float(i) * 5.0f / 32768.0f, 1e-6) << i;
    // Twice the frequency at pitch 0.5 reads every frame.
    channel->setFrequency(96000.0f);
    system->update();
    unsigned int position = 0;
    channel->getPosition(&position, kTimeUnitPCM);
    EXPECT_EQ(position, 128u + 256u);
}

// A voice is resampled a block at a time, most frames without the loop's tests: every output
// frame must still be the one a frame-by-frame linear interpolation gives, bit for bit, across
// loop ends, loop counts, the sound's last frame and steps above one frame.
TEST_F(KitFixture, BlockResamplingEqualsAFrameByFrameInterpolation)
{
    struct Case
    {
        const char* name;
        int channels;
        bool asFloat;
        double pitch;
        bool loop;
        unsigned int loopStart, loopEnd; // 0, 0: the whole sound
        int loopCount;
    };
    const Case cases[] = {
        {"mono 16-bit, slower, to its end", 1, false, 0.37, false, 0, 0, -1},
        {"mono 16-bit, faster than a frame a frame, looping whole", 1, false, 1.93, true, 0, 0, -1},
        {"stereo 16-bit, loop points inside the sound", 2, false, 0.71, true, 100, 357, -1},
        {"mono float, a loop of one frame", 1, true, 0.5, true, 200, 200, -1},
        {"stereo float, two passes then on to the end", 2, true, 1.17, true, 50, 700, 2},
        {"mono 16-bit, a step of exactly one frame", 1, false, 1.0, true, 3, 977, -1},
    };
    const int kFrames = 1000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Samples that differ everywhere, so that a wrong neighbour shows.
        std::vector<float> values(size_t(kFrames) * c.channels);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(int((i * 7919u) % 2001u) - 1000) / 1024.0f;
        audiotest::WavShape shape;
        shape.channels = uint16_t(c.channels);
        std::vector<uint8_t> bytes;
        if (c.asFloat)
        {
            shape.tag = 3;
            shape.bits = 32;
            for (float v : values)
                audiotest::Put(bytes, &v, 4);
        }
        else
        {
            for (float& v : values)
            {
                const int16_t q = int16_t(v * 32000.0f);
                audiotest::Put(bytes, &q, 2);
                v = float(q) * (1.0f / 32768.0f);
            }
        }
        Sound* sound = MakeSound(audiotest::MakeWav(shape, bytes));
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(sound, true, &channel), kResultOK);
        const unsigned int loopEnd = c.loopEnd != 0 ? c.loopEnd : kFrames - 1;
        if (c.loop)
        {
            channel->setMode(kModeLoopNormal);
            ASSERT_EQ(channel->setLoopPoints(c.loopStart, kTimeUnitPCM, loopEnd, kTimeUnitPCM), kResultOK);
            channel->setLoopCount(c.loopCount);
        }
        channel->setFrequency(float(48000.0 * c.pitch));
        float frequency = 0.0f;
        channel->getFrequency(&frequency);
        const double step = double(frequency) / 48000.0;
        channel->setPaused(false);

        // The frame-by-frame model: the position in double precision, the loop tested each frame.
        double position = 0.0;
        int loopCount = c.loopCount;
        bool ended = false;
        for (int block = 0; block < 12; ++block)
        {
            system->update();
            const std::vector<float> out = LastBlock();
            for (size_t f = 0; f < 256; ++f)
            {
                float expected[2] = {0.0f, 0.0f};
                if (!ended)
                {
                    const bool looping = c.loop && loopCount != 0;
                    const size_t index = size_t(position);
                    const float fraction = float(position - double(index));
                    size_t next = index + 1;
                    if (looping && index == loopEnd)
                        next = c.loopStart;
                    else if (next >= size_t(kFrames))
                        next = index;
                    for (int s = 0; s < c.channels; ++s)
                    {
                        const float a = values[index * c.channels + s];
                        const float b = values[next * c.channels + s];
                        const float v = fraction == 0.0f ? a : a + (b - a) * fraction;
                        if (c.channels == 1)
                        {
                            expected[0] += v;
                            expected[1] += v;
                        }
                        else
                            expected[s] += v;
                    }
                    position += step;
                    if (looping && position >= double(loopEnd) + 1.0)
                    {
                        position =
                            std::max(double(c.loopStart), position - double(loopEnd - c.loopStart + 1));
                        if (loopCount > 0)
                            --loopCount;
                    }
                    else if (position >= double(kFrames))
                        ended = true;
                }
                ASSERT_EQ(out[f * 2], expected[0]) << "block " << block << " frame " << f;
                ASSERT_EQ(out[f * 2 + 1], expected[1]) << "block " << block << " frame " << f;
            }
        }
        channel->stop();
    }
}

Result g_EndCalls = 0;
Result CountEnd(Channel*, int type, void*, void*)
{
    if (type == kChannelCallbackEnd)
        ++g_EndCalls;
    return kResultOK;
}

TEST_F(KitFixture, ChannelsEndInsideUpdateAndLoopByCount)
{
    Sound* sound = MakeSound(ConstantWav(1000, 300));
    Channel* once = nullptr;
    system->playSound(sound, false, &once);
    once->setCallback(&CountEnd);
    g_EndCalls = 0;
    system->update(); // 256 frames
    EXPECT_EQ(g_EndCalls, 0);
    bool playing = false;
    once->isPlaying(&playing);
    EXPECT_TRUE(playing);
    system->update(); // ends at frame 300
    EXPECT_EQ(g_EndCalls, 1);
    EXPECT_EQ(once->isPlaying(&playing), kResultInvalidHandle);
    EXPECT_FALSE(playing);
    EXPECT_EQ(once->setVolume(0.5f), kResultInvalidHandle);

    // Looping twice more plays 3 x 300 frames.
    sound->setMode(kModeLoopNormal);
    Channel* looped = nullptr;
    system->playSound(sound, false, &looped);
    looped->setLoopCount(2);
    looped->setCallback(&CountEnd);
    for (int i = 0; i < 3; ++i)
        system->update();
    looped->isPlaying(&playing);
    EXPECT_TRUE(playing); // 768 < 900
    system->update();
    EXPECT_EQ(g_EndCalls, 2);
}

// A DSP-clock end stops the channel at that output frame, in the block it falls in, whatever
// block holds the start; an end at or before the start, or already past, plays nothing. Each
// row plays from the clock `base`, a block boundary, and mixes three blocks; clocks are from it.
TEST_F(KitFixture, ADSPClockEndStopsTheChannelAtItsFrame)
{
    enum Shape
    {
        kLong,  // 4096 frames
        kShort, // 300 frames
        kLoop   // 100 frames, looping
    };
    struct Case
    {
        const char* name;
        Shape shape;
        int64_t start; // 0: at once
        int64_t end;
        int64_t heardTo; // heard from the start (or 0) to here; the channel plays until then
    };
    const Case cases[] = {
        {"end inside the first block", kLong, 0, 100, 100},
        {"end two blocks later", kLong, 0, 644, 644},
        {"end on a block boundary", kLong, 0, 512, 512},
        {"start and end in one block", kLong, 344, 444, 444},
        {"start in one block, end in the next", kLong, 144, 304, 304},
        {"end of a looping sound", kLoop, 0, 394, 394},
        {"end after the sound's own end", kShort, 0, 744, 300},
        {"end before the start", kLong, 444, 344, 0},
        {"end at the start", kLong, 344, 344, 0},
        {"end already past", kLong, 0, -100, 0},
    };
    Sound* sounds[] = {MakeSound(ConstantWav(16384, 4096)), MakeSound(ConstantWav(16384, 300)),
                       MakeSound(ConstantWav(16384, 100), kModeLoopNormal)};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        system->update(); // a silent block: the rows start past clock 0
        uint64_t base = 0;
        system->getDSPClock(&base);
        Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(sounds[c.shape], true, &channel), kResultOK);
        channel->setCallback(&CountEnd);
        if (c.start != 0)
            channel->setDelay(kDelayTypeDSPClockStart, 0, unsigned(int64_t(base) + c.start));
        channel->setDelay(kDelayTypeDSPClockEnd, 0, unsigned(int64_t(base) + c.end));
        channel->setPaused(false);
        g_EndCalls = 0;
        for (int64_t blockStart = 0; blockStart < 768; blockStart += 256)
        {
            system->update();
            const std::vector<float> block = LastBlock();
            for (int64_t frame = blockStart; frame < blockStart + 256; ++frame)
            {
                const float expected = frame >= c.start && frame < c.heardTo ? 0.5f : 0.0f;
                ASSERT_NEAR(block[size_t(frame - blockStart) * 2], expected, 1e-6) << "frame " << frame;
            }
            bool playing = false;
            channel->isPlaying(&playing);
            EXPECT_EQ(playing, blockStart + 256 < c.heardTo) << "after the block at " << blockStart;
        }
        EXPECT_EQ(g_EndCalls, 1);
    }
}

// A channel that ends inside a block leaves the graph only after the block: the channels
// mixed after it in the same group still play in that block.
TEST_F(KitFixture, AChannelEndingMidBlockKeepsTheOthersInTheMix)
{
    Sound* shortSound = MakeSound(ConstantWav(3277, 100));  // 0.1, ends at frame 100
    Sound* longSound = MakeSound(ConstantWav(16384, 4096)); // 0.5
    Channel* first = nullptr;
    Channel* second = nullptr;
    Channel* third = nullptr;
    system->playSound(shortSound, false, &first);
    system->playSound(shortSound, false, &second);
    system->playSound(longSound, false, &third);
    system->update();
    const std::vector<float> block = LastBlock();
    EXPECT_NEAR(block[2 * 50], 0.1f + 0.1f + 0.5f, 1e-4);
    EXPECT_NEAR(block[2 * 200], 0.5f, 1e-6);
    int playing = 0;
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1);
    system->update();
    EXPECT_NEAR(LastBlock()[0], 0.5f, 1e-6);
}

TEST_F(KitFixture, RealVoicesArePickedByPriority)
{
    System* small = nullptr;
    ASSERT_EQ(System_Create(&small), kResultOK);
    small->setOutput(kOutputNoSound);
    small->setDSPBufferSize(256, 4); // the fixture's clock moves blocks of 256 frames
    small->setSoftwareChannels(1);
    ASSERT_EQ(small->init(4, 0, nullptr), kResultOK);
    CreateSoundExInfo info = {};
    const std::vector<uint8_t> file = ConstantWav(16384, 4096);
    info.length = unsigned(file.size());
    Sound* sound = nullptr;
    small->createSound(reinterpret_cast<const char*>(file.data()), kModeOpenMemory, &info, &sound);
    Channel* low = nullptr;
    Channel* high = nullptr;
    small->playSound(sound, false, &low);
    small->playSound(sound, false, &high);
    low->setPriority(200);
    high->setPriority(10);
    high->setVolume(0.5f);
    small->update();
    ChannelGroup* group = nullptr;
    small->getMasterChannelGroup(&group);
    float value = 0;
    group->getWaveData(&value, 1, 0);
    EXPECT_NEAR(value, 0.25f, 1e-6); // only the important one
    // More channels than the system has: no free channel.
    Channel* extra = nullptr;
    small->playSound(sound, false, &extra);
    small->playSound(sound, false, &extra);
    EXPECT_EQ(small->playSound(sound, false, &extra), kResultNoFreeChannel);
    small->release();
}

float g_Rolloff = 1.0f;
float g_LastDistance = -1.0f;
float Rolloff(Channel*, float distance)
{
    g_LastDistance = distance;
    return g_Rolloff;
}

TEST_F(KitFixture, ThreeDPanRolloffAndDoppler)
{
    Sound* sound = MakeSound(ConstantWav(16384, 48000), kMode3D);
    system->set3DRolloffCallback(&Rolloff);
    const Vector origin = {0, 0, 0}, forward = {0, 0, 1}, up = {0, 1, 0}, still = {0, 0, 0};
    system->set3DListenerAttributes(0, &origin, &still, &forward, &up);
    Channel* channel = nullptr;
    system->playSound(sound, false, &channel);
    float level = 0;
    channel->get3DPanLevel(&level);
    EXPECT_EQ(level, 1.0f);
    // Straight to the right at distance 4, roll-off 0.25: only the right side, a quarter.
    const Vector right = {4, 0, 0};
    channel->set3DAttributes(&right, &still);
    g_Rolloff = 0.25f;
    system->update(); // works out the 3D values
    system->update();
    std::vector<float> block = LastBlock();
    EXPECT_EQ(g_LastDistance, 4.0f);
    EXPECT_NEAR(block[0], 0.0f, 1e-6);
    EXPECT_NEAR(block[1], 0.5f * 0.25f, 1e-6);
    // Half the pan level: the 2D pan 0 and the 3D pan 1 blend to 0.5; roll-off counts half.
    channel->set3DPanLevel(0.5f);
    system->update();
    system->update();
    block = LastBlock();
    const float gain = 0.5f * (1.0f + 0.5f * (0.25f - 1.0f));
    EXPECT_NEAR(block[0], gain * 0.5f, 1e-6);
    EXPECT_NEAR(block[1], gain, 1e-6);

    // A source at rest plays at its frequency; one coming at 34 units/s plays 340/306 faster.
    channel->set3DPanLevel(1.0f);
    g_Rolloff = 1.0f;
    unsigned int start = 0, end = 0;
    system->update();
    channel->getPosition(&start, kTimeUnitPCM);
    system->update();
    channel->getPosition(&end, kTimeUnitPCM);
    EXPECT_EQ(end - start, 256u);
    const Vector toward = {-34, 0, 0};
    channel->set3DAttributes(&right, &toward);
    system->update();
    channel->getPosition(&start, kTimeUnitPCM);
    system->update();
    channel->getPosition(&end, kTimeUnitPCM);
    EXPECT_NEAR(double(end - start), 256.0 * 340.0 / 306.0, 1.0);
    // The channel's Doppler level 0 removes the shift.
    channel->set3DDopplerLevel(0.0f);
    system->update();
    channel->getPosition(&start, kTimeUnitPCM);
    system->update();
    channel->getPosition(&end, kTimeUnitPCM);
    EXPECT_EQ(end - start, 256u);
}

// An update works out the 3D values of the channels that play in 3D, and of a channel that
// played in 3D until those values are back to the 2D ones; 2D voices cost it nothing each.
TEST_F(KitFixture, AnUpdateWorksOutTheThreeDValuesOfThreeDChannelsOnly)
{
    Sound* flat = MakeSound(ConstantWav(16384, 48000));
    Sound* spatial = MakeSound(ConstantWav(16384, 48000), kMode3D);
    system->set3DRolloffCallback(&Rolloff);
    const Vector origin = {0, 0, 0}, forward = {0, 0, 1}, up = {0, 1, 0}, still = {0, 0, 0};
    system->set3DListenerAttributes(0, &origin, &still, &forward, &up);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(system->playSound(flat, false, nullptr), kResultOK);
    uint64_t& work = system->m_Impl->work3DCount;
    const auto workOver = [&](int updates)
    {
        const uint64_t before = work;
        for (int i = 0; i < updates; ++i)
            system->update();
        return work - before;
    };
    EXPECT_EQ(workOver(10), 0u) << "16 2D voices";
    // A 3D voice coming at 34 units/s from the right at a quarter of the level: worked out
    // every update.
    Channel* moving = nullptr;
    ASSERT_EQ(system->playSound(spatial, false, &moving), kResultOK);
    const Vector right = {4, 0, 0}, toward = {-34, 0, 0};
    moving->set3DAttributes(&right, &toward);
    g_Rolloff = 0.25f;
    EXPECT_EQ(workOver(10), 10u) << "one 3D voice";
    float left = 0, rightGain = 0;
    moving->getAudibility(&left, &rightGain);
    EXPECT_EQ(left, 0.0f);
    EXPECT_NEAR(rightGain, 0.25f, 1e-6);
    // Back to 2D: one more update sets it back (gains of a centred 2D voice, no Doppler), then
    // it costs nothing again.
    moving->setMode(kMode2D);
    EXPECT_EQ(workOver(10), 1u) << "back to 2D";
    moving->getAudibility(&left, &rightGain);
    EXPECT_EQ(left, 1.0f);
    EXPECT_EQ(rightGain, 1.0f);
    unsigned int start = 0, end = 0;
    moving->getPosition(&start, kTimeUnitPCM);
    system->update();
    moving->getPosition(&end, kTimeUnitPCM);
    EXPECT_EQ(end - start, 256u);
    // A pan level set on a 2D voice makes it a 3D one again.
    moving->set3DPanLevel(0.5f);
    EXPECT_EQ(workOver(3), 3u) << "a pan level of 0.5";
    g_Rolloff = 1.0f;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t At32(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The WAV writer's clock in the tests: the frames of 44100 Hz sound that have passed, set by the
// test (half a frame more, so that no rounding takes a frame away).
double g_WavFrames = 0;
double WavTestClock()
{
    return (g_WavFrames + 0.5) / 44100.0;
}

struct WavRun
{
    char folder[32] = "/tmp/zelva-audiokit-XXXXXX";
    std::string path;
    System* system = nullptr;

    bool Start()
    {
        if (mkdtemp(folder) == nullptr)
            return false;
        path = std::string(folder) + "/out.wav";
        setenv("ZELVA_AUDIO_OUTPUT", ("wav:" + path).c_str(), 1);
        g_WavFrames = 0;
        SetWavClock(&WavTestClock);
        return System_Create(&system) == kResultOK &&
               system->setSoftwareFormat(44100, kFormatPCMFloat, 0, 8, 1) == kResultOK &&
               system->init(16, 0, nullptr) == kResultOK;
    }
    ~WavRun()
    {
        if (system != nullptr)
            system->release();
        SetWavClock(nullptr);
        unsetenv("ZELVA_AUDIO_OUTPUT");
        std::remove(path.c_str());
        rmdir(folder);
    }
};

TEST(AudioKitWavWriter, MonoSoundAtHalfVolumeFromItsDSPClockStart)
{
    WavRun run;
    ASSERT_TRUE(run.Start());
    System* system = run.system;
    int drivers = 0;
    system->getNumDrivers(&drivers);
    EXPECT_EQ(drivers, 1);

    std::vector<int16_t> samples;
    for (int i = 0; i < 3000; ++i)
        samples.push_back(int16_t((i * 7919) % 65536 - 32768));
    audiotest::WavShape shape;
    shape.rate = 44100;
    const std::vector<uint8_t> file = audiotest::MakeWav(shape, audiotest::Pcm16Bytes(samples));
    CreateSoundExInfo info = {};
    info.length = unsigned(file.size());
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(file.data()), kModeOpenMemory, &info, &sound),
              kResultOK);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, true, &channel), kResultOK);
    channel->setVolume(0.5f);
    channel->setPan(0.0f);
    const uint64_t start = 1500;
    channel->setDelay(start);
    channel->setPaused(false);
    const int updates = 5; // 1024 frames of time between updates
    for (int i = 0; i < updates; ++i)
    {
        g_WavFrames += 1024;
        system->update();
    }
    uint64_t clock = 0;
    system->getDSPClock(&clock);
    EXPECT_EQ(clock, uint64_t(updates) * 1024u);

    // The header is valid after every block, while the run goes on: the float format's
    // extension size and the fact chunk with the frame count.
    const std::vector<uint8_t> bytes = ReadFile(run.path);
    const size_t frames = size_t(updates) * 1024u;
    ASSERT_EQ(bytes.size(), 58u + frames * 2u * 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(At32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(At32(bytes, 16), 18u);
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 3); // float
    EXPECT_EQ(bytes[22] | bytes[23] << 8, 2); // stereo
    EXPECT_EQ(At32(bytes, 24), 44100u);
    EXPECT_EQ(At32(bytes, 28), 44100u * 8u);
    EXPECT_EQ(bytes[32] | bytes[33] << 8, 8);  // frame bytes
    EXPECT_EQ(bytes[34] | bytes[35] << 8, 32); // bits
    EXPECT_EQ(bytes[36] | bytes[37] << 8, 0);  // no extension
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "fact");
    EXPECT_EQ(At32(bytes, 42), 4u);
    EXPECT_EQ(At32(bytes, 46), frames);
    EXPECT_EQ(std::string(bytes.begin() + 50, bytes.begin() + 54), "data");
    EXPECT_EQ(At32(bytes, 54), bytes.size() - 58);
    // The samples start at byte 58, which is no float's alignment: copied out.
    std::vector<float> mixed(frames * 2);
    std::memcpy(mixed.data(), bytes.data() + 58, mixed.size() * sizeof(float));
    for (size_t frame = 0; frame < frames; ++frame)
    {
        float expected = 0.0f;
        if (frame >= start && frame - start < samples.size())
            expected = float(samples[frame - start]) * std::ldexp(1.0f, -15) * 0.5f;
        ASSERT_NEAR(mixed[frame * 2], expected, 1e-6) << frame;
        ASSERT_NEAR(mixed[frame * 2 + 1], expected, 1e-6) << frame;
    }
}

// A looping sound scheduled to start and end inside blocks of 1024 frames: the file holds it
// from the start frame up to the frame before the end, and silence on both sides.
TEST(AudioKitWavWriter, AScheduledEndStopsTheWrittenSoundAtItsFrame)
{
    WavRun run;
    ASSERT_TRUE(run.Start());
    System* system = run.system;
    std::vector<int16_t> samples;
    for (int i = 0; i < 441; ++i)
        samples.push_back(int16_t(1000 + i * 50));
    audiotest::WavShape shape;
    shape.rate = 44100;
    const std::vector<uint8_t> file = audiotest::MakeWav(shape, audiotest::Pcm16Bytes(samples));
    CreateSoundExInfo info = {};
    info.length = unsigned(file.size());
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(file.data()),
                                  kModeOpenMemory | kModeLoopNormal, &info, &sound),
              kResultOK);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, true, &channel), kResultOK);
    const uint64_t start = 700, end = 3001;
    channel->setDelay(kDelayTypeDSPClockStart, 0, unsigned(start));
    channel->setDelay(kDelayTypeDSPClockEnd, 0, unsigned(end));
    channel->setPaused(false);
    const size_t frames = 4 * 1024;
    for (uint64_t clock = 0; clock < frames; system->getDSPClock(&clock))
    {
        g_WavFrames += 1024;
        system->update();
    }
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
    const std::vector<uint8_t> bytes = ReadFile(run.path);
    ASSERT_GE(bytes.size(), 58u + frames * 2u * 4u);
    std::vector<float> mixed(frames * 2);
    std::memcpy(mixed.data(), bytes.data() + 58, mixed.size() * sizeof(float));
    for (size_t frame = 0; frame < frames; ++frame)
    {
        const float expected = frame >= start && frame < end
                                   ? float(samples[(frame - start) % samples.size()]) * std::ldexp(1.0f, -15)
                                   : 0.0f;
        ASSERT_NEAR(mixed[frame * 2], expected, 1e-6) << frame;
    }
}

TEST(AudioKitWavWriter, TheSoundWrittenKeepsPaceWithTheClockNotWithTheUpdates)
{
    WavRun run;
    ASSERT_TRUE(run.Start());
    // Frames of time passed before each update, and the blocks written by then: never more
    // than the time allows, never a whole block less.
    struct Step
    {
        double passed;
        uint64_t blocks;
    };
    const Step steps[] = {
        {0, 0},       // updates faster than the sound: nothing due yet
        {1023, 0},    //
        {1, 1},       // one block's time in all
        {100, 1},     //
        {3000, 4},    // a slow frame: three more blocks at once (4123 frames of time)
        {0, 4},       //
        {44100, 47},  // a second later (48223 frames of time)
        {200000, 242} // a stall of several seconds is made up for
    };
    uint64_t clock = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&step - steps));
        g_WavFrames += step.passed;
        run.system->update();
        run.system->getDSPClock(&clock);
        EXPECT_EQ(clock, step.blocks * 1024u) << "after " << g_WavFrames << " frames of time";
        EXPECT_LE(double(clock), g_WavFrames);
        EXPECT_GT(double(clock) + 1024, g_WavFrames);
    }
    EXPECT_EQ(ReadFile(run.path).size(), 58u + clock * 8u);
}

// The no-sound output stands for a device: its DSP clock follows the time passed since it
// opened, not the updates. Updates faster than a block mix nothing until a block's time has
// passed (a player at a thousand frames a second mixes about 43 blocks a second at 44.1 kHz,
// not a thousand); slow ones mix the blocks they fell behind, at most a second's worth at
// once after a stall, the rest in the next updates.
TEST(AudioKitOutputs, TheNoSoundOutputKeepsUpWithItsClock)
{
    g_WavFrames = 0;
    SetWavClock(&WavTestClock);
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kResultOK);
    ASSERT_EQ(system->setOutput(kOutputNoSound), kResultOK);
    ASSERT_EQ(system->setDSPBufferSize(1024, 4), kResultOK);
    ASSERT_EQ(system->setSoftwareFormat(44100, kFormatPCMFloat, 0, 8, 1), kResultOK);
    ASSERT_EQ(system->init(8, 0, nullptr), kResultOK);
    struct Step
    {
        const char* name;
        double passed; // frames of time before each update
        int updates;
        uint64_t blocks; // mixed by then
    };
    const Step steps[] = {
        {"an update at once", 0, 1, 0},
        {"less than a block's time", 1000, 1, 0},
        {"a block's time in all", 24, 1, 1},
        {"a slow frame (6524 frames of time)", 5500, 1, 6},
        {"an update at once again", 0, 1, 6},
        // A thousand updates a second for a second (50624 frames of time).
        {"a thousand updates a second", 44.1, 1000, 49},
        // Ten seconds (491624 frames of time): a second's worth, 43 blocks, each update.
        {"a stall", 441000, 1, 92},
        {"catching up", 0, 1, 135},
        {"caught up after the stall", 0, 9, 480},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        for (int i = 0; i < step.updates; ++i)
        {
            g_WavFrames += step.passed;
            EXPECT_EQ(system->update(), kResultOK);
        }
        uint64_t clock = 0;
        system->getDSPClock(&clock);
        EXPECT_EQ(clock, step.blocks * 1024u);
        EXPECT_LE(double(clock), g_WavFrames);
    }
    system->release();
    SetWavClock(nullptr);
}

void RecordDiagnostic(const char* message)
{
    g_Diagnostics.push_back(message);
}

// The WAV output takes only a regular file: a pipe (with a reader or without one, which would
// block the open for ever) or a device is refused at once with one diagnostic and left as it
// was; the system's start-up then reports the output's failure.
TEST(AudioKitWavWriter, APipeOrADeviceIsRefusedAtOnceWithOneDiagnostic)
{
    char folder[] = "/tmp/zelva-audiokit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader that never reads: before, the writer opened the pipe and wrote its header there.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_NE(reader, -1);
    SetDiagnosticCallback(&RecordDiagnostic);
    const struct
    {
        const char* name;
        std::string path;
        const char* said;
    } cases[] = {
        {"a pipe with a reader", fifo, "is not a regular file"},
        {"a device", "/dev/null", "is not a regular file"},
        {"a folder", folder, "cannot be opened"},
        {"a pipe without a reader", fifo, "cannot be opened"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "a pipe without a reader")
            close(reader);
        g_Diagnostics.clear();
        setenv("ZELVA_AUDIO_OUTPUT", ("wav:" + c.path).c_str(), 1);
        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), kResultOK);
        ASSERT_EQ(system->setSoftwareFormat(44100, kFormatPCMFloat, 0, 8, 1), kResultOK);
        const Result started = system->init(16, 0, nullptr);
        system->release();
        ASSERT_EQ(started, kResultOutputInit);
        ASSERT_EQ(g_Diagnostics.size(), 1u);
        EXPECT_NE(g_Diagnostics[0].find(c.said), std::string::npos) << g_Diagnostics[0];
        EXPECT_NE(g_Diagnostics[0].find(c.path), std::string::npos) << g_Diagnostics[0];
        struct stat info;
        ASSERT_EQ(stat(c.path.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
    }
    SetDiagnosticCallback(nullptr);
    unsetenv("ZELVA_AUDIO_OUTPUT");
    unlink(fifo.c_str());
    rmdir(folder);
}

// A file-size limit (as a full disk would) cuts a block short: the file ends on the last whole
// block, its header counts exactly that, and the output says so once and writes no more.
TEST(AudioKitWavWriter, AShortWriteEndsTheFileOnAWholeBlockAndIsSaidOnce)
{
    const size_t kBlockBytes = 1024 * 2 * 4; // a block of 1024 stereo float frames
    const struct
    {
        const char* name;
        rlim_t limit;
        size_t blocks; // the whole blocks the file keeps
        bool opens;
    } cases[] = {
        {"inside the fifth block", 58 + 4 * kBlockBytes + 1000, 4, true},
        {"at the end of the third block", 58 + 3 * kBlockBytes, 3, true},
        {"inside the header", 30, 0, false},
    };
    SetDiagnosticCallback(&RecordDiagnostic);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Diagnostics.clear();
        std::vector<uint8_t> bytes;
        {
            WavRun run;
            testlimits::ScopedFileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.IsSet());
            const bool started = run.Start();
            EXPECT_EQ(started, c.opens);
            if (started)
                for (int i = 0; i < 8; ++i)
                {
                    g_WavFrames += 1024;
                    run.system->update();
                }
            limit.Restore();
            bytes = ReadFile(run.path);
        }
        EXPECT_EQ(g_Diagnostics.size(), 1u);
        const std::string said = g_Diagnostics.empty() ? std::string() : g_Diagnostics[0];
        EXPECT_NE(said.find("File too large"), std::string::npos) << said;
        if (!c.opens)
            continue;
        EXPECT_NE(said.find(std::to_string(c.blocks * 1024) + " frames"), std::string::npos) << said;
        ASSERT_EQ(bytes.size(), 58 + c.blocks * kBlockBytes);
        EXPECT_EQ(At32(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(At32(bytes, 46), c.blocks * 1024);
        EXPECT_EQ(At32(bytes, 54), c.blocks * kBlockBytes);
    }
    SetDiagnosticCallback(nullptr);
}

// Only a new or empty file or an earlier WAV output is replaced: a file of other contents (the
// game's data named by mistake, by name or by a hard link) or a symbolic link is left whole.
TEST(AudioKitWavWriter, OnlyANewOrEmptyFileOrAnEarlierWavIsReplaced)
{
    char folder[] = "/tmp/zelva-audiokit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string data = std::string(folder) + "/mainData";
    const auto write = [](const std::string& path, const std::string& bytes)
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    };
    const auto read = [](const std::string& path)
    {
        const std::vector<uint8_t> bytes = ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string gameData = "serialized game data, not sound";
    write(data, gameData);
    enum Kind
    {
        kNew,
        kEmpty,
        kEarlierWav,
        kOtherContents,
        kHardLink,
        kSymbolicLink
    };
    const struct
    {
        const char* name;
        Kind kind;
        bool replaced;
    } cases[] = {
        {"a new file", kNew, true},
        {"an empty file", kEmpty, true},
        {"an earlier WAV output", kEarlierWav, true},
        {"the game's data", kOtherContents, false},
        {"a hard link to the game's data", kHardLink, false},
        {"a symbolic link to the game's data", kSymbolicLink, false},
    };
    SetDiagnosticCallback(&RecordDiagnostic);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(folder) + "/out" + std::to_string(&c - cases) + ".wav";
        switch (c.kind)
        {
        case kNew:
            break;
        case kEmpty:
            write(path, "");
            break;
        case kEarlierWav:
            write(path, std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(28, '\0'));
            break;
        case kOtherContents:
            write(path, gameData);
            break;
        case kHardLink:
            ASSERT_EQ(link(data.c_str(), path.c_str()), 0);
            break;
        case kSymbolicLink:
            ASSERT_EQ(symlink(data.c_str(), path.c_str()), 0);
            break;
        }
        g_Diagnostics.clear();
        setenv("ZELVA_AUDIO_OUTPUT", ("wav:" + path).c_str(), 1);
        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), kResultOK);
        ASSERT_EQ(system->setSoftwareFormat(44100, kFormatPCMFloat, 0, 8, 1), kResultOK);
        const Result started = system->init(16, 0, nullptr);
        system->release();
        EXPECT_EQ(started == kResultOK, c.replaced);
        EXPECT_EQ(g_Diagnostics.size(), c.replaced ? 0u : 1u);
        if (c.replaced)
            EXPECT_EQ(read(path).substr(0, 4), "RIFF");
        else if (c.kind == kOtherContents)
            EXPECT_EQ(read(path), gameData);
        EXPECT_EQ(read(data), gameData);
        unlink(path.c_str());
    }
    SetDiagnosticCallback(nullptr);
    unsetenv("ZELVA_AUDIO_OUTPUT");
    unlink(data.c_str());
    rmdir(folder);
}

TEST(AudioKitOutputs, TheEnvironmentChoosesTheOutput)
{
    SetDiagnosticCallback(&RecordDiagnostic);
    struct Case
    {
        const char* value; // null: unset
        int type;
        bool warns;
    };
    const Case cases[] = {{nullptr, kOutputSDL, false},
                          {"", kOutputSDL, false},
                          {"sdl", kOutputSDL, false},
                          {"none", kOutputNoSound, false},
                          {"wav:/tmp/x.wav", kOutputWavWriter, false},
                          {"wav:", kOutputNoSound, true},
                          {"speakers", kOutputNoSound, true}};
    for (const Case& c : cases)
    {
        if (c.value != nullptr)
            setenv("ZELVA_AUDIO_OUTPUT", c.value, 1);
        else
            unsetenv("ZELVA_AUDIO_OUTPUT");
        g_Diagnostics.clear();
        std::string path;
        EXPECT_EQ(OutputTypeFromEnvironment(&path), c.type) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(g_Diagnostics.size(), c.warns ? 1u : 0u) << (c.value ? c.value : "(unset)");
    }
    // "none" has no drivers at all: init refuses until the no-sound output is chosen.
    setenv("ZELVA_AUDIO_OUTPUT", "none", 1);
    System* system = nullptr;
    System_Create(&system);
    int drivers = -1;
    system->getNumDrivers(&drivers);
    EXPECT_EQ(drivers, 0);
    // The program's log says why there is no sound.
    char reason[128] = "?";
    EXPECT_EQ(system->getNoDriverReason(reason, sizeof(reason)), kResultOK);
    EXPECT_STREQ(reason, "ZELVA_AUDIO_OUTPUT is \"none\"");
    EXPECT_EQ(system->update(), kResultNotInitialised);
    EXPECT_NE(system->init(8, 0, nullptr), kResultOK);
    EXPECT_EQ(system->setOutput(kOutputNoSound), kResultOK);
    system->getNumDrivers(&drivers);
    EXPECT_EQ(drivers, 1);
    system->getNoDriverReason(reason, sizeof(reason));
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(system->init(8, 0, nullptr), kResultOK);
    EXPECT_EQ(system->setOutput(kOutputSDL), kResultAlreadyInitialised);
    EXPECT_EQ(system->update(), kResultOK);
    system->release();
    unsetenv("ZELVA_AUDIO_OUTPUT");
    SetDiagnosticCallback(nullptr);
    EXPECT_STREQ(ResultText(12345), "Unknown error.");
}

// A dropped SDL output leaves SDL's audio started (stopping it waits for SDL's device thread);
// the next SDL output stops it before starting afresh, so it reads SDL's settings anew, and the
// system's release stops what is left: nothing stays started after the release.
TEST(AudioKitOutputs, ADroppedSDLOutputStopsSDLsAudioLaterButBeforeTheNextStart)
{
    struct Case
    {
        const char* name;
        const char* nextDriver; // null: no second SDL output before the release
    };
    const Case cases[] = {{"dropped, then released", nullptr},
                          {"dropped, then another driver chosen", "disk"},
                          {"dropped, then the same driver again", "dummy"}};
    unsetenv("ZELVA_AUDIO_OUTPUT");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), kResultOK);
        int drivers = -1;
        ASSERT_EQ(system->getNumDrivers(&drivers), kResultOK); // the start-up's probe
        ASSERT_NE(SDL_GetCurrentAudioDriver(), nullptr);
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
        ASSERT_EQ(system->setOutput(kOutputNoSound), kResultOK);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the stop is deferred";
        if (c.nextDriver != nullptr)
        {
            setenv("SDL_AUDIODRIVER", c.nextDriver, 1);
            ASSERT_EQ(system->setOutput(kOutputSDL), kResultOK);
            ASSERT_EQ(system->getNumDrivers(&drivers), kResultOK);
            ASSERT_NE(SDL_GetCurrentAudioDriver(), nullptr);
            EXPECT_STREQ(SDL_GetCurrentAudioDriver(), c.nextDriver);
            // One start stands: the dropped output's was stopped before this one's.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
            SDL_InitSubSystem(SDL_INIT_AUDIO);
        }
        unsetenv("SDL_AUDIODRIVER");
        system->release();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
}

namespace
{
// The start-ahead thread's hook for the rows that make the output (or the end) first: the
// start waits until something waits for it.
std::atomic<int> g_StartsHeld{0};
std::atomic<int> g_StartsAwaited{0};
void HoldTheStartUntilAwaited()
{
    ++g_StartsHeld;
    if (WaitUntilSDLAudioAheadIsAwaitedForTests())
        ++g_StartsAwaited;
}

// What an SDL output says of its drivers: the count, and the reason when there is none.
struct SDLOutputView
{
    int drivers = -1;
    std::string reason;
};
SDLOutputView ViewFirstSDLOutput(System* system)
{
    SDLOutputView view;
    EXPECT_EQ(system->getNumDrivers(&view.drivers), kResultOK);
    char reason[256] = "";
    EXPECT_EQ(system->getNoDriverReason(reason, sizeof(reason)), kResultOK);
    view.reason = reason;
    return view;
}
} // namespace

// SDL's audio started ahead on a thread of its own reaches the first SDL output however the
// two are ordered: the output takes that start (one start stands, not two), lists the devices
// it found, and, where the start failed, gives SDL's own reason, which SDL keeps on the thread
// that started it.
TEST(AudioKitOutputs, AnSDLAudioStartMadeAheadReachesTheFirstOutputWhicheverEndsFirst)
{
    struct Case
    {
        const char* name;
        const char* driver;
        bool outputFirst; // the output waits for the start, which waits for it
    };
    const Case cases[] = {{"the start ends before the output is made", "dummy", false},
                          {"the output is made while the start runs", "dummy", true},
                          {"a failed start ends before the output is made", "no such driver", false},
                          {"a failed start, the output made while it runs", "no such driver", true}};
    unsetenv("ZELVA_AUDIO_OUTPUT");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        // What a start on this thread finds and says, for comparison; then this thread's error
        // is cleared, so a reason read here and not on the starting thread shows.
        const bool startsHere = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        const int devicesHere = startsHere ? SDL_GetNumAudioDevices(0) : 0;
        const std::string errorHere = startsHere ? "" : SDL_GetError();
        if (startsHere)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_ClearError();
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

        g_StartsHeld = 0;
        g_StartsAwaited = 0;
        SetSDLAudioAheadHookForTests(c.outputFirst ? &HoldTheStartUntilAwaited : nullptr);
        ASSERT_TRUE(StartSDLAudioAhead());
        EXPECT_FALSE(StartSDLAudioAhead()) << "one start ahead at a time";
        if (!c.outputFirst)
            WaitForSDLAudioAhead();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, !c.outputFirst && startsHere);

        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), kResultOK);
        const SDLOutputView view = ViewFirstSDLOutput(system);
        SetSDLAudioAheadHookForTests(nullptr);
        EXPECT_EQ(g_StartsHeld.load(), c.outputFirst ? 1 : 0);
        EXPECT_EQ(g_StartsAwaited.load(), c.outputFirst ? 1 : 0) << "the output waited for the start";
        EXPECT_EQ(view.drivers, devicesHere);
        if (startsHere)
        {
            EXPECT_EQ(view.reason, devicesHere > 0 ? ""
                                                   : std::string("SDL's audio driver \"") + c.driver +
                                                         "\" lists no playback device");
            ASSERT_NE(SDL_GetCurrentAudioDriver(), nullptr);
            EXPECT_STREQ(SDL_GetCurrentAudioDriver(), c.driver);
            // One start stands: the output took the one made ahead.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
            SDL_InitSubSystem(SDL_INIT_AUDIO);
        }
        else
        {
            ASSERT_FALSE(errorHere.empty());
            EXPECT_EQ(view.reason, "SDL's audio did not start: " + errorHere);
            EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        }
        // A later SDL output starts SDL's audio itself: nothing is left ahead.
        ASSERT_EQ(system->setOutput(kOutputNoSound), kResultOK);
        ASSERT_EQ(system->setOutput(kOutputSDL), kResultOK);
        int drivers = -1;
        ASSERT_EQ(system->getNumDrivers(&drivers), kResultOK);
        EXPECT_EQ(drivers, devicesHere);
        unsetenv("SDL_AUDIODRIVER");
        system->release();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
}

// A start made ahead that no output takes is ended safely, while it runs or after; what it
// started is stopped, and an output made afterwards starts SDL's audio afresh. A start is not
// made ahead for another output than SDL's.
TEST(AudioKitOutputs, AnSDLAudioStartMadeAheadEndsSafelyWhenNoOutputTakesIt)
{
    struct Case
    {
        const char* name;
        const char* outputSetting; // ZELVA_AUDIO_OUTPUT, null: unset
        bool endFirst;             // the end waits for the start, which waits for it
        bool started;
    };
    const Case cases[] = {{"ended after the start", nullptr, false, true},
                          {"ended while the start runs", nullptr, true, true},
                          {"asked for by \"sdl\"", "sdl", false, true},
                          {"not made for the no-sound output", "none", false, false},
                          {"not made for the WAV writer", "wav:ahead.wav", false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (c.outputSetting != nullptr)
            setenv("ZELVA_AUDIO_OUTPUT", c.outputSetting, 1);
        else
            unsetenv("ZELVA_AUDIO_OUTPUT");
        g_StartsHeld = 0;
        g_StartsAwaited = 0;
        SetSDLAudioAheadHookForTests(c.endFirst ? &HoldTheStartUntilAwaited : nullptr);
        EXPECT_EQ(StartSDLAudioAhead(), c.started);
        if (c.started && !c.endFirst)
        {
            WaitForSDLAudioAhead();
            EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        }
        EndSDLAudioAhead();
        SetSDLAudioAheadHookForTests(nullptr);
        EXPECT_EQ(g_StartsAwaited.load(), c.endFirst ? 1 : 0) << "the end waited for the start";
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        EndSDLAudioAhead(); // a second end finds nothing
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

        unsetenv("ZELVA_AUDIO_OUTPUT");
        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), kResultOK);
        int drivers = -1;
        ASSERT_EQ(system->getNumDrivers(&drivers), kResultOK);
        ASSERT_NE(SDL_GetCurrentAudioDriver(), nullptr);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the output's own start stands alone";
        SDL_InitSubSystem(SDL_INIT_AUDIO);
        unsetenv("SDL_AUDIODRIVER");
        system->release();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
}

namespace
{
// The signal mask the start-ahead thread runs with, as its hook sees it.
sigset_t g_StartMask;
std::atomic<bool> g_StartMaskRead{false};
void ReadTheStartThreadsMask()
{
    pthread_sigmask(SIG_SETMASK, nullptr, &g_StartMask);
    g_StartMaskRead = true;
}
} // namespace

// The thread that starts SDL's audio ahead leaves the signals sent to the process to the
// threads that handle them, but a fault of its own (the sound libraries' code runs on it) reaches
// the crash handler: a blocked fault signal ends the process at once, with no report.
TEST(AudioKitOutputs, TheSDLAudioStartAheadThreadTakesItsOwnFaultsButNoProcessSignals)
{
    struct Case
    {
        const char* name;
        int signalNumber;
        bool blocked;
    };
    const Case cases[] = {{"a bad memory access", SIGSEGV, false},
                          {"a bus error", SIGBUS, false},
                          {"an arithmetic fault", SIGFPE, false},
                          {"an illegal instruction", SIGILL, false},
                          {"an abort", SIGABRT, false},
                          {"a break point", SIGTRAP, false},
                          {"an interrupt", SIGINT, true},
                          {"a termination request", SIGTERM, true},
                          {"a hang-up", SIGHUP, true},
                          {"a child's end", SIGCHLD, true},
                          {"a quit request", SIGQUIT, true}};
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    unsetenv("ZELVA_AUDIO_OUTPUT");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    g_StartMaskRead = false;
    SetSDLAudioAheadHookForTests(&ReadTheStartThreadsMask);
    ASSERT_TRUE(StartSDLAudioAhead());
    EndSDLAudioAhead();
    SetSDLAudioAheadHookForTests(nullptr);
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    ASSERT_TRUE(g_StartMaskRead.load());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sigismember(&g_StartMask, c.signalNumber) == 1, c.blocked);
    }
}

namespace
{
// The handlers the close signals have, to tell whether starting SDL's audio changed them.
struct CloseSignalHandlers
{
    void (*interrupt)(int);
    void (*terminate)(int);
};
CloseSignalHandlers ReadCloseSignalHandlers()
{
    struct sigaction interrupt = {}, terminate = {};
    sigaction(SIGINT, nullptr, &interrupt);
    sigaction(SIGTERM, nullptr, &terminate);
    return {interrupt.sa_handler, terminate.sa_handler};
}
} // namespace

// Starting SDL's audio leaves the close signals' handlers as they were. SDL sets its own quit
// handlers where it finds the default ones; made on the start-ahead thread, its look and its
// change may fall on either side of the player's own handlers set meanwhile on the main
// thread, and SDL's then replace them: a SIGTERM no longer reached the player's window and the
// frames ran on.
TEST(AudioKitOutputs, StartingSDLAudioLeavesTheCloseSignalsHandlersAlone)
{
    struct Case
    {
        const char* name;
        bool ahead;     // started ahead, then taken by the output
        bool recording; // the capture drivers listed instead of the playback ones
    };
    const Case cases[] = {{"started ahead", true, false},
                          {"started by the output", false, false},
                          {"started for the capture drivers", false, true}};
    unsetenv("ZELVA_AUDIO_OUTPUT");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Each way of starting keeps SDL from the signals itself.
        SDL_ResetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
        const CloseSignalHandlers before = ReadCloseSignalHandlers();
        ASSERT_EQ(before.interrupt, SIG_DFL) << "SDL only replaces the default handlers";
        ASSERT_EQ(before.terminate, SIG_DFL);
        if (c.ahead)
        {
            ASSERT_TRUE(StartSDLAudioAhead());
            WaitForSDLAudioAhead();
            EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the start ahead did not start SDL's audio";
        }
        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), kResultOK);
        int drivers = -1;
        ASSERT_EQ(c.recording ? system->getRecordNumDrivers(&drivers) : system->getNumDrivers(&drivers),
                  kResultOK);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio did not start";
        const CloseSignalHandlers after = ReadCloseSignalHandlers();
        EXPECT_EQ(after.interrupt, before.interrupt) << "SIGINT's handler changed";
        EXPECT_EQ(after.terminate, before.terminate) << "SIGTERM's handler changed";
        system->release();
        unsetenv("SDL_AUDIODRIVER");
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
}

TEST_F(KitFixture, DecodersReadEveryFormatAsFloat)
{
    struct Case
    {
        uint16_t tag;
        uint16_t bits;
        std::vector<uint8_t> sample; // one mono sample
        float expected;
        int format;
    };
    const float half = 0.5f;
    float halfFloat = half;
    std::vector<uint8_t> floatBytes(4);
    std::memcpy(floatBytes.data(), &halfFloat, 4);
    const Case cases[] = {{1, 8, {0xC0}, 0.5f, kFormatPCM8},
                          {1, 16, {0x00, 0xC0}, -0.5f, kFormatPCM16},
                          {1, 24, {0x00, 0x00, 0x40}, 0.5f, kFormatPCM24},
                          {1, 32, {0x00, 0x00, 0x00, 0xC0}, -0.5f, kFormatPCM32},
                          {3, 32, floatBytes, 0.5f, kFormatPCMFloat}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        audiotest::WavShape shape;
        shape.tag = c.tag;
        shape.bits = c.bits;
        std::vector<uint8_t> samples;
        for (int i = 0; i < 512; ++i)
            samples.insert(samples.end(), c.sample.begin(), c.sample.end());
        Sound* sound = MakeSound(audiotest::MakeWav(shape, samples));
        ASSERT_NE(sound, nullptr) << c.bits;
        int type = 0, format = 0, channels = 0, bits = 0;
        sound->getFormat(&type, &format, &channels, &bits);
        EXPECT_EQ(type, kSoundTypeWAV);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(channels, 1);
        unsigned int length = 0;
        sound->getLength(&length, kTimeUnitPCM);
        EXPECT_EQ(length, 512u);
        sound->getLength(&length, kTimeUnitMS);
        EXPECT_EQ(length, 10u);
        Channel* channel = nullptr;
        system->playSound(sound, false, &channel);
        system->update();
        EXPECT_NEAR(LastBlock()[0], c.expected, 1e-6) << c.bits;
        sound->release();
    }

    // Raw data described by the creation info.
    const std::vector<int16_t> raw = {16384, 16384, -16384, -16384};
    CreateSoundExInfo info = {};
    info.length = 8;
    info.numchannels = 2;
    info.defaultfrequency = 22050;
    info.format = kFormatPCM16;
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(raw.data()), kModeOpenMemory | kModeOpenRaw,
                                  &info, &sound),
              kResultOK);
    int channels = 0;
    float frequency = 0;
    sound->getFormat(nullptr, nullptr, &channels, nullptr);
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(frequency, 22050.0f);
    // The sample data locks in one region, or two around the end.
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0, secondLength = 0;
    ASSERT_EQ(sound->lock(4, 8, &first, &second, &firstLength, &secondLength), kResultOK);
    EXPECT_EQ(firstLength, 4u);
    EXPECT_EQ(secondLength, 4u);
    EXPECT_EQ(*static_cast<int16_t*>(first), -16384);
    EXPECT_EQ(*static_cast<int16_t*>(second), 16384);
    sound->unlock(first, second, firstLength, secondLength);

    // Ogg Vorbis: a 440 Hz sine comes back close to what was encoded.
    const std::vector<uint8_t> ogg = audiotest::MakeOggSine(1, 44100, 44100, 440.0f);
    ASSERT_FALSE(ogg.empty());
    Sound* vorbis = MakeSound(ogg);
    ASSERT_NE(vorbis, nullptr);
    int type = 0, format = 0;
    vorbis->getFormat(&type, &format, &channels, nullptr);
    EXPECT_EQ(type, kSoundTypeOggVorbis);
    EXPECT_EQ(format, kFormatPCMFloat);
    EXPECT_EQ(channels, 1);
    unsigned int frames = 0;
    vorbis->getLength(&frames, kTimeUnitPCM);
    EXPECT_EQ(frames, 44100u);
    void* data = nullptr;
    unsigned int bytes = 0;
    vorbis->lock(0, frames * 4, &data, nullptr, &bytes, nullptr);
    const float* decoded = static_cast<const float*>(data);
    double error = 0.0;
    for (unsigned int f = 1000; f < 2000; ++f)
        error =
            std::max(error, std::fabs(decoded[f] - 0.5 * std::sin(2.0 * 3.14159265 * 440.0 * f / 44100.0)));
    EXPECT_LT(error, 0.05);
}

TEST_F(KitFixture, BadDataAnswersUnsupportedFormat)
{
    const std::vector<uint8_t> good = ConstantWav(100, 64);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        int suggested;
    };
    auto shaped = [](auto change)
    {
        audiotest::WavShape shape;
        change(shape);
        return audiotest::MakeWav(shape, std::vector<uint8_t>(256, 0));
    };
    std::vector<uint8_t> chunkTooLong = good;
    chunkTooLong[16] = 0xFF; // the fmt chunk claims more than remains
    chunkTooLong[17] = 0xFF;
    std::vector<uint8_t> noData(good.begin(), good.begin() + 36);
    const std::vector<uint8_t> ogg = audiotest::MakeOggSine(2, 22050, 4000, 300.0f);
    std::vector<uint8_t> brokenOgg = ogg;
    for (size_t i = 40; i < 80 && i < brokenOgg.size(); ++i)
        brokenOgg[i] ^= 0x5A; // the identification header
    std::vector<uint8_t> headersOnly(ogg.begin(), ogg.begin() + 58);
    const Case cases[] = {
        {"0 channels", shaped([](audiotest::WavShape& s) { s.channels = 0; }), 0},
        {"9 channels", shaped([](audiotest::WavShape& s) { s.channels = 9; }), 0},
        {"rate 0", shaped([](audiotest::WavShape& s) { s.rate = 0; }), 0},
        {"12 bits", shaped([](audiotest::WavShape& s) { s.bits = 12; }), 0},
        {"float 16", shaped([](audiotest::WavShape& s) { s.tag = 3; }), 0},
        {"a-law",
         shaped(
             [](audiotest::WavShape& s)
             {
                 s.tag = 6;
                 s.bits = 8;
             }),
         0},
        {"block align", shaped([](audiotest::WavShape& s) { s.blockAlignOverride = 3; }), 0},
        {"data past the end", shaped([](audiotest::WavShape& s) { s.dataSizeOverride = 100000; }), 0},
        {"chunk past the end", chunkTooLong, 0},
        {"no data chunk", noData, 0},
        {"not a sound", std::vector<uint8_t>(64, 0x11), 0},
        {"broken Vorbis", brokenOgg, 0},
        {"Vorbis headers only", headersOnly, 0},
        {"container", good, kSoundTypeContainer},
        {"MPEG", good, kSoundTypeMPEG},
        {"IT", good, kSoundTypeIT},
        {"MOD", good, kSoundTypeMOD},
        {"S3M", good, kSoundTypeS3M},
        {"XM", good, kSoundTypeXM},
        {"WAV said to be Vorbis", good, kSoundTypeOggVorbis},
        {"Vorbis said to be WAV", ogg, kSoundTypeWAV},
    };
    for (const Case& c : cases)
    {
        CreateSoundExInfo info = {};
        info.length = unsigned(c.data.size());
        info.suggestedsoundtype = c.suggested;
        Sound* sound = reinterpret_cast<Sound*>(1);
        EXPECT_EQ(
            system->createSound(reinterpret_cast<const char*>(c.data.data()), kModeOpenMemory, &info, &sound),
            kResultFormat)
            << c.what;
        EXPECT_EQ(sound, nullptr) << c.what;
    }
    // Raw data without a shape, and a file that does not exist.
    CreateSoundExInfo raw = {};
    raw.length = 64;
    Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(good.data()), kModeOpenMemory | kModeOpenRaw,
                                  &raw, &sound),
              kResultFormat);
    EXPECT_EQ(system->createSound("/nonexistent/zelva.wav", 0, nullptr, &sound), kResultFileNotFound);
}
} // namespace

namespace
{
// One mono float sound through one built-in unit in the master chain at 44100 Hz; the left
// channel of the first `frames` frames mixed, one block per update.
std::vector<float> ThroughBuiltin(int type, const std::vector<std::pair<int, float>>& parameters,
                                  const std::vector<float>& input, size_t frames)
{
    audiotest::BlockPerUpdateClock outputClock{256, 44100};
    System* system = nullptr;
    System_Create(&system);
    system->setOutput(kOutputNoSound);
    system->setDSPBufferSize(256, 4);
    system->setSoftwareFormat(44100, kFormatPCMFloat, 0, 8, 1);
    system->init(8, 0, nullptr);
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    DSP* unit = nullptr;
    EXPECT_EQ(system->createDSPByType(type, &unit), kResultOK);
    for (const auto& [index, value] : parameters)
        unit->setParameter(index, value);
    master->addDSP(unit, nullptr);
    audiotest::WavShape shape;
    shape.tag = 3;
    shape.bits = 32;
    shape.rate = 44100;
    std::vector<uint8_t> bytes(input.size() * 4);
    std::memcpy(bytes.data(), input.data(), bytes.size());
    const std::vector<uint8_t> file = audiotest::MakeWav(shape, bytes);
    CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = unsigned(file.size());
    Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(file.data()), kModeOpenMemory | kMode2D,
                                  &info, &sound),
              kResultOK);
    Channel* channel = nullptr;
    system->playSound(sound, false, &channel);
    std::vector<float> out;
    std::vector<float> block(256);
    while (out.size() < frames)
    {
        system->update();
        master->getWaveData(block.data(), 256, 0);
        out.insert(out.end(), block.begin(), block.end());
    }
    system->release();
    out.resize(frames);
    return out;
}
} // namespace

TEST(AudioKitBuiltinUnits, EchoRepeatsAnImpulseAfterItsDelayWithItsDecay)
{
    std::vector<float> impulse(9000, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> out =
        ThroughBuiltin(kDSPTypeEcho, {{0, 100.0f}, {1, 0.5f}, {3, 1.0f}, {4, 1.0f}}, impulse, 9000);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[4410], 1.0f);
    EXPECT_EQ(out[8820], 0.5f);
    for (size_t i : {size_t(1), size_t(4409), size_t(4411), size_t(8000)})
        EXPECT_EQ(out[i], 0.0f) << i;
}

TEST(AudioKitBuiltinUnits, FiltersAndDistortionShapeTheSound)
{
    const std::vector<float> constant(8192, 0.25f);
    // A low-pass passes a constant, a high-pass removes it (after the filters settle).
    const std::vector<float> low = ThroughBuiltin(kDSPTypeLowPass, {{0, 1000.0f}, {1, 1.0f}}, constant, 8192);
    const std::vector<float> high =
        ThroughBuiltin(kDSPTypeHighPass, {{0, 1000.0f}, {1, 1.0f}}, constant, 8192);
    EXPECT_NEAR(low[8000], 0.25f, 1e-5);
    EXPECT_NEAR(high[8000], 0.0f, 1e-5);
    EXPECT_NE(low[1], 0.25f); // the step is smoothed
    // Level 1 gives the sign; level 0.5 gives (1 + 2) x / (1 + 2 |x|).
    const std::vector<float> hard = ThroughBuiltin(kDSPTypeDistortion, {{0, 1.0f}}, constant, 512);
    const std::vector<float> soft = ThroughBuiltin(kDSPTypeDistortion, {{0, 0.5f}}, constant, 512);
    EXPECT_EQ(hard[10], 1.0f);
    EXPECT_FLOAT_EQ(soft[10], 3.0f * 0.25f / 1.5f);
    // A chorus of no depth is the dry sound plus three copies delayed by its delay.
    std::vector<float> impulse(2048, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> chorus = ThroughBuiltin(
        kDSPTypeChorus, {{0, 1.0f}, {1, 0.5f}, {2, 0.25f}, {3, 0.25f}, {4, 10.0f}, {5, 0.0f}, {6, 0.0f}},
        impulse, 2048);
    EXPECT_EQ(chorus[0], 1.0f);
    EXPECT_FLOAT_EQ(chorus[441], 1.0f);
    EXPECT_EQ(chorus[300], 0.0f);
}

namespace
{
// A real-time output whose mix the test calls itself, with any frame count.
struct HandDrivenOutput : public Output
{
    static HandDrivenOutput*& Last()
    {
        static HandDrivenOutput* last = nullptr;
        return last;
    }
    HandDrivenOutput() { Last() = this; }
    ~HandDrivenOutput() override { Last() = nullptr; }
    int GetNumDrivers() override { return 1; }
    std::string GetDriverName(int) override { return "hand"; }
    Result GetDriverCaps(int, uint32_t& caps, int& mode) override
    {
        caps = 0;
        mode = kSpeakerModeStereo;
        return kResultOK;
    }
    bool AcceptsSpeakerMode(int, int) override { return true; }
    bool AcceptsRate(int, int) override { return true; }
    Result Open(int, int, int, unsigned int, MixFunction function, void* contextOfMix) override
    {
        mix = function;
        context = contextOfMix;
        return kResultOK;
    }
    void Close() override { mix = nullptr; }
    bool IsManualClock() const override { return false; }
    MixFunction mix = nullptr;
    void* context = nullptr;
};

unsigned int g_LongestBlock = 0;
Result RecordLength(DSPState*, float* in, float* out, unsigned int length, int channels, int)
{
    g_LongestBlock = std::max(g_LongestBlock, length);
    std::copy(in, in + size_t(length) * size_t(channels), out);
    return kResultOK;
}
} // namespace

TEST(AudioKitOutputs, ARealTimeOutputAskingForMoreThanABufferIsMixedInBuffers)
{
    SetOutputFactory([](int) -> Output* { return new HandDrivenOutput(); });
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kResultOK);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), kResultOK);
    ASSERT_EQ(system->init(32, 0, nullptr), kResultOK);
    HandDrivenOutput* output = HandDrivenOutput::Last();
    ASSERT_NE(output, nullptr);
    ASSERT_NE(output->mix, nullptr);
    DSPDescription description = {};
    std::snprintf(description.name, sizeof(description.name), "record");
    description.read = &RecordLength;
    DSP* unit = nullptr;
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    ASSERT_EQ(system->createDSP(&description, &unit), kResultOK);
    ASSERT_EQ(master->addDSP(unit, nullptr), kResultOK);
    g_LongestBlock = 0;
    std::vector<float> buffer(1000 * 2, 1.0f);
    output->mix(output->context, buffer.data(), 1000);
    EXPECT_EQ(g_LongestBlock, 256u);
    uint64_t clock = 0;
    system->getDSPClock(&clock);
    EXPECT_EQ(clock, 1000u);
    EXPECT_EQ(buffer, std::vector<float>(2000, 0.0f)); // nothing plays: every block is written
    system->release();
    SetOutputFactory(nullptr);
}

TEST_F(KitFixture, BuiltinUnitsKeepWildParametersWithinWhatTheirLinesAndFiltersTake)
{
    Sound* sound = MakeSound(ConstantWav(8192, 4096));
    Channel* channel = nullptr;
    system->playSound(sound, false, &channel);
    const float wild[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f,
                          std::numeric_limits<float>::infinity()};
    // Each unit's parameters that size a delay line or set a filter's shape.
    const std::vector<std::pair<int, std::vector<int>>> sizing = {{kDSPTypeLowPass, {0, 1}},
                                                                  {kDSPTypeHighPass, {0, 1}},
                                                                  {kDSPTypeEcho, {0}},
                                                                  {kDSPTypeDistortion, {0}},
                                                                  {kDSPTypeChorus, {4, 5, 6}}};
    for (const auto& [type, indices] : sizing)
        for (float value : wild)
        {
            DSP* unit = nullptr;
            ASSERT_EQ(system->createDSPByType(type, &unit), kResultOK);
            for (int index : indices)
                ASSERT_EQ(unit->setParameter(index, value), kResultOK);
            ASSERT_EQ(master->addDSP(unit, nullptr), kResultOK);
            system->update();
            for (float sample : LastBlock())
                ASSERT_TRUE(std::isfinite(sample)) << type << " " << value;
            unit->release();
        }
}

namespace
{
double Rms(const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}
} // namespace

TEST(AudioKitBuiltinUnits, TheSFXReverbFallsSixtyDecibelsOverItsDecayTimeAndIsSilentAtNoRoom)
{
    std::vector<float> impulse(44100 * 3 / 2, 0.0f);
    impulse[0] = 1.0f;
    // Dry 0 mB, room 0 mB, room HF 0 mB, decay 1 s.
    const std::vector<float> out = ThroughBuiltin(
        kDSPTypeSFXReverb, {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 1.0f}}, impulse, impulse.size());
    EXPECT_EQ(out[0], 1.0f);
    const double early = Rms(out, 8820, 13230), late = Rms(out, 52920, 57330); // 0.2-0.3 s, 1.2-1.3 s
    EXPECT_GT(early, 0.0);
    EXPECT_NEAR(std::log10(late / early) * 20.0, -60.0, 6.0);

    // Room at -10000 mB: only the dry sound, at the dry level (-2000 mB: a tenth).
    const std::vector<float> dry =
        ThroughBuiltin(kDSPTypeSFXReverb, {{0, -2000.0f}, {1, -10000.0f}}, impulse, 4096);
    EXPECT_FLOAT_EQ(dry[0], 0.1f);
    for (size_t i = 1; i < dry.size(); ++i)
        ASSERT_EQ(dry[i], 0.0f) << i;

    // A room HF level cuts the high frequencies of what reaches the network.
    std::vector<float> alternating(8192);
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 == 0 ? 0.5f : -0.5f;
    const std::vector<float> bright =
        ThroughBuiltin(kDSPTypeSFXReverb, {{0, -10000.0f}, {1, 0.0f}, {3, 1.0f}}, alternating, 8192);
    const std::vector<float> dull = ThroughBuiltin(
        kDSPTypeSFXReverb, {{0, -10000.0f}, {1, 0.0f}, {2, -6000.0f}, {3, 1.0f}}, alternating, 8192);
    EXPECT_LT(Rms(dull, 4096, 8192), Rms(bright, 4096, 8192) * 0.01);
}

TEST(AudioKitOutputs, ThreeDReverbsRingWithTheChannelsSendWhereTheListenerHearsThem)
{
    SetOutputFactory([](int) -> Output* { return new HandDrivenOutput(); });
    // The output after a 0.1 s tone at 0.25, with the reverb at `where` and the channel's room.
    auto tail = [](const Vector& where, int room)
    {
        System* system = nullptr;
        System_Create(&system);
        system->setDSPBufferSize(256, 4);
        system->setSoftwareFormat(44100, kFormatPCMFloat, 0, 8, 1);
        system->init(8, 0, nullptr);
        HandDrivenOutput* output = HandDrivenOutput::Last();
        Reverb* reverb = nullptr;
        system->createReverb(&reverb);
        ReverbProperties properties = {};
        properties.room = 0;
        properties.roomHF = 0;
        properties.decayTime = 1.0f;
        properties.hfReference = 5000.0f;
        reverb->setProperties(&properties);
        reverb->set3DAttributes(&where, 1.0f, 10.0f);
        reverb->setActive(true);
        audiotest::WavShape shape;
        shape.rate = 44100;
        const std::vector<uint8_t> file =
            audiotest::MakeWav(shape, audiotest::Pcm16Bytes(std::vector<int16_t>(4410, 8192)));
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = unsigned(file.size());
        Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(file.data()), kModeOpenMemory, &info, &sound);
        Channel* channel = nullptr;
        system->playSound(sound, false, &channel);
        ReverbChannelProperties send;
        send.room = room;
        channel->setReverbProperties(&send);
        std::vector<float> out(44100 / 2 * 2);
        output->mix(output->context, out.data(), 44100 / 2);
        reverb->release();
        system->release();
        return out;
    };
    const std::vector<float> heard = tail({0.0f, 0.0f, 5.5f}, 0);
    EXPECT_NEAR(heard[0], 0.25f, 1e-6);               // the dry sound
    EXPECT_GT(Rms(heard, 2 * 8820, 2 * 13230), 1e-3); // 0.2-0.3 s: only the reverb rings
    const std::vector<float> quieter = tail({0.0f, 0.0f, 5.5f}, -2000);
    EXPECT_NEAR(Rms(quieter, 2 * 8820, 2 * 13230) / Rms(heard, 2 * 8820, 2 * 13230), 0.1, 1e-3);
    const std::vector<float> nearer = tail({0.0f, 0.0f, 1.0f}, 0);
    EXPECT_NEAR(Rms(nearer, 2 * 8820, 2 * 13230) / Rms(heard, 2 * 8820, 2 * 13230), 2.0, 1e-3);
    for (const std::vector<float>& silent : {tail({0.0f, 0.0f, 20.0f}, 0), tail({0.0f, 0.0f, 1.0f}, -10000)})
        EXPECT_EQ(Rms(silent, 2 * 4410 + 2, silent.size()), 0.0);
    SetOutputFactory(nullptr);
}

// A Vorbis clip decodes straight into its sound's samples: the peak resident size grows by
// the samples and no more than a short clip's cost besides (a second copy would double it).
TEST_F(KitFixture, AVorbisClipDecodesStraightIntoItsSamples)
{
    // Silence compresses to almost nothing: 2,000,000 frames (8 MB of samples) from a few KB.
    const unsigned int longFrames = 2000000;
    const std::vector<uint8_t> longClip = audiotest::MakeOggSine(1, 44100, int(longFrames), 0.0f);
    const std::vector<uint8_t> shortClip = audiotest::MakeOggSine(1, 44100, 4096, 0.0f);
    ASSERT_LT(longClip.size(), 64u * 1024);
    Sound* control = nullptr;
    const uint64_t margin = peakmemory::PeakGrowth([&] { control = MakeSound(shortClip); });
    ASSERT_NE(control, nullptr);
    control->release();
    Sound* sound = nullptr;
    const uint64_t growth = peakmemory::PeakGrowth([&] { sound = MakeSound(longClip); });
    ASSERT_NE(sound, nullptr);
    unsigned int frames = 0;
    sound->getLength(&frames, kTimeUnitPCM);
    EXPECT_EQ(frames, longFrames);
    EXPECT_LE(growth, uint64_t(longFrames) * sizeof(float) + margin + (1u << 20))
        << "a short clip grew the peak by " << margin;
    sound->release();
}

namespace
{
// A mono 16-bit sound of `frames` frames, sample k = f(k).
template <class F> std::vector<uint8_t> ShapedWav(int frames, F f)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames), 0);
    for (int k = 0; k < frames; ++k)
        samples[size_t(k)] = int16_t(std::lround(f(k) * 32767.0));
    return audiotest::MakeWav(audiotest::WavShape(), audiotest::Pcm16Bytes(samples));
}
} // namespace

TEST_F(KitFixture, TheSpectrumLooksThroughTheWindowAskedFor)
{
    // A sine on bin 20 of 512 (20 periods in the 1,024 samples transformed): what its two
    // neighbours hold against it, (s[19] + s[21]) / 2 / s[20], is the window's own leak: none
    // through the rectangular window, and the main lobe's width through the others.
    const double pi = 3.14159265358979323846;
    Sound* sound =
        MakeSound(ShapedWav(1024, [&](int k) { return 0.5 * std::sin(2.0 * pi * 20.0 * k / 1024.0); }),
                  kModeLoopNormal);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, false, &channel), kResultOK);
    for (int i = 0; i < 8; ++i)
        system->update();
    struct Case
    {
        const char* name;
        FFTWindow window;
        double neighbours;
    };
    const Case cases[] = {
        {"rectangular", kFFTWindowRectangular, 0.0}, {"triangle", kFFTWindowTriangle, 0.405},
        {"Hamming", kFFTWindowHamming, 0.426},       {"Hann", kFFTWindowHanning, 0.5},
        {"Blackman", kFFTWindowBlackman, 0.595},     {"Blackman-Harris", kFFTWindowBlackmanHarris, 0.681},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> bins(512, -1.0f);
        ASSERT_EQ(master->getSpectrum(bins.data(), 512, 0, c.window), kResultOK);
        ASSERT_GT(bins[20], 0.05f);
        EXPECT_NEAR(c.neighbours, (bins[19] + bins[21]) / 2.0 / bins[20], 0.01);
        for (size_t k = 0; k < bins.size(); ++k)
            EXPECT_TRUE(std::isfinite(bins[k]) && bins[k] >= 0.0f) << k;
    }
}

TEST_F(KitFixture, WaveDataReadsTheNewestFramesOfAHistoryNewestLast)
{
    // A rising ramp mixed in 20 blocks of 256 frames: 4,096 frames of the master's output are
    // the ramp's last 4,096 in order, none left 0 at the front. A group that was never asked
    // knows its last block only; from its first request on it keeps its output too. Blocks left
    // unmixed once nothing plays read as silence at the newest end.
    // (Over a 16-bit step a frame, so that each frame is above the one before.)
    Sound* sound = MakeSound(ShapedWav(12000, [](int k) { return 0.25 + 0.6 * k / 12000.0; }));
    ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createChannelGroup("source", &group), kResultOK);
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(sound, true, &channel), kResultOK);
    channel->setChannelGroup(group);
    channel->setPaused(false);
    for (int i = 0; i < 20; ++i)
        system->update();
    const auto rising = [](const std::vector<float>& wave, size_t from)
    {
        for (size_t i = from + 1; i < wave.size(); ++i)
            if (!(wave[i] > wave[i - 1]))
                return false;
        return true;
    };
    std::vector<float> wave(4096, -1.0f);
    ASSERT_EQ(master->getWaveData(wave.data(), 4096, 0), kResultOK);
    EXPECT_GT(wave.front(), 0.05f) << "no zeros at the front";
    EXPECT_TRUE(rising(wave, 0)) << "oldest first";
    std::vector<float> first(4096, -1.0f);
    ASSERT_EQ(group->getWaveData(first.data(), 4096, 0), kResultOK);
    EXPECT_EQ(0.0f, first[4096 - 257]) << "before its first request the group knew one block";
    EXPECT_TRUE(rising(first, 4096 - 256));
    EXPECT_EQ(wave.back(), first.back());
    for (int i = 0; i < 16; ++i)
        system->update();
    ASSERT_EQ(group->getWaveData(first.data(), 4096, 0), kResultOK);
    EXPECT_GT(first.front(), 0.05f) << "kept since its first request";
    EXPECT_TRUE(rising(first, 0));
    channel->stop();
    for (int i = 0; i < 8; ++i)
        system->update();
    ASSERT_EQ(master->getWaveData(wave.data(), 4096, 0), kResultOK);
    EXPECT_EQ(0.0f, wave.back()) << "silence since the stop";
    EXPECT_EQ(0.0f, wave[4096 - 8 * 256]);
    EXPECT_GT(wave[4096 - 8 * 256 - 1], 0.05f) << "the ramp before it";
    group->release();
}

TEST_F(KitFixture, WaveAndSpectrumLengthsAndWindowsOutsideTheKitsAreRefused)
{
    struct Case
    {
        const char* name;
        bool spectrum;
        int count;
        int window;
        Result expected;
    };
    const Case cases[] = {
        {"wave of 0", false, 0, 0, kResultInvalidParameter},
        {"wave of 1", false, 1, 0, kResultOK},
        {"wave of the whole history", false, kWaveHistoryFrames, 0, kResultOK},
        {"wave of one more", false, kWaveHistoryFrames + 1, 0, kResultInvalidParameter},
        {"spectrum of 32", true, 32, kFFTWindowHanning, kResultInvalidParameter},
        {"spectrum of 63", true, 63, kFFTWindowHanning, kResultInvalidParameter},
        {"spectrum of 64", true, 64, kFFTWindowHanning, kResultOK},
        {"spectrum of 8192", true, 8192, kFFTWindowBlackmanHarris, kResultOK},
        {"spectrum of 8193", true, 8193, kFFTWindowHanning, kResultInvalidParameter},
        {"spectrum of 16384", true, 16384, kFFTWindowHanning, kResultInvalidParameter},
        {"window below the first", true, 256, -1, kResultInvalidParameter},
        {"window past the last", true, 256, kFFTWindowBlackmanHarris + 1, kResultInvalidParameter},
    };
    Sound* sound = MakeSound(ConstantWav(16384, 48000), kModeLoopNormal);
    ASSERT_EQ(system->playSound(sound, false, nullptr), kResultOK);
    for (int i = 0; i < 4; ++i)
        system->update();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> values(size_t(std::max(c.count, 1)), -1.0f);
        const Result result = c.spectrum ? master->getSpectrum(values.data(), c.count, 0, FFTWindow(c.window))
                                         : master->getWaveData(values.data(), c.count, 0);
        EXPECT_EQ(c.expected, result);
        for (float v : values)
            ASSERT_TRUE(std::isfinite(v));
    }
}
