#include "Runtime/WindowsPlayer/PlayerInit.h"
#include "Runtime/WindowsPlayer/Platform/VideoMemory.h"
#include "Runtime/WindowsPlayer/Platform/Screenshot.h"

#include "Runtime/AssetBundles/CachedAssetBundleLoading.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStandaloneRender.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/Shadows/ShadowMaps.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Foundation/Files/AsyncReadManager.h"
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/LightingEffects/GIMetaDraw.h"
#include "Runtime/Lighting/EnlightenRuntimeManager.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"
#include "Runtime/LightingEffects/GraphicsSettingsHooks.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Rendering/LightmapIndexShift.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/DrawUtil.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBuffers.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/PooledDynamicGeometryBuffer.h"
#include "Runtime/Meshes/RendererUpdate.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/EventQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/NativePlugin.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Network/MasterServer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/InstanceIdToObjectPtrHashMap.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/Modules/ModuleManager.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/ResourceManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/SceneLoading/UnloadUnusedAssets.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabGrabPass.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Foundation/Interfaces/ITextModule.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/GfxDevice/QuadHelpers.h"
#include "Runtime/Textures/SoftwareCursor.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/DebuggerAttach.h"
#include "Runtime/PlayerShell/GraphicsBackendOptions.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"
#include "Runtime/PlayerShell/PlayerServices.h"
#include "Runtime/PlayerShell/StackWalker.h"
#include "Runtime/WindowsPlayer/Display/D3DDisplayBackEnd.h"
#include "Runtime/PlayerShell/Display/DisplayList.h"
#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"
#include "Runtime/WindowsPlayer/Platform/WebCamTexture.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/PlayerShell/ErrorDetails.h"
#include "Runtime/PlayerShell/ErrorDialogs.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/Input/WinInput.h"
#include "Runtime/WindowsPlayer/Platform/HardwareStatsReport.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"
#include "Runtime/WindowsPlayer/Platform/WinUtils.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/WindowsPlayer/PlayerWinMain.h"
#include "Runtime/WindowsPlayer/VRPlayerHooks.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/SubstanceSystem.h"

#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#ifndef ZELVA_BUILD_REVISION
#define ZELVA_BUILD_REVISION "local"
#endif

