#pragma once
// Audio effects offered by native plug-ins ("ZelvaGetAudioEffectDefinitions") as kit units.
// Each effect definition becomes a shared kit DSP description whose callbacks are the host's
// trampolines; each unit gets a state record through which the plug-in sees the mix clock,
// sample rate, buffer size and flags. The records are the plug-ins' binary interface in the
// 64-bit layout of this build (sizes pinned below).

#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ZelvaAudioEffectState;
typedef int32_t (*ZelvaAudioEffectCallback)(ZelvaAudioEffectState* state);
typedef int32_t (*ZelvaAudioEffectProcessCallback)(ZelvaAudioEffectState* state, float* in, float* out,
                                                   uint32_t length, int32_t inChannels, int32_t outChannels);
typedef int32_t (*ZelvaAudioEffectSetPositionCallback)(ZelvaAudioEffectState* state, uint32_t position);
typedef int32_t (*ZelvaAudioEffectSetFloatCallback)(ZelvaAudioEffectState* state, int32_t index, float value);
typedef int32_t (*ZelvaAudioEffectGetFloatCallback)(ZelvaAudioEffectState* state, int32_t index, float* value,
                                                    char* valueText);

struct ZelvaAudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min, max, defaultValue;
    float displayScale, displayExponent;
};

enum
{
    kZelvaAudioEffectSideChainTarget = 1,
    kZelvaAudioEffectSpatializer = 2,
    kZelvaAudioHostAPIVersion = 0x10300,
    kZelvaAudioEffectResultFailed = 80
};

struct ZelvaAudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint32_t flags;
    uint32_t reserved;
    char name[32];
    ZelvaAudioEffectCallback create;
    ZelvaAudioEffectCallback release;
    ZelvaAudioEffectCallback reset;
    ZelvaAudioEffectProcessCallback process;
    ZelvaAudioEffectSetPositionCallback setPosition;
    ZelvaAudioEffectParameterDefinition* parameters;
    ZelvaAudioEffectSetFloatCallback setFloatParameter;
    ZelvaAudioEffectGetFloatCallback getFloatParameter;
    void* getFloatBuffer;
    void* reserved2;
};

struct AudioEffectDescription;

// A spatializer unit's data block, filled by the host for its source each 3D update.
typedef int32_t (*ZelvaAudioDistanceAttenuationCallback)(ZelvaAudioEffectState* state, float distance,
                                                         float attenuation, float* result);
struct ZelvaAudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    ZelvaAudioDistanceAttenuationCallback distanceAttenuation;
};
static_assert(sizeof(ZelvaAudioSpatializerData) == 152, "spatializer data block");

struct ZelvaAudioEffectState
{
    // What the plug-in sees (recordSize covers it).
    uint32_t recordSize;
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags; // bits 0-1 from the mix state (bit 1 paused), bit 2 muted, bit 3 side-chain target
    uint32_t dspBufferSize;
    void* hostState;
    void* spatializerData;
    uint32_t hostAPIVersion;
    uint32_t reserved[7];
    // The host's part.
    ZelvaAudioEffectState* ringPrevious;
    ZelvaAudioEffectState* ringNext;
    std::shared_ptr<AudioEffectDescription>* description;
    AudioKit::DSP* dsp;
};
const uint32_t kZelvaAudioEffectStatePublicSize = uint32_t(offsetof(ZelvaAudioEffectState, ringPrevious));
static_assert(sizeof(ZelvaAudioEffectParameterDefinition) == 64, "parameter record");
static_assert(sizeof(ZelvaAudioEffectDefinition) == 144, "definition record");
static_assert(offsetof(ZelvaAudioEffectState, ringPrevious) == 96, "state record, plug-in part");

// What every unit of one effect shares: the kit description, the definition and its parameters.
struct AudioEffectDescription
{
    AudioKit::DSPDescription kit;
    ZelvaAudioEffectDefinition definition;
    std::vector<ZelvaAudioEffectParameterDefinition> parameters;
    std::vector<AudioKit::DSPParameterDesc> kitParameters;
    std::vector<std::unique_ptr<char[]>> texts;
};

class AudioPluginEffect
{
public:
    // From a plug-in's definition (copied); with keepInstances the live units are kept in a ring.
    AudioPluginEffect(const ZelvaAudioEffectDefinition& definition, bool keepInstances);
    // A wrapper of a kit built-in unit type (never dropped by an enumeration).
    explicit AudioPluginEffect(int builtinType);
    ~AudioPluginEffect();

    // A new unit; null on failure. The spatializer data of a spatializer effect comes back
    // through the out value.
    AudioKit::DSP* CreateInstance(AudioKit::System* system, void* effectData, float* sideChainBuffer,
                                  void** spatializerData = nullptr);
    // Releases every live unit and the description.
    void Release();

    const ZelvaAudioEffectDefinition& GetDefinition() const { return (*m_Description)->definition; }
    int GetBuiltinType() const { return m_BuiltinType; }
    bool IsSpatializer() const;
    int CountInstances() const;
    bool seen = false;

private:
    std::shared_ptr<AudioEffectDescription>* m_Description = nullptr;
    int m_BuiltinType = 0;
    bool m_KeepInstances = false;
    ZelvaAudioEffectState m_Ring; // sentinel of the instance ring
};

// The effect wrappers after an enumeration of the loaded plug-ins (wrappers of effects no
// longer offered are released); none while audio is disabled.
std::vector<AudioPluginEffect*>& GetAudioPluginEffects();
std::vector<AudioPluginEffect*> GetSpatializerEffects();
// Releases every wrapper (the audio manager's clean-up).
void ReleaseAudioPluginEffects();
