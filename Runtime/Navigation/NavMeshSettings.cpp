/*
 * Ties navigation data to the lifetime of scenes. The settings object loads its NavMeshData into
 * the navigation manager and remembers the returned surface number under the scene's handle, so
 * that the scene's unload can release that surface. When a further scene brings its own settings,
 * the scene-load hook passes their data to the live object and destroys the newcomer. A shared
 * count of settings objects decides whether a waking object loads its data itself or leaves that
 * to the hook.
 */
#include "Runtime/Navigation/NavMeshSettings.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <type_traits>
#include <vector>

namespace
{
// Raised in the constructor and lowered in MainThreadCleanup, not in the destructor.
int s_LiveSettings = 0;
const uint32_t kCollectLoadedNavMeshData = 0x2000000;

void OnSceneUnloadedCallback(int sceneHandle)
{
    if (NavMeshSettings* settings = GetNavMeshSettings())
        settings->OnSceneUnloaded(sceneHandle);
}

void RegisterNavMeshObsoleteClass()
{
    NavMeshObsolete::RegisterClass();
}

void RegisterNavMeshSettingsClass()
{
    NavMeshSettings::RegisterClass();
}

void InitializeNavMeshSettingsClass()
{
    // The manager is set up before the unload callback is registered, and cleanup runs in reverse,
    // so the callback is registered only while the manager is set up.
    InitializeNavMeshManager();
    GlobalCallbacks::Get().didUnloadSceneHandle.Register(&OnSceneUnloadedCallback);
}

void CleanupNavMeshSettingsClass()
{
    GlobalCallbacks::Get().didUnloadSceneHandle.Unregister(&OnSceneUnloadedCallback);
    CleanupNavMeshManager();
}

NavMeshData* Resolve(const PPtr<NavMeshData>& data)
{
    return static_cast<NavMeshData*>(data);
}
} // namespace

void RegisterNavMeshObsoleteClassCallback()
{
    RegisterInitializeClassCallback(NavMeshObsolete::GetClassIDStatic(), &RegisterNavMeshObsoleteClass,
                                    nullptr, nullptr, nullptr);
}

void RegisterNavMeshSettingsClassCallback()
{
    RegisterInitializeClassCallback(NavMeshSettings::GetClassIDStatic(), &RegisterNavMeshSettingsClass,
                                    &InitializeNavMeshSettingsClass, nullptr, &CleanupNavMeshSettingsClass);
}

// Acts only for loading modes 1 and 5. The first settings object in the managers bucket is taken
// and the search stops there.
void NavMeshSceneLoaded(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode)
{
    if (loadingMode != 1 && loadingMode != 5)
        return;
    const dynamic_array<AwakeFromLoadQueue::Item>& bucket =
        queue.GetBucket(AwakeFromLoadQueue::kManagersQueue);
    NavMeshSettings* found = nullptr;
    for (const AwakeFromLoadQueue::Item& item : bucket)
    {
        if (item.instanceID == 0)
            continue;
        Object* object = PPtr<Object>::FromInstanceID(item.instanceID);
        if (object != nullptr && object->IsDerivedFrom(NavMeshSettings::GetClassIDStatic()))
        {
            found = static_cast<NavMeshSettings*>(object);
            break;
        }
    }
    if (found == nullptr)
        return;
    NavMeshSettings* live = GetNavMeshSettings();
    // When the loaded settings are themselves the live object, there is nothing to hand over and
    // they must survive, hence the comparison here and below.
    if (live != nullptr && live != found)
        live->TakeSceneNavMeshData(sceneHandle, *found);
    // Destruction comes last because the hand-over reads the data reference out of this object.
    if (live != found)
        Zelva::DestroyObjectHighLevel(found);
}

NavMeshObsolete::NavMeshObsolete(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
NavMeshObsolete::~NavMeshObsolete() = default;
ZELVA_IMPLEMENT_OBJECT_SERIALIZE(NavMeshObsolete)

NavMeshSettings::NavMeshSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    ++s_LiveSettings;
}

NavMeshSettings::~NavMeshSettings() = default;

int NavMeshSettings::GetLiveCount()
{
    return s_LiveSettings;
}

