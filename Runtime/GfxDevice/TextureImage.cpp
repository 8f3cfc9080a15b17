/*
 * Sizes, converts and decodes texture images on the CPU. Plain 8-bit formats are converted pixel
 * by pixel through a common R, G, B, A order, so BlitImage handles any pair of them by calling
 * ConvertPixelRow for each row. DXT images are decoded block by block into RGBA32 rows once
 * CalculateImageSize has shown that the source is long enough. The lightmap step rewrites RGBA32
 * or ARGB32 pixels in place, so decoding or conversion has to come first.
 */
#include "Runtime/GfxDevice/TextureImage.h"

#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cstring>

// A result of 0 is also how the row conversion rejects a format, so a format added here needs a
// case in both ReadRGBA and WriteRGBA.
int GetConvertibleBytesPerPixel(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGRA32:
        return 4;
    default:
        return 0;
    }
}

size_t CalculateImageSize(int width, int height, int format)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Partial blocks count as whole ones: 5 x 5 pixels take 2 x 2 blocks, 32 bytes in DXT1 and 64
    // in DXT5.
    const size_t blocks4x4 = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    switch (format)
    {
    case kTexFormatDXT1:
    case 34: // ETC1
    case 35: // ATC RGB
    case 41: // EAC R11, signed and unsigned
    case 42:
    case 45: // ETC2 RGB, with punch-through alpha
    case 46:
        return blocks4x4 * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case 36: // ATC RGBA
    case 43: // EAC RG11, signed and unsigned
    case 44:
    case 47: // ETC2 RGBA
        return blocks4x4 * 16;
    case 30: // PVRTC 2 bits per pixel: at least 16 x 8 pixels
    case 31:
        return size_t(std::max(width, 16)) * size_t(std::max(height, 8)) * 2 / 8;
    case 32: // PVRTC 4 bits per pixel: at least 8 x 8 pixels
    case 33:
        return size_t(std::max(width, 8)) * size_t(std::max(height, 8)) * 4 / 8;
    default:
        break;
    }
    if (format >= 48 && format <= 59)
    {
        // ASTC: 16 bytes per block of 4, 5, 6, 8, 10 or 12 pixels square.
        static const int kBlock[6] = {4, 5, 6, 8, 10, 12};
        // Numbers 48-53 and 54-59 list the block sizes in the same order, so the remainder serves
        // both: 55 gives index 1, a 5-pixel block.
        const int block = kBlock[(format - 48) % 6];
        return size_t((width + block - 1) / block) * size_t((height + block - 1) / block) * 16;
    }
    return size_t(width) * size_t(height) * size_t(GetBytesFromTextureFormat(format));
}

ImageReference::ImageReference(int width, int height, int rowBytes, int format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    // For a rejected size or format the pointer stays null while the other fields keep the values
    // passed in, so the null pointer is what marks an unusable view.
    if (width > 0 && height > 0 && format > 0 && format < kTexFormatCount)
        m_Data = static_cast<uint8_t*>(data);
}

namespace
{
// One pixel into and out of R, G, B, A order.
void ReadRGBA(const uint8_t* p, int format, uint8_t out[4])
{
    // Alpha8 reads as white with its own alpha, and the three-byte formats read as opaque. An
    // unknown format would leave the output unset, so ConvertPixelRow checks both formats first.
    switch (format)
    {
    case kTexFormatAlpha8:
        out[0] = out[1] = out[2] = 255;
        out[3] = p[0];
        break;
    case kTexFormatRGB24:
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
        break;
    case kTexFormatBGR24:
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
        break;
    case kTexFormatRGBA32:
        std::memcpy(out, p, 4);
        break;
    case kTexFormatARGB32:
        out[0] = p[1], out[1] = p[2], out[2] = p[3], out[3] = p[0];
        break;
    case kTexFormatBGRA32:
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
        break;
    }
}

void WriteRGBA(const uint8_t in[4], int format, uint8_t* p)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = in[3];
        break;
    case kTexFormatRGB24:
        p[0] = in[0], p[1] = in[1], p[2] = in[2];
        break;
    case kTexFormatBGR24:
        p[0] = in[2], p[1] = in[1], p[2] = in[0];
        break;
    case kTexFormatRGBA32:
        std::memcpy(p, in, 4);
        break;
    case kTexFormatARGB32:
        p[0] = in[3], p[1] = in[0], p[2] = in[1], p[3] = in[2];
        break;
    case kTexFormatBGRA32:
        p[0] = in[2], p[1] = in[1], p[2] = in[0], p[3] = in[3];
        break;
    }
}

