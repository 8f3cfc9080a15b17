/*
 * Keeps the wanted settings of one playing sound and passes them to an audio kit channel, which
 * may arrive later than the settings do. Until SetFMODChannel attaches one, the setters only
 * record values and pending bits; attaching replays them, and from then on setters call the kit
 * directly. The Refresh methods skip calls whose value the kit is known to hold already. Callers
 * use SoundChannel handles, which share a counted block with the instance; the instance clears the
 * block's target when it dies, so a handle can outlast it. The kit's end callback deletes the
 * instance.
 */
#include "Runtime/Audio/SoundChannel.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Foundation/Log/LogAssert.h"

#include <algorithm>

namespace
{
const char* const kChannelFile = "Runtime/Audio/sound/SoundChannel";
// Evaluates the call once and passes its source text and line along with the result, so a report
// names the kit call that failed.
#define CHANNEL_CHECK(call) CheckFMODCall((call), kChannelFile, __LINE__, #call)
} // namespace

// ParameterBuffer -----------------------------------------------------------------------

void SoundChannelInstance::ParameterBuffer::Apply(AudioKit::Channel* channel)
{
    // kMainAnyPending alone decides whether there is work, for all four groups of bits. A setter
    // that raised a bit in another group without it would have its value ignored here, which is
    // why Buffer raises both.
    if (channel == nullptr || !(pendingMain & kMainAnyPending))
        return;
    pendingMain &= uint8_t(~kMainAnyPending);
    if (pendingMain & kMainMute)
        CHANNEL_CHECK(channel->setMute(mute));
    if (pendingMain & kMainLoop)
        channel->setMode(loop ? AudioKit::kModeLoopNormal : AudioKit::kModeLoopOff);
    if (pendingMain & kMainPositionPCM)
        CHANNEL_CHECK(channel->setPosition(positionPCM, AudioKit::kTimeUnitPCM));
    if (pendingMain & kMainPositionMS)
        CHANNEL_CHECK(channel->setPosition(positionMS, AudioKit::kTimeUnitMS));
    if (pendingSecond & kSecondGroup)
        CHANNEL_CHECK(channel->setChannelGroup(channelGroup));
    if (pendingMain & kMainPriority)
        CHANNEL_CHECK(channel->setPriority(priority));
    if (pendingMain & kMainReverb)
        CHANNEL_CHECK(channel->setReverbProperties(&reverb));
    for (int type = AudioKit::kDelayTypeDSPClockStart; type <= AudioKit::kDelayTypeDSPClockPause; ++type)
    {
        // Each delay type owns two bits, its own and the one four higher: type 2 uses 0x04 and
        // 0x40, together 0x44. Either one causes the send, and both are cleared.
        if (pendingDelay & ((1 << type) | (1 << (type + 4))))
            CHANNEL_CHECK(channel->setDelay(type, delayHigh[type], delayLow[type]));
        pendingDelay &= uint8_t(~((1 << type) | (1 << (type + 4))));
    }
    if (pendingMain & kMainPan)
        CHANNEL_CHECK(channel->setPan(pan));
    // Position and velocity share one kit call, so a pending position takes the buffered velocity
    // with it and settles both bits.
    if (pending3D & k3DPosition)
    {
        CHANNEL_CHECK(channel->set3DAttributes(&position, &velocity));
        pending3D &= uint8_t(~(k3DPosition | k3DVelocity));
    }
    if (pending3D & k3DCone)
        CHANNEL_CHECK(channel->set3DConeOrientation(&coneOrientation));
    if (pending3D & k3DDoppler)
        CHANNEL_CHECK(channel->set3DDopplerLevel(dopplerLevel));
    if (pending3D & k3DDistances)
        CHANNEL_CHECK(channel->set3DMinMaxDistance(minDistance, maxDistance));
    if (pendingSecond & kSecondPanLevel)
        CHANNEL_CHECK(channel->set3DPanLevel(panLevel));
    if (pendingSecond & kSecondSpread)
        CHANNEL_CHECK(channel->set3DSpread(spread));
    pendingMain = 0;
    pending3D &= uint8_t(k3DVelocity); // a lone velocity stays for the next position
    pendingSecond = 0;
}

