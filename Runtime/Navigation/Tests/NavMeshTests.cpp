/*
 * Exercises the navigation mesh from the raw tile blob up: acceptance and refusal, byte swapping,
 * references, links, off-mesh connections and the pool that stores records. Most tests take a
 * fresh mesh from makeMesh, add blobs made by MakeGridTile and compare exact status codes, polygon
 * indices and link counts, so they depend on that generator's numbering. Blobs passed through add
 * stay the test's property and the mesh points into them, so they must live as long as their tile
 * is in use. The pool tests swap in a reallocation hook that fails on demand, and the last test
 * ties the generator's output to the fuzz corpus on disk.
 */
#include "Runtime/Navigation/Tests/NavMeshTestFixture.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace navtest;

namespace
{
class NavMeshTileTest : public NavTest
{
};

TEST_F(NavMeshTileTest, AddTileRefusesBadHeadersAndSizes)
{
    makeMesh();
    Blob good = MakeGridTile(TileOptions());

    Blob magic = good;
    magic.header()->magic = 0x12345678;
    // A status has its top bit set on failure, and low bits give the reason: 1 for the magic, 2
    // for the version, 4 for memory and 8 for an invalid parameter. A bare 0x80000000 gives no
    // reason.
    EXPECT_EQ(0x80000001u, add(magic));

    Blob version = good;
    version.header()->version = 15;
    EXPECT_EQ(0x80000002u, add(version));

    // One byte longer and one byte shorter than the counts give (storage stays aligned).
    Blob longer = good;
    // One more word keeps size + 1 inside the storage, so the refusal comes from the size
    // comparison and not from a bad read.
    longer.words.push_back(0);
    EXPECT_EQ(0x80000000u, mesh->addTile(longer.data(), good.size + 1, 0, 0, nullptr));
    EXPECT_EQ(0x80000000u, mesh->addTile(good.data(), good.size - 1, 0, 0, nullptr));
    EXPECT_EQ(0, mesh->getTileCount());

    // 40 bytes on the heap: a header read past them is caught by the address sanitizer.
    std::vector<uint32_t> shortBlob(10, 0);
    shortBlob[0] = DT_NAVMESH_MAGIC;
    shortBlob[1] = DT_NAVMESH_VERSION;
    EXPECT_EQ(0x80000000u,
              mesh->addTile(reinterpret_cast<unsigned char*>(shortBlob.data()), 40, 0, 0, nullptr));

    dtTileRef ref = 0;
    EXPECT_EQ(DT_SUCCESS, add(good, 0, &ref));
    EXPECT_NE(0u, ref);
    Blob again = good;
    // Same coordinates and same surface ID as the tile already in the mesh, so the place is taken.
    EXPECT_EQ(0x80000000u, add(again));
    // Another surface ID at the same cell is a different tile.
    EXPECT_EQ(DT_SUCCESS, add(again, 7));
    EXPECT_EQ(2, mesh->getTileCount());
}

// Every index the mesh and the queries follow is checked before the blob is used; a refused
// blob leaves the mesh as it was.
TEST_F(NavMeshTileTest, AddTileRefusesBlobsWithIndicesOutsideTheirArrays)
{
    // One way to damage a blob, with the name printed when its check fails.
    struct Case
    {
        const char* name;
        std::function<void(Blob&)> spoil;
    };
    // Each entry breaks one rule, mostly by the smallest step past its limit. Neighbours are
    // stored plus one, so with 16 polygons 16 is still valid and 17 is not. Triangle 4 belongs to
    // polygon 2, whose corners are 0 to 3, so index 4 is one too far. The tree has 31 nodes, so a
    // root that skips 32 leaves it.
    const std::vector<Case> cases = {
        {"vertex index past vertCount",
         [](Blob& b) { b.polys()[0].verts[2] = uint16_t(b.header()->vertCount); }},
        {"negative count", [](Blob& b) { b.header()->detailVertCount = -1; }},
        {"polygon without vertices", [](Blob& b) { b.polys()[1].vertCount = 0; }},
        {"polygon of seven vertices", [](Blob& b) { b.polys()[1].vertCount = 7; }},
        {"area 32", [](Blob& b) { b.polys()[3].area = 32; }},
        {"inner neighbour past polyCount",
         [](Blob& b) { b.polys()[0].neis[1] = uint16_t(b.header()->polyCount + 1); }},
        {"portal side 8", [](Blob& b) { b.polys()[0].neis[0] = DT_EXT_LINK | 8; }},
        {"detail triangles past the array", [](Blob& b) { b.details()[5].triBase = 1000; }},
        {"detail vertices past the array", [](Blob& b) { b.details()[5].vertCount = 1; }},
        {"triangle index past the polygon's vertices", [](Blob& b) { b.tris()[4].v[1] = 4; }},
        {"tree leaf past polyCount",
         [](Blob& b)
         {
             // Leaves are the nodes with a non-negative value, and the first one found is enough.
             // polyCount itself is one past the last polygon.
             for (int i = 0; i < b.header()->bvNodeCount; ++i)
                 if (b.nodes()[i].i >= 0)
                 {
                     b.nodes()[i].i = b.header()->polyCount;
                     return;
                 }
         }},
        {"tree escape past the tree", [](Blob& b) { b.nodes()[0].i = -(b.header()->bvNodeCount + 1); }},
        {"tree escape of the smallest int", [](Blob& b) { b.nodes()[0].i = INT32_MIN; }},
    };
    makeMesh();
    Blob neighbour = MakeGridTile(TileOptions{1, 0});
    // With a tile next door, a refused blob that had already been linked would show up as extra
    // links on the neighbour's polygon.
    ASSERT_EQ(DT_SUCCESS, add(neighbour));
    // A tile reference is also the reference of its polygon 0, here cell (0, 0), which lies on the
    // border shared with the spoilt tile.
    const dtPolyRef neighbourPoly = mesh->getTileRefAt(0, 1, 0);
    const int linksBefore = CountLinks(mesh.get(), neighbourPoly);
    for (const Case& c : cases)
    {
        Blob b = MakeGridTile(TileOptions());
        c.spoil(b);
        EXPECT_EQ(0x80000000u, add(b)) << c.name;
        EXPECT_EQ(1, mesh->getTileCount()) << c.name;
        EXPECT_EQ(nullptr, mesh->getTileAt(0, 0, 0)) << c.name;
        EXPECT_EQ(linksBefore, CountLinks(mesh.get(), neighbourPoly)) << c.name;
    }
    // One detail mesh fewer than polygons, one detail vertex more: the size still matches.
    {
        Blob b = MakeGridTile(TileOptions());
        // Both records take 12 bytes, so 15 meshes and 1 vertex fill the same space as 16 and 0.
        // Only a comparison of detailMeshCount with polyCount can catch this.
        b.header()->detailMeshCount -= 1;
        b.header()->detailVertCount += 1;
        ASSERT_EQ(b.size, dtNavMeshDataSize(*b.header()));
        EXPECT_EQ(0x80000000u, add(b));
    }
    // The unspoilt blob is accepted and links to the neighbour.
    Blob good = MakeGridTile(TileOptions());
    EXPECT_EQ(DT_SUCCESS, add(good));
}

TEST_F(NavMeshTileTest, TileWithoutTreeIsValidAndAnswersQueries)
{
    makeMesh();
    TileOptions o;
    o.bvTree = false;
    Blob b = MakeGridTile(o);
    EXPECT_EQ(0, b.header()->bvNodeCount);
    ASSERT_EQ(DT_SUCCESS, add(b));
    // The null tree pointer is what sends the query to a plain scan of the polygons.
    EXPECT_EQ(nullptr, mesh->getTileAt(0, 0, 0)->bvTree);
    dtFindNearestPolyInTileQuery q(mesh.get(), Vector3f(1.5f, 0.2f, 2.5f));
    mesh->queryPolygons(Vector3f(1.5f, 0.2f, 2.5f), Vector3f(0.1f, 1.0f, 0.1f), &q);
    // The point (1.5, 2.5) lies in cell (1, 2), which is polygon 2 * 4 + 1 = 9.
    EXPECT_EQ(mesh->getTileRefAt(0, 0, 0) | 9u, q.nearestRef());
}

// Tiles at the ends of the coordinate range have no neighbours beyond them: adding them
// looks for none (the neighbour's coordinate would overflow).
TEST_F(NavMeshTileTest, TilesAtTheCoordinateLimitsAddWithoutNeighbours)
{
    makeMesh();
    // From these corners, a step past the smallest or largest int would overflow in x, in y or in
    // both.
    const int corners[][2] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    int added = 0;
    for (const auto& corner : corners)
    {
        TileOptions o;
        o.tileX = corner[0];
        o.tileY = corner[1];
        Blob b = MakeGridTile(o);
        ASSERT_EQ(DT_SUCCESS, add(b)) << corner[0] << ", " << corner[1];
        ++added;
        const dtMeshTile* neighbours[4];
        // Goes through the eight directions, diagonals included. The one direction code that may
        // be stepped to from a corner still finds no tile.
        for (int side = 0; side < 8; ++side)
            EXPECT_EQ(0, mesh->getNeighbourTilesAt(corner[0], corner[1], side, neighbours, 4));
    }
    EXPECT_EQ(added, mesh->getTileCount());
}

TEST_F(NavMeshTileTest, TreeAndNoTreeCollectTheSamePolygons)
{
    // Gathers the references from each batch, since process may be called more than once for a
    // query.
    struct Collect : dtPolyQuery
    {
        std::vector<dtPolyRef> refs;
        void process(const dtMeshTile*, const dtPolyRef* r, const dtPoly* const*, int n) override
        {
            refs.insert(refs.end(), r, r + n);
        }
    };
    TileOptions o;
    o.cells = 8; // 64 polygons: more than one batch of 32
    // The boxes reach a single cell, a part of the tile and the whole tile. The last returns 64
    // polygons and so needs a second batch.
    for (const Vector3f& ext : {Vector3f(0.2f, 1, 0.2f), Vector3f(3, 1, 1), Vector3f(100, 100, 100)})
    {
        std::vector<dtPolyRef> results[2];
        for (int tree = 0; tree < 2; ++tree)
        {
            makeMesh(GridParams(o));
            o.bvTree = tree == 1;
            Blob b = MakeGridTile(o);
            ASSERT_EQ(DT_SUCCESS, add(b));
            Collect c;
            EXPECT_EQ(DT_SUCCESS, mesh->queryPolygons(Vector3f(3.5f, 0, 4.5f), ext, &c));
            // A tree walk and a plain scan visit polygons in different orders, so only the sorted
            // lists can be compared. The references themselves agree because both meshes are new
            // and give their first tile the same slot and salt.
            std::sort(c.refs.begin(), c.refs.end());
            results[tree] = c.refs;
            // Dropped here because the mesh points into the blob, which dies at the end of this
            // pass.
            mesh.reset();
        }
        EXPECT_FALSE(results[0].empty());
        EXPECT_EQ(results[0], results[1]);
    }
}

TEST(NavMeshFormat, HeaderSwapTwiceGivesTheSameBytes)
{
    Blob b = MakeGridTile(TileOptions{3, -2});
    const std::vector<uint32_t> before = b.words;
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(b.data()));
    // The magic read with its bytes reversed; version 16 turns into 0x10000000 in the same way.
    EXPECT_EQ(0x56414E44u, b.header()->magic);
    EXPECT_EQ(0x10000000, b.header()->version);
    // The header is 18 words, 72 bytes, so the comparison starts at the first vertex.
    EXPECT_TRUE(std::equal(b.words.begin() + 18, b.words.end(), before.begin() + 18)); // arrays untouched
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(b.data()));
    EXPECT_EQ(before, b.words);

    Blob bad = b;
    // 15 matches the expected version in neither byte order, so the swap refuses and must leave
    // the bytes alone.
    bad.header()->version = 15;
    const std::vector<uint32_t> badBefore = bad.words;
    EXPECT_FALSE(dtNavMeshHeaderSwapEndian(bad.data()));
    EXPECT_EQ(badBefore, bad.words);
}

