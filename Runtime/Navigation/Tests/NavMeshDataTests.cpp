// The baked navigation asset in its stored form (both byte orders, tile blob conversion,
// damaged data), the bake-parameter compatibility test and the ground-height query over height
// meshes and terrains.

#include "Runtime/Foundation/Tests/NullTerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/Tests/NavMeshDataSupport.h"
#include "Runtime/Navigation/Tests/NavMeshTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace navtest;

namespace
{
// A square height mesh of two triangles at height y over [-5, 5] in x and z.
HeightMeshData FlatHeightMesh(float y, bool withTree)
{
    // Corners run round the square, and the triangles 0-1-2 and 0-2-3 share the diagonal from
    // corner 0 to corner 2, so between them they cover it without a gap.
    HeightMeshData mesh;
    mesh.m_Vertices = {Vector3f(-5, y, -5), Vector3f(5, y, -5), Vector3f(5, y, 5), Vector3f(-5, y, 5)};
    mesh.m_Indices = {0, 1, 2, 0, 2, 3};
    // AABB takes a centre and half sizes, so (5, 0, 5) spans -5 to 5 in x and z. The box has no
    // thickness in y because the mesh is flat.
    mesh.m_Bounds = AABB(Vector3f(0, y, 0), Vector3f(5, 0, 5));
    if (withTree)
    {
        // A node with a negative i is an inner node, and -i is how many nodes to skip when its box
        // is missed: from node 0, -3 leads to index 3, just past the last node. In a leaf, i is
        // the first triangle and n the number of triangles, so a holds triangle 0 and b triangle
        // 1.
        HeightMeshBVNode root{Vector3f(-5, y, -5), Vector3f(5, y, 5), -3, 0};
        HeightMeshBVNode a{Vector3f(-5, y, -5), Vector3f(5, y, 5), 0, 1};
        HeightMeshBVNode b{Vector3f(-5, y, -5), Vector3f(5, y, 5), 1, 1};
        mesh.m_Nodes = {root, a, b};
    }
    return mesh;
}

// Answers a fixed height for one object inside [0, 10] x [0, 10] from its position.
class FixedTerrain : public NullTerrainManager
{
public:
    // Maps the point into the terrain's own square as u and v from 0 to 1, borders included. With
    // position (-5, 0, -5), the point (0, 0, 0) gives u = v = 0.5 and is answered. On false,
    // height is left as the caller had it.
    bool SampleTerrainDataHeight(Object* terrainData, const Vector3f& position, const Vector3f& point,
                                 float& height) override
    {
        // The null test matters because expected is null until a test sets it; without it, a
        // record with no terrain would match.
        if (terrainData == nullptr || terrainData != expected)
            return false;
        const float u = (point.x - position.x) / 10.0f, v = (point.z - position.z) / 10.0f;
        if (u < 0 || u > 1 || v < 0 || v > 1)
            return false;
        // Adding position.y lets a test move the ground by moving the heightmap record alone.
        height = groundHeight + position.y;
        return true;
    }
    Object* expected = nullptr;
    float groundHeight = 0.0f;
};

// Puts the fake terrain manager in place for one scope. The member initialiser of previous runs
// before the constructor body, so it saves the manager that was there before the fake, and the
// destructor puts that one back while terrain still exists.
struct InstalledTerrain
{
    FixedTerrain terrain;
    ITerrainManager* previous = GetITerrainManager();
    InstalledTerrain() { SetITerrainManager(&terrain); }
    ~InstalledTerrain() { SetITerrainManager(previous); }
};
} // namespace

class NavMeshDataTest : public NavTest
{
};

