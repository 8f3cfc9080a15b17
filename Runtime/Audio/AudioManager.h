#pragma once
// The global manager that owns the audio kit for the whole process (class 11, context slot
// 3): it reads the project's audio settings, starts the kit's system with the best output
// the machine offers (falling back to stereo, to the driver's own rate and to the no-sound
// output), builds the four channel groups every sound is mixed into, and rebuilds the whole
// system when scripts change the configuration or the default output device changes, then
// tells scripts through "AudioSettings.InvokeOnAudioConfigurationChanged". Main thread only;
// the kit calls the memory and file hooks from its own threads.

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Objects/GameManagers/GameManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class SoundManager;
class AudioSource;
class AudioListener;
class AudioReverbZone;
class AudioMixer;
class AudioScriptBuffers;
class Vector3f;
#include "Runtime/Foundation/Containers/ListElement.h"

// What scripts exchange with the manager: five 32-bit integers in this order.
struct AudioConfiguration
{
    int32_t speakerMode;
    int32_t dspBufferSize;
    int32_t sampleRate;
    int32_t numRealVoices;
    int32_t numVirtualVoices;
};

// The mix clock the master unit and native effects see: filled at start-up, advanced by the
// master unit as it mixes.
struct AudioMixState
{
    int32_t outputSampleRate = 0;
    int32_t dspBufferSize = 0;
    uint64_t mixedSamples = 0;
    uint32_t flags = 0; // bit 1: paused
};

