// Pixel access over raw image memory: wrap adjustment, per-format conversions, bilinear
// sampling, rectangle checks and their messages, and DXT reads through decompression.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Textures/ImageAccess.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Both texts are compared with the captured lines character for character, so a change to the
// logged wording has to be repeated here.
const char kAccessReadFormatText[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
    "RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char kAccessWriteFormatText[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

// 4 x 4 RGBA32 whose pixel (x, y) is (x * 10, y * 10, 0, 255).
std::vector<uint8_t> MakeAccessGrid()
{
    // Red encodes the column and green the row, so a value read back tells which pixel it came
    // from: (2, 1) holds (20, 10, 0, 255).
    std::vector<uint8_t> pixels(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            uint8_t* p = &pixels[(y * 4 + x) * 4];
            p[0] = static_cast<uint8_t>(x * 10);
            p[1] = static_cast<uint8_t>(y * 10);
            p[2] = 0;
            p[3] = 255;
        }
    return pixels;
}

TEST(ImageAccessWrap, OutsideCoordinatesRepeatOrClamp)
{
    struct Case
    {
        int coordinate, size, wrap, expected;
    };
    // Repeat must yield a non-negative remainder: -5 in 4 gives 3, and the exact multiple -4 gives
    // 0, not 4. A size of 0 gives 0 without dividing. The lowest int cannot be negated as an int,
    // so its expected value, (3 - 2) % 3 = 1, is worked out in 64 bits.
    const Case cases[] = {
        {-1, 4, kImageWrapRepeat, 3}, {-1, 4, kImageWrapClamp, 0},
        {-5, 4, kImageWrapRepeat, 3}, {-4, 4, kImageWrapRepeat, 0},
        {9, 4, kImageWrapRepeat, 1},  {9, 4, kImageWrapClamp, 3},
        {2, 4, kImageWrapClamp, 2},   {5, 0, kImageWrapRepeat, 0},
        {5, 0, kImageWrapClamp, 0},   {-2147483647 - 1, 3, kImageWrapRepeat, (3 - (2147483648LL % 3)) % 3},
    };
    for (const Case& test : cases)
        EXPECT_EQ(AdjustImageCoordinate(test.coordinate, test.size, test.wrap), test.expected)
            << test.coordinate << " in " << test.size << " wrap " << test.wrap;

    const std::vector<uint8_t> grid = MakeAccessGrid();
    // Column -1 wraps to column 3, whose red is 30; with clamp it becomes column 0, whose red is
    // 0.
    EXPECT_FLOAT_EQ(GetImagePixel(grid.data(), 4, 4, kTexFormatRGBA32, kImageWrapRepeat, -1, 0).r,
                    30 / 255.0f);
    EXPECT_FLOAT_EQ(GetImagePixel(grid.data(), 4, 4, kTexFormatRGBA32, kImageWrapClamp, -1, 0).r, 0.0f);
    EXPECT_FLOAT_EQ(GetImagePixel(grid.data(), 4, 4, kTexFormatRGBA32, kImageWrapRepeat, -5, 0).r,
                    30 / 255.0f);
}

TEST(ImageAccessConversion, WrittenColoursReadBackPerFormat)
{
    struct Case
    {
        int format;
        ColorRGBAf written;
        // Bytes in memory order; their number is also how many bytes of the written pixel get
        // compared.
        std::vector<uint8_t> stored;
        ColorRGBA32 bytes; // ReadPixelToRGBA32 of the stored pixel
    };
    auto floats = [](std::initializer_list<float> values)
    {
        std::vector<uint8_t> out(values.size() * 4);
        std::memcpy(out.data(), values.begin(), out.size());
        return out;
    };
    // Byte formats clamp and round, so 1.2 becomes 255, -0.5 becomes 0 and 0.5 becomes 128. Float
    // formats store 2.0 and -1.0 as they are and clamp only when read as bytes. Channels a format
    // lacks read as 255, such as the alpha of RGB24 and the colour of Alpha8.
    const Case cases[] = {
        {kTexFormatRGBA32,
         ColorRGBAf(1.2f, -0.5f, 0.5f, 1.0f),
         {255, 0, 128, 255},
         ColorRGBA32(255, 0, 128, 255)},
        {kTexFormatARGB32,
         ColorRGBAf(1.0f, 0.0f, 0.5f, 0.2f),
         {51, 255, 0, 128},
         ColorRGBA32(255, 0, 128, 51)},
        {kTexFormatBGRA32,
         ColorRGBAf(1.0f, 0.0f, 0.5f, 0.2f),
         {128, 0, 255, 51},
         ColorRGBA32(255, 0, 128, 51)},
        {kTexFormatRGB24, ColorRGBAf(0.0f, 1.0f, 0.2f, 0.0f), {0, 255, 51}, ColorRGBA32(0, 255, 51, 255)},
        {kTexFormatAlpha8, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.5f), {128}, ColorRGBA32(255, 255, 255, 128)},
        // 0xF0FF little-endian: A 15, R 0, G 15, B 15.
        {kTexFormatARGB4444, ColorRGBAf(0.0f, 1.0f, 1.0f, 1.0f), {0xFF, 0xF0}, ColorRGBA32(0, 255, 255, 255)},
        {kTexFormatRGB565, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f), {0xFF, 0xFF}, ColorRGBA32(255, 255, 255, 255)},
        {kTexFormatARGBFloat, ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), floats({0.4f, 0.1f, 0.2f, 0.3f}),
         ColorRGBA32(26, 51, 77, 102)},
        {kTexFormatRGFloat, ColorRGBAf(2.0f, -1.0f, 0.3f, 0.4f), floats({2.0f, -1.0f}),
         ColorRGBA32(255, 0, 255, 255)},
        // Half 1.0 is 0x3C00, 0.5 is 0x3800.
        {kTexFormatRGHalf,
         ColorRGBAf(1.0f, 0.5f, 0.0f, 0.0f),
         {0x00, 0x3C, 0x00, 0x38},
         ColorRGBA32(255, 128, 255, 255)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.format);
        // Sixteen bytes hold the largest pixel used here, four 32-bit floats.
        std::vector<uint8_t> pixel(16, 0xEE);
        WritePixelFromColor(pixel.data(), test.written, test.format);
        EXPECT_EQ(std::vector<uint8_t>(pixel.begin(), pixel.begin() + test.stored.size()), test.stored);
        uint8_t rgba[4] = {};
        ReadPixelToRGBA32(pixel.data(), test.format, rgba);
        EXPECT_EQ(rgba[0], test.bytes.r);
        EXPECT_EQ(rgba[1], test.bytes.g);
        EXPECT_EQ(rgba[2], test.bytes.b);
        EXPECT_EQ(rgba[3], test.bytes.a);
    }
    // Float round trip keeps the values, including ARGBFloat's channel order; 565 white
    // reads as 1.
    ColorRGBAf color;
    std::vector<uint8_t> pixel(16);
    WritePixelFromColor(pixel.data(), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), kTexFormatARGBFloat);
    ReadPixelToColor(pixel.data(), kTexFormatARGBFloat, color);
    // Exact equality is right here because the floats are stored without any scaling.
    EXPECT_EQ(color.r, 0.1f);
    EXPECT_EQ(color.a, 0.4f);
    const uint8_t white565[2] = {0xFF, 0xFF};
    ReadPixelToColor(white565, kTexFormatRGB565, color);
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.g, 1.0f);
    EXPECT_EQ(color.a, 1.0f);
    // Missing channels of float formats read as 1.
    const float red = 0.25f;
    ReadPixelToColor(reinterpret_cast<const uint8_t*>(&red), kTexFormatRFloat, color);
    EXPECT_EQ(color.r, 0.25f);
    EXPECT_EQ(color.g, 1.0f);
    EXPECT_EQ(color.a, 1.0f);
    // Bytes into float and half formats are divided by 255; into 565 the top bits stay.
    const uint8_t bytes[4] = {255, 51, 0, 255};
    WritePixelFromRGBA32(pixel.data(), bytes, kTexFormatRGBAFloat);
    float stored[4];
    // Copying the bytes out avoids reading floats through a byte pointer.
    std::memcpy(stored, pixel.data(), 16);
    EXPECT_FLOAT_EQ(stored[1], 0.2f);
    WritePixelFromRGBA32(pixel.data(), bytes, kTexFormatRGB565);
    // Red 255 >> 3 is 31 and green 51 >> 2 is 12, packed as 0xF980 with the low byte first.
    EXPECT_EQ(pixel[0] | (pixel[1] << 8), (31 << 11) | (12 << 5));
}

