#pragma once
// The effect unit of a script component whose script has "OnAudioFilterRead": a kit unit whose
// read callback hands every block of samples to the script on the kit's mixer thread, through
// one shared managed float array (AudioScriptBuffers).

#include "Platform/AudioKit/AudioKit.h"

#include <cstdint>
#include <mutex>

class MonoBehaviour;
class AudioSource;
class AudioListener;
struct MonoArray;
struct MonoDomain;

// The managed arrays the kit's callbacks hand to scripts: made once per output configuration,
// pinned, and only their length changed per call.
class AudioScriptBuffers
{
public:
    void Allocate();
    void Free();
    // The array with its length set to n (never more than its capacity; null without one).
    MonoArray* GetFilterArray(uint32_t n);
    MonoArray* GetReaderArray(uint32_t n);
    // The domain the kit's threads call scripts in (see ScriptingCallbackThreadScope).
    MonoDomain* GetDomain() const { return m_Domain; }
    uint32_t GetFilterCapacity() const { return m_FilterCapacity; }

    std::mutex filterLock;
    std::mutex readerLock;

private:
    MonoArray* m_Filter = nullptr;
    MonoArray* m_Reader = nullptr;
    uint32_t m_FilterHandle = 0, m_ReaderHandle = 0;
    uint32_t m_FilterCapacity = 0, m_ReaderCapacity = 0;
    MonoDomain* m_Domain = nullptr;
};

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour& behaviour);
    ~AudioCustomFilter();

    void Init();
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSPIfCreated() const { return m_DSP; }
    void Cleanup();
    MonoBehaviour& GetBehaviour() const { return *m_Behaviour; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingListener(AudioListener* listener) { m_PlayingListener = listener; }
    AudioListener* GetPlayingListener() const { return m_PlayingListener; }
    // The unit's bypass state, kept by the audio manager across a rebuild of the kit.
    void SetSavedBypassState(bool bypass) { m_SavedBypassState = bypass; }
    bool GetSavedBypassState() const { return m_SavedBypassState; }

    static AudioKit::Result ReadCallback(AudioKit::DSPState* state, float* in, float* out,
                                         unsigned int length, int inChannels, int outChannels);

private:
    AudioKit::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour;
    bool m_InCallback = false;
    bool m_SavedBypassState = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_PlayingListener = nullptr;
};
