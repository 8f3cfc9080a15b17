/*
 * Loads and saves the build settings and answers look-ups on them. A load passes through Transfer
 * and then AwakeFromLoad, which rebuilds the level file names and the packed version that Transfer
 * leaves out. Class and script hashes are found by binary search in sorted pairs, while scene
 * names are derived from their paths on every call. Apart from this, a count of live objects keeps
 * one start-up callback registered, which hands the plug-in names of the current settings to the
 * installed loader.
 */
#include "Runtime/Objects/GameManagers/BuildSettings.h"

#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// The class and script hash lists are stored as maps: a sorted sequence of pairs.
template <typename Vector> struct HashMapField
{
    // Refers to the settings' own list, so a read fills that member directly.
    Vector& pairs;
};
} // namespace

template <typename Vector> struct ContainerTraits<HashMapField<Vector>> : ContainerTraits<Vector>
{
};

template <typename Vector> struct SerializeTraits<HashMapField<Vector>>
{
    typedef typename Vector::value_type value_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr size_t kMinimumSerializedSize = 4;
    template <class TransferFunction>
    static void Transfer(HashMapField<Vector>& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data.pairs, 0u);
    }
};

namespace
{
BuildSettings::LoadNativePluginFunction s_LoadNativePlugin = nullptr;
// The preload callback is registered while at least one build settings object lives, once.
int s_LiveBuildSettings = 0;

// The static instance below hands over only the address of Register while static objects are
// constructed; the class itself is registered when the hooks are run.
struct BuildSettingsClassHooks
{
    static void Register() { BuildSettings::RegisterClass(); }
    BuildSettingsClassHooks()
    {
        RegisterInitializeClassCallback(BuildSettings::GetClassIDStatic(), &Register, nullptr, nullptr,
                                        nullptr);
    }
} s_BuildSettingsClassHooks;

// The two little-endian 64-bit halves of a hash.
void HashHalves(const Hash128& hash, uint64_t& first, uint64_t& second)
{
    first = 0;
    second = 0;
    // Counting down makes bytes 7 and 15 the most significant. With bytes[0] = 1, bytes[1] = 2 and
    // the rest zero, first becomes 0x0201, which is 513.
    for (int i = 7; i >= 0; --i)
    {
        first = (first << 8) | hash.bytes[i];
        second = (second << 8) | hash.bytes[i + 8];
    }
}

// The order that GetScriptHash searches by, which is not plain byte order: a hash with only
// bytes[0] = 255 comes before one with only bytes[1] = 1, since 255 < 256.
bool HashLess(const Hash128& a, const Hash128& b)
{
    uint64_t a1, a2, b1, b2;
    HashHalves(a, a1, a2);
    HashHalves(b, b1, b2);
    return a1 != b1 ? a1 < b1 : a2 < b2;
}

// Runs once at start-up, right after the main data's settings were read.
void LoadPreloadedPluginsHook()
{
    BuildSettings::PreloadPlugins();
}
} // namespace

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), enableDynamicBatching(true), isDebugBuild(true),
      usesOnMouseEvents(true), hasClusterRendering(false), m_IntVersion(PackVersionNumber("1.6.0")),
      m_Version("1.6.0")
{
    // The old count is tested here and the new one in the destructor, so only the step from 0 to 1
    // registers and only the step from 1 to 0 unregisters; a second live object changes nothing.
    if (s_LiveBuildSettings++ == 0)
        GlobalCallbacks::Get().didPreloadGlobalManagers.Register(&LoadPreloadedPluginsHook);
}

BuildSettings::~BuildSettings()
{
    if (--s_LiveBuildSettings == 0)
        GlobalCallbacks::Get().didPreloadGlobalManagers.Unregister(&LoadPreloadedPluginsHook);
}

