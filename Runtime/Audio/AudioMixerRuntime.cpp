/*
 * Turns a mixer constant into a live graph of channel groups and DSPs and drives it from the main
 * thread. `Create` builds the graph with its units bypassed, loads the first values and finishes
 * with an `Update`. From then on `Update` advances the transition, lays exposed overrides on top,
 * pushes just the values that changed, and suspends the mixer when it has gone quiet. Setters such
 * as `SetTargetSnapshot` and `SetExposedOverride` change state that the next `Update` acts on. The
 * DSPs work directly on fader states, effect records and buffers inside the runtime, so `Destroy`
 * releases them before it frees that memory.
 */
#include "Runtime/Audio/AudioMixerRuntime.h"

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioPluginEffect.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Has two uses: "no override" in `exposedOverrides`, and a previous value that differs from
// whatever finite value comes first.
const float kNegativeInfinity = -std::numeric_limits<float>::infinity();
const char* const kRuntimeSource = "Runtime/Audio/mixer/audiomixerruntime";

// Kit results other than success are printed and the work goes on.
AudioKit::Result KitCheck(AudioKit::Result result, int line)
{
    if (result != AudioKit::kResultOK)
        printf_console("FMOD error in %s line %d: code=%s (%d)\n", kRuntimeSource, line,
                       AudioKit::ResultText(result), int(result));
    return result;
}
// A macro so that `__LINE__` is the line of the call. It yields the result, which lets callers
// test it in a condition.
#define MIXER_CHECK(call) KitCheck((call), __LINE__)

bool IsIndex(uint32_t index, uint32_t count)
{
    return index != kMixerNoIndex && index < count;
}

// ---- the mixer's own units ----

int32_t FaderProcess(ZelvaAudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                     int32_t)
{
    // `effectData` is the fader or level state that was handed to `CreateInstance`. It lies in the
    // runtime's arrays, so the runtime must outlive the DSP.
    ProcessMixerFader(*static_cast<MixerFaderState*>(state->effectData), in, out, length, inChannels);
    return 0;
}

int32_t SendProcess(ZelvaAudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                    int32_t)
{
    AudioMixerEffectRecord& record = *static_cast<AudioMixerEffectRecord*>(state->effectData);
    // The side-chain buffer here is that of the send's target, not one of its own. The wet level
    // comes from the record, where `ApplyValues` stores it.
    ProcessMixerSend(record.send, in, out, state->sideChainBuffer, length, inChannels);
    return 0;
}

int32_t ReceiveProcess(ZelvaAudioEffectState* state, float* in, float* out, uint32_t length,
                       int32_t inChannels, int32_t)
{
    ProcessMixerReceive(state->sideChainBuffer, in, out, length, inChannels);
    return 0;
}

// The ducking unit works on a state allocated here, not on the effect record, so `DuckRelease` has
// to free it.
int32_t DuckCreate(ZelvaAudioEffectState* state)
{
    state->effectData = new DuckVolumeState();
    return 0;
}

int32_t DuckRelease(ZelvaAudioEffectState* state)
{
    delete static_cast<DuckVolumeState*>(state->effectData);
    state->effectData = nullptr;
    return 0;
}

int32_t DuckProcess(ZelvaAudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels,
                    int32_t)
{
    ProcessDuckVolume(*static_cast<DuckVolumeState*>(state->effectData), in, state->sideChainBuffer, out,
                      length, inChannels, int(state->sampleRate));
    return 0;
}

int32_t DuckSetFloat(ZelvaAudioEffectState* state, int32_t index, float value)
{
    static_cast<DuckVolumeState*>(state->effectData)->SetParameter(index, value);
    return 0;
}

int32_t DuckGetFloat(ZelvaAudioEffectState* state, int32_t index, float* value, char* valueText)
{
    if (index < 0 || index >= DuckVolumeState::kParameterCount)
        return 1;
    // Both outputs are optional. The text is left empty because the unit offers no wording of its
    // own for a value.
    if (value != nullptr)
        *value = static_cast<DuckVolumeState*>(state->effectData)
                     ->parameters[index]
                     .load(std::memory_order_relaxed);
    if (valueText != nullptr)
        valueText[0] = '\0';
    return 0;
}

// The meters of "Duck Volume": the detected level and the gain, in dB.
int32_t DuckGetFloatBuffer(ZelvaAudioEffectState* state, const char*, float* buffer, int32_t count)
{
    if (buffer == nullptr || count < 2)
        return 1;
    static_cast<DuckVolumeState*>(state->effectData)->GetMeters(buffer[0], buffer[1]);
    return 0;
}

void FillParameter(ZelvaAudioEffectParameterDefinition& p, const char* name, const char* unit,
                   const char* description, float min, float max, float defaultValue, float scale,
                   float exponent)
{
    // Clearing first matters for the names: `strncpy` copies at most one byte less than the field,
    // and the zero left at the end terminates a long name.
    std::memset(&p, 0, sizeof(p));
    std::strncpy(p.name, name, sizeof(p.name) - 1);
    std::strncpy(p.unit, unit, sizeof(p.unit) - 1);
    // Keeps the pointer and not a copy of the text, so callers pass string literals.
    p.description = description;
    p.min = min;
    p.max = max;
    p.defaultValue = defaultValue;
    p.displayScale = scale;
    p.displayExponent = exponent;
}

