/*
 * Reads and writes single pixels and rectangles of raw image data, converting between the stored
 * format and RGBA colours in floats or bytes. Tables describe the formats with one byte or four
 * bits a channel; RGB565, half and float formats have their own code. The public rectangle
 * functions check bounds, pointers and formats, then run the per-pixel converters, which do no
 * bounds checks themselves. DXT data can be read, by decoding the blocks around the wanted pixels,
 * but not written. Coordinates outside the image are wrapped or clamped by the single-pixel and
 * bilinear functions and refused by the rectangle functions.
 */
#include "Runtime/Textures/ImageAccess.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/HalfFloat.h"
#include "Runtime/Textures/Blitter.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
const char kImageAccessReadFormatMessage[] = "Unsupported texture format - needs to be ARGB32, RGBA32, "
                                             "BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
                                             "supported compressed formats.";
const char kImageAccessWriteFormatMessage[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

bool IsImageAccessDXTFormat(int format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

float ImageAccessClampUnit(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Clamped to [0, 1], scaled and rounded half up.
unsigned ImageAccessQuantize(float value, float scale)
{
    // The clamp keeps the result within 0..scale, so callers can shift it into a bit field without
    // spilling. 0.5 at scale 255 gives 128.
    return static_cast<unsigned>(ImageAccessClampUnit(value) * scale + 0.5f);
}

uint16_t ImageAccessLoadWord(const uint8_t* pixel)
{
    // Copied bytewise because a pixel address need not be aligned to two bytes; the word is in the
    // host's byte order.
    uint16_t word;
    std::memcpy(&word, pixel, 2);
    return word;
}

void ImageAccessStoreWord(uint8_t* pixel, uint16_t word)
{
    std::memcpy(pixel, &word, 2);
}

void ImageAccessLoadFloats(const uint8_t* pixel, float* values, int count)
{
    std::memcpy(values, pixel, sizeof(float) * static_cast<size_t>(count));
}

void ImageAccessStoreFloats(uint8_t* pixel, const float* values, int count)
{
    std::memcpy(pixel, values, sizeof(float) * static_cast<size_t>(count));
}

// Number of channels of the half and float formats (0 for others).
int ImageAccessFloatChannels(int format)
{
    switch (format)
    {
    case kTexFormatRHalf:
    case kTexFormatRFloat:
        return 1;
    case kTexFormatRGHalf:
    case kTexFormatRGFloat:
        return 2;
    case kTexFormatRGBFloat:
        return 3;
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
        return 4;
    // ARGBFloat also gives 0, since its channels are not stored in R, G, B, A order;
    // ReadPixelToColor and WritePixelFromColor deal with it before asking for this count.
    default:
        return 0;
    }
}

// Decompresses the 4-aligned block area holding the rectangle into RGBA32 rows; the
// origin of the area is returned in originX / originY.
std::vector<uint8_t> DecompressImageAccessArea(const uint8_t* data, int width, int height, int format, int x,
                                               int y, int blockWidth, int blockHeight, int& originX,
                                               int& originY, int& areaWidth)
{
    // Block rows in the source span the whole image, so stepping down uses this count and not the
    // width of the run. The rectangle must already be inside the image: no check is made here, and
    // the divisions below expect coordinates of 0 or more. For x = 3 and width 4, blocks 0 and 1
    // are decoded, originX is 0 and areaWidth is 8.
    const int blocksWide = (width + 3) / 4;
    const int firstBlockX = x / 4, firstBlockY = y / 4;
    const int lastBlockX = (x + blockWidth - 1) / 4, lastBlockY = (y + blockHeight - 1) / 4;
    const int runBlocks = lastBlockX - firstBlockX + 1;
    const int rows = lastBlockY - firstBlockY + 1;
    const size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    originX = firstBlockX * 4;
    originY = firstBlockY * 4;
    areaWidth = runBlocks * 4;
    // Four pixel rows for each block row, four bytes a pixel.
    std::vector<uint8_t> area(static_cast<size_t>(areaWidth) * 4 * static_cast<size_t>(rows) * 4);
    for (int row = 0; row < rows; ++row)
    {
        const uint8_t* blocks =
            data + (static_cast<size_t>(firstBlockY + row) * blocksWide + static_cast<size_t>(firstBlockX)) *
                       blockBytes;
        // One call for each block row, because the runs of a rectangle narrower than the image are
        // not adjacent in the source.
        DecompressImage(areaWidth, 4, format, blocks, blockBytes * static_cast<size_t>(runBlocks),
                        area.data() + static_cast<size_t>(row) * 4 * static_cast<size_t>(areaWidth) * 4,
                        areaWidth * 4);
    }
    return area;
}

// Assumes rows packed at the pitch that width and format imply, unlike SetImagePixel, which
// follows the view's own row pitch. The caller guarantees that x and y are inside.
const uint8_t* ImageAccessPixelAddress(const uint8_t* data, int width, int format, int x, int y)
{
    const int bytes = GetBytesFromTextureFormat(format);
    return data + static_cast<size_t>(y) * static_cast<size_t>(GetRowBytesFromWidthAndFormat(width, format)) +
           static_cast<size_t>(x) * static_cast<size_t>(bytes);
}

// The checks shared by the rectangle readers; false after logging the refusal.
bool CheckImageReadRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    char message[256];
    if (x < 0)
    {
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        ErrorString(message);
        return false;
    }
    // Summed in 64 bits, so a large x plus a width cannot wrap round to a small value and pass the
    // test.
    const int64_t right = static_cast<int64_t>(x) + blockWidth;
    const int64_t bottom = static_cast<int64_t>(y) + blockHeight;
    if (y >= 0 && right >= 0 && bottom >= 0 && right <= width && bottom <= height)
        return true;
    // Each failing test below overwrites the text of the one before, so a single message is logged
    // and the last failure is the one reported.
    message[0] = '\0';
    if (y < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    if (right > width)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x,
                      blockWidth, width);
    if (bottom > height)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y,
                      blockHeight, height);
    if (message[0] == '\0')
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds");
    ErrorString(message);
    return false;
}

// Narrower than what ReadPixelToColor understands: BGR24, the 4444 formats and the one- and
// two-channel floats can be read pixel by pixel but are refused for rectangles. DXT formats are
// handled before this test.
bool IsRectangleReadFormat(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
        return true;
    default:
        return false;
    }
}

