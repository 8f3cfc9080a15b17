// The corridor an agent follows and the queue that searches long paths in slices.

#include "Runtime/Navigation/PathCorridor.h"
#include "Runtime/Navigation/PathQueue.h"
#include "Runtime/Navigation/Tests/NavGridFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace navtest;

class PathCorridorTest : public NavGridTest
{
};

TEST_F(PathCorridorTest, ResetInvalidateAndGrowth)
{
    makeGrid(2, 1);
    dtPathCorridor c;
    ASSERT_TRUE(c.init(mesh.get(), 32));
    EXPECT_EQ(1, c.getFlags());
    EXPECT_FALSE(c.isStale());
    const dtPolyRef start = polyAt(Vector3f(0.5f, 0, 0.5f));
    c.reset(start, Vector3f(0.5f, 0, 0.5f));
    EXPECT_EQ(start, c.getFirstPoly());
    // Reference 0: pos and target stay, the corridor is invalid.
    c.reset(0, Vector3f(3, 0, 3));
    EXPECT_EQ(Vector3f(0.5f, 0, 0.5f), c.getPos());
    EXPECT_EQ(Vector3f(0.5f, 0, 0.5f), c.getTarget());
    EXPECT_EQ(0, c.getFlags());
    EXPECT_EQ(1, c.getPathCount());

    // 40 polygons on a capacity of 32 grow it to 64 (any references will do for the copy).
    std::vector<dtPolyRef> polys(40, start);
    EXPECT_TRUE(dtStatusSucceed(c.setCorridor(Vector3f(0.5f, 0, 0.5f), query, polys.data(), 40, true)));
    EXPECT_EQ(64, c.getMaxPath());
    EXPECT_EQ(40, c.getPathCount());
    EXPECT_EQ(1 | 2, c.getFlags());
    // Stale marks and the last-polygon target move.
    EXPECT_TRUE(c.moveTargetInLastPoly(start, Vector3f(0.6f, 0, 0.6f)));
    c.setStale(true);
    EXPECT_TRUE(c.isStale());
    EXPECT_FALSE(c.moveTargetInLastPoly(start, Vector3f(0.7f, 0, 0.7f)));
    EXPECT_EQ(Vector3f(0.6f, 0, 0.6f), c.getTarget());
    c.setStale(false);
    c.invalidate();
    EXPECT_EQ(0u, c.getFirstPoly());
    EXPECT_EQ(0, c.getFlags());
}

TEST_F(PathCorridorTest, MergesPutVisitedPolygonsInFront)
{
    // Start moved: the path 1 2 3 4, visited 1 then 5 then 2 (came back): 2 5 1 ... no, the
    // furthest common polygon is 2 (path index 1), the smallest visited index holding it is 2.
    dtPolyRef path[8] = {1, 2, 3, 4};
    const dtPolyRef visited[] = {1, 5, 2};
    EXPECT_EQ(3, dtMergeCorridorStartMoved(path, 4, 8, visited, 3));
    EXPECT_EQ((std::vector<dtPolyRef>{2, 3, 4}), std::vector<dtPolyRef>(path, path + 3));
    // Moving back across the polygon it came from: the visited ones in reverse order.
    dtPolyRef path2[8] = {2, 3, 4};
    const dtPolyRef back[] = {2, 1};
    EXPECT_EQ(4, dtMergeCorridorStartMoved(path2, 3, 8, back, 2));
    EXPECT_EQ((std::vector<dtPolyRef>{1, 2, 3, 4}), std::vector<dtPolyRef>(path2, path2 + 4));
    // No common polygon: unchanged.
    const dtPolyRef other[] = {9};
    EXPECT_EQ(4, dtMergeCorridorStartMoved(path2, 4, 8, other, 1));
    // Shortcut: 1 2 3 4 5 with the ray visiting 1 7 4: 1 7 4 5.
    dtPolyRef path3[8] = {1, 2, 3, 4, 5};
    const dtPolyRef ray[] = {1, 7, 4};
    EXPECT_EQ(4, dtMergeCorridorStartShortcut(path3, 5, 8, ray, 3));
    EXPECT_EQ((std::vector<dtPolyRef>{1, 7, 4, 5}), std::vector<dtPolyRef>(path3, path3 + 4));
    // The match at visited index 0 is no shortcut.
    EXPECT_EQ(4, dtMergeCorridorStartShortcut(path3, 4, 8, ray, 1));
}

