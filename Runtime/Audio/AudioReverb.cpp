/*
 * Turns a table of 27 reverb presets into settings for two users: a zone that owns a kit reverb
 * placed in the world, and a filter that drives a DSP unit. Both hold a preset index beside their
 * own fields; an index with a row copies values from it into those fields, any other index leaves
 * them as loaded or set. The zone creates its kit reverb on the first AddToManager with working
 * audio, keeps it inactive after RemoveFromManager and gives it up in ReleaseReverb. In between,
 * Update moves the zone, while the filter sends its parameters again on each Update.
 */
#include "Runtime/Audio/AudioReverb.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>

namespace
{
// environment, environment diffusion, room, room HF, decay time, decay HF ratio, reflections,
// reflections delay, reverb, reverb delay, modulation time, modulation depth, diffusion,
// density, flags; the other columns are the same in every row.
struct PresetRow
{
    int environment;
    float environmentDiffusion;
    int room, roomHF;
    float decayTime, decayHFRatio;
    int reflections;
    float reflectionsDelay;
    int reverb;
    float reverbDelay, modulationTime, modulationDepth, diffusion, density;
    unsigned int flags;
};
// Indexed by preset number, and that number is what both classes store in m_ReverbPreset, so
// moving a row would change the sound of saved data. The environment column runs one behind the
// index: row 0 holds -1, row 26 holds 25.
const PresetRow kPresets[27] = {
    {-1, 1, -10000, -10000, 1, 1, -2602, 0.007f, 200, 0.011f, 0.25f, 0, 0, 0, 831},
    {0, 1, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 0.25f, 0, 100, 100, 63},
    {1, 1, -1000, -6000, 0.17f, 0.1f, -1204, 0.001f, 207, 0.002f, 0.25f, 0, 100, 100, 63},
    {2, 1, -1000, -454, 0.4f, 0.83f, -1646, 0.002f, 53, 0.003f, 0.25f, 0, 100, 100, 63},
    {3, 1, -1000, -1200, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 0.25f, 0, 100, 60, 63},
    {4, 1, -1000, -6000, 0.5f, 0.1f, -1376, 0.003f, -1104, 0.004f, 0.25f, 0, 100, 100, 63},
    {5, 1, -1000, -300, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 0.25f, 0, 100, 100, 63},
    {6, 1, -1000, -476, 4.32f, 0.59f, -789, 0.02f, -289, 0.03f, 0.25f, 0, 100, 100, 63},
    {7, 1, -1000, -500, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 0.25f, 0, 100, 100, 63},
    {8, 1, -1000, 0, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 0.25f, 0, 100, 100, 31},
    {9, 1, -1000, -698, 7.24f, 0.33f, -1166, 0.02f, 16, 0.03f, 0.25f, 0, 100, 100, 63},
    {10, 1, -1000, -1000, 10.05f, 0.23f, -602, 0.02f, 198, 0.03f, 0.25f, 0, 100, 100, 63},
    {11, 1, -1000, -4000, 0.3f, 0.1f, -1831, 0.002f, -1630, 0.03f, 0.25f, 0, 100, 100, 63},
    {12, 1, -1000, -300, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 0.25f, 0, 100, 100, 63},
    {13, 1, -1000, -237, 2.7f, 0.79f, -1214, 0.013f, 395, 0.02f, 0.25f, 0, 100, 100, 63},
    {14, 0.3f, -1000, -270, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 0.25f, 0, 100, 100, 63},
    {15, 0.3f, -1000, -3300, 1.49f, 0.54f, -2560, 0.162f, -229, 0.088f, 0.25f, 0, 79, 100, 63},
    {16, 0.5f, -1000, -800, 1.49f, 0.67f, -2273, 0.007f, -1691, 0.011f, 0.25f, 0, 50, 100, 63},
    {17, 0.27f, -1000, -2500, 1.49f, 0.21f, -2780, 0.3f, -1434, 0.1f, 0.25f, 0, 27, 100, 31},
    {18, 1, -1000, -1000, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 0.25f, 0, 100, 100, 63},
    {19, 0.21f, -1000, -2000, 1.49f, 0.5f, -2466, 0.179f, -1926, 0.1f, 0.25f, 0, 21, 100, 63},
    {20, 1, -1000, 0, 1.65f, 1.5f, -1363, 0.008f, -1153, 0.012f, 0.25f, 0, 100, 100, 31},
    {21, 0.8f, -1000, -1000, 2.81f, 0.14f, 429, 0.014f, 1023, 0.021f, 0.25f, 0, 80, 60, 63},
    {22, 1, -1000, -4000, 1.49f, 0.1f, -449, 0.007f, 1700, 0.011f, 1.18f, 0.348f, 100, 100, 63},
    {23, 0.5f, -1000, 0, 8.39f, 1.39f, -115, 0.002f, 985, 0.03f, 0.25f, 0, 100, 100, 31},
    {24, 0.6f, -1000, -400, 17.23f, 0.56f, -1713, 0.02f, -613, 0.03f, 0.25f, 0.31f, 100, 100, 31},
    {25, 0.5f, -1000, -151, 7.56f, 0.91f, -626, 0.02f, 774, 0.03f, 0.25f, 0, 100, 100, 31},
};

// Limits v to the range from lo to hi, both ends included. All three arguments must have one type
// for T to be deduced, which is why int fields are given -10000 and float fields -10000.0f.
template <class T> T ClampReverb(T v, T lo, T hi)
{
    return std::min(std::max(v, lo), hi);
}

// True when there is no manager, audio is disabled or the kit system does not exist. The tests run
// left to right, so the null check guards the two calls after it, and a false result lets
// AddToManager use the manager and its system without checking again.
bool ReverbAudioOff()
{
    AudioManager* manager = GetAudioManager();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
}
} // namespace

