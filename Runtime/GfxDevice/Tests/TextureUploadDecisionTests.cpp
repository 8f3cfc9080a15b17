// The texture upload decision and the CPU work behind it: DXT decoding into RGBA32 of the
// block size, the lightmap re-encoding and the conversion between views.

#include "Runtime/GfxDevice/TextureUploadDecision.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One row of the decision table. The usage appears twice because DecideUploadFormat takes it by
// reference and may rewrite it.
struct DecisionCase
{
    const char* name;
    int format;
    int usageIn;
    int colorSpace;
    TextureUploadCaps caps;
    bool compressed;
    bool decompress;
    int usageOut;
};

TEST(TextureUploadDecision, DecidesCompressedOrDecompressedAndNarrowsTheUsage)
{
    // The three values are DXT support, the number of texture units and the flag that permits
    // lightmaps. The last two sets differ only in the units, 3 against 2, which pins the limit at
    // 3.
    const TextureUploadCaps dxt{true, 0, false};
    const TextureUploadCaps noDxt{false, 0, false};
    const TextureUploadCaps lightmaps{true, 3, true};
    const TextureUploadCaps twoUnits{true, 2, true};
    const DecisionCase cases[] = {
        {"DXT1 with DXT support stays compressed", 10, 0, 0, dxt, true, false, 0},
        {"DXT5 with DXT support stays compressed", 12, 0, 1, dxt, true, false, 0},
        {"colour space 2 decompresses DXT", 10, 0, 2, dxt, false, true, 0},
        {"no DXT support decompresses", 11, 0, 0, noDxt, false, true, 0},
        {"kept lightmap decompresses", 10, 2, 0, lightmaps, false, true, 2},
        {"lightmap needs 3 units", 10, 2, 0, twoUnits, true, false, 0},
        {"lightmap needs the flag", 10, 2, 0, dxt, true, false, 0},
        {"usage other than 2 becomes 0", 10, 1, 0, lightmaps, true, false, 0},
        {"plain RGBA32 is neither", 4, 0, 2, noDxt, false, false, 0},
        {"plain RGBA32 lightmap keeps the usage", 4, 2, 0, lightmaps, false, false, 2},
        {"format 29 is not decoded", 29, 0, 0, dxt, false, false, 0},
        {"format 37 is not decoded", 37, 0, 0, dxt, false, false, 0},
        {"format 44 is not decoded", 44, 0, 0, dxt, false, false, 0},
    };
    for (const DecisionCase& c : cases)
    {
        // A fresh copy for each row, since the call writes its result into this variable and the
        // table is const.
        int usage = c.usageIn;
        const TextureUploadDecision d = DecideUploadFormat(c.format, usage, c.colorSpace, c.caps);
        EXPECT_EQ(d.compressed, c.compressed) << c.name;
        EXPECT_EQ(d.decompress, c.decompress) << c.name;
        // Usage 2 survives only when the capabilities allow the lightmap path; otherwise it comes
        // back as 0. The caller must use the rewritten value afterwards, because a kept 2 is what
        // asks for the re-encoding.
        EXPECT_EQ(usage, c.usageOut) << c.name;
    }
}

TEST(TextureUploadDecision, BlockFormatsDesktopGpusCannotSampleAreAlwaysDecompressed)
{
    for (int format = 0; format < kTexFormatCount; ++format)
    {
        // Both ranges are expected to be decoded whether or not DXT is supported, so the inner
        // loop tries each format with both settings.
        const bool expected = (format >= 30 && format <= 36) || (format >= 45 && format <= 59);
        for (bool s3tc : {false, true})
        {
            int usage = 0;
            const TextureUploadDecision d =
                DecideUploadFormat(format, usage, 0, TextureUploadCaps{s3tc, 4, true});
            if (expected)
            {
                EXPECT_TRUE(d.decompress) << format;
                EXPECT_FALSE(d.compressed) << format;
            }
            else if (format < 10 || format > 12)
            {
                // Formats 10 to 12 are left out of this branch because their answer depends on
                // s3tc: in the table above, 11 is decompressed without it, while 10 and 12 stay
                // compressed with it.
                EXPECT_FALSE(d.decompress) << format;
            }
        }
    }
}

