// The heightmap: resolution and patch tables, height encoding, queries, delayed level of
// detail, the kit heightfield it owns and its physics users, neighbour-aware normals, and the
// checks of loaded arrays.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
using terraintest::NewTerrainData;

class HeightmapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureTerrain();
        logcapture::Lines().clear();
        terraintest::Heard().clear();
    }
    void TearDown() override
    {
        for (Object* object : objects)
            Object::DestroySingleObject(object);
    }
    TerrainData* Data(int resolution = 33, const Vector3f& size = Vector3f(32, 10, 32))
    {
        TerrainData* data = NewTerrainData(resolution, size);
        objects.push_back(data);
        return data;
    }
    std::vector<Object*> objects;
};

TEST_F(HeightmapTest, ResolutionGivesPowerOfTwoGridsAndEmptiesTheTables)
{
    struct Case
    {
        const char* name;
        int resolution, size, levels, patches;
    } cases[] = {
        {"zero is the smallest grid", 0, 33, 1, 5},
        {"an exact size stays", 513, 513, 5, 1365},
        {"rounds up to the next power of two", 1000, 1025, 6, 5461},
        {"a negative request is clamped to 0", -7, 33, 1, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainData* data = Data(65);
        Heightmap& map = data->GetHeightmap();
        std::vector<float> ones(65 * 65, 1.0f);
        map.SetHeights(0, 0, 65, 65, ones.data(), false);
        map.SetResolution(c.resolution);
        EXPECT_EQ(map.GetWidth(), c.size);
        EXPECT_EQ(map.GetHeight(), c.size);
        EXPECT_EQ(map.GetLevels(), c.levels);
        EXPECT_EQ(map.GetPatchCount(), c.patches);
        EXPECT_EQ(map.GetPrecomputedErrors().size(), size_t(c.patches));
        EXPECT_EQ(map.GetMinMaxPatchHeights().size(), size_t(2 * c.patches));
        bool allZero = true;
        for (int16_t h : map.GetRawHeights())
            allZero &= h == 0;
        for (float e : map.GetPrecomputedErrors())
            allZero &= e == 0.0f;
        for (float m : map.GetMinMaxPatchHeights())
            allZero &= m == 0.0f;
        EXPECT_TRUE(allZero) << "old heights are discarded, not resampled";
    }
    // The adjusted size runs the same rounding without the clamp.
    const Heightmap& map = Data()->GetHeightmap();
    EXPECT_EQ(map.GetAdjustedSize(100000), 131073);
    EXPECT_EQ(map.GetAdjustedSize(0), 33);
    EXPECT_EQ(map.GetAdjustedSize(34816), 32769);
}

TEST_F(HeightmapTest, TheLargestRequestIsClampedTo32769Samples)
{
    // The shape SetResolution takes (the table above checks it takes it); a grid of that side
    // would hold 2 GB.
    struct Case
    {
        int resolution, levels, width;
    } cases[] = {{100000, 11, 32769}, {34816, 11, 32769}, {34815, 11, 32769}, {1000, 6, 1025}};
    for (const Case& c : cases)
    {
        int levels = 0, width = 0;
        Heightmap::ResolutionShape(c.resolution, levels, width);
        EXPECT_EQ(levels, c.levels) << c.resolution;
        EXPECT_EQ(width, c.width) << c.resolution;
    }
}

TEST_F(HeightmapTest, EncodingRoundsAndClamps)
{
    struct Case
    {
        float in;
        int16_t stored;
    } cases[] = {{0.5f, 16383},
                 {1.0f, 32766},
                 {1.5f, 32766},
                 {-0.2f, 0},
                 {0.0f, 0},
                 {1.0f / 32766.0f, 1},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Heightmap::EncodeHeight(c.in), c.stored) << c.in;
    // Through SetHeights and back.
    TerrainData* data = Data();
    const float in[2] = {0.5f, 1.5f};
    data->GetHeightmap().SetHeights(3, 4, 1, 2, in, false);
    EXPECT_EQ(data->GetHeightmap().GetRawHeights()[3 * 33 + 4], 16383);
    EXPECT_EQ(data->GetHeightmap().GetRawHeights()[3 * 33 + 5], 32766);
    float out[2];
    data->GetHeightmap().GetHeights(3, 4, 1, 2, out);
    EXPECT_FLOAT_EQ(out[0], 16383.0f / 32766.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
}

// A rectangle past any edge of the 33 x 33 grid is refused whole with the out-of-bounds error
// (it used to land its overflow on the next row: (3, 33) became (4, 0)); one that reaches the
// last sample is written.
TEST_F(HeightmapTest, HeightsPastAnEdgeAreRefusedWhole)
{
    struct Case
    {
        const char* name;
        int xBase, zBase, width, height;
        bool written;
    } cases[] = {
        {"a column past the far z edge", 3, 31, 1, 3, false},
        {"a row past the far x edge", 31, 3, 3, 1, false},
        {"before the near x edge", -1, 3, 2, 1, false},
        {"before the near z edge", 3, -1, 1, 2, false},
        {"wider than the grid", 0, 0, 34, 1, false},
        {"past every edge", 32, 32, 2, 2, false},
        {"reaching the last sample", 31, 31, 2, 2, true},
    };
    TerrainData* data = Data();
    Heightmap& map = data->GetHeightmap();
    const std::vector<float> ones(4, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        terraintest::FillRamp(*data);
        const std::vector<int16_t> before(map.GetRawHeights().begin(), map.GetRawHeights().end());
        logcapture::ScopedCapture capture;
        EXPECT_EQ(c.written, map.SetHeights(c.xBase, c.zBase, c.width, c.height, ones.data(), false));
        const std::vector<int16_t> after(map.GetRawHeights().begin(), map.GetRawHeights().end());
        if (c.written)
        {
            EXPECT_TRUE(capture.Lines().empty());
            EXPECT_EQ(after[size_t(32) * 33 + 32], 32766);
        }
        else
        {
            EXPECT_EQ(capture.Lines(),
                      std::vector<std::string>{"Trying to access out-of-bounds terrain height information."});
            EXPECT_EQ(after, before) << "nothing written";
        }
    }
}

// Heights that are not a number are written as the lowest height, never stored as NaN or handed
// to the heightfield as one, with one warning for the call.
TEST_F(HeightmapTest, HeightsThatAreNotANumberAreWrittenAsZeroWithOneWarning)
{
    TerrainData* data = Data();
    Heightmap& map = data->GetHeightmap();
    terraintest::FillRamp(*data);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float in[4] = {nan, 0.5f, nan, 1.0f};
    logcapture::ScopedCapture capture;
    EXPECT_TRUE(map.SetHeights(10, 10, 2, 2, in, false));
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{
                                   "SetHeights: 2 of the heights are not a number; they are written as 0."});
    EXPECT_EQ(map.GetRawHeights()[10 * 33 + 10], 0);
    EXPECT_EQ(map.GetRawHeights()[11 * 33 + 10], 16383);
    EXPECT_EQ(map.GetRawHeights()[10 * 33 + 11], 0);
    EXPECT_EQ(map.GetRawHeights()[11 * 33 + 11], 32766);
    EXPECT_TRUE(std::isfinite(map.GetInterpolatedHeight(10.5f / 32.0f, 10.5f / 32.0f)));
    const AABB bounds = map.GetBounds();
    EXPECT_TRUE(std::isfinite(bounds.GetCenter().y) && std::isfinite(bounds.GetExtent().y));
}

TEST_F(HeightmapTest, AFlatGridIsLevelEverywhere)
{
    TerrainData* data = Data();
    std::vector<float> flat(33 * 33, 0.25f);
    Heightmap& map = data->GetHeightmap();
    map.SetHeights(0, 0, 33, 33, flat.data(), false);
    for (float x : {0.0f, 0.3f, 1.0f})
        for (float z : {0.0f, 0.7f, 1.0f})
        {
            const Vector3f n = map.GetInterpolatedNormal(x, z);
            EXPECT_EQ(n.x, 0.0f);
            EXPECT_EQ(n.y, 1.0f);
            EXPECT_EQ(n.z, 0.0f);
            EXPECT_EQ(map.GetSteepness(x, z), 0.0f);
        }
    for (int level = 0; level <= map.GetLevels(); ++level)
    {
        const AABB bounds = map.GetPatchBounds(0, 0, level);
        EXPECT_FLOAT_EQ(bounds.GetExtent().y, 0.0001f) << level;
        EXPECT_FLOAT_EQ(bounds.GetCenter().y, 8192.0f * 10.0f / 32766.0f) << level; // 0.25 stored as 8192
        EXPECT_EQ(map.GetPrecomputedError(0, 0, level), 0.0f) << "a flat patch has no error";
    }
    EXPECT_EQ(map.GetBounds(), map.GetPatchBounds(0, 0, 1));
}

TEST_F(HeightmapTest, QueriesClampIndicesButNotFractions)
{
    TerrainData* data = Data();
    terraintest::FillRamp(*data); // height = x / 32 x 10
    const Heightmap& map = data->GetHeightmap();
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(1.0f, 1.0f), map.GetHeight(32, 32));
    EXPECT_FLOAT_EQ(map.GetHeight(40, -3), map.GetHeight(32, 0));
    EXPECT_NEAR(map.GetInterpolatedHeight(0.5f, 0.5f), 5.0f, 1e-3f);
    // Beyond 1 both corners clamp to the last column, so the height stays at the border's.
    EXPECT_FLOAT_EQ(map.GetInterpolatedHeight(1.5f, 0.5f), map.GetHeight(32, 16));
    // Below 0 the truncated index is 0 and the negative fraction extrapolates the first cell.
    const float below = map.GetInterpolatedHeight(-0.5f / 32.0f, 0.0f);
    EXPECT_NEAR(below, map.GetHeight(0, 0) - 0.5f * (map.GetHeight(1, 0) - map.GetHeight(0, 0)), 1e-4f);
    // The ramp's slope: rise 10 over 32 along x.
    EXPECT_NEAR(map.GetSteepness(0.5f, 0.5f), std::atan(10.0f / 32.0f) * 180.0f / 3.1415927f, 0.05f);
    const Vector3f size = map.GetSize();
    EXPECT_EQ(size.x, 32.0f);
    EXPECT_EQ(size.y, 10.0f);
    EXPECT_EQ(size.z, 32.0f);
}

