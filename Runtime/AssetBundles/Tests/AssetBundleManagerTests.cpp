// The asset-bundle registry: names replaced and removed, levels kept by the first bundle,
// level paths, archive folders of first file names, and the preload order.

#include "Runtime/AssetBundles/AssetBundleManager.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// The captured entries as "type:text".
std::vector<std::string> Logged(const logcapture::ScopedCapture& log)
{
    std::vector<std::string> lines;
    for (const logcapture::Entry& entry : log.Entries())
        lines.push_back(std::to_string(int(entry.type)) + ":" + entry.message);
    return lines;
}

// The registry only compares bundle pointers: distinct addresses stand for bundles.
AssetBundle* Bundle(int n)
{
    static char storage[8];
    return reinterpret_cast<AssetBundle*>(&storage[n]);
}

AssetBundleRegistration Registration(const std::string& name, std::vector<std::string> scenes,
                                     const std::string& firstFile)
{
    AssetBundleRegistration registration;
    registration.assetBundleName = name;
    registration.sceneNames = std::move(scenes);
    registration.firstFileName = firstFile;
    return registration;
}
} // namespace

TEST(AssetBundleManager, ArchiveFolderOfTheFirstFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"CAB-0123abcd", "archive:/CAB-0123abcd/"},
        {"CustomAssetBundle-1", "archive:/CustomAssetBundle-1/"},
        {"BuildPlayer-Level1", "archive:/BuildPlayer-Level1/"},
        {"BuildPlayer-Level1.sharedAssets", "archive:/BuildPlayer-Level1/"},
        {"BuildPlayer/sub/BuildPlayer-Menu.assets", "archive:/BuildPlayer-Menu/"},
        {"other", "archive:/"},
        {"", "archive:/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAssetBundleArchivePath(c.first), c.second) << c.first;
}

TEST(AssetBundleManager, LevelsNamesAndTheirRemoval)
{
    AssetBundleManager registry;
    logcapture::ScopedCapture log;
    registry.RegisterAssetBundle(Bundle(0), Registration("", {"Level1"}, "BuildPlayer-Level1"));
    EXPECT_TRUE(Logged(log).empty());
    registry.RegisterAssetBundle(Bundle(1), Registration("textures", {"Level1", "Level2"}, "CAB-one"));
    ASSERT_EQ(Logged(log).size(), 1u);
    EXPECT_NE(Logged(log)[0].find(std::to_string(int(LogType_Warning)) +
                                  ":Level 'Level1' is already registered with another AssetBundle"),
              std::string::npos)
        << Logged(log)[0];
    registry.RegisterAssetBundle(Bundle(2), Registration("sounds", {}, "CAB-two"));

    // The first bundle keeps the level; a bundle without a name has no name entry.
    EXPECT_EQ(registry.GetLevelPath("Level1"), "archive:/BuildPlayer-Level1/BuildPlayer-Level1");
    EXPECT_EQ(registry.GetLevelPath("Level2"), "archive:/CAB-one/BuildPlayer-Level2");
    EXPECT_EQ(registry.GetLevelPath("Level3"), "");
    EXPECT_EQ(registry.FindBundleByName("textures"), Bundle(1));
    EXPECT_EQ(registry.FindBundleByName("sounds"), Bundle(2));
    EXPECT_EQ(registry.FindBundleByName(""), nullptr);
    EXPECT_EQ(registry.GetNameCount(), 2u);

    // A second bundle of the same name takes the name over; unregistering either removes it.
    registry.RegisterAssetBundle(Bundle(3), Registration("sounds", {}, "CAB-three"));
    EXPECT_EQ(registry.FindBundleByName("sounds"), Bundle(3));
    registry.UnregisterAssetBundle(Bundle(2));
    EXPECT_EQ(registry.FindBundleByName("sounds"), nullptr);

    // Unregistering removes only the levels that point to the bundle.
    registry.UnregisterAssetBundle(Bundle(1));
    EXPECT_EQ(registry.GetLevelPath("Level1"), "archive:/BuildPlayer-Level1/BuildPlayer-Level1");
    EXPECT_EQ(registry.GetLevelPath("Level2"), "");
    registry.UnregisterAssetBundle(Bundle(0));
    EXPECT_EQ(registry.GetLevelPath("Level1"), "");
    // A bundle whose first file gives no folder still gets "archive:/" joined with the level.
    registry.RegisterAssetBundle(Bundle(4), Registration("", {"Plain"}, ""));
    EXPECT_EQ(registry.GetLevelPath("Plain"), "archive:/BuildPlayer-Plain");
    registry.UnregisterAssetBundle(Bundle(4));
    registry.UnregisterAssetBundle(Bundle(3));
    EXPECT_EQ(registry.GetNameCount(), 0u);
    EXPECT_EQ(registry.GetLevelCount(), 0u);
}

