// A clip made by a script (AudioClipReaderProbe of the test assembly) gets its samples from
// its managed reader callback: the kit's read requests reach the managed array in pieces of at
// most 4096 floats, a throw is logged and leaves silence, and the kit's starts, seeks, loops and
// replays of a stream reach the managed position callback.

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Tests/ScriptingTestsSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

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
    // A stream reads as it plays, nothing before: then its 1000 stereo float frames, 8000
    // bytes, in one managed call of 2000 floats, after being told it starts at 0.
    EXPECT_EQ(StaticInt("calls"), 0);
    AudioKit::Channel* channel = nullptr;
    ASSERT_EQ(manager->GetFMODSystem()->playSound(sound->GetSound(), true, &channel), AudioKit::kResultOK);
    channel->setMode(AudioKit::kModeLoopOff); // played once, as a source without loop plays it
    channel->setPaused(false);
    manager->GetFMODSystem()->update();
    EXPECT_EQ(StaticInt("lastPosition"), 0);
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

// A streamed clip tells its position callback where the kit reads from next, in samples,
// before the reads that follow: when it starts, on a seek in samples or in milliseconds, when
// it loops and when it is played again. The kit calls it from the thread that mixes, here one
// of the test's own as a real-time output's, attached to the managed runtime.
TEST_F(AudioClipScriptTest, AStreamedClipsPositionCallbackFollowsStartsSeeksLoopsAndReplays)
{
    MakeScriptClip(44100, 1, true);
    AudioKit::Sound* sound = clip->GetSoundHandle()->GetSound();
    AudioKit::System* system = manager->GetFMODSystem();
    ASSERT_NE(audiotest::Driver().mix, nullptr);
    AudioKit::Channel* channel = nullptr;
    // Mixes one block of 1024 frames on a thread of its own.
    auto mixOnAThread = [&]
    {
        std::vector<float> out(1024 * 8);
        std::thread mixer([&] { audiotest::Driver().mix(audiotest::Driver().mixContext, out.data(), 1024); });
        mixer.join();
    };
    struct Case
    {
        const char* name;
        std::function<void()> action;
        int seeks;         // the position callbacks this step adds
        int position;      // the last position told
        uint32_t readFrom; // the kit's data from here holds the ramp from this sample on
    };
    const Case cases[] = {
        {"start",
         [&]
         {
             ASSERT_EQ(system->playSound(sound, true, &channel), AudioKit::kResultOK);
             channel->setMode(AudioKit::kModeLoopOff);
             channel->setPaused(false);
         },
         1, 0, 0},
        {"seek in samples", [&] { channel->setPosition(20000, AudioKit::kTimeUnitPCM); }, 1, 20000, 20000},
        {"seek in milliseconds", [&] { channel->setPosition(500, AudioKit::kTimeUnitMS); }, 1, 22050, 22050},
        {"two seeks before a block tell the last",
         [&]
         {
             channel->setPosition(100, AudioKit::kTimeUnitPCM);
             channel->setPosition(30000, AudioKit::kTimeUnitPCM);
         },
         1, 30000, 30000},
        {"loop past the end",
         [&]
         {
             channel->setMode(AudioKit::kModeLoopNormal);
             channel->setPosition(44100 - 100, AudioKit::kTimeUnitPCM);
         },
         2, 0, 0},
        {"replay",
         [&]
         {
             channel->stop();
             ASSERT_EQ(system->playSound(sound, true, &channel), AudioKit::kResultOK);
             channel->setPosition(1234, AudioKit::kTimeUnitPCM);
             channel->setPaused(false);
         },
         1, 1234, 1234},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int before = StaticInt("seeks");
        c.action();
        mixOnAThread();
        EXPECT_EQ(StaticInt("seeks") - before, c.seeks);
        EXPECT_EQ(StaticInt("lastPosition"), c.position);
        EXPECT_NE(StaticInt("seekThread"), StaticInt("mainThread"));
        void* first = nullptr;
        void* second = nullptr;
        unsigned int firstLength = 0, secondLength = 0;
        ASSERT_EQ(sound->lock(0, 44100 * 4, &first, &second, &firstLength, &secondLength),
                  AudioKit::kResultOK);
        const float* samples = static_cast<const float*>(first);
        int wrong = 0;
        for (uint32_t k = c.readFrom; k < c.readFrom + 900; ++k)
            wrong += samples[k] == Ramp(int(k)) ? 0 : 1;
        EXPECT_EQ(wrong, 0);
        sound->unlock(first, second, firstLength, secondLength);
    }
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