TEST_F(HeightmapTest, DelayedHeightsLeaveTouchedPatchesPendingUntilRecomputed)
{
    TerrainData* data = Data(65);
    Zelva::GameObject* user = gotest::NewSceneObject("user");
    user->AddComponentInternal(gotest::NewComponent(terraintest::kTerrainListenerClass, "user"));
    data->AddUser(user);
    Heightmap& map = data->GetHeightmap();
    const float in[4] = {1, 1, 1, 1};
    map.SetHeights(20, 20, 2, 2, in, true);
    EXPECT_EQ(terraintest::Heard(), (std::vector<std::string>{"user:4"}));

    std::vector<int> pending;
    for (int i = 0; i < map.GetPatchCount(); ++i)
        if (std::isinf(map.GetPrecomputedErrors()[size_t(i)]))
            pending.push_back(i);
    // Level 0 (4 x 4 patches of 16 cells): (1, 1) holds samples 16-32; level 1: (0, 0) holds
    // 0-32 and (1, 0), (0, 1), (1, 1) start at 32, not touched; the root.
    const std::vector<int> expected = {map.GetPatchIndex(1, 1, 0), map.GetPatchIndex(0, 0, 1),
                                       map.GetPatchIndex(0, 0, 2)};
    EXPECT_EQ(pending, expected);
    // The bounds are current already.
    EXPECT_FLOAT_EQ(map.GetPatchBounds(1, 1, 0).GetMax().y, 10.0f);

    dynamic_array<int> recomputed;
    map.RecomputeInvalidPatches(recomputed);
    EXPECT_EQ(std::vector<int>(recomputed.begin(), recomputed.end()), expected);
    for (int index : expected)
        EXPECT_FALSE(std::isinf(map.GetPrecomputedErrors()[size_t(index)]));
    EXPECT_GT(map.GetPrecomputedError(0, 0, 1), 0.0f) << "a spike is an error on coarser levels";
    map.RecomputeInvalidPatches(recomputed);
    EXPECT_TRUE(recomputed.empty());

    map.SetHeights(0, 0, 2, 2, in, false);
    EXPECT_EQ(terraintest::Heard().back(), "user:1");
    map.SetThickness(map.GetThickness());
    EXPECT_EQ(terraintest::Heard().size(), 2u) << "the same thickness changes nothing";
    map.SetThickness(2.0f);
    EXPECT_EQ(terraintest::Heard().back(), "user:1");
    gotest::DestroyWithComponents(user);
}

