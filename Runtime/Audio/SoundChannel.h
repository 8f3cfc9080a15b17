#pragma once
// One playing voice as the engine sees it. The instance exists before its kit channel: while
// its sound loads (or the kit defers it) every setter is kept in a parameter buffer with a
// pending bit and the whole buffer is sent, in a fixed order, once the kit channel is
// attached. Owners hold it through the counted `SoundChannel`, which turns empty when the
// instance dies (its kit channel ended, or its sound was destroyed before it started).

#include "Runtime/Audio/SoundManager.h"

class AudioSource;

class SoundChannelInstance
{
public:
    struct ParameterBuffer
    {
        AudioKit::Vector position = {0, 0, 0};
        AudioKit::Vector velocity = {0, 0, 0};
        AudioKit::Vector coneOrientation = {0, 0, 0};
        float dopplerLevel = 0.0f;
        float minDistance = 0.0f, maxDistance = 0.0f;
        float panLevel = 0.0f;
        float spread = 0.0f;
        AudioKit::ChannelGroup* channelGroup = nullptr;
        uint32_t delayHigh[4] = {0, 0, 0, 0};
        uint32_t delayLow[4] = {0, 0, 0, 0};
        float pan = 0.0f;
        uint32_t positionPCM = 0;
        uint32_t positionMS = 0;
        int32_t priority = 0;
        AudioKit::ReverbChannelProperties reverb;
        bool mute = false;
        bool loop = false;
        uint8_t pending3D = 0;     // bits 0 position, 1 velocity, 2 cone, 6 Doppler, 7 distances
        uint8_t pendingSecond = 0; // bits 1 pan level, 2 spread, 4 channel group
        uint8_t pendingDelay = 0;  // bit (type) high word, bit (type + 4) low word
        uint8_t pendingMain = 0;   // bits 0 pan, 1 PCM, 2 ms, 3 priority, 4 reverb, 5 mute, 6 loop, 7 any

        void Apply(AudioKit::Channel* channel);
    };
    enum
    {
        k3DPosition = 1 << 0,
        k3DVelocity = 1 << 1,
        k3DCone = 1 << 2,
        k3DDoppler = 1 << 6,
        k3DDistances = 1 << 7,
        kSecondPanLevel = 1 << 1,
        kSecondSpread = 1 << 2,
        kSecondGroup = 1 << 4,
        kMainPan = 1 << 0,
        kMainPositionPCM = 1 << 1,
        kMainPositionMS = 1 << 2,
        kMainPriority = 1 << 3,
        kMainReverb = 1 << 4,
        kMainMute = 1 << 5,
        kMainLoop = 1 << 6,
        kMainAnyPending = 1 << 7
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();

    void SetFMODChannel(AudioKit::Channel* channel);
    AudioKit::Channel* GetFMODChannel() const { return m_FMODChannel; }
    // Whether the kit channel took every value of the refresh path as it is now.
    bool KitHoldsEveryValue() const { return m_FMODChannel != nullptr && m_Held == kHeldAll; }
    void ApplyBufferedParameters();
    // Retries a kit position the kit refused as not ready; true while one still waits.
    bool Update();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    AudioKit::Result isPlaying(bool* playing);
    bool IsPending() const { return m_PendingNode.IsInList(); }

    AudioKit::Result set3DAttributes(const AudioKit::Vector* position, const AudioKit::Vector* velocity);
    AudioKit::Result set3DConeOrientation(const AudioKit::Vector* orientation);
    AudioKit::Result set3DDopplerLevel(float level);
    AudioKit::Result set3DMinMaxDistance(float minDistance, float maxDistance);
    AudioKit::Result set3DPanLevel(float level);
    AudioKit::Result set3DSpread(float degrees);
    AudioKit::Result setChannelGroup(AudioKit::ChannelGroup* group);
    AudioKit::Result setDelay(int delayType, uint32_t high, uint32_t low);
    AudioKit::Result setMute(bool mute);
    AudioKit::Result setPan(float pan);
    AudioKit::Result setPriority(int priority);
    AudioKit::Result setReverbProperties(const AudioKit::ReverbChannelProperties* properties);
    AudioKit::Result SetLoop(bool loop);
    AudioKit::Result SetPositionPCM(uint32_t position);
    AudioKit::Result SetPositionMS(uint32_t position);

