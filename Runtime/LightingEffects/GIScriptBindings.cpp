// Internal calls of ZelvaEngine.DynamicGI and ZelvaEngineInternal.GIDebugVisualisation.
//
// The GI settings accessors read and write the lightmap settings' GI block whatever else
// exists. The other DynamicGI calls reach the real-time GI runtime manager; without one they
// do nothing (answering false) and test no argument, and UpdateEnvironment only recomputes the
// ambient probe from the skybox. The GI debug view calls drive its state.

#include "Runtime/LightingEffects/LightingEffectsScriptBindings.h"
#include "Runtime/Foundation/Interfaces/IEnlighten.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/EnlightenRuntimeManager.h"
#include "Runtime/LightingEffects/GIDebugVisualisation.h"
#include "Runtime/Lighting/GISnapshots.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Lighting/LightingScriptBindings.h"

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
// The renderer operations go through the module interface the manager publishes.
IEnlighten* CurrentEnlighten()
{
    return HasGIRuntimeManager() ? GetIEnlighten() : nullptr;
}
// A null renderer is handed on as none (instance ID 0), which the manager does not know.
void DynamicGI_INTERNAL_CALL_SetEmissive(MonoObject* renderer, const ColorRGBAf* colour)
{
    IEnlighten* gi = CurrentEnlighten();
    if (gi == nullptr)
        return;
    const Renderer* native = ScriptingObjectOf<Renderer>(renderer);
    gi->SetEmissive(native != nullptr ? native->GetInstanceID() : 0, *colour);
}
void DynamicGI_UpdateMaterialsForRenderer(MonoObject* renderer)
{
    IEnlighten* gi = CurrentEnlighten();
    if (gi == nullptr)
        return;
    gi->UpdateMaterialsForRenderer(ScriptingSelf<Renderer>(renderer).GetInstanceID());
}
// The player has no native terrain class: the terrain is known to the scene mapping by the
// instance ID of whatever object backs the wrapper.
void DynamicGI_INTERNAL_CALL_UpdateMaterialsForTerrain(MonoObject* terrain, const Rectf* uvBounds)
{
    EnlightenRuntimeManager* manager = GetGIRuntimeManager();
    if (manager == nullptr)
        return;
    const int instanceID = ScriptingSelf<Object>(terrain).GetInstanceID();
    manager->UpdateMaterialsForTerrain(instanceID, uvBounds->x, uvBounds->y, uvBounds->width,
                                       uvBounds->height);
}
// The new ambient probe reaches the GI solver only when the manager sends the environment
// again, so its cached environment state is dropped.
void DynamicGI_UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->CalculateAmbientProbeFromSkybox();
    if (EnlightenRuntimeManager* manager = GetGIRuntimeManager())
        manager->InvalidateEnvironment();
}
ManagedBool DynamicGI_get_synchronousMode()
{
    const EnlightenRuntimeManager* manager = GetGIRuntimeManager();
    return manager != nullptr && manager->GetSynchronousMode();
}
void DynamicGI_set_synchronousMode(ManagedBool value)
{
    if (EnlightenRuntimeManager* manager = GetGIRuntimeManager())
        manager->SetSynchronousMode(value != 0);
}

#define DYNAMIC_GI(name) "ZelvaEngine.DynamicGI::" name
#define DYNAMIC_GI_BINDINGS(X)                                                                               \
    X(DYNAMIC_GI("get_indirectScale"), DynamicGI_get_indirectScale)                                          \
    X(DYNAMIC_GI("set_indirectScale"), DynamicGI_set_indirectScale)                                          \
    X(DYNAMIC_GI("get_updateThreshold"), DynamicGI_get_updateThreshold)                                      \
    X(DYNAMIC_GI("set_updateThreshold"), DynamicGI_set_updateThreshold)                                      \
    X(DYNAMIC_GI("INTERNAL_CALL_SetEmissive"), DynamicGI_INTERNAL_CALL_SetEmissive)                          \
    X(DYNAMIC_GI("UpdateMaterialsForRenderer"), DynamicGI_UpdateMaterialsForRenderer)                        \
    X(DYNAMIC_GI("INTERNAL_CALL_UpdateMaterialsForTerrain"),                                                 \
      DynamicGI_INTERNAL_CALL_UpdateMaterialsForTerrain)                                                     \
    X(DYNAMIC_GI("UpdateEnvironment"), DynamicGI_UpdateEnvironment)                                          \
    X(DYNAMIC_GI("get_synchronousMode"), DynamicGI_get_synchronousMode)                                      \
    X(DYNAMIC_GI("set_synchronousMode"), DynamicGI_set_synchronousMode)

// The GI debug view's state: without it each call leaves everything alone and the getters
// answer false or 0.
void GIDebug_ResetRuntimeInputTextures()
{
    if (IGISnapshotSource* runtime = GetGISnapshotSource())
    {
        runtime->ReleaseInputBuffers();
        if (IEnlighten* gi = GetIEnlighten())
            gi->UpdateAllMaterials();
    }
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().ResetTexture();
}
void GIDebug_PlayCycleMode()
{
    if (!HasGIDebugVisualisation())
        return;
    GetGIDebugVisualisation().SetCycleMode(true);
    GetGIDebugVisualisation().paused = false;
}
void GIDebug_PauseCycleMode()
{
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().paused = true;
}
void GIDebug_StopCycleMode()
{
    if (!HasGIDebugVisualisation())
        return;
    GetGIDebugVisualisation().SetCycleMode(false);
    GetGIDebugVisualisation().paused = false;
}
uint8_t GIDebug_get_cycleMode()
{
    return HasGIDebugVisualisation() && GetGIDebugVisualisation().cycleMode ? 1 : 0;
}
uint8_t GIDebug_get_pauseCycleMode()
{
    return HasGIDebugVisualisation() && GetGIDebugVisualisation().paused ? 1 : 0;
}
int32_t GIDebug_get_texType()
{
    return HasGIDebugVisualisation() ? GetGIDebugVisualisation().texType : 0;
}
void GIDebug_set_texType(int32_t type)
{
    if (HasGIDebugVisualisation())
        GetGIDebugVisualisation().texType = type;
}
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

ZELVA_DEFINE_BINDING_TABLE(kDynamicGIBindings, DYNAMIC_GI_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kGIDebugBindings, GI_DEBUG_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetDynamicGIBindingTable, kDynamicGIBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGIDebugVisualisationBindingTable, kGIDebugBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddGIBindingTables, {kCoreTableDynamicGI, 0, &GetDynamicGIBindingTable},
                                 {kCoreTableGIDebugVisualisation, 0, &GetGIDebugVisualisationBindingTable})
