#pragma once
// The sound asset. `SampleClip` (class 271) keeps a clip's sound handle and its place in the
// sound manager's list of modified clips; `AudioClip` (class 83) adds the serialized record
// (format facts and the region of the resource file holding the encoded audio) and opens its
// kit sound through the sound manager by load type: decompressed, compressed in memory or
// streamed. Clips made by scripts carry a legacy record (their own PCM shape, a byte queue).

#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"

#include <mutex>
#include <vector>

class WWW;
class MoviePlayback;
struct MonoMethod;

class SampleClip : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(SampleClip, "SampleClip", NamedObject, 271, false, false)
public:
    SampleClip(MemLabelId label, ObjectCreationMode mode);
    ~SampleClip() override;

    void MainThreadCleanup() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // 0 none, 1 loading, 2 loading a sub-sound, 3 loaded, 4 failed; 0 without audio.
    virtual int GetLoadState() const;
    // Reloads a clip whose data a script set, or unloads one loaded on request.
    virtual void OnExitPlayMode() {}

    SoundHandle& GetSoundHandle() { return m_Sound; }
    AudioListNode& GetModifiedClipNode() { return m_ModifiedClipNode; }
    bool IsLoadedOnRequest() const { return m_LoadedOnRequest; }

protected:
    SoundHandle m_Sound;
    bool m_LoadedOnRequest = false;
    AudioListNode m_ModifiedClipNode;
};

struct LegacyClipData
{
    int32_t m_Type = 0;
    int32_t m_Format = 0;
    std::vector<uint8_t> m_Queue;
    bool m_ScriptCreated = false;
    uint32_t m_LengthSamples = 0;
    bool m_Stream = true;
    bool m_ExternalSource = false;
    int32_t m_CreateState = 3;
    bool m_WebStreamIsStream = false;
    bool m_WebStreamCompressed = false;
    WWW* m_WebStream = nullptr; // the download supplying the audio, retained while attached
    // The managed reader and position callbacks of a script clip, found on its wrapper.
    MonoMethod* m_PCMReaderCallback = nullptr;
    MonoMethod* m_PCMSetPositionCallback = nullptr;
    MoviePlayback* m_MoviePlayback = nullptr; // the movie whose audio track the clip plays
};

class AudioClip : public SampleClip
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioClip, "AudioClip", SampleClip, 83, false, false)
public:
    AudioClip(MemLabelId label, ObjectCreationMode mode);
    ~AudioClip() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void LoadSound();
    SoundHandle CreateSound();
    bool ReloadSound();
    SoundChannel CreateChannel(bool paused, uint64_t startTick = 0);
    bool LoadAudioData();
    bool UnloadAudioData();
    bool SetData(const float* samples, uint32_t frames, uint32_t offset);
    bool GetData(float* samples, uint32_t frames, uint32_t offset);
    int GetChannelCount() const;
    int GetFrequency() const;
    uint32_t GetSampleCount() const;
    float GetLengthSeconds() const;
    bool IsReadyToPlay();
    void OnExitPlayMode() override;

    LegacyClipData& EnsureLegacyData();
    LegacyClipData* GetLegacyData() const { return m_Legacy; }
    bool InitScriptClip(const char* name, uint32_t lengthSamples, int channels, int frequency, bool stream);
    // Looks up the managed reader and position callbacks once the clip has a managed wrapper.
    void SetupScriptCallbacks();
    // Makes the clip play a kit sound that is being recorded into (the microphone's): the
    // clip's sound handle takes it over under the clip's instance ID.
    bool AttachRecordedSound(AudioKit::Sound* sound);

    static int GetAudioTypeFromExtension(const std::string& extension);
    static bool IsSupportedAudioExtension(const std::string& extension);
    // The checks a download clip passes before its sound is made (URL extension, tracker
    // streams, MPEG); false with the message logged.
    bool InitFromURL(const std::string& url, bool stream, bool compressed, int audioType);
    // Makes the clip play a download: the URL checks, then the download is attached (the
    // clip retains it) and the sound made from its bytes. A clip not created as a stream
    // needs the whole download: before it is complete the clip has no sound and
    // IsReadyToPlay retries. audioType 0 takes the type from the URL's extension.
    bool InitFromStream(WWW* stream, bool streamed, bool compressed, int audioType);
    // The same with a movie: the clip then plays the movie's audio track (its bytes come from
    // the queue the movie fills).
    bool InitFromStream(WWW* stream, MoviePlayback* movie, bool streamed, bool compressed, int audioType);
    // Binds the clip to a movie's audio track (16-bit raw PCM of the movie's shape); null unbinds.
    void SetMoviePlayback(MoviePlayback* movie);
    MoviePlayback* GetMoviePlayback();
    WWW* GetWebStream() const { return m_Legacy != nullptr ? m_Legacy->m_WebStream : nullptr; }

    bool QueueAudioData(const void* bytes, uint32_t length);
    bool GetQueuedAudioData(void* destination, uint32_t length);
    void ClearQueue();

    // The kit's PCM callbacks of script clips: reads call the managed reader with the shared
    // array in pieces of at most its 4096 floats (22 without a clip); seeks call the managed
    // position callback (20 without a clip).
    static AudioKit::Result ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, unsigned int length);
    // The kit's PCM read callback of a sound fed from the clip's byte queue (the clip is the
    // sound's user data): 23 without a clip, 54 while fewer bytes are queued than asked for.
    static AudioKit::Result pcmread(AudioKit::Sound* sound, void* data, unsigned int length);
    static AudioKit::Result ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int subSound,
                                                         unsigned int position, uint32_t unit);
    // The kit mode and handle flags LoadSound uses for the clip's settings; false when the
    // load type loads nothing.
    bool GetLoadModeAndFlags(uint32_t& mode, uint32_t& flags) const;

    void IncrementPlayCount() { m_PlayCount.fetch_add(1); }
    int GetPlayCount() const { return m_PlayCount.load(); }

    int m_LoadType = 0;
    int m_Channels = 0;
    int m_Frequency = 0;
    int m_BitsPerSample = 0;
    float m_Length = 0.0f;
    bool m_IsTrackerFormat = false;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;

    int GetCompressionFormat() const { return m_CompressionFormat; }

private:
    // Drops the clip's download (its reference and the download's link to the clip).
    void DetachWebStream();

    LegacyClipData* m_Legacy = nullptr;
    std::atomic<int> m_PlayCount{0};
};

// Every clip's queue shares one lock.
std::mutex& GetAudioClipQueueMutex();