ZelvaAudioEffectDefinition MakeDefinition(const char* name, uint32_t flags,
                                          ZelvaAudioEffectProcessCallback process)
{
    ZelvaAudioEffectDefinition definition;
    // Callbacks that are not set afterwards stay null. The faders, the send and the receive
    // therefore have a process callback and nothing else.
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = sizeof(ZelvaAudioEffectDefinition);
    definition.parameterStructSize = sizeof(ZelvaAudioEffectParameterDefinition);
    definition.apiVersion = kZelvaAudioHostAPIVersion;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

AudioPluginEffect* MakeInternalEffect(MixerInternalEffect which)
{
    switch (which)
    {
    case kMixerEffectEmbeddedFader:
        return new AudioPluginEffect(MakeDefinition("EmbeddedFader", 0, &FaderProcess), false);
    case kMixerEffectVUFader:
        // Shares the process of the embedded fader; the flags in the state it is given decide
        // whether it applies gain, measures the level or does both.
        return new AudioPluginEffect(MakeDefinition("VUFader", 0, &FaderProcess), false);
    case kMixerEffectSend:
        return new AudioPluginEffect(MakeDefinition("Send", 0, &SendProcess), false);
    case kMixerEffectReceive:
        return new AudioPluginEffect(
            MakeDefinition("Receive", kZelvaAudioEffectSideChainTarget, &ReceiveProcess), false);
    default:
        // What is left is "Duck Volume", the one internal unit with parameters and state of its
        // own, which is built below.
        break;
    }
    ZelvaAudioEffectParameterDefinition parameters[DuckVolumeState::kParameterCount];
    // The order has to match `DuckVolumeState::Parameter`, because the position here is the index
    // passed to `SetParameter`. The defaults repeat the initial values of that struct, so change
    // both together.
    FillParameter(parameters[0], "Threshold", "dB", "Sidechain threshold above which ducking is applied",
                  -80.0f, 0.0f, -10.0f, 1.0f, 1.0f);
    FillParameter(parameters[1], "Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f);
    FillParameter(parameters[2], "Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f,
                  0.1f, 1.0f, 3.0f);
    FillParameter(parameters[3], "Release Time", "s", "Release time for sidechain level detector", 0.0f,
                  10.0f, 0.3f, 1.0f, 3.0f);
    FillParameter(parameters[4], "Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f);
    FillParameter(parameters[5], "Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f,
                  1.0f, 1.0f);
    // Stored as 0 to 1 and shown as a percentage through the display scale: 1 times 100 reads
    // 100%.
    FillParameter(parameters[6], "Sidechain Mix", "%",
                  "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain "
                  "signal.",
                  0.0f, 1.0f, 1.0f, 100.0f, 1.0f);
    ZelvaAudioEffectDefinition definition =
        MakeDefinition("Duck Volume", kZelvaAudioEffectSideChainTarget, &DuckProcess);
    definition.parameterCount = DuckVolumeState::kParameterCount;
    definition.parameters = parameters;
    definition.create = &DuckCreate;
    definition.release = &DuckRelease;
    definition.setFloatParameter = &DuckSetFloat;
    definition.getFloatParameter = &DuckGetFloat;
    definition.getFloatBuffer = reinterpret_cast<void*>(&DuckGetFloatBuffer);
    return new AudioPluginEffect(definition, false);
}

// The plug-in effect of a type of 1000 and above (null when no loaded plug-in offers it).
AudioPluginEffect* FindPluginEffect(const AudioMixerConstant& constant, int32_t type, const char** name)
{
    *name = constant.GetPluginEffectName(uint32_t(type - 1000));
    if (*name == nullptr)
        return nullptr;
    // Effects with a non-zero built-in type are passed over, and of several with the same name the
    // first one wins.
    for (AudioPluginEffect* effect : GetAudioPluginEffects())
        if (effect->GetBuiltinType() == 0 &&
            std::strncmp(effect->GetDefinition().name, *name, sizeof(effect->GetDefinition().name)) == 0)
            return effect;
    return nullptr;
}

// Tells whether an effect can receive from a send. The receive and the ducking unit can, as can a
// plug-in whose definition sets the target flag; the kit's own DSP types cannot.
bool IsSideChainTarget(const AudioMixerConstant& constant, const EffectConstant& effect)
{
    if (effect.type == -5 || effect.type == -4)
        return true;
    if (effect.type < 1000)
        return false;
    const char* name = nullptr;
    AudioPluginEffect* plugin = FindPluginEffect(constant, effect.type, &name);
    return plugin != nullptr && (plugin->GetDefinition().flags & kZelvaAudioEffectSideChainTarget) != 0;
}

bool AnyChannelPlaying(AudioKit::ChannelGroup* group, int depth)
{
    // The depth limit ends the recursion on very deep nesting. Groups below it count as not
    // playing.
    if (group == nullptr || depth > 64)
        return false;
    int channels = 0;
    group->getNumChannels(&channels);
    for (int i = 0; i < channels; ++i)
    {
        AudioKit::Channel* channel = nullptr;
        bool playing = false;
        // A channel that cannot be fetched or queried counts as silent.
        if (group->getChannel(i, &channel) == AudioKit::kResultOK && channel != nullptr &&
            channel->isPlaying(&playing) == AudioKit::kResultOK && playing)
            return true;
    }
    int groups = 0;
    group->getNumGroups(&groups);
    for (int i = 0; i < groups; ++i)
    {
        AudioKit::ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == AudioKit::kResultOK && AnyChannelPlaying(child, depth + 1))
            return true;
    }
    return false;
}

// Keeps the mixer awake. The countdown is refilled when the root's head DSP is already active; a
// sleeping one is just switched on, and its countdown stays at -1 until a later call refills it.
void RestartCountdownAndActivate(AudioMixerRuntime& runtime)
{
    AudioKit::DSP* head = nullptr;
    if (runtime.groups.empty() || MIXER_CHECK(runtime.groups[0]->getDSPHead(&head)) != AudioKit::kResultOK)
        return;
    bool active = false;
    head->getActive(&active);
    // The countdown is in frames, so the sample rate stands for one second: 48000 frames at 48
    // kHz.
    if (active)
        runtime.levelStates[0].suspendCountdown.store(runtime.sampleRate, std::memory_order_relaxed);
    MIXER_CHECK(head->setActive(true));
}

// Kit and plug-in effects (type 0 and up) are bypassed by their own flag, by their group's flag or
// by a wet level of 0. A send is bypassed by a wet level of 0 alone. Receives, ducking units and
// embedded faders are not bypassed here.
bool EffectBypass(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, uint32_t index)
{
    const EffectConstant& effect = constant.effects.Get()[index];
    const float wet = runtime.effects[index].send.wetLevel.load(std::memory_order_relaxed);
    const bool groupBypass = IsIndex(effect.groupConstantIndex, constant.groupCount) &&
                             constant.groups.Get()[effect.groupConstantIndex].bypassEffects;
    return (wet == 0.0f || groupBypass || effect.bypass) &&
           (effect.type >= 0 || (effect.type == -3 && wet == 0.0f));
}

void ApplyBypassOf(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, uint32_t index)
{
    AudioKit::DSP* dsp = runtime.effects[index].dsp;
    if (dsp == nullptr)
        return;
    const bool bypass = EffectBypass(constant, runtime, index);
    bool current = false;
    dsp->getBypass(&current);
    // The kit is called when the state differs, so repeated updates cost a query and no change.
    if (current != bypass)
        MIXER_CHECK(dsp->setBypass(bypass));
}

void ApplyValues(const AudioMixerConstant& constant, AudioMixerRuntime& runtime)
{
    const uint32_t values = runtime.valueCount;
    // Also refuses `kMixerNoIndex`, so a group or effect without that value is simply passed over.
    auto changed = [&](uint32_t index) { return IsIndex(index, values) && runtime.changed[index] != 0; };
    for (uint32_t g = 0; g < runtime.groupCount; ++g)
    {
        const GroupConstant& group = constant.groups.Get()[g];
        if (changed(group.volumeIndex))
        {
            // The gain goes to whichever state carries `kAppliesGain`. `AddEffect` moves that flag
            // from the level state to the fader state when a group has an embedded fader, so the
            // gain is not applied twice.
            const float gain = AudioMixerRuntimeOps::DBToGain(runtime.currentValues[group.volumeIndex]);
            if (runtime.levelStates[g].flags & MixerFaderState::kAppliesGain)
                runtime.levelStates[g].targetGain.store(gain, std::memory_order_relaxed);
            if (runtime.faderStates[g].flags & MixerFaderState::kAppliesGain)
                runtime.faderStates[g].targetGain.store(gain, std::memory_order_relaxed);
        }
        if (changed(group.pitchIndex) && runtime.groups[g] != nullptr)
            MIXER_CHECK(runtime.groups[g]->setPitch(runtime.currentValues[group.pitchIndex]));
    }
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects.Get()[e];
        AudioMixerEffectRecord& record = runtime.effects[e];
        // An effect whose DSP could not be made stays in the array, so effect indices still match
        // the constant.
        if (record.dsp == nullptr)
            continue;
        if (changed(effect.wetMixLevelIndex))
        {
            const float wet = AudioMixerRuntimeOps::DBToGain(runtime.currentValues[effect.wetMixLevelIndex]);
            // Stored for sends too, which read it in their process. Effects with a dry path have
            // it applied to their connections as well.
            record.send.wetLevel.store(wet, std::memory_order_relaxed);
            if (record.wetConnection != nullptr)
            {
                // The two mixes add up to 1: a wet gain of 0.25 leaves 0.75 on the dry path.
                MIXER_CHECK(record.wetConnection->setMix(wet));
                if (record.dryConnection != nullptr)
                    MIXER_CHECK(record.dryConnection->setMix(1.0f - wet));
            }
            // The bypass depends on the wet level, so it is worked out again whenever that level
            // changes.
            ApplyBypassOf(constant, runtime, e);
        }
        const uint32_t* parameters = effect.parameterIndices.Get();
        for (uint32_t i = 0; i < effect.parameterCount; ++i)
            if (changed(parameters[i]))
                MIXER_CHECK(record.dsp->setParameter(int(i), runtime.currentValues[parameters[i]]));
    }
}
} // namespace

