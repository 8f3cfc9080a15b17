// Detail patch meshes: objects per sample at a density, the vertex limit, repeatable builds,
// and the billboard bounds.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/Tests/DetailTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using terraintest::FillLayer;
using terraintest::QuadPrototype;

const char* const kVertexLimitWarning =
    "The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try "
    "decreasing detail density or detail resolution per patch.";

class DetailPatchMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        for (Mesh* mesh : meshes)
            if (mesh != nullptr)
                Object::DestroySingleObject(mesh);
    }
    // One patch of `samples` samples with one quad prototype of the mode.
    DetailDatabase& OnePatch(int samples, DetailRenderMode mode = kDetailMeshGrass)
    {
        TerrainData* data = objects.Data(samples, samples);
        data->GetDetailDatabase().SetDetailPrototypes(
            {QuadPrototype(objects.Texture(4, ColorRGBA32(0, 255, 0, 255)), mode)});
        return data->GetDetailDatabase();
    }
    Mesh* Build(DetailDatabase& details, DetailRenderMode mode, float density)
    {
        Mesh* mesh = details.BuildMesh(0, 0, Vector3f(64, 8, 64), mode, density);
        meshes.push_back(mesh);
        return mesh;
    }
    static std::vector<uint8_t> Bytes(const Mesh& mesh)
    {
        return std::vector<uint8_t>(mesh.GetVertexDataPointer(),
                                    mesh.GetVertexDataPointer() + mesh.GetVertexDataSize());
    }
    terraintest::DetailTestObjects objects;
    std::vector<Mesh*> meshes;
};

