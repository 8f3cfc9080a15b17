/*
 * Checks the node pool and open list of the path search, the navmesh query object and the planar
 * geometry helpers, on small grids whose polygon numbers and distances can be worked out by hand.
 * Query tests put tiles into a mesh, allocate a query on it, turn positions into polygon
 * references with polyAt and pass those to the call under test. A path search keeps its state
 * inside the query: init, update, finalize and getPathResult run in that order, and fetching the
 * result makes the query idle again. Many statuses are compared as whole words, so an added or
 * dropped detail bit fails a test even if success or failure stays the same.
 */
#include "Runtime/Navigation/NavMeshNode.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/NavMeshTestFixture.h"

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

using namespace navtest;

namespace
{
class NavNodeTest : public NavTest
{
};

TEST_F(NavNodeTest, PoolFindsCreatesAndRunsFull)
{
    // Room for four nodes over two hash buckets: with four references at least two must share a
    // bucket, so lookups along a chain are covered as well.
    dtNodePool* pool = dtAllocNodePool(4, 2);
    ASSERT_NE(nullptr, pool);
    dtNode* a = pool->getNode(100);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, a->pidxFlags);
    // Asking again for a known reference returns the same node and uses no new slot, hence the
    // count of 1.
    EXPECT_EQ(a, pool->getNode(100));
    EXPECT_EQ(1, pool->getNodeCount());
    for (dtPolyRef r = 101; r < 104; ++r)
        EXPECT_NE(nullptr, pool->getNode(r));
    EXPECT_EQ(nullptr, pool->getNode(999));
    // With the pool full, getNode still returns nodes that exist; only a new reference gets null.
    // findNode, in contrast, does not create anything.
    EXPECT_EQ(pool->findNode(102), pool->getNode(102));
    EXPECT_EQ(4, pool->getNodeCount());
    EXPECT_EQ(nullptr, pool->findNode(999));
    // References that differ only in their upper half are different nodes.
    pool->clear();
    EXPECT_EQ(nullptr, pool->findNode(100));
    dtNode* lo = pool->getNode(5);
    // Both references have 5 in their lower 32 bits. A pool that narrowed its key to 32 bits would
    // return one node for the two.
    dtNode* hi = pool->getNode((dtPolyRef(1) << 32) | 5);
    EXPECT_NE(lo, hi);
    dtFreeNodePool(pool);
}

TEST_F(NavNodeTest, OpenListPopsSmallestTotalsFirstPushedFirstOnTies)
{
    dtNodeQueue* q = dtAllocNodeQueue(8);
    ASSERT_NE(nullptr, q);
    dtNode n[6] = {};
    const float totals[6] = {3, 1, 2, 5, 5, 4};
    for (int i = 0; i < 6; ++i)
        n[i].total = totals[i];
    // The queue holds pointers to these nodes, so the array has to outlive it and a later change
    // to a total is visible through the queue.
    q->push(&n[0]);
    q->push(&n[1]);
    q->push(&n[2]);
    EXPECT_EQ(1.0f, q->pop()->total);
    EXPECT_EQ(2.0f, q->pop()->total);
    EXPECT_EQ(3.0f, q->pop()->total);
    EXPECT_TRUE(q->empty());

    q->push(&n[3]);
    q->push(&n[4]);
    EXPECT_EQ(&n[3], q->pop());
    EXPECT_EQ(&n[4], q->pop());

    q->push(&n[0]);
    q->push(&n[5]);
    q->push(&n[3]);
    // Changing the total does not move the node within the queue. modify has to follow, or the
    // node would keep the place it got with total 5 although it now has the smallest one.
    n[3].total = 0.5f;
    q->modify(&n[3]);
    EXPECT_EQ(&n[3], q->top());
    dtFreeNodeQueue(q);
}

TEST(NavNodeHash, HashAndPowersOfTwo)
{
    // A power of two is returned unchanged (1024), other values are rounded up (125 to 128), and 0
    // gives 1, so a table size derived this way is not zero.
    EXPECT_EQ(1024, dtNextPow2(4096 / 4));
    EXPECT_EQ(128, dtNextPow2(500 / 4));
    EXPECT_EQ(1, dtNextPow2(0));
    // The mixing hash over 64 bits, folded: k = 1 gives a fixed value.
    uint64_t k = 1;
    // The steps are repeated here in unsigned 64-bit arithmetic, where overflow wraps. The first
    // gives 2^18 - 1 - 1 = 262142, and the final cast keeps the low 32 bits.
    k = (k << 18) - k - 1;
    k ^= k >> 31;
    k *= 21;
    k ^= k >> 11;
    k += k << 6;
    k ^= k >> 22;
    EXPECT_EQ(static_cast<uint32_t>(k), dtHashRef(1));
    // The references differ only in bit 48, which must still affect the 32-bit result; hashing
    // just the lower half would give equal values.
    EXPECT_NE(dtHashRef(1), dtHashRef(dtPolyRef(1) | (dtPolyRef(1) << 48)));
}

// ----------------------------------------------------------------------------------------

class NavQueryTest : public NavTest
{
protected:
    void TearDown() override
    {
        // The query was allocated on the mesh, so it is released before the base fixture tears the
        // mesh down.
        dtFreeNavMeshQuery(query);
        query = nullptr;
        NavTest::TearDown();
    }

    // A row of tiles along x (cells 4 per tile).
    void makeRow(int tiles, int maxNodes = 2048, bool bvTree = true)
    {
        makeMesh();
        blobs.clear();
        // The mesh works on the tile data in place (a later test edits a blob and the query sees
        // it), so the blobs must stay alive, and the reserve keeps them from being moved as more
        // are appended.
        blobs.reserve(tiles);
        for (int i = 0; i < tiles; ++i)
        {
            TileOptions o{i, 0};
            o.bvTree = bvTree;
            blobs.push_back(MakeGridTile(o));
            ASSERT_EQ(DT_SUCCESS, add(blobs.back()));
        }
        query = dtAllocNavMeshQuery(mesh.get(), maxNodes);
        ASSERT_NE(nullptr, query);
    }