TEST_F(HeightmapTest, TheKitHeightfieldTakesTheSamplesAndFollowsEdits)
{
    terraintest::InstalledPhysics installed;
    TerrainData* data = Data();
    Heightmap& map = data->GetHeightmap();
    const float in[2] = {0.5f, 0.25f};
    map.SetHeights(2, 7, 1, 2, in, false);
    terraintest::RecordingPhysicsUser user(map);
    map.SetThickness(3.0f);
    EXPECT_FALSE(map.HasPhysicsHeightField()) << "recreated only when one exists";
    EXPECT_EQ(user.rebuilds, 1);

    physx::PxHeightField* field = map.GetPhysicsHeightField();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(installed.physics.descriptions.size(), 1u);
    const auto& d = installed.physics.descriptions[0];
    EXPECT_EQ(d.rows, 33u);
    EXPECT_EQ(d.columns, 33u);
    EXPECT_EQ(d.thickness, -3.0f);
    EXPECT_EQ(d.convexEdgeThreshold, 4.0f);
    EXPECT_EQ(d.samples[2 * 33 + 7], 16383u + 0x800000u);
    EXPECT_EQ(d.samples[2 * 33 + 8], uint32_t(Heightmap::EncodeHeight(0.25f)) + 0x800000u);
    EXPECT_EQ(d.samples[0], 0x800000u);

    // Edits go into the same heightfield (row x, column z) and tell the users.
    const float edit[2] = {1.0f, 0.0f};
    map.SetHeights(5, 9, 2, 1, edit, false);
    EXPECT_EQ(map.GetPhysicsHeightField(), field);
    EXPECT_EQ(field->getSample(5, 9), 32766u + 0x800000u);
    EXPECT_EQ(field->getSample(6, 9), 0x800000u);
    EXPECT_EQ(field->getMaxHeight(), 32766.0f);
    EXPECT_EQ(user.rebuilds, 2);
    // Lowering keeps the bounds.
    const float low[1] = {0.0f};
    map.SetHeights(5, 9, 1, 1, low, false);
    EXPECT_EQ(field->getMaxHeight(), 32766.0f);

    // A new resolution rebuilds it; the heightmap's destruction lets the users go.
    map.SetResolution(65);
    EXPECT_EQ(installed.physics.descriptions.size(), 2u);
    EXPECT_EQ(installed.physics.descriptions.back().rows, 65u);
    EXPECT_EQ(user.rebuilds, 4); // SetHeights and SetResolution
}

