// Obstacle shapes in height bands, the hashed proximity grid and the local wall boundary.

#include "Runtime/Navigation/LocalBoundary.h"
#include "Runtime/Navigation/NavMeshMath.h"
#include "Runtime/Navigation/ObstacleShapes.h"
#include "Runtime/Navigation/ProximityGrid.h"
#include "Runtime/Navigation/Tests/NavGridFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace navtest;

namespace
{
const Vector3f kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

void AxisBoxCorners(Vector3f corners[8], const Vector3f& centre, const Vector3f& extents)
{
    dtCalcBoxCorners(corners, centre, extents, kX, kY, kZ);
}
} // namespace

TEST(ObstacleShapesTest, ExtentsOfCapsulesAndBoxes)
{
    float r = 0, h = 0;
    // A capsule whose extents.y is not above its radius is a sphere.
    GetCapsuleRadiusAndHalfSegment(Vector3f(0.5f, 0.5f, 0.3f), r, h);
    EXPECT_EQ(0.5f, r);
    EXPECT_EQ(0.0f, h);
    Vector3f out;
    CalcCapsuleWorldExtents(out, Vector3f(0.5f, 0.4f, 0.5f), kX, kY, kZ);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), out);
    GetCapsuleRadiusAndHalfSegment(Vector3f(0.5f, 2.0f, 0.7f), r, h);
    EXPECT_EQ(0.7f, r);
    EXPECT_FLOAT_EQ(1.3f, h);
    // A capsule lying along x.
    CalcCapsuleWorldExtents(out, Vector3f(0.5f, 2.0f, 0.5f), kY, kX, kZ);
    EXPECT_EQ(Vector3f(2.0f, 0.5f, 0.5f), out);
    // A box turned 90 degrees about y swaps its x and z extents.
    CalcBoxWorldExtents(out, Vector3f(1, 2, 3), kZ, kY, Vector3f(-1, 0, 0));
    EXPECT_EQ(Vector3f(3, 2, 1), out);
    Vector3f corners[8], a, b;
    AxisBoxCorners(corners, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    GetBoxEdgeCorners(1, corners, a, b);
    EXPECT_EQ(corners[1], a);
    EXPECT_EQ(corners[3], b);
}

TEST(ObstacleShapesTest, BoxSlicesAndHulls)
{
    Vector3f corners[8];
    AxisBoxCorners(corners, Vector3f(1, 1, 2), Vector3f(1, 1, 0.5f));
    dtPoint2DList slice, hull;
    // Inside its height range: the four x,z corners, each twice (band top and bottom crossings).
    SliceBoxInHeightBand(slice, corners, 8, 0.5f, 1.5f);
    EXPECT_EQ(8u, slice.size());
    ConvexHull2D(hull, slice);
    ASSERT_EQ(4u, hull.size());
    std::set<std::pair<float, float>> pts;
    for (size_t i = 0; i < 4; ++i)
    {
        pts.insert({hull[i].x, hull[i].y});
        const Vector2f& p = hull[i];
        const Vector2f& q = hull[(i + 1) % 4];
        const Vector2f& s = hull[(i + 2) % 4];
        EXPECT_GT(dtTriArea2D(Vector3f(p.x, 0, p.y), Vector3f(q.x, 0, q.y), Vector3f(s.x, 0, s.y)), 0.0f);
    }
    EXPECT_EQ((std::set<std::pair<float, float>>{{0, 1.5f}, {2, 1.5f}, {0, 2.5f}, {2, 2.5f}}), pts);
    // Touching the band only at the corners' height: no points.
    SliceBoxInHeightBand(slice, corners, 8, 2.0f, 3.0f);
    EXPECT_TRUE(slice.empty());
    SliceBoxInHeightBand(slice, corners, 7, 0.5f, 1.5f);
    EXPECT_TRUE(slice.empty()) << "only 8 corners are sliced";
    // A band over the whole box: the corners themselves.
    SliceBoxInHeightBand(slice, corners, 8, -1.0f, 5.0f);
    EXPECT_EQ(8u, slice.size());

    // Hull special cases: one point none, two points both, collinear points dropped.
    dtPoint2DList one = {Vector2f(1, 1)};
    ConvexHull2D(hull, one);
    EXPECT_TRUE(hull.empty());
    dtPoint2DList two = {Vector2f(2, 0), Vector2f(1, 1)};
    ConvexHull2D(hull, two);
    EXPECT_EQ(2u, hull.size());
    dtPoint2DList line = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0), Vector2f(1, 1)};
    ConvexHull2D(hull, line);
    EXPECT_EQ(3u, hull.size());

    // Segments pushed out by the radius, away from the hull.
    float segs[4 * kMaxBoxSlicePoints];
    Vector2f verts[kMaxBoxSlicePoints];
    const int n = BuildBoxSliceSegments(segs, verts, corners, 0.5f, 1.5f, 0.25f);
    ASSERT_EQ(4, n);
    for (int k = 0; k < n; ++k)
    {
        const float mx = 0.5f * (segs[4 * k] + segs[4 * k + 2]),
                    mz = 0.5f * (segs[4 * k + 1] + segs[4 * k + 3]);
        const bool outside = mx < 0 || mx > 2 || mz < 1.5f || mz > 2.5f;
        EXPECT_TRUE(outside) << "segment " << k;
    }
    EXPECT_EQ(0, BuildBoxSliceSegments(segs, verts, corners, 2.0f, 3.0f, 0.25f));
}

