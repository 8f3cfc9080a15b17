#pragma once
// AssetBundle (class 142): one loaded asset bundle. It is stored in the bundle's first
// serialized file and lists the bundle's assets by path (the container), the objects each
// asset needs loaded with it (runs of the preload table), the bundles it depends on and
// whether it streams scenes. Opening (AssetBundleLoading.h) attaches what backs its files:
// the web stream that extracted them, or the archive storage of a bundle file.

#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/PPtr.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class ArchiveStorageReader;
class WebStream;
class CacheLock;

struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// Path -> AssetInfo, several entries per path allowed, ordered by byte-wise comparison of
// the paths and, within one path, as read. Serialized as a "map".
struct AssetBundleContainer
{
    typedef std::pair<std::string, AssetInfo> Entry;
    typedef std::vector<Entry>::const_iterator const_iterator;
    std::vector<Entry> entries;

    void Sort()
    {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.first < b.first; });
    }
    void Insert(const std::string& path, const AssetInfo& info)
    {
        entries.emplace_back(path, info);
        Sort();
    }
    std::pair<const_iterator, const_iterator> EqualRange(const std::string& path) const;
    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    size_t size() const { return entries.size(); }
};

template <> struct SerializeTraits<AssetBundleContainer>
{
    typedef AssetBundleContainer::Entry value_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(AssetBundleContainer& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, 0u);
        if (transfer.IsReading())
            data.Sort();
    }
};

class AssetBundle : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(AssetBundle, "AssetBundle", NamedObject, 142, false, false)
public:
    enum
    {
        kTransferVersion = 3,
        kDefaultHideFlags = 61
    };
    typedef AssetBundleContainer::const_iterator iterator;
    typedef std::pair<iterator, iterator> range;

    AssetBundle(MemLabelId label, ObjectCreationMode mode);
    ~AssetBundle() override;

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // The entries for a path or, for a request without "/", for the first key (in key order)
    // whose file name (without extension unless the request has one) equals it. Requests
    // are lower-cased and "\" becomes "/".
    range GetPathRange(const std::string& path) const;
    range GetAllAssetsRange() const { return range(m_Container.begin(), m_Container.end()); }
    // Appends the preload run of every entry whose asset is that object; true when any was.
    bool AppendPreloadDataForAsset(int32_t instanceID, dynamic_array<int32_t>& out) const;
    // Container keys, each once (not for streamed-scene bundles).
    void GetAllAssetNames(std::vector<std::string>& out) const;
    // Container keys of a streamed-scene bundle (duplicates kept).
    void GetAllScenePaths(std::vector<std::string>& out) const;
    // The keys' file names without extension, for a streamed-scene bundle.
    void GetSceneNames(std::vector<std::string>& out) const;

    uint32_t m_RuntimeCompatibility = 1;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    AssetBundleContainer m_Container;
    WebStream* m_WebStream = nullptr;
    ArchiveStorageReader* m_ArchiveStorage = nullptr;
    // Set for a bundle loaded from the download cache: its entry stays locked and in use
    // until the bundle is destroyed.
    CacheLock* m_CacheLock = nullptr;
    std::string m_AssetBundleName;
    std::vector<std::string> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(kTransferVersion);
        if (transfer.IsReading())
            m_RuntimeCompatibility = 0;
        if (transfer.IsOldVersion(1))
        {
            // Paths to plain references, and a plain main asset.
            std::vector<std::pair<std::string, PPtr<Object>>> old;
            PPtr<Object> mainAsset;
            transfer.Transfer(old, "m_Container");
            transfer.Transfer(mainAsset, "m_MainAsset");
            m_Container.entries.clear();
            for (const auto& entry : old)
            {
                AssetInfo info;
                info.asset = entry.second;
                m_Container.entries.emplace_back(entry.first, info);
            }
            m_Container.Sort();
            m_MainAsset = AssetInfo();
            m_MainAsset.asset = mainAsset;
            return;
        }
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        if (!transfer.IsOldVersion(2))
            transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
    }
};

// The object as an AssetBundle when its class derives from class 142, else null.
AssetBundle* GetAssetBundleFromObject(Object* object);
// The same after dereferencing the instance ID (loading on demand).
AssetBundle* GetAssetBundleFromPPtr(int32_t instanceID);
