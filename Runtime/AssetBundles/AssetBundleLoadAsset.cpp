/*
 * Gathers the instance IDs an asset needs from its bundle's preload table, lets the bundle
 * registry widen and order them, and reads those that are not in memory. The synchronous calls
 * read on the spot, while LoadAssetAsync passes the ordered list to a load operation. Nothing is
 * kept here between calls: the state lives in the bundle's tables, the registry and the object
 * lookup.
 */
#include "Runtime/AssetBundles/AssetBundleLoadAsset.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/SceneLoading/AssetLoadOperation.h"

#include <utility>

namespace
{
bool InMemory(int32_t instanceID)
{
    return instanceID != 0 && Object::IDToPointer(instanceID) != nullptr;
}

// The info's run of the preload table; runs reaching outside the table (damaged data) give
// what lies inside.
void AppendPreloadTableRange(const AssetBundle& bundle, const AssetInfo& info, dynamic_array<int32_t>& list)
{
    for (int32_t i = 0; i < info.preloadSize; ++i)
    {
        // Added in 64 bits so that a damaged index near the int32 limit cannot wrap. With
        // preloadIndex -1, preloadSize 3 and a table of two entries, i = 0 is skipped and entries
        // 0 and 1 are taken.
        const int64_t index = int64_t(info.preloadIndex) + i;
        if (index >= 0 && size_t(index) < bundle.m_PreloadTable.size())
            list.push_back(bundle.m_PreloadTable[size_t(index)].GetInstanceID());
    }
}

void ReadMissing(const dynamic_array<int32_t>& list)
{
    // Memory is tested right before each read, so an object that an earlier read of this list
    // brought in is not read again.
    for (int32_t id : list)
        if (id != 0 && !InMemory(id))
            ReadObjectFromPersistentManager(id);
}
} // namespace

int32_t CollectPreloadInstanceIDs(const std::string& path, AssetBundle& bundle, bool all,
                                  dynamic_array<int32_t>& list)
{
    list.clear();
    if (path.empty() && !all)
    {
        const AssetInfo& main = bundle.m_MainAsset;
        if (main.preloadSize == 0)
            return 0;
        const int32_t mainID = main.asset.GetInstanceID();
        if (InMemory(mainID))
            return mainID;
        AppendPreloadTableRange(bundle, main, list);
        GetAssetBundleRegistry().CollectPreloadData(bundle.m_Dependencies, list, false);
        return mainID;
    }
    const AssetBundle::range entries = path.empty() ? bundle.GetAllAssetsRange() : bundle.GetPathRange(path);
    for (AssetBundle::iterator it = entries.first; it != entries.second; ++it)
    {
        if (!InMemory(it->second.asset.GetInstanceID()))
            AppendPreloadTableRange(bundle, it->second, list);
        // The break stands outside the memory test: the first entry ends the search even when its
        // asset is loaded already and added nothing.
        if (!all)
            break;
    }
    GetAssetBundleRegistry().CollectPreloadData(bundle.m_Dependencies, list, false);
    return 0;
}

void PreloadAssetInfo(const AssetInfo& info, AssetBundle& bundle, bool scriptsOnly)
{
    dynamic_array<int32_t> list(kMemTempAlloc);
    AppendPreloadTableRange(bundle, info, list);
    GetAssetBundleRegistry().CollectPreloadData(bundle.m_Dependencies, list, scriptsOnly);
    ReadMissing(list);
}

Object* ResolveAssetInfo(const AssetInfo& info)
{
    const int32_t id = info.asset.GetInstanceID();
    if (id == 0)
        return nullptr;
    if (Object* loaded = Object::IDToPointer(id))
        return loaded;
    return ReadObjectFromPersistentManager(id);
}

int32_t LoadMainAssetObjects(AssetBundle& bundle)
{
    dynamic_array<int32_t> list(kMemTempAlloc);
    const int32_t mainID = CollectPreloadInstanceIDs(std::string(), bundle, false, list);
    if (mainID == 0)
        return 0;
    ReadMissing(list);
    return mainID;
}

Object* GetMainAsset(AssetBundle& bundle)
{
    PreloadAssetInfo(bundle.m_MainAsset, bundle, true);
    // The full list can name the scripts read above once more; ReadMissing passes over those that
    // are in memory by now.
    const int32_t mainID = LoadMainAssetObjects(bundle);
    return mainID != 0 ? ResolveAssetInfo(bundle.m_MainAsset) : nullptr;
}

AssetLoadOperation* LoadAssetAsync(AssetBundle& bundle, const std::string& path, bool withSubAssets)
{
    dynamic_array<int32_t> list(kMemDynamicArray);
    CollectPreloadInstanceIDs(path, bundle, withSubAssets, list);
    return CreateAssetLoadOperation(std::move(list));
}
