// The scene's navigation settings: loading its data per scene, additive scenes handing theirs
// over, scene unloads, clean-up, and old files that still name the former navigation asset.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/Tests/NavMeshDataSupport.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

using namespace navtest;

namespace
{
// Gives the asset one default grid tile. The first number, 4.0, matches that tile's side: 4 cells
// of 1 unit each.
void OneTile(NavMeshData& data)
{
    data.EditNavMeshParams() = NavMeshParams{4.0f, 2.0f, 0.5f, 0.5f, 0.1f};
    data.EditNavMeshTiles().push_back(TileFromBlob(MakeGridTile(TileOptions())));
}
} // namespace

class NavMeshSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts with a fresh manager and no captured log lines, so surface counts start
        // at zero and a message from an earlier test can't satisfy a later check.
        InitializeNavMeshManager();
        logcapture::Lines().clear();
    }
    void TearDown() override { CleanupNavMeshManager(); }
};

TEST_F(NavMeshSettingsTest, ScenesLoadTheirDataOnceAndUnloadIt)
{
    NavMeshManager* manager = GetNavMeshManager();
    ScopedNavMeshData a, b;
    OneTile(*a);
    OneTile(*b);
    NavMeshSettings* live = NewNavObject<NavMeshSettings>();
    live->LoadSceneNavMeshData(100, PPtr<NavMeshData>(a.data));
    // The repeat must not add a surface. The scene handle is the key here, and GetSceneSurface
    // still answers with the first surface's ID, 1.
    live->LoadSceneNavMeshData(100, PPtr<NavMeshData>(a.data));
    EXPECT_EQ(1, manager->GetSurfaceCount()) << "the same scene loads once";
    EXPECT_EQ(1, live->GetSceneSurface(100));

    // An additive scene's settings hand their data over and lose it.
    NavMeshSettings* additive = NewNavObject<NavMeshSettings>();
    // The additive settings only hold the reference at this point. The surface appears when the
    // live settings take the data for scene 101, and it gets ID 2 because ID 1 is still in use.
    additive->SetNavMeshData(PPtr<NavMeshData>(b.data));
    live->TakeSceneNavMeshData(101, *additive);
    EXPECT_TRUE(additive->GetNavMeshData().IsNull());
    EXPECT_EQ(2, live->GetSceneSurface(101));
    // Settings without data hand over nothing.
    live->TakeSceneNavMeshData(102, *additive);
    EXPECT_EQ(0, live->GetSceneSurface(102));
    // An awake while two settings are alive does nothing.
    EXPECT_EQ(2, NavMeshSettings::GetLiveCount());
    // If this awake loaded anything, the surface count would move from 2. The additive settings
    // are destroyed afterwards, which leaves one live instance for the unload steps below.
    additive->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(2, manager->GetSurfaceCount());
    Object::DestroySingleObject(additive);

    live->OnSceneUnloaded(999); // nothing
    live->OnSceneUnloaded(101);
    EXPECT_EQ(1, manager->GetSurfaceCount());
    EXPECT_EQ(0, live->GetSceneSurface(101));
    // With a data reference set, the settings count as worth writing for a build. The surface of
    // scene 100 is still loaded, so the destruction below has something to clean up.
    live->SetNavMeshData(PPtr<NavMeshData>(a.data));
    EXPECT_TRUE(live->ShouldWriteForBuild());
    Object::DestroySingleObject(live);
    EXPECT_EQ(0, manager->GetSurfaceCount()) << "the settings' clean-up unloads their surfaces";
    EXPECT_EQ(nullptr, manager->GetNavMesh());
    EXPECT_EQ(0, NavMeshSettings::GetLiveCount());
}

TEST_F(NavMeshSettingsTest, AnOldReferenceToTheFormerAssetIsReported)
{
    // The first pass stores no reference and must stay silent; the second stores one and must log.
    // Without the first pass, a message printed on any old file would also pass.
    for (int withReference = 0; withReference < 2; ++withReference)
    {
        NavMeshObsolete* old = NewNavObject<NavMeshObsolete>();
        NavMeshSettings* source = NewNavObject<NavMeshSettings>();
        // The reference is built from the instance ID because the object it names is not a
        // NavMeshData.
        if (withReference)
            source->SetNavMeshData(PPtr<NavMeshData>::FromInstanceID(old->GetInstanceID()));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(streamtest::WriteStreamed(*source, bytes));
        // The stored form of version 1: the same reference under the old name.
        TypeTree tree;
        // The tree describes the bytes just written. Only its version and two strings change
        // below, so the layout still fits the bytes and the reader sees a differently named and
        // typed field of the same size.
        BuildTypeTreeForObject(*source, tree, 0);
        tree.GetNodes()[0].m_Version = 1;
        TypeTreeIterator field = FindByPath(tree.Root(), "m_NavMeshData");
        ASSERT_FALSE(field.IsNull());
        tree.GetNodes()[field.GetNodeIndex()].m_NameStrOffset = tree.InternString("m_NavMesh");
        tree.GetNodes()[field.GetNodeIndex()].m_TypeStrOffset = tree.InternString("PPtr<NavMeshObsolete>");
        NavMeshSettings* target = NewNavObject<NavMeshSettings>();
        // Cleared after the writing, so only what the read logs is checked.
        logcapture::Lines().clear();
        streamtest::ReadSafeBinary(*target, tree.Root(), bytes);
        EXPECT_EQ(withReference != 0,
                  logcapture::Has("NavMesh asset format has changed. Please rebake the NavMesh data."));
        EXPECT_TRUE(target->GetNavMeshData().IsNull()) << "loads without navigation";
        Object::DestroySingleObject(target);
        Object::DestroySingleObject(source);
        Object::DestroySingleObject(old);
    }
}

TEST_F(NavMeshSettingsTest, DependencyCollectionNamesEveryLoadedAsset)
{
    ScopedNavMeshData a, b;
    OneTile(*a);
    OneTile(*b);
    NavMeshManager* manager = GetNavMeshManager();
    ASSERT_NE(0, manager->LoadData(a.data));
    ASSERT_NE(0, manager->LoadData(b.data));
    ASSERT_NE(0, manager->LoadData(a.data)); // the same asset twice is named once
    const std::vector<int32_t> ids = manager->CollectLoadedDataInstanceIDs();
    ASSERT_EQ(2u, ids.size());
    // The IDs come back in ascending order, so the result doesn't depend on the order of loading.
    EXPECT_LT(ids[0], ids[1]);
    NavMeshSettings* settings = NewNavObject<NavMeshSettings>();
    // Serialises the settings with the given flags and returns only the byte count, which is
    // enough to see how many references were added.
    auto written = [&](uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        streamtest::WriteStreamed(*settings, bytes, flags);
        return bytes.size();
    };
    // Each reference is a file ID and a path ID (4 + 8 bytes).
    EXPECT_EQ(written(0) + 2 * 12, written(0x2000000));
    Object::DestroySingleObject(settings);
}