TEST(NavMeshFormat, DataSwapNeedsAMachineOrderHeaderAndRoundTrips)
{
    Blob b = MakeGridTile(TileOptions{1, 2});
    const std::vector<uint32_t> original = b.words;

    // To the other order: arrays first, then the header.
    ASSERT_TRUE(dtNavMeshDataSwapEndian(b.data(), b.size));
    const std::vector<uint32_t> arraysSwapped = b.words;
    EXPECT_NE(original, arraysSwapped);
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(b.data()));

    // The header is in the other order now: the data swap refuses and touches nothing.
    const std::vector<uint32_t> foreign = b.words;
    EXPECT_FALSE(dtNavMeshDataSwapEndian(b.data(), b.size));
    EXPECT_EQ(foreign, b.words);

    // Back: header first, then the arrays.
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(b.data()));
    EXPECT_EQ(arraysSwapped, b.words);
    ASSERT_TRUE(dtNavMeshDataSwapEndian(b.data(), b.size));
    EXPECT_EQ(original, b.words);

    // A polygon's vertCount and area bytes are not swapped; its verts and flags are.
    b.polys()[0].area = 3;
    // The blob stays in machine order as far as its header goes, so the accessors below still find
    // the arrays.
    ASSERT_TRUE(dtNavMeshDataSwapEndian(b.data(), b.size));
    EXPECT_EQ(4, b.polys()[0].vertCount);
    EXPECT_EQ(3, b.polys()[0].area);
    // Corner 1 of cell (0, 0) is vertex 1 * 5 + 0 = 5, and its two bytes change places.
    EXPECT_EQ(0x0500, b.polys()[0].verts[1]); // vertex 5
    EXPECT_EQ(0x01000000u, b.polys()[0].flags);
}

