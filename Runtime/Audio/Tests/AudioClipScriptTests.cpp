// A clip made by a script (AudioClipReaderProbe of the test assembly) gets its samples from
// its managed reader callback: the kit's read requests reach the managed array in pieces of at
// most 4096 floats, a throw is logged and leaves silence, and seeks reach the managed position
// callback.

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

namespace
{
class AudioClipScriptTest : public monotest::ScriptingFixture
{
protected:
    void SetUp() override
    {
        monotest::ScriptingFixture::SetUp();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        audiotest::PrepareAudioManagerTest();
        audiotest::EnsureAudioClass<SampleClip>();
        audiotest::EnsureAudioClass<AudioClip>();
        manager = audiotest::NewAudioManager();
        manager->SetSampleRate(44100);
        StoreManagerInContext(ManagerContext::kAudioManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(GetSoundManager(), nullptr);
        probe = ScriptClass("AudioClipReaderProbe");
        ASSERT_NE(probe, nullptr);
        CallStatic("Clear");
        monotest::LoggedEntries().clear();
    }
    void TearDown() override
    {
        if (clip != nullptr)
            Object::DestroySingleObject(clip);
        StoreManagerInContext(ManagerContext::kAudioManager, nullptr);
        audiotest::DeleteAudioManager(manager);
        AudioKit::SetOutputFactory(nullptr);
    }
    void CallStatic(const char* name, MonoObject* argument = nullptr)
    {
        audiotest::CallProbe(probe, name, argument);
    }
    int32_t StaticInt(const char* field) { return audiotest::ProbeStaticInt(probe, field); }
    // A clip with a managed wrapper that holds the probe's callbacks, made as a script makes
    // one (the wrapper and its callbacks exist before the clip's sound is made).
    void MakeScriptClip(uint32_t frames, int channels, bool stream)
    {
        clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        MonoClass* managedClip = EngineClass("AudioClip");
        ASSERT_NE(managedClip, nullptr);
        MonoObject* wrapper =
            Scripting::ConnectScriptingWrapperToObject(scripting_object_new(managedClip), clip);
        ASSERT_NE(wrapper, nullptr);
        CallStatic("Attach", wrapper);
        ASSERT_TRUE(clip->InitScriptClip("fed", frames, channels, 44100, stream));
        ASSERT_TRUE(clip->GetSoundHandle().IsValid());
    }
    // The value the probe's reader wrote as its k-th sample.
    static float Ramp(int k) { return float(k % 1000) / 1024.0f; }
    int CountLogged(const char* text) { return audiotest::CountLogged(text); }

    AudioManager* manager = nullptr;
    MonoClass* probe = nullptr;
    AudioClip* clip = nullptr;
};

TEST_F(AudioClipScriptTest, TheReaderCallbackFeedsAStreamedScriptClip)
{
    MakeScriptClip(1000, 2, true);
    SoundHandle& sound = clip->GetSoundHandle();
    EXPECT_EQ(sound->GetMode(), 0x452u | AudioKit::kModeCreateStream);
    // 1000 stereo float frames: 8000 bytes, read in one managed call of 2000 floats.
    EXPECT_EQ(StaticInt("calls"), 1);
    EXPECT_EQ(StaticInt("lastLength"), 2000);
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0, secondLength = 0;
    ASSERT_EQ(sound->GetSound()->lock(0, 8000, &first, &second, &firstLength, &secondLength),
              AudioKit::kResultOK);
    ASSERT_EQ(firstLength, 8000u);
    const float* samples = static_cast<const float*>(first);
    int wrong = 0;
    for (int k = 0; k < 2000; ++k)
        wrong += samples[k] == Ramp(k) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
    sound->GetSound()->unlock(first, second, firstLength, secondLength);

    // A seek reaches the managed position callback.
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(sound->GetSound(), 0, 250, 1), AudioKit::kResultOK);
    EXPECT_EQ(StaticInt("lastPosition"), 250);
    EXPECT_EQ(CountLogged("Exception"), 0);
}

TEST_F(AudioClipScriptTest, ReadsLargerThanTheManagedArrayTakeSeveralCallsAndAThrowLeavesSilence)
{
    MakeScriptClip(100, 1, true);
    CallStatic("Clear");
    AudioKit::Sound* sound = clip->GetSoundHandle()->GetSound();
    // 20000 bytes are 5000 floats: 4096, then 904, one ramp across both pieces.
    std::vector<float> block(5000, -1.0f);
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, block.data(), 20000), AudioKit::kResultOK);
    EXPECT_EQ(StaticInt("calls"), 2);
    EXPECT_EQ(StaticInt("firstLength"), 4096);
    EXPECT_EQ(StaticInt("lastLength"), 904);
    int wrong = 0;
    for (int k = 0; k < 5000; ++k)
        wrong += block[k] == Ramp(k) ? 0 : 1;
    EXPECT_EQ(wrong, 0);

    // A throwing reader: each piece logs the exception and is silent; the kit is told all is well.
    CallStatic("Fail");
    monotest::LoggedEntries().clear();
    std::fill(block.begin(), block.end(), -1.0f);
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(sound, block.data(), 20000), AudioKit::kResultOK);
    EXPECT_EQ(CountLogged("probe reader failed"), 2);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0.0f), 5000);

    // A kit sound that belongs to no clip gets the kit's answers for a missing clip.
    AudioKit::Sound* stranger = nullptr;
    const std::vector<uint8_t> wav = audiotest::MakePCMWav(1, 44100, 16, std::vector<int32_t>(16, 0));
    AudioKit::CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = int(sizeof(info));
    info.length = unsigned(wav.size());
    ASSERT_EQ(manager->GetFMODSystem()->createSound(reinterpret_cast<const char*>(wav.data()),
                                                    AudioKit::kModeOpenMemory, &info, &stranger),
              AudioKit::kResultOK);
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(stranger, block.data(), 64), AudioKit::kResultFileEndOfData);
    EXPECT_EQ(AudioClip::ScriptPCMSetPositionCallback(stranger, 0, 0, 1), AudioKit::kResultFileCouldNotSeek);
    stranger->release();
}
} // namespace
