// The kit's recording: capture drivers of the record input, recordings into mono user sounds.
// Deliveries come from the input's thread and take the system's lock; stopping a driver
// happens outside the lock, since the input waits for a delivery that may be waiting for it.

#include "Platform/AudioKit/AudioKitInternal.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace AudioKit
{
namespace
{
// Captures audio from a numbered input driver straight into the sample memory of a mono sound.
// recordStart checks the sound, registers a Recording and starts the input, whose thread then
// calls Deliver to copy frames and move the position that getRecordPosition and isRecording read.
// The input is created on first use and belongs to the system until StopAllRecordings deletes it.
// The list of recordings is shared between the API calls and the input's thread, so it is touched
// only under the system's lock. A recording is listed before its driver starts and unlisted before
// its driver stops, so a late delivery finds no entry and copies nothing.
typedef std::lock_guard<std::recursive_mutex> Guard;

RecordInputFactory g_RecordInputFactory = nullptr;

// SDL2's capture devices; SDL converts from the device's format and rate to the one asked.
class SDLRecordInput : public RecordInput
{
public:
    SDLRecordInput()
    {
        WaitForSDLAudioAhead();
        m_Started = StartSDLAudioSubsystem();
    }
    ~SDLRecordInput() override
    {
        // Closing ends the callbacks, so it has to come before the map frees the Device structs
        // they point to.
        for (auto& device : m_Devices)
            SDL_CloseAudioDevice(device.second->id);
        // SDL counts subsystem starts, so only a successful start is paired with a quit.
        if (m_Started)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // SDL can answer -1 when it has no explicit device list; callers get 0 instead, which makes
    // their range checks reject every driver.
    int GetNumDrivers() override { return m_Started ? std::max(0, SDL_GetNumAudioDevices(1)) : 0; }
    std::string GetDriverName(int driver) override
    {
        const char* name = m_Started ? SDL_GetAudioDeviceName(driver, 1) : nullptr;
        return name != nullptr ? name : "";
    }
    Result Start(int driver, int rate, int format, DeliverFunction deliver, void* context) override
    {
        if (!m_Started || driver < 0 || driver >= GetNumDrivers())
            return kResultNoDriver;
        SDL_AudioFormat sdlFormat = 0;
        switch (format)
        {
        case kFormatPCM8:
            sdlFormat = AUDIO_S8;
            break;
        case kFormatPCM16:
            sdlFormat = AUDIO_S16SYS;
            break;
        case kFormatPCM32:
            sdlFormat = AUDIO_S32SYS;
            break;
        case kFormatPCMFloat:
            sdlFormat = AUDIO_F32SYS;
            break;
        default:
            return kResultFormat;
        }
        // A device still open on this driver is closed first. Otherwise the assignment to the map
        // below would free its Device while SDL kept calling back with it.
        Stop(driver);
        std::unique_ptr<Device> device(new Device{0, deliver, context});
        SDL_AudioSpec wanted;
        std::memset(&wanted, 0, sizeof(wanted));
        wanted.freq = rate;
        wanted.format = sdlFormat;
        wanted.channels = 1;
        wanted.samples = 1024;
        wanted.callback = &SDLRecordInput::Callback;
        // The Device lives on the heap, so this pointer stays valid when the unique_ptr moves into
        // the map.
        wanted.userdata = device.get();
        SDL_AudioSpec obtained;
        // The final 0 allows no changes to the spec, so the callback gets exactly the mono rate
        // and format asked for, whatever the hardware uses.
        device->id = SDL_OpenAudioDevice(SDL_GetAudioDeviceName(driver, 1), 1, &wanted, &obtained, 0);
        if (device->id == 0)
            return kResultOutputInit;
        // SDL opens devices paused; no callback comes until this call.
        SDL_PauseAudioDevice(device->id, 0);
        m_Devices[driver] = std::move(device);
        return kResultOK;
    }
    void Stop(int driver) override
    {
        auto found = m_Devices.find(driver);
        if (found == m_Devices.end())
            return;
        SDL_CloseAudioDevice(found->second->id);
        m_Devices.erase(found);
    }

private:
    struct Device
    {
        SDL_AudioDeviceID id;
        DeliverFunction deliver;
        void* context;
    };
    static void Callback(void* userdata, Uint8* stream, int length)
    {
        Device* device = static_cast<Device*>(userdata);
        if (length > 0)
            device->deliver(device->context, stream, unsigned(length));
    }

    bool m_Started = false;
    std::map<int, std::unique_ptr<Device>> m_Devices;
};

// Call with the system's lock held, as creation writes system.recordInput. Falls back to SDL when
// no factory is set or the factory returns null, so the reference is always valid.
RecordInput& Input(System::Impl& system)
{
    if (system.recordInput == nullptr)
    {
        system.recordInput = g_RecordInputFactory != nullptr ? g_RecordInputFactory() : nullptr;
        if (system.recordInput == nullptr)
            system.recordInput = new SDLRecordInput;
    }
    return *system.recordInput;
}

// The pointer leads into the list itself, so use it only while holding the lock and before entries
// are added or removed. A driver has at most one entry, because recordStart removes the old one
// first.
Recording* FindRecording(System::Impl& system, int driver)
{
    for (std::pair<int, Recording>& entry : system.recordings)
        if (entry.first == driver)
            return &entry.second;
    return nullptr;
}

// What a delivery knows: the system and the driver it records from.
struct DeliveryContext
{
    System::Impl* system;
    int driver;
};
// Holding each context by unique_ptr keeps its address fixed while the map changes; the input's
// thread uses that raw address.
std::map<std::pair<System::Impl*, int>, std::unique_ptr<DeliveryContext>>& DeliveryContexts()
{
    static std::map<std::pair<System::Impl*, int>, std::unique_ptr<DeliveryContext>> contexts;
    return contexts;
}

// Copies a delivery in runs that end at the sound's end. With 100 frames of 16-bit mono, the
// position at 90 and 60 bytes arriving, there are 30 frames: 10 fill the end, then a looping
// recording wraps and puts 20 at the start, leaving the position at 20. Without looping the
// position stays at 100 and the other 20 are dropped.
void Deliver(void* context, const uint8_t* bytes, unsigned int length)
{
    DeliveryContext& delivery = *static_cast<DeliveryContext*>(context);
    System::Impl& system = *delivery.system;
    Guard guard(system.lock);
    Recording* recording = FindRecording(system, delivery.driver);
    if (recording == nullptr || !recording->active || recording->sound == nullptr)
        return;
    SoundData& data = recording->sound->m_Impl->data;
    const size_t frameBytes = size_t(FormatBytes(data.format)) * size_t(std::max(1, data.channels));
    // An empty sound would leave no room on any pass, and a looping recording would then never
    // leave the loop below.
    if (frameBytes == 0 || data.frames == 0)
        return;
    size_t frames = length / frameBytes;
    while (frames > 0 && recording->active)
    {
        // An active recording's position is below data.frames here, so room is at least 1 and each
        // pass makes progress.
        const size_t room = data.frames - recording->positionFrames;
        const size_t now = std::min(room, frames);
        std::memcpy(data.bytes + recording->positionFrames * frameBytes, bytes, now * frameBytes);
        bytes += now * frameBytes;
        frames -= now;
        recording->positionFrames += now;
        if (recording->positionFrames >= data.frames)
        {
            if (recording->loop)
                recording->positionFrames = 0;
            else
            {
                // The position stays at the end; the driver is stopped by recordStop.
                recording->positionFrames = data.frames;
                // Ends the copy loop and makes isRecording report false, while the entry remains
                // so the final position can still be read.
                recording->active = false;
            }
        }
    }
}
} // namespace

void SetRecordInputFactory(RecordInputFactory factory)
{
    // Affects only inputs created later; a system that already has one keeps it.
    g_RecordInputFactory = factory;
}

void StopAllRecordings(System::Impl& system)
{
    std::vector<int> drivers;
    RecordInput* input = nullptr;
    {
        Guard guard(system.lock);
        for (const std::pair<int, Recording>& entry : system.recordings)
            drivers.push_back(entry.first);
        system.recordings.clear();
        input = system.recordInput;
        // Taking the pointer out under the lock leaves this function as the sole owner, free to
        // stop and delete the input after unlocking.
        system.recordInput = nullptr;
    }
    if (input != nullptr)
    {
        for (int driver : drivers)
            input->Stop(driver);
        delete input;
    }
    // Contexts go last, once no driver can deliver through them.
    for (int driver : drivers)
        DeliveryContexts().erase({&system, driver});
}

Result System::getRecordNumDrivers(int* count)
{
    Guard guard(m_Impl->lock);
    if (count == nullptr)
        return kResultInvalidParameter;
    *count = Input(*m_Impl).GetNumDrivers();
    return kResultOK;
}

Result System::getRecordDriverInfo(int driver, char* name, int nameLength)
{
    Guard guard(m_Impl->lock);
    RecordInput& input = Input(*m_Impl);
    if (driver < 0 || driver >= input.GetNumDrivers())
        return kResultInvalidParameter;
    if (name != nullptr && nameLength > 0)
    {
        const std::string text = input.GetDriverName(driver);
        // Leaves one byte for the terminator: with nameLength 5, "Microphone" becomes "Micr".
        const size_t copied = std::min(text.size(), size_t(nameLength - 1));
        std::memcpy(name, text.data(), copied);
        name[copied] = '\0';
    }
    return kResultOK;
}

Result System::getRecordDriverCaps(int driver, uint32_t* caps, int* minFrequency, int* maxFrequency)
{
    Guard guard(m_Impl->lock);
    RecordInput& input = Input(*m_Impl);
    if (driver < 0 || driver >= input.GetNumDrivers())
        return kResultInvalidParameter;
    if (caps != nullptr)
        *caps = input.GetDriverCaps(driver);
    if (minFrequency != nullptr)
        *minFrequency = 0;
    if (maxFrequency != nullptr)
        *maxFrequency = 0;
    return kResultOK;
}

Result System::recordStart(int driver, Sound* sound, bool loop)
{
    RecordInput* input = nullptr;
    int rate = 0;
    int format = 0;
    {
        Guard guard(m_Impl->lock);
        input = &Input(*m_Impl);
        if (driver < 0 || driver >= input->GetNumDrivers())
            return kResultInvalidParameter;
        // The sound is looked up in the system's list before it is dereferenced, so an unknown
        // pointer is rejected by address alone. One channel is required because the capture is
        // mono.
        if (sound == nullptr ||
            std::find(m_Impl->sounds.begin(), m_Impl->sounds.end(), sound) == m_Impl->sounds.end() ||
            sound->m_Impl->data.channels != 1 || sound->m_Impl->data.frames == 0)
            return kResultInvalidParameter;
        // Copied now because the input is started after the lock is released.
        rate = sound->m_Impl->data.frequency;
        format = sound->m_Impl->data.format;
    }
    // Clears any earlier recording on this driver; the error returned when there was none is
    // ignored on purpose.
    recordStop(driver);
    {
        Guard guard(m_Impl->lock);
        Recording recording;
        recording.sound = sound;
        recording.loop = loop;
        recording.active = true;
        m_Impl->recordings.emplace_back(driver, recording);
    }
    std::unique_ptr<DeliveryContext>& context = DeliveryContexts()[{m_Impl, driver}];
    // The earlier context can be replaced here because recordStop has already stopped the driver
    // that used it.
    context.reset(new DeliveryContext{m_Impl, driver});
    const Result result = input->Start(driver, rate, format, &Deliver, context.get());
    if (result != kResultOK)
    {
        // A driver that failed to start must not stay listed as active.
        Guard guard(m_Impl->lock);
        m_Impl->recordings.erase(std::remove_if(m_Impl->recordings.begin(), m_Impl->recordings.end(),
                                                [driver](const std::pair<int, Recording>& entry)
                                                { return entry.first == driver; }),
                                 m_Impl->recordings.end());
    }
    return result;
}

Result System::recordStop(int driver)
{
    RecordInput* input = nullptr;
    bool found = false;
    {
        Guard guard(m_Impl->lock);
        // Reads the pointer directly instead of calling Input, so stopping never creates an input.
        input = m_Impl->recordInput;
        const size_t before = m_Impl->recordings.size();
        m_Impl->recordings.erase(std::remove_if(m_Impl->recordings.begin(), m_Impl->recordings.end(),
                                                [driver](const std::pair<int, Recording>& entry)
                                                { return entry.first == driver; }),
                                 m_Impl->recordings.end());
        found = m_Impl->recordings.size() != before;
    }
    if (input != nullptr)
        input->Stop(driver);
    return found ? kResultOK : kResultInvalidParameter;
}

Result System::isRecording(int driver, bool* recording)
{
    Guard guard(m_Impl->lock);
    if (recording == nullptr)
        return kResultInvalidParameter;
    const Recording* found = FindRecording(*m_Impl, driver);
    *recording = found != nullptr && found->active;
    return kResultOK;
}

Result System::getRecordPosition(int driver, unsigned int* position)
{
    Guard guard(m_Impl->lock);
    if (position == nullptr)
        return kResultInvalidParameter;
    // A finished one-shot recording reports the sound's full length until recordStop removes it;
    // after that the position reads 0.
    const Recording* found = FindRecording(*m_Impl, driver);
    *position = found != nullptr ? unsigned(found->positionFrames) : 0u;
    return kResultOK;
}
} // namespace AudioKit
