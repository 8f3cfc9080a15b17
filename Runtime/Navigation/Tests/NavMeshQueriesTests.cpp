// The manager's queries: ray casts, walls, sampling, whole paths, corners, triangulation.

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/NavMeshDataSupport.h"
#include "Runtime/Navigation/Tests/NavMeshTestBlobs.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace navtest;

class NavMeshQueriesTest : public ::testing::Test
{
protected:
    // Two islands, x 0..4 and 8..12 (the middle tile's cells left out), z 0..4.
    void SetUp() override
    {
        InitializeNavMeshManager();
        manager = GetNavMeshManager();
        data->EditNavMeshParams() = NavMeshParams{4.0f, 2.0f, 0.5f, 0.5f, 0.1f};
        for (int x = 0; x < 3; ++x)
        {
            TileOptions o{x, 0};
            o.hasHole = true;
            o.holeMinX = 4.0f;
            o.holeMaxX = 8.0f;
            o.holeMinZ = -1.0f;
            o.holeMaxZ = 5.0f;
            Blob b = MakeGridTile(o);
            if (b.header()->polyCount == 0)
                continue;
            data->EditNavMeshTiles().push_back(TileFromBlob(b));
        }
        ASSERT_EQ(1, manager->LoadData(data.data));
    }
    void TearDown() override { CleanupNavMeshManager(); }
    NavMeshManager* manager = nullptr;
    ScopedNavMeshData data;
    dtQueryFilter filter = AllAreas();
};

TEST_F(NavMeshQueriesTest, RaysWallsAndSampling)
{
    NavQueryHit hit;
    // A clear ray: false, the target on the surface, its distance.
    EXPECT_FALSE(manager->Raycast(hit, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0.3f, 3.5f), filter));
    EXPECT_EQ(Vector3f(3.5f, 0, 3.5f), hit.position);
    EXPECT_NEAR(std::sqrt(18.0f), hit.distance, 1e-5f);
    EXPECT_EQ(1, hit.mask);
    // Into the gap: true, stopped at the island's edge x = 4.
    EXPECT_TRUE(manager->Raycast(hit, Vector3f(0.5f, 0, 2.0f), Vector3f(10.0f, 0, 2.0f), filter));
    EXPECT_NEAR(4.0f, hit.position.x, 1e-4f);
    EXPECT_NEAR(1.0f, std::fabs(hit.normal.x), 1e-5f);
    // Off the mesh: the failure record.
    EXPECT_FALSE(manager->Raycast(hit, Vector3f(6.0f, 0, 2.0f), Vector3f(7.0f, 0, 2.0f), filter));
    EXPECT_EQ(Vector3f::infinityVec, hit.position);
    EXPECT_EQ(0, hit.hit);

    ASSERT_TRUE(manager->FindClosestEdge(hit, Vector3f(3.7f, 0, 2.0f), filter));
    EXPECT_NEAR(0.3f, hit.distance, 1e-5f);
    EXPECT_EQ(1, hit.mask);

    ASSERT_TRUE(manager->SamplePosition(hit, Vector3f(4.5f, 0, 2.0f), filter, 1.0f));
    EXPECT_NEAR(4.0f, hit.position.x, 1e-5f);
    EXPECT_NEAR(0.5f, hit.distance, 1e-5f);
    // Within the box but farther than maxDistance (diagonally): fails.
    EXPECT_FALSE(manager->SamplePosition(hit, Vector3f(4.6f, 0.6f, 2.0f), filter, 0.65f));
    EXPECT_EQ(0, hit.hit);
}

TEST_F(NavMeshQueriesTest, PathsCornersAndTriangles)
{
    NavMeshPath path;
    EXPECT_EQ(2, path.status);
    // Within the island: complete.
    const int n = manager->CalculatePath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 3.5f), filter);
    EXPECT_GT(n, 0);
    EXPECT_EQ(0, path.status);
    Vector3f corners[8];
    EXPECT_EQ(0, manager->CalculatePathCorners(corners, 1, path));
    EXPECT_EQ(2, manager->CalculatePathCorners(corners, 8, path));
    // Into the other island: partial, ending at the nearest reachable point.
    ASSERT_GT(manager->CalculatePath(path, Vector3f(0.5f, 0, 2.0f), Vector3f(10.5f, 0, 2.0f), filter), 0);
    EXPECT_EQ(1, path.status);
    EXPECT_NEAR(4.0f, path.target.x, 1e-4f);
    EXPECT_NEAR(2.0f, path.target.z, 1e-4f);
    // Not finite, or no polygon at the target: 0 and the path untouched.
    const NavMeshPath before = path;
    EXPECT_EQ(0, manager->CalculatePath(path, Vector3f(NAN, 0, 0), Vector3f(1, 0, 1), filter));
    EXPECT_EQ(0, manager->CalculatePath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(6.0f, 0, 2.0f), filter));
    EXPECT_EQ(before.status, path.status);
    EXPECT_EQ(before.polygons.size(), path.polygons.size());

    NavMeshTriangulation tri;
    manager->Triangulate(tri);
    // 2 islands x 16 quads: 4 vertices and 2 triangles each.
    EXPECT_EQ(32u * 4, tri.vertices.size());
    EXPECT_EQ(32u * 6, tri.indices.size());
    EXPECT_EQ(32u * 2, tri.areas.size());
}
