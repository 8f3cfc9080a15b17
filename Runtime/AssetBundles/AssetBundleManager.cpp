/*
 * Keeps track of the open bundles: by name in a sorted list, by scene in a map, and with a record
 * per bundle of what was registered for it. It also derives the archive folder from a bundle's
 * first file name, a rule that opening, unloading and the level lookup share. Opening registers a
 * bundle, loads then use CollectPreloadData to widen their ID lists through the dependencies and
 * put them in reading order, and unloading unregisters the bundle before its object is destroyed.
 */
#include "Runtime/AssetBundles/AssetBundleManager.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Serialization/Files/ArchiveFileSystem.h"
#include "Runtime/Serialization/Files/ArchiveStorageReader.h"
#include "Runtime/Web/WebStream.h"
#include "Runtime/Web/WebStreamWriter.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Startup/RuntimeStatic.h"
#include "Runtime/Serialization/InstanceIDRemapper.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
// Made by the start-up list (order 1), or on first use before it ran.
RuntimeStatic<AssetBundleManager> s_Registry(kMemManager, "AssetBundle", "AssetBundleManager", 1);

// Objects of this class go to the front of a preload list and are the only ones that scriptsOnly
// keeps.
const int kScriptClassID = 115;

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool NameLess(const std::pair<std::string, AssetBundle*>& entry, const std::string& name)
{
    // This is the order in which m_Names is kept. Insertion, search and removal all run
    // std::lower_bound with it, so they have to change together.
    return std::strcmp(entry.first.c_str(), name.c_str()) < 0;
}

// The sort keys of one ID, looked up once so that the comparisons need not ask the persistent
// manager. scriptFlag is -1 for scripts and 0 for the rest, which puts scripts first in ascending
// order.
struct PreloadRecord
{
    int32_t instanceID;
    int32_t fileIndex;
    int64_t localIdentifier;
    int32_t scriptFlag;
};
} // namespace

std::string GetAssetBundleFolder(const std::string& firstFileName)
{
    if (StartsWith(firstFileName, "CustomAssetBundle") || StartsWith(firstFileName, "CAB"))
        return firstFileName + "/";
    if (StartsWith(firstFileName, "BuildPlayer"))
    {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
        // taken. "BuildPlayer-Level1.sharedAssets" and "BuildPlayer-Level1" both give
        // "BuildPlayer-Level1/".
        std::string last = firstFileName.substr(firstFileName.find_last_of('/') + 1);
        const size_t dot = last.find_last_of('.');
        if (dot != std::string::npos)
            last.resize(dot);
        return last + "/";
    }
    // Files of a bundle with any other first name sit directly under "archive:/".
    return std::string();
}

std::string GetAssetBundleArchivePath(const std::string& firstFileName)
{
    return "archive:/" + GetAssetBundleFolder(firstFileName);
}

AssetBundleManager& GetAssetBundleRegistry()
{
    s_Registry.Initialize();
    return *s_Registry;
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle* bundle, const AssetBundleRegistration& registration)
{
    if (bundle == nullptr)
        return;
    const std::string& name = registration.assetBundleName;
    if (!name.empty())
    {
        auto at = std::lower_bound(m_Names.begin(), m_Names.end(), name, &NameLess);
        // A later bundle of the same name takes the entry over. For scenes it is the other way
        // round: emplace leaves the first bundle in place and the newcomer gets a warning.
        if (at != m_Names.end() && at->first == name)
            at->second = bundle;
        else
            m_Names.insert(at, std::make_pair(name, bundle));
    }
    for (const std::string& level : registration.sceneNames)
    {
        if (!m_Levels.emplace(level, bundle).second)
        {
            const std::string message =
                "Level '" + level + "' is already registered with another AssetBundle";
            WarningString(message.c_str());
        }
    }
    // The record keeps copies, so UnregisterAssetBundle can undo the registration without reading
    // the bundle object.
    BundleRecord& record = m_Records[bundle];
    record.firstFileName = registration.firstFileName;
    record.sceneNames = registration.sceneNames;
    record.assetBundleName = name;
    record.dependencies = registration.dependencies;
}

void AssetBundleManager::RegisterAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    AssetBundleRegistration registration;
    registration.assetBundleName = bundle->m_AssetBundleName;
    registration.dependencies = bundle->m_Dependencies;
    bundle->GetSceneNames(registration.sceneNames);
    WebStreamWriter* writer = bundle->m_WebStream != nullptr ? bundle->m_WebStream->GetWriter() : nullptr;
    if (writer != nullptr && IsMemoryWebStreamWriter(writer->GetType()))
    {
        const std::vector<WebStreamFileEntry> entries = writer->GetEntries();
        if (!entries.empty())
        {
            registration.firstFileName = entries[0].name;
            const std::string prefix = GetAssetBundleArchivePath(entries[0].name);
            // The extracted files have paths of their own; the redirects make the bundle's archive
            // names lead to them until UnloadAssetBundle removes them.
            for (const WebStreamFileEntry& entry : entries)
                if (!entry.path.empty())
                    GetArchiveFileSystem().AddRedirect((prefix + entry.name).c_str(), entry.path.c_str());
        }
    }
    else if (bundle->m_ArchiveStorage != nullptr)
    {
        // The opening path mounted the storage; its first node names the bundle's folder.
        const std::vector<ArchiveStorageNode> nodes = bundle->m_ArchiveStorage->GetNodes();
        if (!nodes.empty())
            registration.firstFileName = nodes[0].path;
    }
    RegisterAssetBundle(bundle, registration);
    // Set after the call, which creates the record. It tells FindDependencyBundleForAsset that
    // this pointer may be used as a bundle object.
    m_Records[bundle].isObject = true;
}

