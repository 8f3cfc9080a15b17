/*
 * Runs the float and half row converters, the byte converters and the two-row blend on tiny images
 * and compares single channels. Most tests point an image at a local vector through View, put raw
 * pixel bytes into it, run one converter and read the output vector back. The images only borrow
 * that memory, so each vector has to outlive its image, and calling View again on the same vector
 * ends the use of the earlier image.
 */
#include "Runtime/Textures/BlitterFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Sizes and zeroes the vector first and takes its pointer last, because assign may move the
// buffer.
BlitterImage View(std::vector<uint8_t>& storage, int width, int height, int format)
{
    BlitterImage image;
    image.width = width;
    image.height = height;
    image.format = format;
    image.rowBytes = width * GetBlitterBytesPerPixel(format);
    storage.assign(size_t(image.rowBytes) * size_t(height), 0);
    image.data = storage.data();
    return image;
}
} // namespace

TEST(BlitterFloat, AllocateSizesRowsAndOneExtraPixel)
{
    BlitterImage image;
    image.Allocate(3, 2, kBlitterRGBAFloat);
    EXPECT_EQ(3, image.width);
    EXPECT_EQ(2, image.height);
    EXPECT_EQ(48, image.rowBytes);
    ASSERT_NE(nullptr, image.data);
    // 16 + 96 bytes may be written.
    std::memset(image.data, 0xAB, 112);
    image.Free();
    EXPECT_EQ(nullptr, image.data);
    // Free drops the pixels but leaves the row size as it was.
    EXPECT_EQ(48, image.rowBytes);
}

TEST(BlitterFloat, FormatTestsAndDirectConverters)
{
    EXPECT_TRUE(IsHalfPixelFormat(21));
    EXPECT_FALSE(IsFloatPixelFormat(21));
    EXPECT_TRUE(IsFloatPixelFormat(20));
    EXPECT_FALSE(IsFloatPixelFormat(15));
    EXPECT_FALSE(HasDirectFloatConverter(19, 19));
    EXPECT_FALSE(HasDirectFloatConverter(10, 19));
    EXPECT_TRUE(HasDirectFloatConverter(19, 23));
    FloatRowConverter converter;
    SelectFloatRowConverter(converter, 19, 23);
    EXPECT_FALSE(converter.twoStep);
    ASSERT_NE(nullptr, converter.first);
    // A pair handled in one pass has no second converter. A format paired with itself, such as 19
    // and 19, has no direct converter.
    EXPECT_EQ(nullptr, converter.second);

    // RGBA float to RGBA half and back to ARGB float: alpha moves to slot 0.
    const float rgba[4] = {0.25f, 0.5f, 1.0f, 0.75f};
    // 0.25, 0.5, 0.75 and 1.0 are all exact in half precision, so the round trip can be compared
    // without a tolerance.
    uint16_t half[4];
    ConvertFloatRow(converter, reinterpret_cast<const uint8_t*>(rgba), reinterpret_cast<uint8_t*>(half), 1);
    EXPECT_EQ(0x3C00, half[2]);
    float argb[4];
    SelectFloatRowConverter(converter, 23, 20);
    ConvertFloatRow(converter, reinterpret_cast<const uint8_t*>(half), reinterpret_cast<uint8_t*>(argb), 1);
    EXPECT_EQ(0.75f, argb[0]);
    EXPECT_EQ(0.25f, argb[1]);
}

TEST(BlitterFloat, BytesToFloatFillsMissingChannelsWithOne)
{
    std::vector<uint8_t> in, out;
    // RGB24 (no alpha) into RGBA float, A8 (alpha only) into ARGB float.
    BlitterImage rgb = View(in, 2, 1, kBlitterRGB24);
    in = {255, 0, 51, 1, 2, 3};
    // Assigning to the vector may replace its buffer, so the pointer is taken again.
    rgb.data = in.data();
    BlitterImage floats = View(out, 2, 1, kBlitterRGBAFloat);
    ConvertBytesToFloat(rgb, floats);
    const float* f = reinterpret_cast<const float*>(out.data());
    EXPECT_EQ(1.0f, f[0]);
    EXPECT_EQ(0.0f, f[1]);
    EXPECT_FLOAT_EQ(0.2f, f[2]);
    EXPECT_EQ(1.0f, f[3]);
    EXPECT_EQ(1.0f, f[7]);

    BlitterImage alpha = View(in, 1, 1, kBlitterA8);
    // An alpha of 0 stands out from the 1 that absent channels receive.
    in[0] = 0;
    BlitterImage argb = View(out, 1, 1, kBlitterARGBFloat);
    ConvertBytesToFloat(alpha, argb);
    f = reinterpret_cast<const float*>(out.data());
    EXPECT_EQ(0.0f, f[0]); // alpha in the first float
    EXPECT_EQ(1.0f, f[1]);

    BlitterImage halves = View(out, 1, 1, kBlitterRGBAHalf);
    ConvertBytesToHalf(alpha, halves);
    uint16_t h[4];
    std::memcpy(h, out.data(), 8);
    EXPECT_EQ(0x3C00, h[0]);
    EXPECT_EQ(0, h[3]);
}

TEST(BlitterFloat, FloatAndHalfToBytesClampAndRound)
{
    std::vector<uint8_t> in, out;
    BlitterImage floats = View(in, 1, 1, kBlitterRGBAFloat);
    // Below the range, inside it, above it, and NaN: 0.2 * 255 gives 51, and NaN ends as 0.
    const float values[4] = {-0.5f, 0.2f, 7.0f, std::nanf("")};
    std::memcpy(in.data(), values, 16);
    BlitterImage bytes = View(out, 1, 1, kBlitterRGBA32);
    ConvertFloatToBytes(bytes, floats);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(51, out[1]);
    EXPECT_EQ(255, out[2]);
    EXPECT_EQ(0, out[3]);

    BlitterImage halves = View(in, 1, 1, kBlitterRHalf);
    const uint16_t one = 0x3C00;
    std::memcpy(in.data(), &one, 2);
    ConvertHalfToBytes(bytes, halves);
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(255, out[1]); // channels the source lacks
    EXPECT_EQ(255, out[3]);
}

TEST(BlitterFloat, BlendFloatRowsWeighsNeighboursAndRows)
{
    float upper[3 * 4] = {}, lower[3 * 4] = {};
    for (int i = 0; i < 3; ++i)
    {
        upper[i * 4] = float(2 * i);
        lower[i * 4] = 10.0f;
    }
    float out[3 * 4] = {};
    FloatRowBlend blend;
    blend.output = out;
    blend.upper = upper;
    blend.lower = lower;
    blend.count = 3;
    blend.x = 0;
    // Positions are 16.16 fixed point, so 0x8000 is half a pixel: the samples at 0, 0.5 and 1 of
    // the upper row 0, 2, 4 are 0, 1 and 2.
    blend.step = 0x8000;
    blend.w = 0.0f;
    blend.sourceWidth = 3;
    BlendFloatRows(blend);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(1.0f, out[4]);
    EXPECT_EQ(2.0f, out[8]);
    // w is the share of the lower row: 0 takes the upper row alone, 1 the lower row alone.
    blend.w = 1.0f;
    BlendFloatRows(blend);
    EXPECT_EQ(10.0f, out[4]);
    // At the end of the row the right neighbour is the last pixel itself.
    blend.x = 2u << 16;
    blend.count = 1;
    blend.w = 0.0f;
    BlendFloatRows(blend);
    EXPECT_EQ(4.0f, out[0]);
}