// SoundChannelInstance ------------------------------------------------------------------

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_SoundHandle(sound), m_Paused(paused)
{
    // The callback gets only a kit channel; this tagged record, stored as the channel's user data,
    // is how it finds its way back to the instance.
    m_UserData.tag = GetSoundChannelUserDataTag();
    m_UserData.owner = this;
    m_UserData.typeText = kSoundChannelUserDataText;
    m_SoundChannelsNode.owner = this;
    m_PendingNode.owner = this;
    m_ManagerNode.owner = this;
    // The block is allocated apart from the instance so that handles can go on reading its target
    // after the instance is deleted.
    m_Block = new AudioHandleBlock();
    m_Block->target = this;
}

SoundChannelInstance::~SoundChannelInstance()
{
    if (AudioSource* owner = m_Owner)
    {
        // Cleared before the call, so that whatever RemoveChannel does, this instance no longer
        // names an owner. The block's target is still set at this point.
        m_Owner = nullptr;
        owner->RemoveChannel(m_Block);
    }
    m_SoundChannelsNode.RemoveFromList();
    m_PendingNode.RemoveFromList();
    m_ManagerNode.RemoveFromList();
    if (m_FMODChannel != nullptr)
    {
        // The kit channel can outlive this object; without its user data and callback it has no
        // way back to freed memory.
        m_FMODChannel->setUserData(nullptr);
        m_FMODChannel->setCallback(nullptr);
    }
    // Must come before the release: remaining handles keep the block alive and read this null as
    // "the instance is gone".
    m_Block->target = nullptr;
    m_Block->Release();
    m_Block = nullptr;
    m_SoundHandle.Release();
}

void SoundChannelInstance::SetFMODChannel(AudioKit::Channel* channel)
{
    m_FMODChannel = channel;
    // A newly attached channel holds none of the earlier values, so the next Refresh calls must
    // not be skipped. Values replayed by ParameterBuffer::Apply set no held bits either, so the
    // first Refresh of each sends it once more.
    m_Held = 0;
    if (channel == nullptr)
        return;
    CHANNEL_CHECK(channel->setUserData(&m_UserData));
    CHANNEL_CHECK(channel->setCallback(&SoundChannelInstance::FMODChannelCallback));
    // Read before the buffered parameters go out, because UpdatePitch multiplies this rate: 44100
    // Hz at pitch 1.5 gives 66150 Hz.
    CHANNEL_CHECK(channel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (m_FMODChannel == nullptr)
        return;
    // The pause state goes last, so an unpaused channel starts to sound only after its position,
    // volume and pitch have been sent.
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

bool SoundChannelInstance::Update()
{
    if (m_FMODChannel == nullptr)
        return false;
    // Retries a seek the kit could not take earlier. The bit falls only on success, and the result
    // stays true while a seek still waits, which tells the caller to come back.
    if (m_Buffer.pendingMain & kMainPositionPCM)
        if (m_FMODChannel->setPosition(m_Buffer.positionPCM, AudioKit::kTimeUnitPCM) == AudioKit::kResultOK)
            m_Buffer.pendingMain &= uint8_t(~kMainPositionPCM);
    if (m_Buffer.pendingMain & kMainPositionMS)
        if (m_FMODChannel->setPosition(m_Buffer.positionMS, AudioKit::kTimeUnitMS) == AudioKit::kResultOK)
            m_Buffer.pendingMain &= uint8_t(~kMainPositionMS);
    return (m_Buffer.pendingMain & (kMainPositionPCM | kMainPositionMS)) != 0;
}

void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel == nullptr)
        return;
    // The scale counts only while m_UseVolumeScale is set: volume 0.8 with scale 0.5 is sent as
    // 0.4, without it as 0.8.
    const float volume = m_UseVolumeScale ? m_Volume * m_VolumeScale : m_Volume;
    m_HeldVolume = volume;
    CHANNEL_CHECK(Held(m_FMODChannel->setVolume(volume), kHeldVolume));
}

void SoundChannelInstance::RefreshVolume()
{
    const float volume = m_UseVolumeScale ? m_Volume * m_VolumeScale : m_Volume;
    // Skips the kit only if it accepted the last volume and that volume equals the new product;
    // after a failed call the bit is clear and the value is sent again.
    if (m_FMODChannel != nullptr && !((m_Held & kHeldVolume) && m_HeldVolume == volume))
        UpdateVolume();
}

