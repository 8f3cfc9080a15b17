#include "Runtime/WindowsPlayer/Install/PlayerWiring.h"

#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/CachedAssetBundleLoading.h"
#include "Runtime/Foundation/Interfaces/IAudio.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Meshes/RendererUpdate.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/UnloadUnusedAssets.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/WindowsPlayer/PlayerInit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
void SceneLoadResetInputAxes()
{
    if (InputManager* input = GetInputManager())
        input->ResetInputAxes();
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
} // namespace

void InstallSceneLoadingHooks()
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
}
