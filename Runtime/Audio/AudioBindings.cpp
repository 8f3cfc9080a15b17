// The internal calls of the managed audio classes: the settings, clips, listener, sources,
// reverb zones, filters and the microphone (table 1), the mixer, its snapshots and groups
// (tables 2 to 4) and the movie texture. Almost all are thin wrappers over the components;
// what they decide themselves (deprecation messages, argument checks, unit conversions, the
// messages when audio is disabled) is kept here. Components behind a wrapper are found through
// the wrapper's native pointer; a null or dead wrapper raises the null-reference exception.
// Runs on the calling script's thread, taking no lock of its own.

#include "Runtime/Audio/AudioBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/AnimationCurve.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Besides the deprecation texts, this mode marks the failure line of ChangeConfiguration and the
// refused pitch values, so those also come out as warnings and not as errors.
const int32_t kDeprecatedMode = kLogModeWarning; // 512

// An instanceID of 0 means that no object is tied to the message. Callers that have looked up a
// component or clip pass its ID; the others rely on the default.
void LogMessage(const char* message, int32_t mode, int32_t instanceID = 0)
{
    ZELVA_LOG_AT_LINE(message, 0, mode, instanceID);
}

// The result can be null, and the callers test it. Without a manager the getters fall back to a
// neutral value (0, or 1.0 for the listener volume) and the setters do nothing.
AudioManager* Manager()
{
    return GetAudioManager();
}

// Null has two causes: there is no manager, or the manager has no kit system. Callers that get
// null ask AudioSwitchedOff next, because only the disabled case deserves a message.
AudioKit::System* KitSystem()
{
    AudioManager* manager = Manager();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

// False when there is no manager at all, so a query in that state fails silently instead of
// claiming that audio is disabled.
bool AudioSwitchedOff()
{
    AudioManager* manager = Manager();
    return manager != nullptr && manager->IsAudioDisabled();
}

// The pointer leads into the script's array and is no copy, so what the kit or std::fill writes
// through it is what the script reads afterwards. A null or empty array gives null with length 0,
// and length is set in both cases, so callers may test either one.
float* FloatArrayData(MonoArray* array, uint32_t& length)
{
    length = scripting_array_length_safe(array);
    return length > 0 ? static_cast<float*>(scripting_array_element_ptr(array, 0, sizeof(float))) : nullptr;
}

// Whether a script's spectrum request can be answered: an array of a power of two from 64 to
// 8192 samples (what the kit transforms) and a window of the enum. Otherwise one error naming
// the call, the array is cleared (no stale bins read as an answer) and false.
bool SpectrumRequestValid(const char* call, float* data, uint32_t length, int32_t window)
{
    // snprintf cuts the text at this size and still terminates it, so a long call name can't
    // overrun the buffer.
    char message[256];
    // The window is tested first, so a request that is wrong in both ways logs one message. The
    // bit test finds powers of two: 1024 & 1023 is 0 and passes, while 1000 & 999 is 992 and is
    // refused. Length 0 would pass the bit test but is already caught by the lower bound of 64.
    if (window < AudioKit::kFFTWindowRectangular || window > AudioKit::kFFTWindowBlackmanHarris)
        std::snprintf(message, sizeof(message),
                      "%s: window %d is not an FFTWindow (0 Rectangular, 1 Triangle, 2 Hamming, 3 Hanning, "
                      "4 Blackman, 5 BlackmanHarris)",
                      call, int(window));
    else if (length < 64 || length > 8192 || (length & (length - 1)) != 0)
        std::snprintf(message, sizeof(message),
                      "%s: the array holds %u samples; a spectrum takes a power of two from 64 to 8192", call,
                      unsigned(length));
    else
        return true;
    LogMessage(message, kLogModeError);
    // The data is null when the array was null or empty. That case also ends up here, since length
    // 0 is refused, so the test guards the fill.
    if (data != nullptr)
        std::fill(data, data + length, 0.0f);
    // The caller must not run the transform after this result; both users make their kit call
    // depend on it.
    return false;
}

// How much of a script's output array the kit fills: it keeps the newest 16384 samples, so a
// longer array gets zeros before them, with one warning. Gives the count and where it starts.
uint32_t KeptOutputLength(const char* call, float* data, uint32_t length, float*& start)
{
    // Set before the length is judged, so start is valid on both ways out. For an array that fits
    // it stays at the beginning.
    start = data;
    const uint32_t kept = uint32_t(AudioKit::kWaveHistoryFrames);
    // An array of exactly the kept length counts as fitting: no zeros are written and nothing is
    // logged.
    if (length <= kept)
        return length;
    char message[256];
    // With 20000 samples asked for and 16384 kept, the text reports 3616 leading zeros. The same
    // difference drives the fill and the start offset below, so the three must stay in step.
    std::snprintf(message, sizeof(message),
                  "%s: the array holds %u samples and only the newest %u are kept; the first %u are 0", call,
                  unsigned(length), unsigned(kept), unsigned(length - kept));
    LogMessage(message, kLogModeWarning);
    // The zeros go in front because the kept samples are the newest: the end of the array stays
    // the present moment. For 20000 samples, elements 0 to 3615 become 0 and the kit writes from
    // element 3616 on.
    std::fill(data, data + (length - kept), 0.0f);
    start = data + (length - kept);
    // The caller has to pass this count together with start. The original length with the moved
    // start would write past the end of the array.
    return kept;
}

// A new managed curve that owns a copy of the native one; null without a curve or a runtime.
MonoObject* NewManagedCurve(const AnimationCurve* curve)
{
    // Lets callers hand over the result of a copy function without testing it; a null curve simply
    // becomes a null managed reference.
    if (curve == nullptr)
        return nullptr;
    MonoManager* mono = GetMonoManager();
    // The class comes from the manager's common classes and may be missing there, which is treated
    // like a missing runtime.
    MonoClass* klass = mono != nullptr ? mono->GetCommonClasses().animationCurve : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoObject* managed = scripting_object_new(klass);
    if (managed == nullptr)
        return nullptr;
    // Runs before the copy, so whatever the constructor sets up is overwritten by the given curve
    // and not the other way round.
    scripting_object_invoke_default_constructor_logged(managed);
    // The assignment copies the curve into the record behind the managed object. That is why the
    // callers may delete their native curve right after this function returns. If the object has
    // no record, it is returned as its constructor left it.
    if (AnimationCurve* record = static_cast<AnimationCurve*>(GetStructuredRecord(managed)))
        *record = *curve;
    return managed;
}

// ---- ZelvaEngine.AudioSettings -------------------------------------------------------------

// Takes the configuration, lets `change` edit it and applies it; the messages are the
// property's deprecation warning and its failure.
template <class Change> void ChangeConfiguration(const char* deprecated, const char* failed, Change change)
{
    // Logged before the manager is looked up, so a script gets the deprecation warning even when
    // there is nothing to change.
    LogMessage(deprecated, kDeprecatedMode);
    AudioManager* manager = Manager();
    if (manager == nullptr)
        return;
    // The edit starts from the current settings in a local variable. A change that touches one
    // field therefore hands the other fields back with the values they have now.
    AudioConfiguration configuration = manager->GetConfiguration();
    change(configuration);
    // The managed setters return nothing, so this message is the script's one sign that the new
    // configuration was refused.
    if (!manager->SetConfiguration(configuration))
        LogMessage(failed, kDeprecatedMode);
}

int32_t AudioSettings_get_driverCapabilities()
{
    AudioManager* manager = Manager();
    return manager != nullptr ? manager->GetSpeakerModeCaps() : 0;
}
// Reads the same configuration field that the setter edits, so the two agree after a change that
// was accepted. Without a manager it is 0.
int32_t AudioSettings_get_speakerMode()
{
    AudioManager* manager = Manager();
    return manager != nullptr ? manager->GetConfiguration().speakerMode : 0;
}
// The mode is not checked here. It is stored in the configuration as given, and SetConfiguration
// decides whether it is accepted.
void AudioSettings_set_speakerMode(int32_t mode)
{
    ChangeConfiguration(
        "Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project "
        "settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.speakerMode failed", [mode](AudioConfiguration& c) { c.speakerMode = mode; });
}
double AudioSettings_get_dspTime()
{
    AudioManager* manager = Manager();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}
// There are three outcomes: the rate of a running kit, 0 with an error when audio is disabled, and
// 0 without a message when the kit's query fails or there is no manager.
int32_t AudioSettings_get_outputSampleRate()
{
    if (AudioKit::System* system = KitSystem())
    {
        int rate = 0;
        // Just the rate is wanted; the null arguments stand for outputs that are not asked for.
        if (system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) !=
            AudioKit::kResultOK)
            return 0;
        return rate;
    }
    // Reached only without a kit system. The test separates audio that was turned off, which the
    // user can change in the settings, from a missing manager, which stays silent.
    if (AudioSwitchedOff())
        LogMessage(
            "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check "
            "the audio project settings.",
            kLogModeError);
    return 0;
}
// Shares ChangeConfiguration with the speaker mode and the buffer size, so it warns, edits one
// field and applies the whole configuration in the same order.
void AudioSettings_set_outputSampleRate(int32_t rate)
{
    ChangeConfiguration("Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio "
                        "project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                        "Setting AudioSettings.outputSampleRate failed",
                        [rate](AudioConfiguration& c) { c.sampleRate = rate; });
}
// Without a kit system neither output is written, so the caller's variables keep the values they
// had before the call.
void AudioSettings_GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    if (AudioKit::System* system = KitSystem())
    {
        // The cast lets the kit write straight into the script's variable, as int and unsigned int
        // have the same size. A failing result goes to CheckFMODCall together with the call's text
        // and is not returned to the script.
        CheckFMODCall(system->getDSPBufferSize(reinterpret_cast<unsigned int*>(bufferLength), numBuffers),
                      "artifacts/generated/common/modules/AudioBindings.gen", __LINE__,
                      "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)");
        return;
    }
    if (AudioSwitchedOff())
        LogMessage(
            "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check "
            "the audio project settings.",
            kLogModeError);
}
// The second argument is accepted to fit the managed declaration and is not used; the buffer
// length alone reaches the configuration.
void AudioSettings_SetDSPBufferSize(int32_t bufferLength, int32_t)
{
    ChangeConfiguration(
        "SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
        "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "SetDSPBufferSize failed", [bufferLength](AudioConfiguration& c) { c.dspBufferSize = bufferLength; });
}
// Returned by value: the managed declaration returns the record.
AudioConfiguration AudioSettings_GetConfiguration()
{
    AudioManager* manager = Manager();
    // Without a manager the script gets a record of zeros. It can't tell this from a real
    // configuration except by its values.
    return manager != nullptr ? manager->GetConfiguration() : AudioConfiguration{0, 0, 0, 0, 0};
}
ManagedBool AudioSettings_INTERNAL_CALL_Reset(const AudioConfiguration* configuration)
{
    // The record arrives by pointer, so a null one is refused along with a missing manager. Both
    // give the same false as a refused configuration.
    AudioManager* manager = Manager();
    if (manager == nullptr || configuration == nullptr)
        return 0;
    // Unlike the deprecated setters, this call logs nothing itself when the configuration is
    // refused; the result carries the failure and the script has to look at it.
    return manager->SetConfiguration(*configuration) ? 1 : 0;
}

// ---- ZelvaEngine.AudioClip -----------------------------------------------------------------

AudioClip& SelfClip(MonoObject* self)
{
    // Returns a reference, so the callers below need no null test: a null or dead wrapper has
    // raised its exception before they use the clip.
    return ScriptingSelf<AudioClip>(self);
}
float AudioClip_get_length(MonoObject* self)
{
    return SelfClip(self).GetLengthSeconds();
}
// The count is in the same unit as the offsetSamples of GetData and SetData, which are compared
// with it directly. The largest offset they accept is therefore this count minus one.
int32_t AudioClip_get_samples(MonoObject* self)
{
    return int32_t(SelfClip(self).GetSampleCount());
}
int32_t AudioClip_get_channels(MonoObject* self)
{
    return SelfClip(self).GetChannelCount();
}
int32_t AudioClip_get_frequency(MonoObject* self)
{
    return SelfClip(self).GetFrequency();
}
ManagedBool AudioClip_get_isReadyToPlay(MonoObject* self)
{
    return SelfClip(self).IsReadyToPlay() ? 1 : 0;
}
int32_t AudioClip_get_loadType(MonoObject* self)
{
    return SelfClip(self).m_LoadType;
}
ManagedBool AudioClip_get_preloadAudioData(MonoObject* self)
{
    return SelfClip(self).m_PreloadAudioData ? 1 : 0;
}
ManagedBool AudioClip_get_loadInBackground(MonoObject* self)
{
    return SelfClip(self).m_LoadInBackground ? 1 : 0;
}
ManagedBool AudioClip_LoadAudioData(MonoObject* self)
{
    return SelfClip(self).LoadAudioData() ? 1 : 0;
}
ManagedBool AudioClip_UnloadAudioData(MonoObject* self)
{
    return SelfClip(self).UnloadAudioData() ? 1 : 0;
}
// Clips with a web stream are judged by their readiness, others by their load state translated
// through ScriptLoadState. Both ways must speak the script's numbering, not the clip's own.
int32_t AudioClip_get_loadState(MonoObject* self)
{
    AudioClip& clip = SelfClip(self);
    // A streamed clip reports just two states here: 2 when ready and 0 otherwise. 2 is also what
    // ScriptLoadState gives for the clip's own state 3, so scripts see the same value for a usable
    // clip on both ways.
    if (clip.GetWebStream() != nullptr)
        return clip.IsReadyToPlay() ? 2 : 0;
    return ScriptLoadState(clip.GetLoadState());
}
// The clip's channel count, or the logged refusal (0) of a clip without data.
int ClipChannelsOrLog(AudioClip& clip, const char* operation)
{
    // Both data calls divide the array length by this number. Refusing anything below 1 keeps them
    // from dividing by zero.
    const int channels = clip.GetChannelCount();
    if (channels < 1)
    {
        // Built into a named string so that the buffer behind c_str() lives until the message is
        // logged.
        const std::string message =
            std::string(operation) + " failed; AudioClip " + clip.GetName() + " contains no data";
        LogMessage(message.c_str(), kLogModeError, clip.GetInstanceID());
        // 0 can serve as the failure mark because a count that is returned normally is at least 1.
        return 0;
    }
    return channels;
}
ManagedBool AudioClip_GetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    AudioClip& clip = SelfClip(self);
    // The clip's format is checked before the arguments. For a clip without data the script sees
    // the logged refusal, whatever offset or array it passed.
    const int channels = ClipChannelsOrLog(clip, "AudioClip.GetData");
    if (channels == 0)
        return 0;
    // An offset outside the clip reads nothing and leaves the array alone.
    if (offsetSamples < 0 || uint32_t(offsetSamples) >= clip.GetSampleCount())
        return 0;
    uint32_t length = 0;
    // A null or empty array is no error for a read: there is nothing to fill, so the call returns
    // false without a message.
    float* samples = FloatArrayData(data, length);
    if (samples == nullptr)
        return 0;
    // The clip takes frames, while the array length counts the interleaved floats. 4410 floats of
    // a stereo clip make 2205 frames. The division rounds down, so with 5 floats and 2 channels
    // the fifth element is not part of the request.
    return clip.GetData(samples, length / uint32_t(channels), uint32_t(offsetSamples)) ? 1 : 0;
}
ManagedBool AudioClip_SetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    AudioClip& clip = SelfClip(self);
    const int channels = ClipChannelsOrLog(clip, "AudioClip.SetData");
    if (channels == 0)
        return 0;
    // A wrong offset raises here, where GetData quietly returns false. With 100 samples, 99 is the
    // last valid start and 100 is refused, even though it points just past the end.
    if (offsetSamples < 0 || uint32_t(offsetSamples) >= clip.GetSampleCount())
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    uint32_t length = 0;
    const float* samples = FloatArrayData(data, length);
    // The lines below divide and copy on the assumption that this call doesn't return. Null and
    // empty arrays are treated alike, since FloatArrayData gives null for both.
    if (samples == nullptr)
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid data");
    // Frames again, not floats, and rounded down: an incomplete last frame in the script's array
    // is not written to the clip.
    return clip.SetData(samples, length / uint32_t(channels), uint32_t(offsetSamples)) ? 1 : 0;
}
MonoObject* AudioClip_Construct_Internal()
{
    // Makes the native clip with instance ID 0 passed in, then hands it out through a wrapper. It
    // carries no name or format from the script yet; Init_Internal supplies these through the
    // wrapper returned here.
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    // Done before the wrapper exists, so managed code never holds a clip that has not been reset.
    clip->Reset();
    return Scripting::ScriptingWrapperFor(clip);
}
// Second half of building a clip from a script: it works on the wrapper that Construct_Internal
// returned and passes on the name, length and format. A null or dead wrapper raises before the
// name is converted.
void AudioClip_Init_Internal(MonoObject* self, ICallString name, int32_t lengthSamples, int32_t channels,
                             int32_t frequency, ManagedBool stream)
{
    AudioClip& clip = SelfClip(self);
    // Kept in a local variable because InitScriptClip receives a bare pointer into it.
    const std::string text = name.ToUTF8();
    clip.InitScriptClip(text.c_str(), uint32_t(lengthSamples), channels, frequency, stream != 0);
}