TEST(ObstacleShapesTest, CirclePenetrationIntoBoxesAndCapsules)
{
    Vector3f corners[8];
    AxisBoxCorners(corners, Vector3f(0, 1, 0), Vector3f(1, 1, 1));
    float depth = 0;
    // Inside: distance to the edge in its direction from the centroid plus the radius.
    EXPECT_TRUE(CirclePenetrationIntoBox(depth, corners, Vector3f(0.5f, 0, 0), 0.2f, 0.5f, 1.5f));
    EXPECT_FLOAT_EQ(0.7f, depth);
    // Outside but overlapping, and clear.
    EXPECT_TRUE(CirclePenetrationIntoBox(depth, corners, Vector3f(1.1f, 0, 0), 0.2f, 0.5f, 1.5f));
    EXPECT_NEAR(0.1f, depth, 1e-6f);
    EXPECT_FALSE(CirclePenetrationIntoBox(depth, corners, Vector3f(1.5f, 0, 0), 0.2f, 0.5f, 1.5f));
    EXPECT_EQ(0.0f, depth);
    EXPECT_FALSE(CirclePenetrationIntoBox(depth, corners, Vector3f(0, 0, 0), 0.2f, 3.0f, 4.0f))
        << "band above";

    // An upright capsule (radius 0.5, axis from y 0.5 to 1.5) seen by bands.
    const Vector3f c(0, 1, 0), e(0.5f, 1.0f, 0.5f);
    Vector2f s[4];
    float r = 0;
    EXPECT_EQ(2, SliceCapsuleInHeightBand(s, r, c, e, kY, 0.0f, 2.0f));
    EXPECT_EQ(0.5f, r);
    // Nearly vertical: above or below the band it is a circle, never a segment.
    EXPECT_EQ(1, SliceCapsuleInHeightBand(s, r, c, e, kY, 1.7f, 3.0f));
    EXPECT_FLOAT_EQ(std::sqrt(0.25f - 0.04f), r);
    EXPECT_EQ(1, SliceCapsuleInHeightBand(s, r, c, e, kY, -1.0f, 0.3f));
    EXPECT_EQ(0, SliceCapsuleInHeightBand(s, r, c, e, kY, 2.1f, 3.0f));
    // A lying capsule (axis along x) in a band through it: the segment between its ends.
    const Vector3f lying(0.5f, 2.0f, 0.5f);
    EXPECT_EQ(2, SliceCapsuleInHeightBand(s, r, c, lying, kX, 0.0f, 2.0f));
    EXPECT_EQ(Vector2f(-1.5f, 0), s[0]);
    EXPECT_EQ(Vector2f(1.5f, 0), s[1]);
    EXPECT_TRUE(CirclePenetrationIntoCapsule(depth, c, lying, kX, Vector3f(1.0f, 0, 0.6f), 0.2f, 0.0f, 2.0f));
    EXPECT_NEAR(0.1f, depth, 1e-6f);
    EXPECT_FALSE(
        CirclePenetrationIntoCapsule(depth, c, lying, kX, Vector3f(1.0f, 0, 0.8f), 0.2f, 0.0f, 2.0f));
    EXPECT_TRUE(CirclePenetrationIntoCapsule(depth, c, e, kY, Vector3f(0.6f, 0, 0), 0.2f, 0.0f, 2.0f));
    EXPECT_NEAR(0.1f, depth, 1e-6f);
}