// Expands a table row into the kit's full property struct and reports whether the index had a row.
// On false, out is left untouched, so callers must not read it: both TakePreset methods and
// GetReverbProperties test the result first.
bool GetReverbPreset(int preset, AudioKit::ReverbProperties& out)
{
    if (preset < 0 || preset > 26)
        return false;
    const PresetRow& row = kPresets[preset];
    // The values are positional and must follow the member order of AudioKit::ReverbProperties.
    // The literals are shared by all rows, among them a low-frequency room level of 0, a high
    // reference of 5000 and a low reference of 250. Preset 1, for instance, gives room -1000,
    // roomHF -100 and a decay time of 1.49.
    out = AudioKit::ReverbProperties{0,
                                     row.environment,
                                     row.environmentDiffusion,
                                     row.room,
                                     row.roomHF,
                                     0,
                                     row.decayTime,
                                     row.decayHFRatio,
                                     1.0f,
                                     row.reflections,
                                     row.reflectionsDelay,
                                     row.reverb,
                                     row.reverbDelay,
                                     row.modulationTime,
                                     row.modulationDepth,
                                     5000.0f,
                                     250.0f,
                                     row.diffusion,
                                     row.density,
                                     row.flags};
    return true;
}

// AudioReverbZone -------------------------------------------------------------------------

AudioReverbZone::AudioReverbZone(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Node.owner = this;
    // The settings have no initializers in the class, so Reset gives them their first values.
    AudioReverbZone::Reset();
}

AudioReverbZone::~AudioReverbZone()
{
    // MainThreadCleanup does the same two steps. ReleaseReverb does nothing the second time
    // because it nulls the pointer, and the node must leave its list before its memory goes away,
    // or the list would keep a dangling link.
    m_Node.RemoveFromList();
    ReleaseReverb();
}

template <class TransferFunction> void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)

void AudioReverbZone::TakePreset(int preset)
{
    AudioKit::ReverbProperties p;
    if (GetReverbPreset(preset, p))
    {
        m_Room = p.room;
        m_RoomHF = p.roomHF;
        m_RoomLF = p.roomLF;
        m_DecayTime = p.decayTime;
        m_DecayHFRatio = p.decayHFRatio;
        m_Reflections = p.reflections;
        m_ReflectionsDelay = p.reflectionsDelay;
        m_Reverb = p.reverb;
        m_ReverbDelay = p.reverbDelay;
        m_HFReference = p.hfReference;
        m_LFReference = p.lfReference;
        m_Diffusion = p.diffusion;
        m_Density = p.density;
    }
    m_RoomRolloffFactor = 0.0f;
}

void AudioReverbZone::Reset()
{
    Behaviour::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    // The index and the copied values have to agree, so TakePreset(1) follows at once;
    // AwakeFromLoad restores the same agreement after a load.
    m_ReverbPreset = 1;
    TakePreset(1);
}

