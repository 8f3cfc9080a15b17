/*
 * Audio effect components, each a set of plain fields mirrored into one kit unit. A constructor
 * picks the unit type and defaults; the unit itself is made on demand in GetOrCreateDSP, and
 * Update copies the fields into it by parameter index. AddToManager makes, fills and then opens
 * the unit, while RemoveFromManager only bypasses it. Setting a parameter without a unit does
 * nothing, so the fields hold the lasting values. The low-pass filter differs: its cutoff is kept
 * as a curve of levels and reaches the unit through SetCutoff, not Update.
 */
#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>

namespace
{
float ClampParameter(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

AudioKit::System* ActiveKit()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager->GetFMODSystem() : nullptr;
}
} // namespace

// AudioFilter -----------------------------------------------------------------------------

AudioFilter::AudioFilter(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

AudioFilter::~AudioFilter()
{
    if (m_DSP != nullptr)
        m_DSP->release();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioFilter)

AudioKit::DSP* AudioFilter::GetOrCreateDSP()
{
    // A filter whose type was never set has no unit and gets null here. A failed creation below
    // also leaves m_DSP null, so the next call tries again.
    if (m_DSP != nullptr || m_UnitType == kNoUnitType)
        return m_DSP;
    AudioKit::System* system = ActiveKit();
    if (system == nullptr)
        return nullptr;
    if (CheckFMODCall(system->createDSPByType(m_UnitType, &m_DSP), "Runtime/Audio/AudioFilter", __LINE__,
                      "GetAudioManager().GetFMODSystem()->createDSPByType(m_Type, &m_DSP)") !=
        AudioKit::kResultOK)
        m_DSP = nullptr;
    if (m_DSP != nullptr)
        m_DSP->setBypass(!GetEnabled());
    return m_DSP;
}

void AudioFilter::SetUnitParameter(int index, float value)
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(index, value);
}

void AudioFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    Update();
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP != nullptr)
        m_DSP->release();
    // Cleared so that the destructor, which also releases a unit, does not release this one twice.
    m_DSP = nullptr;
}

void AudioFilter::MainThreadCleanup()
{
    ReleaseDSP();
    Behaviour::MainThreadCleanup();
}

// Units are appended in component order, and the vector is not cleared first. Without create only
// units that already exist are gathered, so nothing is made as a side effect; null results are
// skipped either way.
void CollectFilterDSPs(Zelva::GameObject& gameObject, bool create, std::vector<AudioKit::DSP*>& units)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zelva::Component* component = gameObject.GetComponentPtrAtIndex(i);
        AudioKit::DSP* unit = nullptr;
        if (AudioFilter* filter = dynamic_zelva_object_cast<AudioFilter>(component))
            unit = create ? filter->GetOrCreateDSP() : filter->GetDSP();
        else if (MonoBehaviour* script = dynamic_zelva_object_cast<MonoBehaviour>(component))
            // A script's filter unit (made through the audio module while the script has one).
            unit = reinterpret_cast<AudioKit::DSP*>(create ? script->GetOrCreateAudioCustomFilterDSP()
                                                           : script->GetAudioCustomFilterDSP());
        if (unit != nullptr)
            units.push_back(unit);
    }
}

void AudioFilter::AddToManager()
{
    if (ActiveKit() == nullptr)
        return;
    GetOrCreateDSP();
    // The parameters go in before the bypass is lifted, so no sound runs through a new unit with
    // its default settings.
    Update();
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

// Chorus ----------------------------------------------------------------------------------

AudioChorusFilter::AudioChorusFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_UnitType = AudioKit::kDSPTypeChorus;
    SetEnabled(true);
    AudioChorusFilter::Reset();
}

AudioChorusFilter::~AudioChorusFilter() = default;

template <class TransferFunction> void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The strings are the names the values are stored under, so renaming one cuts it off from
    // saved data.
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioChorusFilter)