// Builds a unit's definition on first use and keeps it for the rest of the process. Mixers share
// the definitions, while the state is given to each instance.
AudioPluginEffect& GetMixerInternalEffect(MixerInternalEffect which)
{
    static AudioPluginEffect* effects[kMixerInternalEffectCount] = {};
    if (effects[which] == nullptr)
        effects[which] = MakeInternalEffect(which);
    return *effects[which];
}

namespace AudioMixerRuntimeOps
{
float DBToGain(float dB)
{
    // Written as a negation so that NaN gives silence too. -80 dB itself counts as silence.
    if (!(dB > -80.0f))
        return 0.0f;
    // Converts dB to a power of two: 0 dB gives exactly 1, and -6 dB gives an exponent of -0.9966
    // and a gain of about 0.501.
    return FastPow2(dB * 0.166096404744368f); // log2(10) / 20
}

float EvaluateCurve(int type, float from, float to, float t)
{
    // Returns unchanged values exactly, with no rounding, whatever the curve type.
    if (from == to)
        return to;
    switch (type)
    {
    case 0:
        return from + t * (to - from);
    case 1:
    {
        const float c = std::min(std::max(t, 0.0f), 1.0f);
        // An S-curve that starts and ends flat. From 0 to 10 at t = 0.25 it gives 1.5625, and at
        // 0.5 it gives 5.
        return from + (3.0f * c * c - 2.0f * c * c * c) * (to - from);
    }
    case 2:
        return from + t * t * (to - from);
    case 3:
        return from + std::sqrt(t) * (to - from);
    case 4:
        // Switches as soon as the transition has started; type 5 below holds the old value until
        // it is complete.
        return t <= 1e-9f ? from : to;
    case 5:
        return t < 1.0f ? from : to;
    default:
        return 0.0f;
    }
}

namespace
{
// One channel group per mixer group, each under its parent (the first under the mute group).
void CreateGroups(AudioMixerRuntime& r, const AudioMixerConstant& constant, AudioKit::System* system)
{
    const GroupConstant* groups = constant.groups.Get();
    for (uint32_t g = 0; g < r.groupCount; ++g)
    {
        // Groups start with their gain on the level unit. `AddEffect` takes the flag away again
        // where an embedded fader does the work.
        r.levelStates[g].flags |= MixerFaderState::kAppliesGain;
        const char* name = constant.GetGroupName(g);
        MIXER_CHECK(system->createChannelGroup(name != nullptr ? name : "", &r.groups[g]));
    }
    // A second pass, because a group may stand before its parent in the array and both must exist
    // before they are joined.
    for (uint32_t g = 0; g < r.groupCount; ++g)
    {
        // Group 0 goes under the muted group, so a new mixer is silent until `AttachToOutput`
        // gives it a real destination.
        AudioKit::ChannelGroup* parent =
            g == 0 ? r.muteGroup
                   : (groups[g].parentConstantIndex >= 0 ? r.groups[size_t(groups[g].parentConstantIndex)]
                                                         : nullptr);
        if (parent != nullptr && r.groups[g] != nullptr)
            MIXER_CHECK(parent->addGroup(r.groups[g]));
    }
}

// The DSP of effect e on its group: a send, receive, ducking or embedded fader of the mixer's
// own, a native plug-in's or one of the system's; none (logged) when it cannot be made.
void AddEffect(AudioMixerRuntime& r, const AudioMixerConstant& constant, AudioKit::System* system, uint32_t e)
{
    const EffectConstant& effect = constant.effects.Get()[e];
    AudioMixerEffectRecord& record = r.effects[e];
    if (!IsIndex(effect.groupConstantIndex, r.groupCount) || r.groups[effect.groupConstantIndex] == nullptr)
        return;
    const uint32_t g = effect.groupConstantIndex;
    AudioKit::DSP* dsp = nullptr;
    bool internal = true;
    int reportedType = 1;
    if (effect.type == -3)
    {
        const uint32_t target = effect.sendTargetEffectIndex;
        // The target's buffer must have been assigned already, which is why `Create` hands out the
        // buffers before it adds effects. A send without a usable target is left out without a
        // message.
        if (!IsIndex(target, constant.effectCount) || r.effects[target].sideChainBuffer == nullptr)
            return;
        // The send gets the target's buffer as its side chain, so it writes straight into what the
        // target reads.
        dsp = GetMixerInternalEffect(kMixerEffectSend)
                  .CreateInstance(system, &record, r.effects[target].sideChainBuffer);
    }
    else if (effect.type == -4 || effect.type == -5)
        dsp = GetMixerInternalEffect(effect.type == -4 ? kMixerEffectReceive : kMixerEffectDuckVolume)
                  .CreateInstance(system, &record, record.sideChainBuffer);
    else if (effect.type == -2)
    {
        // Moves the gain to the fader's place in the effect chain. The level state loses the flag,
        // so `AddLevelUnits` adds no unit to this group.
        r.faderStates[g].flags |= MixerFaderState::kAppliesGain;
        r.levelStates[g].flags &= ~uint32_t(MixerFaderState::kAppliesGain);
        dsp = GetMixerInternalEffect(kMixerEffectEmbeddedFader)
                  .CreateInstance(system, &r.faderStates[g], nullptr);
    }
    else if (effect.type >= 1000)
    {
        const char* name = nullptr;
        AudioPluginEffect* plugin = FindPluginEffect(constant, effect.type, &name);
        if (plugin != nullptr)
            dsp = plugin->CreateInstance(system, &record, record.sideChainBuffer);
        if (dsp == nullptr)
        {
            // Shows the plug-in's own name when it was found but could not be instantiated, and
            // otherwise the name from the constant.
            const char* shown =
                plugin != nullptr ? plugin->GetDefinition().name : (name != nullptr ? name : "");
            ErrorString(
                Format("Audio effect %s could not be found. Check that the project contains the correct "
                       "native audio plugin libraries and that the importer settings are set up correctly.",
                       shown)
                    .c_str());
            // Returns here because the failure has been logged, which keeps the general message
            // below from appearing as well.
            return;
        }
        internal = false;
    }
    else
    {
        internal = false;
        // Types below 1 that no branch above handles are created as type 1.
        reportedType = effect.type >= 1 ? effect.type : 1;
        if (system->createDSPByType(reportedType, &dsp) != AudioKit::kResultOK)
        {
            dsp = nullptr;
            ErrorString("Could not initialise internal audio effect");
        }
    }
    if (dsp == nullptr)
    {
        ErrorString(
            Format("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does "
                   "not seem to support it.\n",
                   internal ? 1 : reportedType)
                .c_str());
        return;
    }
    // The mixer's own units stay bypassed while the graph is being built; `Create` lifts this once
    // the values exist.
    if (internal)
        MIXER_CHECK(dsp->setBypass(true));
    MIXER_CHECK(r.groups[g]->addDSP(dsp, nullptr));
    // Set last, so a record with a DSP is one whose effect was made. Later code treats a null DSP
    // as "effect absent".
    record.dsp = dsp;
}

// The level meter and fader of each group whose gain no embedded fader applies.
void AddLevelUnits(AudioMixerRuntime& r, AudioKit::System* system)
{
    for (uint32_t g = 0; g < r.groupCount; ++g)
        if ((r.levelStates[g].flags & MixerFaderState::kAppliesGain) && r.groups[g] != nullptr)
        {
            AudioKit::DSP* unit = GetMixerInternalEffect(kMixerEffectVUFader)
                                      .CreateInstance(system, &r.levelStates[g], nullptr);
            if (unit == nullptr)
                continue;
            // Bypassed during construction, like the internal effects, and released together with
            // them in `Create`.
            MIXER_CHECK(unit->setBypass(true));
            MIXER_CHECK(r.groups[g]->addDSP(unit, nullptr));
            r.levelUnits[g] = unit;
        }
}

// The dry path around each effect with a wet mix level, beside its wet connection.
void ConnectDryPaths(AudioMixerRuntime& r, const AudioMixerConstant& constant)
{
    const EffectConstant* effects = constant.effects.Get();
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        AudioMixerEffectRecord& record = r.effects[e];
        const EffectConstant& effect = effects[e];
        // Gives effects without a wet level index a level of 1, so they are not mistaken for fully
        // dry ones in `EffectBypass`.
        record.send.wetLevel.store(record.dsp != nullptr ? 1.0f : 0.0f, std::memory_order_relaxed);
        // Sends apply the wet level themselves, and receives and ducking units run without a dry
        // path.
        if (record.dsp == nullptr || effect.type == -3 || effect.type == -4 || effect.type == -5 ||
            effect.wetMixLevelIndex == kMixerNoIndex)
            continue;
        AudioKit::DSP* input = nullptr;
        AudioKit::DSP* output = nullptr;
        // Runs after all units are in place, because input and output 0 are then the final
        // neighbours in the chain. The connection to the output is kept as the wet side.
        if (MIXER_CHECK(record.dsp->getInput(0, &input, nullptr)) != AudioKit::kResultOK ||
            MIXER_CHECK(record.dsp->getOutput(0, &output, &record.wetConnection)) != AudioKit::kResultOK)
            continue;
        // Joins the neighbours directly, around the effect. The output then hears input times (1 -
        // wet) plus effect times wet.
        MIXER_CHECK(output->addInput(input, &record.dryConnection));
    }
}
} // namespace

