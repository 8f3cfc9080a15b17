/*
 * Keeps the list of scene records and queues their loads on the preload manager. A script's
 * request is turned into file paths by GetSceneLoadPaths; LoadSceneAsync then lists a new record
 * and hands it to a load operation. The record counts as loaded once EndIntegrateMainThread has
 * popped it from the integration stack, and the unload functions pass over records that have not
 * got that far. The manager owns the records, made and freed here under one memory label. The
 * objects to keep across single loads are held separately, as instance IDs.
 */
#include "Runtime/SceneLoading/SceneManager.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Objects/BaseClasses/CloneObject.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
SceneManager* s_SceneManager = nullptr;
// Ties creation and destruction to the start-up list; GetSceneManager may still create the manager
// earlier, which CreateSceneManager tolerates.
StartupCallbackRegistrar s_SceneManagerRegistrar(&CreateSceneManager, &DestroySceneManager, 0);

// Gives the object in memory if there is one and reads it from its file otherwise, so a caller may
// trigger loading just by asking. ID 0 means no object and answers null without a read.
Object* FindOrLoadObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}

// The asset-bundle registry sits above serialization: the engine installs its look-up.
std::string (*gAssetBundleScenePathHook)(const std::string& sceneName) = nullptr;

// The path under which a loaded asset bundle registered the scene; empty when none did.
std::string FindAssetBundleScenePath(const std::string& sceneName)
{
    return gAssetBundleScenePathHook != nullptr ? gAssetBundleScenePathHook(sceneName) : std::string();
}

// Mirror of AllocateScene: the record was built with placement new, so its destructor is called by
// hand and the memory goes back under the same label. A plain delete would not match.
void FreeScene(ZelvaScene* scene)
{
    scene->~ZelvaScene();
    free_alloc_internal(scene, kMemSceneManager);
}

ZelvaScene* AllocateScene(int32_t handle, const std::string& path, const std::string& assetPath,
                          int32_t buildIndex)
{
    void* memory = malloc_internal(sizeof(ZelvaScene), alignof(ZelvaScene), kMemSceneManager,
                                   kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) ZelvaScene(handle, path, assetPath, buildIndex);
}
} // namespace

// A record starts unloaded and without roots.
ZelvaScene::ZelvaScene(int32_t handle, const std::string& path, const std::string& assetPath,
                       int32_t buildIndex)
    : m_Handle(handle), m_Path(path), m_AssetPath(assetPath), m_BuildIndex(buildIndex), m_IsLoaded(false),
      m_Roots(kMemSceneManager)
{
}

ZelvaScene::~ZelvaScene() = default;

void ZelvaScene::DestroyRoots()
{
    for (size_t i = 0; i < m_Roots.size(); ++i)
    {
        Object* object = FindOrLoadObject(m_Roots[i]);
        // The cast gives null for an object that is missing or is not a Transform; such roots, and
        // transforms without a game object, are skipped.
        Transform* transform = dynamic_zelva_object_cast<Transform>(object);
        if (transform != nullptr && transform->GetGameObjectPtr() != nullptr)
            Zelva::DestroyObjectHighLevel(transform->GetGameObjectPtr());
    }
    m_Roots.clear();
}

SceneManager::SceneManager()
    : m_Scenes(kMemSceneManager), m_NextSceneHandle(kFirstSceneHandle), m_IntegratingScenes(kMemSceneManager),
      m_DontDestroyOnLoad(kMemSceneManager), m_LoadedSceneIndex(-1), m_HasLateBoundScene(false)
{
}

// The manager goes at run-time clean-up, after the preload manager was released: no load
// refers to a record any more, and records still listed would otherwise never be freed.
SceneManager::~SceneManager()
{
    for (ZelvaScene* scene : m_Scenes)
        FreeScene(scene);
    m_Scenes.clear();
}

