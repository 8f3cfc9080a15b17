// Internal calls of ZelvaEngine.DynamicGI and ZelvaEngineInternal.GIDebugVisualisation, and the
// advertisement stub class's table, which the advertisement module's binding callback
// registers.
//
// The player has no real-time GI runtime manager and no GI debug view state: the GI settings
// accessors read and write the lightmap settings' GI block, UpdateEnvironment recomputes the
// ambient probe from the skybox, and every other call does nothing (answering false or 0)
// without testing its arguments, as it does whenever the runtime manager is absent.

#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/WindowsPlayer/ScriptBindings/ScriptApiBindings.h"

namespace
{
GISettings* CurrentGISettings()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}
float DynamicGI_get_indirectScale()
{
    const GISettings* settings = CurrentGISettings();
    return settings != nullptr ? settings->indirectOutputScale : 0.0f;
}
void DynamicGI_set_indirectScale(float scale)
{
    if (GISettings* settings = CurrentGISettings())
        settings->indirectOutputScale = scale;
}
float DynamicGI_get_updateThreshold()
{
    const GISettings* settings = CurrentGISettings();
    return settings != nullptr ? settings->temporalCoherenceThreshold : 0.0f;
}
void DynamicGI_set_updateThreshold(float threshold)
{
    if (GISettings* settings = CurrentGISettings())
        settings->temporalCoherenceThreshold = threshold;
}
void DynamicGI_UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->CalculateAmbientProbeFromSkybox();
}

#define DYNAMIC_GI(name) "ZelvaEngine.DynamicGI::" name
#define DYNAMIC_GI_BINDINGS(X)                                                                               \
    X(DYNAMIC_GI("get_indirectScale"), DynamicGI_get_indirectScale)                                          \
    X(DYNAMIC_GI("set_indirectScale"), DynamicGI_set_indirectScale)                                          \
    X(DYNAMIC_GI("get_updateThreshold"), DynamicGI_get_updateThreshold)                                      \
    X(DYNAMIC_GI("set_updateThreshold"), DynamicGI_set_updateThreshold)                                      \
    X(DYNAMIC_GI("INTERNAL_CALL_SetEmissive"), ScriptingConstant::Nothing)                                   \
    X(DYNAMIC_GI("UpdateMaterialsForRenderer"), ScriptingConstant::Nothing)                                  \
    X(DYNAMIC_GI("INTERNAL_CALL_UpdateMaterialsForTerrain"), ScriptingConstant::Nothing)                     \
    X(DYNAMIC_GI("UpdateEnvironment"), DynamicGI_UpdateEnvironment)                                          \
    X(DYNAMIC_GI("get_synchronousMode"), ScriptingConstant::False)                                           \
    X(DYNAMIC_GI("set_synchronousMode"), ScriptingConstant::Nothing)

#define GI_DEBUG(name) "ZelvaEngineInternal.GIDebugVisualisation::" name
#define GI_DEBUG_BINDINGS(X)                                                                                 \
    X(GI_DEBUG("ResetRuntimeInputTextures"), ScriptingConstant::Nothing)                                     \
    X(GI_DEBUG("PlayCycleMode"), ScriptingConstant::Nothing)                                                 \
    X(GI_DEBUG("PauseCycleMode"), ScriptingConstant::Nothing)                                                \
    X(GI_DEBUG("StopCycleMode"), ScriptingConstant::Nothing)                                                 \
    X(GI_DEBUG("get_cycleMode"), ScriptingConstant::False)                                                   \
    X(GI_DEBUG("get_pauseCycleMode"), ScriptingConstant::False)                                              \
    X(GI_DEBUG("get_texType"), ScriptingConstant::Zero)                                                      \
    X(GI_DEBUG("set_texType"), ScriptingConstant::Nothing)                                                   \
    X(GI_DEBUG("CycleSkipInstances"), ScriptingConstant::Nothing)                                            \
    X(GI_DEBUG("CycleSkipSystems"), ScriptingConstant::Nothing)

// The player shows no advertisements: nothing can be shown, the rest does nothing.
#define ADS(name) "ZelvaEngine.Advertisements.ZelvaAdsInternal::" name
#define ADS_BINDINGS(X)                                                                                      \
    X(ADS("RegisterNative"), ScriptingConstant::Nothing)                                                     \
    X(ADS("Init"), ScriptingConstant::Nothing)                                                               \
    X(ADS("Show"), ScriptingConstant::False)                                                                 \
    X(ADS("CanShowAds"), ScriptingConstant::False)                                                           \
    X(ADS("SetLogLevel"), ScriptingConstant::Nothing)                                                        \
    X(ADS("SetCampaignDataURL"), ScriptingConstant::Nothing)

ZELVA_DEFINE_BINDING_TABLE(kDynamicGIBindings, DYNAMIC_GI_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kGIDebugBindings, GI_DEBUG_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kAdsBindings, ADS_BINDINGS)

void RegisterAdsBindings()
{
    RegisterBindingTable(kAdsBindings);
}
} // namespace

const BindingTable& GetDynamicGIBindingTable()
{
    return kDynamicGIBindings;
}
const BindingTable& GetGIDebugVisualisationBindingTable()
{
    return kGIDebugBindings;
}
const BindingTable& GetAdsStubBindingTable()
{
    return kAdsBindings;
}

// The advertisement module of the player is its stub table alone.
extern "C" void RegisterModule_ZelvaAds()
{
    ModuleManager::Get().AddRegisterICallsCallback(&RegisterAdsBindings);
}
