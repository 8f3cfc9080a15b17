#pragma once
// Scenes: one record per loaded (or loading) scene with its file, shared-assets file, build
// index and root transforms; the list of records with their handles; the objects kept across
// single loads; and the entry points that queue scene loads on the preload manager. Main
// thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>
#include <set>
#include <string>

class AsyncOperation;
class Object;

class ZelvaScene
{
public:
    ZelvaScene(int32_t handle, const std::string& path, const std::string& assetPath, int32_t buildIndex);
    ~ZelvaScene();
    ZelvaScene(const ZelvaScene&) = delete;
    ZelvaScene& operator=(const ZelvaScene&) = delete;

    int32_t GetHandle() const { return m_Handle; }
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetAssetPath() const { return m_AssetPath; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    bool IsLoaded() const { return m_IsLoaded; }
    void SetIsLoaded(bool loaded) { m_IsLoaded = loaded; }
    dynamic_array<int32_t>& GetRoots() { return m_Roots; }

    // Destroys the game object of every root transform (loading it when needed), then
    // empties the root list.
    void DestroyRoots();

private:
    int32_t m_Handle;
    std::string m_Path;
    std::string m_AssetPath;
    int32_t m_BuildIndex;
    bool m_IsLoaded;
    dynamic_array<int32_t> m_Roots;
};

class SceneManager
{
public:
    enum LoadingMode
    {
        kLoadSceneSingle = 0,
        kLoadSceneAdditive = 1,
        kLoadSceneMainData = 2
    };

    enum
    {
        kFirstSceneHandle = 100
    };

    SceneManager();
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    int GetSceneCount() const { return static_cast<int>(m_Scenes.size()); }
    ZelvaScene& GetSceneAt(int position) { return *m_Scenes[position]; }
    ZelvaScene* GetScene(int32_t handle);
    ZelvaScene* FindSceneByPath(const std::string& path);

    ZelvaScene* GetSceneIntegratingOnMainThread();
    void BeginIntegrateMainThread(ZelvaScene* scene);
    void EndIntegrateMainThread();

    // The caller owns one reference of the returned operation.
    AsyncOperation* LoadSceneAsync(const std::string& path, const std::string& assetPath, int32_t buildIndex,
                                   LoadingMode mode, bool mustCompleteNextFrame, ZelvaScene** outScene);
    AsyncOperation* LoadSceneAsyncInto(ZelvaScene* scene, const std::string& path, LoadingMode mode,
                                       bool mustCompleteNextFrame);
    // Synchronous: queues the load and completes every queued operation at once.
    ZelvaScene* LoadScene(const std::string& path, const std::string& assetPath, int32_t buildIndex,
                          LoadingMode mode);

    bool UnloadScene(ZelvaScene* scene);
    bool UnloadSceneWithoutRemove(ZelvaScene* scene, bool destroyObjects);
    void UnloadAllScenesWithoutDestroyingGameObjects();

    void DontDestroyOnLoad(Object& object);
    // The kept objects and everything they strongly reference; drops stale entries.
    void CollectDontDestroyOnLoadObjects(std::set<int32_t>& instanceIDs);
    const dynamic_array<int32_t>& GetDontDestroyOnLoadIDs() const { return m_DontDestroyOnLoad; }
    void ResetLoadedScene(int32_t buildIndex);

    int32_t GetLoadedSceneIndex() const { return m_LoadedSceneIndex; }
    void SetLoadedSceneIndex(int32_t index) { m_LoadedSceneIndex = index; }
    bool HasLateBoundScene() const { return m_HasLateBoundScene; }
    void SetHasLateBoundScene(bool value) { m_HasLateBoundScene = value; }
    const std::string& GetLateBoundSceneName() const { return m_LateBoundSceneName; }
    void SetLateBoundSceneName(const std::string& name) { m_LateBoundSceneName = name; }
    const std::string& GetTempLateBoundSceneName() const { return m_TempLateBoundSceneName; }
    void SetTempLateBoundSceneName(const std::string& name) { m_TempLateBoundSceneName = name; }

private:
    dynamic_array<ZelvaScene*> m_Scenes;
    int32_t m_NextSceneHandle;
    dynamic_array<ZelvaScene*> m_IntegratingScenes;
    dynamic_array<int32_t> m_DontDestroyOnLoad;
    int32_t m_LoadedSceneIndex;
    bool m_HasLateBoundScene;
    std::string m_LateBoundSceneName;
    std::string m_TempLateBoundSceneName;
};

// The singleton; created and destroyed by the start-up list (order 0).
SceneManager& GetSceneManager();
SceneManager* GetSceneManagerPtr();
void CreateSceneManager(void* userData = nullptr);
void DestroySceneManager(void* userData = nullptr);

// Resolves a script's request by name (build index -1) or build index into the scene file,
// its shared-assets file and its build index; false (with a logged error) when the scene is
// neither in a loaded asset bundle nor in the build settings.
bool GetSceneLoadPaths(const std::string& sceneName, int32_t buildIndex, std::string& path,
                       std::string& assetPath, int32_t& outBuildIndex);
// Whether a loaded asset bundle registered a scene of this name whose file is open.
// The asset-bundle registry's scene look-up (the path a loaded bundle registered under the
// scene's name, empty when none); null: no bundle registers scenes.
void SetAssetBundleScenePathHook(std::string (*hook)(const std::string& sceneName));
bool CanLoadSceneFromAssetBundle(const std::string& sceneName);
// The file of a build scene: "mainData" for 0, "level%d" of n - 1 for n, "" out of range.
std::string GetBuildSceneFileName(int32_t buildIndex);
// "sharedassets%d.assets" of the build index.
std::string GetBuildSceneSharedAssetsName(int32_t buildIndex);
