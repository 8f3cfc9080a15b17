/*
 * Converts pixels between byte-channel, float and half images and does the row work of the
 * bilinear float scaler. The format descriptors are turned into one slot per R, G, B and A. Float
 * and half pairs go through a table of row functions: SelectFloatRowConverter picks one,
 * ConvertFloatRow runs it, and each pixel passes through four floats on the way. Byte images take
 * a separate whole-image path, in either direction. On both paths a channel that the source lacks
 * reads as one.
 */
#include "Runtime/Textures/BlitterFloat.h"

#include "Runtime/Foundation/Math/HalfFloat.h"
#include "Runtime/Foundation/Memory/MemLabels.h"

#include <cstring>

namespace
{
// 1/255 as a float. 255 times it rounds to exactly 1.0f, so a full byte becomes a full one.
constexpr float kByteToFloat = 0.003921568859368563f;

// Slot of each of R, G, B, A in a float/half pixel (-1: absent).
void FloatSlots(int format, int slots[4])
{
    const BlitterFormat& desc = GetBlitterFormatDescriptor(format);
    // The mask test tells an absent channel from one in slot 0. For float and half formats highBit
    // is used directly as the channel index, not as a bit position.
    for (int c = 0; c < 4; ++c)
        slots[c] = desc.masks[c] != 0 ? desc.highBit[c] : -1;
}

// Byte of each of R, G, B, A in a byte-channel pixel (-1: absent).
void ByteSlots(int format, int slots[4])
{
    const BlitterFormat& desc = GetBlitterFormatDescriptor(format);
    // Here highBit is a bit number, so dividing by 8 gives the byte: bit 23 lies in byte 2. This
    // only fits formats whose channels are whole bytes.
    for (int c = 0; c < 4; ++c)
        slots[c] = desc.masks[c] != 0 ? desc.highBit[c] / 8 : -1;
}

// Clamped to [0, 1]; NaN gives 0.
uint8_t FloatToByte(float value)
{
    // The negated test also catches NaN, for which `value <= 0` would be false; NaN must not reach
    // the integer cast below, where the result would be undefined.
    if (!(value > 0.0f))
        return 0;
    if (value > 1.0f)
        value = 1.0f;
    // Adding 0.5 before the truncating cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and
    // 1.0 gives 255.
    return uint8_t(unsigned(double(value) * 255.0 + 0.5));
}

// Widens one pixel to four floats. The memcpy reads mean that the pixel needs no alignment, and
// values outside 0 to 1 pass through unclamped.
void DecodePixel(int format, const uint8_t* pixel, float rgba[4])
{
    int slots[4];
    FloatSlots(format, slots);
    const bool half = IsHalfPixelFormat(format);
    for (int c = 0; c < 4; ++c)
    {
        if (slots[c] < 0)
        {
            rgba[c] = 1.0f; // channels the source lacks
            continue;
        }
        if (half)
        {
            uint16_t h;
            std::memcpy(&h, pixel + slots[c] * 2, 2);
            rgba[c] = GetHalfToFloatTable()[h];
        }
        else
            std::memcpy(&rgba[c], pixel + slots[c] * 4, 4);
    }
}

// Mirror of DecodePixel: writes only the channels that the format has and drops the others.
void EncodePixel(int format, const float rgba[4], uint8_t* pixel)
{
    int slots[4];
    FloatSlots(format, slots);
    const bool half = IsHalfPixelFormat(format);
    for (int c = 0; c < 4; ++c)
    {
        if (slots[c] < 0)
            continue;
        if (half)
        {
            const uint16_t h = FloatToHalf(rgba[c]);
            std::memcpy(pixel + slots[c] * 2, &h, 2);
        }
        else
            std::memcpy(pixel + slots[c] * 4, &rgba[c], 4);
    }
}

template <int kSource, int kDestination>
void ConvertRow(const uint8_t* source, uint8_t* destination, int count)
{
    // Both rows are taken as tightly packed pixels, unlike the byte conversions below, which
    // derive the float step from rowBytes.
    const int sourceBytes = GetBlitterBytesPerPixel(kSource),
              destinationBytes = GetBlitterBytesPerPixel(kDestination);
    for (int i = 0; i < count; ++i)
    {
        float rgba[4];
        DecodePixel(kSource, source + size_t(i) * sourceBytes, rgba);
        EncodePixel(kDestination, rgba, destination + size_t(i) * destinationBytes);
    }
}

// Row = source format, column = destination format, both from 16 to 23; the diagonal is empty.
template <int kSource> struct ConverterRow
{
    // The last branch takes whatever is not 16 to 22, so the argument must already be in range.
    static constexpr FloatRowConvertFunction Cell(int destination)
    {
        return destination == 16   ? &ConvertRow<kSource, 16>
               : destination == 17 ? &ConvertRow<kSource, 17>
               : destination == 18 ? &ConvertRow<kSource, 18>
               : destination == 19 ? &ConvertRow<kSource, 19>
               : destination == 20 ? &ConvertRow<kSource, 20>
               : destination == 21 ? &ConvertRow<kSource, 21>
               : destination == 22 ? &ConvertRow<kSource, 22>
                                   : &ConvertRow<kSource, 23>;
    }
};

// Indexed as cells[source - 16][destination - 16], which holds only while the float and half
// format ids stay consecutive.
struct FloatRowConverterTable
{
    FloatRowConvertFunction cells[8][8] = {};
    FloatRowConverterTable()
    {
        for (int d = 0; d < 8; ++d)
        {
            cells[0][d] = ConverterRow<16>::Cell(16 + d);
            cells[1][d] = ConverterRow<17>::Cell(16 + d);
            cells[2][d] = ConverterRow<18>::Cell(16 + d);
            cells[3][d] = ConverterRow<19>::Cell(16 + d);
            cells[4][d] = ConverterRow<20>::Cell(16 + d);
            cells[5][d] = ConverterRow<21>::Cell(16 + d);
            cells[6][d] = ConverterRow<22>::Cell(16 + d);
            cells[7][d] = ConverterRow<23>::Cell(16 + d);
        }
        // A format paired with itself gets null, which makes HasDirectFloatConverter answer false
        // for it.
        for (int i = 0; i < 8; ++i)
            cells[i][i] = nullptr;
    }
};

const FloatRowConverterTable& ConverterTable()
{
    // Built on the first call and kept; the language makes the initialisation of a local static
    // thread-safe.
    static const FloatRowConverterTable table;
    return table;
}

bool IsFloatOrHalf(int format)
{
    return format >= kBlitterRFloat && format <= kBlitterRGBAHalf;
}

// Step of the float/half image within a row: row bytes / width, down to a multiple of the
// channel size.
size_t FloatPixelStep(const BlitterImage& image, int channelBytes)
{
    if (image.width <= 0)
        return 0;
    // With 40 row bytes, 3 pixels and 4-byte channels, 40 / 3 = 13 is cut to 12, so that a pixel
    // starts on a whole channel.
    const size_t step = size_t(image.rowBytes) / size_t(image.width);
    return step / size_t(channelBytes) * size_t(channelBytes);
}

// The source comes first here but the destination comes first in FloatOrHalfToBytes. Both have the
// same type, so the compiler does not catch a swap.
void BytesToFloatOrHalf(const BlitterImage& source, const BlitterImage& destination, bool half)
{
    int sourceSlots[4], destinationSlots[4];
    ByteSlots(source.format, sourceSlots);
    FloatSlots(destination.format, destinationSlots);
    const size_t sourceStep = size_t(GetBlitterBytesPerPixel(source.format));
    const size_t destinationStep = FloatPixelStep(destination, half ? 2 : 4);
    for (int y = 0; y < destination.height; ++y)
    {
        const uint8_t* in = source.data + size_t(y) * size_t(source.rowBytes);
        uint8_t* out = destination.data + size_t(y) * size_t(destination.rowBytes);
        for (int x = 0; x < destination.width; ++x, in += sourceStep, out += destinationStep)
        {
            for (int c = 0; c < 4; ++c)
            {
                if (destinationSlots[c] < 0)
                    continue;
                // A missing source channel counts as 255 and so becomes 1.0; a byte of 128 becomes
                // about 0.502.
                const uint8_t byte = sourceSlots[c] >= 0 ? in[sourceSlots[c]] : 255;
                const float value = float(byte) * kByteToFloat;
                if (half)
                {
                    const uint16_t h = FloatToHalf(value);
                    std::memcpy(out + destinationSlots[c] * 2, &h, 2);
                }
                else
                    std::memcpy(out + destinationSlots[c] * 4, &value, 4);
            }
        }
    }
}

void FloatOrHalfToBytes(const BlitterImage& destination, const BlitterImage& source, bool half)
{
    int sourceSlots[4], destinationSlots[4];
    FloatSlots(source.format, sourceSlots);
    ByteSlots(destination.format, destinationSlots);
    const size_t sourceStep = FloatPixelStep(source, half ? 2 : 4);
    const size_t destinationStep = size_t(GetBlitterBytesPerPixel(destination.format));
    const float* halfTable = GetHalfToFloatTable();
    for (int y = 0; y < destination.height; ++y)
    {
        const uint8_t* in = source.data + size_t(y) * size_t(source.rowBytes);
        uint8_t* out = destination.data + size_t(y) * size_t(destination.rowBytes);
        for (int x = 0; x < destination.width; ++x, in += sourceStep, out += destinationStep)
        {
            for (int c = 0; c < 4; ++c)
            {
                if (destinationSlots[c] < 0)
                    continue;
                // Stays 255 when the source has no such channel, so a source without alpha comes
                // out opaque.
                uint8_t byte = 255;
                if (sourceSlots[c] >= 0)
                {
                    float value;
                    if (half)
                    {
                        uint16_t h;
                        std::memcpy(&h, in + sourceSlots[c] * 2, 2);
                        // The table is indexed by the raw 16 bits of the half.
                        value = halfTable[h];
                    }
                    else
                        std::memcpy(&value, in + sourceSlots[c] * 4, 4);
                    byte = FloatToByte(value);
                }
                out[destinationSlots[c]] = byte;
            }
        }
    }
}
} // namespace

