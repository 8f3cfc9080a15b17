// Texture3D (sizes, levels, pixel access, serialization, upload) and SparseTexture (tile
// checks, tile sizes, uploads and releases) over a device that records its calls.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Arguments of one UploadTexture3D call. The pixel pointer is not kept, so tests can check sizes
// and flags here but not the uploaded texels.
struct VolumeUploadCall
{
    TextureID texture;
    int dataSize, width, height, depth, format, mipCount;
    uint32_t flags;
};

// One UploadSparseTextureTile call. The bytes are copied because the caller's buffer need not
// outlive the call.
struct SparseTileCall
{
    int tileX, tileY, mip;
    bool hasData;
    int dataSize, rowBytes;
    std::vector<uint8_t> bytes;
};

// Stands in for the graphics device and turns each texture call into a list entry, so a test can
// count uploads and prove that a refused one never got this far.
class VolumeSparseRecordingDevice : public GfxDevice
{
public:
    VolumeSparseRecordingDevice() : GfxDevice(kGfxRendererNull) {}
    void UploadTexture3D(TextureID texture, const uint8_t*, int dataSize, int width, int height, int depth,
                         TextureFormat format, int mipCount, uint32_t uploadFlags) override
    {
        volumes.push_back({texture, dataSize, width, height, depth, format, mipCount, uploadFlags});
    }
    // The answer is 128 x 128 whatever the format, and the tile arithmetic in the sparse tests
    // rests on it: a 256 x 256 texture has 2 x 2 tiles.
    SparseTextureInfo CreateSparseTexture(TextureID, int width, int height, TextureFormat, int mipCount,
                                          TextureColorSpace) override
    {
        ++sparseCreated;
        SparseTextureInfo info;
        info.tileWidth = 128;
        info.tileHeight = 128;
        return info;
    }
    void UploadSparseTextureTile(TextureID, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowBytes) override
    {
        // Null data means a release, recorded as hasData false with no bytes; the range
        // constructor must not be given a null pointer with a nonzero size.
        tiles.push_back(
            {tileX, tileY, mip, data != nullptr, dataSize, rowBytes,
             data != nullptr ? std::vector<uint8_t>(data, data + dataSize) : std::vector<uint8_t>()});
    }
    void DeleteTexture(TextureID texture) override { deleted.push_back(texture); }
    std::vector<VolumeUploadCall> volumes;
    std::vector<SparseTileCall> tiles;
    std::vector<TextureID> deleted;
    int sparseCreated = 0;
};

// Runs each test against the recording device with all capabilities switched on. The capabilities
// and the current device are process-wide, so SetUp saves them and TearDown puts them back; a test
// may therefore change them freely.
class VolumeSparseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        RegisterInitializeClassCallback(
            Texture3D::GetClassIDStatic(), [] { Texture3D::RegisterClass(); }, nullptr, nullptr, nullptr);
        RegisterInitializeClassCallback(
            SparseTexture::GetClassIDStatic(), [] { SparseTexture::RegisterClass(); }, nullptr, nullptr,
            nullptr);
        // Both class callbacks are registered before this point, so that the initialization that
        // follows includes the two texture classes.
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        // The real device is created first and then swapped out; the pointer is kept because
        // TearDown must reinstate it before destroying it.
        m_Previous = SetGfxDevice(&m_Device);
        GraphicsCaps& caps = GetGraphicsCaps();
        m_Saved3D = caps.supports3DTextures;
        m_SavedSparse = caps.supportsSparseTextures;
        std::memcpy(m_SavedFormats, caps.supportsTextureFormat, sizeof(m_SavedFormats));
        caps.supports3DTextures = true;
        caps.supportsSparseTextures = true;
        // With each format marked as supported, a refused format is the texture class's own
        // decision and not the device's.
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;
        // Tests count messages exactly, so anything logged during set-up is dropped.
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        // Textures go first, while a device is still current, because their cleanup gives the
        // texture ID back to the device.
        for (Texture* texture : m_Textures)
            Object::DestroyObjectLocked(texture);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supports3DTextures = m_Saved3D;
        caps.supportsSparseTextures = m_SavedSparse;
        std::memcpy(caps.supportsTextureFormat, m_SavedFormats, sizeof(m_SavedFormats));
        // The recording device is a member of the fixture, so it must stop being the current
        // device before DestroyGfxDevice runs and before the fixture goes away.
        SetGfxDevice(m_Previous);
        DestroyGfxDevice();
    }
    // Creates an object through the class registry and notes it for TearDown, which destroys it. A
    // test must not destroy the result itself, or it would be destroyed twice.
    template <class T> T* Make()
    {
        T* texture =
            static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Textures.push_back(texture);
        return texture;
    }
    // Returns a copy, so clearing the log later does not change a list already taken.
    static std::vector<std::string> Messages() { return logcapture::Lines(); }

    // GoogleTest builds a new fixture for each test, so the recorded lists start empty and index 0
    // is the test's own first call.
    VolumeSparseRecordingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    bool m_Saved3D = false;
    bool m_SavedSparse = false;
    bool m_SavedFormats[kGraphicsCapsTextureFormatCount] = {};
    std::vector<Texture*> m_Textures;
};

