// The carved-tile rebuild: statuses, what the carved blob keeps and recomputes, the portal
// edges on the tile bounds, and the mesh taking the blob.

#include "Runtime/Navigation/CarvedTileRebuild.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/ObstacleShapes.h"
#include "Runtime/Navigation/Tests/CarvingTestSupport.h"
#include "Runtime/Navigation/Tests/NavMeshTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace navtest;

namespace
{
// Builds small tile blobs in memory, runs RebuildCarvedTile on them with a few boxes, and checks
// the returned status together with the blob that comes back. Status 1 stands for nothing cut, 2
// for a tile that was refused, and 0 for a carve, which may still leave no blob at all. Box makes
// the shapes, Rebuild calls the function with these constants, and Rebuilt holds the result and
// frees it. The last tests call the portal, fan and edge helpers directly on hand-made input.
const float kHeight = 2.0f, kRadius = 0.5f, kTileSize = 4.0f;

// The axes are the world axes, so centre plus and minus extents gives the exact bounds. Centre (2,
// 0, 2) with extents (0.5, 1, 0.5) gives (1.5, -1, 1.5) to (2.5, 1, 2.5). A rotated shape would
// need its bounds computed from its axes.
NavMeshCarveShape Box(const Vector3f& center, const Vector3f& extents)
{
    NavMeshCarveShape s{};
    s.shape = 1;
    s.center = center;
    s.extents = extents;
    s.xAxis = Vector3f(1, 0, 0);
    s.yAxis = Vector3f(0, 1, 0);
    s.zAxis = Vector3f(0, 0, 1);
    s.bounds = MinMaxAABB(center - extents, center + extents);
    return s;
}

// Owns the blob and frees it with dtFree, so a copy of this struct would free the same blob twice,
// and a test that gives the blob away must set data to null. header() reads through data and needs
// it to be non-null.
struct Rebuilt
{
    // No case expects -1, so a status that was never written shows up as a mismatch.
    int status = -1;
    unsigned char* data = nullptr;
    int size = 0;
    ~Rebuilt() { dtFree(data); }
    const dtMeshHeader& header() const { return *reinterpret_cast<const dtMeshHeader*>(data); }
};

void Rebuild(Rebuilt& out, Blob& blob, const std::vector<NavMeshCarveShape>& shapes)
{
    out.status =
        RebuildCarvedTile(out.data, out.size, blob.data(), blob.size, static_cast<int>(shapes.size()),
                          shapes.data(), kHeight, kRadius, kTileSize);
}
} // namespace

class CarvedTileRebuildTest : public NavTest
{
};

// In each case here the output must stay empty, whichever status comes back: 1 when the shapes cut
// nothing, 2 when the tile's contents do not hold together.
TEST_F(CarvedTileRebuildTest, StatusesForShapesThatDoNotCut)
{
    TileOptions o;
    Blob tile = MakeGridTile(o);
    Blob badMagic = MakeGridTile(o);
    badMagic.header()->magic = 0x12345678u;
    Blob oldVersion = MakeGridTile(o);
    oldVersion.header()->version = 15;
    Blob shortBlob = MakeGridTile(o);
    // Just the declared size shrinks; the header's counts stay, so they now ask for 4 bytes more
    // than the size admits.
    shortBlob.size -= 4;
    Blob badIndex = MakeGridTile(o);
    badIndex.polys()[3].verts[1] = 400;
    const NavMeshCarveShape inside = Box(Vector3f(2, 0, 2), Vector3f(0.5f, 1, 0.5f));
    struct Case
    {
        const char* name;
        Blob* blob;
        std::vector<NavMeshCarveShape> shapes;
        int status;
    };
    // The first case pairs an empty shape list with the tile of bad magic and expects 1, not 2:
    // having no shapes is decided before the header is checked.
    Case cases[] = {
        {"no shapes", &badMagic, {}, 1},
        {"bad magic", &badMagic, {inside}, 2},
        {"version 15", &oldVersion, {inside}, 2},
        {"shorter than its counts", &shortBlob, {inside}, 2},
        {"vertex index outside the blob", &badIndex, {inside}, 2},
        // The volume ends walkable height below the box: 7 above the ground.
        {"floating above the surface", &tile, {Box(Vector3f(2, 10, 2), Vector3f(0.5f, 1, 0.5f))}, 1},
        {"beside the tile", &tile, {Box(Vector3f(20, 0, 2), Vector3f(0.5f, 1, 0.5f))}, 1},
        {"an unknown kind",
         &tile,
         {[&]
          {
              NavMeshCarveShape s = inside;
              s.shape = 4;
              return s;
          }()},
         1},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rebuilt r;
        Rebuild(r, *c.blob, c.shapes);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(nullptr, r.data);
        EXPECT_EQ(0, r.size);
    }
}