// One function serves reading and writing, which keeps both in the same field order. Moving,
// adding or removing a line changes the stored layout.
template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    // Pads after the four switches so that the string behind them starts on an aligned position.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    HashMapField<ClassHashes> classHashes{runtimeClassHashes};
    transfer.Transfer(classHashes, "runtimeClassHashes");
    HashMapField<ScriptHashes> scriptHashField{scriptHashes};
    transfer.Transfer(scriptHashField, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

// The reference-remapping pass has nothing to visit.
void BuildSettings::VirtualRedirectTransfer(StreamedBinaryWrite<1>& transfer)
{
    Transfer(transfer);
}
void BuildSettings::VirtualRedirectTransfer(SafeBinaryRead& transfer)
{
    TransferObjectRootTolerant(transfer, *this);
}
void BuildSettings::VirtualRedirectTransfer(StreamedBinaryRead<1>& transfer)
{
    Transfer(transfer);
}
void BuildSettings::VirtualRedirectTransfer(ProxyTransfer& transfer)
{
    TransferObjectRootTypeTree(transfer, *this);
}
void BuildSettings::VirtualRedirectTransfer(RemapPPtrTransfer&) {}
void BuildSettings::VirtualRedirectTransfer(StreamedBinaryRead<0>& transfer)
{
    Transfer(transfer);
}
void BuildSettings::VirtualRedirectTransfer(StreamedBinaryWrite<0>& transfer)
{
    Transfer(transfer);
}

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // The copy only gives levels the right length; every element is overwritten below. Three
    // scenes give mainData, level0 and level1.
    levels = scenes;
    if (levels.empty())
    {
        levels.push_back("mainData");
        // An empty scene path is added beside mainData so that both lists keep the same length and
        // the scene count is 1. A repeated awake then takes the other branch with the same result.
        scenes.push_back(std::string());
    }
    else
    {
        levels[0] = "mainData";
        for (size_t i = 1; i < levels.size(); ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "level%d", static_cast<int>(i) - 1);
            levels[i] = name;
        }
    }
    // Replaces the value packed in the constructor, since the version string may have been changed
    // by the load.
    m_IntVersion = PackVersionNumber(m_Version);
}

std::string BuildSettings::GetLevelPathName(int index) const
{
    return index >= 0 && index < GetSceneCount() ? scenes[index] : std::string();
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= GetSceneCount())
        return std::string();
    // Drops the folders and then the extension, so "Scenes/Intro.scene" gives "Intro".
    return RemovePathExtension(GetPathLastComponent(scenes[index].c_str()));
}

std::string BuildSettings::GetLevelFileName(int index) const
{
    // Checked against levels and not the scene count, because levels stays empty until
    // AwakeFromLoad has filled it.
    return index >= 0 && index < static_cast<int>(levels.size()) ? levels[index] : std::string();
}

Hash128 BuildSettings::GetClassHash(int32_t classID) const
{
    // Needs the pairs in ascending class ID order. The search stops at the first ID not below the
    // wanted one, so the equality test afterwards tells a hit from a gap.
    auto found = std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), classID,
                                  [](const std::pair<int32_t, Hash128>& entry, int32_t id)
                                  { return entry.first < id; });
    return found != runtimeClassHashes.end() && found->first == classID ? found->second : Hash128();
}

Hash128 BuildSettings::GetScriptHash(const Hash128& key) const
{
    auto found = std::lower_bound(scriptHashes.begin(), scriptHashes.end(), key,
                                  [](const std::pair<Hash128, Hash128>& entry, const Hash128& k)
                                  { return HashLess(entry.first, k); });
    // A missing key gives a default Hash128, which a caller cannot tell from a stored hash of that
    // value.
    return found != scriptHashes.end() && found->first == key ? found->second : Hash128();
}

void BuildSettings::SetLoadNativePluginFunction(LoadNativePluginFunction function)
{
    s_LoadNativePlugin = function;
}

void BuildSettings::PreloadPlugins()
{
    BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr)
        return;
    for (const std::string& name : settings->preloadedPlugins)
    {
        if (s_LoadNativePlugin == nullptr)
        {
            const std::string message =
                "Native plug-in '" + name + "' is not loaded: this player loads no native plug-ins";
            WarningString(message.c_str());
            continue;
        }
        // The loader's result is not used: a plug-in that fails to load does not stop the ones
        // after it.
        s_LoadNativePlugin(name.c_str());
    }
}

int FindLevelIndexByName(const std::string& name)
{
    BuildSettings* settings = GetBuildSettings();
    if (settings == nullptr)
        return -1;
    // Compares names without folder and extension, so a full path does not match, and of two
    // scenes with the same name in different folders the lower index wins.
    for (int i = 0; i < settings->GetSceneCount(); ++i)
        if (StrICmp(settings->GetLevelName(i).c_str(), name.c_str()) == 0)
            return i;
    return -1;
}
