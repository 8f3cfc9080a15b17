// The pixel blitter: integer conversions through BGRA, point and bilinear scaling, float
// and half conversions, the half-float rounding, clearing, flipping and clipped placement.

#include "Runtime/Textures/Blitter.h"

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Math/HalfFloat.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

namespace
{
// The captured lines are shared, so a test clears them before the call whose message it looks for;
// otherwise an older line could satisfy the search.
std::vector<std::string>& BlitterTestMessages()
{
    return logcapture::Lines();
}

// Matches a part of the line, so text around the message does not matter.
bool BlitterLogged(const char* text)
{
    for (const std::string& message : BlitterTestMessages())
        if (message.find(text) != std::string::npos)
            return true;
    return false;
}

// Pixels of one format with room for the padding pixel samplers may read.
struct BlitterTestImage
{
    // image.data points into this vector. A copied BlitterTestImage would still point at the first
    // object's buffer, and resizing the vector later could leave the pointer stale.
    std::vector<uint8_t> bytes;
    BlitterImage image;
    BlitterTestImage(int width, int height, int format, std::vector<uint8_t> pixels = {})
    {
        image.width = width;
        image.height = height;
        image.format = format;
        image.rowBytes = width * GetBlitterBytesPerPixel(format);
        bytes = pixels;
        // Adds 16 bytes, the size of one RGBA float pixel, and fills whatever the caller did not
        // supply with zeros. The pointer is taken only after this, since resize may move the
        // buffer.
        bytes.resize(size_t(image.rowBytes) * size_t(height) + 16, 0);
        image.data = bytes.data();
    }
    // Leaves out the 16 padding bytes, so comparisons see the real pixels only.
    std::vector<uint8_t> Pixels() const
    {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + image.rowBytes * image.height);
    }
};

// Blits a single pixel at equal size, so no scaling takes part. The destination starts as zeros,
// which is how a conversion that writes nothing shows up as zeros in the result.
std::vector<uint8_t> BlitterConvertPixel(int from, std::vector<uint8_t> pixel, int to)
{
    BlitterTestImage source(1, 1, from, pixel);
    BlitterTestImage destination(1, 1, to);
    Blitter::Blit(destination.image, source.image, Blitter::kBlitCopy);
    return destination.Pixels();
}

