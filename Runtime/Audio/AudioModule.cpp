#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

#include <cstdint>

namespace
{
// What the frame loop, the pause handling and the quit call reach: the player's pause, the
// fixed-step and per-frame passes of the audio manager (then the sound layer's), the stop at
// quit and the walk over the registered sources.
class AudioModuleInterface : public IAudio
{
public:
    void SetPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->SetPause(paused);
    }
    void SetPausedByPlayer(bool paused) override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->SetPausedByPlayer(paused);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->FixedUpdate();
    }
    void Update() override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->Update();
        if (SoundManager* sounds = GetSoundManager())
            sounds->Update();
    }
    void StopVideoTextures() override
    {
        for (BaseVideoTexture* texture : std::vector<BaseVideoTexture*>(BaseVideoTexture::GetVideoTextures()))
        {
            texture->Stop();
            texture->UnloadFromGfxDevice(false);
            texture->UploadToGfxDevice();
        }
    }
    void UpdateVideoTextures() override { ::UpdateVideoTextures(); }
    void PauseVideoTextures() override { ::PauseVideoTextures(); }
    void VideoTexturesHook1() override
    {
        for (BaseVideoTexture* texture : BaseVideoTexture::GetVideoTextures())
            texture->VideoTextureHook1();
    }
    void VideoTexturesHook2() override
    {
        for (BaseVideoTexture* texture : BaseVideoTexture::GetVideoTextures())
            texture->VideoTextureHook2();
    }
    MovieTexture* CreateMovieTextureFromStream(WWW* stream) override
    {
        MovieTexture* texture = static_cast<MovieTexture*>(
            Object::Produce(MovieTexture::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (texture == nullptr)
            return nullptr;
        texture->Reset();
        texture->SetMovieStream(stream);
        return texture;
    }
    AudioClip* CreateAudioClipFromStream(WWW* stream, bool streamed, bool compressed,
                                         AudioKit::SoundType audioType) override
    {
        if (stream == nullptr)
            return nullptr;
        AudioClip* clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (clip == nullptr)
            return nullptr;
        clip->Reset();
        if (!clip->InitFromStream(stream, streamed, compressed, audioType))
        {
            Object::DestroySingleObject(clip);
            return nullptr;
        }
        return clip;
    }
    bool IsSupportedAudioFormat(const char* extension) override
    {
        return extension != nullptr && AudioClip::IsSupportedAudioExtension(extension);
    }
    AudioDSP* GetAudioCustomFilterDSP(AudioCustomFilter* filter) override
    {
        return filter != nullptr ? reinterpret_cast<AudioDSP*>(filter->GetOrCreateDSP()) : nullptr;
    }
    AudioCustomFilter* CreateAudioCustomFilter(Behaviour& behaviour) override
    {
        MonoBehaviour* script = dynamic_zelva_object_cast<MonoBehaviour>(&behaviour);
        return script != nullptr ? new AudioCustomFilter(*script) : nullptr;
    }
    void DeleteAudioCustomFilter(AudioCustomFilter* filter) override { delete filter; }
    AudioDSP* GetAudioCustomFilterDSPIfCreated(AudioCustomFilter* filter) override
    {
        return filter != nullptr ? reinterpret_cast<AudioDSP*>(filter->GetDSPIfCreated()) : nullptr;
    }
    int SetDSPBypass(AudioDSP* dsp, bool bypass) override
    {
        return dsp != nullptr ? reinterpret_cast<AudioKit::DSP*>(dsp)->setBypass(bypass)
                              : int(AudioKit::kResultInvalidParameter);
    }
    void ApplyAudioManagerSettings(AwakeFromLoadMode awakeMode) override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->AwakeFromLoad(awakeMode);
    }
    void LateUpdate() override {}
    void StopAll() override
    {
        if (AudioManager* manager = GetAudioManager())
            if (AudioKit::ChannelGroup* master = manager->GetChannelGroup_FMODMaster())
                StopChannels(master);
    }
    void VisitAudioSources(AudioSourceVisitor visit, void* userData) override
    {
        AudioManager* manager = GetAudioManager();
        if (manager == nullptr || visit == nullptr)
            return;
        ForEachInAudioList<AudioSource>(manager->GetSourceRegistry(),
                                        [&](AudioSource* source) { visit(*source, userData); });
    }

private:
    static void StopChannels(AudioKit::ChannelGroup* group)
    {
        AudioKit::Channel* channel = nullptr;
        while (group->getChannel(0, &channel) == AudioKit::kResultOK && channel != nullptr)
        {
            channel->stop();
            channel = nullptr;
        }
        int groups = 0;
        group->getNumGroups(&groups);
        for (int i = 0; i < groups; ++i)
        {
            AudioKit::ChannelGroup* child = nullptr;
            if (group->getGroup(i, &child) == AudioKit::kResultOK && child != nullptr)
                StopChannels(child);
        }
    }
};

