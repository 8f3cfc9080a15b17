// The navigation runtime manager: loading assets as surfaces, compatibility, tile failures,
// unloading, baked off-mesh links, crowd presets, settings and the frame hooks.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/Tests/NavMeshDataSupport.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <string>

using namespace navtest;

namespace
{
void FillAsset(NavMeshData& data, int tilesX, float walkableRadius = 0.5f)
{
    data.EditNavMeshParams() = NavMeshParams{4.0f, 2.0f, walkableRadius, 0.5f, 0.1f};
    for (int i = 0; i < tilesX; ++i)
    {
        TileOptions o{i, 0};
        data.EditNavMeshTiles().push_back(TileFromBlob(MakeGridTile(o)));
    }
}

int CountLines(const std::string& text)
{
    int n = 0;
    for (const std::string& line : logcapture::Lines())
        n += line.find(text) != std::string::npos;
    return n;
}

int TileCount(const dtNavMesh* mesh)
{
    int n = 0;
    for (int i = 0; i < mesh->getMaxTiles(); ++i)
        n += mesh->getTile(i)->header != nullptr;
    return n;
}
} // namespace

class NavMeshManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeNavMeshManager();
        manager = GetNavMeshManager();
        logcapture::Lines().clear();
    }
    void TearDown() override { CleanupNavMeshManager(); }
    NavMeshManager* manager = nullptr;
};

TEST_F(NavMeshManagerTest, TheHooksAreInstalledAndRemoved)
{
    ASSERT_NE(nullptr, manager);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks[kPlayerLoopNavMeshPreUpdate]);
    EXPECT_NE(nullptr, gPlayerLoopCallbacks[kPlayerLoopNavMeshPostUpdate]);
    // Without a mesh the hooks do nothing.
    gPlayerLoopCallbacks[kPlayerLoopNavMeshPreUpdate]();
    gPlayerLoopCallbacks[kPlayerLoopNavMeshPostUpdate]();
    CleanupNavMeshManager();
    EXPECT_EQ(nullptr, GetNavMeshManager());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks[kPlayerLoopNavMeshPreUpdate]);
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks[kPlayerLoopNavMeshPostUpdate]);
    InitializeNavMeshManager();
    manager = GetNavMeshManager();
}

TEST_F(NavMeshManagerTest, LoadingBuildsTheMeshAndTheCrowdPresets)
{
    ScopedNavMeshData data;
    FillAsset(*data, 2);
    EXPECT_EQ(1, manager->LoadData(data.data));
    ASSERT_NE(nullptr, manager->GetNavMesh());
    EXPECT_EQ(2, TileCount(manager->GetNavMesh()));
    EXPECT_EQ(Vector3f(0.5f, 2.0f, 0.5f), manager->GetQueryExtents());
    EXPECT_FLOAT_EQ(0.5f * 1.05f, manager->GetHeightMeshQuery()->GetVerticalRange());
    ASSERT_NE(nullptr, manager->GetCrowd());
    const uint8_t expected[5][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 5; ++i)
    {
        const dtObstacleAvoidanceParams& p = manager->GetCrowd()->getObstacleAvoidanceParams(i);
        EXPECT_EQ(expected[i][0], p.adaptiveDivs) << i;
        EXPECT_EQ(expected[i][1], p.adaptiveRings) << i;
        EXPECT_EQ(expected[i][2], p.adaptiveDepth) << i;
        EXPECT_EQ(0.7f, p.velBias);
    }
    EXPECT_EQ(Vector3f(10, 7.5f, 10), manager->GetCrowd()->getQueryExtents());
    EXPECT_TRUE(logcapture::Lines().empty());

    // A second data whose walkable radius differs by 0.001: refused, the first stays.
    ScopedNavMeshData other;
    FillAsset(*other, 1, 0.501f);
    EXPECT_EQ(0, manager->LoadData(other.data));
    EXPECT_EQ(
        1, CountLines(
               "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings."));
    EXPECT_EQ(1, manager->GetSurfaceCount());
    // A cell size difference alone loads (same cells: another surface ID may share them).
    ScopedNavMeshData same;
    FillAsset(*same, 1);
    same->EditNavMeshParams().cellSize = 0.2f;
    EXPECT_EQ(2, manager->LoadData(same.data));
    EXPECT_EQ(3, TileCount(manager->GetNavMesh()));

    // Unloading by asset, then the last surface: the manager is empty, settings reset.
    manager->SetPathfindingIterationsPerFrame(7);
    manager->SetAvoidancePredictionTime(-1.0f);
    EXPECT_EQ(0.0f, manager->GetAvoidancePredictionTime());
    EXPECT_EQ(7, manager->GetCrowd()->getPathIterationBudget());
    manager->UnloadData(same.data);
    EXPECT_EQ(2, TileCount(manager->GetNavMesh()));
    manager->UnloadSurface(1);
    EXPECT_EQ(nullptr, manager->GetNavMesh());
    EXPECT_EQ(100, manager->GetPathfindingIterationsPerFrame());
    EXPECT_EQ(2.0f, manager->GetAvoidancePredictionTime());
    // Surface IDs count from 1 again.
    EXPECT_EQ(1, manager->LoadData(data.data));
}

