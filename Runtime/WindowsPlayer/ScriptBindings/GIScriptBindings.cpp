// Internal calls of ZelvaEngine.DynamicGI and ZelvaEngineInternal.GIDebugVisualisation, and the
// advertisement stub class's table, which the advertisement module's binding callback
// registers.
//
// The player has no real-time GI runtime manager yet: the GI settings accessors read and
// write the lightmap settings' GI block, UpdateEnvironment recomputes the ambient probe from
// the skybox, and the other DynamicGI calls do nothing (answering false or 0), as they do
// whenever the runtime manager is absent. The GI debug view calls drive its state.

#include "Runtime/Foundation/Interfaces/IEnlighten.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/Effects/GIDebugVisualisation.h"
#include "Runtime/Lighting/GISnapshots.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/WindowsPlayer/ScriptBindings/ScriptApiBindings.h"

namespace
{
// Null means there is no lightmap settings object. Otherwise the pointer leads into that object's
// own GI block, so a write through it changes the live settings and needs no copying back. The
// four accessors below fetch it anew on each call and keep no pointer between calls.
GISettings* CurrentGISettings()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}
// A result of 0 is ambiguous: either the scale is 0 or there are no lightmap settings to read.
float DynamicGI_get_indirectScale()
{
    const GISettings* settings = CurrentGISettings();
    return settings != nullptr ? settings->indirectOutputScale : 0.0f;
}
// The value is stored exactly as passed. Without lightmap settings it is dropped, and a later
// get_indirectScale answers 0 rather than the value set.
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
// The script's update threshold is the GI block's temporalCoherenceThreshold; the getter above
// reads the same field, so the two must stay paired.
void DynamicGI_set_updateThreshold(float threshold)
{
    if (GISettings* settings = CurrentGISettings())
        settings->temporalCoherenceThreshold = threshold;
}
// Works on the render settings, not on the GI block used by the accessors above, so it runs even
// when there are no lightmap settings.
void DynamicGI_UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->CalculateAmbientProbeFromSkybox();
}

// Relies on the joining of adjacent string literals, so the argument must itself be a literal:
// "get_indirectScale" becomes "ZelvaEngine.DynamicGI::get_indirectScale".
#define DYNAMIC_GI(name) "ZelvaEngine.DynamicGI::" name
// Each row pairs a full script name with the function that answers it. Rows with a
// ScriptingConstant entry need no function here. synchronousMode has such a pair: its setter
// discards the value, so the getter answers false even after a script has set true.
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

// The GI debug view's state: without it each call leaves everything alone and the getters
// answer false or 0.
void GIDebug_ResetRuntimeInputTextures()
{
    // The material update depends on both the snapshot source and the GI interface, while the
    // texture reset further down depends on neither and runs on its own check.
    if (IGISnapshotSource* runtime = GetGISnapshotSource())
    {
        // The buffers are released before the materials are updated, so the update does not run
        // against the old input buffers.
        runtime->ReleaseInputBuffers();
        if (IEnlighten* gi = GetIEnlighten())
            gi->UpdateAllMaterials();
    }
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().ResetTexture();
}
// Also serves as resume: after a pause the state is cycling and paused, and this call leaves it
// cycling and not paused.
void GIDebug_PlayCycleMode()
{
    if (!HasGIDebugVisualisation())
        return;
    GetGIDebugVisualisation().SetCycleMode(true);
    GetGIDebugVisualisation().paused = false;
}
// Sets only the pause flag and leaves cycle mode as it was, so a paused cycle still answers 1 to
// get_cycleMode and 1 to get_pauseCycleMode.
void GIDebug_PauseCycleMode()
{
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().paused = true;
}
void GIDebug_StopCycleMode()
{
    if (!HasGIDebugVisualisation())
        return;
    // Clearing the pause flag along with the mode keeps an earlier pause from still being reported
    // once cycling has stopped.
    GetGIDebugVisualisation().SetCycleMode(false);
    GetGIDebugVisualisation().paused = false;
}
uint8_t GIDebug_get_cycleMode()
{
    // The conditional binds looser than &&, so this reads as (view exists && cycleMode) ? 1 : 0,
    // and the state is not touched when there is no view.
    return HasGIDebugVisualisation() && GetGIDebugVisualisation().cycleMode ? 1 : 0;
}
uint8_t GIDebug_get_pauseCycleMode()
{
    return HasGIDebugVisualisation() && GetGIDebugVisualisation().paused ? 1 : 0;
}
// An answer of 0 can mean type 0 or no debug view.
int32_t GIDebug_get_texType()
{
    return HasGIDebugVisualisation() ? GetGIDebugVisualisation().texType : 0;
}
void GIDebug_set_texType(int32_t type)
{
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().texType = type;
}
// The count is signed and goes on unchanged, sign included. What scripts call instances are the
// view's renderers.
void GIDebug_CycleSkipInstances(int32_t steps)
{
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().StepRenderers(steps);
}
void GIDebug_CycleSkipSystems(int32_t steps)
{
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().StepSystems(steps);
}

#define GI_DEBUG(name) "ZelvaEngineInternal.GIDebugVisualisation::" name
#define GI_DEBUG_BINDINGS(X)                                                                                 \
    X(GI_DEBUG("ResetRuntimeInputTextures"), GIDebug_ResetRuntimeInputTextures)                              \
    X(GI_DEBUG("PlayCycleMode"), GIDebug_PlayCycleMode)                                                      \
    X(GI_DEBUG("PauseCycleMode"), GIDebug_PauseCycleMode)                                                    \
    X(GI_DEBUG("StopCycleMode"), GIDebug_StopCycleMode)                                                      \
    X(GI_DEBUG("get_cycleMode"), GIDebug_get_cycleMode)                                                      \
    X(GI_DEBUG("get_pauseCycleMode"), GIDebug_get_pauseCycleMode)                                            \
    X(GI_DEBUG("get_texType"), GIDebug_get_texType)                                                          \
    X(GI_DEBUG("set_texType"), GIDebug_set_texType)                                                          \
    X(GI_DEBUG("CycleSkipInstances"), GIDebug_CycleSkipInstances)                                            \
    X(GI_DEBUG("CycleSkipSystems"), GIDebug_CycleSkipSystems)

// The player shows no advertisements: nothing can be shown, the rest does nothing.
#define ADS(name) "ZelvaEngine.Advertisements.ZelvaAdsInternal::" name
#define ADS_BINDINGS(X)                                                                                      \
    X(ADS("RegisterNative"), ScriptingConstant::Nothing)                                                     \
    X(ADS("Init"), ScriptingConstant::Nothing)                                                               \
    X(ADS("Show"), ScriptingConstant::False)                                                                 \
    X(ADS("CanShowAds"), ScriptingConstant::False)                                                           \
    X(ADS("SetLogLevel"), ScriptingConstant::Nothing)                                                        \
    X(ADS("SetCampaignDataURL"), ScriptingConstant::Nothing)

// The tables have internal linkage through the unnamed namespace, so other source files reach them
// only through the accessors below.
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
// Returns the same table that RegisterAdsBindings registers; calling this registers nothing by
// itself.
const BindingTable& GetAdsStubBindingTable()
{
    return kAdsBindings;
}

// The advertisement module of the player is its stub table alone.
extern "C" void RegisterModule_ZelvaAds()
{
    // Only the callback's address is handed over here; the table is registered when that callback
    // runs.
    ModuleManager::Get().AddRegisterICallsCallback(&RegisterAdsBindings);
}