namespace
{
bool s_RuntimeInitialized = false;
bool s_EngineGraphicsInitialized = false;

const ClassIDType kGameObjectClassID = 1;
const ClassIDType kGameManagerClassID = 9;
const int kHideFlagDontSave = 4;
const uint32_t kAllManagerSlots = 0xFFFFFFFFu;
const int kDelayedCallModeLevelLoaded = 16;

bool IsDontSave(const Object& object)
{
    return object.TestHideFlag(kHideFlagDontSave);
}

bool IsGameObject(const Object& object)
{
    return object.IsDerivedFrom(kGameObjectClassID);
}

bool IsGameManager(const Object& object)
{
    return object.IsDerivedFrom(kGameManagerClassID);
}

void SceneLoadResetInputAxes()
{
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
}

void CollectGarbageFully()
{
    MonoFunctionTable& mono = gMonoFunctions;
    if (mono.mono_gc_collect != nullptr && mono.mono_gc_max_generation != nullptr)
        mono.mono_gc_collect(mono.mono_gc_max_generation());
}

// The managed heap's part of the unused-asset collection: the runtime library's liveness
// walk with the engine's Object class as filter; the wrappers it reports become the instance
// IDs the collection marks.
struct UnusedAssetsLiveness
{
    MonoLivenessState* state = nullptr;
    UnusedAssetsScriptingHooks::RegisterFunction registerObjects = nullptr;
    void* userData = nullptr;
    std::vector<int32_t> instanceIDs;
};

void RegisterLiveWrappers(MonoObject** wrappers, int count, void* userData)
{
    UnusedAssetsLiveness& liveness = *static_cast<UnusedAssetsLiveness*>(userData);
    liveness.instanceIDs.clear();
    for (int i = 0; i < count; ++i)
        liveness.instanceIDs.push_back(Scripting::GetInstanceIDFromScriptingWrapper(wrappers[i]));
    liveness.registerObjects(liveness.instanceIDs.data(), count, liveness.userData);
}

void InstallUnusedAssetsScriptingHooks()
{
    UnusedAssetsScriptingHooks hooks;
    hooks.beginLiveness = [](int maxCount, UnusedAssetsScriptingHooks::RegisterFunction registerObjects,
                             void* userData) -> void*
    {
        MonoManager* manager = GetMonoManager();
        MonoClass* filter = manager != nullptr ? manager->GetCommonClasses().engineObject : nullptr;
        if (filter == nullptr || gMonoFunctions.mono_zelva_liveness_calculation_begin == nullptr)
            return nullptr;
        UnusedAssetsLiveness* liveness = new UnusedAssetsLiveness();
        liveness->registerObjects = registerObjects;
        liveness->userData = userData;
        liveness->state = scripting_liveness_calculation_begin(filter, static_cast<uint32_t>(maxCount),
                                                               &RegisterLiveWrappers, liveness);
        if (liveness->state == nullptr)
        {
            delete liveness;
            return nullptr;
        }
        return liveness;
    };
    hooks.markFromStatics = [](void* liveness)
    { scripting_liveness_calculation_from_statics(static_cast<UnusedAssetsLiveness*>(liveness)->state); };
    // The behaviour's serialized references (its script among them) are visited by the
    // collection; this adds what its managed object reaches.
    hooks.markBehaviour = [](Object& behaviour, void* livenessData)
    {
        UnusedAssetsLiveness& liveness = *static_cast<UnusedAssetsLiveness*>(livenessData);
        if (MonoObject* instance = behaviour.GetCachedScriptingObject())
            scripting_liveness_calculation_from_root(instance, liveness.state);
        // A running coroutine's enumerator keeps what it holds alive too.
        if (MonoBehaviour* script = dynamic_zelva_object_cast<MonoBehaviour>(&behaviour))
            for (Coroutine* coroutine = script->GetActiveCoroutines().First(); coroutine != nullptr;
                 coroutine = coroutine->m_Next)
                if (coroutine->m_CoroutineEnumerator != nullptr)
                    scripting_liveness_calculation_from_root(coroutine->m_CoroutineEnumerator,
                                                             liveness.state);
    };
    hooks.endLiveness = [](void* livenessData)
    {
        UnusedAssetsLiveness* liveness = static_cast<UnusedAssetsLiveness*>(livenessData);
        scripting_liveness_calculation_end(liveness->state);
        delete liveness;
    };
    hooks.willUnloadBehaviour = &NotifyScriptComponentOfUnload;
    SetUnusedAssetsScriptingHooks(hooks);
}

void InstallEngineHooks()
{
    SceneLoadEngineHooks hooks;
    hooks.cleanupAfterSingleSceneLoad = &CleanupAfterSingleSceneLoad;
    hooks.collectNonPersistentObjectIDs = &CollectNonPersistentObjectIDs;
    hooks.resetInputAxes = &SceneLoadResetInputAxes;
    hooks.applyQualitySettings = &ApplyCurrentQualitySettings;
    hooks.updateAllRenderers = &UpdateAllRenderers;
    // A scene that replaces the others pauses the movies before the old scene's objects go.
    hooks.sceneReplacedForAudio = []
    {
        if (IAudio* audio = GetIAudio())
            audio->PauseVideoTextures();
    };
    hooks.collectPreloadData =
        [](const std::vector<std::string>& dependencyNames, dynamic_array<int32_t>& ids)
    { GetAssetBundleRegistry().CollectPreloadData(dependencyNames, ids, false); };
    SetSceneLoadEngineHooks(hooks);
    // The GUI repaint clears the input manager's text-field flag (set again by a focused field).
    GetGUIClientCalls().clearTextFieldInput = []
    {
        if (InputManager* input = GetInputManager())
            input->SetTextFieldInput(false);
    };
    // Scripts read and write the flag (GUIUtility.textFieldInput) and the system clipboard's
    // text (GUIUtility.systemCopyBuffer).
    GetGUIClientCalls().getTextFieldInput = []
    {
        InputManager* input = GetInputManager();
        return input != nullptr && input->GetTextFieldInput();
    };
    GetGUIClientCalls().setTextFieldInput = [](bool value)
    {
        if (InputManager* input = GetInputManager())
            input->SetTextFieldInput(value);
    };
    GetGUIClientCalls().getCopyBuffer = &GetClipboardText;
    GetGUIClientCalls().setCopyBuffer = &SetClipboardText;
    SetAssetBundleScenePathHook([](const std::string& sceneName)
                                { return GetAssetBundleRegistry().GetLevelPath(sceneName); });
    // Cached downloads open their bundles through the asset-bundle module.
    InstallCachedAssetBundleOpener();
    // The unload operation (script call, every single scene load) runs the unused-asset collection.
    SetUnloadUnusedAssetsFunction([](bool includeManagedHeap)
                                  { UnloadUnusedAssetsImmediate(includeManagedHeap); });
    InstallUnusedAssetsScriptingHooks();

    // The loading thread's attachment to the script domain is installed by the scripting
    // start-up (and removed when the runtime unloads).

    PlayerSettings::SetGraphicsQueries(&IsGfxDevice, []
                                       { return IsGfxDevice() && GetGraphicsCaps().SRGBFrameBufferSupport; });
    // The player settings' default cursor becomes the hardware cursor.
    PlayerSettings::SetDefaultCursorHook(&SetDefaultCursorFromSettings);
}

// The instance IDs of every live object, whatever its class.
void CollectAllLiveInstanceIDs(std::vector<int32_t>& instanceIDs)
{
    const InstanceIdToObjectPtrHashMap* table = Object::GetIDToPointerMapInternal();
    if (table == nullptr)
        return;
    for (const auto& entry : *table)
        if (entry.second != nullptr)
            instanceIDs.push_back(entry.first);
}

// Deletes without the game-object rules: the destructor runs and the memory is freed under
// the object's own label. The caller holds the object-creation lock.
void DeleteObjectDirect(Object* object)
{
    Object::DestroyObjectNoLock(object);
}
} // namespace

// Classes that also carry a registration hook register again harmlessly.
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

const char* GetEngineVersionText()
{
    static const std::string text = std::string(GetBuildEngineVersion()) + " (" + ZELVA_BUILD_REVISION + ")";
    return text.c_str();
}

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

namespace
{
// The log's question before its first console write: whether the player settings exist yet
// and ask for the player log.
LogPlayerSettingsState QueryLogPlayerSettings()
{
    const PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr)
        return kLogPlayerSettingsMissing;
    return settings->usePlayerLog ? kLogPlayerSettingsUsePlayerLog : kLogPlayerSettingsNoPlayerLog;
}