TEST_F(VolumeSparseTest, Texture3DInitChecksSizesAndFormats)
{
    struct Case
    {
        int width, height, depth, format;
        bool mipmap;
        const char* message; // null: accepted
        int levels;
    };
    // Levels follow the longest side: 16x4x1 has 5, for 16, 8, 4, 2, 1. A side of 0 is reported as
    // a non-power of two, not as out of range. The last row passes the checks on single sides, but
    // 2048^3 texels of 4 bytes are 2^35 bytes, which no 32-bit size can hold.
    const Case cases[] = {
        {16, 16, 16, kTexFormatARGB32, true, nullptr, 5},
        {16, 4, 1, kTexFormatAlpha8, true, nullptr, 5},
        {8, 8, 8, kTexFormatRGB565, false, nullptr, 1},
        {8, 8, 8, kTexFormatRGBAFloat, false, "Invalid texture format for Texture3D", 0},
        {16, 16, 12, kTexFormatARGB32, true, "Texture3D has non-power of two size", 0},
        {0, 16, 16, kTexFormatARGB32, true, "Texture3D has non-power of two size", 0},
        {16, 16, 16, kTexFormatDXT1, true, "Invalid texture format for Texture3D", 0},
        {16, 16, 16, 25, true, "Invalid texture format for Texture3D", 0},
        {4096, 16, 16, kTexFormatARGB32, true, "Texture3D has out of range width / height / depth", 0},
        {2048, 2048, 2048, kTexFormatARGB32, false, "Texture3D is too large", 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.width << "x" << test.height << "x" << test.depth);
        logcapture::Lines().clear();
        Texture3D* texture = Make<Texture3D>();
        const bool accepted =
            texture->InitTexture(test.width, test.height, test.depth, test.format, test.mipmap);
        EXPECT_EQ(accepted, test.message == nullptr);
        if (test.message != nullptr)
        {
            // Exactly one message: a refused size or format is reported once, and the texture is
            // left without data.
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], test.message);
            EXPECT_EQ(texture->GetImageData(), nullptr);
            continue;
        }
        EXPECT_EQ(texture->CountMipmaps(), test.levels);
        // The stored size is widened to 64 bits to match the calculated one, so a truncated size
        // could not compare equal.
        EXPECT_EQ(uint64_t(texture->GetDataSize()),
                  CalculateVolumeMipMapSize(test.width, test.height, test.depth, test.format, test.levels));
        // New texel data is filled with 0xCD until something is written; the next test uses this
        // to spot texels that were not touched.
        EXPECT_EQ(texture->GetImageData()[0], 0xCD);
        EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / test.width);
    }
    // 16^3 ARGB32 with mips: 4096 + 512 + 64 + 8 + 1 texels.
    EXPECT_EQ(CalculateVolumeMipMapSize(16, 16, 16, kTexFormatARGB32, 5), uint64_t(4681) * 4);
}