TEST_F(NavMeshDataTest, ANewAssetIsEmptyAndRoundTrips)
{
    ScopedNavMeshData data;
    ASSERT_NE(data.data, nullptr);
    EXPECT_EQ(238, data->GetClassID());
    EXPECT_STREQ("NavMeshData", Object::ClassIDToString(238));
    const NavMeshParams& p = data->GetNavMeshParams();
    EXPECT_EQ(0.0f, p.tileSize + p.walkableHeight + p.walkableRadius + p.walkableClimb + p.cellSize);

    data->SetName("nav");
    const dynamic_array<uint8_t> bytes = WriteNavMeshData<false>(*data);
    // Name (4 + 3 + 1 pad), tile count, five floats, three counts.
    ASSERT_EQ(8u + 4u + 20u + 12u, bytes.size());
    ScopedNavMeshData back;
    // A new asset already has a tile size of 0, so 7 is set first; only a read that really writes
    // the field can bring it back to 0.
    back->EditNavMeshParams().tileSize = 7.0f;
    ASSERT_TRUE(ReadNavMeshData<false>(*back, bytes));
    EXPECT_STREQ("nav", back->GetName());
    EXPECT_EQ(0.0f, back->GetNavMeshParams().tileSize);
    EXPECT_TRUE(back->GetNavMeshTiles().empty());
    EXPECT_TRUE(back->GetHeightmaps().empty());
    EXPECT_TRUE(back->GetHeightMeshes().empty());
    EXPECT_TRUE(back->GetOffMeshLinks().empty());
}