TEST_F(NavMeshManagerTest, TileFailuresAndEmptyDataAreReported)
{
    // Zero tiles: nothing, no message.
    ScopedNavMeshData empty;
    EXPECT_EQ(0, manager->LoadData(empty.data));
    EXPECT_TRUE(logcapture::Lines().empty());
    EXPECT_EQ(nullptr, manager->GetNavMesh());

    // A tile one byte short as the first data: the tile message, the manager stays empty.
    ScopedNavMeshData shortTile;
    FillAsset(*shortTile, 1);
    shortTile->EditNavMeshTiles()[0].m_MeshData.pop_back();
    EXPECT_EQ(0, manager->LoadData(shortTile.data));
    EXPECT_EQ(1, CountLines("Loading NavMesh tile #0 failed. Error code: 80000000"));
    EXPECT_EQ(nullptr, manager->GetNavMesh());

    // A wrong magic as the third tile of an additional data: the format message once, and its
    // first two tiles are taken out again; the first data stays.
    ScopedNavMeshData first, bad;
    FillAsset(*first, 1);
    ASSERT_EQ(1, manager->LoadData(first.data));
    FillAsset(*bad, 4);
    bad->EditNavMeshTiles().erase(bad->EditNavMeshTiles().begin());
    reinterpret_cast<dtMeshHeader*>(bad->EditNavMeshTiles()[2].m_MeshData.data())->magic = 0x12345678u;
    logcapture::Lines().clear();
    EXPECT_EQ(0, manager->LoadData(bad.data));
    EXPECT_EQ(1, CountLines("Loading NavMesh failed - wrong format. Please rebake the NavMesh."));
    EXPECT_EQ(1, manager->GetSurfaceCount());
    EXPECT_EQ(1, TileCount(manager->GetNavMesh()));
    // The same blob in the first data loaded leaves the manager empty.
    manager->Cleanup();
    EXPECT_EQ(0, manager->LoadData(bad.data));
    EXPECT_EQ(nullptr, manager->GetNavMesh());
}

TEST_F(NavMeshManagerTest, BakedLinksAndScriptLinksBecomeConnections)
{
    ScopedNavMeshData data;
    FillAsset(*data, 2);
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(0.5f, 0, 0.5f);
    link.m_End = Vector3f(6.5f, 0, 2.5f);
    link.m_Radius = 0.4f;
    link.m_Area = 5;
    link.m_LinkType = 3;
    data->EditOffMeshLinks().push_back(link);
    link.m_Area = 40; // past the 32 areas: refused
    data->EditOffMeshLinks().push_back(link);
    ASSERT_EQ(1, manager->LoadData(data.data));
    EXPECT_EQ(1, CountLines("Off-mesh link with area 40 ignored"));
    const dtNavMesh* mesh = manager->GetNavMesh();
    int found = 0;
    // The baked link is reachable from the start polygon's links.
    dtPolyRef linkRef = 0;
    dtPolyRef start = 0;
    dtQueryFilter f = AllAreas();
    manager->GetNavMeshQuery()->findNearestPoly(Vector3f(0.5f, 0, 0.5f), Vector3f(0.1f, 1, 0.1f), &f, &start,
                                                nullptr);
    for (const dtLink* l = mesh->getFirstLink(start); l != nullptr; l = mesh->getLink(l->next))
        if (mesh->getOffMeshConnectionByRef(l->ref) != nullptr)
        {
            linkRef = l->ref;
            ++found;
        }
    ASSERT_EQ(1, found);
    EXPECT_EQ(32u, mesh->getPolyFlags(linkRef));
    EXPECT_EQ(5, mesh->getPolyArea(linkRef));
    EXPECT_EQ(3, mesh->getOffMeshConnectionByRef(linkRef)->linkType);

    // A script link: radius of the bake, flags from the area; switching it off and on.
    const dtPolyRef ref =
        manager->AddOffMeshConnection(Vector3f(1.5f, 0, 1.5f), Vector3f(5.5f, 0, 1.5f), 77, true, 2);
    ASSERT_NE(0u, ref);
    Vector3f s, e;
    float r = 0;
    ASSERT_TRUE(manager->GetOffMeshConnection(ref, s, e, r));
    EXPECT_EQ(Vector3f(1.5f, 0, 1.5f), s);
    EXPECT_EQ(0.5f, r);
    EXPECT_EQ(4u, mesh->getPolyFlags(ref));
    manager->SetOffMeshConnectionActive(ref, false);
    EXPECT_EQ(0u, mesh->getPolyFlags(ref));
    manager->SetOffMeshConnectionActive(ref, true);
    EXPECT_EQ(4u, mesh->getPolyFlags(ref));
    EXPECT_FALSE(manager->IsOffMeshConnectionOccupied(ref));
    manager->RemoveOffMeshConnection(ref);
    EXPECT_FALSE(manager->GetOffMeshConnection(ref, s, e, r));

    // Unloading removes the baked link with the tiles.
    manager->UnloadSurface(1);
    EXPECT_EQ(0u, manager->AddOffMeshConnection(s, e, 1, false, 0)) << "no mesh";
}

