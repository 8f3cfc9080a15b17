/*
 * Opens kit sounds, hands them out through counted handles, starts channels on them and destroys
 * them once unused. A handle points to a small block whose target is the instance, so an instance
 * can die while handles remain and they simply turn empty. Instances move from the loading list to
 * the loaded list and finally to the disposed list. `Update` must run regularly: it polls opens,
 * starts channels that waited for them, retries channels the kit deferred and deletes what is
 * disposed. Disposal just queues an instance, so the deletion comes in a later pass of `Update`.
 */
#include "Runtime/Audio/SoundManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Serialization/PPtr.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
// Location text passed to the stuck-loop guard and to the kit call check, which report it together
// with a line number.
const char* const kSoundFile = "Runtime/Audio/sound/SoundManager";

// Valid for nodes whose owner is a sound instance (the list node and the deferred node). Channel
// nodes carry a different owner type in the same untyped pointer, and a list root must not be
// passed at all.
SoundHandle::Instance* InstanceOf(ListElement* node)
{
    return static_cast<SoundHandle::Instance*>(static_cast<AudioListNode*>(node)->owner);
}

// A sound made with clip ID 0 has no clip; the empty name still lets the warnings be formatted.
std::string ClipName(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetName() : std::string();
}

// Bytes of one sample of a PCM or float format; 0 for what SetData/GetData refuse.
int SampleBytes(int format)
{
    // Callers read 0 as a refusal, so a format added here also needs a case in both converters
    // below; otherwise it falls into their default branch and is copied as 4-byte floats.
    switch (format)
    {
    case AudioKit::kFormatPCM8:
        return 1;
    case AudioKit::kFormatPCM16:
        return 2;
    case AudioKit::kFormatPCM24:
        return 3;
    case AudioKit::kFormatPCMFloat:
        return 4;
    default:
        return 0;
    }
}

// `count` is in samples, not frames, so stereo data needs twice the frame count. Integer formats
// scale by half their range and truncate toward zero: 0.5 becomes 64, 16384 or 4194304 for 8, 16
// or 24 bits. Values from -1 up to, but not including, 1 fit the integer formats.
void FloatsToSamples(const float* in, uint8_t* out, uint32_t count, int format)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const float x = in[i];
        switch (format)
        {
        case AudioKit::kFormatPCM8:
            reinterpret_cast<int8_t*>(out)[i] = int8_t(int(x * 128.0f));
            break;
        case AudioKit::kFormatPCM16:
        {
            const int16_t v = int16_t(int(x * 32768.0f));
            // Copied by bytes because `out` is a byte pointer with no promised alignment for
            // 16-bit access.
            std::memcpy(out + 2 * i, &v, 2);
            break;
        }
        case AudioKit::kFormatPCM24:
        {
            const int v = int(x * 8388608.0f);
            // Low byte first: 0.5 gives 0x400000, stored as 00 00 40, and -0.5 gives 00 00 C0.
            out[3 * i] = uint8_t(v & 0xFF);
            out[3 * i + 1] = uint8_t((v >> 8) & 0xFF);
            out[3 * i + 2] = uint8_t((v >> 16) & 0xFF);
            break;
        }
        default:
            // Reached for the float format, since callers have already refused sizes of 0; the
            // value is stored unscaled.
            std::memcpy(out + 4 * i, &x, 4);
            break;
        }
    }
}

// Inverse of `FloatsToSamples` with the same scales, so 16384 in 16 bits reads back as 0.5.
// `count` is again in samples.
void SamplesToFloats(const uint8_t* in, float* out, uint32_t count, int format)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        switch (format)
        {
        case AudioKit::kFormatPCM8:
            out[i] = float(reinterpret_cast<const int8_t*>(in)[i]) * 0.0078125f;
            break;
        case AudioKit::kFormatPCM16:
        {
            int16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            out[i] = float(v) * (1.0f / 32768.0f);
            break;
        }
        case AudioKit::kFormatPCM24:
        {
            // Built through unsigned bytes so that no byte's own sign spreads into the higher
            // ones.
            int32_t v = int32_t(uint32_t(in[3 * i]) | (uint32_t(in[3 * i + 1]) << 8) |
                                (uint32_t(in[3 * i + 2]) << 16));
            // Bit 23 is the sign of a 24-bit sample and has to be extended to 32 bits. Bytes 00 00
            // C0 read as 0xC00000, become 0xFFC00000, that is -4194304, and give -0.5; without
            // this they would give +1.5.
            if (v & 0x800000)
                v |= int32_t(0xFF000000u);
            out[i] = float(v) * (1.0f / 8388608.0f);
            break;
        }
        default:
            std::memcpy(out + i, in + 4 * i, 4);
            break;
        }
    }
}
// What a data transfer of a loaded sample works with: its PCM or float format, channels,
// bytes per sample and length in frames.
struct SampleShape
{
    int format = 0;
    int channels = 0;
    int bytes = 0;
    unsigned int length = 0;
};

// The sample's shape; false with the refusal logged for formats that cannot be transferred.
bool ReadSampleShape(const SoundHandle::Instance& instance, const char* refusal, SampleShape& shape)
{
    int bits = 0;
    // The call's result is not looked at: the shape starts at zero, so if the kit fills nothing
    // in, the check below refuses the sample.
    instance.m_Sound->getFormat(nullptr, &shape.format, &shape.channels, &bits);
    shape.bytes = SampleBytes(shape.format);
    // Past this point callers divide by `bytes`, so a true result guarantees that it is not 0.
    if (shape.bytes == 0 || shape.channels <= 0)
    {
        ErrorStringObject(refusal, instance.m_ClipID);
        return false;
    }
    // Length in frames, the unit in which callers pass their counts and offsets.
    instance.m_Sound->getLength(&shape.length, AudioKit::kTimeUnitPCM);
    return true;
}

// The region of `frames` frames from `offset`, in one or two parts (the second continuing at
// the start of the sample).
struct LockedFrames
{
    void* first = nullptr;
    void* second = nullptr;
    unsigned int firstLength = 0, secondLength = 0;
};

