// Microphone recording through the audio manager over a capture driver of the test, which
// delivers a counting ramp when asked: the device names made unique, the authorization, the
// refused lengths and rates, the format a driver's capabilities choose, and the ramp arriving
// in the clip "Microphone" with the record position, the loop and the end.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Tests/SoundLayerTestSupport.h"
#include "Runtime/Objects/Misc/UserAuthorization.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Drivers of the test: names and capability flags; a started driver delivers on Feed.
struct RampDrivers
{
    std::vector<std::string> names{"X", "X", "Y", "X"};
    std::vector<uint32_t> caps{0x10, 0x80, 0x90, 0x08};
    int startedDriver = -1;
    int startedRate = 0;
    int startedFormat = 0;
    AudioKit::RecordInput::DeliverFunction deliver = nullptr;
    void* context = nullptr;
    int next = 0; // the ramp's next value
};
RampDrivers& Drivers()
{
    static RampDrivers drivers;
    return drivers;
}

class RampInput : public AudioKit::RecordInput
{
public:
    int GetNumDrivers() override { return int(Drivers().names.size()); }
    std::string GetDriverName(int driver) override { return Drivers().names[size_t(driver)]; }
    uint32_t GetDriverCaps(int driver) override { return Drivers().caps[size_t(driver)]; }
    AudioKit::Result Start(int driver, int rate, int format, DeliverFunction deliver, void* context) override
    {
        RampDrivers& d = Drivers();
        d.startedDriver = driver;
        d.startedRate = rate;
        d.startedFormat = format;
        d.deliver = deliver;
        d.context = context;
        return AudioKit::kResultOK;
    }
    void Stop(int driver) override
    {
        if (Drivers().startedDriver == driver)
            Drivers().deliver = nullptr;
    }
};
AudioKit::RecordInput* MakeRampInput()
{
    return new RampInput;
}

// Delivers `count` ramp samples in 16-bit PCM.
void Feed(int count)
{
    RampDrivers& d = Drivers();
    std::vector<int16_t> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(int16_t(d.next++));
    if (d.deliver != nullptr)
        d.deliver(d.context, reinterpret_cast<const uint8_t*>(samples.data()), unsigned(samples.size() * 2));
}

class MicrophoneTest : public audiotest::SoundLayerTest
{
protected:
    void SetUp() override
    {
        Drivers() = RampDrivers();
        AudioKit::SetRecordInputFactory(&MakeRampInput);
        audiotest::SoundLayerTest::SetUp();
    }
    void TearDown() override
    {
        audiotest::SoundLayerTest::TearDown();
        AudioKit::SetRecordInputFactory(nullptr);
        // A grant is never taken back in a run: the process-wide manager starts afresh, so
        // that the next test (or the next pass) begins without the microphone.
        UserAuthorizationManager& authorization = GetUserAuthorizationManager();
        authorization.~UserAuthorizationManager();
        new (&authorization) UserAuthorizationManager();
    }
    // The user grants the microphone (until the test ends).
    static void Grant()
    {
        UserAuthorizationManager& authorization = GetUserAuthorizationManager();
        if (authorization.HasUserAuthorization(kUserAuthorizationMicrophone))
            return;
        AsyncOperation* operation = authorization.RequestUserAuthorization(kUserAuthorizationMicrophone);
        authorization.ReplyToUserAuthorizationRequest(true);
        operation->Release();
    }
    AudioClip* Recorded(int32_t id)
    {
        AudioClip* clip = dynamic_zelva_object_cast<AudioClip>(Object::IDToPointer(id));
        if (clip != nullptr)
            objects.push_back(clip);
        return clip;
    }
};