ZelvaScene* SceneManager::GetScene(int32_t handle)
{
    // Handles come from a counter that only goes up, so a handle of a freed scene does not find a
    // later one.
    for (ZelvaScene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return nullptr;
}

ZelvaScene* SceneManager::FindSceneByPath(const std::string& path)
{
    // Exact, case-sensitive comparison. The same file loaded twice has two records; the one listed
    // first is returned.
    for (ZelvaScene* scene : m_Scenes)
        if (scene->GetPath() == path)
            return scene;
    return nullptr;
}

ZelvaScene* SceneManager::GetSceneIntegratingOnMainThread()
{
    // The list is used as a stack: with nested integrations the innermost scene is the current
    // one.
    return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
}

void SceneManager::BeginIntegrateMainThread(ZelvaScene* scene)
{
    m_IntegratingScenes.push_back(scene);
}

void SceneManager::EndIntegrateMainThread()
{
    if (m_IntegratingScenes.empty())
        return;
    // This is the point where the scene becomes loaded, and with that open to UnloadScene. Each
    // call must pair with one BeginIntegrateMainThread, since it marks whichever scene is on top.
    m_IntegratingScenes.back()->SetIsLoaded(true);
    m_IntegratingScenes.pop_back();
}

AsyncOperation* SceneManager::LoadSceneAsync(const std::string& path, const std::string& assetPath,
                                             int32_t buildIndex, LoadingMode mode, bool mustCompleteNextFrame,
                                             ZelvaScene** outScene)
{
    // Handles are given out in order from kFirstSceneHandle: 100, 101, 102.
    ZelvaScene* scene = AllocateScene(m_NextSceneHandle++, path, assetPath, buildIndex);
    if (outScene != nullptr)
        *outScene = scene;
    // The record is listed before its operation is queued, so look-ups find it while it is still
    // loading, with IsLoaded false.
    m_Scenes.push_back(scene);
    return LoadSceneAsyncInto(scene, path, mode, mustCompleteNextFrame);
}

AsyncOperation* SceneManager::LoadSceneAsyncInto(ZelvaScene* scene, const std::string& path, LoadingMode mode,
                                                 bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation = new LoadSceneOperation(scene, path, mode, mustCompleteNextFrame);
    PreloadManager& preload = GetPreloadManager();
    preload.AddToQueue(operation);
    if (mode == kLoadSceneSingle)
    {
        // Only a single load replaces what was there, so only it asks for unused assets to be
        // dropped. The request is made after the load has been queued. Nobody here waits for it,
        // so the reference received is released at once.
        AsyncOperation* unload = QueueUnloadUnusedAssets(true);
        unload->Release();
    }
    return operation;
}

ZelvaScene* SceneManager::LoadScene(const std::string& path, const std::string& assetPath, int32_t buildIndex,
                                    LoadingMode mode)
{
    ZelvaScene* scene = nullptr;
    AsyncOperation* operation = LoadSceneAsync(path, assetPath, buildIndex, mode, true, &scene);
    if (operation != nullptr)
    {
        // Must come before the release and the return: the caller expects the scene's load to have
        // been carried out. The record stays owned by the manager, so the caller must not free it.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        operation->Release();
    }
    return scene;
}

bool SceneManager::UnloadSceneWithoutRemove(ZelvaScene* scene, bool destroyObjects)
{
    if (scene->IsLoaded())
    {
        if (destroyObjects)
            scene->DestroyRoots();
        // Listeners are told after the roots are destroyed but before the caller frees the record,
        // so the handle can still be looked up during the callback. A record that is not loaded
        // gets neither step, yet the result is true all the same.
        GlobalCallbacks::Get().didUnloadSceneHandle.Invoke(scene->GetHandle());
    }
    return true;
}

bool SceneManager::UnloadScene(ZelvaScene* scene)
{
    // Searching by address first means a pointer that is not in the list is refused without being
    // dereferenced.
    ZelvaScene** found = std::find(m_Scenes.begin(), m_Scenes.end(), scene);
    if (scene == nullptr || found == m_Scenes.end())
        return false;
    // The scene at the front of the list cannot be unloaded this way, whatever its load state.
    // With scenes 100 and 101 listed, 101 can go and 100 is refused with a warning.
    if (found == m_Scenes.begin())
    {
        char buffer[1024];
        // snprintf cuts an overlong path to the buffer instead of writing past it.
        std::snprintf(buffer, sizeof(buffer),
                      "Unloading the first loaded scene %s (index %d), is currently not supported",
                      scene->GetPath().c_str(), scene->GetBuildIndex());
        WarningString(buffer);
        return false;
    }
    // A scene whose load has not been integrated is still referenced by its operation: it
    // is refused until the load ends.
    if (!scene->IsLoaded())
        return false;
    UnloadSceneWithoutRemove(scene, true);
    // The entry leaves the list before the record is freed, so no look-up can reach a dead
    // pointer.
    m_Scenes.erase(found);
    FreeScene(scene);
    return true;
}

void SceneManager::UnloadAllScenesWithoutDestroyingGameObjects()
{
    dynamic_array<ZelvaScene*> kept(kMemSceneManager);
    for (ZelvaScene* scene : m_Scenes)
    {
        if (!scene->IsLoaded())
        {
            // An operation still refers to a record that is loading, so it is carried over to the
            // new list in its old order.
            kept.push_back(scene);
            continue;
        }
        GlobalCallbacks::Get().didUnloadSceneHandle.Invoke(scene->GetHandle());
        FreeScene(scene);
    }
    m_Scenes.swap(kept);
}

void SceneManager::DontDestroyOnLoad(Object& object)
{
    const int32_t instanceID = object.GetInstanceID();
    // A single load keeps what is reachable from a registered object, but destroys the previous
    // scene by its roots: a child's root, not kept, takes the child with it. Said once per
    // object, at its first registration.
    Zelva::GameObject* gameObject = GetGameObjectOfObject(&object);
    // parent stays null for an object without a game object or transform, so such objects are
    // registered without a warning. A parent that is set also proves gameObject is not null, which
    // the message below relies on.
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    const bool registered = std::find(m_DontDestroyOnLoad.begin(), m_DontDestroyOnLoad.end(), instanceID) !=
                            m_DontDestroyOnLoad.end();
    if (parent != nullptr && !registered)
    {
        Transform* root = parent;
        while (root->GetParent() != nullptr)
            root = root->GetParent();
        Zelva::GameObject* rootObject = root->GetGameObjectPtr();
        const std::string rootName = rootObject != nullptr ? rootObject->GetName() : "";
        const std::string message =
            std::string("DontDestroyOnLoad keeps only a root object and its children: \"") +
            gameObject->GetName() + "\" is under the root \"" + rootName +
            "\", which is not kept, so it goes with that root at the next level load. "
            "Call it on the root, or move the object to the root first "
            "(transform.parent = null).";
        WarningStringObject(message.c_str(), instanceID);
    }
    // Repeated registrations are stored again; the collecting step gathers into a set, so they do
    // no harm there.
    m_DontDestroyOnLoad.push_back(instanceID);
}

void SceneManager::CollectDontDestroyOnLoadObjects(std::set<int32_t>& instanceIDs)
{
    instanceIDs.clear();
    size_t i = 0;
    while (i < m_DontDestroyOnLoad.size())
    {
        Object* object = FindOrLoadObject(m_DontDestroyOnLoad[i]);
        if (object != nullptr)
        {
            // The collector adds the object itself; an ID already in the set would stop it
            // before it visits the children and components under a kept root.
            CollectStrongDependencies(object, instanceIDs);
            ++i;
            continue;
        }
        // The last entry fills the gap and i stays put, so the moved entry is examined next. With
        // 5, 9, 7 and 9 gone, the list becomes 5, 7 and index 1 is read again. Order is not kept.
        m_DontDestroyOnLoad[i] = m_DontDestroyOnLoad.back();
        m_DontDestroyOnLoad.pop_back();
    }
}

void SceneManager::ResetLoadedScene(int32_t buildIndex)
{
    // Forgets the registrations as well as the late-bound names; the scene records and the handle
    // counter are untouched.
    m_DontDestroyOnLoad.clear();
    m_LoadedSceneIndex = buildIndex;
    m_HasLateBoundScene = false;
    m_LateBoundSceneName.clear();
    m_TempLateBoundSceneName.clear();
}

SceneManager& GetSceneManager()
{
    // Creates on demand, so a call after DestroySceneManager would build a fresh, empty manager.
    // Use GetSceneManagerPtr where null is the wanted answer.
    if (s_SceneManager == nullptr)
        CreateSceneManager(nullptr);
    return *s_SceneManager;
}

SceneManager* GetSceneManagerPtr()
{
    return s_SceneManager;
}

void CreateSceneManager(void*)
{
    if (s_SceneManager != nullptr)
        return;
    void* memory = malloc_internal(sizeof(SceneManager), alignof(SceneManager), kMemSceneManager,
                                   kAllocateOptionNone, __FILE__, __LINE__);
    s_SceneManager = new (memory) SceneManager();
}

void DestroySceneManager(void*)
{
    if (s_SceneManager == nullptr)
        return;
    s_SceneManager->~SceneManager();
    free_alloc_internal(s_SceneManager, kMemSceneManager);
    // Clearing the pointer makes a second call harmless and lets CreateSceneManager build a new
    // manager.
    s_SceneManager = nullptr;
}

std::string GetBuildSceneFileName(int32_t buildIndex)
{
    BuildSettings* settings = GetBuildSettings();
    if (settings != nullptr)
        return settings->GetLevelFileName(buildIndex);
    return std::string();
}

std::string GetBuildSceneSharedAssetsName(int32_t buildIndex)
{
    char buffer[64];
    // Index 3 gives "sharedassets3.assets". Even the longest int32_t needs only 30 characters, so
    // 64 is ample.
    std::snprintf(buffer, sizeof(buffer), "sharedassets%d.assets", buildIndex);
    return buffer;
}

void SetAssetBundleScenePathHook(std::string (*hook)(const std::string& sceneName))
{
    gAssetBundleScenePathHook = hook;
}

bool CanLoadSceneFromAssetBundle(const std::string& sceneName)
{
    const std::string path = FindAssetBundleScenePath(sceneName);
    PersistentManager* manager = GetPersistentManagerPtr();
    // A registered path alone is not enough: the persistent manager must also know it as an
    // external stream.
    return !path.empty() && manager != nullptr && manager->IsExternalStream(path);
}

bool GetSceneLoadPaths(const std::string& sceneName, int32_t buildIndex, std::string& path,
                       std::string& assetPath, int32_t& outBuildIndex)
{
    // The outputs are cleared before sceneName is read, so path and assetPath must not be the same
    // string as sceneName. After a failure they are empty and outBuildIndex is -1.
    path.clear();
    assetPath.clear();
    outBuildIndex = -1;
    int32_t index = buildIndex;
    if (index == -1)
    {
        const std::string bundlePath = FindAssetBundleScenePath(sceneName);
        PersistentManager* manager = GetPersistentManagerPtr();
        // A bundle scene wins over a build scene of the same name, but only for requests by name.
        // Its outBuildIndex stays -1, and the name is noted in the scene manager as the temporary
        // late-bound name.
        if (!bundlePath.empty() && manager != nullptr && manager->IsExternalStream(bundlePath))
        {
            path = bundlePath;
            assetPath = bundlePath + ".sharedAssets";
            GetSceneManager().SetTempLateBoundSceneName(sceneName);
            return true;
        }
        index = FindLevelIndexByName(sceneName);
    }
    // Both ways of asking meet here. Index 2 gives the file "level1" with "sharedassets2.assets":
    // the level number is one behind, the shared-assets number is not.
    const std::string fileName = GetBuildSceneFileName(index);
    if (fileName.empty())
    {
        std::string message =
            "Scene '" + sceneName + "' (" + std::to_string(index) +
            ") couldn't be loaded because it has not been added to the build settings or the "
            "asset bundle has not been loaded.\nTo add a scene to the build settings use the "
            "menu File->Build Settings...";
        ErrorString(message.c_str());
        return false;
    }
    path = fileName;
    outBuildIndex = index;
    assetPath = GetBuildSceneSharedAssetsName(index);
    return true;
}
