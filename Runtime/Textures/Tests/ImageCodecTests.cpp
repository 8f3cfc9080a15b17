// PNG and JPEG decoding into pixel rows and encoding back: library transforms, row order,
// the error state of damaged or cut-off files, and round trips through the encoders.

#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageDecoder.h"
#include "Runtime/Textures/ImageEncoder.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Textures/Tests/ProgressiveJPEGTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> ReadCodecFixture(const char* name)
{
    std::ifstream file(std::string(ZELVA_TEST_SOURCE_DIR) + "/Data/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Decodes a fixture into rows of four bytes per pixel.
std::vector<uint8_t> DecodePNGFixture(const std::vector<uint8_t>& bytes, int format, bool flip, int& width,
                                      int& height, bool& error)
{
    PNGImageDecoder decoder;
    decoder.SetMemorySource(bytes.data(), bytes.size());
    width = decoder.GetWidth();
    height = decoder.GetHeight();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0xCD);
    decoder.ReadImage(pixels.data(), width * 4, flip, format);
    error = decoder.HasError();
    return pixels;
}

TEST(PNGDecoding, RGBFileGetsOpaqueAlphaInEachFormatAndFlipsRows)
{
    const std::vector<uint8_t> bytes = ReadCodecFixture("rgb4x2.png");
    ASSERT_FALSE(bytes.empty());
    struct Case
    {
        int format;
        int r, g, b, a; // byte positions of the channels
    };
    const Case cases[] = {
        {kTexFormatRGBA32, 0, 1, 2, 3},
        {kTexFormatARGB32, 1, 2, 3, 0},
        {kTexFormatBGRA32, 2, 1, 0, 3},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.format);
        for (bool flip : {false, true})
        {
            int width = 0, height = 0;
            bool error = true;
            const std::vector<uint8_t> pixels =
                DecodePNGFixture(bytes, test.format, flip, width, height, error);
            ASSERT_FALSE(error);
            ASSERT_EQ(width, 4);
            ASSERT_EQ(height, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    const int fileRow = flip ? 1 - y : y;
                    const uint8_t* p = &pixels[(y * 4 + x) * 4];
                    EXPECT_EQ(p[test.r], x * 60);
                    EXPECT_EQ(p[test.g], fileRow * 100);
                    EXPECT_EQ(p[test.b], 200 - x * 10);
                    EXPECT_EQ(p[test.a], 255);
                }
        }
    }
}

TEST(PNGDecoding, TransformsGiveEightBitRGBA)
{
    struct Case
    {
        const char* file;
        int width, height;
        std::vector<uint8_t> rgba;
    };
    const Case cases[] = {
        // 16-bit channels keep their high bytes.
        {"rgba16.png", 2, 1, {0x12, 0xFF, 0x80, 0x40, 0xFF, 0x00, 0xFF, 0xFF}},
        // Palette entries expand to RGB, the transparency chunk to alpha.
        {"palette-trns.png", 3, 1, {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255}},
        // One-bit grey unpacks to 0 or 255 per pixel, repeated into the colour channels.
        {"grey1.png", 8, 1, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                             0,   0,   0,   255, 0, 0, 0, 255, 0,   0,   0,   255, 255, 255, 255, 255}},
        // Chunks with bad checksums are used quietly.
        {"rgb4x2-badcrc.png", 4, 2, {0,   0,   200, 255, 60,  0,   190, 255, 120, 0,  180,
                                     255, 180, 0,   170, 255, 0,   100, 200, 255, 60, 100,
                                     190, 255, 120, 100, 180, 255, 180, 100, 170, 255}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.file);
        int width = 0, height = 0;
        bool error = true;
        const std::vector<uint8_t> pixels =
            DecodePNGFixture(ReadCodecFixture(test.file), kTexFormatRGBA32, false, width, height, error);
        ASSERT_FALSE(error);
        EXPECT_EQ(width, test.width);
        EXPECT_EQ(height, test.height);
        EXPECT_EQ(pixels, test.rgba);
    }
}