// The box spans -3 to 7 in x and z and swallows the whole tile. Status 0 with a null blob means
// that the tile is gone, so a caller must look at data as well as at the status.
TEST_F(CarvedTileRebuildTest, FullCoverLeavesNoBlob)
{
    Blob tile = MakeGridTile(TileOptions());
    Rebuilt r;
    Rebuild(r, tile, {Box(Vector3f(2, 0, 2), Vector3f(5, 1, 5))});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(nullptr, r.data);
    EXPECT_EQ(0, r.size);
}

// A box carved out of the middle: the blob is exactly its counts' size, without a tree, flags
// from the area, detail for every polygon, nothing under the hole, and the mesh takes it.
TEST_F(CarvedTileRebuildTest, ACarvedBlobIsCompleteAndLoadable)
{
    // The baked flags 0x55 differ from 1 << 3, the value expected below, so flags copied from the
    // input instead of derived from area 3 would be noticed.
    TileOptions o;
    o.area = 3;
    o.flags = 0x55;
    Blob tile = MakeGridTile(o);
    Rebuilt r;
    Rebuild(r, tile, {Box(Vector3f(2, 0.5f, 2), Vector3f(0.25f, 1, 0.25f))});
    ASSERT_EQ(0, r.status);
    ASSERT_NE(nullptr, r.data);
    const dtMeshHeader& h = r.header();
    EXPECT_EQ(static_cast<int64_t>(r.size), dtNavMeshDataSize(h));
    EXPECT_EQ(0, h.bvNodeCount);
    EXPECT_EQ(h.polyCount, h.detailMeshCount);
    EXPECT_EQ(DT_NAVMESH_MAGIC, h.magic);
    EXPECT_EQ(tile.header()->bmax[0], h.bmax[0]);
    TileSections s;
    ASSERT_TRUE(ReadTileSections(r.data, r.size, s));
    int uncarved = 0;
    for (int i = 0; i < h.polyCount; ++i)
    {
        EXPECT_EQ(1u << 3, s.polys[i].flags) << i;
        EXPECT_EQ(3, s.polys[i].area) << i;
        EXPECT_LE(s.polys[i].vertCount, 6);
        std::vector<Vector3f> corners;
        for (int k = 0; k < s.polys[i].vertCount; ++k)
            corners.push_back(s.verts[s.polys[i].verts[k]]);
        // The hole: the box grown by the agent radius, 1.5 to 2.5 minus the hull's margin.
        EXPECT_FALSE(dtPointInPolygon(Vector3f(2, 0, 2), corners.data(), static_cast<int>(corners.size())))
            << i;
        // The box itself begins at x = 1.75. The point at 1.3 is in the hole because of the agent
        // radius: 1.75 - 0.5 = 1.25.
        EXPECT_FALSE(dtPointInPolygon(Vector3f(1.3f, 0, 2), corners.data(), static_cast<int>(corners.size())))
            << i;
        // An uncarved cell keeps its baked fan byte for byte.
        if (s.detailMeshes[i].triCount == 2 && s.polys[i].vertCount == 4 && s.detailMeshes[i].vertCount == 0)
        {
            // Flags 5 are 4 | 1, the first triangle of a fan that has more than one. A carved
            // piece with four corners could pass the same filter, so the count below is a lower
            // bound.
            const dtDetailTri& t0 = s.detailTris[s.detailMeshes[i].triBase];
            EXPECT_EQ(5, t0.flags);
            ++uncarved;
        }
    }
    EXPECT_GE(uncarved, 8) << "the cells away from the box are kept";

    // Border edges on the tile bounds became portals again.
    int portals = 0;
    // Edges around the hole are borders too, but they lie off the tile bounds and must not be
    // counted: 4 sides of 4 cells give 16.
    for (int i = 0; i < h.polyCount; ++i)
        for (int k = 0; k < s.polys[i].vertCount; ++k)
            portals += (s.polys[i].neis[k] & DT_EXT_LINK) != 0;
    EXPECT_EQ(16, portals) << "four cells per tile side";

    dtNavMesh* mesh = dtAllocNavMesh();
    ASSERT_TRUE(dtStatusSucceed(mesh->init(GridParams(o))));
    EXPECT_TRUE(dtStatusSucceed(mesh->addTile(r.data, r.size, DT_TILE_FREE_DATA, 1, nullptr)));
    // DT_TILE_FREE_DATA makes the mesh free the blob with the tile. Without this line the
    // destructor of Rebuilt would free it a second time.
    r.data = nullptr; // the mesh owns it now
    dtFreeNavMesh(mesh);
}