    dtPolyRef polyAt(const Vector3f& p)
    {
        // Stays 0 if nothing lies in the box. The box is narrow in x and z, so a point well inside
        // a cell finds that cell and not a neighbour, and tall enough to accept a point somewhat
        // above the surface.
        dtPolyRef ref = 0;
        query->findNearestPoly(p, Vector3f(0.1f, 1.0f, 0.1f), &filter, &ref, nullptr);
        return ref;
    }

    std::vector<dtPolyRef> findPath(const Vector3f& s, const Vector3f& e, dtStatus* finalStatus = nullptr)
    {
        const dtPolyRef sr = polyAt(s), er = polyAt(e);
        // A search may already be complete after init, as when start and end are the same polygon
        // and point, or still be in progress; both are accepted.
        EXPECT_TRUE(dtStatusSucceed(query->initSlicedFindPath(sr, er, s, e, &filter)) ||
                    dtStatusInProgress(query->getSlicedStatus()));
        query->updateSlicedFindPath(65535, nullptr);
        int count = 0;
        query->finalizeSlicedFindPath(&count);
        // One entry more than the path needs: with a buffer of exactly the path's length,
        // getPathResult also sets the buffer-too-small bit.
        std::vector<dtPolyRef> path(size_t(count) + 1);
        int got = 0;
        const dtStatus st = query->getPathResult(path.data(), &got, count + 1);
        if (finalStatus != nullptr)
            *finalStatus = st;
        path.resize(size_t(got));
        return path;
    }

    std::vector<Blob> blobs;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter = AllAreas();
};

TEST_F(NavQueryTest, NearestPolyClosestPointsAndHeights)
{
    makeRow(1);
    // A non-zero start value shows that a search that finds nothing writes 0 to the reference,
    // while the call itself still reports success.
    dtPolyRef ref = 123;
    Vector3f pt;
    EXPECT_EQ(DT_SUCCESS, query->findNearestPoly(Vector3f(20, 0, 20), Vector3f(1, 1, 1), &filter, &ref, &pt));
    EXPECT_EQ(0u, ref);

    ref = polyAt(Vector3f(1.5f, 0.3f, 2.5f));
    // Cells are numbered row by row along x: (1.5, 2.5) lies in column 1 of row 2, so 2 x 4 + 1 =
    // 9.
    EXPECT_EQ(mesh->getTileRefAt(0, 0, 0) | 9, ref);
    Vector3f closest;
    EXPECT_EQ(DT_SUCCESS, query->closestPointOnPolyBoundary(ref, Vector3f(1.5f, 0.3f, 2.5f), &closest));
    EXPECT_EQ(Vector3f(1.5f, 0.3f, 2.5f), closest); // inside: unchanged, height included
    // Unlike the boundary version, this one puts the point on the surface, so the height 0.3
    // becomes 0.
    EXPECT_EQ(DT_SUCCESS, query->closestPointOnPoly(ref, Vector3f(1.5f, 0.3f, 2.5f), &closest));
    EXPECT_EQ(Vector3f(1.5f, 0.0f, 2.5f), closest);
    // The cell spans x 1 to 2, so a point at x 0.2 is brought to its near edge at x 1.
    EXPECT_EQ(DT_SUCCESS, query->closestPointOnPolyBoundary(ref, Vector3f(0.2f, 0, 2.5f), &closest));
    EXPECT_FLOAT_EQ(1.0f, closest.x);

    float h = -1;
    EXPECT_EQ(DT_SUCCESS, query->getPolyHeight(ref, Vector3f(1.5f, 5, 2.5f), &h));
    EXPECT_EQ(0.0f, h);
    // Outside every detail triangle: the nearest edge point's height.
    EXPECT_EQ(DT_SUCCESS, query->getPolyHeight(ref, Vector3f(3.5f, 5, 2.5f), &h));
    EXPECT_EQ(0.0f, h);

    // Flips a bit above the tile and polygon numbers, so the reference names a tile that is no
    // longer current. Such a reference gets failure with the invalid-parameter bit, while an
    // off-mesh reference passed to closestPointOnPoly below gets plain failure.
    const dtPolyRef stale = ref ^ (dtPolyRef(1) << 48);
    EXPECT_EQ(0x80000008u, query->getPolyHeight(stale, Vector3f(), &h));
    EXPECT_EQ(0x80000008u, query->closestPointOnPoly(stale, Vector3f(), &closest));
    EXPECT_EQ(0x80000000u, query->closestPointOnPoly(dtNavMesh::encodeOffMeshId(1, 3), Vector3f(), &closest));
}

