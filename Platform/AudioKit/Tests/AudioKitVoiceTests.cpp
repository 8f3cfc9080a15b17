// The kit's voices over their channels: a handle names one voice, so the handle of a voice that
// ended (stopped, finished, never made, of a released system) answers kResultInvalidHandle even
// when its channel plays another voice, and a voice's end reaches the owner of that voice; a
// virtual voice (beyond the real-voice count) keeps its time line while it is not heard. Also
// under SDL's real-time mixer thread (its disk driver, into a file of the test's own).

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Tests/AudioKitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace AudioKit;

namespace
{
const int kBlock = 256;

// A 16-bit mono 48 kHz sound whose frame i holds the value i % 30000 (a ramp that names the
// frame heard).
std::vector<uint8_t> RampWav(int frames)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = int16_t(i % 30000);
    audiotest::WavShape shape;
    return audiotest::MakeWav(shape, audiotest::Pcm16Bytes(samples));
}

// The ends delivered: the handle and the user data the end callback found.
struct SeenEnd
{
    Channel* handle;
    void* userData;
};
std::vector<SeenEnd> g_Ends;
Result RecordEnd(Channel* channel, int type, void*, void*)
{
    if (type != kChannelCallbackEnd)
        return kResultOK;
    void* data = nullptr;
    channel->getUserData(&data);
    g_Ends.push_back({channel, data});
    channel->setUserData(nullptr); // as the engine's channels let go of theirs
    return kResultOK;
}

// A system on the no-sound output, moved one block an update, with `channels` channels of
// which `realVoices` are heard.
struct VoiceFixture : public ::testing::Test
{
    void Make(int channels, int realVoices)
    {
        ASSERT_EQ(System_Create(&system), kResultOK);
        ASSERT_EQ(system->setOutput(kOutputNoSound), kResultOK);
        ASSERT_EQ(system->setDSPBufferSize(kBlock, 4), kResultOK);
        ASSERT_EQ(system->setSoftwareChannels(realVoices), kResultOK);
        ASSERT_EQ(system->init(channels, 0, nullptr), kResultOK);
        ASSERT_EQ(system->getMasterChannelGroup(&master), kResultOK);
        g_Ends.clear();
    }
    void TearDown() override
    {
        if (system != nullptr)
            system->release();
    }
    Sound* MakeSound(const std::vector<uint8_t>& file, uint32_t mode = 0)
    {
        CreateSoundExInfo info = {};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(file.size());
        Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(file.data()), mode | kModeOpenMemory,
                                      &info, &sound),
                  kResultOK);
        return sound;
    }
    Channel* Play(Sound* sound, void* userData)
    {
        Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(sound, false, &channel), kResultOK);
        if (channel != nullptr)
        {
            channel->setUserData(userData);
            channel->setCallback(&RecordEnd);
        }
        return channel;
    }
    // The last sample of the master's last block.
    float Heard()
    {
        float value = 0.0f;
        master->getWaveData(&value, 1, 0);
        return value;
    }
    unsigned int Position(Channel* channel)
    {
        unsigned int position = ~0u;
        EXPECT_EQ(channel->getPosition(&position, kTimeUnitPCM), kResultOK);
        return position;
    }
    audiotest::BlockPerUpdateClock outputClock{kBlock, 48000};
    System* system = nullptr;
    ChannelGroup* master = nullptr;
};