class ProximityGridTest : public NavTest
{
protected:
    void SetUp() override
    {
        NavTest::SetUp();
        grid = dtAllocProximityGrid();
        ASSERT_NE(nullptr, grid);
    }
    void TearDown() override
    {
        dtFreeProximityGrid(grid);
        NavTest::TearDown();
    }
    dtProximityGrid* grid = nullptr;
};

TEST_F(ProximityGridTest, ItemsSpanCellsAndAreReportedOnce)
{
    ASSERT_TRUE(grid->init(100));
    EXPECT_EQ(128, grid->getBucketCount());
    grid->clear(1.0f, 1.0f);
    // 3 x 2 cells.
    grid->addItem(7, 0.5f, 0.5f, 2.5f, 1.5f);
    EXPECT_EQ(6, grid->getItemCountInUse());
    uint16_t ids[64];
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
        {
            ASSERT_EQ(1, grid->queryItems(x + 0.5f, y + 0.5f, x + 0.5f, y + 0.5f, ids, 64));
            EXPECT_EQ(7, ids[0]);
        }
    ASSERT_EQ(1, grid->queryItems(-1, -1, 5, 5, ids, 64)) << "once over many cells";
    EXPECT_EQ(0, grid->queryItems(10, 10, 12, 12, ids, 64)) << "outside the used cells";
    // A full pool stops adding.
    ASSERT_TRUE(grid->init(4));
    grid->clear(1.0f, 1.0f);
    grid->addItem(1, 0.5f, 0.5f, 2.5f, 1.5f);
    EXPECT_EQ(4, grid->getItemCountInUse());
}

// The pool is indexed with 32 bits: it holds more entries than 16-bit ids count, and grows
// while the grid is empty, so the last of 70,000 items is still found.
TEST_F(ProximityGridTest, ThePoolHoldsMoreThan65535EntriesAndGrowsWhileEmpty)
{
    ASSERT_TRUE(grid->init(70000));
    EXPECT_EQ(70000, grid->getPoolSize());
    ASSERT_TRUE(grid->init(1000));
    grid->clear(1.0f, 1.0f);
    // Two cells each: 140,000 entries.
    EXPECT_EQ(2, grid->cellsCovered(0.5f, 0.5f, 1.5f, 0.5f));
    ASSERT_TRUE(grid->reservePool(140000));
    EXPECT_EQ(140000, grid->getPoolSize());
    for (int i = 0; i < 70000; ++i)
    {
        const float x = float(i % 300) * 2.0f + 0.5f, z = float(i / 300) + 0.5f;
        grid->addItem(uint16_t(i % 65535), x, z, x + 1.0f, z);
    }
    EXPECT_EQ(140000, grid->getItemCountInUse());
    uint16_t ids[64];
    const float lastX = float(69999 % 300) * 2.0f + 1.5f, lastZ = float(69999 / 300) + 0.5f;
    ASSERT_EQ(1, grid->queryItems(lastX, lastZ, lastX, lastZ, ids, 64));
    EXPECT_EQ(69999 % 65535, ids[0]);
    EXPECT_FALSE(grid->reservePool(300000)) << "not while it holds items";
    EXPECT_EQ(140000, grid->getPoolSize());
}