// ---- ZelvaEngine.AudioListener -------------------------------------------------------------

float AudioListener_get_volume()
{
    // Volume and pause belong to the manager and not to a listener component, so these calls take
    // no wrapper and work when no listener exists. The fallback is full volume, 1.0, not silence.
    AudioManager* manager = Manager();
    return manager != nullptr ? manager->GetListenerVolume() : 1.0f;
}
void AudioListener_set_volume(float volume)
{
    if (AudioManager* manager = Manager())
        manager->SetListenerVolume(volume);
}
ManagedBool AudioListener_get_pause()
{
    AudioManager* manager = Manager();
    // The conditional binds more loosely than &&, so this reads as (manager present and paused) ?
    // 1 : 0.
    return manager != nullptr && manager->GetPause() ? 1 : 0;
}
void AudioListener_set_pause(ManagedBool paused)
{
    if (AudioManager* manager = Manager())
        manager->SetPause(paused != 0);
}
// Unlike volume and pause, the velocity mode is kept on the component, so this call needs a live
// listener wrapper and raises without one.
int32_t AudioListener_get_velocityUpdateMode(MonoObject* self)
{
    return ScriptingSelf<AudioListener>(self).GetVelocityUpdateMode();
}
void AudioListener_set_velocityUpdateMode(MonoObject* self, int32_t mode)
{
    ScriptingSelf<AudioListener>(self).SetVelocityUpdateMode(mode);
}
// The listener's output or spectrum: the master group's data of one output channel.
template <class Read>
void ListenerData(MonoArray* samples, int32_t channel, const char* invalid, const char* disabled, Read read)
{
    // The checks run from the outside in: kit, master group, channel, array. The read callback
    // therefore gets a valid group, a channel in range and a non-null buffer, and doesn't test
    // them again.
    AudioKit::System* system = KitSystem();
    if (system == nullptr)
    {
        // Without a system the call returns before the channel is looked at, so a bad channel
        // raises nothing while audio is disabled.
        if (AudioSwitchedOff())
            LogMessage(disabled, kLogModeError);
        return;
    }
    AudioKit::ChannelGroup* master = nullptr;
    // Failing to get the master group is silent, and the script's array keeps its old contents.
    if (system->getMasterChannelGroup(&master) != AudioKit::kResultOK || master == nullptr)
        return;
    int outputChannels = 0;
    // A failed format query leaves no count to compare with, so it ends in the same exception as a
    // bad channel. With 2 output channels, 0 and 1 are valid and 2 raises. The message goes
    // through "%s", so it is not read as a format itself.
    if (system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) !=
            AudioKit::kResultOK ||
        channel < 0 || channel >= outputChannels)
        Scripting::RaiseArgumentException("%s", invalid);
    uint32_t length = 0;
    float* data = FloatArrayData(samples, length);
    // A null or empty array skips the read. For the spectrum this means that no length error is
    // logged here, while the source's version does log one.
    if (data != nullptr)
        read(*master, data, int(length), channel);
}
void AudioListener_GetOutputDataHelper(MonoArray* samples, int32_t channel)
{
    ListenerData(
        samples, channel, "AudioListener.GetOutputDataHelper failed; invalid channel",
        "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the "
        "audio project settings.",
        [](AudioKit::ChannelGroup& group, float* data, int length, int channel)
        {
            // The kit is given the moved start and the shortened count, so in an array longer than
            // the history it fills the tail behind the zeros.
            float* start = nullptr;
            const uint32_t kept =
                KeptOutputLength("AudioListener.GetOutputData", data, uint32_t(length), start);
            group.getWaveData(start, int(kept), channel);
        });
}
void AudioListener_GetSpectrumDataHelper(MonoArray* samples, int32_t channel, int32_t window)
{
    ListenerData(
        samples, channel, "AudioListener.GetSpectrumDataHelper failed; invalid channel",
        "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the "
        "audio project settings.",
        [window](AudioKit::ChannelGroup& group, float* data, int length, int channel)
        {
            // The window is cast to the enum only after the range test has passed. A refused
            // request leaves zeros in the array.
            if (SpectrumRequestValid("AudioListener.GetSpectrumData", data, uint32_t(length), window))
                group.getSpectrum(data, length, channel, AudioKit::FFTWindow(window));
        });
}

