// Cubemaps: face checks at creation, the cube upload, the edge fix-up (geometric seams,
// corners, widths, colour spaces, undrawable faces) and crunched data through the kit's
// container.

#include "Platform/CrunchKit/CrunchKit.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct CubeUploadCall
{
    int dataSize, faceSize, size, format, mipCount;
    uint32_t flags;
};

class CubeRecordingDevice : public GfxDevice
{
public:
    CubeRecordingDevice() : GfxDevice(kGfxRendererNull) {}
    void UploadTextureCube(TextureID, const uint8_t*, int dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags,
                           TextureColorSpace) override
    {
        uploads.push_back({dataSize, faceDataSize, size, format, mipCount, uploadFlags});
    }
    std::vector<CubeUploadCall> uploads;
};

class CubemapTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        RegisterInitializeClassCallback(
            Cubemap::GetClassIDStatic(), [] { Cubemap::RegisterClass(); }, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        m_Previous = SetGfxDevice(&m_Device);
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        for (Cubemap* cube : m_Cubes)
            Object::DestroyObjectLocked(cube);
        SetGfxDevice(m_Previous);
        DestroyGfxDevice();
    }
    Cubemap* Make()
    {
        Cubemap* cube = static_cast<Cubemap*>(
            Object::Produce(Cubemap::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        cube->Reset();
        m_Cubes.push_back(cube);
        return cube;
    }
    CubeRecordingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<Cubemap*> m_Cubes;
};

TEST_F(CubemapTest, FacesMustBeSquarePowersOfTwo)
{
    struct Case
    {
        int width, height;
        const char* message;
    };
    const Case cases[] = {
        {64, 32, "Cubemap faces must be square"},
        {48, 48, "Texture has non-power of two size"},
        {0, 0, "Texture has non-power of two size"},
        {16, 16, nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - cases) << ": " << test.message);
        logcapture::Lines().clear();
        Cubemap* cube = Make();
        EXPECT_EQ(cube->InitTexture(test.width, test.height, kTexFormatRGBA32, kTexture2DMipmap, 1, -1, 0),
                  test.message == nullptr);
        if (test.message != nullptr)
        {
            ASSERT_EQ(logcapture::Lines().size(), 1u);
            EXPECT_EQ(logcapture::Lines()[0], test.message);
            continue;
        }
        EXPECT_EQ(cube->GetImageCount(), 6); // whatever count was asked for
        EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    }
}

TEST_F(CubemapTest, UploadSendsSixFacesAndClampsWrapping)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, kTexture2DMipmap, 6, -1, 0));
    cube->GetSettings().m_WrapMode = 0;
    cube->UploadTexture(false);
    cube->UploadTexture(false);
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    const int faceSize = CalculateImageFullMipMapSize(8, 8, kTexFormatRGBA32);
    EXPECT_EQ(m_Device.uploads[0].faceSize, faceSize);
    EXPECT_EQ(m_Device.uploads[0].dataSize, 6 * faceSize);
    EXPECT_EQ(m_Device.uploads[0].size, 8);
    EXPECT_EQ(m_Device.uploads[0].mipCount, 4);
    EXPECT_EQ(m_Device.uploads[0].flags, 3u);
    EXPECT_EQ(m_Device.uploads[1].flags, 1u);
    EXPECT_EQ(cube->GetWrapMode(), 1);
    EXPECT_TRUE(cube->GetIsUploaded());
    EXPECT_EQ(Texture::FindTextureByID(cube->GetTextureID()), cube);
}

TEST_F(CubemapTest, SerializedCubeKeepsItsFacesAndSources)
{
    Cubemap* source = Make();
    ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, -1, 0));
    for (int face = 0; face < 6; ++face)
        std::memset(source->GetWritableImageData(face), 10 + face, 4 * 4 * 4);
    source->GetSourceTextures()[2] = PPtr<Texture2D>(source);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(streamtest::WriteStreamed(*source, bytes));
    Cubemap* copy = Make();
    streamtest::ReadStreamed(*copy, bytes);
    ASSERT_EQ(copy->GetImageCount(), 6);
    EXPECT_EQ(copy->GetImageData(5)[0], 15);
    ASSERT_EQ(copy->GetSourceTextures().size(), 6u);
    EXPECT_EQ(copy->GetSourceTextures()[2].GetInstanceID(), source->GetInstanceID());
    EXPECT_EQ(copy->GetSourceTextures()[0].GetInstanceID(), 0);
}