TEST_F(NavQueryTest, PortalPointsAcrossTileBordersCoverOnlyTheLinkedPart)
{
    makeMesh();
    Blob a = MakeGridTile(TileOptions{0, 0});
    TileOptions wide{1, 0};
    // Two cells of 2 units cover the same 4 units as the four cells of the first tile, so the
    // tiles meet along a whole side although their edges differ in length.
    wide.cells = 2;
    wide.cellWorld = 2.0f; // cells of 2 units: one neighbour covers two of a's edges
    Blob b = MakeGridTile(wide);
    ASSERT_EQ(DT_SUCCESS, add(a));
    ASSERT_EQ(DT_SUCCESS, add(b));
    query = dtAllocNavMeshQuery(mesh.get(), 64);
    const dtPolyRef ra = mesh->getTileRefAt(0, 0, 0) | 3; // cell (3, 0): z 0..1
    const dtPolyRef rb = mesh->getTileRefAt(0, 1, 0) | 0; // cell (0, 0): z 0..2
    Vector3f l, r;
    ASSERT_EQ(DT_SUCCESS, query->getPortalPoints(rb, ra, &l, &r));
    // b's x- edge runs from z 0 to z 2; the link covers z 0..1 only (bmax 127 of 255).
    EXPECT_EQ(Vector3f(4, 0, 0), l);
    EXPECT_EQ(4.0f, r.x);
    // The covered part of the edge is stored in steps of 1/255: 2 x 127 / 255 is about 0.996,
    // hence the tolerance.
    EXPECT_NEAR(1.0f, r.z, 0.01f);
    // In this direction the link covers the polygon's whole edge, so the ends are exact. Left and
    // right trade places because the border is crossed the other way.
    ASSERT_EQ(DT_SUCCESS, query->getPortalPoints(ra, rb, &l, &r));
    EXPECT_EQ(Vector3f(4, 0, 1), l);
    EXPECT_EQ(Vector3f(4, 0, 0), r);
    // Cells 3 and 0 lie in one row but do not touch, and without a link there is no portal to
    // return.
    EXPECT_EQ(0x80000008u, query->getPortalPoints(ra, mesh->getTileRefAt(0, 0, 0) | 0, &l, &r));
}

TEST_F(NavQueryTest, SearchStartEqualsEndGivesTheStart)
{
    makeRow(1);
    const Vector3f p(1.5f, 0, 1.5f);
    const dtPolyRef s = polyAt(p);
    // The search is finished by init itself, so finalize may follow without an update in between.
    EXPECT_EQ(DT_SUCCESS, query->initSlicedFindPath(s, s, p, p, &filter));
    int count = 0;
    EXPECT_EQ(DT_SUCCESS, query->finalizeSlicedFindPath(&count));
    EXPECT_EQ(1, count);
    dtPolyRef path[4] = {};
    EXPECT_EQ(DT_SUCCESS, query->getPathResult(path, &count, 4));
    EXPECT_EQ(1, count);
    EXPECT_EQ(s, path[0]);
}

TEST_F(NavQueryTest, SearchFindsAPathAndReportsTheBufferSize)
{
    makeRow(2);
    const Vector3f s(0.5f, 0, 0.5f), e(7.5f, 0, 0.5f);
    dtStatus st;
    std::vector<dtPolyRef> path = findPath(s, e, &st);
    EXPECT_EQ(DT_SUCCESS, st);
    // Two tiles of four cells along the row z 0 to 1: start and end cell are both included.
    ASSERT_EQ(8u, path.size());
    EXPECT_EQ(polyAt(s), path.front());
    EXPECT_EQ(polyAt(e), path.back());

    // maxPath equal to the length: the whole path and buffer too small.
    const dtPolyRef sr = polyAt(s), er = polyAt(e);
    // The same query can be used again because findPath fetched its result and so ended the
    // previous search.
    ASSERT_EQ(DT_IN_PROGRESS, query->initSlicedFindPath(sr, er, s, e, &filter));
    int done = 0;
    EXPECT_EQ(DT_SUCCESS, query->updateSlicedFindPath(65535, &done));
    EXPECT_GT(done, 0);
    int count = 0;
    ASSERT_EQ(DT_SUCCESS, query->finalizeSlicedFindPath(&count));
    std::vector<dtPolyRef> exact(static_cast<size_t>(count));
    int got = 0;
    // Success and buffer-too-small together: the bit is set once the buffer is full, even though
    // no polygon is missing. A caller that wants a clean status has to offer one entry more.
    EXPECT_EQ(0x40000010u, query->getPathResult(exact.data(), &got, count));
    EXPECT_EQ(path, std::vector<dtPolyRef>(exact.begin(), exact.begin() + got));
    // The state is idle again: a second get fails.
    EXPECT_EQ(DT_FAILURE, query->getPathResult(exact.data(), &got, count));
}

TEST_F(NavQueryTest, TooFewNodesGivesAPartialPathTowardTheGoal)
{
    // The straight way runs through 16 cells, but the pool holds only 8 nodes, so the goal cannot
    // be reached.
    makeRow(4, 8);
    const Vector3f s(0.5f, 0, 0.5f), e(15.5f, 0, 0.5f);
    ASSERT_EQ(DT_IN_PROGRESS, query->initSlicedFindPath(polyAt(s), polyAt(e), s, e, &filter));
    EXPECT_EQ(DT_SUCCESS | DT_OUT_OF_NODES, query->updateSlicedFindPath(65535, nullptr));
    int count = 0;
    // The update reports only the lack of nodes; finalize adds the partial bit, and getPathResult
    // repeats the combined status.
    EXPECT_EQ(DT_SUCCESS | DT_OUT_OF_NODES | DT_PARTIAL_RESULT, query->finalizeSlicedFindPath(&count));
    std::vector<dtPolyRef> path(size_t(count) + 1);
    int got = 0;
    EXPECT_EQ(DT_SUCCESS | DT_OUT_OF_NODES | DT_PARTIAL_RESULT,
              query->getPathResult(path.data(), &got, count + 1));
    ASSERT_GT(got, 1);
    // The path ends at the polygon nearest to the goal: farther along x than its start.
    Vector3f v[6];
    mesh->getPolyVertsAndNeighbours(path[size_t(got) - 1], v, nullptr, 0);
    // The start cell spans x 0 to 1, so a first vertex beyond 1 belongs to a cell at least two
    // columns further on.
    EXPECT_GT(v[0].x, 1.0f);
}