TEST(ImageAccessConversion, UnknownFormatsLogAndWriteNothing)
{
    // The captured lines are shared and keep growing, so they are emptied before anything is
    // counted.
    logcapture::Lines().clear();
    std::vector<uint8_t> pixel(16, 0xEE);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    WritePixelFromColor(pixel.data(), ColorRGBAf(1, 1, 1, 1), kTexFormatDXT1);
    // The byte writer refuses ARGBFloat although the colour writer accepts it; the two support
    // different sets of formats.
    WritePixelFromRGBA32(pixel.data(), bytes, kTexFormatARGBFloat);
    WritePixelFromRGBA32(pixel.data(), bytes, kTexFormatR16);
    EXPECT_EQ(pixel, std::vector<uint8_t>(16, 0xEE));
    // The nines must survive, since a refused read leaves its output alone.
    uint8_t rgba[4] = {9, 9, 9, 9};
    ReadPixelToRGBA32(pixel.data(), kTexFormatR16, rgba);
    EXPECT_EQ(rgba[0], 9);
    // Three refused writes and one refused read make four lines. The assertion stops the test
    // before the indexing below could run past the end.
    ASSERT_EQ(logcapture::Lines().size(), 4u);
    EXPECT_EQ(logcapture::Lines()[0], kAccessWriteFormatText);
    EXPECT_EQ(logcapture::Lines()[2], kAccessWriteFormatText);
    EXPECT_EQ(logcapture::Lines()[3], kAccessReadFormatText);
    // Reading a plain format without a reader gives white after the message.
    logcapture::Lines().clear();
    const ColorRGBAf color = GetImagePixel(pixel.data(), 2, 2, kTexFormatR16, kImageWrapClamp, 0, 0);
    EXPECT_EQ(color.r, 1.0f);
    EXPECT_EQ(color.a, 1.0f);
    const ColorRGBAf etc =
        GetImagePixelBilinear(pixel.data(), 4, 4, kTexFormatETC_RGB4, kImageWrapClamp, 0.5f, 0.5f);
    EXPECT_EQ(etc.g, 1.0f);
    // One line comes from each call: the bilinear read reports the format once, not once per tap,
    // and then returns white.
    EXPECT_EQ(logcapture::Lines().size(), 2u);
}

