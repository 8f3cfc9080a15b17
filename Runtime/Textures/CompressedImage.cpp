// The DXT block encoder is stb's, compiled here once.

#include "Runtime/Textures/CompressedImage.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cstring>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

namespace
{
// Adding multiple - 1 before the truncating division rounds up: 7 with 4 gives 10 / 4 * 4 = 8,
// while 8 stays 8.
int RoundUpToMultipleOf(int value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

// The output pointer only moves forward, so blocks land back to back: a 5 x 5 image makes 2 x 2
// blocks, 64 bytes with alpha and 32 without. The caller must provide that much room.
void CompressImageDXT(int width, int height, const uint8_t* rgbaPixels, uint8_t* output, bool withAlpha,
                      bool dither)
{
    const int mode = dither ? STB_DXT_DITHER : STB_DXT_NORMAL;
    const size_t rowBytes = size_t(width) * 4;
    for (int by = 0; by < height; by += 4)
    {
        const int rows = std::min(4, height - by);
        for (int bx = 0; bx < width; bx += 4)
        {
            const int columns = std::min(4, width - bx);
            // The encoder reads all sixteen texels, so an edge block is completed here first.
            // Columns are filled before rows because the row copy takes whole 16-byte rows. With
            // one row present, row 2 copies row 1, itself a copy of row 0.
            uint8_t work[16][4];
            for (int row = 0; row < rows; ++row)
            {
                const uint8_t* source = rgbaPixels + size_t(by + row) * rowBytes + size_t(bx) * 4;
                for (int column = 0; column < columns; ++column)
                    std::memcpy(work[row * 4 + column], source + column * 4, 4);
                // Missing columns repeat the present ones (1: all four; 2: 0 1 0 1; 3: 0 1 2 1).
                for (int column = columns; column < 4; ++column)
                {
                    const int from = columns == 1 ? 0 : (columns == 2 ? column - 2 : 1);
                    std::memcpy(work[row * 4 + column], work[row * 4 + from], 4);
                }
            }
            // Missing rows copy the row `rows` above them.
            for (int row = rows; row < 4; ++row)
                std::memcpy(work[row * 4], work[(row - rows) * 4], 16);
            if (withAlpha)
            {
                stb_compress_dxt_block(output, &work[0][0], 1, mode);
                output += 16;
            }
            else
            {
                stb_compress_dxt_block(output, &work[0][0], 0, mode);
                output += 8;
            }
        }
    }
}

uint8_t* DecompressImageRect(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                             int rectWidth, int rectHeight, int& blockSize, int& areaWidth)
{
    blockSize = 0;
    areaWidth = 0;
    if (format != kTexFormatDXT1 && format != kTexFormatDXT3 && format != kTexFormatDXT5)
        return nullptr;
    // The sums are taken in 64 bits, so a large x plus rectWidth can't wrap round and pass the
    // bounds test.
    if (data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || rectWidth <= 0 || rectHeight <= 0 ||
        int64_t(x) + rectWidth > width || int64_t(y) + rectHeight > height)
        return nullptr;
    const int b = GetTextureFormatBlockSize(format);
    const int areaX = x / b * b, areaY = y / b * b;
    // The offset inside the first block counts too: with b = 4, x = 5 and rectWidth = 6 the area
    // starts at 4 and needs 1 + 6 = 7 pixels, rounded up to 8.
    const int areaW = RoundUpToMultipleOf(x % b + rectWidth, b);
    const int areaH = RoundUpToMultipleOf(y % b + rectHeight, b);
    uint8_t* pixels = static_cast<uint8_t*>(malloc_internal(
        size_t(areaW) * size_t(areaH) * 4, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (pixels == nullptr)
        return nullptr;
    const size_t leftBytes = CalculateImageSize(areaX, b, format);
    // Block rows are decoded one at a time, because in the data they lie a whole image width apart
    // while the decoder is given only the area's width.
    for (int strip = 0; strip < areaH; strip += b)
    {
        const size_t above = CalculateImageSize(std::max(width, b), areaY + strip, format);
        DecompressDXTImage(format, areaW, b, data + leftBytes + above, areaW,
                           pixels + size_t(strip) * size_t(areaW) * 4);
    }
    blockSize = b;
    areaWidth = areaW;
    return pixels;
}

int ConvertDXT1ToDXT5Blocks(const uint8_t* source, int width, int height, uint8_t* destination,
                            int destinationWidth)
{
    // A destination 10 pixels wide takes 3 blocks, so 48 bytes. With no height only this value is
    // computed and neither pointer is touched.
    const int pitch = (destinationWidth + 3) / 4 * 16;
    if (height <= 0)
        return pitch;
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (int by = 0; by < blocksY; ++by)
    {
        uint8_t* out = destination + size_t(by) * size_t(pitch);
        for (int bx = 0; bx < blocksX; ++bx, source += 8, out += 16)
        {
            // Both alpha endpoints become 255 and every 3-bit index 7, which DXT5 decodes as 255
            // when the first endpoint is not above the second.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, source, 8);
        }
    }
    return pitch;
}