// What the plug-ins' Direct3D interfaces answer: the Direct3D back ends' objects (null for a
// back end not in use).
PluginD3DQueries MakePluginD3DQueries()
{
    PluginD3DQueries queries;
    queries.d3d9Object = [] { return static_cast<void*>(GetD3D9Object()); };
    queries.d3d9Device = [] { return static_cast<void*>(GetD3DDevice()); };
    queries.d3d11Device = [] { return static_cast<void*>(GetD3D11Device()); };
    queries.d3d12Device = [] { return static_cast<void*>(GetD3D12Device()); };
    queries.d3d12CommandQueue = [] { return static_cast<void*>(GetD3D12CommandQueue()); };
    queries.d3d12FrameFence = [] { return static_cast<void*>(GetD3D12FrameFence()); };
    queries.d3d12FrameFenceLastValue = [] { return GetD3D12FrameFenceValue(); };
    queries.d3d12GetResourceState = [](void* resource, int32_t* state)
    {
        d3d::D3D12_RESOURCE_STATES recorded{};
        if (!GetResourceState(static_cast<d3d::ID3D12Resource*>(resource), &recorded))
            return false;
        *state = static_cast<int32_t>(recorded);
        return true;
    };
    queries.d3d12SetResourceState = [](void* resource, int32_t state)
    {
        SetResourceState(static_cast<d3d::ID3D12Resource*>(resource),
                         static_cast<d3d::D3D12_RESOURCE_STATES>(state));
    };
    return queries;
}
} // namespace

DisplayQuality CurrentLevelDisplayQuality()
{
    DisplayQuality quality;
    if (const QualitySettings* settings = GetQualitySettings())
    {
        quality.antiAliasing = settings->GetCurrent().antiAliasing;
        quality.vSyncCount = settings->GetCurrent().vSyncCount;
    }
    return quality;
}

GfxDisplaySettings RefreshDisplaySettings()
{
    const DisplayQuality quality = CurrentLevelDisplayQuality();
    GfxDisplaySettings display;
    if (const ScreenManagerWin* screen = GetScreenManagerWinPtr())
    {
        const GfxDisplaySettings& last = screen->GetDisplaySettings();
        display.width = last.width;
        display.height = last.height;
        display.fullScreen = last.fullScreen;
        display.refreshRate = last.refreshRate;
    }
    display.samples = quality.antiAliasing;
    display.vSyncCount = quality.vSyncCount;
    const PlayerSettings* settings = GetPlayerSettings();
    display.stereo = (settings != nullptr && settings->m_Stereoscopic3D) || HasARGV("enable-stereoscopic3d");
    display.linearColorSpace = settings != nullptr && settings->GetValidatedColorSpace() == 1;
    display.switches = GfxDeviceSwitchesFromCommandLine();
    return display;
}

GfxDisplaySettings StoreRefreshedDisplaySettings()
{
    const GfxDisplaySettings display = RefreshDisplaySettings();
    if (ScreenManagerWin* screen = GetScreenManagerWinPtr())
        screen->SetDisplaySettings(display);
    else
        HandDisplaySettingsToGfxDevice(display);
    return display;
}

namespace
{
// The screen manager keeps the current level's display values for later readers; the device
// back ends get them in their display record.
void StoreDisplayQualityOfCurrentLevel()
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetDisplayQuality(CurrentLevelDisplayQuality());
    StoreRefreshedDisplaySettings();
}

// The quality level's display values (anti-aliasing, vertical sync) take effect with a new
// resolution request: the pending request's size, full screen and refresh rate where set,
// else the current ones.
void RequestDisplayForQualityLevel()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    const Resolution current = screen->GetCurrentResolution();
    const int width = screen->GetRequestedWidth() != -1 ? screen->GetRequestedWidth() : screen->GetWidth();
    const int height =
        screen->GetRequestedHeight() != -1 ? screen->GetRequestedHeight() : screen->GetHeight();
    const bool fullscreen = screen->GetRequestedFullscreen() != -1 ? screen->GetRequestedFullscreen() != 0
                                                                   : screen->IsFullScreen();
    const int refreshRate =
        screen->GetRequestedRefreshRate() != -1 ? screen->GetRequestedRefreshRate() : current.refreshRate;
    screen->RequestResolution(width, height, fullscreen, refreshRate, CurrentLevelDisplayQuality());
    StoreRefreshedDisplaySettings();
}

void InstallQualitySettingsServices()
{
    QualitySettingsServices services;
    services.getPreferenceInt = [](const char* key, int defaultValue)
    { return PlayerPrefs::GetInt(key, defaultValue); };
    services.setPreferenceInt = [](const char* key, int value) { PlayerPrefs::SetInt(key, value); };
    services.reapplyDisplay = &RequestDisplayForQualityLevel;
    services.storeDisplayQuality = &StoreDisplayQualityOfCurrentLevel;
    // The quality level's LOD bias and maximum LOD level reach the scene's LOD manager.
    services.setLODSettings = [](float lodBias, int maximumLODLevel)
    {
        GetLODGroupManager().SetLODBias(lodBias);
        GetLODGroupManager().SetMaximumLODLevel(maximumLODLevel);
    };
    SetQualitySettingsServices(services);
}
} // namespace