// ---- ZelvaEngine.AudioSource ---------------------------------------------------------------

AudioSource& SelfSource(MonoObject* self)
{
    // Gives a reference or raises. A call that wants to log against the source without raising
    // uses ScriptingObjectOf instead and tests for null.
    return ScriptingSelf<AudioSource>(self);
}
// Writes a getter and setter pair from two expressions that are called on the source. The setter
// expression refers to its argument by the name value, so that name must appear in each use.
// Type(...) turns a native bool into the ManagedBool that is returned, and `value != 0` goes the
// other way.
#define ZELVA_SOURCE_PROPERTY(name, Type, Getter, Setter)                                                    \
    Type AudioSource_get_##name(MonoObject* self)                                                            \
    {                                                                                                        \
        return Type(SelfSource(self).Getter);                                                                \
    }                                                                                                        \
    void AudioSource_set_##name(MonoObject* self, Type value)                                                \
    {                                                                                                        \
        SelfSource(self).Setter;                                                                             \
    }
// Some properties have no plain field: spatialBlend, reverbZoneMix and spread are read from the
// source's curves at 0, so with a custom curve they show its value at that point. Spread is also
// scaled, so a curve value of 0.25 reads as 90; its setter passes the script's number on unscaled.
ZELVA_SOURCE_PROPERTY(volume, float, GetVolume(), SetVolume(value))
ZELVA_SOURCE_PROPERTY(time, float, GetTime(), SetTime(value))
ZELVA_SOURCE_PROPERTY(timeSamples, int32_t, GetTimeSamples(), SetTimeSamples(uint32_t(value)))
ZELVA_SOURCE_PROPERTY(loop, ManagedBool, GetLoop(), SetLoop(value != 0))
ZELVA_SOURCE_PROPERTY(ignoreListenerVolume, ManagedBool, GetIgnoreListenerVolume(),
                      SetIgnoreListenerVolume(value != 0))
ZELVA_SOURCE_PROPERTY(playOnAwake, ManagedBool, GetPlayOnAwake(), SetPlayOnAwake(value != 0))
ZELVA_SOURCE_PROPERTY(ignoreListenerPause, ManagedBool, GetIgnoreListenerPause(),
                      SetIgnoreListenerPause(value != 0))
ZELVA_SOURCE_PROPERTY(velocityUpdateMode, int32_t, GetVelocityUpdateMode(), SetVelocityUpdateMode(value))
ZELVA_SOURCE_PROPERTY(panStereo, float, GetPan2D(), SetPan2D(value))
ZELVA_SOURCE_PROPERTY(spatialBlend, float, GetCurve(AudioSource::kSpatialBlendCurve).Evaluate(0.0f),
                      SetSpatialBlend(value))
ZELVA_SOURCE_PROPERTY(spatialize, ManagedBool, GetSpatialize(), SetSpatialize(value != 0))
ZELVA_SOURCE_PROPERTY(reverbZoneMix, float, GetCurve(AudioSource::kReverbZoneMixCurve).Evaluate(0.0f),
                      SetReverbZoneMix(value))
ZELVA_SOURCE_PROPERTY(bypassEffects, ManagedBool, GetBypassEffects(), SetBypassEffects(value != 0))
ZELVA_SOURCE_PROPERTY(bypassListenerEffects, ManagedBool, GetBypassListenerEffects(),
                      SetBypassListenerEffects(value != 0))
ZELVA_SOURCE_PROPERTY(bypassReverbZones, ManagedBool, GetBypassReverbZones(),
                      SetBypassReverbZones(value != 0))
ZELVA_SOURCE_PROPERTY(dopplerLevel, float, GetDopplerLevel(), SetDopplerLevel(value))
ZELVA_SOURCE_PROPERTY(spread, float, GetCurve(AudioSource::kSpreadCurve).Evaluate(0.0f) * 360.0f,
                      SetSpread(value))
ZELVA_SOURCE_PROPERTY(priority, int32_t, GetPriority(), SetPriority(value))
ZELVA_SOURCE_PROPERTY(mute, ManagedBool, GetMute(), SetMute(value != 0))
ZELVA_SOURCE_PROPERTY(minDistance, float, GetMinDistance(), SetMinDistance(value))
ZELVA_SOURCE_PROPERTY(maxDistance, float, GetMaxDistance(), SetMaxDistance(value))
ZELVA_SOURCE_PROPERTY(rolloffMode, int32_t, GetRolloffMode(), SetRolloffMode(value))
#undef ZELVA_SOURCE_PROPERTY

