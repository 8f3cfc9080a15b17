#include "Runtime/WindowsPlayer/Install/PlayerWiring.h"

#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/LightingEffects/GraphicsSettingsHooks.h"
#include "Runtime/Meshes/BillboardAsset.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Network/MasterServer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/Platform/WebCamTexture.h"

void RegisterEngineClasses()
{
    PlayerSettings::RegisterClass();
    BuildSettings::RegisterClass();
    TimeManager::RegisterClass();
    DelayedCallManager::RegisterClass();
    InputManager::RegisterClass();
    QualitySettings::RegisterClass();
    GraphicsSettings::RegisterClass();
    RegisterLightingEffects();
    ResourceManager::RegisterClass();
    RuntimeInitializeOnLoadManager::RegisterClass();
    TagManager::RegisterClass();
    RegisterCameraClass();
    RegisterSkyboxClass();
    RegisterLODGroupClass();
    RegisterLightClass();
    RegisterRenderSettingsClass();
    Texture2D::RegisterClass();
    Texture3D::RegisterClass();
    SparseTexture::RegisterClass();
    Cubemap::RegisterClass();
    RenderTexture::RegisterClass();
    RegisterWebCamTextureClass();
    // The audio module registers the web camera texture in its own class order.
    SetWebCamTextureClassRegistration(&RegisterWebCamTextureClass);
    LightmapSettings::RegisterClass();
    LightProbes::RegisterClass();
    RegisterReflectionProbeClass();
    RegisterLightProbeGroupClass();
    // Crunched texture data unpacks through the crunched-texture kit.
    SetDecompressCrunchedTextureFunction(&DecompressCrunchedTexture);
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    ShaderVariantCollection::RegisterClass();
    Zelva::Material::RegisterClass();
    CGProgram::RegisterClass();
    ComputeShader::RegisterClass();
    Mesh::RegisterClass();
    InstallMeshGpuBufferBuilder();
    RegisterMeshRendererClass();
    RegisterMeshFilterClass();
    RegisterSkinnedMeshRendererClass();
    RegisterSpriteClass();
    RegisterSpriteRendererClass();
    RegisterLineRendererClass();
    RegisterTrailRendererClass();
    RegisterBillboardAssetClass();
    RegisterBillboardRendererClass();
    // Procedural materials, their textures and packages (their class hooks make the processor).
    SubstanceSystem::SetProcessorCountQuery(&systeminfo::GetProcessorCount);
    RegisterProceduralMaterialClasses();
    // The legacy networking layer: its manager (slot 13), the master-server client (slot 14)
    // and the network view component.
    RegisterNetworkManagerClassCallback();
    RegisterMasterServerInterfaceClassCallback();
    RegisterNetworkViewClassCallback();
    // Then the modules' classes (the video textures of the audio module, ...), through their
    // class-registration callbacks.
    ClassRegistrationContext context;
    ModuleManager::Get().InvokeRegisterClasses(context);
}