// Turns frames into the bytes the kit counts in: for 16-bit stereo a frame is 4 bytes, so offset
// 100 with 50 frames locks 200 bytes from byte 400. After a true result the caller must unlock
// with the same pointers and lengths.
bool LockFrames(AudioKit::Sound* sound, const SampleShape& shape, uint32_t offset, uint32_t frames,
                LockedFrames& locked)
{
    const uint32_t frameBytes = uint32_t(shape.channels * shape.bytes);
    return sound->lock(offset * frameBytes, frames * frameBytes, &locked.first, &locked.second,
                       &locked.firstLength, &locked.secondLength) == AudioKit::kResultOK;
}
} // namespace

uint32_t GetSoundInstanceUserDataTag()
{
    // Hashed once, on the first call; later calls return the stored value.
    static const uint32_t tag = CRC32OfString(kSoundInstanceUserDataText);
    return tag;
}

uint32_t GetSoundChannelUserDataTag()
{
    static const uint32_t tag = CRC32OfString(kSoundChannelUserDataText);
    return tag;
}

void AudioHandleBlock::Release()
{
    // `fetch_sub` returns the count before the subtraction, so 1 means this call dropped the last
    // reference. Just the block is deleted; its target has its own lifetime.
    if (refCount.fetch_sub(1) == 1)
        delete this;
}

// Logs an error and returns, so the calling function still goes on when it runs on another thread.
void CheckSoundMainThread(const char* signature)
{
    if (!Thread::CurrentThreadIsMainThread())
        ErrorString(Format("Function %s may only be called from main thread!", signature).c_str());
}

