/*
 * Keeps the process-wide table of 25 manager slots and fills it from serialized files, live
 * objects or code. InitializeManagerContext must run before the loading functions, since they find
 * a slot's manager by the class ID stored beside it. At start-up a file's objects become a list of
 * class and instance IDs sorted by class; the preload takes six slots from it and the player load
 * takes the global range, then checks the result against the live objects. After a scene load
 * ResolveLoadedGameManagers awakens the new managers and refills the whole table. The slots are
 * plain pointers, so a manager clears its own in MainThreadCleanup.
 */
#include "Runtime/Objects/GameManagers/GameManager.h"

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The class IDs start at -1, which the loading functions read as "no class for this slot"; 0 could
// not serve as that mark without an explicit test.
ManagerContext s_ManagerContext = {
    {}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};

// Indexed by ManagerContext::Managers, so the order must match that enum: index 8 is
// kDelayedCallManager. An entry out of place would give its slot another manager's class ID and
// put the wrong name in messages.
const char* const kManagerClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshAreas",
    "Physics2DSettings",
    "ZelvaAdsSettings",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "ZelvaAnalyticsManager",
    "SceneSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

// The slots the preload walks, in this order.
const int kPreloadSlots[] = {
    ManagerContext::kPlayerSettings,  ManagerContext::kInputManager,
    ManagerContext::kBuildSettings,   ManagerContext::kGraphicsSettings,
    ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager};

// Bit n stands for slot n: mask 0x100 selects slot 8 alone. The 25 slots fit the 32 bits of the
// mask.
bool SlotInMask(uint32_t mask, int slot)
{
    return (mask >> slot) & 1u;
}

// The format must hold exactly one %s. Results longer than 511 characters are cut, which can
// shorten a long list of manager problems.
std::string Format(const char* format, const char* text)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, text);
    return buffer;
}

// A template because the callers pass different containers, std::vector and dynamic_array. IDs are
// appended; what the container already holds stays.
template <class Container> void CollectLevelManagerIDsInto(Container& instanceIDs, bool onlyWrittenForBuild)
{
    for (Object* manager : s_ManagerContext.m_Managers)
    {
        if (manager == nullptr || !manager->IsDerivedFrom(LevelGameManager::GetClassIDStatic()))
            continue;
        // The cast is valid because the test above has already established that the object is a
        // LevelGameManager, hence a GameManager.
        if (onlyWrittenForBuild && !static_cast<GameManager*>(manager)->ShouldWriteForBuild())
            continue;
        instanceIDs.push_back(manager->GetInstanceID());
    }
}

// The root node of a manager base class without fields. The type-tree builder opens it
// unless its caller already did (then the object's fields hang below the caller's root).
void TransferEmptyRoot(ProxyTransfer& transfer, const char* typeName)
{
    // A non-null current node means a concrete manager has opened its own root; a second "Base"
    // here would nest inside it.
    if (!transfer.GetCurrentNode().IsNull())
        return;
    transfer.BeginTransfer("Base", typeName, nullptr, kNoTransferFlags);
    transfer.EndTransfer();
}

// The safe reader decides: skip the node, read it (nothing inside), or convert it.
template <class T> void TransferEmptyRoot(SafeBinaryRead& transfer, T& manager, const char* typeName)
{
    ConversionFunction* converter = nullptr;
    const int result = transfer.BeginTransfer("Base", typeName, &converter, false);
    // Nothing was opened in this case, so EndTransfer must not run; the paths below all reach it
    // once.
    if (result == SafeBinaryRead::kNotFound)
        return;
    // A positive result means the stored node can be read directly. Otherwise a converter, if one
    // was supplied, takes over, and without one the node is closed unread.
    if (result > 0)
        manager.Transfer(transfer);
    else if (converter != nullptr)
        converter(&manager, transfer);
    transfer.EndTransfer();
}
} // namespace

void GlobalGameManager::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferEmptyRoot(transfer, GlobalGameManager::GetClassStringStatic());
}

void GlobalGameManager::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferEmptyRoot(transfer, *this, GlobalGameManager::GetClassStringStatic());
}

void LevelGameManager::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferEmptyRoot(transfer, LevelGameManager::GetClassStringStatic());
}

