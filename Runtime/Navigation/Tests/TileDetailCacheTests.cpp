// The detail cache of a carved-tile rebuild: vertex runs per polygon, the trees of polygons with
// more than 6 detail triangles, and queries in batches of 32.

#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/TileDetailCache.h"
#include "Runtime/Navigation/Tests/CarvingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace navtest;

namespace
{
// A unit square at x offset x0 whose detail is `strips` thin triangles side by side along x:
// triangle t spans x in [t / strips, (t + 1) / strips].
CustomPoly StripPoly(std::vector<Vector3f>& verts, float x0, int strips)
{
    CustomPoly p;
    // The corners go into a list all polygons of the tile share, so their indices start at its
    // current size: 0 for the first polygon, 4 for the second, 8 for the third.
    const uint16_t base = static_cast<uint16_t>(verts.size());
    for (const Vector3f& v :
         {Vector3f(x0, 0, 0), Vector3f(x0, 0, 1), Vector3f(x0 + 1, 0, 1), Vector3f(x0 + 1, 0, 0)})
        verts.push_back(v);
    p.verts = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
               static_cast<uint16_t>(base + 3)};
    // Each boundary between strips adds one vertex at z 0 and one at z 1, so 7 strips give 16
    // detail vertices.
    for (int t = 0; t <= strips; ++t)
    {
        p.detailVerts.push_back(Vector3f(x0 + float(t) / float(strips), 0, 0));
        p.detailVerts.push_back(Vector3f(x0 + float(t) / float(strips), 0, 1));
    }
    // Triangle indices are local to the polygon: 0 to 3 are its corners, so the detail vertices
    // start at 4. Triangle 2 uses 8, 9 and 10, two points on its left edge and one on its right.
    for (int t = 0; t < strips; ++t)
        p.detailTris.push_back(
            dtDetailTri{{static_cast<uint16_t>(4 + 2 * t), static_cast<uint16_t>(4 + 2 * t + 1),
                         static_cast<uint16_t>(4 + 2 * t + 2)},
                        0});
    return p;
}
} // namespace

TEST(TileDetailCache, TreesOnlyAboveSixTrianglesAndBatchesOf32)
{
    std::vector<Vector3f> verts;
    // 7 is the smallest count that gets a tree and 6 the largest that does not; 40 needs a second
    // batch.
    std::vector<CustomPoly> polys = {StripPoly(verts, 0, 7), StripPoly(verts, 2, 6), StripPoly(verts, 4, 40)};
    Blob blob = MakeCustomTile(Vector3f(0, -1, 0), Vector3f(5, 1, 1), verts, polys);
    TileSections sections;
    ASSERT_TRUE(ReadTileSections(blob.data(), blob.size, sections));
    TileDetailCache cache;
    BuildTileDetailCache(cache, sections, Vector3f(0, 0, 0));
    ASSERT_EQ(3u, cache.ranges.size());
    EXPECT_EQ(4 + 16, cache.ranges[0].vertCount) << "corners, then detail vertices";
    // A tree over 7 triangles has 7 leaves and 6 inner nodes, 13 in all. The root is node 0 with
    // 12 nodes after it, hence the -12 below.
    EXPECT_EQ(13, cache.ranges[0].nodeCount);
    EXPECT_EQ(-12, cache.nodes[static_cast<size_t>(cache.ranges[0].nodeBase)].i) << "the root spans the tree";
    EXPECT_EQ(0, cache.ranges[1].nodeCount);
    EXPECT_EQ(79, cache.ranges[2].nodeCount);

    struct Query
    {
        const char* name;
        int poly;
        float x0, x1;
        std::vector<int32_t> expected; // local triangle numbers
    };
    // With 7 strips, strip 2 spans about 0.286 to 0.429. The box at exactly 2/7 touches strips 1
    // and 2, and touching counts as overlap. Without a tree the box is not tested at all, so all 6
    // triangles come back.
    const Query queries[] = {
        {"inside one strip", 0, 0.30f, 0.35f, {2}},
        {"touching a strip boundary", 0, 2.0f / 7.0f, 2.0f / 7.0f, {1, 2}},
        {"no tree: everything", 1, 2.1f, 2.2f, {0, 1, 2, 3, 4, 5}},
        {"outside", 0, 1.5f, 1.6f, {}},
    };
    for (const Query& q : queries)
    {
        SCOPED_TRACE(q.name);
        RecordingTriangleCallback rec;
        const DetailRange& r = cache.ranges[static_cast<size_t>(q.poly)];
        QueryDetailTriangles(cache, r, Vector3f(q.x0, -5, 0.5f), Vector3f(q.x1, 5, 0.5f), rec);
        std::vector<int32_t> local;
        // The callback gets tile-wide numbers, so the polygon's first triangle is subtracted.
        // Sorting is needed because a tree reports its leaves in tree order.
        for (int32_t t : rec.triangles)
            local.push_back(t - r.triBase);
        std::sort(local.begin(), local.end());
        EXPECT_EQ(q.expected, local);
    }

    // The box covers the whole third polygon, x from 4 to 5: a full batch of 32 goes out first,
    // the other 8 after the walk.
    RecordingTriangleCallback all;
    QueryDetailTriangles(cache, cache.ranges[2], Vector3f(3, -5, -1), Vector3f(6, 5, 2), all);
    EXPECT_EQ((std::vector<int>{32, 8}), all.batchSizes);
    EXPECT_EQ(40u, all.triangles.size());

    const MinMaxAABB bounds = GetDetailPolyBounds(cache, 1);
    EXPECT_EQ(Vector3f(2, 0, 0), bounds.GetMin());
    EXPECT_EQ(Vector3f(3, 0, 1), bounds.GetMax());
}

// Equal centres give the sort nothing to order by, so this relies on the split by count, 3 and 4
// for seven triangles, to reach single leaves.
TEST(TileDetailCache, EqualCentresStillMakeAValidTree)
{
    // Seven identical triangles: any order, but every one is found.
    std::vector<Vector3f> verts = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1),
                                   Vector3f(1, 0, 0)};
    CustomPoly p;
    p.verts = {0, 1, 2, 3};
    for (int t = 0; t < 7; ++t)
        p.detailTris.push_back(dtDetailTri{{0, 1, 2}, 0});
    Blob blob = MakeCustomTile(Vector3f(0, -1, 0), Vector3f(1, 1, 1), verts, {p});
    TileSections sections;
    ASSERT_TRUE(ReadTileSections(blob.data(), blob.size, sections));
    TileDetailCache cache;
    // The centre is not zero here, so the query box below is given relative to it as well.
    BuildTileDetailCache(cache, sections, Vector3f(0.5f, 0, 0.5f));
    EXPECT_EQ(Vector3f(-0.5f, 0, -0.5f), cache.verts[0]) << "tile-local";
    RecordingTriangleCallback rec;
    QueryDetailTriangles(cache, cache.ranges[0], Vector3f(0, 0, 0), Vector3f(0.1f, 0, 0.1f), rec);
    std::sort(rec.triangles.begin(), rec.triangles.end());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}), rec.triangles);
}
