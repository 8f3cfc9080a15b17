// DXT block decoding (palettes, alpha tables, bit layout, whole-block writes) and the
// compressed-image helpers: software compression with edge padding, rectangle decoding,
// block-row copies and the DXT1-to-DXT5 widening.

#include "Runtime/Textures/CompressedImage.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/TextureImage.h"

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
// A colour block with the end points and one 2-bit index for every pixel.
std::array<uint8_t, 8> DxtColorBlockOf(uint16_t c0, uint16_t c1, const int (&indices)[16])
{
    // End points go in low byte first, followed by four zero bytes that the loop below ORs the
    // indices into.
    std::array<uint8_t, 8> block = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0, 0, 0, 0};
    // One byte holds a row of four pixels, the leftmost in the lowest two bits: indices 0, 1, 2, 3
    // give 0 + 4 + 32 + 192 = 0xE4. An index above 3 would spill into its neighbour's bits.
    for (int i = 0; i < 16; ++i)
        block[4 + i / 4] |= uint8_t(indices[i] << (2 * (i % 4)));
    return block;
}

std::vector<uint8_t> DxtPixelAt(const std::vector<uint8_t>& rgba, int pitch, int x, int y)
{
    // The pitch counts pixels, not bytes, so the factor 4 applies to the whole sum.
    const uint8_t* p = rgba.data() + (size_t(y) * pitch + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(DXTDecompression, PalettesFollowTheEndPointOrder)
{
    struct Case
    {
        uint16_t c0, c1;
        uint8_t colors[4][4];
    };
    // A c0 greater than c1 selects four-colour mode; otherwise colour 2 is the mean and colour 3
    // is transparent black. Thirds truncate as well: green 130 gives 260 / 3 = 86 and 130 / 3 =
    // 43.
    const Case cases[] = {
        // Four-colour mode: thirds of red and blue.
        {0xF800, 0x001F, {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        // Equal end points: mean, then transparent black.
        {0xFFFF, 0xFFFF, {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}}},
        // Three-colour mode: the mean truncates.
        {0x001F, 0xF800, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        // Bit replication of the 6-bit green: 0x20 -> 130.
        {0x0400, 0x0000, {{0, 130, 0, 255}, {0, 0, 0, 255}, {0, 86, 0, 255}, {0, 43, 0, 255}}},
    };
    for (const Case& c : cases)
    {
        // The palette depends on the end points alone, so the indices merely fill out the block.
        const int indices[16] = {0};
        const std::array<uint8_t, 8> block = DxtColorBlockOf(c.c0, c.c1, indices);
        uint8_t palette[4][4];
        DecodeDXT1Palette(block.data(), palette);
        for (int i = 0; i < 4; ++i)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(palette[i][ch], c.colors[i][ch])
                    << std::hex << c.c0 << " colour " << i << " ch " << ch;
    }
}

TEST(DXTDecompression, AlphaTablesRoundAndSwitchModes)
{
    struct Case
    {
        uint8_t a0, a1;
        uint8_t alphas[8];
    };
    // With a0 > a1 the six values between are sevenths, rounded to nearest: 6 * 255 / 7 = 218.6
    // becomes 219. Otherwise four fifths are followed by constant 0 and 255, and equal end points
    // take that second mode too.
    const Case cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {10, 10, {10, 10, 10, 10, 10, 10, 0, 255}},
    };
    for (const Case& c : cases)
    {
        uint8_t palette[8];
        DecodeDXT5Alpha(c.a0, c.a1, palette);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(palette[i], c.alphas[i]) << int(c.a0) << "/" << int(c.a1) << " index " << i;
    }

    // Explicit alphas: lowest nibble leftmost, nibble x 17.
    const uint8_t explicitBlock[8] = {0x10, 0x32, 0xFF, 0x00, 0x0F, 0xF0, 0x87, 0x65};
    uint8_t alphas[16];
    DecodeDXT3Alpha(explicitBlock, alphas);
    // Byte 0x10 yields 0 then 17, and byte 0x87 yields 7 * 17 = 119 then 8 * 17 = 136.
    const uint8_t expected[16] = {0, 17, 34, 51, 255, 255, 0, 0, 255, 0, 0, 255, 119, 136, 85, 102};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(alphas[i], expected[i]) << i;
}

TEST(DXTDecompression, BlocksLandAtTheirPixelsForEachFormat)
{
    // Colour indices 0..3 cycling along each row; the 3-bit alpha index of pixel i is i % 8,
    // which crosses the split between the two 24-bit groups.
    const int indices[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    // Red is the larger end point, which keeps DXT1 in four-colour mode; in the other order index
    // 3 would decode as transparent.
    const std::array<uint8_t, 8> color = DxtColorBlockOf(0xF800, 0x001F, indices);
    uint8_t alpha5[8] = {255, 0};
    // Sixteen 3-bit indices fill 48 bits with pixel 0 lowest. Some straddle bytes, such as pixel 2
    // in bits 6 to 8, so they are gathered in one integer before being cut into bytes.
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint64_t(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i)
        alpha5[2 + i] = uint8_t(bits >> (8 * i));
    // The low nibble is the left pixel of each pair, so even pixels get alpha 0 and odd pixels
    // 255.
    const uint8_t alpha3[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};

    const uint8_t palette[4][3] = {{255, 0, 0}, {0, 0, 255}, {170, 0, 85}, {85, 0, 170}};
    const uint8_t dxt5Alphas[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (int format : {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5})
    {
        // DXT3 and DXT5 blocks put eight alpha bytes before the colour half, while DXT1 has the
        // colour half alone.
        std::vector<uint8_t> block;
        if (format == kTexFormatDXT3)
            block.assign(alpha3, alpha3 + 8);
        else if (format == kTexFormatDXT5)
            block.assign(alpha5, alpha5 + 8);
        block.insert(block.end(), color.begin(), color.end());
        // 0x11 is none of the expected red, blue or alpha values, so a pixel the decoder skips
        // fails the comparison.
        std::vector<uint8_t> out(16 * 4, 0x11);
        ASSERT_TRUE(DecompressDXTImage(format, 4, 4, block.data(), 4, out.data()));
        for (int i = 0; i < 16; ++i)
        {
            const std::vector<uint8_t> pixel = DxtPixelAt(out, 4, i % 4, i / 4);
            EXPECT_EQ(pixel[0], palette[indices[i]][0]) << format << " pixel " << i;
            EXPECT_EQ(pixel[2], palette[indices[i]][2]) << format << " pixel " << i;
            const int alpha = format == kTexFormatDXT1   ? 255
                              : format == kTexFormatDXT3 ? (i % 2 ? 255 : 0)
                                                         : dxt5Alphas[i % 8];
            EXPECT_EQ(pixel[3], alpha) << format << " pixel " << i;
        }
    }
}

TEST(DXTDecompression, WritesWholeBlocksAndRefusesOtherFormats)
{
    // 5 x 3 decodes 2 x 1 blocks: an 8 x 4 area at a pitch of 10 pixels.
    std::vector<uint8_t> blocks(2 * 8, 0); // both end points 0: index 0 opaque black
    // The pitch exceeds the 8 decoded columns and the buffer has a fifth row, so writes past the
    // block area show up on both sides.
    const int pitch = 10;
    std::vector<uint8_t> out(size_t(pitch) * 5 * 4, 0x77);
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT1, 5, 3, blocks.data(), pitch, out.data()));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < pitch; ++x)
        {
            // Pixels outside 5 x 3 but inside the two blocks are written as well, so a caller's
            // buffer must have room for whole blocks.
            const bool written = x < 8 && y < 4;
            EXPECT_EQ(DxtPixelAt(out, pitch, x, y)[3], written ? 255 : 0x77) << x << "," << y;
        }

    // A refusal has to return false and also leave the output as it was.
    std::vector<uint8_t> untouched(16 * 4, 0x5A);
    EXPECT_FALSE(DecompressDXTImage(kTexFormatRGBA4444, 4, 4, blocks.data(), 4, untouched.data()));
    EXPECT_FALSE(DecompressDXTImage(kTexFormatETC_RGB4, 4, 4, blocks.data(), 4, untouched.data(), 0));
    for (uint8_t byte : untouched)
        ASSERT_EQ(byte, 0x5A);
}

TEST(CompressedImage, CompressionPadsPartialBlocksFromThePresentPixels)
{
    // 1 x 1 red without alpha: one block decoding to solid red.
    const uint8_t red[4] = {255, 0, 0, 255};
    // Without alpha the result is an 8-byte DXT1 block; with alpha, as further down, each block
    // takes 16 bytes and decodes as DXT5.
    uint8_t one[8];
    CompressImageDXT(1, 1, red, one, false, false);
    std::vector<uint8_t> decoded(16 * 4);
    // Decoding the full 4 x 4 block exposes the fifteen padded pixels along with the single source
    // pixel.
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT1, 4, 4, one, 4, decoded.data()));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(DxtPixelAt(decoded, 4, i % 4, i / 4), (std::vector<uint8_t>{255, 0, 0, 255})) << i;

    // 6 x 6 with alpha: 2 x 2 blocks of 16 bytes. Column 4 white, column 5 black, row 4 of
    // alpha 255 and row 5 of alpha 0 in the right-hand blocks.
    std::vector<uint8_t> pixels(6 * 6 * 4, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
        {
            uint8_t* p = &pixels[(y * 6 + x) * 4];
            const uint8_t value = x == 5 ? 0 : 255;
            p[0] = p[1] = p[2] = value;
            p[3] = y == 5 ? 0 : 255;
        }
    std::vector<uint8_t> blocks(4 * 16, 0xEE);
    CompressImageDXT(6, 6, pixels.data(), blocks.data(), true, false);
    // Decoding 6 x 6 writes two blocks each way, hence 8 x 8 pixels and a pitch of 8.
    std::vector<uint8_t> image(8 * 8 * 4);
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT5, 6, 6, blocks.data(), 8, image.data()));
    for (int y = 0; y < 8; ++y)
    {
        // Columns 6, 7 repeat columns 4, 5; rows 6, 7 repeat rows 4, 5.
        const int sourceY = y < 6 ? y : y - 2;
        // Only the right-hand blocks are compared. Their colours and alphas are all 0 or 255,
        // which lets the lossy format be checked for exact values.
        for (int x = 4; x < 8; ++x)
        {
            const int sourceX = x < 6 ? x : x - 2;
            const std::vector<uint8_t> pixel = DxtPixelAt(image, 8, x, y);
            EXPECT_EQ(pixel[0], sourceX == 5 ? 0 : 255) << x << "," << y;
            EXPECT_EQ(pixel[3], sourceY == 5 ? 0 : 255) << x << "," << y;
        }
    }
}