TEST(NavMeshFormat, DataSwapOfAShortBlobTouchesNothingAndLongBlobReportsMismatch)
{
    Blob b = MakeGridTile(TileOptions());
    // The heap block ends at dataSize: nothing past it may be touched.
    std::vector<uint32_t> shortWords(b.words.begin(), b.words.end() - 2);
    const std::vector<uint32_t> before = shortWords;
    // The size is compared before the first write, so a blob that is too short keeps its bytes.
    EXPECT_FALSE(dtNavMeshDataSwapEndian(reinterpret_cast<unsigned char*>(shortWords.data()), b.size - 8));
    EXPECT_EQ(before, shortWords);

    std::vector<uint32_t> longWords = b.words;
    longWords.push_back(0xabcdef01u);
    // A blob that is too long has its arrays converted and still returns false, so a false result
    // alone doesn't mean the data is unchanged. The extra word keeps its value.
    EXPECT_FALSE(dtNavMeshDataSwapEndian(reinterpret_cast<unsigned char*>(longWords.data()), b.size + 4));
    EXPECT_EQ(0xabcdef01u, longWords.back());
    // Vertex 1 is used because vertex 0 is all zeros here, and swapped zeros look the same.
    EXPECT_NE(b.words[18 + 3], longWords[18 + 3]); // converted anyway (vertex 1's x)
}

