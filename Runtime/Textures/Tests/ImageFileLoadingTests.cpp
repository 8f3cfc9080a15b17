// Loading image file bytes into Texture2D: decoded formats and row order, the placeholder
// for anything that does not decode, software DXT compression with mips, the readable flags
// and the upload that follows.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/CompressedImage.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageEncoder.h"
#include "Runtime/Textures/ImageFileLoading.h"
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Textures/Tests/ProgressiveJPEGTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The fields are filled by position in UploadTexture2D. Width and height are both int, so swapping
// them would still compile and the tests would compare the wrong sides.
struct ImageLoadUploadCall
{
    int width, height;
    TextureFormat format;
    int mipCount;
};

// Stands in for the graphics device and notes uploads instead of performing them. The pixel
// pointer and its length are dropped, so tests can check the size, format and mip count of an
// upload but not its contents.
class ImageLoadRecordingDevice : public GfxDevice
{
public:
    ImageLoadRecordingDevice() : GfxDevice(kGfxRendererNull) {}
    void UploadTexture2D(TextureID, TextureDimension, const uint8_t*, int, int width, int height,
                         TextureFormat format, int mipCount, uint32_t, TextureUsageMode,
                         TextureColorSpace) override
    {
        uploads.push_back({width, height, format, mipCount});
    }
    std::vector<ImageLoadUploadCall> uploads;
};

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> ReadImageLoadFixture(const char* name)
{
    std::ifstream file(std::string(ZELVA_TEST_SOURCE_DIR) + "/Data/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Puts the recording device and fixed capabilities in place around a test, then restores what was
// there. Textures listed in m_Textures belong to the fixture, so a test must not destroy them
// itself.
class ImageFileLoadingTest : public ::testing::Test
{
protected:
    // Runs once, before the suite's first test, so that Make can produce Texture2D objects without
    // registering the class again.
    static void SetUpTestSuite()
    {
        Object::StaticInitialize();
        RegisterInitializeClassCallback(
            Texture2D::GetClassIDStatic(), [] { Texture2D::RegisterClass(); }, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
    }
    void SetUp() override
    {
        ASSERT_TRUE(InitializeGfxDevice(true));
        // The device just created is set aside while the recorder is current. TearDown puts it
        // back before DestroyGfxDevice, which must not act on m_Device, a plain member of the
        // fixture.
        m_Previous = SetGfxDevice(&m_Device);
        m_SavedDXT = GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1];
        m_SavedMaxSize = GetGraphicsCaps().maxTextureSize;
        // Forced on so that the compression tests give the same result on any machine; one test
        // switches it off half way to reach the uncompressed path.
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = true;
        GetGraphicsCaps().maxTextureSize = 8192;
        logcapture::Lines().clear();
    }
    void TearDown() override
    {
        // Textures go first, while the recorder is still current, so any device call their
        // destruction makes reaches it and not the restored device.
        for (Texture2D* texture : m_Textures)
            Object::DestroyObjectLocked(texture);
        GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = m_SavedDXT;
        GetGraphicsCaps().maxTextureSize = m_SavedMaxSize;
        SetGfxDevice(m_Previous);
        DestroyGfxDevice();
    }
    Texture2D* Make()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        // Handing the texture to the list is what gets it destroyed in TearDown. A texture
        // obtained another way has to be added by hand, as the upload test does.
        m_Textures.push_back(texture);
        return texture;
    }
    static bool IsPlaceholder(const Texture2D& texture)
    {
        // Size and format are compared before the bytes, so memcmp runs only on a buffer of 8 x 8
        // x 3 = 192 bytes and does not read past a smaller one.
        return texture.GetDataWidth() == 8 && texture.GetDataHeight() == 8 &&
               texture.GetTextureFormat() == kTexFormatRGB24 &&
               std::memcmp(texture.GetImageData(0), GetImagePlaceholderPixels(), 192) == 0;
    }

    // Googletest builds a new fixture object for each test, so the list of uploads starts empty.
    ImageLoadRecordingDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    bool m_SavedDXT = false;
    int m_SavedMaxSize = 0;
    std::vector<Texture2D*> m_Textures;
};

// A JPEG of a smooth 16 x 16 card.
std::vector<uint8_t> MakeLoadingTestJPEG()
{
    Image card(16, 16, kTexFormatRGB24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = card.GetRowPtr(y) + x * 3;
            p[0] = uint8_t(x * 16);
            p[1] = uint8_t(y * 16);
            p[2] = 90;
        }
    std::vector<uint8_t> bytes;
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // has to return the bytes.
    EXPECT_TRUE(ConvertImageToJPGBuffer(card, bytes, 90));
    return bytes;
}

TEST_F(ImageFileLoadingTest, PNGWithoutAlphaBecomesARGB32BottomRowFirst)
{
    const std::vector<uint8_t> png = ReadImageLoadFixture("rgb4x2.png");
    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture2D(*texture, png.data(), png.size(), 0, false));
    ASSERT_EQ(texture->GetDataWidth(), 4);
    ASSERT_EQ(texture->GetDataHeight(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    const uint8_t* pixels = texture->GetImageData(0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Worked example for x = 2, y = 0: the bytes are 255, 120, 100, 180, that is opaque
            // alpha, then 2 x 60, (1 - 0) x 100 and 200 - 20.
            const uint8_t* p = pixels + (y * 4 + x) * 4;
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], x * 60);
            EXPECT_EQ(p[2], (1 - y) * 100); // the file's first row is the texture's last
            EXPECT_EQ(p[3], 200 - x * 10);
        }
    EXPECT_TRUE(texture->GetIsReadable());
}