TEST_F(NavQueryTest, BadAndStaleReferences)
{
    makeRow(2);
    const Vector3f s(0.5f, 0, 0.5f), e(7.5f, 0, 0.5f);
    const dtPolyRef sr = polyAt(s), er = polyAt(e);
    // A zero or stale reference is reported as an invalid parameter. A valid polygon that the
    // filter excludes gives plain failure, as the empty area mask shows.
    EXPECT_EQ(0x80000008u, query->initSlicedFindPath(0, er, s, e, &filter));
    EXPECT_EQ(0x80000008u, query->initSlicedFindPath(sr ^ (dtPolyRef(3) << 48), er, s, e, &filter));
    dtQueryFilter none = filter;
    none.areaMask = 0;
    EXPECT_EQ(0x80000000u, query->initSlicedFindPath(sr, er, s, e, &none));
    Vector3f out;
    dtPolyRef visited[4];
    int nv = 0;
    EXPECT_EQ(0x80000000u, query->moveAlongSurface(sr, s, e, &none, &out, visited, &nv, 4));
    // The tile has 16 polygons, so adding 100 yields a polygon number outside it.
    EXPECT_EQ(0x80000008u, query->moveAlongSurface(sr + 100, s, e, &filter, &out, visited, &nv, 4));

    // A tile removed between slices: the search fails and finalising resets it.
    ASSERT_EQ(DT_IN_PROGRESS, query->initSlicedFindPath(sr, er, s, e, &filter));
    // A single iteration leaves the search open, so the tile with the goal can be removed in the
    // middle of it. The next slice has to notice this before it follows references into that tile.
    EXPECT_EQ(DT_IN_PROGRESS, query->updateSlicedFindPath(1, nullptr));
    ASSERT_EQ(DT_SUCCESS, mesh->removeTile(mesh->getTileRefAt(0, 1, 0), nullptr, nullptr));
    EXPECT_EQ(DT_FAILURE, query->updateSlicedFindPath(100, nullptr));
    // A non-zero start value shows that a failed finalize writes 0 as the path length.
    int count = 5;
    EXPECT_EQ(DT_FAILURE, query->finalizeSlicedFindPath(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(0u, query->getSlicedStatus());
}

TEST_F(NavQueryTest, StraightPathOfOnePolygonAndOfBrokenPaths)
{
    makeRow(1);
    const Vector3f s(0.2f, 0, 0.3f), e(0.8f, 0, 0.7f);
    const dtPolyRef p0 = polyAt(s);
    Vector3f pts[8];
    unsigned char flags[8];
    dtPolyRef refs[8];
    int n = 0;
    EXPECT_EQ(DT_SUCCESS, query->findStraightPath(s, e, &p0, 1, pts, flags, refs, &n, 8));
    // Start and end are the only corners. Flag 1 marks the start and 2 the end; the end carries
    // reference 0, because no further polygon is entered there.
    ASSERT_EQ(2, n);
    EXPECT_EQ(s, pts[0]);
    EXPECT_EQ(1, flags[0]);
    EXPECT_EQ(p0, refs[0]);
    EXPECT_EQ(e, pts[1]);
    EXPECT_EQ(2, flags[1]);
    EXPECT_EQ(0u, refs[1]);
    // Equal start and end collapse into one corner, and it carries the end flag.
    EXPECT_EQ(DT_SUCCESS, query->findStraightPath(s, s, &p0, 1, pts, flags, refs, &n, 8));
    ASSERT_EQ(1, n);
    EXPECT_EQ(2, flags[0]);

    // Polygons 0 and 2 are not adjacent.
    const dtPolyRef base = mesh->getTileRefAt(0, 0, 0);
    const dtPolyRef broken[3] = {base | 0, base | 1, base | 3};
    const Vector3f far(3.5f, 0, 0.5f);
    // Cells 1 and 3 share no edge, so the path stops in cell 1 with success and the partial bit.
    // Its last corner has flag 0, since it is not the requested end.
    EXPECT_EQ(0x40000040u, query->findStraightPath(s, far, broken, 3, pts, flags, refs, &n, 8));
    ASSERT_GE(n, 2);
    EXPECT_EQ(0, flags[n - 1]);
    EXPECT_EQ(base | 1, refs[n - 1]);
    EXPECT_EQ(2.0f, pts[n - 1].x); // nearest boundary point of polygon 1 toward the end
    // With room for one corner both conditions hold, so the partial and the buffer-too-small bits
    // appear together.
    EXPECT_EQ(0x40000050u, query->findStraightPath(s, far, broken, 3, pts, flags, refs, &n, 1));
    EXPECT_EQ(1, n);
    EXPECT_EQ(0x80000008u, query->findStraightPath(s, far, nullptr, 0, pts, flags, refs, &n, 8));
}

TEST_F(NavQueryTest, RaycastThroughPolygonsAndAgainstWalls)
{
    makeRow(2);
    const Vector3f s(0.5f, 0, 0.5f);
    const dtPolyRef sr = polyAt(s);
    dtRaycastHit hit;
    dtPolyRef path[16];
    int n = 0;
    // Within the start polygon.
    EXPECT_EQ(DT_SUCCESS, query->raycast(sr, s, Vector3f(0.7f, 0, 0.6f), &filter, &hit, path, &n, 16));
    // A t of 1 means the ray reached its target. hitRef then names the polygon that holds the
    // target, and the normal is zero because nothing was struck.
    EXPECT_EQ(1.0f, hit.t);
    EXPECT_EQ(sr, hit.hitRef);
    EXPECT_EQ(sr, hit.lastRef);
    EXPECT_EQ(0.0f, hit.hitNormalX);
    EXPECT_EQ(0.0f, hit.hitNormalZ);

    // Across the tile border to the far wall at x = 8.
    const Vector3f e(10.0f, 0, 0.5f);
    EXPECT_EQ(DT_SUCCESS, query->raycast(sr, s, e, &filter, &hit, path, &n, 16));
    EXPECT_EQ(8, n);
    // The ray runs from x 0.5 to 10 and the wall is at 8, so t = (8 - 0.5) / 9.5. hitRef is 0
    // because there is no polygon behind the wall, while lastRef is the eighth cell.
    EXPECT_NEAR(7.5f / 9.5f, hit.t, 1e-6f);
    EXPECT_EQ(0u, hit.hitRef);
    EXPECT_EQ(path[7], hit.lastRef);
    EXPECT_FLOAT_EQ(1.0f, std::fabs(hit.hitNormalX));
    EXPECT_EQ(0.0f, hit.hitNormalZ);
    // Area cost 1 times the 7.5 units travelled up to the wall.
    EXPECT_NEAR(7.5f, hit.pathCost, 1e-4f);

    // Without a path buffer the status says too small, yet the hit is still computed in full.
    EXPECT_EQ(0x40000010u, query->raycast(sr, s, e, &filter, &hit, nullptr, nullptr, 0));
    EXPECT_NEAR(7.5f / 9.5f, hit.t, 1e-6f);

    // A polygon the filter rejects stops the ray and is reported.
    blobs[1].polys()[0].flags = 2; // tile 1's first polygon
    dtQueryFilter only1 = filter;
    // The filter's mask is matched against the polygon flags: 2 & 1 is 0, so the changed cell is
    // refused while the others still pass. The ray stops at the tile border, t = (4 - 0.5) / 9.5,
    // and this time hitRef is set.
    only1.areaMask = 1;
    EXPECT_EQ(DT_SUCCESS, query->raycast(sr, s, e, &only1, &hit, path, &n, 16));
    EXPECT_EQ(mesh->getTileRefAt(0, 1, 0) | 0, hit.hitRef);
    EXPECT_NEAR(3.5f / 9.5f, hit.t, 1e-6f);
    EXPECT_EQ(0x80000008u, query->raycast(0, s, e, &filter, &hit, path, &n, 16));
}

TEST_F(NavQueryTest, MoveAlongSurfaceReachesOrSlidesAlongWalls)
{
    makeRow(1);
    const Vector3f s(0.5f, 0, 0.5f);
    const dtPolyRef sr = polyAt(s);
    Vector3f out;
    dtPolyRef visited[16];
    int n = 0;
    EXPECT_EQ(DT_SUCCESS,
              query->moveAlongSurface(sr, s, Vector3f(2.5f, 0, 0.5f), &filter, &out, visited, &n, 16));
    EXPECT_EQ(Vector3f(2.5f, 0, 0.5f), out);
    // The start cell, the one between and the target cell, with the start first.
    EXPECT_EQ(3, n);
    EXPECT_EQ(sr, visited[0]);
    // Beyond the wall at z = 0.
    EXPECT_EQ(DT_SUCCESS,
              query->moveAlongSurface(sr, s, Vector3f(1.0f, 0, -1.0f), &filter, &out, visited, &n, 16));
    EXPECT_FLOAT_EQ(0.0f, out.z);
    EXPECT_FLOAT_EQ(1.0f, out.x);
    // A short visited buffer does not make the move fail; the list is cut off and keeps the start
    // polygon.
    EXPECT_EQ(DT_SUCCESS | DT_BUFFER_TOO_SMALL,
              query->moveAlongSurface(sr, s, Vector3f(2.5f, 0, 0.5f), &filter, &out, visited, &n, 1));
    EXPECT_EQ(1, n);
    EXPECT_EQ(sr, visited[0]);
}

TEST_F(NavQueryTest, DistanceToWallNeighbourhoodAndWallSegments)
{
    makeRow(1);
    const Vector3f c(1.5f, 0, 1.2f);
    const dtPolyRef cr = polyAt(c);
    float dist = 0;
    Vector3f hitPos, normal;
    uint32_t hitFlags = 0;
    EXPECT_EQ(DT_SUCCESS, query->findDistanceToWall(cr, c, &filter, &dist, &hitPos, &normal, &hitFlags));
    // The sides of the tile are 1.5, 1.2, 2.5 and 2.8 away, and the nearest one is z 0. The normal
    // points from that wall back into the mesh.
    EXPECT_FLOAT_EQ(1.2f, dist);
    EXPECT_FLOAT_EQ(0.0f, hitPos.z);
    EXPECT_EQ(Vector3f(0, 0, 1), normal);
    EXPECT_EQ(1u, hitFlags);

    dtPolyRef result[16], parent[16];
    int n = 0;
    // The cell spans 1 to 2 in both axes, so its edges are 0.5, 0.5, 0.2 and 0.8 away and the last
    // one is out of reach. The corner points at z 1 are about 0.54 away, which is how the two
    // diagonal cells come in.
    EXPECT_EQ(DT_SUCCESS, query->findLocalNeighbourhood(cr, c, 0.6f, &filter, result, parent, &n, 16));
    EXPECT_EQ(cr, result[0]);
    // The start polygon has no parent; 0 marks it as the root.
    EXPECT_EQ(0u, parent[0]);
    // The polygon, the three neighbours whose shared edge is within 0.6, and the two cells
    // beyond them whose portals reach back into the circle.
    EXPECT_EQ(6, n);
    EXPECT_EQ(DT_SUCCESS | DT_BUFFER_TOO_SMALL,
              query->findLocalNeighbourhood(cr, c, 0.6f, &filter, result, parent, &n, 2));
    EXPECT_EQ(2, n);

    // Polygon 0 (corner cell): two walls, two inner edges.
    const dtPolyRef corner = mesh->getTileRefAt(0, 0, 0) | 0;
    // Six floats per segment, the two end points one after the other.
    float segs[6 * 8];
    dtPolyRef segRefs[8];
    EXPECT_EQ(DT_SUCCESS, query->getPolyWallSegments(corner, &filter, segs, nullptr, &n, 8));
    // Without a reference array only walls are returned. With one the inner edges come too, each
    // with its neighbour's reference, and walls have 0.
    EXPECT_EQ(2, n);
    EXPECT_EQ(DT_SUCCESS, query->getPolyWallSegments(corner, &filter, segs, segRefs, &n, 8));
    EXPECT_EQ(4, n);
    int withRef = 0;
    for (int i = 0; i < n; ++i)
        withRef += segRefs[i] != 0;
    EXPECT_EQ(2, withRef);
    EXPECT_EQ(DT_SUCCESS | DT_BUFFER_TOO_SMALL,
              query->getPolyWallSegments(corner, &filter, segs, segRefs, &n, 3));
    EXPECT_EQ(3, n);
}

// A 3 x 3 grid of tiles with a 6 x 6-cell hole in the middle: the path goes around it.
TEST_F(NavQueryTest, PathAroundAHoleIsDeterministic)
{
    // The grid covers 12 x 12 units and the hole 3 to 9 on both axes, so the middle tile, 4 to 8,
    // has no cell left and is still added.
    makeMesh();
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 3; ++tx)
        {
            TileOptions o{tx, ty};
            o.hasHole = true;
            o.holeMinX = o.holeMinZ = 3.0f;
            o.holeMaxX = o.holeMaxZ = 9.0f;
            blobs.push_back(MakeGridTile(o));
        }
    for (Blob& b : blobs)
        ASSERT_EQ(DT_SUCCESS, add(b));
    query = dtAllocNavMeshQuery(mesh.get(), 4096);
    // The two points mirror each other about the hole's centre (6, 6), so the ways past z 3 and z
    // 9 are equally long, about 13.8. Which one is taken depends on how the search handles ties,
    // and that is where two runs could differ.
    const Vector3f s(0.5f, 0, 6.2f), e(11.5f, 0, 5.8f);
    struct Run
    {
        std::vector<Vector3f> corners;
        std::vector<dtPolyRef> refs;
    } runs[2];
    // Both runs use the same query, so state left over from the first search would show in the
    // second.
    for (Run& run : runs)
    {
        std::vector<dtPolyRef> path = findPath(s, e);
        ASSERT_FALSE(path.empty());
        Vector3f pts[64];
        dtPolyRef refs[64];
        int n = 0;
        ASSERT_EQ(DT_SUCCESS,
                  query->findStraightPath(s, e, path.data(), int(path.size()), pts, nullptr, refs, &n, 64));
        run.corners.assign(pts, pts + n);
        run.refs.assign(refs, refs + n);
        // Start, two corners of the hole and end are the fewest points that lead around it.
        ASSERT_GE(n, 4);
        for (int i = 0; i < n; ++i)
            EXPECT_FALSE(pts[i].x > 3.0f && pts[i].x < 9.0f && pts[i].z > 3.0f && pts[i].z < 9.0f)
                << "corner " << i << " inside the hole";
        // Each leg stays off the hole: sample the segment.
        for (int i = 0; i + 1 < n; ++i)
            for (int k = 1; k < 16; ++k)
            {
                const Vector3f p = dtVlerp(pts[i], pts[i + 1], k / 16.0f);
                // The margin of 0.01 allows for legs that run exactly along the edge of the hole.
                EXPECT_FALSE(p.x > 3.01f && p.x < 8.99f && p.z > 3.01f && p.z < 8.99f);
            }
    }
    // Must hold before the memcmp, which takes its length from the first run and would otherwise
    // read past a shorter second array. Comparing bytes and not rounded values demands identical
    // results.
    ASSERT_EQ(runs[0].corners.size(), runs[1].corners.size());
    EXPECT_EQ(
        0, memcmp(runs[0].corners.data(), runs[1].corners.data(), runs[0].corners.size() * sizeof(Vector3f)));
    EXPECT_EQ(runs[0].refs, runs[1].refs);
}

// ----------------------------------------------------------------------------------------

TEST(NavGeometry, DeltaAngleRad)
{
    const float pi = 3.1415927f;
    // The result is the shorter turn: from 0 to 270 degrees is -90. A half turn comes out as +pi
    // whichever way it is given, and angles a full turn apart give 0.
    EXPECT_NEAR(-pi / 2, DeltaAngleRad(0, 3 * pi / 2), 2e-7f);
    EXPECT_EQ(pi, DeltaAngleRad(0, pi));
    EXPECT_EQ(pi, DeltaAngleRad(0, -pi));
    EXPECT_EQ(0.0f, DeltaAngleRad(pi, -pi));
}

TEST(NavGeometry, SegmentsTrianglesAndPolygons)
{
    float t = -1;
    const Vector3f p(1, 0, 1);
    // A segment of length zero acts as a point: 1 + 1 = 2 in x and z, with the height 5 ignored
    // and t set to 0 instead of dividing by the zero length.
    EXPECT_EQ(2.0f, dtDistancePtSegSqr2D(Vector3f(0, 5, 0), p, p, t));
    EXPECT_EQ(0.0f, t);
    EXPECT_EQ(1.0f, dtDistancePtSegSqr2D(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(2, 0, 1), t));
    EXPECT_EQ(0.5f, t);

    const Vector3f a(0, 0, 0), b(0, 0, 1), c(1, 1, 0);
    float h = -1;
    // The plane rises with x from 0 to 1, so the height at x 0.25 is 0.25.
    EXPECT_TRUE(dtClosestHeightPointTriangle(Vector3f(0.25f, 0, 0.25f), a, b, c, h));
    EXPECT_FLOAT_EQ(0.25f, h);
    // A point just outside the edge is accepted, so rounding on a shared edge does not drop it
    // from both triangles; 0.01 is already too far.
    EXPECT_TRUE(dtClosestHeightPointTriangle(Vector3f(-0.00005f, 0, 0.5f), a, b, c, h));
    EXPECT_FALSE(dtClosestHeightPointTriangle(Vector3f(-0.01f, 0, 0.5f), a, b, c, h));

    const Vector3f sq[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    EXPECT_TRUE(dtPointInPolygon(Vector3f(0.5f, 0, 0.5f), sq, 4));
    // Points on an edge or a corner count as inside.
    EXPECT_TRUE(dtPointInPolygon(Vector3f(1.0f, 0, 0.5f), sq, 4));
    EXPECT_TRUE(dtPointInPolygon(Vector3f(0, 0, 0), sq, 4));
    EXPECT_FALSE(dtPointInPolygon(Vector3f(1.01f, 0, 0.5f), sq, 4));

    float tmin, tmax;
    int smin, smax;
    EXPECT_TRUE(dtIntersectSegmentPoly2D(Vector3f(-1, 0, 0.5f), Vector3f(0.5f, 0, 0.5f), sq, 4, tmin, tmax,
                                         smin, smax));
    // The segment ends inside the square, so it has an entry edge but no exit edge, and -1 says
    // so.
    EXPECT_EQ(-1, smax);
    EXPECT_NE(-1, smin);
    EXPECT_FALSE(
        dtIntersectSegmentPoly2D(Vector3f(-1, 0, 2), Vector3f(2, 0, 2), sq, 4, tmin, tmax, smin, smax));

    const Vector3f sq2[4] = {Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 1), Vector3f(2, 0, 0)};
    // The squares touch along x 1, and a shared border does not count as overlap.
    EXPECT_FALSE(dtOverlapPolyPoly2D(sq, 4, sq2, 4));
    const Vector3f sq3[4] = {Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0, 1), Vector3f(2, 0, 1),
                             Vector3f(2, 0, 0)};
    EXPECT_TRUE(dtOverlapPolyPoly2D(sq, 4, sq3, 4));

    Vector3f closest;
    dtClosestPtPointTriangle(closest, Vector3f(-1, 0, -1), a, b, Vector3f(1, 0, 0));
    EXPECT_EQ(a, closest);
    // Above the inside of the triangle the point drops onto its plane; before that, a point beyond
    // corner a was brought to the corner itself.
    dtClosestPtPointTriangle(closest, Vector3f(0.2f, 3, 0.2f), a, b, Vector3f(1, 0, 0));
    EXPECT_EQ(Vector3f(0.2f, 0, 0.2f), closest);
}