TEST(ImageAccessBilinear, TapsAreWeightedWithoutHalfTexelOffset)
{
    const std::vector<uint8_t> grid = MakeAccessGrid();
    // Coordinate 0 falls exactly on pixel (0, 0). With a half-texel offset, repeat would mix in
    // column 3 and red would not be 0.
    const ColorRGBAf corner =
        GetImagePixelBilinear(grid.data(), 4, 4, kTexFormatRGBA32, kImageWrapRepeat, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(corner.r, 0.0f);
    EXPECT_FLOAT_EQ(corner.g, 0.0f);
    // 1/8 of 4 columns is position 0.5, half way between reds 0 and 10, which gives 5.
    const ColorRGBAf eighth =
        GetImagePixelBilinear(grid.data(), 4, 4, kTexFormatRGBA32, kImageWrapRepeat, 1.0f / 8.0f, 0.0f);
    EXPECT_FLOAT_EQ(eighth.r, 5 / 255.0f);
    // At the right edge, repeat blends with column 0 and clamp with column 3 itself.
    const float u = 3.5f / 4.0f;
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(grid.data(), 4, 4, kTexFormatRGBA32, kImageWrapRepeat, u, 0.0f).r,
                    15 / 255.0f);
    EXPECT_FLOAT_EQ(GetImagePixelBilinear(grid.data(), 4, 4, kTexFormatRGBA32, kImageWrapClamp, u, 0.0f).r,
                    30 / 255.0f);
}

// An 8 x 8 DXT5 image of opaque red blocks, except that the block at (1, 1) has its pixel
// (1, 2) blue.
std::vector<uint8_t> MakeAccessDXT5()
{
    std::vector<uint8_t> blocks(4 * 16);
    for (int b = 0; b < 4; ++b)
    {
        // The alpha half starts at byte 0 and the colour half at byte 8. Bytes not set below stay
        // 0, so the indices select the first alpha and red.
        uint8_t* block = &blocks[b * 16];
        block[0] = 255; // both alphas 255, indices 0
        block[1] = 255;
        block[8] = 0x00; // colour 0 = 0xF800 (red), colour 1 = 0x001F (blue)
        block[9] = 0xF8;
        block[10] = 0x1F;
        block[11] = 0x00;
        // Block 3 is the right block of the lower row. Its index bytes start at 12, one per pixel
        // row, so byte 14 is row 2, and the changed pixel is (5, 6) in the whole image.
        if (b == 3)
            block[12 + 2] = 1 << 2; // row 2, column 1: index 1
    }
    return blocks;
}