TEST_F(PathCorridorTest, CornersNearThePositionAreDroppedButAnOffMeshStartStays)
{
    makeGrid(3, 3, true);
    dtPathCorridor c;
    ASSERT_TRUE(c.init(mesh.get(), 32));
    // 0.005 from the hole's corner (3, 3), left of the hole; the target right of it.
    const Vector3f pos(2.996f, 0, 3.003f), target(9.5f, 0, 3.5f);
    std::vector<dtPolyRef> path = findPath(pos, target);
    ASSERT_GT(path.size(), 2u);
    c.reset(path[0], pos);
    c.setCorridor(target, query, path.data(), static_cast<int>(path.size()), false);
    Vector3f verts[4];
    unsigned char flags[4];
    dtPolyRef polys[4];
    int n = 0;
    ASSERT_TRUE(dtStatusSucceed(c.findCorners(verts, flags, polys, &n, 4, query)));
    ASSERT_GE(n, 1);
    EXPECT_EQ(Vector3f(9, 0, 3), verts[0]) << "the corner at (3, 3) was 0.005 away";

    // An off-mesh connection starting 0.001 from the position.
    dtOffMeshConnectionParams link = OffMeshParams(Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 11.5f));
    ASSERT_NE(0u, mesh->addOffMeshConnection(link));
    const Vector3f at(0.501f, 0, 0.5f), end(0.5f, 0, 11.5f);
    dtPolyRef linkRef = 0;
    for (const dtLink* l = mesh->getFirstLink(polyAt(at)); l != nullptr; l = mesh->getLink(l->next))
        if (mesh->getOffMeshConnectionByRef(l->ref) != nullptr)
            linkRef = l->ref;
    ASSERT_NE(0u, linkRef);
    path = {polyAt(at), linkRef, polyAt(end)};
    c.reset(path[0], at);
    c.setCorridor(end, query, path.data(), 3, false);
    ASSERT_TRUE(dtStatusSucceed(c.findCorners(verts, flags, polys, &n, 4, query)));
    ASSERT_EQ(1, n);
    EXPECT_EQ(Vector3f(0.5f, 0, 0.5f), verts[0]);
    EXPECT_NE(0, flags[0] & DT_STRAIGHTPATH_OFFMESH_CONNECTION);
    EXPECT_EQ(path[1], polys[0]);

    // Stepping over it: the path continues where the link lands.
    Vector3f s, e;
    ASSERT_TRUE(c.moveOverOffmeshConnection(path[1], s, e, query));
    EXPECT_EQ(Vector3f(0.5f, 0, 11.5f), c.getPos());
    EXPECT_EQ(1, c.getPathCount());
    EXPECT_EQ(path[2], c.getFirstPoly());
    EXPECT_FALSE(c.moveOverOffmeshConnection(path[1], s, e, query)) << "no longer in the path";
}

