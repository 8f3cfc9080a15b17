#pragma once
// The queued operation that loads one scene: the loading thread reads the scene's shared
// assets and scene file through the persistent manager; the main thread integrates the
// objects, awakens them and, for a single load, destroys the previous scene except the
// objects kept with DontDestroyOnLoad. PreloadData, the asset that lists what a scene needs
// loaded first, is class 150.

#include "Runtime/SceneLoading/AssetLoadOperation.h"
#include "Runtime/SceneLoading/SceneManager.h"

#include <cstdint>
#include <string>
#include <vector>

class AwakeFromLoadQueue;

// Engine services a scene load calls that live above the serialization layer (player
// clean-up, quality settings, renderers, input). The engine's initialisation installs them;
// an unset hook is skipped.
struct SceneLoadEngineHooks
{
    void (*cleanupAfterSingleSceneLoad)() = nullptr;
    void (*collectNonPersistentObjectIDs)(std::vector<int32_t>& instanceIDs) = nullptr;
    void (*resetInputAxes)() = nullptr;
    void (*applyQualitySettings)() = nullptr;
    void (*updateAllRenderers)() = nullptr;
    void (*sceneReplacedForAudio)() = nullptr;
    // The asset-bundle registry: turns a scene's preload list into the ordered list to load,
    // adding what the named bundles list (the registry's CollectPreloadData, all classes).
    void (*collectPreloadData)(const std::vector<std::string>& dependencyNames,
                               dynamic_array<int32_t>& instanceIDs) = nullptr;
};
void SetSceneLoadEngineHooks(const SceneLoadEngineHooks& hooks);
const SceneLoadEngineHooks& GetSceneLoadEngineHooks();

class LoadSceneOperation : public AssetLoadOperation
{
public:
    LoadSceneOperation(ZelvaScene* scene, const std::string& path, SceneManager::LoadingMode mode,
                       bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    // The most objects still waiting for the deletion thread when a scene's read begins
    // (Perform waits for the rest): about a level of 300 objects with their components, a
    // fraction of the levels a game streams in and out.
    static constexpr std::uint64_t kDeletionBacklogAtRead = 1024;

    void Perform() override;
    bool IntegrateTimeSliced(int millisecondsLeft) override;
    void IntegrateMainThread() override;

    ZelvaScene* GetScene() const { return m_Scene; }
    SceneManager::LoadingMode GetLoadingMode() const { return m_LoadingMode; }
    // Instance IDs of the scene file's objects the loading thread read, in file order, until
    // the load is integrated (empty afterwards).
    const std::vector<int32_t>& GetLoadedInstanceIDs() const { return m_LoadedInstanceIDs; }
    // The length of the preload list the loading thread read from the shared-assets file's
    // PreloadData (object 1) and the asset-bundle registry completed; 0 without one.
    size_t GetPreloadAssetCount() const { return m_PreloadAssetCount; }
    // The number of items the loading thread's progress counted (the preload list, the
    // scene's objects and the objects of the shared-assets file).
    float GetProgressTotal() const { return m_ProgressTotal; }

private:
    void CompleteSingleLoad(AwakeFromLoadQueue& queue);
    void CompleteMainDataLoad(AwakeFromLoadQueue& queue);
    void AwakeSceneObjects(AwakeFromLoadQueue& queue);

    ZelvaScene* m_Scene;
    std::string m_ScenePath;
    SceneManager::LoadingMode m_LoadingMode;
    bool m_MustCompleteNextFrame;
    bool m_AllowSceneActivation = true;
    bool m_ReadyToIntegrate = false;
    std::vector<int32_t> m_LoadedInstanceIDs;
    dynamic_array<int32_t> m_PreloadAssets;
    size_t m_PreloadAssetCount = 0;
    float m_ProgressTotal = 0.0f;
    // The scene objects awoken with the scene (ascending after Perform): the final step
    // integrates them, the time slices leave them alone.
    std::vector<int32_t> m_AwakeInstanceIDs;
};

// Destroys the previous scenes' objects for a single load (the kept objects carry hide flag
// 4 meanwhile): non-persistent root hierarchies, then what remains of them, then the level
// game managers; prints "UnloadTime: %f ms\n". The new scene's objects are left alone.
void DestroyPreviousSceneObjects(const std::vector<int32_t>& newSceneObjects);