// A DXT1 block: end points pure red (0xF800) and pure blue (0x001F); c0 > c1 gives four
// colours. Indices: row 0 = 0,1,2,3, other rows 0.
std::vector<uint8_t> RedBlueBlock()
{
    // The end points are stored low byte first, so 0x00, 0xF8 reads as 0xF800. Index byte 0xE4 is
    // 11 10 01 00 in binary; taken two bits at a time from the low end it gives 0, 1, 2, 3.
    return {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
}

TEST(TextureUploadDecision, SmallLevelDecodesIntoAFourByFourRGBA32Image)
{
    const std::vector<uint8_t> block = RedBlueBlock();
    std::vector<uint8_t> temporary;
    int rowBytes = 0;
    ASSERT_TRUE(
        DecompressForUpload(2, 2, kTexFormatDXT1, block.data(), block.size(), temporary, rowBytes, 0, 0, 0));
    // The requested level is 2 x 2, but the buffer holds a whole 4 x 4 block of 4-byte pixels, 64
    // bytes, and the pitch is 4 x 4 = 16. A caller that stepped through the rows by the level
    // width of 2 would read the wrong pixels.
    ASSERT_EQ(temporary.size(), 4u * 4u * 4u);
    EXPECT_EQ(rowBytes, 16);
    // The two middle colours lie at thirds between the end points: index 2 has red 2 x 255 / 3 =
    // 170 and blue 255 / 3 = 85, and index 3 has them the other way round.
    const uint8_t expectedRow0[16] = {255, 0, 0, 255, 0, 0, 255, 255, 170, 0, 85, 255, 85, 0, 170, 255};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(temporary[i], expectedRow0[i]) << i;
    // Row 1 starts at the block pitch, index 0: red.
    EXPECT_EQ(temporary[16], 255);
    EXPECT_EQ(temporary[18], 0);
}

TEST(TextureUploadDecision, DecoderCoversPunchThroughAndBothAlphaKinds)
{
    // DXT1 with c0 <= c1: index 3 is transparent black.
    const uint8_t punch[8] = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
    // Room for one decoded block, 4 x 4 pixels of 4 bytes. The later decodes reuse it and
    // overwrite it.
    uint8_t out[64];
    ASSERT_TRUE(DecompressImage(4, 4, kTexFormatDXT1, punch, sizeof(punch), out, 16));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 0);

    // DXT3: alpha nibbles 0x0 and 0xF alternate; colour white.
    uint8_t dxt3[16] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    ASSERT_TRUE(DecompressImage(4, 4, kTexFormatDXT3, dxt3, sizeof(dxt3), out, 16));
    // The low nibble belongs to the first pixel, so byte 0xF0 gives alpha 0 and then 15, which is
    // widened to 15 x 17 = 255. The colour is decoded regardless of alpha: pixel 0 is transparent
    // and still white.
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[7], 255);
    EXPECT_EQ(out[0], 255);

    // DXT5: alpha end points 200 and 100, pixel 0 index 1 (100), pixel 1 index 2 (one
    // seventh of the way: 185).
    uint8_t dxt5[16] = {200, 100, 0x11, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    ASSERT_TRUE(DecompressImage(4, 4, kTexFormatDXT5, dxt5, sizeof(dxt5), out, 16));
    // Alpha indices take three bits each from the low end: 0x11 is 00 010 001, so pixel 0 has
    // index 1 and pixel 1 index 2. The latter is (6 x 200 + 100) / 7 = 185.7, cut to 185.
    EXPECT_EQ(out[3], 100);
    EXPECT_EQ(out[7], 185);
}