TEST_F(HeightmapTest, AFailedSampleAllocationIsLoggedAndLeavesNoHeightfield)
{
    terraintest::InstalledPhysics installed;
    TerrainData* data = Data();
    SetHeightmapPhysicsSampleAllocator([](size_t) -> void* { return nullptr; });
    data->GetHeightmap().CreatePhysicsHeightField();
    SetHeightmapPhysicsSampleAllocator(nullptr);
    EXPECT_FALSE(data->GetHeightmap().HasPhysicsHeightField());
    EXPECT_TRUE(installed.physics.descriptions.empty());
    EXPECT_TRUE(logcapture::Has("Insufficient memory for allocating terrain physics data of 4356 bytes"));
    // Without a physics module nothing is made and nothing is logged.
    SetIPhysics(nullptr);
    logcapture::Lines().clear();
    EXPECT_EQ(data->GetHeightmap().GetPhysicsHeightField(), nullptr);
    EXPECT_TRUE(logcapture::Lines().empty());
}

TEST_F(HeightmapTest, BorderNormalsReadTheNeighbourTerrain)
{
    // Two grids side by side along x sharing their border column: the left one rises to
    // full height at its right edge, the right one is flat at full height.
    TerrainData* left = Data();
    TerrainData* right = Data();
    terraintest::FillRamp(*left);
    std::vector<float> full(33 * 33, 1.0f);
    right->GetHeightmap().SetHeights(0, 0, 33, 33, full.data(), false);
    TerrainRenderer leftRenderer(0, PPtr<TerrainData>(left), Vector3f(0, 0, 0));
    TerrainRenderer rightRenderer(0, PPtr<TerrainData>(right), Vector3f(32, 0, 0));
    rightRenderer.SetNeighbors(&leftRenderer, nullptr, nullptr, nullptr);
    leftRenderer.SetNeighbors(nullptr, nullptr, &rightRenderer, nullptr);

    // One step left of the right grid is the left grid's second-to-last column.
    EXPECT_FLOAT_EQ(right->GetHeightmap().GetHeightRespectingNeighbors(-1, 5, &rightRenderer),
                    left->GetHeightmap().GetHeight(31, 5));
    EXPECT_FLOAT_EQ(left->GetHeightmap().GetHeightRespectingNeighbors(33, 5, &leftRenderer),
                    right->GetHeightmap().GetHeight(1, 5));
    // Without the neighbour the border clamps.
    EXPECT_FLOAT_EQ(right->GetHeightmap().GetHeightRespectingNeighbors(-1, 5, nullptr), 10.0f);

    Vector3f positions[289], normals[289];
    float uvs[289 * 2];
    right->GetHeightmap().FillPatchVertices(positions, sizeof(Vector3f), normals, sizeof(Vector3f), uvs,
                                            2 * sizeof(float), 0, 0, 1, &rightRenderer);
    // Vertex (0, j): the slope of the left grid shows in the border normal.
    EXPECT_LT(normals[5].x, -0.01f);
    EXPECT_GT(normals[5].y, 0.9f);
    // Vertex (16, 16) of the level-1 patch is the far corner sample (32, 32).
    EXPECT_EQ(positions[288].x, 32.0f);
    EXPECT_EQ(positions[288].z, 32.0f);
    EXPECT_EQ(positions[288].y, 10.0f);
    EXPECT_EQ(uvs[288 * 2], 1.0f);
    EXPECT_EQ(uvs[288 * 2 + 1], 1.0f);
    // Interior vertices away from the border see only the flat grid.
    EXPECT_EQ(normals[8 * 17 + 8].y, 1.0f);
}