AudioMixerRuntime* Create(const AudioMixerConstant& constant, AudioKit::System* system, int startSnapshot,
                          bool enableSuspend)
{
    // Group 0 and snapshot 0 are read without further tests below, so a constant lacking either
    // gives no runtime.
    if (system == nullptr || constant.groupCount == 0 || constant.snapshotCount == 0)
        return nullptr;
    AudioMixerRuntime* runtime = new AudioMixerRuntime();
    AudioMixerRuntime& r = *runtime;
    r.constant = &constant;
    // Clamps to an existing snapshot: with 3 snapshots, 7 becomes 2 and -1 becomes 0.
    r.targetSnapshot = std::min(std::max(startSnapshot, 0), int(constant.snapshotCount) - 1);
    r.valueCount = constant.GetValueCount();
    r.groupCount = constant.groupCount;
    r.groups.assign(r.groupCount, nullptr);
    r.levelUnits.assign(r.groupCount, nullptr);
    r.faderStates.reset(new MixerFaderState[r.groupCount]);
    r.levelStates.reset(new MixerFaderState[r.groupCount]);
    r.muted.assign(r.groupCount, 0);
    // At least one record is allocated, so the array exists for a mixer without effects too.
    r.effects.reset(new AudioMixerEffectRecord[std::max<uint32_t>(constant.effectCount, 1)]);

    MIXER_CHECK(system->createChannelGroup("MuteGroup", &r.muteGroup));
    if (r.muteGroup != nullptr)
        MIXER_CHECK(r.muteGroup->setMute(true));
    // The initial 8 stays in use if the query fails, and the count is kept at 1 or more for the
    // buffer size.
    int outputChannels = 8;
    MIXER_CHECK(
        system->getSoftwareFormat(&r.sampleRate, nullptr, &outputChannels, nullptr, nullptr, nullptr));
    outputChannels = std::max(outputChannels, 1);
    unsigned int bufferLength = 0;
    int bufferCount = 0;
    MIXER_CHECK(system->getDSPBufferSize(&bufferLength, &bufferCount));

    CreateGroups(r, constant, system);

    // Side-chain buffers, one per target in effect order, as far as the block holds them.
    const size_t bufferFloats = size_t(bufferLength) * size_t(outputChannels);
    // Sized once, because effects and DSPs keep raw pointers into it; resizing it later would
    // leave them dangling. Two buffers of 1024 frames and 2 channels take 4096 floats.
    r.sideChainBlock.assign(size_t(constant.numSideChainBuffers) * bufferFloats, 0.0f);
    uint32_t nextBuffer = 0;
    const EffectConstant* effects = constant.effects.Get();
    // A separate pass before `AddEffect`, since a send may come before its target in the array.
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        if (IsSideChainTarget(constant, effects[e]) && nextBuffer < constant.numSideChainBuffers)
            r.effects[e].sideChainBuffer = r.sideChainBlock.data() + size_t(nextBuffer++) * bufferFloats;

    for (uint32_t e = 0; e < constant.effectCount; ++e)
        AddEffect(r, constant, system, e);
    AddLevelUnits(r, system);
    ConnectDryPaths(r, constant);

    const SnapshotConstant& first = constant.snapshots.Get()[0];
    // Snapshot 0 supplies the starting values. With progress at 1, the `Update` below moves
    // straight on to the values of the start snapshot.
    r.startValues.assign(first.values.Get(), first.values.Get() + r.valueCount);
    r.currentValues = r.startValues;
    // Makes every finite value count as changed in the first `Update`, so the DSPs receive their
    // complete settings.
    r.previousValues.assign(r.valueCount, kNegativeInfinity);
    r.blendTarget.assign(r.valueCount, 0.0f);
    r.changed.assign(r.valueCount, 0);
    r.exposedOverrides.assign(constant.exposedParameterCount, kNegativeInfinity);
    r.progress = 1.0f;
    r.duration = 0.0f;
    r.blend = false;

    // Must come before the `Update` below, which bypasses effects whose wet level is 0; lifting
    // the bypass afterwards would undo that.
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        if (r.effects[e].dsp != nullptr)
            MIXER_CHECK(r.effects[e].dsp->setBypass(false));
    for (AudioKit::DSP* unit : r.levelUnits)
        if (unit != nullptr)
            MIXER_CHECK(unit->setBypass(false));
    // The root alone is measured, since suspension switches the whole mixer through it.
    if (enableSuspend)
        r.levelStates[0].flags |= MixerFaderState::kMeasuresLevel;
    // Applies the first values at once. The very high threshold lets a mixer that measures its
    // level and has nothing playing go to sleep straight away.
    Update(constant, r, 0.0f, system, 10000.0f);
    return runtime;
}