TEST_F(PathCorridorTest, MovingAndOptimisingKeepThePathConsistent)
{
    makeGrid(3, 3, true);
    dtPathCorridor c;
    ASSERT_TRUE(c.init(mesh.get(), 32));
    const Vector3f pos(0.5f, 0, 0.5f), target(11.5f, 0, 0.5f);
    std::vector<dtPolyRef> path = findPath(pos, target);
    c.reset(path[0], pos);
    c.setCorridor(target, query, path.data(), static_cast<int>(path.size()), false);
    const int before = c.getPathCount();

    // A vertical offset only does nothing.
    c.movePosition(Vector3f(0.5f, 3, 0.5f), query, &filter);
    EXPECT_EQ(pos, c.getPos());
    // Moving along: path[0] is the polygon under the new position, the path got shorter.
    c.movePosition(Vector3f(2.5f, 0, 0.5f), query, &filter);
    EXPECT_EQ(Vector3f(2.5f, 0, 0.5f), c.getPos());
    EXPECT_EQ(polyAt(Vector3f(2.5f, 0, 0.5f)), c.getFirstPoly());
    EXPECT_LT(c.getPathCount(), before);
    EXPECT_EQ(polyAt(target), c.getLastPoly());

    // A topology search that needs more than 8 iterations changes nothing.
    std::vector<dtPolyRef> saved(c.getPath(), c.getPath() + c.getPathCount());
    EXPECT_FALSE(c.optimizePathTopology(query, &filter));
    EXPECT_EQ(saved, std::vector<dtPolyRef>(c.getPath(), c.getPath() + c.getPathCount()));

    // Visibility: a straight line to a point ahead shortcuts the start.
    c.optimizePathVisibility(Vector3f(2.5f, 0, 2.5f), query, &filter);
    EXPECT_EQ(polyAt(Vector3f(2.5f, 0, 0.5f)), c.getFirstPoly());
    EXPECT_EQ(polyAt(target), c.getLastPoly());
}

TEST_F(PathCorridorTest, ATopologySearchWithinEightIterationsShortensThePath)
{
    makeGrid(1, 1);
    dtPathCorridor c;
    ASSERT_TRUE(c.init(mesh.get(), 32));
    // A roundabout path 0,0 -> 1,0 -> 1,1 -> 0,1 between neighbouring cells.
    const Vector3f a(0.5f, 0, 0.5f), b(1.5f, 0, 0.5f), d(1.5f, 0, 1.5f), e(0.5f, 0, 1.5f);
    const dtPolyRef path[] = {polyAt(a), polyAt(b), polyAt(d), polyAt(e)};
    c.reset(path[0], a);
    c.setCorridor(e, query, path, 4, false);
    EXPECT_TRUE(c.optimizePathTopology(query, &filter));
    EXPECT_EQ(2, c.getPathCount());
    EXPECT_EQ(path[0], c.getFirstPoly());
    EXPECT_EQ(path[3], c.getLastPoly());
}

class PathQueueTest : public NavGridTest
{
};

TEST_F(PathQueueTest, ALongSearchRunsInSlicesOfTheBudget)
{
    makeGrid(6, 6, true, 3.0f, 21.0f);
    const Vector3f s(0.5f, 0, 12.2f), e(23.5f, 0, 11.8f);
    // How many iterations the search takes when run at once.
    query->initSlicedFindPath(polyAt(s), polyAt(e), s, e, &filter);
    int total = 0;
    query->updateSlicedFindPath(65535, &total);
    ASSERT_GT(total, 200);
    ASSERT_LE(total, 300);

    dtPathQueue q;
    ASSERT_TRUE(q.init(32, 4096, mesh.get()));
    const unsigned int h = q.request(polyAt(s), polyAt(e), s, e, &filter);
    ASSERT_NE(0u, h);
    EXPECT_EQ(0u, q.request(polyAt(s), polyAt(e), s, e, &filter)) << "one slot";
    int remaining = total, updates = 0;
    while (true)
    {
        int used = 0;
        q.update(100, &used);
        ++updates;
        EXPECT_EQ(remaining > 100 ? 100 : remaining, used);
        remaining -= used;
        if (!dtStatusInProgress(q.getRequestStatus(h)))
            break;
        ASSERT_LT(updates, 100);
    }
    EXPECT_EQ(0, remaining);
    EXPECT_EQ((total + 99) / 100, updates);
    EXPECT_TRUE(dtStatusSucceed(q.getRequestStatus(h)));
    dtPolyRef path[64];
    int n = 0;
    Vector3f end;
    unsigned int stamp = 0;
    EXPECT_TRUE(dtStatusSucceed(q.getPathResult(h, path, &n, &end, &stamp, 64)));
    EXPECT_EQ(findPath(s, e), std::vector<dtPolyRef>(path, path + n));
    EXPECT_EQ(e, end);
    EXPECT_EQ(static_cast<unsigned int>(mesh->getOffMeshVersion()), stamp);
    // The slot is free again; the old handle is stale.
    EXPECT_EQ(DT_FAILURE, q.getPathResult(h, path, &n, &end, &stamp, 64));
    EXPECT_EQ(DT_FAILURE, q.getRequestStatus(h));
    EXPECT_EQ(0, q.getPathResultSize(h));
}