AssetBundle* AssetBundleManager::FindDependencyBundleForAsset(int32_t instanceID,
                                                              const std::vector<std::string>& dependencyNames,
                                                              dynamic_array<int32_t>& out)
{
    // The names are tried in the given order and the first bundle that lists the asset ends the
    // search. Testing count before the subscript avoids creating an empty record.
    for (const std::string& name : dependencyNames)
    {
        AssetBundle* bundle = FindBundleByName(name);
        // Only bundles registered through an opening are bundle objects.
        if (bundle != nullptr && m_Records.count(bundle) != 0 && m_Records[bundle].isObject &&
            bundle->AppendPreloadDataForAsset(instanceID, out))
            return bundle;
    }
    return nullptr;
}

void AssetBundleManager::WalkDependencies(const std::vector<std::string>& dependencyNames,
                                          const dynamic_array<int32_t>& ids, std::set<int32_t>& visited)
{
    dynamic_array<int32_t> found;
    for (int32_t id : ids)
    {
        // Marking an ID before going deeper ends cycles between bundles. If a dependency lists 10
        // and 20 for the ID 10, the recursion skips 10, which is marked already, and goes on with
        // 20 alone.
        if (!visited.insert(id).second)
            continue;
        if (AssetBundle* bundle = FindDependencyBundleForAsset(id, dependencyNames, found))
        {
            const std::vector<std::string> next = bundle->m_Dependencies;
            WalkDependencies(next, found, visited);
        }
        // Cleared only after the recursion, which reads found by reference; the next ID must start
        // with an empty list.
        found.clear();
    }
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle* bundle)
{
    auto found = m_Records.find(bundle);
    if (found == m_Records.end())
        return;
    const BundleRecord& record = found->second;
    if (!record.assetBundleName.empty())
    {
        auto at = std::lower_bound(m_Names.begin(), m_Names.end(), record.assetBundleName, &NameLess);
        if (at != m_Names.end() && at->first == record.assetBundleName)
            m_Names.erase(at);
    }
    for (const std::string& level : record.sceneNames)
    {
        // The record also names scenes that an earlier bundle had claimed first, so only entries
        // that point to this bundle are removed.
        auto level_at = m_Levels.find(level);
        if (level_at != m_Levels.end() && level_at->second == bundle)
            m_Levels.erase(level_at);
    }
    // Erased last, because record refers to the element that goes away here.
    m_Records.erase(found);
}

std::string AssetBundleManager::GetLevelPath(const std::string& levelName) const
{
    auto level = m_Levels.find(levelName);
    if (level == m_Levels.end())
        return std::string();
    auto record = m_Records.find(level->second);
    const std::string firstFileName =
        record != m_Records.end() ? record->second.firstFileName : std::string();
    // For "Level1" in a bundle whose first file is "BuildPlayer-Level1", this joins
    // "archive:/BuildPlayer-Level1/" and "BuildPlayer-Level1".
    return JoinPath(GetAssetBundleArchivePath(firstFileName), "BuildPlayer-" + levelName);
}

AssetBundle* AssetBundleManager::FindBundleByName(const std::string& name) const
{
    auto at = std::lower_bound(m_Names.begin(), m_Names.end(), name, &NameLess);
    return at != m_Names.end() && at->first == name ? at->second : nullptr;
}

void AssetBundleManager::CollectPreloadData(const std::vector<std::string>& dependencyNames,
                                            dynamic_array<int32_t>& instanceIDs, bool scriptsOnly)
{
    if (instanceIDs.empty())
        return;
    // Without a persistent manager no object belongs to a file or has a known class.
    PersistentManager* persistent = GetPersistentManagerPtr();
    std::vector<int32_t> ids;
    if (dependencyNames.empty())
    {
        // Without dependencies the list is taken as it is, so repeated IDs stay in it.
        ids.assign(instanceIDs.begin(), instanceIDs.end());
    }
    else
    {
        // Each ID once, in ascending order, with what the registered dependency bundles list
        // for it (and, through their own dependencies, for those objects).
        std::set<int32_t> visited;
        WalkDependencies(dependencyNames, instanceIDs, visited);
        ids.assign(visited.begin(), visited.end());
    }
    std::vector<PreloadRecord> records;
    records.reserve(ids.size());
    for (int32_t id : ids)
    {
        const bool isScript =
            persistent != nullptr && persistent->GetClassIDFromInstanceID(id) == kScriptClassID;
        // Filtered after the walk, so scripts that are reached only through other objects'
        // dependencies are still found. Without a persistent manager nothing counts as a script
        // and the result is empty.
        if (scriptsOnly && !isScript)
            continue;
        SerializedObjectIdentifier location; // file -1, local 0: an object of no file
        if (persistent != nullptr)
            persistent->InstanceIDToSerializedObjectIdentifier(id, location);
        records.push_back(
            {id, location.serializedFileIndex, location.localIdentifierInFile, isScript ? -1 : 0});
    }
    // A script in file 3 comes before another object in file 1, as -1 sorts below 0. Within each
    // group the objects follow file index and then local identifier, so each file is read in one
    // ascending pass.
    std::sort(records.begin(), records.end(),
              [](const PreloadRecord& a, const PreloadRecord& b)
              {
                  if (a.scriptFlag != b.scriptFlag)
                      return a.scriptFlag < b.scriptFlag;
                  if (a.fileIndex != b.fileIndex)
                      return a.fileIndex < b.fileIndex;
                  return a.localIdentifier < b.localIdentifier;
              });
    instanceIDs.clear();
    for (const PreloadRecord& record : records)
        instanceIDs.push_back(record.instanceID);
}