// Unlike full cover, this gives a blob, though one with no polygons: a piece survived the cutting
// and was dropped later. The box spans -0.5 to 1.5 and holds the unit square; the three corners of
// the other polygon share z = 3, so its area is zero.
TEST_F(CarvedTileRebuildTest, OnlyDegeneratePiecesLeaveAnEmptyBlob)
{
    // Polygon 0 is swallowed by the box; polygon 1, far away, has no area and is dropped by
    // the repair pass.
    std::vector<Vector3f> verts = {Vector3f(0, 0, 0),   Vector3f(0, 0, 1), Vector3f(1, 0, 1),
                                   Vector3f(1, 0, 0),   Vector3f(3, 0, 3), Vector3f(3.5f, 0, 3),
                                   Vector3f(3.9f, 0, 3)};
    CustomPoly square, flat;
    square.verts = {0, 1, 2, 3};
    flat.verts = {4, 5, 6};
    Blob tile = MakeCustomTile(Vector3f(0, -1, 0), Vector3f(4, 1, 4), verts, {square, flat});
    Rebuilt r;
    Rebuild(r, tile, {Box(Vector3f(0.5f, 0, 0.5f), Vector3f(1, 1, 1))});
    EXPECT_EQ(0, r.status);
    ASSERT_NE(nullptr, r.data);
    EXPECT_EQ(72, r.size);
    EXPECT_EQ(0, r.header().polyCount);
    EXPECT_EQ(0, r.header().vertCount);
}