class NavMeshRefTest : public NavTest
{
};

TEST_F(NavMeshRefTest, ReferencesCarrySaltTileAndIndex)
{
    makeMesh();
    Blob a = MakeGridTile(TileOptions{0, 0});
    Blob b = MakeGridTile(TileOptions{1, 0});
    dtTileRef ra = 0, rb = 0;
    ASSERT_EQ(DT_SUCCESS, add(a, 0, &ra));
    ASSERT_EQ(DT_SUCCESS, add(b, 0, &rb));
    // A reference holds the salt from bit 48 up, the tile's slot from bit 20 and the polygon index
    // in the low bits. Two first-time tiles thus differ only in the slot, 0 and 1.
    EXPECT_EQ((dtPolyRef(1) << 48) | (0u << 20), ra);
    EXPECT_EQ((dtPolyRef(1) << 48) | (1u << 20), rb);
    const dtPolyRef poly5 = rb | 5;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    ASSERT_EQ(DT_SUCCESS, mesh->getTileAndPolyByRef(poly5, &tile, &poly));
    EXPECT_EQ(&tile->polys[5], poly);
    // Zero is the null reference and fails without a reason bit, unlike the stale or out-of-range
    // references below.
    EXPECT_EQ(0x80000000u, mesh->getTileAndPolyByRef(0, &tile, &poly));
    // The tile has polygons 0 to 15, so 16 is the first index past them.
    EXPECT_EQ(0x80000008u, mesh->getTileAndPolyByRef(rb | 16, &tile, &poly));
    EXPECT_EQ(0x80000008u,
              mesh->getTileAndPolyByRef(rb & ~(dtPolyRef(0xffff) << 48), &tile, &poly)); // salt 0
    // Slot 100 lies beyond the tiles that exist, so it must be refused before the tile is looked
    // up.
    EXPECT_EQ(0x80000008u, mesh->getTileAndPolyByRef(dtNavMesh::encodePolyId(1, 100, 0), &tile, &poly));

    dtOffMeshConnectionParams p = OffMeshParams(Vector3f(1.5f, 0, 1.5f), Vector3f(5.5f, 0, 1.5f));
    const dtPolyRef off = mesh->addOffMeshConnection(p);
    // Connections have their own slots, so this one is also salt 1, slot 0. The bit 0x10000 tells
    // it apart from a polygon of tile 0.
    EXPECT_EQ((dtPolyRef(1) << 48) | 0x10000u | 0u, off);
    EXPECT_TRUE(mesh->isValidPolyRef(off));

    // Remove and add another into the same slot: old references are stale.
    ASSERT_EQ(DT_SUCCESS, mesh->removeTile(rb, nullptr, nullptr));
    EXPECT_EQ(0x80000008u, mesh->removeTile(rb, nullptr, nullptr));
    Blob c = MakeGridTile(TileOptions{2, 0});
    dtTileRef rc = 0;
    ASSERT_EQ(DT_SUCCESS, add(c, 0, &rc));
    // The new tile takes the freed slot 1 but carries salt 2. That is why poly5, which still holds
    // salt 1, fails below though its slot and index exist again.
    EXPECT_EQ((dtPolyRef(2) << 48) | (1u << 20), rc);
    EXPECT_EQ(0x80000008u, mesh->getTileAndPolyByRef(poly5, &tile, &poly));
    EXPECT_FALSE(mesh->isValidPolyRef(poly5));
    EXPECT_EQ(nullptr, mesh->getTileByRef(rb));
}

