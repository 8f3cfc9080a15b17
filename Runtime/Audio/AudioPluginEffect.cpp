#include "Runtime/Audio/AudioPluginEffect.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/NativePlugin.h"

#include <algorithm>
#include <cstring>

namespace
{
const uint32_t kSpatializerDataSize = sizeof(ZelvaAudioSpatializerData);

ZelvaAudioEffectState* StateOf(AudioKit::DSPState* kit)
{
    void* data = nullptr;
    if (kit == nullptr || kit->instance == nullptr ||
        kit->instance->getUserData(&data) != AudioKit::kResultOK)
        return nullptr;
    return static_cast<ZelvaAudioEffectState*>(data);
}

void Refresh(ZelvaAudioEffectState& state)
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    const AudioMixState& mix = manager->GetMixState();
    state.flags = (state.flags & ~3u) | (mix.flags & 3u);
    state.currentDSPTick = mix.mixedSamples;
    state.sampleRate = uint32_t(mix.outputSampleRate);
    state.dspBufferSize = uint32_t(mix.dspBufferSize);
}

const ZelvaAudioEffectDefinition& DefinitionOf(const ZelvaAudioEffectState& state)
{
    return (*state.description)->definition;
}

AudioKit::Result Answer(int32_t result)
{
    return result != 0 ? AudioKit::Result(kZelvaAudioEffectResultFailed) : AudioKit::kResultOK;
}

AudioKit::Result CreateTrampoline(AudioKit::DSPState* kit)
{
    ZelvaAudioEffectState* state = StateOf(kit);
    if (state == nullptr)
        return AudioKit::kResultInvalidHandle;
    Refresh(*state);
    if (DefinitionOf(*state).flags & kZelvaAudioEffectSpatializer)
    {
        float* data = static_cast<float*>(std::calloc(1, kSpatializerDataSize));
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < 4; ++i)
                data[m * 16 + i * 5] = 1.0f;
        state->spatializerData = data;
    }
    kit->plugindata = state;
    const ZelvaAudioEffectCallback create = DefinitionOf(*state).create;
    return create != nullptr ? Answer(create(state)) : AudioKit::kResultOK;
}

AudioKit::Result ProcessTrampoline(AudioKit::DSPState* kit, float* in, float* out, unsigned int length,
                                   int inChannels, int outChannels)
{
    ZelvaAudioEffectState* state = StateOf(kit);
    if (state == nullptr)
        return AudioKit::kResultInvalidHandle;
    Refresh(*state);
    const bool sideChain = state->sideChainBuffer != nullptr && (state->flags & 8u);
    const size_t sideChainFloats = size_t(length) * size_t(std::max(inChannels, 0));
    const bool clockMoved = state->currentDSPTick - state->previousDSPTick == length;
    if (sideChain && !clockMoved)
        std::memset(state->sideChainBuffer, 0, sideChainFloats * sizeof(float));
    const ZelvaAudioEffectProcessCallback process = DefinitionOf(*state).process;
    const AudioKit::Result result = process != nullptr
                                        ? Answer(process(state, in, out, length, inChannels, outChannels))
                                        : AudioKit::kResultOK;
    if (sideChain && clockMoved)
        std::memset(state->sideChainBuffer, 0, sideChainFloats * sizeof(float));
    state->previousDSPTick = state->currentDSPTick;
    return result;
}

void Unlink(ZelvaAudioEffectState& state)
{
    if (state.ringPrevious != nullptr)
        state.ringPrevious->ringNext = state.ringNext;
    if (state.ringNext != nullptr)
        state.ringNext->ringPrevious = state.ringPrevious;
    state.ringPrevious = state.ringNext = nullptr;
}

AudioKit::Result ReleaseTrampoline(AudioKit::DSPState* kit)
{
    ZelvaAudioEffectState* state = StateOf(kit);
    if (state == nullptr)
        return AudioKit::kResultInvalidHandle;
    kit->instance->setUserData(nullptr);
    const ZelvaAudioEffectCallback release = DefinitionOf(*state).release;
    const AudioKit::Result result = release != nullptr ? Answer(release(state)) : AudioKit::kResultOK;
    std::free(state->spatializerData);
    Unlink(*state);
    delete state->description;
    delete state;
    return result;
}

AudioKit::Result ResetTrampoline(AudioKit::DSPState* kit)
{
    ZelvaAudioEffectState* state = StateOf(kit);
    if (state == nullptr)
        return AudioKit::kResultInvalidHandle;
    const ZelvaAudioEffectCallback reset = DefinitionOf(*state).reset;
    return reset != nullptr ? Answer(reset(state)) : AudioKit::kResultOK;
}

