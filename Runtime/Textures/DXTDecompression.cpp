/*
 * Decodes DXT blocks into RGBA32 pixels held in memory as R, G, B, A bytes. DecompressDXTImage
 * walks the blocks in storage order, builds a four-colour palette for each, adds sixteen alphas
 * for DXT3 and DXT5, and copies whole rows of four pixels out. The palette and alpha decoders keep
 * no state and can be called on their own.
 */
#include "Runtime/Textures/DXTDecompression.h"

#include "Runtime/GfxDevice/TextureFormat.h"

#include <bit>
#include <cstring>

namespace
{
// Where the alpha byte (the fourth in memory) sits in a pixel read as a 32-bit word.
constexpr uint32_t kDXTAlphaShift = std::endian::native == std::endian::little ? 24 : 0;
// Clears alpha and keeps the three colour bytes: 0x00FFFFFF on a little-endian machine, 0xFFFFFF00
// on a big-endian one.
constexpr uint32_t kDXTColorMask = ~(uint32_t(0xFF) << kDXTAlphaShift);

void ExpandDXT565(uint16_t color, uint8_t out[4])
{
    // Repeating the top bits in the low ones maps 0 to 0 and the maximum to 255; a red of 16
    // becomes 128 | 4 = 132.
    const int r = (color >> 11) & 31, g = (color >> 5) & 63, b = color & 31;
    out[0] = uint8_t((r << 3) | (r >> 2));
    out[1] = uint8_t((g << 2) | (g >> 4));
    out[2] = uint8_t((b << 3) | (b >> 2));
    out[3] = 255;
}

} // namespace

void DecodeDXT1Palette(const uint8_t* colorBlock, uint8_t palette[4][4])
{
    // Built from single bytes, so neither the host's byte order nor the alignment of the block
    // matters.
    const uint16_t c0 = uint16_t(colorBlock[0] | (colorBlock[1] << 8));
    const uint16_t c1 = uint16_t(colorBlock[2] | (colorBlock[3] << 8));
    ExpandDXT565(c0, palette[0]);
    ExpandDXT565(c1, palette[1]);
    // The raw 16-bit words are compared, not the widened colours. Equal end points take the else
    // branch.
    if (c0 > c1)
    {
        for (int ch = 0; ch < 3; ++ch)
        {
            // The division truncates: 10 and 0 give 6 and 3.
            palette[2][ch] = uint8_t((2 * palette[0][ch] + palette[1][ch]) / 3);
            palette[3][ch] = uint8_t((palette[0][ch] + 2 * palette[1][ch]) / 3);
        }
        palette[2][3] = 255;
        palette[3][3] = 255;
    }
    else
    {
        for (int ch = 0; ch < 3; ++ch)
            palette[2][ch] = uint8_t((palette[0][ch] + palette[1][ch]) >> 1);
        palette[2][3] = 255;
        std::memset(palette[3], 0, 4);
    }
}

void DecodeDXT3Alpha(const uint8_t* alphaBlock, uint8_t alphas[16])
{
    for (int row = 0; row < 4; ++row)
    {
        // The leftmost pixel sits in the lowest four bits. Multiplying by 17 reaches both ends of
        // the range: 0 stays 0, 15 becomes 255.
        const uint16_t word = uint16_t(alphaBlock[row * 2] | (alphaBlock[row * 2 + 1] << 8));
        for (int column = 0; column < 4; ++column)
            alphas[row * 4 + column] = uint8_t(((word >> (4 * column)) & 15) * 17);
    }
}

void DecodeDXT5Alpha(uint8_t a0, uint8_t a1, uint8_t palette[8])
{
    palette[0] = a0;
    palette[1] = a1;
    if (a0 > a1)
    {
        // Adding 3 before dividing by 7 rounds to nearest: 255 and 0 give 1533 / 7 = 219 for k =
        // 1.
        for (int k = 1; k <= 6; ++k)
            palette[1 + k] = uint8_t(((7 - k) * a0 + k * a1 + 3) / 7);
    }
    else
    {
        for (int k = 1; k <= 4; ++k)
            palette[1 + k] = uint8_t(((5 - k) * a0 + k * a1 + 2) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
}

bool DecompressDXTImage(TextureFormat format, int width, int height, const void* blocks, int destinationPitch,
                        uint8_t* destination)
{
    if (format != kTexFormatDXT1 && format != kTexFormatDXT3 && format != kTexFormatDXT5)
        return false;
    // An empty image or a null pointer counts as success with nothing written; only the format
    // decides on false.
    if (width <= 0 || height <= 0 || blocks == nullptr || destination == nullptr)
        return true;
    // Rounded up, so a 5 x 5 image reads 2 x 2 blocks and writes 8 x 8 pixels. The pitch must
    // cover that aligned width, or a block's rows run into the next ones.
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    const uint8_t* block = static_cast<const uint8_t*>(blocks);
    const size_t pitchBytes = size_t(destinationPitch) * 4;
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, block += blockBytes)
        {
            // DXT3 and DXT5 keep eight bytes of alpha in front of the colour block.
            const uint8_t* colorBlock = format == kTexFormatDXT1 ? block : block + 8;
            uint8_t palette[4][4];
            DecodeDXT1Palette(colorBlock, palette);
            uint8_t alphas[16];
            if (format == kTexFormatDXT3)
                DecodeDXT3Alpha(block, alphas);
            else if (format == kTexFormatDXT5)
            {
                uint8_t alphaPalette[8];
                DecodeDXT5Alpha(block[0], block[1], alphaPalette);
                // Two groups of 24 bits, each little-endian, lowest bits first.
                for (int group = 0; group < 2; ++group)
                {
                    // Bytes 2 to 4 index the upper two rows, bytes 5 to 7 the lower two.
                    const uint8_t* bytes = block + 2 + group * 3;
                    const uint32_t bits =
                        uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16);
                    for (int i = 0; i < 8; ++i)
                        alphas[group * 8 + i] = alphaPalette[(bits >> (3 * i)) & 7];
                }
            }
            // Pixels as 32-bit words: the palette colour with its alpha byte replaced.
            uint32_t colors[4];
            std::memcpy(colors, palette, sizeof(colors));
            uint8_t* out = destination + size_t(by) * 4 * pitchBytes + size_t(bx) * 16;
            for (int row = 0; row < 4; ++row, out += pitchBytes)
            {
                // One byte per row, leftmost pixel in the lowest two bits: 0xE4 selects colours 0,
                // 1, 2, 3.
                const uint8_t indices = colorBlock[4 + row];
                uint32_t words[4];
                for (int column = 0; column < 4; ++column)
                    words[column] = colors[(indices >> (2 * column)) & 3];
                if (format != kTexFormatDXT1)
                    for (int column = 0; column < 4; ++column)
                        words[column] = (words[column] & kDXTColorMask) |
                                        (uint32_t(alphas[row * 4 + column]) << kDXTAlphaShift);
                std::memcpy(out, words, 16);
            }
        }
    }
    return true;
}

bool DecompressDXTImage(TextureFormat format, int width, int height, const void* blocks, int destinationPitch,
                        uint8_t* destination, int)
{
    return DecompressDXTImage(format, width, height, blocks, destinationPitch, destination);
}