TEST(BlitterConversion, IntegerPairsThroughTheirRules)
{
    struct Case
    {
        const char* what;
        int from;
        std::vector<uint8_t> pixel;
        int to;
        std::vector<uint8_t> expected;
    };
    // Pixels are listed in memory order, and 16-bit formats have their low byte first. For
    // example, BGRA {8, 4, 8} narrows to 1 in each channel: 1 << 11 | 1 << 5 | 1 is 0x0821, stored
    // as 0x21, 0x08. RGBA4444 {0x21, 0x43} is 0x4321, so red is 4 and widens to 4 * 17 = 0x44,
    // while alpha is 1 and becomes 0x11.
    const Case cases[] = {
        {"white to luminance", kBlitterBGRA32, {255, 255, 255, 255}, kBlitterL8, {254}},
        {"grey to luminance", kBlitterBGRA32, {128, 128, 128, 255}, kBlitterL8, {127}},
        {"black to luminance", kBlitterBGRA32, {0, 0, 0, 255}, kBlitterL8, {0}},
        {"565 white widens", kBlitterRGB565, {0xFF, 0xFF}, kBlitterBGRA32, {255, 255, 255, 255}},
        {"white narrows to 565", kBlitterBGRA32, {255, 255, 255, 255}, kBlitterRGB565, {0xFF, 0xFF}},
        {"small values keep top bits", kBlitterBGRA32, {8, 4, 8, 255}, kBlitterRGB565, {0x21, 0x08}},
        {"4444 red to RGBA32", kBlitterARGB4444, {0x00, 0x0F}, kBlitterRGBA32, {255, 0, 0, 0}},
        {"RGB24 to alpha is opaque", kBlitterRGB24, {1, 2, 3}, kBlitterA8, {255}},
        {"alpha to BGRA", kBlitterA8, {77}, kBlitterBGRA32, {0, 0, 0, 77}},
        {"R/B swap", kBlitterBGRA32, {1, 2, 3, 4}, kBlitterRGBA32, {3, 2, 1, 4}},
        {"byte reversal", kBlitterBGRA32, {1, 2, 3, 4}, kBlitterARGB32, {4, 3, 2, 1}},
        {"A first", kBlitterBGRA32, {1, 2, 3, 4}, kBlitterABGR32, {4, 1, 2, 3}},
        {"ABGR to RGBA", kBlitterABGR32, {4, 1, 2, 3}, kBlitterRGBA32, {3, 2, 1, 4}},
        {"luminance to 4444", kBlitterL8, {0xA0}, kBlitterARGB4444, {0xAA, 0xFA}},
        {"RGBA4444 widens by 17", kBlitterRGBA4444, {0x21, 0x43}, kBlitterRGBA32, {0x44, 0x33, 0x22, 0x11}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(BlitterConvertPixel(test.from, test.pixel, test.to), test.expected) << test.what;
    // Formats without converters change nothing.
    EXPECT_EQ(BlitterConvertPixel(kBlitterRGB332, {0xFF}, kBlitterBGRA32), std::vector<uint8_t>(4, 0));
}

TEST(BlitterScaling, PointAndBilinearSamplePositions)
{
    // 4 x 4 to 2 x 2 point-sampled: source pixels 1 and 3 of rows 1 and 3.
    std::vector<uint8_t> grid(16);
    // Each pixel holds its own index, row * 4 + column, so a result names the pixel it came from:
    // 5 is column 1 of row 1, and 15 is column 3 of row 3.
    for (int i = 0; i < 16; ++i)
        grid[size_t(i)] = uint8_t(i);
    BlitterTestImage source(4, 4, kBlitterA8, grid);
    BlitterTestImage small(2, 2, kBlitterA8);
    Blitter::Blit(small.image, source.image, Blitter::kBlitPoint);
    EXPECT_EQ(small.Pixels(), (std::vector<uint8_t>{5, 7, 13, 15}));

    // 2 x 1 to 4 x 1 bilinear of 0 and 255: step 21845, weights 0, 85, 170, 255.
    for (int format : {kBlitterA8, kBlitterL8})
    {
        BlitterTestImage ramp(2, 1, format, {0, 255});
        BlitterTestImage wide(4, 1, format);
        Blitter::Blit(wide.image, ramp.image, Blitter::kBlitBilinear);
        // The results equal 255 * weight / 256 rounded down: weight 85 gives 84, 170 gives 169 and
        // 255 gives 254. The last pixel therefore stops one short of the source's 255.
        EXPECT_EQ(wide.Pixels(), (std::vector<uint8_t>{0, 84, 169, 254})) << format;
    }
    // The same ramp in BGRA32 scaled into RGBA32 samples in BGRA32, then swaps.
    BlitterTestImage colour(2, 1, kBlitterBGRA32, {0, 0, 0, 0, 255, 255, 255, 255});
    BlitterTestImage colourWide(4, 1, kBlitterRGBA32);
    Blitter::Blit(colourWide.image, colour.image, Blitter::kBlitBilinear);
    // Byte 4 is the first channel of the second pixel, and byte 15 is the alpha of the fourth.
    // They match the one-channel ramp, so every channel is weighted alike.
    EXPECT_EQ(colourWide.Pixels()[4], 84);
    EXPECT_EQ(colourWide.Pixels()[15], 254);
    // Point sampling across formats: BGRA32 pixels 1 and 3 of rows 1 and 3, as RGBA32.
    std::vector<uint8_t> bgraGrid(16 * 4);
    // Blue is the index and red is 100 more, so a missing R/B swap cannot pass unnoticed: pixel 5
    // has to come out as 105, 0, 5, 255.
    for (int i = 0; i < 16; ++i)
    {
        bgraGrid[size_t(i) * 4 + 0] = uint8_t(i);       // B
        bgraGrid[size_t(i) * 4 + 2] = uint8_t(100 + i); // R
        bgraGrid[size_t(i) * 4 + 3] = 255;
    }
    BlitterTestImage bgraSource(4, 4, kBlitterBGRA32, bgraGrid);
    BlitterTestImage rgbaSmall(2, 2, kBlitterRGBA32);
    Blitter::Blit(rgbaSmall.image, bgraSource.image, Blitter::kBlitPoint);
    EXPECT_EQ(rgbaSmall.Pixels(),
              (std::vector<uint8_t>{105, 0, 5, 255, 107, 0, 7, 255, 113, 0, 13, 255, 115, 0, 15, 255}));
    // Mode 0 never scales: the top-left overlap is copied.
    BlitterTestImage copy(2, 2, kBlitterA8);
    Blitter::Blit(copy.image, source.image, Blitter::kBlitCopy);
    EXPECT_EQ(copy.Pixels(), (std::vector<uint8_t>{0, 1, 4, 5}));
    // 565 bilinear uses 5-bit weights on each channel.
    BlitterTestImage red565(2, 1, kBlitterRGB565, {0x00, 0x00, 0x00, 0xF8});
    BlitterTestImage red565Wide(3, 1, kBlitterRGB565);
    Blitter::Blit(red565Wide.image, red565.image, Blitter::kBlitBilinear);
    uint16_t middle;
    // The middle pixel starts at byte 2. The vector returned by Pixels() is a temporary that lives
    // until the end of this statement, long enough for the copy.
    std::memcpy(&middle, red565Wide.Pixels().data() + 2, 2);
    EXPECT_EQ(middle >> 11, 15) << "half of 31, truncated";
}

TEST(BlitterHalf, FloatToHalfRounding)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // 65504 is the largest finite half; 65520 lies midway to the next step and goes to infinity.
    // 2^-24 is the smallest half above zero; 2^-25, midway between it and zero, rounds up to
    // 0x0001, and 2^-26 falls to zero. Negative values that round to zero lose their sign, so
    // -0.0f gives 0x0000 and not 0x8000.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {0.1f, 0x2E66},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), 0x0001},
        {std::ldexp(1.0f, -26), 0x0000},
        {-0.0f, 0x0000},
        {-1e-30f, 0x0000},
        {-2.0f, 0xC000},
        {1e10f, 0x7C00},
        {-INFINITY, 0xFC00},
    };
    for (const Case& test : cases)
        EXPECT_EQ(FloatToHalf(test.value), test.half) << test.value;
    // The exact NaN pattern is left open: all exponent bits must be set and the mantissa must not
    // be zero, or the value would be an infinity.
    const uint16_t nan = FloatToHalf(NAN);
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);

    // The table holds exact values; converting them back is the identity for finite halves.
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x8000), -0.0f);
    // -0.0f compares equal to 0.0f, so the sign bit needs its own check.
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_TRUE(std::isinf(HalfToFloat(0x7C00)));
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    // Stops before the infinity at 0x7C00 and leaves out the negative halves, because 0x8000 would
    // come back as 0x0000.
    for (uint32_t h = 0; h < 0x7C00; ++h)
        ASSERT_EQ(FloatToHalf(GetHalfToFloatTable()[h]), uint16_t(h)) << h;
    // Every half of either sign is the float of its value, bit for bit (negative zero too);
    // infinities stay infinite and NaNs keep their payload at the top of the float's mantissa.
    const auto bitsOf = [](float value)
    {
        // Bits are compared instead of floats, since a NaN is unequal even to itself and the two
        // zeros compare equal.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    };
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        // A half has 1 sign bit, 5 exponent bits and 10 mantissa bits.
        const uint32_t exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu, sign = h >> 15;
        uint32_t expected;
        // The 10 mantissa bits move up by 13 to the top of the float's 23: 0x7E00 becomes
        // 0x7FC00000.
        if (exponent == 31)
            expected = (sign << 31) | 0x7F800000u | (mantissa << 13);
        else
        {
            // Exponent 0 has no implicit leading bit, so the value is mantissa * 2^-24. Otherwise
            // 0x400 adds that bit: 0x3C00 has exponent 15 and mantissa 0, which gives 1024 * 2^-10
            // = 1.
            const float magnitude = exponent == 0 ? std::ldexp(float(mantissa), -24)
                                                  : std::ldexp(float(mantissa | 0x400u), int(exponent) - 25);
            expected = bitsOf(sign != 0 ? -magnitude : magnitude);
        }
        ASSERT_EQ(bitsOf(HalfToFloat(uint16_t(h))), expected) << h;
    }
}