TEST_F(ImageFileLoadingTest, AnyOtherBytesGiveThePlaceholderAndSucceed)
{
    // The placeholder: red (255, 0, 0) at row 0 columns 3-4, white elsewhere in row 0.
    const uint8_t* placeholder = GetImagePlaceholderPixels();
    // Offsets are (row x 8 + column) x 3 + channel. These four read green at row 0 column 3, green
    // at row 0 column 2, blue at row 7 column 2 and green at row 2 column 4.
    EXPECT_EQ(placeholder[3 * 3 + 1], 0);
    EXPECT_EQ(placeholder[2 * 3 + 1], 255);
    EXPECT_EQ(placeholder[(7 * 8 + 2) * 3 + 2], 0);
    EXPECT_EQ(placeholder[(2 * 8 + 4) * 3 + 1], 255);

    const std::vector<uint8_t> png = ReadImageLoadFixture("rgb4x2.png");
    // The signature and header chunk of a PNG take 33 bytes, so this cut keeps the image size
    // readable and loses what follows.
    std::vector<uint8_t> cutPNG(png.begin(), png.begin() + 45);
    std::vector<uint8_t> widePNG = png; // header width 20000: InitTexture refuses it
    // A PNG stores its width big-endian at byte 16, after the 8-byte signature and the chunk's
    // length and type. 0x4E20 is 20000, above the limit of 8192 from SetUp. The chunk's checksum
    // is not recomputed.
    const uint8_t wide[4] = {0x00, 0x00, 0x4E, 0x20};
    std::memcpy(widePNG.data() + 16, wide, 4);
    const std::vector<uint8_t> jpeg = MakeLoadingTestJPEG();
    // Enough for the start marker, but too short to hold the frame header with the image size.
    std::vector<uint8_t> jpegHeader(jpeg.begin(), jpeg.begin() + 4);
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 't', 'e', 'x', 't'};
    const std::vector<uint8_t> empty;
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
    };
    const Case cases[] = {{"text", &text},
                          {"empty", &empty},
                          {"cut png", &cutPNG},
                          {"wide png", &widePNG},
                          {"jpeg start", &jpegHeader}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Texture2D* texture = Make();
        // The return value is true for undecodable bytes too, so it cannot tell a failed decode
        // from a good one; the placeholder check does that.
        EXPECT_TRUE(LoadImageIntoTexture2D(*texture, test.bytes->data(), test.bytes->size(), 0, false));
        EXPECT_TRUE(IsPlaceholder(*texture));
        // Also when compression was asked for.
        Texture2D* compressed = Make();
        EXPECT_TRUE(LoadImageIntoTexture2D(*compressed, test.bytes->data(), test.bytes->size(), 2, false));
        EXPECT_TRUE(IsPlaceholder(*compressed));
    }
    Texture2D* texture = Make();
    // A null pointer with a nonzero length. The last argument is true here, and the flags below
    // show that it takes effect for the placeholder as well.
    EXPECT_TRUE(LoadImageIntoTexture2D(*texture, nullptr, 10, 0, true));
    EXPECT_TRUE(IsPlaceholder(*texture));
    EXPECT_FALSE(texture->GetIsReadable());
    EXPECT_TRUE(texture->GetIsUnreloadable());
}