void Decode565(uint16_t c, uint8_t out[4])
{
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Repeating the top bits in the low ones stretches the range to 0-255: red 31 gives 248 | 7 =
    // 255, where a bare shift would stop at 248.
    out[0] = uint8_t((r << 3) | (r >> 2));
    out[1] = uint8_t((g << 2) | (g >> 4));
    out[2] = uint8_t((b << 3) | (b >> 2));
    out[3] = 255;
}

// The colour half of a block: 2-bit indices into two end points and two interpolated
// colours; DXT1 blocks with the first end point not above the second use one mid colour
// and transparent black instead (`allowPunchThrough`).
void DecodeColorBlock(const uint8_t* block, bool allowPunchThrough, uint8_t pixels[16][4])
{
    const uint16_t c0 = uint16_t(block[0] | (block[1] << 8));
    const uint16_t c1 = uint16_t(block[2] | (block[3] << 8));
    uint8_t palette[4][4];
    Decode565(c0, palette[0]);
    Decode565(c1, palette[1]);
    // Equal end points also select the three-colour form. With four colours, end points 255 and 0
    // give 170 and 85 in between.
    const bool fourColors = !allowPunchThrough || c0 > c1;
    for (int ch = 0; ch < 3; ++ch)
    {
        if (fourColors)
        {
            palette[2][ch] = uint8_t((2 * palette[0][ch] + palette[1][ch]) / 3);
            palette[3][ch] = uint8_t((palette[0][ch] + 2 * palette[1][ch]) / 3);
        }
        else
        {
            palette[2][ch] = uint8_t((palette[0][ch] + palette[1][ch]) / 2);
            palette[3][ch] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = fourColors ? 255 : 0;
    const uint32_t indices = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
                             (uint32_t(block[7]) << 24);
    // Pixels run row by row from the lowest bits: pixel 5 (row 1, column 1) uses bits 10 and 11.
    for (int i = 0; i < 16; ++i)
        std::memcpy(pixels[i], palette[(indices >> (2 * i)) & 3], 4);
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t pixels[16][4])
{
    for (int i = 0; i < 16; ++i)
    {
        // Even pixels take the low nibble and odd ones the high. Multiplying by 17 spreads 0-15
        // over 0-255: 8 gives 136 and 15 gives 255.
        const int nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
        pixels[i][3] = uint8_t(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t pixels[16][4])
{
    const int a0 = block[0], a1 = block[1];
    int palette[8] = {a0, a1};
    // The order of the end points picks the table: 255 and 0 give six steps from 218 down to 36,
    // while 0 and 255 give 51, 102, 153 and 204 plus a fixed 0 and 255.
    if (a0 > a1)
    {
        for (int i = 1; i < 7; ++i)
            palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
    else
    {
        for (int i = 1; i < 5; ++i)
            palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits and some straddle bytes (pixel 2 uses bits 6-8), so they
    // are gathered into one 64-bit value first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        pixels[i][3] = uint8_t(palette[(bits >> (3 * i)) & 7]);
}
} // namespace

bool ConvertPixelRow(const uint8_t* source, int sourceFormat, uint8_t* destination, int destinationFormat,
                     int count)
{
    const int sourceBytes = GetConvertibleBytesPerPixel(sourceFormat);
    const int destinationBytes = GetConvertibleBytesPerPixel(destinationFormat);
    // A negative count would turn into a huge size in the memmove below; a count of 0 succeeds and
    // writes nothing.
    if (sourceBytes == 0 || destinationBytes == 0 || count < 0)
        return false;
    if (sourceFormat == destinationFormat)
    {
        std::memmove(destination, source, size_t(count) * size_t(sourceBytes));
        return true;
    }
    for (int i = 0; i < count; ++i)
    {
        uint8_t rgba[4];
        ReadRGBA(source + size_t(i) * sourceBytes, sourceFormat, rgba);
        WriteRGBA(rgba, destinationFormat, destination + size_t(i) * destinationBytes);
    }
    return true;
}

bool ImageReference::BlitImage(const ImageReference& source)
{
    // Both formats are checked here, so the row conversions below cannot fail and their results
    // are not looked at.
    if (m_Data == nullptr || source.m_Data == nullptr || GetConvertibleBytesPerPixel(m_Format) == 0 ||
        GetConvertibleBytesPerPixel(source.m_Format) == 0)
        return false;
    const int width = std::min(m_Width, source.m_Width);
    const int height = std::min(m_Height, source.m_Height);
    for (int y = 0; y < height; ++y)
        ConvertPixelRow(source.GetRowPtr(y), source.m_Format, GetRowPtr(y), m_Format, width);
    return true;
}

bool DecompressImage(int width, int height, int format, const uint8_t* source, size_t sourceSize,
                     uint8_t* destination, int destinationRowBytes)
{
    if (format < kTexFormatDXT1 || format > kTexFormatDXT5 || source == nullptr || destination == nullptr)
        return false;
    const size_t needed = CalculateImageSize(width, height, format);
    if (needed == 0 || sourceSize < needed)
        return false;
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    const uint8_t* block = source;
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx, block += blockBytes)
        {
            uint8_t pixels[16][4];
            if (format == kTexFormatDXT1)
                DecodeColorBlock(block, true, pixels);
            else
            {
                // The first 8 bytes hold alpha and the last 8 colour. Colour is decoded first
                // because it sets each pixel's alpha to 255, which the alpha decoder then
                // overwrites.
                DecodeColorBlock(block + 8, false, pixels);
                if (format == kTexFormatDXT3)
                    DecodeExplicitAlpha(block, pixels);
                else
                    DecodeInterpolatedAlpha(block, pixels);
            }
            // Whole blocks are written even at the edges, so the destination needs blocksY * 4
            // rows of at least blocksX * 16 bytes: a 5 x 5 image writes 8 rows of 32 bytes.
            for (int row = 0; row < 4; ++row)
                std::memcpy(destination + size_t(by * 4 + row) * size_t(destinationRowBytes) +
                                size_t(bx) * 16,
                            pixels[row * 4], 16);
        }
    }
    return true;
}

bool EncodeLightmapRGBM(ImageReference& image)
{
    int alphaIndex, firstColor;
    if (image.GetFormat() == kTexFormatRGBA32)
        alphaIndex = 3, firstColor = 0;
    else if (image.GetFormat() == kTexFormatARGB32)
        alphaIndex = 0, firstColor = 1;
    else
        return false;
    if (image.GetImageData() == nullptr)
        return false;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* p = image.GetRowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x, p += 4)
        {
            const int alpha = p[alphaIndex];
            // Alpha 102 leaves a colour unchanged (100 * 102 * 5 / 510 = 100); 200 with alpha 255
            // gives 500, clamped to 255.
            for (int c = 0; c < 3; ++c)
                p[firstColor + c] = uint8_t(std::min(255, p[firstColor + c] * alpha * 5 / 510));
            // A second run over the same pixels would see alpha 255 and scale the colours by 2.5
            // again, so encode an image once.
            p[alphaIndex] = 255;
        }
    }
    return true;
}

namespace
{
int CompressedBlockBytesOfFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatETC_RGB4:
    case kTexFormatATC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        return 8;
    default:
        return 16;
    }
}
} // namespace

