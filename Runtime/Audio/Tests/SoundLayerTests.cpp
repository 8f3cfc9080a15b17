// The sound layer over the started kit: sharing of sounds by resource, the load states, the
// dispose queue, channels made while their sound loads (the kit call order when they start),
// the clamps of the channel setters, and the sample-data transfers with their refusals.

#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"

#include "Runtime/Audio/SoundManager.h"

#include <chrono>

using namespace AudioKit;
using audiotest::SoundLayerTest;

namespace
{
// A shareable request for the same region and mode gets the instance that is already open, so both
// handles lead to one kit sound. Without kModeNonBlocking in the mode the sound is loaded as soon
// as GetHandle returns, and no update is needed before its length can be read.
TEST_F(SoundLayerTest, SharedResourcesOpenOneSoundAndOthersTheirOwn)
{
    const StreamedResource resource = SilentResource(100);
    const uint32_t mode = kMode3D | kModeSoftware | kModeCreateSample;
    SoundHandle first = Sounds().GetHandle(resource, -1, mode, kSoundShareable, 0);
    SoundHandle second = Sounds().GetHandle(resource, -1, mode, kSoundShareable, 0);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first.GetInstance(), second.GetInstance());
    EXPECT_EQ(first->GetSound(), second->GetSound());
    EXPECT_EQ(first->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(first->GetLengthPCM(), 100u);

    // Sounds opened without the shareable flag are never handed out again.
    const StreamedResource other = SilentResource(100);
    SoundHandle unshared = Sounds().GetHandle(other, -1, mode, 0, 0);
    SoundHandle unsharedAgain = Sounds().GetHandle(other, -1, mode, 0, 0);
    // The last argument skips the lookup of open sounds, so even a shareable request for a known
    // resource opens a new one.
    SoundHandle ignoringCache = Sounds().GetHandle(resource, -1, mode, kSoundShareable, 0, true);
    EXPECT_NE(unshared.GetInstance(), unsharedAgain.GetInstance());
    EXPECT_NE(ignoringCache.GetInstance(), first.GetInstance());
    EXPECT_NE(ignoringCache->GetSound(), first->GetSound());
    // Five handles stand for four sounds: first and second share one, and unshared, unsharedAgain
    // and ignoringCache have one each.
    EXPECT_EQ(Sounds().CountList(Sounds().GetLoadedList()), 4u);

    // The last handle of a loaded sound queues it; the next update releases it.
    ignoringCache.Release();
    // Release only moves the sound to the disposed list; the kit sound is destroyed by the update,
    // not inside the call that drops the handle.
    EXPECT_EQ(Sounds().CountList(Sounds().GetDisposedList()), 1u);
    Sounds().Update();
    EXPECT_EQ(Sounds().CountList(Sounds().GetDisposedList()), 0u);
    EXPECT_EQ(Sounds().CountList(Sounds().GetLoadedList()), 3u);
    EXPECT_TRUE(Errors().empty());
}

// An empty handle can still be dereferenced: it answers kNone and zeros, and CreateChannel gives
// an empty channel. Asking it these things must add no message, so the one logged error is that of
// the failed open.
TEST_F(SoundLayerTest, BadResourcesGiveAnEmptyHandleAndTheMessage)
{
    StreamedResource past = SilentResource(10);
    // The region now starts 1048576 bytes into a file that holds 20 bytes of samples and a header,
    // so nothing can be read there.
    past.m_Offset = 1u << 20;
    SoundHandle handle = Sounds().GetHandle(past, -1, kModeCreateSample, 0, 0);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kNone);
    EXPECT_EQ(handle->GetLengthPCM(), 0u);
    EXPECT_EQ(handle->GetFrequency(), 0.0f);
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    ASSERT_EQ(Errors().size(), 1u);
    // rfind with position 0 tests for a prefix; the text after the bracket is left open.
    EXPECT_EQ(Errors()[0].rfind(
                  "Error: Cannot create FMOD::Sound instance for resource " + past.m_Source + ", (", 0),
              0u)
        << Errors()[0];
}