TEST(AssetBundleManager, TheGlobalRegistryIsOne)
{
    EXPECT_EQ(&GetAssetBundleRegistry(), &GetAssetBundleRegistry());
}

TEST(AssetBundleManager, PreloadDataKeepsDuplicatesWithoutDependenciesAndDropsThemWith)
{
    AssetBundleManager registry;
    // Objects of no file: all sort the same, the IDs of no file keep their given order.
    dynamic_array<int32_t> ids;
    for (int32_t id : {5, 3, 5})
        ids.push_back(id);
    registry.CollectPreloadData({}, ids, false);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()).size(), 3u);

    dynamic_array<int32_t> withDependencies;
    for (int32_t id : {5, 3, 5})
        withDependencies.push_back(id);
    registry.CollectPreloadData({"unloaded-bundle"}, withDependencies, false);
    EXPECT_EQ(std::vector<int32_t>(withDependencies.begin(), withDependencies.end()),
              (std::vector<int32_t>{3, 5}));

    // Only script objects stay with scriptsOnly: unknown objects are none.
    registry.CollectPreloadData({}, ids, true);
    EXPECT_TRUE(ids.empty());
}

namespace
{
// A file whose objects have the given (local identifier, class) pairs, in ascending order.
void WriteFile(const std::string& path, const std::vector<std::pair<int64_t, int16_t>>& objects)
{
    sfwriter::WriterDescription description;
    description.typeTreesEnabled = false;
    for (int16_t classID : {int16_t(1), int16_t(115)})
    {
        sfwriter::WriterType type;
        type.typeID = classID;
        description.types.push_back(type);
    }
    for (const auto& object : objects)
    {
        sfwriter::WriterObject written;
        written.localID = object.first;
        written.typeID = object.second;
        written.classID = object.second;
        written.data.assign(8, 0);
        description.objects.push_back(written);
    }
    ASSERT_TRUE(sfwriter::WriteSerializedFileToPath(path, description));
}
} // namespace

TEST(AssetBundleManager, PreloadOrderIsScriptsFirstThenFileThenLocalIdentifier)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zelva-preload-order-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string first = (folder / "first").string(), second = (folder / "second").string();
    WriteFile(first, {{1, 1}, {2, 115}, {3, 1}});
    WriteFile(second, {{1, 115}, {7, 1}});

    PersistentManager manager;
    PersistentManager* previous = SetPersistentManager(&manager);
    // The first file is known first, so it has the lower file index.
    const int32_t a1 = manager.InstanceIDFromPathAndLocalID(first, 1);
    const int32_t a2 = manager.InstanceIDFromPathAndLocalID(first, 2);
    const int32_t a3 = manager.InstanceIDFromPathAndLocalID(first, 3);
    const int32_t b1 = manager.InstanceIDFromPathAndLocalID(second, 1);
    const int32_t b7 = manager.InstanceIDFromPathAndLocalID(second, 7);
    ASSERT_EQ(manager.GetClassIDFromInstanceID(a2), 115);

    AssetBundleManager registry;
    auto collect =
        [&](const std::vector<std::string>& dependencies, std::vector<int32_t> given, bool scriptsOnly)
    {
        dynamic_array<int32_t> ids;
        for (int32_t id : given)
            ids.push_back(id);
        registry.CollectPreloadData(dependencies, ids, scriptsOnly);
        return std::vector<int32_t>(ids.begin(), ids.end());
    };
    EXPECT_EQ(collect({}, {b7, a3, b1, a1, a2, a3}, false), (std::vector<int32_t>{a2, b1, a1, a3, a3, b7}));
    EXPECT_EQ(collect({"dependency"}, {b7, a3, b1, a1, a2, a3}, false),
              (std::vector<int32_t>{a2, b1, a1, a3, b7}));
    EXPECT_EQ(collect({}, {b7, b1, a3, a2}, true), (std::vector<int32_t>{a2, b1}));
    EXPECT_EQ(collect({"dependency"}, {b1, a2, b1}, true), (std::vector<int32_t>{a2, b1}));

    SetPersistentManager(previous);
    std::filesystem::remove_all(folder);
}