void LevelGameManager::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferEmptyRoot(transfer, *this, LevelGameManager::GetClassStringStatic());
}

void GameManager::MainThreadCleanup()
{
    // A manager does not know its slot, so the whole table is searched. One that was never stored,
    // such as a surplus duplicate, matches nothing. The slot is emptied before the base clean-up
    // so that the context no longer hands out an object being torn down.
    for (Object*& slot : s_ManagerContext.m_Managers)
        if (slot == this)
            slot = nullptr;
    Object::MainThreadCleanup();
}

const char* GetManagerClassName(int slot)
{
    return slot >= 0 && slot < ManagerContext::kManagerCount ? kManagerClassNames[slot] : "";
}

void InitializeManagerContext()
{
    // Every ID is cleared before the first lookup, so no slot shows a stale ID while the names are
    // being resolved.
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        s_ManagerContext.m_ManagerClassIDs[i] = -1;
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        s_ManagerContext.m_ManagerClassIDs[i] = Object::StringToClassID(kManagerClassNames[i]);
}

ManagerContext& GetManagerContext()
{
    return s_ManagerContext;
}

Object* GetManagerPtrFromContext(int slot)
{
    return s_ManagerContext.m_Managers[slot];
}

Object& GetManagerFromContext(int slot)
{
    // The slot must be filled; callers unsure of that ask IsManagerContextAvailable or take the
    // pointer instead.
    return *s_ManagerContext.m_Managers[slot];
}

Object& GetManagerFromContextForward(int slot)
{
    return GetManagerFromContext(slot);
}

bool IsManagerContextAvailable(int slot)
{
    return s_ManagerContext.m_Managers[slot] != nullptr;
}

void StoreManagerInContext(int slot, Object* manager)
{
    // Replaces the pointer without destroying the previous manager or checking the new one's
    // class.
    s_ManagerContext.m_Managers[slot] = manager;
}

bool IsWorldPlaying()
{
    return true;
}

void CollectLevelGameManagerIDs(std::vector<int32_t>& instanceIDs, bool onlyWrittenForBuild)
{
    CollectLevelManagerIDsInto(instanceIDs, onlyWrittenForBuild);
}

void DestroyLevelGameManagers()
{
    // IDs first: each destruction empties the manager's slot while the walk goes on.
    dynamic_array<int32_t> instanceIDs(kMemDynamicArray);
    // The flag is false so that managers which opt out of builds are destroyed as well.
    CollectLevelManagerIDsInto(instanceIDs, false);
    for (size_t i = 0; i < instanceIDs.size(); ++i)
    {
        // A manager that the destruction of an earlier one took along is gone already.
        Object* manager = Object::IDToPointer(instanceIDs[i]);
        if (manager != nullptr)
            Zelva::DestroyObjectHighLevel(manager);
    }
}

void CollectGlobalManagersInObjectList(const FileObjectList& objects,
                                       LocalIDToInstanceIDFunction instanceIDOf, void* userData,
                                       GlobalManagerList& list)
{
    for (const std::pair<int64_t, ClassIDType>& object : objects)
    {
        if (!Object::IsDerivedFromClassID(object.second, GlobalGameManager::GetClassIDStatic()))
            continue;
        // The ID is requested after the class test, so objects of other classes get no instance ID
        // created for them here.
        list.emplace_back(object.second, instanceIDOf(object.first, userData));
    }
    // FindGlobalManagerInstanceID bisects this list and depends on the order. The sort is stable,
    // so of two objects of one class the one stored first in the file stays first and is the one
    // found.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::pair<ClassIDType, int32_t>& a, const std::pair<ClassIDType, int32_t>& b)
                     { return a.first < b.first; });
}

namespace
{
// Carries the file through the callback's void pointer. Both members are borrowed and need to last
// only for the collecting call.
struct PathOfFile
{
    PersistentManager* manager;
    const std::string* path;
};

int32_t InstanceIDOfLocalIDInPath(int64_t localID, void* userData)
{
    const PathOfFile& file = *static_cast<const PathOfFile*>(userData);
    return file.manager->InstanceIDFromPathAndLocalID(*file.path, localID);
}
} // namespace

