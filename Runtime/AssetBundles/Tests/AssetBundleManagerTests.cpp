// The asset-bundle registry: names replaced and removed, levels kept by the first bundle,
// level paths, archive folders of first file names, and the preload order.

#include "Runtime/AssetBundles/AssetBundleManager.h"

#include <gtest/gtest.h>

namespace
{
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
    registry.RegisterAssetBundle(Bundle(0), Registration("", {"Level1"}, "BuildPlayer-Level1"));
    registry.RegisterAssetBundle(Bundle(1), Registration("textures", {"Level1", "Level2"}, "CAB-one"));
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