TEST(BlitterFloat, ConversionsAndTheScalingLimits)
{
    BlitterTestMessages().clear();
    // Bytes to floats and halves; absent channels become 1.
    BlitterTestImage bytes(1, 1, kBlitterRGB24, {255, 0, 51});
    BlitterTestImage floats(1, 1, kBlitterRGBAFloat);
    Blitter::Blit(floats.image, bytes.image, Blitter::kBlitCopy);
    float rgba[4];
    std::memcpy(rgba, floats.image.data, 16);
    // EXPECT_EQ allows no rounding difference, so the expected value is formed by multiplying with
    // the float closest to 1 / 255, not by dividing.
    EXPECT_EQ(rgba[0], 255 * 0.003921568859368563f);
    EXPECT_EQ(rgba[1], 0.0f);
    EXPECT_EQ(rgba[2], 51 * 0.003921568859368563f);
    EXPECT_EQ(rgba[3], 1.0f);
    // Floats to bytes: clamped, rounded; a channel the source lacks gives 255.
    const float red[1] = {0.5f};
    BlitterTestImage oneChannel(1, 1, kBlitterRFloat);
    std::memcpy(oneChannel.image.data, red, 4);
    BlitterTestImage back(1, 1, kBlitterRGBA32);
    Blitter::Blit(back.image, oneChannel.image, Blitter::kBlitCopy);
    // 0.5 * 255 is 127.5 and rounds up to 128.
    EXPECT_EQ(back.Pixels(), (std::vector<uint8_t>{128, 255, 255, 255}));
    // NaN and the infinities, as stored float pixels may hold them, become 0 and 255.
    const float odd[4] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::infinity(), -0.0f};
    BlitterTestImage oddFloats(1, 1, kBlitterRGBAFloat);
    std::memcpy(oddFloats.image.data, odd, 16);
    Blitter::Blit(back.image, oddFloats.image, Blitter::kBlitCopy);
    EXPECT_EQ(back.Pixels(), (std::vector<uint8_t>{0, 0, 255, 0}));
    // Float to half keeps the channels both have; ARGBFloat stores alpha first.
    const float argb[4] = {0.25f, 1.0f, 2.0f, 3.0f};
    BlitterTestImage argbImage(1, 1, kBlitterARGBFloat);
    std::memcpy(argbImage.image.data, argb, 16);
    BlitterTestImage halves(1, 1, kBlitterRGBAHalf);
    Blitter::Blit(halves.image, argbImage.image, Blitter::kBlitCopy);
    uint16_t h[4];
    std::memcpy(h, halves.image.data, 8);
    // Red, the second float of the source, lands in slot 0 as 1.0. Alpha moves from the first
    // float to slot 3, where 0x3400 is 0.25.
    EXPECT_EQ(h[0], 0x3C00);
    EXPECT_EQ(h[3], 0x3400);

    // Scaling an RFloat image is refused and the destination is untouched.
    BlitterTestImage small(2, 2, kBlitterRFloat, std::vector<uint8_t>(16, 0x11));
    BlitterTestImage large(4, 4, kBlitterRFloat, std::vector<uint8_t>(64, 0x22));
    Blitter::Blit(large.image, small.image, Blitter::kBlitBilinear);
    EXPECT_TRUE(BlitterLogged("Bilinear floating-point blitter is only supported for RGBA float formats"));
    // The two images are filled with different bytes, so even a partial copy from the source would
    // be seen here.
    EXPECT_EQ(large.Pixels(), std::vector<uint8_t>(64, 0x22));
    BlitterTestMessages().clear();
    BlitterTestImage otherFormat(4, 4, kBlitterRGBAFloat);
    // Both formats have four channels, so it is the difference between float and half that is
    // refused. The temporary source image lives until Blit returns.
    Blitter::Blit(otherFormat.image, BlitterTestImage(2, 2, kBlitterRGBAHalf).image, Blitter::kBlitBilinear);
    EXPECT_TRUE(
        BlitterLogged("Bilinear floating-point blitter is not supported for different pixel formats"));

    // RGBA float scales bilinearly.
    const float ramp[8] = {0, 0, 0, 0, 1, 2, 3, 4};
    BlitterTestImage rampImage(2, 1, kBlitterRGBAFloat);
    std::memcpy(rampImage.image.data, ramp, 32);
    BlitterTestImage rampWide(3, 1, kBlitterRGBAFloat);
    Blitter::Blit(rampWide.image, rampImage.image, Blitter::kBlitBilinear);
    float middle[4];
    // The second of three pixels starts at byte 16 and lies midway between (0, 0, 0, 0) and (1, 2,
    // 3, 4).
    std::memcpy(middle, rampWide.image.data + 16, 16);
    EXPECT_FLOAT_EQ(middle[0], 0.5f);
    EXPECT_FLOAT_EQ(middle[3], 2.0f);
}