TEST(PNGDecoding, InterlacedFileAssemblesEveryPass)
{
    int width = 0, height = 0;
    bool error = true;
    const std::vector<uint8_t> pixels = DecodePNGFixture(ReadCodecFixture("interlaced3x3.png"),
                                                         kTexFormatRGBA32, false, width, height, error);
    ASSERT_FALSE(error);
    ASSERT_EQ(width, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            const uint8_t* p = &pixels[(y * 3 + x) * 4];
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);
            EXPECT_EQ(p[2], x + 3 * y);
        }
}

TEST(PNGDecoding, DamagedFilesLeaveTheErrorStateWithoutSize)
{
    const std::vector<uint8_t> good = ReadCodecFixture("rgb4x2.png");
    const std::vector<uint8_t> cut(good.begin(), good.begin() + 40); // ends inside the pixel data
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 20);
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'};
    for (const std::vector<uint8_t>* bytes : {&cut, &headerOnly, &text})
    {
        PNGImageDecoder decoder;
        decoder.SetMemorySource(bytes->data(), bytes->size());
        std::vector<uint8_t> pixels(4 * 2 * 4, 0xCD);
        decoder.ReadImage(pixels.data(), 16, true, kTexFormatRGBA32);
        EXPECT_TRUE(decoder.HasError()) << bytes->size();
        EXPECT_EQ(decoder.GetWidth(), 0);
        EXPECT_EQ(decoder.GetHeight(), 0);
    }
    // A good file into an unsupported format, or into rows too short for it.
    for (int rowBytes : {16, 8})
    {
        PNGImageDecoder decoder;
        decoder.SetMemorySource(good.data(), good.size());
        std::vector<uint8_t> pixels(4 * 2 * 4, 0xCD);
        decoder.ReadImage(pixels.data(), rowBytes, false,
                          rowBytes == 16 ? kTexFormatRGB24 : kTexFormatRGBA32);
        EXPECT_TRUE(decoder.HasError()) << rowBytes;
        EXPECT_EQ(pixels, std::vector<uint8_t>(32, 0xCD));
    }
    // No data at all.
    PNGImageDecoder decoder;
    decoder.SetMemorySource(nullptr, 10);
    EXPECT_TRUE(decoder.HasError());
}

// A 16 x 16 RGB24 test card: red grows along x, green along y, blue constant.
void MakeCodecTestCard(Image& image)
{
    image.ResizeStorage(16, 16, kTexFormatRGB24, true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = image.GetRowPtr(y) + x * 3;
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = 128;
        }
}

TEST(ImageEncoding, PNGRoundTripIsExactAndUpright)
{
    Image card;
    MakeCodecTestCard(card);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ConvertImageToPNGBuffer(card, bytes));
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[0], 0x89);
    // The encoder writes the last row first and the decoder (flipping) puts it back.
    int width = 0, height = 0;
    bool error = true;
    const std::vector<uint8_t> decoded =
        DecodePNGFixture(bytes, kTexFormatRGBA32, true, width, height, error);
    ASSERT_FALSE(error);
    ASSERT_EQ(width, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint8_t* p = &decoded[(y * 16 + x) * 4];
            ASSERT_EQ(p[0], x * 16);
            ASSERT_EQ(p[1], y * 16);
            ASSERT_EQ(p[2], 128);
            ASSERT_EQ(p[3], 255);
        }
    // Without the flip the first decoded row is the image's last.
    const std::vector<uint8_t> unflipped =
        DecodePNGFixture(bytes, kTexFormatRGBA32, false, width, height, error);
    EXPECT_EQ(unflipped[1], 15 * 16);
}