// A level of a volume is addressed as one 2D image, with the depth slices stacked along its
// height. Level 1 of an 8^3 texture therefore takes 4 * 4 * 4 = 64 colours in a single call.
TEST_F(VolumeSparseTest, Texture3DLevelsReadAndWriteAsTallImages)
{
    Texture3D* texture = Make<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(8, 8, 8, kTexFormatRGBA32, true));
    // Level 1 is 4 x 4 x 4: a 4 x 16 image.
    std::vector<ColorRGBA32> colors(64);
    // Red rises and green falls with the index, so a shifted or swapped texel is noticed: texel 63
    // must read 63 and 192.
    for (int i = 0; i < 64; ++i)
        colors[i] = ColorRGBA32(uint8_t(i), uint8_t(255 - i), 7, 255);
    ASSERT_TRUE(texture->SetPixels32(colors.data(), 64, 1));
    std::vector<ColorRGBAf> floats(64);
    ASSERT_TRUE(texture->GetPixels(floats.data(), 1));
    EXPECT_FLOAT_EQ(floats[63].r, 63 / 255.0f);
    EXPECT_FLOAT_EQ(floats[63].g, 192 / 255.0f);
    // Level 1 starts behind level 0's 512 texels; level 0 is untouched.
    EXPECT_EQ(texture->GetLevelOffset(1), 512u * 4);
    // Byte 2048 + 252 = 2300 is the red of level 1's last texel.
    EXPECT_EQ(texture->GetImageData()[512 * 4 + 63 * 4], 63);
    // The last texel of level 0 still holds the fill value, so the write to level 1 did not start
    // too early.
    EXPECT_EQ(texture->GetImageData()[511 * 4], 0xCD);

    // One colour too many, no colours, a bad mip: nothing changes.
    std::vector<ColorRGBA32> tooMany(65, ColorRGBA32(1, 2, 3, 4));
    logcapture::Lines().clear();
    EXPECT_FALSE(texture->SetPixels32(tooMany.data(), 65, 1));
    EXPECT_FALSE(texture->SetPixels32(tooMany.data(), 0, 1));
    // An 8^3 texture has levels 0 to 3, so 4 is the first bad index.
    EXPECT_FALSE(texture->GetPixels32(tooMany.data(), 4));
    // The first texel was written with red 0 and the refused array holds 1, so a partial write
    // would show.
    EXPECT_EQ(texture->GetImageData()[512 * 4], 0);
    // Three calls are refused but only two messages appear: one of the two SetPixels32 refusals is
    // silent.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0], "SetPixels32 called with invalid number of pixels in the array");
    EXPECT_EQ(Messages()[1], "Invalid mip level");

    // Float colours into level 0, then the mip rebuild averages them down.
    std::vector<ColorRGBAf> white(512, ColorRGBAf(1, 1, 1, 1));
    ASSERT_TRUE(texture->SetPixels(white.data(), 512, 0));
    texture->Apply(true);
    // Level 3 is 1x1x1, so one colour is enough room.
    std::vector<ColorRGBA32> last(1);
    ASSERT_TRUE(texture->GetPixels32(last.data(), 3));
    EXPECT_EQ(last[0].r, 255);
    // One upload in the whole test: SetPixels and SetPixels32 change only the memory copy, and
    // Apply sends it.
    ASSERT_EQ(m_Device.volumes.size(), 1u);
    EXPECT_EQ(m_Device.volumes[0].mipCount, 4);
    EXPECT_EQ(m_Device.volumes[0].flags, 2u);
    // The upload carries the whole chain: 512 + 64 + 8 + 1 = 585 texels, 2340 bytes.
    EXPECT_EQ(m_Device.volumes[0].dataSize, int(texture->GetDataSize()));

    Texture3D* empty = Make<Texture3D>();
    logcapture::Lines().clear();
    EXPECT_FALSE(empty->GetPixels(floats.data(), 0));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Texture has no data");
}

// Follows one texture from no data through a first upload, a repeated upload and an unload, then
// switches device support off.
TEST_F(VolumeSparseTest, Texture3DUploadFollowsDeviceSupportAndLoadMode)
{
    Texture3D* texture = Make<Texture3D>();
    texture->AwakeFromLoad(kDefaultAwakeFromLoad); // no data: no upload
    EXPECT_TRUE(m_Device.volumes.empty());
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, kTexFormatARGB32, false));
    texture->AwakeFromLoad(kDidLoadFromDisk);
    texture->Apply(false);
    // InitTexture adds no entry of its own; the two uploads come from AwakeFromLoad and Apply.
    ASSERT_EQ(m_Device.volumes.size(), 2u);
    EXPECT_EQ(m_Device.volumes[0].flags, 2u); // first upload creates
    EXPECT_EQ(m_Device.volumes[1].flags, 0u);
    // The texture can be found by its ID once it has been uploaded.
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);
    texture->UnloadFromGfxDevice(false);
    EXPECT_EQ(m_Device.deleted.size(), 1u);
    EXPECT_FALSE(texture->IsUploaded());

    GetGraphicsCaps().supports3DTextures = false;
    logcapture::Lines().clear();
    // Support is read at the time of the call, so a capability that disappears later stops the
    // upload, and without a message.
    texture->UploadToGfxDevice();
    EXPECT_EQ(m_Device.volumes.size(), 2u);
    EXPECT_TRUE(Messages().empty());
}

