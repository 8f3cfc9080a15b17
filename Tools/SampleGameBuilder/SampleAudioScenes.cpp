// The audio scenes: the tone with its listener and source, and the ducking mixer.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Platform/AudioKit/AudioKitWav.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <filesystem>
#include <vector>

const char* const kSampleToneFile = "sample_audio.resource";
const char* const kSampleTonePath = "sampleaudio/tone";
const int kSampleToneHz = 441;
const float kSampleToneSeconds = 1.0f;

const char* const kSampleMusicFile = "sample_music.resource";
const char* const kSampleVoiceFile = "sample_voice.resource";

namespace samplebuilder
{
namespace
{
// The tone as a WAV file: mono, 16-bit, 44100 Hz.
std::vector<uint8_t> SampleToneWav()
{
    const uint32_t rate = 44100;
    const uint32_t frames = uint32_t(rate * kSampleToneSeconds);
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double x =
            0.5 * std::cos(2.0 * 3.14159265358979323846 * kSampleToneHz * double(i) / double(rate));
        samples[i] = int16_t(std::lround(x * 32767.0));
    }
    return AudioKit::MakePCMWavFile(1, int(rate), 16, samples.data(), samples.size() * 2);
}

Zelva::GameObject* MakeSampleAudioObject(const char* name, const Vector3f& position)
{
    auto* go = Make<Zelva::GameObject>();
    go->SetName(name);
    Transform* transform = static_cast<Transform*>(
        Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    transform->Reset();
    go->AddComponentInternal(transform);
    transform->SetLocalPosition(position);
    return go;
}

// A decompressed, preloaded 16-bit mono 44100 Hz clip over a whole file of the data folder.
AudioClip* MakeSampleClip(const char* name, const char* fileName, size_t bytes, float seconds)
{
    AudioClip* clip = Make<AudioClip>();
    clip->SetName(name);
    clip->m_LoadType = 0;
    clip->m_Channels = 1;
    clip->m_Frequency = 44100;
    clip->m_BitsPerSample = 16;
    clip->m_Length = seconds;
    clip->m_PreloadAudioData = true;
    clip->m_LoadInBackground = false;
    clip->m_Resource.m_Source = fileName;
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = bytes;
    return clip;
}
} // namespace

// The audio scene: the clip, the listener and the source (see SampleGameOptions::audioScene).
bool AddSampleAudioScene(FileBuilder& file, const fs::path& folder, std::string& error)
{
    const std::vector<uint8_t> wav = SampleToneWav();
    if (!WriteSampleFile(folder / kSampleToneFile, wav, error))
        return false;
    AudioClip* clip = MakeSampleClip("Sample Tone", kSampleToneFile, wav.size(), kSampleToneSeconds);
    file.Add(clip);
    // Also in the resources table, for scripts that load their music by path.
    for (auto& [object, localID] : file.objects)
        if (auto* resources = dynamic_zelva_object_cast<ResourceManager>(object))
            resources->GetContainer().emplace(kSampleTonePath, PPtr<Object>(clip));

    Zelva::GameObject* listener = MakeSampleAudioObject("Sample Listener", Vector3f(0.0f, 0.0f, 0.0f));
    listener->AddComponentInternal(Make<AudioListener>());
    Zelva::GameObject* source = MakeSampleAudioObject("Sample Audio Source", Vector3f(0.0f, 0.0f, 4.0f));
    AudioSource* audio = Make<AudioSource>();
    audio->SetPlayOnAwake(true);
    audio->SetVolume(0.5f);
    audio->SetRolloffMode(0);
    audio->SetMinDistance(1.0f);
    audio->SetSpatialBlend(1.0f);
    audio->SetDopplerLevel(0.0f);
    audio->SetAudioClip(clip);
    source->AddComponentInternal(audio);
    AddActiveSampleObjects(file, {listener, source});
    return true;
}
namespace
{
// 1.5 s of 16-bit mono 44100 Hz: a sine of `hz` at `amplitude` between `from` and `to` seconds.
std::vector<uint8_t> SampleSineWav(double hz, double amplitude, double from, double to)
{
    const uint32_t rate = 44100, frames = rate * 3 / 2;
    std::vector<int16_t> samples(frames, 0);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / double(rate);
        if (t >= from && t < to)
            samples[i] =
                int16_t(std::lround(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * t) * 32767.0));
    }
    return AudioKit::MakePCMWavFile(1, int(rate), 16, samples.data(), samples.size() * 2);
}
} // namespace