TEST(ImageEncoding, PNGChannelsFollowTheSourceAlpha)
{
    // Byte 25 of a PNG is the colour type of its header: 2 RGB, 6 RGBA.
    struct Case
    {
        int format;
        int colourType;
    };
    const Case cases[] = {
        {kTexFormatRGB565, 2}, {kTexFormatRGB24, 2}, {kTexFormatARGB4444, 6}, {kTexFormatARGB32, 6}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - cases));
        Image image(3, 2, test.format);
        std::memset(image.GetImageData(), 0xFF, image.GetRowBytes() * 2);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ConvertImageToPNGBuffer(image, bytes)) << test.format;
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(bytes[25], test.colourType) << test.format;
        int width = 0, height = 0;
        bool error = true;
        const std::vector<uint8_t> decoded =
            DecodePNGFixture(bytes, kTexFormatRGBA32, false, width, height, error);
        EXPECT_FALSE(error);
        EXPECT_EQ(decoded, std::vector<uint8_t>(3 * 2 * 4, 0xFF)) << test.format;
    }
    // Rows in memory order for callers whose rows are already top first; other formats
    // and empty images are refused by the shared writer.
    Image card;
    MakeCodecTestCard(card);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePNGRows(card, false, bytes));
    int width = 0, height = 0;
    bool error = true;
    EXPECT_EQ(DecodePNGFixture(bytes, kTexFormatRGBA32, false, width, height, error)[1], 0);
    EXPECT_FALSE(
        EncodePNGRows(ImageReference(4, 4, 16, kTexFormatARGB32, card.GetImageData()), false, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ConvertImageToPNGBuffer(ImageReference(), bytes));
}

std::vector<uint8_t> DecodeJPEGBytes(const std::vector<uint8_t>& bytes, int format, int bytesPerPixel,
                                     int& width, int& height, bool& error)
{
    JPEGImageDecoder decoder;
    decoder.SetMemorySource(bytes.data(), bytes.size());
    width = decoder.GetWidth();
    height = decoder.GetHeight();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bytesPerPixel, 0xCD);
    decoder.ReadImage(pixels.data(), width * bytesPerPixel, true, format);
    error = decoder.HasError();
    return pixels;
}

TEST(JPEGCoding, RoundTripIsCloseInEveryOutputLayout)
{
    Image card;
    MakeCodecTestCard(card);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ConvertImageToJPGBuffer(card, bytes, 95));
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    struct Case
    {
        int format, bytesPerPixel, r, g, b, a; // a < 0: no alpha byte
    };
    const Case cases[] = {
        {kTexFormatRGB24, 3, 0, 1, 2, -1}, {kTexFormatRGBA32, 4, 0, 1, 2, 3},
        {kTexFormatARGB32, 4, 1, 2, 3, 0}, {kTexFormatBGR24, 3, 2, 1, 0, -1},
        {kTexFormatBGRA32, 4, 2, 1, 0, 3},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.format);
        int width = 0, height = 0;
        bool error = true;
        const std::vector<uint8_t> pixels =
            DecodeJPEGBytes(bytes, test.format, test.bytesPerPixel, width, height, error);
        ASSERT_FALSE(error);
        ASSERT_EQ(width, 16);
        ASSERT_EQ(height, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const uint8_t* p = &pixels[(y * 16 + x) * test.bytesPerPixel];
                ASSERT_NEAR(p[test.r], x * 16, 12) << x << "," << y;
                ASSERT_NEAR(p[test.g], y * 16, 12) << x << "," << y;
                ASSERT_NEAR(p[test.b], 128, 12) << x << "," << y;
                if (test.a >= 0)
                {
                    ASSERT_EQ(p[test.a], 255);
                }
            }
    }
    // A format without a JPEG output layout.
    int width = 0, height = 0;
    bool error = false;
    DecodeJPEGBytes(bytes, kTexFormatRGB565, 4, width, height, error);
    EXPECT_TRUE(error);
}