AudioModuleInterface s_Interface;

template <class T> void RegisterOne()
{
    T::RegisterClass();
}

// The web camera texture's registration, which lives with the camera kit in the player.
void (*s_WebCamTextureRegistration)() = nullptr;

void RegisterWebCamTextureInPlace()
{
    if (s_WebCamTextureRegistration != nullptr)
        s_WebCamTextureRegistration();
}

// The module's classes in their registration order.
void RegisterAudioModuleClasses(ClassRegistrationContext&)
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    struct Entry
    {
        ClassIDType id;
        ClassHookFunction registerClass;
        ClassHookFunction initClass = nullptr;
    };
    const Entry entries[] = {
        {AudioManager::GetClassIDStatic(), &RegisterOne<AudioManager>},
        {AudioListener::GetClassIDStatic(), &RegisterOne<AudioListener>},
        {AudioSource::GetClassIDStatic(), &RegisterOne<AudioSource>, &AudioSource::InitializeClass},
        {AudioClip::GetClassIDStatic(), &RegisterOne<AudioClip>},
        {AudioBehaviour::GetClassIDStatic(), &RegisterOne<AudioBehaviour>},
        {SampleClip::GetClassIDStatic(), &RegisterOne<SampleClip>},
        {AudioReverbFilter::GetClassIDStatic(), &RegisterOne<AudioReverbFilter>},
        {AudioHighPassFilter::GetClassIDStatic(), &RegisterOne<AudioHighPassFilter>},
        {AudioChorusFilter::GetClassIDStatic(), &RegisterOne<AudioChorusFilter>},
        {AudioReverbZone::GetClassIDStatic(), &RegisterOne<AudioReverbZone>},
        {AudioEchoFilter::GetClassIDStatic(), &RegisterOne<AudioEchoFilter>},
        {AudioLowPassFilter::GetClassIDStatic(), &RegisterOne<AudioLowPassFilter>},
        {AudioDistortionFilter::GetClassIDStatic(), &RegisterOne<AudioDistortionFilter>},
        {AudioFilter::GetClassIDStatic(), &RegisterOne<AudioFilter>},
        {AudioMixer::GetClassIDStatic(), &RegisterOne<AudioMixer>},
        {AudioMixerGroup::GetClassIDStatic(), &RegisterOne<AudioMixerGroup>},
        {AudioMixerSnapshot::GetClassIDStatic(), &RegisterOne<AudioMixerSnapshot>},
        {BaseVideoTexture::GetClassIDStatic(), &RegisterOne<BaseVideoTexture>},
        {MovieTexture::GetClassIDStatic(), &RegisterOne<MovieTexture>},
        {kWebCamTextureClassID, &RegisterWebCamTextureInPlace},
    };
    for (const Entry& entry : entries)
    {
        RegisterInitializeClassCallback(entry.id, entry.registerClass, entry.initClass, nullptr, nullptr);
        AudioModuleClassOrder().push_back(entry.id);
    }
}

} // namespace

std::vector<ClassIDType>& AudioModuleClassOrder()
{
    static std::vector<ClassIDType> order;
    return order;
}

void InstallAudioInterface()
{
    SetIAudio(&s_Interface);
}

void RemoveAudioInterface()
{
    if (GetIAudio() == &s_Interface)
        SetIAudio(nullptr);
}

void SetWebCamTextureClassRegistration(void (*registerClass)())
{
    s_WebCamTextureRegistration = registerClass;
}

void RegisterAudioManagerModule(ModuleManager& modules)
{
    modules.AddRegisterClassesCallback(&RegisterAudioModuleClasses);
    modules.AddInitCallback([](ModuleManager&) { InstallAudioInterface(); });
    modules.AddRegisterICallsCallback(&RegisterAudioBindings);
    modules.AddCleanupAllModulesCallback(&RemoveAudioInterface);
}

extern "C" void RegisterModule_Audio()
{
    RegisterAudioManagerModule(ModuleManager::Get());
}