TEST_F(MicrophoneTest, WithoutAuthorizationThereAreNoDevicesAndNoRecording)
{
    ASSERT_FALSE(GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone));
    EXPECT_TRUE(manager->GetRecordDevices().empty());
    EXPECT_EQ(manager->StartRecording(0, false, 1, 44100), 0);
    EXPECT_EQ(Drivers().startedDriver, -1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(MicrophoneTest, RepeatedNamesGetNumbersAndUnknownNamesRecordFromTheFirst)
{
    Grant();
    EXPECT_EQ(manager->GetRecordDevices(), (std::vector<std::string>{"X", "X 1", "Y", "X 2"}));
    EXPECT_EQ(manager->GetRecordDeviceIndex("X 1"), 1);
    EXPECT_EQ(manager->GetRecordDeviceIndex("X 2"), 3);
    EXPECT_EQ(manager->GetRecordDeviceIndex("no such device"), 0);
    EXPECT_EQ(manager->GetRecordDeviceIndex(""), 0);
    int32_t minimum = -1, maximum = -1;
    manager->GetRecordDeviceCaps(0, &minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 0);
}

TEST_F(MicrophoneTest, BadLengthsAndRatesAreRefused)
{
    Grant();
    struct Case
    {
        const char* name;
        int length;
        int frequency;
        const char* error;
    };
    const Case cases[] = {
        {"no length", 0, 44100, "Length of the recording must be greater than zero (0)"},
        {"negative length", -3, 44100, "Length of the recording must be greater than zero (0)"},
        {"no frequency", 1, 0, "Frequency must be greater than zero (0)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        monotest::LoggedEntries().clear();
        EXPECT_EQ(manager->StartRecording(0, false, c.length, c.frequency), 0);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
    EXPECT_EQ(Drivers().startedDriver, -1);
}

TEST_F(MicrophoneTest, TheDriverCapabilitiesChooseTheFormat)
{
    Grant();
    struct Case
    {
        int driver;
        int format;
        unsigned bytesPerSample;
    };
    // 16-bit only; float only; 16-bit preferred over float; 8-bit.
    const Case cases[] = {{0, AudioKit::kFormatPCM16, 2},
                          {1, AudioKit::kFormatPCMFloat, 4},
                          {2, AudioKit::kFormatPCM16, 2},
                          {3, AudioKit::kFormatPCM8, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.driver);
        AudioClip* clip = Recorded(manager->StartRecording(c.driver, false, 2, 8000));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(Drivers().startedFormat, c.format);
        EXPECT_EQ(Drivers().startedRate, 8000);
        AudioKit::Sound* sound = clip->GetSoundHandle()->GetSound();
        ASSERT_NE(sound, nullptr);
        unsigned bytes = 0;
        sound->getLength(&bytes, AudioKit::kTimeUnitPCMBytes);
        EXPECT_EQ(bytes, c.bytesPerSample * 2u * 8000u);
        EXPECT_TRUE(manager->EndRecording(c.driver));
    }
}

TEST_F(MicrophoneTest, TheRampFillsTheClipMicrophone)
{
    Grant();
    AudioClip* clip = Recorded(manager->StartRecording(0, false, 1, 1000));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetName(), std::string("Microphone"));
    EXPECT_TRUE(manager->IsRecording(0));
    Feed(300);
    EXPECT_EQ(manager->GetRecordPosition(0), 300u);
    Feed(800); // past the end: a recording that does not loop stops there
    EXPECT_EQ(manager->GetRecordPosition(0), 1000u);
    EXPECT_FALSE(manager->IsRecording(0));
    std::vector<float> samples(1000);
    ASSERT_TRUE(clip->GetData(samples.data(), 1000, 0));
    for (int i : {0, 1, 299, 300, 999})
        EXPECT_FLOAT_EQ(samples[size_t(i)], float(i) / 32768.0f) << i;
    EXPECT_TRUE(manager->EndRecording(0));

    // Looping wraps the position and keeps recording.
    Drivers().next = 0;
    AudioClip* looping = Recorded(manager->StartRecording(0, true, 1, 1000));
    ASSERT_NE(looping, nullptr);
    Feed(1250);
    EXPECT_EQ(manager->GetRecordPosition(0), 250u);
    EXPECT_TRUE(manager->IsRecording(0));
    ASSERT_TRUE(looping->GetData(samples.data(), 1000, 0));
    EXPECT_FLOAT_EQ(samples[0], 1000.0f / 32768.0f); // overwritten by the second pass
    EXPECT_FLOAT_EQ(samples[500], 500.0f / 32768.0f);
    EXPECT_TRUE(manager->EndRecording(0));
    EXPECT_FALSE(manager->IsRecording(0));
    Feed(10); // a stopped driver delivers nothing
    EXPECT_EQ(manager->GetRecordPosition(0), 0u);
}
} // namespace