void CollectGlobalManagersInFile(const std::string& path, GlobalManagerList& list)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return;
    // The object list and the instance IDs come from one state of the file's registration.
    manager->Lock();
    std::vector<int64_t> localIDs;
    std::vector<int32_t> classIDs;
    manager->GetAllFileIDsAndClassIDs(path, localIDs, classIDs);
    FileObjectList objects;
    objects.reserve(localIDs.size());
    // Pairs the two arrays by index and stops at the shorter one.
    for (size_t i = 0; i < localIDs.size() && i < classIDs.size(); ++i)
        objects.emplace_back(localIDs[i], static_cast<ClassIDType>(classIDs[i]));
    PathOfFile file = {manager, &path};
    CollectGlobalManagersInObjectList(objects, InstanceIDOfLocalIDInPath, &file, list);
    // Nothing returns between Lock and this line; an early exit added there must unlock too.
    manager->Unlock();
}

int32_t FindGlobalManagerInstanceID(const GlobalManagerList& list, ClassIDType classID)
{
    // Finds the first entry not below the class. With (5, 10), (13, 12), (13, 14), class 13 gives
    // 12; class 7 also lands on the first 13, fails the comparison below and gives 0.
    GlobalManagerList::const_iterator it = std::lower_bound(
        list.begin(), list.end(), classID,
        [](const std::pair<ClassIDType, int32_t>& entry, ClassIDType id) { return entry.first < id; });
    return it != list.end() && it->first == classID ? it->second : 0;
}

Object* CreateGameManager(ClassIDType classID)
{
    Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (manager == nullptr)
        return nullptr;
    // No file supplies the fields here, so Reset sets the defaults before AwakeFromLoad works with
    // them.
    manager->Reset();
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->SetName(Object::ClassIDToString(classID));
    return manager;
}

std::string PreloadGlobalManagers(const GlobalManagerList& list)
{
    for (int i = 0; i < static_cast<int>(sizeof(kPreloadSlots) / sizeof(kPreloadSlots[0])); ++i)
    {
        const int slot = kPreloadSlots[i];
        const ClassIDType classID = s_ManagerContext.m_ManagerClassIDs[slot];
        Object* manager = nullptr;
        // An unregistered class yields 0, as a class absent from the list does, so both end in the
        // failure below. The preload never creates a manager from code.
        const int32_t instanceID = classID == -1 ? 0 : FindGlobalManagerInstanceID(list, classID);
        if (instanceID != 0)
        {
            // An object already in memory is reused; only otherwise is it read from its file.
            manager = Object::IDToPointer(instanceID);
            if (manager == nullptr)
                manager = ReadObjectFromPersistentManager(instanceID);
        }
        s_ManagerContext.m_Managers[slot] = manager;
        // The first failure ends the preload: earlier slots stay filled and later ones are
        // untouched. A missing BuildSettings reports slot 10 with i=2, its position in
        // kPreloadSlots.
        if (manager == nullptr || !manager->IsDerivedFrom(classID))
        {
            char buffer[128];
            std::snprintf(buffer, sizeof(buffer), "Could..... not preload global game manager #%i   i=%i",
                          slot, i);
            return buffer;
        }
    }
    return std::string();
}

std::string PreloadGlobalManagers(const std::string& path)
{
    GlobalManagerList list;
    CollectGlobalManagersInFile(path, list);
    return PreloadGlobalManagers(list);
}

void ValidateGlobalManagers(uint32_t slotMask, std::string& message)
{
    std::vector<Object*> managers;
    Object::FindObjectsOfType(GameManager::GetClassIDStatic(), managers);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (!SlotInMask(slotMask, slot))
            continue;
        const ClassIDType classID = s_ManagerContext.m_ManagerClassIDs[slot];
        if (classID == -1)
        {
            // A class that is not registered leaves the slot empty without counting as a problem.
            s_ManagerContext.m_Managers[slot] = nullptr;
            continue;
        }
        Object* found = nullptr;
        int count = 0;
        for (Object* manager : managers)
        {
            // Objects of derived classes count too, unlike in AssignLoadedGameManagers, which
            // compares the exact class.
            if (!manager->IsDerivedFrom(classID))
                continue;
            if (count++ == 0)
                found = manager;
        }
        if (count == 1)
        {
            s_ManagerContext.m_Managers[slot] = found;
            continue;
        }
        s_ManagerContext.m_Managers[slot] = nullptr;
        // Level slots, 21 to 24, are emptied silently, since no scene need be loaded yet. Global
        // ones add to the text: no TagManager and two AudioManagers give " Missing TagManager Too
        // many instances of AudioManager".
        if (slot < ManagerContext::kGlobalManagerCount)
        {
            message += count > 1 ? " Too many instances of " : " Missing ";
            message += kManagerClassNames[slot];
        }
    }
}