AudioKit::Result SetPositionTrampoline(AudioKit::DSPState* kit, unsigned int position)
{
    ZelvaAudioEffectState* state = StateOf(kit);
    if (state == nullptr)
        return AudioKit::kResultInvalidHandle;
    const ZelvaAudioEffectSetPositionCallback setPosition = DefinitionOf(*state).setPosition;
    return setPosition != nullptr ? Answer(setPosition(state, position)) : AudioKit::kResultOK;
}

AudioKit::Result SetParameterTrampoline(AudioKit::DSPState* kit, int index, float value)
{
    ZelvaAudioEffectState* state = StateOf(kit);
    if (state == nullptr)
        return AudioKit::kResultInvalidHandle;
    const ZelvaAudioEffectSetFloatCallback set = DefinitionOf(*state).setFloatParameter;
    return set != nullptr ? Answer(set(state, index, value)) : AudioKit::kResultOK;
}

AudioKit::Result GetParameterTrampoline(AudioKit::DSPState* kit, int index, float* value, char* text)
{
    ZelvaAudioEffectState* state = StateOf(kit);
    if (state == nullptr)
        return AudioKit::kResultInvalidHandle;
    const ZelvaAudioEffectGetFloatCallback get = DefinitionOf(*state).getFloatParameter;
    return get != nullptr ? Answer(get(state, index, value, text)) : AudioKit::kResultOK;
}
} // namespace

AudioPluginEffect::AudioPluginEffect(const ZelvaAudioEffectDefinition& definition, bool keepInstances)
    : m_KeepInstances(keepInstances)
{
    auto description = std::make_shared<AudioEffectDescription>();
    description->definition = definition;
    description->definition.name[sizeof(definition.name) - 1] = '\0';
    std::memset(&description->kit, 0, sizeof(description->kit));
    std::memcpy(description->kit.name, description->definition.name, sizeof(description->kit.name));
    description->kit.create = &CreateTrampoline;
    description->kit.release = &ReleaseTrampoline;
    description->kit.reset = &ResetTrampoline;
    description->kit.read = &ProcessTrampoline;
    description->kit.setposition = &SetPositionTrampoline;
    description->kit.setparameter = &SetParameterTrampoline;
    description->kit.getparameter = &GetParameterTrampoline;
    if (definition.parameters != nullptr)
        for (uint32_t i = 0; i < definition.parameterCount; ++i)
        {
            const ZelvaAudioEffectParameterDefinition& parameter = definition.parameters[i];
            description->parameters.push_back(parameter);
            AudioKit::DSPParameterDesc kit = {};
            kit.min = parameter.min;
            kit.max = parameter.max;
            kit.defaultval = parameter.defaultValue;
            std::memcpy(kit.name, parameter.name, sizeof(kit.name));
            kit.name[sizeof(kit.name) - 1] = '\0';
            std::memcpy(kit.label, parameter.unit, sizeof(kit.label));
            kit.label[sizeof(kit.label) - 1] = '\0';
            const char* text = parameter.description != nullptr ? parameter.description : "";
            description->texts.emplace_back(new char[std::strlen(text) + 1]);
            std::strcpy(description->texts.back().get(), text);
            kit.description = description->texts.back().get();
            description->kitParameters.push_back(kit);
        }
    description->definition.parameters = nullptr; // the copy above stands for the plug-in's records
    description->kit.numparameters = int(description->kitParameters.size());
    description->kit.paramdesc =
        description->kitParameters.empty() ? nullptr : description->kitParameters.data();
    m_Description = new std::shared_ptr<AudioEffectDescription>(description);
    std::memset(&m_Ring, 0, sizeof(m_Ring));
    m_Ring.ringPrevious = m_Ring.ringNext = &m_Ring;
}

AudioPluginEffect::AudioPluginEffect(int builtinType) : m_BuiltinType(builtinType)
{
    ZelvaAudioEffectDefinition definition = {};
    m_Description = new std::shared_ptr<AudioEffectDescription>(std::make_shared<AudioEffectDescription>());
    (*m_Description)->definition = definition;
    std::memset(&m_Ring, 0, sizeof(m_Ring));
    m_Ring.ringPrevious = m_Ring.ringNext = &m_Ring;
}

AudioPluginEffect::~AudioPluginEffect()
{
    Release();
}

bool AudioPluginEffect::IsSpatializer() const
{
    return m_Description != nullptr &&
           ((*m_Description)->definition.flags & kZelvaAudioEffectSpatializer) != 0;
}

int AudioPluginEffect::CountInstances() const
{
    int count = 0;
    for (const ZelvaAudioEffectState* s = m_Ring.ringNext; s != nullptr && s != &m_Ring; s = s->ringNext)
        ++count;
    return count;
}