TEST(TextureUploadDecision, ShortOrUnknownDataIsRefused)
{
    const std::vector<uint8_t> block = RedBlueBlock();
    std::vector<uint8_t> temporary;
    int rowBytes = 0;
    EXPECT_FALSE(
        DecompressForUpload(8, 4, kTexFormatDXT1, block.data(), block.size(), temporary, rowBytes, 0, 0, 0))
        << "two blocks needed, one given";
    // A refused call leaves the buffer empty, so the length is checked before the buffer is sized.
    EXPECT_TRUE(temporary.empty());
    // RGBA32 has no blocks to decode, so this function refuses it.
    EXPECT_FALSE(DecompressForUpload(4, 4, kTexFormatRGBA32, block.data(), block.size(), temporary, rowBytes,
                                     0, 0, 0));
    EXPECT_FALSE(DecompressForUpload(4, 4, kTexFormatDXT1, nullptr, 0, temporary, rowBytes, 0, 0, 0));
}

TEST(TextureUploadDecision, LightmapLevelsAreReencodedAfterDecoding)
{
    // DXT5 with alpha 102 everywhere (both end points 102, indices 0) and white colour.
    const uint8_t dxt5[16] = {102, 102, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    std::vector<uint8_t> temporary;
    int rowBytes = 0;
    // The 2 after the row bytes is the lightmap usage, the same value that DecideUploadFormat
    // keeps. The earlier calls pass 0 there and get the decoded colours unchanged.
    ASSERT_TRUE(DecompressForUpload(4, 4, kTexFormatDXT5, dxt5, sizeof(dxt5), temporary, rowBytes, 2, 0, 0));
    // 255 x 102 x 5 / 510 = 255: alpha 102 is the multiplier that leaves a colour as it is. The
    // alpha itself becomes 255 once it has been multiplied in.
    EXPECT_EQ(temporary[0], 255 * 102 * 5 / 510);
    EXPECT_EQ(temporary[3], 255);
}

TEST(TextureUploadDecision, LightmapEncodingClampsAndFollowsTheAlphaPosition)
{
    struct Case
    {
        int format;
        uint8_t in[4];
        uint8_t out[4];
    };
    // Each colour becomes colour x alpha x 5 / 510, limited to 255. In the first row 200 x 255 x 5
    // / 510 = 500 is clamped to 255, while 100 gives 250. Alpha 0 turns the second row black. In
    // the third the alpha comes first, and its 102 keeps the colours unchanged.
    const Case cases[] = {
        {kTexFormatRGBA32, {200, 100, 0, 255}, {255, 250, 0, 255}},
        {kTexFormatRGBA32, {51, 10, 255, 0}, {0, 0, 0, 255}},
        {kTexFormatARGB32, {102, 255, 51, 10}, {255, 255, 51, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        // The encoder works in place through the view, so it gets a copy of the const row.
        uint8_t pixel[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        ImageReference image(1, 1, 4, c.format, pixel);
        ASSERT_TRUE(EncodeLightmapRGBM(image));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pixel[i], c.out[i]) << c.format << " channel " << i;
    }
    uint8_t rgb[3] = {1, 2, 3};
    ImageReference other(1, 1, 3, kTexFormatRGB24, rgb);
    // RGB24 has no alpha to multiply by, so it is refused and the pixel stays as it was.
    EXPECT_FALSE(EncodeLightmapRGBM(other));
    EXPECT_EQ(rgb[0], 1);
}

TEST(TextureUploadDecision, ConversionRunsOnlyForLightmapsOrTheConvertingColourSpace)
{
    uint8_t source[8] = {10, 20, 30, 40, 50, 60, 70, 80}; // RGBA32, 2 x 1
    ImageReference sourceView(2, 1, 8, kTexFormatRGBA32, source);

    uint8_t untouched[8] = {};
    ImageReference untouchedView(2, 1, 8, kTexFormatRGBA32, untouched);
    // Usage and colour space are both 0, so nothing is converted. False here is no error: it
    // leaves the copying to the caller, who must not take the destination as filled.
    EXPECT_FALSE(ConvertForUpload(sourceView, untouchedView, kTexFormatRGBA32, 0, 0, 2, 1));
    EXPECT_EQ(untouched[0], 0) << "the caller copies";

    uint8_t argb[8] = {};
    ImageReference argbView(2, 1, 8, kTexFormatARGB32, argb);
    // Colour space 2 alone triggers the conversion. As the usage is 0, the channels only change
    // places and their values stay.
    EXPECT_TRUE(ConvertForUpload(sourceView, argbView, kTexFormatARGB32, 0, 2, 2, 1));
    const uint8_t expectedArgb[8] = {40, 10, 20, 30, 80, 50, 60, 70};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(argb[i], expectedArgb[i]) << i;

    // Another upload format goes through RGBA32 and is re-encoded there.
    uint8_t bgra[8] = {};
    ImageReference bgraView(2, 1, 8, kTexFormatBGRA32, bgra);
    EXPECT_TRUE(ConvertForUpload(sourceView, bgraView, kTexFormatBGRA32, 2, 0, 2, 1));
    // Integer division cuts the result: 10 x 40 x 5 / 510 = 3. Red is the third byte in this
    // layout, hence index 2 here and 4 + 2 = 6 for the second pixel, where 50 x 80 x 5 / 510 = 39.
    EXPECT_EQ(bgra[2], 10 * 40 * 5 / 510) << "red, re-encoded, in the blue-first layout";
    EXPECT_EQ(bgra[3], 255);
    EXPECT_EQ(bgra[6], 50 * 80 * 5 / 510);
}

TEST(TextureUploadDecision, ViewsWithoutSizeOrFormatHoldNoData)
{
    uint8_t pixel[4] = {};
    // A view over a valid pixel still reports null when its width, height or format is out of
    // range, so callers can test GetImageData alone.
    EXPECT_EQ(ImageReference(0, 1, 4, kTexFormatRGBA32, pixel).GetImageData(), nullptr);
    EXPECT_EQ(ImageReference(1, -1, 4, kTexFormatRGBA32, pixel).GetImageData(), nullptr);
    EXPECT_EQ(ImageReference(1, 1, 4, 0, pixel).GetImageData(), nullptr);
    EXPECT_EQ(ImageReference(1, 1, 4, 62, pixel).GetImageData(), nullptr);
    ImageReference empty;
    EXPECT_FALSE(empty.BlitImage(ImageReference(1, 1, 4, kTexFormatRGBA32, pixel)));
}
// A block that is only partly covered counts whole: DXT1 at 2 x 2 takes one block of 8 bytes and
// at 5 x 4 two, so 16. Plain formats multiply the pixels, as in 3 x 2 x 4 = 24 for RGBA32. A width
// of 0 and format 22 both give 0.
TEST(TextureUploadDecision, ImageSizesFollowEachFormatsBlocks)
{
    struct Case
    {
        int format, width, height;
        size_t bytes;
    };
    const Case cases[] = {
        {kTexFormatDXT1, 2, 2, 8},
        {kTexFormatDXT1, 5, 4, 16},
        {kTexFormatDXT5, 8, 8, 64},
        {34, 4, 4, 8},
        {47, 4, 8, 32},
        {30, 4, 4, 32},
        {32, 4, 4, 32},
        {33, 16, 16, 128},
        {48, 5, 5, 64},
        {53, 12, 13, 32},
        {59, 24, 24, 64},
        {kTexFormatRGBA32, 3, 2, 24},
        {kTexFormatRGB24, 3, 1, 9},
        {kTexFormatAlpha8, 0, 4, 0},
        {22, 4, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes)
            << c.format << " " << c.width << "x" << c.height;
}
} // namespace
