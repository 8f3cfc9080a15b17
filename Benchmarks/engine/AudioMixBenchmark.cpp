// One second of 32 channels (48000 Hz stereo, 1024-frame blocks) mixed by the audio kit
// through the manager's four channel groups (master <- FX_IgnoreVol <- FX_UseVol, master <-
// NoFX_IgnoreVol <- NoFX_UseVol) against a plain loop that sums the same 32 buffers with the
// same gains, in the same run. Prints the ratio and the kit's real-time factor.

#include "Platform/AudioKit/AudioKit.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace AudioKit;

namespace
{
// Mixes the same 32 looping sines in two ways and compares the times: through the kit, driven by
// one update() per block, and through a hand-written loop that adds scaled samples. The WAV images
// are made once and shared by both sides. A Mix must be constructed, which sets up the system,
// groups and sounds, and then started, which plays the channels, before update() has anything to
// mix. main does this once to check for sound before it runs the benchmarks and prints the ratio.
constexpr int kChannels = 32;
constexpr int kRate = 48000;
constexpr unsigned int kBlock = 1024;
// Rounds up to whole blocks: (48000 + 1023) / 1024 = 47, which is 48128 frames, slightly more than
// one second.
constexpr int kBlocksPerSecond = (kRate + int(kBlock) - 1) / int(kBlock);
constexpr int kSoundFrames = kRate * 2;

// A mono 16-bit WAV of a sine, one per channel (distinct frequencies).
std::vector<uint8_t> SineWav(int index)
{
    std::vector<uint8_t> file(44 + kSoundFrames * 2);
    // Copies the value in the byte order of the host. WAV fields are little-endian, so the header
    // is right on a little-endian machine.
    auto put32 = [&file](size_t at, uint32_t value) { std::memcpy(file.data() + at, &value, 4); };
    auto put16 = [&file](size_t at, uint16_t value) { std::memcpy(file.data() + at, &value, 2); };
    std::memcpy(file.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: the file has 44 + 192000 = 192044 bytes, so
    // 192036 is stored.
    put32(4, uint32_t(file.size() - 8));
    std::memcpy(file.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, kRate);
    // Bytes per second: 48000 frames of one 2-byte sample, so 96000.
    put32(28, kRate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(file.data() + 36, "data", 4);
    put32(40, kSoundFrames * 2);
    for (int i = 0; i < kSoundFrames; ++i)
    {
        // Frequencies run from 110 Hz for index 0 to 730 Hz for index 31. Each is a whole number
        // of hertz over a two-second sound, so the wave ends on a full cycle and loops without a
        // jump.
        const int16_t value =
            int16_t(8000.0 * std::sin(2.0 * 3.14159265 * (110.0 + 20.0 * index) * i / kRate));
        std::memcpy(file.data() + 44 + size_t(i) * 2, &value, 2);
    }
    return file;
}

std::vector<std::vector<uint8_t>>& Files()
{
    // Lives until the process ends, so the pointers handed to createSound stay valid for every
    // Mix.
    static std::vector<std::vector<uint8_t>> files = []
    {
        std::vector<std::vector<uint8_t>> made;
        for (int i = 0; i < kChannels; ++i)
            made.push_back(SineWav(i));
        return made;
    }();
    return files;
}

float Gain(int channel)
{
    // From 0.020 for channel 0 to 0.051 for channel 31. The 32 gains add up to 1.136 and a sine
    // peaks at about 0.244, so even with all peaks aligned the sum stays near 0.28, well below
    // full scale.
    return 0.02f + 0.001f * float(channel);
}

struct Mix
{
    System* system = nullptr;
    ChannelGroup* groups[4] = {};
    std::vector<Sound*> sounds;

    Mix()
    {
        System_Create(&system);
        system->setOutput(kOutputNoSound);
        system->setSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, 1);
        system->setDSPBufferSize(kBlock, 4);
        system->setSoftwareChannels(kChannels);
        system->init(64, 0, nullptr);
        ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        const char* names[4] = {"FX_IgnoreVol", "FX_UseVol", "NoFX_IgnoreVol", "NoFX_UseVol"};
        for (int i = 0; i < 4; ++i)
            system->createChannelGroup(names[i], &groups[i]);
        master->addGroup(groups[0]);
        groups[0]->addGroup(groups[1]);
        master->addGroup(groups[2]);
        groups[2]->addGroup(groups[3]);
        // The two inner groups halve their input. Start() doubles the volume of the channels it
        // puts there, so the levels still match the plain loop.
        groups[1]->setVolume(0.5f);
        groups[3]->setVolume(0.5f);
        for (int i = 0; i < kChannels; ++i)
        {
            CreateSoundExInfo info = {};
            info.length = unsigned(Files()[size_t(i)].size());
            Sound* sound = nullptr;
            // With kModeOpenMemory the first argument is the WAV image itself, not a file name,
            // and its size comes from info.length. Looping keeps the channels playing through any
            // number of passes, far beyond the two seconds of each sound.
            system->createSound(reinterpret_cast<const char*>(Files()[size_t(i)].data()),
                                kModeOpenMemory | kModeLoopNormal, &info, &sound);
            sounds.push_back(sound);
        }
    }
    ~Mix() { system->release(); }
    void Start()
    {
        for (int i = 0; i < kChannels; ++i)
        {
            Channel* channel = nullptr;
            // Started paused, so that group, volume and pan are in place before the channel
            // contributes to a block.
            system->playSound(sounds[size_t(i)], true, &channel);
            channel->setChannelGroup(groups[i % 4]);
            // Odd groups get twice the gain to undo their 0.5 fader. Channel 5 goes to group 1:
            // 0.025 * 2 * 0.5 = 0.025, the same gain the plain loop uses.
            channel->setVolume(Gain(i) * ((i % 4) % 2 == 1 ? 2.0f : 1.0f));
            channel->setPan(float(i % 3) * 0.25f);
            channel->setPaused(false);
        }
    }
};

void BM_KitMixThroughGroups(benchmark::State& state)
{
    Mix mix;
    mix.Start();
    for (auto _ : state)
    {
        for (int block = 0; block < kBlocksPerSecond; ++block)
            mix.system->update();
        uint64_t clock = 0;
        mix.system->getDSPClock(&clock);
        benchmark::DoNotOptimize(clock);
    }
}

void BM_PlainSumOf32Buffers(benchmark::State& state)
{
    // The same decoded samples as float, summed with the same left/right gains.
    std::vector<std::vector<float>> buffers(kChannels);
    for (int i = 0; i < kChannels; ++i)
        for (int f = 0; f < kSoundFrames; ++f)
        {
            int16_t value;
            std::memcpy(&value, Files()[size_t(i)].data() + 44 + size_t(f) * 2, 2);
            buffers[size_t(i)].push_back(float(value) / 32768.0f);
        }
    std::vector<float> out(size_t(kBlock) * 2);
    size_t position = 0;
    for (auto _ : state)
    {
        for (int block = 0; block < kBlocksPerSecond; ++block)
        {
            std::fill(out.begin(), out.end(), 0.0f);
            for (int i = 0; i < kChannels; ++i)
            {
                const float pan = float(i % 3) * 0.25f;
                const float gain = Gain(i);
                // Panning lowers the far side and leaves the near side at full gain. Channel 1 has
                // pan 0.25 and gain 0.021, so left is 0.01575 and right is 0.021.
                const float left = gain * std::min(1.0f, 1.0f - pan),
                            right = gain * std::min(1.0f, 1.0f + pan);
                const float* in = buffers[size_t(i)].data();
                for (unsigned int f = 0; f < kBlock; ++f)
                {
                    // The wrap is applied per frame because 96000 is not a multiple of 1024. The
                    // block at position 95232 reaches the end at f = 768 and carries on from frame
                    // 0.
                    const float s = in[(position + f) % kSoundFrames];
                    out[f * 2] += s * left;
                    out[f * 2 + 1] += s * right;
                }
            }
            // Kept across passes, so the loop moves on through the sounds as the kit's channels
            // do.
            position = (position + kBlock) % kSoundFrames;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
} // namespace

BENCHMARK(BM_KitMixThroughGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSumOf32Buffers)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The mix must hold what the channels play before its timing means anything.
    {
        Mix mix;
        mix.Start();
        mix.system->update();
        ChannelGroup* master = nullptr;
        mix.system->getMasterChannelGroup(&master);
        float peak = 0.0f;
        std::vector<float> wave(kBlock);
        master->getWaveData(wave.data(), int(kBlock), 0);
        for (float value : wave)
            peak = std::max(peak, std::fabs(value));
        // std::max keeps the old peak when a sample is NaN, so a block holding nothing but NaN
        // fails here as well as a silent one.
        if (!(peak > 0.0f))
        {
            std::printf("the kit mixed silence\n");
            return 1;
        }
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_KitMixThroughGroups", "BM_PlainSumOf32Buffers");
    auto found = reporter.functionTimes.find("BM_KitMixThroughGroups");
    // Takes the stored time as milliseconds, matching the unit set at registration: 5 ms would
    // print 200 x. The entry may be absent, for example when a filter left this benchmark out.
    if (found != reporter.functionTimes.end() && found->second > 0)
        std::printf("real-time factor of the kit's mix: %.1f x (one second of sound in %.3f ms)\n",
                    1000.0 / found->second, found->second);
    benchmark::Shutdown();
    return 0;
}