TEST(CompressedImage, RectangleDecodingCoversTheBlockAlignedArea)
{
    // A 16 x 16 DXT5 image whose blocks all differ.
    std::vector<uint8_t> data(16 * 16);
    // The factor 37 is odd, so the 256 bytes take 256 different values and no two blocks can
    // match.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    // Decoding the whole image gives the reference that each rectangle is compared with.
    std::vector<uint8_t> whole(16 * 16 * 4);
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT5, 16, 16, data.data(), 16, whole.data()));

    struct Case
    {
        int x, y, width, height, areaWidth, areaHeight;
    };
    // In the second row, columns 3 and 4 lie in different blocks, so a 2 x 1 request yields an 8 x
    // 4 area. In the last, columns 13 to 15 share one block but rows 9 to 15 span two, giving 4 x
    // 8.
    const Case cases[] = {
        {5, 6, 1, 1, 4, 4}, {3, 0, 2, 1, 8, 4}, {0, 0, 16, 16, 16, 16}, {13, 9, 3, 7, 4, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        int blockSize = 0, areaWidth = 0;
        uint8_t* area = DecompressImageRect(data.data(), 16, 16, kTexFormatDXT5, c.x, c.y, c.width, c.height,
                                            blockSize, areaWidth);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(blockSize, 4);
        EXPECT_EQ(areaWidth, c.areaWidth);
        // The area starts at the block corner, not at the requested pixel: (5, 6) rounds down to
        // (4, 4).
        const int ax = c.x / 4 * 4, ay = c.y / 4 * 4;
        // Rows of the area are packed at areaWidth pixels, whereas the reference keeps its pitch
        // of 16.
        for (int y = 0; y < c.areaHeight; ++y)
            for (int x = 0; x < c.areaWidth; ++x)
                ASSERT_EQ(0, std::memcmp(area + (size_t(y) * areaWidth + x) * 4,
                                         whole.data() + (size_t(ay + y) * 16 + ax + x) * 4, 4))
                    << c.x << "," << c.y << " at " << x << "," << y;
        // The returned buffer belongs to the caller and is freed here under the temporary
        // allocation label.
        free_alloc_internal(area, kMemTempAlloc);
    }

    int blockSize = 0, areaWidth = 0;
    // Columns 14 to 17 run past the width of 16, which gives null instead of a clipped area.
    EXPECT_EQ(DecompressImageRect(data.data(), 16, 16, kTexFormatDXT5, 14, 0, 4, 1, blockSize, areaWidth),
              nullptr);
    EXPECT_EQ(DecompressImageRect(data.data(), 16, 16, kTexFormatETC_RGB4, 0, 0, 4, 4, blockSize, areaWidth),
              nullptr);
}