template <class TransferFunction> void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_NavMeshData, "m_NavMeshData");
    // Dependency collection: every NavMeshData the runtime has loaded, as unnamed references
    // (remapped, never stored).
    if ((transfer.GetFlags() & kCollectLoadedNavMeshData) != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            for (int32_t id : manager->CollectLoadedDataInstanceIDs())
            {
                PPtr<Object> reference = PPtr<Object>::FromInstanceID(id);
                transfer.Transfer(reference, "");
            }
    // The branch is compiled only for SafeBinaryRead. Version 1 data has its old reference read
    // into a local and reported if set, but nothing is converted, so m_NavMeshData gains nothing
    // from it.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            PPtr<NavMeshObsolete> old;
            transfer.Transfer(old, "m_NavMesh");
            if (!old.IsNull())
                ErrorString("NavMesh asset format has changed. Please rebake the NavMesh data.");
        }
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

bool NavMeshSettings::ShouldWriteForBuild() const
{
    // The reference has to resolve to an object; an unset one keeps the settings out of the build.
    return Resolve(m_NavMeshData) != nullptr;
}

int NavMeshSettings::GetSceneSurface(int sceneHandle) const
{
    std::map<int, int>::const_iterator it = m_SceneSurfaces.find(sceneHandle);
    return it != m_SceneSurfaces.end() ? it->second : 0;
}

void NavMeshSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // With one settings object alive, a second one raises the count to 2 and returns here, leaving
    // its data for NavMeshSceneLoaded to pass on.
    if (s_LiveSettings != 1)
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (Resolve(m_NavMeshData) != nullptr)
    {
        SceneManager& scenes = GetSceneManager();
        // The surface is filed under the first scene's handle, or under 0 when there are no scenes
        // yet.
        const int handle = scenes.GetSceneCount() > 0 ? scenes.GetSceneAt(0).GetHandle() : 0;
        LoadSceneNavMeshData(handle, m_NavMeshData);
    }
    else if (manager != nullptr)
        manager->Cleanup();
}

void NavMeshSettings::LoadSceneNavMeshData(int sceneHandle, const PPtr<NavMeshData>& data)
{
    NavMeshManager* manager = GetNavMeshManager();
    // A scene holds at most one surface. A repeated call, such as a second awake, keeps the first
    // and loads nothing.
    if (manager == nullptr || m_SceneSurfaces.count(sceneHandle) != 0)
        return;
    const int surface = manager->LoadData(Resolve(data));
    // Zero means no surface, so it is not stored. GetSceneSurface can therefore return 0 for a
    // missing entry without ambiguity, and a later call may try again.
    if (surface != 0)
        m_SceneSurfaces[sceneHandle] = surface;
}

// Only the surface is recorded here; this object's own m_NavMeshData still names its original
// data.
void NavMeshSettings::TakeSceneNavMeshData(int sceneHandle, NavMeshSettings& other)
{
    NavMeshData* data = Resolve(other.m_NavMeshData);
    if (data == nullptr)
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager != nullptr && m_SceneSurfaces.count(sceneHandle) == 0)
    {
        const int surface = manager->LoadData(data);
        if (surface != 0)
            m_SceneSurfaces[sceneHandle] = surface;
    }
    other.m_NavMeshData = PPtr<NavMeshData>();
}

void NavMeshSettings::OnSceneUnloaded(int sceneHandle)
{
    std::map<int, int>::iterator it = m_SceneSurfaces.find(sceneHandle);
    if (it == m_SceneSurfaces.end())
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadSurface(it->second);
    // The entry goes even when the manager is already gone, so no stale surface number stays
    // behind. If scene 3 held surface 7, GetSceneSurface(3) returns 0 from here on.
    m_SceneSurfaces.erase(it);
}

void NavMeshSettings::MainThreadCleanup()
{
    // Surfaces are released before the map is cleared, since the map is the only record here of
    // their numbers.
    if (NavMeshManager* manager = GetNavMeshManager())
        for (const auto& entry : m_SceneSurfaces)
            manager->UnloadSurface(entry.second);
    m_SceneSurfaces.clear();
    m_NavMeshData = PPtr<NavMeshData>();
    --s_LiveSettings;
    Super::MainThreadCleanup();
}
