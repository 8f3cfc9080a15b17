// One second of 8 looping sources (44100 Hz stereo, 1024-frame blocks) through a mixer of 8
// groups (a master and seven below it, each with its fader at -3 dB, the first ducking under
// the second's send through "Duck Volume"), against the same sources played into the
// "FX_UseVol" group directly, in the same run. Prints the ratio.

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitWav.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerRuntime.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace AudioKit;

namespace
{
// Plays the same eight looping sines through a mixer runtime or straight into one channel group,
// and compares the cost of a second of sound. A Scene owns the kit's system and, when asked, a
// runtime built from a constant that all scenes share. The runtime's output is attached to the
// group the direct path uses, so both paths end in the same place. In every block the mixer is
// updated before the system. main initialises the object system first, checks that the mixer lets
// sound through, and then runs the benchmarks.
constexpr int kSources = 8;
constexpr int kRate = 44100;
constexpr unsigned int kBlock = 1024;
// Rounds up: (44100 + 1023) / 1024 = 44 blocks, or 45056 frames, about 1.02 seconds.
constexpr int kBlocksPerSecond = (kRate + int(kBlock) - 1) / int(kBlock);
// One second exactly. The frequencies are whole numbers of hertz, so each sine ends on a full
// cycle and loops without a jump.
constexpr int kSoundFrames = kRate;

std::vector<uint8_t> SineWav(int index)
{
    std::vector<int16_t> samples(kSoundFrames);
    for (int i = 0; i < kSoundFrames; ++i)
        samples[size_t(i)] =
            int16_t(8000.0 * std::sin(2.0 * 3.14159265 * (110.0 + 30.0 * index) * i / kRate));
    // The last argument is a length in bytes, hence two per sample.
    return MakePCMWavFile(1, kRate, 16, samples.data(), samples.size() * 2);
}

// Master and seven groups below it, each with a fader at -3 dB; group 2 sends at 0 dB to the
// "Duck Volume" of group 1.
AudioMixerConstantDesc EightGroups()
{
    AudioMixerConstantDesc desc;
    std::vector<float> values;
    for (uint32_t g = 0; g < 8; ++g)
    {
        desc.groupNames.push_back(g == 0 ? "Master" : "Group " + std::to_string(g));
        GroupConstant group;
        // Group 0 is the root and has no parent; the other seven all hang directly below it.
        group.parentConstantIndex = g == 0 ? -1 : 0;
        // An index into the snapshot's values. One value is pushed per group in this loop, so
        // group g finds its -3 dB at position g.
        group.volumeIndex = g;
        desc.groups.push_back(group);
        GUID id;
        id.data[0] = g + 1;
        desc.groupGUIDs.push_back(id);
        AudioMixerConstantDesc::Effect fader;
        fader.type = -2;
        fader.group = g;
        desc.effects.push_back(fader);
        values.push_back(-3.0f);
    }
    AudioMixerConstantDesc::Effect send, duck;
    send.type = -3;
    send.group = 2;
    // The position of the duck effect in desc.effects: the faders take 0 to 7, the send 8 and the
    // duck 9. Inserting an effect before it means changing this number.
    send.sendTarget = 9;
    // The position of the send's level in values: the eight fader levels come first, so the 0 dB
    // pushed below lands at 8.
    send.wetMixLevel = 8;
    duck.type = -5;
    duck.group = 1;
    desc.effects.push_back(send);
    desc.effects.push_back(duck);
    values.push_back(0.0f);
    desc.numSideChainBuffers = 1;
    // The values are copied into the snapshot here, so all nine must have been pushed by now.
    desc.snapshots = {{"Snapshot", values, {}, {}}};
    return desc;
}

struct Scene
{
    System* system = nullptr;
    ChannelGroup* useVolume = nullptr;
    std::vector<Sound*> sounds;
    AudioMixerRuntime* runtime = nullptr;