void AudioChorusFilter::Reset()
{
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    for (float* mix : {&m_DryMix, &m_WetMix1, &m_WetMix2, &m_WetMix3, &m_Depth})
        *mix = ClampParameter(*mix, 0.0f, 1.0f);
    m_Delay = ClampParameter(m_Delay, 0.1f, 100.0f);
    m_Rate = ClampParameter(m_Rate, 0.0f, 20.0f);
}

void AudioChorusFilter::Update()
{
    if (m_DSP == nullptr)
        return;
    // The position in the array is the unit's parameter index, so the order must not change:
    // m_Delay at position 4 becomes parameter 4.
    const float values[] = {m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth};
    for (int i = 0; i < 7; ++i)
        SetUnitParameter(i, values[i]);
}

// Distortion ------------------------------------------------------------------------------

AudioDistortionFilter::AudioDistortionFilter(MemLabelId label, ObjectCreationMode mode)
    : AudioFilter(label, mode)
{
    m_UnitType = AudioKit::kDSPTypeDistortion;
    SetEnabled(true);
    AudioDistortionFilter::Reset();
}

AudioDistortionFilter::~AudioDistortionFilter() = default;

template <class TransferFunction> void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioDistortionFilter)

void AudioDistortionFilter::Reset()
{
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    m_DistortionLevel = ClampParameter(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Update()
{
    SetUnitParameter(0, m_DistortionLevel);
}

// Echo ------------------------------------------------------------------------------------

AudioEchoFilter::AudioEchoFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_UnitType = AudioKit::kDSPTypeEcho;
    SetEnabled(true);
    AudioEchoFilter::Reset();
}

AudioEchoFilter::~AudioEchoFilter() = default;

template <class TransferFunction> void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioEchoFilter)

void AudioEchoFilter::Reset()
{
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_WetMix = m_DryMix = 1.0f;
}

void AudioEchoFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    // Clamped as an unsigned whole number: 3 becomes 10 and 9000 becomes 5000.
    m_Delay = std::min<uint32_t>(std::max<uint32_t>(m_Delay, 10), 5000);
    m_DecayRatio = ClampParameter(m_DecayRatio, 0.0f, 1.0f);
    m_WetMix = ClampParameter(m_WetMix, 0.0f, 1.0f);
    m_DryMix = ClampParameter(m_DryMix, 0.0f, 1.0f);
}

void AudioEchoFilter::Update()
{
    // Index 2 (the unit's maximum delay) is left as the unit has it.
    SetUnitParameter(0, float(m_Delay));
    SetUnitParameter(1, m_DecayRatio);
    // Wet goes to 4 and dry to 3; the unit's indexes do not follow the order of the stored fields.
    SetUnitParameter(4, m_WetMix);
    SetUnitParameter(3, m_DryMix);
}

// High-pass -------------------------------------------------------------------------------

AudioHighPassFilter::AudioHighPassFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_UnitType = AudioKit::kDSPTypeHighPass;
    SetEnabled(true);
    AudioHighPassFilter::Reset();
}

AudioHighPassFilter::~AudioHighPassFilter() = default;

template <class TransferFunction> void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioHighPassFilter)