void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel != nullptr)
        CHANNEL_CHECK(m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel != nullptr)
        CHANNEL_CHECK(m_FMODChannel->setPaused(m_Paused));
}

void SoundChannelInstance::Stop()
{
    CheckSoundMainThread(__PRETTY_FUNCTION__);
    // An instance still queued through m_PendingNode leaves its owner now and is marked, not
    // deleted, since the list still links to it.
    if (m_PendingNode.IsInList())
    {
        if (AudioSource* owner = m_Owner)
        {
            m_Owner = nullptr;
            owner->RemoveChannel(m_Block);
        }
        m_StopRequested = true;
    }
    // Stopping can make the kit run the end callback, which deletes this instance, so no member
    // may be touched after this call.
    if (m_FMODChannel != nullptr)
        m_FMODChannel->stop();
}

AudioKit::Result SoundChannelInstance::isPlaying(bool* playing)
{
    if (m_FMODChannel != nullptr)
        return m_FMODChannel->isPlaying(playing);
    if (playing != nullptr)
        *playing = false;
    return AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::Held(AudioKit::Result result, uint8_t bits)
{
    // A bit means that the kit accepted the value last sent. A failure clears it, so the next
    // Refresh tries again; passing 0 as the bits leaves the mask unchanged.
    if (result == AudioKit::kResultOK)
        m_Held |= bits;
    else
        m_Held &= uint8_t(~bits);
    return result;
}

bool SoundChannelInstance::Buffer(uint8_t& group, uint8_t bit)
{
    // Decides the path for every buffered setter. Without a channel it marks the value for Apply
    // and returns false; with one it drops any older pending bit, which the direct call replaces,
    // and returns true so that the caller calls the kit.
    if (m_FMODChannel == nullptr)
    {
        group |= bit;
        m_Buffer.pendingMain |= kMainAnyPending;
        return false;
    }
    group &= uint8_t(~bit);
    return true;
}

AudioKit::Result SoundChannelInstance::set3DAttributes(const AudioKit::Vector* position,
                                                       const AudioKit::Vector* velocity)
{
    // Each half is optional: a null pointer leaves the buffered value and its pending bit as they
    // were, and only the halves given are counted as held.
    if (position != nullptr)
    {
        m_Buffer.position = *position;
        Buffer(m_Buffer.pending3D, k3DPosition);
    }
    if (velocity != nullptr)
    {
        m_Buffer.velocity = *velocity;
        Buffer(m_Buffer.pending3D, k3DVelocity);
    }
    if (m_FMODChannel == nullptr)
        return AudioKit::kResultOK;
    return Held(
        m_FMODChannel->set3DAttributes(position, velocity),
        uint8_t((position != nullptr ? kHeldPosition : 0) | (velocity != nullptr ? kHeldVelocity : 0)));
}

AudioKit::Result SoundChannelInstance::set3DConeOrientation(const AudioKit::Vector* orientation)
{
    if (orientation != nullptr)
        m_Buffer.coneOrientation = *orientation;
    return Buffer(m_Buffer.pending3D, k3DCone) ? m_FMODChannel->set3DConeOrientation(orientation)
                                               : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::set3DDopplerLevel(float level)
{
    m_Buffer.dopplerLevel = level;
    return Buffer(m_Buffer.pending3D, k3DDoppler) ? m_FMODChannel->set3DDopplerLevel(level)
                                                  : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    m_Buffer.minDistance = minDistance;
    m_Buffer.maxDistance = maxDistance;
    if (!Buffer(m_Buffer.pending3D, k3DDistances))
        return AudioKit::kResultOK;
    // On a live channel the minimum is raised to at least 0 and the maximum to at least the
    // minimum, so (5, 3) goes out as (5, 5).
    const float low = std::max(minDistance, 0.0f);
    return m_FMODChannel->set3DMinMaxDistance(low, std::max(maxDistance, low));
}

AudioKit::Result SoundChannelInstance::set3DPanLevel(float level)
{
    // The buffer keeps the caller's level and only the sent value is limited to 0..1.
    // Refresh3DPanLevel compares with the buffer, so asking for 1.2 again is recognised although
    // the kit was given 1.
    m_Buffer.panLevel = level;
    return Buffer(m_Buffer.pendingSecond, kSecondPanLevel)
               ? Held(m_FMODChannel->set3DPanLevel(std::min(std::max(level, 0.0f), 1.0f)), kHeldPanLevel)
               : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::set3DSpread(float degrees)
{
    // Stored as given for the same reason as the pan level; the direct call limits it to 0..360
    // degrees.
    m_Buffer.spread = degrees;
    return Buffer(m_Buffer.pendingSecond, kSecondSpread)
               ? Held(m_FMODChannel->set3DSpread(std::min(std::max(degrees, 0.0f), 360.0f)), kHeldSpread)
               : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::setChannelGroup(AudioKit::ChannelGroup* group)
{
    m_Buffer.channelGroup = group;
    return Buffer(m_Buffer.pendingSecond, kSecondGroup) ? m_FMODChannel->setChannelGroup(group)
                                                        : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::setDelay(int delayType, uint32_t high, uint32_t low)
{
    // Checked before the type is used as an index or a shift count; only 0 to 3 have a slot and a
    // pair of bits.
    if (delayType < 0 || delayType > 3)
        return AudioKit::kResultInvalidParameter;
    m_Buffer.delayHigh[delayType] = high;
    m_Buffer.delayLow[delayType] = low;
    if (!Buffer(m_Buffer.pendingDelay, uint8_t((1 << delayType) | (1 << (delayType + 4)))))
        return AudioKit::kResultOK;
    return m_FMODChannel->setDelay(delayType, high, low);
}

AudioKit::Result SoundChannelInstance::setMute(bool mute)
{
    m_Buffer.mute = mute;
    return Buffer(m_Buffer.pendingMain, kMainMute) ? m_FMODChannel->setMute(mute) : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::setPan(float pan)
{
    m_Buffer.pan = pan;
    return Buffer(m_Buffer.pendingMain, kMainPan) ? Held(m_FMODChannel->setPan(pan), kHeldPan)
                                                  : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::setPriority(int priority)
{
    m_Buffer.priority = priority;
    return Buffer(m_Buffer.pendingMain, kMainPriority) ? m_FMODChannel->setPriority(priority)
                                                       : AudioKit::kResultOK;
}

AudioKit::Result
SoundChannelInstance::setReverbProperties(const AudioKit::ReverbChannelProperties* properties)
{
    if (properties != nullptr)
        m_Buffer.reverb = *properties;
    // Null properties leave the buffered reverb as it was and pass 0 to Held, so such a call
    // neither claims nor withdraws the held state.
    return Buffer(m_Buffer.pendingMain, kMainReverb)
               ? Held(m_FMODChannel->setReverbProperties(properties), properties != nullptr ? kHeldReverb : 0)
               : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::Refresh3DAttributes(const AudioKit::Vector& position,
                                                           const AudioKit::Vector& velocity)
{
    const auto same = [](const AudioKit::Vector& a, const AudioKit::Vector& b)
    { return a.x == b.x && a.y == b.y && a.z == b.z; };
    // Both halves must be held and exactly equal, component by component, for the call to be
    // skipped; if either differs, both are sent together.
    const bool keepPosition = (m_Held & kHeldPosition) && same(m_Buffer.position, position);
    const bool keepVelocity = (m_Held & kHeldVelocity) && same(m_Buffer.velocity, velocity);
    if (m_FMODChannel != nullptr && keepPosition && keepVelocity)
        return AudioKit::kResultOK;
    return set3DAttributes(&position, &velocity);
}

AudioKit::Result SoundChannelInstance::Refresh3DPanLevel(float level)
{
    // The channel test matters: without a channel the value must still reach the setter, so that
    // it is buffered and marked pending.
    if (m_FMODChannel != nullptr && (m_Held & kHeldPanLevel) && m_Buffer.panLevel == level)
        return AudioKit::kResultOK;
    return set3DPanLevel(level);
}

AudioKit::Result SoundChannelInstance::Refresh3DSpread(float degrees)
{
    if (m_FMODChannel != nullptr && (m_Held & kHeldSpread) && m_Buffer.spread == degrees)
        return AudioKit::kResultOK;
    return set3DSpread(degrees);
}

AudioKit::Result SoundChannelInstance::RefreshPan(float pan)
{
    if (m_FMODChannel != nullptr && (m_Held & kHeldPan) && m_Buffer.pan == pan)
        return AudioKit::kResultOK;
    return setPan(pan);
}

AudioKit::Result SoundChannelInstance::RefreshReverbRoom(int room)
{
    if (m_FMODChannel != nullptr && (m_Held & kHeldReverb) && m_Buffer.reverb.room == room)
        return AudioKit::kResultOK;
    // The kit takes the reverb as a whole structure, so the current one is read first and only its
    // room replaced; the other fields keep their values.
    AudioKit::ReverbChannelProperties reverb;
    getReverbProperties(&reverb);
    reverb.room = room;
    return setReverbProperties(&reverb);
}

AudioKit::Result SoundChannelInstance::SetLoop(bool loop)
{
    m_Buffer.loop = loop;
    return Buffer(m_Buffer.pendingMain, kMainLoop)
               ? m_FMODChannel->setMode(loop ? AudioKit::kModeLoopNormal : AudioKit::kModeLoopOff)
               : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::SetPosition(uint32_t position, bool pcm)
{
    const uint8_t bit = pcm ? kMainPositionPCM : kMainPositionMS;
    (pcm ? m_Buffer.positionPCM : m_Buffer.positionMS) = position;
    // Sample and millisecond positions exclude each other and the later request wins. Seeking to
    // sample 48000 and then to 500 ms leaves only the millisecond bit, so an older seek cannot be
    // replayed over the newer one.
    m_Buffer.pendingMain &= uint8_t(~(pcm ? kMainPositionMS : kMainPositionPCM));
    if (!Buffer(m_Buffer.pendingMain, bit))
        return AudioKit::kResultOK;
    const AudioKit::Result result =
        m_FMODChannel->setPosition(position, pcm ? AudioKit::kTimeUnitPCM : AudioKit::kTimeUnitMS);
    if (result == AudioKit::kResultNotReady)
    {
        // Buffer has just cleared the bit, so it is raised again to let Update repeat the seek.
        // The caller still receives the not-ready result, which is the one failure not reported
        // through CheckFMODCall.
        m_Buffer.pendingMain |= uint8_t(bit | kMainAnyPending);
        // Retried by the frame's channel walk.
        if (SoundManager* manager = GetSoundManager())
            manager->PositionRetryPending();
    }
    else if (result != AudioKit::kResultOK)
        CheckFMODCall(result, kChannelFile, __LINE__, "m_FMODChannel->setPosition(position, unit)");
    return result;
}

AudioKit::Result SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    return SetPosition(position, true);
}

AudioKit::Result SoundChannelInstance::SetPositionMS(uint32_t position)
{
    return SetPosition(position, false);
}

AudioKit::Result SoundChannelInstance::getDelay(int delayType, uint32_t* high, uint32_t* low) const
{
    if (delayType < 0 || delayType > 3)
        return AudioKit::kResultInvalidParameter;
    // Answers from the buffered values without asking the kit; either output may be null.
    if (high != nullptr)
        *high = m_Buffer.delayHigh[delayType];
    if (low != nullptr)
        *low = m_Buffer.delayLow[delayType];
    return AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::get3DConeOrientation(AudioKit::Vector* orientation)
{
    if (orientation == nullptr)
        return AudioKit::kResultInvalidParameter;
    *orientation = m_Buffer.coneOrientation;
    // The buffered orientation was copied out first, so it is the answer when there is no channel;
    // with one, the kit writes over it.
    return m_FMODChannel != nullptr ? m_FMODChannel->get3DConeOrientation(orientation) : AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::getReverbProperties(AudioKit::ReverbChannelProperties* properties)
{
    if (properties == nullptr)
        return AudioKit::kResultInvalidParameter;
    *properties = m_Buffer.reverb;
    return m_FMODChannel != nullptr ? m_FMODChannel->getReverbProperties(properties) : AudioKit::kResultOK;
}

uint32_t SoundChannelInstance::GetPositionPCM() const
{
    // Starts from the last position asked for, which is what a sound without a channel reports; a
    // live channel replaces it with the real playing position.
    unsigned int position = m_Buffer.positionPCM;
    if (m_FMODChannel != nullptr)
        m_FMODChannel->getPosition(&position, AudioKit::kTimeUnitPCM);
    return position;
}

uint32_t SoundChannelInstance::GetPositionMS() const
{
    unsigned int position = m_Buffer.positionMS;
    if (m_FMODChannel != nullptr)
        m_FMODChannel->getPosition(&position, AudioKit::kTimeUnitMS);
    return position;
}

AudioKit::Result SoundChannelInstance::FMODChannelCallback(AudioKit::Channel* channel, int type, void*, void*)
{
    void* data = nullptr;
    if (channel == nullptr || channel->getUserData(&data) != AudioKit::kResultOK || data == nullptr)
        return AudioKit::kResultOK;
    SoundUserData* userData = static_cast<SoundUserData*>(data);
    // The tag is checked before anything else in the record is used, so a channel whose user data
    // belongs to another kind of object is ignored.
    if (userData->tag != GetSoundChannelUserDataTag())
        return AudioKit::kResultOK;
    if (type == AudioKit::kChannelCallbackEnd && userData->owner != nullptr)
    {
        SoundChannelInstance* instance = static_cast<SoundChannelInstance*>(userData->owner);
        // The channel has ended, so both links are cut before the delete: with m_FMODChannel null
        // the destructor makes no more calls on it. The destructor then takes the instance out of
        // its owner and its lists.
        channel->setUserData(nullptr);
        instance->m_FMODChannel = nullptr;
        delete instance;
    }
    return AudioKit::kResultOK;
}

// SoundChannel --------------------------------------------------------------------------

SoundChannel::SoundChannel(SoundChannelInstance* instance)
{
    if (instance != nullptr)
    {
        // The handle counts a reference on the block, not on the instance: dropping handles does
        // not stop or delete the sound.
        m_Block = instance->GetHandleBlock();
        m_Block->AddRef();
    }
}

SoundChannel::SoundChannel(const SoundChannel& other) : m_Block(other.m_Block)
{
    if (m_Block != nullptr)
        m_Block->AddRef();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // The new reference is taken before the old one is dropped. On self-assignment with a single
    // reference left, the other order would let the count reach zero while the block is still
    // needed.
    if (other.m_Block != nullptr)
        other.m_Block->AddRef();
    Release();
    m_Block = other.m_Block;
    return *this;
}

SoundChannel::~SoundChannel()
{
    Release();
}

void SoundChannel::Release()
{
    if (m_Block != nullptr)
        m_Block->Release();
    m_Block = nullptr;
}

SoundChannelInstance* SoundChannel::GetInstance() const
{
    // An empty handle returns before the thread check. Otherwise the result is null once the
    // instance has been deleted, so callers must test it each time and not keep the pointer across
    // a stop.
    if (m_Block == nullptr)
        return nullptr;
    CheckSoundMainThread(__PRETTY_FUNCTION__);
    return static_cast<SoundChannelInstance*>(m_Block->target);
}

SoundChannel SoundChannel::Create(SoundHandle sound, bool paused)
{
    SoundChannelInstance* instance = new SoundChannelInstance(sound, paused);
    // The manager's list is what lets its channel walk find the instance; without a manager the
    // sound is created but stays in no list.
    if (SoundManager* manager = GetSoundManager())
        instance->m_ManagerNode.InsertInList(&manager->GetChannelList());
    return SoundChannel(instance);
}

// SoundChannelStopList ------------------------------------------------------------------

SoundChannelStopList::SoundChannelStopList(int capacity) : m_Capacity(std::max(capacity, 1))
{
    m_Channels = new SoundChannel*[size_t(m_Capacity)];
}

SoundChannelStopList::~SoundChannelStopList()
{
    // The stops happen here, when the list goes out of scope. Each instance is looked up only when
    // its turn comes, because an earlier stop may have deleted it. The list stores pointers to the
    // handles, so these must outlive it.
    for (int i = 0; i < m_Count; ++i)
        if (SoundChannelInstance* instance = m_Channels[i]->GetInstance())
            instance->Stop();
    delete[] m_Channels;
}

void SoundChannelStopList::Add(SoundChannel* channel)
{
    // Null and anything beyond the capacity is dropped silently.
    if (channel == nullptr || m_Count >= m_Capacity)
        return;
    for (int i = 0; i < m_Count; ++i)
        if (m_Channels[i] == channel)
            return;
    m_Channels[m_Count++] = channel;
}
