// A native plug-in library for the effect host's tests: it offers "Fake Doubler" twice (the
// second with the side-chain flag) and "Fake Sidechain", or only the first `count` of them
// after FakeAudioPluginSetOffered. The doubler's units double their input; its "Fail"
// parameter makes their process answer failure.
#include "Runtime/Audio/AudioPluginEffect.h"

#include <cstring>

namespace
{
int32_t g_Offered = 3;
ZelvaAudioEffectParameterDefinition g_Fail = {"Fail", "", "Non-zero: the process fails", 0, 1, 0, 1, 1};

int32_t Create(ZelvaAudioEffectState* state)
{
    state->effectData = new float(0.0f);
    return 0;
}
int32_t Release(ZelvaAudioEffectState* state)
{
    delete static_cast<float*>(state->effectData);
    return 0;
}
int32_t Process(ZelvaAudioEffectState* state, float* in, float* out, uint32_t length, int32_t channels,
                int32_t)
{
    for (uint32_t i = 0; i < length * uint32_t(channels); ++i)
        out[i] = in[i] * 2.0f;
    return *static_cast<float*>(state->effectData) != 0.0f ? 1 : 0;
}
int32_t SetFloat(ZelvaAudioEffectState* state, int32_t index, float value)
{
    if (index != 0)
        return 1;
    *static_cast<float*>(state->effectData) = value;
    return 0;
}

ZelvaAudioEffectDefinition Define(const char* name, uint32_t flags)
{
    ZelvaAudioEffectDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = sizeof(definition);
    definition.parameterStructSize = sizeof(ZelvaAudioEffectParameterDefinition);
    definition.apiVersion = kZelvaAudioHostAPIVersion;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.create = &Create;
    definition.release = &Release;
    definition.process = &Process;
    definition.setFloatParameter = &SetFloat;
    definition.parameters = &g_Fail;
    definition.parameterCount = 1;
    return definition;
}

ZelvaAudioEffectDefinition g_Definitions[3] = {Define("Fake Doubler", 0),
                                               Define("Fake Doubler", kZelvaAudioEffectSideChainTarget),
                                               Define("Fake Sidechain", kZelvaAudioEffectSideChainTarget)};
ZelvaAudioEffectDefinition* g_List[3] = {&g_Definitions[0], &g_Definitions[1], &g_Definitions[2]};
} // namespace

extern "C" __attribute__((visibility("default"))) int32_t ZelvaGetAudioEffectDefinitions(void** definitions)
{
    *definitions = g_List;
    return g_Offered;
}

extern "C" __attribute__((visibility("default"))) void FakeAudioPluginSetOffered(int32_t count)
{
    g_Offered = count;
}