// While the sound loads there is no kit channel, so the setters write to the channel's buffer and
// the getters read from it. The first update that finds the sound loaded makes the kit channel and
// replays the buffer in an order of its own, whatever the order of the setter calls was.
TEST_F(SoundLayerTest, AChannelOfALoadingSoundStartsWithItsBufferInOrder)
{
    const StreamedResource resource = SilentResource(4410);
    SoundHandle handle = Sounds().GetHandle(
        resource, -1, kMode3D | kModeSoftware | kModeCreateSample | kModeNonBlocking, 0, 0);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoading);
    // 4410 frames at 44100 Hz last 100 ms, but the length reads as zero until loading ends.
    EXPECT_EQ(handle->GetLengthMS(), 0.0f);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_TRUE(channel->IsPending());
    const Vector position = {1, 2, 3}, velocity = {4, 5, 6};
    channel->setMute(true);
    channel->set3DSpread(90.0f);
    channel->set3DPanLevel(0.5f);
    channel->set3DMinMaxDistance(2.0f, 20.0f);
    channel->set3DDopplerLevel(0.25f);
    channel->setPan(-0.5f);
    channel->setDelay(kDelayTypeDSPClockStart, 0, 777);
    channel->set3DAttributes(&position, &velocity);
    channel->SetPositionPCM(10);
    channel->SetVolume(0.5f);
    // Both start at 1, so the zero read back for the high word shows that getDelay wrote it.
    uint32_t high = 1, low = 1;
    channel->getDelay(kDelayTypeDSPClockStart, &high, &low);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 777u);
    EXPECT_EQ(channel->GetPositionPCM(), 10u);

    // The log is switched on after the setters, so it holds just what the update sends to the kit.
    SetCallLogEnabled(true);
    Sounds().Update();
    const std::vector<std::string> calls = TakeCallLog();
    const std::vector<std::string> expected = {
        "setMute 1",          "setPosition 10 2",       "setDelay 1 0 777",         "setPan -0.5",
        "set3DAttributes pv", "set3DDopplerLevel 0.25", "set3DMinMaxDistance 2 20", "set3DPanLevel 0.5",
        "set3DSpread 90",     "setVolume 0.5",          "setFrequency 44100",       "setPaused 0"};
    // Apply, then volume, pitch and pause when the kit channel is attached; the loading pass
    // then applies the (now empty) buffer with volume, pitch and pause, and volume and pause.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())), expected);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + long(expected.size()), calls.end()),
              (std::vector<std::string>{"setVolume 0.5", "setFrequency 44100", "setPaused 0", "setVolume 0.5",
                                        "setPaused 0"}));
    EXPECT_FALSE(channel->IsPending());
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(Sounds().CountList(Sounds().GetLoadingList()), 0u);
}

// On a channel that has its kit channel, setters go straight to the kit with the value clamped:
// 1.5 is sent as 1, a spread of 400 as 360, the distances -1 and -5 as 0 and 0, and a pan level of
// -2 as 0.
TEST_F(SoundLayerTest, PlayingChannelsClampWhatTheySendAndEndThroughTheKit)
{
    SoundHandle handle = Sounds().GetHandle(SilentResource(441), -1, kMode3D | kModeCreateSample, 0, 0);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    SetCallLogEnabled(true);
    channel->set3DPanLevel(1.5f);
    channel->set3DSpread(400.0f);
    channel->set3DMinMaxDistance(-1.0f, -5.0f);
    channel->set3DPanLevel(-2.0f);
    EXPECT_EQ(TakeCallLog(), (std::vector<std::string>{"set3DPanLevel 1", "set3DSpread 360",
                                                       "set3DMinMaxDistance 0 0", "set3DPanLevel 0"}));
    // The buffer keeps what the owner set.
    EXPECT_EQ(channel->GetBuffer().panLevel, -2.0f);

    // The sound stays while the channel plays; when the kit ends the channel, the channel
    // object goes and its handle turns empty.
    channel->SetPaused(false);
    channel->UpdatePauseState();
    // The copy refers to the same channel object, so it shows that every handle turns empty when
    // the object goes, not just the one Stop was called through.
    SoundChannel copy = channel;
    channel->Stop();
    // Step updates the manager before the sound layer, and the channel object is gone once both
    // have run.
    Step();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(Sounds().CountList(Sounds().GetChannelList()), 0u);
}

// Stop on a pending channel has no kit channel to act on, so it records a request, which the next
// update reads when the sound has loaded. The channel is then dropped instead of being started.
TEST_F(SoundLayerTest, StoppedPendingChannelsAreDroppedAndTheirSoundQueued)
{
    SoundHandle handle =
        Sounds().GetHandle(SilentResource(100), -1, kModeCreateSample | kModeNonBlocking, 0, 0);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    channel->Stop();
    EXPECT_TRUE(channel->IsStopRequested());
    SetCallLogEnabled(true);
    Sounds().Update();
    // Never started; the sound was queued instead of joining the loaded list, and the
    // disposed pass of the same update destroyed it with its channel: both handles are empty.
    EXPECT_TRUE(TakeCallLog().empty());
    EXPECT_EQ(Sounds().CountList(Sounds().GetLoadedList()), 0u);
    EXPECT_EQ(Sounds().CountList(Sounds().GetChannelList()), 0u);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(channel.IsValid());
}

