#pragma once
// AssetBundleManifest (class 290): the asset a bundle build writes beside its bundles. It
// lists every bundle name, the bundles with variants, and per bundle its content hash and
// the bundles it depends on directly. Scripts ask it which bundles exist and which must be
// loaded before another; nothing in the engine loads dependencies from it by itself.

#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/SerializedFile.h" // Hash128's transfer

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Indices kept as a vector, serialized as a "set".
struct AssetBundleIndexSet
{
    std::vector<int32_t> values;
};
template <> struct SerializeTraits<AssetBundleIndexSet>
{
    typedef int32_t value_type;
    static const char* GetTypeString() { return "set"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(AssetBundleIndexSet& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.values, 0u);
    }
};

// (key, value) pairs in ascending key order, searched by binary search; serialized as a "map".
template <typename Value> struct AssetBundleIndexMap
{
    typedef std::pair<int32_t, Value> Entry;
    std::vector<Entry> entries;

    const Value* Find(int32_t key) const
    {
        auto at = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const Entry& entry, int32_t k) { return entry.first < k; });
        return at != entries.end() && at->first == key ? &at->second : nullptr;
    }
    // Inserts a default value at the sorted place when the key is missing.
    Value& operator[](int32_t key)
    {
        auto at = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const Entry& entry, int32_t k) { return entry.first < k; });
        if (at == entries.end() || at->first != key)
            at = entries.insert(at, Entry(key, Value()));
        return at->second;
    }
};
template <typename Value> struct SerializeTraits<AssetBundleIndexMap<Value>>
{
    typedef typename AssetBundleIndexMap<Value>::Entry value_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(AssetBundleIndexMap<Value>& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.entries, 0u);
    }
};

struct AssetBundleInfo
{
    Hash128 AssetBundleHash;
    AssetBundleIndexSet AssetBundleDependencies;

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(AssetBundleHash, "AssetBundleHash");
        transfer.Transfer(AssetBundleDependencies, "AssetBundleDependencies");
    }
};

class AssetBundleManifest : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(AssetBundleManifest, "AssetBundleManifest", NamedObject, 290, false, false)
public:
    AssetBundleManifest(MemLabelId label, ObjectCreationMode mode);
    ~AssetBundleManifest() override;

    // The index of the name (lower-cased, "\" made "/"), or -1.
    int GetAssetBundleIndex(const std::string& name) const;
    void GetAllAssetBundles(std::vector<std::string>& out) const;
    void GetAllAssetBundlesWithVariant(std::vector<std::string>& out);
    // The bundle's hash; all zero with the warning "AssetBundle with name \"%s\" doesn't exist in
    // the AssetBundleManifest." for a name that is not listed.
    Hash128 GetAssetBundleHash(const std::string& name);
    void GetDirectDependencies(const std::string& name, std::vector<std::string>& out);
    void GetAllDependencies(const std::string& name, std::vector<std::string>& out);

    AssetBundleIndexMap<AssetBundleInfo> m_AssetBundleInfos;
    AssetBundleIndexMap<std::string> m_AssetBundleNames;
    AssetBundleIndexSet m_AssetBundlesWithVariant;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if (transfer.IsRemapPPtrTransfer())
            return;
        transfer.Transfer(m_AssetBundleNames, "AssetBundleNames");
        transfer.Transfer(m_AssetBundlesWithVariant, "AssetBundlesWithVariant");
        transfer.Transfer(m_AssetBundleInfos, "AssetBundleInfos");
    }

private:
    void CollectDependencies(int32_t index, std::set<int32_t>& found) const;
};