// One channel: the first voice stops (its end waits for the update), the second starts on the
// same channel in the same frame. Every call on the first voice's handle answers invalid handle
// and leaves the second voice as it was; the update gives the first voice's owner its end, once,
// and the second plays on with its own user data.
TEST_F(VoiceFixture, AnEndedVoicesHandleNeverReachesTheNextVoiceOnItsChannel)
{
    struct Case
    {
        const char* name;
        std::function<Result(Channel*)> call;
    };
    const Case cases[] = {
        {"stop", [](Channel* c) { return c->stop(); }},
        {"setVolume", [](Channel* c) { return c->setVolume(0.0f); }},
        {"isPlaying",
         [](Channel* c)
         {
             bool playing = true;
             const Result result = c->isPlaying(&playing);
             return playing ? kResultOK : result;
         }},
        {"setPosition", [](Channel* c) { return c->setPosition(10, kTimeUnitPCM); }},
        {"setPaused", [](Channel* c) { return c->setPaused(true); }},
        {"setPriority", [](Channel* c) { return c->setPriority(5); }},
        {"setMute", [](Channel* c) { return c->setMute(true); }},
        {"setUserData", [](Channel* c) { return c->setUserData(nullptr); }},
        {"setCallback", [](Channel* c) { return c->setCallback(nullptr); }},
        {"getUserData",
         [](Channel* c)
         {
             void* data = &g_Ends;
             const Result result = c->getUserData(&data);
             return data != nullptr ? kResultOK : result;
         }},
    };
    Make(1, 1);
    Sound* sound = MakeSound(RampWav(48000));
    int firstOwner = 0, secondOwner = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Ends.clear();
        Channel* first = Play(sound, &firstOwner);
        system->update();
        ASSERT_EQ(first->stop(), kResultOK);
        Channel* second = Play(sound, &secondOwner);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(c.call(first), kResultInvalidHandle);
        system->update();
        ASSERT_EQ(g_Ends.size(), 1u);
        EXPECT_EQ(g_Ends[0].handle, first);
        EXPECT_EQ(g_Ends[0].userData, &firstOwner);
        bool playing = false;
        EXPECT_EQ(second->isPlaying(&playing), kResultOK);
        EXPECT_TRUE(playing);
        void* data = nullptr;
        EXPECT_EQ(second->getUserData(&data), kResultOK);
        EXPECT_EQ(data, &secondOwner);
        bool paused = true, mute = true;
        second->getPaused(&paused);
        second->getMute(&mute);
        EXPECT_FALSE(paused);
        EXPECT_FALSE(mute);
        float volume = 0.0f;
        second->getVolume(&volume);
        EXPECT_EQ(volume, 1.0f);
        int priority = 0;
        second->getPriority(&priority);
        EXPECT_EQ(priority, 128);
        EXPECT_GE(Position(second), unsigned(kBlock)); // not moved back to frame 10
        EXPECT_GT(Heard(), 0.0f);
        ASSERT_EQ(second->stop(), kResultOK);
        system->update();
        EXPECT_EQ(g_Ends.size(), 2u);
    }
}