float AudioSource_get_pitch(MonoObject* self)
{
    return SelfSource(self).GetPitch();
}
void AudioSource_set_pitch(MonoObject* self, float pitch)
{
    // Refused before the wrapper is checked: the exponent bits all set.
    if (std::isinf(pitch) || std::isnan(pitch))
    {
        // This lookup serves the message alone. The result may be null, and then the message names
        // no object and no exception is raised.
        AudioSource* source = ScriptingObjectOf<AudioSource>(self);
        LogMessage(std::isinf(pitch) ? "Attempt to set pitch to infinite value from script ignored!"
                                     : "Attempt to set pitch to NaN value from script ignored!",
                   kDeprecatedMode, source != nullptr ? source->GetInstanceID() : 0);
        return;
    }
    // From here on the pitch is finite. A dead wrapper raises at this point, but one given
    // together with an infinite or NaN pitch just gets the warning above.
    SelfSource(self).SetPitch(pitch);
}
ManagedBool AudioSource_get_isPlaying(MonoObject* self)
{
    return SelfSource(self).IsPlaying() ? 1 : 0;
}
MonoObject* AudioSource_get_clip(MonoObject* self)
{
    // The managed object is looked up from the native clip at each call, so the source itself
    // holds no managed reference here.
    return Scripting::ScriptingWrapperFor(SelfSource(self).GetAudioClip());
}
void AudioSource_set_clip(MonoObject* self, MonoObject* clip)
{
    // The source is resolved first, so a dead source raises before the clip is looked at. The clip
    // goes through ScriptingObjectOf, the lookup whose result may be null, because assigning no
    // clip is an ordinary request.
    AudioSource& source = SelfSource(self);
    source.SetAudioClip(ScriptingObjectOf<AudioClip>(clip));
}
MonoObject* AudioSource_get_outputAudioMixerGroup(MonoObject* self)
{
    // The source names its group by instance ID and not by pointer, so the wrapper is found
    // through the ID.
    return Scripting::ScriptingWrapperForInstanceID(SelfSource(self).GetOutputAudioMixerGroupInstanceID());
}
// The group a wrapper names by its instance ID (0 for null); null when it is no group.
AudioMixerGroup* GroupOf(MonoObject* group)
{
    // Goes by instance ID and not by the wrapper's native pointer, so a null group raises no
    // exception.
    const int32_t id = group != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(group) : 0;
    // The cast is checked: an ID that belongs to an object of another class gives null. Both users
    // pass the result on without a test, so null reaches the setter as "no group".
    return dynamic_zelva_object_cast<AudioMixerGroup>(Object::IDToPointer(id));
}
void AudioSource_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    // Shares GroupOf with the mixer's own output setter, so both accept the same things as a
    // group.
    SelfSource(self).SetOutputAudioMixerGroup(GroupOf(group));
}
void AudioSource_Play(MonoObject* self, uint64_t delaySamples)
{
    // Any delay other than 0 brings the warning but is still honoured below. The source is looked
    // up without raising, so the warning comes out even for a dead wrapper, whose exception
    // follows at the Play call.
    if (delaySamples != 0)
    {
        AudioSource* source = ScriptingObjectOf<AudioSource>(self);
        LogMessage(
            "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
            kDeprecatedMode, source != nullptr ? source->GetInstanceID() : 0);
    }
    // The number passed to Play carries two meanings by its sign: a negative value is a delay in
    // seconds, a positive one is a scheduled time. The samples are counted at a fixed 44100 per
    // second, whatever the clip's frequency, so 22050 becomes -0.5. A delay of 0 gives -0.0, which
    // compares equal to 0.
    SelfSource(self).Play(-(double(delaySamples) / 44100.0));
}
void AudioSource_PlayDelayed(MonoObject* self, float delay)
{
    // The delay is negated to mark it as relative. 1.5 becomes -1.5, while a negative delay is
    // turned into 0 and plays at once; negating it would have made it a scheduled time.
    SelfSource(self).Play(delay < 0.0f ? 0.0 : -double(delay));
}
void AudioSource_PlayScheduled(MonoObject* self, double time)
{
    // The time stays positive, which marks it as a point in time. A negative one must be cut to 0,
    // as Play would otherwise take -2.0 for a delay of two seconds.
    SelfSource(self).Play(time < 0.0 ? 0.0 : time);
}
void AudioSource_SetScheduledStartTime(MonoObject* self, double time)
{
    SelfSource(self).SetScheduledStartTime(time);
}
void AudioSource_SetScheduledEndTime(MonoObject* self, double time)
{
    SelfSource(self).SetScheduledEndTime(time);
}
void AudioSource_Stop(MonoObject* self)
{
    SelfSource(self).Stop(true);
}
void AudioSource_INTERNAL_CALL_Pause(MonoObject* self)
{
    SelfSource(self).Pause();
}
void AudioSource_INTERNAL_CALL_UnPause(MonoObject* self)
{
    SelfSource(self).UnPause();
}
void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clipWrapper, float volumeScale)
{
    AudioSource& source = SelfSource(self);
    // A null clip is skipped without a message. The source has already been resolved, so a dead
    // source still raises.
    if (AudioClip* clip = ScriptingObjectOf<AudioClip>(clipWrapper))
        source.PlayOneShot(*clip, volumeScale);
}
void AudioSource_SetCustomCurve(MonoObject* self, int32_t type, MonoObject* curveWrapper)
{
    AudioSource& source = SelfSource(self);
    // A null curve is treated as a curve without keys.
    const AnimationCurve* curve = static_cast<const AnimationCurve*>(GetStructuredRecord(curveWrapper));
    // The pointer test comes first because a null wrapper has no record to count keys in. The
    // source keeps its old curve when the new one is refused.
    if (curve == nullptr || curve->GetKeyCount() < 1)
    {
        LogMessage("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.",
                   kLogModeError);
        return;
    }
    // The curve is checked before the type, so a call that is wrong in both logs only the curve
    // message. The four accepted values, 0 to 3, are the ones that may be cast to CurveType below.
    if (type < 0 || type > 3)
    {
        LogMessage("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.", kLogModeError);
        return;
    }
    // The curve is passed by reference to the record inside the managed object, which the script
    // still owns; this call frees nothing.
    source.SetCustomCurve(AudioSource::CurveType(type), *curve);
}
MonoObject* AudioSource_GetCustomCurve(MonoObject* self, int32_t type)
{
    AudioSource& source = SelfSource(self);
    // An unknown type gives the script a null curve along with the message, so the result has to
    // be tested by whoever passes a computed type.
    if (type < 0 || type > 3)
    {
        LogMessage("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.", kLogModeError);
        return nullptr;
    }
    // The source hands over a new curve that belongs to this function. NewManagedCurve copies from
    // it and does not take it over, hence the delete that follows.
    AnimationCurve* copy = source.GetCustomCurve(AudioSource::CurveType(type));
    MonoObject* managed = NewManagedCurve(copy);
    // Must come after the managed copy is made. Deleting null does nothing, so the case without a
    // curve needs no branch.
    delete copy;
    return managed;
}
void AudioSource_GetOutputDataHelper(MonoObject* self, MonoArray* samples, int32_t channel)
{
    AudioSource& source = SelfSource(self);
    uint32_t length = 0;
    // A null or empty array is ignored without a message. The channel is not checked here, unlike
    // in the listener's version, but passed on to the source.
    if (float* data = FloatArrayData(samples, length))
    {
        float* start = nullptr;
        const uint32_t kept = KeptOutputLength("AudioSource.GetOutputData", data, length, start);
        // start and kept belong together: for a long array they describe the tail that follows the
        // zeros.
        source.GetOutputData(start, int(kept), channel);
    }
}
void AudioSource_GetSpectrumDataHelper(MonoObject* self, MonoArray* samples, int32_t channel, int32_t window)
{
    AudioSource& source = SelfSource(self);
    uint32_t length = 0;
    float* data = FloatArrayData(samples, length);
    // No null test is needed before the kit call: data is null only with length 0, and that length
    // is refused with an error. A null array is therefore reported here, though the output call
    // ignores it.
    if (SpectrumRequestValid("AudioSource.GetSpectrumData", data, length, window))
        source.GetSpectrumData(data, int(length), channel, AudioKit::FFTWindow(window));
}
ManagedBool AudioSource_SetSpatializerFloat(MonoObject* self, int32_t index, float value)
{
    return SelfSource(self).SetSpatializerFloat(index, value) ? 1 : 0;
}
// The value goes back through the pointer, and the result says whether the source could supply it;
// a script should read the value only after true.
ManagedBool AudioSource_GetSpatializerFloat(MonoObject* self, int32_t index, float* value)
{
    return SelfSource(self).GetSpatializerFloat(index, value) ? 1 : 0;
}
// Defines a pair that does nothing but log. The wrapper has no name and is never resolved, so
// these calls raise no exception even for a null source. The getter reads 0.
#define ZELVA_SOURCE_REMOVED(name)                                                                           \
    float AudioSource_get_##name(MonoObject*)                                                                \
    {                                                                                                        \
        LogMessage(#name " is not supported anymore. Use min-, maxDistance and rolloffMode instead.",        \
                   kLogModeError);                                                                           \
        return 0.0f;                                                                                         \
    }                                                                                                        \
    void AudioSource_set_##name(MonoObject*, float)                                                          \
    {                                                                                                        \
        LogMessage(#name " is not supported anymore. Use min-, maxDistance and rolloffMode instead.",        \
                   kLogModeError);                                                                           \
    }
// These names remain in the binding list below, so a script that uses them reaches the error text
// instead of an unbound call.
ZELVA_SOURCE_REMOVED(minVolume)
ZELVA_SOURCE_REMOVED(maxVolume)
ZELVA_SOURCE_REMOVED(rolloffFactor)
#undef ZELVA_SOURCE_REMOVED

// ---- ZelvaEngine.AudioReverbZone -----------------------------------------------------------

AudioReverbZone& SelfZone(MonoObject* self)
{
    // Raises on a null or dead wrapper, so the setters built on it never touch a zone that is
    // gone.
    return ScriptingSelf<AudioReverbZone>(self);
}
// Stores a value, then validates the zone's properties again and applies them to its reverb.
template <class T, class V> void SetZoneValue(MonoObject* self, T AudioReverbZone::*field, V value)
{
    // Resolved before the value is converted or stored, so a dead zone raises with nothing
    // changed.
    AudioReverbZone& zone = SelfZone(self);
    zone.*field = T(value);
    // Has to stand between the store and the apply: the check works on the fields just written,
    // and applying first would give the reverb the raw value. A getter called afterwards reads the
    // field as the check left it, which need not be the number the script wrote.
    zone.CheckConsistency();
    zone.ApplyProperties();
}
float AudioReverbZone_get_minDistance(MonoObject* self)
{
    return SelfZone(self).m_MinDistance;
}
void AudioReverbZone_set_minDistance(MonoObject* self, float value)
{
    // The distances and the preset have setters of their own in the zone and do not pass through
    // SetZoneValue.
    SelfZone(self).SetMinDistance(value);
}
float AudioReverbZone_get_maxDistance(MonoObject* self)
{
    return SelfZone(self).m_MaxDistance;
}
void AudioReverbZone_set_maxDistance(MonoObject* self, float value)
{
    SelfZone(self).SetMaxDistance(value);
}
int32_t AudioReverbZone_get_reverbPreset(MonoObject* self)
{
    return SelfZone(self).m_ReverbPreset;
}
void AudioReverbZone_set_reverbPreset(MonoObject* self, int32_t preset)
{
    // A preset is more than one stored number, so it goes to the zone's own method and not through
    // the field macro.
    SelfZone(self).SetReverbPreset(preset);
}
// The field name is used in two ways: as a member read in the getter and as a pointer to member in
// the setter, which lets SetZoneValue serve int and float fields alike.
#define ZELVA_ZONE_PROPERTY(name, Type, field)                                                               \
    Type AudioReverbZone_get_##name(MonoObject* self)                                                        \
    {                                                                                                        \
        return SelfZone(self).field;                                                                         \
    }                                                                                                        \
    void AudioReverbZone_set_##name(MonoObject* self, Type value)                                            \
    {                                                                                                        \
        SetZoneValue(self, &AudioReverbZone::field, value);                                                  \
    }
// The managed names on the left are part of the script interface and have to match the names in
// AUDIO_REVERB_ZONE_BINDINGS; the fields on the right may be renamed freely.
ZELVA_ZONE_PROPERTY(room, int32_t, m_Room)
ZELVA_ZONE_PROPERTY(roomHF, int32_t, m_RoomHF)
ZELVA_ZONE_PROPERTY(roomLF, int32_t, m_RoomLF)
ZELVA_ZONE_PROPERTY(decayTime, float, m_DecayTime)
ZELVA_ZONE_PROPERTY(decayHFRatio, float, m_DecayHFRatio)
ZELVA_ZONE_PROPERTY(reflections, int32_t, m_Reflections)
ZELVA_ZONE_PROPERTY(reverb, int32_t, m_Reverb)
ZELVA_ZONE_PROPERTY(HFReference, float, m_HFReference)
ZELVA_ZONE_PROPERTY(LFReference, float, m_LFReference)
ZELVA_ZONE_PROPERTY(roomRolloffFactor, float, m_RoomRolloffFactor)
ZELVA_ZONE_PROPERTY(diffusion, float, m_Diffusion)
ZELVA_ZONE_PROPERTY(density, float, m_Density)
#undef ZELVA_ZONE_PROPERTY
// The delays are whole numbers kept in floats.
float AudioReverbZone_get_reflectionsDelay(MonoObject* self)
{
    // Cuts toward zero, so a stored 12.9 reads as 12 and -12.9 as -12.
    return std::trunc(SelfZone(self).m_ReflectionsDelay);
}
void AudioReverbZone_set_reflectionsDelay(MonoObject* self, float value)
{
    // The fraction is dropped before the value is stored and checked, so the zone validates and
    // applies the whole number: 7.8 is kept as 7.
    SetZoneValue(self, &AudioReverbZone::m_ReflectionsDelay, std::trunc(value));
}
float AudioReverbZone_get_reverbDelay(MonoObject* self)
{
    return std::trunc(SelfZone(self).m_ReverbDelay);
}
void AudioReverbZone_set_reverbDelay(MonoObject* self, float value)
{
    SetZoneValue(self, &AudioReverbZone::m_ReverbDelay, value);
}