void CopyCompressedImageBlocks(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                               uint8_t* destination, int destinationWidth, int destinationHeight,
                               bool clearRest)
{
    const size_t blockBytes = size_t(CompressedBlockBytesOfFormat(format));
    const size_t sourceRow = size_t((sourceWidth + 3) / 4) * blockBytes;
    const size_t destinationRow = size_t((destinationWidth + 3) / 4) * blockBytes;
    const int sourceRows = (sourceHeight + 3) / 4;
    const int destinationRows = (destinationHeight + 3) / 4;
    const size_t copied = std::min(sourceRow, destinationRow);
    // Each source block row is copied, so the destination must have at least as many block rows;
    // the width is cut to the narrower of the two.
    for (int row = 0; row < sourceRows; ++row)
    {
        uint8_t* target = destination + size_t(row) * destinationRow;
        std::memcpy(target, source + size_t(row) * sourceRow, copied);
        if (clearRest && destinationRow > copied)
            std::memset(target + copied, 0, destinationRow - copied);
    }
    // Going from 8 x 8 to 16 x 16 in DXT1 copies 16 bytes into each of the first two 32-byte rows,
    // and this clears the 64 bytes of the last two.
    if (clearRest && destinationRows > sourceRows)
        std::memset(destination + size_t(sourceRows) * destinationRow, 0,
                    size_t(destinationRows - sourceRows) * destinationRow);
}