void AudioHighPassFilter::Reset()
{
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    m_CutoffFrequency = ClampParameter(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = ClampParameter(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::Update()
{
    SetUnitParameter(0, m_CutoffFrequency);
    SetUnitParameter(1, m_HighpassResonanceQ);
}

// Low-pass --------------------------------------------------------------------------------

AudioLowPassFilter::AudioLowPassFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    // The count goes up here and down in the destructor, so the two must stay paired. Relaxed
    // order keeps the count itself exact but orders no other memory.
    s_LiveCount.fetch_add(1, std::memory_order_relaxed);
    m_UnitType = AudioKit::kDSPTypeLowPass;
    SetEnabled(true);
    AudioLowPassFilter::Reset();
}

AudioLowPassFilter::~AudioLowPassFilter()
{
    s_LiveCount.fetch_sub(1, std::memory_order_relaxed);
}

template <class TransferFunction> void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    // Curves saved at version 2 or lower have key times in distance units. They are only marked
    // here, because the scale needs the maximum distance of an AudioSource on the same object,
    // which AwakeFromLoad looks up.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        m_CurveInDistanceUnits = true;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter)

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AudioFilter::AwakeFromLoad(mode);
    if (!m_CurveInDistanceUnits || GetGameObjectPtr() == nullptr)
        return;
    AudioSource* source = GetGameObject().QueryComponent<AudioSource>();
    // With a maximum distance of 500 a key at time 250 moves to 0.5.
    if (source != nullptr && source->GetMaxDistance() > 0.0f)
        ScaleCurveTime(m_LowpassLevelCustomCurve, 1.0f / source->GetMaxDistance());
    // Cleared so that a second awake does not scale the times again, which would turn 0.5 into
    // 0.001. It is cleared without a source too, and the times then stay as they were.
    m_CurveInDistanceUnits = false;
}

void AudioLowPassFilter::Reset()
{
    m_CurveInDistanceUnits = false;
    m_LowpassResonanceQ = 1.0f;
    m_LowpassLevelCustomCurve.GetKeys().clear();
    AudioLowPassFilter::CheckConsistency();
}

void AudioLowPassFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    m_LowpassResonanceQ = ClampParameter(m_LowpassResonanceQ, 1.0f, 10.0f);
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        m_LowpassLevelCustomCurve.AddKey(KeyframeFloat(0.0f, kLowPassDefaultLevel));
}

void AudioLowPassFilter::Update()
{
    SetUnitParameter(1, m_LowpassResonanceQ);
}

// Replaces the whole curve with one key, so a custom curve is lost. The level runs against the
// frequency over a span of 22000 - 10 = 21990: 22000 gives 0, 10 gives 1 and 5000 gives 17000 /
// 21990, about 0.773. Frequencies outside 10 to 22000 are clamped to the end levels.
void AudioLowPassFilter::SetCutoffFrequency(float frequency)
{
    m_LowpassLevelCustomCurve.GetKeys().clear();
    m_LowpassLevelCustomCurve.AddKey(
        KeyframeFloat(0.0f, ClampParameter((22000.0f - frequency) / 21990.0f, 0.0f, 1.0f)));
}

// The inverse of SetCutoffFrequency: level 0.773 gives about 5000. Only the first key is read, so
// for a curve with several keys this is the cutoff at its start; an empty curve counts as level 0,
// or 22000.
float AudioLowPassFilter::GetCutoffFrequency() const
{
    const float level =
        m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value : 0.0f;
    // A custom curve's values are not clamped when set, so levels outside 0 to 1 are caught here.
    if (level < 0.0f)
        return 22000.0f;
    if (level > 1.0f)
        return 10.0f;
    return 22000.0f - level * 21990.0f;
}

bool AudioLowPassFilter::SetCustomLowpassLevelCurve(const AnimationCurve& curve)
{
    if (curve.GetKeyCount() == 0)
    {
        ErrorStringObject(
            "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 "
            "element.",
            GetInstanceID());
        return false;
    }
    if (curve == m_LowpassLevelCustomCurve)
        return true;
    m_LowpassLevelCustomCurve = curve;
    const float last = curve.GetKey(curve.GetKeyCount() - 1).time;
    // Times are rescaled so that the last key sits at 1: keys at 0, 50 and 200 end at 0, 0.25 and
    // 1. A last time of 0 or less, as with a single key at 0, leaves the times alone and avoids
    // dividing by zero.
    if (last > 0.0f)
        ScaleCurveTime(m_LowpassLevelCustomCurve, 1.0f / last);
    return true;
}

// The caller owns the returned copy and must delete it; changing it does not affect the filter.
AnimationCurve* AudioLowPassFilter::GetCustomLowpassLevelCurveCopy() const
{
    return new AnimationCurve(m_LowpassLevelCustomCurve);
}

// Goes straight to the unit and is stored nowhere, so the value is lost when there is no unit, and
// a new unit has to be given it again.
void AudioLowPassFilter::SetCutoff(float frequency)
{
    SetUnitParameter(0, frequency);
}