// ---- The filters ---------------------------------------------------------------------------

// A filter property: the setter stores the value and runs the component's Update, which hands
// the parameters to its kit unit.
#define ZELVA_FILTER_PROPERTY(Class, name, Type, field)                                                      \
    Type Class##_get_##name(MonoObject* self)                                                                \
    {                                                                                                        \
        return Type(ScriptingSelf<Class>(self).field);                                                       \
    }                                                                                                        \
    void Class##_set_##name(MonoObject* self, Type value)                                                    \
    {                                                                                                        \
        Class& filter = ScriptingSelf<Class>(self);                                                          \
        filter.field = value;                                                                                \
        filter.Update();                                                                                     \
    }

float AudioLowPassFilter_get_cutoffFrequency(MonoObject* self)
{
    // The cutoff goes through the filter's accessors and not through the field macro, as the
    // high-pass cutoff does. This filter can also hold a cutoff curve.
    return ScriptingSelf<AudioLowPassFilter>(self).GetCutoffFrequency();
}
void AudioLowPassFilter_set_cutoffFrequency(MonoObject* self, float value)
{
    ScriptingSelf<AudioLowPassFilter>(self).SetCutoffFrequency(value);
}
MonoObject* AudioLowPassFilter_get_customCutoffCurve(MonoObject* self)
{
    // A copy that belongs to this function, handled as in AudioSource_GetCustomCurve: copy it into
    // a managed curve, then delete it.
    AnimationCurve* copy = ScriptingSelf<AudioLowPassFilter>(self).GetCustomLowpassLevelCurveCopy();
    MonoObject* managed = NewManagedCurve(copy);
    delete copy;
    return managed;
}
void AudioLowPassFilter_set_customCutoffCurve(MonoObject* self, MonoObject* curveWrapper)
{
    // Resolved first because the error message below names the filter by its instance ID; a dead
    // filter raises before the curve is judged.
    AudioLowPassFilter& filter = ScriptingSelf<AudioLowPassFilter>(self);
    const AnimationCurve* curve = static_cast<const AnimationCurve*>(GetStructuredRecord(curveWrapper));
    // A missing curve and one without keys are refused alike, and the filter keeps the curve it
    // had. Assigning null is therefore no way to remove a custom curve.
    if (curve == nullptr || curve->GetKeyCount() < 1)
    {
        LogMessage(
            "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.",
            kLogModeError, filter.GetInstanceID());
        return;
    }
    filter.SetCustomLowpassLevelCurve(*curve);
}
// Each line must name a field that accepts the plain float, since the macro assigns the script's
// value unchecked and leaves the rest to the filter's Update. A property that needs a conversion,
// such as the echo's delay, is written by hand below.
ZELVA_FILTER_PROPERTY(AudioLowPassFilter, lowpassResonanceQ, float, m_LowpassResonanceQ)
ZELVA_FILTER_PROPERTY(AudioHighPassFilter, cutoffFrequency, float, m_CutoffFrequency)
ZELVA_FILTER_PROPERTY(AudioHighPassFilter, highpassResonanceQ, float, m_HighpassResonanceQ)
ZELVA_FILTER_PROPERTY(AudioDistortionFilter, distortionLevel, float, m_DistortionLevel)
ZELVA_FILTER_PROPERTY(AudioEchoFilter, decayRatio, float, m_DecayRatio)
ZELVA_FILTER_PROPERTY(AudioEchoFilter, dryMix, float, m_DryMix)
ZELVA_FILTER_PROPERTY(AudioEchoFilter, wetMix, float, m_WetMix)
ZELVA_FILTER_PROPERTY(AudioChorusFilter, dryMix, float, m_DryMix)
ZELVA_FILTER_PROPERTY(AudioChorusFilter, wetMix1, float, m_WetMix1)
ZELVA_FILTER_PROPERTY(AudioChorusFilter, wetMix2, float, m_WetMix2)
ZELVA_FILTER_PROPERTY(AudioChorusFilter, wetMix3, float, m_WetMix3)
ZELVA_FILTER_PROPERTY(AudioChorusFilter, delay, float, m_Delay)
ZELVA_FILTER_PROPERTY(AudioChorusFilter, rate, float, m_Rate)
ZELVA_FILTER_PROPERTY(AudioChorusFilter, depth, float, m_Depth)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, dryLevel, float, m_DryLevel)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, room, float, m_Room)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, roomHF, float, m_RoomHF)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, roomRolloff, float, m_RoomRolloff)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, decayTime, float, m_DecayTime)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, decayHFRatio, float, m_DecayHFRatio)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, reflectionsLevel, float, m_ReflectionsLevel)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, reflectionsDelay, float, m_ReflectionsDelay)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, reverbLevel, float, m_ReverbLevel)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, reverbDelay, float, m_ReverbDelay)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, diffusion, float, m_Diffusion)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, density, float, m_Density)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, hfReference, float, m_HFReference)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, roomLF, float, m_RoomLF)
ZELVA_FILTER_PROPERTY(AudioReverbFilter, lfReference, float, m_LFReference)
#undef ZELVA_FILTER_PROPERTY

// The echo's delay is a whole number of milliseconds: the float is truncated.
float AudioEchoFilter_get_delay(MonoObject* self)
{
    // Turned back into a float for the managed property, so a script that sets 500.9 reads 500.
    return float(ScriptingSelf<AudioEchoFilter>(self).m_Delay);
}
void AudioEchoFilter_set_delay(MonoObject* self, float value)
{
    AudioEchoFilter& filter = ScriptingSelf<AudioEchoFilter>(self);
    // The comparison comes before the cast because converting a negative float to an unsigned
    // integer is undefined in C++. Negative values and NaN fail the test and give 0; 0.5 passes it
    // and is cut to 0.
    filter.m_Delay = value > 0.0f ? uint32_t(value) : 0u;
    // The same step as in the macro's setters: without it the new delay would sit in the field and
    // not reach the kit unit.
    filter.Update();
}
// The chorus has no feedback any more: it reads 0 and ignores writes.
float AudioChorusFilter_get_feedback(MonoObject* self)
{
    // The result is dropped on purpose. The call is made for its check, so a null or dead wrapper
    // raises as with the other chorus properties.
    ScriptingSelf<AudioChorusFilter>(self);
    return 0.0f;
}
void AudioChorusFilter_set_feedback(MonoObject* self, float)
{
    // Checks the wrapper in the same way; no field is changed and Update is not run.
    ScriptingSelf<AudioChorusFilter>(self);
}
int32_t AudioReverbFilter_get_reverbPreset(MonoObject* self)
{
    return ScriptingSelf<AudioReverbFilter>(self).m_ReverbPreset;
}
void AudioReverbFilter_set_reverbPreset(MonoObject* self, int32_t preset)
{
    // Goes through the filter's own method, as a preset is not a single field to store.
    ScriptingSelf<AudioReverbFilter>(self).SetReverbPreset(preset);
}

// ---- ZelvaEngine.Microphone ----------------------------------------------------------------

int DeviceIndex(ICallString name)
{
    // Turns the script's device name into the index that the recording calls take. Those callers
    // have already tested the manager, so the 0 given without one is not used for a recording.
    AudioManager* manager = Manager();
    return manager != nullptr ? manager->GetRecordDeviceIndex(name.ToUTF8()) : 0;
}
MonoObject* Microphone_Start(ICallString deviceName, ManagedBool loop, int32_t lengthSec, int32_t frequency)
{
    AudioManager* manager = Manager();
    if (manager == nullptr)
        return nullptr;
    // The loop flag, length and frequency are passed on unchecked; the manager judges them and
    // answers with the instance ID of the recorded clip.
    const int32_t id = manager->StartRecording(DeviceIndex(deviceName), loop != 0, lengthSec, frequency);
    // An ID of 0 means that no recording was started, and the script gets null for it.
    return id != 0 ? Scripting::ScriptingWrapperForInstanceID(id) : nullptr;
}
void Microphone_End(ICallString deviceName)
{
    if (AudioManager* manager = Manager())
        manager->EndRecording(DeviceIndex(deviceName));
}
ManagedBool Microphone_IsRecording(ICallString deviceName)
{
    AudioManager* manager = Manager();
    // The name is resolved only when a manager exists, since && stops at the first false operand.
    // Without one the answer is "not recording".
    return manager != nullptr && manager->IsRecording(DeviceIndex(deviceName)) ? 1 : 0;
}
int32_t Microphone_GetPosition(ICallString deviceName)
{
    AudioManager* manager = Manager();
    // 0 is returned both without a manager and at the start of a recording, so a script has to use
    // IsRecording to tell them apart.
    return manager != nullptr ? int32_t(manager->GetRecordPosition(DeviceIndex(deviceName))) : 0;
}
void Microphone_GetDeviceCaps(ICallString deviceName, int32_t* minFrequency, int32_t* maxFrequency)
{
    // Without a manager the two outputs are left as the caller had them.
    if (AudioManager* manager = Manager())
        manager->GetRecordDeviceCaps(DeviceIndex(deviceName), minFrequency, maxFrequency);
}
MonoArray* Microphone_get_devices()
{
    AudioManager* manager = Manager();
    // Both operands have to be vectors of strings for the conditional to have one type. Without a
    // manager the list is empty, and it goes through the same conversion as a real one.
    return StringVectorToScriptingArray(manager != nullptr ? manager->GetRecordDevices()
                                                           : std::vector<std::string>());
}

