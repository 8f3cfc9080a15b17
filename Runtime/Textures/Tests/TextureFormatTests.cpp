// Texture-format facts and image-size arithmetic, including numbers that come from damaged
// asset data.

#include "Runtime/GfxDevice/TextureFormat.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
// The sizes are exact byte counts, so rounding to whole blocks and the smallest size a block
// format can have both show up in the numbers.
TEST(TextureFormatFacts, ImageSizesOfEachFamily)
{
    struct Case
    {
        int width, height, format;
        size_t bytes;
    };
    // Partial blocks count as whole ones: 5x5 DXT5 takes 2 x 2 blocks of 16 bytes, 64, and 13x13
    // ASTC 6x6 takes 3 x 3, 144. A 1x1 PVRTC_RGB2 image is sized as 16x8 at 2 bits a texel, 32
    // bytes. Rows get no padding, so 3x2 RGB565 is 12. The crunched formats give 0.
    const Case cases[] = {
        {1, 1, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT5, 64},
        {1, 1, kTexFormatPVRTC_RGB2, 32},
        {4, 4, kTexFormatPVRTC_RGBA4, 32},
        {2, 2, kTexFormatETC_RGB4, 8},
        {1, 1, kTexFormatEAC_RG, 16},
        {13, 13, kTexFormatASTC_RGBA_6x6, 144},
        {64, 64, kTexFormatDXT1Crunched, 0},
        {7, 3, kTexFormatDXT5Crunched, 0},
        {3, 2, kTexFormatRGB565, 12},
        {3, 2, kTexFormatARGB4444, 12},
        {2, 2, kTexFormatRGBAHalf, 32},
        {2, 1, kTexFormatRGBFloat, 24},
        {2, 2, kTexFormatPacked16, 8},
        {4, 4, kTexFormatReserved22, 0},
        {4, 4, kTexFormatReserved61, 0},
        {2, 2, kTexFormatABGR32, 16},
    };
    for (const Case& test : cases)
        EXPECT_EQ(CalculateImageSize(test.width, test.height, test.format), test.bytes)
            << test.format << " " << test.width << "x" << test.height;
}

TEST(TextureFormatFacts, MipCountsAndChains)
{
    struct Case
    {
        int width, height, depth, count;
    };
    // The longest side sets the count: 256 halves 8 times to reach 1, giving 9 levels, while 255
    // goes 127, 63, 31, 15, 7, 3, 1, giving 8. Sides of 0 give 0 levels, not 1.
    const Case cases[] = {
        {1, 1, 1, 1}, {256, 64, 1, 9}, {255, 1, 1, 8}, {0, 0, 0, 0}, {1024, 1, 1, 11}, {4, 64, 16, 7},
    };
    for (const Case& test : cases)
        EXPECT_EQ(CalculateMipMapCount3D(test.width, test.height, test.depth), test.count)
            << test.width << "x" << test.height << "x" << test.depth;
    EXPECT_EQ(CalculateImageFullMipMapSize(4, 4, kTexFormatRGBA32), 64 + 16 + 4);
    // The three levels are 8x2, 4x1 and 2x1 at 4 bytes a texel.
    EXPECT_EQ(CalculateImageMipMapSize(8, 2, kTexFormatRGBA32, 3), 64 + 16 + 8) << "sides stop at 1";
    EXPECT_EQ(CalculateImageMipMapSize(4, 4, kTexFormatRGBA32, 0), 0);
    EXPECT_EQ(CalculateImageMipMapSize(0, 4, kTexFormatRGBA32, 3), 0);
    // A chain whose size passes int32 saturates instead of wrapping.
    EXPECT_EQ(CalculateImageMipMapSize(65536, 65536, kTexFormatRGBAFloat, 1), INT_MAX);
}

TEST(TextureFormatFacts, PredicatesOverTheWholeNumberRange)
{
    // The two validity checks accept different sets: 23 fails as a texture format but passes as an
    // image format.
    EXPECT_FALSE(IsValidTextureFormat(23));
    EXPECT_TRUE(IsValidImageFormat(1, 1, 23));
    EXPECT_TRUE(IsValidImageFormat(1, 1, kTexFormatABGR32));
    EXPECT_FALSE(IsValidImageFormat(0, 1, kTexFormatRGBA32));
    EXPECT_FALSE(IsValidImageFormat(1, 1, kTexFormatDXT1));
    EXPECT_FALSE(IsValidImageFormat(1, 1, kTexFormatR16));
    // Refused and accepted numbers face each other across the range edges (27 and 28, 36 and 37,
    // 40 and 41, 61 and 62), so a range that moves by one fails here.
    for (int format : {0, 24, 27, 37, 40, 62})
        EXPECT_FALSE(IsValidTextureFormat(format)) << format;
    for (int format : {1, 22, 28, 36, 41, 61})
        EXPECT_TRUE(IsValidTextureFormat(format)) << format;
    EXPECT_TRUE(IsCompressedTextureFormat(kTexFormatDXT5Crunched));
    EXPECT_FALSE(IsCompressedTextureFormat(kTexFormatReserved60));
    EXPECT_TRUE(HasAlphaTextureFormat(kTexFormatR16));
    EXPECT_TRUE(HasAlphaTextureFormat(kTexFormatASTC_RGBA_12x12));
    EXPECT_FALSE(HasAlphaTextureFormat(kTexFormatASTC_RGB_12x12));
    EXPECT_EQ(GetTextureFormatMinimumSize(kTexFormatASTC_RGBA_8x8), 1);
    EXPECT_EQ(GetTextureFormatMinimumSize(kTexFormatPVRTC_RGBA2), 16);
    EXPECT_EQ(GetTextureFormatMinimumSize(kTexFormatPVRTC_RGB4), 8);
    // Block size and minimum size are separate facts: PVRTC_RGB4 has block size 1 and a minimum
    // size of 8.
    EXPECT_EQ(GetTextureFormatBlockSize(kTexFormatPVRTC_RGB4), 1);
    EXPECT_EQ(GetTextureFormatBlockSize(kTexFormatETC2_RGBA8), 4);
    EXPECT_EQ(GetBytesFromTextureFormat(kTexFormatABGR32), 4);
    EXPECT_EQ(GetImageStoragePadding(kTexFormatRGBA32), 16);

    // Numbers from damaged data: no byte count, no predicate, no read outside a table.
    for (int format : {-1, -1000, 0, 24, 40, 62, 999, 1001, 1 << 30, INT_MIN})
    {
        // The expectations below do not print the number, so the trace names the one that failed.
        SCOPED_TRACE(format);
        EXPECT_EQ(GetBytesFromTextureFormat(format), 0);
        EXPECT_EQ(CalculateImageSize(4, 4, format), 0u);
        EXPECT_FALSE(IsValidTextureFormat(format));
        EXPECT_FALSE(IsValidImageFormat(4, 4, format));
        EXPECT_FALSE(IsCompressedTextureFormat(format));
        EXPECT_FALSE(HasAlphaTextureFormat(format));
        EXPECT_FALSE(IsHalfTextureFormat(format));
        EXPECT_FALSE(IsFloatTextureFormat(format));
        // The fallback here is 1, not 0 as for the byte count.
        EXPECT_EQ(GetTextureFormatMinimumSize(format), 1);
    }
    EXPECT_TRUE(IsDepthRTFormat(3));
    EXPECT_TRUE(IsHalfRTFormat(15));
    EXPECT_FALSE(IsHalfRTFormat(11));
    EXPECT_TRUE(IsFloatRTFormat(14));
}
} // namespace
