/*
 * Answers path queries against one loaded bundle and gives back what the bundle holds when it is
 * destroyed. The lookups rest on the container being sorted by key: EqualRange searches it by
 * bisection, and GetAllAssetNames drops duplicates by comparing neighbours. GetPathRange first
 * turns a request into a container key and then returns all entries under that key. The list
 * functions append to the caller's vector without clearing it, and the streamed-scene flag decides
 * which of them yield anything.
 */
#include "Runtime/AssetBundles/AssetBundle.h"

#include "Runtime/AssetBundles/CachedAssetBundleLoading.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WebStream.h"

namespace
{
// The static instance registers the callback during static initialisation, so no other code has to
// call into this struct.
struct AssetBundleClassHooks
{
    static void Register() { AssetBundle::RegisterClass(); }
    AssetBundleClassHooks()
    {
        RegisterInitializeClassCallback(AssetBundle::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_AssetBundleClassHooks;

std::string LowerSlashed(const std::string& path)
{
    std::string result = path;
    for (char& c : result)
    {
        // Only ASCII letters change, whatever the locale, so the bytes of multi-byte UTF-8
        // characters pass through intact.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    return result;
}
} // namespace

std::pair<AssetBundleContainer::const_iterator, AssetBundleContainer::const_iterator>
AssetBundleContainer::EqualRange(const std::string& path) const
{
    // Two comparators are needed because lower_bound passes the element first and upper_bound
    // passes the key first. A path that is not present gives two equal iterators, an empty range.
    const auto less = [](const Entry& entry, const std::string& key) { return entry.first < key; };
    const auto greater = [](const std::string& key, const Entry& entry) { return key < entry.first; };
    return {std::lower_bound(entries.begin(), entries.end(), path, less),
            std::upper_bound(entries.begin(), entries.end(), path, greater)};
}

AssetBundle::AssetBundle(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlagsObjectOnly(kDefaultHideFlags);
}

AssetBundle::~AssetBundle()
{
    // The archive storage is released only by unloading.
    if (m_CacheLock != nullptr)
    {
        // The folder name is read from the lock, so this has to come before the lock is deleted.
        GetCachingManager().ReleaseInUse(m_CacheLock->GetFolder());
        delete_internal(m_CacheLock, kMemFile);
        m_CacheLock = nullptr;
    }
    if (m_WebStream != nullptr)
        m_WebStream->Release();
    m_WebStream = nullptr;
}

AssetBundle::range AssetBundle::GetPathRange(const std::string& path) const
{
    // Only the request is normalised, not the keys, so a full path finds just those keys stored in
    // lower case with forward slashes.
    std::string request = LowerSlashed(path);
    if (request.find('/') == std::string::npos)
    {
        // "Hero" becomes "hero" and matches "assets/chars/hero.prefab" once the key's extension is
        // removed; "hero.prefab" is compared with the whole file name. A dot in the request counts
        // as an extension, so "hero.v2" does not find "hero.v2.prefab".
        const bool withExtension = !GetPathExtension(request).empty();
        for (const auto& entry : m_Container)
        {
            const std::string key = withExtension ? entry.first : RemovePathExtension(entry.first);
            if (GetPathLastComponent(key) == request)
            {
                // Takes over the full key, so the search below also returns further entries under
                // the same path. If nothing matches, the bare name goes on and the range is empty.
                request = entry.first;
                break;
            }
        }
    }
    return m_Container.EqualRange(request);
}

bool AssetBundle::AppendPreloadDataForAsset(int32_t instanceID, dynamic_array<int32_t>& out) const
{
    bool found = false;
    for (const auto& entry : m_Container)
    {
        // One object may be listed under several paths, so the scan goes on after a match.
        // Overlapping runs put the same ID in the output more than once.
        if (entry.second.asset.GetInstanceID() != instanceID)
            continue;
        // Set before the run is read, so an asset with an empty run still counts as found.
        found = true;
        const int32_t start = entry.second.preloadIndex;
        const int32_t count = entry.second.preloadSize;
        // Runs that reach outside the table (damaged data) contribute what lies inside.
        for (int32_t i = 0; i < count; ++i)
        {
            // Added in 64 bits because a start near the top of int32_t would overflow. With start
            // 8, count 4 and a table of 10, entries 8 and 9 are added while 10 and 11 are skipped.
            const int64_t index = int64_t(start) + i;
            if (index >= 0 && size_t(index) < m_PreloadTable.size())
                out.push_back(m_PreloadTable[size_t(index)].GetInstanceID());
        }
    }
    return found;
}

void AssetBundle::GetAllAssetNames(std::vector<std::string>& out) const
{
    if (m_IsStreamedSceneAssetBundle)
        return;
    const std::string* previous = nullptr;
    for (const auto& entry : m_Container)
    {
        // Equal keys are adjacent in the sorted container, so comparing with the previous one is
        // enough.
        if (previous == nullptr || *previous != entry.first)
            out.push_back(entry.first);
        previous = &entry.first;
    }
}

void AssetBundle::GetAllScenePaths(std::vector<std::string>& out) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
        out.push_back(entry.first);
}

void AssetBundle::GetSceneNames(std::vector<std::string>& out) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    // A key such as "assets/levels/intro.unity" yields "intro"; scenes with the same file name in
    // different folders yield the same name twice.
    for (const auto& entry : m_Container)
        out.push_back(RemovePathExtension(GetPathLastComponent(entry.first)));
}

AssetBundle* GetAssetBundleFromObject(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(AssetBundle::GetClassIDStatic()))
        return nullptr;
    // The cast itself checks nothing; the class test above is what makes it valid.
    return static_cast<AssetBundle*>(object);
}

AssetBundle* GetAssetBundleFromPPtr(int32_t instanceID)
{
    return GetAssetBundleFromObject(static_cast<Object*>(PPtr<Object>::FromInstanceID(instanceID)));
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)