// ---- ZelvaEngine.Audio.AudioMixer, AudioMixerSnapshot, AudioMixerGroup ---------------------

AudioMixer& SelfMixer(MonoObject* self)
{
    // Raises on a null or dead wrapper, so the mixer calls below work with a reference that needs
    // no test.
    return ScriptingSelf<AudioMixer>(self);
}
MonoObject* AudioMixer_get_outputAudioMixerGroup(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfMixer(self).GetOutputAudioMixerGroup());
}
void AudioMixer_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    // GroupOf gives null for a null wrapper or an object that is no group, and that null is handed
    // to the mixer as the new output.
    SelfMixer(self).SetOutputAudioMixerGroup(GroupOf(group));
}
MonoArray* AudioMixer_FindMatchingGroups(MonoObject* self, ICallString subPath)
{
    AudioMixer& mixer = SelfMixer(self);
    std::vector<AudioMixerGroup*> groups;
    // The converted path is a temporary that lives until the end of this statement, so the pointer
    // is good for the length of the call and must not be kept by the callee.
    mixer.FindMatchingGroups(subPath.ToUTF8().c_str(), groups);
    MonoClass* groupClass = scripting_class_for_class_id(AudioMixerGroup::GetClassIDStatic());
    // The array gets the managed group class as its element type, as the script's declaration
    // needs. When nothing matches, its length is 0 and the script gets an empty array, not null.
    MonoArray* array = scripting_array_new(groupClass, sizeof(MonoObject*), uint32_t(groups.size()));
    if (array == nullptr)
        return nullptr;
    // The groups are first copied into a list of base pointers, because a vector of
    // AudioMixerGroup* is not convertible to a vector of Object*, although the single pointers
    // are. The order of the matches is kept.
    ObjectListToScriptingArray(array, std::vector<Object*>(groups.begin(), groups.end()), 0);
    return array;
}
MonoObject* AudioMixer_FindSnapshot(MonoObject* self, ICallString name)
{
    // Relies on ScriptingWrapperFor to turn the lookup's result into the managed reference;
    // nothing is logged here for an unknown name.
    return Scripting::ScriptingWrapperFor(SelfMixer(self).FindSnapshot(name.ToUTF8().c_str()));
}
void AudioMixer_TransitionToSnapshots(MonoObject* self, MonoArray* snapshots, MonoArray* weights,
                                      float seconds)
{
    // The whole request is validated before the mixer is told anything. An exception for the third
    // snapshot therefore leaves the mixer as it was, without a transition to the first two.
    AudioMixer& mixer = SelfMixer(self);
    // A null array counts as empty, so the loop is skipped and the weights have to be empty as
    // well.
    const uint32_t count = scripting_array_length_safe(snapshots);
    std::vector<AudioMixerSnapshot*> resolved;
    resolved.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        MonoObject* wrapper = scripting_array_get_object(snapshots, i);
        // The entries are resolved by instance ID, as in GroupOf. A null element gets ID 0 and is
        // refused below without a lookup.
        const int32_t id = wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0;
        AudioMixerSnapshot* snapshot =
            id != 0 ? dynamic_zelva_object_cast<AudioMixerSnapshot>(Object::IDToPointer(id)) : nullptr;
        // Covers a null element, an object that is gone and an object of another class; the three
        // share one message. The code after it uses the snapshot without a test, so it depends on
        // the exception leaving the function.
        if (snapshot == nullptr)
            Scripting::RaiseArgumentException(
                "null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'",
                mixer.GetName());
        // Snapshots are compared by the address of their mixer, so one from another mixer is
        // refused even if the names are equal. A snapshot that has lost its mixer gives null here
        // and fails as well.
        if (snapshot->GetAudioMixer() != &mixer)
            Scripting::RaiseArgumentException("Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is "
                                              "not a snapshot from AudioMixer '%s'",
                                              snapshot->GetName(), mixer.GetName());
        // Each accepted entry is appended in the script's order, and index i must go on matching
        // weight i. A snapshot that is listed twice is kept twice.
        resolved.push_back(snapshot);
    }
    uint32_t weightCount = 0;
    const float* weightData = FloatArrayData(weights, weightCount);
    // Three snapshots with two weights raise here. A null weight array has length 0, so it passes
    // only together with an empty snapshot list.
    if (weightCount != count)
        Scripting::RaiseArgumentException("Number of items in name and weight lists don't match!");
    // Copies the weights out of the managed array. With no weights the pointer is null and the
    // count 0, which gives an empty range and an empty list.
    std::vector<float> weightList(weightData, weightData + weightCount);
    // At this point the two lists have equal length and each snapshot belongs to this mixer. The
    // weights themselves and the time are passed on unchecked, and so is a pair of empty lists.
    mixer.TransitionToSnapshots(resolved, weightList, seconds);
}
ManagedBool AudioMixer_SetFloat(MonoObject* self, ICallString name, float value)
{
    return SelfMixer(self).SetFloat(name.ToUTF8().c_str(), value) ? 1 : 0;
}
ManagedBool AudioMixer_ClearFloat(MonoObject* self, ICallString name)
{
    return SelfMixer(self).ClearFloat(name.ToUTF8().c_str()) ? 1 : 0;
}
ManagedBool AudioMixer_GetFloat(MonoObject* self, ICallString name, float* value)
{
    // The number comes back through the pointer, and the result tells whether the mixer knew the
    // name; the float means something only when it is true.
    return SelfMixer(self).GetFloat(name.ToUTF8().c_str(), value) ? 1 : 0;
}
MonoObject* AudioMixerSnapshot_get_audioMixer(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<AudioMixerSnapshot>(self).GetAudioMixer());
}
void AudioMixerSnapshot_TransitionTo(MonoObject* self, float seconds)
{
    // The transition is carried out by the mixer and the snapshot is just its argument. A null or
    // dead snapshot wrapper raises, but a missing mixer is passed over in silence.
    AudioMixerSnapshot& snapshot = ScriptingSelf<AudioMixerSnapshot>(self);
    // A snapshot whose mixer is gone has nothing to move.
    if (AudioMixer* mixer = snapshot.GetAudioMixer())
        mixer->TransitionToSnapshot(&snapshot, seconds);
}
MonoObject* AudioMixerGroup_get_audioMixer(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<AudioMixerGroup>(self).GetAudioMixer());
}

// ---- ZelvaEngine.MovieTexture --------------------------------------------------------------

MovieTexture& SelfMovie(MonoObject* self)
{
    // Raises on a null or dead wrapper, like the other lookups of its kind, before the playback is
    // touched.
    return ScriptingSelf<MovieTexture>(self);
}
void MovieTexture_INTERNAL_CALL_Play(MonoObject* self)
{
    SelfMovie(self).Play();
}
void MovieTexture_INTERNAL_CALL_Stop(MonoObject* self)
{
    SelfMovie(self).Stop();
}
void MovieTexture_INTERNAL_CALL_Pause(MonoObject* self)
{
    SelfMovie(self).Pause();
}
MonoObject* MovieTexture_get_audioClip(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SelfMovie(self).GetMovieAudioClip());
}
ManagedBool MovieTexture_get_loop(MonoObject* self)
{
    // Read from the playback object, while the setter goes through the texture's own SetLoop.
    return SelfMovie(self).GetMoviePlayback().GetLoop() ? 1 : 0;
}
void MovieTexture_set_loop(MonoObject* self, ManagedBool loop)
{
    SelfMovie(self).SetLoop(loop != 0);
}
ManagedBool MovieTexture_get_isPlaying(MonoObject* self)
{
    MoviePlayback& playback = SelfMovie(self).GetMoviePlayback();
    // Readiness is asked first, and && keeps IsPlaying from being called on a playback that is not
    // ready. Such a movie reports that it is not playing.
    return playback.IsReady() && playback.IsPlaying() ? 1 : 0;
}
ManagedBool MovieTexture_get_isReadyToPlay(MonoObject* self)
{
    return SelfMovie(self).IsReadyToPlay() ? 1 : 0;
}
float MovieTexture_get_duration(MonoObject* self)
{
    // Reads the playback without asking whether it is ready, so a script that needs a meaningful
    // duration should check isReadyToPlay first.
    return SelfMovie(self).GetMoviePlayback().GetMovieTotalDuration();
}

// The binding lists share one form: a macro that applies X to pairs of a managed name and the
// native function behind it. The string has to match the managed class and method to the letter,
// as no compiler compares the two. A new call needs its function above and its pair in one of
// these lists.
#define AUDIO_SETTINGS_BINDINGS(X)                                                                           \
    X("ZelvaEngine.AudioSettings::get_driverCapabilities", AudioSettings_get_driverCapabilities)             \
    X("ZelvaEngine.AudioSettings::get_speakerMode", AudioSettings_get_speakerMode)                           \
    X("ZelvaEngine.AudioSettings::set_speakerMode", AudioSettings_set_speakerMode)                           \
    X("ZelvaEngine.AudioSettings::get_dspTime", AudioSettings_get_dspTime)                                   \
    X("ZelvaEngine.AudioSettings::get_outputSampleRate", AudioSettings_get_outputSampleRate)                 \
    X("ZelvaEngine.AudioSettings::set_outputSampleRate", AudioSettings_set_outputSampleRate)                 \
    X("ZelvaEngine.AudioSettings::GetDSPBufferSize", AudioSettings_GetDSPBufferSize)                         \
    X("ZelvaEngine.AudioSettings::SetDSPBufferSize", AudioSettings_SetDSPBufferSize)                         \
    X("ZelvaEngine.AudioSettings::GetConfiguration", AudioSettings_GetConfiguration)                         \
    X("ZelvaEngine.AudioSettings::INTERNAL_CALL_Reset", AudioSettings_INTERNAL_CALL_Reset)

