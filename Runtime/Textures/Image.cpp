/*
 * Copies, clips, clears, pads and mip-maps pixel rectangles, and implements Image, which owns its
 * pixels. The view functions start with HasImagePixels and leave the destination alone when pixels
 * are missing, so a failed allocation turns later operations into no-ops. Actual pixel work is
 * mostly passed to Blitter through ToBlitterImage. In Image, Allocate produces storage and Adopt
 * installs it, keeping the owning pointer and the inherited view in step.
 */
#include "Runtime/Textures/Image.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <climits>
#include <cstring>

bool HasImagePixels(const ImageReference& image)
{
    return image.GetImageData() != nullptr &&
           IsValidImageFormat(image.GetWidth(), image.GetHeight(), image.GetFormat());
}

BlitterImage ToBlitterImage(const ImageReference& image)
{
    BlitterImage result;
    result.width = image.GetWidth();
    result.height = image.GetHeight();
    result.rowBytes = image.GetRowBytes();
    result.format = GetBlitterFormat(image.GetFormat());
    // The geometry is filled in even when there are no pixels; only the data pointer tells the two
    // cases apart.
    result.data = HasImagePixels(image) ? image.GetImageData() : nullptr;
    return result;
}

void BlitImage(const ImageReference& destination, const ImageReference& source, int mode)
{
    if (!HasImagePixels(destination) || !HasImagePixels(source))
        return;
    // Relies on the blitter's own modes being consecutive, from kBlitCopy to kBlitBilinear.
    if (mode < Blitter::kBlitCopy || mode > Blitter::kBlitBilinear)
    {
        // The resampler takes its source first, the reverse of this function's order.
        BlitImageResampled(source, destination);
        return;
    }
    Blitter::Blit(ToBlitterImage(destination), ToBlitterImage(source), mode);
}

void BlitImageAt(const ImageReference& destination, int x, int y, const ImageReference& source)
{
    if (!HasImagePixels(destination) || !HasImagePixels(source))
        return;
    Blitter::BlitAt(ToBlitterImage(destination), x, y, ToBlitterImage(source));
}

ImageReference ClipImage(const ImageReference& image, int x, int y, int width, int height)
{
    if (!HasImagePixels(image))
        return ImageReference(0, 0, image.GetRowBytes(), image.GetFormat(), nullptr);
    // The origin is clamped first and the size is then cut at the far edge. In an image 8 wide, x
    // = 6 with width 5 leaves 2 columns. A negative x starts at 0 with the width not reduced by
    // the part outside.
    const long long clippedX = std::clamp<long long>(x, 0, image.GetWidth());
    const long long clippedY = std::clamp<long long>(y, 0, image.GetHeight());
    const long long clippedWidth =
        std::max<long long>(std::min<long long>(clippedX + width, image.GetWidth()) - clippedX, 0);
    const long long clippedHeight =
        std::max<long long>(std::min<long long>(clippedY + height, image.GetHeight()) - clippedY, 0);
    // The result points into the same memory and keeps the full image's row pitch, so it is valid
    // only as long as that storage.
    uint8_t* data = image.GetImageData() + size_t(clippedY) * size_t(image.GetRowBytes()) +
                    size_t(clippedX) * size_t(GetBytesFromTextureFormat(image.GetFormat()));
    // An empty rectangle drops the pointer.
    if (clippedWidth == 0 || clippedHeight == 0)
        data = nullptr;
    return ImageReference(int(clippedWidth), int(clippedHeight), image.GetRowBytes(), image.GetFormat(),
                          data);
}

void FlipImageY(const ImageReference& image)
{
    if (HasImagePixels(image))
        Blitter::FlipY(ToBlitterImage(image));
}

void ClearImage(const ImageReference& image, const ColorRGBA32& color, int clearMode)
{
    if (!HasImagePixels(image))
        return;
    const uint8_t rgba[4] = {color.r, color.g, color.b, color.a};
    Blitter::Clear(ToBlitterImage(image), rgba, clearMode);
}