namespace
{
// The shader warm-ups draw their invisible triangle with the mesh vertex-format cache's
// declaration and under a full-screen orthographic projection; both live above the shaders.
void* SaveMatricesAndLoadFullScreenOrtho(GfxDevice& device)
{
    DeviceMVPMatricesState* saved = new DeviceMVPMatricesState(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
    return saved;
}

void RestoreSavedMatrices(void* state)
{
    delete static_cast<DeviceMVPMatricesState*>(state);
}

void InstallShaderWarmupHooks()
{
    ShaderWarmupHooks hooks;
    hooks.declarationForChannels = [](const ChannelAssigns& channels) -> VertexDeclaration*
    {
        const uint32_t wanted = channels.GetSourceMap();
        MeshVertexFormat* format = GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(wanted);
        return format != nullptr ? format->GetVertexDeclaration(wanted, nullptr) : nullptr;
    };
    hooks.saveMatricesAndLoadOrtho = &SaveMatricesAndLoadFullScreenOrtho;
    hooks.restoreMatrices = &RestoreSavedMatrices;
    SetShaderWarmupHooks(hooks);
}

// The clearing quad of the texture layer draws with the built-in clear shader's passes under
// the full-screen projection of the camera layer.
void InstallClearQuadHooks()
{
    ClearQuadHooks hooks;
    hooks.clearShaderPassCount = []()
    {
        Shader* shader = Shader::LoadClearShader();
        return shader != nullptr ? shader->GetPassCount() : -1;
    };
    hooks.applyClearShaderPass = [](int passIndex, const ShaderLab::ShaderPassContext& context)
    {
        Shader* shader = Shader::LoadClearShader();
        ShaderLab::Pass* pass = shader != nullptr ? shader->GetPass(passIndex) : nullptr;
        ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (pass == nullptr || parsed == nullptr)
            return static_cast<const ChannelAssigns*>(nullptr);
        return ShaderLab::ApplyPass(*pass, 0, &parsed->GetDefaultProperties(), &context,
                                    GetGlobalPassKeywords(), shader);
    };
    hooks.saveMatricesAndLoadOrtho = &SaveMatricesAndLoadFullScreenOrtho;
    hooks.restoreMatrices = &RestoreSavedMatrices;
    SetClearQuadHooks(hooks);
}

// Grab passes copy what the rendering camera has drawn: the active render texture's size (or
// the camera's target rectangle), its HDR mode and its render rectangle.
void InstallGrabPassCameraProvider()
{
    ShaderLab::SetGrabPassCameraProvider(
        [](ShaderLab::GrabPassCamera& grab)
        {
            Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
            if (camera == nullptr)
                return false;
            if (RenderTexture* active = RenderTexture::GetActive())
            {
                grab.width = active->GetWidth();
                grab.height = active->GetHeight();
            }
            else
            {
                const Rectf target = camera->GetCameraTargetRect();
                grab.width = static_cast<int>(target.width + 0.5f);
                grab.height = static_cast<int>(target.height + 0.5f);
            }
            grab.hdr = camera->GetUsingHDR();
            const RectInt area = RectfToRectInt(camera->GetRenderRectangle());
            grab.copyX = area.x;
            grab.copyY = area.y;
            grab.copyWidth = area.width;
            grab.copyHeight = area.height;
            return true;
        });
}

// The software cursor reads the shell's cursor, screen and mouse, and draws the whole cursor
// texture with the GUI texture drawing (its built-in material) under the camera layer's pixel
// projection.
void* SaveMatricesAndSetupPixelMatrix(GfxDevice& device)
{
    DeviceMVPMatricesState* saved = new DeviceMVPMatricesState(device);
    SetupFullScreenViewportAndPixelMatrix(device);
    return saved;
}

void InstallSoftwareCursorHooks()
{
    SoftwareCursorHooks hooks;
    hooks.getCursorTexture = []() -> Texture* { return GetSoftwareCursorTexture(); };
    hooks.getCursorHotspot = [](float& x, float& y)
    {
        x = GetCurrentCursor().hotspotX;
        y = GetCurrentCursor().hotspotY;
    };
    hooks.isCursorVisible = []
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr && screen->GetShowCursor();
    };
    hooks.getMousePosition = [](float& x, float& y)
    {
        x = y = 0.0f;
        if (InputManager* input = GetInputManager())
            input->GetMousePosition(x, y);
    };
    hooks.saveMatricesAndSetupPixelMatrix = &SaveMatricesAndSetupPixelMatrix;
    hooks.restoreMatrices = &RestoreSavedMatrices;
    hooks.drawGUITexture = [](const Rectf& screenRect, Texture* texture, const ColorRGBAf& color)
    { DrawGUITexture(screenRect, texture, ToColorRGBA32(color), nullptr); };
    SetSoftwareCursorHooks(hooks);
}

// What a device reset loses: the render textures' surfaces are released (made again on next
// use) and every live compute buffer gets its device buffer again under its ID.
void ReleaseAndRecreateDeviceLostResources()
{
    RenderTexture::ReleaseAll();
    ComputeBuffer::RecreateAllDeviceBuffers();
}

// Renderer components reach the renderer scene (a layer above them) through these.
void InstallRendererSceneHooks()
{
    RendererSceneHooks hooks;
    hooks.addRenderer = [](BaseRenderer* renderer) { return GetRendererScene().AddRenderer(renderer); };
    hooks.removeRenderer = [](int handle) { GetRendererScene().RemoveRenderer(handle); };
    hooks.setDirty = [](int handle) { GetRendererScene().SetDirty(handle); };
    hooks.setBounds = [](int handle, const AABB& bounds)
    {
        GetRendererScene().GetBounds()[handle] = bounds;
        GetRendererScene().GetNodes()[handle].boundsDirty = false;
    };
    hooks.setWillRender = [](int handle, bool wants)
    { GetRendererScene().GetNodes()[handle].wantsWillRenderMessage = wants; };
    hooks.setLayer = [](int handle, int layer) { GetRendererScene().GetNodes()[handle].layer = layer; };
    hooks.setLOD = [](int handle, uint16_t lodGroupIndex, int lodMask)
    {
        SceneNode& node = GetRendererScene().GetNodes()[handle];
        node.lodDataSet = 0;
        node.lodGroupIndex = lodGroupIndex;
        node.lodMask = lodMask;
    };
    SetRendererSceneHooks(hooks);
}
} // namespace