TEST_F(ImageFileLoadingTest, JPEGIntoDXTTextureCompressesWhenTheDeviceHasDXT)
{
    const std::vector<uint8_t> jpeg = MakeLoadingTestJPEG();
    Texture2D* texture = Make();
    // The 4 x 4 DXT1 contents do not survive. The load takes the size from the image and ends in
    // DXT5, even though a JPEG carries no alpha.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatDXT1, 0, 1, -1, 0));
    ASSERT_TRUE(LoadImageIntoTexture2D(*texture, jpeg.data(), jpeg.size(), 2, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatDXT5);
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 16);
    // The compressed pixels decode close to the image: the encoder wrote the card's last row
    // first and the loader flips, so the texture rows are the card's rows.
    int blockSize = 0, areaWidth = 0;
    // The result has four bytes per pixel with rows areaWidth pixels apart, a value the call fills
    // in. The caller owns the buffer and frees it under the same label, kMemTempAlloc.
    uint8_t* decoded = DecompressImageRect(texture->GetImageData(0), 16, 16, kTexFormatDXT5, 0, 0, 16, 16,
                                           blockSize, areaWidth);
    ASSERT_NE(decoded, nullptr);
    // Row 0, column 15 of the card has red 240 and green 0. The tolerances are wide because the
    // pixels went through two lossy steps, JPEG and then DXT.
    const uint8_t* corner = decoded + (0 * areaWidth + 15) * 4;
    EXPECT_NEAR(corner[0], 15 * 16, 40);
    EXPECT_NEAR(corner[1], 0, 24);
    EXPECT_EQ(corner[3], 255);
    free_alloc_internal(decoded, kMemTempAlloc);

    // The DXT1 flag alone decides this, although the compressed result above was DXT5. Without it
    // the same request keeps the decoded RGB24 pixels. TearDown restores the flag.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT1] = false;
    Texture2D* plain = Make();
    ASSERT_TRUE(plain->InitTexture(4, 4, kTexFormatDXT1, 0, 1, -1, 0));
    ASSERT_TRUE(LoadImageIntoTexture2D(*plain, jpeg.data(), jpeg.size(), 2, false));
    EXPECT_EQ(plain->GetTextureFormat(), kTexFormatRGB24);
    EXPECT_EQ(plain->GetDataWidth(), 16);
}