// The direction through texel (x, y) of a face of side n (rows top to bottom).
void CubeTexelDirection(int face, int x, int y, int n, double dir[3])
{
    const double s = 2.0 * (x + 0.5) / n - 1.0, t = 2.0 * (y + 0.5) / n - 1.0;
    const double table[6][3] = {{1, -t, -s}, {-1, -t, s}, {s, 1, t}, {s, -1, -t}, {s, -t, 1}, {-s, -t, -1}};
    const double length = std::sqrt(table[face][0] * table[face][0] + table[face][1] * table[face][1] +
                                    table[face][2] * table[face][2]);
    for (int i = 0; i < 3; ++i)
        dir[i] = table[face][i] / length;
}

TEST(CubeEdgeFixup, SeamsBlendWithTheirGeometricNeighbours)
{
    // Faces painted with their texels' directions: a seam's two sides hold nearly equal
    // colours, so blending with the right neighbour texel moves a texel by little, while a
    // wrong neighbour or a reversed walk moves it by far more.
    const int n = 16;
    std::vector<float> storage[6];
    std::vector<float> original[6];
    float* faces[6];
    for (int f = 0; f < 6; ++f)
    {
        storage[f].resize(size_t(n) * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                double dir[3];
                CubeTexelDirection(f, x, y, n, dir);
                float* texel = &storage[f][(y * n + x) * 4];
                for (int c = 0; c < 3; ++c)
                    texel[c] = float(dir[c] * 0.5 + 0.5);
                texel[3] = 1.0f;
            }
        original[f] = storage[f];
        faces[f] = storage[f].data();
    }
    FixupCubeEdges(faces, n, 4, 2, 3);
    double largest = 0.0;
    int changed = 0;
    for (int f = 0; f < 6; ++f)
        for (size_t i = 0; i < storage[f].size(); ++i)
        {
            largest = std::max(largest, double(std::fabs(storage[f][i] - original[f][i])));
            changed += storage[f][i] != original[f][i];
        }
    EXPECT_LT(largest, 0.06);
    EXPECT_GT(changed, 6 * 4 * (n - 2));
    // Alpha stays 1 and the interior beyond the fix-up width is untouched.
    for (int f = 0; f < 6; ++f)
    {
        EXPECT_EQ(storage[f][(5 * n + 5) * 4 + 0], original[f][(5 * n + 5) * 4 + 0]);
        EXPECT_EQ(storage[f][(0 * n + 7) * 4 + 3], 1.0f);
    }
}

