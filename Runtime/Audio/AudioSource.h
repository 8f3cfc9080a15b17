#pragma once
// The audio components. `AudioBehaviour` (180) is their abstract base. `AudioListener` (81)
// is the ear of the 3D mix: each frame (or fixed step, under a rigid body) it sends its
// position, velocity and orientation to the kit's listener 0. `AudioSource` (82) plays its
// clip on a main channel and one-shot channels through its own dry and wet groups into one
// of the audio manager's four output groups, keeps its parameters in step on every channel,
// schedules starts on the DSP clock and works out its distance attenuation, spatial blend,
// spread and reverb zone mix from its curves each frame.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"

class AudioManager;

class AudioBehaviour : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioBehaviour, "AudioBehaviour", Behaviour, 180, true, false)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~AudioBehaviour() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// 1 (fixed step) when the game object or an ancestor has a rigid body (class 54), else 2.
int GetAutomaticVelocityUpdateMode(Zelva::GameObject* gameObject);

class AudioListener : public AudioBehaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioListener, "AudioListener", AudioBehaviour, 81, false, false)
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;
    // Leaves the audio manager's listener list (main thread, as the listener is destroyed).
    void MainThreadCleanup() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update3DAttributes();
    // Hangs the game object's filter units on the FX_IgnoreVol group; releases them.
    void ApplyFilters();
    void ReleaseFilters();

    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }
    Vector3f GetPosition() const;
    const Matrix4x4f& GetListenerMatrix() const { return m_ListenerMatrix; }
    AudioListNode& GetListenerNode() { return m_Node; }

private:
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    int m_VelocityUpdateMode = 0;
    Matrix4x4f m_ListenerMatrix;
    AudioListNode m_Node;
};