TEST_F(ImageFileLoadingTest, CompressedMipLevelsComeFromTheRebuiltChain)
{
    // A solid 32 x 8 PNG: every level of the chain keeps the colour.
    Image solid(32, 8, kTexFormatRGBA32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            std::memcpy(solid.GetRowPtr(y) + x * 4, "\xC8\x64\x20\x80", 4);
    std::vector<uint8_t> png;
    ASSERT_TRUE(ConvertImageToPNGBuffer(solid, png));
    Texture2D* texture = Make();
    // The mipmap flag on the old texture carries over to the loaded one: the image gets a full
    // chain although the 4 x 4 texture is replaced.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatDXT5, kTexture2DMipmap, 1, -1, 0));
    ASSERT_TRUE(LoadImageIntoTexture2D(*texture, png.data(), png.size(), 1, false));
    ASSERT_EQ(texture->GetTextureFormat(), kTexFormatDXT5);
    const int levels = texture->CountDataMipmaps();
    // The longer side sets the count: 32, 16, 8, 4, 2, 1.
    ASSERT_EQ(levels, 6);
    for (int level = 0; level < levels; ++level)
    {
        SCOPED_TRACE(level);
        // The shorter side reaches zero first, so it is held at 1: level 4 is 2 x 1, since 8 >> 4
        // is 0.
        const int w = std::max(32 >> level, 1), h = std::max(8 >> level, 1);
        // The size function serves as an offset here, giving the bytes of the levels before this
        // one. Level 1 starts at 256, after 8 x 2 blocks of 16 bytes.
        const uint8_t* blocks =
            texture->GetImageData(0) + CalculateImageMipMapSize(32, 8, kTexFormatDXT5, level);
        int blockSize = 0, areaWidth = 0;
        uint8_t* decoded =
            DecompressImageRect(blocks, w, h, kTexFormatDXT5, 0, 0, w, h, blockSize, areaWidth);
        ASSERT_NE(decoded, nullptr);
        EXPECT_NEAR(decoded[0], 0xC8, 8);
        EXPECT_NEAR(decoded[1], 0x64, 8);
        EXPECT_NEAR(decoded[2], 0x20, 8);
        // DXT5 keeps alpha endpoints at 8 bits but colour endpoints at 5:6:5, so alpha can be held
        // to a tighter tolerance.
        EXPECT_NEAR(decoded[3], 0x80, 4);
        free_alloc_internal(decoded, kMemTempAlloc);
    }
}

TEST_F(ImageFileLoadingTest, TruncatedJPEGLoadsPartially)
{
    std::vector<uint8_t> jpeg = MakeLoadingTestJPEG();
    // Zero can double as "not found", because a JPEG begins with its start-of-image marker and the
    // scan marker comes later.
    size_t scan = 0;
    for (size_t i = 0; i + 1 < jpeg.size() && scan == 0; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            scan = i;
    ASSERT_GT(scan, 0u);
    jpeg.resize(scan + (jpeg.size() - scan) / 2);
    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture2D(*texture, jpeg.data(), jpeg.size(), 0, false));
    // Unlike the cut PNG, a JPEG cut inside its scan data counts as decoded and keeps its real
    // size.
    EXPECT_FALSE(IsPlaceholder(*texture));
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
}

TEST_F(ImageFileLoadingTest, LoadingUploadsAndCreatesTextures)
{
    const std::vector<uint8_t> png = ReadImageLoadFixture("rgb4x2.png");
    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture2DAndUpload(*texture, png.data(), png.size(), 0, false));
    // Must be fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(m_Device.uploads.empty());
    EXPECT_EQ(m_Device.uploads.back().format, kTexFormatARGB32);
    EXPECT_EQ(m_Device.uploads.back().width, 4);

    const std::vector<uint8_t> jpeg = MakeLoadingTestJPEG();
    Texture2D* created = CreateTexture2DFromImageData(jpeg.data(), jpeg.size(), false);
    ASSERT_NE(created, nullptr);
    m_Textures.push_back(created);
    EXPECT_NE(created->GetInstanceID(), 0);
    EXPECT_EQ(created->GetTextureFormat(), kTexFormatRGB24);
    // The last upload was 4 wide after the PNG, so 16 shows that creating the texture uploaded it
    // as well.
    EXPECT_EQ(m_Device.uploads.back().width, 16);
    EXPECT_TRUE(created->GetIsUploaded());
}

// Needs no device or texture, hence no fixture. The check concerns buffer sizes and not device
// limits: a width of 2^26 passes.
TEST(ImageSizeAllowed, RefusesSizesWhoseBuffersOverflow)
{
    struct Case
    {
        int width, height;
        bool allowed;
    };
    // 16384 x 8191 pixels at 16 bytes are 2,147,221,504, just under the int32 maximum of
    // 2,147,483,647. 65536 x 65536 is 2^32, which would wrap to 0 in a 32-bit product and look
    // harmless.
    const Case cases[] = {
        {1, 1, true},          {16384, 8191, true},
        {16384, 8192, false},                  // 2^27 pixels: x 16 bytes no longer fits int32
        {1 << 26, 1, true},    {-3, 1, false}, // 0xFFFFFFFD as unsigned
        {-4, 1, false},                        // below 0xFFFFFFFD, but far above 2^27 pixels
        {65536, 65536, false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(IsImageSizeAllowed(test.width, test.height), test.allowed)
            << test.width << " x " << test.height;
}
} // namespace

// A progressive JPEG that repeats its last scan loads as the placeholder, as any file that
// cannot be decoded does; the same file without the repeats loads.
TEST_F(ImageFileLoadingTest, AJPEGThatRepeatsAScanGivesThePlaceholder)
{
    const std::vector<uint8_t> simple = jpegtest::ProgressiveGray(64, 64, {});
    Texture2D* plain = Make();
    // Loading the unrepeated file first shows that progressive coding itself is accepted, so the
    // placeholder below comes from the added scans.
    ASSERT_TRUE(LoadImageIntoTexture2D(*plain, simple.data(), simple.size(), 0, false));
    EXPECT_FALSE(IsPlaceholder(*plain));
    EXPECT_EQ(plain->GetDataWidth(), 64);
    const std::vector<uint8_t> repeated = jpegtest::RepeatLastScan(simple, 150);
    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture2D(*texture, repeated.data(), repeated.size(), 0, false));
    EXPECT_TRUE(IsPlaceholder(*texture));
}