TEST_F(NavMeshRefTest, SaltWrapsFrom65535ToOne)
{
    makeMesh();
    TileOptions o;
    o.cells = 1;
    Blob b = MakeGridTile(o);
    dtTileRef ref = 0;
    // Each round adds and removes one tile in the same slot, which uses up one salt. The loop ends
    // after 65534, and the asserts stop it at the first mismatch.
    for (uint32_t salt = 1; salt < 65535; ++salt)
    {
        ASSERT_EQ(DT_SUCCESS, add(b, 0, &ref));
        ASSERT_EQ(salt, dtNavMesh::decodePolyIdSalt(ref));
        ASSERT_EQ(DT_SUCCESS, mesh->removeTile(ref, nullptr, nullptr));
    }
    ASSERT_EQ(DT_SUCCESS, add(b, 0, &ref));
    EXPECT_EQ(65535u, dtNavMesh::decodePolyIdSalt(ref));
    ASSERT_EQ(DT_SUCCESS, mesh->removeTile(ref, nullptr, nullptr));
    ASSERT_EQ(DT_SUCCESS, add(b, 0, &ref));
    // The wrap skips 0, because salt 0 with slot 0 and polygon 0 would equal the null reference.
    EXPECT_EQ(1u, dtNavMesh::decodePolyIdSalt(ref));
}

TEST_F(NavMeshRefTest, RemoveTileGivesBackOrFreesTheBlob)
{
    makeMesh();
    Blob kept = MakeGridTile(TileOptions{0, 0});
    Blob owned = MakeGridTile(TileOptions{1, 0});
    dtTileRef rk = 0, ro = 0;
    ASSERT_EQ(DT_SUCCESS, add(kept, 0, &rk));
    // DT_TILE_FREE_DATA passes the copy to the mesh, which frees it when the tile goes. The other
    // blob stays with the test.
    ASSERT_EQ(DT_SUCCESS, mesh->addTile(owned.dtCopy(), owned.size, DT_TILE_FREE_DATA, 0, &ro));
    unsigned char* data = nullptr;
    int size = -1;
    ASSERT_EQ(DT_SUCCESS, mesh->removeTile(rk, &data, &size));
    EXPECT_EQ(kept.data(), data);
    EXPECT_EQ(kept.size, size);
    ASSERT_EQ(DT_SUCCESS, mesh->removeTile(ro, &data, &size));
    // data still held the first blob's address from the call before, so null shows that the second
    // removal wrote to it. Nothing is handed back, since the mesh has freed that memory.
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0, size);
    // The old bounds are still searched and nothing is found.
    dtFindNearestPolyInTileQuery q(mesh.get(), Vector3f(2, 0, 2));
    EXPECT_EQ(DT_SUCCESS, mesh->queryPolygons(Vector3f(2, 0, 2), Vector3f(10, 10, 10), &q));
    EXPECT_EQ(0u, q.nearestRef());
}

class NavMeshLinkTest : public NavTest
{
protected:
    // Links of a polygon that cross a tile border.
    int borderLinks(dtPolyRef ref)
    {
        int n = 0;
        // Links form a list by index, and getLink returns null at its end.
        for (const dtLink* l = mesh->getFirstLink(ref); l != nullptr; l = mesh->getLink(l->next))
            if (l->side != DT_LINK_INTERNAL)
                ++n;
        return n;
    }
};

TEST_F(NavMeshLinkTest, InternalLinksRunInEdgeOrder)
{
    makeMesh();
    Blob b = MakeGridTile(TileOptions());
    dtTileRef base = 0;
    ASSERT_EQ(DT_SUCCESS, add(b, 0, &base));
    // Cell (1, 1) is polygon 5: neighbours on all four edges, in edge order.
    std::vector<int> edges;
    std::vector<dtPolyRef> refs;
    for (const dtLink* l = mesh->getFirstLink(base | 5); l != nullptr; l = mesh->getLink(l->next))
    {
        edges.push_back(l->edge);
        refs.push_back(l->ref);
    }
    // The order follows the generator's edges x-, z+, x+, z-, which from polygon 5 lead to 4, 9, 6
    // and 1.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), edges);
    EXPECT_EQ((std::vector<dtPolyRef>{base | 4, base | 9, base | 6, base | 1}), refs);
}

TEST_F(NavMeshLinkTest, EqualSurfaceIDsLinkAcrossTheBorderAndOthersDoNot)
{
    makeMesh();
    Blob a = MakeGridTile(TileOptions{0, 0});
    Blob b = MakeGridTile(TileOptions{1, 0});
    Blob c = MakeGridTile(TileOptions{0, 1});
    dtTileRef ra, rb, rc;
    ASSERT_EQ(DT_SUCCESS, add(a, 0, &ra));
    ASSERT_EQ(DT_SUCCESS, add(b, 0, &rb));
    // Tile c goes in with surface ID 1, while a and b share 0.
    ASSERT_EQ(DT_SUCCESS, add(c, 1, &rc));
    // Polygon 3 of tile a (cell 3, 0) touches tile b's polygon 0 on its x+ edge.
    ASSERT_EQ(1, borderLinks(ra | 3));
    const dtLink* l = mesh->getFirstLink(ra | 3);
    // Skips the inner links. The assertion above guarantees one border link, so the loop ends
    // before the list does.
    while (l->side == DT_LINK_INTERNAL)
        l = mesh->getLink(l->next);
    EXPECT_EQ(rb | 0, l->ref);
    EXPECT_EQ(0, l->side);
    // Edge 2 is the x+ edge, and side 0 is the same direction as seen from the tile.
    EXPECT_EQ(2, l->edge);
    // The range 0 to 255 covers the whole edge, because the two cells meet along their full
    // length.
    EXPECT_EQ(0, l->bmin);
    EXPECT_EQ(255, l->bmax);
    EXPECT_EQ(1, borderLinks(rb | 0));
    // Tile c (surface 1) sits on a's z+ border: no links either way.
    EXPECT_EQ(0, borderLinks(ra | 12));
    EXPECT_EQ(0, borderLinks(rc | 0));

    // Removing b takes its reverse links away.
    ASSERT_EQ(DT_SUCCESS, mesh->removeTile(rb, nullptr, nullptr));
    EXPECT_EQ(0, borderLinks(ra | 3));
}