void Destroy(AudioMixerRuntime* runtime, AudioKit::System* system)
{
    if (runtime == nullptr)
        return;
    // Without a system the kit objects are not touched, and just the memory is freed.
    if (system != nullptr)
    {
        // Reads the constant, so the constant has to be alive still at this point.
        const uint32_t effectCount = runtime->constant != nullptr ? runtime->constant->effectCount : 0;
        for (uint32_t e = 0; e < effectCount; ++e)
            if (runtime->effects[e].dsp != nullptr)
                MIXER_CHECK(runtime->effects[e].dsp->release());
        for (uint32_t g = 0; g < runtime->groupCount; ++g)
        {
            if (runtime->levelUnits[g] != nullptr)
                MIXER_CHECK(runtime->levelUnits[g]->release());
            if (runtime->groups[g] != nullptr)
                MIXER_CHECK(runtime->groups[g]->release());
        }
        if (runtime->muteGroup != nullptr)
            MIXER_CHECK(runtime->muteGroup->release());
        // Gives the kit an update between the releases and the delete, because the units worked on
        // states and buffers that the runtime owns.
        MIXER_CHECK(system->update());
    }
    delete runtime;
}

void Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, float deltaTime,
            AudioKit::System*, float suspendThreshold)
{
    // Also keeps the division below away from zero. With a duration of 2 s and steps of 0.5 s,
    // progress grows by 0.25 per call.
    if (runtime.duration <= 0.0f)
        runtime.progress = 1.0f;
    else
        runtime.progress = std::min(runtime.progress + deltaTime / runtime.duration, 1.0f);
    const uint32_t count = runtime.valueCount;
    const SnapshotConstant& target = constant.snapshots.Get()[runtime.targetSnapshot];
    // A weighted blend has its target worked out in advance and moves linearly, without the
    // per-value curves of a snapshot.
    if (runtime.blend)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const float from = runtime.startValues[i], to = runtime.blendTarget[i];
            runtime.currentValues[i] = from == to ? to : from + (to - from) * runtime.progress;
        }
    }
    else
    {
        const float* to = target.values.Get();
        // First moves everything linearly, and then the listed values are worked out again with
        // their own curves.
        for (uint32_t i = 0; i < count; ++i)
            runtime.currentValues[i] = EvaluateCurve(0, runtime.startValues[i], to[i], runtime.progress);
        for (uint32_t j = 0; j < target.transitionIndexCount; ++j)
        {
            const uint32_t index = target.transitionIndices.Get()[j];
            if (index < count)
                runtime.currentValues[index] =
                    EvaluateCurve(int(target.transitionTypes.Get()[j]), runtime.startValues[index], to[index],
                                  runtime.progress);
        }
    }
    // Runs after the transition, so an override wins over the snapshot. It lands in
    // `currentValues`, and a transition started later therefore begins from the overridden value.
    for (uint32_t p = 0; p < constant.exposedParameterCount; ++p)
    {
        const float value = runtime.exposedOverrides[p];
        const uint32_t index = constant.exposedParameterIndices.Get()[p];
        if (value != kNegativeInfinity && index < count)
            runtime.currentValues[index] = value;
    }
    for (uint32_t i = 0; i < count; ++i)
        runtime.changed[i] = runtime.currentValues[i] != runtime.previousValues[i];
    // `previousValues` is renewed after this call, so a value is sent once and then left alone
    // until it differs again.
    ApplyValues(constant, runtime);
    runtime.previousValues = runtime.currentValues;

    if (runtime.groups.empty() || runtime.groups[0] == nullptr)
        return;
    // While something plays the countdown is refilled, so sleep is at least about a second away
    // after the last channel stops.
    if (AnyChannelPlaying(runtime.groups[0], 0))
    {
        RestartCountdownAndActivate(runtime);
        return;
    }
    MixerFaderState& level = runtime.levelStates[0];
    // Sleep needs a quiet output and a countdown of exactly 0. The -1 stored next marks the mixer
    // as suspended and keeps this branch from running again on later updates.
    if ((level.flags & MixerFaderState::kMeasuresLevel) &&
        level.suspendLevel.load(std::memory_order_relaxed) < suspendThreshold &&
        level.suspendCountdown.load(std::memory_order_relaxed) == 0)
    {
        level.suspendCountdown.store(-1, std::memory_order_relaxed);
        AudioKit::DSP* head = nullptr;
        if (MIXER_CHECK(runtime.groups[0]->getDSPHead(&head)) == AudioKit::kResultOK)
            MIXER_CHECK(head->setActive(false));
    }
}

