#pragma once
// The registry of the loaded asset bundles: which bundle carries a bundle name (so that a
// bundle's dependencies, listed by name, can be found), which bundle provides a streamed
// scene of a given name, and the objects a scene or asset needs loaded first. The registry
// points to bundles; it owns none.

#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class AssetBundle;

// The archive folder a bundle's first file names: the whole name followed by "/" for a name
// beginning with "CustomAssetBundle" or "CAB"; for a name beginning with "BuildPlayer", its
// last path component without extension followed by "/"; else empty.
std::string GetAssetBundleFolder(const std::string& firstFileName);
// "archive:/" followed by the folder: the prefix under which the bundle's files open.
std::string GetAssetBundleArchivePath(const std::string& firstFileName);

// What the registry keeps of a bundle it registers: the bundle's name (may be empty), the
// names of the scenes it streams, the name of its first file (from its in-memory stream,
// its cache lock or its archive, in that order of preference; empty when it has none), and
// the bundle names it depends on.
struct AssetBundleRegistration
{
    std::string assetBundleName;
    std::vector<std::string> sceneNames;
    std::string firstFileName;
    std::vector<std::string> dependencies;
};

class AssetBundleManager
{
public:
    // Makes a bundle known: its name entry (a bundle of the same name is replaced) and its
    // levels (a level another bundle registered first stays with that bundle, with the
    // warning "Level '%s' is already registered with another AssetBundle").
    void RegisterAssetBundle(AssetBundle* bundle, const AssetBundleRegistration& registration);
    // Registers an opened bundle: its name, its scenes and dependencies, its first file (from
    // its in-memory web stream or its archive storage); the files of an in-memory stream are
    // made reachable under the bundle's "archive:/" prefix.
    void RegisterAssetBundle(AssetBundle* bundle);
    // For each dependency name in order, the registered bundle of that name whose container
    // lists the asset; its preload run is appended to `out`. Null when none does.
    AssetBundle* FindDependencyBundleForAsset(int32_t instanceID,
                                              const std::vector<std::string>& dependencyNames,
                                              dynamic_array<int32_t>& out);
    // Removes the bundle's name entry (whatever bundle it points to) and its levels.
    void UnregisterAssetBundle(AssetBundle* bundle);

    // The path a level loads from: the archive path of the providing bundle's first file
    // joined with "BuildPlayer-" + level name; empty when no registered bundle provides it.
    std::string GetLevelPath(const std::string& levelName) const;
    // The registered bundle of that name, or null.
    AssetBundle* FindBundleByName(const std::string& name) const;

    // Replaces the instance IDs by the ordered set of objects to load for them: script
    // objects (class 115) first, then by serialized file and local identifier. Without
    // dependency names the IDs are kept as given (duplicates too); with them each ID is
    // taken once, and the registered bundles named contribute the objects they list. With
    // scriptsOnly only script objects stay.
    void CollectPreloadData(const std::vector<std::string>& dependencyNames,
                            dynamic_array<int32_t>& instanceIDs, bool scriptsOnly);

    size_t GetNameCount() const { return m_Names.size(); }
    size_t GetLevelCount() const { return m_Levels.size(); }

private:
    struct BundleRecord
    {
        std::string firstFileName;
        std::vector<std::string> sceneNames;
        std::string assetBundleName;
        std::vector<std::string> dependencies;
        // Registered from a bundle object (not only from a description of one).
        bool isObject = false;
    };

    void WalkDependencies(const std::vector<std::string>& dependencyNames, const dynamic_array<int32_t>& ids,
                          std::set<int32_t>& visited);

    // Sorted by name, compared byte for byte; names are unique.
    std::vector<std::pair<std::string, AssetBundle*>> m_Names;
    std::map<std::string, AssetBundle*> m_Levels;
    // What each registered bundle told the registry.
    std::map<AssetBundle*, BundleRecord> m_Records;
};

// The one registry: made on first use, lives until the run-time clean-up.
AssetBundleManager& GetAssetBundleRegistry();