TEST_F(NavMeshManagerTest, CarvingSupportFindsAndRestoresBakedTiles)
{
    ScopedNavMeshData data;
    FillAsset(*data, 2);
    ASSERT_EQ(1, manager->LoadData(data.data));
    std::vector<NavMeshTileBounds> bounds;
    manager->CollectBakedTileBounds(bounds);
    ASSERT_EQ(2u, bounds.size());
    EXPECT_EQ(1, bounds[1].x);
    EXPECT_EQ(1, bounds[1].surfaceID);
    EXPECT_EQ(&data->GetNavMeshTiles()[1], manager->FindBakedTile(1, 1, 0));
    EXPECT_EQ(nullptr, manager->FindBakedTile(1, 5, 0));
    EXPECT_EQ(nullptr, manager->FindBakedTile(2, 1, 0));
    manager->RemoveTileAt(1, 1, 0);
    EXPECT_EQ(1, TileCount(manager->GetNavMesh()));
    manager->RestoreBakedTile(1, 1, 0);
    EXPECT_EQ(2, TileCount(manager->GetNavMesh()));
    manager->RestoreBakedTile(1, 1, 0); // the same blob already in place: nothing
    EXPECT_EQ(2, TileCount(manager->GetNavMesh()));
    // A refused carved blob is freed here (no leak under the memory checker).
    unsigned char* junk = static_cast<unsigned char*>(dtAlloc(40));
    memset(junk, 0, 40);
    manager->AddCarvedTile(junk, 40, 1);
    EXPECT_EQ(2, TileCount(manager->GetNavMesh()));
}

TEST_F(NavMeshManagerTest, TheAssetsCleanupUnloadsEverySurfaceBuiltFromIt)
{
    NavMeshData* data = NewNavMeshData();
    FillAsset(*data, 1);
    ASSERT_EQ(1, manager->LoadData(data));
    ScopedNavMeshData other;
    FillAsset(*other, 1);
    other->EditNavMeshTiles()[0].m_MeshData.clear();
    FillAsset(*other, 1);
    ASSERT_EQ(2, manager->LoadData(other.data));
    EXPECT_EQ(3, manager->LoadData(data));
    data->MainThreadCleanup();
    EXPECT_EQ(1, manager->GetSurfaceCount());
    EXPECT_TRUE(manager->HasSurface(2));
    Object::DestroySingleObject(data);
}

TEST(NavMeshManagerJobs, WriteBackJobsSplitTheAgentsEvenly)
{
    int sizes[16];
    ASSERT_EQ(3, CalculateAgentWriteBackJobs(25, sizes));
    EXPECT_EQ((std::vector<int>{8, 8, 9}), std::vector<int>(sizes, sizes + 3));
    ASSERT_EQ(16, CalculateAgentWriteBackJobs(200, sizes));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(sizes[i] == 12 || sizes[i] == 13) << i;
    EXPECT_EQ(1, CalculateAgentWriteBackJobs(0, sizes));
    EXPECT_EQ(0, sizes[0]);
}