class AudioManager : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioManager, "AudioManager", GlobalGameManager, 11, false, false)
public:
    AudioManager(MemLabelId label, ObjectCreationMode mode);
    ~AudioManager() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer) override;
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer) override;
    void VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer) override;

    enum
    {
        kSimpleEditorMetaFlag = 0x800
    };
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Volume, "m_Volume", kSimpleEditorMetaFlag);
        transfer.Transfer(m_RolloffScale, "Rolloff Scale");
        transfer.Transfer(m_DopplerFactor, "Doppler Factor");
        transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
        transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
        transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
        transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
        transfer.Transfer(m_DisableAudio, "m_DisableAudio");
        transfer.Align();
    }

    // Start, stop, rebuild.
    bool InitFMOD();
    void CloseFMOD();
    void ReloadFMODSounds();

    AudioConfiguration GetConfiguration() const;
    bool SetConfiguration(const AudioConfiguration& configuration);

    // True for result 0; otherwise stores the kit's text and code as the last error and logs
    // the message followed by that text as an error.
    bool CheckFMODResult(AudioKit::Result result, const char* message);
    // Moves the kit's "SFX Reverb" units from the output into the master group's chain.
    void RerouteSFXReverb();
    // Calls the managed handler with the device-was-changed flag while the configuration-
    // changed flag is set; stops past a depth of two.
    void InvokeConfigurationChanged();
    bool InitSoundManager();

    // The per-frame pass: a pending reset rebuilds, the kit is updated (callbacks run),
    // and a configuration or device change reaches the scripts.
    void Update();
    // The global volume on the two volume-following groups.
    void SetListenerVolume(float volume);
    float GetListenerVolume() const { return m_ActiveVolume; }
    // The scripts' pause (the listener's pause property) and the player's; either pauses
    // every source that does not ignore it, and the DSP time stands still meanwhile.
    void SetPause(bool paused);
    void SetPausedByPlayer(bool paused);
    bool IsAudioPaused(bool ignoreScriptPause) const;
    bool GetPause() const { return m_IsPaused; }
    // The fixed-step pass of the registered listeners and sources.
    void FixedUpdate();
    // The kit's DSP clock (0 without a system) and the scripts' DSP time: the clock less
    // the ticks spent paused, in seconds.
    uint64_t GetDSPClock() const;
    double GetDSPTime() const;
    uint64_t GetPausedTicks() const { return m_PausedTicks; }
    // A time in seconds at the output rate as DSP-clock ticks, for schedules scripts give: NaN
    // and negative times give 0, and a time beyond the clock's range, less `headroom` ticks to
    // be added to it, the clock's last tick.
    static uint64_t SecondsToDSPTicks(double seconds, int rate, uint64_t headroom = 0);
    int GetOutputSampleRate() const;
    void UpdateListenerAttributes(const AudioKit::Vector& position, const AudioKit::Vector& velocity,
                                  const AudioKit::Vector& forward, const AudioKit::Vector& up);
    AudioListener* GetActiveListener() const;
    // The active listener's position (false without a listener). During the sources' per-frame
    // and fixed-step passes it is the one read before the pass (nothing in a pass moves the
    // listener), so a pass of N still sources reads the listener once, not N times;
    // GetListenerPositionReads counts the listener's reads (for tests).
    bool GetActiveListenerPosition(Vector3f& position);
    uint64_t GetListenerPositionReads() const { return m_ListenerPositionReads; }

    // Registries (intrusive lists whose nodes live in the objects).
    void AddAudioSource(AudioSource& source);
    void RemoveAudioSource(AudioSource& source);
    void ScheduleSource(AudioSource& source, double time);
    void UnscheduleSource(AudioSource& source);
    void AddAudioListener(AudioListener& listener);
    void RemoveAudioListener(AudioListener& listener);
    void AddReverbZone(AudioReverbZone& zone);
    void RemoveReverbZone(AudioReverbZone& zone);
    ListElement& GetReverbZoneRegistry() { return m_ReverbZones; }
    void AddMixer(AudioMixer& mixer);
    void RemoveMixer(AudioMixer& mixer);
    ListElement& GetMixerRegistry() { return m_Mixers; }
    // Every registered source, then every registered mixer, applies its output routing again.
    void RebindOutputs();
    // Tears down every registered mixer whose output group belongs to `mixer`, and so on down
    // (each mixer once).
    void MixersTeardownCascade(AudioMixer& mixer);
    // The managed arrays of script filters and PCM readers (made on first request).
    AudioScriptBuffers& GetScriptBuffers();
    // The plug-in effect named by "m_SpatializerPlugin" among the spatializers, or null.
    class AudioPluginEffect* GetSpatializerEffect() const;
    void ProcessScheduledSources();
    ListElement& GetSourceRegistry() { return m_Sources; }
    ListElement& GetScheduledSources() { return m_ScheduledSources; }
    ListElement& GetListenerRegistry() { return m_Listeners; }

    AudioKit::System* GetFMODSystem() const { return m_FMODSystem; }
    // True once InitFMOD completed; a start-up that stopped leaves audio off.
    bool IsStarted() const { return m_Started; }
    AudioKit::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    AudioKit::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const
    {
        return m_ChannelGroup_NoFX_IgnoreVolume;
    }
    AudioKit::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    AudioKit::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    const AudioMixState& GetMixState() const { return m_MixState; }
    uint32_t GetDriverCaps() const { return m_DriverCaps; }
    int GetSpeakerModeCaps() const { return m_SpeakerModeCaps; }
    const std::string& GetLastError() const { return m_LastErrorString; }
    // A kit sound read from a download through the download reader hooks (WWWFileOpen and
    // the others below), the download standing for the file name. Null without a kit system
    // or when the kit cannot make it (its result kept as the last error).
    AudioKit::Sound* CreateWWWSound(class WWW* stream, int type, int format, int frequency, int channels,
                                    bool streamed, bool compressed);
    // The sound of a movie's audio track: an endless 16-bit stream of the movie's rate and
    // channel count read from the clip's queue; null (the kit's error kept) on failure.
    AudioKit::Sound* CreateMovieSound(class AudioClip* clip);
    AudioKit::Result GetLastErrorCode() const { return m_LastFMODErrorResult; }

    // The serialized settings.
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int GetDefaultSpeakerMode() const { return m_DefaultSpeakerMode; }
    void SetDefaultSpeakerMode(int mode) { m_DefaultSpeakerMode = mode; }
    int GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(int rate) { m_SampleRate = rate; }
    int GetDSPBufferSize() const { return m_DSPBufferSize; }
    void SetDSPBufferSize(int size) { m_DSPBufferSize = size; }
    int GetVirtualVoiceCount() const { return m_VirtualVoiceCount; }
    void SetVirtualVoiceCount(int count) { m_VirtualVoiceCount = count; }
    int GetRealVoiceCount() const { return m_RealVoiceCount; }
    void SetRealVoiceCount(int count) { m_RealVoiceCount = count; }
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    void SetDopplerFactor(float factor) { m_DopplerFactor = factor; }
    const std::string& GetSpatializerPlugin() const { return m_SpatializerPlugin; }
    void SetSpatializerPlugin(const std::string& name) { m_SpatializerPlugin = name; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    void SetDisableAudio(bool disabled) { m_DisableAudio = disabled; }

    // Set by the device-list callback; consumed by Update.
    void SetDeviceChangedFlags()
    {
        m_ConfigurationChanged = true;
        m_DeviceWasChanged = true;
    }
    void SetResetPending() { m_ResetPending = true; }
    bool IsResetPending() const { return m_ResetPending; }

    // The managed call of a configuration change: "InvokeOnAudioConfigurationChanged" of
    // "ZelvaEngine.AudioSettings" in "ZelvaEngine.dll" by default; null restores it.
    typedef void (*ConfigurationChangedInvoker)(bool deviceWasChanged);
    static void SetConfigurationChangedInvoker(ConfigurationChangedInvoker invoker);

    // Microphone recording over the kit's record drivers, granted only while the user
    // authorization holds the microphone. Device names are made unique (" 1", " 2" ... after
    // a repeated name); an unknown name selects driver 0.
    std::vector<std::string> GetRecordDevices();
    int GetRecordDeviceIndex(const std::string& name);
    void GetRecordDeviceCaps(int index, int32_t* minFrequency, int32_t* maxFrequency);
    // The instance ID of the new clip "Microphone" recording into a mono buffer of
    // lengthSeconds x frequency samples; 0 with the error logged.
    int32_t StartRecording(int index, bool loop, int lengthSeconds, int frequency);
    bool EndRecording(int index);
    bool IsRecording(int index);
    uint32_t GetRecordPosition(int index);

private:
    // The recording sound for a driver in its preferred format; null with the error logged.
    AudioKit::Sound* CreateRecordingSound(int index, int lengthSeconds, int frequency);
    void ReportRecordError(const char* message, AudioKit::Result result);

    std::map<std::string, int> m_RecordDevices;
    bool InitFMODOutput();
    // The start's one line naming the output opened: "Audio output: <device>", or that the player
    // runs without sound and why.
    void LogAudioOutput(const char* noSoundReason);

    // Settings.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    std::string m_SpatializerPlugin;
    bool m_DisableAudio;

    // Running state.
    AudioKit::System* m_FMODSystem = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    AudioKit::DSP* m_MasterDSP = nullptr;
    uint32_t m_DriverCaps = 0;
    int m_SpeakerModeCaps = AudioKit::kSpeakerModeStereo;
    int32_t m_ActiveSpeakerMode = AudioKit::kSpeakerModeStereo;
    int32_t m_ActiveSampleRate = 0;
    int32_t m_ActiveDSPBufferSize = 0;
    int32_t m_ActiveVirtualVoiceCount = 512;
    int32_t m_ActiveRealVoiceCount = 32;
    std::string m_LastErrorString;
    AudioKit::Result m_LastFMODErrorResult = AudioKit::kResultOK;
    SoundManager* m_SoundManager = nullptr;
    bool m_ConfigurationChanged = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetPending = false;
    bool m_IsPaused = false;
    bool m_Started = false; // the last InitFMOD went to its end
    int m_InvokeDepth = 0;
    float m_ActiveVolume = 1.0f;
    AudioMixState m_MixState;
    bool m_IsPausedByPlayer = false;
    uint64_t m_PausedTicks = 0;
    uint64_t m_PauseStartClock = 0;
    ListElement m_Sources;
    ListElement m_ScheduledSources;
    ListElement m_Listeners;
    ListElement m_ReverbZones;
    ListElement m_Mixers;
    AudioScriptBuffers* m_ScriptBuffers = nullptr;
    // The listener position of the sources' pass under way (see GetActiveListenerPosition).
    struct PassListener
    {
        bool inPass = false;
        bool present = false;
        float x = 0.0f, y = 0.0f, z = 0.0f;
    } m_PassListener;
    uint64_t m_ListenerPositionReads = 0;
    void UpdatePauseState();
    bool ReadActiveListenerPosition(Vector3f& position);
    // Runs the sources' pass with the listener's position read once before it.
    template <class Pass> void ForEachSourceInPass(Pass pass);
};

