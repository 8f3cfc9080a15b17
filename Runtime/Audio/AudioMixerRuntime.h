#pragma once
// The running side of one mixer: its constant turned into kit objects (a channel group per
// mixer group arranged as the group tree, each group's effect units in its chain, a muted
// "MuteGroup" that holds an unrouted mixer), and the per-frame evaluation of its values:
// snapshot transitions and blends, exposed overrides, group gains and pitches, effect wet
// levels, parameters and bypass, and the suspension of an idle mixer. The mixer's own units
// ("EmbeddedFader", "VUFader", "Send", "Receive", "Duck Volume") are native effect definitions
// run through the effect host. Main thread only; the units run on the kit's mixing thread and
// share single 32-bit atomics with it.

#include "Runtime/Audio/AudioMixerInternalEffects.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace AudioKit
{
class System;
class ChannelGroup;
class DSP;
class DSPConnection;
} // namespace AudioKit
struct AudioMixerConstant;
struct GUID;
class AudioPluginEffect;

// One effect of the mixer as the graph holds it.
struct AudioMixerEffectRecord
{
    AudioKit::DSP* dsp = nullptr;
    AudioKit::DSPConnection* wetConnection = nullptr;
    AudioKit::DSPConnection* dryConnection = nullptr;
    MixerSendState send; // the wet level (linear) and the send level reached
    float* sideChainBuffer = nullptr;
};

struct AudioMixerRuntime
{
    uint32_t groupCount = 0;
    std::vector<AudioKit::ChannelGroup*> groups;
    std::vector<AudioKit::DSP*> levelUnits;
    std::unique_ptr<MixerFaderState[]> faderStates;
    std::unique_ptr<MixerFaderState[]> levelStates;
    std::vector<uint8_t> muted;
    std::unique_ptr<AudioMixerEffectRecord[]> effects;
    uint32_t valueCount = 0;
    std::vector<float> startValues, currentValues, previousValues, blendTarget;
    std::vector<uint8_t> changed;
    std::vector<float> exposedOverrides;
    float progress = 1.0f;
    float duration = 0.0f;
    bool blend = false;
    int targetSnapshot = 0;
    AudioKit::ChannelGroup* muteGroup = nullptr;
    std::vector<float> sideChainBlock;
    int sampleRate = 48000;
    const AudioMixerConstant* constant = nullptr;
};

namespace AudioMixerRuntimeOps
{
AudioMixerRuntime* Create(const AudioMixerConstant& constant, AudioKit::System* system, int startSnapshot,
                          bool enableSuspend);
void Destroy(AudioMixerRuntime* runtime, AudioKit::System* system);
void Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, float deltaTime,
            AudioKit::System* system, float suspendThreshold);
void SetTargetSnapshot(AudioMixerRuntime& runtime, int index, float duration);
void SetWeightedTarget(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, const int* indices,
                       const float* weights, int count, float duration);
void SetExposedOverride(AudioMixerRuntime& runtime, int exposedIndex, float value);
void ClearExposedOverride(AudioMixerRuntime& runtime, int exposedIndex);
void ClearExposedOverrides(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
int FindExposedParameter(const AudioMixerConstant& constant, const char* name);
float GetExposedValue(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, int exposedIndex);
int FindSnapshotByName(const AudioMixerConstant& constant, const char* name);
int FindGroupByGUID(const AudioMixerConstant& constant, const GUID& guid);
AudioKit::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant,
                                             const AudioMixerRuntime& runtime, const GUID& guid);
void SetGroupMuted(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, int group, bool muted);
void ApplyEffectBypass(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
void AttachToOutput(AudioMixerRuntime& runtime, AudioKit::ChannelGroup* output);
void SetActive(AudioMixerRuntime& runtime, bool suspend);
std::vector<GUID> FindMatchingGroupGUIDs(const AudioMixerConstant& constant, const char* subPath);

// The transition curve `type` from `from` to `to` at t.
float EvaluateCurve(int type, float from, float to, float t);
// 0 at -80 dB or below, else 10^(dB/20) through the fast power of two.
float DBToGain(float dB);
} // namespace AudioMixerRuntimeOps

// The effect host's definitions of the mixer's own units (made on first use, kept for the
// process): "EmbeddedFader", "VUFader", "Send", "Receive", "Duck Volume".
enum MixerInternalEffect
{
    kMixerEffectEmbeddedFader,
    kMixerEffectVUFader,
    kMixerEffectSend,
    kMixerEffectReceive,
    kMixerEffectDuckVolume,
    kMixerInternalEffectCount
};
AudioPluginEffect& GetMixerInternalEffect(MixerInternalEffect which);