namespace
{
// Marks a guard that has not read the clock yet.
const double kStuckLoopNotStarted = -1.0;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

double StuckLoopGuardStart()
{
    // The clock is read by the first check: the frame's loops over lists that are empty (most
    // of them, most frames) read no clock at all.
    return kStuckLoopNotStarted;
}

// The first call stores its time in `startSeconds` and returns; later calls compare with it. With
// a first check at 100.0 a check at 115.0 passes, and one at 115.1 ends the process with exit code
// 1. The caller must keep the same variable for the whole loop and start a new guard for the next
// one.
void StuckLoopGuardCheck(double& startSeconds, const char* file, int line)
{
    const double now = SteadySeconds();
    if (startSeconds == kStuckLoopNotStarted)
    {
        startSeconds = now;
        return;
    }
    if (now - startSeconds <= 15.0)
        return;
    const std::string message = Format("Stuck in loop at %s line %d", file, line);
    std::printf("%s\n", message.c_str());
    ErrorString(message.c_str());
    std::exit(1);
}

// A macro, not a function, so that `__PRETTY_FUNCTION__` expands to the signature of the function
// being checked.
#define SOUND_MAIN_THREAD() CheckSoundMainThread(__PRETTY_FUNCTION__)

// SoundHandleAPI ------------------------------------------------------------------------

SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const
{
    return m_Instance != nullptr ? m_Instance->m_LoadState : SoundHandleShared::kNone;
}

uint32_t SoundHandleAPI::GetLengthPCM() const
{
    unsigned int length = 0;
    // The load state is checked as well as the pointer, because `m_Sound` is already set while a
    // sub-sound is still opening. Until the sound is loaded the length reads as 0, and the getters
    // below follow the same rule.
    if (GetLoadState() == SoundHandleShared::kLoaded && m_Instance->m_Sound != nullptr)
        m_Instance->m_Sound->getLength(&length, AudioKit::kTimeUnitPCM);
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    unsigned int length = 0;
    if (GetLoadState() == SoundHandleShared::kLoaded && m_Instance->m_Sound != nullptr)
        m_Instance->m_Sound->getLength(&length, AudioKit::kTimeUnitMS);
    return float(length);
}

int32_t SoundHandleAPI::GetNumChannels() const
{
    int channels = 0;
    if (GetLoadState() == SoundHandleShared::kLoaded && m_Instance->m_Sound != nullptr)
        m_Instance->m_Sound->getFormat(nullptr, nullptr, &channels, nullptr);
    return channels;
}

float SoundHandleAPI::GetFrequency() const
{
    float frequency = 0.0f;
    // The default playback rate of the sample, which is the first value the kit returns here.
    if (GetLoadState() == SoundHandleShared::kLoaded && m_Instance->m_Sound != nullptr)
        m_Instance->m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    return frequency;
}

// Unlike the getters above this does not look at the load state, so it can return a sub-sound that
// is still opening.
AudioKit::Sound* SoundHandleAPI::GetSound() const
{
    return m_Instance != nullptr ? m_Instance->m_Sound : nullptr;
}

uint32_t SoundHandleAPI::GetMode() const
{
    return m_Instance != nullptr ? m_Instance->m_Mode : 0;
}

uint32_t SoundHandleAPI::GetFlags() const
{
    return m_Instance != nullptr ? m_Instance->m_Flags : 0;
}

// Converts interleaved floats into the sample's own format and writes them from frame `offset` on.
// `data` must hold `frames` times the channel count. A result of true can also mean that only part
// was written, as too long input is cut with a warning.
bool SoundHandleAPI::SetData(const float* data, uint32_t frames, uint32_t offset)
{
    SOUND_MAIN_THREAD();
    if (m_Instance == nullptr || m_Instance->m_Sound == nullptr || data == nullptr)
        return false;
    const int32_t clipID = m_Instance->m_ClipID;
    if (m_Instance->m_Mode & AudioKit::kModeCreateStream)
    {
        ErrorStringObject(
            "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create "
            "and no PCM read callback was provided, the 'stream' argument must be false. For a "
            "disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will "
            "allow modification of the data.",
            clipID);
        return false;
    }
    // A shareable instance can be handed out by `GetHandle` to several users, and a write would
    // change the sound for all of them.
    if (m_Instance->m_Flags & kSoundShareable)
    {
        ErrorStringObject("Cannot set data on shared sample", clipID);
        return false;
    }
    SampleShape shape;
    if (!ReadSampleShape(
            *m_Instance,
            "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the "
            "AudioClip will fix this.",
            shape))
        return false;
    // The limit is the whole sample length, whatever the offset. With a length of 1000, an offset
    // of 200 and 1200 frames, 200 are discarded and 1000 are locked: 800 up to the end and 200
    // continuing at the start.
    if (frames > shape.length)
    {
        WarningStringObject(Format("Data too long to fit the audioclip: %s. %i sample(s) discarded",
                                   ClipName(m_Instance->m_Clip).c_str(), int(frames - shape.length))
                                .c_str(),
                            clipID);
        frames = shape.length;
    }
    LockedFrames locked;
    if (!LockFrames(m_Instance->m_Sound, shape, offset, frames, locked))
        return false;
    // From here the unit is single samples across all channels: 1000 stereo frames are 2000
    // samples.
    const uint32_t samples = frames * uint32_t(shape.channels);
    // Locked lengths are in bytes. The limit keeps the read inside `data` even if the kit locks
    // more than was asked for.
    const uint32_t firstSamples = std::min<uint32_t>(locked.firstLength / uint32_t(shape.bytes), samples);
    FloatsToSamples(data, static_cast<uint8_t*>(locked.first), firstSamples, shape.format);
    // The second part is absent when the region does not reach past the end. Its source starts
    // where the first part stopped, and its count is limited to what is left.
    if (locked.second != nullptr)
        FloatsToSamples(
            data + firstSamples, static_cast<uint8_t*>(locked.second),
            std::min<uint32_t>(locked.secondLength / uint32_t(shape.bytes), samples - firstSamples),
            shape.format);
    m_Instance->m_Sound->unlock(locked.first, locked.second, locked.firstLength, locked.secondLength);
    return true;
}

// Mirror of `SetData`: locks the region, converts to floats in `data` and unlocks. Shareable
// sounds are allowed here because nothing is written to them. `data` must have room for `frames`
// times the channel count.
bool SoundHandleAPI::GetData(float* data, uint32_t frames, uint32_t offset) const
{
    SOUND_MAIN_THREAD();
    if (m_Instance == nullptr || m_Instance->m_Sound == nullptr || data == nullptr)
        return false;
    const int32_t clipID = m_Instance->m_ClipID;
    if (m_Instance->m_Mode & AudioKit::kModeCreateStream)
    {
        ErrorStringObject(
            "Cannot get data from streamed samples. If the AudioClip was created via "
            "AudioClip.Create and no PCM read callback was provided, the 'stream' argument must be "
            "false. For a disk-based AudioClip changing the load type to DecompressOnLoad on the "
            "AudioClip will allow modification of the data.",
            clipID);
        return false;
    }
    SampleShape shape;
    if (!ReadSampleShape(
            *m_Instance,
            "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the "
            "AudioClip will fix this.",
            shape))
        return false;
    // Clamps to the sample length, so array elements beyond it keep the values they had.
    if (frames > shape.length)
    {
        WarningStringObject(Format("Data longer than the AudioClip: %s. %i sample(s) copied",
                                   ClipName(m_Instance->m_Clip).c_str(), int(shape.length))
                                .c_str(),
                            clipID);
        frames = shape.length;
    }
    LockedFrames locked;
    if (!LockFrames(m_Instance->m_Sound, shape, offset, frames, locked))
        return false;
    // Size of the request in bytes as stored in the sample, to compare with the locked lengths:
    // 1000 frames of 16-bit stereo are 4000.
    const uint32_t wanted = frames * uint32_t(shape.channels * shape.bytes);
    if (locked.second != nullptr && locked.firstLength + locked.secondLength > wanted)
        WarningStringObject(Format("Array can not hold the number of samples (%d)",
                                   int(locked.firstLength + locked.secondLength - wanted))
                                .c_str(),
                            clipID);
    else
    {
        const uint32_t firstSamples = locked.firstLength / uint32_t(shape.bytes);
        SamplesToFloats(static_cast<const uint8_t*>(locked.first), data, firstSamples, shape.format);
        if (locked.second != nullptr)
            SamplesToFloats(static_cast<const uint8_t*>(locked.second), data + firstSamples,
                            locked.secondLength / uint32_t(shape.bytes), shape.format);
    }
    m_Instance->m_Sound->unlock(locked.first, locked.second, locked.firstLength, locked.secondLength);
    return true;
}

// SoundHandle ---------------------------------------------------------------------------

SoundHandle::SoundHandle(Instance* instance)
{
    // A disposed instance has given up its block, so a handle made from it is empty, just as from
    // null.
    if (instance != nullptr && instance->m_Block != nullptr)
    {
        m_Block = instance->m_Block;
        m_Block->AddRef();
    }
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Block(other.m_Block)
{
    if (m_Block != nullptr)
        m_Block->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (other.m_Block != nullptr)
        other.m_Block->AddRef();
    // If this was the last handle to the old sound, that sound can be queued for disposal here.
    Release();
    m_Block = other.m_Block;
    return *this;
}

SoundHandle::~SoundHandle()
{
    Release();
}

SoundHandle::Instance* SoundHandle::GetInstance() const
{
    // The target is cleared when the instance is disposed or destroyed, so each use has to check
    // for null again and not keep the pointer.
    return m_Block != nullptr ? static_cast<Instance*>(m_Block->target) : nullptr;
}

// Drops this handle's reference and lets the instance check whether it was the last one. Releasing
// an empty handle does nothing.
void SoundHandle::Release()
{
    AudioHandleBlock* block = m_Block;
    m_Block = nullptr;
    if (block == nullptr)
        return;
    // Read before the block is released, since that release may delete the block.
    Instance* instance = static_cast<Instance*>(block->target);
    block->Release();
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

// Passes this handle by reference: for a sound limited to one channel the instance may replace it
// with a handle to a fresh instance, so the handle can refer to another sound after the call.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    SOUND_MAIN_THREAD();
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// SoundHandle::Instance -----------------------------------------------------------------

SoundInstance::SoundInstance()
{
    // List walks get from a node back to its instance through `owner`, so both nodes need it
    // before they enter a list.
    m_ListNode.owner = this;
    m_DeferredNode.owner = this;
    // The address of this record is given to the kit as user data; the tag tells which kind of
    // object owns it.
    m_UserData.tag = GetSoundInstanceUserDataTag();
    m_UserData.owner = this;
    m_UserData.typeText = kSoundInstanceUserDataText;
    m_Channels.InitializeAsRoot();
    m_PendingChannels.InitializeAsRoot();
    // The instance holds one reference to its own block, which is why a count of 1 means that no
    // handle is left.
    m_Block = new AudioHandleBlock();
    m_Block->target = this;
}

// Ends the channels first, while the kit sound they use still exists, then empties the handles,
// and releases the kit sound last.
SoundInstance::~SoundInstance()
{
    double start = StuckLoopGuardStart();
    // Takes the head each time instead of walking, because ending a channel changes the list. Each
    // pass must therefore remove the head, or the guard ends the process.
    while (m_Channels.GetNext() != &m_Channels)
    {
        StuckLoopGuardCheck(start, kSoundFile, __LINE__);
        SoundChannelInstance* channel =
            static_cast<SoundChannelInstance*>(static_cast<AudioListNode*>(m_Channels.GetNext())->owner);
        if (channel->IsStopRequested() || channel->GetFMODChannel() == nullptr)
        {
            // Never started: nothing in the kit will end it.
            delete channel;
            continue;
        }
        channel->Stop();
        // A kit that did not call back still must not leave the channel in this list.
        if (m_Channels.GetNext() == &channel->m_SoundChannelsNode)
            channel->m_SoundChannelsNode.RemoveFromList();
    }
    if (m_Block != nullptr)
    {
        // Cleared before the release, because handles that remain keep the block alive and must
        // find no instance in it.
        m_Block->target = nullptr;
        m_Block->Release();
        m_Block = nullptr;
    }
    LeaveRing();
    m_DeferredNode.RemoveFromList();
    // While `m_FSB` is set, `m_Sound` is a sub-sound taken from it and goes with it, so only the
    // container is released. A sound without a container is released directly.
    if (m_FSB != nullptr)
        m_FSB->release();
    else if (m_Sound != nullptr)
        m_Sound->release();
    m_ListNode.RemoveFromList();
}

void SoundHandle::Instance::InsertIntoRingAfter(SoundInstance& other)
{
    // Leaving first keeps an instance in one ring at a time.
    LeaveRing();
    m_RingPrev = &other;
    m_RingNext = other.m_RingNext;
    // The old neighbour has to be relinked before `other.m_RingNext` is overwritten. Inserting C
    // after A in the ring A, B gives A, C, B.
    other.m_RingNext->m_RingPrev = this;
    other.m_RingNext = this;
}

void SoundHandle::Instance::LeaveRing()
{
    m_RingPrev->m_RingNext = m_RingNext;
    m_RingNext->m_RingPrev = m_RingPrev;
    // An instance alone in its ring points to itself, so no link is ever null and leaving twice
    // changes nothing.
    m_RingPrev = m_RingNext = this;
}

// Advances an open by at most one step per call: first the container, then its sub-sound. A sound
// with sub-sounds therefore needs at least two calls to become loaded. In any other state the call
// does nothing.
void SoundHandle::Instance::UpdateLoadState()
{
    using namespace SoundHandleShared;
    int openState = 0;
    if (m_LoadState == kLoading && m_FSB != nullptr)
    {
        // A failed query leaves the state alone, so the next call asks again.
        if (m_FSB->getOpenState(&openState, nullptr, nullptr) != AudioKit::kResultOK)
            return;
        if (openState == AudioKit::kOpenStateError)
        {
            m_LoadState = kFailed;
            return;
        }
        if (openState != AudioKit::kOpenStateReady)
            return;
        m_FSB->setUserData(&m_UserData);
        int subSounds = 0;
        if (m_FSB->getNumSubSounds(&subSounds) != AudioKit::kResultOK)
            subSounds = 0;
        if (subSounds > 0)
        {
            // A negative index stands for the first sub-sound. If the kit does not give it, the
            // state stays at loading and the next call tries again.
            if (m_FSB->getSubSound(m_SubSoundIndex < 0 ? 0 : m_SubSoundIndex, &m_Sound) ==
                AudioKit::kResultOK)
                m_LoadState = kLoadingSubSound;
            return;
        }
        // Without sub-sounds the opened object is itself the sample. It moves to `m_Sound`, and
        // `m_FSB` is cleared so that the destructor releases it once.
        m_Sound = m_FSB;
        m_FSB = nullptr;
        m_LoadState = kLoaded;
    }
    else if (m_LoadState == kLoadingSubSound && m_Sound != nullptr)
    {
        if (m_Sound->getOpenState(&openState, nullptr, nullptr) != AudioKit::kResultOK)
            return;
        if (openState == AudioKit::kOpenStateError)
            m_LoadState = kFailed;
        else if (openState == AudioKit::kOpenStateReady)
        {
            // The sub-sound is a kit object of its own, so it gets the user data separately from
            // its container.
            m_Sound->setUserData(&m_UserData);
            m_LoadState = kLoaded;
        }
    }
}

namespace
{
// `CreateChannel` deletes a channel whose play failed and keeps a deferred one pending.
// `ServePendingChannels` leaves the channel in the list for anything but a successful play.
enum PlayOutcome
{
    kPlayed,
    kPlayDeferred,
    kPlayFailed
};

// Starts the channel's kit channel (always paused); logs the refusals.
PlayOutcome PlayPending(SoundHandle::Instance& instance, SoundChannelInstance& channel, bool& noFreeChannel)
{
    AudioManager* manager = GetAudioManager();
    AudioKit::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    AudioKit::Channel* kitChannel = nullptr;
    // Started paused so that volume and other parameters can be set before anything is heard;
    // `UpdatePauseState` applies the wanted state afterwards. Without a kit system the result
    // falls through to the general error below.
    const AudioKit::Result result = system != nullptr ? system->playSound(instance.m_Sound, true, &kitChannel)
                                                      : AudioKit::kResultNotInitialised;
    noFreeChannel = false;
    if (result == AudioKit::kResultNoFreeChannel)
    {
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", instance.m_ClipID);
        noFreeChannel = true;
        return kPlayFailed;
    }
    // Not an error for the caller: the channel stays pending and is tried again in a later update.
    if (result == AudioKit::kResultNotReady)
    {
        WarningStringObject(Format("Streaming system overload -- deferring playback. FMOD Error: %s",
                                   AudioKit::ResultText(result))
                                .c_str(),
                            instance.m_ClipID);
        return kPlayDeferred;
    }
    if (result != AudioKit::kResultOK || kitChannel == nullptr)
    {
        ErrorStringObject(
            Format("Sound could not be played. FMOD Error: %s", AudioKit::ResultText(result)).c_str(),
            instance.m_ClipID);
        return kPlayFailed;
    }
    // From here on the channel's setters reach the kit instead of the buffer; sending what was
    // buffered is left to the caller.
    channel.SetFMODChannel(kitChannel);
    return kPlayed;
}
} // namespace

// Makes a channel and starts it at once if the sound is loaded; otherwise the channel waits in the
// pending list. May redirect `handle` to another instance, and returns an empty channel on
// failure.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    SOUND_MAIN_THREAD();
    if (m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorStringObject("Error: Trying to play disposed sound!\n", m_ClipID);
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    // A sound of this kind carries one channel per instance, so a second play needs another
    // instance of the same resource. The first play finds the list empty and uses this instance.
    if ((m_Flags & kSoundOnePerChannel) && m_Channels.GetNext() != &m_Channels && manager != nullptr)
    {
        // The cache is bypassed because it could return an instance that is already in use.
        SoundHandle other = manager->GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, m_ClipID, true);
        SoundInstance* instance = other.GetInstance();
        if (instance == nullptr)
            return SoundChannel();
        // Ties the copy to this instance, so that `DynamicUnload` on either one disposes both.
        instance->InsertIntoRingAfter(*this);
        if (instance->m_LoadState == SoundHandleShared::kFailed)
        {
            manager->DisposeSound(*instance);
            return SoundChannel();
        }
        // The caller's handle now follows the copy, the sound that this channel really uses.
        handle = other;
        // Recurses one level at most: the copy has no channels yet, so it does not make a further
        // copy.
        if (instance->m_LoadState == SoundHandleShared::kLoaded)
            return instance->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        // The copy is still opening, and `Update` starts the channel from this list once it is
        // loaded.
        channel->m_PendingNode.InsertInList(&instance->m_PendingChannels);
        channel->m_SoundChannelsNode.InsertInList(&instance->m_Channels);
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    if (m_LoadState == SoundHandleShared::kLoaded)
    {
        bool noFreeChannel = false;
        const PlayOutcome outcome = PlayPending(*this, *channel.GetInstance(), noFreeChannel);
        if (outcome == kPlayFailed)
        {
            // The channel object goes with its last handle.
            SoundChannelInstance* instance = channel.GetInstance();
            // The local handle is emptied before the instance is deleted, so it does not refer to
            // the deleted channel afterwards.
            channel.Release();
            delete instance;
            return SoundChannel();
        }
        if (outcome == kPlayDeferred)
        {
            channel->m_PendingNode.InsertInList(&m_PendingChannels);
            // A loaded sound has left the loading list, so the deferred list is where `Update`
            // finds it for the retry.
            if (manager != nullptr)
                m_DeferredNode.InsertInList(&manager->GetDeferredList());
        }
    }
    else
        channel->m_PendingNode.InsertInList(&m_PendingChannels);
    // Lists waiting and playing channels alike, so a channel that has not started yet also counts
    // for the one-channel rule above.
    channel->m_SoundChannelsNode.InsertInList(&m_Channels);
    return channel;
}

// Stops the channels, empties the handles and queues the instance. The object itself stays valid
// until the disposed pass of `Update` deletes it.
void SoundHandle::Instance::Dispose()
{
    // Keeps the count above 1 while the stopped channels drop their handles, so none of them
    // triggers a disposal midway, and keeps the block alive through the release below.
    SoundHandle self(this);
    ForEachInAudioList<SoundChannelInstance>(m_Channels,
                                             [](SoundChannelInstance* channel) { channel->Stop(); });
    if (m_Block != nullptr)
    {
        // With the target gone, the release of `self` at the end does not come back to this
        // instance.
        m_Block->target = nullptr;
        m_Block->Release();
        m_Block = nullptr;
    }
    LeaveRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(*this);
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // A count of 1 is the instance's own reference. No block means that `Dispose` has already run.
    if (m_Block == nullptr || m_Block->refCount.load() != 1)
        return;
    // An instance that is still opening is left in its list, where `Update` goes on polling it.
    if (m_LoadState != SoundHandleShared::kLoaded && m_LoadState != SoundHandleShared::kFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(*this);
}

// SoundManager --------------------------------------------------------------------------

SoundManager::SoundManager()
{
    m_Channels.InitializeAsRoot();
    m_Loading.InitializeAsRoot();
    m_Loaded.InitializeAsRoot();
    m_Disposed.InitializeAsRoot();
    m_ModifiedClips.InitializeAsRoot();
    m_Deferred.InitializeAsRoot();
    // Leaving play mode restores the clips scripts changed; the player never raises it.
    GlobalCallbacks::Get().notRaisedInPlayer.Register(&SoundManager::OnExitPlayModeStatic);
}

// Finishes pending opens, disposes the loaded sounds and waits until they are gone, then unlinks
// what remains. The kit system has to be alive until then, because opens complete with its
// updates.
SoundManager::~SoundManager()
{
    GlobalCallbacks::Get().notRaisedInPlayer.Unregister(&SoundManager::OnExitPlayModeStatic);
    AudioManager* audio = GetAudioManager();
    AudioKit::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    double start = StuckLoopGuardStart();
    // `Update` takes each sound off this list when its open succeeds or fails; the kit's own
    // update is called as well so that the opens make progress.
    while (m_Loading.GetNext() != &m_Loading)
    {
        StuckLoopGuardCheck(start, kSoundFile, __LINE__);
        Update();
        if (system != nullptr)
            system->update();
    }
    ForEachInAudioList<SoundHandle::Instance>(m_Loaded, [this](SoundHandle::Instance* instance)
                                              { DisposeSound(*instance); });
    FlushDisposedSounds();
    // The channels, clips and instances in these lists are not owned by them, so they are
    // unlinked, not deleted. Their nodes would otherwise keep pointing to roots that vanish with
    // the manager.
    while (m_Channels.GetNext() != &m_Channels)
        m_Channels.GetNext()->RemoveFromList();
    while (m_ModifiedClips.GetNext() != &m_ModifiedClips)
        m_ModifiedClips.GetNext()->RemoveFromList();
    while (m_Deferred.GetNext() != &m_Deferred)
        m_Deferred.GetNext()->RemoveFromList();
}

// Walks the whole list, so the cost grows with its length; the root is not counted and an empty
// list gives 0.
size_t SoundManager::CountList(const ListElement& root) const
{
    size_t count = 0;
    for (const ListElement* node = root.GetNext(); node != &root; node = node->GetNext())
        ++count;
    return count;
}

SoundHandle::Instance* SoundManager::NewInstance(uint32_t mode, uint32_t flags, int32_t clipID)
{
    SoundHandle::Instance* instance = new SoundHandle::Instance();
    instance->m_Mode = mode;
    instance->m_Flags = flags;
    instance->m_ClipID = clipID;
    // ID 0 means that the sound belongs to no clip.
    if (clipID != 0)
    {
        PPtr<SampleClip> clip;
        clip.SetInstanceID(clipID);
        instance->m_Clip = clip;
    }
    // A non-blocking sound is listed where `Update` polls it; a blocking one goes straight to the
    // loaded list, and its caller must finish or destroy it before returning.
    instance->m_ListNode.InsertInList((mode & AudioKit::kModeNonBlocking) ? &m_Loading : &m_Loaded);
    return instance;
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    // The destructor takes the instance out of its lists and releases the kit sound.
    delete instance;
}

void SoundManager::SetCompressedLoopPoints(SoundHandle::Instance& instance)
{
    const AudioClip* clip = dynamic_zelva_object_cast<AudioClip>(static_cast<Object*>(instance.m_Clip));
    if (clip == nullptr || clip->GetCompressionFormat() != 7 || instance.m_Sound == nullptr)
        return;
    // The loop spans the clip's length in samples, shifted by 2112 at both ends. A clip of 2.0
    // seconds at 44100 Hz loops from 2112 to 88200 + 2112 = 90312.
    const unsigned int end =
        (unsigned int)(int(double(clip->GetFrequency()) * clip->GetLengthSeconds() + 2112.0));
    instance.m_Sound->setLoopPoints(2112, AudioKit::kTimeUnitPCM, end, AudioKit::kTimeUnitPCM);
}

// Returns a loaded shareable instance when one matches, and otherwise opens the resource anew.
// With a non-blocking mode the returned handle is usually still loading; with a blocking mode the
// open has been polled here already. An empty handle means that the open failed or there is no kit
// system.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int32_t subSoundIndex, uint32_t mode,
                                    uint32_t flags, int32_t clipID, bool ignoreCache)
{
    SOUND_MAIN_THREAD();
    if (!ignoreCache)
    {
        double start = StuckLoopGuardStart();
        // Searches loaded sounds, so two requests made while a non-blocking open is running get
        // separate instances.
        for (ListElement* node = m_Loaded.GetNext(); node != &m_Loaded; node = node->GetNext())
        {
            StuckLoopGuardCheck(start, kSoundFile, __LINE__);
            SoundHandle::Instance* instance = InstanceOf(node);
            // The mode must be equal because it is part of how the kit opened the sound. The
            // cached instance's flag decides about sharing; the `flags` and `clipID` passed in are
            // not compared.
            if (instance->m_Resource == resource && instance->m_SubSoundIndex == subSoundIndex &&
                instance->m_Mode == mode && (instance->m_Flags & kSoundShareable) && !instance->m_Disposed)
                return SoundHandle(instance);
        }
    }
    AudioManager* audio = GetAudioManager();
    AudioKit::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return SoundHandle();
    // Created before the kit sound, because the open needs the address of its user data and a
    // place for the result.
    SoundHandle::Instance* instance = NewInstance(mode, flags, clipID);
    instance->m_LoadState = SoundHandleShared::kLoading;
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_Resource = resource;
    const bool blocking = (mode & AudioKit::kModeNonBlocking) == 0;
    AudioKit::CreateSoundExInfo info;
    // Fields not set below have to reach the kit as 0.
    std::memset(&info, 0, sizeof(info));
    info.cbsize = 136;
    // Together with the offset this selects the sound's byte range inside the resource file.
    info.length = uint32_t(resource.m_Size);
    info.fileoffset = uint32_t(resource.m_Offset);
    info.userdata = &instance->m_UserData;
    // Tells the kit to expect a container; if the data turns out to be something else, the retry
    // below removes the hint.
    if (blocking)
        info.suggestedsoundtype = AudioKit::kSoundTypeContainer;
    AudioKit::Result result = system->createSound(resource.m_Source.c_str(), mode, &info, &instance->m_FSB);
    if (result == AudioKit::kResultFormat)
    {
        info.suggestedsoundtype = 0;
        result = system->createSound(resource.m_Source.c_str(), mode, &info, &instance->m_FSB);
    }
    if (result != AudioKit::kResultOK)
    {
        ErrorString(Format("Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                           resource.m_Source.c_str(), AudioKit::ResultText(result))
                        .c_str());
        // No handle exists yet, so the instance can be deleted directly instead of going through
        // the disposed list.
        DestroyInstance(instance);
        return SoundHandle();
    }
    if (blocking && !AwaitLoading(*instance))
    {
        DestroyInstance(instance);
        return SoundHandle();
    }
    // A non-blocking sound has no `m_Sound` at this point, so there is nothing to set loop points
    // on.
    if (blocking)
        SetCompressedLoopPoints(*instance);
    return SoundHandle(instance);
}

// Opens straight into `m_Sound`, without the container step of `GetHandle`. If the kit refuses,
// its result is returned and `out` is emptied.
AudioKit::Result SoundManager::createSound(const char* nameOrData, uint32_t mode,
                                           AudioKit::CreateSoundExInfo* exinfo, SoundHandle& out,
                                           uint32_t flags, int32_t clipID)
{
    SOUND_MAIN_THREAD();
    AudioManager* audio = GetAudioManager();
    AudioKit::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return AudioKit::kResultNotInitialised;
    SoundHandle::Instance* instance = NewInstance(mode, flags, clipID);
    // Loaded from the start, as there is no container to poll. In a non-blocking mode the instance
    // still enters the loading list, and the next `Update` moves it to the loaded one.
    instance->m_LoadState = SoundHandleShared::kLoaded;
    // Overwrites the user data in the caller's structure.
    if (exinfo != nullptr)
        exinfo->userdata = &instance->m_UserData;
    const AudioKit::Result result = system->createSound(nameOrData, mode, exinfo, &instance->m_Sound);
    if (result != AudioKit::kResultOK)
    {
        DestroyInstance(instance);
        out.Release();
        return result;
    }
    SetCompressedLoopPoints(*instance);
    out = SoundHandle(instance);
    return AudioKit::kResultOK;
}

// Wraps an existing kit sound. The instance takes ownership: its destructor releases the sound.
SoundHandle SoundManager::GetHandleFromFMODSound(AudioKit::Sound* sound, uint32_t flags, int32_t clipID)
{
    SOUND_MAIN_THREAD();
    if (sound == nullptr)
        return SoundHandle();
    // A known sound gets its existing instance back; a second one for the same kit sound would
    // release it twice.
    for (ListElement* node = m_Loaded.GetNext(); node != &m_Loaded; node = node->GetNext())
    {
        SoundHandle::Instance* instance = InstanceOf(node);
        if (instance->m_LoadState == SoundHandleShared::kLoaded && instance->m_Sound == sound &&
            !instance->m_Disposed)
            return SoundHandle(instance);
    }
    SoundHandle::Instance* instance = NewInstance(0, flags, clipID);
    instance->m_ListNode.InsertInList(&m_Loaded);
    instance->m_Sound = sound;
    // Mode 0 above placed the instance in the loaded list; the real mode is read from the kit so
    // that later checks, such as the stream test in `SetData`, see it.
    CheckFMODCall(sound->getMode(&instance->m_Mode), kSoundFile, __LINE__,
                  "sound->getMode(&instance->m_Mode)");
    instance->m_LoadState = SoundHandleShared::kLoaded;
    return SoundHandle(instance);
}

// Polls twice because the container and its sub-sound each take one step of `UpdateLoadState`. It
// does not wait in between, and true means not failed rather than loaded.
bool SoundManager::AwaitLoading(SoundHandle::Instance& instance)
{
    using namespace SoundHandleShared;
    if (instance.m_LoadState != kLoaded && instance.m_LoadState != kFailed)
        instance.UpdateLoadState();
    if (instance.m_LoadState != kLoaded && instance.m_LoadState != kFailed)
        instance.UpdateLoadState();
    return instance.m_LoadState != kFailed;
}

void SoundManager::UpdateChannels()
{
    // Skips the walk when no channel has a position waiting, so frames without one cost nothing
    // here.
    if (!m_PositionRetryPending)
        return;
    // Cleared before the walk, so that it ends up set again if a channel still waits.
    m_PositionRetryPending = false;
    double start = StuckLoopGuardStart();
    size_t visited = 0;
    for (ListElement* node = m_Channels.GetNext(); node != &m_Channels;)
    {
        // The guard reads the clock once every 64 channels (a loop that does not end still
        // meets it).
        if (visited++ % 64 == 0)
            StuckLoopGuardCheck(start, kSoundFile, __LINE__);
        ++m_ChannelUpdateVisits;
        // Taken before the update, in case that call takes the channel out of the list.
        ListElement* next = node->GetNext();
        if (static_cast<SoundChannelInstance*>(static_cast<AudioListNode*>(node)->owner)->Update())
            m_PositionRetryPending = true;
        node = next;
    }
}

// Tries to start each pending channel and returns true when none is left waiting. `allStopped` is
// true when the list had entries and a stop was requested for every one; for an empty list it is
// false, so a sound loaded without a play is kept.
bool SoundManager::ServePendingChannels(SoundHandle::Instance& instance, bool& allStopped)
{
    allStopped = instance.m_PendingChannels.GetNext() != &instance.m_PendingChannels;
    bool waiting = false;
    double start = StuckLoopGuardStart();
    for (ListElement* node = instance.m_PendingChannels.GetNext(); node != &instance.m_PendingChannels;)
    {
        StuckLoopGuardCheck(start, kSoundFile, __LINE__);
        ListElement* next = node->GetNext();
        SoundChannelInstance* channel =
            static_cast<SoundChannelInstance*>(static_cast<AudioListNode*>(node)->owner);
        if (channel->IsStopRequested())
        {
            // Leaves the pending list but stays among the instance's channels; the destructor of
            // the instance deletes it, as the kit never started it.
            node->RemoveFromList();
            node = next;
            continue;
        }
        allStopped = false;
        bool noFreeChannel = false;
        if (PlayPending(instance, *channel, noFreeChannel) == kPlayed)
        {
            // The kit channel is still paused here. Buffered values and volume go first and the
            // pause state last, so the sound does not begin with default settings.
            channel->ApplyBufferedParameters();
            channel->UpdateVolume();
            channel->UpdatePauseState();
            node->RemoveFromList();
        }
        else
            waiting = true;
        node = next;
    }
    return !waiting;
}

// Runs once per frame on the main thread. The disposed pass comes last, so a sound that failed or
// lost all its channels in this call is also deleted in it.
void SoundManager::Update()
{
    SOUND_MAIN_THREAD();
    UpdateChannels();
    using namespace SoundHandleShared;
    double start = StuckLoopGuardStart();
    for (ListElement* node = m_Loading.GetNext(); node != &m_Loading;)
    {
        StuckLoopGuardCheck(start, kSoundFile, __LINE__);
        // Read first because the instance may move to another list below, and following its node
        // from there would walk the wrong list.
        ListElement* next = node->GetNext();
        SoundHandle::Instance* instance = InstanceOf(node);
        instance->UpdateLoadState();
        if (instance->m_LoadState == kFailed)
            DisposeSound(*instance);
        else if (instance->m_LoadState == kLoaded)
        {
            bool allStopped = false;
            const bool served = ServePendingChannels(*instance, allStopped);
            // Every channel that waited for this sound was stopped during the load, so it is not
            // kept.
            if (allStopped)
                DisposeSound(*instance);
            else
            {
                // Moves the node over from the loading list, so the sound is not polled again and
                // the cache search can find it.
                instance->m_ListNode.InsertInList(&m_Loaded);
                if (!served)
                    instance->m_DeferredNode.InsertInList(&m_Deferred);
            }
        }
        node = next;
    }
    // Channels the kit deferred on a loaded sound are retried here: no other pass visits them.
    start = StuckLoopGuardStart();
    for (ListElement* node = m_Deferred.GetNext(); node != &m_Deferred;)
    {
        StuckLoopGuardCheck(start, kSoundFile, __LINE__);
        ListElement* next = node->GetNext();
        SoundHandle::Instance* instance = InstanceOf(node);
        bool allStopped = false;
        // The tests run left to right, so channels are served just for a loaded sound that is not
        // disposed. The sound leaves the list when nothing waits any more and stays for the next
        // update otherwise.
        if (instance->m_Disposed || instance->m_LoadState != kLoaded ||
            ServePendingChannels(*instance, allStopped))
            node->RemoveFromList();
        node = next;
    }
    // Disposed pass: loaded and failed instances go; instances still opening are polled and
    // go once their open finished, so the queue always drains.
    start = StuckLoopGuardStart();
    for (ListElement* node = m_Disposed.GetNext(); node != &m_Disposed;)
    {
        StuckLoopGuardCheck(start, kSoundFile, __LINE__);
        ListElement* next = node->GetNext();
        SoundHandle::Instance* instance = InstanceOf(node);
        // Gives an open that is still running one more step; it may then be destroyed below in the
        // same pass.
        if (instance->m_LoadState != kLoaded && instance->m_LoadState != kFailed)
            instance->UpdateLoadState();
        // The last two conditions cover instances without an open to wait for, which would
        // otherwise stay in the list for good.
        if (instance->m_LoadState == kLoaded || instance->m_LoadState == kFailed ||
            instance->m_LoadState == kNone || (instance->m_FSB == nullptr && instance->m_Sound == nullptr))
            DestroyInstance(instance);
        node = next;
    }
}

// Moves the instance to the disposed list without deleting it, so callers in the middle of a list
// walk can go on using it until the disposed pass. A second call does nothing.
void SoundManager::DisposeSound(SoundHandle::Instance& instance)
{
    if (instance.m_Disposed)
        return;
    instance.m_ListNode.InsertInList(&m_Disposed);
    instance.m_Disposed = true;
}

// Disposes an instance together with the copies made for its extra channels. For the ring A, C, B
// and instance A, the order is C, B, A.
void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    if (instance == nullptr)
        return;
    double start = StuckLoopGuardStart();
    while (!instance->IsInRingOnlyWithItself())
    {
        StuckLoopGuardCheck(start, kSoundFile, __LINE__);
        // `Dispose` takes the neighbour out of the ring, so the loop ends when `instance` is
        // alone.
        instance->m_RingNext->Dispose();
    }
    instance->Dispose();
}

// Blocks until the disposed list is empty. Sounds that are loaded or failed go in the first pass;
// one still opening needs more, and if it does not finish within about 15 seconds the guard ends
// the process.
void SoundManager::FlushDisposedSounds()
{
    AudioManager* audio = GetAudioManager();
    AudioKit::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    double start = StuckLoopGuardStart();
    for (int pass = 0; m_Disposed.GetNext() != &m_Disposed; ++pass)
    {
        StuckLoopGuardCheck(start, kSoundFile, __LINE__);
        // The first pass runs without delay, so the usual case does not sleep; later passes give
        // the opens time to advance.
        if (pass > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Update();
        if (system != nullptr)
            system->update();
    }
}

void SoundManager::RegisterModifiedClip(SampleClip& clip)
{
    // The node is part of the clip, so nothing is allocated, and the clip must be unlinked before
    // it goes away.
    clip.GetModifiedClipNode().InsertInList(&m_ModifiedClips);
}

void SoundManager::UnloadDynamicClip(SampleClip& clip)
{
    // A clip without a sound gives a null instance, which `DynamicUnload` ignores.
    DynamicUnload(clip.GetSoundHandle().GetInstance());
    clip.GetModifiedClipNode().RemoveFromList();
}

void SoundManager::OnExitPlayMode()
{
    // Each clip restores itself; the list supplies the clips that were registered as changed.
    ForEachInAudioList<SampleClip>(m_ModifiedClips, [](SampleClip* clip) { clip->OnExitPlayMode(); });
}

// Static so that it can be registered as a plain callback; it finds the manager itself and does
// nothing when there is none.
void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}
