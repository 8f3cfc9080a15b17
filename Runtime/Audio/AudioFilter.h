#pragma once
// The effect components of a game object's signal chain. `AudioFilter` (181) owns one kit DSP
// unit of a fixed type, made on first need, bypassed while the component is not active, and
// released at clean-up; the audio source or listener of the game object puts it in its path.
// The five built-in effects (chorus 166, distortion 170, echo 168, high-pass 165, low-pass
// 169) store, clamp and serialize their parameters and push them to the unit.

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"

#include <atomic>
#include <vector>

class AudioFilter : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioFilter, "AudioFilter", Behaviour, 181, true, false)
public:
    enum
    {
        kNoUnitType = 0x10000
    };
    AudioFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioFilter() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The unit, made (bypassed unless the component is enabled) when missing; null without audio.
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSP() const { return m_DSP; }
    // Releases the unit (made again on the next need).
    void ReleaseDSP();
    int GetUnitType() const { return m_UnitType; }

protected:
    // Sends the parameters to the unit (each effect's own `Update`).
    void SetUnitParameter(int index, float value);

    int m_UnitType = kNoUnitType;
    AudioKit::DSP* m_DSP = nullptr;
};

class AudioChorusFilter : public AudioFilter
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioChorusFilter, "AudioChorusFilter", AudioFilter, 166, false, false)
public:
    AudioChorusFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioChorusFilter() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth;
};

class AudioDistortionFilter : public AudioFilter
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioDistortionFilter, "AudioDistortionFilter", AudioFilter, 170, false, false)
public:
    AudioDistortionFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioDistortionFilter() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_DistortionLevel;
};

class AudioEchoFilter : public AudioFilter
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioEchoFilter, "AudioEchoFilter", AudioFilter, 168, false, false)
public:
    AudioEchoFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioEchoFilter() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    uint32_t m_Delay;
    float m_DecayRatio, m_WetMix, m_DryMix;
};

class AudioHighPassFilter : public AudioFilter
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioHighPassFilter, "AudioHighPassFilter", AudioFilter, 165, false, false)
public:
    AudioHighPassFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioHighPassFilter() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_CutoffFrequency, m_HighpassResonanceQ;
};

class AudioLowPassFilter : public AudioFilter
{
    ZELVA_DECLARE_OBJECT_CLASS(AudioLowPassFilter, "AudioLowPassFilter", AudioFilter, 169, false, false)
public:
    enum
    {
        kSerializedVersion = 3
    };
    AudioLowPassFilter(MemLabelId label, ObjectCreationMode mode);
    ~AudioLowPassFilter() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    // The script face: the cutoff as a level curve of one key, the custom curve, resonance.
    void SetCutoffFrequency(float frequency);
    float GetCutoffFrequency() const;
    // False (with the error) for a curve without keys.
    bool SetCustomLowpassLevelCurve(const AnimationCurve& curve);
    AnimationCurve* GetCustomLowpassLevelCurveCopy() const;
    const AnimationCurve& GetLowpassLevelCurve() const { return m_LowpassLevelCustomCurve; }
    // The unit's cutoff (the audio source sends it every update).
    void SetCutoff(float frequency);
    bool IsCurveInDistanceUnits() const { return m_CurveInDistanceUnits; }
    // How many low-pass filters exist (in scenes or not): while none does, no game object has
    // one to look for.
    static int GetLiveCount() { return s_LiveCount.load(std::memory_order_relaxed); }

    float m_LowpassResonanceQ;

private:
    AnimationCurve m_LowpassLevelCustomCurve;
    bool m_CurveInDistanceUnits = false;
    // Objects may be made on the loading thread.
    static inline std::atomic<int> s_LiveCount{0};
};

const float kLowPassDefaultLevel = 0.77272725f;

// The effect units of a game object's filter components in component order; made when missing
// if asked.
void CollectFilterDSPs(Zelva::GameObject& gameObject, bool create, std::vector<AudioKit::DSP*>& units);