    explicit Scene(bool throughMixer)
    {
        System_Create(&system);
        system->setOutput(kOutputNoSound);
        system->setSoftwareFormat(kRate, kFormatPCMFloat, 0, 8, 1);
        system->setDSPBufferSize(kBlock, 4);
        system->init(64, 0, nullptr);
        ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        system->createChannelGroup("FX_UseVol", &useVolume);
        master->addGroup(useVolume);
        if (throughMixer)
        {
            static const AudioMixerConstantDesc desc = EightGroups();
            constant = BuildConstant(desc);
            runtime = AudioMixerRuntimeOps::Create(*constant, system, 0, false);
            // Routes the mixer's result into the same group the direct scene plays into, which is
            // also where main listens for sound.
            AudioMixerRuntimeOps::AttachToOutput(*runtime, useVolume);
        }
        for (int i = 0; i < kSources; ++i)
        {
            // Made once for all scenes and kept until the process ends, so the sounds' memory
            // outlives every system.
            static std::vector<std::vector<uint8_t>> files = []
            {
                std::vector<std::vector<uint8_t>> made;
                for (int s = 0; s < kSources; ++s)
                    made.push_back(SineWav(s));
                return made;
            }();
            CreateSoundExInfo info = {};
            info.length = unsigned(files[size_t(i)].size());
            Sound* sound = nullptr;
            system->createSound(reinterpret_cast<const char*>(files[size_t(i)].data()),
                                kModeOpenMemory | kModeLoopNormal, &info, &sound);
            Channel* channel = nullptr;
            system->playSound(sound, true, &channel);
            // Sources 0 to 6 go to groups 1 to 7 and source 7 wraps back to group 1; none plays
            // into the mixer's master directly. Source 1 feeds group 2, whose send drives the
            // ducking of sources 0 and 7 in group 1.
            channel->setChannelGroup(runtime != nullptr ? runtime->groups[size_t(1 + i % 7)] : useVolume);
            channel->setVolume(0.1f);
            channel->setPaused(false);
            sounds.push_back(sound);
        }
    }
    ~Scene()
    {
        // The runtime goes first, because destroying it still needs the system.
        if (runtime != nullptr)
            AudioMixerRuntimeOps::Destroy(runtime, system);
        system->release();
    }

    // The constant of a mixer object is what the runtime reads; a blob built here stands in.
    static const AudioMixerConstant* BuildConstant(const AudioMixerConstantDesc& desc)
    {
        // Class registration and the mixer object are set up once, on the first scene that uses a
        // mixer. The object is kept for the life of the process, since scenes hold pointers to its
        // constant.
        static AudioMixer* holder = []
        {
            AudioMixer::RegisterClass();
            AudioMixerGroup::RegisterClass();
            AudioMixerSnapshot::RegisterClass();
            Object::InitializeAllClasses();
            // The object below is produced by class ID, so the class record gets a factory if it
            // has none; one already there is left alone.
            if (Object::RTTI* record = Object::ClassIDToRTTI(AudioMixer::GetClassIDStatic());
                record != nullptr && record->factory == nullptr)
                record->factory = &AudioMixer::PRODUCE;
            return static_cast<AudioMixer*>(
                Object::Produce(AudioMixer::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        }();
        // Set on the first call only. Later calls return the same constant and ignore their
        // argument, which works because every scene passes the same description.
        if (holder->GetConstant() == nullptr)
            holder->SetConstant(desc);
        return holder->GetConstant();
    }
    // Stays null without a mixer. MixOneSecond() dereferences it only when there is a runtime, and
    // the constructor sets both together.
    const AudioMixerConstant* constant = nullptr;

    void MixOneSecond()
    {
        for (int block = 0; block < kBlocksPerSecond; ++block)
        {
            // Runs before the system's update, so a block is mixed with parameters already moved
            // on by its own length, 1024 / 44100 or about 23 ms.
            if (runtime != nullptr)
                AudioMixerRuntimeOps::Update(*constant, *runtime, float(kBlock) / float(kRate), system, 0.0f);
            system->update();
        }
    }
};

void BM_EightSourcesThroughMixer(benchmark::State& state)
{
    // Built outside the timed loop, so setup is not measured. The sources keep playing from one
    // pass to the next.
    Scene scene(true);
    for (auto _ : state)
        scene.MixOneSecond();
}

void BM_EightSourcesIntoUseVolume(benchmark::State& state)
{
    Scene scene(false);
    for (auto _ : state)
        scene.MixOneSecond();
}
} // namespace

BENCHMARK(BM_EightSourcesThroughMixer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightSourcesIntoUseVolume)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before the first scene with a mixer, whose constructor registers classes and
    // produces an object.
    Object::StaticInitialize();
    // The mixer must pass sound (ducked and faded, but not silent) before its timing means
    // anything.
    {
        Scene scene(true);
        scene.MixOneSecond();
        float peak = 0.0f;
        std::vector<float> wave(kBlock);
        scene.useVolume->getWaveData(wave.data(), int(kBlock), 0);
        for (float value : wave)
            peak = std::max(peak, std::fabs(value));
        if (!(peak > 0.0f))
        {
            std::printf("the mixer mixed silence\n");
            return 1;
        }
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_EightSourcesThroughMixer", "BM_EightSourcesIntoUseVolume");
    benchmark::Shutdown();
    return 0;
}