namespace
{
// Render textures ask the camera layer for the current camera's viewport (viewport-relative
// temporary textures, the back buffer's viewport) and the screen size.
bool GetCurrentCameraViewportForRenderTextures(RectInt& viewport)
{
    Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    viewport = camera->GetScreenViewportRectInt();
    return true;
}

bool GetRenderingCameraRectForRenderTextures(Rectf& rect)
{
    Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
    if (camera == nullptr || !camera->IsCurrentlyRendering())
        return false;
    rect = camera->GetScreenViewportRect();
    return true;
}

bool GetScreenSizeForRenderTextures(int& width, int& height)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
}

// Cameras drawing into a render texture's surface lose their target before it goes.
void DropCamerasTargetingSurface(RenderSurfaceBase* surface)
{
    if (RenderManagerExists())
        GetRenderManager().RenderSurfaceReleased(RenderSurfaceHandle(surface));
}

void InstallRenderTextureCameraHooks()
{
    RenderTextureCameraHooks hooks;
    hooks.getCurrentCameraViewport = &GetCurrentCameraViewportForRenderTextures;
    hooks.getRenderingCameraRect = &GetRenderingCameraRectForRenderTextures;
    hooks.getScreenSize = &GetScreenSizeForRenderTextures;
    hooks.surfaceWillBeDestroyed = &DropCamerasTargetingSurface;
    SetRenderTextureCameraHooks(hooks);
}

// The render loops read the active target through built-in slot 1 and return the
// temporary textures of their slots to the pool.
void InstallRenderLoopTextureHooks()
{
    RenderLoopPasses passes = GetRenderLoopPasses();
    passes.getActiveRenderTexture = []() { return RenderTexture::GetActive(); };
    passes.releaseTempTexture = [](RenderTexture* texture)
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTempBuffer(texture);
    };
    SetRenderLoopPasses(passes);
    // A camera's render binds its target surfaces through the render textures.
    CameraRenderServices services = GetCameraRenderServices();
    services.setActiveTargets =
        [](int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, const int32_t* textureIDs)
    {
        RenderTexture* textures[kMaxCameraColorTargets] = {};
        const int bound = count < kMaxCameraColorTargets ? count : kMaxCameraColorTargets;
        for (int i = 0; i < bound; ++i)
            textures[i] =
                textureIDs != nullptr ? PPtr<RenderTexture>::FromInstanceID(textureIDs[i]) : nullptr;
        RenderTexture::SetActive(bound, colors, depth, textures, 0, -1, kRTActiveKeepViewport);
    };
    // A camera with an enabled GUI layer draws the screen-space GUI elements.
    services.renderGUILayer = &RenderCameraGUILayer;
    SetCameraRenderServices(services);
    // A camera knows its target texture by instance ID; its size, surfaces and release come
    // from the render-texture class.
    CameraRenderTextureQueries queries;
    queries.getSize = [](int32_t instanceID, int* width, int* height)
    {
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID);
        if (texture == nullptr)
            return false;
        *width = texture->GetWidth();
        *height = texture->GetHeight();
        return true;
    };
    queries.getColorSurface = [](int32_t instanceID)
    {
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID);
        return texture != nullptr ? texture->GetColorSurfaceHandle() : RenderSurfaceHandle();
    };
    queries.getDepthSurface = [](int32_t instanceID)
    {
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID);
        return texture != nullptr ? texture->GetDepthSurfaceHandle() : RenderSurfaceHandle();
    };
    queries.release = [](int32_t instanceID)
    {
        if (RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID))
            texture->Release();
    };
    queries.create = [](int32_t instanceID)
    {
        RenderTexture* texture = PPtr<RenderTexture>::FromInstanceID(instanceID);
        return texture != nullptr && RenderTexture::IsEnabled() &&
               (texture->IsCreated() || texture->Create());
    };
    SetCameraRenderTextureQueries(queries);
}
} // namespace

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