// Handles that never named a live voice of a live system. (Null and misaligned values are not
// rows: a member call through them is undefined before the kit sees it; callers check for null.)
TEST_F(VoiceFixture, HandlesOfNoVoiceAnswerInvalidHandle)
{
    Make(4, 4);
    Sound* sound = MakeSound(RampWav(300));
    Channel* finished = Play(sound, nullptr);
    system->update();
    system->update(); // 300 frames end within the second block
    Sound* dropped = MakeSound(RampWav(48000));
    Channel* ofDroppedSound = Play(dropped, nullptr);
    system->update();
    ASSERT_EQ(dropped->release(), kResultOK);
    Channel* released = nullptr;
    {
        System* other = nullptr;
        ASSERT_EQ(System_Create(&other), kResultOK);
        other->setOutput(kOutputNoSound);
        ASSERT_EQ(other->init(4, 0, nullptr), kResultOK);
        const std::vector<uint8_t> file = RampWav(48000);
        CreateSoundExInfo info = {};
        info.length = unsigned(file.size());
        Sound* otherSound = nullptr;
        other->createSound(reinterpret_cast<const char*>(file.data()), kModeOpenMemory, &info, &otherSound);
        ASSERT_EQ(other->playSound(otherSound, false, &released), kResultOK);
        other->release();
    }
    // A system made after the released one may take its slot: the handle still names no voice.
    System* later = nullptr;
    ASSERT_EQ(System_Create(&later), kResultOK);
    later->setOutput(kOutputNoSound);
    ASSERT_EQ(later->init(4, 0, nullptr), kResultOK);
    struct Case
    {
        const char* name;
        Channel* handle;
    };
    const Case cases[] = {
        {"a voice that finished", finished},
        {"a voice whose sound was released", ofDroppedSound},
        {"a voice of a released system", released},
        {"a value no handle has (generation 0)", reinterpret_cast<Channel*>(uintptr_t(0x10))},
        {"a value of a generation not yet given", reinterpret_cast<Channel*>(~uintptr_t(0xFFFFFF))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        bool playing = true;
        EXPECT_EQ(c.handle->isPlaying(&playing), kResultInvalidHandle);
        EXPECT_FALSE(playing);
        EXPECT_EQ(c.handle->stop(), kResultInvalidHandle);
        EXPECT_EQ(c.handle->setVolume(0.5f), kResultInvalidHandle);
        void* data = &playing;
        EXPECT_EQ(c.handle->getUserData(&data), kResultInvalidHandle);
        EXPECT_EQ(data, nullptr);
        unsigned int position = 0;
        EXPECT_EQ(c.handle->getPosition(&position, kTimeUnitPCM), kResultInvalidHandle);
    }
    later->release();
}

// A thousand plays and stops of one channel in one frame: each play gets a handle of its own,
// each stop ends its voice, and the next update gives each owner its own end, in order.
TEST_F(VoiceFixture, AThousandPlaysAndStopsInOneFrameEndEachVoiceOnce)
{
    Make(1, 1);
    Sound* sound = MakeSound(RampWav(48000));
    std::vector<int> owners(1000);
    std::vector<Channel*> handles;
    for (int& owner : owners)
    {
        Channel* channel = Play(sound, &owner);
        ASSERT_NE(channel, nullptr);
        handles.push_back(channel);
        ASSERT_EQ(channel->stop(), kResultOK);
        ASSERT_EQ(channel->stop(), kResultInvalidHandle);
    }
    Channel* last = Play(sound, nullptr);
    system->update();
    ASSERT_EQ(g_Ends.size(), owners.size());
    for (size_t i = 0; i < owners.size(); ++i)
    {
        EXPECT_EQ(g_Ends[i].handle, handles[i]) << i;
        EXPECT_EQ(g_Ends[i].userData, &owners[i]) << i;
    }
    bool playing = false;
    EXPECT_EQ(last->isPlaying(&playing), kResultOK);
    EXPECT_TRUE(playing);
}

// A stream of a given length read through the program's callback, a frame of the ramp each
// sample (its reader follows the kit's seeks).
struct RampStream
{
    static Result Read(Sound*, void* data, unsigned int bytes)
    {
        int16_t* out = static_cast<int16_t*>(data);
        for (unsigned int i = 0; i < bytes / 2; ++i)
            out[i] = int16_t((s_Next++) % 30000);
        return kResultOK;
    }
    static Result Seek(Sound*, int, unsigned int position, uint32_t)
    {
        s_Next = position;
        return kResultOK;
    }
    static inline unsigned int s_Next = 0;
};

// One real voice: a voice of priority 200 is culled by one of priority 0 for eight blocks, then
// heard again. While virtual it moves through its sound, loops and ends exactly as if heard: its
// position, its end callback and the sample heard after are those of a voice never culled.
TEST_F(VoiceFixture, AVirtualVoiceKeepsItsTimeLine)
{
    struct Case
    {
        const char* name;
        bool stream;
        bool loop;
        int frames;
        int culledBlocks;
        unsigned int expectedPosition; // after the 2 heard blocks, the culled ones and 1 more
        bool ends;                     // while culled
    };
    const Case cases[] = {
        // 11 blocks of 256 frames in all: 2816 frames.
        {"looping, decompressed", false, true, 1000, 8, 2816 % 1000, false},
        {"looping, streamed", true, true, 1000, 8, 2816 % 1000, false},
        {"long one-shot, decompressed", false, false, 48000, 8, 2816, false},
        {"long one-shot, streamed", true, false, 48000, 8, 2816, false},
        {"one-shot that ends while culled, decompressed", false, false, 1500, 8, 0, true},
        {"one-shot that ends while culled, streamed", true, false, 1500, 8, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(2, 1);
        Sound* sound = nullptr;
        const uint32_t loop = c.loop ? kModeLoopNormal : kModeLoopOff;
        if (c.stream)
        {
            CreateSoundExInfo info = {};
            info.cbsize = sizeof(info);
            info.length = unsigned(c.frames) * 2;
            info.numchannels = 1;
            info.defaultfrequency = 48000;
            info.format = kFormatPCM16;
            info.decodebuffersize = 512;
            info.pcmreadcallback = &RampStream::Read;
            info.pcmsetposcallback = &RampStream::Seek;
            ASSERT_EQ(system->createSound(nullptr, kModeOpenUser | kModeCreateStream | loop, &info, &sound),
                      kResultOK);
        }
        else
            sound = MakeSound(RampWav(c.frames), loop);
        Sound* loud = MakeSound(RampWav(48000));
        int owner = 0;
        Channel* culled = Play(sound, &owner);
        culled->setPriority(200);
        system->update();
        system->update();
        EXPECT_EQ(Position(culled), 512u);
        Channel* culler = Play(loud, nullptr);
        culler->setPriority(0);
        culler->setVolume(0.0f); // the culled voice would be heard under it
        for (int i = 0; i < c.culledBlocks; ++i)
        {
            system->update();
            EXPECT_EQ(Heard(), 0.0f) << "block " << i;
        }
        if (c.ends)
        {
            ASSERT_EQ(g_Ends.size(), 1u); // on time, while culled
            EXPECT_EQ(g_Ends[0].userData, &owner);
            bool playing = true;
            EXPECT_EQ(culled->isPlaying(&playing), kResultInvalidHandle);
        }
        else
        {
            EXPECT_TRUE(g_Ends.empty());
            EXPECT_EQ(Position(culled),
                      unsigned(2 + c.culledBlocks) * kBlock % (c.loop ? c.frames : 1 << 30));
            ASSERT_EQ(culler->stop(), kResultOK);
            system->update();
            EXPECT_EQ(Position(culled), c.expectedPosition);
            // The block heard ends at the frame the voice was at: the ramp's value there.
            const unsigned int lastHeard =
                (unsigned(2 + c.culledBlocks) * kBlock + kBlock - 1) % (c.loop ? c.frames : 1 << 30);
            EXPECT_NEAR(Heard(), float(lastHeard) / 32768.0f, 1e-6);
        }
        system->release();
        system = nullptr;
    }
}

// SDL's real-time output (its disk driver, into a file of this test's own) mixes on its own
// thread while the test plays: a one-shot that ended there frees the pool's one channel, a
// second voice starts on it before the update, and the old voice's handle then drives nothing.
TEST(AudioKitRealTimeVoices, AVoiceEndedOnTheMixerThreadKeepsItsHandleToItself)
{
    char folder[] = "/tmp/zelva_voices_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kResultOK);
    ASSERT_EQ(system->setOutput(kOutputSDL), kResultOK);
    ASSERT_EQ(system->setDSPBufferSize(kBlock, 4), kResultOK);
    const Result initialised = system->init(1, 0, nullptr);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    ASSERT_EQ(initialised, kResultOK);
    const std::vector<uint8_t> shortFile = RampWav(64), longFile = RampWav(48000 * 60);
    CreateSoundExInfo info = {};
    info.length = unsigned(shortFile.size());
    Sound* shortSound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(shortFile.data()), kModeOpenMemory, &info,
                                  &shortSound),
              kResultOK);
    info.length = unsigned(longFile.size());
    Sound* longSound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(longFile.data()), kModeOpenMemory, &info,
                                  &longSound),
              kResultOK);
    g_Ends.clear();
    int oneShotOwner = 0, sourceOwner = 0;
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        g_Ends.clear();
        // Played paused until its owner and callback are set: the mixer thread could otherwise
        // end the short sound before its callback is there to hear of it.
        Channel* oneShot = nullptr;
        ASSERT_EQ(system->playSound(shortSound, true, &oneShot), kResultOK);
        oneShot->setUserData(&oneShotOwner);
        oneShot->setCallback(&RecordEnd);
        ASSERT_EQ(oneShot->setPaused(false), kResultOK);
        // The mixer thread ends it: wait for the channel to come free, without an update.
        Channel* source = nullptr;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Result played;
        while ((played = system->playSound(longSound, false, &source)) == kResultNoFreeChannel)
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "the mixer thread never ended the one-shot";
            std::this_thread::yield();
        }
        ASSERT_EQ(played, kResultOK);
        source->setUserData(&sourceOwner);
        source->setCallback(&RecordEnd);
        EXPECT_EQ(oneShot->setVolume(0.0f), kResultInvalidHandle);
        EXPECT_EQ(oneShot->setPosition(5, kTimeUnitPCM), kResultInvalidHandle);
        bool playing = true;
        EXPECT_EQ(oneShot->isPlaying(&playing), kResultInvalidHandle);
        EXPECT_FALSE(playing);
        EXPECT_EQ(oneShot->stop(), kResultInvalidHandle);
        system->update();
        ASSERT_EQ(g_Ends.size(), 1u);
        EXPECT_EQ(g_Ends[0].userData, &oneShotOwner);
        EXPECT_EQ(source->isPlaying(&playing), kResultOK);
        EXPECT_TRUE(playing);
        float volume = 0.0f;
        source->getVolume(&volume);
        EXPECT_EQ(volume, 1.0f);
        ASSERT_EQ(source->stop(), kResultOK);
        system->update();
        ASSERT_EQ(g_Ends.size(), 2u);
        EXPECT_EQ(g_Ends[1].userData, &sourceOwner);
    }
    system->release();
    std::remove(file.c_str());
    rmdir(folder);
}
} // namespace
