#include "Runtime/Audio/AudioModule.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Objects/Modules/ModuleManager.h"

#include <cstdint>

namespace
{
// What the frame loop, the pause handling and the quit call reach. The registries of audio
// sources and the fixed-step pass come with the audio sources; until then there is nothing
// to visit or step.
class AudioModuleInterface : public IAudio
{
public:
    void SetPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->SetPause(paused);
    }
    void FixedUpdate() override {}
    void Update() override
    {
        if (AudioManager* manager = GetAudioManager())
            manager->Update();
    }
    void LateUpdate() override {}
    void StopAll() override
    {
        if (AudioManager* manager = GetAudioManager())
            if (AudioKit::ChannelGroup* master = manager->GetChannelGroup_FMODMaster())
                StopChannels(master);
    }
    void VisitAudioSources(AudioSourceVisitor, void*) override {}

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

void RegisterAudioManagerClass(ClassRegistrationContext&)
{
    AudioManager::RegisterClass();
}

// "ZelvaEngine.AudioSettings::GetConfiguration": the active configuration (zeros without audio).
AudioConfiguration AudioSettings_GetConfiguration()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetConfiguration() : AudioConfiguration{0, 0, 0, 0, 0};
}

// "ZelvaEngine.AudioSettings::INTERNAL_CALL_Reset": applies a configuration and rebuilds.
uint8_t AudioSettings_INTERNAL_CALL_Reset(const AudioConfiguration* configuration)
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || configuration == nullptr)
        return 0;
    return manager->SetConfiguration(*configuration) ? 1 : 0;
}
} // namespace

void InstallAudioInterface()
{
    SetIAudio(&s_Interface);
}

void RemoveAudioInterface()
{
    if (GetIAudio() == &s_Interface)
        SetIAudio(nullptr);
}

void RegisterAudioSettingsBindings()
{
    if (gMonoFunctions.mono_add_internal_call == nullptr)
        return;
    gMonoFunctions.mono_add_internal_call("ZelvaEngine.AudioSettings::GetConfiguration",
                                          reinterpret_cast<const void*>(&AudioSettings_GetConfiguration));
    gMonoFunctions.mono_add_internal_call("ZelvaEngine.AudioSettings::INTERNAL_CALL_Reset",
                                          reinterpret_cast<const void*>(&AudioSettings_INTERNAL_CALL_Reset));
}

void RegisterAudioManagerModule(ModuleManager& modules)
{
    modules.AddRegisterClassesCallback(&RegisterAudioManagerClass);
    modules.AddInitCallback([](ModuleManager&) { InstallAudioInterface(); });
    modules.AddRegisterICallsCallback(&RegisterAudioSettingsBindings);
    modules.AddCleanupAllModulesCallback(&RemoveAudioInterface);
}