// Hands the stream over as a plain vector so a test can damage single fields. The check inside is
// an EXPECT because GoogleTest's ASSERT macros work only in functions that return void.
std::vector<uint8_t> WriteVolumeBytes(Texture3D& texture)
{
    dynamic_array<uint8_t> bytes;
    EXPECT_TRUE(streamtest::WriteStreamed(texture, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Damaged bytes come through here as well, so callers judge the outcome by the texture's state and
// the log.
void ReadVolumeBytes(Texture3D& texture, const std::vector<uint8_t>& bytes)
{
    streamtest::ReadStreamed(texture, bytes);
}

TEST_F(VolumeSparseTest, Texture3DSerializationRoundTripsAndRefusesDisagreeingSizes)
{
    Texture3D* source = Make<Texture3D>();
    // The chain is 4x2x2, 2x1x1 and 1x1x1 at one byte a texel: 16 + 2 + 1 = 19 bytes.
    ASSERT_TRUE(source->InitTexture(4, 2, 2, kTexFormatAlpha8, true));
    // Values run from 0 to 54 without repeating, so bytes that are lost or moved fail the
    // comparison.
    for (uint32_t i = 0; i < source->GetDataSize(); ++i)
        source->GetImageData()[i] = uint8_t(i * 3);
    const std::vector<uint8_t> bytes = WriteVolumeBytes(*source);

    Texture3D* copy = Make<Texture3D>();
    ReadVolumeBytes(*copy, bytes);
    ASSERT_NE(copy->GetImageData(), nullptr);
    EXPECT_EQ(copy->GetDepth(), 2);
    EXPECT_EQ(copy->CountMipmaps(), 3);
    ASSERT_EQ(copy->GetDataSize(), source->GetDataSize());
    EXPECT_EQ(std::memcmp(copy->GetImageData(), source->GetImageData(), source->GetDataSize()), 0);

    // The name "" takes 4 bytes; then width, height, depth, format, mip count, data size.
    const size_t kDataSizeOffset = 4 + 5 * 4;
    struct Case
    {
        size_t offset;
        int32_t value;
    };
    // The offsets are depth 12, format 16, mip count 20, data size 24 and image data count 44. A
    // depth of 4 would need 32 + 4 + 1 = 37 bytes against the stored 19, and a 4x2x2 volume has 3
    // levels, not 9.
    const Case damaged[] = {
        {kDataSizeOffset, 4},                   // m_DataSize disagrees with the sizes
        {4 + 2 * 4, 4},                         // depth changed: sizes disagree with m_DataSize
        {4 + 3 * 4, kTexFormatDXT5},            // a format the class refuses
        {kDataSizeOffset + 4 + 16, 0x7FFFFFF0}, // image data count beyond the data left
        {4 + 4 * 4, 9},                         // more mips than the size has
    };
    for (const Case& test : damaged)
    {
        SCOPED_TRACE(test.offset);
        // Each case starts from the intact bytes, so only one field is wrong at a time.
        std::vector<uint8_t> broken = bytes;
        // The copy avoids writing an int32 through a byte pointer that may be misaligned.
        std::memcpy(broken.data() + test.offset, &test.value, 4);
        logcapture::Lines().clear();
        Texture3D* target = Make<Texture3D>();
        // The target holds valid data beforehand, so a null pointer afterwards proves that the
        // failed read dropped the old texels and did not just leave an empty texture empty.
        ASSERT_TRUE(target->InitTexture(2, 2, 2, kTexFormatAlpha8, false));
        ReadVolumeBytes(*target, broken);
        EXPECT_EQ(target->GetImageData(), nullptr);
        EXPECT_EQ(target->GetDataSize(), 0u);
        EXPECT_FALSE(Messages().empty());
    }
}

TEST_F(VolumeSparseTest, SparseInitChecksAndMipCounts)
{
    struct Case
    {
        int width, height, format, mips;
        const char* message;
        int levels;
    };
    // A mip count of 0 becomes 1, -1 asks for the full chain, and 20 is cut to the 9 levels that
    // 256 allows. A width of 0 counts as out of range here, while Texture3D reports it as a
    // non-power of two.
    const Case cases[] = {
        {256, 256, kTexFormatARGB32, 0, nullptr, 1},
        {256, 256, kTexFormatARGB32, 20, nullptr, 9},
        {256, 256, kTexFormatARGB32, -1, nullptr, 9},
        {256, 256, kTexFormatARGB32, 3, nullptr, 3},
        {256, 256, 25, 1, "Invalid texture format for SparseTexture", 0},
        {0, 256, kTexFormatARGB32, 1, "SparseTexture has out of range width / height", 0},
        {16385, 256, kTexFormatARGB32, 1, "SparseTexture has out of range width / height", 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(::testing::Message() << test.width << " " << test.format << " " << test.mips);
        logcapture::Lines().clear();
        SparseTexture* texture = Make<SparseTexture>();
        EXPECT_EQ(texture->InitTexture(test.width, test.height, test.format, test.mips, true),
                  test.message == nullptr);
        if (test.message != nullptr)
        {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_EQ(Messages()[0], test.message);
            EXPECT_FALSE(texture->IsInitialized());
            continue;
        }
        EXPECT_EQ(texture->CountMipmaps(), test.levels);
        // The tile size is the device's answer, not something worked out from the format.
        EXPECT_EQ(texture->GetTileWidth(), 128);
        EXPECT_EQ(texture->GetStoredColorSpace(), 0);
    }
    // A device without the format, then one without sparse textures.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGB565] = false;
    logcapture::Lines().clear();
    EXPECT_FALSE(Make<SparseTexture>()->InitTexture(64, 64, kTexFormatRGB565, 1, false));
    GetGraphicsCaps().supportsSparseTextures = false;
    // ARGB32 is still marked as supported, so this refusal comes from the sparse capability alone.
    EXPECT_FALSE(Make<SparseTexture>()->InitTexture(64, 64, kTexFormatARGB32, 1, false));
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0], "SparseTexture format is not supported on this platform");
    EXPECT_EQ(Messages()[1], "Sparse textures are not supported");
}

TEST_F(VolumeSparseTest, SparseTileIndicesUseLevelZeroCountsAtEveryLevel)
{
    SparseTexture* texture = Make<SparseTexture>();
    // 1000 / 128 and 600 / 128 round up to 8 and 5 tiles, so X runs from 0 to 7 and Y from 0 to 4.
    // The longest side halves 9 times to reach 1, which makes 10 levels.
    ASSERT_TRUE(texture->InitTexture(1000, 600, kTexFormatAlpha8, -1, true));
    const int levels = texture->CountMipmaps();
    ASSERT_EQ(levels, 10);
    std::vector<uint8_t> bytes(128 * 128, 9);
    // The same index range is accepted at each level, even at level 9, which is a single texel.
    // The buffer holds a full 128 x 128 tile, enough for any of them.
    for (int mip = 0; mip < levels; ++mip)
        for (int y = 0; y <= 4; ++y)
            for (int x = 0; x <= 7; ++x)
                texture->UploadTile(x, y, mip, bytes.data(), bytes.size());
    EXPECT_EQ(m_Device.tiles.size(), size_t(levels * 5 * 8));
    EXPECT_TRUE(Messages().empty());

    struct Case
    {
        int x, y, mip;
        const char* message;
    };
    // The rows lie just outside the accepted ranges: 8 and -1 for X, 5 for Y, 10 and -1 for the
    // mip level.
    const Case refused[] = {
        {8, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {-1, 0, 3, "Invalid tile X index for sparse texture tile upload"},
        {0, 5, 0, "Invalid tile Y index for sparse texture tile upload"},
        {0, 0, 10, "Invalid mip level for sparse texture tile upload"},
        {0, 0, -1, "Invalid mip level for sparse texture tile upload"},
    };
    for (const Case& test : refused)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - refused) << ": " << test.message);
        logcapture::Lines().clear();
        texture->UploadTile(test.x, test.y, test.mip, bytes.data(), bytes.size());
        ASSERT_EQ(Messages().size(), 1u) << test.message;
        EXPECT_EQ(Messages()[0], test.message);
    }
    // The count has not moved from 10 * 5 * 8 = 400, so no refused tile reached the device.
    EXPECT_EQ(m_Device.tiles.size(), size_t(levels * 5 * 8));

    // Too few bytes for the tile; a release passes no data.
    logcapture::Lines().clear();
    texture->UploadTile(0, 0, 0, bytes.data(), 100);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Not enough data passed for sparse texture tile upload");
    // The size check does not apply to null data: 0 bytes are accepted and the call reaches the
    // device as a release.
    texture->UploadTile(1, 1, 0, nullptr, 0);
    EXPECT_FALSE(m_Device.tiles.back().hasData);
}

