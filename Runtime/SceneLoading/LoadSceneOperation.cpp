#include "Runtime/SceneLoading/LoadSceneOperation.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogRepeatLimit.h"
#include "Runtime/Foundation/Threads/HighResolutionTimer.h"
#include "Runtime/Objects/BaseClasses/BatchDelete.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageHandler.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>
#include <set>

namespace
{
SceneLoadEngineHooks s_Hooks;

// Class IDs the scene load tests against.
const ClassIDType kLevelGameManagerClassID = 3;
const ClassIDType kGlobalGameManagerClassID = 6;
const ClassIDType kGameManagerClassID = 9;
const ClassIDType kLightmapSettingsClassID = 157;
const ClassIDType kNavMeshSettingsClassID = 196;
const ClassIDType kNotAwokenInSceneClassIDs[] = {21, 213, 74, 27, 43};

bool DerivesFrom(ClassIDType classID, ClassIDType baseClassID)
{
    return Object::IsValidClassID(classID) && Object::IsValidClassID(baseClassID) &&
           Object::IsDerivedFromClassID(classID, baseClassID);
}

Object* FindOrLoadObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr ? object : ReadObjectFromPersistentManager(instanceID);
}

// The scene file's objects to read, and the positions of those awoken with the scene.
void CollectSceneObjectsToLoad(PersistentManager& manager, const std::string& scenePath,
                               SceneManager::LoadingMode mode, std::vector<int64_t>& localIDs,
                               std::vector<int>& awakePositions)
{
    std::vector<int64_t> fileIDs;
    std::vector<int32_t> classIDs;
    manager.GetAllFileIDsAndClassIDs(scenePath, fileIDs, classIDs);
    for (size_t i = 0; i < fileIDs.size() && i < classIDs.size(); ++i)
    {
        const ClassIDType classID = classIDs[i];
        if (DerivesFrom(classID, kGlobalGameManagerClassID))
            continue;
        if (mode == SceneManager::kLoadSceneAdditive && DerivesFrom(classID, kLevelGameManagerClassID) &&
            classID != kLightmapSettingsClassID && classID != kNavMeshSettingsClassID)
            continue;
        localIDs.push_back(fileIDs[i]);
        bool awoken = true;
        for (ClassIDType excluded : kNotAwokenInSceneClassIDs)
            if (DerivesFrom(classID, excluded))
                awoken = false;
        if (awoken)
            awakePositions.push_back(static_cast<int>(localIDs.size()) - 1);
    }
}

// Object 1 of the shared-assets file, when it is a PreloadData: its assets become the
// preload list, which the asset-bundle registry completes for the bundles it names. Without
// such an object the list stays empty. Loading thread.
void ReadScenePreloadList(PersistentManager& manager, const std::string& assetPath,
                          dynamic_array<int32_t>& preloadAssets)
{
    preloadAssets.clear();
    // Once read, the object waits in the manager's table, and the main thread integrates it
    // (which rewrites its flag word) the next time it loads anything synchronously: all that
    // is needed from it is taken before the manager's lock is left, since that load waits
    // for the lock.
    std::vector<std::string> dependencies;
    manager.Lock();
    const PreloadData* found = nullptr;
    if (const int32_t instanceID = manager.InstanceIDFromPathAndLocalID(assetPath, 1); instanceID != 0)
    {
        Object* object = Object::IDToPointerThreadSafe(instanceID);
        found = AsPreloadData(object != nullptr ? object : manager.LoadObjectInternal(instanceID));
    }
    if (found != nullptr)
    {
        for (const PPtr<Object>& asset : found->GetAssets())
            preloadAssets.push_back(asset.GetInstanceID());
        dependencies = found->GetDependencies();
    }
    manager.Unlock();
    if (found != nullptr && s_Hooks.collectPreloadData != nullptr)
        s_Hooks.collectPreloadData(dependencies, preloadAssets);
}