TEST(NavGeometry, SortedPointsBoxCornersAndEdgeProjection)
{
    dtSortedPoint arr[3];
    int n = 0;
    dtInsertSortedPoint(n, Vector3f(1, 0, 0), 0.5f, arr, 3);
    dtInsertSortedPoint(n, Vector3f(2, 0, 0), 0.2f, arr, 3);
    dtInsertSortedPoint(n, Vector3f(3, 0, 0), 0.5f, arr, 3); // before the equal key
    dtInsertSortedPoint(n, Vector3f(4, 0, 0), 0.1f, arr, 3); // full: ignored
    // An equal key goes in front of the earlier one, giving points 2, 3, 1. The full array drops
    // the newcomer even though its key 0.1 is the smallest, so the array has to be large enough
    // beforehand.
    ASSERT_EQ(3, n);
    EXPECT_EQ(2.0f, arr[0].point.x);
    EXPECT_EQ(3.0f, arr[1].point.x);
    EXPECT_EQ(1.0f, arr[2].point.x);

    Vector3f corners[8];
    dtCalcBoxCorners(corners, Vector3f(1, 1, 1), Vector3f(1, 2, 3), Vector3f::xAxis, Vector3f::yAxis,
                     Vector3f::zAxis);
    // Corner 0 takes the negative extent on each axis, corner 1 changes only x, and corner 7 is
    // positive on all three: 1 + (1, 2, 3).
    EXPECT_EQ(Vector3f(0, -1, -2), corners[0]);
    EXPECT_EQ(Vector3f(2, -1, -2), corners[1]);
    EXPECT_EQ(Vector3f(2, 3, 4), corners[7]);

    const Vector3f edge[2] = {Vector3f(4, 1, 3), Vector3f(4, 2, 1)};
    dtEdgePoint2D pts[2];
    dtProjectEdgePoly2D(0, 2, pts, edge);
    // Here u is the z coordinate and the ends are ordered by it, so the vertex at z 1 comes first
    // and brings its height 2 along.
    EXPECT_EQ(1.0f, pts[0].u);
    EXPECT_EQ(2.0f, pts[0].y);
    EXPECT_EQ(3.0f, pts[1].u);
    dtProjectEdgePoly2D(1, 2, pts, edge);
    EXPECT_EQ(0.0f, pts[1].u);
}

} // namespace