TEST_F(NavMeshLinkTest, BorderProfilesFarApartInHeightDoNotLink)
{
    makeMesh();
    Blob a = MakeGridTile(TileOptions{0, 0});
    TileOptions high{1, 0};
    // The mesh's cell size of 0.1 comes from GridParams. Heights of 0.3 and 0.05 fall on either
    // side of it, with all other values equal.
    high.height = 0.3f; // more than one cell size (0.1) above
    Blob b = MakeGridTile(high);
    TileOptions near{0, 1};
    near.height = 0.05f; // within one cell size
    Blob c = MakeGridTile(near);
    dtTileRef ra, rb, rc;
    ASSERT_EQ(DT_SUCCESS, add(a, 0, &ra));
    ASSERT_EQ(DT_SUCCESS, add(b, 0, &rb));
    ASSERT_EQ(DT_SUCCESS, add(c, 0, &rc));
    // Polygon 3 borders the high tile and polygon 12 the near one, so one source tile shows both
    // outcomes.
    EXPECT_EQ(0, borderLinks(ra | 3));
    EXPECT_EQ(1, borderLinks(ra | 12));
}

TEST_F(NavMeshLinkTest, OffMeshConnectionsConnectWhenTheirTileArrives)
{
    makeMesh();
    dtOffMeshConnectionParams p = OffMeshParams(Vector3f(1.5f, 0.1f, 1.5f), Vector3f(5.5f, 0.0f, 1.5f));
    EXPECT_EQ(0u, mesh->addOffMeshConnection(p)); // empty mesh

    Blob a = MakeGridTile(TileOptions{0, 0});
    dtTileRef ra;
    ASSERT_EQ(DT_SUCCESS, add(a, 0, &ra));
    // The version counter moves by one when a connection is added, so a holder can notice the
    // change.
    const int versionBefore = mesh->getOffMeshVersion();
    const dtPolyRef con = mesh->addOffMeshConnection(p);
    ASSERT_NE(0u, con);
    EXPECT_EQ(versionBefore + 1, mesh->getOffMeshVersion());
    const dtOffMeshConnection* c = mesh->getOffMeshConnectionByRef(con);
    EXPECT_EQ(1, c->endPoints[0].connected);
    EXPECT_EQ(0, c->endPoints[1].connected);
    // The start was given at height 0.1 and is snapped down to the polygon at 0.
    EXPECT_EQ(0.0f, c->endPoints[0].snappedPos.y);

    // Its end tile arrives: the end connects, but a one-way connection gives the end polygon
    // no link to it.
    Blob b = MakeGridTile(TileOptions{1, 0});
    dtTileRef rb;
    ASSERT_EQ(DT_SUCCESS, add(b, 0, &rb));
    c = mesh->getOffMeshConnectionByRef(con);
    EXPECT_EQ(1, c->endPoints[1].connected);
    // Counts the links from one polygon to one target, so a duplicate would show as 2.
    auto linksTo = [&](dtPolyRef from, dtPolyRef to)
    {
        int n = 0;
        for (const dtLink* l = mesh->getFirstLink(from); l != nullptr; l = mesh->getLink(l->next))
            n += l->ref == to;
        return n;
    };
    // Start (1.5, 1.5) lies in cell (1, 1) of tile a, and end (5.5, 1.5) in the same cell of tile
    // b, so both are polygon 5.
    EXPECT_EQ(1, linksTo(ra | 5, con));
    EXPECT_EQ(0, linksTo(rb | 5, con));
    // The connection itself links to both of its end polygons, even when it is one-way.
    EXPECT_EQ(2, CountLinks(mesh.get(), con));

    Vector3f s, e;
    EXPECT_EQ(DT_SUCCESS, mesh->getOffMeshConnectionPolyEndPoints(ra | 5, con, &s, &e));
    // These are the positions as given, with the start still at height 0.1 and not the snapped 0.
    EXPECT_EQ(p.startPos, s);
    EXPECT_EQ(p.endPos, e);
    // Polygon 4 has no link to the connection, so it can't be the polygon the path comes from.
    EXPECT_EQ(DT_FAILURE, mesh->getOffMeshConnectionPolyEndPoints(ra | 4, con, &s, &e));

    // Removing the end tile disconnects that end; adding it again reconnects it.
    ASSERT_EQ(DT_SUCCESS, mesh->removeTile(rb, nullptr, nullptr));
    // The connection outlives its end tile: its reference stays valid and just one of its links
    // goes.
    EXPECT_EQ(0, mesh->getOffMeshConnectionByRef(con)->endPoints[1].connected);
    EXPECT_EQ(1, CountLinks(mesh.get(), con));
    ASSERT_EQ(DT_SUCCESS, add(b, 0, &rb));
    EXPECT_EQ(1, mesh->getOffMeshConnectionByRef(con)->endPoints[1].connected);

    ASSERT_EQ(DT_SUCCESS, mesh->removeOffMeshConnection(con));
    EXPECT_EQ(0, linksTo(ra | 5, con));
    // The first removal made the reference stale, so a second removal and a flag change are both
    // refused.
    EXPECT_EQ(0x80000008u, mesh->removeOffMeshConnection(con));
    EXPECT_EQ(0x80000008u, mesh->setOffMeshConnectionFlags(con, 2));
}