// `index` has to be a valid snapshot, because `Update` uses it without a test.
void SetTargetSnapshot(AudioMixerRuntime& runtime, int index, float duration)
{
    // A call for the snapshot that is already the target keeps the progress and changes just the
    // duration. A weighted blend leaves `targetSnapshot` alone, so it is tested separately to let
    // the same snapshot end the blend.
    if (index != runtime.targetSnapshot || runtime.blend)
    {
        // Starts from where the values are now, so interrupting a transition causes no jump.
        runtime.startValues = runtime.currentValues;
        runtime.progress = 0.0f;
        runtime.blend = false;
        runtime.targetSnapshot = index;
    }
    runtime.duration = duration;
}

void SetWeightedTarget(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, const int* indices,
                       const float* weights, int count, float duration)
{
    float sum = 0.0f;
    // Negative weights count as 0. Weights 3, -1 and 1 add up to 4 and become 0.75, 0 and 0.25.
    for (int j = 0; j < count; ++j)
        sum += std::max(weights[j], 0.0f);
    std::fill(runtime.blendTarget.begin(), runtime.blendTarget.end(), 0.0f);
    for (int j = 0; j < count; ++j)
    {
        const float w = sum > 0.0f ? std::max(weights[j], 0.0f) / sum : 0.0f;
        if (indices[j] < 0 || uint32_t(indices[j]) >= constant.snapshotCount)
            continue;
        const float* values = constant.snapshots.Get()[indices[j]].values.Get();
        for (uint32_t k = 0; k < runtime.valueCount; ++k)
            runtime.blendTarget[k] += w * values[k];
    }
    runtime.startValues = runtime.currentValues;
    runtime.progress = 0.0f;
    runtime.blend = true;
    runtime.duration = duration;
}