void AudioReverbZone::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // The minimum is settled first because the maximum is then raised to it. A minimum of 20 with
    // a maximum of 15 ends as 20 and 20; -3 and -5 end as 0 and 0.
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    m_Room = ClampReverb(m_Room, -10000, 0);
    m_RoomHF = ClampReverb(m_RoomHF, -10000, 0);
    m_DecayTime = ClampReverb(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = ClampReverb(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = ClampReverb(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = ClampReverb(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = ClampReverb(m_Reverb, -10000, 2000);
    m_ReverbDelay = ClampReverb(m_ReverbDelay, 0.0f, 0.1f);
    m_HFReference = ClampReverb(m_HFReference, 1000.0f, 20000.0f);
    m_RoomRolloffFactor = ClampReverb(m_RoomRolloffFactor, 0.0f, 10.0f);
    m_Diffusion = ClampReverb(m_Diffusion, 0.0f, 100.0f);
    m_Density = ClampReverb(m_Density, 0.0f, 100.0f);
    m_LFReference = ClampReverb(m_LFReference, 20.0f, 1000.0f);
    m_RoomLF = ClampReverb(m_RoomLF, -10000, 0);
}

// Looks the preset up directly and not through the copied fields; an index with no row yields the
// zone's own values. There is a result for any index, so ApplyProperties can pass m_ReverbPreset
// as it stands.
AudioKit::ReverbProperties AudioReverbZone::GetReverbProperties(int preset) const
{
    AudioKit::ReverbProperties p;
    if (GetReverbPreset(preset, p))
        return p;
    // The members that have no field in the zone take the values of preset row 0: environment -1,
    // environment diffusion 1, modulation time 0.25, modulation depth 0 and flags 831.
    // m_RoomRolloffFactor has no place in this struct and is not sent.
    return AudioKit::ReverbProperties{0,
                                      -1,
                                      1.0f,
                                      m_Room,
                                      m_RoomHF,
                                      m_RoomLF,
                                      m_DecayTime,
                                      m_DecayHFRatio,
                                      1.0f,
                                      m_Reflections,
                                      m_ReflectionsDelay,
                                      m_Reverb,
                                      m_ReverbDelay,
                                      0.25f,
                                      0.0f,
                                      m_HFReference,
                                      m_LFReference,
                                      m_Diffusion,
                                      m_Density,
                                      831};
}

void AudioReverbZone::ApplyProperties()
{
    // Without a kit reverb there is nothing to update. The distance setters and AwakeFromLoad can
    // thus run before AddToManager, which calls this method again once the reverb exists.
    if (m_KitReverb == nullptr)
        return;
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const AudioKit::Vector kitPosition = {position.x, position.y, position.z};
    SOUND_CHECK(m_KitReverb->set3DAttributes(&kitPosition, m_MinDistance, m_MaxDistance));
    const AudioKit::ReverbProperties properties = GetReverbProperties(m_ReverbPreset);
    SOUND_CHECK(m_KitReverb->setProperties(&properties));
}

void AudioReverbZone::AddToManager()
{
    if (ReverbAudioOff())
        return;
    AudioManager* manager = GetAudioManager();
    AudioKit::System* system = manager->GetFMODSystem();
    // The kit reverb outlives RemoveFromManager, so it is created only when none is held; a zone
    // that is added again just gets it reactivated.
    if (m_KitReverb == nullptr)
    {
        const AudioKit::Result result = system->createReverb(&m_KitReverb);
        if (result != AudioKit::kResultOK)
        {
            ErrorStringObject(AudioKit::ResultText(result), GetInstanceID());
            // After a failed creation the zone still joins the manager below, but Update and
            // ApplyProperties return early, and the next AddToManager tries again.
            m_KitReverb = nullptr;
        }
    }
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(true);
    ApplyProperties();
    SOUND_CHECK(system->update());
    manager->AddReverbZone(*this);
}

void AudioReverbZone::RemoveFromManager()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(false);
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveReverbZone(*this);
}

void AudioReverbZone::Update()
{
    if (ReverbAudioOff() || m_KitReverb == nullptr)
        return;
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const AudioKit::Vector kitPosition = {position.x, position.y, position.z};
    SOUND_CHECK(m_KitReverb->set3DAttributes(&kitPosition, m_MinDistance, m_MaxDistance));
}

void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // A preset with a row overrides the values just loaded, so the stored numbers count only for
    // an index outside 0 to 26. The kit is told afterwards, once the fields are final.
    TakePreset(m_ReverbPreset);
    ApplyProperties();
}

void AudioReverbZone::MainThreadCleanup()
{
    ReleaseReverb();
    m_Node.RemoveFromList();
    Behaviour::MainThreadCleanup();
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->release();
    m_KitReverb = nullptr;
}

void AudioReverbZone::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    // CheckConsistency may move the other distance as well: with the defaults 10 and 15, a new
    // minimum of 20 lifts the maximum to 20. It has to run before ApplyProperties, which sends
    // both distances to the kit.
    CheckConsistency();
    ApplyProperties();
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    CheckConsistency();
    ApplyProperties();
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    TakePreset(preset);
}