TEST_F(NavMeshLinkTest, StartFarFromEveryPolygonWaitsForATileInItsCell)
{
    makeMesh();
    Blob a = MakeGridTile(TileOptions{0, 0});
    ASSERT_EQ(DT_SUCCESS, add(a));
    dtOffMeshConnectionParams p{};
    p.startPos = Vector3f(6.0f, 0.0f, 2.0f); // cell (1, 0), 2 units from tile a
    // The end lies inside tile a and connects at once, so one connected end is enough for the
    // connection to be kept.
    p.endPos = Vector3f(2.0f, 0.0f, 2.0f);
    p.costModifier = 3.0f;
    p.flags = 1;
    p.bidirectional = 1;
    const dtPolyRef con = mesh->addOffMeshConnection(p);
    ASSERT_NE(0u, con);
    EXPECT_EQ(0, mesh->getOffMeshConnectionByRef(con)->endPoints[0].connected);
    EXPECT_EQ(1, mesh->getOffMeshConnectionByRef(con)->endPoints[1].connected);
    EXPECT_EQ(1, CountLinks(mesh.get(), con));

    Blob b = MakeGridTile(TileOptions{1, 0});
    ASSERT_EQ(DT_SUCCESS, add(b));
    EXPECT_EQ(1, mesh->getOffMeshConnectionByRef(con)->endPoints[0].connected);
    // The late tile supplies the missing link, and the cost modifier set at creation is still
    // there.
    EXPECT_EQ(2, CountLinks(mesh.get(), con));
    EXPECT_EQ(3.0f, mesh->getOffMeshConnectionByRef(con)->costModifier);
}

// ----------------------------------------------------------------------------------------

struct PoolRecord
{
    int value;
    int next;
};
// The pool's header comes before this type, so the template can find this overload only through
// its argument. It must stay in the same namespace as PoolRecord.
void dtPoolInitRecord(PoolRecord& r)
{
    r.value = 42;
}

int s_failRealloc = 0;
void* FailingRealloc(void* p, size_t size)
{
    // Like realloc itself, a failure returns null and leaves the old block allocated, so the pool
    // may keep using it.
    return s_failRealloc ? nullptr : realloc(p, size);
}

class NavPoolTest : public NavTest
{
};

TEST_F(NavPoolTest, TakeGrowsByDoublingFromFour)
{
    dtFreeListPool<dtOffMeshConnection> pool;
    // The pool starts without storage; the first take makes room for 4 and hands out slot 0. The
    // fifth take finds it full and doubles it to 8.
    EXPECT_EQ(0, pool.take());
    EXPECT_EQ(4, pool.capacity);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(i, pool.take());
    EXPECT_EQ(4, pool.take());
    EXPECT_EQ(8, pool.capacity);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(1u, pool.items[i].salt);
    pool.release(2);
    // A released slot is reused before the free ones further up.
    EXPECT_EQ(2, pool.take());
    pool.destroy();

    dtFreeListPool<dtMeshTile> tiles;
    tiles.grow(4);
    EXPECT_EQ(1u, tiles.items[3].salt);
    EXPECT_EQ(nullptr, tiles.items[3].header);
    // Growing without a take leaves the new slots on the free list, and the last of them ends it
    // with -1.
    EXPECT_EQ(-1, tiles.items[3].next);
    tiles.destroy();
}