TEST(BlitterClear, ChannelsMasksAndRefusals)
{
    // Clear colours are four bytes in the order red, green, blue, alpha, whatever the image's
    // format.
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t red[4] = {128, 0, 0, 0};
    BlitterTestImage rgb565(2, 1, kBlitterRGB565);
    Blitter::Clear(rgb565.image, white, Blitter::kClearColor);
    EXPECT_EQ(rgb565.Pixels(), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    Blitter::Clear(rgb565.image, red, Blitter::kClearColor);
    // 128 keeps its top five bits, 16, and 16 << 11 is 0x8000, stored low byte first.
    EXPECT_EQ(rgb565.Pixels(), (std::vector<uint8_t>{0x00, 0x80, 0x00, 0x80}));

    // Only the alpha channel: colour bytes stay.
    BlitterTestImage bgra(1, 1, kBlitterBGRA32, {1, 2, 3, 4});
    Blitter::Clear(bgra.image, white, Blitter::kClearAlpha);
    EXPECT_EQ(bgra.Pixels(), (std::vector<uint8_t>{1, 2, 3, 255}));
    BlitterTestImage luminance(1, 1, kBlitterL8);
    Blitter::Clear(luminance.image, white, Blitter::kClearColor);
    // White becomes 254 here too, the same luminance that the BGRA32 to L8 conversion gives.
    EXPECT_EQ(luminance.Pixels(), (std::vector<uint8_t>{254}));
    BlitterTestImage alpha(1, 1, kBlitterA8, {9});
    Blitter::Clear(alpha.image, red, Blitter::kClearAlpha);
    // The colour called red has alpha 0, and that alone reaches an A8 image, replacing the 9.
    EXPECT_EQ(alpha.Pixels(), (std::vector<uint8_t>{0}));

    BlitterTestMessages().clear();
    BlitterTestImage floats(1, 1, kBlitterRGBAFloat, std::vector<uint8_t>(16, 7));
    Blitter::Clear(floats.image, white, Blitter::kClearColor | Blitter::kClearAlpha);
    EXPECT_TRUE(BlitterLogged("Clearing float images not supported in player"));
    // A refused clear leaves the old bytes in place and reports it in the log.
    EXPECT_EQ(floats.Pixels(), std::vector<uint8_t>(16, 7));
}

TEST(BlitterPlacement, FlipAndClippedBlitAt)
{
    BlitterTestImage rows(2, 3, kBlitterRGB24, {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3});
    Blitter::FlipY(rows.image);
    // Rows are 6 bytes long, so bytes 0, 6 and 12 start the three rows. With an odd number of rows
    // the middle one stays where it is.
    EXPECT_EQ(rows.Pixels()[0], 3);
    EXPECT_EQ(rows.Pixels()[6], 2);
    EXPECT_EQ(rows.Pixels()[12], 1);

    struct Case
    {
        int x, y;
        std::vector<uint8_t> expected;
    };
    // At (1, 1) the stamp covers canvas bytes 4, 5, 7 and 8. At (-1, -1) only its last pixel, 4,
    // falls on the canvas, at byte 0; at (2, 2) only its first does. The extreme positions must be
    // clipped without adding the stamp's size in plain int: INT32_MAX + 2 does not fit.
    const Case cases[] = {
        {1, 1, {0, 0, 0, 0, 1, 2, 0, 3, 4}},
        {-1, -1, {4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {3, 0, std::vector<uint8_t>(9, 0)},
        {INT32_MAX, INT32_MAX, std::vector<uint8_t>(9, 0)},
        {INT32_MIN, 0, std::vector<uint8_t>(9, 0)},
    };
    for (const Case& test : cases)
    {
        BlitterTestImage canvas(3, 3, kBlitterA8);
        BlitterTestImage stamp(2, 2, kBlitterA8, {1, 2, 3, 4});
        Blitter::BlitAt(canvas.image, test.x, test.y, stamp.image);
        EXPECT_EQ(canvas.Pixels(), test.expected) << test.x << "," << test.y;
    }
}

TEST(BlitterFormats, DescriptorsAndTextureFormatMapping)
{
    const BlitterFormat& bgra = GetBlitterFormatDescriptor(kBlitterBGRA32);
    // Descriptor arrays run red, green, blue, alpha. Red is in bits 16 to 23 here, and alpha's
    // highest bit is 31.
    EXPECT_EQ(bgra.masks[0], 0xFF0000u);
    EXPECT_EQ(bgra.bits[3], 8);
    EXPECT_EQ(bgra.highBit[3], 31);
    EXPECT_EQ(GetBlitterFormatDescriptor(kBlitterRGB565).bits[1], 6);
    EXPECT_EQ(GetBlitterFormatDescriptor(kBlitterARGBFloat).highBit[3], 0) << "alpha in slot 0";
    EXPECT_EQ(GetBlitterBytesPerPixel(kBlitterRGBFloat), 12);
    // Numbers outside the table, below zero or from kBlitterFormatCount on, have a pixel size of
    // 0.
    EXPECT_EQ(GetBlitterBytesPerPixel(-3), 0);
    EXPECT_EQ(GetBlitterBytesPerPixel(kBlitterFormatCount), 0);
    struct Case
    {
        int textureFormat, blitterFormat;
    };
    // The two numberings are independent, so 15 maps to 21 while 21 maps to 15. A result of 0
    // means that the texture format has no blitter format.
    const Case cases[] = {{1, 1},   {2, 8},   {3, 6},     {4, 11},  {5, 12},  {6, 20},  {7, 4},   {8, 5},
                          {13, 9},  {14, 10}, {15, 21},   {16, 22}, {17, 23}, {18, 16}, {19, 17}, {20, 19},
                          {21, 15}, {23, 18}, {1000, 13}, {0, 0},   {10, 0},  {-1, 0},  {9, 0}};
    for (const Case& test : cases)
        EXPECT_EQ(GetBlitterFormat(test.textureFormat), test.blitterFormat) << test.textureFormat;
}
} // namespace

namespace
{
TEST(BlitterHalf, MeshHalfToFloatReadsTheSameTable)
{
    const uint16_t halves[] = {0x0000, 0x8000, 0x0001, 0x3C00, 0x7BFF, 0x7C00, 0xFC00};
    for (uint16_t half : halves)
    {
        // Starts from a value that none of the halves stands for, so a call that writes nothing
        // fails. The comparison is by bytes, which tells 0x8000 from 0x0000.
        float value = -123.0f;
        HalfToFloat(half, value);
        EXPECT_EQ(std::memcmp(&value, &GetHalfToFloatTable()[half], 4), 0) << half;
    }
    float nan = 0;
    HalfToFloat(0x7E01, nan);
    EXPECT_TRUE(std::isnan(nan));
    float one = 0;
    HalfToFloat(0x3C00, one);
    EXPECT_EQ(one, 1.0f);
}
} // namespace