TEST_F(PathQueueTest, ALongResultGrowsTheBufferAndUnfetchedResultsExpire)
{
    // A row of 18 x 4 cells; a path of 70 polygons snakes along nothing: go from one end to the
    // other of a 5-tile row (4 x 20 cells) at the far corners, which takes at least 20 cells.
    makeMesh();
    for (int i = 0; i < 18; ++i)
    {
        TileOptions o{i, 0};
        blobs.push_back(MakeGridTile(o));
        ASSERT_EQ(DT_SUCCESS, add(blobs.back()));
    }
    query = dtAllocNavMeshQuery(mesh.get(), 4096);
    const Vector3f s(0.5f, 0, 0.5f), e(71.5f, 0, 0.5f);
    dtPathQueue q;
    ASSERT_TRUE(q.init(32, 4096, mesh.get()));
    unsigned int h = q.request(polyAt(s), polyAt(e), s, e, &filter);
    int used = 0;
    for (int i = 0; i < 10 && !dtStatusSucceed(q.getRequestStatus(h)); ++i)
        q.update(1000, &used);
    ASSERT_TRUE(dtStatusSucceed(q.getRequestStatus(h)));
    EXPECT_EQ(72, q.getPathResultSize(h));
    EXPECT_EQ(96, q.getSlotCapacity());
    // invalidateStamp on a finished request changes nothing.
    q.invalidateStamp(h);
    // Three updates without a fetch drop the result.
    q.update(100, &used);
    q.update(100, &used);
    EXPECT_TRUE(dtStatusSucceed(q.getRequestStatus(h)));
    q.update(100, &used);
    EXPECT_EQ(DT_FAILURE, q.getRequestStatus(h));

    // A stamp invalidated while the search runs arrives as 0.
    h = q.request(polyAt(s), polyAt(e), s, e, &filter);
    q.update(5, &used);
    q.invalidateStamp(h);
    for (int i = 0; i < 10 && !dtStatusSucceed(q.getRequestStatus(h)); ++i)
        q.update(1000, &used);
    std::vector<dtPolyRef> path(100);
    int n = 0;
    unsigned int stamp = 1;
    ASSERT_TRUE(dtStatusSucceed(q.getPathResult(h, path.data(), &n, nullptr, &stamp, 100)));
    EXPECT_EQ(0u, stamp);
    EXPECT_EQ(72, n);
}

TEST_F(PathQueueTest, NegativeAndNaNAreaCostsAreSearchedAsZero)
{
    makeGrid(3, 3, true);
    const Vector3f s(0.5f, 0, 6.2f), e(11.5f, 0, 5.8f);
    const std::vector<dtPolyRef> normal = findPath(s, e);
    for (float cost : {-1.0f, std::nanf("")})
    {
        filter.areaCost[0] = cost;
        const std::vector<dtPolyRef> path = findPath(s, e);
        ASSERT_FALSE(path.empty()) << cost;
        EXPECT_EQ(polyAt(s), path.front());
        EXPECT_EQ(polyAt(e), path.back()) << "the search ends at the target";
        EXPECT_LE(path.size(), 200u);
    }
    filter.areaCost[0] = 1.0f;
    EXPECT_EQ(normal, findPath(s, e));
}