// AudioReverbFilter -----------------------------------------------------------------------

AudioReverbFilter::AudioReverbFilter(MemLabelId label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_UnitType = AudioKit::kDSPTypeSFXReverb;
    SetEnabled(true);
    AudioReverbFilter::Reset();
}

AudioReverbFilter::~AudioReverbFilter() = default;

template <class TransferFunction> void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioReverbFilter)

void AudioReverbFilter::Reset()
{
    m_DryLevel = m_Room = m_RoomHF = m_ReverbLevel = m_RoomLF = m_ReflectionsDelay = 0.0f;
    m_RoomRolloff = 10.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_LFReference = 250.0f;
    // Index 27 has no row, so a new filter uses the values set above and TakePreset leaves them
    // alone.
    m_ReverbPreset = 27;
}

void AudioReverbFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    m_DryLevel = ClampReverb(m_DryLevel, -10000.0f, 0.0f);
    m_Room = ClampReverb(m_Room, -10000.0f, 0.0f);
    m_RoomHF = ClampReverb(m_RoomHF, -10000.0f, 0.0f);
    m_RoomRolloff = ClampReverb(m_RoomRolloff, 0.0f, 10.0f);
    m_DecayTime = ClampReverb(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = ClampReverb(m_DecayHFRatio, 0.1f, 2.0f);
    m_ReflectionsLevel = ClampReverb(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = ClampReverb(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = ClampReverb(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = ClampReverb(m_Diffusion, 0.0f, 100.0f);
    m_Density = ClampReverb(m_Density, 0.0f, 100.0f);
    m_HFReference = ClampReverb(m_HFReference, 20.0f, 20000.0f);
    m_RoomLF = ClampReverb(m_RoomLF, -10000.0f, 0.0f);
    m_LFReference = ClampReverb(m_LFReference, 20.0f, 10000.0f);
}

// Copies the row of m_ReverbPreset into the fields, turning the int levels into floats. It runs on
// each Update, so while an index from 0 to 26 is set, values written by hand to these fields last
// only until the next Update.
void AudioReverbFilter::TakePreset()
{
    AudioKit::ReverbProperties p;
    if (m_ReverbPreset >= 27 || !GetReverbPreset(m_ReverbPreset, p))
        return;
    m_Room = float(p.room);
    m_RoomHF = float(p.roomHF);
    m_DecayTime = p.decayTime;
    m_DecayHFRatio = p.decayHFRatio;
    m_ReflectionsLevel = float(p.reflections);
    m_ReverbLevel = float(p.reverb);
    m_ReverbDelay = p.reverbDelay;
    m_Diffusion = p.diffusion;
    m_Density = p.density;
    m_HFReference = p.hfReference;
    m_RoomLF = float(p.roomLF);
    m_LFReference = p.lfReference;
}

void AudioReverbFilter::Update()
{
    TakePreset();
    if (m_DSP == nullptr)
        return;
    // The position in this array is the parameter index given to the unit, so the order differs
    // from the field order in the class: m_ReflectionsDelay is number 6, before m_ReverbLevel at
    // 7. m_RoomRolloff is not among the 14 values. Adding a value means changing the loop bound as
    // well.
    const float values[] = {
        m_DryLevel,         m_Room,        m_RoomHF,      m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel,
        m_ReflectionsDelay, m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density,      m_HFReference,
        m_RoomLF,           m_LFReference};
    for (int i = 0; i < 14; ++i)
        SetUnitParameter(i, values[i]);
}

void AudioReverbFilter::SetReverbPreset(int preset)
{
    // Any index is stored as it is. Update is called at once, so the new values reach an existing
    // unit without waiting for the next frame.
    m_ReverbPreset = preset;
    Update();
}