// The manager from the manager context (null without one).
AudioManager* GetAudioManager();
// The manager's sound layer (null without a running kit).
SoundManager* GetSoundManager();

// Logs "%s(%d) : Error executing %s (%s)" when the result is not 0; returns it unchanged.
AudioKit::Result CheckFMODCall(AudioKit::Result result, const char* file, int line, const char* call);

// The kit's hooks: engine allocations by memory type, and files of the engine's file system.
void* FMODMemoryAlloc(unsigned int size, uint32_t type);
void* FMODMemoryRealloc(void* pointer, unsigned int size, uint32_t type);
void FMODMemoryFree(void* pointer, uint32_t type);
AudioKit::Result FMODFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle,
                              void** userData);
AudioKit::Result FMODFileClose(void* handle, void* userData);
AudioKit::Result FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead,
                              void* userData);
AudioKit::Result FMODFileSeek(void* handle, unsigned int position, void* userData);
AudioKit::Result FMODDeviceListChanged(AudioKit::System* system, int type, void* data1, void* data2);
// The master unit's process: passes the mix through and advances the mix clock.
int32_t MasterDSPRead(struct ZelvaAudioEffectState* state, float* in, float* out, uint32_t length,
                      int32_t inChannels, int32_t outChannels);

// The kit's file hooks of a sound made from a download (CreateWWWSound). They run on kit
// threads and read the bytes received so far under the download's lock; a null handle gives
// 37. Open: 54 while nothing is received; the size is the received count scaled by the
// progress (the received count itself at progress 0). Read: 54 when the position lies past
// what arrived, 22 when fewer bytes than asked remain. Seek: 20 past what arrived or past
// the estimated size.
AudioKit::Result WWWFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle,
                             void** userData);
AudioKit::Result WWWFileClose(void* handle, void* userData);
AudioKit::Result WWWFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead,
                             void* userData);
AudioKit::Result WWWFileSeek(void* handle, unsigned int position, void* userData);