void PadImageEdges(const ImageReference& image, int usedWidth, int usedHeight)
{
    if (!HasImagePixels(image) || usedWidth <= 0 || usedHeight <= 0)
        return;
    const int width = image.GetWidth(), height = image.GetHeight();
    usedWidth = std::min(usedWidth, width);
    usedHeight = std::min(usedHeight, height);
    const size_t bpp = size_t(GetBytesFromTextureFormat(image.GetFormat()));
    // Columns are filled before rows, because the bottom rows copy the full width of the last used
    // row. With 3 x 3 used of 4 x 4, the corner (3, 3) comes from (3, 2), which was just filled
    // from (2, 2).
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* last = row + size_t(usedWidth - 1) * bpp;
        for (int x = usedWidth; x < width; ++x)
            std::memmove(row + size_t(x) * bpp, last, bpp);
    }
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < height; ++y)
        std::memmove(image.GetRowPtr(y), lastRow, size_t(width) * bpp);
}

// Levels lie back to back without padding, and the buffer must already have room for the whole
// chain. For a 4 x 4 image of 4 bytes a pixel, level 1 starts at byte 64 and level 2 at byte 80.
void CreateMipMap(uint8_t* data, int width, int height, int depth, int format)
{
    const int levels = CalculateMipMapCount3D(width, height, depth);
    if (levels < 2 || data == nullptr)
        return;
    const size_t bpp = size_t(GetBytesFromTextureFormat(format));
    // For a format the blitter does not know, the loop still steps through the levels but writes
    // nothing.
    const bool valid = IsValidImageFormat(1, 1, format);
    uint8_t* scratch = nullptr;
    uint8_t* level = data;
    int w = width, h = height, d = depth;
    for (int i = 1; i < levels; ++i)
    {
        const size_t sliceSize = size_t(w) * size_t(h) * bpp;
        uint8_t* next = level + sliceSize * size_t(d);
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        const size_t nextSlice = size_t(nw) * size_t(nh) * bpp;
        if (valid && d < 2)
        {
            BlitImage(ImageReference(nw, nh, int(size_t(nw) * bpp), format, next),
                      ImageReference(w, h, int(size_t(w) * bpp), format, level), Blitter::kBlitBilinear);
        }
        else if (valid)
        {
            if (scratch == nullptr)
                scratch = static_cast<uint8_t*>(malloc_internal(bpp * (size_t(nw) * size_t(nh) + 1), 16,
                                                                kMemTempAlloc, kAllocateOptionNone, __FILE__,
                                                                __LINE__));
            // Without the scratch slice the chain stops here; levels already built stay as they
            // are.
            if (scratch == nullptr)
                break;
            // Slices 2k and 2k + 1 are shrunk separately, one into the output and one into
            // scratch, then averaged. Since nd is d / 2, both exist; with 5 slices the last one is
            // not used.
            for (int k = 0; k < nd; ++k)
            {
                uint8_t* out = next + nextSlice * size_t(k);
                BlitImage(
                    ImageReference(nw, nh, int(size_t(nw) * bpp), format, out),
                    ImageReference(w, h, int(size_t(w) * bpp), format, level + sliceSize * size_t(2 * k)),
                    Blitter::kBlitBilinear);
                BlitImage(
                    ImageReference(nw, nh, int(size_t(nw) * bpp), format, scratch),
                    ImageReference(w, h, int(size_t(w) * bpp), format, level + sliceSize * size_t(2 * k + 1)),
                    Blitter::kBlitBilinear);
                for (size_t b = 0; b < nextSlice; ++b)
                    out[b] = uint8_t((unsigned(out[b]) + unsigned(scratch[b])) >> 1);
            }
        }
        level = next;
        w = nw;
        h = nh;
        d = nd;
    }
    // The scratch slice is only allocated once, when the first volume level needs it, and
    // sized for that level; later levels are smaller.
    free_alloc_internal(scratch, kMemTempAlloc);
}

