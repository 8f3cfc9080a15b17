// The audio manager's microphone recording: the device list under unique names, the device
// capabilities, and recordings into a new clip named "Microphone" whose sound is the kit's
// recording buffer. Main thread; the kit fills the buffer from its own thread.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/Misc/UserAuthorization.h"

#include <cstring>

namespace
{
bool MicrophoneAuthorized()
{
    return GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationMicrophone);
}

// The recording format a driver's capability flags prefer (first match wins), and its bytes
// per sample.
struct RecordFormat
{
    int format;
    int bytes;
};
// The table is searched in its own order, not by flag value or sample size. With caps 0x28, both
// 0x08 and 0x20 are set, and 0x08 stands earlier, so the result is PCM8 with 1 byte per sample.
RecordFormat ChooseRecordFormat(uint32_t caps)
{
    const struct
    {
        uint32_t flag;
        RecordFormat format;
    } choices[] = {
        {0x10, {AudioKit::kFormatPCM16, 2}},    {0x08, {AudioKit::kFormatPCM8, 1}},
        {0x20, {AudioKit::kFormatPCM24, 3}},    {0x40, {AudioKit::kFormatPCM32, 4}},
        {0x80, {AudioKit::kFormatPCMFloat, 4}},
    };
    for (const auto& choice : choices)
        if ((caps & choice.flag) != 0)
            return choice.format;
    // A driver that reports none of the listed flags still gets a format, so callers need no
    // failure case.
    return {AudioKit::kFormatPCM16, 2};
}
} // namespace

void AudioManager::ReportRecordError(const char* message, AudioKit::Result result)
{
    ErrorString(Format("%s. result=%d (%s)", message, int(result), AudioKit::ResultText(result)).c_str());
}

// Rebuilds m_RecordDevices, the map from shown name to driver index that GetRecordDeviceIndex
// reads. The map is cleared before the early returns, so without permission or an audio system
// both it and the returned list are empty.
std::vector<std::string> AudioManager::GetRecordDevices()
{
    std::vector<std::string> names;
    m_RecordDevices.clear();
    if (m_FMODSystem == nullptr || !MicrophoneAuthorized())
        return names;
    int count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != AudioKit::kResultOK)
        return names;
    for (int i = 0; i < count; ++i)
    {
        // The zeroed buffer is one byte longer than the size passed on, so the text stays
        // terminated even if all 255 bytes are filled.
        char buffer[256] = {};
        m_FMODSystem->getRecordDriverInfo(i, buffer, 255);
        std::string name = buffer;
        // Three drivers called "Mic" become "Mic", "Mic 1" and "Mic 2". Each try starts again from
        // the driver's own text, so suffixes do not pile up, and the map stays one name to one
        // index.
        for (int suffix = 1; m_RecordDevices.count(name) != 0; ++suffix)
            name = Format("%s %i", buffer, suffix);
        names.push_back(name);
        m_RecordDevices[name] = i;
    }
    return names;
}

// Fills the map on first use and otherwise trusts what the last GetRecordDevices call stored. An
// unknown name gives 0, which is also the index of the first device.
int AudioManager::GetRecordDeviceIndex(const std::string& name)
{
    if (m_RecordDevices.empty())
        GetRecordDevices();
    std::map<std::string, int>::const_iterator found = m_RecordDevices.find(name);
    return found != m_RecordDevices.end() ? found->second : 0;
}

// Either output pointer may be null. On failure the error is logged and neither output is written,
// so callers should set their own defaults beforehand.
void AudioManager::GetRecordDeviceCaps(int index, int32_t* minFrequency, int32_t* maxFrequency)
{
    uint32_t caps = 0;
    int minimum = 0;
    int maximum = 0;
    const AudioKit::Result result = m_FMODSystem != nullptr
                                        ? m_FMODSystem->getRecordDriverCaps(index, &caps, &minimum, &maximum)
                                        : AudioKit::Result(AudioKit::kResultNotInitialised);
    if (result != AudioKit::kResultOK)
    {
        ReportRecordError("Failed to get record driver caps", result);
        return;
    }
    if (minFrequency != nullptr)
        *minFrequency = minimum;
    if (maxFrequency != nullptr)
        *maxFrequency = maximum;
}

// Uses m_FMODSystem without a null test, so the caller must have made one, as StartRecording does.
// The returned sound belongs to the caller; null means the error has already been logged.
AudioKit::Sound* AudioManager::CreateRecordingSound(int index, int lengthSeconds, int frequency)
{
    uint32_t caps = 0;
    int minimum = 0;
    int maximum = 0;
    AudioKit::Result result = m_FMODSystem->getRecordDriverCaps(index, &caps, &minimum, &maximum);
    if (result != AudioKit::kResultOK)
    {
        ReportRecordError("Failed to get record driver caps", result);
        return nullptr;
    }
    const RecordFormat format = ChooseRecordFormat(caps);
    // The product is taken in 64 bits because info.length holds only 32. Ten seconds of 16-bit
    // sound at 44100 Hz is 2 * 10 * 44100 = 882000 bytes. Even 4 bytes times the two largest int
    // values stays below 2^64, so the test that follows sees the true size.
    const uint64_t bytes = uint64_t(format.bytes) * uint64_t(lengthSeconds) * uint64_t(frequency);
    if (bytes > 0xFFFFFFFFull)
    {
        ReportRecordError("Failed to create sound clip for recording", AudioKit::kResultInvalidParameter);
        return nullptr;
    }
    AudioKit::CreateSoundExInfo info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = int(sizeof(info));
    info.length = unsigned(bytes);
    info.numchannels = 1;
    info.defaultfrequency = frequency;
    info.format = format.format;
    AudioKit::Sound* sound = nullptr;
    result = m_FMODSystem->createSound(
        nullptr, AudioKit::kModeOpenUser | AudioKit::kModeSoftware | AudioKit::kMode3D, &info, &sound);
    if (result != AudioKit::kResultOK)
    {
        ReportRecordError("Failed to create sound clip for recording", result);
        return nullptr;
    }
    return sound;
}

// Returns the new clip's instance ID, or 0 on failure. Clip, sound and recording are made in that
// order, and each failure undoes what was made before it.
int32_t AudioManager::StartRecording(int index, bool loop, int lengthSeconds, int frequency)
{
    if (m_FMODSystem == nullptr || !MicrophoneAuthorized())
        return 0;
    if (lengthSeconds <= 0)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency <= 0)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return 0;
    }
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return 0;
    AudioKit::Sound* sound = CreateRecordingSound(index, lengthSeconds, frequency);
    if (sound == nullptr)
    {
        Object::DestroySingleObject(clip);
        return 0;
    }
    const AudioKit::Result result = m_FMODSystem->recordStart(index, sound, loop);
    if (result != AudioKit::kResultOK)
    {
        // The sound is not attached to the clip yet, so destroying the clip would not release it.
        sound->release();
        Object::DestroySingleObject(clip);
        ReportRecordError("Starting Microphone failed", result);
        return 0;
    }
    // Reset comes before the sound and the name are set, so that both are applied to a clip
    // already in its default state.
    clip->Reset();
    clip->AttachRecordedSound(sound);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

// True means only that there was an audio system to ask, not that this device was recording.
bool AudioManager::EndRecording(int index)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_FMODSystem->recordStop(index);
    return true;
}

bool AudioManager::IsRecording(int index)
{
    bool recording = false;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->isRecording(index, &recording);
    return recording;
}

uint32_t AudioManager::GetRecordPosition(int index)
{
    unsigned int position = 0;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->getRecordPosition(index, &position);
    return position;
}
