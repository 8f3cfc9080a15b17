// Feeds arbitrary image geometry, formats, positions and blit modes to the image and blitter
// operations: every read and write must stay inside the images' storage.
#include "Runtime/Textures/Image.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// A cursor over the input. Reads past the end give 0 instead of stopping, so even an empty input
// runs through every operation below.
struct FuzzInput
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // The range must be above 0. One byte feeds the result, so it runs from 0 to range - 1 and
    // never exceeds 255.
    int Small(int range) { return Byte() % range; }
    int Signed16()
    {
        // The cast to int16_t brings in negative values: bytes 0xFF and 0xFF give -1.
        const int16_t value = int16_t(Byte() | (Byte() << 8));
        return value;
    }
};

// Formats worth trying: the image formats, a few that are not, and out-of-range numbers.
int FuzzFormat(FuzzInput& input)
{
    static const int kFormats[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,    10, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 1000, 0,  -1, 62};
    // The index follows the table's length, so formats can be added freely, but doing so changes
    // which format an existing input byte picks.
    return kFormats[input.Small(int(sizeof(kFormats) / sizeof(kFormats[0])))];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input{data, size};
    // Sides run from 0 to 19, so empty images are tried too.
    const int sourceWidth = input.Small(20), sourceHeight = input.Small(20);
    const int destinationWidth = input.Small(20), destinationHeight = input.Small(20);
    Image source(sourceWidth, sourceHeight, FuzzFormat(input));
    Image destination(destinationWidth, destinationHeight, FuzzFormat(input));
    if (source.GetImageData() != nullptr)
        for (int y = 0; y < source.GetHeight(); ++y)
            for (int x = 0; x < source.GetRowBytes(); ++x)
                source.GetRowPtr(y)[x] = input.Byte();

    const int mode = input.Small(5);
    BlitImage(destination, source, mode);
    // Offsets span the whole 16-bit range while sides stay below 20, so many positions lie partly
    // or wholly outside the destination.
    BlitImageAt(destination, input.Signed16(), input.Signed16(), source);
    const ImageReference clipped =
        ClipImage(source, input.Signed16(), input.Signed16(), input.Signed16(), input.Signed16());
    BlitImage(destination, clipped, input.Small(3));
    ClearImage(destination, ColorRGBA32(input.Byte(), input.Byte(), input.Byte(), input.Byte()),
               input.Small(4));
    FlipImageY(destination);
    // Values reach 21, beyond the largest possible side of 19.
    PadImageEdges(destination, input.Small(22), input.Small(22));
    destination.ReformatImage(input.Small(20), input.Small(20), FuzzFormat(input), input.Small(5));

    // A mip chain over a buffer sized for it.
    const int format = FuzzFormat(input);
    const int w = input.Small(17), h = input.Small(17), d = 1 + input.Small(4);
    if (IsValidImageFormat(w, h, format))
    {
        size_t bytes = size_t(GetImageStoragePadding(format));
        const int levels = CalculateMipMapCount3D(w, h, d);
        // Each side halves per level but counts as at least 1: 5 x 3 x 2 over three levels needs
        // 30 + 2 + 1 = 33 pixels.
        for (int level = 0; level < levels; ++level)
            bytes += size_t(std::max(w >> level, 1)) * size_t(std::max(h >> level, 1)) *
                     size_t(std::max(d >> level, 1)) * size_t(GetBytesFromTextureFormat(format));
        // The block has exactly the computed size, so a write past the last level leaves the
        // allocation.
        uint8_t* chain = new uint8_t[bytes];
        std::memset(chain, input.Byte(), bytes);
        CreateMipMap(chain, w, h, d, format);
        delete[] chain;
    }
    return 0;
}