namespace
{
// A tile whose vertex has a NaN coordinate (found by the fuzz target): the funnel must not
// restart from the same apex forever.
TEST_F(NavQueryTest, StraightPathOverANonFinitePortalTerminates)
{
    const std::string path = std::string(ZELVA_TEST_SOURCE_DIR) +
                             "/../../../Fuzz/corpus/NavMeshTileFuzzer/straight-path-nonfinite-portal";
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    Blob b;
    // The buffer is zeroed and of fixed size; fread fills at most that much, and the size is set
    // to the number of bytes actually read.
    b.words.assign(4096, 0);
    b.size = int(fread(b.data(), 1, 4096 * 4, f));
    fclose(f);
    dtNavMeshParams params = GridParams();
    // The grid is made to fit the stored tile: its size is taken from the header bounds, and the
    // mesh is created with it before the tile is added.
    params.tileSize = b.header()->bmax[0] - b.header()->bmin[0];
    makeMesh(params);
    ASSERT_EQ(DT_SUCCESS, add(b));
    query = dtAllocNavMeshQuery(mesh.get(), 256);
    const dtMeshHeader& h = *b.header();
    // Start and end lie at 10 and 90 percent of the tile's box, which makes the path cross the
    // tile.
    const Vector3f a(h.bmin[0] + (h.bmax[0] - h.bmin[0]) * 0.1f, h.bmin[1] + (h.bmax[1] - h.bmin[1]) * 0.1f,
                     h.bmin[2] + (h.bmax[2] - h.bmin[2]) * 0.1f);
    const Vector3f e(h.bmin[0] + (h.bmax[0] - h.bmin[0]) * 0.9f, h.bmin[1] + (h.bmax[1] - h.bmin[1]) * 0.9f,
                     h.bmin[2] + (h.bmax[2] - h.bmin[2]) * 0.9f);
    dtPolyRef ra = 0, re = 0;
    Vector3f pa, pe;
    query->findNearestPoly(a, Vector3f(2, 2, 2), &filter, &ra, &pa);
    query->findNearestPoly(e, Vector3f(2, 2, 2), &filter, &re, &pe);
    // Without a polygon at both ends the path code would not be reached and the test would prove
    // nothing.
    ASSERT_NE(0u, ra);
    ASSERT_NE(0u, re);
    query->initSlicedFindPath(ra, re, pa, pe, &filter);
    query->updateSlicedFindPath(65535, nullptr);
    int count = 0;
    query->finalizeSlicedFindPath(&count);
    dtPolyRef polys[64];
    ASSERT_TRUE(dtStatusSucceed(query->getPathResult(polys, &count, 64)));
    Vector3f corners[32];
    int n = 0;
    EXPECT_TRUE(
        dtStatusSucceed(query->findStraightPath(pa, pe, polys, count, corners, nullptr, nullptr, &n, 32)));
    // The main check is that the call returns at all; beyond that the corner count only has to fit
    // the buffer.
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 32);
}
} // namespace

