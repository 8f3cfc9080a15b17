// High-quality resampling of images through stb's resizer, with the resizer's scratch memory
// from the temporary allocator. The resizer's implementation is compiled here, once.

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/GfxDevice/TextureFormat.h"

namespace
{
// Memory from here must go back through ResampleScratchFree, which names the same allocator label.
void* ResampleScratchAlloc(size_t size)
{
    return malloc_internal(size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}
void ResampleScratchFree(void* pointer)
{
    free_alloc_internal(pointer, kMemTempAlloc);
}
} // namespace

// Both macros must be defined before the include below, or the resizer falls back to malloc and
// free. The comma expression discards the unused context, which ResampleImage passes as null, and
// yields the pointer. The unnamed namespace is closed first so that the library's declarations
// stay global.
#define STBIR_MALLOC(size, context) ((void)(context), ResampleScratchAlloc(size))
#define STBIR_FREE(pointer, context) ((void)(context), ResampleScratchFree(pointer))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace
{
// How the resizer should read a pixel; valid only after GetResampleLayout returned true.
struct ResampleLayout
{
    int channels;
    int alphaChannel; // STBIR_ALPHA_CHANNEL_NONE when absent
    stbir_datatype type;
};

// The alpha index is the position of alpha within the pixel: 0 for ARGB, 3 for RGBA and BGRA. It
// matters because the resizer weights colours by alpha while filtering, so a wrong index would
// bleed the colour of transparent pixels. The order of red and blue makes no difference, so such
// formats share a case.
bool GetResampleLayout(int format, ResampleLayout& layout)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        layout = {1, 0, STBIR_TYPE_UINT8};
        return true;
    case kTexFormatRGB24:
    case kTexFormatBGR24:
        layout = {3, STBIR_ALPHA_CHANNEL_NONE, STBIR_TYPE_UINT8};
        return true;
    case kTexFormatRGBFloat:
        layout = {3, STBIR_ALPHA_CHANNEL_NONE, STBIR_TYPE_FLOAT};
        return true;
    case kTexFormatRGBA32:
    case kTexFormatBGRA32:
        layout = {4, 3, STBIR_TYPE_UINT8};
        return true;
    case kTexFormatARGB32:
        layout = {4, 0, STBIR_TYPE_UINT8};
        return true;
    case kTexFormatARGBFloat:
        layout = {4, 0, STBIR_TYPE_FLOAT};
        return true;
    case kTexFormatRGBAFloat:
        layout = {4, 3, STBIR_TYPE_FLOAT};
        return true;
    default:
        return false;
    }
}
} // namespace

int GetResampleIntermediateFormat(int sourceFormat, int destinationFormat)
{
    // The first entry that matches either side wins, whichever side it is. RGB565 to RGBA32 gives
    // RGBA32; RGBAFloat to RGB24 gives RGB24, so the filtering then runs on bytes. Reordering the
    // list changes the precision and channels of mixed pairs.
    static const int kOrder[] = {kTexFormatAlpha8,   kTexFormatRGB24,     kTexFormatBGR24,
                                 kTexFormatRGBA32,   kTexFormatBGRA32,    kTexFormatARGB32,
                                 kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
    for (int format : kOrder)
        if (format == sourceFormat || format == destinationFormat)
            return format;
    // Reached only when neither format is in the list. ARGB4444 is tested first, so ARGB4444 with
    // RGB565 goes through ARGB32.
    if (sourceFormat == kTexFormatARGB4444 || destinationFormat == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (sourceFormat == kTexFormatRGBA4444 || destinationFormat == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (sourceFormat == kTexFormatRGB565 || destinationFormat == kTexFormatRGB565)
        return kTexFormatRGB565;
    return 0;
}

// Converts nothing: both images must share one format that has a layout. BlitImageResampled does
// the conversions around this call.
bool ResampleImage(const ImageReference& source, const ImageReference& destination, bool sRGB)
{
    ResampleLayout layout;
    if (!HasImagePixels(source) || !HasImagePixels(destination) ||
        source.GetFormat() != destination.GetFormat() || !GetResampleLayout(source.GetFormat(), layout))
        return false;
    // Mitchell when an axis shrinks, the cubic B-spline otherwise.
    const stbir_filter horizontal =
        destination.GetWidth() < source.GetWidth() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    // Each axis chooses for itself: 100 x 50 to 50 x 100 uses Mitchell across and the B-spline
    // down. An axis of unchanged length takes the B-spline too.
    const stbir_filter vertical =
        destination.GetHeight() < source.GetHeight() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    // The resizer returns 0 on failure, for example when it gets no scratch memory.
    return stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                        destination.GetImageData(), destination.GetWidth(), destination.GetHeight(),
                        destination.GetRowBytes(), layout.type, layout.channels, layout.alphaChannel, 0,
                        STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, horizontal, vertical,
                        sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

// Resamples between images of possibly different formats, with up to two temporary images. It
// reports nothing: without pixels or a usable layout the destination stays as it was.
void BlitImageResampled(const ImageReference& source, const ImageReference& destination)
{
    if (!HasImagePixels(source) || !HasImagePixels(destination))
        return;
    const int intermediate = GetResampleIntermediateFormat(source.GetFormat(), destination.GetFormat());
    ResampleLayout layout;
    // 565, half formats and formats without an intermediate have no resampler layout.
    if (!GetResampleLayout(intermediate, layout))
        return;
    // At least one of these is true when the intermediate came from the ordered list; both are
    // false for pairs of the 4444 formats.
    const bool sourceFits = intermediate == source.GetFormat();
    const bool destinationFits = intermediate == destination.GetFormat();
    if (sourceFits && destinationFits)
    {
        ResampleImage(source, destination, false);
        return;
    }
    if (destinationFits)
    {
        // Converted at the source's size, so the blit maps pixel to pixel and the resizer alone
        // does the scaling.
        Image converted(source.GetWidth(), source.GetHeight(), intermediate);
        BlitImage(converted, source, Blitter::kBlitCopy);
        ResampleImage(converted, destination, false);
        return;
    }
    if (sourceFits)
    {
        // Here the scaling comes first, and the final blit only changes the format. RGB24 to
        // RGBA32 takes this path, so the resizer handles three channels and no alpha.
        Image resampled(destination.GetWidth(), destination.GetHeight(), intermediate);
        // A failed resample skips the blit, so the temporary's contents don't reach the
        // destination.
        if (ResampleImage(source, resampled, false))
            BlitImage(destination, resampled, Blitter::kBlitCopy);
        return;
    }
    // Neither side fits, as with ARGB4444 to RGBA4444 through ARGB32: one temporary at the
    // source's size, then one at the destination's.
    Image converted(source.GetWidth(), source.GetHeight(), intermediate);
    BlitImage(converted, source, Blitter::kBlitCopy);
    Image resampled(destination.GetWidth(), destination.GetHeight(), intermediate);
    if (ResampleImage(converted, resampled, false))
        BlitImage(destination, resampled, Blitter::kBlitCopy);
}
