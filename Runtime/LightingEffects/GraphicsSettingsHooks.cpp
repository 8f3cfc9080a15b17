/*
 * Connects the lighting effects to the graphics settings, the cameras and primitive creation
 * through function pointers. RegisterLightingEffects installs these hooks and registers the
 * component classes, but creates no manager itself; the render and halo managers are made and
 * destroyed when the graphics settings run their class hooks.
 */
#include "Runtime/LightingEffects/GraphicsSettingsHooks.h"

#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/LightingEffects/GIDebugVisualisation.h"
#include "Runtime/LightingEffects/Halo.h"
#include "Runtime/LightingEffects/LensFlare.h"
#include "Runtime/LightingEffects/Projector.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/GameObjectUtility.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
void InitializeGraphicsSettingsClass()
{
    // The halo manager adds its callback to the render manager, so the render manager has to exist
    // first.
    CreateRenderManager();
    InitializeHaloManager();
}

void CleanupGraphicsSettingsClass()
{
    // The reverse of the creation order: the halo callback can be taken out of the render manager
    // only while that still exists.
    CleanupHaloManager();
    DestroyRenderManager();
}
// The built-in primitives' mesh and material (CreatePrimitive). The mesh is looked up before
// the filter, so a missing mesh is reported whether or not the game object has a filter.
void SetPrimitiveMesh(Zelva::GameObject& go, const char* builtinMeshName)
{
    Object* mesh = GetBuiltinResourceManager().GetResource(Mesh::GetClassIDStatic(), builtinMeshName);
    if (MeshFilter* filter = go.QueryComponent<MeshFilter>())
        filter->SetSharedMesh(PPtr<Mesh>(dynamic_zelva_object_cast<Mesh>(mesh)));
}

void SetPrimitiveMaterial(Zelva::GameObject& go)
{
    Zelva::Material* material = Zelva::Material::GetDefaultDiffuseMaterial();
    if (Renderer* renderer = go.QueryComponent<Renderer>())
        renderer->SetMaterial(
            PPtr<Material>::FromInstanceID(material != nullptr ? material->GetInstanceID() : 0), 0);
}
} // namespace

void RegisterLightingEffects()
{
    PrimitiveSetupHooks primitives;
    primitives.setSharedMesh = &SetPrimitiveMesh;
    primitives.setDefaultMaterial = &SetPrimitiveMaterial;
    SetPrimitiveSetupHooks(primitives);
    GraphicsSettings::SetClassHooks(&InitializeGraphicsSettingsClass, &CleanupGraphicsSettingsClass);
    RegisterHaloClasses();
    RegisterFlareClasses();
    RegisterProjectorClass();
    // The current set is read, two entries are replaced and the whole is written back, so services
    // that were installed before stay in place.
    CameraRenderServices services = GetCameraRenderServices();
    services.renderFlareLayer = &RenderFlareLayer;
    services.renderGIDebugView = &RenderGIDebugVisualisationForCamera;
    SetCameraRenderServices(services);
}