TEST(CubeEdgeFixup, SidesCornersAndWidths)
{
    // Constant faces 0, 10, 20, 30, 40, 50 of one channel.
    auto run = [](int n, int type, int width, std::vector<float>(&storage)[6])
    {
        float* faces[6];
        for (int f = 0; f < 6; ++f)
        {
            storage[f].assign(size_t(n) * n, float(f * 10));
            faces[f] = storage[f].data();
        }
        FixupCubeEdges(faces, n, 1, type, width);
    };
    std::vector<float> faces[6];
    run(1, 2, 1, faces);
    for (int f = 0; f < 6; ++f)
        EXPECT_FLOAT_EQ(faces[f][0], 25.0f);
    run(1, 5, 1, faces); // the 1 x 1 types also take the mean
    EXPECT_FLOAT_EQ(faces[3][0], 25.0f);
    run(4, 5, 1, faces); // ... and nothing on larger faces
    EXPECT_FLOAT_EQ(faces[3][5], 30.0f);
    EXPECT_FLOAT_EQ(faces[3][0], 30.0f);

    // 2 x 2: only the corners. Face 0's TL is cube corner 7, shared with face 2's BR and
    // face 4's TR: (0 + 20 + 40) / 3.
    run(2, 2, 4, faces);
    EXPECT_NEAR(faces[0][0], 20.0f, 1e-5f);
    EXPECT_NEAR(faces[2][3], 20.0f, 1e-5f);
    EXPECT_NEAR(faces[4][1], 20.0f, 1e-5f);

    // 4 x 4, width 1: face 0's left edge (texels (0, 1), (0, 2)) meets face 4's right edge;
    // both become 20, the texels beside them stay.
    run(4, 2, 1, faces);
    EXPECT_FLOAT_EQ(faces[0][1 * 4 + 0], 20.0f);
    EXPECT_FLOAT_EQ(faces[4][2 * 4 + 3], 20.0f);
    EXPECT_FLOAT_EQ(faces[0][1 * 4 + 1], 0.0f);
    // On side 6, texel (1, 2) of face 0 lies inward of the left edge only. Width 2: one step
    // inward, t = 0.5 and weight 0.5, half way towards the edge average 20; face 4's texel
    // (4, 2) likewise. Width 10 works as width 3 (half the side): one step in from the left
    // edge (weight 20 / 27 of 20) and two steps down from the top edge, whose average with
    // face 2 is 10 (weight 7 / 27 of 10).
    run(6, 2, 2, faces);
    EXPECT_FLOAT_EQ(faces[0][2 * 6 + 1], 10.0f);
    EXPECT_FLOAT_EQ(faces[4][2 * 6 + 4], 30.0f);
    run(6, 2, 10, faces);
    EXPECT_NEAR(faces[0][2 * 6 + 1], (20.0f * 20.0f + 7.0f * 10.0f) / 27.0f, 1e-4f);
    // Type 0 or width 0: nothing.
    run(4, 0, 2, faces);
    EXPECT_FLOAT_EQ(faces[0][4], 0.0f);
    run(4, 2, 0, faces);
    EXPECT_FLOAT_EQ(faces[0][0], 0.0f);
}

TEST_F(CubemapTest, SeamlessFixupWorksPerLevelInLinearSpace)
{
    // 2 x 2 RGBA32 faces with mips: level 1 is one texel per face and becomes the mean of the
    // six, taken in linear space for sRGB storage.
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32, kTexture2DMipmap, 6, -1, 0));
    cube->SetStoredColorSpaceNoDirtyNoApply(1);
    const uint8_t values[6] = {0, 51, 102, 153, 204, 255};
    double linearSum = 0.0;
    for (int f = 0; f < 6; ++f)
    {
        ImageReference level1;
        ASSERT_TRUE(cube->GetWriteImageReference(&level1, f, 1));
        const uint8_t texel[4] = {values[f], values[f], values[f], 255};
        std::memcpy(level1.GetImageData(), texel, 4);
        linearSum += GammaToLinearSpace(values[f] / 255.0f);
    }
    cube->FixupEdgesSeamless(1);
    const float expected = LinearToGammaSpace(float(linearSum / 6.0));
    for (int f = 0; f < 6; ++f)
    {
        ImageReference level1;
        ASSERT_TRUE(cube->GetWriteImageReference(&level1, f, 1));
        EXPECT_NEAR(level1.GetImageData()[0], expected * 255.0f, 1.0f) << f;
        EXPECT_EQ(level1.GetImageData()[3], 255);
    }
    EXPECT_TRUE(logcapture::Lines().empty());

    // Without mips nothing changes.
    Cubemap* flat = Make();
    ASSERT_TRUE(flat->InitTexture(2, 2, kTexFormatRGBA32, 0, 6, -1, 0));
    ImageReference face0;
    ASSERT_TRUE(flat->GetWriteImageReference(&face0, 0, 0));
    face0.GetImageData()[0] = 7;
    flat->FixupEdgesSeamless(1);
    EXPECT_EQ(face0.GetImageData()[0], 7);

    // Compressed faces cannot be drawn into: one message per level, nothing written.
    Cubemap* compressed = Make();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT1, kTexture2DMipmap, 6, -1, 0));
    std::vector<uint8_t> before(compressed->GetImageData(0),
                                compressed->GetImageData(0) + compressed->GetRawImageDataSize() * 6);
    logcapture::Lines().clear();
    compressed->FixupEdgesSeamless(1);
    EXPECT_EQ(logcapture::Lines().size(), size_t(compressed->CountMipmaps()));
    EXPECT_EQ(logcapture::Lines()[0], "Can't draw into cubemap");
    EXPECT_EQ(std::memcmp(before.data(), compressed->GetImageData(0), before.size()), 0);

    // Rebuilding compressed mips is refused.
    logcapture::Lines().clear();
    compressed->RebuildMipMap();
    ASSERT_EQ(logcapture::Lines().size(), 1u);
    EXPECT_EQ(logcapture::Lines()[0], "Rebuilding mipmaps of compressed textures is not supported");
}