TEST(CompressedImage, BlockRowCopiesAndWidening)
{
    // A 4 x 4 DXT1 image into 8 x 8 with clearRest: 8 bytes, 8 zero bytes, 16 zero bytes.
    uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> destination(32, 0xAA);
    // The destination has 2 x 2 blocks of 8 bytes, so clearing covers both the end of the copied
    // block row and the whole row below it.
    CopyCompressedImageBlocks(kTexFormatDXT1, source, 4, 4, destination.data(), 8, 8, true);
    EXPECT_EQ(0, std::memcmp(destination.data(), source, 8));
    for (size_t i = 8; i < 32; ++i)
        EXPECT_EQ(destination[i], 0) << i;

    // Without clearRest the rest is left; 16-byte blocks for DXT5.
    std::vector<uint8_t> source5(16, 9);
    std::vector<uint8_t> destination5(64, 0xAA);
    CopyCompressedImageBlocks(kTexFormatDXT5, source5.data(), 4, 4, destination5.data(), 8, 8, false);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(destination5[i], i < 16 ? 9 : 0xAA) << i;

    // Two DXT1 blocks widened into rows of three DXT5 blocks.
    const uint8_t dxt1[16] = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
    std::vector<uint8_t> widened(2 * 48, 0x33);
    // The result is the destination row size in bytes: 12 pixels are three blocks of 16, or 48. A
    // height of 1 still converts a full block row.
    EXPECT_EQ(ConvertDXT1ToDXT5Blocks(dxt1, 8, 1, widened.data(), 12), 48);
    for (int i = 0; i < 48; ++i)
    {
        const int block = i / 16, byte = i % 16;
        // Eight 0xFF bytes form an opaque alpha half: equal end points of 255, and index 7, which
        // is the constant 255 in that mode. The DXT1 block follows unchanged, and the third block
        // is padding that stays untouched.
        const int expected = block == 2 ? 0x33 : (byte < 8 ? 0xFF : block + 1);
        EXPECT_EQ(widened[i], expected) << i;
    }
    EXPECT_EQ(widened[48], 0x33);
    std::vector<uint8_t> untouched(16, 0x44);
    // A height of zero writes nothing yet still returns the row size.
    EXPECT_EQ(ConvertDXT1ToDXT5Blocks(dxt1, 4, 0, untouched.data(), 4), 16);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0x44));
}