// The ducking scene: "Sample Mixer" with groups Master, Voice and Music (in that order, so
// the voice's send runs before the music's compressor in every block); Voice sends at 0 dB to
// the "Duck Volume" of Music (threshold -30 dB, ratio 4, attack 0.01 s, release 0.2 s, no
// make-up gain, knee 5 dB, side-chain mix 1). "Sample Music" (220 Hz at 0.5 for 1.5 s) plays
// into Music and "Sample Voice" (660 Hz at 0.8 from 0.25 s to 1 s) into Voice, both 2D at
// volume 1 from awake.
bool AddSampleMixerScene(FileBuilder& file, const fs::path& folder, std::string& error)
{
    const std::vector<uint8_t> music = SampleSineWav(220.0, 0.5, 0.0, 1.5);
    const std::vector<uint8_t> voice = SampleSineWav(660.0, 0.8, 0.25, 1.0);
    if (!WriteSampleFile(folder / kSampleMusicFile, music, error) ||
        !WriteSampleFile(folder / kSampleVoiceFile, voice, error))
        return false;
    AudioClip* musicClip = MakeSampleClip("Sample Music", kSampleMusicFile, music.size(), 1.5f);
    AudioClip* voiceClip = MakeSampleClip("Sample Voice", kSampleVoiceFile, voice.size(), 1.5f);
    file.Add(musicClip);
    file.Add(voiceClip);

    AudioMixerConstantDesc desc;
    desc.groupNames = {"Master", "Voice", "Music"};
    GroupConstant master, voiceGroup, musicGroup;
    master.volumeIndex = 0;
    voiceGroup.parentConstantIndex = 0;
    voiceGroup.volumeIndex = 1;
    musicGroup.parentConstantIndex = 0;
    musicGroup.volumeIndex = 2;
    desc.groups = {master, voiceGroup, musicGroup};
    desc.groupGUIDs.resize(3);
    for (uint32_t g = 0; g < 3; ++g)
        desc.groupGUIDs[g].data[0] = 0x5A4D0001u + g;
    AudioMixerConstantDesc::Effect send, duck;
    send.type = -3;
    send.group = 1;
    send.sendTarget = 1;
    send.wetMixLevel = 3;
    duck.type = -5;
    duck.group = 2;
    duck.parameterIndices = {4, 5, 6, 7, 8, 9, 10};
    desc.effects = {send, duck};
    desc.numSideChainBuffers = 1;
    desc.snapshots = {
        {"Snapshot", {0.0f, 0.0f, 0.0f, 0.0f, -30.0f, 4.0f, 0.01f, 0.2f, 0.0f, 5.0f, 1.0f}, {}, {}}};
    desc.exposed = {{"MusicVolume", 2}};

    AudioMixer* mixer = Make<AudioMixer>();
    mixer->SetName("Sample Mixer");
    if (!mixer->SetConstant(desc))
    {
        error = "the sample mixer's constant is refused";
        return false;
    }
    std::vector<AudioMixerGroup*> groups;
    for (uint32_t g = 0; g < 3; ++g)
    {
        AudioMixerGroup* group = Make<AudioMixerGroup>();
        group->SetName(desc.groupNames[g].c_str());
        group->SetAudioMixer(mixer);
        group->SetGroupID(desc.groupGUIDs[g]);
        groups.push_back(group);
    }
    groups[0]->SetChildren({groups[1], groups[2]});
    AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>();
    snapshot->SetName("Snapshot");
    snapshot->SetAudioMixer(mixer);
    mixer->SetMasterGroup(groups[0]);
    mixer->SetSnapshots({snapshot});
    mixer->SetStartSnapshot(snapshot);
    file.Add(mixer);
    for (AudioMixerGroup* group : groups)
        file.Add(group);
    file.Add(snapshot);

    Zelva::GameObject* listener = MakeSampleAudioObject("Sample Mixer Listener", Vector3f(0.0f, 0.0f, 0.0f));
    listener->AddComponentInternal(Make<AudioListener>());
    std::vector<Zelva::GameObject*> objects = {listener};
    const std::pair<AudioClip*, AudioMixerGroup*> sources[] = {{musicClip, groups[2]},
                                                               {voiceClip, groups[1]}};
    for (const auto& entry : sources)
    {
        Zelva::GameObject* go = MakeSampleAudioObject(entry.first->GetName(), Vector3f(0.0f, 0.0f, 1.0f));
        AudioSource* audio = Make<AudioSource>();
        audio->SetPlayOnAwake(true);
        audio->SetVolume(1.0f);
        audio->SetSpatialBlend(0.0f);
        audio->SetDopplerLevel(0.0f);
        audio->SetAudioClip(entry.first);
        audio->SetOutputAudioMixerGroup(entry.second);
        go->AddComponentInternal(audio);
        objects.push_back(go);
    }
    AddActiveSampleObjects(file, objects);
    return true;
}
} // namespace samplebuilder
