// The sound layer's per-frame update with 10000 loaded sounds and 32 playing channels against
// the same update with the 32 channels alone, in the same run: loaded sounds are never
// visited, so the ratio stays near 1. The audio manager runs on the no-sound output.

#include "Platform/AudioKit/AudioKitWav.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <benchmark/benchmark.h>

#include "Benchmarks/RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int kChannels = 32;
constexpr int kLoadedSounds = 10000;

// A mono 16-bit 44100 Hz WAV of `frames` silent frames in memory.
std::vector<uint8_t> Wav(int frames)
{
    const std::vector<uint8_t> silence(size_t(frames) * 2, 0);
    return AudioKit::MakePCMWavFile(1, 44100, 16, silence.data(), silence.size());
}

SoundHandle MemorySound(const std::vector<uint8_t>& wav)
{
    AudioKit::CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = int(sizeof(info));
    info.length = unsigned(wav.size());
    SoundHandle handle;
    GetSoundManager()->createSound(reinterpret_cast<const char*>(wav.data()),
                                   AudioKit::kModeOpenMemory | AudioKit::kModeCreateSample |
                                       AudioKit::kModeLoopNormal,
                                   &info, handle, 0, 0);
    return handle;
}

struct Layer
{
    std::vector<SoundHandle> sounds;
    std::vector<SoundChannel> channels;
};

Layer& Channels()
{
    static Layer layer = []
    {
        Layer made;
        const std::vector<uint8_t> wav = Wav(44100);
        for (int i = 0; i < kChannels; ++i)
        {
            made.sounds.push_back(MemorySound(wav));
            made.channels.push_back(made.sounds.back().CreateChannel(false));
        }
        return made;
    }();
    return layer;
}

void BM_UpdateWith10000LoadedSounds(benchmark::State& state)
{
    // Made before and released after the timed loop, so the other case never sees them.
    std::vector<SoundHandle> loaded;
    const std::vector<uint8_t> wav = Wav(16);
    for (int i = 0; i < kLoadedSounds; ++i)
        loaded.push_back(MemorySound(wav));
    Channels();
    for (auto _ : state)
        GetSoundManager()->Update();
    benchmark::DoNotOptimize(loaded.data());
    loaded.clear();
    GetSoundManager()->Update();
}

void BM_UpdateWithTheChannelsAlone(benchmark::State& state)
{
    Channels();
    for (auto _ : state)
        GetSoundManager()->Update();
}
} // namespace

BENCHMARK(BM_UpdateWithTheChannelsAlone);
BENCHMARK(BM_UpdateWith10000LoadedSounds);

int main(int argc, char** argv)
{
    setenv("ZELVA_AUDIO_OUTPUT", "none", 1);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    Object::StaticInitialize();
    AudioManager::RegisterClass();
    Object::InitializeAllClasses();
    AudioManager* manager = static_cast<AudioManager*>(
        Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    StoreManagerInContext(ManagerContext::kAudioManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (GetSoundManager() == nullptr || !Channels().channels.back().IsValid())
    {
        std::printf("the audio manager did not start\n");
        return 1;
    }
    std::vector<char*> args = RatioReporter::RepeatInterleaved(argc, argv, "3");
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_UpdateWith10000LoadedSounds", "BM_UpdateWithTheChannelsAlone");
    benchmark::Shutdown();
    return 0;
}