// Overwrites data without releasing it, so an image that already owns storage needs Free first.
// For 4 x 2 pixels of 16 bytes it asks for 16 + 128 = 144 bytes; a zero or negative side leaves
// just the one extra pixel.
void BlitterImage::Allocate(int inWidth, int inHeight, int inFormat)
{
    width = inWidth;
    height = inHeight;
    format = inFormat;
    const int bytes = GetBlitterBytesPerPixel(inFormat);
    rowBytes = inWidth * bytes;
    // In 64 bits: a large image must not wrap to a small allocation.
    const uint64_t size = uint64_t(bytes) + uint64_t(inWidth > 0 ? inWidth : 0) *
                                                uint64_t(inHeight > 0 ? inHeight : 0) * uint64_t(bytes);
    data = static_cast<uint8_t*>(
        malloc_internal(size_t(size), 16, kMemNewDelete, kAllocateOptionNone, __FILE__, __LINE__));
}

void BlitterImage::Free()
{
    // Uses the same label as Allocate, so call this only when data came from there. The size and
    // format fields keep their values.
    free_alloc_internal(data, kMemNewDelete);
    data = nullptr;
}

bool IsFloatPixelFormat(int format)
{
    return format >= kBlitterRFloat && format <= kBlitterARGBFloat;
}