class AudioSource : public AudioBehaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioSource, "AudioSource", AudioBehaviour, 82, false, false)
public:
    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;
    // Registers the handler of the added-component message: a filter added to the game object
    // of a source that has played joins its wet group at once.
    static void InitializeClass();
    // Lets go of everything the source holds in the sound layer and the audio manager: its
    // main channel, its one-shots (they play on without an owner) and its places in the
    // manager's source registry and scheduled queue. Runs on the main thread as the source is
    // destroyed; the destructor runs on the batch-deletion thread and must touch none of it.
    void MainThreadCleanup() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    enum
    {
        kSerializedVersion = 4
    };
    enum CurveType
    {
        kRolloffCurve = 0,
        kSpatialBlendCurve = 1,
        kReverbZoneMixCurve = 2,
        kSpreadCurve = 3
    };

    void Play(double startTime = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale = 1.0f);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    void UpdatePause();
    bool IsPlaying();
    void SetScheduledStartTime(double time);
    void SetScheduledEndTime(double time);
    uint32_t GetTimeSamples();
    void SetTimeSamples(uint32_t samples);
    float GetTime();
    void SetTime(float seconds);
    // The dry group's recent output (wave, up to the kit's kWaveHistoryFrames, newest last) or
    // its spectrum through the window; zeros before the first play.
    void GetOutputData(float* samples, int count, int channel);
    void GetSpectrumData(float* samples, int count, int channel, AudioKit::FFTWindow window);

    // Channel set-up and the per-frame 3D pass.
    void CreateGroups();
    // Releases the dry and wet groups (they belong to the kit system that made them).
    void ReleaseGroups();
    // Makes or drops the spatializer unit to match the Spatialize flag.
    void SetupSpatializer();
    void ReleaseSpatializer();
    void SetSpatialize(bool spatialize);
    // The spatializer unit's parameters; false without a unit or when the kit refuses.
    bool SetSpatializerFloat(int index, float value);
    bool GetSpatializerFloat(int index, float* value) const;
    AudioKit::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    const struct ZelvaAudioSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    void ApplyOutputRouting();
    // Puts the game object's filter units, in component order, into the wet group.
    void AssignFilterDSPs();
    void ApplyParameters();
    // The 3D pass over the source's channels. The per-frame one (everyFrame) is skipped while
    // the source is still: see Still3D.
    void UpdateAll3D(bool everyFrame = false);
    // Whether the per-frame 3D pass would send the kit what it already holds.
    bool IsStill3D(const Vector3f& position, const Vector3f& velocity, float distance) const;
    void Update3D(SoundChannel& channel);
    // Update3D for a channel known to play, the source at `position`.
    void Update3DOf(SoundChannelInstance& channel, Transform* transform, const Vector3f& position);
    float GetAttenuation() const;
    static float RolloffCallback(AudioKit::Channel* channel, float distance);
    void RemoveChannel(AudioHandleBlock* block);
    void ConvertLegacyRolloff(float factor, float minVolume, float maxVolume);

    // Called by the audio manager when the source leaves its scheduled queue.
    void SetStartTime(double time) { m_StartTime = time; }
    double GetStartTime() const { return m_StartTime; }
    void SetScheduledStartTick(uint64_t tick);
    void FinishStart();
    AudioListNode& GetSourceNode() { return m_SourceNode; }
    AudioListNode& GetScheduledNode() { return m_ScheduledNode; }

    // Setters that update every channel.
    void SetPitch(float pitch);
    void SetVolume(float volume);
    void SetLoop(bool loop);
    void SetMute(bool mute);
    void SetPriority(int priority);
    void SetDopplerLevel(float level);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetPan2D(float pan);
    void SetSpatialBlend(float blend);
    void SetSpread(float degrees);
    void SetReverbZoneMix(float mix);
    void SetCustomCurve(CurveType type, const AnimationCurve& curve);
    AnimationCurve* GetCustomCurve(CurveType type) const;
    void SetBypassEffects(bool bypass);
    void SetBypassListenerEffects(bool bypass);
    void SetBypassReverbZones(bool bypass);
    void SetIgnoreListenerVolume(bool ignore);
    void SetIgnoreListenerPause(bool ignore);
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }

    float GetPitch() const { return m_Pitch; }
    float GetVolume() const { return m_Volume; }
    bool GetLoop() const { return m_Loop; }
    bool GetMute() const { return m_Mute; }
    int GetPriority() const { return m_Priority; }
    float GetDopplerLevel() const { return m_DopplerLevel; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetPan2D() const { return m_Pan2D; }
    int GetRolloffMode() const { return m_RolloffMode; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    bool GetSpatialize() const { return m_Spatialize; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    bool GetBypassListenerEffects() const { return m_BypassListenerEffects; }
    bool GetBypassReverbZones() const { return m_BypassReverbZones; }
    int32_t GetOutputAudioMixerGroupInstanceID() const { return m_OutputAudioMixerGroup.GetInstanceID(); }
    const AnimationCurve& GetCurve(CurveType type) const;
    SoundChannel& GetMainChannel() { return m_Channel; }
    int GetOneShotCount() const;
    AudioKit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    AudioKit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    bool GetPaused() const { return m_Paused; }
    // Where the routing sends the source: its output mixer group's channel group when the
    // group's mixer yields one, else one of the audio manager's four groups.
    AudioKit::ChannelGroup* GetTargetGroup() const;
    // Routes into a mixer group (null: the audio manager's groups).
    void SetOutputAudioMixerGroup(class AudioMixerGroup* group);
    // Makes sure the output mixer group's mixer (and those it outputs to) are awake.
    void WakeOutputMixer();
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }

private:
    struct OneShot
    {
        AudioListNode node;
        SoundChannel channel;
    };
    bool IsEnabledAndActive() const;
    void SetScheduledDelay(int delayType, double time);
    // Switches the filter units on, or off with BypassEffects.
    void SwitchFilters();
    // Plays the first filter unit of the game object as a generator (no clip); false when nothing plays.
    bool PlayScriptFilter(AudioManager& manager);
    void ForEachChannel(void (*f)(SoundChannelInstance&, AudioSource&));
    float EvaluateCurve(const AnimationCurve& curve, float distance) const;
    float DistanceToListener(const Vector3f& position) const;
    void PushVolume();
    Vector3f ComputeVelocity(const Vector3f& position);

    PPtr<Object> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    // What the last 3D pass worked from, for a source with only its own channel, no spatializer
    // and no low-pass filter, whose kit channel took every value. A frame seeing the same place,
    // velocity, listener distance and settings (m_3DSettings counts the changes of the curves
    // and distances the pass reads outside its own setters, which pass at once) skips the pass.
    struct Still3D
    {
        const SoundChannelInstance* instance = nullptr;
        const AudioKit::Channel* kitChannel = nullptr;
        Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
        Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
        float distance = 0.0f;
        uint32_t settings = 0;
    } m_Still3D;
    uint32_t m_3DSettings = 0;
    // The reverb zone mix the 3D pass last turned into a room level, and that level.
    float m_RoomOfMix = 0.0f;
    int m_Room = -10000;
    int m_RolloffMode = 0;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    SoundChannel m_Channel;
    ListElement m_OneShots;
    AudioKit::ChannelGroup* m_DryGroup = nullptr;
    AudioKit::ChannelGroup* m_WetGroup = nullptr;
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    bool m_Paused = true;
    bool m_HasScheduledStartDelay = false;
    bool m_HasScheduledEndDelay = false;
    uint64_t m_PauseDSPClock = 0;
    uint32_t m_SamplePosition = 0;
    int m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    double m_StartTime = 0.0;
    AudioListNode m_ScheduledNode;
    AudioListNode m_SourceNode;
    bool m_Legacy2DConversionPending = false;
    AudioKit::DSP* m_PlayingScriptFilterDSP = nullptr;
    AudioKit::DSP* m_SpatializerDSP = nullptr;
    float m_ChannelVolume = 1.0f; // the volume the channels get
    struct ZelvaAudioSpatializerData* m_SpatializerData = nullptr;
};
