#pragma once
// The CPU pixel blitter: copies between images with format conversion, point-sampled and
// bilinear scaling, clearing, flipping and placing one image inside another. Images name
// their layout by a blitter format id (GetBlitterFormat maps texture formats to them).
// Integer formats convert through 32-bit BGRA; float and half formats have converters of
// their own and a float bilinear scaler.

#include <cstdint>

// Blitter format ids (0: none).
enum BlitterFormatId
{
    kBlitterNone = 0,
    kBlitterA8 = 1,
    kBlitterL8 = 2,
    kBlitterRGB332 = 3,
    kBlitterRGB565 = 4,
    kBlitterBGR24 = 5,
    kBlitterRGB24 = 6,
    kBlitterARGB1555 = 7,
    kBlitterARGB4444 = 8,
    kBlitterRGBA4444 = 9,
    kBlitterBGRA32 = 10,
    kBlitterRGBA32 = 11,
    kBlitterARGB32 = 12,
    kBlitterABGR32 = 13,
    kBlitterRG16 = 14,
    kBlitterPacked16 = 15,
    kBlitterRFloat = 16,
    kBlitterRGFloat = 17,
    kBlitterRGBFloat = 18,
    kBlitterRGBAFloat = 19,
    kBlitterARGBFloat = 20,
    kBlitterRHalf = 21,
    kBlitterRGHalf = 22,
    kBlitterRGBAHalf = 23,
    kBlitterFormatCount = 24
};

// A pixel-format descriptor: format word (low 16 bits bits per pixel; bit 31 integer, bit 27
// single channel, bit 28 channel masks, bit 29 float, bit 30 half), the R, G, B, A masks,
// the channel bit counts and the highest set bit of each channel.
struct BlitterFormat
{
    uint32_t formatWord;
    uint32_t masks[4];
    uint8_t bits[4];
    uint8_t highBit[4];
};
static_assert(sizeof(BlitterFormat) == 28, "a format descriptor is seven 32-bit words");

// The descriptor of an id; the all-zero one for ids outside the table.
const BlitterFormat& GetBlitterFormatDescriptor(int formatId);
// Bytes per pixel of a blitter format id (0 outside the table).
int GetBlitterBytesPerPixel(int formatId);
// The blitter format of a texture format (0 for formats the blitter does not know).
int GetBlitterFormat(int textureFormat);

struct BlitterImage
{
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    int format = kBlitterNone;
    uint8_t* data = nullptr;

    // Storage of its own for width x height pixels of the format, plus one pixel so that a
    // row blend may read one pixel past a row (uninitialised); Free releases it.
    void Allocate(int width, int height, int format);
    void Free();
};

namespace Blitter
{
enum
{
    kBlitCopy = 0,
    kBlitPoint = 1,
    kBlitBilinear = 2
};
enum
{
    kClearColor = 1,
    kClearAlpha = 2
};

// Copies (mode 0: the overlapping top-left area) or scales (1 point-sampled, 2 bilinear)
// the source into the destination, converting formats.
void Blit(const BlitterImage& destination, const BlitterImage& source, int mode);
// Unscaled copy with the source's top-left corner at (x, y), clipped to the destination.
void BlitAt(const BlitterImage& destination, int x, int y, const BlitterImage& source);
// Sets the colour channels (flag 1) and/or the alpha channel (flag 2) of every pixel;
// `color` is R, G, B, A. Float and half images are refused with an error.
void Clear(const BlitterImage& image, const uint8_t color[4], int flags);
// Swaps rows top for bottom in place.
void FlipY(const BlitterImage& image);
} // namespace Blitter
