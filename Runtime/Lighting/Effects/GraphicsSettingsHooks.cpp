/*
 * Connects haloes, flares, projectors and the GI debug view to the engine: RegisterLightingEffects
 * stores the create and destroy hooks and registers the classes, and the hooks later build the
 * managers.
 */
#include "Runtime/Lighting/Effects/GraphicsSettingsHooks.h"

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Lighting/Effects/GIDebugVisualisation.h"
#include "Runtime/Lighting/Effects/Halo.h"
#include "Runtime/Lighting/Effects/LensFlare.h"
#include "Runtime/Lighting/Effects/Projector.h"
#include "Runtime/Lighting/GraphicsSettings.h"

namespace
{
void InitializeGraphicsSettingsClass()
{
    CreateRenderManager();
    InitializeHaloManager();
}

void CleanupGraphicsSettingsClass()
{
    // Reverse order of creation.
    CleanupHaloManager();
    DestroyRenderManager();
}
} // namespace

void RegisterLightingEffects()
{
    GraphicsSettings::SetClassHooks(&InitializeGraphicsSettingsClass, &CleanupGraphicsSettingsClass);
    RegisterHaloClasses();
    RegisterFlareClasses();
    RegisterProjectorClass();
    // The current services are read, changed and written back, so entries set elsewhere are kept.
    CameraRenderServices services = GetCameraRenderServices();
    services.renderFlareLayer = &RenderFlareLayer;
    services.renderGIDebugView = &RenderGIDebugVisualisationForCamera;
    SetCameraRenderServices(services);
}