// Construct_Internal and Init_Internal are both needed for a clip made by a script: the first
// supplies the wrapper that the second fills.
#define AUDIO_CLIP_BINDINGS(X)                                                                               \
    X("ZelvaEngine.AudioClip::get_length", AudioClip_get_length)                                             \
    X("ZelvaEngine.AudioClip::get_samples", AudioClip_get_samples)                                           \
    X("ZelvaEngine.AudioClip::get_channels", AudioClip_get_channels)                                         \
    X("ZelvaEngine.AudioClip::get_frequency", AudioClip_get_frequency)                                       \
    X("ZelvaEngine.AudioClip::get_isReadyToPlay", AudioClip_get_isReadyToPlay)                               \
    X("ZelvaEngine.AudioClip::get_loadType", AudioClip_get_loadType)                                         \
    X("ZelvaEngine.AudioClip::get_preloadAudioData", AudioClip_get_preloadAudioData)                         \
    X("ZelvaEngine.AudioClip::get_loadInBackground", AudioClip_get_loadInBackground)                         \
    X("ZelvaEngine.AudioClip::LoadAudioData", AudioClip_LoadAudioData)                                       \
    X("ZelvaEngine.AudioClip::UnloadAudioData", AudioClip_UnloadAudioData)                                   \
    X("ZelvaEngine.AudioClip::get_loadState", AudioClip_get_loadState)                                       \
    X("ZelvaEngine.AudioClip::GetData", AudioClip_GetData)                                                   \
    X("ZelvaEngine.AudioClip::SetData", AudioClip_SetData)                                                   \
    X("ZelvaEngine.AudioClip::Construct_Internal", AudioClip_Construct_Internal)                             \
    X("ZelvaEngine.AudioClip::Init_Internal", AudioClip_Init_Internal)

// The two Helper names are the raw calls behind the public methods; the messages in the functions
// name the methods without the Helper part.
#define AUDIO_LISTENER_BINDINGS(X)                                                                           \
    X("ZelvaEngine.AudioListener::get_volume", AudioListener_get_volume)                                     \
    X("ZelvaEngine.AudioListener::set_volume", AudioListener_set_volume)                                     \
    X("ZelvaEngine.AudioListener::get_pause", AudioListener_get_pause)                                       \
    X("ZelvaEngine.AudioListener::set_pause", AudioListener_set_pause)                                       \
    X("ZelvaEngine.AudioListener::get_velocityUpdateMode", AudioListener_get_velocityUpdateMode)             \
    X("ZelvaEngine.AudioListener::set_velocityUpdateMode", AudioListener_set_velocityUpdateMode)             \
    X("ZelvaEngine.AudioListener::GetOutputDataHelper", AudioListener_GetOutputDataHelper)                   \
    X("ZelvaEngine.AudioListener::GetSpectrumDataHelper", AudioListener_GetSpectrumDataHelper)

// Expands to both accessors, so it can be used only where a getter and a setter exist. A property
// that can just be read, such as isPlaying, has to be listed with X directly.
#define SOURCE_PROPERTY_BINDINGS(X, name)                                                                    \
    X("ZelvaEngine.AudioSource::get_" #name, AudioSource_get_##name)                                         \
    X("ZelvaEngine.AudioSource::set_" #name, AudioSource_set_##name)
// Hand-written and macro-made accessors are listed alike, as the names built here by ## are the
// same in both cases. A property defined above but absent from this list would compile and yet not
// be bound.
#define AUDIO_SOURCE_BINDINGS(X)                                                                             \
    SOURCE_PROPERTY_BINDINGS(X, volume)                                                                      \
    SOURCE_PROPERTY_BINDINGS(X, pitch)                                                                       \
    SOURCE_PROPERTY_BINDINGS(X, time)                                                                        \
    SOURCE_PROPERTY_BINDINGS(X, timeSamples)                                                                 \
    SOURCE_PROPERTY_BINDINGS(X, clip)                                                                        \
    SOURCE_PROPERTY_BINDINGS(X, outputAudioMixerGroup)                                                       \
    X("ZelvaEngine.AudioSource::Play", AudioSource_Play)                                                     \
    X("ZelvaEngine.AudioSource::PlayDelayed", AudioSource_PlayDelayed)                                       \
    X("ZelvaEngine.AudioSource::PlayScheduled", AudioSource_PlayScheduled)                                   \
    X("ZelvaEngine.AudioSource::SetScheduledStartTime", AudioSource_SetScheduledStartTime)                   \
    X("ZelvaEngine.AudioSource::SetScheduledEndTime", AudioSource_SetScheduledEndTime)                       \
    X("ZelvaEngine.AudioSource::Stop", AudioSource_Stop)                                                     \
    X("ZelvaEngine.AudioSource::INTERNAL_CALL_Pause", AudioSource_INTERNAL_CALL_Pause)                       \
    X("ZelvaEngine.AudioSource::INTERNAL_CALL_UnPause", AudioSource_INTERNAL_CALL_UnPause)                   \
    X("ZelvaEngine.AudioSource::get_isPlaying", AudioSource_get_isPlaying)                                   \
    X("ZelvaEngine.AudioSource::PlayOneShot", AudioSource_PlayOneShot)                                       \
    SOURCE_PROPERTY_BINDINGS(X, loop)                                                                        \
    SOURCE_PROPERTY_BINDINGS(X, ignoreListenerVolume)                                                        \
    SOURCE_PROPERTY_BINDINGS(X, playOnAwake)                                                                 \
    SOURCE_PROPERTY_BINDINGS(X, ignoreListenerPause)                                                         \
    SOURCE_PROPERTY_BINDINGS(X, velocityUpdateMode)                                                          \
    SOURCE_PROPERTY_BINDINGS(X, panStereo)                                                                   \
    SOURCE_PROPERTY_BINDINGS(X, spatialBlend)                                                                \
    SOURCE_PROPERTY_BINDINGS(X, spatialize)                                                                  \
    SOURCE_PROPERTY_BINDINGS(X, reverbZoneMix)                                                               \
    SOURCE_PROPERTY_BINDINGS(X, bypassEffects)                                                               \
    SOURCE_PROPERTY_BINDINGS(X, bypassListenerEffects)                                                       \
    SOURCE_PROPERTY_BINDINGS(X, bypassReverbZones)                                                           \
    SOURCE_PROPERTY_BINDINGS(X, dopplerLevel)                                                                \
    SOURCE_PROPERTY_BINDINGS(X, spread)                                                                      \
    SOURCE_PROPERTY_BINDINGS(X, priority)                                                                    \
    SOURCE_PROPERTY_BINDINGS(X, mute)                                                                        \
    SOURCE_PROPERTY_BINDINGS(X, minDistance)                                                                 \
    SOURCE_PROPERTY_BINDINGS(X, maxDistance)                                                                 \
    SOURCE_PROPERTY_BINDINGS(X, rolloffMode)                                                                 \
    X("ZelvaEngine.AudioSource::SetCustomCurve", AudioSource_SetCustomCurve)                                 \
    X("ZelvaEngine.AudioSource::GetCustomCurve", AudioSource_GetCustomCurve)                                 \
    X("ZelvaEngine.AudioSource::GetOutputDataHelper", AudioSource_GetOutputDataHelper)                       \
    X("ZelvaEngine.AudioSource::GetSpectrumDataHelper", AudioSource_GetSpectrumDataHelper)                   \
    X("ZelvaEngine.AudioSource::SetSpatializerFloat", AudioSource_SetSpatializerFloat)                       \
    X("ZelvaEngine.AudioSource::GetSpatializerFloat", AudioSource_GetSpatializerFloat)                       \
    SOURCE_PROPERTY_BINDINGS(X, minVolume)                                                                   \
    SOURCE_PROPERTY_BINDINGS(X, maxVolume)                                                                   \
    SOURCE_PROPERTY_BINDINGS(X, rolloffFactor)

// The name is used both as text in the managed string and as part of the function name, so its
// spelling and case must be those of the accessor: HFReference, not hfReference.
#define ZONE_PROPERTY_BINDINGS(X, name)                                                                      \
    X("ZelvaEngine.AudioReverbZone::get_" #name, AudioReverbZone_get_##name)                                 \
    X("ZelvaEngine.AudioReverbZone::set_" #name, AudioReverbZone_set_##name)
// The distances, the preset and the two delays come from hand-written functions, the rest from
// ZELVA_ZONE_PROPERTY; the list makes no difference between them.
#define AUDIO_REVERB_ZONE_BINDINGS(X)                                                                        \
    ZONE_PROPERTY_BINDINGS(X, minDistance)                                                                   \
    ZONE_PROPERTY_BINDINGS(X, maxDistance)                                                                   \
    ZONE_PROPERTY_BINDINGS(X, reverbPreset)                                                                  \
    ZONE_PROPERTY_BINDINGS(X, room)                                                                          \
    ZONE_PROPERTY_BINDINGS(X, roomHF)                                                                        \
    ZONE_PROPERTY_BINDINGS(X, roomLF)                                                                        \
    ZONE_PROPERTY_BINDINGS(X, decayTime)                                                                     \
    ZONE_PROPERTY_BINDINGS(X, decayHFRatio)                                                                  \
    ZONE_PROPERTY_BINDINGS(X, reflections)                                                                   \
    ZONE_PROPERTY_BINDINGS(X, reflectionsDelay)                                                              \
    ZONE_PROPERTY_BINDINGS(X, reverb)                                                                        \
    ZONE_PROPERTY_BINDINGS(X, reverbDelay)                                                                   \
    ZONE_PROPERTY_BINDINGS(X, HFReference)                                                                   \
    ZONE_PROPERTY_BINDINGS(X, LFReference)                                                                   \
    ZONE_PROPERTY_BINDINGS(X, roomRolloffFactor)                                                             \
    ZONE_PROPERTY_BINDINGS(X, diffusion)                                                                     \
    ZONE_PROPERTY_BINDINGS(X, density)

// Takes the class as well, because several filters share property names: dryMix exists on the echo
// and on the chorus, and the class keeps the two function names apart.
#define FILTER_PROPERTY_BINDINGS(X, Class, name)                                                             \
    X("ZelvaEngine." #Class "::get_" #name, Class##_get_##name)                                              \
    X("ZelvaEngine." #Class "::set_" #name, Class##_set_##name)
// The chorus feedback stays in the list although it has no effect, so scripts that still set it
// keep a bound call.
#define AUDIO_FILTER_BINDINGS(X)                                                                             \
    FILTER_PROPERTY_BINDINGS(X, AudioLowPassFilter, cutoffFrequency)                                         \
    FILTER_PROPERTY_BINDINGS(X, AudioLowPassFilter, customCutoffCurve)                                       \
    FILTER_PROPERTY_BINDINGS(X, AudioLowPassFilter, lowpassResonanceQ)                                       \
    FILTER_PROPERTY_BINDINGS(X, AudioHighPassFilter, cutoffFrequency)                                        \
    FILTER_PROPERTY_BINDINGS(X, AudioHighPassFilter, highpassResonanceQ)                                     \
    FILTER_PROPERTY_BINDINGS(X, AudioDistortionFilter, distortionLevel)                                      \
    FILTER_PROPERTY_BINDINGS(X, AudioEchoFilter, delay)                                                      \
    FILTER_PROPERTY_BINDINGS(X, AudioEchoFilter, decayRatio)                                                 \
    FILTER_PROPERTY_BINDINGS(X, AudioEchoFilter, dryMix)                                                     \
    FILTER_PROPERTY_BINDINGS(X, AudioEchoFilter, wetMix)                                                     \
    FILTER_PROPERTY_BINDINGS(X, AudioChorusFilter, dryMix)                                                   \
    FILTER_PROPERTY_BINDINGS(X, AudioChorusFilter, wetMix1)                                                  \
    FILTER_PROPERTY_BINDINGS(X, AudioChorusFilter, wetMix2)                                                  \
    FILTER_PROPERTY_BINDINGS(X, AudioChorusFilter, wetMix3)                                                  \
    FILTER_PROPERTY_BINDINGS(X, AudioChorusFilter, delay)                                                    \
    FILTER_PROPERTY_BINDINGS(X, AudioChorusFilter, rate)                                                     \
    FILTER_PROPERTY_BINDINGS(X, AudioChorusFilter, depth)                                                    \
    FILTER_PROPERTY_BINDINGS(X, AudioChorusFilter, feedback)                                                 \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, reverbPreset)                                             \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, dryLevel)                                                 \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, room)                                                     \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, roomHF)                                                   \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, roomRolloff)                                              \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, decayTime)                                                \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, decayHFRatio)                                             \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, reflectionsLevel)                                         \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, reflectionsDelay)                                         \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, reverbLevel)                                              \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, reverbDelay)                                              \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, diffusion)                                                \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, density)                                                  \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, hfReference)                                              \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, roomLF)                                                   \
    FILTER_PROPERTY_BINDINGS(X, AudioReverbFilter, lfReference)