void InstallPlayerRuntimeServices()
{
    InstallQualitySettingsServices();
    InstallRendererSceneHooks();
    InstallShaderWarmupHooks();
    InstallClearQuadHooks();
    InstallSoftwareCursorHooks();
    InstallGrabPassCameraProvider();
    // The lower layers ask the player for what only it knows: the log its stack walker and
    // whether the player settings want the log file, the time manager (and the archive
    // readers' block cache) the clock counted from start-up and whether a human is playing.
    SetNativeStackTraceWalker(&WalkStackForLog);
    SetLogPlayerSettingsQuery(&QueryLogPlayerSettings);
    TimeManager::SetRealtimeSource(&GetTimeSinceStartup);
    ArchiveStorageReader::SetClock(&GetTimeSinceStartup);
    TimeManager::SetInteractiveQuery(&IsHumanControllingUs);
    // The network manager's application-quit step acts only when the input manager asks to quit.
    NetworkManager::SetQuitRequestedQuery(
        []
        {
            const InputManager* input = GetInputManager();
            return input != nullptr && input->GetShouldQuit();
        });
    // The data paths start from the player's folders and the settings' names.
    SetDataPathQueries({.dataFolder = &FindDataFolder,
                        .userLocalLowFolder = &GetUserLocalLowFolder,
                        .userTempFolder = &GetUserTempFolder,
                        .companyAndProductNames = [](std::string& company, std::string& product)
                        {
                            const PlayerSettings* settings = GetPlayerSettings();
                            if (settings == nullptr)
                                return false;
                            company = settings->companyName;
                            product = settings->productName;
                            return true;
                        }});
    // The graphics device choice asks the machine for its processors and memory.
    SetGfxDeviceMachineQueries({.processorCount = &systeminfo::GetProcessorCount,
                                .systemMemoryMB = &systeminfo::GetSystemMemorySizeMB});
    // Native plug-ins: names resolve in the data folder's "Plugins" folder, the build
    // settings' preloaded list loads through the plug-in loader, the Direct3D interfaces
    // answer from the back ends.
    SetNativePluginPathResolver(&ResolveNativePluginPath);
    BuildSettings::SetLoadNativePluginFunction(&LoadPreloadedPlugin);
    SetPluginD3DQueries(MakePluginD3DQueries());
    // The VR module asks for the pause state, the Direct3D 11 adapter and the GPU wait.
    InstallVRPlayerHooks();
    // A device reset or display change rebuilds every shader's runtime form from its source,
    // releases the render textures' surfaces (made again on next use) and re-creates the
    // compute buffers' device buffers. Textures have no reload of their own in this build.
    SetGfxDeviceResourceReloadHooks({.recreateShaderPrograms = &Shader::ReloadAllShaders,
                                     .releaseRenderTextures = &ReleaseAndRecreateDeviceLostResources});
    InstallRenderTextureCameraHooks();
    InstallRenderLoopTextureHooks();
    // Forward-path cameras and every transparent list draw through the forward loop.
    InstallForwardRenderLoop();
    // Vertex-lit cameras draw through the vertex-lit loop.
    InstallVertexLitRenderLoop();
    // Deferred-shading cameras fill the G-buffer through the deferred loop.
    InstallDeferredShadingRenderLoop();
    // Legacy deferred lighting cameras draw through the light pre-pass loop.
    InstallLegacyDeferredRenderLoop();
    InstallShadowMapRendering();
    // Immediate mesh draws view the scene from the current camera when there is one.
    SetDrawUtilCurrentCameraViewQuery(
        [](Matrix4x4f& worldToCamera)
        {
            Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
            if (camera == nullptr)
                return false;
            worldToCamera = camera->GetWorldToCameraMatrix();
            return true;
        });
    InstallLightmapSceneServices();
    // Real-time reflection probes render through the camera layer; the ambient probe draws
    // the sky through the skybox module.
    InstallCameraLightingHooks();
}

void UninstallPlayerRuntimeServices()
{
    SetLogPlayerSettingsQuery(nullptr);
    TimeManager::SetRealtimeSource(nullptr);
    ArchiveStorageReader::SetClock(nullptr);
    TimeManager::SetInteractiveQuery(nullptr);
    NetworkManager::SetQuitRequestedQuery(nullptr);
    SetNativePluginPathResolver(nullptr);
    BuildSettings::SetLoadNativePluginFunction(nullptr);
    SetPluginD3DQueries(PluginD3DQueries());
    UninstallVRPlayerHooks();
    SetGfxDeviceResourceReloadHooks(GfxDeviceResourceReloadHooks());
    SetDrawUtilCurrentCameraViewQuery(nullptr);
    SetCameraRenderTextureQueries(CameraRenderTextureQueries());
    SetShaderWarmupHooks(ShaderWarmupHooks());
    SetClearQuadHooks(ClearQuadHooks());
    SetSoftwareCursorHooks(SoftwareCursorHooks());
    PlayerSettings::SetDefaultCursorHook(nullptr);
    ShaderLab::SetGrabPassCameraProvider(nullptr);
    UninstallLightmapSceneServices();
    RemoveCameraLightingHooks();
    // The stack walker stays: a crash or a log entry during the last clean-up steps still
    // gets its trace.
}

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    s_RuntimeInitialized = true;
    InstallPlayerRuntimeServices();
    // Builds the allocator set and gives the main thread its stack allocator.
    MemoryManager::ThreadInitialize(0);
    if (!IsFileSystemCreated())
        CreateFileSystem();
    StartupCallbackRegistry::ExecuteInitializations();
    // Plug-ins and other threads send into it from now on; the frame loop delivers.
    CreateGlobalEventQueue();
}

void RuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    DestroyGlobalEventQueue();
    StartupCallbackRegistry::ExecuteCleanup();
    UninstallPlayerRuntimeServices();
    // Destroying the file system drops its current directory with it.
    if (IsFileSystemCreated())
        DestroyFileSystem();
    MemoryManager::FrameMaintenance(true);
}

void ReadPlayerSettingsFromMainData(std::string& error, const std::string& path)
{
    error = PreloadGlobalManagers(path);
}