TEST(ImageAccessRectangles, DXTReadsStartInsideTheDecompressedArea)
{
    const std::vector<uint8_t> image = MakeAccessDXT5();
    ColorRGBA32 bytes[2];
    // Row 6 is the third row of the block that starts at row 4. A reader that began at the corner
    // of the decompressed area would return red for both pixels.
    ASSERT_TRUE(GetImagePixels32(image.data(), 8, 8, kTexFormatDXT5, 4, 6, 2, 1, bytes));
    EXPECT_EQ(bytes[0].r, 255);
    EXPECT_EQ(bytes[0].b, 0);
    EXPECT_EQ(bytes[1].r, 0);
    EXPECT_EQ(bytes[1].b, 255);
    ColorRGBAf colors[1];
    // Starting at column 5 also needs a horizontal offset of one pixel into the area.
    ASSERT_TRUE(GetImagePixels(image.data(), 8, 8, kTexFormatDXT5, 5, 6, 1, 1, colors));
    EXPECT_EQ(colors[0].b, 1.0f);
    EXPECT_EQ(colors[0].a, 1.0f);
    EXPECT_EQ(GetImagePixel(image.data(), 8, 8, kTexFormatDXT5, kImageWrapClamp, 5, 6).b, 1.0f);
    EXPECT_EQ(GetImagePixel(image.data(), 8, 8, kTexFormatDXT5, kImageWrapClamp, 6, 6).b, 0.0f);
    // Bilinear over four inside taps reads them as one rectangle: half way between (4, 6)
    // red and (5, 6) blue.
    const ColorRGBAf mixed =
        GetImagePixelBilinear(image.data(), 8, 8, kTexFormatDXT5, kImageWrapClamp, 4.5f / 8.0f, 6.0f / 8.0f);
    EXPECT_NEAR(mixed.r, 0.5f, 1e-6f);
    EXPECT_NEAR(mixed.b, 0.5f, 1e-6f);
}