TEST_F(NavMeshDataTest, AFiveByteBlobIsPaddedAndEveryRecordRoundTrips)
{
    ScopedNavMeshData data;
    NavMeshTileData tile;
    // Five bytes are deliberately not a multiple of four. The blob ends at offset 4 + 4 + 4 + 5 =
    // 17, and three pad bytes bring the next field to offset 20.
    tile.m_MeshData = {1, 2, 3, 4, 5};
    data->EditNavMeshTiles().push_back(tile);
    data->EditNavMeshParams() = NavMeshParams{16.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    data->EditHeightMeshes().push_back(FlatHeightMesh(1.5f, true));
    HeightmapData map;
    map.position = Vector3f(1, 2, 3);
    data->EditHeightmaps().push_back(map);
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(1, 0, 0);
    link.m_End = Vector3f(4, 0, 0);
    link.m_Radius = 0.25f;
    link.m_LinkType = 0x1234;
    link.m_Area = 5;
    link.m_LinkDirection = 1;
    data->EditOffMeshLinks().push_back(link);

    const dynamic_array<uint8_t> bytes = WriteNavMeshData<false>(*data);
    // After the 4-byte empty name: tile count 1, byte count 5, the bytes, 3 pad bytes, then
    // tileSize starting 4-byte aligned.
    const uint8_t expected[] = {1, 0, 0, 0, 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0};
    // Asserted rather than expected, since the comparison and the copy below read the first 24
    // bytes directly. The counts in the expected array are spelled low byte first, as a
    // little-endian machine stores them.
    ASSERT_GE(bytes.size(), 4u + sizeof(expected) + 4u);
    EXPECT_EQ(0, memcmp(expected, bytes.data() + 4, sizeof(expected)));
    float tileSize = 0;
    memcpy(&tileSize, bytes.data() + 4 + sizeof(expected), 4);
    EXPECT_EQ(16.0f, tileSize);

    // Both passes write and read with the same byte order setting, so the values must come back
    // equal either way. Only the conversion of the tile blob tells the passes apart, hence the log
    // is cleared at the start of each.
    for (int swapped = 0; swapped < 2; ++swapped)
    {
        SCOPED_TRACE(swapped ? "byte-swapped" : "native");
        ScopedNavMeshData back;
        logcapture::Lines().clear();
        if (swapped)
            ASSERT_TRUE(ReadNavMeshData<true>(*back, WriteNavMeshData<true>(*data)));
        else
            ASSERT_TRUE(ReadNavMeshData<false>(*back, bytes));
        ASSERT_EQ(1u, back->GetNavMeshTiles().size());
        // A 5-byte blob is too short to convert: the header error, bytes untouched.
        EXPECT_EQ(swapped != 0, logcapture::Has("!dtNavMeshHeaderSwapEndian (&data[0])"));
        // For a blob this short the data step is not reported as failed, unlike the full-sized
        // blob with a bad magic in a later test, which logs both errors.
        EXPECT_FALSE(logcapture::Has("!dtNavMeshDataSwapEndian"));
        EXPECT_EQ(5u, back->GetNavMeshTiles()[0].m_MeshData.size());
        EXPECT_EQ(5, back->GetNavMeshTiles()[0].m_MeshData[4]);
        EXPECT_EQ(0.4f, back->GetNavMeshParams().walkableClimb);
        EXPECT_EQ(0.1f, back->GetNavMeshParams().cellSize);
        ASSERT_EQ(1u, back->GetHeightMeshes().size());
        const HeightMeshData& mesh = back->GetHeightMeshes()[0];
        EXPECT_EQ(4u, mesh.m_Vertices.size());
        EXPECT_EQ(6u, mesh.m_Indices.size());
        EXPECT_EQ(3u, mesh.m_Nodes.size());
        // A negative value shows that the sign survives both byte orders.
        EXPECT_EQ(-3, mesh.m_Nodes[0].i);
        EXPECT_EQ(Vector3f(5, 0, 5), mesh.m_Bounds.GetExtent());
        ASSERT_EQ(1u, back->GetHeightmaps().size());
        EXPECT_EQ(Vector3f(1, 2, 3), back->GetHeightmaps()[0].position);
        ASSERT_EQ(1u, back->GetOffMeshLinks().size());
        const AutoOffMeshLinkData& l = back->GetOffMeshLinks()[0];
        EXPECT_EQ(Vector3f(4, 0, 0), l.m_End);
        // The two bytes differ, so a missed swap would show as 0x3412.
        EXPECT_EQ(0x1234, l.m_LinkType);
        EXPECT_EQ(5, l.m_Area);
        EXPECT_EQ(1, l.m_LinkDirection);
    }
}

TEST_F(NavMeshDataTest, ABigEndianTileComesOutInMachineOrderAndLoads)
{
    makeMesh();
    Blob blob = MakeGridTile(TileOptions());
    Blob big = blob;
    // The data must be swapped before the header: the data swap takes its element counts from the
    // header and needs them in machine order. Going from foreign to machine order, the header has
    // to come first instead.
    ASSERT_TRUE(dtNavMeshDataSwapEndian(big.data(), big.size));
    ASSERT_TRUE(dtNavMeshHeaderSwapEndian(big.data()));

    ScopedNavMeshData data;
    data->EditNavMeshTiles().push_back(TileFromBlob(big));
    // A second tile with no bytes checks that the conversion passes over an empty blob without
    // touching its first byte.
    data->EditNavMeshTiles().push_back(NavMeshTileData());
    logcapture::Lines().clear();
    ScopedNavMeshData back;
    ASSERT_TRUE(ReadNavMeshData<true>(*back, WriteNavMeshData<true>(*data)));
    EXPECT_TRUE(logcapture::Lines().empty()) << "an empty blob logs nothing";
    ASSERT_EQ(2u, back->GetNavMeshTiles().size());
    EXPECT_TRUE(back->GetNavMeshTiles()[1].m_MeshData.empty());
    NavMeshTileData& tile = const_cast<NavMeshTileData&>(back->GetNavMeshTiles()[0]);
    ASSERT_EQ(static_cast<size_t>(blob.size), tile.m_MeshData.size());
    EXPECT_EQ(0, memcmp(blob.data(), tile.m_MeshData.data(), tile.m_MeshData.size()));
    // addTile is the final proof that the converted blob is usable. With flags 0 the mesh does not
    // take ownership; it keeps pointing into the bytes held by the asset's tile.
    EXPECT_EQ(DT_SUCCESS,
              mesh->addTile(tile.m_MeshData.data(), static_cast<int>(tile.m_MeshData.size()), 0, 0, nullptr));
}

TEST_F(NavMeshDataTest, ASwappedBlobOfNeitherOrderLogsBothErrorsAndStaysUnchanged)
{
    Blob blob = MakeGridTile(TileOptions());
    // This value is the navigation mesh magic in neither byte order, so the header cannot be
    // recognised and the blob has to stay as it was stored.
    blob.header()->magic = 0x01020304u;
    ScopedNavMeshData data;
    data->EditNavMeshTiles().push_back(TileFromBlob(blob));
    logcapture::Lines().clear();
    ScopedNavMeshData back;
    ASSERT_TRUE(ReadNavMeshData<true>(*back, WriteNavMeshData<true>(*data)));
    // Two lines in this order mean that the data step is still tried after the header step has
    // failed.
    ASSERT_EQ(2u, logcapture::Lines().size());
    EXPECT_NE(std::string::npos, logcapture::Lines()[0].find("!dtNavMeshHeaderSwapEndian (&data[0])"));
    EXPECT_NE(std::string::npos,
              logcapture::Lines()[1].find("!dtNavMeshDataSwapEndian (&data[0], data.size ())"));
    ASSERT_EQ(1u, back->GetNavMeshTiles().size());
    EXPECT_EQ(
        0, memcmp(blob.data(), back->GetNavMeshTiles()[0].m_MeshData.data(), static_cast<size_t>(blob.size)));
}

TEST_F(NavMeshDataTest, CountsPastTheEndKeepNothingHalfBuilt)
{
    ScopedNavMeshData data;
    data->EditHeightMeshes().push_back(FlatHeightMesh(0.0f, false));
    data->EditNavMeshTiles().push_back(TileFromBlob(MakeGridTile(TileOptions())));
    const dynamic_array<uint8_t> bytes = WriteNavMeshData<false>(*data);
    // Cut inside the height mesh, and a tile count far past the end.
    dynamic_array<uint8_t> cut(kMemTempAlloc);
    cut.assign(bytes.begin(), bytes.end() - 20);
    dynamic_array<uint8_t> huge(kMemTempAlloc);
    huge.assign(bytes.begin(), bytes.end());
    // With an empty name the tile count sits at bytes 4 to 7. These four bytes make it 0x0fffffff,
    // over 268 million tiles, which stays positive in a signed count too.
    huge[4] = 0xff;
    huge[5] = 0xff;
    huge[6] = 0xff;
    huge[7] = 0x0f;
    for (const dynamic_array<uint8_t>* input : {&cut, &huge})
    {
        ScopedNavMeshData back;
        EXPECT_FALSE(ReadNavMeshData<false>(*back, *input));
        // In the cut input the tile lies whole before the cut, yet it must not appear: a read that
        // runs out of bytes leaves all these lists empty instead of keeping the part that was
        // read.
        EXPECT_TRUE(back->GetNavMeshTiles().empty());
        EXPECT_TRUE(back->GetHeightMeshes().empty());
        EXPECT_TRUE(back->GetOffMeshLinks().empty());
    }
}

TEST(NavMeshParamsTest, CompatibilityComparesFourFieldsWithinATolerance)
{
    const NavMeshParams base{16.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    struct Case
    {
        // Counts floats from tileSize: 0 tileSize, 1 walkableHeight, 2 walkableRadius, 3
        // walkableClimb, 4 cellSize. Reordering the members of NavMeshParams would silently change
        // which field a case tests.
        int field;
        float delta;
        bool compatible;
    } cases[] = {{3, 0.000005f, true}, {3, 0.00002f, false}, {0, 0.00002f, false},
                 {2, 0.001f, false},   {4, 0.05f, true},     {1, -0.00002f, false}};
    // The cases place the tolerance between 0.000005 and 0.00002, in either direction. Only
    // cellSize may differ freely: even 0.05 on a base of 0.1 is accepted.
    for (const Case& c : cases)
    {
        NavMeshParams other = base;
        (&other.tileSize)[c.field] += c.delta;
        EXPECT_EQ(c.compatible, base.IsCompatible(other)) << "field " << c.field << " delta " << c.delta;
    }
}

class HeightQueryTest : public NavTest
{
protected:
    void SetUp() override
    {
        NavTest::SetUp();
        // The first value is the vertical range, 0.525, and the second half the side of the
        // sampled square. GetHeight starts its search at the point's height plus the range and
        // takes the nearest ground below, so the heights in these tests are chosen around y +
        // 0.525.
        query.Init(0.5f * 1.05f, 0.1f);
    }
    HeightMeshQuery query;
};

TEST_F(HeightQueryTest, HeightMeshesAnswerBelowTheSearchStart)
{
    std::vector<HeightMeshData> meshes = {FlatHeightMesh(0.0f, true)};
    query.AddData(1, &meshes, nullptr);
    ASSERT_TRUE(query.HasData());
    Vector3f p(1, 0, 1);
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(0.0f, p.y);
    // Above the mesh by more than nothing: snaps down.
    p = Vector3f(-2, 3, 2);
    // The range limits only how far above the point ground may lie. Downwards, a drop of 3 is
    // still found.
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(0.0f, p.y);
    // More than the vertical range below the mesh: not found, position unchanged.
    p = Vector3f(1, -0.6f, 1);
    // The search starts at -0.6 + 0.525 = -0.075, just under the mesh at 0.
    EXPECT_FALSE(query.GetHeight(p));
    EXPECT_EQ(-0.6f, p.y);
    // Beyond the mesh's edge (only touching the square would need the square to overlap).
    p = Vector3f(5.2f, 0, 0);
    // The sampled square reaches from 5.1 to 5.3 in x, clear of the edge at 5.
    EXPECT_FALSE(query.GetHeight(p));
    // Two meshes: the highest ground below the start wins, without a tree too.
    std::vector<HeightMeshData> more = {FlatHeightMesh(0.3f, false), FlatHeightMesh(2.0f, false)};
    query.AddData(2, &more, nullptr);
    p = Vector3f(0, 0, 0);
    // From the start at 0.525, the mesh at 2 lies above and is ignored, and 0.3 is nearer than the
    // first mesh at 0.
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(0.3f, p.y);
    query.RemoveData(2);
    query.RemoveData(1);
    EXPECT_FALSE(query.HasData());
}

TEST_F(HeightQueryTest, TheHalfSizeIsAtLeastAThousandth)
{
    // A separate query is used because the fixture's has already been through Init, and the value
    // before Init is tested too.
    HeightMeshQuery q;
    EXPECT_EQ(0.0f, q.GetSampleHalfSize());
    q.Init(1.0f, 0.0f);
    EXPECT_EQ(0.001f, q.GetSampleHalfSize());
    q.Init(1.0f, 0.25f);
    EXPECT_EQ(0.25f, q.GetSampleHalfSize());
}

TEST_F(HeightQueryTest, TerrainAndMeshAtEqualDistanceGiveTheTerrainsHeight)
{
    // Any Object can stand for the terrain data, since the fake only compares its pointer with
    // expected.
    ScopedNavMeshData terrainObject;
    InstalledTerrain installed;
    installed.terrain.expected = terrainObject.data;
    dynamic_array<HeightmapData> maps(kMemTempAlloc);
    HeightmapData map;
    // The fake terrain extends 10 units from its position, so this corner makes it cover the same
    // square as the height mesh.
    map.position = Vector3f(-5, 0, -5);
    map.terrainData = PPtr<Object>::FromInstanceID(terrainObject->GetInstanceID());
    maps.push_back(map);

    // No data registered: false even over a terrain.
    Vector3f p(0, 0, 0);
    EXPECT_FALSE(query.GetHeight(p));

    query.AddData(3, nullptr, &maps);
    installed.terrain.groundHeight = 0.2f;
    p = Vector3f(0, 0, 0);
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(0.2f, p.y);

    // A mesh at the same height: equal distances, the terrain's height is taken (tell them
    // apart by a terrain under a moved position).
    std::vector<HeightMeshData> meshes = {FlatHeightMesh(0.2f, false)};
    query.AddData(4, &meshes, nullptr);
    float hMesh = 0, hTerrain = 0;
    // The two partial queries take the search start itself, so the range is already added here: 0
    // + 0.525.
    const Vector3f q(0, 0.525f, 0);
    ASSERT_TRUE(query.GetHeightMeshHeight(q, hMesh));
    ASSERT_TRUE(query.GetTerrainHeight(q, hTerrain));
    EXPECT_EQ(hMesh, hTerrain);
    // The mesh nearer the start wins over the terrain.
    installed.terrain.groundHeight = 0.1f;
    p = Vector3f(0, 0, 0);
    // From 0.525 the mesh at 0.2 is 0.325 away and the terrain at 0.1 is 0.425 away.
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(0.2f, p.y);
    // Without the terrain module only the mesh answers.
    SetITerrainManager(nullptr);
    EXPECT_FALSE(query.GetTerrainHeight(q, hTerrain));
    // On failure the output is set to the height passed in, replacing the value left from the
    // earlier call.
    EXPECT_EQ(q.y, hTerrain);
    SetITerrainManager(&installed.terrain);
}

TEST_F(HeightQueryTest, TheTerrainWinsATie)
{
    // Mesh at 0.2 and terrain at 0.2 found together: the result must be the terrain's value,
    // which the fake offsets by its position's height to tell it from the mesh.
    ScopedNavMeshData terrainObject;
    InstalledTerrain installed;
    installed.terrain.expected = terrainObject.data;
    installed.terrain.groundHeight = 0.0f;
    dynamic_array<HeightmapData> maps(kMemTempAlloc);
    HeightmapData map;
    map.position = Vector3f(-5, 0.2f, -5);
    map.terrainData = PPtr<Object>::FromInstanceID(terrainObject->GetInstanceID());
    maps.push_back(map);
    std::vector<HeightMeshData> meshes = {FlatHeightMesh(0.2f, true)};
    query.AddData(1, &meshes, &maps);
    Vector3f p(0, 0.1f, 0);
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(0.2f, p.y);
    // Terrain a little lower than the mesh: the mesh is nearer and wins.
    maps[0].position.y = 0.15f;
    // The record was changed in place with no new AddData, so the query reads the heightmaps
    // through the pointer it was given; the array must outlive its registration. From the start at
    // 0.625 the mesh is now 0.425 away and the terrain 0.475.
    p = Vector3f(0, 0.1f, 0);
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(0.2f, p.y);
    // Terrain a little higher: the terrain wins.
    maps[0].position.y = 0.25f;
    p = Vector3f(0, 0.1f, 0);
    ASSERT_TRUE(query.GetHeight(p));
    // The terrain is now 0.375 below the start, against 0.425 for the mesh.
    EXPECT_EQ(0.25f, p.y);
}

TEST_F(HeightQueryTest, DamagedHeightMeshesAreRefusedAndTheOthersWork)
{
    // Each copy has 4 vertices, 2 triangles and 3 nodes, and each of the first four gets one fault
    // against those limits. The last one lies at another height, so an answer shows which mesh
    // gave it.
    std::vector<HeightMeshData> meshes(5, FlatHeightMesh(1.0f, true));
    meshes[0].m_Indices[4] = 4;             // past the vertices
    meshes[1].m_Nodes[1].n = 5;             // leaf range past the triangles
    meshes[2].m_Nodes[0].i = -7;            // escape past the nodes
    meshes[3].m_Indices[0] = -1;            // negative index
    meshes[4] = FlatHeightMesh(0.0f, true); // sound
    logcapture::Lines().clear();
    query.AddData(1, &meshes, nullptr);
    int errors = 0;
    for (const std::string& line : logcapture::Lines())
        errors += line.find("is not used") != std::string::npos;
    // One error for each refused mesh; lines with other text are not counted.
    EXPECT_EQ(4, errors);
    Vector3f p(0, 1.2f, 0);
    // The search starts at 1.725, so an accepted mesh at height 1 would be nearer and win. Getting
    // 0 shows that the damaged ones take no part.
    ASSERT_TRUE(query.GetHeight(p));
    EXPECT_EQ(0.0f, p.y) << "only the sound mesh answers";
    EXPECT_FALSE(IsHeightMeshUsable(meshes[0]));
    EXPECT_TRUE(IsHeightMeshUsable(meshes[4]));
}
