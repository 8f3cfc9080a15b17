/*
 * Plays an audio clip or a script filter for a game object, and carries the listener that hears
 * it. A source keeps one main channel and a list of one-shots; they run through its dry group,
 * then its wet group with the filter units, then a mixer group or one of the manager's groups.
 * Setters store a value and push it to the live channels, and ApplyParameters sends the stored
 * values to new ones. Update or FixedUpdate, as the velocity mode decides, sends position,
 * velocity and curve values. Groups must exist before channels are routed, and RemoveFromManager
 * releases them last.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/MoviePlayback.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioPluginEffect.h"
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const kSourceFile = "Runtime/Audio/AudioSource";
// Expands to one expression, so it can stand as the body of an if or else without braces. The call
// is evaluated once; its text and line number go along for the report.
#define SOURCE_CHECK(call) CheckFMODCall((call), kSourceFile, __LINE__, #call)
const ClassIDType kRigidbodyClassID = 54;

float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

AudioKit::Vector ToKit(const Vector3f& v)
{
    return AudioKit::Vector{v.x, v.y, v.z};
}

void SetSingleKey(AnimationCurve& curve, float value)
{
    // A curve with one key is a constant: EvaluateCurve returns that key's value without looking
    // at the distance. The setters for blend, spread and reverb mix use this to replace a whole
    // curve by a number.
    curve.GetKeys().clear();
    curve.AddKey(KeyframeFloat(0.0f, value));
}

// Clamps a one-key curve's value; an empty one becomes one key of `emptyValue`.
void FixCurve(AnimationCurve& curve, float emptyValue, float hi)
{
    if (curve.GetKeyCount() == 0)
        SetSingleKey(curve, emptyValue);
    else if (curve.GetKeyCount() == 1)
    {
        // The key is changed in place through a reference, so the curve has to be told to drop its
        // cached values. Curves with two or more keys pass through unchanged; Update3DOf clamps
        // what it evaluates from the blend, spread and mix curves.
        curve.GetKey(0).value = Clamp(curve.GetKey(0).value, 0.0f, hi);
        curve.InvalidateCache();
    }
}

AudioManager* ActiveAudio()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr ? manager
                                                                                                    : nullptr;
}
} // namespace

// AudioBehaviour ------------------------------------------------------------------------

AudioBehaviour::AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    SetEnabled(true);
}

AudioBehaviour::~AudioBehaviour() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioBehaviour)

int GetAutomaticVelocityUpdateMode(Zelva::GameObject* gameObject)
{
    // The answer is 1 (move with the physics step) if the object or any ancestor has a rigidbody,
    // otherwise 2 (move with the frame). Callers hold 0 for undecided and store the answer on an
    // update, so a rigidbody added later is not noticed while that value stays.
    if (gameObject == nullptr)
        return 2;
    for (Transform* transform = gameObject->QueryComponentTransform(); transform != nullptr;
         transform = transform->GetParent())
        if (transform->GetGameObject().QueryComponentImplementation(kRigidbodyClassID) != nullptr)
            return 1;
    return 2;
}

// AudioListener -------------------------------------------------------------------------

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_ListenerMatrix.SetIdentity();
    m_Node.owner = this;
}

AudioListener::~AudioListener() = default;

void AudioListener::MainThreadCleanup()
{
    m_Node.RemoveFromList();
    AudioBehaviour::MainThreadCleanup();
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

Vector3f AudioListener::GetPosition() const
{
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void AudioListener::Update()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(GetGameObjectPtr());
    // Together with FixedUpdate this covers each mode once: 2 moves the listener here, 1 moves it
    // there. Moving it in both would split its motion between two calls and distort the velocity.
    if (m_VelocityUpdateMode == 2)
        Update3DAttributes();
}

void AudioListener::FixedUpdate()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(GetGameObjectPtr());
    if (m_VelocityUpdateMode == 1)
        Update3DAttributes();
}

void AudioListener::Update3DAttributes()
{
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_ListenerMatrix = transform->GetWorldToLocalMatrix();
    TimeManager* time = GetTimeManager();
    // Velocity is the distance since the last call times the inverse delta time: 0.5 units at an
    // inverse delta of 50 give 25 units per second. Without a time manager it is zero.
    const double inverseDelta = time != nullptr ? double(time->GetInvDeltaTime()) : 0.0;
    const Vector3f velocity(float(double(position.x - m_LastPosition.x) * inverseDelta),
                            float(double(position.y - m_LastPosition.y) * inverseDelta),
                            float(double(position.z - m_LastPosition.z) * inverseDelta));
    auto direction = [&](const Vector3f& axis)
    {
        Vector3f d = transform->TransformDirection(axis);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A vector too short to normalize is sent as zero, since dividing by its length could give
        // infinities or NaN.
        return length < 1e-5f ? Vector3f(0.0f, 0.0f, 0.0f)
                              : Vector3f(d.x / length, d.y / length, d.z / length);
    };
    const Vector3f forward = direction(Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f up = direction(Vector3f(0.0f, 1.0f, 0.0f));
    if (AudioManager* manager = GetAudioManager())
        manager->UpdateListenerAttributes(ToKit(position), ToKit(velocity), ToKit(forward), ToKit(up));
    m_LastPosition = position;
}

void AudioListener::AddToManager()
{
    // Starting from the current position makes the first velocity zero. Otherwise the listener
    // would seem to have jumped here from its old place within one step.
    m_LastPosition = GetPosition();
    if (AudioManager* manager = GetAudioManager())
        manager->AddAudioListener(*this);
    ApplyFilters();
    Update3DAttributes();
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManager();
    AudioKit::ChannelGroup* group = manager != nullptr ? manager->GetChannelGroup_FX_IgnoreVolume() : nullptr;
    if (group == nullptr || GetGameObjectPtr() == nullptr)
        return;
    std::vector<AudioKit::DSP*> units;
    CollectFilterDSPs(GetGameObject(), true, units);
    for (AudioKit::DSP* dsp : units)
    {
        // A script filter an audio source took first stays with it.
        void* data = nullptr;
        dsp->getUserData(&data);
        if (AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(data))
        {
            if (filter->GetPlayingSource() != nullptr)
                continue;
            filter->SetPlayingListener(this);
        }
        // The unit leaves the chain it may be in before it joins this one, so running the method
        // again moves units instead of connecting them twice.
        CheckFMODCall(dsp->remove(), "Runtime/Audio/AudioListener", __LINE__, "dsp->remove()");
        CheckFMODCall(group->addDSP(dsp, 0), "Runtime/Audio/AudioListener", __LINE__,
                      "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilters()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    for (int i = 0; i < GetGameObject().GetComponentCount(); ++i)
        if (AudioFilter* filter =
                dynamic_zelva_object_cast<AudioFilter>(GetGameObject().GetComponentPtrAtIndex(i)))
            filter->ReleaseDSP();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveAudioListener(*this);
    m_Node.RemoveFromList();
}

// AudioSource: data ---------------------------------------------------------------------

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    // The list is circular: it is empty when the root's next element is the root itself, a test
    // that several methods below make.
    m_OneShots.InitializeAsRoot();
    m_ScheduledNode.owner = this;
    m_SourceNode.owner = this;
}

// Everything that reaches the sound layer or the audio manager's lists was let go of in
// MainThreadCleanup; the members that remain are the source's own.
AudioSource::~AudioSource() = default;

void AudioSource::MainThreadCleanup()
{
    m_ScheduledNode.RemoveFromList();
    m_SourceNode.RemoveFromList();
    // The owner is cleared before the handle is let go, so that a channel still known to the kit
    // cannot lead RolloffCallback back to a source that is going away; with no owner the callback
    // answers 1.
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->SetOwner(nullptr);
    m_Channel.Release();
    // Takes the first entry until none is left. The node has to be unlinked before the delete,
    // both to make the loop advance and to keep the root from pointing at freed memory.
    while (m_OneShots.GetNext() != &m_OneShots)
    {
        OneShot* oneShot = static_cast<OneShot*>(static_cast<AudioListNode*>(m_OneShots.GetNext())->owner);
        if (SoundChannelInstance* channel = oneShot->channel.GetInstance())
            channel->SetOwner(nullptr);
        oneShot->node.RemoveFromList();
        delete oneShot;
    }
    AudioBehaviour::MainThreadCleanup();
}

template <class TransferFunction> void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Loaded data may change any 3D setting, and a new count makes IsStill3D fail, so the next
    // update is a full one.
    if (transfer.IsReading())
        ++m_3DSettings;
    transfer.SetVersion(kSerializedVersion);
    // Version 1 has its own shorter layout and ends here. The volume must be read before the
    // conversion, which works it into the curve, and mode 2 makes GetAttenuation use that curve.
    // The maximum distance is not in this layout, so the conversion takes the value the field
    // already has.
    if (transfer.IsOldVersion(1))
    {
        float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
        transfer.Transfer(m_AudioClip, "m_audioClip");
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(m_Loop, "Loop");
        ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
        m_RolloffMode = 2;
        m_Legacy2DConversionPending = true;
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    // In version 2 these curves held real distances as key times; now they run from 0 to 1. With a
    // maximum of 500, a key at 250 moves to 0.5. The step depends on the maximum having been read
    // above.
    if (transfer.IsOldVersion(2) && m_MaxDistance > 0.0f)
        for (AnimationCurve* curve : {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
            ScaleCurveTime(*curve, 1.0f / m_MaxDistance);
    // The change depends on the clip, so it is only noted here and carried out by
    // CheckConsistency.
    if (transfer.IsVersionSmallerOrEqual(3) && transfer.IsReading())
        m_Legacy2DConversionPending = true;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    m_Pitch = m_Volume = m_DopplerLevel = m_MinDistance = 1.0f;
    m_RolloffMode = 0;
    m_Loop = m_Mute = m_Spatialize = m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_IgnoreListenerPause = false;
    m_Priority = 128;
    m_Pan2D = 0.0f;
    m_MaxDistance = 500.0f;
    m_PlayOnAwake = true;
    // Emptied curves are given their defaults by CheckConsistency: a rolloff from 1 down to 0, no
    // spatial blend, no spread and a reverb mix of 1.
    for (AnimationCurve* curve :
         {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
        curve->GetKeys().clear();
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    ++m_3DSettings; // after a load or a reset: any setting may have changed
    m_Volume = Clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::min(std::max(m_Priority, 0), 256);
    m_Pitch = Clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = Clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // The small margin keeps the range between the two distances above zero for small values. At
    // large ones it is lost in float rounding, so GetAttenuation checks the range again.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 0.000001f);
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(KeyframeFloat(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(KeyframeFloat(1.0f, 0.0f));
    }
    else if (m_RolloffCustomCurve.GetKeyCount() == 1)
        FixCurve(m_RolloffCustomCurve, 1.0f, 1.0f);
    FixCurve(m_PanLevelCustomCurve, 0.0f, 1.0f);
    FixCurve(m_SpreadCustomCurve, 0.0f, 1.0f);
    FixCurve(m_ReverbZoneMixCustomCurve, 1.0f, 1.1f);
    // Runs after FixCurve, because an empty blend curve has one key only from then on. For a clip
    // not marked as 3D, the blend and the reverb mix become 0. The flag is cleared in any case, so
    // this happens once per load, and a source with no clip keeps its curves.
    if (m_Legacy2DConversionPending)
    {
        m_Legacy2DConversionPending = false;
        AudioClip* clip = m_AudioClip;
        if (clip != nullptr && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
        {
            SetSingleKey(m_PanLevelCustomCurve, 0.0f);
            SetSingleKey(m_ReverbZoneMixCustomCurve, 0.0f);
        }
    }
}

void AudioSource::ConvertLegacyRolloff(float factor, float minVolume, float maxVolume)
{
    const float volume = m_Volume;
    const float maxDistance = m_MaxDistance;
    auto value = [&](float d)
    {
        // The old gain is 1 / (1 + (d - 1) * factor), scaled by the volume and held between the
        // two limits. A factor of 0.1 at distance 11 gives 1 / 2. Close to the source a large
        // factor can make the denominator zero or negative (factor 2 at 0.25 gives -0.5), and the
        // gain is then 1.
        const float denominator = (d - 1.0f) * factor + 1.0f;
        const float g = denominator > 0.0f ? 1.0f / denominator : 1.0f;
        return std::max(std::min(volume * g, maxVolume), minVolume);
    };
    m_RolloffCustomCurve.GetKeys().clear();
    m_RolloffCustomCurve.AddKey(KeyframeFloat(0.0f, value(0.0f)));
    if (maxDistance > 0.1f)
        for (float d = 0.1f; d < maxDistance; d *= 2.0f)
        {
            // Distances double from 0.1, which puts most keys near the source, where the curve
            // bends hardest; a maximum of 500 gives 13 of them, the last at 409.6. The slopes on
            // both sides come from points a tenth of the distance away.
            KeyframeFloat key(d, value(d));
            key.inSlope = (value(d) - value(d - d / 10.0f)) / (d / 10.0f);
            key.outSlope = (value(d + d / 10.0f) - value(d)) / (d / 10.0f);
            m_RolloffCustomCurve.AddKey(key);
        }
    m_RolloffCustomCurve.AddKey(KeyframeFloat(maxDistance, value(maxDistance)));
    // Done last, since value() works in real distances while the stored curve runs from 0 to 1.
    if (maxDistance > 0.0f)
        ScaleCurveTime(m_RolloffCustomCurve, 1.0f / maxDistance);
}

const AnimationCurve& AudioSource::GetCurve(CurveType type) const
{
    switch (type)
    {
    case kRolloffCurve:
        return m_RolloffCustomCurve;
    case kSpatialBlendCurve:
        return m_PanLevelCustomCurve;
    case kReverbZoneMixCurve:
        return m_ReverbZoneMixCustomCurve;
    default:
        return m_SpreadCustomCurve;
    }
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    if (static_cast<AudioClip*>(m_AudioClip) == clip)
        return;
    // Playback of the old clip ends first, one-shots included. Setting the same clip again returns
    // above and leaves the sound running.
    Stop(true);
    m_AudioClip.SetInstanceID(clip != nullptr ? clip->GetInstanceID() : 0);
}

bool AudioSource::IsEnabledAndActive() const
{
    return GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

int AudioSource::GetOneShotCount() const
{
    int count = 0;
    for (const ListElement* node = m_OneShots.GetNext(); node != &m_OneShots; node = node->GetNext())
        ++count;
    return count;
}

void AudioSource::ForEachChannel(void (*f)(SoundChannelInstance&, AudioSource&))
{
    // f is a plain function pointer, so the lambdas passed to it cannot capture. What they need
    // must be readable from the source, which is why PushVolume puts its result in m_ChannelVolume
    // first. Entries without a channel instance are skipped.
    ForEachInAudioList<OneShot>(m_OneShots,
                                [&](OneShot* oneShot)
                                {
                                    if (SoundChannelInstance* channel = oneShot->channel.GetInstance())
                                        f(*channel, *this);
                                });
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        f(*channel, *this);
}

// AudioSource: groups and parameters ----------------------------------------------------

void AudioSource::CreateGroups()
{
    AudioManager* manager = ActiveAudio();
    if (manager == nullptr)
        return;
    AudioKit::System* system = manager->GetFMODSystem();
    // Each group is made only if it is missing, so Play and PlayOneShot can call this every time.
    // The steps after it need the groups: the spatializer unit goes into the dry group, and
    // routing returns early unless both exist.
    if (m_DryGroup == nullptr)
        SOURCE_CHECK(system->createChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (m_WetGroup == nullptr)
        SOURCE_CHECK(system->createChannelGroup("ASrcWetGroup", &m_WetGroup));
    SetupSpatializer();
    ApplyOutputRouting();
    UpdateAll3D();
}

AudioKit::ChannelGroup* AudioSource::GetTargetGroup() const
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return nullptr;
    // A mixer group has priority, and the two listener flags then have no effect. If the mixer
    // cannot supply a channel group, the choice falls to one of four manager groups:
    // m_BypassListenerEffects picks FX or NoFX, m_IgnoreListenerVolume picks the volume half.
    if (AudioMixerGroup* group = dynamic_zelva_object_cast<AudioMixerGroup>(m_OutputAudioMixerGroup))
        if (AudioMixer* mixer = group->GetAudioMixer())
            if (AudioKit::ChannelGroup* mixed = mixer->GetGroupChannelGroup(group->GetGroupID()))
                return mixed;
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                      : manager->GetChannelGroup_NoFX_UseVolume();
    return m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                  : manager->GetChannelGroup_FX_UseVolume();
}

void AudioSource::WakeOutputMixer()
{
    if (AudioMixerGroup* group = dynamic_zelva_object_cast<AudioMixerGroup>(m_OutputAudioMixerGroup))
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->WakeUp();
}

void AudioSource::SetOutputAudioMixerGroup(AudioMixerGroup* group)
{
    m_OutputAudioMixerGroup = group;
    ApplyOutputRouting();
}

void AudioSource::ApplyOutputRouting()
{
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    AudioKit::ChannelGroup* target = GetTargetGroup();
    if (target == nullptr)
        return;
    AudioKit::ChannelGroup* parent = nullptr;
    // The normal route is dry group into wet group into target. With bypassed effects the dry
    // group hangs directly under the target, so the wet group and its units are passed by. Groups
    // are moved only when their parent differs, so repeated calls leave a correct route alone.
    if (m_BypassEffects)
    {
        m_DryGroup->getParentGroup(&parent);
        if (parent != target)
            SOURCE_CHECK(target->addGroup(m_DryGroup));
        SwitchFilters();
        return;
    }
    m_DryGroup->getParentGroup(&parent);
    if (parent != m_WetGroup)
        SOURCE_CHECK(m_WetGroup->addGroup(m_DryGroup));
    // Cleared so that a failed query cannot leave the dry group's parent in place for the next
    // test.
    parent = nullptr;
    m_WetGroup->getParentGroup(&parent);
    if (parent != target)
        SOURCE_CHECK(target->addGroup(m_WetGroup));
    SwitchFilters();
}

void AudioSource::SwitchFilters()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    std::vector<AudioKit::DSP*> units;
    CollectFilterDSPs(GetGameObject(), true, units);
    // Only the active state changes here; the units stay connected, so switching the bypass off
    // needs no rebuilding.
    for (AudioKit::DSP* unit : units)
        SOURCE_CHECK(unit->setActive(!m_BypassEffects));
}

namespace
{
void AudioSourceDidAddComponentHandler(void* receiver, int, MessageData&)
{
    // Runs when the game object gains a component. If that is a filter, its unit joins the wet
    // group now, so it takes effect without a new Play.
    static_cast<AudioSource*>(receiver)->AssignFilterDSPs();
}
} // namespace

void AudioSource::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(GetClassIDStatic(), kDidAddComponent,
                                              &AudioSourceDidAddComponentHandler, 0);
}

void AudioSource::AssignFilterDSPs()
{
    if (m_WetGroup == nullptr || GetGameObjectPtr() == nullptr)
        return;
    std::vector<AudioKit::DSP*> units;
    CollectFilterDSPs(GetGameObject(), true, units);
    for (AudioKit::DSP* unit : units)
    {
        // This unit is the sound generator of the main channel. Moving it into the wet group would
        // take it away from the channel that plays it.
        if (unit == m_PlayingScriptFilterDSP)
            continue;
        SOURCE_CHECK(unit->remove());
        SOURCE_CHECK(m_WetGroup->addDSP(unit, nullptr));
    }
}

// Sends the stored settings to the live channels, mostly by calling each setter with its own
// field. The minimum distance goes before the maximum, because SetMaxDistance raises its value to
// m_MinDistance.
void AudioSource::ApplyParameters()
{
    ApplyOutputRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    m_Pan2D = Clamp(m_Pan2D, -1.0f, 1.0f);
    UpdateAll3D();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    if (m_Spatialize != (m_SpatializerDSP != nullptr))
        SetupSpatializer();
}

void AudioSource::SetPitch(float pitch)
{
    // Refused values leave m_Pitch as it was, so an infinity or a NaN reaches neither the channels
    // nor the stored state.
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!",
                            GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!",
                            GetInstanceID());
        return;
    }
    AudioClip* clip = m_AudioClip;
    // A negative pitch is turned down for a clip that has both a compression format and a load
    // type other than 0; with either at 0, or with no clip, it passes.
    if (pitch < 0.0f && clip != nullptr && clip->GetCompressionFormat() != 0 && clip->m_LoadType != 0)
    {
        WarningStringObject(
            "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
            "supported for AudioClips which are stored in an uncompressed format or will be "
            "decompressed at load time.",
            GetInstanceID());
        return;
    }
    m_Pitch = pitch;
    ForEachChannel(
        [](SoundChannelInstance& channel, AudioSource& source)
        {
            channel.SetPitch(source.m_Pitch);
            channel.UpdatePitch();
        });
}

void AudioSource::PushVolume()
{
    // With a spatializer the kit does not attenuate: the volume carries the attenuation.
    float volume = m_Volume;
    // Blends between no attenuation and the full one. With volume 0.8, attenuation 0.5 and blend
    // 0.5 the result is (-0.5 * 0.5 + 1) * 0.8 = 0.6.
    if (m_SpatializerData != nullptr)
        volume = ((GetAttenuation() - 1.0f) * m_SpatializerData->spatialBlend + 1.0f) * m_Volume;
    m_ChannelVolume = volume;
    ForEachChannel(
        [](SoundChannelInstance& channel, AudioSource& source)
        {
            channel.SetVolume(source.m_ChannelVolume);
            channel.RefreshVolume();
        });
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = Clamp(volume, 0.0f, 1.0f);
    PushVolume();
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // One-shots are told not to loop whatever the argument, so a looping source does not repeat
    // them.
    ForEachInAudioList<OneShot>(m_OneShots,
                                [](OneShot* oneShot)
                                {
                                    if (SoundChannelInstance* channel = oneShot->channel.GetInstance())
                                        channel->SetLoop(false);
                                });
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->SetLoop(loop);
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([](SoundChannelInstance& channel, AudioSource& source)
                   { channel.setMute(source.m_Mute); });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::min(std::max(priority, 0), 256);
    ForEachChannel([](SoundChannelInstance& channel, AudioSource& source)
                   { channel.setPriority(source.m_Priority); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = Clamp(level, 0.0f, 5.0f);
    ForEachChannel([](SoundChannelInstance& channel, AudioSource& source)
                   { channel.set3DDopplerLevel(source.m_DopplerLevel); });
}

void AudioSource::SetMinDistance(float distance)
{
    // Both distance setters raise the count, since neither starts a 3D pass itself; the next
    // update then fails the IsStill3D test and evaluates the curves anew.
    ++m_3DSettings;
    m_MinDistance = std::max(distance, 0.0f);
    ForEachChannel([](SoundChannelInstance& channel, AudioSource& source)
                   { channel.set3DMinMaxDistance(source.m_MinDistance, source.m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    ++m_3DSettings;
    m_MaxDistance = std::max(distance, m_MinDistance);
    ForEachChannel([](SoundChannelInstance& channel, AudioSource& source)
                   { channel.set3DMinMaxDistance(source.m_MinDistance, source.m_MaxDistance); });
}

void AudioSource::SetPan2D(float pan)
{
    m_Pan2D = Clamp(pan, -1.0f, 1.0f);
    // Called without everyFrame, this skips the IsStill3D test, so the new pan goes out even when
    // nothing has moved. The blend, mix and spread setters rely on the same.
    UpdateAll3D();
}

void AudioSource::SetSpatialBlend(float blend)
{
    SetSingleKey(m_PanLevelCustomCurve, Clamp(blend, 0.0f, 1.0f));
    UpdateAll3D();
}

void AudioSource::SetReverbZoneMix(float mix)
{
    SetSingleKey(m_ReverbZoneMixCustomCurve, Clamp(mix, 0.0f, 1.1f));
    UpdateAll3D();
}

void AudioSource::SetSpread(float degrees)
{
    // Stored as a fraction of the full circle: 90 degrees become 0.25, and Update3DOf multiplies
    // by 360 again.
    SetSingleKey(m_SpreadCustomCurve, Clamp(degrees, 0.0f, 360.0f) / 360.0f);
    UpdateAll3D();
}

void AudioSource::SetCustomCurve(CurveType type, const AnimationCurve& curve)
{
    AnimationCurve& target = const_cast<AnimationCurve&>(GetCurve(type));
    if (target == curve)
        return;
    target = curve;
    ++m_3DSettings;
    if (target.GetKeyCount() > 0)
    {
        // Key times are normalized so that the last key lies at 1: keys at 0, 5 and 20 become 0,
        // 0.25 and 1. A last time of 0 cannot be scaled this way and is left alone.
        const float last = target.GetKey(target.GetKeyCount() - 1).time;
        if (last > 0.0f)
            ScaleCurveTime(target, 1.0f / last);
    }
    if (type != kRolloffCurve)
        return;
    ForEachChannel(
        [](SoundChannelInstance& channel, AudioSource&)
        {
            AudioKit::Vector orientation;
            SOURCE_CHECK(channel.get3DConeOrientation(&orientation));
            SOURCE_CHECK(channel.set3DConeOrientation(&orientation));
        });
}

AnimationCurve* AudioSource::GetCustomCurve(CurveType type) const
{
    // This is a new heap copy that the caller has to delete, with key times as stored, not as real
    // distances.
    return new AnimationCurve(GetCurve(type));
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    ApplyOutputRouting();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    ApplyOutputRouting();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    UpdateAll3D();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    m_IgnoreListenerVolume = ignore;
    ApplyOutputRouting();
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    m_IgnoreListenerPause = ignore;
    UpdatePause();
}

// AudioSource: play, pause, stop --------------------------------------------------------

void AudioSource::Play(double startTime)
{
    AudioManager* manager = ActiveAudio();
    if (manager == nullptr)
        return;
    if (!IsEnabledAndActive())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    // The groups must be there before the channel, which is attached to m_DryGroup right after it
    // is made.
    CreateGroups();
    WakeOutputMixer();
    AudioClip* clip = m_AudioClip;
    if (clip != nullptr && clip->GetLoadState() == 0)
        clip->LoadAudioData();
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
    {
        channel->setChannelGroup(m_DryGroup);
        // A channel paused by this source, or by the listener's or the player's pause (which
        // this source follows), is resumed where it is; only a playing one restarts.
        if (m_Paused || manager->IsAudioPaused(m_IgnoreListenerPause))
        {
            ApplyParameters();
            m_Paused = false;
            UpdatePause();
            return;
        }
        // One-shots play on. With none left, Stop also takes the filter units out of their chain;
        // AssignFilterDSPs below connects them again.
        Stop(false);
    }
    if (clip == nullptr)
    {
        if (!PlayScriptFilter(*manager))
            return;
    }
    else
    {
        m_Channel = clip->CreateChannel(true);
        SoundChannelInstance* made = m_Channel.GetInstance();
        if (made == nullptr)
            return;
        clip->IncrementPlayCount();
        made->SetOwner(this);
        // The audio track of a movie: the movie feeds this channel's sound and follows it.
        if (LegacyClipData* legacy = clip->GetLegacyData())
            if (legacy->m_MoviePlayback != nullptr)
                legacy->m_MoviePlayback->SetAudioChannel(m_Channel);
    }
    SoundChannelInstance* channel = m_Channel.GetInstance();
    channel->setChannelGroup(m_DryGroup);
    AssignFilterDSPs();
    // A new channel knows none of the source's settings, so they are sent before the manager is
    // asked to start it.
    ApplyParameters();
    m_Paused = false;
    // A generator has no sound to position in.
    if (clip != nullptr)
        channel->SetPositionPCM(m_SamplePosition);
    // The start is left to the manager, so this path does not call UpdatePause itself; FinishStart
    // does that after a last 3D pass.
    manager->ScheduleSource(*this, startTime);
}

bool AudioSource::PlayScriptFilter(AudioManager& manager)
{
    std::vector<AudioKit::DSP*> units;
    if (GetGameObjectPtr() != nullptr)
        CollectFilterDSPs(GetGameObject(), true, units);
    if (units.empty())
        return false;
    // Only a script filter's unit carries its filter as user data.
    void* data = nullptr;
    units.front()->getUserData(&data);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(data);
    if (filter == nullptr)
    {
        WarningStringObject(
            Format("Only custom filters can be played. Please add a custom filter or an audioclip to "
                   "the audiosource (%s).",
                   GetGameObject().GetName())
                .c_str(),
            GetInstanceID());
        return false;
    }
    if (filter->GetPlayingListener() != nullptr)
    {
        WarningStringObject(
            "GameObject has both an AudioSource and an AudioListener attached. While built-in "
            "filters like lowpass are instantiated separately, the custom script DSP filter "
            "components may only be used by either the AudioSource or AudioListener at a time. In "
            "this case it was attached to the AudioListener first, so it remains connected to this.",
            GetInstanceID());
        return false;
    }
    filter->SetPlayingSource(this);
    m_PlayingScriptFilterDSP = units.front();
    SOURCE_CHECK(m_PlayingScriptFilterDSP->remove());
    AudioKit::System* system = manager.GetFMODSystem();
    AudioKit::Channel* kitChannel = nullptr;
    const AudioKit::Result result = system->playDSP(m_PlayingScriptFilterDSP, true, &kitChannel);
    if (result == AudioKit::kResultNoFreeChannel)
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
    else if (result != AudioKit::kResultOK || kitChannel == nullptr)
        ErrorStringObject(
            Format("Sound could not be played. FMOD Error: %s", AudioKit::ResultText(result)).c_str(),
            GetInstanceID());
    if (result != AudioKit::kResultOK || kitChannel == nullptr)
        return false;
    SOURCE_CHECK(
        kitChannel->setMode(AudioKit::kModeSoftware | AudioKit::kMode3D | AudioKit::kModeLoopNormal));
    // The generated sound comes without a sample rate of its own, so the channel is set to the
    // rate of the software mixer.
    int rate = 0;
    system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    SOURCE_CHECK(kitChannel->setFrequency(float(rate)));
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel->SetFMODChannel(kitChannel);
    m_Channel->SetOwner(this);
    return true;
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = ActiveAudio();
    if (manager == nullptr)
        return;
    if (!IsEnabledAndActive())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    CreateGroups();
    WakeOutputMixer();
    if (clip.GetLoadState() == 0)
        clip.LoadAudioData();
    OneShot* oneShot = new OneShot();
    oneShot->node.owner = oneShot;
    oneShot->channel = clip.CreateChannel(true);
    SoundChannelInstance* channel = oneShot->channel.GetInstance();
    if (channel == nullptr)
    {
        delete oneShot;
        return;
    }
    clip.IncrementPlayCount();
    channel->SetUseVolumeScale(true);
    // The scale belongs to this channel alone and stays apart from the source's volume, which
    // ApplyParameters sends to all channels below.
    channel->SetVolumeScale(volumeScale);
    channel->UpdateVolume();
    channel->SetLoop(false);
    channel->SetOwner(this);
    AssignFilterDSPs();
    if (m_DryGroup != nullptr)
        channel->setChannelGroup(m_DryGroup);
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform != nullptr)
    {
        const AudioKit::Vector position = ToKit(transform->GetPosition());
        channel->set3DAttributes(&position, nullptr);
    }
    // Has to come before ApplyParameters, which finds one-shots through this list.
    oneShot->node.InsertInList(&m_OneShots);
    ApplyParameters();
    Update3D(oneShot->channel);
    manager->AddAudioSource(*this);
    // The pause flag is shared by the whole source, so a one-shot on a paused source also lifts
    // that pause from the main channel.
    m_Paused = false;
    UpdatePause();
}

void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStartDelay = false;
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
    {
        channel->SetOwner(nullptr);
        channel->Stop();
    }
    m_Channel.Release();
    if (stopOneShots)
    {
        // The channels are collected first and not stopped during the walk, because RemoveChannel
        // deletes entries of this list. The scope closes before the list is tested for leftovers
        // below.
        SoundChannelStopList stops(GetOneShotCount());
        ForEachInAudioList<OneShot>(m_OneShots, [&](OneShot* oneShot) { stops.Add(&oneShot->channel); });
    }
    // Frees the script filter for another player: its unit leaves the chain, and the filter no
    // longer names this source.
    if (m_PlayingScriptFilterDSP != nullptr)
    {
        SOURCE_CHECK(m_PlayingScriptFilterDSP->remove());
        void* data = nullptr;
        m_PlayingScriptFilterDSP->getUserData(&data);
        if (AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(data))
            filter->SetPlayingSource(nullptr);
        m_PlayingScriptFilterDSP = nullptr;
    }
    // One-shots still playing need the filter units and the manager's list, so both stay until a
    // later Stop finds no one-shots.
    if (m_OneShots.GetNext() != &m_OneShots)
        return;
    if (GetGameObjectPtr() != nullptr)
    {
        std::vector<AudioKit::DSP*> units;
        CollectFilterDSPs(GetGameObject(), false, units);
        for (AudioKit::DSP* unit : units)
            SOURCE_CHECK(unit->remove());
    }
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveAudioSource(*this);
}

void AudioSource::RemoveChannel(AudioHandleBlock* block)
{
    if (block == nullptr)
        return;
    // Handles are matched by their block. If it is the main channel's, the source also leaves the
    // schedule; a block that matches nothing changes nothing.
    if (m_Channel.GetBlock() == block)
    {
        m_Channel.Release();
        m_HasScheduledStartDelay = false;
        if (AudioManager* manager = GetAudioManager())
            manager->UnscheduleSource(*this);
        return;
    }
    ForEachInAudioList<OneShot>(m_OneShots,
                                [&](OneShot* oneShot)
                                {
                                    if (oneShot->channel.GetBlock() == block)
                                    {
                                        // Unlinking and deleting the current entry inside the walk
                                        // requires that ForEachInAudioList has already read the
                                        // next one.
                                        oneShot->node.RemoveFromList();
                                        delete oneShot;
                                    }
                                });
}

void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePause();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePause();
}

void AudioSource::UpdatePause()
{
    AudioManager* manager = GetAudioManager();
    const bool managerPause = manager != nullptr && manager->IsAudioPaused(m_IgnoreListenerPause);
    if (managerPause)
    {
        // Notes the clock when the manager's pause is first seen; 0 means none is noted. Later
        // calls during the same pause keep the first value.
        if (m_PauseDSPClock == 0)
            m_PauseDSPClock = manager->GetDSPClock();
    }
    else if (m_PauseDSPClock != 0)
    {
        SoundChannelInstance* channel = m_Channel.GetInstance();
        if (channel != nullptr && manager != nullptr && (m_HasScheduledStartDelay || m_HasScheduledEndDelay))
        {
            // Scheduled times are moved by the length of the pause. Paused at tick 1000 and
            // resumed at 5000, a start set for 6000 becomes 10000, so the remaining wait is
            // unchanged.
            const uint64_t shift = manager->GetDSPClock() - m_PauseDSPClock;
            for (int type : {int(AudioKit::kDelayTypeDSPClockStart), int(AudioKit::kDelayTypeDSPClockEnd)})
            {
                // A delay that was not set must not be moved, or it would turn into a real time.
                if ((type == AudioKit::kDelayTypeDSPClockStart && !m_HasScheduledStartDelay) ||
                    (type == AudioKit::kDelayTypeDSPClockEnd && !m_HasScheduledEndDelay))
                    continue;
                uint32_t high = 0, low = 0;
                channel->getDelay(type, &high, &low);
                const uint64_t moved = ((uint64_t(high) << 32) | low) + shift;
                channel->setDelay(type, uint32_t(moved >> 32), uint32_t(moved & 0xFFFFFFFFu));
            }
        }
        m_PauseDSPClock = 0;
    }
    const bool paused = m_Paused || managerPause;
    ForEachChannel(
        [](SoundChannelInstance& channel, AudioSource& source)
        {
            AudioManager* audio = GetAudioManager();
            channel.SetPaused(source.m_Paused ||
                              (audio != nullptr && audio->IsAudioPaused(source.m_IgnoreListenerPause)));
            channel.UpdatePauseState();
        });
    (void)paused;
}

bool AudioSource::IsPlaying()
{
    // A source still waiting for its scheduled start counts as playing, and so does one with only
    // one-shots left, unless it is paused.
    if (m_ScheduledNode.IsInList() && !m_Paused)
        return true;
    if (m_OneShots.GetNext() != &m_OneShots && !m_Paused)
        return true;
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return false;
    bool playing = false;
    if (channel->isPlaying(&playing) != AudioKit::kResultOK)
        return false;
    if (!m_Paused)
        return true;
    return playing && !channel->GetPaused();
}

void AudioSource::SetScheduledStartTick(uint64_t tick)
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
    {
        channel->setDelay(AudioKit::kDelayTypeDSPClockStart, uint32_t(tick >> 32),
                          uint32_t(tick & 0xFFFFFFFFu));
        m_HasScheduledStartDelay = true;
    }
}

void AudioSource::FinishStart()
{
    // Position and curve values go out before the pause state is applied, so that the first
    // audible samples already use them.
    UpdateAll3D();
    UpdatePause();
}

// A scheduled start or end: the DSP time in seconds as a DSP-clock tick, paused ticks added.
// A NaN is refused; a negative time is a time already past (start at once, end at once), and a
// time beyond the clock's range never comes.
void AudioSource::SetScheduledDelay(int delayType, double time)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    AudioManager* manager = GetAudioManager();
    if (channel == nullptr || manager == nullptr)
        return;
    const bool start = delayType == AudioKit::kDelayTypeDSPClockStart;
    if (std::isnan(time))
    {
        WarningStringObject(start ? "Attempt to set the scheduled start time to NaN in "
                                    "AudioSource::SetScheduledStartTime ignored!"
                                  : "Attempt to set the scheduled end time to NaN in "
                                    "AudioSource::SetScheduledEndTime ignored!",
                            GetInstanceID());
        return;
    }
    const uint64_t paused = manager->GetPausedTicks();
    uint64_t tick = AudioManager::SecondsToDSPTicks(time, manager->GetOutputSampleRate(), paused) + paused;
    // The kit reads an end clock of 0 as no end: a time at the clock's very start ends at its
    // first frame instead.
    if (!start && tick == 0)
        tick = 1;
    (delayType == AudioKit::kDelayTypeDSPClockStart ? m_HasScheduledStartDelay : m_HasScheduledEndDelay) =
        true;
    channel->setDelay(delayType, uint32_t(tick >> 32), uint32_t(tick & 0xFFFFFFFFu));
}

void AudioSource::SetScheduledStartTime(double time)
{
    SetScheduledDelay(AudioKit::kDelayTypeDSPClockStart, time);
}

void AudioSource::SetScheduledEndTime(double time)
{
    SetScheduledDelay(AudioKit::kDelayTypeDSPClockEnd, time);
}

uint32_t AudioSource::GetTimeSamples()
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    return channel != nullptr ? channel->GetPositionPCM() : m_SamplePosition;
}

void AudioSource::SetTimeSamples(uint32_t samples)
{
    // Kept even while a channel plays, because Play starts a new channel from this value.
    m_SamplePosition = samples;
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->SetPositionPCM(samples);
}

float AudioSource::GetTime()
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        return float(channel->GetPositionMS()) / 1000.0f;
    AudioClip* clip = m_AudioClip;
    if (clip == nullptr || clip->GetFrequency() == 0)
        return 0.0f;
    return float(m_SamplePosition) / float(clip->GetFrequency());
}

void AudioSource::SetTime(float seconds)
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        channel->SetPositionMS(uint32_t(int(seconds * 1000.0f)));
    AudioClip* clip = m_AudioClip;
    // Mirrors the time in samples for the next Play: 1.5 seconds at 44100 Hz give 66150. Without a
    // clip there is no rate to convert with, and the position goes to 0.
    m_SamplePosition = clip != nullptr ? uint32_t(int(seconds * float(clip->GetFrequency()))) : 0;
}

void AudioSource::GetOutputData(float* samples, int count, int channel)
{
    if (samples == nullptr || count <= 0)
        return;
    // Before the groups exist the caller gets silence instead of an unfilled buffer. The dry group
    // carries the main channel and the one-shots together, ahead of the wet group's filters.
    if (m_DryGroup == nullptr)
        std::fill(samples, samples + count, 0.0f);
    else
        SOURCE_CHECK(m_DryGroup->getWaveData(samples, count, channel));
}

void AudioSource::GetSpectrumData(float* samples, int count, int channel, AudioKit::FFTWindow window)
{
    if (samples == nullptr || count <= 0)
        return;
    if (m_DryGroup == nullptr)
        std::fill(samples, samples + count, 0.0f);
    else
        SOURCE_CHECK(m_DryGroup->getSpectrum(samples, count, channel, window));
}

// AudioSource: scene life and the 3D pass -----------------------------------------------

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (IsEnabledAndActive())
        ApplyParameters();
    if (int(mode) & (1 | 4 | 8))
    {
        Transform* transform =
            GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
        // Taking the present position as the last one keeps the next velocity from counting the
        // move to the loaded place as motion.
        if (transform != nullptr)
            m_LastPosition = transform->GetPosition();
    }
    AudioBehaviour::AwakeFromLoad(mode);
}

void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && IsWorldPlaying())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    // The order goes from the inside out: channels stop first, then the spatializer and filter
    // units are released, and the groups they sat in go last.
    Stop(true);
    ReleaseSpatializer();
    if (GetGameObjectPtr() != nullptr)
        for (int i = 0; i < GetGameObject().GetComponentCount(); ++i)
            if (AudioFilter* filter =
                    dynamic_zelva_object_cast<AudioFilter>(GetGameObject().GetComponentPtrAtIndex(i)))
                filter->ReleaseDSP();
    ReleaseGroups();
}

void AudioSource::SetupSpatializer()
{
    // Also serves to switch off: without the setting an existing unit is released. With it, a
    // second call does nothing once a unit exists.
    if (!m_Spatialize)
    {
        ReleaseSpatializer();
        return;
    }
    AudioManager* manager = ActiveAudio();
    if (m_SpatializerDSP != nullptr || manager == nullptr)
        return;
    AudioPluginEffect* effect = manager->GetSpatializerEffect();
    if (effect == nullptr)
    {
        WarningStringObject(
            "Failed to initialize spatializer. No plugin has been selected. Please check that the "
            "project audio settings and the plugin importer settings have been set up correctly.",
            GetInstanceID());
        return;
    }
    void* data = nullptr;
    m_SpatializerDSP = effect->CreateInstance(manager->GetFMODSystem(), this, nullptr, &data);
    m_SpatializerData = static_cast<ZelvaAudioSpatializerData*>(data);
    if (m_SpatializerDSP != nullptr && m_DryGroup != nullptr)
        SOURCE_CHECK(m_DryGroup->addDSP(m_SpatializerDSP, nullptr));
}

void AudioSource::ReleaseSpatializer()
{
    // The data is used together with the unit, so its pointer is dropped before the unit is
    // released and cannot dangle.
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        SOURCE_CHECK(m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    if (m_Spatialize != (m_SpatializerDSP != nullptr))
        SetupSpatializer();
}

bool AudioSource::SetSpatializerFloat(int index, float value)
{
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->setParameter(index, value) == AudioKit::kResultOK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value) const
{
    return m_SpatializerDSP != nullptr && value != nullptr &&
           m_SpatializerDSP->getParameter(index, value, nullptr, 0) == AudioKit::kResultOK;
}

void AudioSource::ReleaseGroups()
{
    if (m_DryGroup != nullptr)
        m_DryGroup->release();
    if (m_WetGroup != nullptr)
        m_WetGroup->release();
    m_DryGroup = m_WetGroup = nullptr;
}

void AudioSource::Update()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(GetGameObjectPtr());
    // With everyFrame set, a source whose position, velocity and settings match the last pass is
    // skipped. Mode 1 is served by FixedUpdate instead.
    if (m_VelocityUpdateMode == 2 && IsEnabledAndActive())
        UpdateAll3D(true);
}

void AudioSource::FixedUpdate()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(GetGameObjectPtr());
    if (m_VelocityUpdateMode == 1 && IsEnabledAndActive())
        UpdateAll3D(true);
}

Vector3f AudioSource::ComputeVelocity(const Vector3f& position)
{
    // A rigidbody on this very object reports its own velocity. A child of a rigidbody does not
    // get that and falls back on the position change since m_LastPosition, which the caller
    // updates only afterwards.
    if (GetGameObjectPtr() != nullptr)
        if (Zelva::Component* body = GetGameObject().QueryComponentImplementation(kRigidbodyClassID))
            if (IPhysics* physics = GetIPhysics())
                return physics->GetRigidbodyVelocity(*body);
    TimeManager* time = GetTimeManager();
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    return Vector3f((position.x - m_LastPosition.x) * inverseDelta,
                    (position.y - m_LastPosition.y) * inverseDelta,
                    (position.z - m_LastPosition.z) * inverseDelta);
}

// Tells whether a full pass would send just what the last one sent. The compared values were
// recorded by UpdateAll3D, and the comparison is exact, so the smallest move leads to a full pass.
// One-shots rule the shortcut out because the record covers the main channel only; a spatializer
// or a low-pass filter on the object does so too. The caller must have found a transform, since
// GetGameObject() is used unchecked.
bool AudioSource::IsStill3D(const Vector3f& position, const Vector3f& velocity, float distance) const
{
    const Still3D& still = m_Still3D;
    const SoundChannelInstance* instance = m_Channel.GetInstance();
    // The game object's components are looked through only while some low-pass filter exists.
    return instance != nullptr && instance == still.instance && m_3DSettings == still.settings &&
           position == still.position && velocity == still.velocity && distance == still.distance &&
           m_OneShots.GetNext() == &m_OneShots && m_SpatializerDSP == nullptr &&
           m_SpatializerData == nullptr && instance->KitHoldsEveryValue() &&
           instance->GetFMODChannel() == still.kitChannel &&
           (AudioLowPassFilter::GetLiveCount() == 0 ||
            GetGameObject().QueryComponent<AudioLowPassFilter>() == nullptr);
}

void AudioSource::UpdateAll3D(bool everyFrame)
{
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const Vector3f velocity = ComputeVelocity(position);
    const float distance = DistanceToListener(position);
    if (everyFrame && IsStill3D(position, velocity, distance))
    {
        m_LastPosition = position;
        return;
    }
    const AudioKit::Vector kitPosition = ToKit(position);
    const AudioKit::Vector kitVelocity = ToKit(velocity);
    auto update = [&](SoundChannel& channel)
    {
        SoundChannelInstance* instance = channel.GetInstance();
        if (instance == nullptr)
            return;
        bool playing = false;
        if (instance->isPlaying(&playing) == AudioKit::kResultInvalidHandle)
            return;
        instance->Refresh3DAttributes(kitPosition, kitVelocity);
        Update3DOf(*instance, transform, position);
    };
    ForEachInAudioList<OneShot>(m_OneShots, [&](OneShot* oneShot) { update(oneShot->channel); });
    update(m_Channel);
    m_LastPosition = position;
    // Records what was sent, for IsStill3D. It is written after forced passes too, so the next
    // frame compares against the latest values.
    const SoundChannelInstance* instance = m_Channel.GetInstance();
    m_Still3D.instance = instance;
    m_Still3D.kitChannel = instance != nullptr ? instance->GetFMODChannel() : nullptr;
    m_Still3D.position = position;
    m_Still3D.velocity = velocity;
    m_Still3D.distance = distance;
    m_Still3D.settings = m_3DSettings;
}

float AudioSource::DistanceToListener(const Vector3f& position) const
{
    AudioManager* manager = GetAudioManager();
    Vector3f l;
    // With no active listener the source counts as being at distance 0. Otherwise an offset of (3,
    // 0, 4), for example, gives 5.
    if (manager == nullptr || !manager->GetActiveListenerPosition(l))
        return 0.0f;
    const float dx = position.x - l.x, dy = position.y - l.y, dz = position.z - l.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float AudioSource::EvaluateCurve(const AnimationCurve& curve, float distance) const
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    // Curves are stored over 0 to 1, so the distance is divided by the maximum: 125 of 500 reads
    // the curve at 0.25. One key is a constant, and an empty curve gives 0.
    if (curve.GetKeyCount() != 1 && m_MaxDistance > 0.0f)
        return curve.Evaluate(distance / m_MaxDistance);
    return curve.GetKey(0).value;
}

void AudioSource::Update3D(SoundChannel& channel)
{
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr)
        return;
    bool playing = false;
    if (instance->isPlaying(&playing) == AudioKit::kResultInvalidHandle)
        return;
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    Update3DOf(*instance, transform,
               transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f));
}

void AudioSource::Update3DOf(SoundChannelInstance& channel, Transform* transform, const Vector3f& position)
{
    SoundChannelInstance* instance = &channel;
    const float distance = DistanceToListener(position);
    if (AudioLowPassFilter* lowPass =
            GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<AudioLowPassFilter>() : nullptr)
    {
        // Maps the curve level to a cutoff: 0 gives 22000, 0.5 gives 11005 and 1 gives 10.
        const float level = Clamp(EvaluateCurve(lowPass->GetLowpassLevelCurve(), distance), 0.0f, 1.0f);
        lowPass->SetCutoff(22000.0f - level * 21990.0f);
    }
    const float blend = Clamp(EvaluateCurve(m_PanLevelCustomCurve, distance), 0.0f, 1.0f);
    const float spread = Clamp(EvaluateCurve(m_SpreadCustomCurve, distance), 0.0f, 1.0f) * 360.0f;
    const float pan = Clamp(m_Pan2D, -1.0f, 1.0f);
    if (m_SpatializerDSP != nullptr)
    {
        // With a spatializer unit in place the kit gets fixed values, and the real ones go to the
        // plugin through the shared data below.
        instance->Refresh3DPanLevel(0.0f);
        instance->Refresh3DSpread(180.0f);
        instance->RefreshPan(0.0f);
    }
    else
    {
        instance->Refresh3DPanLevel(blend);
        instance->Refresh3DSpread(spread);
        instance->RefreshPan(pan);
    }
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData->spatialBlend = blend;
        m_SpatializerData->spread = spread;
        m_SpatializerData->stereoPan = pan;
    }
    const float mix =
        m_BypassReverbZones ? 0.0f : Clamp(EvaluateCurve(m_ReverbZoneMixCustomCurve, distance), 0.0f, 1.1f);
    // The conversion is done only when the mix has changed, which spares the logarithm. A mix of
    // 0.5 becomes int(2000 * log10(0.5)) = -602, 1 becomes 0, and 0 becomes -10000, since it has
    // no logarithm. Above 1 the scale is linear, up to 1000 at 1.1.
    if (mix != m_RoomOfMix)
    {
        m_RoomOfMix = mix;
        if (mix > 1.0f)
            m_Room = int((mix - 1.0f) * 10000.0f);
        else if (mix > 0.0f)
            m_Room = int(2000.0f * std::log10(mix));
        else
            m_Room = -10000;
    }
    instance->RefreshReverbRoom(m_Room);
    if (m_SpatializerData != nullptr && m_SpatializerDSP != nullptr)
    {
        m_SpatializerData->reverbZoneMix = mix;
        const Matrix4x4f sourceMatrix =
            transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
        std::memcpy(m_SpatializerData->sourceMatrix, sourceMatrix.m_Data,
                    sizeof(m_SpatializerData->sourceMatrix));
        AudioManager* manager = GetAudioManager();
        AudioListener* listener = manager != nullptr ? manager->GetActiveListener() : nullptr;
        std::memcpy(m_SpatializerData->listenerMatrix,
                    listener != nullptr ? listener->GetListenerMatrix().m_Data : sourceMatrix.m_Data,
                    sizeof(m_SpatializerData->listenerMatrix));
    }
    // Comes after the new blend is in the shared data, because PushVolume works it into the volume
    // together with the attenuation.
    SetVolume(m_Volume);
}

float AudioSource::GetAttenuation() const
{
    Transform* transform =
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    const float distance =
        DistanceToListener(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f));
    const float minDistance = m_MinDistance, maxDistance = m_MaxDistance;
    float attenuation = 1.0f;
    switch (m_RolloffMode)
    {
    // Mode 0 falls off as minimum / distance: with a minimum of 1, distance 4 gives 0.25. A
    // rolloff scale stretches only the part beyond the minimum, so scale 2 makes it 1 / ((4 - 1) *
    // 2 + 1) = 1 / 7. The floor on x prevents a division by zero, and results above 1 are clamped
    // below.
    case 0:
    {
        AudioManager* manager = GetAudioManager();
        const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
        float x = distance;
        if (distance > minDistance && scale != 1.0f)
            x = (distance - minDistance) * scale + minDistance;
        attenuation = minDistance / std::max(x, 0.000001f);
        break;
    }
    // Mode 1 is a straight line: minimum 1, maximum 5 and distance 2 give 0.75. Past the maximum
    // it turns negative and is clamped to 0. Equal distances leave no range to divide by and give
    // 1.
    case 1:
        attenuation =
            maxDistance - minDistance <= 0.0f ? 1.0f : (maxDistance - distance) / (maxDistance - minDistance);
        break;
    case 2:
        // Mode 2 reads the curve at the distance as a share of the maximum, the range to which the
        // key times were scaled.
        attenuation = maxDistance > 0.0f ? m_RolloffCustomCurve.Evaluate(distance / maxDistance) : 1.0f;
        break;
    default:
        attenuation = 1.0f;
        break;
    }
    attenuation = Clamp(attenuation, 0.0f, 1.0f);
    // A spatializer may answer with its own attenuation.
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr &&
        m_SpatializerData->distanceAttenuation != nullptr)
    {
        // The plugin gets the computed attenuation as input. Its answer counts only if the call
        // returns 0, and is then passed on without a clamp; otherwise the computed one stands.
        void* state = nullptr;
        float result = attenuation;
        if (m_SpatializerDSP->getUserData(&state) == AudioKit::kResultOK && state != nullptr &&
            m_SpatializerData->distanceAttenuation(static_cast<ZelvaAudioEffectState*>(state), distance,
                                                   attenuation, &result) == 0)
            return result;
    }
    return attenuation;
}

float AudioSource::RolloffCallback(AudioKit::Channel* channel, float)
{
    void* data = nullptr;
    // The unnamed float argument is not used: GetAttenuation measures the distance again from the
    // transform. A channel without user data, a matching tag or an owner gets 1, meaning no
    // attenuation.
    if (channel == nullptr || channel->getUserData(&data) != AudioKit::kResultOK || data == nullptr)
        return 1.0f;
    const SoundUserData* userData = static_cast<const SoundUserData*>(data);
    if (userData->tag != GetSoundChannelUserDataTag() || userData->owner == nullptr)
        return 1.0f;
    const AudioSource* source = static_cast<const SoundChannelInstance*>(userData->owner)->GetOwner();
    return source != nullptr ? source->GetAttenuation() : 1.0f;
}