TEST(JPEGCoding, TruncatedFileDecodesAsFarAsItGoes)
{
    // A large card so that the cut leaves whole rows of blocks behind.
    Image card(64, 64, kTexFormatRGB24);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            uint8_t* p = card.GetRowPtr(y) + x * 3;
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(200);
            p[2] = static_cast<uint8_t>(y * 4);
        }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ConvertImageToJPGBuffer(card, bytes, 90));
    // Cut half way through the entropy-coded data behind the start-of-scan marker.
    size_t scan = 0;
    for (size_t i = 0; i + 1 < bytes.size() && scan == 0; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            scan = i;
    ASSERT_GT(scan, 0u);
    bytes.resize(scan + (bytes.size() - scan) / 2);
    int width = 0, height = 0;
    bool error = true;
    const std::vector<uint8_t> pixels = DecodeJPEGBytes(bytes, kTexFormatRGB24, 3, width, height, error);
    EXPECT_FALSE(error);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 64);
    // The encoder wrote the image's last row first and the decoder flips, so the file's
    // first rows, which survived the cut, are the last rows here again.
    const uint8_t* lastRow = &pixels[63 * 64 * 3];
    for (int x = 0; x < 64; ++x)
    {
        ASSERT_NEAR(lastRow[x * 3 + 0], x * 4, 16) << x;
        ASSERT_NEAR(lastRow[x * 3 + 1], 200, 16) << x;
    }
}

TEST(JPEGCoding, DamagedFilesLeaveTheErrorStateWithoutSize)
{
    std::vector<uint8_t> good;
    Image card;
    MakeCodecTestCard(card);
    ASSERT_TRUE(ConvertImageToJPGBuffer(card, good, 75));
    const std::vector<uint8_t> startOnly(good.begin(), good.begin() + 2);
    const std::vector<uint8_t> text = {0xFF, 'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'};
    const std::vector<uint8_t> empty;
    for (const std::vector<uint8_t>* bytes : {&startOnly, &text, &empty})
    {
        JPEGImageDecoder decoder;
        decoder.SetMemorySource(bytes->data(), bytes->size());
        EXPECT_TRUE(decoder.HasError()) << bytes->size();
        EXPECT_EQ(decoder.GetWidth(), 0);
        uint8_t pixel[4] = {};
        decoder.ReadImage(pixel, 4, false, kTexFormatRGB24);
        EXPECT_TRUE(decoder.HasError());
    }
}
} // namespace

// A progressive file is refused past the scan limit or at a scan that repeats what earlier
// scans gave, having read no more scans than the limit (and the refused one); ordinary
// progressive files decode.
TEST(JPEGCoding, ScansPastTheLimitOrRepeatedAreRefused)
{
    const std::vector<uint8_t> simple = jpegtest::ProgressiveGray(64, 64, {});
    std::vector<jpeg_scan_info> atLimit = jpegtest::ManyStepScans();
    // The DC in one step and 99 AC coefficients' steps: exactly the limit.
    atLimit.erase(atLimit.begin() + 64);
    atLimit[0].Al = 0;
    atLimit.resize(size_t(JPEGImageDecoder::kMaxScans));
    const std::vector<uint8_t> cutBeforeAnyScan = [&simple]
    {
        size_t first = 0;
        while (first + 1 < simple.size() && !(simple[first] == 0xFF && simple[first + 1] == 0xDA))
            ++first;
        return std::vector<uint8_t>(simple.begin(), simple.begin() + long(first));
    }();
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool error;
    };
    const Case cases[] = {
        {"the library's simple progression", simple, false},
        {"exactly the limit of scans", jpegtest::ProgressiveGray(64, 64, atLimit), false},
        {"128 proper scans", jpegtest::ProgressiveGray(64, 64, jpegtest::ManyStepScans()), true},
        {"the last scan repeated 150 times", jpegtest::RepeatLastScan(simple, 150), true},
        {"the last scan repeated 10,000 times", jpegtest::RepeatLastScan(simple, 10000), true},
        {"no scan at all", cutBeforeAnyScan, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        JPEGImageDecoder decoder;
        decoder.SetMemorySource(c.bytes.data(), c.bytes.size());
        std::vector<uint8_t> pixels(64 * 64 * 3);
        if (!decoder.HasError())
            decoder.ReadImage(pixels.data(), 64 * 3, false, kTexFormatRGB24);
        EXPECT_EQ(decoder.HasError(), c.error);
        EXPECT_LE(decoder.GetScansRead(), JPEGImageDecoder::kMaxScans + 1);
    }
}