TEST_F(ProximityGridTest, AWideQueryReturnsTheNearestFirstAlongTheSpiral)
{
    ASSERT_TRUE(grid->init(1000));
    grid->clear(1.0f, 1.0f);
    // 4 items in each of the 5 x 5 cells around (2, 2): 100 items, ids by ring distance.
    uint16_t next = 0;
    std::vector<int> ringOf(200, -1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            for (int k = 0; k < 4; ++k)
            {
                ringOf[next] = std::max(std::abs(x - 2), std::abs(y - 2));
                grid->addItem(next++, x + 0.5f, y + 0.5f, x + 0.5f, y + 0.5f);
            }
    uint16_t ids[64];
    const int n = grid->queryItems(0.5f, 0.5f, 4.5f, 4.5f, ids, 64);
    ASSERT_EQ(64, n);
    // The centre and the first ring (9 cells, 36 items) all come first.
    int inner = 0;
    for (int i = 0; i < n; ++i)
        inner += ringOf[ids[i]] <= 1;
    EXPECT_EQ(36, inner);
    for (int i = 0; i < 36; ++i)
        EXPECT_LE(ringOf[ids[i]], 1) << i;
    // The first cell visited is the centre; the second (1, 0) from it.
    std::set<int> first(ids, ids + 4);
    for (int id : first)
        EXPECT_EQ((2 * 5 + 2) * 4, id / 4 * 4);
    EXPECT_EQ((2 * 5 + 3) * 4, ids[4] / 4 * 4);
}

class LocalBoundaryTest : public NavGridTest
{
};

TEST_F(LocalBoundaryTest, KeepsTheNearestWallsSortedAndExcludedNeighboursAreWalls)
{
    dtLocalBoundary b;
    EXPECT_EQ(0, b.getSegmentCount());
    // Ten candidates: the 8 nearest stay, sorted.
    const float dists[10] = {5, 1, 9, 3, 7, 2, 8, 0.5f, 6, 4};
    for (float d : dists)
    {
        const float s[6] = {d, 0, 0, d, 0, 1};
        b.addSegment(d, s);
    }
    ASSERT_EQ(8, b.getSegmentCount());
    const float expected[8] = {0.5f, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(expected[i], b.getSegmentDistance(i));
        EXPECT_EQ(expected[i], b.getSegment(i)[0]);
    }

    makeGrid(1, 1);
    // In the middle of a 4 x 4 grid: no wall within 0.5.
    const Vector3f centre(2.0f, 0, 2.0f);
    b.update(polyAt(Vector3f(1.5f, 0, 1.5f)), centre, 0.5f, query, &filter);
    EXPECT_EQ(0, b.getSegmentCount());
    EXPECT_EQ(centre, b.getCenter());
    // Near the mesh edge: the outer edges are walls.
    const Vector3f edge(0.2f, 0, 2.0f);
    b.update(polyAt(edge), edge, 1.0f, query, &filter);
    const int walls = b.getSegmentCount();
    EXPECT_GE(walls, 1);
    for (int i = 0; i < walls; ++i)
        EXPECT_LE(b.getSegmentDistance(i), 1.0f);
    EXPECT_NEAR(0.04f, b.getSegmentDistance(0), 1e-6f);
    // Exclude the neighbours' flags: their portals become walls too.
    dtQueryFilter none = filter;
    none.areaMask = 0;
    b.update(polyAt(centre), centre, 0.6f, query, &none);
    EXPECT_GT(b.getSegmentCount(), 0);
    // Reference 0 resets.
    b.update(0, centre, 1.0f, query, &filter);
    EXPECT_EQ(0, b.getSegmentCount());
    EXPECT_EQ(Vector3f(FLT_MAX, FLT_MAX, FLT_MAX), b.getCenter());
}
