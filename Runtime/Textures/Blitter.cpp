/*
 * Copies, converts, scales, clears and flips images in memory. Blit is the hub: equal formats that
 * need no scaling are copied row by row, pairs with a float or half side go to BlitFloat, integer
 * pairs without scaling through a BlitterRowConverter, and the rest to ScaleInteger. Integer
 * conversions meet in 32-bit BGRA, so a format needs one decoder and one encoder rather than a
 * routine per pair. A table of channel masks, built on first use and read-only afterwards, drives
 * the generic code. A pair that cannot be handled leaves the destination unwritten.
 */
#include "Runtime/Textures/Blitter.h"
#include "Runtime/Textures/BlitterFloat.h"

#include "Runtime/Foundation/Log/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Kind flags for the top bits of formatWord, whose low bits hold the bits per pixel. They sit high
// enough that (formatWord >> 3) & 0x1FFF drops them and leaves the bytes per pixel, for example 16
// for a 128-bit format.
constexpr uint32_t kBlitterInteger = 0x80000000u;
constexpr uint32_t kBlitterHalf = 0x40000000u;
constexpr uint32_t kBlitterFloat = 0x20000000u;
constexpr uint32_t kBlitterMasks = 0x10000000u;
constexpr uint32_t kBlitterSingle = 0x08000000u;

// Channel layouts indexed by format id. Ids that the constructor does not set keep all zeros, so
// they report 0 bytes per pixel, which is how Blit and the other entry points recognise a format
// they cannot handle.
struct BlitterFormatTable
{
    BlitterFormat entries[kBlitterFormatCount] = {};

    // Derives each channel's width and top bit from its mask, which must be one unbroken run of
    // bits. The RGB565 green mask 0x07E0 covers bits 5 to 10, so low is 5, high is 10, bits
    // becomes 6 and highBit 10.
    void Set(int id, uint32_t bitsPerPixel, uint32_t kind, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        BlitterFormat& entry = entries[id];
        entry.formatWord = bitsPerPixel | kind;
        const uint32_t masks[4] = {r, g, b, a};
        for (int c = 0; c < 4; ++c)
        {
            entry.masks[c] = masks[c];
            // An absent channel keeps bits and highBit at 0. The two searches below would never
            // find a set bit in a zero mask.
            if (masks[c] == 0)
                continue;
            int low = 0, high = 31;
            while (((masks[c] >> low) & 1u) == 0)
                ++low;
            while (((masks[c] >> high) & 1u) == 0)
                --high;
            entry.bits[c] = uint8_t(high - low + 1);
            entry.highBit[c] = uint8_t(high);
        }
    }