// ---------------------------------------------------------------------------------------
// Image

uint8_t* Image::Allocate(int width, int height, int format, int& rowBytes)
{
    // The row size is reported through rowBytes before any refusal, so an image without storage
    // still carries its geometry; a row too long for an int is reported as 0.
    const long long row = (long long)width * GetBytesFromTextureFormat(format);
    rowBytes = row > INT_MAX ? 0 : int(row);
    if (!IsValidImageFormat(width, height, format))
        return nullptr;
    // Storage sizes from files: a size that does not fit in int32 gets no data instead of a
    // wrapped allocation.
    const long long size = row * height + GetImageStoragePadding(format);
    if (row > INT_MAX || size > INT_MAX)
        return nullptr;
    // The label must match the one used by the frees in the destructor, ResizeStorage and
    // ReformatImage.
    return static_cast<uint8_t*>(
        malloc_internal(size_t(size), 16, kMemNewDelete, kAllocateOptionNone, __FILE__, __LINE__));
}

// Does not free the previous storage. Callers either free it first or hand the same pointer back,
// as ResizeStorage does when it keeps the block.
void Image::Adopt(int width, int height, int rowBytes, int format, uint8_t* storage)
{
    m_Storage = storage;
    static_cast<ImageReference&>(*this) = ImageReference(width, height, rowBytes, format, storage);
}

Image::Image(int width, int height, int format)
{
    int rowBytes = 0;
    uint8_t* storage = Allocate(width, height, format, rowBytes);
    Adopt(width, height, rowBytes, format, storage);
}

Image::~Image()
{
    free_alloc_internal(m_Storage, kMemNewDelete);
}

void Image::ResizeStorage(int width, int height, int format, bool exactSize)
{
    // Capacity is worked out from the current geometry, not remembered. After a 100 x 100 image is
    // shrunk to 10 x 10 in place, going back to 100 x 100 reallocates.
    const long long oldCapacity =
        (long long)GetHeight() * GetRowBytes() + GetBytesFromTextureFormat(GetFormat());
    const long long newRow = (long long)width * GetBytesFromTextureFormat(format);
    const long long newCapacity = newRow * height + GetBytesFromTextureFormat(format);
    const bool keep = m_Storage != nullptr && IsValidImageFormat(width, height, format) &&
                      newRow <= INT_MAX &&
                      (exactSize ? oldCapacity == newCapacity : oldCapacity >= newCapacity);
    if (keep)
    {
        Adopt(width, height, int(newRow), format, m_Storage);
        return;
    }
    // The old block goes before the new one is requested, so if that fails the image is left with
    // a geometry and no pixels.
    free_alloc_internal(m_Storage, kMemNewDelete);
    m_Storage = nullptr;
    int rowBytes = 0;
    uint8_t* storage = Allocate(width, height, format, rowBytes);
    Adopt(width, height, rowBytes, format, storage);
}

void Image::SetImage(const ImageReference& source, bool exactSize)
{
    // Resizing could free the very pixels that are about to be copied.
    if (&source == this)
        return;
    ResizeStorage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    ::BlitImage(*this, source, Blitter::kBlitCopy);
}

void Image::ReformatImage(int width, int height, int format, int blitMode)
{
    // An unchanged geometry returns at once, whatever the blit mode.
    if (width == GetWidth() && height == GetHeight() && format == GetFormat())
        return;
    int rowBytes = 0;
    // The new storage is filled while the old still exists, since the blit reads from this image;
    // only then is the old block freed. If the allocation fails, the blit does nothing and the old
    // pixels are still released.
    uint8_t* storage = Allocate(width, height, format, rowBytes);
    ::BlitImage(ImageReference(width, height, rowBytes, format, storage), *this, blitMode);
    free_alloc_internal(m_Storage, kMemNewDelete);
    Adopt(width, height, rowBytes, format, storage);
}