TEST_F(NavPoolTest, FailedReallocationLeavesThePoolAsItWas)
{
    dtAllocSetCustom(TestAlloc, TestFree, TestAlloc, TestFree, FailingRealloc);
    dtFreeListPool<PoolRecord> pool;
    s_failRealloc = 1;
    // Fails on the very first allocation: no slot is returned, and the pool stays empty instead of
    // recording a capacity it doesn't have.
    EXPECT_EQ(-1, pool.take());
    EXPECT_EQ(0, pool.capacity);
    EXPECT_EQ(nullptr, pool.items);
    s_failRealloc = 0;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(i, pool.take());
    // A marker in a record already handed out, to show that the failed growth below leaves the
    // contents alone.
    pool.items[3].value = 7;
    PoolRecord* items = pool.items;
    s_failRealloc = 1;
    EXPECT_EQ(-1, pool.take());
    EXPECT_EQ(4, pool.capacity);
    // The four slots are taken, so the free list is empty. A failed growth must not put slots on
    // it that have no memory.
    EXPECT_EQ(-1, pool.freeHead);
    EXPECT_EQ(items, pool.items);
    EXPECT_EQ(7, pool.items[3].value);
    s_failRealloc = 0;
    EXPECT_EQ(4, pool.take());
    // Slot 5 is new and still free, yet it is already initialised.
    EXPECT_EQ(42, pool.items[5].value);
    pool.destroy();
}

TEST_F(NavPoolTest, AddTileReportsAnExhaustedTilePool)
{
    makeMesh();
    // Installed after makeMesh, so creating the mesh can't fail. The first tile then makes the
    // tile pool grow, which is where the failure strikes.
    dtAllocSetCustom(TestAlloc, TestFree, TestAlloc, TestFree, FailingRealloc);
    Blob b = MakeGridTile(TileOptions());
    s_failRealloc = 1;
    EXPECT_EQ(0x80000004u, add(b));
    s_failRealloc = 0;
    EXPECT_EQ(0, mesh->getTileCount());
    // The same blob goes in once memory is back, so the failed attempt left nothing behind that
    // blocks it.
    EXPECT_EQ(DT_SUCCESS, add(b));
}
} // namespace

namespace
{
// The fuzz target's seed corpus is generator output: every seed is a tile the mesh accepts,
// and the files in the corpus are the generator's current bytes. ZELVA_WRITE_NAV_CORPUS=1
// rewrites them.
std::vector<std::pair<std::string, Blob>> FuzzSeeds()
{
    std::vector<std::pair<std::string, Blob>> seeds;
    TileOptions one;
    // A single polygon gives a tree that is just one leaf.
    one.cells = 1;
    seeds.emplace_back("one-cell-tree", MakeGridTile(one));
    TileOptions flat;
    flat.cells = 2;
    flat.bvTree = false;
    seeds.emplace_back("two-cells-no-tree", MakeGridTile(flat));
    TileOptions holed;
    holed.cells = 3;
    holed.hasHole = true;
    // Only the centre of the middle cell, (1.5, 1.5), falls in this range. It leaves a ring of 8
    // polygons whose inner edges have no neighbour.
    holed.holeMinX = holed.holeMinZ = 1.2f;
    holed.holeMaxX = holed.holeMaxZ = 1.8f;
    seeds.emplace_back("three-cells-hole", MakeGridTile(holed));
    TileOptions moved{1, -1};
    moved.height = 2.5f;
    seeds.emplace_back("four-cells-moved", MakeGridTile(moved));
    return seeds;
}

class NavFuzzSeedTest : public NavTest
{
};

TEST_F(NavFuzzSeedTest, SeedsAreAcceptedTilesAndMatchTheCorpus)
{
    const std::string dir = std::string(ZELVA_TEST_SOURCE_DIR) + "/../../../Fuzz/corpus/NavMeshTileFuzzer/";
    // Only the presence of the variable counts, so setting it to 0 also rewrites the files.
    const bool write = getenv("ZELVA_WRITE_NAV_CORPUS") != nullptr;
    for (auto& [name, blob] : FuzzSeeds())
    {
        dtNavMeshParams params = GridParams();
        // The seeds have sides of 1, 2, 3 and 4 units, so the tile size is taken from each header
        // rather than from the default.
        params.tileSize = blob.header()->bmax[0] - blob.header()->bmin[0];
        makeMesh(params);
        EXPECT_EQ(DT_SUCCESS, add(blob)) << name;
        mesh.reset();
        const std::string path = dir + name;
        if (write)
        {
            FILE* f = fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, f) << path;
            fwrite(blob.data(), 1, size_t(blob.size), f);
            fclose(f);
        }
        // Also runs after a rewrite, so what was just written is read back and checked.
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(nullptr, f) << path;
        // One byte more than expected, so a file that is too long gives a different count instead
        // of passing on its matching start.
        std::vector<unsigned char> bytes(size_t(blob.size) + 1);
        const size_t got = fread(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        ASSERT_EQ(size_t(blob.size), got) << name;
        EXPECT_EQ(0, memcmp(bytes.data(), blob.data(), got)) << name;
    }
}
} // namespace
