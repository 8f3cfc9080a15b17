#pragma once
// Rooms for the sound. `AudioReverbZone` (167) places a spherical kit 3D reverb around its
// transform (full inside the minimum distance, fading out to the maximum); `AudioReverbFilter`
// (164) is a reverb unit in the chain of its game object's source or listener. Both take their
// settings from the 27 presets, or from their own fields with preset 27.

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/SoundManager.h"

// Preset rows 0-26; any other preset index has no row.
bool GetReverbPreset(int preset, AudioKit::ReverbProperties& out);

class AudioReverbZone : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioReverbZone, "AudioReverbZone", Behaviour, 167, false, false)
public:
    AudioReverbZone(MemLabelId label, ObjectCreationMode mode);
    ~AudioReverbZone() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Reset() override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;

    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetReverbPreset(int preset);
    AudioKit::ReverbProperties GetReverbProperties(int preset) const;
    void ApplyProperties();
    void ReleaseReverb();
    AudioKit::Reverb* GetReverb() const { return m_KitReverb; }
    AudioListNode& GetZoneNode() { return m_Node; }

    float m_MinDistance, m_MaxDistance;
    int m_ReverbPreset;
    int m_Room, m_RoomHF;
    float m_DecayTime, m_DecayHFRatio;
    int m_Reflections;
    float m_ReflectionsDelay;
    int m_Reverb;
    float m_ReverbDelay, m_HFReference, m_RoomRolloffFactor, m_Diffusion, m_Density, m_LFReference;
    int m_RoomLF;

private:
    // Copies a preset's values into the fields (preset 27 keeps them); the rolloff becomes 0.
    void TakePreset(int preset);

    AudioListNode m_Node;
    AudioKit::Reverb* m_KitReverb = nullptr;
};

class AudioReverbFilter : public AudioFilter
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioReverbFilter, "AudioReverbFilter", AudioFilter, 164, false, false)
public:
    AudioReverbFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioReverbFilter() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;
    void SetReverbPreset(int preset);

    float m_DryLevel, m_Room, m_RoomHF, m_RoomRolloff, m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel,
        m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density, m_HFReference, m_RoomLF, m_LFReference,
        m_ReflectionsDelay;
    int m_ReverbPreset;

private:
    void TakePreset();
};