namespace
{
// A built-in resource file that is there but cannot be read is named once, with the reader's
// message; the objects it should hold are then missing (their users fall back as for any
// missing asset: shaders to the error shader) and the player runs on.
void ReportDamagedBuiltinFiles()
{
    PersistentManager& persistent = GetPersistentManager();
    for (const char* path : {"library/zelva default resources", "resources/zelva_builtin_extra"})
    {
        const std::string remapped = persistent.GetPathRemap(path);
        if (remapped.empty() || !FileExists(remapped.c_str()) ||
            persistent.GetSerializedFile(path) != nullptr)
            continue;
        ErrorString(("The built-in resource file '" + remapped +
                     "' could not be read: " + persistent.GetLoadErrorMessage(path))
                        .c_str());
    }
}
} // namespace

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& resourcesFolder)
{
    OfferDebuggerAttach();
    if (!FileExists(JoinPath(dataFolder, "mainData").c_str()))
    {
        printf_console("No mainData file was found, quitting player!\n");
        return false;
    }

    if (GetPersistentManagerPtr() == nullptr)
        InitPersistentManager();
    GetFileSystem().SetCurrentDirectory(dataFolder);

    PersistentManager& persistent = GetPersistentManager();
    persistent.SetPathRemap("library/zelva default resources",
                            JoinPath(resourcesFolder, "Resources/zelva default resources"));
    std::string extra = "Resources/zelva_builtin_extra";
    std::string extraLower = extra;
    for (char& c : extraLower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    persistent.SetPathRemap(extraLower, extra);

    if (!InitializeEngine())
    {
        printf_console("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    std::string error;
    ReadPlayerSettingsFromMainData(error, "mainData");
    if (!error.empty())
    {
        AddErrorDetails("%s", error.c_str());
        printf_console("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }

    // The graphics device makes its first context before any resolution request: it takes the
    // preloaded quality level's display values.
    StoreDisplayQualityOfCurrentLevel();
    GlobalCallbacks::Get().didPreloadGlobalManagers.Invoke();
    return true;
}

bool InitializeEngine()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    StartBatchDeleteThread();
    RegisterEngineClasses();
    Object::InitializeAllClasses();
    CreateAsyncReadManager();
    Zelva::GameObject::InitializeMessageIdentifiers();
    InitializeManagerContext();
    CreateTempRenderTexturePool();
    InitializeCameraServices();
    ModuleManager::Get().Load();
    // The modules' set-up (their managers and module interfaces) before the classes'
    // initialisation, which looks the interfaces up.
    ModuleManager::Get().InvokeSetup();
    InitScreenManager();
    EnumerateDisplays();
    Object::CallInitializeClass();
    InstallEngineHooks();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        AddErrorDetails("InitializeEngineGraphics failed");
        printf_console("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }

    std::string reason;
    CheckGPUSupport(reason);
    if (!reason.empty())
    {
        AddErrorDetails("%s", reason.c_str());
        printf_console("PlayerInitEngineGraphics: GPU not supported; %s\n", reason.c_str());
        return false;
    }

    SendHardwareStatsReport();

    const std::string error = PlayerLoadGlobalManagers("mainData", kAllManagerSlots);
    if (!error.empty())
    {
        printf_console("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }

    SetGlobalShaderTime(-1.0f);
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    printf_console("Initialize engine version: %s\n", GetEngineVersionText());
    // The Direct3D back ends: their libraries, the display set-up's hooks and the device
    // creators the device layer picks from.
    InstallD3DDisplayBackEnd();
    // The OpenGL core/ES device serves the renderer types of its ES 2.0, ES 3.x and core levels.
    for (int renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
        SetGfxDeviceCreator(renderer, [](bool, int level)
                            { return CreateGfxDeviceGLES(level, RefreshDisplaySettings()); });
    // The legacy desktop OpenGL device ("-force-opengl"), with the machine's video-memory and
    // display-driver detection for the primary monitor's adapter.
    GLMachineQueries machine;
    machine.videoMemoryMB = [](const char** method)
    { return GetVideoMemoryMB(d3d::GetPrimaryMonitor(), method); };
    machine.displayDriverInfo = [](std::string& name, uint64_t& version)
    {
        std::uint32_t parts[2] = {};
        if (!GetDisplayDriverInfo(nullptr, &name, parts))
            return false;
        version = uint64_t(parts[0]) << 32 | parts[1];
        return true;
    };
    SetGLMachineQueries(machine);
    SetGfxDeviceCreator(kGfxRendererOpenGL,
                        [](bool, int) { return CreateGfxDeviceGL(RefreshDisplaySettings()); });
    // Every device's per-frame geometry goes through the pooled dynamic geometry buffer.
    SetDynamicVBOFactory(&PooledDynamicGeometryBuffer::Create);
    // Each device creator builds the display record the device is made with.
    if (!InitializeGfxDevice(IsBatchmode()))
        return false;
    CreateJobQueueForCores(GetPhysicalProcessorCount());
    InitializeShaderSystem();
    Object::CallPostInitializeClass();
    // The engine's built-in textures, once the device can take their uploads.
    InitializeBuiltinTextures();
    // A texture property left without a texture and without a default name binds its
    // dimension's default texture.
    for (int dimension = 0; dimension < 6; ++dimension)
        ShaderLab::SetDefaultTextureID(dimension,
                                       GetDefaultTextureIDForDimension(TextureDimension(dimension)));
    Zelva::GameObject::InitializeMessageHandlers();
    InitializeBuiltinResources();
    ReportDamagedBuiltinFiles();
    LoadErrorShader();
    if (GraphicsSettings* settings = GetGraphicsSettings())
        settings->WarmUpPreloadedShaders();
    GlobalCallbacks::Get().notRaisedInPlayer.Register(&RendererSceneEndFrameCallback);
    s_EngineGraphicsInitialized = true;
    GlobalCallbacks::Get().initializedEngineGraphics.Invoke();
    return true;
}

void PlayerLoadFirstLevel()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ResolveLoadedGameManagers(queue);
    // The methods marked to run on load: the "before" lists, the first scene, the "after"
    // lists.
    RuntimeInitializeOnLoadManager* initializers = GetRuntimeInitializeOnLoadManager();
    if (initializers != nullptr)
        initializers->ExecuteInitializeOnLoad(1);
    RuntimeInitializeOnLoadManager::SetIsLoadingFirstScene(true);
    LoadFirstScene();
    RuntimeInitializeOnLoadManager::SetIsLoadingFirstScene(false);
    initializers = GetRuntimeInitializeOnLoadManager();
    if (initializers != nullptr)
        initializers->ExecuteInitializeOnLoad(0);
}

void LoadFirstScene()
{
    SceneManager& scenes = GetSceneManager();
    scenes.ResetLoadedScene(0);
    if (TimeManager* time = GetTimeManager())
        time->ResetTime(true);
    scenes.LoadScene("mainData", "sharedassets0.assets", 0, SceneManager::kLoadSceneMainData);
}

void CleanupAfterSingleSceneLoad()
{
    GlobalCallbacks::Get().beginSceneTidyUp.Invoke();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->UpdateTempBuffers(0);
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    ClearLogOnceSet();
    CollectGarbageFully();
    UpdateAllRenderers();
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(kDelayedCallModeLevelLoaded);
    ApplyCurrentQualitySettings();
}

bool PlayerCleanup(bool forced)
{
    SetPlayerPauseDirect(2);
    if (!NotifyPlayerQuit(forced))
    {
        SetPlayerPauseDirect(0);
        return false;
    }
    GlobalCallbacks::Get().playerQuit.Invoke();
    ReleasePreloadManager();
    CleanupEngine();
    CleanupMono();
    InputShutdown();
    CleanupPersistentManager();
    CleanupAsyncReadManager();
    ReleaseHardwareStatsReport();
    return true;
}

void CleanupEngine()
{
    if (IsGfxDevice())
        GetGfxDevice().FinishOutstandingWork();
    // A screenshot still being encoded or written is finished first: left running, the store
    // thread would write through the file system while the process exits, and the file would
    // be lost.
    WaitForScreenshotStore();
    CleanupAllObjects();
    Object::CleanupAllClasses();
    ModuleManager::Get().InvokeCleanupAllModules();
    CleanupCameras();
    CleanupTempRenderTexturePool();
    if (s_EngineGraphicsInitialized)
    {
        CleanupShaderSystemGraphics();
        GetBuiltinResourceManager().DestroyAllResources();
        GlobalCallbacks::Get().notRaisedInPlayer.Unregister(&RendererSceneEndFrameCallback);
        s_EngineGraphicsInitialized = false;
    }
    StopBatchDeleteThread();
    CleanupJobsAndThreads();
    DestroyCursors();
    ReleaseScreenManager();
    CleanupLogHandlers();
}

void CleanupAllObjects()
{
    GlobalCallbacks::Get().beforeCleanupEngine.Invoke();

    std::vector<int32_t> instanceIDs;
    CollectAllLiveInstanceIDs(instanceIDs);

    // Pass 1: game objects that are neither stored in a file nor marked not-to-be-saved.
    for (int32_t instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && IsGameObject(*object) && !object->IsPersistent() && !IsDontSave(*object))
            Zelva::DestroyObjectHighLevel(object);
    }
    // Pass 2: every other game object that is not stored in a file.
    for (int32_t instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && IsGameObject(*object) && !object->IsPersistent())
            Zelva::DestroyObjectHighLevel(object);
    }
    // Those game objects and their components are destroyed on the deletion thread, and their
    // destructors may still reach the managers (a rigidbody's goes to the physics manager's
    // slot) and the assets they use: all are gone before anything else is deleted.
    WaitForBatchDeleteThread();

    LockObjectCreation();
    if (ITextModule* text = GetITextModule())
        text->ReleaseFontData();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseAllTempBuffers();
    ClearGrabPassTextures();

    // Pass 3: objects that are neither game managers nor marked not-to-be-saved.
    for (int32_t instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && !IsGameManager(*object) && !IsDontSave(*object))
            DeleteObjectDirect(object);
    }
    // Pass 4: every remaining object that is not a game manager.
    for (int32_t instanceID : instanceIDs)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && !IsGameManager(*object))
            DeleteObjectDirect(object);
    }
    // The managers of the context, last slot first; the player settings (slot 0) stay.
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        if (PersistentManager* persistent = GetPersistentManagerPtr())
            persistent->RemoveObjectFromFileMapping(manager->GetInstanceID(), false);
        DeleteObjectDirect(manager);
        StoreManagerInContext(slot, nullptr);
    }
    // Pass 5: whatever is still alive. Materials, whose properties would be cleared next, are
    // not part of this build.
    for (int32_t instanceID : instanceIDs)
        DeleteObjectDirect(Object::IDToPointer(instanceID));
    // Whatever the passes since handed to the deletion thread is gone before object creation
    // is allowed again.
    WaitForBatchDeleteThread();
    UnlockObjectCreation();
}

void PlayerCleanupOnce()
{
    if (IsPlayerCleanedUp())
        return;
    if (!IsPlayerQuitting())
    {
        SetPlayerStarted(false);
        if (PlayerCleanup(false))
            SetPlayerQuitting();
        else
            SetPlayerStarted(true);
    }
    DestroyGfxDevice();
    SetPlayerCleanedUp();
    SetPlayerStarted(false);
}

void CollectNonPersistentObjectIDs(std::vector<int32_t>& instanceIDs)
{
    std::vector<Object*> gameObjects;
    Object::FindObjectsOfType(kGameObjectClassID, gameObjects);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && !IsDontSave(*object))
            instanceIDs.push_back(object->GetInstanceID());
}
