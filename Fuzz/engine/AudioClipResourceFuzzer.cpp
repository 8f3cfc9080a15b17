// An audio clip's stored record and the bytes of its resource file, as a player reads them
// from a game's data: byte 0 picks the record's byte order, bytes 1-2 give the record's
// length, the record follows and the rest is the resource file. The clip is read by the
// streamed reader, its resource path is pointed at a file holding the rest, and its sound is
// opened by load type through the sound layer; a sound that opens is read back, played on a
// channel and mixed for a few blocks before it is released.
#include "Fuzz/FuzzTargets.h"
#include "Fuzz/engine/ObjectReadFuzzing.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
AudioManager& StartedAudio()
{
    static AudioManager* manager = []
    {
        setenv("ZELVA_AUDIO_OUTPUT", "none", 1);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Object::StaticInitialize();
        CreateLogOnceSet();
        AudioManager::RegisterClass();
        AudioClip::RegisterClass();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        ignoredlog::Install();
        AudioManager* made = static_cast<AudioManager*>(
            Object::Produce(AudioManager::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        made->SetDSPBufferSize(256);
        StoreManagerInContext(ManagerContext::kAudioManager, made);
        made->AwakeFromLoad(kDefaultAwakeFromLoad);
        return made;
    }();
    return *manager;
}

const std::string& ResourcePath()
{
    static const std::string path = std::string(ZelvaFuzzScratchFolder()) + "/clip.resource";
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    AudioManager& audio = StartedAudio();
    if (GetSoundManager() == nullptr)
        abort();
    const size_t recordSize = std::min<size_t>(size - 3, size_t(data[1]) | (size_t(data[2]) << 8));
    const uint8_t* record = data + 3;
    const uint8_t* resource = record + recordSize;
    const size_t resourceSize = size - 3 - recordSize;
    if (std::FILE* file = std::fopen(ResourcePath().c_str(), "wb"))
    {
        if (resourceSize > 0)
            std::fwrite(resource, 1, resourceSize, file);
        std::fclose(file);
    }
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    static const TypeTree kNoTree;
    ReadFuzzedObject(*clip, data[0] & 1, record, recordSize, kNoTree, false);
    // Whatever path the record names, the sound comes from the fuzzed file.
    clip->m_Resource.m_Source = ResourcePath();
    clip->m_PreloadAudioData = true;
    clip->m_LoadInBackground = false;
    clip->ReloadSound();
    SoundHandle& sound = clip->GetSoundHandle();
    if (sound.IsValid() && sound->GetLoadState() == SoundHandleShared::kLoaded)
    {
        std::vector<float> samples(256 * 8, 0.0f);
        const int channels = std::max(1, std::min(sound->GetNumChannels(), 8));
        sound->GetData(samples.data(), uint32_t(samples.size() / size_t(channels)), 0);
        SoundChannel channel = clip->CreateChannel(false);
        for (int i = 0; i < 3; ++i)
        {
            audio.Update();
            GetSoundManager()->Update();
        }
    }
    Object::DestroySingleObject(clip);
    GetSoundManager()->FlushDisposedSounds();
    return 0;
}