// With kSoundOnePerChannel a sound serves one channel at a time. The second CreateChannel
// therefore opens another instance of the same resource, links it into the first one's ring and
// points the handle it was called on at the new instance.
TEST_F(SoundLayerTest, OneSoundPerChannelOpensASecondInstanceInTheRing)
{
    const StreamedResource resource = SilentResource(441);
    SoundHandle handle =
        Sounds().GetHandle(resource, -1, kModeCreateStream | kModeLoopNormal, kSoundOnePerChannel, 0);
    // CreateChannel changes handle itself, so this copy is what keeps the first instance within
    // reach.
    SoundHandle held = handle;
    SoundChannel first = handle.CreateChannel(true);
    SoundChannel second = handle.CreateChannel(true);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    EXPECT_NE(handle.GetInstance(), held.GetInstance());
    EXPECT_EQ(held.GetInstance()->m_RingNext, handle.GetInstance());
    EXPECT_NE(first->GetFMODChannel(), second->GetFMODChannel());
    // Unloading one member takes the whole ring with it: held and handle name different instances,
    // and both turn empty.
    Sounds().DynamicUnload(held.GetInstance());
    EXPECT_FALSE(held.IsValid());
    EXPECT_FALSE(handle.IsValid());
    Step();
    Sounds().FlushDisposedSounds();
    EXPECT_EQ(Sounds().CountList(Sounds().GetDisposedList()), 0u);
}

// Disposing only queues the instance, and no update runs in this test before the call, so the
// object still exists and can refuse the channel itself.
TEST_F(SoundLayerTest, DisposedSoundsRefuseChannels)
{
    SoundHandle handle = Sounds().GetHandle(SilentResource(100), -1, kModeCreateSample, 0, 0);
    SoundHandle::Instance* instance = handle.GetInstance();
    Sounds().DisposeSound(*instance);
    // CreateChannel of the instance takes the handle it is called for, so a new one is made around
    // the queued instance.
    SoundHandle self(instance);
    EXPECT_FALSE(instance->CreateChannel(self, false).IsValid());
    // The log drops the message's trailing newline.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Error: Trying to play disposed sound!"}));
}

// Sample data --------------------------------------------------------------------------

TEST_F(SoundLayerTest, SetDataWrapsPastTheEndToTheStart)
{
    const int frames = 32;
    SoundHandle handle = Sounds().GetHandle(SilentResource(frames, 16, 2), -1, kModeCreateSample, 0, 0);
    std::vector<float> data(20);
    // Multiples of 1/64 are whole numbers in 16 bits (1/64 is stored as 512), so the values come
    // back exactly and can be compared without a tolerance.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = float(i + 1) / 64.0f;
    ASSERT_TRUE(handle->SetData(data.data(), 10, frames - 4));
    std::vector<float> all(frames * 2, -1.0f);
    ASSERT_TRUE(handle->GetData(all.data(), frames, 0));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(all[size_t((frames - 4) * 2 + i)], data[size_t(i)]) << i; // 4 frames at the end
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(all[size_t(i)], data[size_t(8 + i)]) << i; // 6 frames at the start
    // Float 12 is the first of frame 6, just after the wrapped part, and must still be silent.
    EXPECT_EQ(all[12], 0.0f);
}

// A float is multiplied by 2^(bits - 1) and cut towards zero: -0.99999 * 32768 = -32767.67 is
// stored as -32767, and 0.00002 gives 0.655, stored as 0. Values past full scale wrap: 1.5 becomes
// 49152, which reads as -16384 in 16 bits.
TEST_F(SoundLayerTest, SampleConversionsTruncateAndDoNotClamp)
{
    struct Case
    {
        int bits;
        float in;
        int32_t stored;
    };
    const Case cases[] = {
        {16, 0.5f, 16384},          {16, -0.99999f, -32767}, {16, 0.00002f, 0},
        {16, 1.5f, int16_t(49152)}, {8, 0.5f, 64},           {8, -0.999f, -127},
        {8, 1.5f, int8_t(192)},     {24, 0.25f, 2097152},    {24, -0.5f, -4194304},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        SoundHandle handle = Sounds().GetHandle(SilentResource(4, c.bits), -1, kModeCreateSample, 0, 0);
        ASSERT_TRUE(handle->SetData(&c.in, 1, 0)) << c.bits;
        void* first = nullptr;
        void* second = nullptr;
        unsigned int firstLength = 0, secondLength = 0;
        // The bytes are read through the kit's lock, so the stored form is checked apart from
        // GetData, which could hide an error that SetData makes the same way.
        ASSERT_EQ(
            handle->GetSound()->lock(0, unsigned(c.bits / 8), &first, &second, &firstLength, &secondLength),
            kResultOK);
        int32_t stored = 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(first);
        // Locked 8-bit data is read as signed, unlike the bytes of a WAV file. The 24-bit case
        // puts its three bytes at the top of the word and shifts down by 8 to carry the sign: 00
        // 00 C0 becomes 0xC0000000, then -4194304.
        if (c.bits == 8)
            stored = int8_t(bytes[0]);
        else if (c.bits == 16)
            stored = int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
        else
            stored =
                int32_t(uint32_t(bytes[0] << 8) | uint32_t(bytes[1] << 16) | uint32_t(bytes[2]) << 24) >> 8;
        EXPECT_EQ(stored, c.stored) << c.bits << " bits, " << c.in;
        float back = 0.0f;
        ASSERT_TRUE(handle->GetData(&back, 1, 0));
        // Reading divides by the same power of two, so a wrapped value returns with its new sign:
        // 1.5 comes back as -0.5.
        EXPECT_EQ(back, float(c.stored) / float(1 << (c.bits - 1))) << c.bits << " bits, " << c.in;
    }
}