// The scene's shared assets. Game managers belong to the data folder's main file: one found
// here (a damaged or misplaced file) is not loaded, or it would take the place of the running
// manager of its class. Loading thread.
void LoadSharedAssets(PersistentManager& manager, const std::string& assetPath, LoadProgress& progress)
{
    std::vector<int64_t> fileIDs;
    std::vector<int32_t> classIDs;
    manager.Lock();
    manager.GetAllFileIDsAndClassIDs(assetPath, fileIDs, classIDs);
    manager.Unlock();
    std::vector<int64_t> assets;
    for (size_t i = 0; i < fileIDs.size() && i < classIDs.size(); ++i)
        if (!DerivesFrom(classIDs[i], kGameManagerClassID))
            assets.push_back(fileIDs[i]);
    if (assets.size() == fileIDs.size())
    {
        manager.LoadFileCompletelyThreaded(assetPath, nullptr, nullptr, -1, false, progress);
        return;
    }
    ErrorString(("The shared assets file '" + assetPath +
                 "' holds game managers (damaged data); only its assets are loaded.")
                    .c_str());
    if (assets.empty())
        return;
    std::vector<int32_t> instanceIDs(assets.size(), 0);
    manager.LoadFileCompletelyThreaded(assetPath, assets.data(), instanceIDs.data(),
                                       static_cast<int>(assets.size()), false, progress);
}

void RunHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}
} // namespace

void SetSceneLoadEngineHooks(const SceneLoadEngineHooks& hooks)
{
    s_Hooks = hooks;
}

const SceneLoadEngineHooks& GetSceneLoadEngineHooks()
{
    return s_Hooks;
}

LoadSceneOperation::LoadSceneOperation(ZelvaScene* scene, const std::string& path,
                                       SceneManager::LoadingMode mode, bool mustCompleteNextFrame)
    : m_Scene(scene), m_ScenePath(path), m_LoadingMode(mode), m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

LoadSceneOperation::~LoadSceneOperation() = default;

void LoadSceneOperation::Perform()
{
    // A level read while the last one's objects still wait for the deletion thread (which runs
    // below normal priority and falls behind on a busy machine) would take its memory beside
    // theirs, and the pools would reach a higher mark that they keep: the read begins once no
    // more than kDeletionBacklogAtRead of them are left. Nothing is locked yet.
    WaitForDeletionBacklog(kDeletionBacklogAtRead);

    // A spoiled scene logs a few lines of each fault its reading meets, then a count.
    LogRepeatLimitScope repeats("reading " + m_ScenePath);
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
    {
        SetProgress(0.9f);
        return;
    }

    const std::string assetPath = m_Scene != nullptr ? m_Scene->GetAssetPath() : std::string();
    // The scene's file and its shared assets: one clear line for each that cannot be read.
    const std::string* const files[] = {&m_ScenePath, &assetPath};
    for (const std::string* path : files)
        if (!path->empty())
            if (const std::string problem = manager->GetDataFileProblem(*path); !problem.empty())
                ErrorString(problem.c_str());
    if (!assetPath.empty())
        ReadScenePreloadList(*manager, assetPath, m_PreloadAssets);
    m_PreloadAssetCount = m_PreloadAssets.size();

    std::vector<int64_t> localIDs;
    std::vector<int> awakePositions;
    manager->Lock();
    CollectSceneObjectsToLoad(*manager, m_ScenePath, m_LoadingMode, localIDs, awakePositions);
    manager->Unlock();

    LoadProgress progress;
    progress.progress = &m_Progress;
    progress.scale = 0.9f;
    progress.totalItems = static_cast<float>(m_PreloadAssets.size() + localIDs.size());
    // Loaded clips, textures and meshes integrate in the main thread's time slices.
    AddLoadedObjectCallback(progress);

    // What the scene needs first, then its shared assets, then the scene's own objects.
    if (!m_PreloadAssets.empty())
        manager->LoadObjectsThreaded(m_PreloadAssets.data(), static_cast<int>(m_PreloadAssets.size()),
                                     progress);
    if (!assetPath.empty())
        LoadSharedAssets(*manager, assetPath, progress);
    QueueInstanceIDsBeingLoaded(*manager);

    manager->Lock();
    std::vector<int32_t> instanceIDs(localIDs.size(), 0);
    if (!localIDs.empty())
        manager->LoadFileCompletelyThreaded(m_ScenePath, localIDs.data(), instanceIDs.data(),
                                            static_cast<int>(localIDs.size()), true, progress);
    m_AwakeInstanceIDs.clear();
    for (int position : awakePositions)
        m_AwakeInstanceIDs.push_back(instanceIDs[position]);
    m_LoadedInstanceIDs = instanceIDs;
    m_ProgressTotal = progress.totalItems;

    // Everything else the manager holds integrates in the time slices; the scene's own
    // objects wait for the final step, which awakes them together.
    std::vector<int32_t> sortedAwake = m_AwakeInstanceIDs;
    std::sort(sortedAwake.begin(), sortedAwake.end());
    QueueInstanceIDsBeingLoaded(
        *manager,
        [](int32_t instanceID, void* data)
        {
            const std::vector<int32_t>& awake = *static_cast<const std::vector<int32_t>*>(data);
            return !std::binary_search(awake.begin(), awake.end(), instanceID);
        },
        &sortedAwake);

    if (!manager->IsExternalStream(m_ScenePath))
        manager->UnloadStream(m_ScenePath, true);
    if (!assetPath.empty() && !manager->IsExternalStream(assetPath))
        manager->UnloadStream(assetPath, true);
    manager->Unlock();
    SetProgress(0.9f);
}