// The stored form of a heightmap (inside its asset), with one field broken.
TEST_F(HeightmapTest, LoadedArraysMustMatchTheGrid)
{
    TerrainData* source = Data();
    terraintest::FillRamp(*source);
    const dynamic_array<uint8_t> good = terraintest::WriteStored(*source);
    // Offsets in the stored form: name (4 + 0 bytes), the empty splat layer (two empty arrays,
    // three ints and two flags aligned to 4: 24), the empty detail layer (patches, prototypes,
    // two ints, rotations, the tint's four floats, three floats, two empty tree arrays and the
    // atlas texture list: 60), then the heights' count.
    const size_t heightsCount = 4 + 24 + 60;
    uint32_t count;
    std::memcpy(&count, good.data() + heightsCount, 4);
    ASSERT_EQ(count, 33u * 33u);
    {
        TerrainData* copy = Data(65);
        terraintest::ReadStored(*copy, good);
        EXPECT_EQ(copy->GetHeightmap().GetWidth(), 33);
        EXPECT_FLOAT_EQ(copy->GetHeightmap().GetHeight(32, 0), 10.0f);
        EXPECT_TRUE(logcapture::Lines().empty());
    }
    // Offsets from the end of the stored form: m_Width 28, m_Height 24, m_Levels 16.
    struct Case
    {
        const char* name;
        std::vector<std::pair<size_t, int32_t>> writes;
    } cases[] = {
        {"a width that does not fit the levels", {{28, 40}}},
        {"levels beyond the largest grid", {{16, 12}}},
        // Once spun through two billion levels counting patches before giving up.
        {"the largest level count", {{16, 0x7fffffff}}},
        {"a consistent larger grid than the stored heights", {{28, 65}, {24, 65}, {16, 2}}},
        {"a negative size", {{28, -1}, {24, -1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        logcapture::Lines().clear();
        dynamic_array<uint8_t> broken = good;
        for (const auto& [offset, value] : c.writes)
            std::memcpy(broken.data() + broken.size() - offset, &value, 4);
        TerrainData* copy = Data(65);
        terraintest::ReadStored(*copy, broken);
        EXPECT_EQ(copy->GetHeightmap().GetWidth(), 0);
        EXPECT_TRUE(copy->GetHeightmap().GetRawHeights().empty());
        EXPECT_TRUE(logcapture::Has("Heightmap data does not match its size"));
        // Every query answers from the empty grid without reading anything.
        EXPECT_EQ(copy->GetHeightmap().GetHeight(3, 3), 0.0f);
        EXPECT_EQ(copy->GetHeightmap().GetInterpolatedHeight(0.5f, 0.5f), 0.0f);
        float out = 1.0f;
        copy->GetHeightmap().GetHeights(0, 0, 1, 1, &out);
        const float in = 1.0f;
        copy->GetHeightmap().SetHeights(0, 0, 1, 1, &in, false);
        dynamic_array<int> recomputed;
        copy->GetHeightmap().RecomputeInvalidPatches(recomputed);
        EXPECT_TRUE(recomputed.empty());
    }
}
// Heights stored in a resource image: the stream holds their count and byte offset there.
TEST_F(HeightmapTest, HeightsReadFromAResourceImageReferToTheImage)
{
    TerrainData* source = Data();
    terraintest::FillRamp(*source);
    dynamic_array<uint8_t> plain(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(source->GetHeightmap(), plain));
    const size_t sampleBytes = 33 * 33 * sizeof(int16_t);
    const size_t afterHeights = (4 + sampleBytes + 3) / 4 * 4;
    const int16_t* samples = reinterpret_cast<const int16_t*>(plain.data() + 4);

    struct Case
    {
        const char* name;
        int32_t offset;  // of the samples in the stream's count-offset pair
        size_t placedAt; // where the image holds them
        bool view;       // the heights refer into the image
        bool loaded;
    } cases[] = {
        {"samples at an aligned offset", 8, 8, true, true},
        {"samples at an odd offset are copied", 5, 5, false, true},
        {"samples reaching past the image", 9, 8, false, false},
        {"a negative offset", -2, 8, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        logcapture::Lines().clear();
        std::vector<uint8_t> imageBytes(c.placedAt + sampleBytes, 0xEE);
        std::memcpy(imageBytes.data() + c.placedAt, samples, sampleBytes);
        std::unique_ptr<ResourceImage> image = terraintest::ResourceImageOf(imageBytes);
        std::vector<uint8_t> stream;
        terraintest::AppendBytes(stream, int32_t(33 * 33));
        terraintest::AppendBytes(stream, c.offset);
        stream.insert(stream.end(), plain.begin() + afterHeights, plain.end());

        TerrainData* copy = Data(65);
        Heightmap& map = copy->GetHeightmap();
        terraintest::ReadWithResourceImage(stream, *image,
                                           [&](StreamedBinaryRead<false>& reader)
                                           {
                                               reader.EnableResourceImage(kGPUResourceImage);
                                               map.Transfer(reader);
                                           });
        if (!c.loaded)
        {
            EXPECT_EQ(map.GetWidth(), 0);
            ASSERT_EQ(logcapture::Lines().size(), 2u);
            EXPECT_NE(logcapture::Lines()[0].find("is too small for an array of 1089 elements"),
                      std::string::npos);
            EXPECT_NE(logcapture::Lines()[1].find("does not match its size (m_Heights)"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(logcapture::Lines().empty());
        ASSERT_EQ(map.GetWidth(), 33);
        EXPECT_EQ(map.GetRawHeights().owns_data(), !c.view);
        EXPECT_EQ(static_cast<const void*>(map.GetRawHeights().data()) == image->GetData() + c.placedAt,
                  c.view);
        EXPECT_FLOAT_EQ(map.GetHeight(32, 7), 10.0f);
        EXPECT_FLOAT_EQ(map.GetHeight(16, 3), source->GetHeightmap().GetHeight(16, 3));
        EXPECT_FLOAT_EQ(map.GetBounds().GetExtent().y, 5.0f);
        // The fields after the heights come from the stream as usual.
        EXPECT_EQ(map.GetScale(), source->GetHeightmap().GetScale());
        // An edit of a view writes into the image; a new resolution lets go of it.
        const float top = 0.0f;
        map.SetHeights(32, 7, 1, 1, &top, false);
        EXPECT_FLOAT_EQ(map.GetHeight(32, 7), 0.0f);
        map.SetResolution(65);
        EXPECT_TRUE(map.GetRawHeights().owns_data());
        EXPECT_EQ(map.GetWidth(), 65);
    }
}
} // namespace