std::string PlayerLoadGlobalManagers(const GlobalManagerList& list, uint32_t slotMask)
{
    // Level slots are not loaded here, though the validation below covers them when their mask
    // bits are set.
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (!SlotInMask(slotMask, slot))
            continue;
        const ClassIDType classID = s_ManagerContext.m_ManagerClassIDs[slot];
        if (classID == -1)
        {
            s_ManagerContext.m_Managers[slot] = nullptr;
            continue;
        }
        const int32_t instanceID = FindGlobalManagerInstanceID(list, classID);
        // Resolved as a reference is: the live object, else the object read from its file.
        Object* manager = nullptr;
        if (instanceID != 0)
        {
            manager = Object::IDToPointer(instanceID);
            if (manager == nullptr)
                manager = LoadOrResolveInstanceID(instanceID, true);
        }
        if (manager == nullptr)
        {
            printf_console("Loading manager failed, creating from code %d\n", static_cast<int>(classID));
            // Creation can return null as well; the slot then stays empty and the validation
            // reports the class as missing.
            manager = CreateGameManager(classID);
        }
        s_ManagerContext.m_Managers[slot] = manager;
    }

    std::string message;
    // Rewrites the masked slots from the live objects, so a duplicate left in memory is noticed
    // even though the loop above filled the slot.
    ValidateGlobalManagers(slotMask, message);
    if (!message.empty())
        return Format("PlayerLoadGlobalManagers: %s\n", message.c_str());

    // Reached only after a clean validation; on an error the managers are never announced as
    // loaded.
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->DoneLoadingManagers();
    else
        Object::DoneLoadingManagers();
    return std::string();
}

std::string PlayerLoadGlobalManagers(const std::string& path, uint32_t slotMask)
{
    GlobalManagerList list;
    CollectGlobalManagersInFile(path, list);
    return PlayerLoadGlobalManagers(list, slotMask);
}

void ResolveLoadedGameManagers(AwakeFromLoadQueue& queue)
{
    // Loaded managers are checked as every loaded object is (PersistentManagerAwakeFromLoad).
    queue.AwakeBucket(AwakeFromLoadQueue::kManagersQueue, kDefaultAwakeFromLoadInvokeMonoBehaviour, true);
    // The bucket is emptied once its objects are awake, so a later pass over the same queue does
    // not awaken them again.
    queue.ClearBucket(AwakeFromLoadQueue::kManagersQueue);
    AssignLoadedGameManagers();
}

void AssignLoadedGameManagers()
{
    // Live managers grouped by exact class, each group in the order found.
    std::vector<Object*> managers;
    // Searched once, before the loop. Managers created inside the loop are missing from this list,
    // which does no harm because each slot looks for its own class.
    Object::FindObjectsOfType(GameManager::GetClassIDStatic(), managers);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const ClassIDType classID = s_ManagerContext.m_ManagerClassIDs[slot];
        if (classID == -1)
        {
            s_ManagerContext.m_Managers[slot] = nullptr;
            continue;
        }
        Object* first = nullptr;
        int count = 0;
        for (Object* manager : managers)
        {
            // An object of a derived class does not fill the slot; without an exact match a new
            // manager is created.
            if (manager->GetClassID() != classID)
                continue;
            if (count++ == 0)
                first = manager;
        }
        if (count == 0)
        {
            s_ManagerContext.m_Managers[slot] = CreateGameManager(classID);
            continue;
        }
        // Duplicates are logged but left alive; the slot simply takes the first.
        if (count > 1)
            ErrorString(Format("Multiple managers are loaded of type: %s", kManagerClassNames[slot]).c_str());
        s_ManagerContext.m_Managers[slot] = first;
    }
}
