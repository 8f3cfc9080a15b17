#pragma once
// The build settings: the ordered scene list of the build with the file each scene lives in,
// the native plug-ins to load at start, build switches, the engine version that produced the
// data, the hashes asset bundles are checked against and the preferred renderers. A global
// game manager in context slot 10. Main thread only.

#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class BuildSettings : public GlobalGameManager
{
    ZELVA_DECLARE_OBJECT_CLASS(BuildSettings, "BuildSettings", GlobalGameManager, 141, false, false)
public:
    enum
    {
        kSerializedVersion = 2
    };

    typedef std::vector<std::pair<int32_t, Hash128>> ClassHashes;
    typedef std::vector<std::pair<Hash128, Hash128>> ScriptHashes;

    BuildSettings(MemLabelId label, ObjectCreationMode mode);
    ~BuildSettings() override;
    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Derives the level file names ("mainData", "level%d") and the packed version.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    int GetSceneCount() const { return static_cast<int>(scenes.size()); }
    std::string GetLevelPathName(int index) const;
    std::string GetLevelName(int index) const;
    // The file of a scene: "" outside the list.
    std::string GetLevelFileName(int index) const;
    Hash128 GetClassHash(int32_t classID) const;
    Hash128 GetScriptHash(const Hash128& key) const;
    uint32_t GetPackedVersion() const { return m_IntVersion; }

    // Loads the preloaded native plug-ins; raised once the global managers are preloaded.
    static void PreloadPlugins();
    // The plug-in loader: (name) → loaded. Unset: plug-ins are not loaded (logged once each).
    typedef bool (*LoadNativePluginFunction)(const char* name);
    static void SetLoadNativePluginFunction(LoadNativePluginFunction function);

    std::vector<std::string> scenes;
    std::vector<std::string> levels; // derived, not serialized
    std::vector<std::string> preloadedPlugins;
    ClassHashes runtimeClassHashes;
    ScriptHashes scriptHashes;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    std::string m_AuthToken;
    uint32_t m_IntVersion; // derived, not serialized
    std::string m_Version;
    std::vector<int32_t> m_GraphicsAPIs;
};

// The first scene whose name equals the given one without case; -1 when none.
int FindLevelIndexByName(const std::string& name);