void SetExposedOverride(AudioMixerRuntime& runtime, int exposedIndex, float value)
{
    // Takes effect in the next `Update`. A failed name lookup gives -1 and is ignored here.
    if (exposedIndex >= 0 && size_t(exposedIndex) < runtime.exposedOverrides.size())
        runtime.exposedOverrides[size_t(exposedIndex)] = value;
}

void ClearExposedOverride(AudioMixerRuntime& runtime, int exposedIndex)
{
    SetExposedOverride(runtime, exposedIndex, kNegativeInfinity);
}

void ClearExposedOverrides(const AudioMixerConstant&, AudioMixerRuntime& runtime)
{
    // The values return to the snapshot's in the next `Update`, which finds no overrides left.
    std::fill(runtime.exposedOverrides.begin(), runtime.exposedOverrides.end(), kNegativeInfinity);
}

int FindExposedParameter(const AudioMixerConstant& constant, const char* name)
{
    // Hashes the name once and compares numbers; the first match wins and -1 means not found.
    const uint32_t hash = CRC32OfString(name);
    for (uint32_t p = 0; p < constant.exposedParameterCount; ++p)
        if (constant.exposedParameterNames.Get()[p] == hash)
            return int(p);
    return -1;
}

float GetExposedValue(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, int exposedIndex)
{
    // Minus infinity tells the caller that there is no such value.
    if (exposedIndex < 0 || uint32_t(exposedIndex) >= constant.exposedParameterCount)
        return kNegativeInfinity;
    const uint32_t index = constant.exposedParameterIndices.Get()[exposedIndex];
    // Gives the value of the last `Update`, so an override set since then does not show yet.
    return index < runtime.valueCount ? runtime.currentValues[index] : kNegativeInfinity;
}

