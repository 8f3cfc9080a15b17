// Decode vectors of encoded textures and lightmaps, and the RGBM to double-LDR conversion.

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Textures/TextureDecodeValues.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The fourth component is zero in each vector these tests expect, so it is checked here and not
// passed in.
void ExpectDecodeVector(const Vector4f& actual, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
    EXPECT_EQ(actual.w, 0.0f);
}

TEST(TextureDecodeValues, VectorsPerUsageModeAndIntensity)
{
    struct Case
    {
        int mode;
        bool sRGB;
        float x, y, z;
    };
    // Mode 2 gives 5 to the power 2.2, with the exponent in y, while mode 5 keeps a plain 5 with
    // exponent 1. Modes 3 and 6 and the unknown 99 get the same values as mode 0.
    const Case plain[] = {
        {0, false, 1, 0.01f, 0},        {1, true, 2, 0.01f, 0}, {7, false, 2, 0.01f, 0},
        {2, true, 34.493244f, 2.2f, 0}, {5, false, 5, 1, 0},    {4, true, 2, 0.01f, -1},
        {3, false, 1, 0.01f, 0},        {6, true, 1, 0.01f, 0}, {99, false, 1, 0.01f, 0},
    };
    for (const Case& test : plain)
    {
        SCOPED_TRACE(test.mode);
        ExpectDecodeVector(GetTextureDecodeValues(test.mode, test.sRGB), test.x, test.y, test.z);
    }
    // Computed in double precision, then stored as float.
    EXPECT_EQ(GetTextureDecodeValues(2, true).x, float(std::pow(5.0, 2.2)));
    EXPECT_NEAR(GetTextureDecodeValues(2, true).x, 34.493244f, 1e-5f);

    // The intensity scales x and leaves y and z alone: mode 1 goes from 2 to 1, mode 5 from 5 to
    // 2.5. With the sRGB flag set, modes 0 and 2 convert it to linear space first. Modes 4, 6 and
    // 8 ignore it.
    const Case scaled[] = {
        // intensity 0.5 throughout
        {0, false, 0.5f, 0.01f, 0},
        {0, true, GammaToLinearSpace(0.5f), 0.01f, 0},
        {1, false, 1, 0.01f, 0},
        {5, false, 2.5f, 1, 0},
        {2, true, 34.493244f * GammaToLinearSpace(0.5f), 2.2f, 0},
        {4, true, 2, 0.01f, -1},
        {6, false, 1, 0.01f, 0},
        {8, false, 1, 0.01f, 0},
    };
    for (const Case& test : scaled)
    {
        SCOPED_TRACE(test.mode);
        ExpectDecodeVector(GetTextureDecodeValuesWithIntensity(test.mode, test.sRGB, 0.5f), test.x, test.y,
                           test.z);
    }
    // Mode 4 ignores an intensity above 1 too.
    ExpectDecodeVector(GetTextureDecodeValuesWithIntensity(4, true, 3.0f), 2, 0.01f, -1);
}

TEST(TextureDecodeValues, LightmapExponentFollowsTheColourSpace)
{
    SetActiveColorSpaceQuery([] { return 0; });
    // In colour space 0 the exponent is 1/2.2, in space 1 it is 1.
    EXPECT_EQ(GetLightmapDecodeValues().y, 0.45454547f);
    EXPECT_EQ(GetLightmapDecodeValues().x, 5.0f);
    SetActiveColorSpaceQuery([] { return 1; });
    EXPECT_EQ(GetLightmapDecodeValues().y, 1.0f);
    // Removes the global query, which later tests would otherwise inherit.
    SetActiveColorSpaceQuery(nullptr);
}

TEST(TextureDecodeValues, RGBMBecomesDoubleLDRInEachLayout)
{
    // Two pixels (255, 128, 0, 255) and (100, 50, 0, 51) in RGBA order.
    struct Case
    {
        int format;
        int r, g, b, a; // byte positions
    };
    const Case cases[] = {
        {kTexFormatRGBA32, 0, 1, 2, 3}, {kTexFormatARGB32, 1, 2, 3, 0}, {kTexFormatBGRA32, 2, 1, 0, 3}};
    // Colour is multiplied by alpha times the range 5, then halved. For the second pixel 51/255 x
    // 5 = 1, so 100 becomes 50 and 50 becomes 25. For the first the factor is 2.5, so 255 and 128
    // are both clamped to 255. Alpha ends up at 255.
    const uint8_t source[2][4] = {{255, 128, 0, 255}, {100, 50, 0, 51}};
    const uint8_t expected[2][4] = {{255, 255, 0, 255}, {50, 25, 0, 255}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.format);
        // A row pitch wider than the pixels: the padding stays untouched.
        std::vector<uint8_t> pixels(2 * 12, 0x77);
        for (int row = 0; row < 2; ++row)
        {
            // Rows are 12 bytes apart although one pixel takes 4, so bytes 4 to 11 are padding.
            uint8_t* p = &pixels[row * 12 + 0];
            p[test.r] = source[row][0];
            p[test.g] = source[row][1];
            p[test.b] = source[row][2];
            p[test.a] = source[row][3];
        }
        DecodeRGBMToDoubleLDR(1, 2, pixels.data(), 12, test.format, 5);
        for (int row = 0; row < 2; ++row)
        {
            const uint8_t* p = &pixels[row * 12];
            EXPECT_EQ(p[test.r], expected[row][0]);
            EXPECT_EQ(p[test.g], expected[row][1]);
            EXPECT_EQ(p[test.b], expected[row][2]);
            EXPECT_EQ(p[test.a], expected[row][3]);
            // The first byte after the pixel, where a loop that ran over the pitch instead of the
            // width would write.
            EXPECT_EQ(p[4], 0x77);
        }
    }
    // Not a 32-bit layout: nothing changes.
    std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    DecodeRGBMToDoubleLDR(2, 1, rgb.data(), 6, kTexFormatRGB24, 5);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
}
} // namespace