TEST_F(VolumeSparseTest, SparseTileSizesAndColourUploads)
{
    SparseTexture* texture = Make<SparseTexture>();
    // Before InitTexture: the not-initialised message, once per upload.
    texture->UploadTile(0, 0, 0, nullptr, 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Uploading sparse texture tile before the texture is initialized!");

    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatRGB24, -1, false));
    int width = 0, height = 0;
    // Level 3 is 256 >> 3 = 32 texels wide, less than a tile, so the upload size shrinks to the
    // level. At level 0 the full 128 applies.
    texture->GetUploadTileSize(3, width, height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    texture->GetUploadTileSize(0, width, height);
    EXPECT_EQ(width, 128);

    // Colours are converted into the texture's format (RGB24 here: alpha dropped).
    std::vector<ColorRGBA32> colors(32 * 32, ColorRGBA32(10, 20, 30, 40));
    texture->UploadTileColor32(1, 1, 3, colors.data(), int(colors.size()));
    ASSERT_EQ(m_Device.tiles.size(), 1u);
    EXPECT_EQ(m_Device.tiles[0].rowBytes, 32 * 3);
    ASSERT_EQ(m_Device.tiles[0].bytes.size(), size_t(32 * 32 * 3));
    EXPECT_EQ(m_Device.tiles[0].bytes[0], 10);
    // Byte 5 is the blue of the second texel when texels take 3 bytes; with alpha kept it would be
    // that texel's green, 20.
    EXPECT_EQ(m_Device.tiles[0].bytes[5], 30);
    logcapture::Lines().clear();
    // The level 3 tile needs 32 * 32 = 1024 colours, so 100 are refused before anything is sent.
    texture->UploadTileColor32(1, 1, 3, colors.data(), 100);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(m_Device.tiles.size(), 1u);

    SparseTexture* compressed = Make<SparseTexture>();
    ASSERT_TRUE(compressed->InitTexture(256, 256, kTexFormatDXT5, 1, false));
    logcapture::Lines().clear();
    // The 1024 colours are also too few for a 128 x 128 tile, yet the message names the compressed
    // format.
    compressed->UploadTileColor32(0, 0, 0, colors.data(), int(colors.size()));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Can't upload color data into a compressed sparse texture");

    SparseTexture* plain = Make<SparseTexture>();
    ASSERT_TRUE(plain->InitTexture(256, 256, kTexFormatRGBA32, 1, false));
    // Null colours release a tile just as null bytes do in UploadTile.
    plain->UploadTileColor32(0, 1, 0, nullptr, 0);
    // Index 1 directly follows the RGB24 upload, so the compressed texture sent nothing.
    ASSERT_EQ(m_Device.tiles.size(), 2u);
    EXPECT_FALSE(m_Device.tiles[1].hasData);

    // Without device support uploads are ignored silently.
    GetGraphicsCaps().supportsSparseTextures = false;
    logcapture::Lines().clear();
    plain->UploadTileColor32(0, 0, 0, colors.data(), int(colors.size()));
    // This texture was never initialized, which logs a message on a capable device; the silence
    // shows that device support is tested first.
    Make<SparseTexture>()->UploadTile(0, 0, 0, nullptr, 0);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(m_Device.tiles.size(), 2u);
}
} // namespace
