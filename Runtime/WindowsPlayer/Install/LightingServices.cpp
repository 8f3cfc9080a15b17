#include "Runtime/WindowsPlayer/Install/PlayerWiring.h"

#include "Runtime/Rendering/LightmapIndexShift.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Lighting/EnlightenRuntimeManager.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/LightingEffects/GIMetaDraw.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"

void InstallQualitySettingsServices()
{
    QualitySettingsServices services;
    services.getPreferenceInt = [](const char* key, int defaultValue)
    { return PlayerPrefs::GetInt(key, defaultValue); };
    services.setPreferenceInt = [](const char* key, int value) { PlayerPrefs::SetInt(key, value); };
    services.reapplyDisplay = &RequestDisplayForQualityLevel;
    services.storeDisplayQuality = &RefreshDisplaySettingsOfCurrentLevel;
    // The quality level's LOD bias and maximum LOD level reach the scene's LOD manager.
    services.setLODSettings = [](float lodBias, int maximumLODLevel)
    {
        GetLODGroupManager().SetLODBias(lodBias);
        GetLODGroupManager().SetMaximumLODLevel(maximumLODLevel);
    };
    SetQualitySettingsServices(services);
}

// Additively loaded scenes merge their lightmaps into the current lightmap manager, which
// renumbers the loaded renderers; unloading a scene shifts the renderers above its block.
void InstallLightmapSceneServices()
{
    SetLightmapRendererHooks(&PatchLightmapIndicesOfLoadedRenderers,
                             static_cast<ShiftRendererLightmapIndicesFunction>(&ShiftLightmapIndices));
    RegisterLightmapSceneCallbacks();
    // The GI meta pass draws mesh renderers with their materials' meta passes.
    InstallGIMetaDraw();
    // The real-time GI manager loads each scene's GI data and solves once per frame.
    InitializeGIRuntimeManager();
    SetPlayerLoopSlot(kPlayerLoopRealtimeGI, &UpdateGIRuntimeManager);
}

void UninstallLightmapSceneServices()
{
    ClearPlayerLoopSlot(kPlayerLoopRealtimeGI, &UpdateGIRuntimeManager);
    CleanupGIRuntimeManager();
    UnregisterLightmapSceneCallbacks();
    SetLightmapRendererHooks(nullptr, nullptr);
}
