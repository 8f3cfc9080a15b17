// A script audio filter ("OnAudioFilterRead" of the test assembly's AudioFilterProbe) on the
// game object of a playing source: it gets each block as interleaved floats with the channel
// count, its result replaces the block, a throw leaves the block as it came, and disabling the
// script bypasses its unit.

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
// Builds a 44100 Hz audio manager with 256-frame blocks for each test and looks up the probe
// script class, whose static fields report what the filter received. A test calls MakeScene to get
// a playing source with the filter beside it, then Step to mix, then compares the dry and wet
// groups.
class AudioScriptFilterTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        monotest::ScriptingFixture::SetUp();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        monotest::EnsureScriptClasses();
        gotest::EnsureGameObjectClasses();
        // SetUp runs before each test, but this class and message set-up is done once per process.
        static bool prepared = false;
        if (!prepared)
        {
            prepared = true;
            Zelva::GameObject::InitializeMessageIdentifiers();
            MonoBehaviour::InitializeClass();
            Zelva::GameObject::InitializeMessageHandlers();
            Behaviour::InitializeClass();
        }
        audiotest::PrepareAudioManagerTest();
        audiotest::EnsureAudioClass<SampleClip>();
        audiotest::EnsureAudioClass<AudioClip>();
        audiotest::EnsureAudioClass<AudioBehaviour>();
        audiotest::EnsureAudioClass<AudioSource>();
        manager = audiotest::NewAudioManager();
        // The rate and block size are set before the manager awakes, and the expectations rest on
        // them: 256 frames of two channels make the 512 floats the probe reports.
        manager->SetSampleRate(44100);
        manager->SetDSPBufferSize(256);
        StoreManagerInContext(ManagerContext::kAudioManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(GetSoundManager(), nullptr);
        InstallAudioInterface();
        probe = ScriptClass("AudioFilterProbe");
        ASSERT_NE(probe, nullptr);
        // The probe's results are static fields of its class, not of an object a test makes, so
        // they are cleared before each test.
        CallStatic("Clear");
        monotest::LoggedEntries().clear();
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a fatal failure in SetUp or MakeScene, so any of these
        // pointers may still be null. The game object goes first, because its components refer to
        // the clip and the script.
        if (go != nullptr)
        {
            go->Deactivate(Zelva::kNormalDeactivate);
            gotest::DestroyWithComponents(go);
        }
        if (clip != nullptr)
            Object::DestroySingleObject(clip);
        if (script != nullptr)
            Object::DestroySingleObject(script);
        RemoveAudioInterface();
        StoreManagerInContext(ManagerContext::kAudioManager, nullptr);
        audiotest::DeleteAudioManager(manager);
        AudioKit::SetOutputFactory(nullptr);
        std::remove(resourcePath.c_str());
    }
    void CallStatic(const char* name, MonoObject* argument = nullptr)
    {
        audiotest::CallProbe(probe, name, argument);
    }
    int32_t StaticInt(const char* field) { return audiotest::ProbeStaticInt(probe, field); }
    // A stereo source playing a constant (or, without a clip, the filter as a generator) and
    // the probe filter on one game object.
    void MakeScene(bool withClip = true)
    {
        // One second of 16-bit stereo: 44100 frames of two samples. The value 8192 is 8192 / 32768
        // = 0.25 as a float, which is the dry level the tests expect.
        const std::vector<uint8_t> wav =
            audiotest::MakePCMWav(2, 44100, 16, std::vector<int32_t>(2 * 44100, 8192));
        // The process ID keeps test processes running side by side from sharing a file.
        resourcePath = "/tmp/zelva_script_filter_" + std::to_string(getpid()) + ".wav";
        std::FILE* file = std::fopen(resourcePath.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(wav.data(), 1, wav.size(), file);
        std::fclose(file);
        clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        // These fields are filled by hand and must agree with the WAV above: 44100 frames at 44100
        // Hz last 1.0 second.
        clip->m_Channels = 2;
        clip->m_Frequency = 44100;
        clip->m_Length = 1.0f;
        clip->m_Resource.m_Source = resourcePath;
        clip->m_Resource.m_Size = wav.size();
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);

        go = gotest::NewSceneObject("filtered source");
        source = static_cast<AudioSource*>(
            Object::Produce(AudioSource::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        source->Reset();
        // Activation must not start the source; Play at the end does, once the filter script is
        // attached.
        source->SetPlayOnAwake(false);
        source->SetAudioClip(withClip ? clip : nullptr);
        go->AddComponentInternal(source);
        behaviour = monotest::NewObject<MonoBehaviour>();
        go->AddComponentInternal(behaviour);
        script = monotest::NewObject<MonoScript>();
        script->Init("", "AudioFilterProbe", "", "Assembly-CSharp.dll", false);
        script->AwakeFromLoad(kDidLoadFromDisk);
        // The behaviour gets its script before the object is activated.
        behaviour->SetScript(PPtr<MonoScript>(script));
        go->Activate();
        source->Play();
    }
    // The first frame's left sample before the filters (dry group) and after them (wet group).
    std::pair<float, float> DryAndWet()
    {
        // Both groups are read with no Step in between, so the two values can be compared.
        float dry = 0.0f, wet = 0.0f;
        source->GetDryGroup()->getWaveData(&dry, 1, 0);
        source->GetWetGroup()->getWaveData(&wet, 1, 0);
        return {dry, wet};
    }
    void Step()
    {
        // In these tests one Step mixes one block: two steps after Fail log two exceptions.
        manager->Update();
        GetSoundManager()->Update();
    }
    int CountLogged(const char* text) { return audiotest::CountLogged(text); }

    AudioManager* manager = nullptr;
    MonoClass* probe = nullptr;
    Zelva::GameObject* go = nullptr;
    AudioSource* source = nullptr;
    MonoBehaviour* behaviour = nullptr;
    MonoScript* script = nullptr;
    AudioClip* clip = nullptr;
    std::string resourcePath;
};

TEST_F(AudioScriptFilterTest, TheScriptGetsEachBlockAndReplacesIt)
{
    MakeScene();
    ASSERT_NE(behaviour->GetAudioCustomFilterDSP(), nullptr);
    Step();
    Step();
    EXPECT_GE(StaticInt("calls"), 1);
    // The length counts floats, not frames.
    EXPECT_EQ(StaticInt("lastLength"), 2 * 256);
    EXPECT_EQ(StaticInt("lastChannels"), 2);
    auto [dry, wet] = DryAndWet();
    EXPECT_EQ(dry, 0.25f);
    // The probe doubles its input. Both levels are powers of two, so exact float comparison works.
    EXPECT_EQ(wet, 0.5f);

    // A throw: one exception per block, the block passes as it came.
    CallStatic("Fail");
    // Clearing here limits the count below to the two failing steps.
    monotest::LoggedEntries().clear();
    Step();
    Step();
    EXPECT_EQ(CountLogged("probe filter failed"), 2);
    std::tie(dry, wet) = DryAndWet();
    EXPECT_EQ(wet, dry);
}

TEST_F(AudioScriptFilterTest, DisablingTheScriptBypassesItsUnit)
{
    MakeScene();
    Step();
    behaviour->SetEnabled(false);
    // Taken after disabling, so an unchanged count after the next Step shows that the script was
    // not called.
    const int calls = StaticInt("calls");
    Step();
    auto [dry, wet] = DryAndWet();
    // Bypassing lets the sound through unchanged; it does not mute the source.
    EXPECT_EQ(wet, dry);
    EXPECT_EQ(StaticInt("calls"), calls);
    behaviour->SetEnabled(true);
    Step();
    std::tie(dry, wet) = DryAndWet();
    EXPECT_EQ(wet, 2.0f * dry);
    EXPECT_GT(StaticInt("calls"), calls);
}
TEST_F(AudioScriptFilterTest, ASourceWithoutAClipPlaysItsScriptFilterAsAGenerator)
{
    // The clip is still made, but the source is not given it.
    MakeScene(false);
    SoundChannelInstance* channel = source->GetMainChannel().GetInstance();
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    float frequency = 0.0f;
    channel->GetFMODChannel()->getFrequency(&frequency);
    // There is no clip to supply a rate; the channel runs at the 44100 Hz given to the manager.
    EXPECT_EQ(frequency, 44100.0f);
    void* data = nullptr;
    // The unit's user data leads back to the filter object that owns the link to the source.
    reinterpret_cast<AudioKit::DSP*>(behaviour->GetAudioCustomFilterDSP())->getUserData(&data);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(data);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetPlayingSource(), source);
    Step();
    Step();
    EXPECT_GE(StaticInt("calls"), 1);
    EXPECT_TRUE(source->IsPlaying());
    source->Stop(true);
    // Stop also cuts the filter's link to the source, which it held while playing.
    EXPECT_EQ(filter->GetPlayingSource(), nullptr);
    // The log was last cleared in SetUp, so this covers starting, generating and stopping.
    EXPECT_EQ(CountLogged("Error executing"), 0);
}
} // namespace