namespace
{
// Two tiles with a gap between them, joined by a one-way off-mesh connection.
TEST_F(NavQueryTest, PathCrossesAnOffMeshConnection)
{
    makeMesh();
    blobs.push_back(MakeGridTile(TileOptions{0, 0}));
    blobs.push_back(MakeGridTile(TileOptions{2, 0}));
    // Tiles are added only after every blob is stored, since growing the vector could move blobs
    // the mesh already uses.
    for (Blob& b : blobs)
        ASSERT_EQ(DT_SUCCESS, add(b));
    query = dtAllocNavMeshQuery(mesh.get(), 256);
    // The tiles cover x 0 to 4 and 8 to 12. The start is given 0.2 above the surface and is
    // snapped down to it.
    dtOffMeshConnectionParams p = OffMeshParams(Vector3f(3.5f, 0.2f, 1.5f), Vector3f(8.5f, 0.0f, 1.5f));
    const dtPolyRef con = mesh->addOffMeshConnection(p);
    ASSERT_NE(0u, con);
    // Row 1, column 3: 1 x 4 + 3 = 7, the cell that holds (3.5, 1.5).
    const dtPolyRef entry = mesh->getTileRefAt(0, 0, 0) | 7;
    Vector3f l, r;
    ASSERT_EQ(DT_SUCCESS, query->getPortalPoints(entry, con, &l, &r));
    EXPECT_EQ(Vector3f(3.5f, 0.0f, 1.5f), l); // the snapped start
    // A connection is entered at a point and not across an edge, so both portal ends coincide.
    EXPECT_EQ(l, r);
    float h = 0;
    EXPECT_EQ(DT_SUCCESS, query->getPolyHeight(con, Vector3f(6.0f, 5, 1.5f), &h));
    EXPECT_EQ(0.0f, h);
    EXPECT_EQ(1.0f, query->getAreaCost(con, &filter));
    ASSERT_EQ(DT_SUCCESS, mesh->setOffMeshConnectionCostModifier(con, 2.5f));
    EXPECT_EQ(2.5f, query->getAreaCost(con, &filter));

    const Vector3f s(0.5f, 0, 1.5f), e(11.5f, 0, 1.5f);
    std::vector<dtPolyRef> path = findPath(s, e);
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(polyAt(e), path.back());
    const auto it = std::find(path.begin(), path.end(), con);
    ASSERT_NE(path.end(), it);
    // The path has to enter the connection from the cell under its start, so that cell stands
    // directly before it.
    EXPECT_EQ(entry, *(it - 1));

    Vector3f pts[16];
    unsigned char flags[16];
    dtPolyRef refs[16];
    int n = 0;
    ASSERT_EQ(DT_SUCCESS,
              query->findStraightPath(s, e, path.data(), int(path.size()), pts, flags, refs, &n, 16));
    // The connection shows up as one flagged corner at its snapped start, with its own reference,
    // which tells whoever follows the path where to leave the surface.
    int offMeshCorners = 0;
    for (int i = 0; i < n; ++i)
        if (flags[i] == DT_STRAIGHTPATH_OFFMESH_CONNECTION)
        {
            ++offMeshCorners;
            EXPECT_EQ(con, refs[i]);
            EXPECT_EQ(Vector3f(3.5f, 0.0f, 1.5f), pts[i]);
        }
    EXPECT_EQ(1, offMeshCorners);
    EXPECT_EQ(e, pts[n - 1]);

    // The connection is one-way: back from the far tile there is no path.
    std::vector<dtPolyRef> back = findPath(e, s);
    // Without a way back the search still yields a partial path, which holds at least its start
    // polygon but does not end at s.
    ASSERT_FALSE(back.empty());
    EXPECT_NE(polyAt(s), back.back());
}
} // namespace