// The kit's container: header, then the blocks of every face per level (byte = level * 16 +
// face).
std::vector<uint8_t> MakeCrunchContainer(uint32_t side, uint32_t levels, uint32_t faces, uint32_t format)
{
    std::vector<uint8_t> bytes = {'Z', 'C', 'K', '1'};
    for (uint32_t word : {side, side, levels, faces, format})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (i * 8)));
    const uint32_t blockBytes = crunchkit::GetBytesPerDXTBlock(format);
    for (uint32_t level = 0; level < levels; ++level)
    {
        const uint32_t levelSide = std::max(side >> level, 1u);
        const size_t size = size_t((levelSide + 3) / 4) * ((levelSide + 3) / 4) * blockBytes;
        for (uint32_t face = 0; face < faces; ++face)
            bytes.insert(bytes.end(), size, uint8_t(level * 16 + face));
    }
    return bytes;
}

TEST_F(CubemapTest, CrunchedDataUnpacksIntoCompleteChains)
{
    const std::vector<uint8_t> data = MakeCrunchContainer(8, 4, 6, 2);
    int size = 0;
    TextureFormat format = kTexFormatDXT5Crunched;
    uint8_t* unpacked = DecompressCrunchedTexture(kTexFormatDXT5Crunched, data.data(), int(data.size()), 8, 8,
                                                  4, 6, size, format);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(format, kTexFormatDXT5);
    const int chain = CalculateImageFullMipMapSize(8, 8, kTexFormatDXT5);
    EXPECT_EQ(size, 6 * chain);
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 4; ++level)
        {
            const uint8_t* levelData =
                unpacked + size_t(face) * chain + CalculateImageMipMapSize(8, 8, kTexFormatDXT5, level);
            const int levelSize =
                int(CalculateImageSize(std::max(8 >> level, 1), std::max(8 >> level, 1), kTexFormatDXT5));
            for (int i = 0; i < levelSize; ++i)
                ASSERT_EQ(levelData[i], level * 16 + face) << face << " " << level << " " << i;
        }
    free_alloc_internal(unpacked, kMemTempAlloc);

    // Crunch format 0 is DXT1.
    const std::vector<uint8_t> dxt1 = MakeCrunchContainer(4, 1, 1, 0);
    unpacked = DecompressCrunchedTexture(kTexFormatDXT1Crunched, dxt1.data(), int(dxt1.size()), 4, 4, 1, 1,
                                         size, format);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(format, kTexFormatDXT1);
    EXPECT_EQ(size, CalculateImageFullMipMapSize(4, 4, kTexFormatDXT1)); // the full chain is reserved
    free_alloc_internal(unpacked, kMemTempAlloc);

    struct Case
    {
        std::vector<uint8_t> data;
        int width, levels, images;
        const char* message;
    };
    std::vector<uint8_t> cut = data;
    cut.resize(cut.size() - 1);
    const Case refused[] = {
        {std::vector<uint8_t>(40, 7), 8, 1, 1, "Failed getting crunch texture info."},
        {cut, 8, 4, 6, "Failed getting crunch texture info."},
        {data, 8, 5, 6, "Failed unpacking crunch mip level."},  // more levels than stored
        {data, 16, 1, 6, "Failed unpacking crunch mip level."}, // larger than stored
        {MakeCrunchContainer(8, 1, 2, 2), 8, 1, 6, "Failed unpacking crunch mip level."},
    };
    for (const Case& test : refused)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - refused));
        logcapture::Lines().clear();
        EXPECT_EQ(DecompressCrunchedTexture(kTexFormatDXT5Crunched, test.data.data(), int(test.data.size()),
                                            test.width, test.width, test.levels, test.images, size, format),
                  nullptr);
        ASSERT_EQ(logcapture::Lines().size(), 1u) << test.message;
        EXPECT_EQ(logcapture::Lines()[0], test.message);
    }
}
} // namespace