// The microphone calls are static: they take a device name and not a wrapper, so an unknown name
// is a matter for the manager's index lookup and never a null-reference exception.
#define MICROPHONE_BINDINGS(X)                                                                               \
    X("ZelvaEngine.Microphone::Start", Microphone_Start)                                                     \
    X("ZelvaEngine.Microphone::End", Microphone_End)                                                         \
    X("ZelvaEngine.Microphone::IsRecording", Microphone_IsRecording)                                         \
    X("ZelvaEngine.Microphone::GetPosition", Microphone_GetPosition)                                         \
    X("ZelvaEngine.Microphone::get_devices", Microphone_get_devices)                                         \
    X("ZelvaEngine.Microphone::GetDeviceCaps", Microphone_GetDeviceCaps)

// Joins the lists of the non-mixer classes into one table. X is passed through, so whatever the
// table macro does with a pair is applied to each entry of each list.
#define AUDIO_TABLE1_BINDINGS(X)                                                                             \
    AUDIO_SETTINGS_BINDINGS(X)                                                                               \
    AUDIO_CLIP_BINDINGS(X)                                                                                   \
    AUDIO_LISTENER_BINDINGS(X)                                                                               \
    AUDIO_SOURCE_BINDINGS(X)                                                                                 \
    AUDIO_REVERB_ZONE_BINDINGS(X)                                                                            \
    AUDIO_FILTER_BINDINGS(X)                                                                                 \
    MICROPHONE_BINDINGS(X)

// The mixer classes live in the ZelvaEngine.Audio namespace, unlike the classes of table 1, and
// the strings have to carry that part.
#define AUDIO_MIXER_BINDINGS(X)                                                                              \
    X("ZelvaEngine.Audio.AudioMixer::get_outputAudioMixerGroup", AudioMixer_get_outputAudioMixerGroup)       \
    X("ZelvaEngine.Audio.AudioMixer::set_outputAudioMixerGroup", AudioMixer_set_outputAudioMixerGroup)       \
    X("ZelvaEngine.Audio.AudioMixer::FindMatchingGroups", AudioMixer_FindMatchingGroups)                     \
    X("ZelvaEngine.Audio.AudioMixer::FindSnapshot", AudioMixer_FindSnapshot)                                 \
    X("ZelvaEngine.Audio.AudioMixer::TransitionToSnapshots", AudioMixer_TransitionToSnapshots)               \
    X("ZelvaEngine.Audio.AudioMixer::SetFloat", AudioMixer_SetFloat)                                         \
    X("ZelvaEngine.Audio.AudioMixer::ClearFloat", AudioMixer_ClearFloat)                                     \
    X("ZelvaEngine.Audio.AudioMixer::GetFloat", AudioMixer_GetFloat)
#define AUDIO_MIXER_SNAPSHOT_BINDINGS(X)                                                                     \
    X("ZelvaEngine.Audio.AudioMixerSnapshot::get_audioMixer", AudioMixerSnapshot_get_audioMixer)             \
    X("ZelvaEngine.Audio.AudioMixerSnapshot::TransitionTo", AudioMixerSnapshot_TransitionTo)
#define AUDIO_MIXER_GROUP_BINDINGS(X)                                                                        \
    X("ZelvaEngine.Audio.AudioMixerGroup::get_audioMixer", AudioMixerGroup_get_audioMixer)

// Kept out of table 1 and out of the list that GetAudioBindingTables returns; it is registered by
// its own line in RegisterAudioBindings.
#define MOVIE_TEXTURE_BINDINGS(X)                                                                            \
    X("ZelvaEngine.MovieTexture::INTERNAL_CALL_Play", MovieTexture_INTERNAL_CALL_Play)                       \
    X("ZelvaEngine.MovieTexture::INTERNAL_CALL_Stop", MovieTexture_INTERNAL_CALL_Stop)                       \
    X("ZelvaEngine.MovieTexture::INTERNAL_CALL_Pause", MovieTexture_INTERNAL_CALL_Pause)                     \
    X("ZelvaEngine.MovieTexture::get_audioClip", MovieTexture_get_audioClip)                                 \
    X("ZelvaEngine.MovieTexture::get_loop", MovieTexture_get_loop)                                           \
    X("ZelvaEngine.MovieTexture::set_loop", MovieTexture_set_loop)                                           \
    X("ZelvaEngine.MovieTexture::get_isPlaying", MovieTexture_get_isPlaying)                                 \
    X("ZelvaEngine.MovieTexture::get_isReadyToPlay", MovieTexture_get_isReadyToPlay)                         \
    X("ZelvaEngine.MovieTexture::get_duration", MovieTexture_get_duration)

// Turns the lists into table objects. They are local to this file, and other code gets at them
// through the getters below.
ZELVA_DEFINE_BINDING_TABLE(kAudioTable1, AUDIO_TABLE1_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kAudioMixerTable, AUDIO_MIXER_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kAudioMixerSnapshotTable, AUDIO_MIXER_SNAPSHOT_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kAudioMixerGroupTable, AUDIO_MIXER_GROUP_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kMovieTextureTable, MOVIE_TEXTURE_BINDINGS)

const BindingTable* s_WebCamTextureTable = nullptr;
} // namespace

// Translates the clip's own load states into the numbers a script sees: 1 and 2 both become 1, 3
// becomes 2 and 4 becomes 3. The shift comes from the merged pair, so the clip's number must not
// be returned to a script unchanged.
int ScriptLoadState(int loadState)
{
    switch (loadState)
    {
    // Two internal stages that a script can't tell apart.
    case 1:
    case 2:
        return 1;
    case 3:
        // The same value that get_loadState gives for a web-streamed clip that is ready; the two
        // must be changed together.
        return 2;
    case 4:
        return 3;
    // State 0 and any number not listed above read as 0, so a state added to the clip later shows
    // up as 0 until it gets a case here.
    default:
        return 0;
    }
}

// Gives the four tables in the order of their numbers. The movie table is not among them and has
// its own getter, so code that walks this list does not see the movie calls.
const std::vector<const BindingTable*>& GetAudioBindingTables()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The entries are addresses of the tables above and own nothing.
    static const std::vector<const BindingTable*> tables = {
        &kAudioTable1, &kAudioMixerTable, &kAudioMixerSnapshotTable, &kAudioMixerGroupTable};
    return tables;
}

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetMovieTextureBindingTable, kMovieTextureTable)

void SetWebCamTextureBindingTable(const BindingTable* table)
{
    // Stores the pointer without copying the table or registering it. The table has to outlive the
    // registration, and this call has to come before RegisterAudioBindings to have an effect
    // there.
    s_WebCamTextureTable = table;
}

// Registers in a fixed order: the four audio tables, then the web cam texture table if one was
// set, then the movie table.
void RegisterAudioBindings()
{
    for (const BindingTable* table : GetAudioBindingTables())
        RegisterBindingTable(*table);
    // Null means that nobody supplied a table, which is a normal state: the step is skipped
    // without a message.
    if (s_WebCamTextureTable != nullptr)
        RegisterBindingTable(*s_WebCamTextureTable);
    // Added separately because GetAudioBindingTables leaves this table out; without this line the
    // movie calls would not be registered here.
    RegisterBindingTable(kMovieTextureTable);
}
