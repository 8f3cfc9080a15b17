#include "Runtime/AssetBundles/AssetBundleManifest.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

namespace
{
struct AssetBundleManifestClassHooks
{
    static void Register() { AssetBundleManifest::RegisterClass(); }
    AssetBundleManifestClassHooks()
    {
        RegisterInitializeClassCallback(AssetBundleManifest::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_AssetBundleManifestClassHooks;
} // namespace

AssetBundleManifest::AssetBundleManifest(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    SetHideFlagsObjectOnly(61);
}

AssetBundleManifest::~AssetBundleManifest() = default;

int AssetBundleManifest::GetAssetBundleIndex(const std::string& name) const
{
    std::string request = name;
    for (char& c : request)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    for (const auto& entry : m_AssetBundleNames.entries)
        if (entry.second == request)
            return entry.first;
    return -1;
}

void AssetBundleManifest::GetAllAssetBundles(std::vector<std::string>& out) const
{
    out.clear();
    for (const auto& entry : m_AssetBundleNames.entries)
        out.push_back(entry.second);
    std::sort(out.begin(), out.end());
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(std::vector<std::string>& out)
{
    out.clear();
    for (int32_t index : m_AssetBundlesWithVariant.values)
        out.push_back(m_AssetBundleNames[index]);
    std::sort(out.begin(), out.end());
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const std::string& name)
{
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
    {
        WarningString(
            Format("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.", name.c_str())
                .c_str());
        return Hash128();
    }
    return m_AssetBundleInfos[index].AssetBundleHash;
}

void AssetBundleManifest::GetDirectDependencies(const std::string& name, std::vector<std::string>& out)
{
    out.clear();
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    const std::vector<int32_t> dependencies = m_AssetBundleInfos[index].AssetBundleDependencies.values;
    for (int32_t dependency : dependencies)
        out.push_back(m_AssetBundleNames[dependency]);
    std::sort(out.begin(), out.end());
}

void AssetBundleManifest::CollectDependencies(int32_t index, std::set<int32_t>& found) const
{
    const AssetBundleInfo* info = m_AssetBundleInfos.Find(index);
    if (info == nullptr)
        return;
    for (int32_t dependency : info->AssetBundleDependencies.values)
        if (found.insert(dependency).second)
            CollectDependencies(dependency, found);
}

void AssetBundleManifest::GetAllDependencies(const std::string& name, std::vector<std::string>& out)
{
    out.clear();
    const int index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    std::set<int32_t> found;
    CollectDependencies(index, found);
    for (int32_t dependency : found)
        out.push_back(m_AssetBundleNames[dependency]);
    std::sort(out.begin(), out.end());
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AssetBundleManifest)