int FindSnapshotByName(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = CRC32OfString(name);
    for (uint32_t s = 0; s < constant.snapshotCount; ++s)
        if (constant.snapshots.Get()[s].nameHash == hash)
            return int(s);
    return -1;
}

int FindGroupByGUID(const AudioMixerConstant& constant, const GUID& guid)
{
    for (uint32_t g = 0; g < constant.groupCount; ++g)
        if (constant.groupGUIDs.Get()[g] == guid)
            return int(g);
    return -1;
}

AudioKit::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant,
                                             const AudioMixerRuntime& runtime, const GUID& guid)
{
    const int group = FindGroupByGUID(constant, guid);
    if (group < 0)
        return nullptr;
    // A muted group hands out the mute group, so whatever is routed there is silent. The answer
    // depends on the mute state at the time of the call, so ask again after it changes.
    return runtime.muted[size_t(group)] ? runtime.muteGroup : runtime.groups[size_t(group)];
}

void SetGroupMuted(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, int group, bool muted)
{
    if (group < 0 || uint32_t(group) >= runtime.groupCount)
        return;
    runtime.muted[size_t(group)] = muted ? 1 : 0;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects.Get()[e];
        // The mixer's own units have negative types and are passed over; the flag is for kit and
        // plug-in effects on this very group.
        if (effect.groupConstantIndex != uint32_t(group) || effect.type < 0 ||
            runtime.effects[e].dsp == nullptr)
            continue;
        void* data = nullptr;
        // A DSP that carries no user data has no effect state to mark, so it is skipped.
        if (runtime.effects[e].dsp->getUserData(&data) != AudioKit::kResultOK || data == nullptr)
            continue;
        ZelvaAudioEffectState* state = static_cast<ZelvaAudioEffectState*>(data);
        // Changes this one bit and leaves the other state flags as they are.
        if (muted)
            state->flags |= 4u;
        else
            state->flags &= ~4u;
    }
}

// For changes to the bypass flags in the constant, which `Update` does not notice because it looks
// at values alone.
void ApplyEffectBypass(const AudioMixerConstant& constant, AudioMixerRuntime& runtime)
{
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        ApplyBypassOf(constant, runtime, e);
}

void AttachToOutput(AudioMixerRuntime& runtime, AudioKit::ChannelGroup* output)
{
    // Moves the root from the mute group, where `Create` put it, to an output. Calling it again
    // with another group reroutes the mixer.
    if (output != nullptr && !runtime.groups.empty() && runtime.groups[0] != nullptr)
        MIXER_CHECK(output->addGroup(runtime.groups[0]));
}

void SetActive(AudioMixerRuntime& runtime, bool suspend)
{
    // Wakes the mixer when `suspend` is false. With true it does nothing, as going to sleep is
    // decided in `Update`.
    if (!suspend)
        RestartCountdownAndActivate(runtime);
}

namespace
{
void CollectPaths(const AudioMixerConstant& constant, int parent, const std::string& parentPath,
                  const char* subPath, std::vector<GUID>& result, int depth)
{
    // A chain of parents cannot be longer than the number of groups, so greater depth means a loop
    // and ends the recursion.
    if (depth > int(constant.groupCount))
        return;
    for (uint32_t g = 0; g < constant.groupCount; ++g)
    {
        if (constant.groups.Get()[g].parentConstantIndex != parent || int(g) == parent)
            continue;
        const char* name = constant.GetGroupName(g);
        // Paths start with a slash: "Music" under "Master" becomes "/Master/Music", which a search
        // for "Master/Mu" finds.
        const std::string path = parentPath + "/" + (name != nullptr ? name : "");
        // The path contains the parent's path, so when a group matches, its descendants match too.
        // An empty search text matches every group visited.
        if (path.find(subPath) != std::string::npos)
            result.push_back(constant.groupGUIDs.Get()[g]);
        CollectPaths(constant, int(g), path, subPath, result, depth + 1);
    }
}
} // namespace

std::vector<GUID> FindMatchingGroupGUIDs(const AudioMixerConstant& constant, const char* subPath)
{
    std::vector<GUID> result;
    // Starts below -1, which is the parent index of top-level groups. Parents come before their
    // children in the result.
    CollectPaths(constant, -1, std::string(), subPath != nullptr ? subPath : "", result, 0);
    return result;
}
} // namespace AudioMixerRuntimeOps