// Writing to a shared sound would change it for every holder, so only reading is allowed there.
// Streams and 32-bit samples refuse both ways, the latter with the message for compressed data.
// That makes five errors: one for the shared sound and two for each of the others.
TEST_F(SoundLayerTest, DataTransfersRefuseSharedStreamedAndCompressedSounds)
{
    const float one = 0.5f;
    SoundHandle shared = Sounds().GetHandle(SilentResource(8), -1, kModeCreateSample, kSoundShareable, 0);
    EXPECT_FALSE(shared->SetData(&one, 1, 0));
    float read = 1.0f;
    EXPECT_TRUE(shared->GetData(&read, 1, 0)); // shared samples may be read
    SoundHandle streamed = Sounds().GetHandle(SilentResource(8), -1, kModeCreateStream, 0, 0);
    EXPECT_FALSE(streamed->SetData(&one, 1, 0));
    EXPECT_FALSE(streamed->GetData(&read, 1, 0));
    SoundHandle wide = Sounds().GetHandle(SilentResource(8, 32), -1, kModeCreateSample, 0, 0);
    EXPECT_FALSE(wide->SetData(&one, 1, 0));
    EXPECT_FALSE(wide->GetData(&read, 1, 0));
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], "Cannot set data on shared sample");
    EXPECT_EQ(errors[1].rfind("Cannot set data on streamed samples.", 0), 0u);
    EXPECT_EQ(errors[2].rfind("Cannot get data from streamed samples.", 0), 0u);
    EXPECT_EQ(errors[3],
              "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the "
              "AudioClip will fix this.");
    EXPECT_EQ(errors[4],
              "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the "
              "AudioClip will fix this.");
}

// A transfer longer than the clip is shortened and still succeeds. Of 10 samples for a 4-frame
// mono clip, SetData drops 6, and GetData copies 4 and leaves the rest of the caller's array as it
// was.
TEST_F(SoundLayerTest, OversizedTransfersAreCutWithAWarning)
{
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(clip);
    clip->SetName("short");
    // The last argument ties the sound to the clip, which is where the warnings get the name
    // "short" from.
    SoundHandle handle =
        Sounds().GetHandle(SilentResource(4), -1, kModeCreateSample, 0, clip->GetInstanceID());
    std::vector<float> data(10, 0.25f);
    EXPECT_TRUE(handle->SetData(data.data(), 10, 0));
    std::vector<float> back(10, -1.0f);
    EXPECT_TRUE(handle->GetData(back.data(), 10, 0));
    EXPECT_EQ(back[3], 0.25f);
    EXPECT_EQ(back[4], -1.0f);
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"Data too long to fit the audioclip: short. 6 sample(s) discarded",
                                        "Data longer than the AudioClip: short. 4 sample(s) copied"}));
}
} // namespace

// The sound layer's loops end the process once one has run for more than 15 seconds. The
// guard's clock starts at the loop's first check: a fresh guard passes its first checks, a
// guard started 20 seconds ago ends the process (exit code 1).
TEST(StuckLoopGuardTest, AFreshGuardStartsAtItsFirstCheckAndAnOldOneEndsTheProcess)
{
    // The first check writes the current time into start, and the second measures from it. The
    // time is in seconds of the steady clock, so the test can compare it with its own reading
    // taken afterwards.
    double start = StuckLoopGuardStart();
    StuckLoopGuardCheck(start, "fresh.cpp", 1);
    StuckLoopGuardCheck(start, "fresh.cpp", 1);
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_LE(start, now);
    EXPECT_GT(start, now - 15.0);

    // The threadsafe style runs the death test in a freshly started process, which matters once
    // other tests have left threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 20 seconds is past the limit of 15, so the guard's very first look at this value has to
    // exit.
    double old = now - 20.0;
    EXPECT_EXIT(StuckLoopGuardCheck(old, "stuck.cpp", 42), testing::ExitedWithCode(1), "");
}