bool LoadSceneOperation::IntegrateTimeSliced(int millisecondsLeft)
{
    // Objects the scene does not awaken itself (assets) integrate one at a time within the
    // slice; the scene's own objects wait for the final step.
    if (!AssetLoadOperation::IntegrateTimeSliced(millisecondsLeft))
        return false;
    if (m_ReadyToIntegrate)
        return true;
    if (GetState() == kPerformed)
    {
        m_ReadyToIntegrate = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::AwakeSceneObjects(AwakeFromLoadQueue& queue)
{
    const int handle = m_Scene != nullptr ? m_Scene->GetHandle() : 0;
    GlobalCallbacks::Get().beforeSceneAwake.Invoke(handle, queue, static_cast<int>(m_LoadingMode));
    queue.PersistentManagerAwakeFromLoad();
    GlobalCallbacks::Get().afterSceneAwake.Invoke(handle, queue, static_cast<int>(m_LoadingMode));
}

void LoadSceneOperation::CompleteMainDataLoad(AwakeFromLoadQueue& queue)
{
    RunHook(s_Hooks.resetInputAxes);
    DestroyLevelGameManagers();
    queue.RegisterObjectInstanceIDs();
    queue.RepairLoadedObjects();
    ResolveLoadedGameManagers(queue);
    AwakeSceneObjects(queue);
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(DelayedCallManager::kCallAfterLevelLoad);
    RunHook(s_Hooks.applyQualitySettings);
    RunHook(s_Hooks.updateAllRenderers);
}

void LoadSceneOperation::CompleteSingleLoad(AwakeFromLoadQueue& queue)
{
    SceneManager& scenes = GetSceneManager();
    std::set<int32_t> kept;
    scenes.CollectDontDestroyOnLoadObjects(kept);
    std::vector<int32_t> marked;
    for (int32_t instanceID : kept)
    {
        Object* object = FindOrLoadObject(instanceID);
        if (object != nullptr && !object->TestHideFlag(Object::kHideFlagDontSave))
        {
            object->SetHideFlagsObjectOnly(object->GetHideFlags() | Object::kHideFlagDontSave);
            marked.push_back(instanceID);
        }
    }
    RunHook(s_Hooks.sceneReplacedForAudio);
    DestroyPreviousSceneObjects(m_AwakeInstanceIDs);
    for (int32_t instanceID : marked)
        if (Object* object = FindOrLoadObject(instanceID))
            object->SetHideFlagsObjectOnly(object->GetHideFlags() & ~Object::kHideFlagDontSave);

    const int32_t buildIndex = m_Scene != nullptr ? m_Scene->GetBuildIndex() : -1;
    scenes.SetLoadedSceneIndex(buildIndex);
    if (buildIndex < 0)
    {
        scenes.SetHasLateBoundScene(true);
        scenes.SetLateBoundSceneName(scenes.GetTempLateBoundSceneName());
        scenes.SetTempLateBoundSceneName(std::string());
    }
    else
        scenes.SetHasLateBoundScene(false);

    RunHook(s_Hooks.resetInputAxes);
    queue.RegisterObjectInstanceIDs();
    queue.RepairLoadedObjects();
    ResolveLoadedGameManagers(queue);
    AwakeSceneObjects(queue);
    RunHook(s_Hooks.cleanupAfterSingleSceneLoad);

    MessageData data;
    data.SetInt(buildIndex);
    SendMessageToAllActiveGameObjects(kSceneWasLoaded, data);
    GlobalCallbacks::Get().didLoadScene.Invoke();
    if (TimeManager* time = GetTimeManager())
        time->ResetLevelLoadTime();
}

void LoadSceneOperation::IntegrateMainThread()
{
    // And of each fault its objects' awakening meets.
    LogRepeatLimitScope repeats("loading " + m_ScenePath);
    SceneManager& scenes = GetSceneManager();
    scenes.BeginIntegrateMainThread(m_Scene);

    // What the time slices did not reach integrates now; the queue's blocks are freed.
    AssetLoadOperation::IntegrateMainThread();
    PersistentManager* manager = GetPersistentManagerPtr();

    AwakeFromLoadQueue queue(kMemSerialization);
    if (manager != nullptr && !m_AwakeInstanceIDs.empty())
        manager->IntegrateThreadedObjects(m_AwakeInstanceIDs.data(),
                                          static_cast<int>(m_AwakeInstanceIDs.size()), queue);

    switch (m_LoadingMode)
    {
    case SceneManager::kLoadSceneSingle:
        CompleteSingleLoad(queue);
        break;
    case SceneManager::kLoadSceneAdditive:
        queue.RegisterObjectInstanceIDs();
        AwakeSceneObjects(queue);
        break;
    case SceneManager::kLoadSceneMainData:
        CompleteMainDataLoad(queue);
        break;
    }

    if (m_Scene != nullptr)
    {
        const dynamic_array<AwakeFromLoadQueue::Item>& roots =
            queue.GetBucket(AwakeFromLoadQueue::kRootTransformQueue);
        for (size_t i = 0; i < roots.size(); ++i)
            m_Scene->GetRoots().push_back(roots[i].object != nullptr ? roots[i].object->GetInstanceID() : 0);
    }
    scenes.EndIntegrateMainThread();
    queue.Clear();
    // The operation outlives its load while a script's AsyncOperation holds it, which is until
    // the script's garbage is collected: what the load listed goes now, or every streamed
    // level would keep its lists of instance IDs (8 bytes an object) until then.
    m_PreloadAssets.clear();
    m_PreloadAssets.shrink_to_fit();
    std::vector<int32_t>().swap(m_LoadedInstanceIDs);
    std::vector<int32_t>().swap(m_AwakeInstanceIDs);
    SetProgress(1.0f);
}

void DestroyPreviousSceneObjects(const std::vector<int32_t>& newSceneObjects)
{
    const std::uint64_t start = GetHighResolutionTicks();
    GetSceneManager().UnloadAllScenesWithoutDestroyingGameObjects();

    std::vector<int32_t> collected;
    if (s_Hooks.collectNonPersistentObjectIDs != nullptr)
        s_Hooks.collectNonPersistentObjectIDs(collected);
    // The new scene's objects may already be in the instance-ID map (the integration enters
    // them there before they awake); they are not part of the previous scenes.
    std::vector<int32_t> sortedNew = newSceneObjects;
    std::sort(sortedNew.begin(), sortedNew.end());
    std::vector<int32_t> instanceIDs;
    for (int32_t instanceID : collected)
        if (!std::binary_search(sortedNew.begin(), sortedNew.end(), instanceID))
            instanceIDs.push_back(instanceID);
    for (int32_t instanceID : instanceIDs)
    {
        Zelva::GameObject* gameObject =
            dynamic_zelva_object_cast<Zelva::GameObject>(Object::IDToPointer(instanceID));
        if (gameObject == nullptr)
            continue;
        Transform* transform = gameObject->QueryComponentTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            Zelva::DestroyObjectHighLevel(gameObject);
    }
    for (int32_t instanceID : instanceIDs)
        Zelva::DestroyObjectHighLevel(Object::IDToPointer(instanceID));

    DestroyLevelGameManagers();
    GlobalCallbacks::Get().didUnloadScene.Invoke();
    const double elapsedMs = static_cast<double>(TicksToNanoseconds(GetElapsedTicks(start))) / 1000000.0;
    printf_console("UnloadTime: %f ms\n", elapsedMs);
}