ColorRGBAf ImageAccessColorFromBytes(const uint8_t* rgba)
{
    return ColorRGBAf(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
}

// The two overloads let GetImagePixelsAs choose the float or the byte converter from its output
// type alone.
void ReadImageAccessPixel(const uint8_t* pixel, int format, ColorRGBAf& color)
{
    ReadPixelToColor(pixel, format, color);
}

void ReadImageAccessPixel(const uint8_t* pixel, int format, ColorRGBA32& color)
{
    // Passes the colour as an array of four bytes, which depends on r, g, b and a being adjacent
    // and in that order.
    ReadPixelToRGBA32(pixel, format, &color.r);
}

void CopyImageAccessRGBA(const uint8_t* rgba, ColorRGBAf& color)
{
    color = ImageAccessColorFromBytes(rgba);
}

void CopyImageAccessRGBA(const uint8_t* rgba, ColorRGBA32& color)
{
    color = ColorRGBA32(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// The rectangle readers of both colour types: checks, then the DXT area or the plain rows.
template <typename Output>
bool GetImagePixelsAs(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth,
                      int blockHeight, Output* colors)
{
    if (!CheckImageReadRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    // A null pointer fails without a message, while a bad rectangle or format is logged.
    if (data == nullptr || colors == nullptr)
        return false;
    if (IsImageAccessDXTFormat(format))
    {
        int originX = 0, originY = 0, areaWidth = 0;
        const std::vector<uint8_t> area = DecompressImageAccessArea(
            data, width, height, format, x, y, blockWidth, blockHeight, originX, originY, areaWidth);
        for (int row = 0; row < blockHeight; ++row)
        {
            // The decoded area starts at a multiple of 4, so the first wanted pixel lies up to
            // three columns and rows inside it: for x = 5 the area starts at 4 and reading begins
            // at column 1.
            const uint8_t* pixel =
                area.data() +
                (static_cast<size_t>(y - originY + row) * areaWidth + static_cast<size_t>(x - originX)) * 4;
            for (int column = 0; column < blockWidth; ++column, pixel += 4)
                CopyImageAccessRGBA(pixel, *colors++);
        }
        return true;
    }
    if (!IsRectangleReadFormat(format))
    {
        ErrorString(kImageAccessReadFormatMessage);
        return false;
    }
    const int bytes = GetBytesFromTextureFormat(format);
    for (int row = 0; row < blockHeight; ++row)
    {
        // The source address is worked out afresh for each row, as rows are a full image width
        // apart. The output pointer just keeps advancing, so the colours come out packed,
        // blockWidth to a row.
        const uint8_t* pixel = ImageAccessPixelAddress(data, width, format, x, y + row);
        for (int column = 0; column < blockWidth; ++column, pixel += bytes)
            ReadImageAccessPixel(pixel, format, *colors++);
    }
    return true;
}

// The formats of one byte a channel: the byte each of red, green, blue and alpha sits in (-1
// where the format keeps no such channel: a read gives 255 there, a write drops it). The
// pixel reads do not know ABGR32; only the writes take it.
struct ByteChannelLayout
{
    int format;
    // Indexed by channel, not by memory position: ARGB32 has {1, 2, 3, 0}, so red comes from byte
    // 1 and alpha from byte 0.
    int byteOf[4];
    bool writeOnly;
};
const ByteChannelLayout kByteChannelLayouts[] = {
    {kTexFormatAlpha8, {-1, -1, -1, 0}, false}, {kTexFormatRGB24, {0, 1, 2, -1}, false},
    {kTexFormatBGR24, {2, 1, 0, -1}, false},    {kTexFormatRGBA32, {0, 1, 2, 3}, false},
    {kTexFormatARGB32, {1, 2, 3, 0}, false},    {kTexFormatBGRA32, {2, 1, 0, 3}, false},
    {kTexFormatABGR32, {3, 2, 1, 0}, true},
};

// A write-only layout looks like an unknown format to a reader, so reading ABGR32 ends in the
// unsupported-format message.
const ByteChannelLayout* FindByteChannelLayout(int format, bool forWrite)
{
    for (const ByteChannelLayout& layout : kByteChannelLayouts)
        if (layout.format == format)
            return forWrite || !layout.writeOnly ? &layout : nullptr;
    return nullptr;
}

// The 16-bit formats of four bits a channel: each channel's shift in the word (red, green,
// blue, alpha).
struct NibbleChannelLayout
{
    int format;
    int shiftOf[4];
};
// In ARGB4444 the word 0xF00F has alpha 15 and blue 15, which is opaque blue.
const NibbleChannelLayout kNibbleChannelLayouts[] = {
    {kTexFormatARGB4444, {8, 4, 0, 12}},
    {kTexFormatRGBA4444, {12, 8, 4, 0}},
};

const NibbleChannelLayout* FindNibbleChannelLayout(int format)
{
    for (const NibbleChannelLayout& layout : kNibbleChannelLayouts)
        if (layout.format == format)
            return &layout;
    return nullptr;
}

// Formats ReadPixelToColor knows.
bool IsPixelReadFormat(int format)
{
    if (FindByteChannelLayout(format, false) != nullptr || FindNibbleChannelLayout(format) != nullptr)
        return true;
    switch (format)
    {
    case kTexFormatRGBA4444:
    case kTexFormatRGB565:
    case kTexFormatARGBFloat:
        return true;
    default:
        return ImageAccessFloatChannels(format) != 0;
    }
}
} // namespace

int AdjustImageCoordinate(int coordinate, int size, int wrapMode)
{
    if (coordinate >= 0 && coordinate <= size - 1)
        return coordinate;
    if (wrapMode != kImageWrapRepeat)
    {
        // Any mode other than repeat clamps to the nearest edge; an empty size gives 0 in both
        // modes.
        if (size < 1 || coordinate < 0)
            return 0;
        return coordinate < size - 1 ? coordinate : size - 1;
    }
    if (size <= 0)
        return 0;
    int64_t value = coordinate;
    // Division truncates toward zero, so one more whole size is added to get a value of at least
    // 0. For size 4, -1 becomes -1 + 4 = 3, and -5 becomes -5 + 8 = 3. The 64-bit type keeps the
    // sum from overflowing near the lowest int.
    if (value < 0)
        value += (1 - value / size) * static_cast<int64_t>(size);
    return static_cast<int>(value % size);
}

void ReadPixelToRGBA32(const uint8_t* pixel, int format, uint8_t* rgba)
{
    if (const ByteChannelLayout* layout = FindByteChannelLayout(format, false))
    {
        // Channels the format lacks read as 255, so Alpha8 gives white with the stored alpha and
        // RGB24 is opaque.
        for (int i = 0; i < 4; ++i)
            rgba[i] = layout->byteOf[i] >= 0 ? pixel[layout->byteOf[i]] : 255;
        return;
    }
    if (const NibbleChannelLayout* layout = FindNibbleChannelLayout(format))
    {
        const uint16_t word = ImageAccessLoadWord(pixel);
        // Times 17 spreads 0..15 over 0..255 exactly.
        for (int i = 0; i < 4; ++i)
            rgba[i] = static_cast<uint8_t>(((word >> layout->shiftOf[i]) & 15) * 17);
        return;
    }
    switch (format)
    {
    case kTexFormatRGB565:
    {
        const uint16_t word = ImageAccessLoadWord(pixel);
        const unsigned r = word >> 11, g = (word >> 5) & 63, b = word & 31;
        rgba[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        rgba[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        rgba[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
        rgba[3] = 255;
        return;
    }
    default:
        // Float formats go through ReadPixelToColor, which in turn calls this function for the
        // byte formats. The two cannot loop, because each forwards only formats the other decodes
        // itself. Values outside 0..1 are clamped, so 2.0 becomes 255.
        if (format == kTexFormatARGBFloat || ImageAccessFloatChannels(format) != 0)
        {
            ColorRGBAf color;
            ReadPixelToColor(pixel, format, color);
            for (int i = 0; i < 4; ++i)
                rgba[i] = static_cast<uint8_t>(ImageAccessQuantize(color[i], 255.0f));
            return;
        }
        // The output bytes are left untouched for an unknown format.
        ErrorString(kImageAccessReadFormatMessage);
        return;
    }
}

// An unknown format is logged and color keeps its old value, which is why callers here set it to
// white beforehand.
void ReadPixelToColor(const uint8_t* pixel, int format, ColorRGBAf& color)
{
    if (FindByteChannelLayout(format, false) != nullptr)
    {
        uint8_t rgba[4];
        ReadPixelToRGBA32(pixel, format, rgba);
        color = ImageAccessColorFromBytes(rgba);
        return;
    }
    if (const NibbleChannelLayout* layout = FindNibbleChannelLayout(format))
    {
        const uint16_t word = ImageAccessLoadWord(pixel);
        // Divides the stored bits directly instead of going through bytes, as does RGB565 below;
        // the maximum gives exactly 1.
        for (int i = 0; i < 4; ++i)
            color[i] = ((word >> layout->shiftOf[i]) & 15) / 15.0f;
        return;
    }
    switch (format)
    {
    case kTexFormatRGB565:
    {
        const uint16_t word = ImageAccessLoadWord(pixel);
        color = ColorRGBAf((word >> 11) / 31.0f, ((word >> 5) & 63) / 63.0f, (word & 31) / 31.0f, 1.0f);
        return;
    }
    case kTexFormatARGBFloat:
    {
        float stored[4];
        ImageAccessLoadFloats(pixel, stored, 4);
        // Memory holds alpha first, then red, green and blue.
        color = ColorRGBAf(stored[1], stored[2], stored[3], stored[0]);
        return;
    }
    default:
        break;
    }
    const int channels = ImageAccessFloatChannels(format);
    if (channels == 0)
    {
        ErrorString(kImageAccessReadFormatMessage);
        return;
    }
    // Channels the format lacks stay at 1: an RHalf pixel of 0.5 reads as (0.5, 1, 1, 1).
    float values[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (IsHalfTextureFormat(format))
    {
        for (int i = 0; i < channels; ++i)
            values[i] = HalfToFloat(ImageAccessLoadWord(pixel + i * 2));
    }
    else
        ImageAccessLoadFloats(pixel, values, channels);
    color = ColorRGBAf(values[0], values[1], values[2], values[3]);
}

void WritePixelFromRGBA32(uint8_t* pixel, const uint8_t* rgba, int format)
{
    if (const ByteChannelLayout* layout = FindByteChannelLayout(format, true))
    {
        // Channels the format does not keep are dropped, so Alpha8 stores only alpha.
        for (int i = 0; i < 4; ++i)
            if (layout->byteOf[i] >= 0)
                pixel[layout->byteOf[i]] = rgba[i];
        return;
    }
    if (const NibbleChannelLayout* layout = FindNibbleChannelLayout(format))
    {
        unsigned word = 0;
        // Keeps the top four bits without rounding, whereas WritePixelFromColor rounds: a byte of
        // 31 is stored as 1 here, while the same value as a float is stored as 2 there.
        for (int i = 0; i < 4; ++i)
            word |= unsigned(rgba[i] >> 4) << layout->shiftOf[i];
        ImageAccessStoreWord(pixel, static_cast<uint16_t>(word));
        return;
    }
    switch (format)
    {
    case kTexFormatRGB565:
        // Low bits are cut off here too, three for red and blue and two for green.
        ImageAccessStoreWord(
            pixel, static_cast<uint16_t>(((rgba[0] >> 3) << 11) | ((rgba[1] >> 2) << 5) | (rgba[2] >> 3)));
        return;
    default:
        break;
    }
    const int channels = ImageAccessFloatChannels(format);
    if (channels == 0)
    {
        ErrorString(kImageAccessWriteFormatMessage);
        return;
    }
    const float kByteToUnit = 1.0f / 255.0f;
    for (int i = 0; i < channels; ++i)
    {
        // Bytes are scaled to 0..1 before they are stored in half or float channels.
        const float value = rgba[i] * kByteToUnit;
        if (IsHalfTextureFormat(format))
            ImageAccessStoreWord(pixel + i * 2, FloatToHalf(value));
        else
            ImageAccessStoreFloats(pixel + i * 4, &value, 1);
    }
}

void WritePixelFromColor(uint8_t* pixel, const ColorRGBAf& color, int format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        pixel[0] = static_cast<uint8_t>(ImageAccessQuantize(color.a, 255.0f));
        return;
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444:
    {
        const NibbleChannelLayout* layout = FindNibbleChannelLayout(format);
        unsigned word = 0;
        // Rounded to the nearest of 16 steps: 0.5 becomes 8.
        for (int i = 0; i < 4; ++i)
            word |= unsigned(ImageAccessQuantize(color[i], 15.0f)) << layout->shiftOf[i];
        ImageAccessStoreWord(pixel, static_cast<uint16_t>(word));
        return;
    }
    case kTexFormatRGB565:
        ImageAccessStoreWord(pixel, static_cast<uint16_t>((ImageAccessQuantize(color.r, 31.0f) << 11) |
                                                          (ImageAccessQuantize(color.g, 63.0f) << 5) |
                                                          ImageAccessQuantize(color.b, 31.0f)));
        return;
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
    case kTexFormatABGR32:
    {
        uint8_t rgba[4];
        // Only the quantizing happens here; WritePixelFromRGBA32 puts the bytes in the format's
        // order and drops channels it lacks.
        for (int i = 0; i < 4; ++i)
            rgba[i] = static_cast<uint8_t>(ImageAccessQuantize(color[i], 255.0f));
        WritePixelFromRGBA32(pixel, rgba, format);
        return;
    }
    case kTexFormatARGBFloat:
    {
        const float stored[4] = {color.a, color.r, color.g, color.b};
        ImageAccessStoreFloats(pixel, stored, 4);
        return;
    }
    default:
        break;
    }
    const int channels = ImageAccessFloatChannels(format);
    if (channels == 0)
    {
        ErrorString(kImageAccessWriteFormatMessage);
        return;
    }
    // Half and float channels are not clamped here, so values above 1 or below 0 are passed on as
    // they are, unlike in the integer formats above.
    for (int i = 0; i < channels; ++i)
    {
        if (IsHalfTextureFormat(format))
            ImageAccessStoreWord(pixel + i * 2, FloatToHalf(color[i]));
        else
            ImageAccessStoreFloats(pixel + i * 4, &color[i], 1);
    }
}

void SetImagePixel(const ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& color)
{
    if (image.GetImageData() == nullptr)
        return;
    // After both adjustments the position lies inside any image that is not empty, so the address
    // below needs no further test.
    x = AdjustImageCoordinate(x, image.GetWidth(), wrapMode);
    y = AdjustImageCoordinate(y, image.GetHeight(), wrapMode);
    uint8_t* pixel =
        image.GetRowPtr(y) + static_cast<size_t>(x) * GetBytesFromTextureFormat(image.GetFormat());
    WritePixelFromColor(pixel, color, image.GetFormat());
}

ColorRGBAf GetImagePixel(const uint8_t* data, int width, int height, int format, int wrapMode, int x, int y)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    // White is the answer whenever no pixel can be read: missing data, an empty image or an
    // unsupported format. Only the last is logged.
    if (data == nullptr || width < 1 || height < 1)
        return white;
    x = AdjustImageCoordinate(x, width, wrapMode);
    y = AdjustImageCoordinate(y, height, wrapMode);
    if (IsImageAccessDXTFormat(format))
    {
        // Decodes the single 4 x 4 block that holds the pixel, hence the remainders by 4 below.
        // This is repeated on each call, so reading a rectangle at once costs less than reading
        // its pixels one by one.
        int originX = 0, originY = 0, areaWidth = 0;
        const std::vector<uint8_t> area =
            DecompressImageAccessArea(data, width, height, format, x, y, 1, 1, originX, originY, areaWidth);
        return ImageAccessColorFromBytes(
            area.data() + (static_cast<size_t>(y % 4) * areaWidth + static_cast<size_t>(x % 4)) * 4);
    }
    // Compressed formats without a decoder here, and plain formats without a reader.
    if (IsCompressedTextureFormat(format) || !IsPixelReadFormat(format))
    {
        ErrorString(kImageAccessReadFormatMessage);
        return white;
    }
    ColorRGBAf color = white;
    ReadPixelToColor(ImageAccessPixelAddress(data, width, format, x, y), format, color);
    return color;
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, int format, int wrapMode,
                                 float u, float v)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (data == nullptr || width < 1 || height < 1)
        return white;
    // No half-pixel offset is applied: with width 4, u = 0.5 lands exactly on pixel 2 with no
    // share of pixel 3.
    const float fx = width * u, fy = height * v;
    // Rounding down, not toward zero, keeps the fractions in 0..1 for negative coordinates: -0.25
    // gives pixel -1 with weight 0.75 for pixel 0.
    const float floorX = std::floor(fx), floorY = std::floor(fy);
    const float tx = fx - floorX, ty = fy - floorY;
    // Coordinates far outside any image are brought into range before the integer
    // conversion; the wrap adjustment then moves them inside.
    const float kLimit = 1073741824.0f;
    // The comparison of floorX with itself catches NaN, which goes to the lower limit. The limit
    // also leaves room for the + 1 of the neighbouring tap.
    const int ix = static_cast<int>(
        floorX > kLimit ? kLimit : (floorX < -kLimit || floorX != floorX ? -kLimit : floorX));
    const int iy = static_cast<int>(
        floorY > kLimit ? kLimit : (floorY < -kLimit || floorY != floorY ? -kLimit : floorY));
    ColorRGBAf taps[4];
    // Upper pair first, then the lower pair, the same order in which a 2 x 2 rectangle read fills
    // taps.
    const int tapX[4] = {ix, ix + 1, ix, ix + 1};
    const int tapY[4] = {iy, iy, iy + 1, iy + 1};
    if (IsImageAccessDXTFormat(format))
    {
        // When all four taps are inside, one rectangle read decodes the blocks they share just
        // once. At a border each tap is fetched alone, because wrapping may send it to the
        // opposite side.
        if (ix >= 0 && iy >= 0 && ix + 1 < width && iy + 1 < height)
            GetImagePixels(data, width, height, format, ix, iy, 2, 2, taps);
        else
            for (int i = 0; i < 4; ++i)
                taps[i] = GetImagePixel(data, width, height, format, wrapMode, tapX[i], tapY[i]);
    }
    else if (IsCompressedTextureFormat(format) || !IsPixelReadFormat(format))
    {
        ErrorString(kImageAccessReadFormatMessage);
        return white;
    }
    else
    {
        for (int i = 0; i < 4; ++i)
        {
            taps[i] = white;
            const int x = AdjustImageCoordinate(tapX[i], width, wrapMode);
            const int y = AdjustImageCoordinate(tapY[i], height, wrapMode);
            ReadPixelToColor(ImageAccessPixelAddress(data, width, format, x, y), format, taps[i]);
        }
    }
    ColorRGBAf result;
    // Blends along x within each row, then along y. With tx = 0.25 and ty = 0.5 the taps weigh
    // 0.375, 0.125, 0.375 and 0.125.
    for (int c = 0; c < 4; ++c)
        result[c] = (taps[0][c] * (1.0f - tx) + taps[1][c] * tx) * (1.0f - ty) +
                    (taps[2][c] * (1.0f - tx) + taps[3][c] * tx) * ty;
    return result;
}

bool SetImagePixels(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth,
                    int blockHeight, int colorCount, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format) || IsCrunchedTextureFormat(format))
    {
        ErrorString(kImageAccessWriteFormatMessage);
        return false;
    }
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Multiplied in 64 bits: 65536 x 65536 is refused by the next test instead of wrapping to 0.
    // More colours than needed are accepted and the surplus is ignored.
    const uint64_t count = static_cast<uint64_t>(blockWidth) * static_cast<uint64_t>(blockHeight);
    if (count > 0xFFFFFFFFu || colorCount < 0 || static_cast<uint64_t>(colorCount) < count ||
        colors == nullptr)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    const int64_t right = static_cast<int64_t>(x) + blockWidth;
    const int64_t bottom = static_cast<int64_t>(y) + blockHeight;
    if (x < 0 || y < 0 || right < 0 || bottom < 0 || right > width || bottom > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    // The formats a rectangle can be written in are not those it can be read in: BGRA32 is refused
    // here, while the one- and two-channel floats are allowed. Every refusal comes before the
    // first write, so a false result means the data is unchanged.
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
        break;
    default:
        ErrorString(kImageAccessWriteFormatMessage);
        return false;
    }
    if (data == nullptr)
        return false;
    const int bytes = GetBytesFromTextureFormat(format);
    for (int row = 0; row < blockHeight; ++row)
    {
        // The address helper takes and returns const data; the cast only restores the write access
        // that data already has here.
        uint8_t* pixel = const_cast<uint8_t*>(ImageAccessPixelAddress(data, width, format, x, y + row));
        for (int column = 0; column < blockWidth; ++column, pixel += bytes)
            WritePixelFromColor(pixel, *colors++, format);
    }
    return true;
}

bool GetImagePixels(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBAf* colors)
{
    return GetImagePixelsAs(data, width, height, format, x, y, blockWidth, blockHeight, colors);
}

// Float and half formats are clamped to 0..1 and rounded to bytes on this path, so values above 1
// survive only in GetImagePixels.
bool GetImagePixels32(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth,
                      int blockHeight, ColorRGBA32* colors)
{
    return GetImagePixelsAs(data, width, height, format, x, y, blockWidth, blockHeight, colors);
}