    // The per-frame update's setters: each sends its value only when the kit channel does not
    // hold it already (what it last took through this instance).
    AudioKit::Result Refresh3DAttributes(const AudioKit::Vector& position, const AudioKit::Vector& velocity);
    AudioKit::Result Refresh3DPanLevel(float level);
    AudioKit::Result Refresh3DSpread(float degrees);
    AudioKit::Result RefreshPan(float pan);
    AudioKit::Result RefreshReverbRoom(int room);
    void RefreshVolume();

    AudioKit::Result getDelay(int delayType, uint32_t* high, uint32_t* low) const;
    AudioKit::Result get3DConeOrientation(AudioKit::Vector* orientation);
    AudioKit::Result getReverbProperties(AudioKit::ReverbChannelProperties* properties);
    uint32_t GetPositionPCM() const;
    uint32_t GetPositionMS() const;

    static AudioKit::Result FMODChannelCallback(AudioKit::Channel* channel, int type, void* data1,
                                                void* data2);

    // Owner's values.
    void SetVolume(float volume) { m_Volume = volume; }
    float GetVolume() const { return m_Volume; }
    void SetVolumeScale(float scale) { m_VolumeScale = scale; }
    void SetUseVolumeScale(bool use) { m_UseVolumeScale = use; }
    void SetPitch(float pitch) { m_Pitch = pitch; }
    float GetPitch() const { return m_Pitch; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool GetPaused() const { return m_Paused; }
    bool IsStopRequested() const { return m_StopRequested; }
    void SetOwner(AudioSource* owner) { m_Owner = owner; }
    AudioSource* GetOwner() const { return m_Owner; }
    AudioHandleBlock* GetHandleBlock() const { return m_Block; }
    const SoundHandle& GetSound() const { return m_SoundHandle; }
    const ParameterBuffer& GetBuffer() const { return m_Buffer; }

    ParameterBuffer m_Buffer;
    SoundUserData m_UserData;
    AudioKit::Channel* m_FMODChannel = nullptr;
    SoundHandle m_SoundHandle;
    AudioListNode m_SoundChannelsNode;
    AudioListNode m_PendingNode;
    AudioListNode m_ManagerNode;
    float m_Volume = 1.0f;
    float m_VolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    bool m_Paused = false;
    bool m_StopRequested = false;
    AudioSource* m_Owner = nullptr;
    bool m_UseVolumeScale = false;
    AudioHandleBlock* m_Block = nullptr;

private:
    // Marks a value pending when there is no kit channel; the any-pending bit with it.
    bool Buffer(uint8_t& group, uint8_t bit);
    // Which of the buffer's values (and the volume) the kit channel took as they are now: set
    // by a setter the kit answered with success, cleared by one it refused and by a new kit
    // channel (which has taken none through the refresh path yet).
    enum
    {
        kHeldPosition = 1 << 0,
        kHeldVelocity = 1 << 1,
        kHeldPanLevel = 1 << 2,
        kHeldSpread = 1 << 3,
        kHeldPan = 1 << 4,
        kHeldReverb = 1 << 5,
        kHeldVolume = 1 << 6,
        kHeldAll = (1 << 7) - 1
    };
    AudioKit::Result Held(AudioKit::Result result, uint8_t bits);
    uint8_t m_Held = 0;
    float m_HeldVolume = 0.0f;
    AudioKit::Result SetPosition(uint32_t position, bool pcm);
};

class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance);
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    static SoundChannel Create(SoundHandle sound, bool paused);

    bool IsValid() const { return m_Block != nullptr && m_Block->target != nullptr; }
    explicit operator bool() const { return IsValid(); }
    SoundChannelInstance* GetInstance() const;
    SoundChannelInstance* operator->() const { return GetInstance(); }
    AudioHandleBlock* GetBlock() const { return m_Block; }
    void Release();

private:
    AudioHandleBlock* m_Block = nullptr;
};

// Stops every listed channel when destroyed; for callers that must stop channels while they
// walk a list that the stops change.
class SoundChannelStopList
{
public:
    explicit SoundChannelStopList(int capacity);
    ~SoundChannelStopList();
    // Adds the handle unless it is already listed.
    void Add(SoundChannel* channel);
    int GetCount() const { return m_Count; }

private:
    SoundChannel** m_Channels;
    int m_Count = 0;
    int m_Capacity;
};