    BlitterFormatTable()
    {
        const uint32_t intMasks = kBlitterInteger | kBlitterMasks;
        Set(kBlitterA8, 8, intMasks | kBlitterSingle, 0, 0, 0, 0xFF);
        // Luminance is stored under the blue slot alone, so mask-driven code would treat it as
        // plain blue. That is why decoding, encoding and Clear each have a separate case for this
        // format.
        Set(kBlitterL8, 8, intMasks | kBlitterSingle, 0, 0, 0xFF, 0);
        Set(kBlitterRGB332, 8, intMasks, 0xE0, 0x1C, 0x03, 0);
        Set(kBlitterRGB565, 16, intMasks, 0xF800, 0x07E0, 0x001F, 0);
        Set(kBlitterBGR24, 24, intMasks, 0xFF0000, 0xFF00, 0xFF, 0);
        // Masks apply to the word that BlitterLoadPixel builds with the first byte lowest. Red
        // under 0xFF is therefore the first byte in memory, and in the 24-bit entry above, red
        // under 0xFF0000 is the third.
        Set(kBlitterRGB24, 24, intMasks, 0xFF, 0xFF00, 0xFF0000, 0);
        Set(kBlitterARGB1555, 16, intMasks, 0x7C00, 0x03E0, 0x001F, 0x8000);
        Set(kBlitterARGB4444, 16, intMasks, 0x0F00, 0x00F0, 0x000F, 0xF000);
        Set(kBlitterRGBA4444, 16, intMasks, 0xF000, 0x0F00, 0x00F0, 0x000F);
        Set(kBlitterBGRA32, 32, intMasks, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
        Set(kBlitterRGBA32, 32, intMasks, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
        Set(kBlitterARGB32, 32, intMasks, 0xFF00, 0xFF0000, 0xFF000000u, 0xFF);
        Set(kBlitterABGR32, 32, intMasks, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF);
        Set(kBlitterRG16, 16, intMasks, 0xFF, 0xFF00, 0, 0);
        Set(kBlitterPacked16, 16, intMasks, 0xFF00, 0xFF, 0, 0);
        // Float and half channels are named by their slot: mask 1 << slot.
        Set(kBlitterRFloat, 32, kBlitterFloat, 1, 0, 0, 0);
        Set(kBlitterRGFloat, 64, kBlitterFloat, 1, 2, 0, 0);
        Set(kBlitterRGBFloat, 96, kBlitterFloat, 1, 2, 4, 0);
        Set(kBlitterRGBAFloat, 128, kBlitterFloat, 1, 2, 4, 8);
        // Alpha comes first in memory here: it has mask 1, slot 0, and red, green and blue follow
        // in slots 1 to 3.
        Set(kBlitterARGBFloat, 128, kBlitterFloat, 2, 4, 8, 1);
        Set(kBlitterRHalf, 16, kBlitterHalf, 1, 0, 0, 0);
        Set(kBlitterRGHalf, 32, kBlitterHalf, 1, 2, 0, 0);
        Set(kBlitterRGBAHalf, 64, kBlitterHalf, 1, 2, 4, 8);
    }
};

const BlitterFormatTable& BlitterFormats()
{
    // Built on the first call, so the table is also ready for code that runs during static
    // initialisation, and the language guarantees that concurrent first calls construct it once.
    static const BlitterFormatTable table;
    return table;
}

bool IsBlitterFloatOrHalfId(int id)
{
    // Relies on the float and half ids being consecutive in the enum, from kBlitterRFloat to
    // kBlitterRGBAHalf. An integer format numbered between them would be taken for a float one.
    return id >= kBlitterRFloat && id <= kBlitterRGBAHalf;
}

// The integer formats that convert to and from 32-bit BGRA.
bool IsConvertibleIntegerId(int id)
{
    switch (id)
    {
    case kBlitterA8:
    case kBlitterL8:
    case kBlitterRGB565:
    case kBlitterBGR24:
    case kBlitterRGB24:
    case kBlitterARGB4444:
    case kBlitterRGBA4444:
    case kBlitterBGRA32:
    case kBlitterRGBA32:
    case kBlitterARGB32:
    case kBlitterABGR32:
        return true;
    // Formats such as RGB332, ARGB1555, RG16 and Packed16 end here. They can still be copied,
    // point-scaled within their own format, cleared and flipped, but not converted.
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Luminance and bit widening

struct BlitterLuminanceWeights
{
    // Precomputed products of each channel value and its weight, so the luminance of a pixel costs
    // three lookups and two additions.
    uint8_t r[256], g[256], b[256];
    BlitterLuminanceWeights()
    {
        // Single-precision weights multiplied in double precision, truncated.
        const double wr = double(0.299f), wg = double(0.587f), wb = double(0.114f);
        // Each product is truncated separately, so the sum can fall below the exact luminance.
        // White gives 76 + 149 + 29 = 254, not 255. The sum cannot exceed that, so it fits in a
        // byte.
        for (int i = 0; i < 256; ++i)
        {
            r[i] = uint8_t(int(i * wr));
            g[i] = uint8_t(int(i * wg));
            b[i] = uint8_t(int(i * wb));
        }
    }
};

const BlitterLuminanceWeights& BlitterLuminance()
{
    static const BlitterLuminanceWeights weights;
    return weights;
}

inline uint8_t BlitterLuminanceOf(const BlitterLuminanceWeights& w, uint8_t r, uint8_t g, uint8_t b)
{
    return uint8_t(w.r[r] + w.g[g] + w.b[b]);
}

// An n-bit channel value widened to 8 bits by replicating its bits.
inline uint8_t BlitterWiden(uint32_t value, int bits)
{
    // For wider channels the top 8 bits are kept.
    if (bits >= 8)
        return uint8_t(value >> (bits - 8));
    uint32_t result = 0;
    int filled = 0;
    // Repeats the value until at least 8 bits are filled, then drops the surplus low bits. The
    // 5-bit value 16 becomes 16 * 32 + 16 = 528 in 10 bits, and 528 >> 2 = 132; 31 becomes 255, so
    // full intensity stays full. A width of 0 would loop forever, so callers skip absent channels
    // first.
    while (filled < 8)
    {
        result = (result << bits) | value;
        filled += bits;
    }
    return uint8_t(result >> (filled - 8));
}

uint32_t BlitterLoadPixel(const uint8_t* p, int bytes)
{
    // Assembled byte by byte, so the result depends neither on the processor's byte order nor on
    // the alignment of p. Any count other than 1, 2 or 3 reads four bytes, so pixels wider than
    // that must not come here.
    switch (bytes)
    {
    case 1:
        return p[0];
    case 2:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    case 3:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    default:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
}

void BlitterStorePixel(uint8_t* p, int bytes, uint32_t value)
{
    // Writes the lowest byte first, mirroring BlitterLoadPixel, and touches exactly the given
    // number of bytes, so a 3-byte pixel does not spill into its neighbour.
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// ---------------------------------------------------------------------------------------
// Integer rows to and from 32-bit BGRA (bytes B, G, R, A)

// BGRA32 <-> RGBA32: bytes 0 and 2 of every pixel trade places, a word at a time.
__attribute__((optimize("tree-vectorize"))) void SwapRedAndBlueRow(const uint8_t* __restrict source,
                                                                   uint8_t* __restrict destination, int count)
{
    // The swap is its own inverse, so decoding and encoding share it. Both pointers are
    // __restrict: the rows must not overlap, and a row cannot be swapped in place.
    for (int i = 0; i < count * 4; i += 4)
    {
        destination[i + 0] = source[i + 2];
        destination[i + 1] = source[i + 1];
        destination[i + 2] = source[i + 0];
        destination[i + 3] = source[i + 3];
    }
}

void DecodeRowToBGRA(int id, const uint8_t* source, uint8_t* bgra, int count)
{
    // Expands one row to 4 bytes per pixel. The cases here are shortcuts or formats with a meaning
    // the masks do not express; the others fall through to the mask-driven loop, which needs a
    // valid format id.
    switch (id)
    {
    case kBlitterBGRA32:
        std::memcpy(bgra, source, size_t(count) * 4);
        return;
    case kBlitterA8:
        // Alpha-only pixels become black with the source alpha, so converting A8 to an opaque
        // colour format yields black.
        for (int i = 0; i < count; ++i, bgra += 4)
        {
            bgra[0] = bgra[1] = bgra[2] = 0;
            bgra[3] = source[i];
        }
        return;
    case kBlitterL8:
        // The grey value must go to all three colours. The generic loop would fill blue alone, as
        // that is the slot holding the mask.
        for (int i = 0; i < count; ++i, bgra += 4)
        {
            bgra[0] = bgra[1] = bgra[2] = source[i];
            bgra[3] = 255;
        }
        return;
    case kBlitterRGBA32:
        SwapRedAndBlueRow(source, bgra, count);
        return;
    default:
        break;
    }
    const BlitterFormat& format = BlitterFormats().entries[id];
    const int bytes = int((format.formatWord >> 3) & 0x1FFF);
    // Channel order of BGRA bytes: B, G, R, A = mask slots 2, 1, 0, 3.
    static const int kSlotOfByte[4] = {2, 1, 0, 3};
    for (int i = 0; i < count; ++i, bgra += 4, source += bytes)
    {
        const uint32_t pixel = BlitterLoadPixel(source, bytes);
        for (int byte = 0; byte < 4; ++byte)
        {
            const int slot = kSlotOfByte[byte];
            const uint32_t mask = format.masks[slot];
            if (mask == 0)
            {
                bgra[byte] = slot == 3 ? 255 : 0; // an absent alpha is opaque
                continue;
            }
            const int bits = format.bits[slot];
            // The lowest bit of the channel follows from its top bit and width. For RGB565 red, 15
            // - 5 + 1 = 11, so the masked value shifts down to 0..31 before widening.
            const int low = format.highBit[slot] - bits + 1;
            bgra[byte] = BlitterWiden((pixel & mask) >> low, bits);
        }
    }
}

void EncodeRowFromBGRA(int id, const uint8_t* bgra, uint8_t* destination, int count)
{
    // The inverse of DecodeRowToBGRA. It loses whatever the target cannot hold: A8 keeps alpha
    // alone, L8 keeps luminance alone, and formats without an alpha mask drop alpha.
    switch (id)
    {
    case kBlitterBGRA32:
        std::memcpy(destination, bgra, size_t(count) * 4);
        return;
    case kBlitterA8:
        for (int i = 0; i < count; ++i, bgra += 4)
            destination[i] = bgra[3];
        return;
    case kBlitterL8:
    {
        // The BGRA bytes are passed in reverse order below, because BlitterLuminanceOf takes red
        // first.
        const BlitterLuminanceWeights& weights = BlitterLuminance();
        for (int i = 0; i < count; ++i, bgra += 4)
            destination[i] = BlitterLuminanceOf(weights, bgra[2], bgra[1], bgra[0]);
        return;
    }
    case kBlitterRGBA32:
        SwapRedAndBlueRow(bgra, destination, count);
        return;
    default:
        break;
    }
    const BlitterFormat& format = BlitterFormats().entries[id];
    const int bytes = int((format.formatWord >> 3) & 0x1FFF);
    static const int kByteOfSlot[4] = {2, 1, 0, 3};
    for (int i = 0; i < count; ++i, bgra += 4, destination += bytes)
    {
        uint32_t pixel = 0;
        for (int slot = 0; slot < 4; ++slot)
        {
            const uint32_t mask = format.masks[slot];
            if (mask == 0)
                continue;
            // Convertible formats have channels of at most 8 bits, so the shift by 8 - bits cannot
            // go negative. Narrowing undoes BlitterWiden exactly: a 6-bit 63 widens to 255, and
            // 255 >> 2 is 63 again, so a trip through BGRA does not alter the stored channels.
            const int bits = format.bits[slot];
            const int low = format.highBit[slot] - bits + 1;
            // Narrowing keeps the top bits.
            pixel |= (uint32_t(bgra[kByteOfSlot[slot]]) >> (8 - bits)) << low;
        }
        BlitterStorePixel(destination, bytes, pixel);
    }
}

// A row converter between two integer formats, with a BGRA row for the two-step case.
class BlitterRowConverter
{
public:
    BlitterRowConverter(int from, int to) : m_From(from), m_To(to) {}
    // Must be checked before Convert, which does not test the pair itself. Equal ids pass even for
    // formats outside the convertible set, because they are merely copied.
    bool IsValid() const
    {
        return m_From == m_To || (IsConvertibleIntegerId(m_From) && IsConvertibleIntegerId(m_To));
    }
    void Convert(const uint8_t* source, uint8_t* destination, int count)
    {
        // This test comes first, so equal formats take a plain copy and never reach a decoder that
        // may not support them.
        if (m_From == m_To)
        {
            std::memcpy(destination, source, size_t(count) * size_t(GetBlitterBytesPerPixel(m_From)));
            return;
        }
        // When one side is already BGRA, a single step writes straight to the destination and the
        // intermediate row is not needed.
        if (m_From == kBlitterBGRA32)
        {
            EncodeRowFromBGRA(m_To, source, destination, count);
            return;
        }
        if (m_To == kBlitterBGRA32)
        {
            DecodeRowToBGRA(m_From, source, destination, count);
            return;
        }
        // Grows when a longer row arrives and is then reused, so converting an image with one
        // converter allocates once rather than per row. Since the buffer is a member, a converter
        // must not be shared between threads.
        if (m_temp.size() < size_t(count + 1) * 4)
            m_temp.resize(size_t(count + 1) * 4);
        DecodeRowToBGRA(m_From, source, m_temp.data(), count);
        EncodeRowFromBGRA(m_To, m_temp.data(), destination, count);
    }

private:
    int m_From, m_To;
    std::vector<uint8_t> m_temp;
};

// ---------------------------------------------------------------------------------------
// Integer samplers (16.16 fixed point)

void SamplePointRow(const uint8_t* row, int bytes, int sourceWidth, uint8_t* out, int count, uint32_t x,
                    uint32_t step)
{
    for (int i = 0; i < count; ++i, x += step, out += bytes)
    {
        // The upper 16 bits of x are the source column. The clamp keeps the read inside the row if
        // the position reaches the width.
        const int at = std::min(int(x >> 16), sourceWidth - 1);
        std::memcpy(out, row + size_t(at) * size_t(bytes), size_t(bytes));
    }
}

// Bilinear sampling of channels of `bits` bits held at the given shifts of a pixel word.
template <int kWeightBits>
void SampleBilinearChannels(const uint8_t* top, const uint8_t* bottom, int bytes, int sourceWidth,
                            uint8_t* out, int count, uint32_t x, uint32_t step, uint32_t fraction,
                            const uint32_t* masks, int channels)
{
    const uint32_t W = 1u << kWeightBits;
    // Reduces the 16-bit row fraction to kWeightBits bits. It must be below 65536 on entry,
    // otherwise v could exceed W and W - v would wrap; the caller masks it with 0xFFFF.
    const uint32_t v = fraction >> (16 - kWeightBits);
    for (int i = 0; i < count; ++i, x += step, out += bytes)
    {
        const int x0 = std::min(int(x >> 16), sourceWidth - 1);
        // At the right edge both columns are the last one, so the pixel blends with itself and
        // nothing past the row is read.
        const int x1 = std::min(x0 + 1, sourceWidth - 1);
        const uint32_t w = (x >> (16 - kWeightBits)) & (W - 1);
        const uint32_t p00 = BlitterLoadPixel(top + size_t(x0) * size_t(bytes), bytes);
        const uint32_t p01 = BlitterLoadPixel(top + size_t(x1) * size_t(bytes), bytes);
        const uint32_t p10 = BlitterLoadPixel(bottom + size_t(x0) * size_t(bytes), bytes);
        const uint32_t p11 = BlitterLoadPixel(bottom + size_t(x1) * size_t(bytes), bytes);
        uint32_t result = 0;
        for (int c = 0; c < channels; ++c)
        {
            const uint32_t mask = masks[c];
            // Finds the channel's shift. Each mask passed in must be non-zero, or the search would
            // not stop.
            int low = 0;
            while (((mask >> low) & 1u) == 0)
                ++low;
            const uint32_t a = (p00 & mask) >> low, b = (p01 & mask) >> low;
            const uint32_t d = (p10 & mask) >> low, e = (p11 & mask) >> low;
            // The two weights add up to W, so a blend stays between its inputs and cannot overflow
            // into the next channel. With 5 weight bits, values 10 and 20 at w = 16 give (10 * 16
            // + 20 * 16) >> 5 = 15. Each stage truncates.
            const uint32_t h0 = (a * (W - w) + b * w) >> kWeightBits;
            const uint32_t h1 = (d * (W - w) + e * w) >> kWeightBits;
            result |= (((h0 * (W - v) + h1 * v) >> kWeightBits) << low) & mask;
        }
        BlitterStorePixel(out, bytes, result);
    }
}

// Byte-channel formats (8-bit weights on every byte).
void SampleBilinearBytes(const uint8_t* top, const uint8_t* bottom, int bytes, int sourceWidth, uint8_t* out,
                         int count, uint32_t x, uint32_t step, uint32_t fraction)
{
    const uint32_t v = fraction >> 8;
    for (int i = 0; i < count; ++i, x += step, out += bytes)
    {
        const int x0 = std::min(int(x >> 16), sourceWidth - 1);
        const int x1 = std::min(x0 + 1, sourceWidth - 1);
        // The weight runs from 0 to 255 out of 256. At 0 the left pixel passes through unchanged;
        // the right one gets full weight once x moves on to its column.
        const uint32_t w = (x >> 8) & 0xFF;
        const uint8_t* a = top + size_t(x0) * size_t(bytes);
        const uint8_t* b = top + size_t(x1) * size_t(bytes);
        const uint8_t* d = bottom + size_t(x0) * size_t(bytes);
        const uint8_t* e = bottom + size_t(x1) * size_t(bytes);
        for (int c = 0; c < bytes; ++c)
        {
            // Blends along each row first and then between the rows. Bytes are treated alike
            // whatever channel they hold, so the order of red, green, blue and alpha does not
            // matter.
            const uint32_t h0 = (a[c] * (256 - w) + b[c] * w) >> 8;
            const uint32_t h1 = (d[c] * (256 - w) + e[c] * w) >> 8;
            out[c] = uint8_t((h0 * (256 - v) + h1 * v) >> 8);
        }
    }
}

bool HasBilinearSampler(int id)
{
    // Holds the same formats as IsConvertibleIntegerId. ChooseWorkingFormat uses it to decide when
    // bilinear scaling has to fall back to BGRA.
    switch (id)
    {
    case kBlitterA8:
    case kBlitterL8:
    case kBlitterRGB565:
    case kBlitterBGR24:
    case kBlitterRGB24:
    case kBlitterARGB4444:
    case kBlitterRGBA4444:
    case kBlitterBGRA32:
    case kBlitterRGBA32:
    case kBlitterARGB32:
    case kBlitterABGR32:
        return true;
    default:
        return false;
    }
}

void SampleBilinearRow(int id, const uint8_t* top, const uint8_t* bottom, int sourceWidth, uint8_t* out,
                       int count, uint32_t x, uint32_t step, uint32_t fraction)
{
    const BlitterFormat& format = BlitterFormats().entries[id];
    const int bytes = GetBlitterBytesPerPixel(id);
    // Three channels are passed, because RGB565 has a zero alpha mask and the shift search needs a
    // set bit. The 4-bit formats below have four real channels, and the remaining ones consist of
    // whole bytes.
    if (id == kBlitterRGB565)
        SampleBilinearChannels<5>(top, bottom, bytes, sourceWidth, out, count, x, step, fraction,
                                  format.masks, 3);
    else if (id == kBlitterARGB4444 || id == kBlitterRGBA4444)
        SampleBilinearChannels<4>(top, bottom, bytes, sourceWidth, out, count, x, step, fraction,
                                  format.masks, 4);
    else
        SampleBilinearBytes(top, bottom, bytes, sourceWidth, out, count, x, step, fraction);
}

// Start and step of one axis in 16.16 fixed point.
void BlitterScaleSteps(int mode, int source, int destination, uint32_t& start, uint32_t& step)
{
    if (mode == Blitter::kBlitPoint)
    {
        // Computed in 64 bits, as a size of 65536 or more shifted by 16 would not fit in 32.
        // Starting half a step in samples the middle of each span: 2 to 4 pixels gives step 0.5
        // and positions 0.25, 0.75, 1.25 and 1.75, so columns 0, 0, 1, 1.
        step = uint32_t((uint64_t(source) << 16) / uint64_t(destination));
        start = step / 2;
    }
    else if (destination < source)
    {
        step = uint32_t((uint64_t(source) << 16) / uint64_t(destination));
        // Subtracting half a pixel turns the centre of the span into a blend position. From 4 to 2
        // pixels, the step is 2.0 and the start 0.5, so the outputs average columns 0 with 1 and 2
        // with 3. The step is at least 1.0 in this branch, so the start cannot go below zero.
        start = step / 2 - 32768;
    }
    else
    {
        // Enlarging pins the first output to the first source pixel and spreads the rest up to the
        // last one. From 2 to 4 pixels the step is 65536 / 3 = 21845, about a third of a pixel. An
        // axis of unchanged size gets exactly 1.0 and passes through unblended. A destination of 1
        // divides by 1 instead of 0.
        step = uint32_t(((uint64_t(source) << 16) - 65536) / uint64_t(destination > 1 ? destination - 1 : 1));
        start = 0;
    }
}

// Picks the format in which rows are sampled, aiming to use one of the two given formats so that
// at least one conversion becomes a copy.
int ChooseWorkingFormat(int mode, int from, int to, bool destinationNarrower)
{
    if (from == to)
        return mode == Blitter::kBlitPoint || HasBilinearSampler(from) ? from : kBlitterBGRA32;
    // Point sampling of different formats samples the narrower side's rows in its format.
    if (mode == Blitter::kBlitPoint)
        return destinationNarrower ? to : from;
    static const int kPreference[] = {10, 11, 12, 13, 5, 6, 4, 8, 9, 1, 2};
    // The earliest entry that matches either side wins, so swapping source and destination gives
    // the same working format. If neither side is listed, BGRA is used.
    for (int candidate : kPreference)
        if (candidate == from || candidate == to)
            return HasBilinearSampler(candidate) ? candidate : kBlitterBGRA32;
    return kBlitterBGRA32;
}

void ScaleInteger(const BlitterImage& destination, const BlitterImage& source, int mode)
{
    // The flow for each output row is: source rows to the working format, sampling across and
    // down, then conversion to the destination format.
    const int working =
        ChooseWorkingFormat(mode, source.format, destination.format, destination.width < source.width);
    BlitterRowConverter toWorking(source.format, working);
    BlitterRowConverter toDestination(working, destination.format);
    // Both halves must be possible before anything is written. An unsupported pair therefore
    // leaves the destination as it was.
    if (!toWorking.IsValid() || !toDestination.IsValid())
        return;
    const int bytes = GetBlitterBytesPerPixel(working);
    // One size serves both uses: the cached rows hold source.width pixels and the sampled row
    // holds destination.width, so the larger width counts.
    const size_t rowSize = size_t(bytes) * size_t(std::max(source.width, destination.width) + 1);
    std::vector<uint8_t> rows[2] = {std::vector<uint8_t>(rowSize), std::vector<uint8_t>(rowSize)};
    // Left empty when the working format is already the destination's. The loop reads that
    // emptiness as a signal to sample straight into the destination row.
    std::vector<uint8_t> sampled(working != destination.format ? rowSize : 0);

    uint32_t xStart, xStep, y, yStep;
    BlitterScaleSteps(mode, source.width, destination.width, xStart, xStep);
    BlitterScaleSteps(mode, source.height, destination.height, y, yStep);
    // Source row currently held in each slot. No row has the number -1, so the first lookup is
    // bound to load.
    int cached[2] = {-1, -1};
    auto load = [&](int slot, int row)
    {
        toWorking.Convert(source.data + size_t(row) * size_t(source.rowBytes), rows[slot].data(),
                          source.width);
        cached[slot] = row;
    };
    for (int dy = 0; dy < destination.height; ++dy, y += yStep)
    {
        const int y0 = std::min(int(y >> 16), source.height - 1);
        const int y1 = y0 + 1 < source.height ? y0 + 1 : y0;
        if (cached[0] != y0)
        {
            // Moving down by one source row makes the old lower row the new upper one. Swapping
            // the buffers reuses it, so going from rows 0 and 1 to rows 1 and 2 converts row 2
            // alone. The cached numbers must be swapped along with the rows.
            if (cached[1] == y0)
            {
                std::swap(rows[0], rows[1]);
                std::swap(cached[0], cached[1]);
            }
            else
                load(0, y0);
        }
        // Point sampling reads slot 0 alone, so the second row is not converted for it. On the
        // last source row y1 equals y0, and the blend is between two copies of that row.
        if (mode == Blitter::kBlitBilinear && cached[1] != y1)
            load(1, y1);
        uint8_t* out = destination.data + size_t(dy) * size_t(destination.rowBytes);
        uint8_t* target = sampled.empty() ? out : sampled.data();
        if (mode == Blitter::kBlitPoint)
            SamplePointRow(rows[0].data(), bytes, source.width, target, destination.width, xStart, xStep);
        else
            SampleBilinearRow(working, rows[0].data(), rows[1].data(), source.width, target,
                              destination.width, xStart, xStep, y & 0xFFFF);
        if (!sampled.empty())
            toDestination.Convert(sampled.data(), out, destination.width);
    }
}

// ---------------------------------------------------------------------------------------
// Float and half images (the conversions are in BlitterFloat.cpp)

// One row of an image as an image of its own (the pixel step inside a float row is row
// bytes / width, so the view's row bytes are exactly its width).
BlitterImage BlitterRowView(const BlitterImage& image, int y, int width)
{
    // The view points into the image's own pixels. Writing through it changes the image, and it
    // must not be freed.
    BlitterImage row;
    row.width = width;
    row.height = 1;
    row.format = image.format;
    row.rowBytes = width * GetBlitterBytesPerPixel(image.format);
    row.data = image.data + size_t(y) * size_t(image.rowBytes);
    return row;
}

void ConvertFloatImage(const BlitterImage& destination, const BlitterImage& source)
{
    if (!IsBlitterFloatOrHalfId(source.format) && !IsConvertibleIntegerId(source.format))
        return;
    if (!IsBlitterFloatOrHalfId(destination.format) && !IsConvertibleIntegerId(destination.format))
        return;
    // Does not scale: when the sizes differ, the common top-left area is converted and the rest of
    // the destination is left alone.
    const int width = std::min(source.width, destination.width);
    const int height = std::min(source.height, destination.height);
    const bool sourceFloat = IsBlitterFloatOrHalfId(source.format);
    const bool destinationFloat = IsBlitterFloatOrHalfId(destination.format);
    // A pair of integer formats is refused here; Blit sends those through BlitterRowConverter
    // instead.
    if (width <= 0 || height <= 0 || (!sourceFloat && !destinationFloat))
        return;
    if (sourceFloat && destinationFloat)
    {
        FloatRowConverter converter;
        SelectFloatRowConverter(converter, source.format, destination.format);
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* in = source.data + size_t(y) * size_t(source.rowBytes);
            uint8_t* out = destination.data + size_t(y) * size_t(destination.rowBytes);
            if (source.format == destination.format)
                std::memcpy(out, in, size_t(width) * size_t(GetBlitterBytesPerPixel(source.format)));
            else
                ConvertFloatRow(converter, in, out, width);
        }
        return;
    }
    // The integer side goes through one 32-bit BGRA row, whose channels are whole bytes.
    std::vector<uint8_t> bgra(size_t(width) * 4);
    // Wraps the bgra vector as a one-row image, so whatever is decoded into the vector is what the
    // byte converters read, and what they write is what EncodeRowFromBGRA reads. The vector must
    // not be resized while this view is in use.
    BlitterImage bytes;
    bytes.width = width;
    bytes.height = 1;
    bytes.rowBytes = width * 4;
    bytes.format = kBlitterBGRA32;
    bytes.data = bgra.data();
    // Formats without alpha read it as exactly 1.
    const int integerFormat = sourceFloat ? destination.format : source.format;
    const bool noAlpha = integerFormat == kBlitterL8 || integerFormat == kBlitterBGR24 ||
                         integerFormat == kBlitterRGB24 || integerFormat == kBlitterRGB565;
    for (int y = 0; y < height; ++y)
    {
        if (!sourceFloat)
        {
            DecodeRowToBGRA(source.format, source.data + size_t(y) * size_t(source.rowBytes), bgra.data(),
                            width);
            if (noAlpha)
                for (int i = 0; i < width; ++i)
                    bgra[size_t(i) * 4 + 3] = 255;
            const BlitterImage out = BlitterRowView(destination, y, width);
            if (IsHalfPixelFormat(destination.format))
                ConvertBytesToHalf(bytes, out);
            else
                ConvertBytesToFloat(bytes, out);
        }
        else
        {
            // The byte image stays the first argument in both directions: it is the input of the
            // calls above and the output of the calls here, with the float row as the other
            // operand.
            const BlitterImage in = BlitterRowView(source, y, width);
            if (IsHalfPixelFormat(source.format))
                ConvertHalfToBytes(bytes, in);
            else
                ConvertFloatToBytes(bytes, in);
            EncodeRowFromBGRA(destination.format, bgra.data(),
                              destination.data + size_t(y) * size_t(destination.rowBytes), width);
        }
    }
}

// Bilinear scaling between two float images of one format; false (nothing written) for a
// pair it does not scale.
bool ScaleFloat(const BlitterImage& destination, const BlitterImage& source)
{
    if (destination.format != source.format)
    {
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        return false;
    }
    if (source.format != kBlitterRGBAFloat && source.format != kBlitterARGBFloat)
    {
        ErrorString("Bilinear floating-point blitter is only supported for RGBA float formats");
        return false;
    }
    uint32_t xStart, xStep, y, yStep;
    // The steps are those of bilinear mode for any request. BlitFloat does not receive the mode,
    // so a point blit between float images of different sizes is blended as well.
    BlitterScaleSteps(Blitter::kBlitBilinear, source.width, destination.width, xStart, xStep);
    BlitterScaleSteps(Blitter::kBlitBilinear, source.height, destination.height, y, yStep);
    FloatRowBlend blend;
    blend.count = destination.width;
    blend.x = xStart;
    blend.step = xStep;
    blend.sourceWidth = source.width;
    for (int dy = 0; dy < destination.height; ++dy, y += yStep)
    {
        const int y0 = std::min(int(y >> 16), source.height - 1);
        const int y1 = y0 + 1 < source.height ? y0 + 1 : y0;
        // The fraction of y below the decimal point, from 0 up to but not including 1. With y =
        // 0x18000, y0 is 1 and w is 0.5, halfway to row y1.
        blend.w = float(y & 0xFFFF) / 65536.0f;
        blend.upper = reinterpret_cast<const float*>(source.data + size_t(y0) * size_t(source.rowBytes));
        blend.lower = reinterpret_cast<const float*>(source.data + size_t(y1) * size_t(source.rowBytes));
        blend.output = reinterpret_cast<float*>(destination.data + size_t(dy) * size_t(destination.rowBytes));
        BlendFloatRows(blend);
    }
    return true;
}

// Owns a scratch image for the length of a block and frees it on leaving, whichever way the block
// is left. Copying is deleted because two owners would free the same pixels.
struct BlitterTemporaryImage
{
    BlitterImage image;
    BlitterTemporaryImage(int width, int height, int format) { image.Allocate(width, height, format); }
    ~BlitterTemporaryImage() { image.Free(); }
    BlitterTemporaryImage(const BlitterTemporaryImage&) = delete;
    BlitterTemporaryImage& operator=(const BlitterTemporaryImage&) = delete;
};

void BlitFloat(const BlitterImage& destination, const BlitterImage& source, bool scale)
{
    // Scaling needs two float images of one format, so when one side is an integer image a scratch
    // image in the float side's format stands between the two steps.
    if (!scale)
    {
        ConvertFloatImage(destination, source);
        return;
    }
    const bool sourceFloat = IsBlitterFloatOrHalfId(source.format);
    const bool destinationFloat = IsBlitterFloatOrHalfId(destination.format);
    if (sourceFloat && destinationFloat)
    {
        ScaleFloat(destination, source);
        return;
    }
    if (!sourceFloat)
    {
        // Convert at the source size, then scale into the destination.
        BlitterTemporaryImage converted(source.width, source.height, destination.format);
        ConvertFloatImage(converted.image, source);
        ScaleFloat(destination, converted.image);
        return;
    }
    // Scale at the source format, then convert into the destination.
    BlitterTemporaryImage scaled(destination.width, destination.height, source.format);
    // Converts only after a successful scale. If ScaleFloat refuses the format, the scratch image
    // holds no result and the destination stays untouched.
    if (ScaleFloat(scaled.image, source))
        ConvertFloatImage(destination, scaled.image);
}

} // namespace

const BlitterFormat& GetBlitterFormatDescriptor(int formatId)
{
    const BlitterFormatTable& table = BlitterFormats();
    // An id outside the table falls back to entry 0, so the index stays within bounds whatever
    // number a caller passes.
    return table.entries[formatId > 0 && formatId < kBlitterFormatCount ? formatId : 0];
}

int GetBlitterBytesPerPixel(int formatId)
{
    return int((GetBlitterFormatDescriptor(formatId).formatWord >> 3) & 0x1FFF);
}

int GetBlitterFormat(int textureFormat)
{
    // Translates texture format numbers to blitter ids. The two numberings are separate, so a
    // texture format must pass through here before it is stored in BlitterImage::format. Numbers
    // without a case become kBlitterNone.
    switch (textureFormat)
    {
    case 1:
        return kBlitterA8;
    case 2:
        return kBlitterARGB4444;
    case 3:
        return kBlitterRGB24;
    case 4:
        return kBlitterRGBA32;
    case 5:
        return kBlitterARGB32;
    case 6:
        return kBlitterARGBFloat;
    case 7:
        return kBlitterRGB565;
    case 8:
        return kBlitterBGR24;
    case 13:
        return kBlitterRGBA4444;
    case 14:
        return kBlitterBGRA32;
    case 15:
        return kBlitterRHalf;
    case 16:
        return kBlitterRGHalf;
    case 17:
        return kBlitterRGBAHalf;
    case 18:
        return kBlitterRFloat;
    case 19:
        return kBlitterRGFloat;
    case 20:
        return kBlitterRGBAFloat;
    case 21:
        return kBlitterPacked16;
    case 23:
        return kBlitterRGBFloat;
    case 1000:
        return kBlitterABGR32;
    default:
        return kBlitterNone;
    }
}

namespace Blitter
{
void Blit(const BlitterImage& destination, const BlitterImage& source, int mode)
{
    if (destination.width <= 0 || destination.height <= 0 || destination.data == nullptr ||
        source.width <= 0 || source.height <= 0 || source.data == nullptr)
        return;
    if (GetBlitterBytesPerPixel(destination.format) == 0 || GetBlitterBytesPerPixel(source.format) == 0)
        return;
    // Scaling takes both a scaling mode and a difference in size. With equal sizes a bilinear
    // request becomes a plain copy or conversion, and with kBlitCopy different sizes are cropped
    // to the common area.
    const bool scale = (mode == kBlitPoint || mode == kBlitBilinear) &&
                       (destination.width != source.width || destination.height != source.height);
    if (!scale && destination.format == source.format)
    {
        // Copies pixel bytes row by row, because the two images may have different row strides.
        // Padding after the pixels is not touched. This also serves formats that have no
        // converter.
        const size_t rowBytes = size_t(std::min(destination.width, source.width)) *
                                size_t(GetBlitterBytesPerPixel(source.format));
        const int height = std::min(destination.height, source.height);
        for (int y = 0; y < height; ++y)
            std::memcpy(destination.data + size_t(y) * size_t(destination.rowBytes),
                        source.data + size_t(y) * size_t(source.rowBytes), rowBytes);
        return;
    }
    // Must precede the integer paths, whose pixel loader handles at most 4 bytes and whose
    // converters do not know float formats.
    if (IsBlitterFloatOrHalfId(destination.format) || IsBlitterFloatOrHalfId(source.format))
    {
        BlitFloat(destination, source, scale);
        return;
    }
    if (!scale)
    {
        BlitterRowConverter converter(source.format, destination.format);
        if (!converter.IsValid())
            return;
        const int width = std::min(destination.width, source.width);
        const int height = std::min(destination.height, source.height);
        for (int y = 0; y < height; ++y)
            converter.Convert(source.data + size_t(y) * size_t(source.rowBytes),
                              destination.data + size_t(y) * size_t(destination.rowBytes), width);
        return;
    }
    ScaleInteger(destination, source, mode);
}

void BlitAt(const BlitterImage& destination, int x, int y, const BlitterImage& source)
{
    // Edges in 64 bits: positions and sizes from files must not wrap.
    const long long originX = std::max(x, 0), originY = std::max(y, 0);
    // Visible span along x: the right edge clipped to the destination, minus the clipped left
    // edge. A 10-pixel source placed at x = -3 in a 5-pixel destination gives min(7, 5) - 0 = 5. A
    // source wholly outside gives zero or less and returns before any pointer is moved.
    const long long width = std::min((long long)x + source.width, (long long)destination.width) - originX;
    const long long height = std::min((long long)y + source.height, (long long)destination.height) - originY;
    if (width <= 0 || height <= 0 || destination.data == nullptr || source.data == nullptr)
        return;
    BlitterImage target = destination;
    target.width = int(width);
    target.height = int(height);
    target.data = destination.data + size_t(originY) * size_t(destination.rowBytes) +
                  size_t(originX) * size_t(GetBlitterBytesPerPixel(destination.format));
    BlitterImage view = source;
    view.width = int(width);
    view.height = int(height);
    // Skips the source pixels cut off at the left and top. In the example with x = -3, originX - x
    // is 3, so reading starts at the fourth pixel. Neither difference can be negative, which the
    // conversion to size_t depends on.
    view.data = source.data + size_t(originY - y) * size_t(source.rowBytes) +
                size_t(originX - x) * size_t(GetBlitterBytesPerPixel(source.format));
    Blit(target, view, kBlitCopy);
}

void Clear(const BlitterImage& image, const uint8_t color[4], int flags)
{
    if (IsBlitterFloatOrHalfId(image.format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    const int bytes = GetBlitterBytesPerPixel(image.format);
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || bytes == 0)
        return;
    const BlitterFormat& format = GetBlitterFormatDescriptor(image.format);
    // value holds the colour in the pixel's layout and writeMask the bits that the flags allow to
    // change. The colour array is ordered red, green, blue, alpha.
    uint32_t value = 0, writeMask = 0;
    if (image.format == kBlitterL8)
    {
        // The luminance of the colour goes into the single (blue-mask) channel.
        value = BlitterLuminanceOf(BlitterLuminance(), color[0], color[1], color[2]);
        writeMask = (flags & kClearColor) ? 0xFFu : 0u;
    }
    else if (image.format == kBlitterA8)
    {
        // The single alpha channel takes the colour's alpha.
        value = color[3];
        writeMask = (flags & kClearAlpha) ? 0xFFu : 0u;
    }
    else
    {
        for (int c = 0; c < 4; ++c)
        {
            const uint32_t mask = format.masks[c];
            if (mask == 0)
                continue;
            // Aligns the top bit of the 8-bit colour with the top bit of the channel, and the mask
            // then cuts off the surplus. For RGB565, green 255 has high 10 and gives 255 << 3 =
            // 0x7F8, masked to 0x7E0, while blue has high 4 and gives 255 >> 3 = 0x1F.
            const int high = format.highBit[c];
            const uint32_t shifted =
                high >= 7 ? uint32_t(color[c]) << (high - 7) : uint32_t(color[c]) >> (7 - high);
            value |= shifted & mask;
            if ((c < 3 && (flags & kClearColor)) || (c == 3 && (flags & kClearAlpha)))
                writeMask |= mask;
        }
    }
    // Happens when the flags select no channel that the format has, such as clearing just the
    // alpha of an RGB565 image.
    if (writeMask == 0)
        return;
    for (int y = 0; y < image.height; ++y)
    {
        uint8_t* row = image.data + size_t(y) * size_t(image.rowBytes);
        for (int x = 0; x < image.width; ++x, row += bytes)
        {
            // Reads the pixel first so that unselected channels survive: a colour-only clear of
            // BGRA32 keeps each pixel's alpha.
            const uint32_t pixel = BlitterLoadPixel(row, bytes);
            BlitterStorePixel(row, bytes, (value & writeMask) | (pixel & ~writeMask));
        }
    }
}

void FlipY(const BlitterImage& image)
{
    if (image.width <= 0 || image.height <= 0 || image.data == nullptr)
        return;
    const int bytes = GetBlitterBytesPerPixel(image.format);
    // Float pixels may be wider than 4 bytes, as rows are moved whole and never interpreted.
    if (bytes == 0 || (!IsBlitterFloatOrHalfId(image.format) && bytes > 4))
        return;
    const size_t rowSize = size_t(image.width) * size_t(bytes);
    std::vector<uint8_t> temp(rowSize);
    // Swaps rows from the outside inwards through one temporary row. With 5 rows, 0 trades with 4
    // and 1 with 3, and row 2 stays where it is. Padding beyond the pixels is not moved.
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = image.data + size_t(top) * size_t(image.rowBytes);
        uint8_t* b = image.data + size_t(bottom) * size_t(image.rowBytes);
        std::memcpy(temp.data(), a, rowSize);
        std::memcpy(a, b, rowSize);
        std::memcpy(b, temp.data(), rowSize);
    }
}
} // namespace Blitter