TEST_F(CarvedTileRebuildTest, PortalEdgesFollowTheSideAndDirection)
{
    dtMeshHeader h{};
    h.bmin[0] = 0;
    h.bmin[2] = 0;
    h.bmax[0] = 4;
    h.bmax[2] = 4;
    struct Case
    {
        const char* name;
        Vector3f a, b;
        uint16_t expected;
    };
    const Case cases[] = {
        {"max x running -z", Vector3f(3.995f, 0, 3), Vector3f(4, 0, 1), 0x8000},
        {"max x running +z", Vector3f(4, 0, 1), Vector3f(4, 0, 3), 0},
        {"max z running +x", Vector3f(1, 0, 4), Vector3f(2, 0, 4), 0x8002},
        {"min x running +z", Vector3f(0, 0, 1), Vector3f(0, 0, 2), 0x8004},
        {"min z running -x", Vector3f(2, 0, 0), Vector3f(1, 0, 0), 0x8006},
        {"0.02 inside", Vector3f(3.98f, 0, 3), Vector3f(3.98f, 0, 1), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The third corner is the tile's centre, so edge 0, from a to b, is the one edge with both
        // ends near a side.
        Vector3f verts[3] = {c.a, c.b, Vector3f(2, 0, 2)};
        dtPoly poly{};
        poly.verts[0] = 0;
        poly.verts[1] = 1;
        poly.verts[2] = 2;
        poly.vertCount = 3;
        poly.neis[1] = 7; // linked edges are left alone
        MarkTilePortalEdges(1, &poly, verts, h);
        EXPECT_EQ(c.expected, poly.neis[0]);
        EXPECT_EQ(7, poly.neis[1]);
    }
}

TEST_F(CarvedTileRebuildTest, FanAndEdgeClassification)
{
    dtDetailTri tris[8] = {};
    dtPolyDetail m{};
    // A fan over 6 corners takes 4 triangles. Written from index 4 they fill 4 to 7, and the
    // return value 8 is the next free index. Each has flag 4, the first adds 1 and the last adds
    // 0x10.
    EXPECT_EQ(4 + 4, TriangulatePolyFan(4, m, 6, tris));
    EXPECT_EQ(4u, m.triBase);
    EXPECT_EQ(4, m.triCount);
    EXPECT_EQ(0, m.vertCount);
    EXPECT_EQ(5, tris[4].flags);
    EXPECT_EQ(4, tris[5].flags);
    EXPECT_EQ(4 | 0x10, tris[7].flags);
    EXPECT_EQ((std::vector<int>{0, 4, 5}), (std::vector<int>{tris[7].v[0], tris[7].v[1], tris[7].v[2]}));

    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    // Bit i stands for the edge from corner i to the next. (0, 0) ends edge 3 and starts edge 0,
    // giving 8 | 1. The vertex is 5 above the square and still matches, so height plays no part;
    // 0.009 off the line still counts as on it.
    EXPECT_EQ(1 | 8, ClassifyVertexOnPolyEdges(Vector3f(0, 5, 0), square, 4)) << "a corner lies on two edges";
    EXPECT_EQ(1, ClassifyVertexOnPolyEdges(Vector3f(0.009f, 0, 0.5f), square, 4));
    EXPECT_EQ(0, ClassifyVertexOnPolyEdges(Vector3f(0.5f, 0, 0.5f), square, 4));
}

// A baked polygon with a repeated corner loses it in the repair pass; its baked fan names the
// corner it no longer has, so it is written with a fan over the corners it keeps.
TEST_F(CarvedTileRebuildTest, AnUncarvedPolygonThatLosesACornerGetsAFan)
{
    std::vector<Vector3f> verts = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0),
                                   Vector3f(3, 0, 3), Vector3f(3, 0, 4), Vector3f(4, 0, 4)};
    // The baked fan of the repeated polygon is (0, 1, 2) and (0, 2, 3). With three corners left,
    // index 3 would point past them. The box reaches 0.7 with the radius, so it cuts the first
    // polygon, without which no blob would be written, and stays clear of the second.
    CustomPoly cut, repeated;
    cut.verts = {0, 1, 2, 3};
    repeated.verts = {4, 4, 5, 6};
    Blob tile = MakeCustomTile(Vector3f(0, -1, 0), Vector3f(4, 1, 4), verts, {cut, repeated});
    Rebuilt r;
    Rebuild(r, tile, {Box(Vector3f(0, 0, 0), Vector3f(0.2f, 1, 0.2f))});
    ASSERT_EQ(0, r.status);
    ASSERT_NE(nullptr, r.data);
    TileSections s;
    ASSERT_TRUE(ReadTileSections(r.data, r.size, s)) << "every detail index within its polygon";
    int triangles = 0;
    for (int i = 0; i < s.header->polyCount; ++i)
        if (s.polys[i].vertCount == 3 && s.verts[s.polys[i].verts[0]].x >= 3.0f)
        {
            EXPECT_EQ(1, s.detailMeshes[i].triCount);
            // 0x15 is 4 | 1 | 0x10: a lone triangle is both the first and the last of its fan.
            EXPECT_EQ(0x15, s.detailTris[s.detailMeshes[i].triBase].flags);
            ++triangles;
        }
    EXPECT_EQ(1, triangles);
}