TEST(ImageAccessRectangles, RefusalsLogTheirMessages)
{
    std::vector<uint8_t> grid = MakeAccessGrid();
    ColorRGBAf colors[16];
    struct ReadCase
    {
        int format, x, y, w, h;
        std::string message;
    };
    // Each refusal logs exactly one line even when several tests fail. In the fourth row both 2 +
    // 3 and 3 + 2 exceed 4, and the vertical message is the one logged.
    const ReadCase reads[] = {
        {kTexFormatRGBA32, 2, 0, 3, 1, "Texture rectangle is out of bounds (2 + 3 > 4)"},
        {kTexFormatRGBA32, -1, 0, 1, 1, "Texture rectangle is out of bounds (-1 < 0)"},
        {kTexFormatRGBA32, 0, -2, 1, 1, "Texture rectangle is out of bounds (-2 < 0)"},
        // The last failing test names the message.
        {kTexFormatRGBA32, 2, 3, 3, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {kTexFormatRGBA32, 0, 0, 0, 1, "Width and height must be positive"},
        {kTexFormatETC_RGB4, 0, 0, 4, 4, kAccessReadFormatText},
        {kTexFormatRGBFloat, 0, 0, 1, 1, kAccessReadFormatText},
    };
    for (const ReadCase& test : reads)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - reads) << ": " << test.message);
        logcapture::Lines().clear();
        EXPECT_FALSE(GetImagePixels(grid.data(), 4, 4, test.format, test.x, test.y, test.w, test.h, colors));
        ASSERT_EQ(logcapture::Lines().size(), 1u) << test.message;
        EXPECT_EQ(logcapture::Lines()[0], test.message);
    }
    struct WriteCase
    {
        // The count is the number of colours the caller claims to pass; the writer compares it
        // with width * height.
        int format, x, y, w, h, count;
        std::string message;
    };
    // In the last row the product is 2^32, which would wrap to 0 in 32 bits and let a count of 16
    // pass. That rectangle is out of bounds as well, so its message shows that the array size is
    // tested before the bounds.
    const WriteCase writes[] = {
        {kTexFormatRGBA32, 0, 0, 2, 2, 3, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 3, 0, 2, 1, 4, "Texture rectangle is out of bounds"},
        {kTexFormatRGBA32, 0, 0, -1, 1, 4, "Width and height must be positive"},
        {kTexFormatBGRA32, 0, 0, 1, 1, 1, kAccessWriteFormatText},
        {kTexFormatDXT5, 0, 0, 1, 1, 1, kAccessWriteFormatText},
        {kTexFormatRGBA32, 0, 0, 65536, 65536, 16, "Array size must be at least width*height"},
    };
    const std::vector<uint8_t> before = grid;
    for (const WriteCase& test : writes)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&test - writes) << ": " << test.message);
        logcapture::Lines().clear();
        EXPECT_FALSE(SetImagePixels(grid.data(), 4, 4, test.format, test.x, test.y, test.w, test.h,
                                    test.count, colors));
        ASSERT_EQ(logcapture::Lines().size(), 1u) << test.message;
        EXPECT_EQ(logcapture::Lines()[0], test.message);
    }
    // One comparison after the loop covers all the refusals: none may have written even part of a
    // rectangle.
    EXPECT_EQ(grid, before);
    // A single pixel of BGRA32 is writable although the rectangle writer refuses it.
    logcapture::Lines().clear();
    SetImagePixel(ImageReference(4, 4, 16, kTexFormatBGRA32, grid.data()), 1, 0, kImageWrapClamp,
                  ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // Pixel (1, 0) starts at byte 4, with blue first and red third. Byte 4 held 10 in the grid, so
    // finding 0 there proves the pixel was written.
    EXPECT_EQ(grid[4 + 2], 255);
    EXPECT_EQ(grid[4 + 0], 0);
    EXPECT_TRUE(logcapture::Lines().empty());
}

TEST(ImageAccessRectangles, WrittenRectangleReadsBackRowByRow)
{
    std::vector<uint8_t> grid = MakeAccessGrid();
    ColorRGBAf colors[6];
    // Reds rise in steps of 0.2, or 51 as a byte, so a swapped pixel or row would show in the
    // comparison.
    for (int i = 0; i < 6; ++i)
        colors[i] = ColorRGBAf(i / 5.0f, 1.0f, 0.0f, 1.0f);
    // The colours are taken row by row without gaps: the first three fill (1, 1) to (3, 1), and
    // the fourth starts the next row at (1, 2).
    ASSERT_TRUE(SetImagePixels(grid.data(), 4, 4, kTexFormatRGBA32, 1, 1, 3, 2, 6, colors));
    ColorRGBA32 back[6];
    ASSERT_TRUE(GetImagePixels32(grid.data(), 4, 4, kTexFormatRGBA32, 1, 1, 3, 2, back));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back[i].r, static_cast<uint8_t>(i / 5.0f * 255.0f + 0.5f)) << i;
    // Outside the rectangle nothing changed.
    EXPECT_EQ(grid[0], 0);
    // Green of pixel (0, 1), just left of the rectangle, is still its row value 10; a write there
    // would have made it 255.
    EXPECT_EQ(grid[(1 * 4 + 0) * 4 + 1], 10);
    // Half floats come back clamped into bytes.
    std::vector<uint8_t> halves(2 * 2 * 8);
    const ColorRGBAf bright[4] = {ColorRGBAf(2.0f, 0.5f, -1.0f, 1.0f), ColorRGBAf(), ColorRGBAf(),
                                  ColorRGBAf()};
    ASSERT_TRUE(SetImagePixels(halves.data(), 2, 2, kTexFormatRGBAHalf, 0, 0, 2, 2, 4, bright));
    // Reading the first pixel alone is enough: 2.0 clamps to 255, 0.5 rounds to 128 and -1.0
    // clamps to 0.
    ASSERT_TRUE(GetImagePixels32(halves.data(), 2, 2, kTexFormatRGBAHalf, 0, 0, 1, 1, back));
    EXPECT_EQ(back[0].r, 255);
    EXPECT_EQ(back[0].g, 128);
    EXPECT_EQ(back[0].b, 0);
}
} // namespace