TEST_F(DetailPatchMeshTest, TheDensityPicksSamplesByTheDither)
{
    DetailDatabase& details = OnePatch(8);
    FillLayer(details, 0, 0, 8, 8, 0, 1);
    struct Case
    {
        const char* name;
        float density;
        int objects;
    } cases[] = {{"full", 1.0f, 64}, {"half", 0.5f, 32}, {"quarter", 0.25f, 16}, {"none", 0.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int vertices = -1, indices = -1;
        details.CountPatchVertices(details.GetPatch(0, 0), kDetailMeshGrass, c.density, vertices, indices);
        EXPECT_EQ(vertices, c.objects * 4);
        EXPECT_EQ(indices, c.objects * 6);
        Mesh* mesh = Build(details, kDetailMeshGrass, c.density);
        if (c.objects == 0)
        {
            EXPECT_EQ(mesh, nullptr);
            continue;
        }
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(int(mesh->GetVertexCount()), c.objects * 4);
        EXPECT_EQ(mesh->GetAvailableChannels() & 0x9F, 0x1Fu);
        EXPECT_EQ(mesh->GetHideFlags(), 61);
    }
    // At half density the samples whose dither value is above 32 hold the objects.
    int placed = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            placed += DetailDatabase::SampleObjectCount(c, r, 1, 0.5f);
    EXPECT_EQ(placed, 32);
    EXPECT_EQ(DetailDatabase::SampleObjectCount(0, 1, 1, 0.5f), 1); // dither 49
    EXPECT_EQ(DetailDatabase::SampleObjectCount(0, 0, 1, 0.5f), 0); // dither 1
    // Other modes have no prototype here.
    EXPECT_EQ(Build(details, kDetailMeshLit, 1.0f), nullptr);
}

TEST_F(DetailPatchMeshTest, RebuildsAreIdenticalAndPositionsStayInTheirSamples)
{
    DetailDatabase& details = OnePatch(16);
    FillLayer(details, 0, 0, 16, 16, 0, 3);
    Mesh* first = Build(details, kDetailMeshGrass, 0.7f);
    // Another build in between moves the shared generator on; every sample reseeds it.
    Build(details, kDetailBillboard, 1.0f);
    Mesh* second = Build(details, kDetailMeshGrass, 0.7f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Bytes(*first), Bytes(*second));
    std::vector<uint32_t> a, b;
    first->GetTriangles(a);
    second->GetTriangles(b);
    EXPECT_EQ(a, b);
    // The second uvs carry each object's normalized terrain position, inside the map.
    for (auto it = first->GetUvBegin(1), end = first->GetUvEnd(1); it != end; ++it)
    {
        EXPECT_GE((*it).x, 0.0f);
        EXPECT_LE((*it).x, 1.0f);
    }
}

TEST_F(DetailPatchMeshTest, TheVertexLimitCutsTheLayerWithAWarning)
{
    // 125 x 140 samples of one quad: 70000 vertices asked for.
    DetailDatabase& details = OnePatch(140);
    FillLayer(details, 0, 0, 125, 140, 0, 1);
    logcapture::Lines().clear();
    int vertices = 0, indices = 0;
    details.CountPatchVertices(details.GetPatch(0, 0), kDetailMeshGrass, 1.0f, vertices, indices);
    EXPECT_EQ(vertices, 65000);
    EXPECT_EQ(indices, 65000 / 4 * 6);
    EXPECT_EQ(std::count(logcapture::Lines().begin(), logcapture::Lines().end(), kVertexLimitWarning), 1);
    Mesh* mesh = Build(details, kDetailMeshGrass, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_LE(mesh->GetVertexCount(), 65000u);
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    EXPECT_TRUE(std::all_of(triangles.begin(), triangles.end(),
                            [&](uint32_t i) { return i < mesh->GetVertexCount(); }));
}

TEST_F(DetailPatchMeshTest, ALaterLayerCannotWritePastTheCountedSizes)
{
    // Layer 0 (quads, 255 per sample in 128 samples at half density) is cut by the limit
    // while counting. Its last sample clamps the count before the density and so places
    // fewer quads than counted; layer 1 (one vertex and three indices per object, counted as
    // 0) must not fill that room beyond the counted index count.
    TerrainData* data = objects.Data(16, 16);
    DetailDatabase& details = data->GetDetailDatabase();
    DetailPrototype quad = QuadPrototype(objects.Texture(4, ColorRGBA32(0, 255, 0, 255)));
    details.SetDetailPrototypes({quad, quad});
    auto& prototypes = const_cast<std::vector<DetailPrototype>&>(details.GetDetailPrototypes());
    prototypes[1].vertices.resize(1);
    prototypes[1].uvs.resize(1);
    prototypes[1].colors.resize(1);
    prototypes[1].triangles = {0, 0, 0};
    FillLayer(details, 0, 0, 16, 8, 0, 255);
    FillLayer(details, 0, 0, 16, 16, 1, 1);
    int vertices = 0, indices = 0;
    details.CountPatchVertices(details.GetPatch(0, 0), kDetailMeshGrass, 0.5f, vertices, indices);
    EXPECT_EQ(vertices, 65000);
    Mesh* mesh = Build(details, kDetailMeshGrass, 0.5f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_LE(int(mesh->GetVertexCount()), vertices);
    EXPECT_LE(int(mesh->GetTotalIndexCount()), indices);
}

TEST_F(DetailPatchMeshTest, BillboardBoundsGrowByTheLargestObject)
{
    DetailDatabase& details = OnePatch(8, kDetailBillboard);
    FillLayer(details, 0, 0, 8, 8, 0, 1);
    std::vector<DetailPrototype> prototypes = details.GetDetailPrototypes();
    prototypes[0].minWidth = prototypes[0].maxWidth = 2.0f;
    prototypes[0].minHeight = prototypes[0].maxHeight = 3.0f;
    details.SetDetailPrototypes(prototypes);
    Mesh* mesh = Build(details, kDetailBillboard, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetAvailableChannels() & 0x9F, 0x9Fu);
    // Every vertex sits at its object's root on the flat ground; the corners are tangents.
    float minX = 1e9f, maxX = -1e9f;
    for (auto it = mesh->GetVertexBegin(), end = mesh->GetVertexEnd(); it != end; ++it)
    {
        EXPECT_FLOAT_EQ((*it).y, 0.0f);
        minX = std::min(minX, (*it).x);
        maxX = std::max(maxX, (*it).x);
    }
    const AABB& bounds = mesh->GetLocalAABB();
    EXPECT_FLOAT_EQ(bounds.GetCenter().y, 1.5f);
    EXPECT_FLOAT_EQ(bounds.GetExtent().y, 1.5f);
    EXPECT_NEAR(bounds.GetExtent().x, (maxX - minX) * 0.5f + 3.0f, 1e-4f);
    auto tangent = mesh->GetTangentBegin();
    EXPECT_FLOAT_EQ((*tangent).x, -1.0f);
    ++tangent;
    EXPECT_FLOAT_EQ((*tangent).y, 3.0f);
}
} // namespace