AudioKit::DSP* AudioPluginEffect::CreateInstance(AudioKit::System* system, void* effectData,
                                                 float* sideChainBuffer, void** spatializerData)
{
    if (system == nullptr || m_Description == nullptr)
        return nullptr;
    AudioKit::DSP* dsp = nullptr;
    if (m_BuiltinType != 0)
        return system->createDSPByType(m_BuiltinType, &dsp) == AudioKit::kResultOK ? dsp : nullptr;
    ZelvaAudioEffectState* state = new ZelvaAudioEffectState();
    std::memset(state, 0, sizeof(*state));
    state->recordSize = kZelvaAudioEffectStatePublicSize;
    state->effectData = effectData;
    state->sideChainBuffer = sideChainBuffer;
    state->hostAPIVersion = kZelvaAudioHostAPIVersion;
    if (AudioManager* manager = GetAudioManager())
        state->hostState = const_cast<AudioMixState*>(&manager->GetMixState());
    if ((*m_Description)->definition.flags & kZelvaAudioEffectSideChainTarget)
        state->flags |= 8u;
    state->description = new std::shared_ptr<AudioEffectDescription>(*m_Description);
    if (m_KeepInstances)
    {
        state->ringPrevious = m_Ring.ringPrevious;
        state->ringNext = &m_Ring;
        m_Ring.ringPrevious->ringNext = state;
        m_Ring.ringPrevious = state;
    }
    AudioKit::DSPDescription kit = (*m_Description)->kit;
    kit.userdata = state;
    if (system->createDSP(&kit, &dsp) != AudioKit::kResultOK || dsp == nullptr)
    {
        std::free(state->spatializerData);
        Unlink(*state);
        delete state->description;
        delete state;
        return nullptr;
    }
    state->dsp = dsp;
    if (spatializerData != nullptr)
        *spatializerData = state->spatializerData;
    return dsp;
}

void AudioPluginEffect::Release()
{
    while (m_Ring.ringNext != nullptr && m_Ring.ringNext != &m_Ring)
    {
        ZelvaAudioEffectState* state = m_Ring.ringNext;
        AudioKit::DSP* dsp = state->dsp;
        Unlink(*state);
        if (dsp != nullptr)
            dsp->release(); // the release trampoline frees the state
    }
    delete m_Description;
    m_Description = nullptr;
}

std::vector<AudioPluginEffect*>& GetAudioPluginEffectList()
{
    static std::vector<AudioPluginEffect*> effects;
    return effects;
}

std::vector<AudioPluginEffect*>& GetAudioPluginEffects()
{
    std::vector<AudioPluginEffect*>& effects = GetAudioPluginEffectList();
    static std::vector<AudioPluginEffect*> none;
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->IsAudioDisabled())
        return none;
    for (AudioPluginEffect* effect : effects)
        effect->seen = effect->GetBuiltinType() != 0;
    for (int plugin = 0; plugin < GetNativePluginCount(); ++plugin)
    {
        void* list = nullptr;
        const int count = GetNativePluginAudioEffectDefinitions(plugin, &list);
        ZelvaAudioEffectDefinition** definitions = static_cast<ZelvaAudioEffectDefinition**>(list);
        for (int i = 0; i < count && definitions != nullptr; ++i)
        {
            const ZelvaAudioEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            auto found = std::find_if(effects.begin(), effects.end(),
                                      [&](AudioPluginEffect* effect)
                                      {
                                          return effect->GetBuiltinType() == 0 &&
                                                 std::strncmp(effect->GetDefinition().name, definition->name,
                                                              sizeof(definition->name)) == 0;
                                      });
            if (found != effects.end())
                (*found)->seen = true;
            else
            {
                effects.push_back(new AudioPluginEffect(*definition, true));
                effects.back()->seen = true;
            }
        }
    }
    for (size_t i = 0; i < effects.size();)
    {
        if (effects[i]->seen)
        {
            ++i;
            continue;
        }
        delete effects[i];
        effects[i] = effects.back();
        effects.pop_back();
    }
    return effects;
}

std::vector<AudioPluginEffect*> GetSpatializerEffects()
{
    std::vector<AudioPluginEffect*> spatializers;
    for (AudioPluginEffect* effect : GetAudioPluginEffects())
        if (effect->IsSpatializer())
            spatializers.push_back(effect);
    return spatializers;
}

void ReleaseAudioPluginEffects()
{
    std::vector<AudioPluginEffect*>& effects = GetAudioPluginEffectList();
    for (AudioPluginEffect* effect : effects)
        delete effect;
    effects.clear();
}
