/*
 * Tests how ConvertReadbackRows copies rows of source pixels into a rectangle of an
 * ImageReference, converting channels and reversing the row order. Each test wraps a local buffer
 * in an image, calls the function and compares what arrived in the buffer. Covered are 8-bit
 * reordering, float and half sources, and calls that must leave the image unchanged. Only plain
 * memory is involved, so no device has to exist.
 */
#include "Runtime/GfxDevice/D3D/D3D11Readback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST(D3D11Readback, EightBitPixelsAreReorderedAndRowsComeOutBottomUp)
{
    struct Case
    {
        int format;
        bool bgr;
        std::vector<std::uint8_t> pixel;
    };
    // The expected bytes are the top source pixel 10, 20, 30, 40 rearranged: format 5 puts the
    // fourth byte first, format 3 drops it, and the flag exchanges the first and third colour
    // bytes.
    const Case cases[] = {{5, false, {40, 10, 20, 30}},
                          {5, true, {40, 30, 20, 10}},
                          {3, false, {10, 20, 30}},
                          {3, true, {30, 20, 10}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        const int bytes = static_cast<int>(c.pixel.size());
        // Two source rows: the top one 10, 20, 30, 40, the bottom one 1, 2, 3, 4.
        const std::uint8_t source[8] = {10, 20, 30, 40, 1, 2, 3, 4};
        // The 0xee filling tells an untouched byte from a converted one.
        std::vector<std::uint8_t> pixels(static_cast<size_t>(bytes) * 2 * 3, 0xee);
        ImageReference image(2, 3, bytes * 2, c.format, pixels.data());
        ASSERT_TRUE(ConvertReadbackRows(image, 1, 2, 1, 1, source, 4, c.bgr, false));
        // The top source row lands on image row 2, at x = 1.
        EXPECT_EQ(std::vector<std::uint8_t>(image.GetRowPtr(2) + bytes, image.GetRowPtr(2) + 2 * bytes),
                  c.pixel)
            << c.format << " " << c.bgr;
        // Image row 1 holds the bottom source pixel 1, 2, 3, 4, so its first byte is 4 where alpha
        // leads, 3 with red and blue exchanged, and 1 otherwise.
        EXPECT_EQ(image.GetRowPtr(1)[bytes], c.format == 5 ? 4 : (c.bgr ? 3 : 1));
        EXPECT_EQ(image.GetRowPtr(0)[0], 0xee) << "outside the rectangle nothing is written";
        EXPECT_EQ(image.GetRowPtr(2)[0], 0xee);
    }
}

TEST(D3D11Readback, FloatAndHalfSourcesConvertPerChannel)
{
    const float rgba[4] = {0.5f, 1.5f, -2.0f, 1.0f};
    const std::uint16_t halves[4] = {0x3800, 0x3E00, 0xC000, 0x3C00}; // the same values
    struct Case
    {
        int format;
        bool half;
    };
    for (const Case c : {Case{6, false}, Case{6, true}, Case{20, false}, Case{20, true}})
    {
        float out[4] = {};
        ImageReference image(1, 1, 16, c.format, out);
        ASSERT_TRUE(ConvertReadbackRows(image, 1, 1, 0, 0,
                                        c.half ? reinterpret_cast<const std::uint8_t*>(halves)
                                               : reinterpret_cast<const std::uint8_t*>(rgba),
                                        16, false, c.half));
        // Format 6 shifts red to index 1 and blue to index 3, while format 20 keeps the source
        // order. The -2.0 would not survive a clamp to 0..1.
        if (c.format == 6)
        {
            EXPECT_EQ(out[0], 1.0f) << "alpha first";
            EXPECT_EQ(out[1], 0.5f);
            EXPECT_EQ(out[3], -2.0f);
        }
        else
        {
            EXPECT_EQ(out[0], 0.5f);
            EXPECT_EQ(out[2], -2.0f);
            EXPECT_EQ(out[3], 1.0f);
        }
    }
    std::uint16_t out[4] = {};
    ImageReference image(1, 1, 8, 17, out);
    ASSERT_TRUE(ConvertReadbackRows(image, 1, 1, 0, 0, reinterpret_cast<const std::uint8_t*>(rgba), 16, false,
                                    false));
    // Bit patterns can be compared because all four values are exact in half precision.
    EXPECT_EQ(std::vector<std::uint16_t>(out, out + 4), std::vector<std::uint16_t>(halves, halves + 4));
    // 1.0009765 lies between two halves: the conversion truncates.
    const float between[4] = {1.0009f, 0, 0, 0};
    // The next half after 1.0 is 1.0009765625 (0x3C01). 1.0009 is much nearer to that than to 1.0,
    // so rounding to nearest would fail here.
    ASSERT_TRUE(ConvertReadbackRows(image, 1, 1, 0, 0, reinterpret_cast<const std::uint8_t*>(between), 16,
                                    false, false));
    EXPECT_EQ(out[0], 0x3C00);
    // A subnormal half (2^-24) is converted exactly.
    const std::uint16_t tiny[4] = {0x0001, 0x8000, 0x7C00, 0};
    float exact[4] = {};
    ImageReference floats(1, 1, 16, 20, exact);
    ASSERT_TRUE(
        ConvertReadbackRows(floats, 1, 1, 0, 0, reinterpret_cast<const std::uint8_t*>(tiny), 8, false, true));
    EXPECT_EQ(exact[0], 5.9604644775390625e-08f);
    // The sign bit needs its own check, because -0.0f compares equal to 0.0f.
    EXPECT_TRUE(std::signbit(exact[1]) && exact[1] == 0.0f);
    EXPECT_TRUE(std::isinf(exact[2]));
}

TEST(D3D11Readback, RectanglesOutsideTheImageWriteNothing)
{
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
    ImageReference image(4, 4, 16, 5, pixels.data());
    const std::vector<std::uint8_t> source(4 * 4 * 4, 7);
    // Starting at x = 1, four columns would end at 5 in an image 4 wide. The calls after it fail
    // on height, a negative x and a null source.
    EXPECT_FALSE(ConvertReadbackRows(image, 4, 4, 1, 0, source.data(), 16, false, false));
    EXPECT_FALSE(ConvertReadbackRows(image, 4, 5, 0, 0, source.data(), 16, false, false));
    EXPECT_FALSE(ConvertReadbackRows(image, 2, 2, -1, 0, source.data(), 16, false, false));
    EXPECT_FALSE(ConvertReadbackRows(image, 2, 2, 0, 0, nullptr, 16, false, false));
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(4 * 4 * 4, 0));
    EXPECT_TRUE(ConvertReadbackRows(image, 4, 4, 0, 0, source.data(), 16, false, false));
    // Formats without a conversion are left alone.
    std::vector<std::uint8_t> alpha(16, 0);
    ImageReference other(4, 4, 4, 1, alpha.data());
    // The call succeeds although no pixel changes, so a true result does not prove that anything
    // was converted.
    EXPECT_TRUE(ConvertReadbackRows(other, 4, 4, 0, 0, source.data(), 16, false, false));
    EXPECT_EQ(alpha, std::vector<std::uint8_t>(16, 0));
}