bool IsHalfPixelFormat(int format)
{
    return format >= kBlitterRHalf && format <= kBlitterRGBAHalf;
}

bool HasDirectFloatConverter(int sourceFormat, int destinationFormat)
{
    // Must come before the lookup: other ids would index outside the 8 x 8 cells.
    if (!IsFloatOrHalf(sourceFormat) || !IsFloatOrHalf(destinationFormat))
        return false;
    return ConverterTable().cells[sourceFormat - kBlitterRFloat][destinationFormat - kBlitterRFloat] !=
           nullptr;
}

void SelectFloatRowConverter(FloatRowConverter& converter, int sourceFormat, int destinationFormat)
{
    // Drops any earlier choice, so that after an unsupported pair ConvertFloatRow writes nothing.
    converter = FloatRowConverter();
    if (HasDirectFloatConverter(sourceFormat, destinationFormat))
        converter.first =
            ConverterTable().cells[sourceFormat - kBlitterRFloat][destinationFormat - kBlitterRFloat];
}

void ConvertFloatRow(const FloatRowConverter& converter, const uint8_t* source, uint8_t* destination,
                     int count)
{
    if (converter.first != nullptr)
        converter.first(source, destination, count);
}

void BlendFloatRows(const FloatRowBlend& blend)
{
    uint32_t x = blend.x;
    const int last = blend.sourceWidth - 1;
    for (int i = 0; i < blend.count; ++i, x += blend.step)
    {
        // The high 16 bits pick the left pixel and the low 16 are the fraction: x = 0x18000 gives
        // s = 1 and f = 0.5.
        int s = int(x >> 16);
        if (last >= 0 && s > last)
            s = last;
        // At the right edge both neighbours are the last pixel, so nothing past the row is read. A
        // sourceWidth of 0 turns this limit off, and pixel s + 1 must then be readable.
        const int s1 = last >= 0 && s + 1 > last ? last : s + 1;
        const float f = float(x & 0xFFFF) / 65536.0f;
        for (int c = 0; c < 4; ++c)
        {
            const float top = blend.upper[s1 * 4 + c] * f + blend.upper[s * 4 + c] * (1.0f - f);
            const float bottom = blend.lower[s1 * 4 + c] * f + blend.lower[s * 4 + c] * (1.0f - f);
            // With w = 0.25 the result is a quarter of the lower row and three quarters of the
            // upper.
            blend.output[i * 4 + c] = bottom * blend.w + top * (1.0f - blend.w);
        }
    }
}

void ConvertBytesToFloat(const BlitterImage& source, const BlitterImage& destination)
{
    BytesToFloatOrHalf(source, destination, false);
}

void ConvertBytesToHalf(const BlitterImage& source, const BlitterImage& destination)
{
    BytesToFloatOrHalf(source, destination, true);
}

void ConvertHalfToBytes(const BlitterImage& destination, const BlitterImage& source)
{
    FloatOrHalfToBytes(destination, source, true);
}

void ConvertFloatToBytes(const BlitterImage& destination, const BlitterImage& source)
{
    FloatOrHalfToBytes(destination, source, false);
}
